// The compress batch: every dropped file written as a JPEG file beside it,
// the last one left loaded, the 8-bit option put back; the names of the
// outputs; a cancel in the middle; and the sources that must survive a
// rewrite that fails (a cancel, a full disk) or an output that would replace
// another dropped picture.
#include <sys/resource.h>

#include <csignal>
#include <set>

#include "batch/compress.h"
#include "batch/drop_support.h"
#include "formats/jpeg.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

class CompressTest : public orvik_test::DropTest {
protected:
    void SetUp() override {
        DropTest::SetUp();
        viewer->DropMode = 1;
    }
    // The JPEG file the viewer writes of a file opened alone with 24 bits:
    // what the batch must have written for it.
    std::vector<uint8_t> Reference(const std::string& source) {
        const int16_t kept = viewer->Read8Bit;
        viewer->Read8Bit = 0;
        EXPECT_EQ(viewer->LoadFile(source), 1) << source;
        viewer->Read8Bit = kept;
        std::string ref = Path("reference.jpg");
        viewer->SetOperation(OpSaveJpeg);
        EXPECT_EQ(WriteJpegFile(ref), 1);
        viewer->SetOperation(OpIdle);
        std::vector<uint8_t> bytes = orvik_test::ReadFile(ref);
        fs::remove(ref);
        return bytes;
    }
    // A JPEG file of noise, which compresses badly: large for its size.
    std::string NoisyJpeg(const std::string& name, int32_t side) {
        orvik_test::PutPicture(*viewer, side, side, 24);
        unsigned s = 7;
        for (int64_t i = 0; i < viewer->ImageBytes; ++i) viewer->ImageBits[i] = uint8_t((s = s * 1103515245u + 12345u) >> 16);
        viewer->HasImage = 1;
        viewer->JpegQuality = 95;
        EXPECT_EQ(WriteImageFile(FormatJpeg, Path(name)), 1);
        viewer->SetOperation(OpIdle);
        viewer->DiscardImage();
        return Path(name);
    }
};

TEST(CompressedName, TheExtensionBecomesJpgAndAJpgNameIsItsOwn) {
    const std::pair<const char*, const char*> cases[] = {
        {"/p/a.bmp", "/p/a.jpg"},        {"/p/a.GIF", "/p/a.jpg"},      {"/p/a.jpeg", "/p/a.jpg"},
        {"/p/x.jpg", "/p/x.jpg"},        {"/p/x.JPG", "/p/x.JPG"},      {"/p/x.Jpg", "/p/x.Jpg"},
        {"/p/a", "/p/a.jpg"},            {"/p/a.b.tga", "/p/a.b.jpg"},  {"/p.d/a", "/p.d/a.jpg"},
        {"/p/.hidden", "/p/.hidden.jpg"}, {"/p/.hidden.bmp", "/p/.hidden.jpg"}, {"/p/a.", "/p/a.jpg"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(CompressedName(in), out) << in;
    // A host path is taken whole, however long.
    std::string longName = "/p/" + std::string(300, 'n') + ".t";
    EXPECT_EQ(CompressedName(longName), "/p/" + std::string(300, 'n') + ".jpg");
}

TEST_F(CompressTest, EachFileIsCompressedBesideItselfAndTheLastStaysLoaded) {
    const std::string a = MakePicture("one/a.bmp", FormatWindowsBmp, 60, 40);
    const std::string b = MakePicture("two/b.gif", FormatGif, 50, 30);
    const std::string c = MakePicture("three/c.tga", FormatTarga, 40, 30);
    viewer->Read8Bit = 1;
    Show(300, 200);
    const Rect window = Window();
    // The busy menu seen at each step of a reader and of the writer.
    std::set<std::string> loadMenus, writeMenus;
    bool read8BitOffWhileWriting = true;
    backend->OnProcessEvents = [&] {
        if (viewer->OperationKind >= OpLoadJpeg && viewer->OperationKind <= OpLoadTarga) loadMenus.insert(BusyMenu());
        if (viewer->OperationKind == OpSaveJpeg) writeMenus.insert(BusyMenu());
        if (viewer->OperationKind == OpSaveJpeg && viewer->Read8Bit != 0) read8BitOffWhileWriting = false;
    };
    ASSERT_TRUE(Drop({a, b, c}));
    backend->OnProcessEvents = nullptr;

    EXPECT_TRUE(backend->Prompts.empty()) << PromptTexts()[0];
    EXPECT_EQ(loadMenus, std::set<std::string>{"&Loading (click here to cancel)..."});
    EXPECT_EQ(writeMenus, std::set<std::string>{"&Compressing (click here to cancel)..."});
    EXPECT_TRUE(read8BitOffWhileWriting);
    // c.tga is the picture now, with 24 bits although the option is on
    // again; the window was not refitted to it.
    EXPECT_EQ(viewer->Read8Bit, 1);
    EXPECT_EQ(viewer->FileTitle, "c.tga");
    EXPECT_EQ(viewer->FilePath, c);
    EXPECT_EQ(viewer->HasColorTable, 0);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - c.tga: 40x30x16.7 Million");
    EXPECT_EQ(Window(), window);
    ExpectTheFrameEnded();

    EXPECT_EQ(FilesIn(dir / "one"), (std::vector<std::string>{"a.bmp", "a.jpg"}));
    EXPECT_EQ(FilesIn(dir / "two"), (std::vector<std::string>{"b.gif", "b.jpg"}));
    EXPECT_EQ(FilesIn(dir / "three"), (std::vector<std::string>{"c.jpg", "c.tga"}));
    for (const std::string& source : {a, b, c})
        EXPECT_EQ(orvik_test::ReadFile(CompressedName(source)), Reference(source)) << source;
}

TEST_F(CompressTest, AJpegFileIsRewrittenInPlaceWithTheCurrentQuality) {
    viewer->JpegQuality = 90;
    const std::string x = MakePicture("x.jpg", FormatJpeg, 64, 48);
    const std::string upper = MakePicture("up/X.JPG", FormatJpeg, 64, 48);
    fs::copy_file(x, Path("original.jpg"));
    viewer->JpegQuality = 30;
    const std::vector<uint8_t> expected = Reference(Path("original.jpg"));
    ASSERT_NE(orvik_test::ReadFile(x), expected);
    ASSERT_TRUE(Drop({x, upper}));
    EXPECT_EQ(orvik_test::ReadFile(x), expected);
    EXPECT_EQ(orvik_test::ReadFile(upper), expected);
    EXPECT_EQ(FilesIn(dir / "up"), std::vector<std::string>{"X.JPG"});
    ExpectTheFrameEnded();
}

// The cancel command, answered Yes, while the second of three files loads
// or while it is written: the first is compressed, the second is left as it
// was (a rewrite of itself, here), the third is not touched.
TEST_F(CompressTest, ACancelDuringTheSecondOfThreeFilesCompressesTheFirstOnly) {
    for (int16_t kind : {OpLoadJpeg, OpSaveJpeg}) {
        SCOPED_TRACE(kind == OpLoadJpeg ? "while it loads" : "while it is written");
        fs::remove_all(dir / "set");
        const std::string a = MakePicture("set/a.bmp", FormatWindowsBmp, 40, 30);
        const std::string b = MakePicture("set/b.jpg", FormatJpeg, 200, 300);
        const std::string c = MakePicture("set/c.bmp", FormatWindowsBmp, 40, 30);
        const std::vector<uint8_t> original = orvik_test::ReadFile(b);
        backend->Prompts.clear();
        backend->OnProcessEvents = [&, fired = false]() mutable {
            if (fired || viewer->FileTitle != "b.jpg" || viewer->OperationKind != kind) return;
            fired = true;
            backend->Answers.push_back(IDYES);
            PostMessage(viewer, WM_COMMAND, CmCancelOperation, 0);
        };
        ASSERT_TRUE(Drop({a, b, c}));
        backend->OnProcessEvents = nullptr;
        EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Are you sure you want to cancel ?"});
        EXPECT_EQ(FilesIn(dir / "set"), (std::vector<std::string>{"a.bmp", "a.jpg", "b.jpg", "c.bmp"}));
        EXPECT_EQ(orvik_test::ReadFile(b), original);
        EXPECT_EQ(viewer->FileTitle, "b.jpg");   // c.bmp was never loaded
        EXPECT_EQ(viewer->DropStopped, 1);
        ExpectTheFrameEnded();
    }
}

// The disk fills up while x.jpg is rewritten: the writer reports it, x.jpg
// stays as it was and no temporary is left; the batch goes on.
TEST_F(CompressTest, AFullDiskDuringARewriteLosesNothing) {
    const std::string big = NoisyJpeg("big.jpg", 500);
    const std::string small = MakePicture("small.bmp", FormatWindowsBmp, 8, 8);
    const std::vector<uint8_t> original = orvik_test::ReadFile(big);
    ASSERT_GT(original.size(), 64u * 1024);
    viewer->JpegQuality = 95;

    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit full = old;
    full.rlim_cur = 16 * 1024;
    auto previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    const bool dropped = Drop({big, small});
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);

    ASSERT_TRUE(dropped);
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Output file write error --- out of disk space?"});
    EXPECT_EQ(orvik_test::ReadFile(big), original);
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"big.jpg", "small.bmp", "small.jpg"}));
    EXPECT_EQ(viewer->FileTitle, "small.bmp");
    ExpectTheFrameEnded();
}

// a.bmp and a.jpg dropped together: a.bmp's output would replace a.jpg, a
// picture of its own, whichever comes first. a.bmp is refused with a
// message and a.jpg is rewritten from itself alone.
TEST_F(CompressTest, AnOutputThatWouldReplaceAnotherDroppedFileIsRefused) {
    for (bool jpegFirst : {false, true}) {
        SCOPED_TRACE(jpegFirst ? "a.jpg dropped first" : "a.bmp dropped first");
        fs::remove_all(dir / "pair");
        const std::string bmp = MakePicture("pair/a.bmp", FormatWindowsBmp, 40, 30);
        const std::string jpg = MakePicture("pair/a.jpg", FormatJpeg, 64, 64);
        fs::copy_file(jpg, Path("original.jpg"), fs::copy_options::overwrite_existing);
        const std::vector<uint8_t> expected = Reference(Path("original.jpg"));
        backend->Prompts.clear();
        ASSERT_TRUE(Drop(jpegFirst ? std::vector<std::string>{jpg, bmp} : std::vector<std::string>{bmp, jpg}));
        EXPECT_EQ(PromptTexts(), std::vector<std::string>{"'" + bmp + "' is not compressed:\nits JPEG file would replace '" +
                                                          jpg + "',\nanother of the dropped files."});
        EXPECT_EQ(orvik_test::ReadFile(jpg), expected);
        EXPECT_EQ(FilesIn(dir / "pair"), (std::vector<std::string>{"a.bmp", "a.jpg"}));
        ExpectTheFrameEnded();
    }
}

// Whatever its name, a file goes to the reader its first bytes ask for;
// one that is no picture is reported by its reader and the batch goes on
// without writing anything for it.
TEST_F(CompressTest, AFileThatIsNoPictureIsReportedAndTheBatchGoesOn) {
    orvik_test::WriteText(Path("notes.txt"), "Not a picture at all, only some words.\n");
    const std::string gif = MakePicture("photo.bmp", FormatGif, 30, 20);
    ASSERT_TRUE(Drop({Path("notes.txt"), gif}));
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Error");
    EXPECT_EQ(viewer->OpenFormat, FormatGif);
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"notes.txt", "photo.bmp", "photo.jpg"}));
    EXPECT_EQ(orvik_test::ReadFile(Path("photo.jpg")), Reference(gif));
}

// With fit on load "to Shrink" a large picture is shrunk to the screen as
// it loads, so its JPEG file holds the shrunk picture.
TEST_F(CompressTest, FitOnLoadShrinksALargePictureBeforeItIsCompressed) {
    const std::string big = MakePicture("big.bmp", FormatWindowsBmp, 2400, 1600);
    viewer->FitOnLoad = 1;
    ASSERT_TRUE(Drop({big}));
    const int32_t w = viewer->ImageWidth, h = viewer->ImageHeight;
    EXPECT_LT(w, 2400);
    EXPECT_LT(h, 1600);
    viewer->FitOnLoad = 0;
    ASSERT_EQ(viewer->LoadFile(Path("big.jpg")), 1);
    EXPECT_EQ(viewer->ImageWidth, w);
    EXPECT_EQ(viewer->ImageHeight, h);
}

}  // namespace
