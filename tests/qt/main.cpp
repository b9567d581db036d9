// The Qt suite's entry: the real Qt backend on the offscreen platform, with
// the user's settings out of reach (the configuration directory points into
// a temporary folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/qt/qt_backend.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests at build time runs this too, with no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "orvik-qt-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const char* dir = mkdtemp(buf.data());
    if (dir) setenv("XDG_CONFIG_HOME", dir, 1);
    // The pictures the tests open must not reach the user's list of recent files.
    if (dir) setenv("XDG_DATA_HOME", (std::string(dir) + "/data").c_str(), 1);
    plat::StartQtBackend(argc, argv);
    int status = RUN_ALL_TESTS();
    plat::StopQtBackend();
    std::error_code ec;
    if (dir) std::filesystem::remove_all(dir, ec);
    return status;
}
