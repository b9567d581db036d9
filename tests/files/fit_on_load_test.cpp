// Fit on load end to end: every way a file is loaded (Open, LoadFile, the
// command line with the option from the settings file) resizes the picture
// as FitOnLoad says, before the window is fitted around it, so that the
// fitted picture shows whole in a window on the screen. On a 640 x 480
// screen with the headless frame (4 at the sides and bottom, 22 at the
// top) and menu bar (18) the largest client area is 632 x 436.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/files_support.h"
#include "jpeg/jpeg_fixture.h"

using namespace plat;
using orvik_test::FileTest;

namespace {

class FitOnLoadPathTest : public FileTest {
protected:
    void ConfigureBackend(HeadlessBackend& b) override { b.Desktop = {0, 0, 640, 480}; }

    // The loaded picture has this size, the whole window is on the screen,
    // and a picture that fits the screen is shown whole: the client area is
    // the picture and nothing scrolls.
    void ExpectShownWhole(int32_t w, int32_t h, bool fitted) {
        EXPECT_EQ(viewer->ImageWidth, w);
        EXPECT_EQ(viewer->ImageHeight, h);
        if (w <= 632 && h <= 436) {
            EXPECT_EQ(viewer->GetClientRect().Width(), w);
            EXPECT_EQ(viewer->GetClientRect().Height(), h);
            EXPECT_EQ(viewer->ActiveScroller->XRange, 0);
            EXPECT_EQ(viewer->ActiveScroller->YRange, 0);
        }
        Rect r = viewer->GetWindowRect();
        EXPECT_EQ(r.Intersect({0, 0, 640, 480}), r);
        // A picture fitted to the screen is not the file's: it is marked
        // unsaved, and one left as it is not.
        EXPECT_EQ(viewer->Caption(), std::string("Orvik 2.0 - ") + (fitted ? "*" : "") + "pic.bmp: " +
                                         std::to_string(w) + "x" + std::to_string(h) + "x16.7 Million");
        EXPECT_EQ(viewer->OperationKind, OpIdle);
        EXPECT_EQ(viewer->GetMenu()->Items.size(), 5u);
        EXPECT_EQ(viewer->HasSelection, 0);
    }
};

struct FitCase {
    int16_t mode;
    int32_t w, h;         // the picture in the file
    int32_t fitW, fitH;   // the picture once loaded
};
const FitCase kFitCases[] = {
    {0, 2000, 1000, 2000, 1000},   // Never
    {1, 2000, 1000, 632, 316},     // to Shrink: a larger picture shrinks
    {1, 320, 200, 320, 200},       //   but a smaller one is not enlarged
    {2, 320, 200, 632, 395},       // to Enlarge: a smaller picture grows
    {2, 2000, 1000, 2000, 1000},   //   but a larger one is not shrunk
    {3, 640, 480, 581, 436},       // Always: the screen's own size is too large for a window with a frame
    {3, 300, 1000, 131, 436},
    {3, 632, 395, 632, 395},       // already the fitted size
};

TEST_F(FitOnLoadPathTest, OpenFitsAsTheOptionSays) {
    for (const FitCase& c : kFitCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.w << " x " << c.h);
        std::string pic = MakePicture("pic.bmp", FormatWindowsBmp, c.w, c.h);
        viewer->FitOnLoad = c.mode;
        viewer->HasSelection = 1;
        backend->FileDialogScript = [pic](FileDialogRequest& r) {
            r.FileName = pic;
            return true;
        };
        Command(24330);
        ASSERT_EQ(viewer->HasImage, 1);
        ExpectShownWhole(c.fitW, c.fitH, c.fitW != c.w || c.fitH != c.h);
        if (c.fitW < 202) {
            EXPECT_EQ(viewer->GetMenu()->Items[0].Text, "&F");   // the menu of the fitted picture
        }
    }
}

TEST_F(FitOnLoadPathTest, LoadFileFitsAsTheOptionSays) {
    for (const FitCase& c : kFitCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.w << " x " << c.h);
        std::string pic = MakePicture("pic.bmp", FormatWindowsBmp, c.w, c.h);
        viewer->FitOnLoad = c.mode;
        ASSERT_EQ(viewer->LoadFile(pic), 1);
        ExpectShownWhole(c.fitW, c.fitH, c.fitW != c.w || c.fitH != c.h);
    }
    // The menu commands set the option that the next load uses.
    std::string pic = MakePicture("pic.bmp", FormatWindowsBmp, 320, 200);
    Command(1076);   // Always
    ASSERT_EQ(viewer->LoadFile(pic), 1);
    ExpectShownWhole(632, 395, true);
}

TEST_F(FitOnLoadPathTest, ADropBatchFitsThePictureButKeepsItsMenuAndWindow) {
    std::string pic = MakePicture("pic.bmp", FormatWindowsBmp, 2000, 1000);
    viewer->FitOnLoad = 3;
    viewer->DropActive = 1;
    viewer->SetOperation(OpSlideshowPause);
    viewer->AssignMenu("PAUSE_MENU");
    Rect window = viewer->GetWindowRect();
    ASSERT_EQ(viewer->LoadFile(pic), 1);
    EXPECT_EQ(viewer->ImageWidth, 632);
    EXPECT_EQ(viewer->GetMenu()->Items.size(), 1u);
    EXPECT_EQ(viewer->GetWindowRect(), window);
    viewer->DropActive = 0;
}

// A phone's photo is turned first, then fitted as it is shown.
TEST_F(FitOnLoadPathTest, APhotoIsTurnedBeforeItIsFitted) {
    std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    orvik_test::WriteFile(dir / "phone.jpg", jpeg_test::EncodeJpeg(jpeg_test::ColourPicture(60, 40), {}, {exif}));
    viewer->FitOnLoad = 2;
    ASSERT_EQ(viewer->LoadFile(Path("phone.jpg")), 1);
    // 40 x 60 upright, enlarged to the height: 40 * 436 / 60 = 290.7.
    EXPECT_EQ(viewer->ImageWidth, 291);
    EXPECT_EQ(viewer->ImageHeight, 436);
}

// The option from the settings file, the file from the command line.
class FitOnLoadCommandLineTest : public FitOnLoadPathTest {
protected:
    void ConfigureBackend(HeadlessBackend& b) override {
        FitOnLoadPathTest::ConfigureBackend(b);
        std::filesystem::create_directories(dir / "config" / "orvik");
        std::ifstream golden(std::string(ORVIK_SOURCE_DIR) + "/tests/core/data/orvik-defaults.ini");
        std::stringstream ss;
        ss << golden.rdbuf();
        std::string ini = ss.str();
        ini.replace(ini.find("FitOnLoad=0"), 11, "FitOnLoad=3");
        std::ofstream(dir / "config" / "orvik" / "orvik.ini") << ini;
    }
    std::string CommandLine() override {
        // Made before the window exists: a 24-bit BMP of 1600 x 800.
        const int w = 1600, h = 800, row = w * 3;
        std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                    uint8_t(w), uint8_t(w >> 8), 0, 0, uint8_t(h), uint8_t(h >> 8), 0, 0, 1, 0, 24, 0};
        bmp.resize(54, 0);
        bmp.resize(54 + size_t(row) * h, 0x80);
        orvik_test::WriteFile(dir / "pic.bmp", bmp);
        return (dir / "pic.bmp").string();
    }
};

TEST_F(FitOnLoadCommandLineTest, TheCommandLinesFileIsFittedAsTheSettingsFileSays) {
    ASSERT_EQ(viewer->FitOnLoad, 3);
    Pump();   // the posted WM_LOADCOMMANDLINE
    ASSERT_EQ(viewer->HasImage, 1);
    ExpectShownWhole(632, 316, true);
}

}  // namespace
