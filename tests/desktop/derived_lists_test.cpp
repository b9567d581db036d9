// What the desktop and the documentation say Orvik reads and writes is the
// table of formats: the menu entry's, the software-centre file's and the
// thumbnailer entry's MIME types are made from it at build time, and the
// texts written by hand (the man pages, the README) name every format in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "formats/registry.h"
#include "support/viewer_fixture.h"

namespace {

// Compares texts read from disk with what the format registry returns at run time. Built reads
// files generated in the build directory and Source reads the hand-written ones in the source
// tree. The generated lists must match ReadableMimeTypes exactly, in order and separators, while
// the hand-written texts are only searched for each name within chosen passages.
std::string Source(const std::string& name) { return orvik_test::ReadText(std::string(ORVIK_SOURCE_DIR) + "/" + name); }
std::string Built(const std::string& name) { return orvik_test::ReadText(std::string(ORVIK_BUILD_DIR) + "/" + name); }

// The first line starting with the key and "=" wins, whatever group it is in, so a localised
// "Comment[de]=" is passed over. A missing key gives the same "" as an empty value.
std::string KeyOf(const std::string& entry, const std::string& key) {
    std::istringstream in(entry);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "";
}

// The separator also follows the last item: {"a", "b"} with ";" gives "a;b;".
std::string Joined(const std::vector<std::string>& items, const std::string& after) {
    std::string s;
    for (const std::string& i : items) s += i + after;
    return s;
}

std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    std::istringstream in(text ? text : "");
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// ".e" standing on its own: after a blank, and not the start of a longer one.
bool MentionsExtension(const std::string& text, const std::string& e) {
    // A rejected match only moves the search on. For "tif" in " .tiff .tif", the first match ends
    // at index 5, an "f", and the second ends the text, so the result is true.
    for (size_t at = 0; (at = text.find(" ." + e, at)) != std::string::npos; ++at) {
        size_t end = at + 2 + e.size();
        if (end >= text.size() || !std::isalnum(static_cast<unsigned char>(text[end]))) return true;
    }
    return false;
}

TEST(DerivedLists, TheDesktopFilesOfferEveryMimeTypeRead) {
    const std::vector<std::string> types = ReadableMimeTypes();
    // Spelled out by hand because both sides of the comparisons below come from the table and
    // would still agree if it lost a type.
    for (const char* t : {"image/jpeg", "image/png", "image/webp", "image/tiff", "image/heic", "image/heif",
                          "image/avif", "image/jxl", "image/x-tga", "image/bmp", "image/gif"})
        EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << t;
    EXPECT_EQ(KeyOf(Built("desktop/orvik.desktop"), "MimeType"), Joined(types, ";"));
    EXPECT_EQ(KeyOf(Built("desktop/orvik.thumbnailer"), "MimeType"), Joined(types, ";"));
    std::string metainfo = Built("desktop/org.orvik.orvik.metainfo.xml");
    std::string listed;
    for (size_t at = 0; (at = metainfo.find("<mediatype>", at)) != std::string::npos;) {
        // Steps over the 11 characters of the tag, which also keeps the next search from finding
        // it again.
        at += 11;
        listed += metainfo.substr(at, metainfo.find('<', at) - at) + ";";
    }
    EXPECT_EQ(listed, Joined(types, ";"));
    EXPECT_NE(KeyOf(Built("desktop/orvik.desktop"), "Comment").find(ReadableFormatList()), std::string::npos);
}

TEST(DerivedLists, TheTextsNameEveryFormat) {
    const std::string viewerPage = Source("man/orvik.1"), converterPage = Source("man/orvik-convert.1"),
                      readme = Source("README.md");
    const std::string install = readme.substr(readme.find("## Install"), readme.find("## Using") - readme.find("## Install"));
    // The anchor must match the page's source to the letter, line break included; otherwise find
    // gives npos and substr throws. Names beyond the 1200 characters do not count.
    const std::string info = converterPage.substr(converterPage.find(".B \\-\\-info\nLoad each"), 1200);
    const std::string extensions = converterPage.substr(converterPage.find("decides how it is written"), 1200);
    for (const FormatRow& r : FormatTable()) {
        SCOPED_TRACE(r.Name);
        EXPECT_NE(viewerPage.find(r.Name), std::string::npos) << "orvik.1";
        EXPECT_NE(install.find(r.Name), std::string::npos) << "README's Install";
        EXPECT_NE(info.find(r.Name), std::string::npos) << "orvik-convert.1, --info";
        // Extensions are required only of formats that can be written.
        if (!r.Write) continue;
        for (const std::string& e : Words(r.Extensions))
            EXPECT_TRUE(MentionsExtension(extensions, e)) << "orvik-convert.1 does not list ." << e;
    }
}

}  // namespace
