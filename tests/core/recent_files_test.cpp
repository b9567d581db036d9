// The recent-files list and the desktop's recently-used.xbel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/recent_files.h"
#include "support/viewer_fixture.h"

using namespace orvik_test;

namespace {

// Reads in binary, so comparisons see the bytes as they are on disk. A file that cannot be opened
// gives an empty string.
std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search resumes one character after each hit, so overlapping matches count as well: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(RecentFiles, NewestFirstOnceAndAtMostTen) {
    std::vector<std::string> list;
    // Files 0 to 11 go in, each to the front. With ten kept, 0 and 1 have dropped out and 2 is the
    // oldest one left.
    for (int i = 0; i < 12; ++i) list = WithRecentFile(list, "/p/" + std::to_string(i) + ".jpg");
    ASSERT_EQ(list.size(), kRecentFilesKept);
    EXPECT_EQ(list.front(), "/p/11.jpg");
    EXPECT_EQ(list.back(), "/p/2.jpg");
    list = WithRecentFile(list, "/p/5.jpg");   // opened again: moves to the top
    EXPECT_EQ(list.front(), "/p/5.jpg");
    EXPECT_EQ(std::count(list.begin(), list.end(), "/p/5.jpg"), 1);
    EXPECT_EQ(list.size(), kRecentFilesKept);
    list = WithoutRecentFile(list, "/p/5.jpg");
    EXPECT_EQ(std::count(list.begin(), list.end(), "/p/5.jpg"), 0);
}

TEST(RecentFiles, TheSettingKeepsEveryByteOfANameInOrder) {
    // These names hold the bytes that could spoil a one-line list: a blank, an ampersand, a byte
    // that is not valid UTF-8, a line break and a percent sign.
    std::vector<std::string> list = {"/a b/c&d.jpg", "/caf\xe9.png", "/line\nbreak.gif", "/100%.tga"};
    std::string text = RecentFilesSetting(list);
    // The profile file is read line by line, so a line break inside the value would cut the list
    // short.
    EXPECT_EQ(text.find_first_of("\n\r"), std::string::npos);
    EXPECT_EQ(RecentFilesFromSetting(text), list);
    // Slashes stay as they are; the blank becomes %20 and the single byte E9 becomes %E9, with no
    // conversion to UTF-8.
    EXPECT_EQ(FileUri("/a b/caf\xe9.jpg"), "file:///a%20b/caf%E9.jpg");
    // Anything but file URIs, and repeats, are dropped.
    EXPECT_EQ(RecentFilesFromSetting("junk file:///x.jpg http://h/y.jpg file:///x.jpg"),
              std::vector<std::string>{"/x.jpg"});
}

// A bookmark file as other programs leave it: one text file and one picture. @OURS@ marks the
// place in the picture's application list where a case can put an entry of our own.
const char* const kOthers = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///home/u/notes.txt" added="2026-01-01T10:00:00.000000Z" modified="2026-01-01T10:00:00.000000Z" visited="2026-01-01T10:00:00.000000Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:applications>
          <bookmark:application name="gedit" exec="&apos;gedit %u&apos;" modified="2026-01-01T10:00:00.000000Z" count="3"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
  <bookmark href="file:///pics/a%20b.jpg" added="2026-02-02T10:00:00.000000Z" modified="2026-02-02T10:00:00.000000Z" visited="2026-02-02T10:00:00.000000Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="image/jpeg"/>
        <bookmark:applications>
          <bookmark:application name="Image Viewer" exec="&apos;eog %u&apos;" modified="2026-02-02T10:00:00.000000Z" count="1"/>
          @OURS@
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

// The 6 is the length of @OURS@. An empty argument leaves the picture with the other viewer's
// entry alone.
std::string Others(const std::string& ours) {
    std::string s = kOthers;
    s.replace(s.find("@OURS@"), 6, ours);
    return s;
}

// The time is passed in, so the stamps are predictable: 1799000000 is 18:13:20 UTC on that day,
// and the second write 60 seconds later still falls on it.
constexpr std::time_t kNow = 1799000000;   // 2027-01-03T...
const char* const kStamp = "2027-01-03T";

TEST(RecentlyUsedXbel, AddsOrUpdatesOursAndKeepsTheRest) {
    // The starting file has two bookmarks, so a new picture makes three, while "/pics/a b.jpg" is
    // already listed and leaves two. An entry of ours with count 4 must come out with 5. In the
    // malformed cases the last two fields are not read.
    struct Case {
        const char* Name;
        std::string Before;      // empty: no file
        const char* Picture;
        XbelOutcome Outcome;
        size_t Bookmarks;        // after
        const char* OursCount;   // our application entry's count after
    } cases[] = {
        {"no file yet", "", "/pics/new one.png", XbelOutcome::Written, 1, "count=\"1\""},
        {"another picture added beside the others", Others(""), "/pics/c.png", XbelOutcome::Written, 3, "count=\"1\""},
        {"a picture other viewers opened gets our entry", Others(""), "/pics/a b.jpg", XbelOutcome::Written, 2,
         "count=\"1\""},
        {"our entry counted up", Others(R"(<bookmark:application name="Orvik" exec="orvik %u" modified="2026-02-02T10:00:00.000000Z" count="4"/>)"),
         "/pics/a b.jpg", XbelOutcome::Written, 2, "count=\"5\""},
        {"truncated file", Others("").substr(0, 900), "/pics/c.png", XbelOutcome::Malformed, 0, nullptr},
        {"two roots", Others("") + "<xbel/>", "/pics/c.png", XbelOutcome::Malformed, 0, nullptr},
        {"crossed tags", "<xbel><bookmark href=\"file:///x\"></xbel></bookmark>", "/x", XbelOutcome::Malformed, 0, nullptr},
        {"not a bookmark file", "<html></html>", "/pics/c.png", XbelOutcome::Malformed, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto dir = MakeTempDir("xbel");
        // The share folder is made below only for cases that start with a file; in the first case
        // the recorder has to create the folder as well.
        auto file = dir / "share" / "recently-used.xbel";
        if (!c.Before.empty()) {
            std::filesystem::create_directories(file.parent_path());
            WriteText(file, c.Before);
        }
        EXPECT_EQ(RecordInRecentlyUsed(file.string(), c.Picture, "image/png", kNow), c.Outcome);
        std::string after = Slurp(file);
        // A file that cannot be parsed may still hold other programs' entries, so it must not be
        // rewritten, and the checks on our bookmark do not apply.
        if (c.Outcome == XbelOutcome::Malformed) {
            EXPECT_EQ(after, c.Before);   // left byte for byte
            continue;
        }
        EXPECT_EQ(Count(after, "<bookmark href="), c.Bookmarks);
        std::string uri = FileUri(c.Picture);
        // The closing quote is part of the search, so a longer address that merely begins the same
        // way is not taken for this one.
        size_t ours = after.find("<bookmark href=\"" + uri + "\"");
        ASSERT_NE(ours, std::string::npos) << after;
        // The checks on mine see only the text of this one bookmark, so stamps in another
        // picture's bookmark cannot satisfy them.
        size_t end = after.find("</bookmark>", ours);
        std::string mine = after.substr(ours, end - ours);
        EXPECT_NE(mine.find(std::string("modified=\"") + kStamp), std::string::npos) << mine;
        EXPECT_NE(mine.find(std::string("visited=\"") + kStamp), std::string::npos) << mine;
        EXPECT_NE(mine.find("added=\""), std::string::npos);
        EXPECT_EQ(Count(mine, "name=\"Orvik\""), 1u) << mine;
        EXPECT_NE(mine.find("exec=\"orvik %u\""), std::string::npos);
        EXPECT_NE(mine.find(c.OursCount), std::string::npos) << mine;
        EXPECT_NE(mine.find("<mime:mime-type type="), std::string::npos);
        // Without this declaration the bookmark: prefix in the entries would be undefined and the
        // file would not be well-formed for a reader that knows namespaces.
        EXPECT_NE(after.find("xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\""),
                  std::string::npos);
        if (!c.Before.empty()) {
            // The other programs' lines are all still there as written.
            for (const char* kept : {"file:///home/u/notes.txt", "name=\"gedit\" exec=\"&apos;gedit %u&apos;\"",
                                     "name=\"Image Viewer\"", "<mime:mime-type type=\"text/plain\"/>",
                                     "added=\"2026-02-02T10:00:00.000000Z\""})
                EXPECT_NE(after.find(kept), std::string::npos) << kept;
        }
        // Written again: still one bookmark for the picture, counted up.
        EXPECT_EQ(RecordInRecentlyUsed(file.string(), c.Picture, "image/png", kNow + 60), XbelOutcome::Written);
        std::string again = Slurp(file);
        // The second write has to find the bookmark by its address and update it; adding another
        // would make this 2 and raise the total below.
        EXPECT_EQ(Count(again, "<bookmark href=\"" + uri + "\""), 1u);
        EXPECT_EQ(Count(again, "<bookmark href="), c.Bookmarks);
        // No temporary is left beside the file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST(RecentlyUsedXbel, WhereItLives) {
    const char* data = std::getenv("XDG_DATA_HOME");
    // The text is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    std::string kept = data ? data : "";
    setenv("XDG_DATA_HOME", "/d", 1);
    EXPECT_EQ(RecentlyUsedPath(), "/d/recently-used.xbel");
    setenv("XDG_DATA_HOME", "relative", 1);   // ignored, as the base directory rules say
    // Gives HOME a value if it has none, since the expected path below is built from it.
    setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/h", 1);
    EXPECT_EQ(RecentlyUsedPath(), std::string(std::getenv("HOME")) + "/.local/share/recently-used.xbel");
    // The environment belongs to the whole process, so later tests would see the change. A
    // variable that was unset is unset again, not left empty.
    if (data) setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

}  // namespace
