// The desktop program: orvik [PATH].
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "batch/read_ahead.h"
#include "core/file_io.h"
#include "formats/registry.h"
#include "platform/qt/qt_backend.h"
#include "shell/command_line.h"
#include "shell/viewer_window.h"

static std::string ExecutablePath(const char* argv0) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, size_t(n));
    return argv0;
}

// A Wayland session lets no window choose its own position, and placing
// the window beside or around the picture is part of what the viewer does.
// Where XWayland is there (DISPLAY is set) the viewer runs on it, with Qt's
// Wayland plugin as the fallback; a QT_QPA_PLATFORM of the user's own wins.
static void PreferX11OnWayland() {
    if (std::getenv("QT_QPA_PLATFORM")) return;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const char* x11 = std::getenv("DISPLAY");
    bool onWayland = (wayland && *wayland) || (session && std::strcmp(session, "wayland") == 0);
    if (onWayland && x11 && *x11) setenv("QT_QPA_PLATFORM", "xcb;wayland", 0);
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("Usage: orvik [PATH | FILE... | URI]\n"
                        "Shows, converts and retouches %s pictures.\n"
                        "PATH is taken whole, so a name with blanks needs no quotes; a folder opens\n"
                        "its first picture. Several FILEs are stepped through with Space and\n"
                        "Backspace; a file:// URI names a file.\n",
                        ReadableFormatList().c_str());
            return 0;
        }
        if (a == "--version") {
            std::printf("orvik 2.0\n");
            return 0;
        }
    }
    std::string exe = ExecutablePath(argv[0]);
    // Closed by a signal (a logout, a kill, Ctrl-C in its terminal), the
    // viewer leaves no half-written temporary beside the file it was saving.
    InstallSignalCleanup(true);
    PreferX11OnWayland();
    // The picture is read while Qt starts; Qt's own options are known only
    // once it has started, so with any option on the line it is not.
    std::vector<std::string> named;
    bool options = false;
    for (int i = 1; i < argc; ++i) {
        named.push_back(argv[i]);
        options = options || argv[i][0] == '-';
    }
    CommandLinePictures pictures;
    if (!options) {
        pictures = ResolveCommandLine(named);
        StartReadAhead(pictures.First);
    }
    std::vector<std::string> args = plat::StartQtBackend(argc, argv);
    if (options) pictures = ResolveCommandLine(args);
    const std::string commandLine = pictures.First;
    CommandLineFiles = pictures.List;
    BuildHelpPath(exe);
    int status;
    {
        TViewerApp app(kProgramName, commandLine);
        app.PlaysAnimations = true;
        status = app.Run();
    }
    EndReadAhead();
    plat::StopQtBackend();
    return status;
}
