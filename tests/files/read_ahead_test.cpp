// The read ahead of the command line's picture: what LoadFile shows after it
// is what its own read shows, pixel for pixel and question for question;
// anything the read ahead could not do silently, or did with other options,
// the window reads again itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "batch/read_ahead.h"
#include "files/files_support.h"
#include "resources/command_ids.h"

using namespace plat;
using orvik_test::FileTest;

namespace {

class ReadAheadTest : public FileTest {
protected:
    void TearDown() override {
        EndReadAhead();
        FileTest::TearDown();
    }
    struct Shown {
        int16_t loaded;
        std::vector<uint8_t> pixels;
        int32_t width, height, colors;
        std::vector<std::string> prompts;
        Rect window, client;   // the window's shape around the picture, scroll bars included
    };
    // Loads path through LoadFile (after a read ahead when ahead is set)
    // and what the window then holds.
    Shown Load(const std::string& path, bool ahead, const std::string& aheadPath = "") {
        if (ahead) StartReadAhead(aheadPath.empty() ? path : aheadPath);
        size_t before = backend->Prompts.size();
        Shown s;
        s.loaded = viewer->LoadFile(path);
        if (viewer->ImageBits) s.pixels.assign(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);
        s.width = viewer->ImageWidth;
        s.height = viewer->ImageHeight;
        s.colors = viewer->NumColors;
        for (size_t i = before; i < backend->Prompts.size(); ++i) s.prompts.push_back(backend->Prompts[i].Text);
        s.window = viewer->GetWindowRect();
        s.client = viewer->GetClientRect();
        return s;
    }
    void ExpectSame(const Shown& a, const Shown& b) {
        EXPECT_EQ(a.loaded, b.loaded);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.colors, b.colors);
        EXPECT_EQ(a.pixels, b.pixels);
        EXPECT_EQ(a.prompts, b.prompts);
        EXPECT_EQ(a.window, b.window);
        EXPECT_EQ(a.client, b.client);
    }
};

TEST_F(ReadAheadTest, EveryFormatShowsWhatItsOwnReadShows) {
    for (int16_t format : {FormatJpeg, FormatWindowsBmp, FormatOs2Bmp, FormatGif, FormatTarga}) {
        SCOPED_TRACE("format " + std::to_string(format));
        std::string path = MakePicture("pic" + std::to_string(format), format, 301, 77);
        Shown own = Load(path, false);
        Shown ahead = Load(path, true);
        ExpectSame(ahead, own);
        EXPECT_EQ(viewer->HasImage, 1);
        EXPECT_EQ(viewer->OperationKind, OpIdle);
        EXPECT_EQ(viewer->LastFilePath, path);
    }
}

// A cancel from the busy menu while the window waits for the read ahead
// reaches the read, for every format a reader takes: the read (held until
// the window wants it cancelled) is let go by the cancel, and the window
// waits for no more than that.
TEST_F(ReadAheadTest, ACancelWhileTheWindowWaitsReachesTheReadOfEveryFormat) {
    const std::filesystem::path fixtures = std::filesystem::path(ORVIK_SOURCE_DIR) / "tests" / "fixtures" / "webformats";
    for (const FormatRow& row : FormatTable()) {
        SCOPED_TRACE(row.Name);
        std::string path;
        if (row.Write) {
            path = MakePicture(std::string("cancel") + std::to_string(row.Format), row.Format, 640, 480);
        } else {
            // A format only read: a file of another program's from the fixtures.
            for (const auto& e : std::filesystem::directory_iterator(fixtures))
                if (path.empty() && DetectFileFormat(e.path().string(), 0) == row.Format) path = e.path().string();
            ASSERT_FALSE(path.empty()) << "no fixture of the format";
        }
        // The window's first pump posts the cancel; should the cancel not
        // reach the read, the hold ends after a while and the read completes.
        int pumps = 0;
        int16_t kindWhileWaiting = OpIdle;
        backend->OnProcessEvents = [&] {
            if (++pumps == 1) {
                kindWhileWaiting = viewer->OperationKind;
                backend->Answers.push_back(IDYES);
                PostMessage(viewer, WM_COMMAND, CmCancelOperation, 0);
            }
            if (pumps == 500) HoldReadAhead(false);
        };
        HoldReadAhead(true);
        Shown ahead = Load(path, true);
        HoldReadAhead(false);
        backend->OnProcessEvents = nullptr;
        EXPECT_EQ(kindWhileWaiting, row.LoadOperation);
        EXPECT_LT(pumps, 500) << "the cancel did not reach the read";
        EXPECT_EQ(ahead.prompts, std::vector<std::string>{"Are you sure you want to cancel ?"});
        EXPECT_EQ(viewer->OperationKind, OpIdle);
        viewer->DiscardImage();
    }
}

// A picture read ahead before the window first shows is loaded there and
// then, as its own read would load it; a read ahead still running, or one
// that failed, or fitting on load (which waits for the window's frame)
// leaves the load to the message after the showing.
TEST_F(ReadAheadTest, AReadAlreadyDoneLoadsBeforeTheWindowShows) {
    std::string path = MakePicture("early.bmp", FormatWindowsBmp, 120, 90);
    Shown own = Load(path, false);
    viewer->DiscardImage();

    StartReadAhead(path);
    WaitForReadAhead();
    ASSERT_TRUE(viewer->LoadCommandLineEarly(path));
    EXPECT_EQ(viewer->ImageWidth, 120);
    EXPECT_EQ(viewer->LastFilePath, path);
    EXPECT_EQ(std::vector<uint8_t>(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes), own.pixels);
    viewer->DiscardImage();

    std::string missing = Path("missing.bmp");
    StartReadAhead(missing);
    WaitForReadAhead();
    EXPECT_FALSE(viewer->LoadCommandLineEarly(missing));
    EndReadAhead();

    viewer->FitOnLoad = 1;
    StartReadAhead(path);
    WaitForReadAhead();
    EXPECT_FALSE(viewer->LoadCommandLineEarly(path));
    EXPECT_EQ(viewer->HasImage, 0);
    viewer->FitOnLoad = 0;
}

// A picture larger than the screen: the window takes its shape (size,
// scroll bars) while the picture is still being read, and ends as its own
// read leaves it.
TEST_F(ReadAheadTest, APictureLargerThanTheScreenEndsInTheSameWindow) {
    for (int16_t format : {FormatJpeg, FormatTarga}) {
        SCOPED_TRACE("format " + std::to_string(format));
        std::string path = MakePicture("large" + std::to_string(format), format, 2600, 1900);
        Shown own = Load(path, false);
        Shown ahead = Load(path, true);
        ExpectSame(ahead, own);
        EXPECT_LT(ahead.client.Width(), 2600);
    }
}

// A phone's photo stored on its side (Exif orientation 6) is turned as its
// own read turns it: what the reader notes besides the pixels comes along.
TEST_F(ReadAheadTest, APhotoStoredOnItsSideIsTurnedAlike) {
    std::string path = MakePicture("phone.jpg", FormatJpeg, 48, 32);
    std::vector<uint8_t> jpeg = orvik_test::ReadFile(path);
    const std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                       1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, uint8_t(exif.size() + 2)};
    app1.insert(app1.end(), exif.begin(), exif.end());
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    orvik_test::WriteFile(path, jpeg);
    Shown own = Load(path, false);
    Shown ahead = Load(path, true);
    ExpectSame(ahead, own);
    EXPECT_EQ(ahead.width, 32);
    EXPECT_EQ(ahead.height, 48);
}

// The window takes the picture read ahead instead of reading the file: a
// file changed once the read ahead has read it shows as it was.
TEST_F(ReadAheadTest, TheWindowTakesThePictureReadAhead) {
    std::string path = MakePicture("taken.gif", FormatGif, 50, 40);
    StartReadAhead(path);
    WaitForReadAhead();
    MakePicture("taken.gif", FormatGif, 70, 20);
    ASSERT_EQ(viewer->LoadFile(path), 1);
    EXPECT_EQ(viewer->ImageWidth, 50);
    EXPECT_EQ(viewer->ImageHeight, 40);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - taken.gif: 50x40x16");
    EXPECT_EQ(Load(path, false).width, 70);
}

// A file the reader asks about: the read ahead stays silent and the window
// asks, once, as its own read does.
TEST_F(ReadAheadTest, AQuestionIsAskedOnceByTheWindow) {
    std::string path = MakePicture("odd.gif", FormatGif, 20, 10);
    std::vector<uint8_t> bytes = orvik_test::ReadFile(path);
    bytes[3] = '9';
    bytes[4] = '0';   // version 90a
    orvik_test::WriteFile(path, bytes);
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        backend->Answers = {answer};
        Shown own = Load(path, false);
        backend->Answers = {answer};
        Shown ahead = Load(path, true);
        ExpectSame(ahead, own);
        EXPECT_EQ(ahead.prompts.size(), 1u);
    }
    // So is an error.
    std::string missing = Path("missing.jpg");
    Shown own = Load(missing, false);
    Shown ahead = Load(missing, true);
    ExpectSame(ahead, own);
    EXPECT_EQ(ahead.prompts.size(), 1u);
}

// The window's options differ from the profile file's (as when a palette
// display switches Read8Bit on): the window reads the file itself.
TEST_F(ReadAheadTest, OtherOptionsOrAnotherFileMeanAReadOfTheWindowsOwn) {
    std::string path = MakePicture("true.bmp", FormatWindowsBmp, 64, 48);
    viewer->Read8Bit = 1;
    Shown own = Load(path, false);
    Shown ahead = Load(path, true);
    ExpectSame(ahead, own);
    EXPECT_EQ(viewer->HasColorTable, 1);

    viewer->Read8Bit = 0;
    std::string other = MakePicture("other.tga", FormatTarga, 33, 21);
    own = Load(other, false);
    ahead = Load(other, true, path);
    ExpectSame(ahead, own);
    EXPECT_EQ(viewer->ImageWidth, 33);
}

}  // namespace
