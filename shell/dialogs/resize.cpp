/*
 * Turns typed sides or a preset into one new size and hands it to the window on Ok. Typed text
 * goes through TakeBox and presets through Preset; both end in SetNewSize, the one place that
 * applies the proportions, stores NewWidth and NewHeight and rewrites the boxes. The boxes'
 * modified flags are the shared state: they tell SetNewSize which side leads and tell Ok whether
 * typed text is still waiting to be taken.
 */
#include "shell/dialogs/resize.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/services.h"
#include "shell/dialogs/controls.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {

enum : int {
    kCurrentWidth = 140,
    kCurrentHeight = 141,
    kFitDesktop = 143,
    kSize640 = 144,
    kSize1024 = 145,
    kSize800 = 146,
    kSize1280 = 147,
    kWidthBox = 148,
    kHeightBox = 149,
    kPreserveAspect = 150,
};

// Each box takes at most four characters.
constexpr int kBoxChars = 4;

// x + 0.5 truncated toward zero. Sides are 32-bit here, as pictures are:
// the result is kept to 1 .. INT32_MAX, so a very thin picture never gets
// a side of nothing.
int32_t Nearest(double x) { return int32_t(std::clamp(std::trunc(x + 0.5), 1.0, double(INT32_MAX))); }

}  // namespace

TResize::TResize(TViewerWindow* parent)
    : TDialog(parent, "TResize"),
      window_(parent),
      currentWidth_(this, kCurrentWidth),
      currentHeight_(this, kCurrentHeight),
      widthBox_(this, kWidthBox, kBoxChars),
      heightBox_(this, kHeightBox, kBoxChars),
      preserveAspect_(this, kPreserveAspect),
      fitDesktop_(this, kFitDesktop),
      size640_(this, kSize640),
      size800_(this, kSize800),
      size1024_(this, kSize1024),
      size1280_(this, kSize1280) {
    OnControl(IDOK, [this](int code) {
        if (code == BN_CLICKED) Ok();
    });
    for (int id : {kWidthBox, kHeightBox})
        OnControl(id, [this, id](int code) {
            // Taking the text as the focus leaves lets the other box show its matching side before
            // the user goes on.
            if (code == EN_KILLFOCUS) TakeBox(id);
        });
    OnControl(kFitDesktop, [this](int) {
        Preset(kFitDesktop, GetSystemMetrics(SM_CXFULLSCREEN),
               GetSystemMetrics(SM_CYFULLSCREEN) - GetSystemMetrics(SM_CYMENU));
    });
    OnControl(kSize640, [this](int) { Preset(kSize640, 640, 480); });
    OnControl(kSize800, [this](int) { Preset(kSize800, 800, 600); });
    OnControl(kSize1024, [this](int) { Preset(kSize1024, 1024, 768); });
    OnControl(kSize1280, [this](int) { Preset(kSize1280, 1280, 1024); });
}

void TResize::SetupWindow() {
    if (!ControlsCreated(*this, {&currentWidth_, &currentHeight_, &widthBox_, &heightBox_, &preserveAspect_,
                                 &fitDesktop_, &size640_, &size800_, &size1024_, &size1280_}))
        return;
    NewWidth = window_->ImageWidth;
    NewHeight = window_->ImageHeight;
    currentWidth_.SetText(std::to_string(NewWidth));
    currentHeight_.SetText(std::to_string(NewHeight));
    preserveAspect_.Check();
    for (TRadioButton* b : {&fitDesktop_, &size640_, &size800_, &size1024_, &size1280_}) b->Uncheck();
    // Nothing has been typed yet, so the largest-fit case applies, and for the picture's own size
    // it gives that same size back.
    SetNewSize(NewWidth, NewHeight);
}

void TResize::SetNewSize(int32_t w, int32_t h) {
    // Setting the boxes' text below must not start a second adjustment, so a nested call returns
    // at once.
    if (InSetNewSize) return;
    InSetNewSize = 1;
    // Both picture sides must be above 0, as each serves as a divisor. Without the check mark, w
    // and h are taken as given.
    if (preserveAspect_.GetCheck() == BF_CHECKED && window_->ImageWidth > 0 && window_->ImageHeight > 0) {
        const double W = window_->ImageWidth, H = window_->ImageHeight;
        const bool widthEdited = widthBox_.IsModified(), heightEdited = heightBox_.IsModified();
        // The typed side leads: for an 800 x 600 picture, a width of 400 gives a height of 600 *
        // 400 / 800 = 300.
        if (widthEdited && !heightEdited) {
            h = Nearest(H * w / W);
        } else if (heightEdited && !widthEdited) {
            w = Nearest(W * h / H);
        } else {
            // The largest size of the picture's proportions within w x h.
            const int32_t w2 = Nearest(W * h / H), h2 = Nearest(H * w / W);
            // With a 1600 x 900 picture and 640 x 480 asked for, w2 is 853 and h2 is 360; 640 is
            // below 853, so the result is 640 x 360. A 600 x 800 picture gives w2 = 360 and h2 =
            // 853, so the height limits it to 360 x 480.
            if (w < w2) {
                h = h2;
            } else if (h < h2) {
                w = w2;
            } else {
                w = w2;
                h = h2;
            }
        }
    }
    NewWidth = w;
    NewHeight = h;
    widthBox_.SetText(std::to_string(w));
    heightBox_.SetText(std::to_string(h));
    // The flags must mean "typed since the last adjustment"; one left set would make the next
    // call, a preset for instance, follow that box alone.
    widthBox_.ClearModify();
    heightBox_.ClearModify();
    InSetNewSize = 0;
}

bool TResize::TakeBox(int id) {
    const bool width = id == kWidthBox;
    TEdit& box = width ? widthBox_ : heightBox_;
    TEdit& other = width ? heightBox_ : widthBox_;
    // A decimal number as the leading digits give it; anything else is 0.
    // Sides are 32-bit, so a picture wider than a 16-bit number can show
    // its own size here and keep it.
    const long long value = std::strtoll(box.GetText().c_str(), nullptr, 10);
    if (value >= 1) {
        // The value is capped while still 64 bits wide, so the cast cannot overflow.
        const int32_t side = int32_t(std::min<long long>(value, INT32_MAX));
        // Clearing the other box's flag makes this box the leading side in SetNewSize.
        other.ClearModify();
        SetNewSize(width ? side : NewWidth, width ? NewHeight : side);
        return true;
    }
    window_->ErrorBox(nullptr, "%s",
                      width ? "Use a positive number for new cols" : "Use a positive number for new rows");
    box.SetText(std::to_string(width ? window_->ImageWidth : window_->ImageHeight));
    return false;
}

void TResize::Preset(int id, int32_t width, int32_t height) {
    for (TRadioButton* b : {&fitDesktop_, &size640_, &size800_, &size1024_, &size1280_}) {
        if (b->Id == id) b->Check();
        else b->Uncheck();
    }
    SetNewSize(width, height);
}

void TResize::Ok() {
    // A box can still hold untaken text if Ok runs without a focus change. A refused number
    // returns here and leaves the dialog open.
    if (widthBox_.IsModified() && !TakeBox(kWidthBox)) return;
    if (heightBox_.IsModified() && !TakeBox(kHeightBox)) return;
    window_->ResizeWidth = NewWidth;
    window_->ResizeHeight = NewHeight;
    CloseWindow(IDOK);
}
