// The picture in its true colours: what Paint has drawn of it into the
// window's surface is turned from the picture's profile (sRGB when it has
// none) to the display's, in place. The picture itself keeps the file's
// pixels, so a save, an operation or the clipboard sees them unchanged;
// only what is shown is converted, and only the painted rectangle, so a
// photograph larger than the window costs no more than the window's pixels.
// A picture without a profile, or with an sRGB one, on a display without
// one costs nothing: no transform is looked up.
#include <algorithm>

#include "core/icc.h"
#include "platform/row_bands.h"
#include "platform/services.h"
#include "shell/viewer_window.h"

using namespace plat;

void TViewerWindow::ShowThroughProfile(TDC& dc, const Rect& drawn) {
    if (!UseColorProfiles || HasImage != 1) return;
    const std::vector<uint8_t> display = GetDisplayColourProfile();
    if (Metadata.IccProfile.empty() && display.empty()) return;
    std::shared_ptr<const IccTransform> t = TransformBetween(Metadata.IccProfile, display, PixelLayout::Bgrx);
    if (!t) return;
    Surface& s = dc.Target();
    const Rect& clip = dc.Clip();
    int32_t left = std::max({drawn.left, clip.left, 0}), right = std::min({drawn.right, clip.right, s.Width()});
    int32_t top = std::max({drawn.top, clip.top, 0}), bottom = std::min({drawn.bottom, clip.bottom, s.Height()});
    if (left >= right || top >= bottom) return;
    const size_t width = size_t(right - left);
    // lcms2 spends about as long on a pixel as a copy on sixteen times its
    // bytes, so the rows are banded by that weight: a window-sized rectangle
    // goes to every band there is, a small one stays on this thread.
    constexpr int64_t kTransformWeight = 16;
    ForRowBands(bottom - top, int64_t(width) * (bottom - top) * 4 * kTransformWeight, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            uint32_t* row = s.Row(int32_t(top + y)) + left;
            t->Apply(row, row, width);
        }
    });
}

void TViewerWindow::CMColorProfiles() {
    UseColorProfiles = !UseColorProfiles;
    InvalidateRect(nullptr, false);
}
