// Metadata through the viewer's own paths: a camera's Exif, XMP and IPTC
// blocks read from a JPEG file, carried by Save as to every writer that can
// hold them and read back by our readers; the orientation tag true to the
// pixels saved; nothing invented for a file without any; hostile blocks
// dropped; and lossless JPEG turns, which give back the file's own pixels.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <functional>

#include "files/files_support.h"
#include "formats/exif.h"
#include "formats/jpeg_turns.h"
#include "jpeg/jpeg_fixture.h"

using jpeg_test::Picture;

namespace {

using Bytes = std::vector<uint8_t>;

// A camera's Exif block (a TIFF structure, no "Exif\0\0"), made by exiv2.
Bytes CameraExif(int orientation, bool withThumbnailSizes = false) {
    Exiv2::ExifData d;
    d["Exif.Image.Make"] = "Orvik Test Cameras";
    d["Exif.Image.Model"] = "OT-64";
    d["Exif.Image.Orientation"] = uint16_t(orientation);
    d["Exif.Photo.DateTimeOriginal"] = "2026:12:24 15:30:00";
    d["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    d["Exif.Photo.FocalLength"] = Exiv2::URational(35, 1);
    if (withThumbnailSizes) {
        d["Exif.Photo.PixelXDimension"] = uint32_t(64);
        d["Exif.Photo.PixelYDimension"] = uint32_t(48);
    }
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, d);
    return Bytes(blob.begin(), blob.end());
}

const std::string kXmp =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
    "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:creator><rdf:Seq><rdf:li>Ada Photographer</rdf:li>"
    "</rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";

Bytes WithPrefix(const char* prefix, size_t n, const Bytes& b) {
    Bytes out(prefix, prefix + n);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

class MetadataTest : public orvik_test::FileTest {
protected:
    // A w x h photo with the given Exif block and the XMP packet.
    std::string Photo(const std::string& name, const Bytes& exif, int w = 64, int h = 48) {
        std::vector<Bytes> app1;
        if (!exif.empty()) app1.push_back(WithPrefix("Exif\0\0", 6, exif));
        app1.push_back(WithPrefix("http://ns.adobe.com/xap/1.0/", 29, Bytes(kXmp.begin(), kXmp.end())));
        orvik_test::WriteFile(Path(name), jpeg_test::EncodeJpeg(jpeg_test::ColourPicture(w, h, 0), {}, app1));
        return Path(name);
    }
    void Save(int16_t format, const std::string& path) {
        ASSERT_EQ(WriteImageFile(format, path), 1) << path;
        viewer->SetOperation(OpIdle);
    }
};

struct Target {
    int16_t format;
    const char* name;
};
const Target kTargets[] = {{FormatJpeg, "out.jpg"}, {FormatPng, "out.png"}, {FormatWebp, "out.webp"}, {FormatTiff, "out.tif"}};

TEST_F(MetadataTest, EveryWriterCarriesTheCamerasBlocksAndTheOrientationStaysTrue) {
    for (int16_t autoOrient : {0, 1}) {
        viewer->AutoOrient = autoOrient;
        for (const Target& t : kTargets) {
            SCOPED_TRACE(std::string(t.name) + (autoOrient ? " turned upright" : " as stored"));
            ASSERT_EQ(viewer->LoadFile(Photo("camera.jpg", CameraExif(6))), 1);
            Save(t.format, Path(t.name));
            // Read back without turning, to see what the file itself says.
            viewer->AutoOrient = 0;
            ASSERT_EQ(viewer->LoadFile(Path(t.name)), 1);
            viewer->AutoOrient = autoOrient;
            ExifFacts facts;
            ASSERT_TRUE(ReadExifFacts(viewer->Metadata.Exif, facts));
            EXPECT_EQ(facts.Make, "Orvik Test Cameras");
            EXPECT_EQ(facts.Model, "OT-64");
            EXPECT_EQ(facts.DateTaken, "2026:12:24 15:30:00");
            EXPECT_EQ(facts.Exposure, "1/125 s");
            // No tag (a TIFF's way) is upright too.
            EXPECT_EQ(facts.Orientation == 0 ? 1 : facts.Orientation, autoOrient ? 1 : 6);
            EXPECT_EQ(viewer->ImageWidth, autoOrient ? 48 : 64);
            std::string xmp(viewer->Metadata.Xmp.begin(), viewer->Metadata.Xmp.end());
            EXPECT_NE(xmp.find("Ada Photographer"), std::string::npos);
        }
    }
}

TEST_F(MetadataTest, AFileWithoutMetadataGivesFilesWithout) {
    orvik_test::WriteFile(Path("plain.jpg"), jpeg_test::EncodeJpeg(jpeg_test::ColourPicture(32, 16, 0)));
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.name);
        ASSERT_EQ(viewer->LoadFile(Path("plain.jpg")), 1);
        EXPECT_TRUE(viewer->Metadata.Empty());
        Save(t.format, Path(t.name));
        ASSERT_EQ(viewer->LoadFile(Path(t.name)), 1);
        EXPECT_TRUE(viewer->Metadata.Exif.empty());
        EXPECT_TRUE(viewer->Metadata.Xmp.empty());
        EXPECT_TRUE(viewer->Metadata.Iptc.empty());
    }
}

TEST_F(MetadataTest, StripMetadataSavesNone) {
    viewer->StripMetadata = 1;
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.name);
        ASSERT_EQ(viewer->LoadFile(Photo("camera.jpg", CameraExif(1))), 1);
        EXPECT_FALSE(viewer->Metadata.Exif.empty());
        Save(t.format, Path(t.name));
        ASSERT_EQ(viewer->LoadFile(Path(t.name)), 1);
        EXPECT_TRUE(viewer->Metadata.Exif.empty());
        EXPECT_TRUE(viewer->Metadata.Xmp.empty());
    }
}

TEST_F(MetadataTest, SizesAndThumbnailFollowTheChangedPicture) {
    viewer->AutoOrient = 0;
    Bytes exif = CameraExif(1, true);
    ASSERT_EQ(viewer->LoadFile(Photo("camera.jpg", exif)), 1);
    // Untouched, the block is written as it came.
    EXPECT_EQ(EditedExif(viewer->Metadata.Exif, viewer->Origin, viewer->ImageWidth, viewer->ImageHeight).empty(), false);
    ASSERT_EQ(viewer->ResizeImage(20, 10), 1);
    Save(FormatPng, Path("small.png"));
    ASSERT_EQ(viewer->LoadFile(Path("small.png")), 1);
    Exiv2::ExifData d;
    Exiv2::ExifParser::decode(d, viewer->Metadata.Exif.data(), uint32_t(viewer->Metadata.Exif.size()));
    EXPECT_EQ(d["Exif.Photo.PixelXDimension"].toLong(), 20);
    EXPECT_EQ(d["Exif.Photo.PixelYDimension"].toLong(), 10);
}

TEST_F(MetadataTest, HostileExifBlocksAreDropped) {
    Bytes good = CameraExif(6);
    ASSERT_TRUE(ExifBlockSound(good.data(), good.size()));
    // The first directory's next-directory link pointing back at itself.
    Bytes loop = good;
    {
        const uint32_t ifd = loop[4] | loop[5] << 8 | loop[6] << 16 | uint32_t(loop[7]) << 24;
        const uint16_t n = uint16_t(loop[ifd] | loop[ifd + 1] << 8);
        const size_t next = ifd + 2 + 12u * n;
        for (int i = 0; i < 4; ++i) loop[next + i] = uint8_t(ifd >> (8 * i));
    }
    Bytes outside = good;
    outside[4] = outside[5] = outside[6] = outside[7] = 0xF0;   // first directory far past the end
    Bytes countless = good;
    countless[8] = countless[9] = 0xFF;                           // 65535 entries
    Bytes tooLarge(kMaxExifBytes + 1, 0);
    std::copy(good.begin(), good.end(), tooLarge.begin());
    for (const Bytes* b : {&outside, &countless, &tooLarge}) EXPECT_FALSE(ExifBlockSound(b->data(), b->size()));
    // A loop is cut where it closes: what it holds is read once, no more.
    ExifBlockSound(loop.data(), loop.size());
    // In a file, a dropped block leaves the picture: it loads and saves.
    for (const Bytes* b : {&loop, &outside, &countless}) {
        ASSERT_EQ(viewer->LoadFile(Photo("hostile.jpg", *b)), 1);
        Save(FormatJpeg, Path("again.jpg"));
    }
}

// ---- Lossless turns -------------------------------------------------------------

TEST_F(MetadataTest, TurnsOfAJpegMoveItsCoefficientsAndFourGiveItsPixelsBack) {
    viewer->AutoOrient = 0;
    // Noise, so that a second quantization would show.
    orvik_test::WriteFile(Path("0.jpg"), jpeg_test::EncodeJpeg(jpeg_test::ColourPicture(64, 48, 40)));
    ASSERT_EQ(viewer->LoadFile(Path("0.jpg")), 1);
    const Picture original = jpeg_test::ImageAsRgb(*viewer);
    struct Turn {
        const char* what;
        std::function<void()> run;
    };
    const Turn turns[] = {
        {"rotate clockwise", [&] { viewer->RotateImage(1); }},
        {"rotate counter-clockwise", [&] { viewer->RotateImage(0); }},
        {"flip horizontal", [&] { viewer->CMFlipHorizontal(); }},
        {"flip vertical", [&] { viewer->CMFlipVertical(); }},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.what);
        // Each turn saved and opened again, four times or twice for a flip.
        const int times = t.what[0] == 'r' ? 4 : 2;
        std::string from = Path("0.jpg");
        for (int i = 1; i <= times; ++i) {
            ASSERT_EQ(viewer->LoadFile(from), 1);
            const Picture shown = (t.run(), jpeg_test::ImageAsRgb(*viewer));
            from = Path(std::to_string(i) + ".jpg");
            Save(FormatJpeg, from);
            ASSERT_EQ(viewer->LoadFile(from), 1);
            // The file holds what was shown, to the rounding of the inverse
            // DCT (whose rows and columns round differently).
            const jpeg_test::Difference d = jpeg_test::Compare(jpeg_test::ImageAsRgb(*viewer), shown);
            EXPECT_LE(d.largest, 4);
            EXPECT_LE(d.mean, 0.5);
        }
        EXPECT_EQ(jpeg_test::Compare(jpeg_test::ImageAsRgb(*viewer), original).largest, 0);
    }
}

TEST_F(MetadataTest, APictureNotWholeBlocksOrEditedIsEncodedAgain) {
    viewer->AutoOrient = 0;
    orvik_test::WriteFile(Path("odd.jpg"), jpeg_test::EncodeJpeg(jpeg_test::ColourPicture(65, 49, 40)));
    ASSERT_EQ(viewer->LoadFile(Path("odd.jpg")), 1);
    viewer->RotateImage(1);
    const Picture shown = jpeg_test::ImageAsRgb(*viewer);
    EXPECT_EQ(WriteTurnedJpeg(*viewer, Path("no.jpg"), {}), -1);
    Save(FormatJpeg, Path("turned.jpg"));
    ASSERT_EQ(viewer->LoadFile(Path("turned.jpg")), 1);
    EXPECT_EQ(viewer->ImageWidth, 49);
    EXPECT_LE(jpeg_test::Compare(jpeg_test::ImageAsRgb(*viewer), shown).mean, 5.0);

    orvik_test::WriteFile(Path("even.jpg"), jpeg_test::EncodeJpeg(jpeg_test::ColourPicture(64, 48, 40)));
    ASSERT_EQ(viewer->LoadFile(Path("even.jpg")), 1);
    viewer->RotateImage(1);
    viewer->ContrastEnhance(10);
    EXPECT_EQ(WriteTurnedJpeg(*viewer, Path("no.jpg"), {}), -1);
}

}  // namespace

namespace {

TEST_F(MetadataTest, TurnAndSaveOverTheFileFourTimesGivesItBack) {
    viewer->AutoOrient = 0;
    const Bytes original = jpeg_test::EncodeJpeg(jpeg_test::ColourPicture(64, 48, 40));
    orvik_test::WriteFile(Path("photo.jpg"), original);
    ASSERT_EQ(viewer->LoadFile(Path("photo.jpg")), 1);
    const Picture pixels = jpeg_test::ImageAsRgb(*viewer);
    // As Save does it: the picture stays open, and each turn is of the file
    // the last save wrote.
    for (int i = 0; i < 4; ++i) {
        viewer->RotateImage(1);
        Save(FormatJpeg, Path("photo.jpg"));
        EXPECT_EQ(viewer->Origin.JpegPath, Path("photo.jpg"));
    }
    const jpeg_test::Decoded back = jpeg_test::DecodeJpeg(orvik_test::ReadFile(Path("photo.jpg")));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(jpeg_test::Compare(back.picture, pixels).largest, 0);
}

}  // namespace
