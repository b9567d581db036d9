// The fixture of the file-command suites: a headless window that can write
// pictures of any format with our own writers to start from.
#pragma once

#include <filesystem>
#include <string>

#include "formats/registry.h"
#include "shell/file_dialogs.h"
#include "view/view_support.h"

namespace orvik_test {

class FileTest : public ShellTest {
protected:
    // Writes a picture of the given format (folders made as needed), then
    // leaves the window empty again.
    std::string MakePicture(const std::string& name, int16_t format, int32_t w = 40, int32_t h = 30) {
        std::string path = Path(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        PutPicture(*viewer, w, h, format == FormatGif ? 8 : 24, 16);
        viewer->HasImage = 1;
        EXPECT_TRUE(WriteImageFile(format, path)) << name;
        viewer->SetOperation(OpIdle);
        viewer->FreeImageBits();
        viewer->HasImage = 0;
        return path;
    }
};

}  // namespace orvik_test
