#include "fuzz/support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/headless/headless.h"

namespace fuzz {

TViewerWindow& Window() {
    static TViewerWindow* window = [] {
        static std::string config = "/tmp/orvik-fuzz-config-" + std::to_string(getpid());
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        plat::HeadlessBackend& b = plat::InstallHeadlessBackend();
        b.DefaultAnswer = plat::IDYES;
        // Lives for the whole process, as the application does.
        static auto* app = new TViewerApp(kProgramName, "");
        app->InitInstance();
        return Viewer;
    }();
    // The responder keeps a record of every prompt; a long campaign must not grow it.
    static_cast<plat::HeadlessBackend&>(plat::TheBackend()).Prompts.clear();
    return *window;
}

const std::string& WriteInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/orvik-fuzz-input-" + std::to_string(getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

void LoadAndCheck(int16_t kind, int16_t (*reader)(const std::string&), const std::string& path) {
    TViewerWindow& v = Window();
    v.HasSelection = 0;
    v.SetOperation(kind);
    int16_t ok = reader(path);
    v.SetOperation(OpIdle);
    if (ok) {
        if (!v.ImageBits || v.ImageWidth < 1 || v.ImageHeight < 1) std::abort();
        if (v.RowBytes != RowBytesFor(v.ImageWidth, v.HasColorTable ? 8 : 24)) std::abort();
        if (v.ImageBytes != v.RowBytes * v.ImageHeight) std::abort();
        if (v.HasColorTable && (v.NumColors < 1 || v.NumColors > 256)) std::abort();
        // Touch the last byte of the stated block: ASan reports a short block.
        volatile uint8_t last = v.ImageBits[v.BitsBlockSize() - 1];
        (void)last;
        v.HasImage = 1;
    }
    if (v.HasImage) {
        v.FreeImageBits();
        v.HasImage = 0;
    } else if (v.ImageBits) {
        std::abort();   // a reader that failed must not leave a block behind
    }
}

}  // namespace fuzz
