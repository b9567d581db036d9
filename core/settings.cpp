// The options: their defaults, where the profile file lives, and the
// commands that save, load and reset them as a whole.
//
// The file holds a header section that identifies it as ours, then the
// section "Options" with one key per option. A file whose header differs
// (another program's, another version's, a missing file) is replaced by one
// holding the defaults. Saving never leaves a half-written or missing file:
// the new contents go through SafeOutputFile (core/file_io.h). A program
// that must touch no file (the converter) reads one file, or none, and never
// writes (UseSettingsFileReadOnly).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/profile.h"
#include "core/viewer_host.h"
#include "platform/services.h"

std::string ProfilePath;

namespace {

const char* const kOptionsSection = "Options";
const char* const kHeaderSection = "Orvik for Windows";
const char* const kAuthorKey = "Author";
const char* const kAuthorText = "The Orvik developers";
const char* const kProgramKey = "Program";
const char* const kProgramText = "Orvik image viewer, converter and retoucher";
const char* const kVersionKey = "Version";
const char* const kVersionText = "2.0";
// The header texts are read into buffers of this size (49 characters).
constexpr size_t kHeaderTextBytes = 50;
// Room for a directory path of any length the system accepts.
constexpr size_t kTextSettingBytes = PATH_MAX;
const char* const kDefaultTmpPath = "./";

// One integer option: its member (16-bit, or 32-bit for the two print
// percentages, stored through their low 16 bits), its default and the range
// a value read from the file is brought into. The range is the one its
// dialog's scroll bar allows (or the converter's option, for a setting of
// our own with no dialog): a hand-edited file must not pass the libraries
// a value the program itself can never set. Most keys
// are written and read under one spelling; the automatic-advance option is
// written as "AutoSlideshow" and read as "AutoSlideShow", the same key to a
// case-blind profile file.
struct IntOption {
    const char* WriteKey;
    const char* ReadKey;
    int16_t ViewerOptions::*Small;
    int32_t ViewerOptions::*Wide;
    int16_t Default;
    int16_t Lo = INT16_MIN, Hi = INT16_MAX;
};

constexpr IntOption Option16(const char* key, int16_t ViewerOptions::*m, int16_t def, int16_t lo = INT16_MIN,
                             int16_t hi = INT16_MAX) {
    return {key, key, m, nullptr, def, lo, hi};
}
constexpr IntOption Option32(const char* key, int32_t ViewerOptions::*m, int16_t def, int16_t lo, int16_t hi) {
    return {key, key, nullptr, m, def, lo, hi};
}

// In the order the file holds them. Read8Bit's default depends on the display.
const IntOption kIntOptions[] = {
    Option16("Read8Bit", &ViewerOptions::Read8Bit, 0),
    Option16("UseSysColors", &ViewerOptions::UseSysColors, 0),
    Option16("Write14Bmps", &ViewerOptions::Write14Bmps, 1),
    Option16("AutoResize", &ViewerOptions::AutoResize, 1),
    Option16("ShowSBars", &ViewerOptions::ShowSBars, 1),
    Option16("FitOnLoad", &ViewerOptions::FitOnLoad, 0),
    Option16("PosMode", &ViewerOptions::PosMode, 0),
    Option16("DropMode", &ViewerOptions::DropMode, 0),
    Option16("ProportVal", &ViewerOptions::ProportVal, 1),
    Option16("ProportSat", &ViewerOptions::ProportSat, 1),
    Option16("LockRGBGamma", &ViewerOptions::LockRGBGamma, 1),
    Option16("Quant2Pass", &ViewerOptions::Quant2Pass, 1),
    Option16("NColorsQuant", &ViewerOptions::NColorsQuant, 256, 8, 256),
    Option16("FloydStDithering", &ViewerOptions::FloydStDithering, 1),
    Option16("GrayScaleLoad", &ViewerOptions::GrayScaleLoad, 0),
    Option16("JpegQuality", &ViewerOptions::JpegQuality, 75, 20, 95),
    Option16("SmoothFactor", &ViewerOptions::SmoothFactor, 0, 0, 100),
    Option16("SamplingFactors", &ViewerOptions::SamplingFactors, 155),
    Option16("OptimizeEntropy", &ViewerOptions::OptimizeEntropy, 1),
    Option16("GrayScaleSave", &ViewerOptions::GrayScaleSave, 0),
    Option16("CycleSlideshow", &ViewerOptions::CycleSlideshow, 0),
    {"AutoSlideshow", "AutoSlideShow", &ViewerOptions::AutoSlideshow, nullptr, 1},
    Option16("DelaySlideshow", &ViewerOptions::DelaySlideshow, 5, 0, 60),
    Option16("FitToPrinterPage", &ViewerOptions::FitToPrinterPage, 1),
    Option32("PercentColsPrint", &ViewerOptions::PercentColsPrint, 100, 1, 999),
    Option32("PercentLinsPrint", &ViewerOptions::PercentLinsPrint, 100, 1, 999),
    Option16("UseTmpFiles", &ViewerOptions::UseTmpFiles, 1),
};

// Options of our own, written after TmpPath so that the others keep the
// places older files give them.
const IntOption kLaterIntOptions[] = {
    Option16("MaxMegapixels", &ViewerOptions::MaxMegapixels, 1000),
    Option16("PngLevel", &ViewerOptions::PngLevel, 6, 0, 9),
    Option16("WebpQuality", &ViewerOptions::WebpQuality, 0, 0, 100),
    Option16("WebpLossless", &ViewerOptions::WebpLossless, 0),
    Option16("AutoOrient", &ViewerOptions::AutoOrient, 1),
    Option16("ContactCellSize", &ViewerOptions::ContactCellSize, 160, 16, 1024),
    Option16("ContactColumns", &ViewerOptions::ContactColumns, 5, 1, 100),
    Option16("StripMetadata", &ViewerOptions::StripMetadata, 0),
    Option16("PreloadMemory", &ViewerOptions::PreloadMemory, -1),
    Option16("ColorProfiles", &ViewerOptions::UseColorProfiles, 1),
    Option16("UndoMemory", &ViewerOptions::UndoMemory, 0),
    Option16("AskToSave", &ViewerOptions::AskToSave, 1),
};

bool g_readOnly = false;
std::string g_readOnlyPath;

bool IsPaletteDisplay() { return plat::GetScreenDeviceCaps(plat::BITSPIXEL) <= 8; }

std::string WithoutTrailingSlashes(std::string dir) {
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir;
}

// The user's configuration directory: $XDG_CONFIG_HOME when it is an
// absolute path (a relative one is to be ignored), else ~/.config; empty
// when there is no home either.
std::string ConfigBaseDirectory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return WithoutTrailingSlashes(xdg);
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || !home[0]) return std::string();
    return WithoutTrailingSlashes(home) + "/.config";
}

// Creates every missing directory of an absolute path, private to the user.
void CreateDirectories(const std::string& dir) {
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        std::string part = dir.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
        if (slash == std::string::npos) return;
    }
}

std::string ReadHeaderText(const char* key) {
    std::string text;
    GetPrivateProfileString(kHeaderSection, key, "", text, kHeaderTextBytes, ProfilePath);
    return text;
}

void FlushProfileCache() { WritePrivateProfileString(nullptr, nullptr, nullptr, ProfilePath); }

void ReadIntOption(TViewerHost& v, const IntOption& o) {
    if (o.Small) {
        v.ReadIntSetting(o.ReadKey, &(v.*o.Small));
        v.*o.Small = std::clamp(v.*o.Small, o.Lo, o.Hi);
    } else {
        // Through a 16-bit value, sign-extended, as the file holds it.
        int16_t low = int16_t(v.*o.Wide);
        v.ReadIntSetting(o.ReadKey, &low);
        v.*o.Wide = std::clamp(low, o.Lo, o.Hi);
    }
}

void ApplyDefault(ViewerOptions& v, const IntOption& o) {
    if (o.Small)
        v.*o.Small = o.Default;
    else
        v.*o.Wide = o.Default;
}

}  // namespace

void UseSettingsFileReadOnly(const std::string& path) {
    g_readOnly = true;
    g_readOnlyPath = path;
}

bool SettingsFileIsReadOnly() { return g_readOnly; }

void BuildProfilePath() {
    if (g_readOnly) {
        ProfilePath = g_readOnlyPath;
        return;
    }
    std::string base = ConfigBaseDirectory();
    if (base.empty()) {
        ProfilePath = "orvik.ini";
        return;
    }
    std::string dir = base + "/orvik";
    CreateDirectories(dir);
    ProfilePath = dir + "/orvik.ini";
}

void TViewerHost::WriteStringSetting(const char* text, const char* key) {
    WritePrivateProfileString(kOptionsSection, key, text, ProfilePath);
}

void TViewerHost::ReadStringSetting(const char* key, std::string& buffer) {
    std::string text;
    GetPrivateProfileString(kOptionsSection, key, buffer.c_str(), text, kTextSettingBytes, ProfilePath);
    buffer = text;
}

void TViewerHost::WriteIntSetting(int16_t value, const char* key) {
    char text[52];
    std::snprintf(text, sizeof text, "%d", int(value));
    WritePrivateProfileString(kOptionsSection, key, text, ProfilePath);
}

void TViewerHost::ReadIntSetting(const char* key, int16_t* member) {
    *member = int16_t(GetPrivateProfileInt(kOptionsSection, key, *member, ProfilePath));
}

namespace {

void ApplyDefaultOptions(TViewerHost& h, bool paletteDisplay) {
    for (const IntOption& o : kIntOptions) ApplyDefault(h, o);
    for (const IntOption& o : kLaterIntOptions) ApplyDefault(h, o);
    h.Read8Bit = paletteDisplay ? 1 : 0;
    h.TmpPath = kDefaultTmpPath;
}

}  // namespace

void TViewerHost::ApplyDefaultSettings() { ApplyDefaultOptions(*this, IsPaletteDisplay()); }

void TViewerHost::LoadSettings() { ReadSettings(IsPaletteDisplay(), true); }

void TViewerHost::ReadSettings(bool paletteDisplay, bool rewriteForeignFile) {
    BuildProfilePath();
    std::string author = ReadHeaderText(kAuthorKey);
    std::string program = ReadHeaderText(kProgramKey);
    std::string version = ReadHeaderText(kVersionKey);
    ApplyDefaultOptions(*this, paletteDisplay);
    PaletteDisplay = Read8Bit;
    if (author != kAuthorText || version != kVersionText || program != kProgramText) {
        // A file only read is never replaced: its options are just not ours.
        if (rewriteForeignFile && !g_readOnly) SaveSettings();
        return;
    }
    for (const IntOption& o : kIntOptions) ReadIntOption(*this, o);
    for (const IntOption& o : kLaterIntOptions) ReadIntOption(*this, o);
    ReadStringSetting("TmpPath", TmpPath);
    // A value that fills the whole buffer may have been cut: it names no
    // directory we can trust, so the default stands.
    if (TmpPath.empty() || TmpPath.size() >= kTextSettingBytes - 1)
        TmpPath = kDefaultTmpPath;
    else if (TmpPath.back() != '/')
        TmpPath += '/';
}

void TViewerHost::SaveSettings() {
    if (g_readOnly) return;
    BuildProfilePath();
    FlushProfileCache();
    // The file is rebuilt from nothing, so it holds no stale keys; the old
    // file stays on disk until the new one, complete, is renamed over it.
    BeginPrivateProfileRewrite(ProfilePath);
    WritePrivateProfileString(kHeaderSection, kAuthorKey, kAuthorText, ProfilePath);
    WritePrivateProfileString(kHeaderSection, kProgramKey, kProgramText, ProfilePath);
    WritePrivateProfileString(kHeaderSection, kVersionKey, kVersionText, ProfilePath);
    for (const IntOption& o : kIntOptions)
        WriteIntSetting(o.Small ? this->*o.Small : int16_t(this->*o.Wide), o.WriteKey);
    WriteStringSetting(TmpPath.c_str(), "TmpPath");
    for (const IntOption& o : kLaterIntOptions) WriteIntSetting(o.Small ? this->*o.Small : int16_t(this->*o.Wide), o.WriteKey);
    FlushProfileCache();
}
