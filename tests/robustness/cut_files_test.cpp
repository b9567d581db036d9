// Files cut at every length. A few small files of each type, from our own
// writers, built byte by byte and made by the JPEG library, are read at
// every length from nothing to their full size, with true-colour pictures
// kept and brought down to 8 bits, answering every question Yes and then
// No. Every read must end in a message or a picture, and leave the window
// consistent: no picture and no block, or a picture of the file's stated
// size with a block that holds it (the sanitizer run checks the block's
// last byte, every read and write, and leaks).
#include <unistd.h>

#include <string>
#include <vector>

#include "robustness/robustness_support.h"

namespace {

using namespace robustness;

struct CutCase {
    const char* name;
    Reader reader;
    std::function<Bytes(TViewerWindow&, const std::string&)> make;
};

Bytes Bmp(TViewerWindow& v, const std::string& scratch, int32_t w, int32_t h, int32_t colors, bool os2, int16_t packed) {
    PutPicture(v, w, h, colors);
    v.Write14Bmps = packed;
    return Written(v, scratch, OpSaveBmp, [os2](const std::string& p) { return WriteBmpFile(p, os2 ? 1 : 0); });
}

Bytes Gif(TViewerWindow& v, const std::string& scratch, int32_t w, int32_t h, int32_t colors, bool interlaced) {
    PutPicture(v, w, h, colors);
    Bytes b = Written(v, scratch, OpSaveGif, WriteGifFile);
    // Our writer stores no interlaced files; the flag alone makes one, as
    // the rows then only land elsewhere. The descriptor follows the screen
    // descriptor and the global table.
    if (interlaced) b[size_t(13 + 3 * (2 << (b[10] & 7)) + 9)] |= 0x40;
    return b;
}

Bytes Targa(TViewerWindow& v, const std::string& scratch, int32_t w, int32_t h, int32_t colors) {
    PutPicture(v, w, h, colors);
    return Written(v, scratch, OpSaveTarga, WriteTargaFile);
}

Bytes Jpeg(TViewerWindow& v, const std::string& scratch, int32_t w, int32_t h, int32_t colors) {
    PutPicture(v, w, h, colors);
    return Written(v, scratch, OpSaveJpeg, WriteJpegFile);
}

Bytes Png(TViewerWindow& v, const std::string& scratch, int32_t w, int32_t h, int32_t colors) {
    PutPicture(v, w, h, colors);
    return Written(v, scratch, OpSavePng, WritePngFile);
}

const CutCase kCases[] = {
    {"BmpWindows4Bit", kBmp, [](TViewerWindow& v, const std::string& s) { return Bmp(v, s, 9, 5, 16, false, 1); }},
    {"BmpWindows1Bit", kBmp, [](TViewerWindow& v, const std::string& s) { return Bmp(v, s, 13, 4, 2, false, 1); }},
    {"BmpWindows8Bit", kBmp, [](TViewerWindow& v, const std::string& s) { return Bmp(v, s, 5, 3, 7, false, 0); }},
    {"BmpWindows24Bit", kBmp, [](TViewerWindow& v, const std::string& s) { return Bmp(v, s, 6, 5, 0, false, 1); }},
    {"BmpOs2FourBit", kBmp, [](TViewerWindow& v, const std::string& s) { return Bmp(v, s, 7, 6, 16, true, 1); }},
    {"BmpOs2TrueColour", kBmp, [](TViewerWindow&, const std::string&) { return Os2Bitmap24(5, 6); }},
    {"BmpV5RunLength", kBmp, [](TViewerWindow&, const std::string&) { return ModernBitmap(9, 4, 8); }},
    {"BmpBitFields16", kBmp, [](TViewerWindow&, const std::string&) { return ModernBitmap(5, 4, 16); }},
    {"BmpBitFields32", kBmp, [](TViewerWindow&, const std::string&) { return ModernBitmap(3, 4, 32); }},
    {"GifPlain", kGif, [](TViewerWindow& v, const std::string& s) { return Gif(v, s, 11, 7, 16, false); }},
    {"GifInterlaced", kGif, [](TViewerWindow& v, const std::string& s) { return Gif(v, s, 6, 10, 5, true); }},
    {"TargaMapped", kTarga, [](TViewerWindow& v, const std::string& s) { return Targa(v, s, 5, 4, 9); }},
    {"TargaTrueColour", kTarga, [](TViewerWindow& v, const std::string& s) { return Targa(v, s, 5, 4, 0); }},
    {"TargaRunLength", kTarga, [](TViewerWindow&, const std::string&) { return RunLengthTarga(false, 7, 5, false); }},
    {"TargaRunLengthGreyTopDown", kTarga, [](TViewerWindow&, const std::string&) { return RunLengthTarga(true, 5, 4, true); }},
    {"TargaMap16", kTarga, [](TViewerWindow&, const std::string&) { return MappedTarga16(5, 3, false); }},
    {"TargaRunLengthMap16", kTarga, [](TViewerWindow&, const std::string&) { return MappedTarga16(6, 3, true); }},
    {"JpegOurs", kJpeg, [](TViewerWindow& v, const std::string& s) { return Jpeg(v, s, 9, 9, 0); }},
    {"JpegProgressive", kJpeg, [](TViewerWindow&, const std::string&) { return LibraryJpeg(12, 10, false, true); }},
    {"JpegGrey", kJpeg, [](TViewerWindow&, const std::string&) { return LibraryJpeg(8, 8, true, false); }},
    {"JpegCmyk", kJpeg, [](TViewerWindow&, const std::string&) { return LibraryCmykJpeg(9, 9, false); }},
    {"JpegYcck", kJpeg, [](TViewerWindow&, const std::string&) { return LibraryCmykJpeg(8, 17, true); }},
    {"PngPalette4Bit", kPng, [](TViewerWindow& v, const std::string& s) { return Png(v, s, 9, 5, 16); }},
    {"PngTrueColour", kPng, [](TViewerWindow& v, const std::string& s) { return Png(v, s, 7, 6, 0); }},
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutFiles : public orvik_test::ViewerTest, public ::testing::WithParamInterface<CutCase> {
protected:
    // Reads the file as the Open command does; the command takes a picture
    // the reader returned, and the next read must let go of it.
    int16_t Read(const Reader& r, const std::string& path) {
        viewer->HasSelection = 0;
        viewer->SetOperation(r.kind);
        int16_t ok = r.read(path);
        viewer->SetOperation(OpIdle);
        if (ok) viewer->HasImage = 1;
        return ok;
    }
};

TEST_P(CutFiles, EveryLengthEndsInAMessageOrAConsistentPicture) {
    const CutCase& c = GetParam();
    Bytes whole = c.make(*viewer, Path("made"));
    ASSERT_FALSE(whole.empty());
    viewer->Read8Bit = 0;
    if (viewer->HasImage) viewer->FreeImageBits();
    viewer->HasImage = 0;

    // The whole file is good: a picture without a word, whose size every
    // partial picture must have too.
    std::string path = Path("cut");
    orvik_test::WriteFile(path, whole);
    backend->DefaultAnswer = plat::IDNO;
    ASSERT_EQ(Read(c.reader, path), 1);
    ASSERT_TRUE(backend->Prompts.empty()) << backend->Prompts[0].Text;
    const int32_t width = viewer->ImageWidth, height = viewer->ImageHeight;

    for (int16_t read8 : {0, 1}) {
        for (int answer : {plat::IDYES, plat::IDNO}) {
            viewer->Read8Bit = read8;
            backend->DefaultAnswer = answer;
            // From the whole file down to nothing, cutting off one byte at a time.
            orvik_test::WriteFile(path, whole);
            for (size_t length = whole.size() + 1; length-- > 0;) {
                SCOPED_TRACE("cut to " + std::to_string(length) + " of " + std::to_string(whole.size()) +
                             " bytes, Read8Bit " + std::to_string(read8) + (answer == plat::IDYES ? ", Yes" : ", No"));
                ASSERT_EQ(truncate(path.c_str(), off_t(length)), 0);
                backend->Prompts.clear();
                int16_t ok = Read(c.reader, path);
                ASSERT_EQ(Inconsistency(*viewer, ok), "");
                if (!ok) {
                    EXPECT_FALSE(backend->Prompts.empty()) << "no picture and no message";
                    continue;
                }
                EXPECT_EQ(viewer->ImageWidth, width);
                EXPECT_EQ(viewer->ImageHeight, height);
                volatile uint8_t last = viewer->ImageBits[viewer->BitsBlockSize() - 1];
                (void)last;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CutFiles, ::testing::ValuesIn(kCases), [](const auto& info) { return std::string(info.param.name); });

}  // namespace
