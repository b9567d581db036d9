// A headless TViewerWindow for tests: a fresh backend, a fresh application
// and window, the user's own settings file never touched (the configuration
// directory points into a temporary folder).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "shell/viewer_window.h"

namespace orvik_test {

inline std::filesystem::path MakeTempDir(const std::string& tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("orvik-" + tag + "-XXXXXX")).string();
    // mkdtemp writes the chosen characters over the six X in place, so it needs a writable buffer
    // that ends in a null character.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    char* made = mkdtemp(buf.data());
    return made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
}

inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::filesystem::path& p) {
    std::vector<uint8_t> b = ReadFile(p);
    return std::string(b.begin(), b.end());
}

inline void WriteText(const std::filesystem::path& p, const std::string& s) {
    WriteFile(p, std::vector<uint8_t>(s.begin(), s.end()));
}

class ViewerTest : public ::testing::Test {
protected:
    // The order matters: the XDG variables and the backend have to be in place before the
    // application is constructed, and ConfigureBackend runs in between so that a derived fixture
    // can change the display or put files under dir first. The hooks are called here and not from
    // a constructor, where a derived override would not yet take effect.
    void SetUp() override {
        dir = MakeTempDir("test");
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        backend = &plat::InstallHeadlessBackend();
        ConfigureBackend(*backend);
        app = std::make_unique<TViewerApp>("Orvik 2.0", CommandLine());
        app->InitInstance();
        viewer = ViewerWindow();
        ASSERT_NE(viewer, nullptr);
    }
    void TearDown() override {
        // The application goes first, so the folder still exists while it shuts down. The
        // error_code form of remove_all reports a failure through ec and does not throw for it.
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Hooks for fixtures that need another display or a command line.
    virtual void ConfigureBackend(plat::HeadlessBackend&) {}
    virtual std::string CommandLine() { return ""; }

    // Runs the queue until nothing is left, as the main loop would.
    void Pump() {
        plat::Message m;
        while (plat::PeekMessage(m)) {
            // Messages queued behind WM_QUIT stay in the queue.
            if (m.Msg == plat::WM_QUIT) break;
            // A message taken as an accelerator is not dispatched as well.
            if (!app->TranslateAccelerator(m)) plat::DispatchMessage(m);
        }
    }
    void Command(int id) { plat::SendMessage(viewer, plat::WM_COMMAND, uint64_t(id), 0); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    std::filesystem::path dir;
    plat::HeadlessBackend* backend = nullptr;
    std::unique_ptr<TViewerApp> app;
    TViewerWindow* viewer = nullptr;
};

}  // namespace orvik_test
