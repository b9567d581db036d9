// orvik-convert: the viewer's own readers, writers and options from the
// command line. It runs the same TViewerWindow on the headless backend and
// drives the same Open and Save As commands a user would, with the file
// dialogs answered from the command line, so a conversion here is exactly a
// conversion in the desktop program.
//
// What it leaves alone: the user's settings (its options come from
// --settings, read and never written, or from the defaults; it makes no file
// or folder of its own), and the current directory's meaning (INPUT, OUTPUT,
// --info files and --settings are taken against the directory it was started
// in, before the viewer's Open moves into the picture's folder). A
// terminating signal removes the temporary of a save under way and ends the
// program with 128 + the signal's number; the old target stays as it was.
//
// The drop batches run as the window runs them: --compress hands each file
// to the compress batch as a drop of its own, in as many processes as
// --jobs asks (each with a window of its own: the codecs and the window keep
// state of their own, one picture per process), and --contact-sheet drops
// all the files in Contact Sheet mode.
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "batch/compress.h"
#include "core/file_io.h"
#include "core/icc.h"
#include "core/paths.h"
#include "formats/frames.h"
#include "formats/registry.h"
#include "ops/color_maps.h"
#include "ops/contact_sheet.h"
#include "ops/curves.h"
#include "ops/expr/expression.h"
#include "platform/drop.h"
#include "platform/headless/headless.h"
#include "shell/viewer_window.h"

namespace {

// kDamaged: the reader reported an error yet gave a picture (the rows up to
// the damage, the rest background); it was printed or saved as asked, and
// the status says it is not the whole picture. --strict makes it kLoadFailed.
enum ExitStatus { kOk = 0, kUsageError = 1, kLoadFailed = 2, kSaveFailed = 3, kOperationFailed = 4, kDamaged = 5 };

const char* const kUsage =
    "Usage: orvik-convert [OPTIONS] INPUT OUTPUT\n"
    "       orvik-convert --info [--files-from LIST] FILE...\n"
    "       orvik-convert [OPTIONS] --compress [--jobs N] [--files-from LIST] FILE...\n"
    "       orvik-convert [OPTIONS] --contact-sheet OUTPUT FILE...\n"
    "       orvik-convert --thumbnail SIZE INPUT OUTPUT\n"
    "\n"
    "Loads INPUT as the viewer's Open does (the first bytes decide the reader),\n"
    "applies the Edit menu's operations given, in the order given, and saves\n"
    "OUTPUT as its Save as does (the extension decides the writer, --format\n"
    "serves when it has none; an extension no writer has is refused unless\n"
    "--format says what to write). INPUT - is standard input, OUTPUT - standard\n"
    "output (with --format). An option's value may follow it or be joined to it\n"
    "with = (--quality=90).\n"
    "\n"
    "--compress does what dropping the files on the viewer in Compress mode does:\n"
    "each FILE is written as a JPEG file beside it, its extension replaced by .jpg\n"
    "(a .jpg file is rewritten in place, safely), with the JPEG options. A file that\n"
    "fails is reported and skipped. --contact-sheet makes the contact sheet that\n"
    "dropping the files in Contact Sheet mode makes and saves it as OUTPUT.\n"
    "\n"
    "Options:\n";
// After the --format line, which the table of formats makes.
const char* const kUsageOptions =
    "  --8bit, --24bit           load true-colour pictures as 8-bit or keep 24 bits (default --24bit)\n"
    "  --quant 1|2               one- or two-pass colour quantization of JPEG 8-bit loads\n"
    "  --colors N                colours of that quantization (8 to 256)\n"
    "  --dither, --no-dither     Floyd-Steinberg dithering in that quantization\n"
    "  --gray-load               decode JPEG files as grayscale\n"
    "  --quality N               JPEG quality (20 to 95)\n"
    "  --smooth N                JPEG smoothing factor (0 to 100)\n"
    "  --sampling 2x2|2x1        JPEG chroma sampling\n"
    "  --optimize, --no-optimize optimized JPEG entropy tables\n"
    "  --gray-save               write JPEG files as grayscale\n"
    "  --write14, --no-write14   write 1- and 4-bit BMP files when the colours allow\n"
    "  --max-pixels N            refuse pictures of more than N million pixels (default 1000)\n"
    "  --png-level N             zlib level of PNG files written (0 to 9, default 6)\n"
    "  --webp-quality N|lossless WebP files lossy at quality N (1 to 100, default the JPEG quality) or lossless\n"
    "  --auto-orient             turn a camera's photo as it was held (its Exif orientation)\n"
    "  --to-srgb                 convert the colours from the file's profile to sRGB and write no profile\n"
    "  --settings FILE           first load every option from a profile file (orvik.ini format)\n"
    "  --yes                     answer Yes to every question (default No)\n"
    "  --strict                  a damaged picture (a reported error or question) counts as a failed load\n"
    "  --info                    print one line per file: FILE: FORMAT WIDTHxHEIGHT BITS-bit COLOURS,\n"
    "                            and for an animation \", N frames\" (\", looping\" or \", plays L times\"), for a\n"
    "                            multi-page file \", N pages\"; then \"profile: NAME\" when the file carries\n"
    "                            a colour profile\n"
    "  --files-from LIST         with --info or --compress, also the files named in LIST (- standard\n"
    "                            input), one a line, or separated by NUL bytes (find -print0)\n"
    "  --verbose                 with --info, also what the picture-information window shows, one\n"
    "                            \"  LABEL: VALUE\" line each (file size, colour profile, the camera's Exif)\n"
    "  --strip                   save without the camera's and editors' metadata (Exif, XMP, IPTC);\n"
    "                            by default it is carried to JPEG, PNG, WebP and TIFF files\n"
    "  --compress                compress each FILE to a JPEG file beside it\n"
    "  --jobs N                  with --compress, N files at once in N processes (default: one per core)\n"
    "  --contact-sheet OUTPUT    a contact sheet of the FILEs, saved as OUTPUT\n"
    "  --cell N                  contact sheet: the side of a thumbnail's cell (16 to 1024, default 160)\n"
    "  --frame N                 the Nth frame (from 1) of an animated GIF, WebP or PNG, composited\n"
    "                            on the animation's canvas over white, instead of its first image\n"
    "  --page N                  the Nth page (from 1) of a multi-page TIFF instead of the first\n"
    "  --thumbnail SIZE          a file manager's thumbnail: INPUT upright, shrunk to fit SIZE x SIZE\n"
    "                            (16 to 1024, never enlarged), written to OUTPUT as PNG\n"
    "  --columns N               contact sheet: thumbnails in a row (1 to 100, default 5)\n"
    "  --help, --version\n"
    "\n"
    "Operations, applied between loading and saving in command-line order:\n"
    "  --flip h|v                mirror left-right (h) or top-bottom (v)\n"
    "  --rotate cw|ccw           turn by 90 degrees clockwise or counter-clockwise\n"
    "  --crop X,Y,W,H            keep W x H pixels from X,Y (from the top left), clipped at the\n"
    "                            right and bottom edges as Crop clips a selection\n"
    "  --resize WxH              resize to W x H pixels (nearest neighbour, as Resize does)\n"
    "  --grayscale               GrayScale (its question answered Yes)\n"
    "  --negative                Negative (its question answered Yes)\n"
    "  --balance R,G,B           Color Balance, each -255 to 255\n"
    "  --contrast N              Contrast Enhance, -64 to 64\n"
    "  --gamma R[,G,B]           Gamma Correction, each -99 to 300 (gamma = 1 + N/100)\n"
    "  --hsv H,S,V               HSV Adjust, H -359 to 359, S and V -255 to 255; proportional\n"
    "                            saturation and value as the settings say (both on by default)\n"
    "  --ycbcr Y,Cb,Cr           YCbCr Adjust, each -255 to 255\n"
    "  --curve EXPR              Interactive RGB with Lock RGB: the curve of every channel\n"
    "                            filled from f(x) (\"&Function...\"), x and f(x) in [0..1]\n"
    "  --curve-r EXPR, --curve-g EXPR, --curve-b EXPR\n"
    "                            the same for one channel; the other two stay as they are\n"
    "The colour operations' numbers are their dialogs' scroll-bar positions, with the\n"
    "arithmetic those dialogs apply on OK. A curve has 256 samples, one per level, where\n"
    "the dialog has one per pixel of its curve area; an expression that does not compile,\n"
    "or fails at one of the samples, is a usage error with the evaluator's message.\n"
    "\n"
    "Pictures are written at their own size (the viewer's fit on load never applies);\n"
    "a camera's photo is turned as it was held only with --auto-orient.\n"
    "Messages the viewer would show go to standard error as \"CAPTION: TEXT\" (with\n"
    "--compress as \"FILE: CAPTION: TEXT\"); a question asked again and again is shown\n"
    "once, with how often it came.\n"
    "Exit status: 0 success, 1 usage error, 2 load failed (with --compress or\n"
    "--contact-sheet: any file failed or was damaged, the others done), 3 save failed,\n"
    "4 an operation failed (nothing is saved then), 5 the input is damaged: its reader\n"
    "reported an error, and what was saved (or printed by --info) is the part it could\n"
    "read (--strict refuses it with 2 instead); 130, 143 or 129 when SIGINT, SIGTERM or\n"
    "SIGHUP stopped it (a save under way leaves the old OUTPUT).\n";

class Messages;

// An Edit menu operation on the loaded picture, done through the window's
// own command; false when it did not happen (its message has been shown).
using Operation = std::function<bool(TViewerWindow&, Messages&)>;

struct Options {
    int16_t chosenFormat = FormatTable().front().Format;
    std::vector<std::function<void(TViewerWindow&)>> settings;   // applied in the order given
    std::vector<Operation> operations;                           // likewise
    std::string settingsFile;
    bool yes = false;
    bool strict = false;
    bool info = false;
    bool verbose = false;
    bool autoOrient = false;
    bool toSrgb = false;
    bool compress = false;
    int jobs = 0;   // with --compress; 0: one per core
    std::string contactSheet;
    bool formatGiven = false;             // --format said which writer
    int thumbnail = 0;                    // --thumbnail SIZE
    int frame = 0;                        // --frame N of an animation, from 1; 0: the still load
    int page = 0;                         // --page N of a multi-page file, from 1; 0: the first
    std::string filesFrom;                // --files-from: a list of names, "-" standard input
    std::vector<std::string> files;       // as given, for the --info lines
    std::vector<std::string> fullPaths;   // the same, absolute
};

// A row's --format names, the first the one the help shows.
std::vector<std::string> ConvertNames(const FormatRow& row) {
    std::vector<std::string> names;
    std::istringstream in(row.ConvertNames ? row.ConvertNames : "");
    for (std::string n; in >> n;) names.push_back(n);
    return names;
}

// The first --format name of every writable format, in format order:
// "jpeg, bmp, ... or tiff".
std::string FormatChoices(const char* between, const char* last) {
    std::vector<std::string> names;
    for (const FormatRow& r : FormatTable())
        if (r.Write) names.push_back(ConvertNames(r)[0]);
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : i + 1 == names.size() ? last : between) + names[i];
    return text;
}

int UsageError(const std::string& why) {
    std::fprintf(stderr,
                 "orvik-convert: %s\n"
                 "Usage: orvik-convert [OPTIONS] INPUT OUTPUT\n"
                 "       orvik-convert --info [--files-from LIST] FILE...\n"
                 "       orvik-convert [OPTIONS] --compress [--jobs N] [--files-from LIST] FILE...\n"
                 "       orvik-convert [OPTIONS] --contact-sheet OUTPUT FILE...\n"
                 "Try 'orvik-convert --help' for more.\n",
                 why.c_str());
    return kUsageError;
}

bool ParseInt(const std::string& text, int lo, int hi, int& out) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

// An option that sets one member to a fixed value.
using Setter = std::function<void(TViewerWindow&)>;
Setter Set(int16_t TViewerWindow::*member, int16_t value) {
    return [member, value](TViewerWindow& v) { v.*member = value; };
}

// Numbers separated by sep, each from lo up.
bool ParseList(const std::string& text, char sep, size_t count, int lo, std::vector<int32_t>& out) {
    out.clear();
    size_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t end = i + 1 < count ? text.find(sep, start) : text.size();
        if (end == std::string::npos) return false;
        int v;
        if (!ParseInt(text.substr(start, end - start), lo, INT32_MAX, v)) return false;
        out.push_back(v);
        start = end + 1;
    }
    return true;
}

Operation Through(std::function<void(TViewerWindow&)> command);
Operation Crop(int32_t x, int32_t y, int32_t w, int32_t h);
Operation Confirmed(void (TViewerWindow::*command)());
Operation Thumbnail(int32_t size);

// ---- The colour operations -----------------------------------------------------------
//
// One row per option: the numbers it takes (a comma-separated list, each
// with its range) and the window's command or preview it runs. A preview
// with no dialog open changes the picture in place, so the picture gets what
// the dialog gives it on OK.

struct Range {
    int lo, hi;
};

struct ColourRow {
    const char* name;
    const char* argument;        // as --help writes it; null: the option takes none
    std::vector<Range> ranges;   // one per number
    bool firstAlone;             // one number may stand for all (--gamma N)
    std::function<Operation(const std::vector<int>&)> make;
    // Rows that take an f(x) instead of numbers: the operation, or the
    // reason the expression is refused.
    std::function<Operation(const std::string&, std::string& refused)> makeFromFunction = nullptr;
};

Operation CurveThrough(const std::string& function, int channel, std::string& refused);

const std::vector<ColourRow>& ColourRows() {
    static const Range kOffset{-255, 255};
    using N = const std::vector<int>&;
    static const std::vector<ColourRow> rows = {
        {"--grayscale", nullptr, {}, false, [](N) { return Confirmed(&TViewerWindow::CMGrayScale); }},
        {"--negative", nullptr, {}, false, [](N) { return Confirmed(&TViewerWindow::CMNegative); }},
        {"--balance", "R,G,B", {kOffset, kOffset, kOffset}, false,
         [](N n) { return Through([=](TViewerWindow& v) { v.ColorBalance(int16_t(n[0]), int16_t(n[1]), int16_t(n[2])); }); }},
        {"--contrast", "N", {{-64, 64}}, false,
         [](N n) { return Through([=](TViewerWindow& v) { v.ContrastEnhance(int16_t(n[0])); }); }},
        // One number is the dialog with Lock RGB on, where the three bars
        // move together; three are the dialog with it off.
        {"--gamma", "R[,G,B]", {{-99, 300}, {-99, 300}, {-99, 300}}, true,
         [](N n) {
             return Through([=](TViewerWindow& v) {
                 const int16_t lock = v.LockRGBGamma;
                 const bool one = n.size() == 1;
                 v.LockRGBGamma = one ? 1 : 0;
                 v.GammaCorrect(int16_t(n[0]), int16_t(one ? n[0] : n[1]), int16_t(one ? n[0] : n[2]));
                 v.LockRGBGamma = lock;
             });
         }},
        {"--hsv", "H,S,V", {{-359, 359}, kOffset, kOffset}, false,
         [](N n) { return Through([=](TViewerWindow& v) { v.HSVAdjust(int16_t(n[0]), int16_t(n[1]), int16_t(n[2])); }); }},
        {"--ycbcr", "Y,Cb,Cr", {kOffset, kOffset, kOffset}, false,
         [](N n) { return Through([=](TViewerWindow& v) { v.YCbCrAdjust(int16_t(n[0]), int16_t(n[1]), int16_t(n[2])); }); }},
        // The curves dialog's "&Function...": -1 is Lock RGB on, one curve
        // for every channel.
        {"--curve", "EXPR", {}, false, nullptr,
         [](const std::string& f, std::string& refused) { return CurveThrough(f, -1, refused); }},
        {"--curve-r", "EXPR", {}, false, nullptr,
         [](const std::string& f, std::string& refused) { return CurveThrough(f, 0, refused); }},
        {"--curve-g", "EXPR", {}, false, nullptr,
         [](const std::string& f, std::string& refused) { return CurveThrough(f, 1, refused); }},
        {"--curve-b", "EXPR", {}, false, nullptr,
         [](const std::string& f, std::string& refused) { return CurveThrough(f, 2, refused); }},
    };
    return rows;
}

// "R,G,B" into numbers within the row's ranges; false when it does not fit.
bool ParseNumbers(const std::string& text, const ColourRow& row, std::vector<int>& out) {
    out.clear();
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        if (out.size() >= row.ranges.size()) return false;
        const Range& r = row.ranges[out.size()];
        int x;
        if (!ParseInt(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), r.lo, r.hi, x))
            return false;
        out.push_back(x);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out.size() == row.ranges.size() || (row.firstAlone && out.size() == 1);
}

std::string RangesText(const ColourRow& row) {
    auto text = [](const Range& r) { return std::to_string(r.lo) + " to " + std::to_string(r.hi); };
    const bool same = std::all_of(row.ranges.begin(), row.ranges.end(),
                                  [&](const Range& r) { return r.lo == row.ranges[0].lo && r.hi == row.ranges[0].hi; });
    if (same) return (row.ranges.size() > 1 ? "each " : "") + text(row.ranges[0]);
    std::string s;
    for (const Range& r : row.ranges) s += (s.empty() ? "" : ", ") + text(r);
    return s;
}

// Parses argv into opts; returns -1 to go on, or an exit status.
int ParseArguments(int argc, char** argv, Options& opts) {
    static const std::map<std::string, Setter> flags = {
        {"--8bit", Set(&TViewerWindow::Read8Bit, 1)},
        {"--24bit", Set(&TViewerWindow::Read8Bit, 0)},
        {"--dither", Set(&TViewerWindow::FloydStDithering, 1)},
        {"--no-dither", Set(&TViewerWindow::FloydStDithering, 0)},
        {"--gray-load", Set(&TViewerWindow::GrayScaleLoad, 1)},
        {"--optimize", Set(&TViewerWindow::OptimizeEntropy, 1)},
        {"--no-optimize", Set(&TViewerWindow::OptimizeEntropy, 0)},
        {"--gray-save", Set(&TViewerWindow::GrayScaleSave, 1)},
        {"--write14", Set(&TViewerWindow::Write14Bmps, 1)},
        {"--no-write14", Set(&TViewerWindow::Write14Bmps, 0)},
    };
    struct Numeric {
        int16_t TViewerWindow::*member;
        int lo, hi;
    };
    static const std::map<std::string, Numeric> numbers = {
        {"--colors", {&TViewerWindow::NColorsQuant, 8, 256}},
        {"--quality", {&TViewerWindow::JpegQuality, 20, 95}},
        {"--smooth", {&TViewerWindow::SmoothFactor, 0, 100}},
        {"--max-pixels", {&TViewerWindow::MaxMegapixels, 1, 32767}},
        {"--png-level", {&TViewerWindow::PngLevel, 0, 9}},
        {"--cell", {&TViewerWindow::ContactCellSize, 16, 1024}},
        {"--columns", {&TViewerWindow::ContactColumns, 1, 100}},
    };
    static const std::map<std::string, int16_t> formats = [] {
        std::map<std::string, int16_t> m;
        for (const FormatRow& r : FormatTable())
            for (const std::string& name : ConvertNames(r)) m[name] = r.Format;
        return m;
    }();

    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (endOfOptions || a.empty() || a[0] != '-' || a == "-") {
            opts.files.push_back(a);
            continue;
        }
        // "--quality=90" is "--quality 90", as GNU tools take it; an option
        // that takes no value refuses one given so.
        std::optional<std::string> attached;
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            attached = a.substr(a.find('=') + 1);
            a.resize(a.find('='));
        }
        auto value = [&](std::string& out) {
            if (attached) {
                out = *attached;
                attached.reset();
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (attached && (a == "--help" || a == "--version" || a == "--" || flags.count(a) ||
                         std::any_of(ColourRows().begin(), ColourRows().end(),
                                     [&](const ColourRow& r) { return a == r.name && !r.argument; }) ||
                         a == "--yes" || a == "--strict" || a == "--info" || a == "--auto-orient" ||
                         a == "--compress"))
            return UsageError(a + " takes no value");
        std::string v;
        if (a == "--") {
            endOfOptions = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::printf("  --format %s   format when OUTPUT's extension does not say (default %s)\n",
                        FormatChoices("|", "|").c_str(), ConvertNames(FormatTable().front())[0].c_str());
            std::fputs(kUsageOptions, stdout);
            return kOk;
        } else if (a == "--version") {
            std::puts("orvik-convert 2.0");
            return kOk;
        } else if (a == "--yes") {
            opts.yes = true;
        } else if (a == "--strict") {
            opts.strict = true;
        } else if (a == "--info") {
            opts.info = true;
        } else if (a == "--verbose") {
            opts.verbose = true;
        } else if (a == "--strip") {
            opts.settings.push_back(Set(&TViewerWindow::StripMetadata, 1));
        } else if (a == "--auto-orient") {
            opts.autoOrient = true;
        } else if (a == "--to-srgb") {
            opts.toSrgb = true;
        } else if (a == "--compress") {
            opts.compress = true;
        } else if (a == "--jobs") {
            if (!value(v) || !ParseInt(v, 1, 4096, opts.jobs)) return UsageError("--jobs needs a number from 1 to 4096");
        } else if (a == "--thumbnail") {
            int size;
            if (!value(v) || !ParseInt(v, kContactSmallestCell, kContactLargestCell, size))
                return UsageError("--thumbnail needs a size from " + std::to_string(kContactSmallestCell) + " to " +
                                  std::to_string(kContactLargestCell));
            opts.thumbnail = size;
        } else if (a == "--frame") {
            if (!value(v) || !ParseInt(v, 1, INT32_MAX, opts.frame)) return UsageError("--frame needs a frame number from 1");
        } else if (a == "--page") {
            if (!value(v) || !ParseInt(v, 1, INT32_MAX, opts.page)) return UsageError("--page needs a page number from 1");
        } else if (a == "--files-from") {
            if (!value(v) || v.empty()) return UsageError("--files-from needs a file of names, or - for standard input");
            opts.filesFrom = v;
        } else if (a == "--contact-sheet") {
            if (!value(v) || v.empty()) return UsageError("--contact-sheet needs an output file");
            opts.contactSheet = v;
        } else if (auto f = flags.find(a); f != flags.end()) {
            opts.settings.push_back(f->second);
        } else if (auto n = numbers.find(a); n != numbers.end()) {
            int x;
            if (!value(v) || !ParseInt(v, n->second.lo, n->second.hi, x))
                return UsageError(a + " needs a number from " + std::to_string(n->second.lo) + " to " +
                                  std::to_string(n->second.hi));
            opts.settings.push_back(Set(n->second.member, int16_t(x)));
        } else if (auto row = std::find_if(ColourRows().begin(), ColourRows().end(),
                                            [&](const ColourRow& r) { return a == r.name; });
                   row != ColourRows().end()) {
            if (row->makeFromFunction) {
                if (!value(v)) return UsageError(a + " needs " + row->argument + ", a function f(x) such as 1-x");
                std::string refused;
                Operation op = row->makeFromFunction(v, refused);
                if (!op) {
                    std::fprintf(stderr, "orvik-convert: %s %s: %s\n", a.c_str(), v.c_str(), refused.c_str());
                    return kUsageError;
                }
                opts.operations.push_back(std::move(op));
                continue;
            }
            std::vector<int> given;
            if (row->argument && (!value(v) || !ParseNumbers(v, *row, given)))
                return UsageError(a + " needs " + row->argument + " (" + RangesText(*row) + ")");
            opts.operations.push_back(row->make(given));
        } else if (a == "--quant") {
            if (!value(v) || (v != "1" && v != "2")) return UsageError("--quant needs 1 or 2");
            opts.settings.push_back(Set(&TViewerWindow::Quant2Pass, v == "2" ? 1 : 0));
        } else if (a == "--sampling") {
            if (!value(v) || (v != "2x2" && v != "2x1")) return UsageError("--sampling needs 2x2 or 2x1");
            opts.settings.push_back(Set(&TViewerWindow::SamplingFactors, v == "2x2" ? 155 : 156));
        } else if (a == "--format") {
            auto it = value(v) ? formats.find(v) : formats.end();
            if (it == formats.end()) return UsageError("--format needs " + FormatChoices(", ", " or "));
            opts.chosenFormat = it->second;
            opts.formatGiven = true;
        } else if (a == "--flip") {
            if (!value(v) || (v != "h" && v != "v")) return UsageError("--flip needs h or v");
            opts.operations.push_back(v == "h" ? Through([](TViewerWindow& w) { w.CMFlipHorizontal(); })
                                               : Through([](TViewerWindow& w) { w.CMFlipVertical(); }));
        } else if (a == "--rotate") {
            if (!value(v) || (v != "cw" && v != "ccw")) return UsageError("--rotate needs cw or ccw");
            const int16_t clockwise = v == "cw" ? 1 : 0;
            opts.operations.push_back(Through([clockwise](TViewerWindow& w) { w.RotateImage(clockwise); }));
        } else if (a == "--crop") {
            std::vector<int32_t> n;
            if (!value(v) || !ParseList(v, ',', 4, 0, n) || n[2] < 1 || n[3] < 1)
                return UsageError("--crop needs X,Y,W,H (X and Y from 0, W and H from 1)");
            opts.operations.push_back(Crop(n[0], n[1], n[2], n[3]));
        } else if (a == "--resize") {
            std::vector<int32_t> n;
            if (!value(v) || !ParseList(v, 'x', 2, 1, n)) return UsageError("--resize needs WxH (each from 1)");
            opts.operations.push_back(Through([w = n[0], h = n[1]](TViewerWindow& x) { x.ResizeImage(w, h); }));
        } else if (a == "--webp-quality") {
            int q = 0;
            if (value(v) && v == "lossless") {
                opts.settings.push_back(Set(&TViewerWindow::WebpLossless, 1));
            } else if (!v.empty() && ParseInt(v, 1, 100, q)) {
                opts.settings.push_back(Set(&TViewerWindow::WebpQuality, int16_t(q)));
                opts.settings.push_back(Set(&TViewerWindow::WebpLossless, 0));
            } else {
                return UsageError("--webp-quality needs a number from 1 to 100 or lossless");
            }
        } else if (a == "--settings") {
            if (!value(v)) return UsageError("--settings needs a file");
            opts.settingsFile = v;
        } else {
            return UsageError("unknown option " + a);
        }
    }
    const bool sheet = !opts.contactSheet.empty();
    if (int(opts.info) + int(opts.compress) + int(sheet) > 1)
        return UsageError("--info, --compress and --contact-sheet exclude each other");
    if (opts.jobs != 0 && !opts.compress) return UsageError("--jobs goes with --compress");
    if (opts.verbose && !opts.info) return UsageError("--verbose goes with --info");
    if (opts.info && !opts.operations.empty()) return UsageError("--info takes no operations");
    if ((opts.compress || sheet) && !opts.operations.empty())
        return UsageError("--compress and --contact-sheet take no operations");
    if (!opts.filesFrom.empty() && !opts.info && !opts.compress)
        return UsageError("--files-from goes with --info or --compress");
    if (opts.thumbnail) {
        if (opts.info || opts.compress || sheet || !opts.operations.empty())
            return UsageError("--thumbnail takes INPUT and OUTPUT alone");
        // The thumbnail specification's output is PNG, whatever its name; a
        // camera's photo stands as it was held, as in every file manager.
        opts.chosenFormat = FormatOfMimeType("image/png");
        opts.formatGiven = true;
        opts.autoOrient = true;
        opts.operations.push_back(Thumbnail(opts.thumbnail));
    }
    return -1;
}

// The names of a --files-from list: NUL-separated when the list holds a NUL
// (find -print0, xargs -0), else one a line; empty names are skipped.
bool ReadNameList(const std::string& from, std::vector<std::string>& names) {
    int fd = from == "-" ? 0 : open(AbsolutePath(from).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (fd != 0) close(fd);
            return false;
        }
        text.append(buf, size_t(n));
    }
    if (fd != 0) close(fd);
    const char sep = text.find('\0') != std::string::npos ? '\0' : '\n';
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// The files each way of working needs, once the list (if any) is read.
int CheckFiles(const Options& opts) {
    const bool sheet = !opts.contactSheet.empty();
    if (opts.info && opts.files.empty()) return UsageError("--info needs at least one file");
    if (opts.compress && opts.files.empty()) return UsageError("--compress needs at least one file");
    if (sheet && opts.files.empty()) return UsageError("--contact-sheet needs at least one file");
    if (!opts.info && !opts.compress && !sheet && opts.files.size() != 2) return UsageError("needs INPUT and OUTPUT");
    std::vector<std::string> pictures = opts.files;   // the files read
    if (!opts.info && !opts.compress && !sheet) pictures.resize(1);
    const bool stdinNamed = std::count(pictures.begin(), pictures.end(), "-") > 0;
    if (opts.compress && stdinNamed)
        return UsageError("--compress writes each file's JPEG file beside it; standard input (-) has no place");
    if (opts.filesFrom == "-" && stdinNamed)
        return UsageError("standard input is the list of names (--files-from -), not a picture");
    const std::string output = sheet ? opts.contactSheet : opts.info || opts.compress ? std::string() : opts.files[1];
    if (output == "-" && !opts.formatGiven)
        return UsageError("writing to standard output (-) needs --format " + FormatChoices("|", "|"));
    // A name that says a format no writer has ("out.avif") would be written
    // in the default format under a name that lies: refused, unless --format
    // says what to write.
    if (!output.empty() && output != "-" && !opts.formatGiven && !FileExtension(output).empty() &&
        FormatFromExtension(output, 0) == 0)
        return UsageError("no writer for " + FileExtension(output) + " files ('" + output + "'); --format " +
                          FormatChoices("|", "|") + " says what to write");
    return -1;
}

// A private folder for what passes through standard input or output: the
// readers and writers work on files (a reader reads the head first, then
// the file; a writer replaces its file whole), so "-" is a file named "-"
// here, which is also the name their messages give. Gone when done.
class Staging {
public:
    ~Staging() {
        if (dir_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // The file "-" in a new folder; empty when none could be made.
    std::string Make() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvik-convert-XXXXXX";
        if (!mkdtemp(pattern.data())) return std::string();
        dir_ = pattern;
        return dir_ + "/-";
    }

private:
    std::string dir_;
};

bool CopyFd(int from, int to) {
    char buf[65536];
    for (ssize_t n; (n = read(from, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(to, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
    return true;
}

// Standard input into the staged file "-".
bool StageStandardInput(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = CopyFd(0, fd);
    return close(fd) == 0 && ok;
}

// The staged output onto standard output.
bool SendToStandardOutput(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = CopyFd(fd, 1);
    close(fd);
    return ok;
}

// What the viewer would have shown, on standard error. Errors and warnings
// go out at once. A question is held until the command that asked it ends
// (or an error comes), then shown once with how often it came: a damaged
// file answered with --yes can ask the same thing at every block. Only so
// many different questions are kept; the rest are counted.
class Messages {
public:
    void Heard(const plat::PromptRecord& p) {
        if (p.Caption == errorCaption_ || p.Answer == plat::IDNO) ++failures_;
        if (p.Caption == errorCaption_ || (p.Style & plat::MB_TYPEMASK) != plat::MB_OK) ++complaints_;
        if ((p.Style & plat::MB_TYPEMASK) == plat::MB_OK) {
            Flush();
            std::fprintf(stderr, "%s%s: %s\n", prefix_.c_str(), p.Caption.c_str(), p.Text.c_str());
            return;
        }
        key_.assign(p.Caption).append(1, '\0').append(p.Text);
        if (auto seen = index_.find(key_); seen != index_.end()) {
            ++questions_[seen->second].Count;
        } else if (questions_.size() < kMostQuestions) {
            index_.emplace(key_, questions_.size());
            questions_.push_back({p.Caption, p.Text, 1});
        } else {
            ++otherQuestions_;
        }
    }
    void Flush() {
        for (const Question& q : questions_) {
            std::fprintf(stderr, "%s%s: %s\n", prefix_.c_str(), q.Caption.c_str(), q.Text.c_str());
            if (q.Count > 1) std::fprintf(stderr, "(asked %llu times)\n", q.Count);
        }
        if (otherQuestions_)
            std::fprintf(stderr, "(and %llu more questions of other kinds)\n", otherQuestions_);
        questions_.clear();
        index_.clear();
        otherQuestions_ = 0;
    }
    // Errors shown, and questions answered No (which stop a reader or
    // writer), so far.
    unsigned long long Failures() const { return failures_; }
    // Errors shown and questions asked, whatever the answer: during a load
    // each is a reader's word that the file is damaged (a JPEG's corrupt
    // data, a GIF's early end), even where going on kept the rest.
    unsigned long long Complaints() const { return complaints_; }
    // The messages from here on are about this file and say so, each line
    // in one write, so that processes working side by side neither mix
    // their lines nor lose which file a line is about.
    void AboutFile(const std::string& file) { prefix_ = file.empty() ? std::string() : file + ": "; }

private:
    static constexpr size_t kMostQuestions = 256;
    struct Question {
        std::string Caption, Text;
        unsigned long long Count;
    };
    std::string errorCaption_ = std::string(kProgramName) + " Error";
    std::vector<Question> questions_;   // in the order they first came
    std::unordered_map<std::string, size_t> index_;
    std::string key_;
    std::string prefix_;
    unsigned long long otherQuestions_ = 0;
    unsigned long long failures_ = 0;
    unsigned long long complaints_ = 0;
};

// Runs command on the picture and tells whether it went without a message.
Operation Through(std::function<void(TViewerWindow&)> command) {
    return [command](TViewerWindow& v, Messages& m) {
        auto before = m.Failures();
        command(v);
        m.Flush();
        return m.Failures() == before;
    };
}

// The curves dialog's mapping function on one channel (0 red, 1 green, 2
// blue) or, with Lock RGB, on all three (-1), then "&Exec" and OK. The curve
// is made here, before anything is loaded, so that an expression the dialog
// would refuse stops the command line at once; it has a sample per level,
// so the map is the curve itself.
Operation CurveThrough(const std::string& function, int channel, std::string& refused) {
    uint8_t curve[256];
    const CurveFill fill = CurveFromFunction(function, curve, 256);
    if (fill.status == kCurveNoEvaluator) {
        refused = "Not enough memory for this operation ...";
        return nullptr;
    }
    if (fill.status != ExprNoErrors) {
        refused = ExprMessage(fill.status);
        if (fill.compiled) refused += " (at x = " + std::to_string(fill.filled) + "/256)";
        return nullptr;
    }
    std::array<std::array<uint16_t, 256>, 3> maps;
    for (int c = 0; c < 3; ++c) {
        if (channel < 0 || c == channel) BuildCurveMap(curve, 256, maps[size_t(c)].data());
        else std::iota(maps[size_t(c)].begin(), maps[size_t(c)].end(), uint16_t(0));
    }
    return Through([maps](TViewerWindow& v) {
        std::copy(maps[0].begin(), maps[0].end(), RedMap);
        std::copy(maps[1].begin(), maps[1].end(), GreenMap);
        std::copy(maps[2].begin(), maps[2].end(), BlueMap);
        v.ApplyColorMaps();
    });
}

// A command that asks first, with its question answered Yes. The command
// line has asked already, so the question is not shown; what follows it is.
Operation Confirmed(void (TViewerWindow::*command)()) {
    return [command](TViewerWindow& v, Messages& m) {
        auto& backend = static_cast<plat::HeadlessBackend&>(plat::TheBackend());
        const auto heard = backend.OnAnswer;
        bool asked = false;
        backend.OnAnswer = [&](const plat::PromptRecord& p) {
            if (!asked && (p.Style & plat::MB_TYPEMASK) == plat::MB_YESNO) {
                asked = true;
                return;
            }
            heard(p);
        };
        backend.Answers.push_back(plat::IDYES);
        const bool ok = Through([command](TViewerWindow& w) { (w.*command)(); })(v, m);
        backend.Answers.clear();
        backend.OnAnswer = heard;
        return ok;
    };
}

// The picture shrunk to fit a size x size square, area-averaged as the
// contact sheet's thumbnails are, 24-bit; a smaller picture keeps its size.
Operation Thumbnail(int32_t size) {
    return [size](TViewerWindow& v, Messages&) {
        PixelBlock thumbnail;
        if (!MakeThumbnail(v.View(), size, thumbnail)) {
            v.ReportOutOfMemory();
            return false;
        }
        const int32_t w = thumbnail.Width, h = thumbnail.Height;
        v.SetColorTable(nullptr, 0);
        v.ImageHeader.biClrUsed = 0;
        v.TakeBlock(std::move(thumbnail));
        v.SetImageGeometry(w, h, 24);
        v.Metadata.Clear();
        return true;
    };
}

Operation Crop(int32_t x, int32_t y, int32_t w, int32_t h) {
    return [=](TViewerWindow& v, Messages& m) {
        if (x >= v.ImageWidth || y >= v.ImageHeight) {
            std::fprintf(stderr, "orvik-convert: --crop starts at %d,%d, outside the %dx%d picture\n", x, y,
                         v.ImageWidth, v.ImageHeight);
            return false;
        }
        // The selection Crop works on, its right and bottom edges clipped
        // by the command itself.
        v.HasSelection = 1;
        v.SelLeft = x;
        v.SelTop = y;
        v.SelRight = int32_t(std::min<int64_t>(int64_t(x) + w - 1, INT32_MAX));
        v.SelBottom = int32_t(std::min<int64_t>(int64_t(y) + h - 1, INT32_MAX));
        return Through([](TViewerWindow& window) { window.CMCrop(); })(v, m);
    };
}

// Load as Open does: the Open dialog is answered with the path and the
// filter last chosen. Loaded when this Open took the file, whatever picture
// an earlier one left.
bool OpenAsTheViewerDoes(TViewerWindow& v, plat::HeadlessBackend& b, Messages& m, const std::string& full,
                         int page = 0) {
    b.FileDialogScript = [full](plat::FileDialogRequest& r) {
        r.FileName = full;
        return true;
    };
    v.LastFilePath.clear();
    v.RequestedPage = page > 0 ? page - 1 : 0;
    v.CMFileOpen();
    v.RequestedPage = 0;
    m.Flush();
    return v.HasImage == 1 && v.LastFilePath == full;
}

// --frame N: the loaded picture replaced by the animation's Nth frame. A
// still file has one frame, its picture; any other N is an error.
bool TakeFrame(TViewerWindow& v, const std::string& given, const std::string& full, int frame) {
    if (frame <= 0) return true;
    std::unique_ptr<FrameSequence> frames = OpenFrameSequence(v.OpenFormat, full);
    const int count = frames ? frames->Count() : 1;
    if (frame > count) {
        std::fprintf(stderr, "orvik-convert: %s has no frame %d (it has %d)\n", given.c_str(), frame, count);
        return false;
    }
    if (!frames) return true;
    Frame f;
    std::string why;
    if (!frames->Decode(frame - 1, f, why)) {
        std::fprintf(stderr, "orvik-convert: frame %d of %s cannot be read (%s)\n", frame, given.c_str(), why.c_str());
        return false;
    }
    PutFrameInPlace(v, std::move(f));
    return true;
}

// What --info adds for a file of many frames or pages.
std::string FramesAndPages(TViewerWindow& v, const std::string& full) {
    std::string text;
    if (std::unique_ptr<FrameSequence> frames = OpenFrameSequence(v.OpenFormat, full)) {
        text = ", " + std::to_string(frames->Count()) + " frames";
        if (frames->Loops() == 0) text += ", looping";
        else if (frames->Loops() > 1) text += ", plays " + std::to_string(frames->Loops()) + " times";
    }
    if (v.PageCount > 1) text += ", " + std::to_string(v.PageCount) + " pages";
    return text;
}

bool SaveAsTheViewerDoes(TViewerWindow& v, plat::HeadlessBackend& b, Messages& m, const std::string& full,
                         int16_t chosen) {
    b.FileDialogScript = [full, chosen](plat::FileDialogRequest& r) {
        r.FileName = full;
        r.FilterIndex = chosen;
        return true;
    };
    auto before = m.Failures();
    v.SaveFormat = chosen;
    v.LastFilePath.clear();
    v.CMFileSaveAs();
    m.Flush();
    return v.LastFilePath == full && m.Failures() == before;
}

int PrintInfo(TViewerWindow& v, plat::HeadlessBackend& b, Messages& m, const Options& opts) {
    int status = kOk;
    for (size_t i = 0; i < opts.files.size(); ++i) {
        const std::string& full = opts.fullPaths[i];
        auto before = m.Complaints();
        bool loaded = OpenAsTheViewerDoes(v, b, m, full, opts.page) && TakeFrame(v, opts.files[i], full, opts.frame);
        if (!loaded || (opts.strict && m.Complaints() > before)) {
            status = kLoadFailed;
            continue;
        }
        if (m.Complaints() > before && status == kOk) status = kDamaged;
        std::string colours = v.HasColorTable ? std::to_string(v.NumColors) : "16777216";
        std::string profile = IccProfileName(v.Metadata.IccProfile);
        if (!profile.empty()) profile = " profile: " + profile;
        std::printf("%s: %s %dx%d %d-bit %s%s%s\n", opts.files[i].c_str(), FormatNameOfFile(v.OpenFormat, full).c_str(),
                    v.ImageWidth, v.ImageHeight, v.HasColorTable ? 8 : 24, colours.c_str(), FramesAndPages(v, full).c_str(),
                    profile.c_str());
        if (opts.verbose)
            for (const auto& [label, value] : v.PictureInformation()) std::printf("  %s: %s\n", label.c_str(), value.c_str());
    }
    return status;
}

int Convert(TViewerWindow& v, plat::HeadlessBackend& b, Messages& m, const Options& opts) {
    auto before = m.Complaints();
    if (!OpenAsTheViewerDoes(v, b, m, opts.fullPaths[0], opts.page)) return kLoadFailed;
    if (!TakeFrame(v, opts.files[0], opts.fullPaths[0], opts.frame)) return kLoadFailed;
    const bool damaged = m.Complaints() > before;
    if (opts.strict && damaged) return kLoadFailed;
    for (const Operation& op : opts.operations)
        if (!op(v, m)) return kOperationFailed;
    if (opts.toSrgb) ConvertPictureToSrgb(v);
    if (!SaveAsTheViewerDoes(v, b, m, opts.fullPaths[1], opts.chosenFormat)) return kSaveFailed;
    return damaged ? kDamaged : kOk;
}

// ---- The drop batches -----------------------------------------------------------

// Compresses the files whose turn this process takes from `next`, each as a
// drop of its own in Compress mode: the batch itself, so each file's JPEG
// file is the one the viewer writes, whichever process takes it and however
// many run. A file whose output would replace another of the list is
// refused as the batch refuses it.
int CompressShare(TViewerWindow& v, Messages& m, const std::vector<std::string>& files, std::atomic<size_t>& next) {
    const DroppedFiles dropped(files);
    v.DropMode = 1;
    int status = kOk;
    for (size_t i; (i = next.fetch_add(1)) < files.size();) {
        m.AboutFile(files[i]);
        auto before = m.Failures();
        if (long other = dropped.ReplacedBy(i); other >= 0) {
            v.ErrorBox(nullptr, "%s", ReplacesDroppedFileText(files[i], files[size_t(other)]).c_str());
        } else {
            plat::DropFiles one{{files[i]}};
            plat::SendMessage(&v, plat::WM_DROPFILES, uint64_t(reinterpret_cast<uintptr_t>(&one)), 0);
        }
        m.Flush();
        if (m.Failures() > before) status = kLoadFailed;
    }
    m.AboutFile("");
    return status;
}

int ContactSheet(TViewerWindow& v, plat::HeadlessBackend& b, Messages& m, const Options& opts) {
    plat::DropFiles drop{opts.fullPaths};
    const std::string output = AbsolutePath(opts.contactSheet);
    auto before = m.Failures();
    v.DropMode = 3;
    plat::SendMessage(&v, plat::WM_DROPFILES, uint64_t(reinterpret_cast<uintptr_t>(&drop)), 0);
    m.Flush();
    if (v.FilePath != "contact sheet") return kLoadFailed;   // nothing loaded
    const bool failures = m.Failures() > before;
    if (!SaveAsTheViewerDoes(v, b, m, output, opts.chosenFormat)) return kSaveFailed;
    return failures ? kLoadFailed : kOk;
}

using Task = std::function<int(TViewerWindow&, plat::HeadlessBackend&, Messages&)>;

// Runs task on a fresh window with the options: the headless backend, its
// messages on standard error, the settings in the order given.
int WithViewer(const Options& opts, const Task& task) {
    plat::HeadlessBackend& backend = plat::InstallHeadlessBackend();
    Messages messages;
    backend.KeepPrompts = false;
    backend.OnAnswer = [&messages](const plat::PromptRecord& p) { messages.Heard(p); };
    backend.DefaultAnswer = opts.yes ? plat::IDYES : plat::IDNO;

    TViewerApp app(kProgramName, "");
    app.ShowCommand = plat::SW_HIDE;   // nothing is painted for nobody
    app.InitInstance();
    TViewerWindow& viewer = *ViewerWindow();
    // Without --settings the defaults apply, and true-colour pictures stay 24-bit.
    if (opts.settingsFile.empty()) viewer.Read8Bit = 0;
    for (auto& set : opts.settings) set(viewer);
    // Fitting to the screen is a display option: a converter that shrank
    // pictures on its own would lose their pixels. Turning a photo upright
    // is asked for, as other converters have it, whatever the settings say.
    viewer.FitOnLoad = 0;
    viewer.AutoOrient = opts.autoOrient ? 1 : 0;
    // Each picture is loaded, changed and written once: nothing to undo,
    // and nobody to ask before the next one.
    viewer.UndoMemory = -1;
    viewer.AskToSave = 0;
    // Nor is any neighbour of the file ever shown: reading the folder's
    // next pictures ahead would cost every conversion their decodes.
    viewer.PreloadMemory = 0;

    int status = task(viewer, backend, messages);
    messages.Flush();
    std::fflush(stdout);
    return status;
}

// The processors this process may run on.
size_t UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return size_t(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// --compress with N jobs: N - 1 worker processes forked before any window
// exists, and this one, each with a window of its own, take the files one
// at a time from a counter they share.
int CompressInParallel(const Options& opts) {
    const std::vector<std::string>& files = opts.fullPaths;
    size_t jobs = opts.jobs > 0 ? size_t(opts.jobs) : UsableCores();
    jobs = std::max<size_t>(1, std::min(jobs, files.size()));

    void* shared = mmap(nullptr, sizeof(std::atomic<size_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        shared = nullptr;
        jobs = 1;
    }
    std::atomic<size_t> local{0};
    std::atomic<size_t>& next = shared ? *new (shared) std::atomic<size_t>(0) : local;
    const Task work = [&](TViewerWindow& v, plat::HeadlessBackend&, Messages& m) { return CompressShare(v, m, files, next); };

    std::fflush(nullptr);
    std::vector<pid_t> workers;
    const pid_t parent = getpid();
    for (size_t k = 1; k < jobs; ++k) {
        pid_t pid = fork();
        if (pid == 0) {
            // A worker ends with the process that started it: killed or
            // gone, it can no longer wait for the others or report them.
            // The SIGTERM removes the temporary of a file being written, so
            // its old target (and every source) stays as it was.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(kLoadFailed);   // gone before the line above
            int status = WithViewer(opts, work);
            std::fflush(nullptr);
            _exit(status);
        }
        // Without another process the others take its share.
        if (pid > 0) workers.push_back(pid);
    }
    int status = WithViewer(opts, work);
    for (pid_t pid : workers) {
        int ws = 0;
        while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
        }
        int s = kLoadFailed;
        if (WIFEXITED(ws)) {
            s = WEXITSTATUS(ws);
        } else if (WIFSIGNALED(ws)) {
            s = 128 + WTERMSIG(ws);
            std::fprintf(stderr, "orvik-convert: a worker process ended by signal %d; the file it worked on was not compressed\n",
                         WTERMSIG(ws));
        }
        status = std::max(status, s);
    }
    if (shared) munmap(shared, sizeof(std::atomic<size_t>));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options opts;
    int parsed = ParseArguments(argc, argv, opts);
    if (parsed >= 0) return parsed;
    if (!opts.filesFrom.empty() && !ReadNameList(opts.filesFrom, opts.files)) {
        std::fprintf(stderr, "orvik-convert: cannot read the list of names '%s'\n", opts.filesFrom.c_str());
        return kUsageError;
    }
    if (int checked = CheckFiles(opts); checked >= 0) return checked;
    // Against the directory we were started in, before anything moves it.
    // "-" is standard input, read once into a staged file; as OUTPUT it is
    // standard output, written from one once the save is whole.
    const bool sheet = !opts.contactSheet.empty();
    const bool toStdout = sheet ? opts.contactSheet == "-" : !opts.info && !opts.compress && opts.files[1] == "-";
    Staging input, output;
    std::string stdinCopy, stdoutCopy;
    for (size_t i = 0; i < opts.files.size(); ++i) {
        const std::string& f = opts.files[i];
        const bool isOutput = !opts.info && !opts.compress && !sheet && i == 1;
        if (f == "-" && !isOutput) {
            if (stdinCopy.empty()) {
                stdinCopy = input.Make();
                if (stdinCopy.empty() || !StageStandardInput(stdinCopy)) {
                    std::fprintf(stderr, "orvik-convert: cannot take the picture from standard input\n");
                    return kLoadFailed;
                }
            }
            opts.fullPaths.push_back(stdinCopy);
        } else if (f == "-") {
            stdoutCopy = output.Make();
            if (stdoutCopy.empty()) {
                std::fprintf(stderr, "orvik-convert: no room to make the picture for standard output\n");
                return kSaveFailed;
            }
            opts.fullPaths.push_back(stdoutCopy);
        } else {
            opts.fullPaths.push_back(AbsolutePath(f));
        }
    }
    if (sheet && toStdout) {
        stdoutCopy = output.Make();
        if (stdoutCopy.empty()) return kSaveFailed;
        opts.contactSheet = stdoutCopy;
    }
    std::string settings = AbsolutePath(opts.settingsFile);
    if (!settings.empty() && !InputFile().Open(settings)) {
        std::fprintf(stderr, "orvik-convert: cannot read settings file '%s'\n", opts.settingsFile.c_str());
        return kUsageError;
    }
    // The options live in memory only; the user's own file is never read
    // nor written.
    UseSettingsFileReadOnly(settings);
    InstallSignalCleanup(false);

    if (opts.compress) return CompressInParallel(opts);
    int status = WithViewer(opts, [&](TViewerWindow& v, plat::HeadlessBackend& b, Messages& m) {
        if (opts.info) return PrintInfo(v, b, m, opts);
        if (!opts.contactSheet.empty()) return ContactSheet(v, b, m, opts);
        return Convert(v, b, m, opts);
    });
    // Only a whole picture goes out: after a failed save nothing does.
    if (toStdout && (status == kOk || status == kDamaged) && !SendToStandardOutput(stdoutCopy)) {
        std::fprintf(stderr, "orvik-convert: cannot write to standard output\n");
        return kSaveFailed;
    }
    return status;
}
