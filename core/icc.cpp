#include "core/icc.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>

#include "core/image_state.h"
#include "core/viewer_host.h"
#include "platform/row_bands.h"

namespace {

// One lcms2 context for everything, with its error reports dropped: a
// damaged profile is refused by the return values alone.
cmsContext Context() {
    static const cmsContext context = [] {
        cmsContext c = cmsCreateContext(nullptr, nullptr);
        cmsSetLogErrorHandlerTHR(c, [](cmsContext, cmsUInt32Number, const char*) {});
        return c;
    }();
    return context;
}

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

Profile Open(const std::vector<uint8_t>& icc) {
    if (icc.empty() || icc.size() > kLargestIccProfile) return nullptr;
    return Profile(cmsOpenProfileFromMemTHR(Context(), icc.data(), cmsUInt32Number(icc.size())));
}

Profile Srgb() { return Profile(cmsCreate_sRGBProfileTHR(Context())); }

// A picture can be tagged with an input, display, output or colour-space
// profile of RGB data; device links, abstract and named-colour profiles
// describe no picture.
bool UsableForRgbPicture(cmsHPROFILE p) {
    if (cmsGetColorSpace(p) != cmsSigRgbData) return false;
    switch (cmsGetDeviceClass(p)) {
    case cmsSigInputClass:
    case cmsSigDisplayClass:
    case cmsSigOutputClass:
    case cmsSigColorSpaceClass: break;
    default: return false;
    }
    if (!cmsIsIntentSupported(p, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT)) return false;
    return true;
}

// Whether a matrix-shaper profile has sRGB's colorants and curves, to the
// precision the profiles that cameras and editors write agree on.
bool DescribesSrgb(cmsHPROFILE p) {
    if (!cmsIsMatrixShaper(p)) return false;
    Profile srgb = Srgb();
    const cmsTagSignature colorants[] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature curves[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
        auto* a = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, colorants[c]));
        auto* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), colorants[c]));
        if (!a || !b) return false;
        if (std::fabs(a->X - b->X) > 0.002 || std::fabs(a->Y - b->Y) > 0.002 || std::fabs(a->Z - b->Z) > 0.002)
            return false;
        auto* ca = static_cast<const cmsToneCurve*>(cmsReadTag(p, curves[c]));
        auto* cb = static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), curves[c]));
        if (!ca || !cb) return false;
        for (int i = 1; i <= 16; ++i) {
            float v = float(i) / 16;
            if (std::fabs(cmsEvalToneCurveFloat(ca, v) - cmsEvalToneCurveFloat(cb, v)) > 0.002f) return false;
        }
    }
    return true;
}

IccKind Classify(cmsHPROFILE p) {
    if (!p) return IccKind::Refused;
    if (!UsableForRgbPicture(p)) return IccKind::Refused;
    return DescribesSrgb(p) ? IccKind::Srgb : IccKind::Other;
}

std::vector<uint8_t> Save(cmsHPROFILE p) {
    std::vector<uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (!p || !cmsSaveProfileToMem(p, nullptr, &size) || size == 0) return bytes;
    bytes.resize(size);
    if (!cmsSaveProfileToMem(p, bytes.data(), &size)) bytes.clear();
    return bytes;
}

// An RGB matrix-shaper profile from a white point, primaries and one curve
// for the three channels, named as given.
std::vector<uint8_t> BuildRgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve,
                                     const char* name) {
    if (!curve) return {};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfileTHR(Context(), &white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!p) return {};
    cmsMLU* description = cmsMLUalloc(Context(), 1);
    if (description) {
        cmsMLUsetASCII(description, "en", "US", name);
        cmsWriteTag(p, cmsSigProfileDescriptionTag, description);
        cmsMLUfree(description);
    }
    std::vector<uint8_t> bytes = Save(p);
    cmsCloseProfile(p);
    return bytes;
}

// The IEC 61966-2-1 curve, as lcms2 describes it (its parametric type 4).
cmsToneCurve* SrgbCurve() {
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(Context(), 4, params);
}

// The transfer of ITU-R BT.709 (and 601, 2020), inverted into what turns a
// coded value into light: the same type-4 parameters for its exponent 0.45.
cmsToneCurve* VideoCurve() {
    const cmsFloat64Number params[5] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
    return cmsBuildParametricToneCurve(Context(), 4, params);
}

cmsToneCurve* GammaCurve(double g) { return cmsBuildGamma(Context(), g); }

// ---- The transform cache ---------------------------------------------------------

struct CacheEntry {
    std::vector<uint8_t> Source, Target;
    PixelLayout Layout;
    std::shared_ptr<const IccTransform> Transform;
};

std::mutex cacheLock;
std::list<CacheEntry> cache;   // most recent first
constexpr size_t kCachedTransforms = 6;

cmsUInt32Number FormatOf(PixelLayout layout) { return layout == PixelLayout::Bgr ? TYPE_BGR_8 : TYPE_BGRA_8; }

}  // namespace

IccTransform::~IccTransform() { cmsDeleteTransform(handle_); }

void IccTransform::Apply(const void* in, void* out, size_t count) const {
    // lcms2 counts pixels in 32 bits.
    constexpr size_t kChunk = size_t(1) << 30;
    const size_t bpp = T_BYTES(cmsGetTransformInputFormat(handle_)) * (T_CHANNELS(cmsGetTransformInputFormat(handle_)) +
                                                                       T_EXTRA(cmsGetTransformInputFormat(handle_)));
    auto* src = static_cast<const uint8_t*>(in);
    auto* dst = static_cast<uint8_t*>(out);
    while (count > 0) {
        size_t n = std::min(count, kChunk);
        cmsDoTransform(handle_, src, dst, cmsUInt32Number(n));
        src += n * bpp;
        dst += n * bpp;
        count -= n;
    }
}

IccKind ClassifyIccProfile(const std::vector<uint8_t>& icc) {
    if (icc.empty()) return IccKind::None;
    Profile p = Open(icc);
    return Classify(p.get());
}

void KeepIccProfile(ImageState& picture, const uint8_t* bytes, size_t size) {
    picture.Metadata.IccProfile.clear();
    if (!bytes || size == 0 || size > kLargestIccProfile) return;
    std::vector<uint8_t> icc(bytes, bytes + size);
    if (ClassifyIccProfile(icc) == IccKind::Refused) return;
    picture.Metadata.IccProfile = std::move(icc);
}

std::string IccProfileName(const std::vector<uint8_t>& icc) {
    Profile p = Open(icc);
    IccKind kind = Classify(p.get());
    if (icc.empty() || kind == IccKind::Refused) return "";
    char name[256] = "";
    cmsGetProfileInfoASCII(p.get(), cmsInfoDescription, "en", "US", name, sizeof name);
    // A file's description is whatever its maker wrote: one line of
    // printable text is kept.
    std::string text;
    for (const char* c = name; *c; ++c) text += (*c >= 32 && *c < 127) ? *c : ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (kind == IccKind::Srgb) return "sRGB";
    return text.empty() ? "RGB profile without a name" : text;
}

std::vector<uint8_t> IccFromCodePoints(int primaries, int transfer) {
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE p;
    const char* name = nullptr;
    switch (primaries) {
    case 1: p = {{0.640, 0.330, 1}, {0.300, 0.600, 1}, {0.150, 0.060, 1}}; name = "Rec. 709"; break;
    case 9: p = {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}; name = "Rec. 2020"; break;
    case 12: p = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}; name = "Display P3"; break;
    case 5: p = {{0.640, 0.330, 1}, {0.290, 0.600, 1}, {0.150, 0.060, 1}}; name = "Rec. 601 (625 lines)"; break;
    case 6: p = {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}; name = "Rec. 601 (525 lines)"; break;
    case 2: p = {{0.640, 0.330, 1}, {0.300, 0.600, 1}, {0.150, 0.060, 1}}; name = "Rec. 709"; break;   // unspecified
    default: return {};
    }
    cmsToneCurve* curve = nullptr;
    switch (transfer) {
    case 13: case 2: curve = SrgbCurve(); break;   // sRGB; unspecified taken as sRGB, as browsers do
    case 1: case 6: case 14: case 15: curve = VideoCurve(); break;
    case 4: curve = GammaCurve(2.2); break;
    case 5: curve = GammaCurve(2.8); break;
    case 8: curve = GammaCurve(1.0); break;
    default: return {};   // PQ, HLG and the rest: no ICC curve holds them
    }
    if ((primaries == 1 || primaries == 2) && (transfer == 13 || transfer == 2)) {
        cmsFreeToneCurve(curve);
        return {};   // sRGB itself
    }
    std::string label = name;
    if (transfer == 13 || transfer == 2) {
        if (primaries != 12) label += ", sRGB curve";
    } else if (primaries == 12) {
        label = "Display P3, video curve";
    }
    return BuildRgbProfile(d65, p, curve, label.c_str());
}

std::vector<uint8_t> IccFromChromaticities(const double* xy8, double fileGamma) {
    if (!xy8 && fileGamma <= 0) return {};
    // Most writers (ImageMagick among them, for every file) say sRGB's
    // chromaticities and a gamma of 1/2.2 and mean sRGB: that is kept as
    // it is, and only other primaries or another gamma make a profile.
    static const double kSrgbXy[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    bool srgbPrimaries = true;
    for (int i = 0; xy8 && i < 8; ++i) srgbPrimaries = srgbPrimaries && std::fabs(xy8[i] - kSrgbXy[i]) < 0.005;
    bool srgbGamma = fileGamma <= 0 || (fileGamma > 0.45 && fileGamma < 0.46);
    if (srgbPrimaries && srgbGamma) return {};
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE p = {{0.640, 0.330, 1}, {0.300, 0.600, 1}, {0.150, 0.060, 1}};
    if (xy8) {
        // Chromaticities that describe no triangle of real colours make no
        // profile: the picture is shown as sRGB.
        for (int i = 0; i < 8; ++i)
            if (!(xy8[i] > 0 && xy8[i] < 1)) return {};
        white = {xy8[0], xy8[1], 1.0};
        p = {{xy8[2], xy8[3], 1}, {xy8[4], xy8[5], 1}, {xy8[6], xy8[7], 1}};
    }
    if (fileGamma > 0 && (fileGamma < 0.1 || fileGamma > 10)) return {};
    cmsToneCurve* curve = fileGamma > 0 ? GammaCurve(1.0 / fileGamma) : SrgbCurve();
    std::vector<uint8_t> icc = BuildRgbProfile(white, p, curve, "PNG chromaticities and gamma");
    // A file that only restates sRGB needs no profile.
    if (ClassifyIccProfile(icc) != IccKind::Other) icc.clear();
    return icc;
}

std::shared_ptr<const IccTransform> TransformBetween(const std::vector<uint8_t>& source,
                                                     const std::vector<uint8_t>& target, PixelLayout layout) {
    // Both sRGB (an empty profile says so), or one profile on both sides.
    if (source == target) return nullptr;
    {
        std::lock_guard<std::mutex> hold(cacheLock);
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (it->Layout == layout && it->Source == source && it->Target == target) {
                cache.splice(cache.begin(), cache, it);
                return cache.front().Transform;
            }
        }
    }
    std::shared_ptr<const IccTransform> made;
    Profile from = source.empty() ? Srgb() : Open(source);
    IccKind fromKind = source.empty() ? IccKind::Srgb : Classify(from.get());
    Profile to = target.empty() ? Srgb() : Open(target);
    IccKind toKind = target.empty() ? IccKind::Srgb : Classify(to.get());
    // A target that cannot be used is taken as sRGB.
    if (toKind == IccKind::Refused) {
        to = Srgb();
        toKind = IccKind::Srgb;
    }
    bool needed = fromKind == IccKind::Other || (fromKind == IccKind::Srgb && toKind == IccKind::Other);
    if (needed) {
        cmsUInt32Number format = FormatOf(layout);
        cmsHTRANSFORM t = cmsCreateTransformTHR(Context(), from.get(), format, to.get(), format,
                                                INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        if (t) made = std::make_shared<IccTransform>(t);
    }
    std::lock_guard<std::mutex> hold(cacheLock);
    cache.push_front({source, target, layout, made});
    if (cache.size() > kCachedTransforms) cache.pop_back();
    return made;
}

void ConvertPictureToSrgb(TViewerHost& s) {
    std::vector<uint8_t>& icc = s.Metadata.IccProfile;
    if (icc.empty()) return;
    std::shared_ptr<const IccTransform> t = TransformBetween(icc, {}, PixelLayout::Bgr);
    if (t && s.HasImage && s.ImageBits) {
        if (s.HasColorTable) {
            // Blue, green, red and a spare byte per entry: the entries one at
            // a time through the 24-bit transform.
            for (int32_t i = 0; i < s.NumColors; ++i) t->Apply(&s.ImageColors[i], &s.ImageColors[i], 1);
            s.RebuildPalette();
        } else {
            const int64_t w = s.ImageWidth;
            plat::ForRowBands(s.ImageHeight, s.ImageBytes, [&](int64_t first, int64_t last) {
                for (int64_t y = first; y < last; ++y) {
                    uint8_t* row = s.ImageBits + y * s.RowBytes;
                    t->Apply(row, row, size_t(w));
                }
            });
        }
    }
    icc.clear();
}
