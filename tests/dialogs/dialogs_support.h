// The dialogs of shell/dialogs on the headless backend, opened by their
// commands on a real window and driven through their controls as a user's
// actions reach them.
#pragma once

#include <functional>

#include "platform/dialog.h"
#include "support/viewer_fixture.h"

namespace orvik_test {

class DialogsTest : public ViewerTest {
protected:
    void MakeImage(int32_t w, int32_t h) {
        InitImageHeader(&viewer->ImageHeader, w, h, 24);
        viewer->SetImageGeometry(w, h, 24);
        ASSERT_EQ(viewer->AllocateImageBits(), 1);
        viewer->HasImage = 1;
    }
    // Runs command with script acting on its dialog; returns the dialog's
    // resource name as shown, or "" when none was.
    std::string RunDialog(int command, std::function<void(plat::TDialog&)> script) {
        size_t before = backend->DialogsShown.size();
        backend->DialogScript = std::move(script);
        Command(command);
        backend->DialogScript = nullptr;
        return backend->DialogsShown.size() > before ? backend->DialogsShown.back() : std::string();
    }
    static std::string Text(plat::TDialog& d, int id) { return d.Control(id)->Text; }
    static int Checked(plat::TDialog& d, int id) { return d.Control(id)->Check; }
    static int Position(plat::TDialog& d, int id) { return d.Control(id)->Position; }
    std::vector<std::string> ErrorTexts() const {
        std::vector<std::string> out;
        for (const plat::PromptRecord& p : backend->Prompts) out.push_back(p.Text);
        return out;
    }
};

}  // namespace orvik_test
