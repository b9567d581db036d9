// The main window: construction, set-up, the menu state of WM_INITMENU, the
// short popup titles, the 8-bit option, closing, About and Help.
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/viewer_fixture.h"

using namespace plat;
using orvik_test::ViewerTest;

namespace {

// Gives the viewer a 24-bit picture without reading a file; the pixels are left unset. An earlier
// block is not released here, so callers free it first. RowBytes has to be known before ImageBytes
// is computed from it, and HasImage is set last, so a failed allocation does not mark the picture
// as present. The ASSERT leaves only this helper, not the calling test.
void MakeImage(TViewerWindow* v, int32_t width, int32_t height) {
    InitImageHeader(&v->ImageHeader, width, height, 24);
    v->ImageWidth = width;
    v->ImageHeight = height;
    v->HasColorTable = 0;
    v->NumColors = v->ColorTableBytes = 0;
    v->RowBytes = RowBytesFor(width, 24);
    v->ImageBytes = v->RowBytes * height;
    ASSERT_EQ(v->AllocateImageBits(), 1);
    v->HasImage = 1;
}

// The commands that need a picture.
const int kImageCommands[] = {1039, 24334, 1068, 24320, 24321, 1030, 1062, 1082, 1026, 1027,
                              1028, 1029, 1079, 1060, 1041, 1040, 1048, 1047, 1091};
// Commands that are never greyed by the menu state.
const int kAlwaysEnabled[] = {24330, 1069, 24340, 1042, 1056, 1025, 1061, 1045, 1046, 1071, 1081,
                              1054, 1044, 1055, 1057, 1024, 1077, 1073, 1063, 1050};

// Joins the titles in menu order with a bar after each one, the last included, so one string
// comparison checks number, order and text: two items give "&F|&E|".
std::string TopTitles(Menu* m) {
    std::string s;
    for (const MenuItem& item : m->Items) s += item.Text + "|";
    return s;
}

}  // namespace

// The helpers fetch the menu from the viewer at each call, so they keep working after a test has
// exchanged it with AssignMenu or RestoreMainMenu.
class WindowTest : public ViewerTest {
protected:
    // SendMessage runs the handler before it returns, so the menu state can be read on the next
    // line; a posted message would still be in the queue.
    void InitMenu() { SendMessage(viewer, WM_INITMENU, 0, 0); }
    uint32_t State(int id) { return GetMenuState(*viewer->GetMenu(), id); }
    bool Grayed(int id) { return State(id) & MF_GRAYED; }
    bool Checked(int id) { return State(id) & MF_CHECKED; }
    Menu* Options() { return viewer->GetMenu()->SubMenu(2); }
};

TEST_F(WindowTest, ConstructionSetsTheWindowTheScrollersAndTheFileState) {
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0");
    EXPECT_EQ(viewer->Attr.W, 480);
    EXPECT_EQ(viewer->Attr.H, 320);
    EXPECT_EQ(viewer->Attr.X, CW_USEDEFAULT);
    EXPECT_EQ(viewer->Attr.Style & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);
    EXPECT_EQ(viewer->GetWindowRect().Width(), 480);
    EXPECT_EQ(viewer->GetWindowRect().Height(), 320);
    WindowClass wc;
    viewer->GetWindowClass(wc);
    EXPECT_EQ(wc.ClassName, "OWLWindow31");
    EXPECT_EQ(wc.ClassStyle, 0x1003u);
    EXPECT_EQ(wc.IconName, "ORVIK_ICO");
    EXPECT_EQ(wc.Cursor, CursorId::Arrow);
    EXPECT_EQ(wc.Background, MakeColor(192, 192, 192));

    ASSERT_NE(viewer->Scroller, nullptr);
    ASSERT_NE(viewer->PlainScroller, nullptr);
    for (TScroller* s : {viewer->Scroller, static_cast<TScroller*>(viewer->PlainScroller)}) {
        EXPECT_EQ(s->XUnit, 1);
        EXPECT_EQ(s->YUnit, 1);
        EXPECT_EQ(s->XRange, 0);
        EXPECT_FALSE(s->AutoMode);
        EXPECT_TRUE(s->TrackMode);
        EXPECT_FALSE(s->AutoOrg);
    }
    EXPECT_EQ(viewer->ActiveScroller, viewer->Scroller);

    EXPECT_EQ(viewer->OperationKind, OpIdle);
    EXPECT_EQ(viewer->OpenFormat, 1);
    EXPECT_EQ(viewer->SaveFormat, 1);
    EXPECT_EQ(viewer->FileFormat, 1);
    EXPECT_EQ(viewer->FilePath, "*.jpg");
    EXPECT_TRUE(viewer->LastFilePath.empty());
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(viewer->LastDirectory, cwd);
}

TEST_F(WindowTest, SetupAcceptsDropsRestoresTheMenuAndPreparesThePrinterRecord) {
    EXPECT_TRUE(viewer->AcceptsDrops());
    EXPECT_EQ(backend->Cursor, CursorId::Arrow);
    EXPECT_EQ(TopTitles(viewer->GetMenu()), "&File|&Edit|&Options|&Help|&View|");
    EXPECT_EQ(QueuedMessageCount(), 0u) << "no command line, nothing to load";
    EXPECT_EQ(viewer->PrintSetup.lStructSize, 52u);
    EXPECT_EQ(viewer->PrintSetup.hwndOwner, viewer);
    EXPECT_TRUE(backend->Prompts.empty());
}

// SetUp asks CommandLine for its text before InitInstance runs, so the override is in force at
// start-up. The blanks in the path would expose a line cut into arguments, as "/pictures/a" would
// then stand alone.
class CommandLineTest : public WindowTest {
protected:
    std::string CommandLine() override { return "/pictures/a picture with blanks.bmp"; }
};

TEST_F(CommandLineTest, ACommandLinePostsTheLoadMessageForTheWholeLine) {
    EXPECT_EQ(app->CommandLine, "/pictures/a picture with blanks.bmp");
    EXPECT_EQ(QueuedMessageCount(), 1u);
    Message m;
    ASSERT_TRUE(PeekMessage(m));
    EXPECT_EQ(m.Window, viewer);
    EXPECT_EQ(m.Msg, 1043u);
    DispatchMessage({viewer, 1043, 0, 0});   // arrives at LoadFile; a missing file shows only its own box
}

TEST_F(WindowTest, InitMenuGreysByImageSelectionFileAndClipboard) {
    struct Case {
        bool image, selection, lastFile, clipboard;
    };
    // The rows part the conditions from one another: the second has a file and a clipboard picture
    // but no image, the third an image alone, and the last an image and a file without a
    // selection.
    for (Case c : {Case{false, false, false, false}, Case{false, false, true, true}, Case{true, false, false, false},
                   Case{true, true, true, true}, Case{true, false, true, false}}) {
        SCOPED_TRACE(testing::Message() << "image " << c.image << " selection " << c.selection << " file "
                                        << c.lastFile << " clipboard " << c.clipboard);
        if (c.image && !viewer->HasImage) MakeImage(viewer, 300, 200);
        if (!c.image && viewer->HasImage) {
            viewer->FreeImageBits();
            viewer->HasImage = 0;
        }
        viewer->HasSelection = c.selection;
        viewer->LastFilePath = c.lastFile ? "/pictures/a.bmp" : "";
        backend->ClipboardDib = c.clipboard;
        viewer->RestoreMainMenu();
        InitMenu();
        EXPECT_EQ(Grayed(1059), !c.lastFile) << "File Delete";
        // Save needs both, so it is grey in the second row, which has a file but no image, and in
        // the third, which has an image but no file.
        EXPECT_EQ(Grayed(24333), !(c.lastFile && c.image)) << "Save";
        EXPECT_EQ(State(24322) & (MF_GRAYED | MF_DISABLED), c.clipboard ? 0u : MF_GRAYED | MF_DISABLED) << "Paste";
        // Crop is one of kImageCommands but also needs a selection, so the loop below leaves it
        // out: in the third row it is grey while the other image commands are enabled.
        EXPECT_EQ(Grayed(1039), !(c.image && c.selection)) << "Crop";
        for (int id : kImageCommands)
            if (id != 1039) {
                EXPECT_EQ(Grayed(id), !c.image) << id;
            }
        for (int id : kAlwaysEnabled) EXPECT_FALSE(Grayed(id)) << id;
    }
}

TEST_F(WindowTest, InitMenuChecksTheFourToggles) {
    struct Case {
        int16_t autoResize, showSBars, read8Bit, write14;
    };
    // After the row with everything on, the mixed rows show that marks are also taken off: 1061
    // and 1056 are checked in the second row and must be clear in the third. The alternating
    // values also expose a mark that follows its neighbour's field.
    for (Case c : {Case{0, 0, 0, 0}, Case{1, 1, 1, 1}, Case{1, 0, 1, 0}, Case{0, 1, 0, 1}}) {
        viewer->AutoResize = c.autoResize;
        viewer->ShowSBars = c.showSBars;
        viewer->Read8Bit = c.read8Bit;
        viewer->Write14Bmps = c.write14;
        InitMenu();
        EXPECT_EQ(Checked(1025), c.autoResize == 1);
        EXPECT_EQ(Checked(1061), c.showSBars == 1);
        EXPECT_EQ(Checked(1042), c.read8Bit == 1);
        EXPECT_EQ(Checked(1056), c.write14 == 1);
    }
}

TEST_F(WindowTest, InitMenuRelabelsTheFourPopupsWithTheCurrentChoice) {
    struct Case {
        int position;
        int16_t TViewerWindow::*member;
        int16_t value;
        const char* label;
    };
    // Values without a name of their own, such as UseSysColors 2 or -1 and FitOnLoad 5, must give
    // the bare title with no tab behind it, not the label left by the row before. A doubled && is
    // how menu text writes one visible ampersand.
    const Case cases[] = {
        {5, &TViewerWindow::UseSysColors, 0, "&Use system colors:\tNever"},
        {5, &TViewerWindow::UseSysColors, 1, "&Use system colors:\tWhile focused"},
        {5, &TViewerWindow::UseSysColors, 2, "&Use system colors:"},
        {5, &TViewerWindow::UseSysColors, -1, "&Use system colors:"},
        {6, &TViewerWindow::FitOnLoad, 0, "&Fit on load:\tNever"},
        {6, &TViewerWindow::FitOnLoad, 1, "&Fit on load:\tto Shrink"},
        {6, &TViewerWindow::FitOnLoad, 2, "&Fit on load:\tto Enlarge"},
        {6, &TViewerWindow::FitOnLoad, 3, "&Fit on load:\tAlways"},
        {6, &TViewerWindow::FitOnLoad, 5, "&Fit on load:"},
        {7, &TViewerWindow::PosMode, 0, "&Place window at:\tSame"},
        {7, &TViewerWindow::PosMode, 1, "&Place window at:\tLeft&&Top"},
        {7, &TViewerWindow::PosMode, 2, "&Place window at:\tLeft&&Bottom"},
        {7, &TViewerWindow::PosMode, 3, "&Place window at:\tRight&&Top"},
        {7, &TViewerWindow::PosMode, 4, "&Place window at:\tRight&&Bottom"},
        {7, &TViewerWindow::PosMode, 5, "&Place window at:\tCenter"},
        {7, &TViewerWindow::PosMode, 6, "&Place window at:"},
        {7, &TViewerWindow::PosMode, -32768, "&Place window at:"},
        {6, &TViewerWindow::FitOnLoad, 4, "&Fit on load:\tFit the view"},
        {8, &TViewerWindow::DropMode, 0, "&Drop to:\tSlideshow"},
        {8, &TViewerWindow::DropMode, 1, "&Drop to:\tCompress"},
        {8, &TViewerWindow::DropMode, 2, "&Drop to:\tPrinter"},
        {8, &TViewerWindow::DropMode, 3, "&Drop to:\tContact Sheet"},
        {8, &TViewerWindow::DropMode, 4, "&Drop to:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        viewer->*c.member = c.value;
        InitMenu();
        const MenuItem& item = Options()->Items.at(size_t(c.position));
        EXPECT_EQ(item.Text, c.label);
        ASSERT_NE(item.Popup, nullptr) << "the popup stays";
        for (const MenuItem& sub : item.Popup->Items) EXPECT_FALSE(sub.Checked) << sub.Text;
    }
}

TEST_F(WindowTest, InitMenuDuringABusyMenuChangesNothing) {
    // LOAD_MENU has one item, so the Options popup that InitMenu relabels is not at position 2
    // while it is in use. The handler has to cope with that and leave the item's id and text
    // alone.
    viewer->AssignMenu("LOAD_MENU");
    InitMenu();
    ASSERT_EQ(viewer->GetMenu()->ItemCount(), 1);
    EXPECT_EQ(viewer->GetMenu()->Items[0].Id, 1058);
    EXPECT_EQ(viewer->GetMenu()->Items[0].Text, "&Loading (click here to cancel)...");
}

TEST_F(WindowTest, NarrowImagesGetTheShortPopupTitles) {
    struct Case {
        int32_t width;
        bool image;
        bool maximized;
        const char* titles;
    };
    // The limit lies between 201 and 202 pixels of image width. The last two rows keep 201 and
    // show that the width counts only while there is an image and the window is not maximized.
    for (Case c : {Case{201, true, false, "&F|&E|&O|&H|&V|"}, Case{1, true, false, "&F|&E|&O|&H|&V|"},
                   Case{202, true, false, "&File|&Edit|&Options|&Help|&View|"},
                   Case{201, false, false, "&File|&Edit|&Options|&Help|&View|"},
                   Case{201, true, true, "&File|&Edit|&Options|&Help|&View|"}}) {
        SCOPED_TRACE(testing::Message() << c.width << (c.image ? " image" : " none") << (c.maximized ? " maximized" : ""));
        if (viewer->HasImage) {
            viewer->FreeImageBits();
            viewer->HasImage = 0;
        }
        MakeImage(viewer, c.width, 50);
        viewer->HasImage = c.image;
        viewer->ShowWindow(c.maximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
        viewer->RestoreMainMenu();
        EXPECT_EQ(TopTitles(viewer->GetMenu()), c.titles);
        // The short titles keep their popups.
        ASSERT_NE(viewer->GetMenu()->Items[0].Popup, nullptr);
        EXPECT_NE(viewer->GetMenu()->FindCommand(24330), nullptr);
        // In the fourth row the pixel block exists although HasImage is 0; putting the flag back
        // lets the next row free it.
        viewer->HasImage = 1;
    }
}

TEST_F(WindowTest, The8BitOptionTogglesAndWarnsOnlyOnAPaletteDisplay) {
    struct Case {
        int16_t paletteDisplay;
        int16_t before;
        bool warns;
    };
    // Of the four combinations only one warns: the option is on and is switched off on a palette
    // display. Switching it on there, or toggling it elsewhere, is silent.
    for (Case c : {Case{1, 1, true}, Case{1, 0, false}, Case{0, 1, false}, Case{0, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "palette " << c.paletteDisplay << " before " << c.before);
        backend->Prompts.clear();
        viewer->PaletteDisplay = c.paletteDisplay;
        viewer->Read8Bit = c.before;
        Command(1042);
        EXPECT_EQ(viewer->Read8Bit, 1 - c.before);
        ASSERT_EQ(backend->Prompts.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Warning");
            EXPECT_EQ(backend->Prompts[0].Text,
                      "The current graphics mode is not suited for 24-bit images.\n"
                      "Use this option only to perform image format conversions.");
            EXPECT_EQ(backend->Prompts[0].Style, MB_OK | MB_ICONEXCLAMATION);
        }
    }
}

TEST_F(WindowTest, SimpleOptionCommandsSetTheirOption) {
    struct Case {
        int id;
        int16_t TViewerWindow::*member;
        int16_t value;
    };
    for (Case c : {Case{1050, &TViewerWindow::DropMode, 0}, Case{1051, &TViewerWindow::DropMode, 1},
                   Case{1070, &TViewerWindow::DropMode, 2}, Case{1052, &TViewerWindow::DropMode, 3},
                   Case{1073, &TViewerWindow::FitOnLoad, 0}, Case{1074, &TViewerWindow::FitOnLoad, 1},
                   Case{1075, &TViewerWindow::FitOnLoad, 2}, Case{1076, &TViewerWindow::FitOnLoad, 3},
                   Case{1136, &TViewerWindow::FitOnLoad, 4}}) {
        SCOPED_TRACE(c.id);
        // -1 is a value none of these commands sets, so a command that does nothing cannot pass,
        // not even one expected to store 0.
        viewer->*c.member = -1;
        Command(c.id);
        EXPECT_EQ(viewer->*c.member, c.value);
    }
    viewer->Write14Bmps = 1;
    Command(1056);
    EXPECT_EQ(viewer->Write14Bmps, 0);
    Command(1056);
    EXPECT_EQ(viewer->Write14Bmps, 1);
    Command(1053);   // listed in the command table, does nothing
    EXPECT_TRUE(backend->Prompts.empty());
}

TEST_F(WindowTest, CloseWhenIdleCleansUpAndEndsTheLoop) {
    // Help, the system palette mode and the realized palette are each put into the state that
    // closing has to undo; otherwise the checks below could hold without any clean-up.
    backend->HelpOpen = true;
    SetSystemPaletteUse(SYSPAL_NOSTATIC);
    viewer->PaletteHandle->MarkRealized();
    Command(CM_EXIT);
    EXPECT_TRUE(backend->Prompts.empty());
    // The viewer and its PaletteHandle are still read after the exit, so closing ends the window
    // but must leave the object alive; TearDown releases the application later.
    EXPECT_FALSE(viewer->Created());
    EXPECT_FALSE(viewer->AcceptsDrops());
    EXPECT_FALSE(backend->HelpOpen);
    EXPECT_EQ(GetSystemPaletteUse(), SYSPAL_STATIC);
    EXPECT_FALSE(viewer->PaletteHandle->Realized());
    EXPECT_TRUE(QuitPosted());
}

TEST_F(WindowTest, CloseDuringAnOperationAsksFirst) {
    struct Case {
        int answer;
    };
    // No comes first because Yes is not taken back here: it sets Quitting, posts the quit message
    // and stops accepting drops, and the row for No expects none of these.
    for (Case c : {Case{IDNO}, Case{IDYES}}) {
        SCOPED_TRACE(c.answer == IDYES ? "Yes" : "No");
        backend->Prompts.clear();
        viewer->SetOperation(OpSlideshowPause);
        viewer->DropStopped = 0;
        backend->Answers = {c.answer};
        SendMessage(viewer, WM_CLOSE, 0, 0);
        ASSERT_EQ(backend->Prompts.size(), 1u);
        EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Confirmation");
        EXPECT_EQ(backend->Prompts[0].Text, "Are you sure you want to cancel\nthe current operation and quit ?");
        EXPECT_EQ(backend->Prompts[0].Style, MB_YESNO | MB_ICONQUESTION);
        EXPECT_TRUE(viewer->Created()) << "the window is never closed from here";
        bool yes = c.answer == IDYES;
        EXPECT_EQ(viewer->Quitting, yes ? 1 : 0);
        EXPECT_EQ(QuitPosted(), yes);
        EXPECT_EQ(viewer->OperationKind, yes ? OpIdle : OpSlideshowPause);
        EXPECT_EQ(viewer->DropStopped, yes ? 1 : 0);
        EXPECT_EQ(viewer->AcceptsDrops(), !yes);
    }
}

TEST_F(WindowTest, AboutShowsItsDialogUntilTheButtonIsClicked) {
    // Starts false and is set only by the script, so the last check also fails if the script never
    // runs or finds no control 100; the ASSERT inside the lambda ends only the lambda.
    bool sawButton = false;
    // The script plays the user while the dialog is up. It holds a reference to sawButton, so it
    // must not be called once this test has returned.
    backend->DialogScript = [&](TDialog& d) {
        TControl* button = d.Control(100);
        ASSERT_NE(button, nullptr);
        sawButton = button->Template.Text == "&Click to Continue";
        EXPECT_FALSE(d.Closed());
        d.UserClick(100);
        EXPECT_TRUE(d.Closed());
        EXPECT_EQ(d.Parent(), viewer);
    };
    Command(1024);
    ASSERT_EQ(backend->DialogsShown.size(), 1u);
    EXPECT_EQ(backend->DialogsShown[0], "TAbout");
    EXPECT_TRUE(sawButton);
}

// An installed viewer opens the manual of its prefix's documentation folder,
// one in its build tree the copy beside it; with neither, the installed
// place is the one named.
TEST_F(WindowTest, HelpOpensTheInstalledManualOrTheOneBesideTheBuiltProgram) {
    struct Case {
        const char* executable;
        std::vector<const char*> manuals;  // files made under the scratch folder
        const char* help;
    };
    // Each row has its own top folder, so a manual made for one cannot be found by another. With
    // both manuals present the installed one wins, with none its path is still the one given, and
    // the folder my:dir checks that a colon in the path survives.
    const Case cases[] = {
        {"prefix/bin/orvik", {"prefix/share/doc/orvik/orvik.html"}, "prefix/share/doc/orvik/orvik.html"},
        {"build/orvik", {"build/orvik.html"}, "build/orvik.html"},
        {"both/bin/orvik", {"both/bin/orvik.html", "both/share/doc/orvik/orvik.html"},
         "both/share/doc/orvik/orvik.html"},
        {"none/bin/orvik", {}, "none/share/doc/orvik/orvik.html"},
        {"my:dir/bin/orvik", {"my:dir/share/doc/orvik/orvik.html"}, "my:dir/share/doc/orvik/orvik.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        for (const char* m : c.manuals) {
            std::filesystem::create_directories(std::filesystem::path(Path(m)).parent_path());
            std::ofstream(Path(m)) << "<html></html>";
        }
        BuildHelpPath(Path(c.executable));
        EXPECT_EQ(HelpPath, Path(c.help));
        if (c.manuals.empty()) continue;
        Command(1057);
        EXPECT_EQ(backend->HelpOpened, Path(c.help));
        EXPECT_TRUE(backend->HelpOpen);
    }
}

TEST_F(WindowTest, KillFocusIsAnsweredWithZero) { EXPECT_EQ(SendMessage(viewer, WM_KILLFOCUS, 0, 0), 0); }

TEST_F(WindowTest, TheManualNamesEveryMenuCommand) {
    std::ifstream f(std::string(ORVIK_SOURCE_DIR) + "/resources/help/orvik.html");
    ASSERT_TRUE(f) << "the manual ships with the program";
    std::stringstream ss;
    ss << f.rdbuf();
    std::string html = ss.str();
    // Menu texts hold plain ampersands, so the entities in the page are turned back first. Each
    // replacement shortens the string by four characters, five out and one in, and the loop ends
    // when none is left.
    for (size_t at; (at = html.find("&amp;")) != std::string::npos;) html.replace(at, 5, "&");
    std::vector<const Menu*> menus = {viewer->GetMenu()};
    // The list grows while it is walked, so it is indexed: push_back may move the elements and
    // would invalidate an iterator. The inner loop is unaffected, as it runs over the items of the
    // menu and not over this vector.
    for (size_t i = 0; i < menus.size(); ++i)
        for (const MenuItem& item : menus[i]->Items) {
            if (item.Separator) continue;
            if (item.Popup) menus.push_back(item.Popup.get());
            // A popup's title is named without the choice shown after its colon.
            std::string text = PlainMenuText(item.Text);
            // Without a colon find gives npos and the whole text is kept; "Fit on load:" is looked
            // up as "Fit on load".
            text = text.substr(0, text.find(':'));
            EXPECT_NE(html.find(text), std::string::npos) << text;
        }
}

// A display of 256 colours.
class PaletteDisplayWindowTest : public WindowTest {
protected:
    // SetUp calls this once dir and XDG_CONFIG_HOME are set but before the application is created,
    // so start-up finds both the 8-bit display and the saved settings.
    void ConfigureBackend(HeadlessBackend& b) override {
        b.BitsPerPixel = 8;
        // The user switched the option off on this display and saved it.
        std::filesystem::create_directories(dir / "config" / "orvik");
        std::ifstream golden(std::string(ORVIK_SOURCE_DIR) + "/tests/core/data/orvik-defaults.ini");
        std::stringstream ss;
        ss << golden.rdbuf();
        std::ofstream(dir / "config" / "orvik" / "orvik.ini") << ss.str();
    }
};

TEST_F(PaletteDisplayWindowTest, StartUpWarnsOnceAndSwitchesThe8BitOptionOn) {
    EXPECT_EQ(viewer->PaletteDisplay, 1);
    EXPECT_EQ(viewer->Read8Bit, 1);
    // The warning was given during SetUp, which is why Prompts is not cleared first; a second box
    // would make the count 2.
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Warning");
    EXPECT_EQ(backend->Prompts[0].Text,
              "The current graphics mode is not suited for 24-bit images.\n"
              "Options/8-bit Bitmap will be set as default.");
    InitMenu();
    EXPECT_TRUE(Checked(1042));
}
