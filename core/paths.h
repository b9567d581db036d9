// Host paths as the window keeps them: absolute (opening a file makes its
// directory the current one, so every kept path must stand on its own), and
// split into the directory and the name the titles show.
#pragma once

#include <string>

// The path made absolute against base (the current directory when base is
// empty) and put in normal form.
std::string AbsolutePath(const std::string& path, const std::string& base = std::string());
// The name part: everything after the last '/'.
std::string FileNamePart(const std::string& path);
// The directory part with its trailing '/', or empty for a bare name.
std::string DirectoryPart(const std::string& path);
// The extension of the name part, dot included ("" when it has none).
std::string FileExtension(const std::string& path);
