// The fixture of the drop batches: pictures written by our own writers, and
// files dropped on the window as the desktop drops them (asked first whether
// it takes them, then WM_DROPFILES through the queue), with what happened
// while the batch ran recorded against the simulated clock.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "files/files_support.h"
#include "platform/drop.h"
#include "resources/command_ids.h"

namespace orvik_test {

class DropTest : public FileTest {
protected:
    // Drops the files and runs the queue until the batch is over; false
    // when the window refused the drop.
    bool Drop(const std::vector<std::string>& paths) {
        if (!backend->DropOn(*viewer, paths)) return false;
        Pump();
        return true;
    }
    // The busy menu shown now: its one item's text, or "" for the main menu.
    std::string BusyMenu() {
        plat::Menu* m = viewer->GetMenu();
        return m && m->Items.size() == 1 ? m->Items[0].Text : std::string();
    }
    std::vector<std::string> PromptTexts() const {
        std::vector<std::string> texts;
        for (auto& p : backend->Prompts) texts.push_back(p.Text);
        return texts;
    }
    // The names in a folder, sorted (the settings folder left out).
    std::vector<std::string> FilesIn(const std::filesystem::path& folder) const {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename() != "config") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // What a batch must leave behind, whatever it did.
    void ExpectTheFrameEnded() {
        EXPECT_EQ(viewer->DropActive, 0);
        EXPECT_EQ(viewer->OperationKind, OpIdle);
        EXPECT_TRUE(viewer->AcceptsDrops());
        EXPECT_EQ(BusyMenu(), "");
        EXPECT_EQ(plat::LiveDropCount(), 0u);
    }
};

}  // namespace orvik_test
