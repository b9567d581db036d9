// Makes the desktop's files (the menu entry, the software-centre file, the
// thumbnailer entry) from their templates at build time, with the lists of
// formats and MIME types filled in from the table of formats, so that what
// the desktop offers Orvik for is what its readers read.
//   orvik-desktop-files TEMPLATE OUTPUT
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "formats/registry.h"

namespace {

std::string Sentence(const std::vector<std::string>& names) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return list;
}

std::string Filled(std::string text) {
    std::string mimeTypes, mediaTypes, keywords;
    for (const std::string& t : ReadableMimeTypes()) {
        mimeTypes += t + ";";
        mediaTypes += "    <mediatype>" + t + "</mediatype>\n";
    }
    std::vector<std::string> written;
    for (const FormatRow& r : FormatTable()) {
        if (r.Write) written.push_back(r.Name);
        if (keywords.find(std::string(r.Name) + ";") == std::string::npos) keywords += std::string(r.Name) + ";";
    }
    const std::pair<const char*, std::string> fields[] = {
        {"@MIME_TYPES@", mimeTypes},
        {"@MEDIATYPES@", mediaTypes},
        {"@FORMATS@", ReadableFormatList()},
        {"@WRITTEN_FORMATS@", Sentence(written)},
        {"@KEYWORDS@", keywords},
    };
    for (const auto& [field, value] : fields)
        for (size_t at; (at = text.find(field)) != std::string::npos;) text.replace(at, std::strlen(field), value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvik-desktop-files TEMPLATE OUTPUT\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "orvik-desktop-files: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string filled = Filled(text.str());
    // A field left unfilled is a template this tool does not know yet.
    for (size_t at = filled.find('@'); at != std::string::npos; at = filled.find('@', at + 1)) {
        size_t end = filled.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", at + 1);
        if (end != std::string::npos && end > at + 1 && filled[end] == '@') {
            std::fprintf(stderr, "orvik-desktop-files: %s: unknown field %s\n", argv[1],
                         filled.substr(at, end - at + 1).c_str());
            return 1;
        }
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << filled;
    out.close();
    if (!out) {
        std::fprintf(stderr, "orvik-desktop-files: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
