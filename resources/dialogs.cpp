// Dialog templates, in dialog units (a quarter of the dialog font's average
// character width, an eighth of its height), and the program's icon.
//
// The option dialogs and the resize dialog keep the layout they were
// designed with, control for control. The adjustment dialogs, the about box
// and the input dialog are laid out here: a row per scroll bar (a letter, the
// bar, the number it shows), the buttons in one row at the bottom.
#include <cmath>
#include <algorithm>
#include <map>

#include "platform/dialog.h"
#include "platform/resources.h"

namespace plat {

// Builds the program's dialog templates and its icon in code and serves both by name. Small
// factory functions each make one control, one function per dialog lists its controls in order,
// and Templates gathers the results into a static map on first use, which the lookups at the end
// read. The icon takes a separate path: IconSample gives the colour at a point, DrawIcon averages
// samples into pixels, and LoadIconResource caches one image per size. Callers get pointers into
// these static tables, so they must not delete them.
const ControlTemplate* DialogTemplate::Find(int id) const {
    // The first match wins. Many labels, frames and group boxes share the id -1, so only an id
    // used once in a template identifies a control.
    for (const auto& c : Controls)
        if (c.Id == id) return &c;
    return nullptr;
}

namespace {

using K = ControlKind;

// One function per statement kind of a dialog script.
ControlTemplate Make(K kind, int id, const char* text, int x, int y, int cx, int cy) {
    // Sets only what every kind of control has. The flags (Right, Center, Group, Auto) keep their
    // defaults, and the wrappers below set them on the returned copy.
    ControlTemplate c;
    c.Kind = kind;
    c.Id = id;
    c.Text = text;
    c.X = x;
    c.Y = y;
    c.Cx = cx;
    c.Cy = cy;
    return c;
}
// An id of -1 marks text that is not looked up by id; labels whose number or text changes need an
// id of their own.
ControlTemplate LText(int id, const char* text, int x, int y, int cx, int cy) { return Make(K::Static, id, text, x, y, cx, cy); }
ControlTemplate RText(int id, const char* text, int x, int y, int cx, int cy) {
    ControlTemplate c = Make(K::Static, id, text, x, y, cx, cy);
    c.Right = true;
    return c;
}
ControlTemplate CText(int id, const char* text, int x, int y, int cx, int cy) {
    ControlTemplate c = Make(K::Static, id, text, x, y, cx, cy);
    c.Center = true;
    return c;
}
ControlTemplate GroupBox(int id, const char* text, int x, int y, int cx, int cy) {
    ControlTemplate c = Make(K::GroupBox, id, text, x, y, cx, cy);
    // Group is set on the box as well as on the first radio button, so where a box stands in a
    // control list matters, not only its coordinates.
    c.Group = true;
    return c;
}
ControlTemplate PushButton(int id, const char* text, int x, int y, int cx, int cy) { return Make(K::Button, id, text, x, y, cx, cy); }
ControlTemplate DefPushButton(int id, const char* text, int x, int y, int cx, int cy) { return Make(K::DefButton, id, text, x, y, cx, cy); }
ControlTemplate CheckBox(int id, const char* text, int x, int y, int cx, int cy) { return Make(K::CheckBox, id, text, x, y, cx, cy); }
ControlTemplate AutoCheckBox(int id, const char* text, int x, int y, int cx, int cy) {
    ControlTemplate c = Make(K::CheckBox, id, text, x, y, cx, cy);
    // Auto is set for one control only, the aspect ratio box in Resize. The check boxes made with
    // CheckBox keep the default.
    c.Auto = true;
    return c;
}
ControlTemplate RadioButton(int id, const char* text, int x, int y, int cx, int cy) { return Make(K::RadioButton, id, text, x, y, cx, cy); }
// The first radio button of a group.
ControlTemplate FirstRadioButton(int id, const char* text, int x, int y, int cx, int cy) {
    ControlTemplate c = Make(K::RadioButton, id, text, x, y, cx, cy);
    c.Group = true;
    return c;
}
ControlTemplate EditText(int id, int x, int y, int cx, int cy) { return Make(K::Edit, id, "", x, y, cx, cy); }
ControlTemplate ScrollBar(int id, int x, int y, int cx, int cy) { return Make(K::ScrollBarH, id, "", x, y, cx, cy); }
ControlTemplate BlackFrame(int x, int y, int cx, int cy) { return Make(K::Frame, -1, "", x, y, cx, cy); }
// For an icon the text is not a caption but a resource name, and it has to be one that
// LoadIconResource accepts.
ControlTemplate Icon(const char* name, int x, int y, int cx, int cy) { return Make(K::Icon, -1, name, x, y, cx, cy); }

DialogTemplate Dialog(const char* name, const char* caption, int x, int y, int cx, int cy,
                      std::vector<ControlTemplate> controls) {
    // Aggregate initialization: the values must stay in the order in which DialogTemplate declares
    // its fields. The list is taken by value, so callers that build a vector step by step move it
    // in.
    return DialogTemplate{name, caption, x, y, cx, cy, std::move(controls)};
}

DialogTemplate About() {
    // The only button has id 100, where the other templates use IDOK and IDCANCEL. The text
    // heights are multiples of 8 units, one line each: 16 leaves room for two lines and 24 for
    // three, so longer wording may need a taller box.
    return Dialog("TAbout", "About Orvik", 40, 30, 200, 110, {
        Icon("ORVIK_ICO", 10, 8, 16, 16),
        CText(-1, "Orvik 2.0", 30, 8, 160, 8),
        CText(-1, "Image viewer, converter and retoucher", 30, 18, 160, 8),
        CText(-1, "Orvik is freeware. Read the disclaimer in the help file before you use it.", 10, 34, 180, 16),
        CText(-1, "JPEG support: this software is based in part on the work of the Independent JPEG Group.",
              10, 54, 180, 24),
        DefPushButton(100, "&Click to Continue", 65, 88, 70, 14),
    });
}

// Three channel rows: a letter, the bar, the number it shows.
void ChannelRows(std::vector<ControlTemplate>& c, const char* const letters[3], const int bars[3], const int labels[3],
                 int top, int barX, int barWidth, int labelX) {
    // Rows are 16 units apart: with top 10 they start at 10, 26 and 42. The letter begins at 8 and
    // is barX - 10 wide, so it ends 2 units before the bar (barX 20: from 8 to 18). Callers choose
    // labelX to leave a gap after the bar and place their buttons below top + 41.
    for (int i = 0; i < 3; ++i) {
        int y = top + 16 * i;
        c.push_back(LText(-1, letters[i], 8, y, barX - 10, 8));
        c.push_back(ScrollBar(bars[i], barX, y, barWidth, 9));
        c.push_back(LText(labels[i], "0", labelX, y, 26, 8));
    }
}

DialogTemplate ColorBalance() {
    static const char* const rgb[3] = {"R", "G", "B"};
    // Position ties the arrays together: bar 101 and number 122 belong to "R", 102 and 123 to "G",
    // 103 and 124 to "B". Reordering one array alone would put a number beside the wrong bar.
    static const int bars[3] = {101, 102, 103}, labels[3] = {122, 123, 124};
    std::vector<ControlTemplate> c;
    ChannelRows(c, rgb, bars, labels, 10, 20, 110, 136);
    c.push_back(PushButton(166, "&Exec", 8, 62, 46, 14));
    c.push_back(DefPushButton(IDOK, "&OK", 62, 62, 46, 14));
    c.push_back(PushButton(IDCANCEL, "&Cancel", 116, 62, 46, 14));
    return Dialog("TColorBal", "Color Balance", 40, 40, 170, 84, std::move(c));
}

DialogTemplate ContrastEnhance() {
    // The single row is written out because "Level:" needs more width than the letter column of
    // ChannelRows. The gap after the bar is the same 6 units: the bar ends at 36 + 96 = 132 and
    // the number starts at 138.
    return Dialog("TContrastEnh", "Contrast Enhancement", 40, 40, 170, 62, {
        LText(-1, "Level:", 8, 12, 26, 8),
        ScrollBar(104, 36, 12, 96, 9),
        LText(105, "0", 138, 12, 26, 8),
        DefPushButton(IDOK, "&OK", 30, 40, 46, 14),
        PushButton(IDCANCEL, "&Cancel", 94, 40, 46, 14),
    });
}

DialogTemplate Gamma() {
    static const char* const rgb[3] = {"R", "G", "B"};
    static const int bars[3] = {158, 159, 160}, labels[3] = {161, 162, 163};
    std::vector<ControlTemplate> c;
    ChannelRows(c, rgb, bars, labels, 10, 20, 110, 136);
    // The third row starts at 42 and its bar ends at 51, so the check box at 58 and the buttons at
    // 78 clear the rows.
    c.push_back(CheckBox(164, "&Lock RGB", 8, 58, 60, 12));
    c.push_back(PushButton(165, "&Exec", 8, 78, 46, 14));
    c.push_back(DefPushButton(IDOK, "&OK", 62, 78, 46, 14));
    c.push_back(PushButton(IDCANCEL, "&Cancel", 116, 78, 46, 14));
    return Dialog("TGamma", "Gamma Correction", 40, 40, 170, 100, std::move(c));
}

DialogTemplate HsvAdjust() {
    static const char* const hsv[3] = {"H", "S", "V"};
    static const int bars[3] = {106, 107, 108}, labels[3] = {109, 110, 111};
    // The proportional boxes come first in the list, so the rows appended later follow them. The
    // group box ends at 4 + 24 = 28, hence the rows' top of 36. Note that Saturation is 121 and
    // Value is 120, the reverse of their order on screen.
    std::vector<ControlTemplate> c = {
        GroupBox(-1, "Proportional", 8, 4, 174, 24),
        CheckBox(121, "&Saturation", 16, 14, 64, 10),
        CheckBox(120, "&Value", 100, 14, 64, 10),
    };
    ChannelRows(c, hsv, bars, labels, 36, 20, 130, 156);
    c.push_back(PushButton(118, "&Exec", 8, 88, 40, 14));
    c.push_back(PushButton(119, "&Updt", 52, 88, 40, 14));
    c.push_back(DefPushButton(IDOK, "&OK", 96, 88, 40, 14));
    c.push_back(PushButton(IDCANCEL, "&Cancel", 140, 88, 42, 14));
    return Dialog("THSVAdj", "HSV Adjust", 40, 40, 190, 110, std::move(c));
}

DialogTemplate YCbCrAdjust() {
    static const char* const yuv[3] = {"Y", "Cb", "Cr"};
    static const int bars[3] = {167, 168, 169}, labels[3] = {170, 171, 172};
    std::vector<ControlTemplate> c;
    // The bars start at 22 instead of 20 so that the two-letter names get 12 units. At 128 wide
    // they still end at 150, as in the HSV dialog, and the numbers stay at 156.
    ChannelRows(c, yuv, bars, labels, 10, 22, 128, 156);
    c.push_back(PushButton(173, "&Exec", 8, 64, 40, 14));
    c.push_back(PushButton(174, "&Updt", 52, 64, 40, 14));
    c.push_back(DefPushButton(IDOK, "&OK", 96, 64, 40, 14));
    c.push_back(PushButton(IDCANCEL, "&Cancel", 140, 64, 42, 14));
    return Dialog("TYUVAdj", "YCbCr Adjust", 40, 40, 190, 86, std::move(c));
}

// The curve area (control 192) is 64 x 64 units at (9, 3), inside a black
// frame, with "0" at its lower left and "1" at its upper right.
DialogTemplate InteractiveRgb() {
    // Two independent radio sets live here, 188 to 190 for the order and 193 to 195 for the
    // channel, and each opens with FirstRadioButton. Control 192 is a static without text whose
    // rectangle marks out the curve area; the frame around it is one unit larger on every side.
    return Dialog("TIContrast", "Interactive RGB Control Panel", 30, 20, 129, 92, {
        BlackFrame(8, 2, 66, 66),
        LText(192, "", 9, 3, 64, 64),
        LText(-1, "0", 3, 62, 5, 8),
        LText(-1, "1", 74, 0, 4, 8),
        GroupBox(-1, "Order", 78, 0, 49, 40),
        FirstRadioButton(188, "&None", 81, 9, 44, 10),
        RadioButton(189, "&Increasing", 81, 19, 44, 10),
        RadioButton(190, "&Decreasing", 81, 29, 44, 10),
        GroupBox(-1, "", 78, 40, 49, 18),
        FirstRadioButton(193, "&R", 81, 46, 14, 10),
        RadioButton(194, "&G", 96, 46, 14, 10),
        RadioButton(195, "&B", 111, 46, 14, 10),
        CheckBox(196, "&Lock RGB", 80, 61, 47, 10),
        PushButton(197, "&Function...", 2, 76, 42, 13),
        PushButton(187, "&Exec", 46, 76, 25, 13),
        DefPushButton(IDOK, "&Ok", 73, 76, 25, 13),
        PushButton(IDCANCEL, "&Cancel", 100, 76, 27, 13),
    });
}

DialogTemplate JpegOptions() {
    // Bars and their numbers pair by id, but not in one fixed order: number 130 goes with bar 131,
    // number 132 with bar 133, while bar 153 goes with number 154. The quantization box is the
    // only group box with an id of its own (139), so it can be found by Find.
    return Dialog("TJpegOptions", "Jpeg Options", 6, 71, 289, 129, {
        GroupBox(-1, "Decompression", 7, 3, 138, 94),
        GroupBox(139, "8 bit Quantization", 16, 18, 81, 27),
        FirstRadioButton(125, "1-P&ass", 20, 30, 33, 12),
        RadioButton(126, "2-&Pass", 58, 30, 33, 12),
        CheckBox(127, "&Floyd-Steinberg Dithering", 14, 70, 92, 12),
        GroupBox(-1, "Compression", 148, 3, 132, 94),
        LText(-1, "Quality:", 153, 18, 26, 8),
        LText(-1, "Smooth:", 153, 30, 27, 8),
        CheckBox(128, "&Entropy Optimization", 154, 70, 80, 12),
        DefPushButton(IDOK, "&Ok", 8, 107, 56, 14),
        PushButton(129, "&Default Setup", 112, 107, 65, 14),
        PushButton(IDCANCEL, "&Cancel", 222, 107, 58, 14),
        LText(130, "95", 182, 18, 10, 8),
        ScrollBar(131, 202, 18, 70, 9),
        LText(132, "100", 181, 30, 16, 8),
        ScrollBar(133, 202, 30, 70, 9),
        CheckBox(151, "&Load GrayScale", 14, 82, 62, 12),
        CheckBox(152, "&Save GrayScale", 154, 82, 62, 12),
        ScrollBar(153, 63, 59, 73, 9),
        LText(-1, "NColors:", 15, 59, 27, 8),
        LText(154, "256", 45, 59, 16, 8),
        GroupBox(-1, "Sampling factors", 154, 45, 74, 24),
        FirstRadioButton(155, "&2h2v", 159, 55, 28, 12),
        RadioButton(156, "2h&1v", 196, 55, 28, 12),
    });
}

DialogTemplate Resize() {
    // The preset ids do not follow the sizes: 800 x 600 is 146 and 1024 x 768 is 145. Match each
    // id by name or value rather than by counting up from 143. 140 and 141 show the current size,
    // 148 and 149 take the new one.
    return Dialog("TResize", "Resize", 26, 23, 123, 129, {
        RText(140, "", 36, 12, 23, 10),
        CText(-1, "x", 61, 12, 9, 8),
        LText(141, "", 72, 12, 23, 10),
        EditText(148, 33, 80, 23, 12),
        EditText(149, 73, 80, 23, 12),
        AutoCheckBox(150, "&Preserve Aspect Ratio", 14, 94, 83, 12),
        CText(-1, "x", 60, 82, 9, 8),
        FirstRadioButton(143, "&Fit to desktop", 12, 38, 54, 12),
        RadioButton(144, "640 x &480", 12, 51, 46, 12),
        RadioButton(146, "800 x &600", 63, 51, 51, 12),
        RadioButton(145, "1024 x &768", 12, 64, 46, 12),
        RadioButton(147, "1280 x &1024", 63, 64, 51, 12),
        DefPushButton(IDOK, "&Ok", 5, 113, 40, 12),
        PushButton(IDCANCEL, "&Cancel", 79, 113, 40, 12),
        GroupBox(-1, "Current Dimensions", 4, 1, 115, 24),
        GroupBox(-1, "New Dimensions", 4, 27, 115, 81),
    });
}

DialogTemplate SlideshowOptions() {
    // The number in control 137 has 10 units, about two and a half average characters, so it suits
    // two digits; a longer delay would need a wider label and "seconds." moved right.
    return Dialog("TSlideShowOptions", "Slideshow Options", 104, 21, 101, 138, {
        CheckBox(134, "Cycle &Slideshow", 13, 10, 65, 12),
        GroupBox(-1, "Slide advancement", 12, 27, 75, 44),
        FirstRadioButton(135, "&Manual", 22, 40, 35, 12),
        RadioButton(136, "&Automatic", 22, 54, 42, 12),
        LText(-1, "Delay of:", 13, 79, 31, 8),
        LText(137, "60", 45, 79, 10, 8),
        LText(-1, "seconds.", 57, 79, 31, 8),
        ScrollBar(138, 13, 91, 76, 9),
        PushButton(IDOK, "&Ok", 13, 115, 28, 14),
        PushButton(IDCANCEL, "&Cancel", 60, 115, 28, 14),
    });
}

DialogTemplate PrinterOptions() {
    // Bar 176 belongs with number 179 (columns) and bar 177 with number 180 (rows). The numbers
    // end at 136 + 16 = 152, one unit before the percent signs.
    return Dialog("TPrinterOptions", "Printer Options", 24, 25, 168, 78, {
        GroupBox(-1, "Custom Shrink/Enlarge", 5, 4, 158, 49),
        CheckBox(175, "&Fit to Printer Page", 12, 60, 68, 12),
        DefPushButton(IDOK, "&Ok", 87, 60, 28, 14),
        PushButton(IDCANCEL, "&Cancel", 131, 60, 29, 14),
        ScrollBar(176, 31, 19, 102, 8),
        ScrollBar(177, 31, 36, 102, 8),
        LText(-1, "Cols", 10, 18, 16, 8),
        LText(-1, "Rows", 10, 35, 18, 8),
        LText(179, "999", 136, 19, 16, 12),
        LText(180, "999", 136, 36, 16, 12),
        LText(-1, "%", 153, 20, 8, 8),
        LText(-1, "%", 153, 36, 8, 8),
    });
}

DialogTemplate MemoryOptions() {
    // The second choice is listed after the group box that surrounds it, and the directory field
    // 183 sits inside that box.
    return Dialog("TMemoryOptions", "Memory Options", 20, 58, 135, 82, {
        DefPushButton(IDOK, "&Ok", 30, 64, 26, 14),
        PushButton(IDCANCEL, "&Cancel", 79, 64, 26, 14),
        FirstRadioButton(181, "Use only &Main memory", 8, 5, 87, 12),
        GroupBox(-1, "", 4, 22, 126, 37),
        RadioButton(182, "Use &Temporary files, in directory:", 8, 21, 120, 12),
        EditText(183, 9, 38, 116, 12),
    });
}

// The class library's single-line input dialog; TInputDialog sets its
// caption and prompt.
DialogTemplate Input() {
    // The name and the two control ids are shared constants, so the dialog code and this template
    // cannot drift apart. Caption and prompt start empty.
    return Dialog(kInputDialogResource, "", 30, 40, 232, 64, {
        LText(kInputPromptId, "", 8, 6, 216, 16),
        EditText(kInputEditId, 8, 24, 216, 12),
        DefPushButton(IDOK, "&OK", 58, 44, 50, 14),
        PushButton(IDCANCEL, "&Cancel", 124, 44, 50, 14),
    });
}

const std::map<std::string, DialogTemplate>& Templates() {
    // Built once, on the first lookup, and constant afterwards, so the addresses handed out stay
    // valid until the program ends.
    static const std::map<std::string, DialogTemplate> all = [] {
        std::map<std::string, DialogTemplate> t;
        // The loop variable is a copy because elements of an initializer list are const and could
        // not be moved from. The map entry copies the name as its key before it moves the
        // template. A second template with the same name would be dropped silently, since emplace
        // keeps the first.
        for (DialogTemplate d : {About(), ColorBalance(), ContrastEnhance(), Gamma(), HsvAdjust(), YCbCrAdjust(),
                                 InteractiveRgb(), JpegOptions(), Resize(), SlideshowOptions(), PrinterOptions(),
                                 MemoryOptions(), Input()})
            t.emplace(d.Name, std::move(d));
        return t;
    }();
    return all;
}

// ---- The icon ------------------------------------------------------------------
//
// "ORVIK_ICO": a small framed landscape (sky, sun, two hills), drawn on a
// grid of 32 x 32 units at any size, with four by four samples per pixel for
// smooth edges.

struct Rgba {
    // Channels run from 0 to 255, alpha included. The default is fully transparent, which serves
    // both as the result outside the frame and as the zero start of a sum; sums go beyond 255.
    double r = 0, g = 0, b = 0, a = 0;
};

// Takes 0xRRGGBB and makes it opaque: 0x2B3A4A becomes 43, 58, 74 with alpha 255.
Rgba Solid(uint32_t rgb) { return {double(rgb >> 16 & 255), double(rgb >> 8 & 255), double(rgb & 255), 255}; }

// Which side of the edge from a to b the point lies on.
double Side(double px, double py, double ax, double ay, double bx, double by) {
    // The cross product of the edge and the vector from a to the point: its sign tells the side,
    // and zero means the point is on the line.
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}
bool InTriangle(double px, double py, double ax, double ay, double bx, double by, double cx, double cy) {
    double d1 = Side(px, py, ax, ay, bx, by), d2 = Side(px, py, bx, by, cx, cy), d3 = Side(px, py, cx, cy, ax, ay);
    // Inside means that the three signs do not disagree, so corners may be given in either turning
    // order and points on an edge count as inside. For (21, 20) in the triangle (12, 27), (21,
    // 16), (30, 27) the values are 36, 36 and 126: inside.
    return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
}

// Signed distance to the picture's rounded frame (negative inside).
double FrameDistance(double px, double py) {
    // Centre, half width, half height and corner radius: the frame spans x from 1 to 31 and y from
    // 3 to 29 on the 32-unit grid.
    const double cx = 16, cy = 16, hx = 15, hy = 13, radius = 4;
    // Measures against a rectangle shrunk by the radius; subtracting the radius at the end rounds
    // the corners. At the centre qx is -11 and qy is -9, giving -9 - 4 = -13. At the square corner
    // (1, 3) both are 4, giving about 5.66 - 4 = 1.66, so that point is outside.
    double qx = std::fabs(px - cx) - (hx - radius), qy = std::fabs(py - cy) - (hy - radius);
    double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

Rgba IconSample(double x, double y) {
    // The tests run from front to back and the first hit wins, so their order is the stacking
    // order.
    double d = FrameDistance(x, y);
    if (d > 0) return {};
    // A border 1.5 units wide just inside the edge; being tested first, it covers whatever would
    // reach into it.
    if (d > -1.5) return Solid(0x2B3A4A);
    if (std::hypot(x - 22.5, y - 10) < 3.5) return Solid(0xFFD23F);
    // The pale cap lies within the back hill's triangle, so it has to be tested before that hill
    // or it would never show.
    if (InTriangle(x, y, 10.4, 16, 13, 12, 15.6, 16)) return Solid(0xF4F7FA);
    if (InTriangle(x, y, 12, 27, 21, 16, 30, 27)) return Solid(0x2E6E45);
    if (InTriangle(x, y, 3, 27, 13, 12, 23, 27)) return Solid(0x3F8F5A);
    if (y >= 25.5) return Solid(0x3A6B34);
    // The sky fades from top to bottom: t is 0 at y = 4 and 1 from y = 24 on. At y = 14 it is 0.5,
    // which gives red 171 and green 220.
    double t = std::clamp((y - 4) / 20, 0.0, 1.0);
    return {126 + t * (216 - 126), 200 + t * (240 - 200), 242 + t * (255 - 242), 255};
}

IconImage DrawIcon(int size) {
    IconImage icon;
    icon.Width = icon.Height = size;
    icon.Pixels.resize(size_t(size) * size_t(size));
    // Grid units per pixel: 2 at size 16, 1 at size 32, 0.5 at size 64. The shapes are defined on
    // the grid only, so no size needs its own drawing.
    const double unit = 32.0 / size;
    // Fewer samples where a pixel is a smaller part of an edge: the large
    // sizes cost no more to draw than the small ones.
    const int n = size <= 32 ? 4 : size <= 64 ? 2 : 1;
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            Rgba sum;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    // Samples sit at the centres of the n by n cells of a pixel: with n = 4 at
                    // 0.125, 0.375, 0.625 and 0.875 of its width.
                    Rgba s = IconSample((px + (sx + 0.5) / n) * unit, (py + (sy + 0.5) / n) * unit);
                    // Colours are weighted by alpha, so transparent samples add no black to the
                    // edge pixels.
                    sum.r += s.r * s.a / 255;
                    sum.g += s.g * s.a / 255;
                    sum.b += s.b * s.a / 255;
                    sum.a += s.a;
                }
            uint32_t a = uint32_t(std::lround(sum.a / (n * n)));
            auto channel = [&](double premultiplied) {
                // Divides the weighting out again, so the stored colour is not premultiplied. If 4
                // of 16 samples have red 43 and the rest are transparent, the sums are 172 and
                // 1020: alpha rounds to 64 and red comes back as 172 * 255 / 1020 = 43. A wholly
                // transparent pixel skips the division by zero.
                return sum.a > 0 ? uint32_t(std::clamp(std::lround(premultiplied * 255 / sum.a), 0L, 255L)) : 0u;
            };
            // Rows run from top to bottom without padding; each pixel is one 32-bit value with
            // alpha in the top byte, then red, green and blue.
            icon.Pixels[size_t(py) * size_t(size) + size_t(px)] =
                a << 24 | channel(sum.r) << 16 | channel(sum.g) << 8 | channel(sum.b);
        }
    return icon;
}

}  // namespace

const DialogTemplate* LoadDialogResource(const std::string& name) {
    // The match is exact, case included, and an unknown name gives null, which callers must check.
    auto it = Templates().find(name);
    return it == Templates().end() ? nullptr : &it->second;
}

std::vector<std::string> DialogResourceNames() {
    std::vector<std::string> names;
    // The names come out sorted, as the map keeps them, not in the order the templates are listed.
    for (const auto& [name, t] : Templates()) names.push_back(name);
    return names;
}

const IconImage* LoadIconResource(const std::string& name) { return LoadIconResource(name, 32); }

const IconImage* LoadIconResource(const std::string& name, int size) {
    if (name != "ORVIK_ICO") return nullptr;
    // Each size is drawn when first asked for (the program's start needs
    // only 32 x 32), once; the main thread asks.
    if (std::find(std::begin(kIconSizes), std::end(kIconSizes), size) == std::end(kIconSizes)) return nullptr;
    // Keyed by size alone, which is enough while one icon name is accepted; a second icon would
    // need the name in the key. Map entries do not move when others are added, so pointers
    // returned earlier stay valid. Access is not locked.
    static std::map<int, IconImage> drawn;
    auto it = drawn.find(size);
    if (it == drawn.end()) it = drawn.emplace(size, DrawIcon(size)).first;
    return &it->second;
}

}  // namespace plat
