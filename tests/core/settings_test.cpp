// The options and their profile file: first run, header check, loading by
// key, the three commands, the file's place, and saving that never loses
// the old file.
#include <sys/resource.h>

#include <csignal>
#include <sstream>
#include <string>

#include "support/viewer_fixture.h"

using namespace plat;
using orvik_test::ViewerTest;

using orvik_test::ReadText;
using orvik_test::WriteText;

namespace {

// The reference copy of the file that a first run writes on a true-colour display. Tests also use
// it as the starting text for their variations.
std::string GoldenDefaults() { return ReadText(std::string(ORVIK_SOURCE_DIR) + "/tests/core/data/orvik-defaults.ini"); }

// The file with one key's line replaced (or removed when value is null).
std::string WithKey(const std::string& file, const std::string& key, const char* value) {
    // Only a line that begins with exactly this key and an equals sign is touched; a key that is
    // missing is not added, so an empty file stays empty. Each line written ends in a newline,
    // even if the last one read had none.
    std::istringstream in(file);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) == 0) {
            if (value) out += key + "=" + value + "\n";
            continue;
        }
        out += line + "\n";
    }
    return out;
}

// The 28 options in the order of the file, each with its default (on a
// true-colour display) and another value the menus or dialogs can give.
struct Option {
    const char* key;
    // Each row sets one of the two member pointers, to suit the width of the field, and leaves the
    // other null. Get and Set choose by whether small is null.
    int16_t TViewerWindow::*small;
    int32_t TViewerWindow::*wide;
    int32_t byDefault;
    // Differs from byDefault in every row, so a test can tell a loaded value from one left at its
    // default.
    int32_t other;
};
// The table has 27 rows: the 28th key, TmpPath, is text and has no row, so tests set and check it
// separately.
const Option kOptions[] = {
    {"Read8Bit", &TViewerWindow::Read8Bit, nullptr, 0, 1},
    {"UseSysColors", &TViewerWindow::UseSysColors, nullptr, 0, 1},
    {"Write14Bmps", &TViewerWindow::Write14Bmps, nullptr, 1, 0},
    {"AutoResize", &TViewerWindow::AutoResize, nullptr, 1, 0},
    {"ShowSBars", &TViewerWindow::ShowSBars, nullptr, 1, 0},
    {"FitOnLoad", &TViewerWindow::FitOnLoad, nullptr, 0, 3},
    {"PosMode", &TViewerWindow::PosMode, nullptr, 0, 5},
    {"DropMode", &TViewerWindow::DropMode, nullptr, 0, 2},
    {"ProportVal", &TViewerWindow::ProportVal, nullptr, 1, 0},
    {"ProportSat", &TViewerWindow::ProportSat, nullptr, 1, 0},
    {"LockRGBGamma", &TViewerWindow::LockRGBGamma, nullptr, 1, 0},
    {"Quant2Pass", &TViewerWindow::Quant2Pass, nullptr, 1, 0},
    {"NColorsQuant", &TViewerWindow::NColorsQuant, nullptr, 256, 8},
    {"FloydStDithering", &TViewerWindow::FloydStDithering, nullptr, 1, 0},
    {"GrayScaleLoad", &TViewerWindow::GrayScaleLoad, nullptr, 0, 1},
    {"JpegQuality", &TViewerWindow::JpegQuality, nullptr, 75, 95},
    {"SmoothFactor", &TViewerWindow::SmoothFactor, nullptr, 0, 100},
    {"SamplingFactors", &TViewerWindow::SamplingFactors, nullptr, 155, 156},
    {"OptimizeEntropy", &TViewerWindow::OptimizeEntropy, nullptr, 1, 0},
    {"GrayScaleSave", &TViewerWindow::GrayScaleSave, nullptr, 0, 1},
    {"CycleSlideshow", &TViewerWindow::CycleSlideshow, nullptr, 0, 1},
    {"AutoSlideshow", &TViewerWindow::AutoSlideshow, nullptr, 1, 0},
    {"DelaySlideshow", &TViewerWindow::DelaySlideshow, nullptr, 5, 60},
    {"FitToPrinterPage", &TViewerWindow::FitToPrinterPage, nullptr, 1, 0},
    {"PercentColsPrint", nullptr, &TViewerWindow::PercentColsPrint, 100, 999},
    {"PercentLinsPrint", nullptr, &TViewerWindow::PercentLinsPrint, 100, 1},
    {"UseTmpFiles", &TViewerWindow::UseTmpFiles, nullptr, 1, 0},
};
// Our own options, written after TmpPath.
const Option kLaterOptions[] = {
    {"MaxMegapixels", &TViewerWindow::MaxMegapixels, nullptr, 1000, 500},
    {"PngLevel", &TViewerWindow::PngLevel, nullptr, 6, 9},
    {"WebpQuality", &TViewerWindow::WebpQuality, nullptr, 0, 90},
    {"WebpLossless", &TViewerWindow::WebpLossless, nullptr, 0, 1},
    {"AutoOrient", &TViewerWindow::AutoOrient, nullptr, 1, 0},
    {"ContactCellSize", &TViewerWindow::ContactCellSize, nullptr, 160, 96},
    {"ContactColumns", &TViewerWindow::ContactColumns, nullptr, 5, 8},
    {"StripMetadata", &TViewerWindow::StripMetadata, nullptr, 0, 1},
    {"PreloadMemory", &TViewerWindow::PreloadMemory, nullptr, -1, 512},
    {"ColorProfiles", &TViewerWindow::UseColorProfiles, nullptr, 1, 0},
    {"UndoMemory", &TViewerWindow::UndoMemory, nullptr, 0, 100},
    {"AskToSave", &TViewerWindow::AskToSave, nullptr, 1, 0},
};
// Visits both tables in file order. A new option needs a row in one of them to be covered by the
// tests that go through here.
template <class F>
void ForEveryOption(F&& f) {
    for (const Option& o : kOptions) f(o);
    for (const Option& o : kLaterOptions) f(o);
}

int32_t Get(const TViewerWindow* v, const Option& o) { return o.small ? v->*o.small : v->*o.wide; }
// For a 16-bit field the value is narrowed, so the tables must hold values that fit; those in them
// do.
void Set(TViewerWindow* v, const Option& o, int32_t value) {
    if (o.small)
        v->*o.small = int16_t(value);
    else
        v->*o.wide = value;
}

}  // namespace

// Runs the whole viewer on a headless backend with its profile file inside the test's folder. The
// tests drive it through menu commands: 1044 saves the options, 1054 loads them from the file and
// 1055 sets the defaults in memory without touching the file.
class SettingsTest : public ViewerTest {
protected:
    std::filesystem::path Ini() const { return dir / "config" / "orvik" / "orvik.ini"; }
    // The application started again, as the user would the next time.
    void Restart() {
        // The old application goes before a new backend is installed. ConfigureBackend must come
        // before InitInstance, because the display depth decides a default at start-up. The viewer
        // pointer is fetched again at the end, as the old window went with the old application.
        app.reset();
        backend = &InstallHeadlessBackend();
        ConfigureBackend(*backend);
        app = std::make_unique<TViewerApp>("Orvik 2.0", CommandLine());
        app->InitInstance();
        viewer = ViewerWindow();
    }
    void SetEveryOptionToItsOtherValue() {
        ForEveryOption([&](const Option& o) { Set(viewer, o, o.other); });
        viewer->TmpPath = "/var/tmp/orvik/";
    }
    // Checks the two tables only; TmpPath is left to the caller. skipKey leaves out one option,
    // for the test that removes its line from the file.
    void ExpectEveryOptionAt(bool other, const char* skipKey = nullptr) {
        ForEveryOption([&](const Option& o) {
            if (skipKey && std::string(o.key) == skipKey) return;
            EXPECT_EQ(Get(viewer, o), other ? o.other : o.byDefault) << o.key;
        });
    }
};

TEST_F(SettingsTest, TheFirstRunWritesTheFullFileWithTheDefaults) {
    // The fixture has already started the application, so the file exists before the test does
    // anything.
    ASSERT_EQ(ProfilePath, Ini().string());
    ASSERT_TRUE(std::filesystem::exists(Ini()));
    EXPECT_EQ(ReadText(Ini()), GoldenDefaults()) << "the file written at start-up must match the golden file byte for byte";
    ExpectEveryOptionAt(false);
    EXPECT_EQ(viewer->TmpPath, "./");
    EXPECT_EQ(viewer->PaletteDisplay, 0);

    // The golden file itself: the header section, then the 28 keys in order,
    // then our own.
    std::istringstream in(ReadText(Ini()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Five header lines, the [Options] line, 28 keys and 12 of our own make 46. This is an ASSERT
    // because the fixed indexes below would run past the end of a shorter file.
    ASSERT_EQ(lines.size(), 5u + 1u + 28u + std::size(kLaterOptions));
    EXPECT_EQ(lines[0], "[Orvik for Windows]");
    EXPECT_EQ(lines[1].rfind("Author=", 0), 0u);
    EXPECT_EQ(lines[3], "Version=2.0");
    EXPECT_EQ(lines[5], "[Options]");
    // The options start at index 6, so the 27 table rows fill 6 to 32 and TmpPath follows at 33.
    for (size_t i = 0; i < std::size(kOptions); ++i) EXPECT_EQ(lines[6 + i].rfind(std::string(kOptions[i].key) + "=", 0), 0u);
    EXPECT_EQ(lines[6 + 27], "TmpPath=./");
    EXPECT_EQ(lines[6 + 29], "PngLevel=6");
    for (size_t i = 0; i < std::size(kLaterOptions); ++i)
        EXPECT_EQ(lines[6 + 28 + i].rfind(std::string(kLaterOptions[i].key) + "=", 0), 0u);
    EXPECT_EQ(lines[6 + 31], "WebpLossless=0");
    EXPECT_EQ(lines[6 + 32], "AutoOrient=1");
    EXPECT_EQ(lines.back(), "AskToSave=1");
}

TEST_F(SettingsTest, AFileSavedByAnotherEditorKeepsItsOptions) {
    // Editors that put a byte-order mark first or end lines with a lone CR
    // write the same file: its header still matches, nothing is replaced.
    std::string saved;
    // Values other than the defaults are saved, so that a header taken for a foreign one would
    // show: the options would then be back at their defaults.
    SetEveryOptionToItsOtherValue();
    viewer->SaveSettings();
    saved = ReadText(Ini());
    // The search continues after the inserted text. Turning "\n" into "\r\n" would otherwise find
    // its own new line break again and never end.
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
        return text;
    };
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF" + saved},
        {"CR-only line ends", replaced(saved, "\n", "\r")},
        {"CRLF line ends", replaced(saved, "\n", "\r\n")},
        {"byte-order mark and CR-only line ends", "\xEF\xBB\xBF" + replaced(saved, "\n", "\r")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(Ini(), c.file);
        // Clears the values out of memory first, so what is found after the load can only have
        // come from the file.
        viewer->ApplyDefaultSettings();
        viewer->LoadSettings();
        ExpectEveryOptionAt(true);
        EXPECT_EQ(viewer->TmpPath, "/var/tmp/orvik/");
        EXPECT_EQ(ReadText(Ini()), c.file) << "a file that is ours is not rewritten by loading it";
    }
}

// The header's values must match exactly, including upper and lower case: the author's name in
// small letters already makes the file a foreign one. The names of the sections are not that
// strict, as the test of the hand-written file shows.
TEST_F(SettingsTest, AFileWhoseHeaderDiffersIsReplacedByTheDefaults) {
    const std::string golden = GoldenDefaults();
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"Version 1.0", WithKey(golden, "Version", "1.0")},
        {"another author", WithKey(golden, "Author", "Somebody else")},
        {"author in other case", WithKey(golden, "Author", "the orvik developers")},
        {"another program", WithKey(golden, "Program", "Another viewer")},
        {"no header", golden.substr(golden.find("[Options]"))},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 50 would show up in the viewer if a foreign file's options were used. The empty file
        // stays empty here, since WithKey only replaces lines that exist.
        WriteText(Ini(), WithKey(c.file, "JpegQuality", "50"));
        Restart();
        EXPECT_EQ(viewer->JpegQuality, 75) << "the option values of a foreign file are not used";
        EXPECT_EQ(ReadText(Ini()), golden);
    }
}

TEST_F(SettingsTest, AFileLackingOneKeyLoadsEverythingElse) {
    SetEveryOptionToItsOtherValue();
    Command(1044);
    // Only this line goes; the header stays intact, so the file is still ours and must not be
    // replaced by the defaults.
    WriteText(Ini(), WithKey(ReadText(Ini()), "JpegQuality", nullptr));
    Restart();
    ExpectEveryOptionAt(true, "JpegQuality");
    EXPECT_EQ(viewer->JpegQuality, 75);
    EXPECT_EQ(viewer->TmpPath, "/var/tmp/orvik/");
}

TEST_F(SettingsTest, TheAutomaticAdvanceKeyWorksInBothSpellings) {
    EXPECT_NE(ReadText(Ini()).find("\nAutoSlideshow=1\n"), std::string::npos) << "written as AutoSlideshow";
    for (const char* key : {"AutoSlideshow", "AutoSlideShow", "AUTOSLIDESHOW"}) {
        SCOPED_TRACE(key);
        std::string file = WithKey(GoldenDefaults(), "AutoSlideshow", nullptr);
        // The line is appended at the end, which is inside [Options], the last section. The value
        // 0 is not the default, so a spelling that was not recognised would leave 1 and fail.
        WriteText(Ini(), file + key + "=0\n");
        Restart();
        EXPECT_EQ(viewer->AutoSlideshow, 0);
    }
}

TEST_F(SettingsTest, TmpPathEndsInASlash) {
    struct Case {
        std::string stored;
        std::string loaded;
    };
    // Blanks around a value are dropped unless it is in quotes: "  /tmp/x  " loads as "/tmp/x/",
    // while the quoted path keeps its last blank and becomes "/tmp/my dir /". A slash is added
    // only where there is none, and an empty value or one of 5000 characters falls back to "./".
    for (const Case& c : {Case{"/tmp", "/tmp/"}, Case{"", "./"}, Case{"/", "/"}, Case{"/var/tmp/", "/var/tmp/"},
                          Case{"  /tmp/x  ", "/tmp/x/"}, Case{"\"/tmp/my dir \"", "/tmp/my dir /"},
                          Case{std::string(5000, 'd'), "./"}}) {
        // Cut to 40 characters so that the long path does not flood a failure message.
        SCOPED_TRACE(c.stored.substr(0, 40));
        WriteText(Ini(), WithKey(GoldenDefaults(), "TmpPath", c.stored.c_str()));
        Command(1054);
        EXPECT_EQ(viewer->TmpPath, c.loaded);
    }
    // A path that keeps blanks at its end survives a save and a load.
    viewer->TmpPath = "/tmp/ends in blank /";
    // The path now starts with a blank, which a load would drop from a plain value, so the save
    // has to protect it.
    viewer->TmpPath.insert(viewer->TmpPath.begin(), ' ');
    Command(1044);
    // Sets TmpPath back to its default, so the load that follows has to bring the path back from
    // the file.
    Command(1055);
    Command(1054);
    EXPECT_EQ(viewer->TmpPath, " /tmp/ends in blank /");
}

TEST_F(SettingsTest, DefaultThenLoadRestoresTheFilesValues) {
    SetEveryOptionToItsOtherValue();
    Command(1044);
    const std::string saved = ReadText(Ini());
    Command(1055);
    ExpectEveryOptionAt(false);
    EXPECT_EQ(viewer->TmpPath, "./");
    EXPECT_EQ(ReadText(Ini()), saved) << "Default Options does not touch the file";
    Command(1054);
    ExpectEveryOptionAt(true);
    EXPECT_EQ(viewer->TmpPath, "/var/tmp/orvik/");
    EXPECT_EQ(ReadText(Ini()), saved) << "Load all Options does not touch the file";
}

TEST_F(SettingsTest, DefaultThenSaveWritesTheDefaults) {
    SetEveryOptionToItsOtherValue();
    Command(1044);
    // Makes sure the first save really changed the file; otherwise the last check could pass
    // without the second save doing anything.
    EXPECT_NE(ReadText(Ini()), GoldenDefaults());
    Command(1055);
    Command(1044);
    EXPECT_EQ(ReadText(Ini()), GoldenDefaults());
}

TEST_F(SettingsTest, SavingRebuildsTheFileWithoutStaleKeysOrSections) {
    // Obsolete lands at the end of [Options], and a section of another program follows it.
    std::string file = GoldenDefaults() + "Obsolete=1\n\n[Somebody else]\nkey=value\n";
    WriteText(Ini(), file);
    // The load shows that unknown lines do no harm. The save then writes the file anew from the
    // viewer's fields, so whatever has no field there disappears.
    Command(1054);
    Command(1044);
    EXPECT_EQ(ReadText(Ini()), GoldenDefaults());
}

TEST_F(SettingsTest, AHandWrittenFileWithOtherCaseAndSpacingLoadsTheSameValues) {
    SetEveryOptionToItsOtherValue();
    Command(1044);
    const std::string canonical = ReadText(Ini());
    // Every key in lower case with blanks around, CRLF line ends, a comment,
    // the header in upper case, no final newline.
    std::istringstream in(canonical);
    std::string handWritten = "; edited by hand\r\n";
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (line.rfind("[Options]", 0) == 0) {
            // Blanks are put both outside and inside the brackets, and the name is in small
            // letters.
            handWritten += "  [ options ]  \r\n";
        } else if (eq != std::string::npos && line.rfind("Author", 0) != 0 && line.rfind("Program", 0) != 0 &&
                   line.rfind("Version", 0) != 0) {
            // Only option lines are changed this way: "JpegQuality=95" becomes a tab,
            // "jpegquality", two blanks, the equals sign, two blanks, "95" and two blanks. The
            // header's values have to match exactly, so those lines keep their text.
            std::string key = line.substr(0, eq);
            for (char& ch : key) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            handWritten += "\t" + key + "  =  " + line.substr(eq + 1) + "  \r\n";
        } else if (line == "[Orvik for Windows]") {
            handWritten += "[ORVIK FOR WINDOWS]\r\n";
        } else {
            handWritten += line + "\r\n";
        }
    }
    // Takes off the last CRLF, so the final value is ended by the end of the file.
    handWritten.resize(handWritten.size() - 2);
    WriteText(Ini(), handWritten);
    Command(1055);
    Command(1054);
    ExpectEveryOptionAt(true);
    EXPECT_EQ(viewer->TmpPath, "/var/tmp/orvik/");
    EXPECT_EQ(ReadText(Ini()), handWritten) << "loading never rewrites a file whose header matches";
}

TEST_F(SettingsTest, BadValuesAreReadByTheDecimalRuleWithoutComplaint) {
    std::string file = GoldenDefaults();
    // The number is read from the front of the text and stops at the first character that does not
    // belong to it: "abc" gives 0 and "12 seconds" gives 12.
    file = WithKey(file, "JpegQuality", "abc");
    file = WithKey(file, "DelaySlideshow", "12 seconds");
    file = WithKey(file, "NColorsQuant", "");
    // Not every option is brought into a range on loading: this one is expected to stay -3,
    // whereas JpegQuality is raised to its minimum.
    file = WithKey(file, "PosMode", "-3");
    // Kept through their low 16 bits, sign-extended (4464 and -25536), then
    // brought into the dialog's 1 to 999.
    file = WithKey(file, "PercentColsPrint", "70000");
    file = WithKey(file, "PercentLinsPrint", "40000");
    // Adds a line with control and non-ASCII bytes, a key with no equals sign, and a line of
    // 100000 characters. None of them may stop the load or change an option.
    file += std::string("garbage\x01\xff line\nFitOnLoad\n") + std::string(100000, 'x') + "\n";
    WriteText(Ini(), file);
    Command(1054);
    EXPECT_EQ(viewer->JpegQuality, 20) << "read as 0, the dialog's lowest is 20";
    EXPECT_EQ(viewer->DelaySlideshow, 12);
    EXPECT_EQ(viewer->NColorsQuant, 256);
    EXPECT_EQ(viewer->PosMode, -3);
    // 70000 - 65536 is 4464, above the range, so it becomes 999; 40000 - 65536 is -25536, below
    // it, so it becomes 1.
    EXPECT_EQ(viewer->PercentColsPrint, 999);
    EXPECT_EQ(viewer->PercentLinsPrint, 1);
    EXPECT_EQ(viewer->FitOnLoad, 0);
    EXPECT_TRUE(backend->Prompts.empty());
}

TEST_F(SettingsTest, PercentagesAreWrittenThroughTheirLow16Bits) {
    // Saving does not bring the value into the dialog's range, it only keeps the low 16 bits:
    // 70000 is written as 4464, and -1 stays -1 because all its bits are set.
    viewer->PercentColsPrint = 70000;
    viewer->PercentLinsPrint = -1;
    Command(1044);
    EXPECT_NE(ReadText(Ini()).find("\nPercentColsPrint=4464\n"), std::string::npos);
    EXPECT_NE(ReadText(Ini()).find("\nPercentLinsPrint=-1\n"), std::string::npos);
}

TEST_F(SettingsTest, Read8BitDefaultFollowsTheDisplayDepth) {
    struct Case {
        int bits;
        int16_t read8Bit;
    };
    // Depths up to 8 bits, where the display works with a palette, give 1; from 15 bits up the
    // default is 0.
    for (Case c : {Case{1, 1}, Case{4, 1}, Case{8, 1}, Case{15, 0}, Case{16, 0}, Case{24, 0}, Case{32, 0}}) {
        SCOPED_TRACE(c.bits);
        backend->BitsPerPixel = c.bits;
        // The field starts at the opposite value, so the command must really set it for the check
        // to pass.
        viewer->Read8Bit = 1 - c.read8Bit;
        Command(1055);
        EXPECT_EQ(viewer->Read8Bit, c.read8Bit);
        // The depth was changed after start-up; PaletteDisplay keeps what was found when the
        // application started.
        EXPECT_EQ(viewer->PaletteDisplay, 0) << "Default Options does not decide the display anew";
    }
}

TEST_F(SettingsTest, SavingOnAFullDiskLeavesTheOldFileWhole) {
    SetEveryOptionToItsOtherValue();
    Command(1044);
    const std::string saved = ReadText(Ini());
    // Puts the defaults in memory, so a save that got through would change the file and the
    // comparison below would notice.
    Command(1055);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit tiny = old;
    // A limit on file size stands in for the full disk: 64 bytes are far too few for the options.
    // Only the soft limit is lowered, so it can be raised again afterwards.
    tiny.rlim_cur = 64;
    // Writing past the limit raises SIGXFSZ, which would end the test process. With the signal
    // ignored, the write fails with an error that the save has to handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tiny);
    Command(1044);
    // The limit holds for the whole process, the test program's own output included, so it is
    // lifted before any check.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadText(Ini()), saved);
    EXPECT_TRUE(backend->Prompts.empty()) << "settings never show a message";
    auto entries = std::distance(std::filesystem::directory_iterator(Ini().parent_path()), std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1) << "no temporary file may be left behind";
}

class PaletteDisplaySettingsTest : public SettingsTest {
protected:
    // The depth has to be set before the application starts, since the first run picks its
    // defaults by it. Setting it inside the test would be too late.
    void ConfigureBackend(HeadlessBackend& b) override { b.BitsPerPixel = 8; }
};

TEST_F(PaletteDisplaySettingsTest, TheFirstRunOnAPaletteDisplayDefaultsTo8Bit) {
    EXPECT_EQ(viewer->PaletteDisplay, 1);
    EXPECT_EQ(viewer->Read8Bit, 1);
    // The golden file is for a true-colour display; on a palette display this one line is the
    // whole difference.
    EXPECT_EQ(ReadText(Ini()), WithKey(GoldenDefaults(), "Read8Bit", "1"));
    EXPECT_TRUE(backend->Prompts.empty()) << "no warning when the option is already on";
}

// The profile file's place: the configuration directory, created when missing.
class ProfilePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orvik_test::MakeTempDir("profile-path");
        // Both variables are changed by the test and belong to the whole process, so they are
        // saved here and put back in TearDown for the tests that follow.
        SaveEnv("XDG_CONFIG_HOME", savedXdg, hadXdg);
        SaveEnv("HOME", savedHome, hadHome);
    }
    void TearDown() override {
        RestoreEnv("XDG_CONFIG_HOME", savedXdg, hadXdg);
        RestoreEnv("HOME", savedHome, hadHome);
        // With an error code the removal does not throw, so a folder that cannot be deleted does
        // not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // had tells an unset variable from an empty one; both leave value empty, but they are restored
    // differently.
    static void SaveEnv(const char* name, std::string& value, bool& had) {
        const char* v = std::getenv(name);
        had = v != nullptr;
        value = v ? v : "";
    }
    static void RestoreEnv(const char* name, const std::string& value, bool had) {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    std::filesystem::path dir;
    std::string savedXdg, savedHome;
    bool hadXdg = false, hadHome = false;
};

TEST_F(ProfilePathTest, TheConfigurationDirectoryHoldsTheFile) {
    const std::string d = dir.string();
    struct Case {
        const char* xdg;   // null: unset
        std::string expected;
    };
    // A trailing slash must not be doubled. An unset, empty or relative XDG_CONFIG_HOME is passed
    // over in favour of .config under HOME.
    for (const Case& c : {Case{"/X/conf", d + "/X/conf/orvik/orvik.ini"}, Case{"/X/slash/", d + "/X/slash/orvik/orvik.ini"},
                          Case{nullptr, d + "/home/.config/orvik/orvik.ini"},
                          Case{"", d + "/home/.config/orvik/orvik.ini"},
                          Case{"relative/conf", d + "/home/.config/orvik/orvik.ini"}}) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        setenv("HOME", (d + "/home").c_str(), 1);
        // Absolute paths get the test's folder in front, so directories are created inside it; an
        // empty or relative value is set as it stands. setenv copies the text, so the temporary
        // string may go right after the call.
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg[0] == '/' ? (d + c.xdg).c_str() : c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // Reads the environment anew on each call and sets the global ProfilePath, so no
        // application has to be started here. It also creates the folder, which is checked below,
        // though not the file.
        BuildProfilePath();
        EXPECT_EQ(ProfilePath, c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(ProfilePath).parent_path()));
    }
}
