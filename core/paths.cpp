/*
 * Splits and completes paths as plain text, asking the system only for the current directory.
 */
#include "core/paths.h"

#include <filesystem>

namespace fs = std::filesystem;

std::string AbsolutePath(const std::string& path, const std::string& base) {
    if (path.empty()) return path;
    fs::path p(path);
    if (p.is_relative()) {
        std::error_code ec;
        fs::path root = base.empty() ? fs::current_path(ec) : fs::path(base);
        // Without a usable root the path stays relative and is only normalized.
        if (!ec && !root.empty()) p = root / p;
    }
    // Purely textual: "/a/x/../b" becomes "/a/b" even if x is a symbolic link.
    return p.lexically_normal().string();
}

std::string FileNamePart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryPart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileExtension(const std::string& path) {
    // Dots in directory names must not count: "/a.b/c" has no extension.
    std::string name = FileNamePart(path);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}
