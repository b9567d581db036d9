// The profile-file parser on any input: the settings loaded from it as at
// start-up, then the profile functions read, write and flush it, and a
// value just written must be the value read back from the disk.
#include <cstdlib>
#include <cstring>

#include "core/profile.h"
#include "fuzz/support.h"

// The cached copy is checked against the file's size and time, which two
// inputs of one size written within one clock tick share: reaching another
// file makes the next read take the new input.
static void ForgetCachedProfile() {
    std::string ignored;
    GetPrivateProfileString("S", "k", "", ignored, 2, "/nonexistent/orvik-fuzz.ini");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TViewerWindow& v = fuzz::Window();
    ForgetCachedProfile();
    BuildProfilePath();
    {
        std::FILE* f = std::fopen(ProfilePath.c_str(), "wb");
        if (!f) std::abort();
        if (size && std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
    }
    v.LoadSettings();
    if (v.TmpPath.empty() || v.TmpPath.back() != '/') std::abort();

    ForgetCachedProfile();
    const std::string& path = fuzz::WriteInput(data, size);
    std::string text;
    for (const char* key : {"Author", "Version", "JpegQuality", "TmpPath", "AutoSlideShow"}) {
        GetPrivateProfileString("Options", key, "default", text, 130, path);
        if (text.size() > 129) std::abort();
        (void)GetPrivateProfileInt("Orvik for Windows", key, -1, path);
    }
    if (!WritePrivateProfileString("Options", "JpegQuality", "80", path)) std::abort();
    if (!WritePrivateProfileString(nullptr, nullptr, nullptr, path)) std::abort();
    ForgetCachedProfile();
    if (GetPrivateProfileInt("options", "jpegquality", -1, path) != 80) std::abort();
    fuzz::ForgetRecords();
    return 0;
}
