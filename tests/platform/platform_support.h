// Helpers of the platform suite: a fresh headless backend per test, a plain
// window that records its messages, and DIBs laid out as the image members
// are (header, then colour table; rows bottom-up, padded to 4 bytes).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/window.h"

namespace platform_test {

using namespace plat;

struct Recorded {
    uint32_t Msg;
    uint64_t WParam;
    int64_t LParam;
    bool operator==(const Recorded&) const = default;
};

// A top-level window that records the messages named in Watch and lets a
// test paint through OnPaint.
class RecordingWindow : public TWindow {
public:
    explicit RecordingWindow(std::vector<uint32_t> watch = {}, TWindow* parent = nullptr)
        : TWindow(parent, "test") {
        for (uint32_t m : watch)
            OnMessage(m, [this, m](uint64_t w, int64_t l) {
                Seen.push_back({m, w, l});
                return DefaultProcessing(m, w, l);
            });
    }
    void Paint(TDC& dc, bool erase, PaintStruct& ps) override {
        Paints.push_back(ps.rcPaint);
        if (OnPaint) OnPaint(dc, ps);
    }
    std::vector<Recorded> Seen;
    std::vector<Rect> Paints;
    std::function<void(TDC&, PaintStruct&)> OnPaint;
};

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override { backend = &InstallHeadlessBackend(); }
    void TearDown() override { ResetMessageQueue(); }
    // A created, shown window with a client area of the given size.
    std::unique_ptr<RecordingWindow> OpenWindow(int32_t cw, int32_t ch, std::vector<uint32_t> watch = {}) {
        auto w = std::make_unique<RecordingWindow>(std::move(watch));
        w->Attr.X = 10;
        w->Attr.Y = 10;
        w->Attr.W = cw + 8;
        w->Attr.H = ch + 26;
        w->Create();
        w->ShowWindow(SW_SHOWNORMAL);
        return w;
    }
    void Pump() {
        Message m;
        while (PeekMessage(m) && m.Msg != WM_QUIT) DispatchMessage(m);
    }
    HeadlessBackend* backend = nullptr;
};

// A DIB in one block, the header directly followed by its colour table, as
// the image members lie; the bits are separate.
#pragma pack(push, 1)
struct DibInfo {
    BITMAPINFOHEADER Header;
    RGBQUAD Colors[256];
};
struct DibPalInfo {
    BITMAPINFOHEADER Header;
    uint16_t Indexes[256];
};
#pragma pack(pop)

struct Dib {
    DibInfo Info{};
    std::vector<uint8_t> Bits;
    int32_t Width = 0, Height = 0;
    size_t RowBytes = 0;
    // Row r counted from the top, as the user sees it.
    uint8_t* TopRow(int32_t r) { return Bits.data() + size_t(Height - 1 - r) * RowBytes; }
};

// Padding bytes hold a value no pixel has, so that showing one is seen.
constexpr uint8_t kPadding = 0xEE;

inline Dib MakeDib(int32_t w, int32_t h, int bits) {
    Dib d;
    d.Width = w;
    d.Height = h;
    d.RowBytes = size_t((w * bits + 31) / 32 * 4);
    d.Bits.assign(d.RowBytes * size_t(h), kPadding);
    d.Info.Header.biWidth = w;
    d.Info.Header.biHeight = h;
    d.Info.Header.biBitCount = uint16_t(bits);
    d.Info.Header.biSizeImage = uint32_t(d.Bits.size());
    return d;
}

// A 24-bit DIB whose pixel (x, y from the top) has the colour f(x, y).
inline Dib MakeDib24(int32_t w, int32_t h, const std::function<Color(int32_t, int32_t)>& f) {
    Dib d = MakeDib(w, h, 24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            Color c = f(x, y);
            uint8_t* p = d.TopRow(y) + 3 * x;
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
        }
    return d;
}

// An 8-bit DIB of `colors` table entries whose pixel (x, y) is index f(x, y).
inline Dib MakeDib8(int32_t w, int32_t h, int colors, const std::function<uint8_t(int32_t, int32_t)>& f,
                    const std::function<Color(int)>& entry) {
    Dib d = MakeDib(w, h, 8);
    d.Info.Header.biClrUsed = uint32_t(colors);
    for (int i = 0; i < colors; ++i) {
        Color c = entry(i);
        d.Info.Colors[i] = RGBQUAD{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) d.TopRow(y)[x] = f(x, y);
    return d;
}

// Distinct colours that say where they came from.
inline Color Coded(int32_t x, int32_t y) { return MakeColor(uint8_t(x * 7 + 1), uint8_t(y * 11 + 2), uint8_t(x + y * 3 + 5)); }
inline Color Ramp(int i) { return MakeColor(uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)); }

}  // namespace platform_test
