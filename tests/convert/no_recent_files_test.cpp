// The converter keeps no history: neither the viewer's list in the settings
// nor the desktop's recently-used.xbel learns of the files it reads or writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/viewer_fixture.h"

using namespace orvik_test;

TEST(ConverterRecentFiles, ReadingAndWritingLeaveBothListsAlone) {
    auto dir = MakeTempDir("convert-recent");
    std::filesystem::create_directories(dir / "data");
    std::filesystem::create_directories(dir / "config");
    std::filesystem::copy_file(std::string(ORVIK_SOURCE_DIR) + "/tests/fixtures/webformats/photo.heic", dir / "in.heic");
    // HOME and both XDG folders lie inside the test's folder, so a list written by the converter
    // would turn up where the checks below look. The single quotes are for the shell that
    // std::system starts.
    std::string env = "HOME='" + dir.string() + "' XDG_DATA_HOME='" + (dir / "data").string() + "' XDG_CONFIG_HOME='" +
                      (dir / "config").string() + "' ";
    // The three ways of reading a file: a conversion, a thumbnail and --info, which writes no
    // picture.
    for (std::string args : {"'" + (dir / "in.heic").string() + "' '" + (dir / "out.png").string() + "'",
                             "--thumbnail 32 '" + (dir / "in.heic").string() + "' '" + (dir / "t.png").string() + "'",
                             std::string("--info '") + (dir / "in.heic").string() + "'"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(std::system((env + ORVIK_CONVERT_BIN " " + args + " >/dev/null 2>&1").c_str()), 0);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "out.png"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "data"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "config"));
    // .local/share under HOME is where recently-used.xbel goes when XDG_DATA_HOME is not used.
    EXPECT_FALSE(std::filesystem::exists(dir / ".local"));
}
