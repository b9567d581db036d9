// A host without the window: what a codec or an operation needs and nothing
// more. This suite links core/, formats/ and ops/ without shell/, so that a
// reference from below to the window class fails the build.
#pragma once

#include <string>
#include <vector>

#include "core/viewer_host.h"
#include "platform/headless/headless.h"

namespace orvik_test {

class PlainHost : public TViewerHost {
public:
    PlainHost() {
        LogPalette = std::make_unique<LogPaletteBlock>();
        PaletteHandle = std::make_unique<plat::Palette>(256);
        Viewer = this;
    }
    ~PlainHost() override {
        if (Viewer == this) Viewer = nullptr;
    }
    plat::TWindow* HostWindow() override { return nullptr; }
    void WaitCursor() override { ++waitCursors; }
    void ArrowCursor() override { ++arrowCursors; }
    void ShowBusyMenu(const char* name) override { menus.push_back(name); }
    void RestoreMainMenu() override { menus.push_back("ORVIK_MAIN"); }

    int waitCursors = 0;
    int arrowCursors = 0;
    std::vector<std::string> menus;
};

}  // namespace orvik_test
