// WebP, TIFF, HEIF (HEIC and AVIF) and JPEG XL: files made by the libraries'
// own tools and by Pillow (tests/fixtures/webformats, made by its make.sh),
// each compared with the tool's or Pillow's decode composited over white;
// cut files; our own WebP and TIFF files read back; routing by signature
// and extension; cancel while saving.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/viewer_host.h"
#include "formats/registry.h"
#include "formats/frames.h"
#include "formats/parallel_deflate.h"
#include "formats/tiff.h"
#include "formats/webp.h"
#include "support/viewer_fixture.h"

namespace {

// The fixtures are read from the source tree, so the build has to define ORVIK_SOURCE_DIR.
const std::filesystem::path kFixtures = std::filesystem::path(ORVIK_SOURCE_DIR) / "tests" / "fixtures" / "webformats";

// Exactly three bytes in file order, because ReadPpm reads the pixel data straight over an array
// of these. Another member or a different order would garble the references.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct Ppm {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;   // top row first
};

// Reads a binary PPM with 8-bit samples and no comment lines in its header. If the file can't be
// opened, the size stays 0 x 0 and MaxDifference reports the mismatch.
Ppm ReadPpm(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Ppm out;
    f >> magic >> out.width >> out.height >> maxval;
    // Takes exactly one whitespace byte after the header. Skipping more could swallow pixel bytes
    // that happen to have a whitespace value.
    f.get();
    out.pixels.resize(size_t(out.width) * out.height);
    f.read(reinterpret_cast<char*>(out.pixels.data()), std::streamsize(out.pixels.size() * 3));
    return out;
}

// Load opens a file by its signature. Pixel, and MaxDifference through it, read the result from
// the top row down as plain colours, so tests need not care about depth or row order.
class WebFormatsTest : public orvik_test::ViewerTest {
protected:
    // Opens path the way Open does: routed by its first bytes.
    int16_t Load(const std::string& path) {
        // Messages then holds only what this load reports.
        backend->Prompts.clear();
        viewer->OpenFormat = DetectFileFormat(path, FormatJpeg);
        return ReadImageFile(viewer->OpenFormat, path);
    }
    Rgb Pixel(int x, int y) const {
        // The block is stored bottom up, so row 0 of the picture is its last row.
        const uint8_t* row = viewer->ImageBits + int64_t(viewer->ImageHeight - 1 - y) * viewer->RowBytes;
        if (viewer->HasColorTable) {
            const plat::RGBQUAD& c = viewer->ImageColors[row[x]];
            return {c.rgbRed, c.rgbGreen, c.rgbBlue};
        }
        // 24-bit pixels are stored blue first.
        return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    }
    // The largest difference of any channel between the picture and ref.
    int MaxDifference(const Ppm& ref) const {
        EXPECT_EQ(viewer->ImageWidth, ref.width);
        EXPECT_EQ(viewer->ImageHeight, ref.height);
        // 256 is more than two bytes can differ, so no tolerance lets a wrong size pass, and the
        // loop below never indexes past either picture.
        if (viewer->ImageWidth != ref.width || viewer->ImageHeight != ref.height) return 256;
        int worst = 0;
        for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x) {
                Rgb a = Pixel(x, y), b = ref.pixels[size_t(y) * ref.width + x];
                // The bytes are promoted to int before the subtraction, so a negative difference
                // comes out right.
                worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            }
        return worst;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> m;
        for (const auto& p : backend->Prompts) m.push_back(p.Text);
        return m;
    }
};

// ---- Files made by other programs --------------------------------------------------

struct FixtureCase {
    const char* file;
    int16_t format;
    int16_t depth;       // of the picture made
    int tolerance;       // 0 where the format is lossless
};

// Used by the decoding test and by the cut test. A new entry needs its reference beside it, named
// after the whole file name, as in photo.heic.ppm.
const FixtureCase kFixtureCases[] = {
    {"lossy.webp", FormatWebp, 24, 1},
    {"lossless.webp", FormatWebp, 24, 0},
    {"lossy-alpha.webp", FormatWebp, 24, 1},
    {"lossless-alpha.webp", FormatWebp, 24, 0},
    {"animated.webp", FormatWebp, 24, 0},   // the first frame, lossless
    {"photo.heic", FormatHeif, 24, 1},
    {"alpha.heic", FormatHeif, 24, 1},
    {"photo.avif", FormatHeif, 24, 1},
    {"lossless.jxl", FormatJxl, 24, 0},
    {"alpha.jxl", FormatJxl, 24, 1},
    {"rgb-deflate.tif", FormatTiff, 24, 0},
    {"rgb-lzw.tif", FormatTiff, 24, 0},
    {"rgb-packbits.tif", FormatTiff, 24, 0},
    {"rgb-jpeg.tif", FormatTiff, 24, 1},
    {"rgb-tiled.tif", FormatTiff, 24, 0},
    {"rgb-strips-predictor.tif", FormatTiff, 24, 0},
    {"rgb-planar.tif", FormatTiff, 24, 0},
    {"rgb16.tif", FormatTiff, 24, 0},
    {"rgba-lzw.tif", FormatTiff, 24, 0},
    {"cmyk.tif", FormatTiff, 24, 0},
    {"greyalpha.tif", FormatTiff, 24, 0},
    {"grey8.tif", FormatTiff, 8, 0},
    {"grey8-plain.tif", FormatTiff, 8, 0},
    // 16-bit samples are rounded to 8 by the library, not by the reference.
    {"grey16.tif", FormatTiff, 8, 1},
    {"bilevel-g4.tif", FormatTiff, 8, 0},
    {"palette8.tif", FormatTiff, 8, 0},
    {"palette4.tif", FormatTiff, 8, 0},
};

TEST_F(WebFormatsTest, FilesOfOtherProgramsDecodeAsTheirToolsDo) {
    for (const FixtureCase& c : kFixtureCases) {
        SCOPED_TRACE(c.file);
        std::string path = (kFixtures / c.file).string();
        ASSERT_EQ(Load(path), 1);
        EXPECT_EQ(viewer->OpenFormat, c.format);
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(Messages().empty()) << Messages().front();
        // The depth is read off the colour table: a picture with a table has 8 bits, one without
        // has 24.
        EXPECT_EQ(viewer->HasColorTable ? 8 : 24, c.depth);
        EXPECT_LE(MaxDifference(ReadPpm(kFixtures / (std::string(c.file) + ".ppm"))), c.tolerance);
        viewer->DiscardImage();
    }
}

// A JPEG XL animation's frames, composited by libjxl, with their durations.
TEST_F(WebFormatsTest, AJpegXlAnimationPlaysItsFrames) {
    auto frames = OpenFrameSequence(FormatJxl, (kFixtures / "animated.jxl").string());
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->Count(), 3);
    EXPECT_EQ(frames->Loops(), 0);
    EXPECT_EQ(frames->Width(), 8);
    EXPECT_EQ(frames->Height(), 6);
    const std::vector<std::vector<int>> colours = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
    // Going back to frame 0 after the last one checks that a sequence can start over and still
    // gives the first picture.
    for (int32_t i : {0, 1, 2, 0}) {
        SCOPED_TRACE(i);
        Frame f;
        std::string why;
        ASSERT_TRUE(frames->Decode(i, f, why)) << why;
        EXPECT_EQ(f.DelayMs, 600);
        // The first pixel stands for the frame. It is stored blue first, so the bytes are turned
        // round for the comparison.
        const uint8_t* p = f.Block.Row(0);
        EXPECT_EQ((std::vector<int>{p[2], p[1], p[0]}), colours[size_t(i)]);
    }
    // A still file is no animation.
    EXPECT_EQ(OpenFrameSequence(FormatJxl, (kFixtures / "lossless.jxl").string()), nullptr);
}

TEST_F(WebFormatsTest, PalettePicturesKeepTheirOwnTable) {
    ASSERT_EQ(Load((kFixtures / "palette4.tif").string()), 1);
    // Four bits per pixel address 16 entries, and the table is not padded to 256 although the
    // picture is held with 8 bits.
    EXPECT_EQ(viewer->NumColors, 16);
    ASSERT_EQ(Load((kFixtures / "grey8.tif").string()), 1);
    EXPECT_EQ(viewer->NumColors, 256);
    EXPECT_EQ(viewer->ImageColors[200], (plat::RGBQUAD{200, 200, 200, 0}));
}

TEST_F(WebFormatsTest, EightBitReadsGoThroughTheColourCube) {
    // One file for each reader: WebP, TIFF, HEIF and JPEG XL.
    viewer->Read8Bit = 1;
    for (const char* f : {"lossless.webp", "rgb-lzw.tif", "photo.heic", "lossless.jxl"}) {
        SCOPED_TRACE(f);
        ASSERT_EQ(Load((kFixtures / f).string()), 1);
        EXPECT_EQ(viewer->HasColorTable, 1);
        EXPECT_EQ(viewer->NumColors, 256);
        // Entry 224 of the cube is pure red, 31 cyan.
        EXPECT_EQ(viewer->ImageColors[224], (plat::RGBQUAD{0, 0, 255, 0}));
        // Entries are given blue first. In binary 224 is 1110 0000 and 31 is 0001 1111: red has
        // the top three bits of the index, green and blue share the other five.
        EXPECT_EQ(viewer->ImageColors[31], (plat::RGBQUAD{255, 255, 0, 0}));
    }
}

TEST_F(WebFormatsTest, CutFilesEndInAMessage) {
    for (const FixtureCase& c : kFixtureCases) {
        std::vector<uint8_t> whole = orvik_test::ReadFile(kFixtures / c.file);
        for (size_t keep : {whole.size() / 2, size_t(40), size_t(12)}) {
            SCOPED_TRACE(std::string(c.file) + " cut to " + std::to_string(keep));
            // The min guards against a file shorter than the cut asked for.
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(std::min(keep, whole.size())));
            orvik_test::WriteFile(dir / "cut", cut);
            // Each read starts idle, with no prompts and no picture, so that nothing from the read
            // before it counts in the checks.
            viewer->SetOperation(OpIdle);
            backend->Prompts.clear();
            viewer->DiscardImage();
            // The format is passed in rather than detected, so the cut file reaches its own reader
            // whatever its remaining bytes look like. Either result is accepted, since a reader
            // may keep the part it could decode, but there must be exactly one message.
            int16_t ok = ReadImageFile(c.format, Path("cut"));
            EXPECT_EQ(Messages().size(), 1u);
            // A picture is kept only with its block.
            EXPECT_EQ(ok != 0, viewer->ImageBits != nullptr);
        }
    }
}

TEST_F(WebFormatsTest, SignaturesChooseTheReader) {
    struct Case {
        std::vector<uint8_t> head;
        int16_t format;
    };
    // The length is given because the literals contain zero bytes, at which a plain string
    // conversion would stop. It must not exceed the literal.
    auto bytes = [](const char* s, size_t n) { return std::vector<uint8_t>(s, s + n); };
    // Some literals are split after \x18, because a hex escape takes in every hex digit that
    // follows and would swallow the f of ftyp.
    const Case cases[] = {
        {bytes("RIFF\x10\0\0\0WEBPVP8 ", 16), FormatWebp},
        // Other RIFF and ISO media files (a sound, a film) are no picture.
        {bytes("RIFF\x10\0\0\0WAVEfmt ", 16), FormatUnreadable},
        {bytes("II*\0\x08\0\0\0\0\0\0\0", 12), FormatTiff},
        {bytes("MM\0*\0\0\0\x08\0\0\0\0", 12), FormatTiff},
        {bytes("II+\0\x08\0\0\0\0\0\0\0", 12), FormatTiff},
        {bytes("\0\0\0\x18" "ftypheic\0\0\0\0", 16), FormatHeif},
        {bytes("\0\0\0\x18" "ftypavif\0\0\0\0", 16), FormatHeif},
        {bytes("\0\0\0\x18" "ftypmp42\0\0\0\0", 16), FormatUnreadable},
        {bytes("\xff\x0a\xfa\x7f\0\0\0\0\0\0\0\0", 12), FormatJxl},
        {bytes("\0\0\0\x0cJXL \r\n\x87\n\0\0", 14), FormatJxl},
    };
    for (const Case& c : cases) {
        orvik_test::WriteFile(dir / "f", c.head);
        EXPECT_EQ(DetectFileFormat(Path("f"), FormatJpeg), c.format) << c.head.size();
    }
}

TEST_F(WebFormatsTest, ExtensionsChooseTheWriterOnlyForWritableFormats) {
    // The format passed in differs from the one expected, so the result can only come from the
    // extension; upper case counts too.
    EXPECT_EQ(FormatFromExtension("a.webp", FormatJpeg), FormatWebp);
    EXPECT_EQ(FormatFromExtension("a.TIF", FormatJpeg), FormatTiff);
    EXPECT_EQ(FormatFromExtension("a.tiff", FormatJpeg), FormatTiff);
    // Only read: the filter chosen decides.
    EXPECT_EQ(FormatFromExtension("a.heic", FormatGif), FormatGif);
    // A second read-only extension with another filter shows that the filter itself is returned,
    // not a fixed default.
    EXPECT_EQ(FormatFromExtension("a.jxl", FormatTiff), FormatTiff);
    EXPECT_EQ(FormatFromName("short.avif"), FormatHeif);
}

// ---- Our own files -----------------------------------------------------------------

class WebFormatsWriteTest : public WebFormatsTest {
protected:
    // A picture with detail in every channel; 8-bit ones use a table of 50.
    void MakePicture(int w, int h, int16_t depth) {
        // AllocateImageBits takes no arguments, so header, geometry and colour table have to be
        // set before it is called.
        viewer->DiscardImage();
        InitImageHeader(&viewer->ImageHeader, w, h, depth, depth == 8 ? 50 : 0);
        viewer->SetImageGeometry(w, h, depth);
        if (depth == 8) {
            plat::RGBQUAD colors[50];
            // Blue, green, red. Entry 49 is 49 * 5 = 245, 255 - 147 = 108 and 833 % 256 = 65, the
            // values the lossless test looks for at its end.
            for (int i = 0; i < 50; ++i) colors[i] = {uint8_t(i * 5), uint8_t(255 - i * 3), uint8_t(i * 17 % 256), 0};
            viewer->SetColorTable(colors, 50);
        } else {
            viewer->SetColorTable(nullptr, 0);
        }
        // A failed ASSERT leaves only this function, not the test that called it, and it needs a
        // function returning void.
        ASSERT_EQ(viewer->AllocateImageBits(), 1);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = viewer->ImageBits + int64_t(y) * viewer->RowBytes;
            for (int x = 0; x < w; ++x) {
                if (depth == 8) {
                    // The remainder keeps each index inside the table of 50.
                    row[x] = uint8_t((x * 7 + y * 3) % 50);
                } else {
                    row[3 * x] = uint8_t(x * 9 + y), row[3 * x + 1] = uint8_t(y * 13), row[3 * x + 2] = uint8_t(x ^ y);
                }
            }
        }
        viewer->HasImage = 1;
    }
    // Colours rather than stored bytes, so an 8-bit picture can be compared with its 24-bit copy.
    std::vector<Rgb> Pixels() const {
        std::vector<Rgb> p;
        for (int y = 0; y < viewer->ImageHeight; ++y)
            for (int x = 0; x < viewer->ImageWidth; ++x) p.push_back(Pixel(x, y));
        return p;
    }
    int16_t Save(int16_t format, const std::string& path) {
        backend->Prompts.clear();
        return WriteImageFile(format, path);
    }
};

TEST_F(WebFormatsWriteTest, LosslessFilesReadBackExactly) {
    // The default width is odd on purpose of the check: 37 * 3 = 111 bytes is no multiple of four.
    // The table check after the loop looks at the last file loaded, so an 8-bit TIFF has to stay
    // last.
    struct Case {
        const char* name;
        int16_t format;
        int16_t depth;
        int16_t depthReadBack;
        int32_t width = 37;
        int32_t height = 23;
    };
    viewer->WebpLossless = 1;
    // The last two TIFF cases have several strips, compressed side by side.
    for (const Case& c : {Case{"a.webp", FormatWebp, 24, 24}, Case{"b.webp", FormatWebp, 8, 24},
                          Case{"c.tif", FormatTiff, 24, 24}, Case{"d.tif", FormatTiff, 8, 8},
                          Case{"e.tif", FormatTiff, 24, 24, 301, 1001}, Case{"f.tif", FormatTiff, 8, 8, 1201, 700}}) {
        SCOPED_TRACE(c.name);
        MakePicture(c.width, c.height, c.depth);
        // Taken before saving, because Load replaces the picture in the viewer.
        std::vector<Rgb> before = Pixels();
        ASSERT_EQ(Save(c.format, Path(c.name)), 1);
        EXPECT_TRUE(Messages().empty());
        ASSERT_EQ(Load(Path(c.name)), 1);
        EXPECT_EQ(viewer->OpenFormat, c.format);
        EXPECT_EQ(viewer->HasColorTable ? 8 : 24, c.depthReadBack);
        EXPECT_EQ(Pixels(), before);
    }
    // The palette file keeps the table as it was.
    EXPECT_EQ(viewer->ImageColors[49], (plat::RGBQUAD{245, 108, 65, 0}));
}

// The strips are compressed on as many threads as there are cores; the
// file must not depend on how many that is.
TEST_F(WebFormatsWriteTest, TiffStripsAreTheSameBytesWhateverTheThreads) {
    // 500 * 1500 * 3 is 2.25 million bytes, well above the 0.9 million of e.tif, which already has
    // several strips.
    MakePicture(500, 1500, 24);
    std::vector<std::vector<uint8_t>> files;
    for (int threads : {1, 4}) {
        deflate_pieces::SetWorkerCount(threads);
        ASSERT_EQ(Save(FormatTiff, Path("t.tif")), 1);
        // Read back at once, as the next pass writes to the same name.
        files.push_back(orvik_test::ReadFile(dir / "t.tif"));
    }
    // The worker count outlasts this test, so it is set back after the loop.
    deflate_pieces::SetWorkerCount(0);
    EXPECT_EQ(files[0], files[1]);
}

TEST_F(WebFormatsWriteTest, LossyWebpFollowsTheQuality) {
    MakePicture(64, 48, 24);
    viewer->WebpLossless = 0;
    viewer->JpegQuality = 20;
    ASSERT_EQ(Save(FormatWebp, Path("low.webp")), 1);
    viewer->WebpQuality = 95;
    ASSERT_EQ(Save(FormatWebp, Path("high.webp")), 1);
    EXPECT_LT(std::filesystem::file_size(dir / "low.webp"), std::filesystem::file_size(dir / "high.webp"));
    ASSERT_EQ(Load(Path("high.webp")), 1);
    // Only the width is compared, since lossy compression does not give the same pixels back.
    EXPECT_EQ(viewer->ImageWidth, 64);
}

TEST_F(WebFormatsWriteTest, CancelledSaveLeavesTheTargetUntouched) {
    for (int16_t format : {FormatTiff, FormatWebp}) {
        SCOPED_TRACE(format);
        orvik_test::WriteFile(dir / "out", {'o', 'l', 'd'});
        MakePicture(64, 400, 24);
        bool posted = false;
        // Runs whenever the save lets events through. It waits for the first caption, which shows
        // that the save is under way, and posts the command once.
        backend->OnProcessEvents = [&] {
            if (!posted && !backend->Captions.empty()) {
                posted = true;
                plat::PostMessage(viewer, plat::WM_COMMAND, 1058, 0);
            }
        };
        // The answer is laid out beforehand, because the question comes up inside the write call.
        backend->Answers = {plat::IDYES};
        viewer->SetOperation(format == FormatTiff ? OpSaveTiff : OpSaveWebp);
        EXPECT_EQ(format == FormatTiff ? WriteTiffFile(Path("out")) : WriteWebpFile(Path("out")), 0);
        EXPECT_TRUE(posted);
        // The old contents must survive in full, so a save that is given up may not have opened
        // the target for writing.
        EXPECT_EQ(orvik_test::ReadFile(dir / "out"), (std::vector<uint8_t>{'o', 'l', 'd'}));
        size_t entries = 0;
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename() != "config") ++entries;
        // Only the target may be there besides config: a temporary file left behind would make it
        // two.
        EXPECT_EQ(entries, 1u);
        // The hook refers to posted, which ends with this pass, so it has to go first. Captions
        // left over would make the next format's hook post before its own save has shown any
        // progress.
        backend->OnProcessEvents = nullptr;
        backend->Captions.clear();
    }
}

}  // namespace
