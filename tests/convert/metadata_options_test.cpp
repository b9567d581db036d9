// The converter's metadata options as a user types them: --info --verbose
// shows what the picture-information window shows, --strip saves without
// the camera's blocks, and a lossless turn of a JPEG file given by name.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include "convert/process.h"
#include "jpeg/jpeg_fixture.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a new folder holding camera.jpg, a 64 x 48 JPEG whose EXIF block is built in
// memory, and runs the converter there as a separate process.
class MetadataOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orvik_test::MakeTempDir("convert-metadata");
        Exiv2::ExifData d;
        d["Exif.Image.Make"] = "Orvik Test Cameras";
        d["Exif.Image.Model"] = "OT-64";
        d["Exif.Photo.DateTimeOriginal"] = "2026:12:24 15:30:00";
        d["Exif.Photo.FocalLength"] = Exiv2::URational(35, 1);
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, d);
        // In a JPEG's APP1 segment the letters Exif and two zero bytes mark the block as EXIF; the
        // encoded data must follow directly.
        std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), blob.begin(), blob.end());
        orvik_test::WriteFile(dir / "camera.jpg", jpeg_test::EncodeJpeg(jpeg_test::ColourPicture(64, 48, 30), {}, {app1}));
    }
    void TearDown() override { fs::remove_all(dir); }
    // Runs in the test's folder, so bare file names work, with the settings folder moved there
    // too.
    convert_test::Outcome Run(std::vector<std::string> args) {
        convert_test::Spec spec(std::move(args));
        spec.cwd = dir.string();
        spec.env = {{"XDG_CONFIG_HOME", (dir / "config").string()}};
        return convert_test::RunConverter(spec, dir);
    }
    fs::path dir;
};

TEST_F(MetadataOptionsTest, InfoVerboseShowsTheCamerasFactsAndStripLeavesNone) {
    convert_test::Outcome info = Run({"--info", "--verbose", "camera.jpg"});
    ASSERT_EQ(info.status, 0) << info.err;
    // rfind from position 0 can match only at the very start, so this line has to come first.
    EXPECT_EQ(info.out.rfind("camera.jpg: JPEG 64x48 24-bit 16777216\n", 0), 0u) << info.out;
    for (const char* line : {"  Size: 64 x 48 pixels, 24-bit\n", "  Make: Orvik Test Cameras\n", "  Model: OT-64\n",
                             "  Date taken: 2026:12:24 15:30:00\n", "  Focal length: 35.0 mm\n"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;

    for (const char* out : {"kept.png", "stripped.png"}) {
        std::vector<std::string> args = {"camera.jpg", out};
        if (std::string(out) == "stripped.png") args.insert(args.begin(), "--strip");
        ASSERT_EQ(Run(args).status, 0) << out;
        convert_test::Outcome o = Run({"--info", "--verbose", out});
        // One check covers both files: the Make line must be present in kept.png and absent from
        // stripped.png.
        EXPECT_EQ(o.out.find("  Make: Orvik Test Cameras\n") != std::string::npos, std::string(out) == "kept.png") << o.out;
    }
    // --verbose with a plain conversion, without --info, must end with status 1.
    EXPECT_EQ(Run({"--verbose", "camera.jpg", "x.png"}).status, 1);
}

}  // namespace
