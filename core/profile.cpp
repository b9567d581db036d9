// Private profile files with the window system's semantics, our own code.
// The cached copy is the file's lines as read (line ends dropped); every
// lookup parses them afresh, which for a settings file of a few dozen lines
// costs nothing and keeps every line the program does not understand intact.
#include "core/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "core/file_io.h"

namespace {

// A profile larger than this is not a settings file; only its beginning is
// read, and a copy cut that way is never written back.
constexpr size_t kMaxProfileBytes = size_t(16) << 20;

// What identifies the file a clean copy was read from.
struct FileStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    time_t Seconds = 0;
    long Nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

struct CachedProfile {
    std::string Path;
    std::vector<std::string> Lines;
    FileStamp Stamp;
    bool Loaded = false;
    bool Dirty = false;
    bool Partial = false;
};

CachedProfile& Cache() {
    static CachedProfile cache;
    return cache;
}

FileStamp StampOf(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

FileStamp StampOfPath(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

// Lines end in LF, CRLF or a lone CR (as an old Mac editor saves them). A
// byte-order mark that an editor put before the first line is not part of it.
std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) end = bytes.size();
        lines.emplace_back(bytes, start, end - start);
        if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return lines;
}

// Reads the file into the copy. Anything but a regular file reads as absent;
// O_NONBLOCK keeps a FIFO put in its place from stalling the program.
void Load(CachedProfile& c, const std::string& path) {
    c = CachedProfile{};
    c.Path = path;
    c.Loaded = true;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fstat(fd, &st) == 0) c.Stamp = StampOf(st);
        close(fd);
        return;
    }
    c.Stamp = StampOf(st);
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        bytes.append(buf, size_t(n));
        if (bytes.size() > kMaxProfileBytes) {
            c.Partial = true;
            bytes.resize(kMaxProfileBytes);
            size_t lastEnd = bytes.rfind('\n');
            bytes.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
            break;
        }
    }
    close(fd);
    c.Lines = SplitLines(bytes);
}

bool Flush(CachedProfile& c) {
    if (!c.Loaded || !c.Dirty) return true;
    if (c.Partial) return false;
    SafeOutputFile out;
    // The writer follows a profile kept as a symbolic link (as dotfile
    // managers do) and replaces the file it points to, keeping the link.
    if (!out.Create(c.Path)) return false;
    for (const std::string& line : c.Lines) {
        out.Write(line.data(), line.size());
        out.Put('\n');
    }
    if (!out.Commit()) return false;
    c.Dirty = false;
    c.Stamp = StampOfPath(c.Path);
    return true;
}

// The copy of path, read (again) when needed. Reaching another file first
// flushes the one held, as a one-file cache must.
CachedProfile& Use(const std::string& path) {
    CachedProfile& c = Cache();
    if (c.Loaded && c.Path != path) {
        Flush(c);
        c = CachedProfile{};
    }
    if (c.Loaded && !c.Dirty && StampOfPath(path) != c.Stamp) c.Loaded = false;
    if (!c.Loaded) Load(c, path);
    return c;
}

// ---- Lines ---------------------------------------------------------------------

bool IsBlankChar(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\f' || ch == '\v'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlankChar(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlankChar(s.back())) s.remove_suffix(1);
    return s;
}

bool IsBlankLine(std::string_view s) { return Trim(s).empty(); }

char LowerAscii(char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind Kind = LineKind::Other;
    std::string_view Name;    // section or key name
    std::string_view Value;   // key lines only, quotes removed
};

ParsedLine ParseLine(std::string_view line) {
    std::string_view s = Trim(line);
    if (s.empty() || s.front() == ';') return {};
    if (s.front() == '[') {
        size_t close = s.find(']');
        if (close == std::string_view::npos) return {};
        return {LineKind::Section, Trim(s.substr(1, close - 1)), {}};
    }
    size_t eq = s.find('=');
    if (eq == std::string_view::npos) return {};
    std::string_view key = Trim(s.substr(0, eq));
    if (key.empty()) return {};
    std::string_view value = Trim(s.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return {LineKind::Key, key, value};
}

// The first section of a name: its header line and one past its last line.
bool FindSection(const std::vector<std::string>& lines, std::string_view section, size_t& header, size_t& end) {
    for (size_t i = 0; i < lines.size(); ++i) {
        ParsedLine p = ParseLine(lines[i]);
        if (p.Kind != LineKind::Section || !SameName(p.Name, section)) continue;
        header = i;
        end = i + 1;
        while (end < lines.size() && ParseLine(lines[end]).Kind != LineKind::Section) ++end;
        return true;
    }
    return false;
}

bool FindKey(const std::vector<std::string>& lines, size_t header, size_t end, std::string_view key, size_t& at) {
    for (size_t i = header + 1; i < end; ++i) {
        ParsedLine p = ParseLine(lines[i]);
        if (p.Kind == LineKind::Key && SameName(p.Name, key)) {
            at = i;
            return true;
        }
    }
    return false;
}

// The value as a zero-terminated buffer would return it.
std::optional<std::string> FindValue(const char* section, const char* key, const std::string& path) {
    if (!section || !key) return std::nullopt;
    CachedProfile& c = Use(path);
    size_t header, end, at;
    if (!FindSection(c.Lines, section, header, end) || !FindKey(c.Lines, header, end, key, at)) return std::nullopt;
    std::string_view v = ParseLine(c.Lines[at]).Value;
    return std::string(v.substr(0, v.find('\0')));
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A value that would lose something when read back (blanks at its ends, or
// quotes of its own at both ends) is written inside double quotes.
std::string QuotedIfNeeded(std::string_view value) {
    bool keepEnds = !value.empty() && (IsBlankChar(value.front()) || IsBlankChar(value.back()));
    bool ownQuotes = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    if (keepEnds || ownQuotes) return "\"" + std::string(value) + "\"";
    return std::string(value);
}

}  // namespace

size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultText, std::string& out,
                               size_t size, const std::string& path) {
    std::optional<std::string> value = FindValue(section, key, path);
    std::string text = value ? *value : std::string(defaultText ? defaultText : "");
    size_t limit = size ? size - 1 : 0;
    if (text.size() > limit) text.resize(limit);
    out = std::move(text);
    return out.size();
}

int32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue, const std::string& path) {
    std::optional<std::string> value = FindValue(section, key, path);
    if (!value || value->empty()) return defaultValue;
    const std::string& s = *value;
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        n = n * 10 + (s[i] - '0');
        if (n > int64_t(INT32_MAX) + 1) n = int64_t(INT32_MAX) + 1;
    }
    if (negative) n = -n;
    if (n > INT32_MAX) n = INT32_MAX;
    return int32_t(n);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& path) {
    if (!section && !key && !value) return Flush(Cache());
    if (!section) return false;
    std::string_view sectionName = Trim(section);
    if (sectionName.empty() || HasLineBreak(sectionName) || sectionName.find(']') != std::string_view::npos) return false;
    if (key) {
        std::string_view k = Trim(key);
        if (k.empty() || HasLineBreak(k) || k.find('=') != std::string_view::npos || k.front() == '[' || k.front() == ';')
            return false;
    }
    if (value && HasLineBreak(value)) return false;

    CachedProfile& c = Use(path);
    std::vector<std::string>& lines = c.Lines;
    size_t header = 0, end = 0, at = 0;
    bool haveSection = FindSection(lines, sectionName, header, end);
    if (!key) {
        if (haveSection) {
            lines.erase(lines.begin() + std::ptrdiff_t(header), lines.begin() + std::ptrdiff_t(end));
            c.Dirty = true;
        }
        return true;
    }
    std::string_view keyName = Trim(key);
    bool haveKey = haveSection && FindKey(lines, header, end, keyName, at);
    if (!value) {
        if (haveKey) {
            lines.erase(lines.begin() + std::ptrdiff_t(at));
            c.Dirty = true;
        }
        return true;
    }
    if (haveKey) {
        // The key keeps the spelling the file gives it.
        lines[at] = std::string(ParseLine(lines[at]).Name) + "=" + QuotedIfNeeded(value);
    } else {
        std::string line = std::string(keyName) + "=" + QuotedIfNeeded(value);
        if (!haveSection) {
            if (!lines.empty() && !IsBlankLine(lines.back())) lines.emplace_back();
            lines.push_back("[" + std::string(sectionName) + "]");
            lines.push_back(std::move(line));
        } else {
            // After the section's last line with content, so that the blank
            // lines that part it from the next section stay where they are.
            size_t insertAt = end;
            while (insertAt > header + 1 && IsBlankLine(lines[insertAt - 1])) --insertAt;
            lines.insert(lines.begin() + std::ptrdiff_t(insertAt), std::move(line));
        }
    }
    c.Dirty = true;
    return true;
}

void BeginPrivateProfileRewrite(const std::string& path) {
    CachedProfile& c = Use(path);
    c.Lines.clear();
    c.Partial = false;
    c.Dirty = true;
}
