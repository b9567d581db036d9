// The contact sheet's kernels: the grid, the area-averaging shrink of one
// picture to its thumbnail, and the placing of the thumbnails on white.
#include "ops/contact_sheet.h"

#include <algorithm>
#include <cstring>

#include "ops/driver.h"

int32_t ContactCell(int32_t requested) { return std::clamp(requested, kContactSmallestCell, kContactLargestCell); }

bool PlanContactSheet(size_t count, int32_t cell, int32_t columns, ContactSheetLayout& out) {
    if (count == 0) return false;
    cell = ContactCell(cell);
    columns = std::clamp(columns, int32_t(1), kContactMostColumns);
    const int64_t cols = std::min<int64_t>(columns, int64_t(count));
    const int64_t rows = (int64_t(count) + cols - 1) / cols;
    const int64_t width = kContactGap + cols * (cell + kContactGap);
    const int64_t height = kContactGap + rows * (cell + kContactGap);
    if (width > INT32_MAX || height > INT32_MAX) return false;
    out.Cell = cell;
    out.Columns = int32_t(cols);
    out.Rows = int32_t(rows);
    out.Width = int32_t(width);
    out.Height = int32_t(height);
    return true;
}

void ThumbnailSize(int32_t width, int32_t height, int32_t cell, int32_t& thumbWidth, int32_t& thumbHeight) {
    thumbWidth = width;
    thumbHeight = height;
    if (width <= cell && height <= cell) return;
    // The longer side becomes the cell's; the other follows, rounded, and
    // never vanishes.
    if (width >= height) {
        thumbWidth = cell;
        thumbHeight = int32_t(std::max<int64_t>(1, (int64_t(height) * cell + width / 2) / width));
    } else {
        thumbHeight = cell;
        thumbWidth = int32_t(std::max<int64_t>(1, (int64_t(width) * cell + height / 2) / height));
    }
}

bool MakeThumbnail(const ImageView& source, int32_t cell, PixelBlock& out) {
    if (!source.Bits || source.Width < 1 || source.Height < 1) return false;
    int32_t w, h;
    ThumbnailSize(source.Width, source.Height, std::max(cell, int32_t(1)), w, h);
    if (!out.Allocate(w, h, 24)) return false;

    // The colours of the pixels of an 8-bit picture; an index past the
    // table is black, as the view shows it.
    uint8_t table[256][3] = {};
    if (source.Depth == 8)
        for (int32_t i = 0; i < std::min(source.NumColors, int32_t(256)); ++i)
            table[i][0] = source.Colors[i].rgbBlue, table[i][1] = source.Colors[i].rgbGreen,
            table[i][2] = source.Colors[i].rgbRed;

    // Thumbnail column j takes source columns [firstColumn[j], firstColumn[j + 1]):
    // at least one each, since a thumbnail is never wider than its picture.
    std::vector<int32_t> firstColumn(size_t(w) + 1);
    for (int32_t j = 0; j <= w; ++j) firstColumn[size_t(j)] = int32_t(int64_t(j) * source.Width / w);
    // One thumbnail pixel of a very large picture sums more pixels than 32
    // bits hold.
    std::vector<uint64_t> sums(size_t(w) * 3);
    FillRows(out, [&](uint8_t* dst, int32_t y) {
        // Rows are shared out from the picture's top, as columns from its
        // left, whichever way the block stores them: thumbnail row r (from
        // the top) takes picture rows [r * H / h, (r + 1) * H / h).
        const int64_t r = h - 1 - y;
        const int32_t top = int32_t(source.Height - (r + 1) * source.Height / h);   // in stored order
        const int32_t bottom = int32_t(source.Height - r * source.Height / h);
        std::fill(sums.begin(), sums.end(), 0);
        for (int32_t sy = top; sy < bottom; ++sy) {
            const uint8_t* src = source.Row(sy);
            for (int32_t j = 0; j < w; ++j) {
                uint64_t b = 0, g = 0, r = 0;
                for (int32_t sx = firstColumn[size_t(j)]; sx < firstColumn[size_t(j) + 1]; ++sx) {
                    const uint8_t* p = source.Depth == 8 ? table[src[sx]] : src + 3 * int64_t(sx);
                    b += p[0];
                    g += p[1];
                    r += p[2];
                }
                sums[3 * size_t(j)] += b;
                sums[3 * size_t(j) + 1] += g;
                sums[3 * size_t(j) + 2] += r;
            }
        }
        const uint64_t rowsIn = uint64_t(bottom - top);
        for (int32_t j = 0; j < w; ++j) {
            const uint64_t n = rowsIn * uint64_t(firstColumn[size_t(j) + 1] - firstColumn[size_t(j)]);
            for (int c = 0; c < 3; ++c) dst[3 * j + c] = uint8_t((sums[3 * size_t(j) + size_t(c)] + n / 2) / n);
        }
    });
    return true;
}

bool BuildContactSheet(const std::vector<PixelBlock>& thumbnails, const ContactSheetLayout& layout, PixelBlock& out) {
    if (thumbnails.size() > size_t(layout.Columns) * size_t(layout.Rows)) return false;
    for (const PixelBlock& t : thumbnails)
        if (t.Depth != 24 || t.Width > layout.Cell || t.Height > layout.Cell) return false;
    if (!out.Allocate(layout.Width, layout.Height, 24)) return false;
    FillRows(out, [&](uint8_t* row, int32_t) { std::memset(row, 255, size_t(layout.Width) * 3); });
    for (size_t k = 0; k < thumbnails.size(); ++k) {
        const PixelBlock& t = thumbnails[k];
        const int32_t left = layout.CellLeft(k) + (layout.Cell - t.Width) / 2;
        const int32_t top = layout.CellTop(k) + (layout.Cell - t.Height) / 2;
        // Blocks are stored bottom row first: the thumbnail's row s (from
        // its bottom) lies on sheet row top + t.Height - 1 - s from the top.
        for (int32_t s = 0; s < t.Height; ++s) {
            const int32_t fromTop = top + t.Height - 1 - s;
            uint8_t* dst = out.Row(layout.Height - 1 - fromTop) + 3 * int64_t(left);
            std::memcpy(dst, t.Row(s), size_t(t.Width) * 3);
        }
    }
    return true;
}
