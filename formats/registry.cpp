#include "formats/registry.h"

#include <strings.h>

#include <cstring>

#include "core/file_io.h"

const std::vector<plat::FileFilter>& OpenFilters() {
    static const std::vector<plat::FileFilter> filters = {
        {"JPEG (*.jpg)", "*.jpg"},
        {"Windows (*.bmp,*.dib)", "*.bmp;*.dib"},
        {"OS/2 (*.bmp,*.dib)", "*.bmp;*.dib"},
        {"GIF 87a/89a (*.gif)", "*.gif"},
        {"TARGA (*.tga)", "*.tga"},
    };
    return filters;
}

const std::vector<plat::FileFilter>& SaveFilters() {
    static const std::vector<plat::FileFilter> filters = {
        {"JPEG (*.jpg)", "*.jpg"},
        {"Windows (*.bmp,*.dib)", "*.bmp;*.dib"},
        {"OS/2 (*.bmp,*.dib)", "*.bmp;*.dib"},
        {"GIF 87a (*.gif)", "*.gif"},
        {"TARGA (*.tga)", "*.tga"},
    };
    return filters;
}

int16_t DetectFileFormat(const std::string& path, int16_t fallback) {
    InputFile f;
    unsigned char head[10];
    if (!f.Open(path) || !f.ReadExact(head, sizeof head)) return fallback;
    if (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0) return FormatGif;
    if (head[0] == 0x42 && head[1] == 0x4D) return FormatWindowsBmp;
    if (head[0] == 0xFF && head[1] == 0xD8) return FormatJpeg;
    return FormatTarga;
}

int16_t FormatFromExtension(const std::string& path, int16_t chosen) {
    static const char* const extensions[] = {".jpg", ".bmp", ".dib", ".gif", ".tga"};
    // The extension is the last dot of the name part and what follows it.
    size_t slash = path.find_last_of('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart) return chosen;
    std::string ext = path.substr(dot);
    for (int16_t p = 1; p <= 5; ++p) {
        if (strcasecmp(ext.c_str(), extensions[p - 1]) != 0) continue;
        if (p == 2 && chosen == FormatOs2Bmp) return FormatOs2Bmp;
        if (p == 3 && chosen == FormatWindowsBmp) return FormatWindowsBmp;
        return p;
    }
    return chosen;
}
