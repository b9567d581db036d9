// Camera orientation: the Exif block's orientation tag read from a JPEG
// file's APP1 marker by a bounded parser, and the picture turned as the
// camera was held when it loads, with the option on; saved, it is stored
// turned and the tag says 1.
#include <gtest/gtest.h>

#include "files/files_support.h"
#include "jpeg/jpeg_fixture.h"

using namespace plat;
using jpeg_test::Picture;

namespace {

using Bytes = std::vector<uint8_t>;

// An APP1 block: "Exif", two zeros, a TIFF header in the byte order asked
// for, and a first directory at `directoryAt` with the given entries (tag,
// type, count, value) and no next directory.
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};
Bytes ExifBlock(const std::vector<Entry>& entries, bool bigEndian = false, uint32_t directoryAt = 8) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](uint32_t v) {
        if (bigEndian) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    auto u32 = [&](uint32_t v) {
        if (bigEndian) { u16(v >> 16); u16(v & 0xFFFF); }
        else { u16(v & 0xFFFF); u16(v >> 16); }
    };
    b.insert(b.end(), bigEndian ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
    u16(42);
    u32(directoryAt);
    while (b.size() < 6 + size_t(directoryAt)) b.push_back(0);
    u16(uint32_t(entries.size()));
    for (const Entry& e : entries) {
        u16(e.tag);
        u16(e.type);
        u32(e.count);
        // A SHORT sits in the first two bytes of the value field.
        if (e.type == 3) { u16(e.value); u16(0); }
        else u32(e.value);
    }
    u32(0);
    return b;
}
Bytes Orientation(uint32_t value, bool bigEndian = false) {
    // Make and Model come before it, as cameras write them.
    return ExifBlock({{0x010F, 2, 6, 200}, {0x0110, 2, 8, 210}, {0x0112, 3, 1, value}}, bigEndian);
}

TEST(ExifParserTest, TheOrientationTagOfTheFirstDirectoryInEitherByteOrder) {
    for (bool big : {false, true})
        for (uint32_t o = 1; o <= 8; ++o) {
            Bytes b = Orientation(o, big);
            EXPECT_EQ(ExifOrientation(b.data(), b.size()), int16_t(o)) << o << (big ? " MM" : " II");
        }
    Bytes asLong = ExifBlock({{0x0112, 4, 1, 6}});
    EXPECT_EQ(ExifOrientation(asLong.data(), asLong.size()), 6);   // some writers give it as a LONG
    Bytes later = ExifBlock({{0x0112, 3, 1, 8}}, true, 200);          // a directory further on
    EXPECT_EQ(ExifOrientation(later.data(), later.size()), 8);
}

TEST(ExifParserTest, EveryBlockThatIsNotSoundSaysNothing) {
    struct Case {
        const char* what;
        Bytes block;
    };
    Bytes good = Orientation(6);
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + long(n)); };
    auto with = [&](size_t at, uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    const size_t entry3 = 6 + 8 + 2 + 2 * 12;   // the orientation entry
    Bytes farDirectory = good;
    farDirectory[10] = farDirectory[11] = farDirectory[12] = farDirectory[13] = 0xFF;   // offset 0xFFFFFFFF
    Bytes manyEntries = ExifBlock({{0x010F, 2, 6, 200}, {0x0110, 2, 8, 210}});
    manyEntries[14] = manyEntries[15] = 0xFF;   // 65535 entries in a block of two, neither the tag
    const Case cases[] = {
        {"empty", {}},
        {"only the name", {'E', 'x', 'i', 'f', 0, 0}},
        {"XMP, not Exif", {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 0, 0, 'I', 'I', 42, 0}},
        {"no zeros after the name", with(4, 'X')},
        {"mixed byte order", with(7, 'M')},
        {"neither byte order", [&] { Bytes b = with(6, 'X'); b[7] = 'X'; return b; }()},
        {"not 42", with(8, 43)},
        {"directory past the end", farDirectory},
        {"directory just past the end", ExifBlock({}, false, 4000)},
        {"more entries than the block holds", manyEntries},
        {"cut in the count", cut(6 + 8 + 1)},
        {"cut in the orientation entry", cut(entry3 + 9)},
        {"cut in its value", cut(entry3 + 8 + 1)},
        {"no orientation tag", ExifBlock({{0x010F, 2, 6, 200}})},
        {"value 0", Orientation(0)},
        {"value 9", Orientation(9)},
        {"value 65535", Orientation(65535)},
        {"a LONG too large", ExifBlock({{0x0112, 4, 1, 0x10006}})},
        {"count 0", ExifBlock({{0x0112, 3, 0, 6}})},
        {"text, not a number", ExifBlock({{0x0112, 2, 1, 6}})},
    };
    for (const Case& c : cases) EXPECT_EQ(ExifOrientation(c.block.data(), c.block.size()), 0) << c.what;
    EXPECT_EQ(ExifOrientation(nullptr, 100), 0);
}

// ---- Loading and saving photos ----------------------------------------------------

class CameraOrientationTest : public orvik_test::FileTest {
protected:
    // A small photo, 6 x 4 unless asked otherwise, without noise.
    std::string Photo(const std::string& name, std::vector<Bytes> app1, int w = 6, int h = 4) {
        Bytes jpeg = jpeg_test::EncodeJpeg(jpeg_test::ColourPicture(w, h, 0), {}, app1);
        orvik_test::WriteFile(Path(name), jpeg);
        return Path(name);
    }
};

TEST_F(CameraOrientationTest, EachOrientationLoadsAsTheCameraWasHeld) {
    // The picture as stored, decoded with the option off.
    viewer->AutoOrient = 0;
    ASSERT_EQ(viewer->LoadFile(Photo("stored.jpg", {})), 1);
    const Picture stored = jpeg_test::ImageAsRgb(*viewer);
    viewer->AutoOrient = 1;
    for (bool big : {false, true})
        for (int o = 1; o <= 8; ++o) {
            SCOPED_TRACE(testing::Message() << "orientation " << o << (big ? " MM" : " II"));
            ASSERT_EQ(viewer->LoadFile(Photo("photo.jpg", {Orientation(uint32_t(o), big)})), 1);
            const bool exchanged = o >= 5;
            ASSERT_EQ(viewer->ImageWidth, exchanged ? 4 : 6);
            ASSERT_EQ(viewer->ImageHeight, exchanged ? 6 : 4);
            EXPECT_EQ(viewer->CameraOrientation, 0);   // used up by the load
            EXPECT_EQ(viewer->Caption(), std::string("Orvik 2.0 - photo.jpg: ") + (exchanged ? "4x6" : "6x4") +
                                             "x16.7 Million");
            const Picture shown = jpeg_test::ImageAsRgb(*viewer);
            // Where the stored first row and first column are seen (the
            // standard's words): 1 top/left, 2 top/right, 3 bottom/right,
            // 4 bottom/left, 5 left/top, 6 right/top, 7 right/bottom, 8 left/bottom.
            for (int r = 0; r < shown.height; ++r)
                for (int c = 0; c < shown.width; ++c) {
                    int x = c, y = r;
                    switch (o) {
                    case 2: x = 5 - c; break;
                    case 3: x = 5 - c; y = 3 - r; break;
                    case 4: y = 3 - r; break;
                    case 5: y = c; x = r; break;
                    case 6: y = 3 - c; x = r; break;
                    case 7: y = 3 - c; x = 5 - r; break;
                    case 8: y = c; x = 5 - r; break;
                    }
                    ASSERT_EQ(0, std::memcmp(shown.Pixel(c, r), stored.Pixel(x, y), 3)) << c << ", " << r;
                }
        }
}

TEST_F(CameraOrientationTest, TheFirstExifBlockWithAnOrientationDecidesAndOthersArePassedOver) {
    Bytes xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', '.', 'c', 'o', 'm', 0};
    xmp.resize(3000, 'x');
    ASSERT_EQ(viewer->LoadFile(Photo("xmp-first.jpg", {xmp, Orientation(6), Orientation(3)})), 1);
    EXPECT_EQ(viewer->ImageWidth, 4);   // turned by the 6
    // A broken block leaves the photo as it is stored.
    Bytes broken = Orientation(6);
    broken.resize(20);
    ASSERT_EQ(viewer->LoadFile(Photo("broken.jpg", {broken})), 1);
    EXPECT_EQ(viewer->ImageWidth, 6);
    EXPECT_TRUE(backend->Prompts.empty());
}

TEST_F(CameraOrientationTest, TheOptionTurnsPhotosFromTheNextLoadOn) {
    std::string photo = Photo("phone.jpg", {Orientation(6)});
    EXPECT_EQ(viewer->AutoOrient, 1);   // on by default
    Command(1120);
    EXPECT_EQ(viewer->AutoOrient, 0);
    ASSERT_EQ(viewer->LoadFile(photo), 1);
    EXPECT_EQ(viewer->ImageWidth, 6);   // as stored
    SendMessage(viewer, WM_INITMENU, 0, 0);
    EXPECT_EQ(GetMenuState(*viewer->GetMenu(), 1120), uint32_t(MF_UNCHECKED));
    Command(1120);
    EXPECT_EQ(viewer->ImageWidth, 6);   // the picture shown stays as it is
    SendMessage(viewer, WM_INITMENU, 0, 0);
    EXPECT_EQ(GetMenuState(*viewer->GetMenu(), 1120), uint32_t(MF_CHECKED));
    ASSERT_EQ(viewer->LoadFile(photo), 1);
    EXPECT_EQ(viewer->ImageWidth, 4);
    // An 8-bit load turns too, and keeps its colours.
    viewer->Read8Bit = 1;
    ASSERT_EQ(viewer->LoadFile(photo), 1);
    EXPECT_EQ(viewer->HasColorTable, 1);
    EXPECT_EQ(viewer->ImageWidth, 4);
    EXPECT_GT(viewer->NumColors, 0);
}

TEST_F(CameraOrientationTest, SavingWritesTheTurnedPixelsWithOrientationOne) {
    // Large enough for its gradients to survive a second compression; with
    // Make and Model inside the block, so that it is carried.
    Bytes camera = ExifBlock({{0x010F, 2, 4, uint32_t('O' | 'r' << 8 | 'v' << 16)}, {0x0112, 3, 1, 6}});
    std::string photo = Photo("phone.jpg", {camera}, 64, 48);
    ASSERT_EQ(viewer->LoadFile(photo), 1);
    const Picture turned = jpeg_test::ImageAsRgb(*viewer);
    viewer->JpegQuality = 95;
    viewer->SetOperation(OpSaveJpeg);
    ASSERT_EQ(WriteJpegFile(Path("saved.jpg")), 1);
    viewer->SetOperation(OpIdle);
    Bytes saved = orvik_test::ReadFile(Path("saved.jpg"));
    jpeg_test::Decoded d = jpeg_test::DecodeJpeg(saved);
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(d.width, 48);
    EXPECT_EQ(d.height, 64);
    // The block is carried, and says the pixels are upright now.
    size_t app1 = 0;
    for (size_t i = 0; i + 1 < saved.size() && !app1; ++i)
        if (saved[i] == 0xFF && saved[i + 1] == 0xE1) app1 = i + 4;
    ASSERT_NE(app1, 0u) << "no Exif block saved";
    EXPECT_EQ(ExifOrientation(saved.data() + app1, saved.size() - app1), 1);
    EXPECT_LE(jpeg_test::Compare(d.picture, turned).mean, 3.0);
    // Opened again, it is shown as saved, not turned a second time.
    ASSERT_EQ(viewer->LoadFile(Path("saved.jpg")), 1);
    EXPECT_EQ(viewer->ImageWidth, 48);
    EXPECT_EQ(viewer->ImageHeight, 64);
}

}  // namespace
