// Pictures between the window system's DIB and Qt's QImage: what the
// clipboard offers other programs and takes from them, and what a printer
// is given. Only the two forms the program holds (8 bits with a table, 24
// bits) are made or read here; sizes are checked before anything is read.
#include <QPainter>

#include <cstring>
#include <new>

#include "platform/qt/qt_internal.h"

namespace plat {
namespace qtb {

namespace {

// Both readers turn the header into a DibRows through Describe, then let FromRows check the byte
// count and copy the rows; they differ only in where the rows come from. PackedDibFromImage goes
// the other way: it reduces a picture to 8-bit indexes or 24-bit colour, then writes header, table
// and rows into one block. The rows of a DIB run bottom to top, so both directions reverse them.
// Nothing is shared between calls, and failure comes back as a null image or false.
constexpr size_t kInfoBytes = sizeof(BITMAPINFOHEADER);

// The rows of a DIB: where they lie and how long each is.
struct DibRows {
    int32_t width = 0, height = 0;
    int bits = 0;
    size_t rowBytes = 0;
    int entries = 0;
};

// A zero or negative height is refused, so rows stored top first never reach FromRows. d is filled
// only on success.
bool Describe(const BITMAPINFOHEADER& h, DibRows& d) {
    if (h.biSize < kInfoBytes || h.biCompression != 0 || h.biWidth <= 0 || h.biHeight <= 0) return false;
    if (h.biBitCount != 8 && h.biBitCount != 24) return false;
    d.width = h.biWidth;
    d.height = h.biHeight;
    d.bits = h.biBitCount;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, 16 bytes. The 64-bit product keeps a large width from overflowing.
    d.rowBytes = size_t((uint64_t(uint32_t(d.width)) * uint64_t(d.bits) + 31) / 32 * 4);
    d.entries = d.bits == 8 ? (h.biClrUsed == 0 || h.biClrUsed > 256 ? 256 : int(h.biClrUsed)) : 0;
    return true;
}

// Only the rows are checked against bitsBytes; the caller must make sure that d.entries table
// entries of 4 bytes can be read.
QImage FromRows(const DibRows& d, const uint8_t* table, const uint8_t* bits, size_t bitsBytes) {
    if (uint64_t(d.rowBytes) * uint64_t(d.height) > bitsBytes) return QImage();
    // BGR888 has the byte order of a 24-bit DIB, so rows are copied without swapping colours.
    QImage image(d.width, d.height, d.bits == 8 ? QImage::Format_Indexed8 : QImage::Format_BGR888);
    if (image.isNull()) return image;
    if (d.bits == 8) {
        QList<QRgb> colors(d.entries);
        for (int i = 0; i < d.entries; ++i) {
            const uint8_t* q = table + 4 * i;
            colors[i] = qRgb(q[2], q[1], q[0]);
        }
        // Pixels past the end of a short table show black, as on the screen.
        colors.resize(256, qRgb(0, 0, 0));
        image.setColorTable(colors);
    }
    // Pixel bytes without the padding: 15 of the 16 in a 24-bit row 5 pixels wide.
    const size_t span = size_t(d.width) * size_t(d.bits / 8);
    for (int32_t y = 0; y < d.height; ++y)
        std::memcpy(image.scanLine(y), bits + size_t(d.height - 1 - y) * d.rowBytes, span);
    return image;
}

}  // namespace

QImage ImageFromDib(const BITMAPINFOHEADER* info, const uint8_t* bits, size_t bitsBytes) {
    DibRows d;
    if (!info || !bits || !Describe(*info, d)) return QImage();
    // The table is found by biSize, not kInfoBytes, so a longer header is skipped whole.
    return FromRows(d, reinterpret_cast<const uint8_t*>(info) + info->biSize, bits, bitsBytes);
}

QImage ImageFromPackedDib(const uint8_t* block, size_t size) {
    if (!block || size < kInfoBytes) return QImage();
    BITMAPINFOHEADER h;
    // Copied out because the block may not be aligned for the structure.
    std::memcpy(&h, block, kInfoBytes);
    DibRows d;
    if (!Describe(h, d)) return QImage();
    // With a 40-byte header and 256 entries the rows start at 40 + 1024 = 1064. Once this offset
    // fits in size, the table does too, and the subtraction below cannot wrap.
    const uint64_t rowsAt = uint64_t(h.biSize) + uint64_t(d.entries) * 4;
    if (rowsAt > size) return QImage();
    return FromRows(d, block + h.biSize, block + rowsAt, size - size_t(rowsAt));
}

bool PackedDibFromImage(const QImage& source, std::vector<uint8_t>& block) {
    block.clear();
    if (source.isNull()) return false;
    QImage image;
    QList<QRgb> colors;
    bool indexed = false;
    switch (source.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        image = source.convertToFormat(QImage::Format_Indexed8);
        colors = image.colorTable();
        // An indexed picture without a colour table takes the 24-bit path instead.
        indexed = !colors.isEmpty() && colors.size() <= 256;
        break;
    case QImage::Format_Grayscale8:
        image = source;
        // With this grey ramp each grey byte serves as its own index.
        for (int i = 0; i < 256; ++i) colors.push_back(qRgb(i, i, i));
        indexed = true;
        break;
    default: break;
    }
    if (indexed) {
        // Transparent entries are laid on white, as the picture shows on paper.
        for (QRgb& c : colors) {
            int a = qAlpha(c);
            // Adding 127 rounds to nearest: v = 100 with a = 128 gives 45312 / 255 = 177; a = 255
            // leaves v unchanged.
            auto over = [a](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
            c = qRgb(over(qRed(c)), over(qGreen(c)), over(qBlue(c)));
        }
    } else {
        QImage flat(source.size(), QImage::Format_RGB32);
        if (flat.isNull()) return false;
        flat.fill(Qt::white);
        {
            QPainter p(&flat);
            p.drawImage(0, 0, source);
        }
        image = flat.convertToFormat(QImage::Format_BGR888);
    }
    if (image.isNull()) return false;

    const int bits = indexed ? 8 : 24;
    const int32_t width = image.width(), height = image.height();
    const size_t rowBytes = size_t((uint64_t(width) * uint64_t(bits) + 31) / 32 * 4);
    const size_t tableBytes = indexed ? size_t(colors.size()) * 4 : 0;
    const uint64_t total = kInfoBytes + tableBytes + uint64_t(rowBytes) * uint64_t(height);
    try {
        // The zero fill also supplies the row padding and each table entry's fourth byte, which
        // are not written later.
        block.assign(size_t(total), 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = uint16_t(bits);
    h.biSizeImage = uint32_t(std::min<uint64_t>(uint64_t(rowBytes) * uint64_t(height), UINT32_MAX));
    h.biXPelsPerMeter = image.dotsPerMeterX();
    h.biYPelsPerMeter = image.dotsPerMeterY();
    h.biClrUsed = indexed ? uint32_t(colors.size()) : 0;
    h.biClrImportant = 0;
    std::memcpy(block.data(), &h, kInfoBytes);
    uint8_t* table = block.data() + kInfoBytes;
    for (qsizetype i = 0; i < qsizetype(tableBytes / 4); ++i) {
        table[4 * i] = uint8_t(qBlue(colors[i]));
        table[4 * i + 1] = uint8_t(qGreen(colors[i]));
        table[4 * i + 2] = uint8_t(qRed(colors[i]));
    }
    uint8_t* rows = table + tableBytes;
    const size_t span = size_t(width) * size_t(bits / 8);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(rows + size_t(height - 1 - y) * rowBytes, image.constScanLine(y), span);
    return true;
}

}  // namespace qtb
}  // namespace plat
