#include "fuzz/support.h"

// The allocator hooks exist only in a sanitizer's run-time: the fuzz build
// and the sanitizer build watch every allocation, a plain replay does not.
#if defined(__SANITIZE_ADDRESS__)
#define ORVIK_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVIK_ALLOCATION_HOOKS 1
#endif
#endif
#ifdef ORVIK_ALLOCATION_HOOKS
// The sanitizer's own declarations; not every compiler installs the header.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/headless/headless.h"

namespace fuzz {

namespace {

// Every allocation made while a reader runs, seen through the sanitizer's
// allocator hooks: the largest few, and the peak of the bytes held at once.
// The hooks run inside malloc, so they only count.
struct AllocationWatch {
    static constexpr int kKept = 16;
    bool on = false;
    int64_t live = 0, peak = 0;
    size_t largest[kKept] = {};   // unordered; the smallest is replaced

    void Start() {
        *this = AllocationWatch{};
        on = true;
    }
    void Allocated(size_t n) {
        live += int64_t(n);
        peak = std::max(peak, live);
        size_t* smallest = std::min_element(largest, largest + kKept);
        if (n > *smallest) *smallest = n;
    }
    void Freed(size_t n) { live -= int64_t(n); }
};
AllocationWatch Watch;

#ifdef ORVIK_ALLOCATION_HOOKS
void OnMalloc(const volatile void* p, size_t n) {
    if (Watch.on) Watch.Allocated(n);
}

void OnFree(const volatile void* p) {
    if (Watch.on && p) Watch.Freed(__sanitizer_get_allocated_size(p));
}
#endif

// Fixed buffers of a read (the file buffers, the decoder tables, rows of
// the widest picture a 16-bit field can declare) stay below this.
constexpr int64_t kFixedBytes = int64_t(1) << 20;
// The JPEG and PNG libraries' own working memory besides what they size
// from the header.
constexpr int64_t kLibrarySlackBytes = int64_t(64) << 20;

[[noreturn]] void Fail(const char* what, int64_t bytes) {
    std::fprintf(stderr, "fuzz: %s (%lld bytes)\n", what, static_cast<long long>(bytes));
    std::abort();
}

int64_t FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

// The pixel block may be as large as the picture declares, up to the limit;
// every other allocation must be paid for by bytes of the file. The JPEG
// library makes its whole-image arrays before the data arrives, and the PNG
// library its rows (once the image data can fill one; deflate packs a row a
// thousandfold) as does the PNG reader an interlaced picture it takes
// through the colour cube; they and the block together stay within the
// block limit.
void CheckAllocations(int16_t kind, int64_t blockBytes, int64_t fileBytes) {
    if (kind == OpLoadJpeg || kind == OpLoadPng) {
        if (Watch.peak > kMaxBlockBytes + kLibrarySlackBytes) Fail("a load held more than the block limit", Watch.peak);
        return;
    }
    // The readers built on libraries that decode a whole picture into
    // their own buffer first (WebP with alpha, TIFF's bands, HEIF, JPEG XL):
    // that buffer is sized by the header, like the block, and checked
    // against the same limits before it is made.
    if (kind == OpLoadWebp || kind == OpLoadTiff || kind == OpLoadHeif || kind == OpLoadJxl) {
        if (Watch.peak > 3 * kMaxBlockBytes + kLibrarySlackBytes) Fail("a library load held more than the block limits", Watch.peak);
        return;
    }
    int64_t bound = kFixedBytes + 4 * fileBytes;
    for (size_t n : Watch.largest)
        if (int64_t(n) != blockBytes && int64_t(n) > bound) Fail("an allocation grew with the declared size", int64_t(n));
}

// This process's scratch files: the input, and the configuration folder
// that holds the profile file. Gone again when the run ends; the names are
// never destroyed, so that the exit handler can still use them.
std::string ScratchName(const char* what) {
    return (std::filesystem::temp_directory_path() / ("orvik-fuzz-" + std::string(what) + "-" + std::to_string(getpid()))).string();
}

const std::string& ScratchInput() {
    static const std::string* path = new std::string(ScratchName("input"));
    return *path;
}

const std::string& ScratchConfig() {
    static const std::string* path = new std::string(ScratchName("config"));
    return *path;
}

void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove(ScratchInput(), ignored);
    std::filesystem::remove(ScratchInput() + ".out", ignored);
    std::filesystem::remove_all(ScratchConfig(), ignored);
}

}  // namespace

TViewerWindow& Window() {
    static TViewerWindow* window = [] {
        setenv("XDG_CONFIG_HOME", ScratchConfig().c_str(), 1);
        std::atexit(RemoveScratch);
        plat::HeadlessBackend& b = plat::InstallHeadlessBackend();
        b.DefaultAnswer = plat::IDYES;
        // The responder keeps a record of every prompt and the backend one of
        // every caption; a long campaign must not grow them, nor may they grow
        // while a reader runs (a file can ask thousands of questions), where
        // their memory would count as the reader's.
        b.OnPrompt = [&b](const plat::PromptRecord&) { b.Prompts.clear(); };
        // Lives for the whole process, as the application does.
        static auto* app = new TViewerApp(kProgramName, "");
        app->InitInstance();
#ifdef ORVIK_ALLOCATION_HOOKS
        __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
#endif
        return ViewerWindow();
    }();
    return *window;
}

void ForgetRecords() {
    auto& backend = static_cast<plat::HeadlessBackend&>(plat::TheBackend());
    backend.Prompts.clear();
    backend.Captions.clear();
}

const std::string& WriteInput(const uint8_t* data, size_t size) {
    const std::string& path = ScratchInput();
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
    Watch.Start();
    int16_t ok = reader(path);
    Watch.on = false;
    v.SetOperation(OpIdle);
    int64_t block = v.BitsBlockSize();
    CheckAllocations(kind, block == kBlockTooLarge ? -1 : block, FileSize(path));
    if (ok) {
        if (!v.ImageBits || v.ImageWidth < 1 || v.ImageHeight < 1) std::abort();
        if (v.RowBytes != RowBytesFor(v.ImageWidth, v.HasColorTable ? 8 : 24)) std::abort();
        if (v.ImageBytes != v.RowBytes * v.ImageHeight) std::abort();
        if (v.HasColorTable && (v.NumColors < 1 || v.NumColors > 256)) std::abort();
        if (v.ImageHeader.biWidth != v.ImageWidth || v.ImageHeader.biHeight != v.ImageHeight) std::abort();
        if (v.ImageHeader.biBitCount != (v.HasColorTable ? 8 : 24)) std::abort();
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
    ForgetRecords();
}

}  // namespace fuzz
