// The software GDI: DIB conversion (8- and 24-bit, bottom-up padded rows,
// drawn at an offset, clipped to the invalid rectangle, bands of rows),
// reading nothing outside the source rectangle, stretching, lines with the
// copy and XOR raster operations, fills.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/row_bands.h"
#include "platform_support.h"

namespace platform_test {
namespace {

// Surfaces are filled with this colour before drawing, so a pixel that still holds it counts as
// untouched. That only works while no expected picture pixel has the same colour, because the
// tests compare against this value to decide what was drawn.
constexpr Color kSentinel = 0x123456;

Surface MakeSurface(int32_t w, int32_t h) {
    Surface s;
    s.Resize(w, h, kSentinel);
    return s;
}

// The DIB pixel (column, row from the top) as a 0x00RRGGBB value.
Color DibPixel(Dib& d, int32_t col, int32_t topRow) {
    const uint8_t* p = d.TopRow(topRow);
    // A 24-bit DIB stores each pixel as blue, green, red, so red is the third byte of the group:
    // column 2 has its blue at byte 6 and its red at byte 8.
    if (d.Info.Header.biBitCount == 24) return MakeColor(p[3 * col + 2], p[3 * col + 1], p[3 * col]);
    // An 8-bit pixel is an index into the colour table that follows the header, not a colour in
    // itself.
    const RGBQUAD& q = d.Info.Colors[p[col]];
    return MakeColor(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// One call of SetDIBitsToDevice: the picture to build, the destination rectangle on the surface,
// the source corner and the clip. YSrc counts from the bottom row of the picture, while Y counts
// from the top of the surface.
struct DibCase {
    const char* Name;
    int Bits;
    int32_t DibW, DibH;
    int32_t X, Y, W, H, XSrc, YSrc;
    Rect Clip;
};

// What SetDIBitsToDevice must leave at surface pixel (px, py): the DIB pixel
// of column xSrc + i and row ySrc + h - 1 - j from the bottom, when that
// pixel exists and (px, py) is inside the destination and the clip.
Color Expected(const DibCase& c, Dib& d, int32_t px, int32_t py) {
    int32_t i = px - c.X, j = py - c.Y;
    if (i < 0 || j < 0 || i >= c.W || j >= c.H || !c.Clip.Contains({px, py})) return kSentinel;
    // The source rectangle is placed from the bottom, but the surface is walked from the top,
    // hence the subtraction of j. With DibH 9, YSrc 2 and H 4, the first destination row (j = 0)
    // takes row 5 from the bottom, which is row 9 - 1 - 5 = 3 from the top; the last (j = 3) takes
    // row 2 from the bottom.
    int32_t col = c.XSrc + i, fromBottom = c.YSrc + c.H - 1 - j;
    // A source rectangle may reach past the picture, and those destination pixels stay untouched.
    // For a 6 by 5 picture asked for as 7 by 6 with YSrc -1, j = 0 gives row 4, the top one, j = 5
    // gives row -1, and column 6 does not exist, so the last row and column keep the sentinel.
    if (col < 0 || col >= d.Width || fromBottom < 0 || fromBottom >= d.Height) return kSentinel;
    return DibPixel(d, col, d.Height - 1 - fromBottom);
}

TEST(GdiTest, SetDIBitsToDeviceDrawsBottomUpPaddedRowsAtTheOffsetInsideTheClipOnly) {
    const Rect all{0, 0, 24, 16};
    const DibCase cases[] = {
        {"24-bit picture at an offset (rows padded by one byte)", 24, 5, 4, 3, 2, 5, 4, 0, 0, all},
        {"8-bit picture of odd width", 8, 7, 5, 1, 1, 7, 5, 0, 0, all},
        {"part of a 24-bit picture, ySrc from the bottom", 24, 13, 9, 4, 3, 6, 4, 5, 2, all},
        {"part of an 8-bit picture", 8, 13, 9, 0, 0, 6, 4, 5, 2, all},
        {"one column and row past the picture, as Paint asks", 24, 6, 5, 0, 0, 7, 6, 0, -1, all},
        {"8-bit, one past the picture", 8, 6, 5, 2, 2, 7, 6, 0, -1, all},
        {"clip smaller than the destination", 24, 10, 8, 2, 2, 10, 8, 0, 0, {5, 4, 9, 7}},
        {"8-bit with a clip", 8, 10, 8, 2, 2, 10, 8, 0, 0, {3, 6, 12, 9}},
        {"clip apart from the destination", 24, 4, 4, 0, 0, 4, 4, 0, 0, {10, 10, 20, 14}},
        {"source partly left of and below the picture", 24, 6, 6, 3, 3, 8, 8, -2, -3, all},
        {"destination partly off the surface", 8, 9, 7, -3, -2, 9, 7, 0, 0, all},
    };
    for (const DibCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Dib d = c.Bits == 24 ? MakeDib24(c.DibW, c.DibH, Coded)
                             : MakeDib8(c.DibW, c.DibH, 40, [](int32_t x, int32_t y) { return uint8_t((x + 3 * y) % 40); }, Ramp);
        Surface s = MakeSurface(all.right, all.bottom);
        Rect changed{};
        {
            // The inner scope ends the context before the results are compared. No Flush is called
            // here, so whatever the context has to report must have reached the callback by the
            // time it is destroyed.
            TDC dc(s, c.Clip, [&](const Rect& r) { changed = changed.Union(r); });
            dc.SetDIBitsToDevice(c.X, c.Y, c.W, c.H, c.XSrc, c.YSrc, 0, c.DibH, d.Bits.data(), &d.Info.Header,
                                 DIB_RGB_COLORS);
        }
        Rect drawn{};
        for (int32_t py = 0; py < s.Height(); ++py)
            for (int32_t px = 0; px < s.Width(); ++px) {
                Color want = Expected(c, d, px, py);
                ASSERT_EQ(s.Pixel(px, py), want) << "at " << px << ", " << py;
                // Builds the bounding box of the pixels that should have changed, each as a
                // one-by-one rectangle with exclusive right and bottom edges. Where clip and
                // destination do not meet, nothing is added and the box stays empty.
                if (want != kSentinel) drawn = drawn.Union({px, py, px + 1, py + 1});
            }
        EXPECT_EQ(changed, drawn) << "the window is told exactly what changed";
    }
}

TEST(GdiTest, OnlyTheRowsOfTheBandAreDrawnAndReadFromTheirOwnBuffer) {
    Dib d = MakeDib24(9, 10, Coded);
    // Rows are stored bottom-up, so row 3 from the bottom starts at byte 3 * RowBytes. Nine 24-bit
    // pixels take 27 bytes, padded to 28, which makes the band bytes 84 to 195 of the picture.
    const int32_t start = 3, count = 4;   // rows 3..6 from the bottom
    // A buffer of exactly the band: a read of any other row leaves it.
    std::vector<uint8_t> band(d.Bits.begin() + std::ptrdiff_t(start * d.RowBytes),
                              d.Bits.begin() + std::ptrdiff_t((start + count) * d.RowBytes));
    Surface s = MakeSurface(9, 10);
    TDC dc(s, s.Bounds());
    // The destination and source still describe the whole picture; start and count say which of
    // its rows the buffer holds. The buffer's first byte therefore belongs to row 3, not row 0,
    // and the result is the number of rows supplied.
    int lines = dc.SetDIBitsToDevice(0, 0, 9, 10, 0, 0, start, count, band.data(), &d.Info.Header, DIB_RGB_COLORS);
    EXPECT_EQ(lines, count);
    for (int32_t y = 0; y < 10; ++y) {
        int32_t fromBottom = 9 - y;
        bool inBand = fromBottom >= start && fromBottom < start + count;
        for (int32_t x = 0; x < 9; ++x)
            ASSERT_EQ(s.Pixel(x, y), inBand ? Coded(x, y) : kSentinel) << x << ", " << y;
    }
}

// The rows around the source rectangle's rows are unreadable pages, and the
// rectangle ends at the last byte of its rows' readable span (or starts at
// the first): any read outside the rectangle, a vector load running on
// included, faults.
TEST(GdiTest, NoByteOutsideTheSourceRectangleIsRead) {
    const long page = sysconf(_SC_PAGESIZE);
    for (int bits : {24, 8}) {
        SCOPED_TRACE(bits);
        // Taking the page size as the width makes every row a whole number of pages without
        // padding, so mprotect, which works on whole pages, can cut exactly between two rows.
        const int32_t width = int32_t(page);   // a row is one page (8-bit) or three (24-bit)
        const size_t rowBytes = size_t(width) * size_t(bits / 8);
        const int32_t rows = 6, firstReadable = 2, readable = 2;
        void* mem = mmap(nullptr, rowBytes * rows, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mem, MAP_FAILED);
        auto* base = static_cast<uint8_t*>(mem);
        // The bytes must be written before the protection changes, since a write to a PROT_NONE
        // page would fault.
        for (size_t k = 0; k < rowBytes * rows; ++k) base[k] = uint8_t(k * 31 + 7);
        // Makes rows 0 and 1 from the bottom unreadable; the next call does the same for rows 4
        // and 5, leaving only rows 2 and 3.
        ASSERT_EQ(mprotect(base, rowBytes * firstReadable, PROT_NONE), 0);
        ASSERT_EQ(mprotect(base + rowBytes * (firstReadable + readable), rowBytes * (rows - firstReadable - readable), PROT_NONE), 0);

        DibInfo info{};
        info.Header.biWidth = width;
        info.Header.biHeight = rows;
        info.Header.biBitCount = uint16_t(bits);
        // A grey ramp: index n shows as (n, n, n), so the expected 8-bit colour can be worked out
        // from the pixel byte alone.
        for (int i = 0; i < 256; ++i) info.Colors[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        Surface s = MakeSurface(64, 4);
        TDC dc(s, s.Bounds());
        // Widths around the vector loop's steps, at the right end and the left end of the rows.
        for (int32_t w : {1, 5, 6, 9, 10, 11, 37, 64}) {
            // Starting at width - w makes the last pixel of row 3 end right against the unreadable
            // row 4. The call below starts at column 0, where row 2 begins right after the
            // unreadable row 1. They draw to surface rows 0-1 and 2-3, so neither overwrites the
            // other.
            dc.SetDIBitsToDevice(0, 0, w, readable, width - w, firstReadable, 0, rows, base, &info.Header, DIB_RGB_COLORS);
            dc.SetDIBitsToDevice(0, 2, w, readable, 0, firstReadable, 0, rows, base, &info.Header, DIB_RGB_COLORS);
        }
        // The last column of the top readable row arrived intact.
        const uint8_t* last = base + rowBytes * (firstReadable + readable - 1) + rowBytes - size_t(bits / 8);
        Color want = bits == 24 ? MakeColor(last[2], last[1], last[0]) : MakeColor(last[0], last[0], last[0]);
        // Only the last width, 64, reaches surface column 63, and there it takes source column
        // width - 1. Surface row 0 takes row 2 + 2 - 1 = 3 from the bottom, the same pixel that
        // last points to.
        EXPECT_EQ(s.Pixel(63, 0), want);
        munmap(mem, rowBytes * rows);
    }
}

TEST(GdiTest, PaletteColoursIndexTheSelectedPalette) {
    Dib d = MakeDib8(4, 2, 4, [](int32_t x, int32_t) { return uint8_t(x); }, Ramp);
    DibPalInfo pal{};
    pal.Header = d.Info.Header;
    // With DIB_PAL_COLORS the table after the header holds 16-bit palette indexes instead of
    // colours, so a pixel is looked up twice. Pixel value 0 gives index 3, which gives (100, 110,
    // 120); pixel value 3 gives index 7, which a palette of four lacks, and shows black.
    const uint16_t indexes[4] = {3, 2, 1, 7};   // 7 is past the palette's end
    std::copy(indexes, indexes + 4, pal.Indexes);
    Palette palette(4);
    const PALETTEENTRY entries[4] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}, {100, 110, 120, 0}};
    palette.SetEntries(0, 4, entries);

    Surface s = MakeSurface(4, 2);
    TDC dc(s, s.Bounds());
    // The palette has to be selected before the draw, because the indexes are resolved through the
    // context's current palette.
    dc.SelectPalette(&palette);
    dc.SetDIBitsToDevice(0, 0, 4, 2, 0, 0, 0, 2, d.Bits.data(), &pal.Header, DIB_PAL_COLORS);
    EXPECT_EQ(s.Pixel(0, 0), MakeColor(100, 110, 120));
    EXPECT_EQ(s.Pixel(1, 1), MakeColor(70, 80, 90));
    EXPECT_EQ(s.Pixel(2, 0), MakeColor(40, 50, 60));
    EXPECT_EQ(s.Pixel(3, 1), MakeColor(0, 0, 0));
}

TEST(GdiTest, ColourTablesAreReadNoFurtherThanTheirEntries) {
    // A header and exactly 256 entries on the heap, claiming many more: only
    // 256 may be read. Indexes past biClrUsed show black.
    std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + 256 * 4, 0x40);
    BITMAPINFOHEADER h;
    h.biWidth = 3;
    h.biHeight = 1;
    h.biBitCount = 8;
    h.biClrUsed = 5000;
    std::memcpy(block.data(), &h, sizeof h);
    // Three pixels and one byte of padding. Index 255 uses the last entry that really exists, and
    // index 7 lies inside the table at first but past its end once biClrUsed is 2.
    const uint8_t pixels[4] = {0, 255, 7, 0};
    Surface s = MakeSurface(3, 1);
    TDC dc(s, s.Bounds());
    auto* info = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
    EXPECT_EQ(dc.SetDIBitsToDevice(0, 0, 3, 1, 0, 0, 0, 1, pixels, info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(s.Pixel(1, 0), 0x404040u);
    // info points into block, so this edits the header the next call reads, while the table bytes
    // stay as they were. A black pixel 2 can then only come from the smaller count.
    info->biClrUsed = 2;
    dc.SetDIBitsToDevice(0, 0, 3, 1, 0, 0, 0, 1, pixels, info, DIB_RGB_COLORS);
    EXPECT_EQ(s.Pixel(0, 0), 0x404040u);
    EXPECT_EQ(s.Pixel(2, 0), 0u);
}

TEST(GdiTest, HeadersThatAreNotOursDrawNothing) {
    struct Bad {
        const char* Name;
        std::function<void(BITMAPINFOHEADER&)> Spoil;
    };
    const Bad bad[] = {
        {"an OS/2 header size", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
        {"run-length compression", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }},
        {"4 bits per pixel", [](BITMAPINFOHEADER& h) { h.biBitCount = 4; }},
        {"32 bits per pixel", [](BITMAPINFOHEADER& h) { h.biBitCount = 32; }},
        {"a top-down DIB", [](BITMAPINFOHEADER& h) { h.biHeight = -h.biHeight; }},
        {"no width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.Name);
        Dib d = MakeDib24(4, 4, Coded);
        // Each case starts from a valid 4 by 4 picture and changes one header field, so a refusal
        // has a single cause. Both drawing calls must return 0 and leave every pixel alone.
        b.Spoil(d.Info.Header);
        Surface s = MakeSurface(4, 4);
        TDC dc(s, s.Bounds());
        EXPECT_EQ(dc.SetDIBitsToDevice(0, 0, 4, 4, 0, 0, 0, 4, d.Bits.data(), &d.Info.Header, DIB_RGB_COLORS), 0);
        EXPECT_EQ(dc.StretchDIBits(0, 0, 4, 4, 0, 0, 4, 4, d.Bits.data(), &d.Info.Header, DIB_RGB_COLORS), 0);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) ASSERT_EQ(s.Pixel(x, y), kSentinel);
    }
}

TEST(GdiTest, StretchDIBitsTakesTheSourcePixelUnderEachDestinationCentre) {
    struct StretchCase {
        const char* Name;
        int Bits;
        int32_t X, Y, W, H, XSrc, YSrc, WSrc, HSrc;
        Rect Clip;
    };
    const Rect all{0, 0, 12, 12};
    const StretchCase cases[] = {
        {"doubled", 24, 1, 1, 8, 8, 0, 0, 4, 4, all},
        {"halved", 24, 0, 0, 2, 2, 0, 0, 4, 4, all},
        {"a part, ySrc from the bottom, 1:1", 24, 3, 3, 2, 2, 1, 1, 2, 2, all},
        {"tripled 8-bit, clipped", 8, 0, 0, 12, 12, 0, 0, 4, 4, {2, 5, 10, 9}},
        {"wider than tall", 8, 0, 0, 12, 3, 0, 0, 4, 4, all},
    };
    for (const StretchCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Dib d = c.Bits == 24 ? MakeDib24(4, 4, Coded) : MakeDib8(4, 4, 16, [](int32_t x, int32_t y) { return uint8_t(x + 4 * y); }, Ramp);
        Surface s = MakeSurface(12, 12);
        TDC dc(s, c.Clip);
        dc.StretchDIBits(c.X, c.Y, c.W, c.H, c.XSrc, c.YSrc, c.WSrc, c.HSrc, d.Bits.data(), &d.Info.Header, DIB_RGB_COLORS);
        for (int32_t py = 0; py < 12; ++py)
            for (int32_t px = 0; px < 12; ++px) {
                int32_t i = px - c.X, j = py - c.Y;
                Color want = kSentinel;
                if (i >= 0 && j >= 0 && i < c.W && j < c.H && c.Clip.Contains({px, py})) {
                    // The centre of destination pixel i lies at (i + 1/2) * WSrc / W in the
                    // source; doubling both parts keeps it in integers. Halving 4 columns to 2
                    // picks 1 * 4 / 4 = 1 and 3 * 4 / 4 = 3; doubling 4 to 8 picks 0, 0, 1, 1 and
                    // so on.
                    int32_t col = c.XSrc + (2 * i + 1) * c.WSrc / (2 * c.W);
                    // The same centre rule downwards, then flipped because YSrc counts from the
                    // bottom. Squeezing 4 rows into 3 gives offsets 4 / 6 = 0, 12 / 6 = 2 and 20 /
                    // 6 = 3 from the top, so the second source row is skipped.
                    int32_t fromBottom = c.YSrc + c.HSrc - 1 - (2 * j + 1) * c.HSrc / (2 * c.H);
                    want = DibPixel(d, col, 3 - fromBottom);
                }
                ASSERT_EQ(s.Pixel(px, py), want) << px << ", " << py;
            }
    }
    // Doubling keeps the picture upright: its top-left pixel at the top left.
    Dib d = MakeDib24(2, 2, Coded);
    Surface s = MakeSurface(4, 4);
    TDC dc(s, s.Bounds());
    dc.StretchDIBits(0, 0, 4, 4, 0, 0, 2, 2, d.Bits.data(), &d.Info.Header, DIB_RGB_COLORS);
    EXPECT_EQ(s.Pixel(1, 1), Coded(0, 0));
    EXPECT_EQ(s.Pixel(3, 3), Coded(1, 1));
}

// ---- Lines and fills -----------------------------------------------------------

Surface Patterned(int32_t w, int32_t h) {
    Surface s;
    s.Resize(w, h, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) s.Row(y)[x] = Coded(x, y);
    return s;
}

// Copies the visible pixels row by row into one list, so pixel (x, y) sits at y * width + x and
// two states of a surface can be compared whole.
std::vector<uint32_t> Pixels(const Surface& s) {
    std::vector<uint32_t> p;
    for (int32_t y = 0; y < s.Height(); ++y) p.insert(p.end(), s.Row(y), s.Row(y) + s.Width());
    return p;
}

TEST(GdiTest, LinesLeaveOutTheirEndPoint) {
    Surface s = MakeSurface(10, 10);
    TDC dc(s, s.Bounds());
    dc.SetPen(Pen{MakeColor(255, 0, 0), 1});
    dc.MoveTo(2, 3);
    dc.LineTo(6, 3);
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(s.Pixel(x, 3) == MakeColor(255, 0, 0), x >= 2 && x < 6) << x;
    // The end point is not painted, but it does become the current position. The next LineTo
    // starts there and paints (6, 3), so joined lines have neither a gap nor a pixel drawn twice.
    EXPECT_EQ(dc.CurrentPosition(), (Point{6, 3}));
    dc.LineTo(6, 7);
    for (int32_t y = 0; y < 10; ++y) EXPECT_EQ(s.Pixel(6, y) == MakeColor(255, 0, 0), y >= 3 && y < 7) << y;
}

TEST(GdiTest, AKeptContextTellsWhatItDrewWhenFlushedAndOnlyThat) {
    Surface s = MakeSurface(10, 10);
    std::vector<Rect> told;
    TDC dc(s, s.Bounds(), [&](const Rect& r) { told.push_back(r); });
    dc.MoveTo(1, 2);
    dc.LineTo(5, 2);
    EXPECT_TRUE(told.empty()) << "nothing until the context says";
    dc.Flush();
    ASSERT_EQ(told.size(), 1u);
    // The line covers x 1 to 4 in row 2; the report is its bounding box with exclusive right and
    // bottom edges.
    EXPECT_EQ(told[0], (Rect{1, 2, 5, 3}));
    dc.Flush();
    EXPECT_EQ(told.size(), 1u) << "nothing new drawn";
    dc.SetPixel(7, 8, MakeColor(1, 1, 1));
    dc.Flush();
    ASSERT_EQ(told.size(), 2u);
    // A flush empties the pending area, so the second report holds the single new pixel and is not
    // joined with the earlier line.
    EXPECT_EQ(told[1], (Rect{7, 8, 8, 9}));
}

TEST(GdiTest, AnXorLineDrawnTwiceRestoresTheSurface) {
    struct Line {
        int32_t x0, y0, x1, y1;
    };
    // Flat, upright, steep and shallow lines, some running right to left or bottom to top, and one
    // whose two ends lie off the 32 by 20 surface.
    const Line lines[] = {{1, 1, 30, 1}, {30, 2, 1, 19}, {5, 18, 9, 0}, {0, 0, 31, 19}, {20, 15, 20, 2}, {-5, 10, 40, 12}};
    Surface s = Patterned(32, 20);
    const std::vector<uint32_t> before = Pixels(s);
    TDC dc(s, s.Bounds());
    // XOR with the same colour twice gives the old value back, but only if the second pass visits
    // exactly the pixels of the first.
    dc.SetROP2(R2_XORPEN);
    dc.SetPen(Pen{MakeColor(255, 255, 255), 1});
    for (const Line& l : lines) {
        dc.MoveTo(l.x0, l.y0);
        dc.LineTo(l.x1, l.y1);
        // Guards against a line that draws nothing, which would pass the restore check below
        // without proving anything.
        EXPECT_NE(Pixels(s), before);
        dc.MoveTo(l.x0, l.y0);
        dc.LineTo(l.x1, l.y1);
        EXPECT_EQ(Pixels(s), before) << l.x0 << "," << l.y0 << " to " << l.x1 << "," << l.y1;
    }
}

TEST(GdiTest, AClosedOutlineOfFourLinesInvertsEveryPixelOnce) {
    Surface s = Patterned(20, 16);
    const std::vector<uint32_t> before = Pixels(s);
    {
        TDC dc(s, s.Bounds());
        dc.SetROP2(R2_XORPEN);
        dc.SetPen(Pen{MakeColor(255, 255, 255), 1});
        dc.MoveTo(3, 2);
        dc.LineTo(15, 2);
        dc.LineTo(15, 11);
        dc.LineTo(3, 11);
        // The last line closes the outline at (3, 2) without painting it, since the first line
        // already did. A corner painted twice under XOR would return to its old colour and show as
        // a hole.
        dc.LineTo(3, 2);
    }
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            bool outline = ((y == 2 || y == 11) && x >= 3 && x <= 15) || ((x == 3 || x == 15) && y >= 2 && y <= 11);
            uint32_t was = before[size_t(y * 20 + x)];
            // The white pen flips all 24 colour bits, so an outline pixel must be its old value
            // XOR 0xFFFFFF. A pixel hit twice would equal its old value and fail here.
            ASSERT_EQ(s.Pixel(x, y), outline ? was ^ 0xFFFFFFu : was) << x << ", " << y;
        }
}

TEST(GdiTest, RectangleFillsWithTheBrushAndFillRectIgnoresTheRasterOperation) {
    Surface s = MakeSurface(10, 10);
    TDC dc(s, Rect{0, 0, 8, 10});
    dc.SelectBrush(Brush{MakeColor(0, 0, 255)});
    // No pen has been set, so the default one draws the border. Pixels 1 to 4 are covered each
    // way: 1 and 4 are outline, 2 and 3 are brush.
    dc.Rectangle(Rect{1, 1, 5, 5});
    EXPECT_EQ(s.Pixel(1, 1), 0u);                      // the black pen's outline
    EXPECT_EQ(s.Pixel(4, 4), 0u);
    EXPECT_EQ(s.Pixel(2, 3), MakeColor(0, 0, 255));    // the brush inside
    EXPECT_EQ(s.Pixel(5, 5), kSentinel);               // right and bottom are exclusive
    // A hollow brush leaves the inside alone, so (6, 6) keeps the sentinel although it lies within
    // the next rectangle.
    dc.SelectBrush(HollowBrush());
    dc.Rectangle(Rect{5, 5, 9, 9});
    EXPECT_EQ(s.Pixel(6, 6), kSentinel);

    dc.SetROP2(R2_XORPEN);
    // XOR is still selected here: if the fill obeyed it, (7, 1) would hold 0x123456 ^ 0x010203 =
    // 0x133655 instead of the plain colour. The clip ends at x = 8, so only columns 6 and 7 are
    // filled.
    dc.FillRect(Rect{6, 0, 10, 2}, MakeColor(1, 2, 3));
    EXPECT_EQ(s.Pixel(7, 1), MakeColor(1, 2, 3));
    EXPECT_EQ(s.Pixel(8, 1), kSentinel);               // outside the clip
}

// Big fills and conversions run in bands on several threads: every row is
// done exactly once, whatever the split, and small work stays on the
// calling thread.
TEST(RowBandsTest, EveryRowOnceWhateverTheSplit) {
    struct Case {
        int64_t rows, bytes;
    };
    for (Case c : {Case{0, 0}, Case{1, 64 << 20}, Case{3, 64 << 20}, Case{1056, 1056 * 1896 * 4}, Case{4001, 1 << 20},
                   Case{4000, 96 << 20}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.bytes) + " bytes");
        // One counter per row, atomic because bands may run at the same time. A row left out shows
        // 0, and one shared by two bands shows 2.
        std::vector<std::atomic<int>> done(size_t(c.rows));
        std::atomic<int> otherThreads{0};
        const std::thread::id caller = std::this_thread::get_id();
        // Bands are half-open, from first up to but not including last. The callback uses locals
        // by reference and the counters are read straight afterwards, so ForRowBands must not
        // return before every band has finished.
        ForRowBands(c.rows, c.bytes, [&](int64_t first, int64_t last) {
            if (std::this_thread::get_id() != caller) ++otherThreads;
            for (int64_t y = first; y < last; ++y) ++done[size_t(y)];
        });
        for (int64_t y = 0; y < c.rows; ++y) ASSERT_EQ(done[size_t(y)].load(), 1) << "row " << y;
        // Below 4 MiB of work no other thread may be used, even for many rows: 4001 rows with 1
        // MiB must stay on the caller. Larger work may be split, but the test does not demand it.
        if (c.bytes < (4 << 20)) {
            EXPECT_EQ(otherThreads.load(), 0);
        }
    }
}

// A surface keeps its pages when it shrinks: grown back, every pixel has
// the new fill and none of the old picture.
TEST(SurfaceTest, ShrunkAndGrownBackHoldsOnlyTheNewFill) {
    Surface s;
    s.Resize(1900, 1100, MakeColor(1, 2, 3));
    s.Resize(300, 200, MakeColor(4, 5, 6));
    // Puts a third colour in the last pixel of the small surface, so after growing back, leftovers
    // of either earlier fill or of this pixel would differ from the new fill.
    s.Row(199)[299] = MakeColor(9, 9, 9);
    s.Resize(1900, 1100, MakeColor(7, 8, 9));
    for (int32_t y = 0; y < s.Height(); ++y)
        for (int32_t x = 0; x < s.Width(); ++x) ASSERT_EQ(s.Pixel(x, y), MakeColor(7, 8, 9)) << x << "," << y;
    // A size of zero is allowed and leaves empty bounds.
    s.Resize(0, 0, 0);
    EXPECT_EQ(s.Width(), 0);
    EXPECT_EQ(s.Bounds(), (Rect{0, 0, 0, 0}));
}

}  // namespace
}  // namespace platform_test
