// Files no reader takes: a common kind of picture Orvik does not read is
// named for what it is, a file nothing recognises is said to be no picture,
// and only a file that looks like a TARGA file goes to the TARGA reader
// (which has no signature of its own). The file's first bytes decide, not
// its name.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/files_support.h"

using namespace plat;
using orvik_test::FileTest;
using orvik_test::WriteFile;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Padded(Bytes b, size_t size = 32) {
    b.resize(std::max(size, b.size()), 0x5A);
    return b;
}

struct Case {
    const char* name;
    Bytes bytes;
    const char* message;   // null: the file goes to a reader
    int16_t readable;      // ReadableFormat
};

const Case kCases[] = {
    {"j.ico", Padded({0, 0, 1, 0, 1, 0, 16, 16}), "Orvik cannot read ICO files: 'j.ico'.", 0},
    {"c.cur", Padded({0, 0, 2, 0, 1, 0, 32, 32}), "Orvik cannot read ICO files: 'c.cur'.", 0},
    {"a.jp2", Padded({0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}), "Orvik cannot read JPEG 2000 files: 'a.jp2'.", 0},
    {"a.j2k", Padded({0xFF, 0x4F, 0xFF, 0x51}), "Orvik cannot read JPEG 2000 files: 'a.j2k'.", 0},
    {"layers.psd", Padded({'8', 'B', 'P', 'S', 0, 1}), "Orvik cannot read Photoshop files: 'layers.psd'.", 0},
    // The name does not matter: an icon named .jpg is an icon.
    {"k.jpg", Padded({0, 0, 1, 0, 2, 0, 48, 48}), "Orvik cannot read ICO files: 'k.jpg'.", 0},
    // Nothing recognises these.
    {"random.jpg", {0x3C, 0x9A, 0xE1, 0x07, 0x55, 0xD2, 0x18, 0x6B, 0xC4, 0x2F, 0x91, 0x0E, 0x7A, 0xB3, 0x46, 0xF8, 0x05, 0x6D},
     "Not a picture Orvik can read: 'random.jpg'.", 0},
    // A DIB without its file header starts with the info header's size, 40.
    {"headerless.dib", Padded({40, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 24, 0}, 54),
     "Not a picture Orvik can read: 'headerless.dib'.", 0},
    {"notes.txt", Bytes{'D', 'e', 'a', 'r', ' ', 'd', 'i', 'a', 'r', 'y', ',', '\n', 't', 'o', 'd', 'a', 'y', '\n'},
     "Not a picture Orvik can read: 'notes.txt'.", 0},
    {"empty-icon.ico", Padded({0, 0, 1, 0, 0, 0}), "Not a picture Orvik can read: 'empty-icon.ico'.", 0},
    // TARGA headers, whatever the name: the TARGA reader has its say.
    {"true.bin", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0x20, 1, 2, 3}, nullptr, FormatTarga},
    {"mapped.tga", {0, 1, 9, 0, 0, 2, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 1, 2, 3, 4, 5, 6, 0x80, 0}, nullptr, FormatTarga},
    {"grey.tga", {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 7}, nullptr, FormatTarga},
    // The readers' own signatures.
    {"g.gif", Padded({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}), nullptr, FormatGif},
    {"j.jpeg", Padded({0xFF, 0xD8, 0xFF, 0xE0}), nullptr, FormatJpeg},
    {"b.bmp", Padded({'B', 'M'}), nullptr, FormatWindowsBmp},
    {"p.jpg", Padded({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), nullptr, FormatPng},
    // The formats read through their libraries, whatever the name.
    {"b.tga", Padded({'R', 'I', 'F', 'F', 1, 2, 0, 0, 'W', 'E', 'B', 'P'}), nullptr, FormatWebp},
    {"c.jpg", Padded({'M', 'M', 0, 42, 0, 0, 0, 8}), nullptr, FormatTiff},
    {"e.bmp", Padded({0, 0, 0, 24, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'}), nullptr, FormatHeif},
    {"h.gif", Padded({0xFF, 0x0A, 0xFA, 0x7F}), nullptr, FormatJxl},
};

class UnreadableTest : public FileTest {
protected:
    std::vector<std::string> ErrorsSince(size_t from) const {
        std::vector<std::string> texts;
        for (size_t i = from; i < backend->Prompts.size(); ++i)
            if (backend->Prompts[i].Caption == "Orvik 2.0 Error") texts.push_back(backend->Prompts[i].Text);
        return texts;
    }
};

TEST_F(UnreadableTest, LoadFileAndOpenSayWhatTheFileIs) {
    std::string good = MakePicture("good.bmp", FormatWindowsBmp, 30, 20);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / c.name, c.bytes);
        EXPECT_EQ(ReadableFormat(Path(c.name)), c.readable);
        for (bool open : {false, true}) {
            ASSERT_EQ(viewer->LoadFile(good), 1);
            size_t from = backend->Prompts.size();
            if (open) {
                backend->FileDialogScript = [&](FileDialogRequest& r) {
                    r.FileName = Path(c.name);
                    return true;
                };
                Command(24330);
            } else {
                int16_t loaded = viewer->LoadFile(Path(c.name));
                if (c.message) {
                    EXPECT_EQ(loaded, 0);
                }
            }
            std::vector<std::string> errors = ErrorsSince(from);
            if (c.message) {
                EXPECT_EQ(errors, std::vector<std::string>{c.message}) << (open ? "Open" : "LoadFile");
                // Nothing was read: the picture shown stays, named as it was for Open.
                EXPECT_EQ(viewer->HasImage, 1);
                EXPECT_EQ(viewer->ImageWidth, 30);
                EXPECT_EQ(viewer->OpenFormat, FormatWindowsBmp);
                if (open) {
                    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - good.bmp: 30x20x16.7 Million");
                }
            } else {
                EXPECT_EQ(viewer->OpenFormat, c.readable);
                for (const std::string& e : errors) {
                    EXPECT_EQ(e.find("cannot read"), std::string::npos) << e;
                    EXPECT_EQ(e.find("Not a picture"), std::string::npos) << e;
                }
            }
            EXPECT_EQ(viewer->OperationKind, OpIdle);
        }
    }
}

// Files other programs made, where the shared corpus is at hand: every one
// goes to the reader of its format (the PNG suite's files with a mangled
// signature too, which the PNG reader then reports as what they are).
TEST_F(UnreadableTest, EveryCorpusFileIsRoutedByItsKind) {
    const fs::path corpus = ORVIK_SHARED_CORPUS;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no shared corpus";
    size_t seen = 0;
    for (auto& e : fs::recursive_directory_iterator(corpus)) {
        if (!e.is_regular_file()) continue;
        std::string ext = e.path().extension().string();
        for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        int16_t want = ext == ".tga" ? FormatTarga : ext == ".gif" ? FormatGif : ext == ".png" ? FormatPng : -1;
        if (ext == ".jpg" || ext == ".jpeg") want = FormatJpeg;
        if (want < 0) continue;
        // Files cut before their first bytes end are no picture of their kind.
        if (fs::file_size(e.path()) < 18) continue;
        ++seen;
        EXPECT_EQ(ReadableFormat(e.path().string()), want) << e.path();
        EXPECT_EQ(UnreadableKind(e.path().string()), nullptr) << e.path();
    }
    EXPECT_GT(seen, 0u);
}

}  // namespace
