// Menus from resources (texts, ids, order, separators, popups), changes by
// position and by command, the busy menus, the accelerator table and its
// translation by the main loop, the icon.
#include <sstream>

#include "platform/resources.h"
#include "platform_support.h"

namespace platform_test {
namespace {

// One line per item, "text = id", popups indented under their title; the
// tab before an accelerator's text shows as \t.
std::string Shown(const std::string& text) {
    std::string out;
    // Ampersands pass through unchanged, so the expected texts keep their mnemonic marks and a
    // moved or doubled & shows as a difference.
    for (char c : text) out += c == '\t' ? std::string("\\t") : std::string(1, c);
    return out;
}
// Walks the tree depth first: a popup's title line comes before its items, which are indented two
// spaces more. A popup is printed with " >" and no id, so a popup's own Id is not compared by
// these tests.
void Render(const Menu& m, int depth, std::ostringstream& out) {
    for (const MenuItem& item : m.Items) {
        out << std::string(size_t(depth) * 2, ' ');
        // A separator is tested for first, so any text or id it might carry stays out of the
        // output.
        if (item.Separator) out << "----\n";
        else if (item.Popup) out << Shown(item.Text) << " >\n";
        else out << Shown(item.Text) << " = " << item.Id << "\n";
        if (item.Popup) Render(*item.Popup, depth + 1, out);
    }
}
// The top-level items start at depth 0 without indentation, and the last line also ends in a
// newline, which expected texts must include.
std::string Render(const Menu& m) {
    std::ostringstream out;
    Render(m, 0, out);
    return out.str();
}

TEST(MenuResourceTest, TheMainMenuHasEveryItemIdSeparatorAndPopupInMenuOrder) {
    auto menu = LoadMenuResource("ORVIK_MAIN");
    ASSERT_NE(menu, nullptr);
    // The whole tree is compared as one text, so a missing item, a changed id or a swapped order
    // fails here. In a raw string \t is a backslash and a letter, which is just what Shown makes
    // of a tab.
    EXPECT_EQ(Render(*menu), R"(&File >
  &Open... = 24330
  &Save = 24333
  Save &as... = 24334
  ----
  &Delete... = 1059
  &Print = 1068
  P&rinter setup... = 1069
  ----
  &Next picture\tSpace = 1121
  Pre&vious picture\tBackspace = 1122
  Picture &information...\tI = 1140
  ----
  Recent &files >
    (none) = 1180
  ----
  E&xit = 24340
&Edit >
  Cu&t\tShift+Del = 24320
  &Copy\tCtr+Ins = 24321
  &Paste\tShift+Ins = 24322
  &Delete\tCtr+Del = 1026
  ----
  C&rop = 1039
  Re&size...\tCtr+R = 1030
  Flip &Horizontal! = 1041
  Flip &Vertical! = 1040
  Rotate Clock&Wise! = 1048
  Rot Co&unterClkWs! = 1047
  ----
  GraySca&le... = 1062
  &Negative... = 1082
  HSV Ad&just... = 1029
  &YCbCr Adjust... = 1079
  Color &Balance... = 1027
  Contrast &Enhance... = 1028
  &Gamma Correction... = 1060
  &Interactive RGB... = 1091
  ----
  Und&o\tCtrl+Z = 1123
  Redo\tCtrl+Y = 1124
&Options >
  &8-bit Bitmap = 1042
  &Write 1&&4 bit Bitmaps = 1056
  &Auto-resize = 1025
  Show Scroll &Bars = 1061
  ----
  &Use system colors: >
    &Never = 1077
    &While focused = 1078
  &Fit on load: >
    &Never = 1073
    to &Shrink = 1074
    to &Enlarge = 1075
    &Always = 1076
    Fit the &view = 1136
  &Place window at: >
    &Same\tCtr+S = 1063
    &Left&&Top\tCtr+Home = 1064
    Left&&&Bottom\tCtr+End = 1065
    &Right&&Top\tCtr+PgUp = 1066
    Right&&Bo&ttom\tCtr+PgDn = 1067
    &Center\tCtr+C = 1072
  &Drop to: Slideshow >
    &Slideshow = 1050
    &Compress = 1051
    &Printer = 1070
    Con&tact Sheet = 1052
  Au&to-rotate photos = 1120
  True &colors (color profiles) = 1150
  ----
  &JPEG Options... = 1045
  &Slideshow Options... = 1046
  P&rinter Options... = 1071
  &Memory Options... = 1081
  ----
  &Load all Options! = 1054
  Sa&ve all Options! = 1044
  Default &Options! = 1055
&Help >
  &Contents = 1057
  ----
  &About Orvik = 1024
&View >
  Zoom &in\t+ = 1130
  Zoom &out\t- = 1131
  &Actual size\t1 = 1132
  &Fit to window\tF = 1133
  ----
  F&ull screen\tF11 = 1134
  ----
  &Play or pause animation\tCtrl+Space = 1160
  Ne&xt frame\t. = 1161
  Pre&vious frame\t, = 1162
  Next pa&ge\tShift+PgDn = 1163
  Previous pag&e\tShift+PgUp = 1164
)");
    // An unknown name gives null rather than an empty menu, so callers can tell the two apart.
    EXPECT_EQ(LoadMenuResource("NO_SUCH_MENU"), nullptr);
}

TEST(MenuResourceTest, EachBusyMenuIsOneCancelItem) {
    const std::pair<const char*, const char*> busy[] = {
        {"LOAD_MENU", "&Loading (click here to cancel)..."},
        {"SAVE_MENU", "&Saving (click here to cancel)..."},
        {"COMPRESS_MENU", "&Compressing (click here to cancel)..."},
        {"PRINT_MENU", "&Printing (click here to cancel)..."},
        {"PAUSE_MENU", "&Pausing (click here to cancel)..."},
    };
    for (auto [name, text] : busy) {
        auto m = LoadMenuResource(name);
        ASSERT_NE(m, nullptr) << name;
        // Comparing the whole rendering also rules out a second item or a popup. The five menus
        // share the id 1058, so one command handler can serve them all.
        EXPECT_EQ(Render(*m), std::string(text) + " = 1058\n");
    }
}

TEST(MenuResourceTest, ItemsChangeByPositionAndByCommandAndEachLoadIsAFreshCopy) {
    auto menu = LoadMenuResource("ORVIK_MAIN");
    // Positions count from 0: &File is 0, &Edit 1, &Options 2. The reference points into the
    // loaded tree, so menu has to outlive it.
    Menu& options = *menu->SubMenu(2);
    // Separators take up a position too: four items, the separator at 4, then the system colors
    // popup at 5. The call passes no submenu, and the popup that was there has to survive the
    // change of text.
    ASSERT_TRUE(ModifyMenu(options, 5, MF_BYPOSITION | MF_POPUP, "&Use system colors:\tWhile focused"));
    EXPECT_EQ(options.Items[5].Text, "&Use system colors:\tWhile focused");
    EXPECT_NE(options.SubMenu(5), nullptr);   // still the popup
    // The tab and what follows it are cut off, so the current choice can be shown in the title
    // without becoming part of the plain name.
    EXPECT_EQ(PlainMenuText(options.Items[5].Text), "Use system colors:");

    Menu& file = *menu->SubMenu(0);
    // Position 4 of &File is &Delete..., after three items and a separator. The next check asks
    // for its id 1059 from the top menu, which ties the position to the command and shows that the
    // search goes into popups.
    ASSERT_TRUE(EnableMenuItem(file, 4, MF_BYPOSITION | MF_GRAYED));
    EXPECT_EQ(GetMenuState(*menu, 1059), uint32_t(MF_GRAYED));
    ASSERT_TRUE(CheckMenuItem(*menu, 1042, MF_BYCOMMAND | MF_CHECKED));   // found inside a popup
    EXPECT_EQ(GetMenuState(*menu, 1042), uint32_t(MF_CHECKED));
    // Enabling takes the grayed flag away again, and a state of 0 means neither grayed nor
    // checked.
    ASSERT_TRUE(EnableMenuItem(*menu, 1059, MF_BYCOMMAND | MF_ENABLED));
    EXPECT_EQ(GetMenuState(*menu, 1059), 0u);

    // Positions and ids that do not exist change nothing.
    EXPECT_FALSE(ModifyMenu(file, int(file.Items.size()), MF_BYPOSITION, "x"));
    // The call above used the first position past the end; this one tries the other side of the
    // valid range, where a negative index must be refused before it reaches the items.
    EXPECT_FALSE(EnableMenuItem(file, -1, MF_BYPOSITION | MF_GRAYED));
    EXPECT_FALSE(CheckMenuItem(*menu, 4242, MF_CHECKED));
    // A state of 0 already means a plain enabled item, so a missing id is reported with all bits
    // set.
    EXPECT_EQ(GetMenuState(*menu, 4242), 0xFFFFFFFFu);
    EXPECT_EQ(menu->SubMenu(9), nullptr);

    // The first menu is still alive with its changes. If loads shared their items, the new text at
    // position 5 and the check mark on 1042 would show up here as well.
    auto fresh = LoadMenuResource("ORVIK_MAIN");
    EXPECT_EQ(fresh->SubMenu(2)->Items[5].Text, "&Use system colors:");
    EXPECT_EQ(GetMenuState(*fresh, 1042), 0u);
}

TEST(MenuResourceTest, PlainTextDropsMnemonicsAndTheAcceleratorText) {
    EXPECT_EQ(PlainMenuText("&Write 1&&4 bit Bitmaps"), "Write 1&4 bit Bitmaps");
    // Read from the left, the first two ampersands make one literal & and the third marks the B,
    // so it is dropped.
    EXPECT_EQ(PlainMenuText("Left&&&Bottom\tCtr+End"), "Left&Bottom");
    EXPECT_EQ(PlainMenuText("Re&size...\tCtr+R"), "Resize...");
    // A lone & at the end has no letter to mark; it is dropped, and the space before it stays.
    EXPECT_EQ(PlainMenuText("trailing &"), "trailing ");
}

// ---- Accelerators ------------------------------------------------------------------

class AcceleratorTest : public PlatformTest {};

TEST_F(AcceleratorTest, TheMainLoopTranslatesEveryAcceleratorIntoItsCommand) {
    struct Key {
        uint32_t Msg;
        int Code;
        int Modifiers;   // 1 Control, 2 Shift
        int Command;
    };
    // With WM_KEYDOWN the code is a virtual key, with WM_CHAR the character that was typed.
    // Control with a letter arrives as a control character: R is the 18th letter, hence 0x12, and
    // likewise 0x03 for C and 0x13 for S. A letter typed with Shift needs its own row, as 'f' and
    // 'F' have.
    const Key keys[] = {
        {WM_KEYDOWN, VK_PRIOR, 0, 1083}, {WM_KEYDOWN, VK_NEXT, 0, 1084}, {WM_KEYDOWN, VK_HOME, 0, 1085},
        {WM_KEYDOWN, VK_END, 0, 1086}, {WM_KEYDOWN, VK_UP, 0, 1087}, {WM_KEYDOWN, VK_DOWN, 0, 1088},
        {WM_KEYDOWN, VK_LEFT, 0, 1089}, {WM_KEYDOWN, VK_RIGHT, 0, 1090}, {WM_KEYDOWN, VK_DELETE, 1, 1026},
        {WM_KEYDOWN, VK_INSERT, 1, 24321}, {WM_KEYDOWN, VK_INSERT, 2, 24322}, {WM_KEYDOWN, VK_DELETE, 2, 24320},
        {WM_CHAR, 0x12, 1, 1030}, {WM_CHAR, 0x03, 1, 1072}, {WM_CHAR, 0x13, 1, 1063},
        {WM_KEYDOWN, VK_HOME, 1, 1064}, {WM_KEYDOWN, VK_PRIOR, 1, 1066}, {WM_KEYDOWN, VK_END, 1, 1065},
        {WM_KEYDOWN, VK_NEXT, 1, 1067},
        // The folder's next and previous pictures.
        {WM_KEYDOWN, VK_SPACE, 0, 1121}, {WM_KEYDOWN, VK_BACK, 0, 1122},
        {WM_KEYDOWN, VK_MEDIA_NEXT_TRACK, 0, 1121}, {WM_KEYDOWN, VK_MEDIA_PREV_TRACK, 0, 1122},
        // The view scale and full screen.
        {WM_CHAR, '+', 0, 1130}, {WM_CHAR, '=', 0, 1130}, {WM_CHAR, '-', 0, 1131}, {WM_CHAR, '1', 0, 1132},
        {WM_CHAR, 'f', 0, 1133}, {WM_CHAR, 'F', 2, 1133}, {WM_KEYDOWN, '0', 1, 1133}, {WM_KEYDOWN, VK_F11, 0, 1134},
        {WM_KEYDOWN, VK_ESCAPE, 0, 1135},
        {WM_CHAR, 'i', 0, 1140}, {WM_CHAR, 'I', 2, 1140},
        // Animations and pages.
        {WM_KEYDOWN, VK_SPACE, 1, 1160}, {WM_CHAR, '.', 0, 1161}, {WM_CHAR, ',', 0, 1162},
        {WM_KEYDOWN, VK_NEXT, 2, 1163}, {WM_KEYDOWN, VK_PRIOR, 2, 1164},
        // Undo and Redo, as editors have them.
        {WM_KEYDOWN, 'Z', 1, 1123}, {WM_KEYDOWN, 'Z', 3, 1124}, {WM_KEYDOWN, 'Y', 1, 1124},
    };
    TApplication app("test", "");
    app.HAccTable = LoadAcceleratorResource("OrvikMainAccel");
    ASSERT_NE(app.HAccTable, nullptr);
    // The loop below proves that the listed keys work; the equal size makes an accelerator added
    // to the resource without a row here fail too.
    EXPECT_EQ(app.HAccTable->size(), std::size(keys));
    app.MainWindow = std::make_unique<RecordingWindow>(std::vector<uint32_t>{WM_COMMAND});
    app.MainWindow->Create();
    // The cast holds because MainWindow was made as a RecordingWindow just above; the application
    // keeps it as its base class.
    auto& main = static_cast<RecordingWindow&>(*app.MainWindow);
    for (const Key& k : keys) {
        // Seen is emptied for each key, so the comparison below demands exactly one WM_COMMAND
        // from this key and nothing left over from the one before.
        main.Seen.clear();
        EXPECT_TRUE(app.TranslateAccelerator(Message{app.MainWindow.get(), k.Msg, uint64_t(k.Code), k.Modifiers}));
        EXPECT_EQ(main.Seen, (std::vector<Recorded>{{WM_COMMAND, uint64_t(k.Command), kFromAccelerator}})) << k.Command;
    }
    // Keys that are no accelerator go on to the window.
    EXPECT_FALSE(app.TranslateAccelerator(Message{app.MainWindow.get(), WM_KEYDOWN, VK_DELETE, 4}));
    // Control+R is in the table as the character 0x12, not as a key press, so the same keys sent
    // as WM_KEYDOWN must not match.
    EXPECT_FALSE(app.TranslateAccelerator(Message{app.MainWindow.get(), WM_KEYDOWN, 'R', 1}));
    EXPECT_FALSE(app.TranslateAccelerator(Message{app.MainWindow.get(), WM_CHAR, 'r', 0}));
}

TEST(IconResourceTest, TheIconIsAThirtyTwoPixelSquareWithClearCornersAndAnOpaqueMiddle) {
    const IconImage* icon = LoadIconResource("ORVIK_ICO");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Width, 32);
    EXPECT_EQ(icon->Height, 32);
    // This has to hold before alpha runs, since it indexes the pixels without a check; the corner
    // (31, 31) is index 31 * 32 + 31 = 1023, the last one.
    ASSERT_EQ(icon->Pixels.size(), 32u * 32u);
    // Alpha is the top byte of a pixel, and rows of 32 follow one another without padding: (16,
    // 16) is index 528.
    auto alpha = [&](int x, int y) { return icon->Pixels[size_t(y * 32 + x)] >> 24; };
    EXPECT_EQ(alpha(0, 0), 0u);
    EXPECT_EQ(alpha(31, 31), 0u);
    EXPECT_EQ(alpha(16, 16), 255u);
    EXPECT_EQ(LoadIconResource("OTHER"), nullptr);
}

}  // namespace
}  // namespace platform_test
