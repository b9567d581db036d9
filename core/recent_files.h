// The pictures opened or saved lately: the viewer's own list (the File
// menu's "Recent files", kept in the profile file) and the desktop's shared
// list, recently-used.xbel, through which file choosers and other programs
// see them too.
#pragma once

#include <ctime>
#include <string>
#include <vector>

constexpr size_t kRecentFilesKept = 10;

// The list with path in front, once, and at most kRecentFilesKept names.
std::vector<std::string> WithRecentFile(std::vector<std::string> list, const std::string& path);
std::vector<std::string> WithoutRecentFile(std::vector<std::string> list, const std::string& path);

// The list as one line of the profile file and back. Names are stored as
// percent-escaped file URIs separated by blanks, so that any byte of a name
// (a blank, a line break, a name that is not UTF-8) survives.
std::string RecentFilesSetting(const std::vector<std::string>& list);
std::vector<std::string> RecentFilesFromSetting(const std::string& text);

// "file://" and the absolute path with every byte outside the URI's
// unreserved set and '/' percent-escaped.
std::string FileUri(const std::string& absolutePath);

// $XDG_DATA_HOME/recently-used.xbel when that is absolute, else
// ~/.local/share/recently-used.xbel; empty without a home.
std::string RecentlyUsedPath();

enum class XbelOutcome { Written, Malformed, Failed };

// Adds the picture to the bookmark file at xbelPath (made when missing), or
// updates its bookmark: modified and visited become now, and the
// application entry "Orvik" is made or counted up. Every other bookmark and
// application entry is kept as written. A file that is not a well-formed
// bookmark file is left alone (Malformed); the new file replaces the old
// one whole or not at all.
XbelOutcome RecordInRecentlyUsed(const std::string& xbelPath, const std::string& absolutePath,
                                 const std::string& mimeType, std::time_t now);
