/*
 * Runs a settings dialog on copies held in its own public fields. SetupWindow fills the copies
 * from the window and ShowSettings pushes them into the controls; after that the handlers
 * registered in the constructor carry each click or bar movement into the copies. The defaults
 * button replaces the copies and calls ShowSettings again. Ok writes back the copies without
 * asking the controls, so a setting added here needs a handler, a default, and its line in
 * SetupWindow, ShowSettings and Ok.
 */
#include "shell/dialogs/jpeg_options.h"

#include "shell/dialogs/controls.h"
#include "shell/viewer_window.h"

using namespace plat;

namespace {

enum : int {
    kOnePass = 125,
    kTwoPass = 126,
    kDithering = 127,
    kEntropy = 128,
    kDefaultSetup = 129,
    kQualityLabel = 130,
    kQualityBar = 131,
    kSmoothLabel = 132,
    kSmoothBar = 133,
    kGrayLoad = 151,
    kGraySave = 152,
    kColorsBar = 153,
    kColorsLabel = 154,
    k2h2v = 155,
    k2h1v = 156,
};

// The sampling setting holds the id of its button.
constexpr int16_t kSampling2h2v = k2h2v, kSampling2h1v = k2h1v;

}  // namespace

TJpegOptions::TJpegOptions(TViewerWindow* parent)
    : TDialog(parent, "TJpegOptions"),
      window_(parent),
      onePass_(this, kOnePass),
      twoPass_(this, kTwoPass),
      sampling2h2v_(this, k2h2v),
      sampling2h1v_(this, k2h1v),
      dithering_(this, kDithering),
      entropy_(this, kEntropy),
      grayLoad_(this, kGrayLoad),
      graySave_(this, kGraySave),
      quality_(this, kQualityBar, kQualityLabel),
      smooth_(this, kSmoothBar, kSmoothLabel),
      colors_(this, kColorsBar, kColorsLabel) {
    // The handler runs long after the constructor has returned, so it holds the addresses of
    // members, which live as long as the dialog, and nothing local to this call.
    auto radio = [this](int id, TRadioButton& on, TRadioButton& off, int16_t& copy, int16_t value) {
        OnControl(id, [on = &on, off = &off, copy = &copy, value](int) {
            *copy = value;
            on->Check();
            off->Uncheck();
        });
    };
    radio(kOnePass, onePass_, twoPass_, Quant2Pass, 0);
    radio(kTwoPass, twoPass_, onePass_, Quant2Pass, 1);
    // The copy receives the button's control id, 155 or 156, and Ok stores that number in the
    // window, so renumbering these buttons would change what a stored setting means.
    radio(k2h2v, sampling2h2v_, sampling2h1v_, SamplingFactors, kSampling2h2v);
    radio(k2h1v, sampling2h1v_, sampling2h2v_, SamplingFactors, kSampling2h1v);
    // Copy and box are flipped separately; they agree because ShowSettings set both from the same
    // value. A non-zero copy goes to 0, and 0 goes to 1.
    auto toggle = [this](int id, TCheckBox& box, int16_t& copy) {
        OnControl(id, [box = &box, copy = &copy](int) {
            *copy = *copy == 0 ? 1 : 0;
            box->Toggle();
        });
    };
    toggle(kDithering, dithering_, FloydStDithering);
    toggle(kEntropy, entropy_, OptimizeEntropy);
    toggle(kGrayLoad, grayLoad_, GrayScaleLoad);
    toggle(kGraySave, graySave_, GrayScaleSave);
    // Narrowing the position to 16 bits loses nothing, since the widest range set in ShowSettings
    // ends at 256.
    auto follow = [this](TLabeledScrollBar& bar, int16_t& copy) {
        OnControl(bar.Id, [bar = &bar, copy = &copy](int) { *copy = int16_t(bar->GetPosition()); });
    };
    follow(quality_, JpegQuality);
    follow(smooth_, SmoothFactor);
    follow(colors_, NColorsQuant);
    // Only the copies change here; the window keeps its settings until Ok.
    OnControl(kDefaultSetup, [this](int) {
        // The defaults of the settings.
        const ViewerOptions d;
        JpegQuality = d.JpegQuality;
        SmoothFactor = d.SmoothFactor;
        NColorsQuant = d.NColorsQuant;
        Quant2Pass = d.Quant2Pass;
        FloydStDithering = d.FloydStDithering;
        OptimizeEntropy = d.OptimizeEntropy;
        SamplingFactors = d.SamplingFactors;
        GrayScaleLoad = d.GrayScaleLoad;
        GrayScaleSave = d.GrayScaleSave;
        ShowSettings();
    });
}

void TJpegOptions::SetupWindow() {
    if (!ControlsCreated(*this,
                         {&onePass_, &twoPass_, &sampling2h2v_, &sampling2h1v_, &dithering_, &entropy_, &grayLoad_,
                          &graySave_},
                         {&quality_, &smooth_, &colors_}))
        return;
    Quant2Pass = window_->Quant2Pass;
    NColorsQuant = window_->NColorsQuant;
    OptimizeEntropy = window_->OptimizeEntropy;
    FloydStDithering = window_->FloydStDithering;
    SmoothFactor = window_->SmoothFactor;
    JpegQuality = window_->JpegQuality;
    SamplingFactors = window_->SamplingFactors;
    GrayScaleLoad = window_->GrayScaleLoad;
    GrayScaleSave = window_->GrayScaleSave;
    ShowSettings();
}

void TJpegOptions::ShowSettings() {
    onePass_.SetCheck(Quant2Pass == 0 ? BF_CHECKED : BF_UNCHECKED);
    twoPass_.SetCheck(Quant2Pass != 0 ? BF_CHECKED : BF_UNCHECKED);
    // Both buttons are cleared first, so a setting equal to neither id leaves neither marked.
    sampling2h2v_.Uncheck();
    sampling2h1v_.Uncheck();
    if (SamplingFactors == kSampling2h2v) sampling2h2v_.Check();
    if (SamplingFactors == kSampling2h1v) sampling2h1v_.Check();
    dithering_.SetCheck(FloydStDithering != 0 ? BF_CHECKED : BF_UNCHECKED);
    entropy_.SetCheck(OptimizeEntropy != 0 ? BF_CHECKED : BF_UNCHECKED);
    grayLoad_.SetCheck(GrayScaleLoad != 0 ? BF_CHECKED : BF_UNCHECKED);
    graySave_.SetCheck(GrayScaleSave != 0 ? BF_CHECKED : BF_UNCHECKED);
    // The ranges must be set before the positions, because SetValue clamps to the range in force:
    // a quality of 10 is shown as 20.
    quality_.SetRange(20, 95);
    smooth_.SetRange(0, 100);
    colors_.SetRange(8, 256);
    quality_.SetValue(JpegQuality);
    smooth_.SetValue(SmoothFactor);
    colors_.SetValue(NColorsQuant);
}

void TJpegOptions::Ok() {
    window_->Quant2Pass = Quant2Pass;
    window_->NColorsQuant = NColorsQuant;
    window_->OptimizeEntropy = OptimizeEntropy;
    window_->FloydStDithering = FloydStDithering;
    window_->SmoothFactor = SmoothFactor;
    window_->JpegQuality = JpegQuality;
    window_->SamplingFactors = SamplingFactors;
    window_->GrayScaleLoad = GrayScaleLoad;
    window_->GrayScaleSave = GrayScaleSave;
    CloseWindow(IDOK);
}
