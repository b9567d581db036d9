// Plain types shared by the class library, the window-system services and
// everything above them. The numeric values of messages, commands, styles
// and flags are those of the 16-bit window system the program was designed
// for, because the rest of the program (and its tests) speak in them.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Rectangles are half-open, as the window system's: right and bottom are
// one past the last pixel.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Rect Intersect(const Rect& o) const;
    Rect Union(const Rect& o) const;
    Rect Offset(int32_t dx, int32_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool operator==(const Rect&) const = default;
};

// The device-independent bitmap header and colour-table entry, byte for
// byte as in a BMP file and on the clipboard.
#pragma pack(push, 1)
struct BITMAPINFOHEADER {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
struct RGBQUAD {
    uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
    bool operator==(const RGBQUAD&) const = default;
};
struct PALETTEENTRY {
    uint8_t peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
    bool operator==(const PALETTEENTRY&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);

// 0x00RRGGBB, as the window system's COLORREF but with red in the high byte
// so that it equals a pixel of a 32-bit surface.
using Color = uint32_t;
constexpr Color MakeColor(uint8_t r, uint8_t g, uint8_t b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b; }

// Window messages.
enum : uint32_t {
    WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014, WM_SYSCOLORCHANGE = 0x0015,
    WM_SETCURSOR = 0x0020, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
    WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_TIMER = 0x0113, WM_HSCROLL = 0x0114,
    WM_VSCROLL = 0x0115, WM_INITMENU = 0x0116, WM_INITMENUPOPUP = 0x0117,
    WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
    WM_MOUSEWHEEL = 0x020A, WM_MOUSEHWHEEL = 0x020E, WM_PIXELSCROLL = 0x020F,
    WM_DROPFILES = 0x0233, WM_QUERYNEWPALETTE = 0x030F, WM_PALETTEISCHANGING = 0x0310,
    WM_PALETTECHANGED = 0x0311, WM_USER = 0x0400,
};

// The wheel. WM_MOUSEWHEEL and WM_MOUSEHWHEEL carry the keys (MK_) in the
// low word of wParam and the turn in its high word, signed, WHEEL_DELTA per
// notch: positive is away from the user (up) for the vertical wheel and to
// the right for the horizontal one; a high-resolution wheel sends parts of
// a notch. lParam is the pointer in client coordinates. WM_PIXELSCROLL is
// the platform's own, for a touchpad or a wheel that measures in pixels:
// the keys in wParam, and in lParam the distance the view should move over
// the picture, x in the low and y in the high word, signed (positive is
// right and down).
constexpr int WHEEL_DELTA = 120;

// WM_SIZE size types.
enum : int { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
// WM_ACTIVATE states.
enum : int { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
// WM_SETCURSOR hit-test codes.
enum : int { HTCLIENT = 1 };
// Mouse key state in wParam of mouse messages.
enum : uint32_t { MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008 };

// Scroll-bar notifications (low word of wParam of WM_HSCROLL / WM_VSCROLL).
enum : int {
    SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8,
};
enum : int { SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3 };

// Message box styles and answers.
enum : uint32_t {
    MB_OK = 0x0000, MB_OKCANCEL = 0x0001, MB_YESNOCANCEL = 0x0003, MB_YESNO = 0x0004,
    MB_ICONHAND = 0x0010, MB_ICONQUESTION = 0x0020, MB_ICONEXCLAMATION = 0x0030,
    MB_ICONASTERISK = 0x0040, MB_TYPEMASK = 0x000F, MB_ICONMASK = 0x00F0,
    // Our own: "Save", "Don't save" and "Cancel", answered IDYES, IDNO and IDCANCEL.
    MB_SAVECHANGES = 0x0007,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Menu flags.
enum : uint32_t {
    MF_BYCOMMAND = 0x0000, MF_ENABLED = 0x0000, MF_UNCHECKED = 0x0000, MF_STRING = 0x0000,
    MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_CHECKED = 0x0008, MF_POPUP = 0x0010,
    MF_SEPARATOR = 0x0800, MF_BYPOSITION = 0x0400,
};

// SetWindowPos flags.
enum : uint32_t { SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOACTIVATE = 0x0010 };

// ShowWindow commands.
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOW = 5, SW_RESTORE = 9 };

// System metrics.
enum : int {
    SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
    SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CYMENU = 15, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17,
    SM_CXFRAME = 32, SM_CYFRAME = 33,
    SM_CXMINTRACK = 34, SM_CYMINTRACK = 35,
};

// Device capabilities.
enum : int { HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24, ASPECTX = 40, ASPECTY = 42, RASTERCAPS = 38, SIZEPALETTE = 104, NUMRESERVED = 106 };
enum : int { RC_PALETTE = 0x0100, RC_STRETCHDIB = 0x2000 };

// Raster operations for lines.
enum : int { R2_XORPEN = 7, R2_COPYPEN = 13, R2_NOT = 6 };

// DIB colour-table usage.
enum : int { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };

// System palette use.
enum : int { SYSPAL_ERROR = 0, SYSPAL_STATIC = 1, SYSPAL_NOSTATIC = 2 };

// System colour indexes (GetSysColor, SetSysColors).
enum : int {
    COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20,
};
constexpr int kSysColorCount = 21;

// Cursors.
enum class CursorId { Arrow, Wait, Cross };

// Virtual keys used by the accelerator table.
enum : int {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_ESCAPE = 0x1B,
    VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
    VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F11 = 0x7A,
    VK_SPACE = 0x20, VK_MEDIA_NEXT_TRACK = 0xB0, VK_MEDIA_PREV_TRACK = 0xB1,
};

// The class library's standard command ids.
enum : int { CM_EXIT = 24340 };

}  // namespace plat
