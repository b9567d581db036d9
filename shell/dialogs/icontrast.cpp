/*
 * Lets the user draw a curve for each colour channel in an area of the dialog and turns the curves
 * into the red, green and blue maps. A mouse position becomes a sample index and a level, which
 * SetPoint stores in the selected curve before the chosen order reshapes it. The maps are built
 * from the curves only on Exec, just before the window applies them. SetupWindow has to come
 * first, since it fetches the area, its drawing context and the curves that the other methods work
 * on.
 */
#include "shell/dialogs/icontrast.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ops/color_maps.h"
#include "ops/curves.h"
#include "ops/expr/expression.h"
#include "shell/dialogs/controls.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {
enum : int {
    kExec = 187, kNone = 188, kIncreasing = 189, kDecreasing = 190,
    kRed = 193, kGreen = 194, kBlue = 195, kLock = 196, kFunction = 197,
};
// The mapping function's edit buffer: 255 characters and the end.
constexpr int kFunctionBuffer = 256;

// In channel order, the same as the curves in curves_, so that one index serves both in BuildMaps.
uint16_t* const kMaps[3] = {RedMap, GreenMap, BlueMap};
}  // namespace

TIContrast::TIContrast(TViewerWindow* parent)
    : TDialog(parent, "TIContrast"),
      window_(parent),
      none_(this, kNone),
      increasing_(this, kIncreasing),
      decreasing_(this, kDecreasing),
      red_(this, kRed),
      green_(this, kGreen),
      blue_(this, kBlue),
      lock_(this, kLock) {
    OnMessage(WM_LBUTTONDOWN, [this](uint64_t, int64_t) -> int64_t {
        const Point p = AreaCursor();
        if (!Inside(p)) {
            drawing_ = 0;
            return 0;
        }
        // The capture keeps the moves and the button's release coming here when the pointer leaves
        // the dialog during a stroke.
        SetCapture();
        drawing_ = 1;
        // Sets the last drawn place afresh, so the first move of this stroke is not joined to the
        // end of the one before.
        SetPointAt(p);
        Redraw();
        return 0;
    });
    OnMessage(WM_MOUSEMOVE, [this](uint64_t, int64_t) -> int64_t {
        if (!drawing_) return 0;
        const Point p = AreaCursor();
        if (Inside(p)) {
            DrawTo(p);
            Redraw();
        } else {
            // Leaving the area ends the stroke: coming back with the button still down draws
            // nothing until the next press.
            ReleaseCapture();
            drawing_ = 0;
        }
        return 0;
    });
    OnMessage(WM_LBUTTONUP, [this](uint64_t, int64_t) -> int64_t {
        drawing_ = 0;
        ReleaseCapture();
        return 0;
    });
    OnMessage(WM_PAINT, [this](uint64_t, int64_t) -> int64_t {
        Redraw();
        return 0;
    });
    OnControl(kNone, [this](int) { OrderNone(); });
    OnControl(kIncreasing, [this](int) { OrderIncreasing(); });
    OnControl(kDecreasing, [this](int) { OrderDecreasing(); });
    OnControl(kRed, [this](int) { SelectChannel(0, RedMap); });
    OnControl(kGreen, [this](int) { SelectChannel(1, GreenMap); });
    OnControl(kBlue, [this](int) { SelectChannel(2, BlueMap); });
    OnControl(kLock, [this](int) { ToggleLock(); });
    OnControl(kFunction, [this](int) { MappingFunction(); });
    OnControl(kExec, [this](int) {
        BuildMaps();
        window_->ApplyColorMaps();
    });
    OnControl(IDOK, [this](int) { Finish(1); });
    OnControl(IDCANCEL, [this](int) { Finish(0); });
}

// A dialog that ended without Finish (closed by its owner) still gives its
// brush back; the kept context goes with it.
TIContrast::~TIContrast() {
    if (dc_) dc_->SelectBrush(oldBrush_);
}

void TIContrast::SetupWindow() {
    if (!ControlsCreated(*this, {&none_, &increasing_, &decreasing_, &red_, &green_, &blue_, &lock_})) return;
    area_ = Control(kArea);
    if (!area_) {
        window_->ReportOutOfMemory();
        CloseWindow(IDCANCEL);
        return;
    }
    none_.Uncheck();
    increasing_.Check();
    decreasing_.Uncheck();
    red_.Check();
    green_.Uncheck();
    blue_.Uncheck();
    lock_.Check();
    dc_ = area_->GetDC();
    // The size must be known before InitCurves, which takes the number of samples from the width.
    areaRect_ = area_->ClientRect();
    width_ = areaRect_.Width();
    height_ = areaRect_.Height();
    whiteBrush_ = Brush{MakeColor(255, 255, 255), false};
    oldBrush_ = dc_->SelectBrush(whiteBrush_);
    drawing_ = 0;
    InitCurves();
    function_.clear();
    std::fill(std::begin(orders_), std::end(orders_), int16_t(CurveOrderIncreasing));
    // Either the area has no width or the allocation failed. The brush is already selected by now,
    // so the way out is Finish, which puts the old one back, and not CloseWindow as above.
    if (!curves_) {
        window_->ReportOutOfMemory();
        Finish(0);
    }
}

void TIContrast::Finish(int16_t result) {
    if (dc_) {
        // Resetting dc_ after this keeps the destructor from restoring the brush a second time.
        dc_->SelectBrush(oldBrush_);
        dc_.reset();
    }
    CloseWindow(result ? IDOK : IDCANCEL);
}

// ---- Coordinates ------------------------------------------------------------------

void TIContrast::PixelToCurve(Point p, int32_t& index, int32_t& level) const {
    // The product is taken in 64 bits so that it cannot overflow, and an empty area gives 0
    // instead of a division by zero. Levels grow upwards while y grows downwards: with a height of
    // 128, y = 127 gives level 0 and y = 0 gives 127 * 256 / 128 = 254.
    index = width_ > 0 ? int32_t((int64_t(p.x) * samples_) / width_) : 0;
    level = height_ > 0 ? int32_t((int64_t(height_ - 1 - p.y) * 256) / height_) : 0;
}

Point TIContrast::CurveToPixel(int32_t index, int32_t level) const {
    const int32_t x = samples_ > 0 ? int32_t((int64_t(index) * width_) / samples_) : 0;
    // The way back from PixelToCurve: with a height of 128, level 254 gives 127 - 127 = 0, the top
    // row.
    const int32_t y = (height_ - 1) - int32_t((int64_t(level) * height_) / 256);
    return {x, y};
}

Point TIContrast::AreaCursor() const { return area_ ? area_->FromDialog(CursorPos()) : Point{-1, -1}; }

// ---- Drawing ------------------------------------------------------------------------

void TIContrast::Redraw() {
    if (!area_ || !dc_) return;
    // The area is erased and painted at once, before the axes and the curve go on top; painting it
    // later would wipe them out.
    area_->InvalidateRect(true);
    area_->UpdateWindow();
    DrawAxes();
    DrawCurve();
    dc_->Flush();
}

void TIContrast::DrawAxes() {
    if (!dc_) return;
    dc_->MoveTo(0, height_ >> 1);
    dc_->LineTo(width_, height_ >> 1);
    dc_->MoveTo(width_ >> 1, 0);
    dc_->LineTo(width_ >> 1, height_);
}

void TIContrast::DrawCurve() {
    if (!dc_ || !currentCurve_ || samples_ < 1) return;
    const Point first = CurveToPixel(0, currentCurve_[0]);
    dc_->MoveTo(first.x, first.y);
    for (int32_t i = 1; i < samples_; ++i) {
        const Point p = CurveToPixel(i, currentCurve_[i]);
        dc_->LineTo(p.x, p.y);
    }
}

// ---- Curves -------------------------------------------------------------------------

void TIContrast::InitCurves() {
    // One sample for each pixel of the area's width.
    samples_ = width_;
    curves_.reset();
    currentCurve_ = nullptr;
    if (samples_ < 1) return;
    // One block holds the three curves end to end: with 200 samples green starts at 200 and blue
    // at 400. A failed allocation gives null, which SetupWindow reports.
    curves_.reset(new (std::nothrow) uint8_t[size_t(3) * size_t(samples_)]());
    if (!curves_) return;
    for (int c = 0; c < 3; ++c) FillIdentityCurve(curves_.get() + c * samples_, samples_);
    channel_ = 0;
    currentCurve_ = curves_.get();
    currentMap_ = RedMap;
}

// An index outside the curve is ignored, while a level outside 0 to 255 is clamped. The radio
// buttons decide which order is enforced, with the new point as anchor, so they must agree with
// orders_ for the selected channel.
void TIContrast::SetPoint(int32_t index, int32_t level) {
    if (!currentCurve_ || index < 0 || index >= samples_) return;
    currentCurve_[index] = uint8_t(std::clamp(level, 0, 255));
    if (increasing_.GetCheck() == BF_CHECKED) MakeIncreasing(index);
    else if (decreasing_.GetCheck() == BF_CHECKED) MakeDecreasing(index);
}

void TIContrast::SetPointAt(Point p) {
    int32_t index, level;
    PixelToCurve(p, index, level);
    SetPoint(index, level);
    drawnIndex_ = index;
    drawnLevel_ = level;
}

// The pointer reports only some of the places a fast drag passes: the
// samples between the last one drawn and this one take the straight line
// between them, in the order of travel, so that the curve has no comb of
// old levels between the new ones and the point reached keeps its level.
void TIContrast::DrawTo(Point p) {
    int32_t index, level;
    PixelToCurve(p, index, level);
    const int32_t from = drawnIndex_, gap = index - from;
    if (from >= 0 && (gap > 1 || gap < -1)) {
        const int32_t step = gap > 0 ? 1 : -1;
        // From sample 10 at level 100 to sample 14 at 120, samples 11, 12 and 13 get 105, 110 and
        // 115. Going left, i - from and gap are both negative, so the fraction stays positive.
        for (int32_t i = from + step; i != index; i += step)
            SetPoint(i, drawnLevel_ + int32_t(std::lround(double(level - drawnLevel_) * (i - from) / gap)));
    }
    SetPoint(index, level);
    drawnIndex_ = index;
    drawnLevel_ = level;
}

void TIContrast::MakeIncreasing(int32_t anchor) {
    if (currentCurve_) MakeCurveIncreasing(currentCurve_, samples_, anchor);
}

void TIContrast::MakeDecreasing(int32_t anchor) {
    if (currentCurve_) MakeCurveDecreasing(currentCurve_, samples_, anchor);
}

// Overwrites the other two curves, and their orders, with those of the selected channel.
void TIContrast::CopyToOtherChannels() {
    if (!curves_) return;
    for (int16_t c = 0; c < 3; ++c) {
        if (c == channel_) continue;
        orders_[c] = orders_[channel_];
        std::memcpy(curves_.get() + c * samples_, currentCurve_, size_t(samples_));
    }
}

void TIContrast::SelectChannel(int16_t channel, uint16_t* map) {
    if (!curves_) return;
    // Has to run before channel_ and currentCurve_ change, because it copies from the channel
    // being left.
    if (lock_.GetCheck() == BF_CHECKED) CopyToOtherChannels();
    channel_ = channel;
    none_.SetCheck(orders_[channel] == CurveOrderNone ? BF_CHECKED : BF_UNCHECKED);
    increasing_.SetCheck(orders_[channel] == CurveOrderIncreasing ? BF_CHECKED : BF_UNCHECKED);
    decreasing_.SetCheck(orders_[channel] == CurveOrderDecreasing ? BF_CHECKED : BF_UNCHECKED);
    currentCurve_ = curves_.get() + channel * samples_;
    currentMap_ = map;
    // The buttons now show the new channel's order, which is enforced again from the same anchors
    // as in OrderIncreasing and OrderDecreasing.
    if (increasing_.GetCheck() == BF_CHECKED) MakeIncreasing(0);
    else if (decreasing_.GetCheck() == BF_CHECKED) MakeDecreasing(samples_ - 1);
    Redraw();
    // Picks the button to check and the two to clear: channel 1 checks green and clears red and
    // blue, channel 2 checks blue and clears red and green.
    CheckOnly(channel == 0 ? red_ : channel == 1 ? green_ : blue_, channel == 0 ? green_ : red_,
              channel == 2 ? green_ : blue_);
}

void TIContrast::BuildMaps() {
    if (!curves_ || !currentMap_) return;
    BuildCurveMap(currentCurve_, samples_, currentMap_);
    // Under the lock, drawing changes only the selected curve and the others may lag behind, so
    // its finished map is copied instead of building from them.
    if (lock_.GetCheck() == BF_CHECKED) {
        for (uint16_t* map : kMaps)
            if (map != currentMap_) std::memcpy(map, currentMap_, 256 * sizeof *map);
        return;
    }
    for (int c = 0; c < 3; ++c)
        if (kMaps[c] != currentMap_) BuildCurveMap(curves_.get() + c * samples_, samples_, kMaps[c]);
}

// ---- The controls -------------------------------------------------------------------

void TIContrast::CheckOnly(TRadioButton& on, TRadioButton& a, TRadioButton& b) {
    on.Check();
    a.Uncheck();
    b.Uncheck();
}

// Leaves the samples as they are, so no redraw is needed.
void TIContrast::OrderNone() {
    orders_[channel_] = CurveOrderNone;
    CheckOnly(none_, increasing_, decreasing_);
}

void TIContrast::OrderIncreasing() {
    orders_[channel_] = CurveOrderIncreasing;
    CheckOnly(increasing_, none_, decreasing_);
    MakeIncreasing(0);
    Redraw();
}

void TIContrast::OrderDecreasing() {
    orders_[channel_] = CurveOrderDecreasing;
    CheckOnly(decreasing_, none_, increasing_);
    MakeDecreasing(samples_ - 1);
    Redraw();
}

void TIContrast::ToggleLock() {
    lock_.Toggle();
    // Turning the lock off leaves the three curves equal until one is changed.
    if (lock_.GetCheck() == BF_CHECKED) CopyToOtherChannels();
}

// The evaluator lives from here to the end of this function: its table is
// made before the question and released on every way out.
void TIContrast::MappingFunction() {
    if (!currentCurve_) return;
    if (!ExprInit(5)) {
        window_->ReportOutOfMemory();
        FocusArea();
        return;
    }
    // The question is owned by the window and not by this dialog, so this dialog has to be
    // disabled by hand while it is open.
    EnableWindow(false);
    int result;
    {
        TInputDialog input(window_, "Mapping Function", "Type an expression for f (x), x and f(x) in [0..1]:",
                           function_, kFunctionBuffer);
        result = GetApplication()->ExecDialog(&input);
    }
    EnableWindow(true);
    FocusArea();
    if (result != IDOK) {
        ExprRelease();
        return;
    }
    // Must precede the SetPoint below: an order still in force would reshape the curve the
    // function has just filled.
    OrderNone();
    const CurveFill fill = FillCurveFromFunction(function_, currentCurve_, samples_);
    ExprRelease();
    if (!fill.compiled) {
        ShowEvaluatorError(fill.status);
        return;
    }
    SetPoint(0, currentCurve_[0]);
    Redraw();
    // The expression compiled but failed for some value, so the curve is redrawn first and the
    // message follows.
    if (fill.status != ExprNoErrors) ShowEvaluatorError(fill.status);
}

void TIContrast::ShowEvaluatorError(int16_t status) {
    EnableWindow(false);
    window_->ErrorBox(window_, "%s", ExprMessage(status));
    // Enabled before FocusArea, because a disabled window cannot take the focus.
    EnableWindow(true);
    FocusArea();
}
