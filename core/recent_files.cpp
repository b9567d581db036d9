// The viewer's list of recent pictures and the desktop's bookmark file.
//
// recently-used.xbel belongs to every program of the desktop, so it is
// edited, never regenerated: the text outside the one bookmark touched stays
// byte for byte as the other programs wrote it. A file this reader does not
// understand as XML is left alone, since writing over it would lose their
// entries.
#include "core/recent_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/file_io.h"

namespace {

// The ranges are spelled out instead of asking isalnum, so the answer doesn't depend on the locale
// and bytes of 128 and above are refused. FileUri writes each refused byte except '/' as a percent
// escape.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One pass, so decoded text is not decoded again: "%2541" becomes "%41". A '%' without two hex
// digits after it is copied as it stands; in "a%2" the bound already fails, which also keeps the
// reads of s[i + 1] and s[i + 2] inside the string.
std::string PercentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        int hi, lo;
        if (s[i] == '%' && i + 2 < s.size() + 0 && (hi = HexValue(s[i + 1])) >= 0 && (lo = HexValue(s[i + 2])) >= 0) {
            out += char(hi * 16 + lo);
            // With the loop's own step this passes the three characters of the escape.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// ---- A small XML reader: enough to tell a well-formed file and to find tags.

struct Tag {
    // Offsets into the text given to ReadTags; an edit of that text at or before them makes them
    // stale.
    size_t Begin = 0, End = 0;   // [Begin, End) is "<...>"
    // As written in the file, prefix included ("bookmark:application"); no namespace is resolved.
    std::string Name;
    enum Kind { Open, Close, Empty } Type = Open;
    // An element's open and close tags carry the same number: root 0, a bookmark directly under it
    // 1, and so on.
    int Depth = 0;               // of the element: the root is 0
};

// Every element tag of the text in order, or nothing when the text is not a
// well-formed document with one root element.
std::optional<std::vector<Tag>> ReadTags(const std::string& x) {
    std::vector<Tag> tags;
    // The names of the elements still open, innermost last. Its size is the current depth, and a
    // close tag must match its last entry.
    std::vector<std::string> open;
    bool rootSeen = false;
    size_t i = 0;
    while (i < x.size()) {
        if (x[i] != '<') {
            // Text outside the root may only be blanks.
            if (open.empty() && !std::isspace(static_cast<unsigned char>(x[i]))) return std::nullopt;
            ++i;
            continue;
        }
        // Moves i just past the next end marker, or leaves it alone and returns false when there
        // is none, which makes the construct unterminated and the document refused.
        auto skipTo = [&](const char* end) -> bool {
            size_t e = x.find(end, i);
            if (e == std::string::npos) return false;
            i = e + std::char_traits<char>::length(end);
            return true;
        };
        // Comments and CDATA are tried before the plain "<!" below, which would match both and
        // stop at the first '>' even inside them.
        if (x.compare(i, 4, "<!--") == 0) {
            if (!skipTo("-->")) return std::nullopt;
            continue;
        }
        if (x.compare(i, 9, "<![CDATA[") == 0) {
            if (open.empty() || !skipTo("]]>")) return std::nullopt;
            continue;
        }
        if (x.compare(i, 2, "<?") == 0) {
            if (!skipTo("?>")) return std::nullopt;
            continue;
        }
        // A document type is accepted only ahead of the root. It is skipped to the first '>', so
        // one with declarations in brackets leaves its "]" behind as text outside the root, and
        // the file is refused.
        if (x.compare(i, 2, "<!") == 0) {
            if (!open.empty() || rootSeen || !skipTo(">")) return std::nullopt;
            continue;
        }
        Tag t;
        t.Begin = i;
        size_t j = i + 1;
        bool closing = j < x.size() && x[j] == '/';
        if (closing) ++j;
        size_t nameStart = j;
        while (j < x.size() && !std::isspace(static_cast<unsigned char>(x[j])) && x[j] != '>' && x[j] != '/') ++j;
        t.Name = x.substr(nameStart, j - nameStart);
        if (t.Name.empty()) return std::nullopt;
        // Tracks the open quote so that a '>' inside an attribute value doesn't end the tag. A '<'
        // inside a value is not legal XML and refuses the document.
        char quote = 0;
        for (; j < x.size(); ++j) {
            if (quote) {
                if (x[j] == quote) quote = 0;
                else if (x[j] == '<') return std::nullopt;
            } else if (x[j] == '"' || x[j] == '\'') {
                quote = x[j];
            } else if (x[j] == '>') {
                break;
            }
        }
        // The text ended inside the tag or inside one of its quoted values.
        if (j >= x.size()) return std::nullopt;
        t.End = j + 1;
        bool empty = !closing && x[j - 1] == '/';
        if (closing) {
            if (open.empty() || open.back() != t.Name) return std::nullopt;
            open.pop_back();
            t.Type = Tag::Close;
            // Taken after the pop, so it equals the depth recorded for the matching open tag.
            t.Depth = int(open.size());
        } else {
            if (open.empty() && rootSeen) return std::nullopt;   // a second root
            rootSeen = true;
            // Taken before the push, so the element doesn't count itself. An empty element is not
            // pushed, since no close tag will follow to pop it.
            t.Depth = int(open.size());
            if (empty) t.Type = Tag::Empty;
            else open.push_back(t.Name);
        }
        tags.push_back(t);
        i = t.End;
    }
    if (!rootSeen || !open.empty()) return std::nullopt;
    return tags;
}

// Handles the five predefined entities; numeric references such as "&#38;" stay as written. What
// an entity yields is not looked at again, so "&amp;lt;" gives "&lt;" and not "<".
std::string XmlUnescaped(const std::string& s) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool done = false;
        for (auto& [name, c] : kEntities) {
            if (s.compare(i, std::char_traits<char>::length(name), name) == 0) {
                out += c;
                i += std::char_traits<char>::length(name);
                done = true;
                break;
            }
        }
        if (!done) out += s[i++];
    }
    return out;
}

// The apostrophe passes through, as the attributes this code adds are enclosed in double quotes.
std::string XmlEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Where the value of an attribute of a start tag lies ([first, second) in
// the tag's text, without its quotes), if it has the attribute.
std::optional<std::pair<size_t, size_t>> AttributeSpan(const std::string& tag, const std::string& name) {
    char quote = 0;
    // Quoted values are stepped over, so a name that appears inside another attribute's value is
    // not taken for the attribute.
    for (size_t i = 1; i < tag.size(); ++i) {
        if (quote) {
            if (tag[i] == quote) quote = 0;
            continue;
        }
        if (tag[i] == '"' || tag[i] == '\'') {
            quote = tag[i];
            continue;
        }
        // The blank before and the '=' after make the match a whole name: looking for "name"
        // passes over "xname" and "mime:name", and looking for "href" passes over "hreflang".
        if (!std::isspace(static_cast<unsigned char>(tag[i - 1])) || tag.compare(i, name.size(), name) != 0) continue;
        size_t j = i + name.size();
        while (j < tag.size() && std::isspace(static_cast<unsigned char>(tag[j]))) ++j;
        if (j >= tag.size() || tag[j] != '=') continue;
        ++j;
        while (j < tag.size() && std::isspace(static_cast<unsigned char>(tag[j]))) ++j;
        if (j >= tag.size() || (tag[j] != '"' && tag[j] != '\'')) continue;
        size_t end = tag.find(tag[j], j + 1);
        if (end == std::string::npos) return std::nullopt;
        return std::make_pair(j + 1, end);
    }
    return std::nullopt;
}

// An attribute that is present but empty gives an empty string; nothing is returned only when no
// value was found.
std::optional<std::string> Attribute(const std::string& tag, const std::string& name) {
    auto span = AttributeSpan(tag, name);
    if (!span) return std::nullopt;
    return XmlUnescaped(tag.substr(span->first, span->second - span->first));
}

// The start tag with the attribute set to value (escaped here), added
// before the tag's end when it was missing.
std::string WithAttribute(std::string tag, const std::string& name, const std::string& value) {
    // The tag must be whole, ending in '>'. An existing value is replaced between its own quotes,
    // leaving the rest of the tag as it was.
    std::string escaped = XmlEscaped(value);
    if (auto span = AttributeSpan(tag, name)) return tag.replace(span->first, span->second - span->first, escaped);
    // Starts at the '>' and backs over a '/' and any blanks, so a new attribute lands right behind
    // the last one: <a b="1" /> becomes <a b="1" c="2" />.
    size_t end = tag.size() - 1;
    if (end > 0 && tag[end - 1] == '/') --end;
    while (end > 0 && std::isspace(static_cast<unsigned char>(tag[end - 1]))) --end;
    return tag.insert(end, " " + name + "=\"" + escaped + "\"");
}

// In UTC, as the final Z says. The fraction is fixed at zero because time_t holds whole seconds
// here; the 27 characters of a four-digit year fit the buffer.
std::string Timestamp(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000000Z", &tm);
    return buf;
}

// Also the key by which EditedBookmarks finds our entry in a bookmark. With another name, entries
// already written would count as a different program's and a second one would be added beside
// them.
const char* const kApplicationName = "Orvik";
// Written when our entry is created; later visits change just the entry's time and count. The "%u"
// is the desktop's placeholder for one URL.
const char* const kApplicationExec = "orvik %u";
// Namespace names are identifiers compared as text, so they must stay exactly as they are.
const char* const kBookmarkNs = "http://www.freedesktop.org/standards/desktop-bookmarks";
const char* const kMimeNs = "http://www.freedesktop.org/standards/shared-mime-info";

std::string ApplicationTag(const std::string& stamp, long count) {
    return std::string("<bookmark:application name=\"") + kApplicationName + "\" exec=\"" + kApplicationExec +
           "\" modified=\"" + stamp + "\" count=\"" + std::to_string(count) + "\"/>";
}

std::string ApplicationsBlock(const std::string& stamp) {
    return "<bookmark:applications>\n          " + ApplicationTag(stamp, 1) + "\n        </bookmark:applications>";
}

// The bare-bookmark case in EditedBookmarks cuts this text apart: it counts on exactly two blanks
// before the start tag, and on the first '>' being that tag's end, which holds because XmlEscaped
// leaves none in the attributes.
std::string NewBookmark(const std::string& uri, const std::string& mime, const std::string& stamp) {
    return "  <bookmark href=\"" + XmlEscaped(uri) + "\" added=\"" + stamp + "\" modified=\"" + stamp +
           "\" visited=\"" + stamp + "\">\n    <info>\n      <metadata owner=\"http://freedesktop.org\">\n" +
           "        <mime:mime-type type=\"" + XmlEscaped(mime) + "\"/>\n        " + ApplicationsBlock(stamp) +
           "\n      </metadata>\n    </info>\n  </bookmark>\n";
}

// The new text of the file, or nothing when it is not a bookmark file.
std::optional<std::string> EditedBookmarks(std::string x, const std::string& uri, const std::string& mime,
                                           const std::string& stamp) {
    // x is our own copy, and both refusals come before any edit, so the caller gets either a
    // complete new text or nothing.
    auto read = ReadTags(x);
    if (!read || read->empty() || read->front().Name != "xbel") return std::nullopt;
    std::vector<Tag>& tags = *read;

    // Edits are made from the end of the text backwards, so that the places
    // found before stay right.
    const Tag& root = tags.front();
    // The value tags.size() stands for "not found".
    size_t bookmark = tags.size();
    for (size_t k = 1; k < tags.size(); ++k) {
        const Tag& t = tags[k];
        // Looks at direct children of the root only, so bookmarks inside folders are passed over.
        // Close tags share the depth and have no attributes to compare.
        if (t.Depth != 1 || t.Name != "bookmark" || t.Type == Tag::Close) continue;
        auto href = Attribute(x.substr(t.Begin, t.End - t.Begin), "href");
        // Programs differ in what they escape: "%7E" and "~" name the same file. Comparing the
        // decoded forms keeps a second bookmark from being added for it.
        if (href && (*href == uri || PercentDecoded(*href) == PercentDecoded(uri))) {
            bookmark = k;
            break;
        }
    }

    if (bookmark == tags.size()) {
        if (root.Type == Tag::Empty) {
            std::string open = x.substr(root.Begin, root.End - root.Begin);
            open.erase(open.size() - 2, 1);   // "/>" becomes ">"
            x.replace(root.Begin, root.End - root.Begin, open + "\n" + NewBookmark(uri, mime, stamp) + "</xbel>");
        } else {
            // With a single root in a well-formed text the last tag is the root's close, so the
            // new bookmark goes to the end of the list.
            const Tag& close = tags.back();
            x.insert(close.Begin, NewBookmark(uri, mime, stamp));
        }
    } else {
        const Tag& start = tags[bookmark];
        // The bookmark's inside, and in it the parts of ours.
        size_t last = bookmark;
        // Everything inside the bookmark is deeper, so the first close tag at depth 1 is its own.
        // For an empty bookmark last stays equal to bookmark, the search below runs over nothing,
        // and only the bare case further down applies.
        if (start.Type == Tag::Open)
            while (++last < tags.size() && !(tags[last].Depth == 1 && tags[last].Type == Tag::Close)) {}
        std::optional<size_t> ours, applicationsEnd, metadataEnd;
        for (size_t k = bookmark + 1; k < last; ++k) {
            const Tag& t = tags[k];
            std::string text = x.substr(t.Begin, t.End - t.Begin);
            if (t.Name == "bookmark:application" && t.Type != Tag::Close && Attribute(text, "name") == kApplicationName)
                ours = k;
            if (t.Name == "bookmark:applications" && t.Type == Tag::Close) applicationsEnd = k;
            if (t.Name == "metadata" && t.Type == Tag::Close) metadataEnd = k;
        }
        // Uses the innermost part that exists: our own entry is updated, else one is added to the
        // applications list, else a list to the metadata, else a whole info block to the bookmark.
        if (ours) {
            const Tag& t = tags[*ours];
            std::string text = x.substr(t.Begin, t.End - t.Begin);
            // A missing or unreadable count reads as 0 and a negative one is raised to 0, so "7"
            // becomes "8" while "-3" becomes "1".
            long count = std::strtol(Attribute(text, "count").value_or("0").c_str(), nullptr, 10);
            std::string edited = WithAttribute(WithAttribute(text, "modified", stamp), "count",
                                               std::to_string(std::max(0L, count) + 1));
            x.replace(t.Begin, t.End - t.Begin, edited);
        } else if (applicationsEnd) {
            // Goes in front of the close tag, behind the indentation already there: two more
            // blanks suit the new entry, and the line break and blanks after it indent the close
            // tag again. The next two cases do the same one and two levels out.
            x.insert(tags[*applicationsEnd].Begin, "  " + ApplicationTag(stamp, 1) + "\n        ");
        } else if (metadataEnd) {
            x.insert(tags[*metadataEnd].Begin, "  " + ApplicationsBlock(stamp) + "\n      ");
        } else if (start.Type == Tag::Open) {
            x.insert(tags[last].Begin, "  <info>\n      <metadata owner=\"http://freedesktop.org\">\n        <mime:mime-type type=\"" +
                                           XmlEscaped(mime) + "\"/>\n        " + ApplicationsBlock(stamp) +
                                           "\n      </metadata>\n    </info>\n  ");
        }
        // The start tag is changed after the bookmark's inside because it lies ahead of it; its
        // offsets still hold, whereas changing it first would have shifted the others.
        if (start.Type == Tag::Empty) {
            // A bare bookmark: ours replaces it, keeping when it was added.
            std::string text = x.substr(start.Begin, start.End - start.Begin);
            std::string added = Attribute(text, "added").value_or(stamp);
            std::string fresh = NewBookmark(uri, mime, stamp);
            // With '>' at position p, the first piece is positions 2 to p, the start tag without
            // its indentation, and the second is everything behind it. The bare tag's own
            // indentation and line break remain in the file, which is why the trailing ones are
            // dropped next.
            fresh = WithAttribute(fresh.substr(2, fresh.find('>') - 1), "added", added) + fresh.substr(fresh.find('>') + 1);
            while (!fresh.empty() && fresh.back() == '\n') fresh.pop_back();
            x.replace(start.Begin, start.End - start.Begin, fresh);
        } else {
            std::string text = x.substr(start.Begin, start.End - start.Begin);
            x.replace(start.Begin, start.End - start.Begin,
                      WithAttribute(WithAttribute(text, "modified", stamp), "visited", stamp));
        }
    }

    // The elements added use the two namespaces: declare them when the root
    // does not (it is at the front, before every edit above).
    size_t rootEnd = x.find('>', tags.front().Begin) + 1;
    std::string rootTag = x.substr(tags.front().Begin, rootEnd - tags.front().Begin);
    std::string declared = rootTag;
    // A declaration the file already has is kept whatever its value; only a missing one is added.
    if (!AttributeSpan(declared, "xmlns:bookmark")) declared = WithAttribute(declared, "xmlns:bookmark", kBookmarkNs);
    if (!AttributeSpan(declared, "xmlns:mime")) declared = WithAttribute(declared, "xmlns:mime", kMimeNs);
    if (declared != rootTag) x.replace(tags.front().Begin, rootTag.size(), declared);
    return x;
}

}  // namespace

// Removing the path first moves a picture opened again to the front without a duplicate, and costs
// no other entry its place: "b" added to a, b, c gives b, a, c. Only a new path on a full list
// drops the oldest.
std::vector<std::string> WithRecentFile(std::vector<std::string> list, const std::string& path) {
    list = WithoutRecentFile(std::move(list), path);
    list.insert(list.begin(), path);
    if (list.size() > kRecentFilesKept) list.resize(kRecentFilesKept);
    return list;
}

// Compares the exact text, so a path must be spelled the same way each time; an absent one leaves
// the list unchanged.
std::vector<std::string> WithoutRecentFile(std::vector<std::string> list, const std::string& path) {
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    return list;
}

std::string FileUri(const std::string& absolutePath) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Unsigned, because a negative char would index outside kHex for bytes of 128 and above.
    for (unsigned char c : absolutePath) {
        if (IsUnreserved(c) || c == '/') {
            uri += char(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// One blank can separate the entries because FileUri escapes any blank or line break within a
// path, so the setting stays a single line.
std::string RecentFilesSetting(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& path : list) {
        if (!text.empty()) text += ' ';
        text += FileUri(path);
    }
    return text;
}

std::vector<std::string> RecentFilesFromSetting(const std::string& text) {
    std::vector<std::string> list;
    std::istringstream words(text);
    std::string word;
    while (words >> word && list.size() < kRecentFilesKept) {
        // Words that aren't local file URIs are skipped, the rest still count. Eight characters
        // are compared but seven removed, so the third slash stays as the start of the absolute
        // path.
        if (word.compare(0, 8, "file:///") != 0) continue;
        std::string path = PercentDecoded(word.substr(7));
        // A decoded "%00" can't be part of a path, and of equal paths the first, most recent one
        // is kept.
        if (path.find('\0') == std::string::npos && std::find(list.begin(), list.end(), path) == list.end())
            list.push_back(path);
    }
    return list;
}

std::string RecentlyUsedPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as it would depend on the current directory, which
    // changes as files are opened.
    if (data && data[0] == '/') return std::string(data) + "/recently-used.xbel";
    const char* home = std::getenv("HOME");
    // Without a home directory there is no place for the file, and the result is empty.
    if (!home || !home[0]) return std::string();
    return std::string(home) + "/.local/share/recently-used.xbel";
}

// Reads the whole file, edits it in memory through EditedBookmarks and writes it back in one
// piece. Both early failures return before the output is created, leaving the file as it was.
XbelOutcome RecordInRecentlyUsed(const std::string& xbelPath, const std::string& absolutePath,
                                 const std::string& mimeType, std::time_t now) {
    std::string text;
    std::error_code ec;
    bool exists = std::filesystem::exists(xbelPath, ec);
    if (exists) {
        std::ifstream in(xbelPath, std::ios::binary);
        // A file that exists but can't be read must not be treated as a new one, or the other
        // programs' entries would be replaced by an empty list.
        if (!in) return XbelOutcome::Failed;
        std::ostringstream all;
        all << in.rdbuf();
        // An existing file of no bytes has no root element, so it ends as Malformed instead of
        // being filled in.
        text = all.str();
    } else {
        // A new file starts as an empty list with both namespaces declared and then takes the same
        // path as an existing one.
        text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"\n      xmlns:bookmark=\"") +
               kBookmarkNs + "\"\n      xmlns:mime=\"" + kMimeNs + "\"\n>\n</xbel>\n";
        std::filesystem::create_directories(std::filesystem::path(xbelPath).parent_path(), ec);
    }
    std::string mime = mimeType.empty() ? "application/octet-stream" : mimeType;
    auto edited = EditedBookmarks(text, FileUri(absolutePath), mime, Timestamp(now));
    if (!edited) return XbelOutcome::Malformed;
    SafeOutputFile out;
    // The chain stops at the first failure, so Commit is reached only after the full text was
    // accepted.
    if (!out.Create(xbelPath) || !out.Write(edited->data(), edited->size()) || !out.Commit()) return XbelOutcome::Failed;
    return XbelOutcome::Written;
}
