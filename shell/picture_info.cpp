// The picture-information window: what the picture is (size, format, the
// file's size, its colour profile) and what the camera said of it (make,
// model, date taken, exposure, focal length, where it was taken). The
// converter's `--info --verbose` prints the same lines.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/icc.h"
#include "formats/exif.h"
#include "formats/registry.h"
#include "shell/viewer_window.h"

namespace {

// Gives an empty string for an empty path, a failed stat or anything but a regular file, which
// makes the caller's add drop the line. The unit steps at 1024: 1536 bytes gives "1.5 KB (1536
// bytes)".
std::string FileSizeText(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const double bytes = double(st.st_size);
    char text[64];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%lld bytes", (long long)st.st_size);
    else if (bytes < 1024.0 * 1024)
        std::snprintf(text, sizeof text, "%.1f KB (%lld bytes)", bytes / 1024, (long long)st.st_size);
    else
        std::snprintf(text, sizeof text, "%.1f MB (%lld bytes)", bytes / (1024.0 * 1024), (long long)st.st_size);
    return text;
}

}  // namespace

// Builds label and value pairs in the order they are shown; without an image the list is empty.
std::vector<std::pair<std::string, std::string>> TViewerWindow::PictureInformation() const {
    std::vector<std::pair<std::string, std::string>> lines;
    if (!HasImage) return lines;
    // Drops a pair whose value is empty, so the calls below need no test of their own for a
    // missing fact.
    auto add = [&](const char* label, const std::string& value) {
        if (!value.empty()) lines.emplace_back(label, value);
    };
    add("Size", std::to_string(ImageWidth) + " x " + std::to_string(ImageHeight) + " pixels, " +
                    (HasColorTable ? std::to_string(NumColors) + " colours" : std::string("24-bit")));
    // Format and file size are left out together when there is no path or the two format fields
    // differ.
    const bool fromFile = !FilePath.empty() && FileFormat == OpenFormat;
    if (fromFile) {
        add("Format", FormatNameOfFile(OpenFormat, FilePath));
        add("File size", FileSizeText(FilePath));
    }
    // Says "none" outright, since an empty value would make add drop the line.
    add("Colour profile", Metadata.IccProfile.empty()
                              ? std::string("none")
                              : IccProfileName(Metadata.IccProfile) + " (" + std::to_string(Metadata.IccProfile.size()) +
                                    " bytes)");
    ExifFacts facts;
    if (ReadExifFacts(Metadata.Exif, facts)) {
        add("Make", facts.Make);
        add("Model", facts.Model);
        add("Date taken", facts.DateTaken);
        add("Exposure", facts.Exposure);
        add("Aperture", facts.Aperture);
        add("ISO", facts.Iso);
        add("Focal length", facts.FocalLength);
        add("GPS", facts.Gps);
    }
    // The size is tested here because "0 bytes" is not an empty text and add would let it through.
    if (!Metadata.Xmp.empty()) add("XMP", std::to_string(Metadata.Xmp.size()) + " bytes");
    if (!Metadata.Iptc.empty()) add("IPTC", std::to_string(Metadata.Iptc.size()) + " bytes");
    return lines;
}

void TViewerWindow::CMPictureInfo() {
    if (!HasImage) return;
    std::string text;
    for (const auto& [label, value] : PictureInformation()) text += label + ":\t" + value + "\n";
    // Takes off the newline after the last pair; pop_back on an empty string is undefined, hence
    // the test.
    if (!text.empty()) text.pop_back();
    plat::MessageBox(this, text, "Picture information", plat::MB_OK | plat::MB_ICONASTERISK);
}
