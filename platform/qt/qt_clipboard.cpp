// The clipboard on QClipboard. What the program places (a packed DIB) is
// offered to other programs as image/png and image/bmp (a BMP file: a file
// header in front of the DIB) and as a picture, which Qt also converts to
// every other image type it can write (JPEG, PPM, ...) for programs that
// ask; each is made only when asked for. A DIB placed by this program comes
// back as it was. From other programs image/bmp is taken first, else any
// picture Qt can read, converted to an 8- or 24-bit DIB. The palette that
// accompanies an 8-bit DIB has no counterpart on the desktop's clipboard:
// the DIB's own colour table carries the colours.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/palette.h"
#include "platform/qt/qt_internal.h"

namespace plat {
namespace qtb {

namespace {

const QString kBmpType = QStringLiteral("image/bmp");
const QString kPngType = QStringLiteral("image/png");
const QString kImageType = QStringLiteral("application/x-qt-image");

constexpr size_t kFileHeaderBytes = 14;

// The picture this program placed, rendered for each type on demand.
class DibMimeData : public QMimeData {
public:
    explicit DibMimeData(std::vector<uint8_t>&& block) : block_(std::move(block)) {}
    const std::vector<uint8_t>& Block() const { return block_; }

    QStringList formats() const override { return {kPngType, kBmpType, kImageType}; }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override {
        if (type == kBmpType) return BmpFile();
        if (type == kPngType) return Png();
        if (type == kImageType) return Image();
        return QVariant();
    }

private:
    QByteArray BmpFile() const {
        QByteArray file(qsizetype(kFileHeaderBytes), '\0');
        uint8_t* h = reinterpret_cast<uint8_t*>(file.data());
        BITMAPINFOHEADER info;
        std::memcpy(&info, block_.data(), sizeof info);
        uint32_t table = info.biBitCount == 8 ? (info.biClrUsed ? info.biClrUsed : 256) * 4 : 0;
        auto put32 = [](uint8_t* p, uint32_t v) {
            for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
        };
        h[0] = 'B';
        h[1] = 'M';
        put32(h + 2, uint32_t(std::min<uint64_t>(kFileHeaderBytes + block_.size(), UINT32_MAX)));
        put32(h + 10, uint32_t(kFileHeaderBytes + info.biSize + table));
        file.append(reinterpret_cast<const char*>(block_.data()), qsizetype(block_.size()));
        return file;
    }
    QImage Image() const {
        if (image_.isNull()) image_ = ImageFromPackedDib(block_.data(), block_.size());
        return image_;
    }
    QByteArray Png() const {
        if (png_.isEmpty()) {
            QBuffer buffer(&png_);
            buffer.open(QIODevice::WriteOnly);
            Image().save(&buffer, "PNG");
        }
        return png_;
    }

    std::vector<uint8_t> block_;
    mutable QImage image_;
    mutable QByteArray png_;
};

// A BMP file whose DIB can be taken as it is: an 8- or 24-bit plain DIB
// whose rows follow its colour table directly.
bool PlainDibOfBmpFile(const QByteArray& file, std::vector<uint8_t>& block) {
    if (size_t(file.size()) < kFileHeaderBytes + sizeof(BITMAPINFOHEADER) || !file.startsWith("BM")) return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(file.constData());
    BITMAPINFOHEADER info;
    std::memcpy(&info, p + kFileHeaderBytes, sizeof info);
    uint32_t offBits = uint32_t(p[10]) | uint32_t(p[11]) << 8 | uint32_t(p[12]) << 16 | uint32_t(p[13]) << 24;
    if (info.biSize < sizeof info || info.biCompression != 0 || (info.biBitCount != 8 && info.biBitCount != 24))
        return false;
    uint64_t entries = info.biBitCount == 8 && info.biClrUsed == 0 ? 256 : info.biClrUsed;
    if (uint64_t(offBits) != kFileHeaderBytes + uint64_t(info.biSize) + entries * 4) return false;
    block.assign(p + kFileHeaderBytes, p + file.size());
    return true;
}

// Qt's image readers refuse, by default, any picture of more than 256 MB
// (a 12000 x 12000 picture at the 4 bytes a pixel Qt decodes to is 550 MB),
// which would refuse a picture the largest-picture limit lets every file
// reader make. While the clipboard is read that limit is the one Qt keeps
// to, at 8 bytes a pixel (a 16-bit picture's depth).
class ReaderLimit {
public:
    explicit ReaderLimit(int64_t largestPixels) : saved_(QImageReader::allocationLimit()) {
        const int64_t megabytes = std::max<int64_t>(largestPixels, 0) / (1 << 20) * 8 + 8;
        QImageReader::setAllocationLimit(int(std::min<int64_t>(megabytes, INT_MAX)));
    }
    ~ReaderLimit() { QImageReader::setAllocationLimit(saved_); }
    ReaderLimit(const ReaderLimit&) = delete;
    ReaderLimit& operator=(const ReaderLimit&) = delete;

private:
    int saved_;
};

// A picture of bytes, refused from its header when it has more pixels than
// the limit.
QImage ReadPicture(const QByteArray& bytes, const char* format, int64_t largestPixels) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (size.isValid() && int64_t(size.width()) * size.height() > largestPixels) return QImage();
    return reader.read();
}

}  // namespace

bool QtBackend::ClipboardHasDib() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return false;
    if (data->hasImage() || data->hasFormat(kBmpType)) return true;
    // Any picture another program offers is accepted and converted.
    for (const QString& f : data->formats())
        if (f.startsWith(QStringLiteral("image/"))) return true;
    return false;
}

bool QtBackend::OpenClipboard(TWindow*) {
    if (clipboardOpen_) return false;
    clipboardOpen_ = true;
    clipboardEmptied_ = false;
    clipboardHasBlock_ = false;
    clipboardBlock_.clear();
    return true;
}

bool QtBackend::EmptyClipboard() {
    if (!clipboardOpen_) return false;
    clipboardEmptied_ = true;
    clipboardHasBlock_ = false;
    clipboardBlock_.clear();
    return true;
}

bool QtBackend::SetClipboardDib(std::vector<uint8_t>&& block) {
    if (!clipboardOpen_ || block.size() < sizeof(BITMAPINFOHEADER)) return false;
    clipboardBlock_ = std::move(block);
    clipboardHasBlock_ = true;
    return true;
}

bool QtBackend::SetClipboardPalette(std::unique_ptr<Palette>&& palette) { return clipboardOpen_ && palette; }

// What was placed goes to the desktop's clipboard when the clipboard closes,
// in one piece, as other programs see a change of the clipboard.
bool QtBackend::CloseClipboard() {
    if (!clipboardOpen_) return false;
    clipboardOpen_ = false;
    if (!clipboardEmptied_) return true;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboardHasBlock_)
        clipboard->setMimeData(new DibMimeData(std::move(clipboardBlock_)));
    else
        clipboard->clear();
    clipboardHasBlock_ = false;
    clipboardBlock_.clear();
    return true;
}

bool QtBackend::GetClipboardDib(std::vector<uint8_t>& block, int64_t largestPixels) {
    block.clear();
    if (!clipboardOpen_) return false;
    ReaderLimit limit(largestPixels);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return false;
    try {
        if (auto* ours = dynamic_cast<const DibMimeData*>(data)) {
            block = ours->Block();
            return true;
        }
        if (data->hasFormat(kBmpType)) {
            QByteArray file = data->data(kBmpType);
            if (PlainDibOfBmpFile(file, block)) return true;
            if (PackedDibFromImage(ReadPicture(file, "BMP", largestPixels), block)) return true;
        }
        if (data->hasImage() && PackedDibFromImage(qvariant_cast<QImage>(data->imageData()), block)) return true;
        for (const QString& type : data->formats()) {
            if (!type.startsWith(QStringLiteral("image/")) || type == kBmpType) continue;
            if (PackedDibFromImage(ReadPicture(data->data(type), nullptr, largestPixels), block)) return true;
        }
    } catch (const std::bad_alloc&) {
        block.clear();
    }
    return false;
}

}  // namespace qtb
}  // namespace plat
