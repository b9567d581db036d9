// The display's colour profile, as colour-managed X programs publish it: the
// ICC profile in the root window's _ICC_PROFILE property (of the first
// screen; the profile a colour management daemon or `xcalib`-style tool set
// for it). Elsewhere than on X, or without the property, there is none and
// pictures are shown for sRGB.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <chrono>

#include "platform/qt/qt_internal.h"

// Xlib's macros (None, Bool, Status) would break Qt's headers: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace plat::qtb {

namespace {

// A profile larger than this is no display's.
constexpr long kLargestDisplayProfile = long(4) << 20;

// Qt's own connection: a second one would cost its set-up on the way to
// the first paint.
Display* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// The property as the server holds it now; empty without one.
std::vector<uint8_t> ReadRootProfile() {
    std::vector<uint8_t> icc;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return icc;
    Display* d = Connection();
    if (!d) return icc;
    Atom property = XInternAtom(d, "_ICC_PROFILE", True);
    if (property == 0) return icc;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), property, 0, kLargestDisplayProfile / 4, False, AnyPropertyType,
                           &type, &format, &items, &after, &data) == Success &&
        data && format == 8 && after == 0)
        icc.assign(data, data + items);
    if (data) XFree(data);
    return icc;
}

}  // namespace

// Every paint of a tagged picture asks; the server is asked again only
// after a while, so scrolling does not fetch a large profile again and
// again, and a profile set meanwhile is taken at the next paint after it.
std::vector<uint8_t> QtBackend::DisplayIccProfile() {
    using Clock = std::chrono::steady_clock;
    static std::vector<uint8_t> held;
    static Clock::time_point read{};
    static bool ever = false;
    const Clock::time_point now = Clock::now();
    if (!ever || now - read > std::chrono::seconds(2)) {
        held = ReadRootProfile();
        read = now;
        ever = true;
    }
    return held;
}

}  // namespace plat::qtb
