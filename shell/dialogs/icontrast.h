// TIContrast: the "Interactive RGB Control Panel", one tone curve per colour
// channel. The user draws a curve with the mouse in the square curve area
// (control 192) or fills it from a typed f(x) ("&Function..."), may keep it
// increasing or decreasing while drawing, and applies the three curves to
// the picture with "&Exec" through RedMap, GreenMap, BlueMap and the
// window's ApplyColorMaps. Drawing alone never changes the picture; the
// adjustment run around the dialog keeps the last "&Exec" on OK and puts
// the picture back on Cancel.
//
// The curve area is drawn through the platform's GDI on the control's own
// surface (white, the two axes, the curve), with a device context kept for
// the dialog's lifetime. It has one sample per pixel of its width, so N is
// whatever the created control measures (128 with the standard dialog
// font) and a curve maps 256 levels onto N samples.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dialog.h"
#include "platform/gdi.h"

class TViewerWindow;

class TIContrast : public plat::TDialog {
public:
    explicit TIContrast(TViewerWindow* parent);
    ~TIContrast() override;
    void SetupWindow() override;

    // Gives back the drawing tools, then ends the dialog (1: OK, 0: Cancel).
    virtual void Finish(int16_t result);
    // Between the curve area's pixels (x to the right, y downward) and a
    // curve's samples and levels.
    virtual void PixelToCurve(plat::Point p, int32_t& index, int32_t& level) const;
    virtual plat::Point CurveToPixel(int32_t index, int32_t level) const;
    // The area blank again, then the axes and the current curve.
    virtual void Redraw();
    virtual void DrawCurve();
    virtual void DrawAxes();
    // The channel whose curve is edited and the colour map it fills.
    virtual void SelectChannel(int16_t channel, uint16_t* map);
    // The selected channel's order and curve to the other two.
    virtual void CopyToOtherChannels();
    // One sample of the current curve; the order checked moves its
    // neighbours, never the sample itself.
    virtual void SetPoint(int32_t index, int32_t level);
    virtual void InitCurves();
    virtual void MakeIncreasing(int32_t anchor);
    virtual void MakeDecreasing(int32_t anchor);
    // The colour maps from the curves.
    virtual void BuildMaps();

    // What the dialog holds, for those who look at it from outside.
    int32_t Samples() const { return samples_; }
    const uint8_t* Curve(int channel) const { return curves_ ? curves_.get() + channel * samples_ : nullptr; }
    int16_t Order(int channel) const { return orders_[channel]; }
    int16_t SelectedChannel() const { return channel_; }
    bool Drawing() const { return drawing_ != 0; }
    const std::string& FunctionText() const { return function_; }

private:
    bool Inside(plat::Point p) const { return p.x >= 0 && p.x < width_ && p.y >= 0 && p.y < height_; }
    // The pointer where the system has it, in the curve area's coordinates.
    plat::Point AreaCursor() const;
    void SetPointAt(plat::Point p);
    // A drag's next place: this point and the line to it from the last.
    void DrawTo(plat::Point p);
    void OrderNone();
    void OrderIncreasing();
    void OrderDecreasing();
    void ToggleLock();
    void MappingFunction();
    void ShowEvaluatorError(int16_t status);
    void FocusArea() { SetFocus(kArea); }
    void CheckOnly(plat::TRadioButton& on, plat::TRadioButton& a, plat::TRadioButton& b);

    static constexpr int kArea = 192;

    TViewerWindow* window_;
    plat::TRadioButton none_, increasing_, decreasing_, red_, green_, blue_;
    plat::TCheckBox lock_;
    uint8_t* currentCurve_ = nullptr;
    std::unique_ptr<uint8_t[]> curves_;   // red, green and blue curves of samples_ each
    uint16_t* currentMap_ = nullptr;
    std::string function_;               // the mapping function, kept while the dialog lives
    int16_t drawing_ = 0;
    int32_t drawnIndex_ = -1, drawnLevel_ = 0;   // the sample the drag last set
    int16_t orders_[3] = {1, 1, 1};
    plat::TControl* area_ = nullptr;
    std::unique_ptr<plat::TDC> dc_;
    plat::Rect areaRect_{};
    int32_t samples_ = 0;                 // N
    int16_t channel_ = 0;
    int32_t width_ = 0, height_ = 0;      // W and H
    plat::Brush whiteBrush_{};
    plat::Brush oldBrush_{};
};
