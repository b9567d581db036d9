// The one picture in memory: a device-independent bitmap of 8 bits per pixel
// with a colour table, or of 24 bits per pixel, its rows bottom row first and
// padded to 4 bytes. The window holds it; codecs and operations change it
// only through the rules written once here, so that the sizes, the header
// and the colour table always agree.
#pragma once

#include <cstdint>
#include <memory>

#include "core/image.h"
#include "core/page_faulter.h"
#include "core/picture_metadata.h"
#include "platform/palette.h"
#include "platform/types.h"

// A read-only look at a picture's pixels and colours, for the operations.
struct ImageView {
    const uint8_t* Bits = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t RowBytes = 0;
    int16_t Depth = 24;   // 8 or 24
    const plat::RGBQUAD* Colors = nullptr;
    int32_t NumColors = 0;

    const uint8_t* Row(int64_t y) const { return Bits + y * RowBytes; }
};

// A pixel block made by an operation, with the geometry it was made for;
// it replaces the picture's block only once it is complete.
struct PixelBlock {
    std::unique_ptr<uint8_t, FreePixelBlock> Bits;
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t RowBytes = 0;
    int64_t ImageBytes = 0;
    int16_t Depth = 24;

    uint8_t* Row(int64_t y) const { return Bits.get() + y * RowBytes; }
    // Allocates a zeroed block for width x height at depth, with the slack
    // every picture block has; false (and no block) when it cannot be had.
    bool Allocate(int32_t width, int32_t height, int16_t depth);
};

// The size of a picture's block: its bytes and the slack the colour
// operations may use past the last row; kBlockTooLarge past the one limit.
int64_t BitsBlockSizeFor(int64_t imageBytes, int64_t rowBytes, int64_t height);

struct ImageState {
    int16_t HasImage = 0;
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    int16_t HasColorTable = 0;
    int64_t RowBytes = 0;
    int64_t ImageBytes = 0;
    int32_t NumColors = 0;
    int32_t ColorTableBytes = 0;
    // The header and the colour table lie together so that their address
    // is a BITMAPINFO.
    struct {
        plat::BITMAPINFOHEADER ImageHeader;
        plat::RGBQUAD ImageColors[256];
    } Dib;
    plat::BITMAPINFOHEADER& ImageHeader = Dib.ImageHeader;
    plat::RGBQUAD (&ImageColors)[256] = Dib.ImageColors;
    uint8_t* ImageBits = nullptr;
    std::unique_ptr<plat::Palette> PaletteHandle;
    struct LogPaletteBlock {
        uint16_t palVersion = 0x300;
        uint16_t palNumEntries = 256;
        plat::PALETTEENTRY palPalEntry[256];
    };
    std::unique_ptr<LogPaletteBlock> LogPalette;
    int16_t PaletteDisplay = 0;
    // How the camera held the picture just read, as its file's Exif block
    // says (1 to 8, 1 upright), or 0 when the file says nothing; the loading
    // command turns the picture and sets it back to 0. Every reader starts
    // from 0 by discarding the old picture.
    int16_t CameraOrientation = 0;
    // The profile and metadata blocks of the file the picture was read from;
    // every reader starts from none by discarding the old picture.
    PictureMetadata Metadata;
    // How many pages the file the picture came from holds (a multi-page
    // TIFF); 0 when it says nothing of pages.
    int32_t PageCount = 0;
    // How the pixels stand to that file (turned, cropped, edited); see
    // PictureOrigin for who keeps it true.
    PictureOrigin Origin;

    ImageState() = default;
    ImageState(const ImageState&) = delete;
    ImageState& operator=(const ImageState&) = delete;
    ~ImageState();

    int64_t BitsBlockSizeFor(int64_t imageBytes, int64_t rowBytes, int64_t height) const {
        return ::BitsBlockSizeFor(imageBytes, rowBytes, height);
    }
    int64_t BitsBlockSize() const { return BitsBlockSizeFor(ImageBytes, RowBytes, ImageHeight); }
    // The readers' block: zero-filled, BitsBlockSize() bytes; 0 (and no
    // block) when it cannot be had or the picture is over the pixel limit.
    // A large block's pages are faulted in on a helper thread while the
    // reader fills it, until EndBlockFill or the block is freed.
    int16_t AllocateImageBits();
    // The read that fills the block has ended (ReadImageFile calls this).
    void EndBlockFill() { blockFaulter_.Stop(); }
    // Frees ImageBits (whoever replaces or discards the block calls this).
    void FreeImageBits();

    // ---- The consistency rules ----------------------------------------------------
    // Drops the old picture before a reader fills in a new one: the window
    // holds no picture and no block.
    void DiscardImage();
    // Width, height and depth with what follows from them: RowBytes,
    // ImageBytes, HasColorTable and the header's size field. The header's
    // other fields are left to the caller.
    void SetImageGeometry(int32_t width, int32_t height, int16_t depth);
    // The colour table: count entries (0 to 256) and ColorTableBytes; the
    // entries themselves are copied when colors is given.
    void SetColorTable(const plat::RGBQUAD* colors, int32_t count);
    // Puts a complete block made by an operation in place of the old one,
    // with its geometry and a fresh header (the colour count kept).
    void TakeBlock(PixelBlock&& block);
    // The picture as an operation sees it.
    ImageView View() const;

private:
    PageFaulter blockFaulter_;
};
