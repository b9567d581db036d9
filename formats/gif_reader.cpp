// GIF reader: the first image of a GIF 87a or 89a file, as an 8-bit picture
// with the file's colour table, whatever Read8Bit says.
//
// The LZW data is decoded here, straight into the picture's rows (interlaced
// files included, without an intermediate picture). Extension blocks are
// skipped unread; everything after the first image is never read.
//
// What the reader assumes and decides:
// - The colour count is that of the last table announced: the local one if
//   the image has one, else the screen descriptor's size field, even when
//   the descriptor says no global table follows. A file with no table at
//   all gets a grey ramp over that count (black to white), so its picture
//   shows its structure instead of whatever colours the last one had.
// - An image descriptor of zero width or height has no pixels to show: its
//   data is passed over and the next image is taken, so a file that holds
//   only such images ends in "Too few images in GIF file".
// - Widths and heights up to 65535 are decoded in full.
// - Codes are taken from the bit stream across sub-block boundaries however
//   short the sub-blocks are (a 12-bit code may span three 1-byte blocks).
// - Pixel values are the low 8 bits of the raw codes; with a minimum code
//   size above 8 the raw codes above 255 therefore wrap.
// - The pixel block comes zero-filled, so once the data ends early the rest
//   of the picture is index 0 without being written.
//
// The codec's state is this file's own; one GIF read runs at a time.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/bytes.h"
#include "core/codec.h"
#include "core/file_io.h"
#include "formats/gif.h"
#include "core/viewer_host.h"

namespace {

// ---- Messages ----------------------------------------------------------------------

enum class GifReadMessage {
    CantOpen,
    NotGif,
    BadVersion,
    PrematureEof,
    TooFewImages,
    BogusChar,
    BogusCodeSize,
    NoMemory,
    PrematureEnd,
    CorruptData,
};

constexpr const char* kGifReadMessages[] = {
    "Can't open '%s'",
    "Not a GIF file",
    "Unexpected GIF version number '%c%c%c'",
    "Premature EOF in GIF file",
    "Too few images in GIF file",
    "Bogus input char 0x%02x, ignoring",
    "Bogus codesize %d",
    "Not enough memory",
    "Premature end of GIF image",
    "Corrupt data in GIF file",
};

const char* Text(GifReadMessage m) { return kGifReadMessages[int(m)]; }

// ---- The format --------------------------------------------------------------------

constexpr uint8_t kImageSeparator = 0x2C;   // ","
constexpr uint8_t kExtensionIntroducer = 0x21;   // "!"
constexpr uint8_t kTrailer = 0x3B;   // ";"
constexpr uint8_t kHasColorTable = 0x80;
constexpr uint8_t kInterlaced = 0x40;
constexpr int kMinCodeSize = 2;
constexpr int kMaxInputCodeSize = 11;
constexpr int kMaxCodeBits = 12;
constexpr int32_t kTableSize = 1 << kMaxCodeBits;   // 4096 codes
// Two bytes kept from the previous sub-block, then up to 255 of the current
// one; the code reader looks at most two bytes past the last valid one.
constexpr size_t kCodeBufferBytes = 260;

// The decoder's hot state: what the inner loop keeps in registers.
struct LzwState {
    int32_t CurBit = 0;      // next bit of the code buffer to read
    int32_t LastBit = 0;     // number of valid bits in the code buffer
    int32_t CodeSize = 0;    // bits per code now
    int32_t LimitCode = 0;   // 1 << CodeSize
    int32_t NextFree = 0;    // next code the table will define
    int32_t PrevCode = 0;    // the previous code read (0 after corrupt data)
    uint8_t FirstByte = 0;   // first byte of the previous expansion
};

struct ReaderState {
    InputFile File;
    // The three tables of the decoder, and each code's expansion length so
    // that an expansion is written front to back straight into its row.
    std::unique_ptr<uint16_t[]> Prefix;
    std::unique_ptr<uint8_t[]> Suffix;
    std::unique_ptr<uint8_t[]> Stack;
    std::unique_ptr<uint16_t[]> Length;

    uint8_t CodeBuffer[kCodeBufferBytes] = {};
    int32_t LastByte = 2;
    bool OutOfBlocks = false;
    int32_t InputCodeSize = 0;
    int32_t ClearCode = 0;
    int32_t EndCode = 0;
    bool FirstCall = true;
    LzwState Lzw;
    // The bytes of the last expansion that did not fit their row, in order.
    int32_t PendingPos = 0;
    int32_t PendingEnd = 0;
    bool ImageEnded = false;

    bool Interlaced = false;
    int32_t ColorCount = 0;
    bool TableSeen = false;

    bool AllocateTables() {
        Prefix.reset(new (std::nothrow) uint16_t[kTableSize]());
        if (Prefix) Suffix.reset(new (std::nothrow) uint8_t[kTableSize]());
        if (Suffix) Stack.reset(new (std::nothrow) uint8_t[kTableSize]());
        if (Stack) Length.reset(new (std::nothrow) uint16_t[kTableSize]());
        return Length != nullptr;
    }
    void Release() {
        Prefix.reset();
        Suffix.reset();
        Stack.reset();
        Length.reset();
        File.Close();
    }
};

ReaderState Reader;

// ---- Reporters ---------------------------------------------------------------------

template <class... Args>
[[noreturn]] void Fatal(GifReadMessage m, Args... args) {
    char text[300];
    std::snprintf(text, sizeof text, Text(m), args...);
    Viewer->ErrorBox(nullptr, "%s", text);
    AbortGifRead();
}

// Asks whether to go on; No ends the read with what has been decoded.
template <class... Args>
void Warn(GifReadMessage m, Args... args) {
    char text[300];
    std::snprintf(text, sizeof text, Text(m), args...);
    if (!Viewer->ConfirmBox(nullptr, "%s\n\nDo you want to continue ?", text)) AbortGifRead();
}

// ---- Reading the file --------------------------------------------------------------

uint8_t ReadByte() {
    int c = Reader.File.Get();
    if (c < 0) Fatal(GifReadMessage::PrematureEof);
    return uint8_t(c);
}

void ReadBytes(uint8_t* out, size_t n) {
    if (!Reader.File.ReadExact(out, n)) Fatal(GifReadMessage::PrematureEof);
}

// One data sub-block into out (room for 255 bytes); returns its count.
int32_t ReadSubBlock(uint8_t* out) {
    int32_t count = ReadByte();
    if (count > 0) ReadBytes(out, size_t(count));
    return count;
}

void SkipSubBlocks() {
    uint8_t scratch[256];
    while (ReadSubBlock(scratch) != 0) {
    }
}

// ---- Header ------------------------------------------------------------------------

void ReadColorTable(int32_t count) {
    uint8_t rgb[3 * 256];
    ReadBytes(rgb, size_t(count) * 3);
    plat::RGBQUAD* colors = Viewer->ImageColors;
    for (int32_t i = 0; i < count; ++i) colors[i] = {rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    Reader.TableSeen = true;
}

int32_t TableSize(uint8_t flags) { return 2 << (flags & 7); }

void ReadSignature() {
    uint8_t sig[6];
    if (Reader.File.Read(sig, 6) != 6 || std::memcmp(sig, "GIF", 3) != 0) Fatal(GifReadMessage::NotGif);
    if (std::memcmp(sig + 3, "87a", 3) != 0 && std::memcmp(sig + 3, "89a", 3) != 0)
        Warn(GifReadMessage::BadVersion, sig[3], sig[4], sig[5]);
}

void ReadScreenDescriptor() {
    uint8_t screen[7];
    ReadBytes(screen, 7);
    Reader.ColorCount = TableSize(screen[4]);
    if (screen[4] & kHasColorTable) ReadColorTable(Reader.ColorCount);
}

// Reads blocks up to the first image with pixels; returns its 9-byte
// descriptor (the local table, if any, is read too).
void FindImage(uint8_t* descriptor) {
    for (;;) {
        uint8_t b = ReadByte();
        if (b == kTrailer) Fatal(GifReadMessage::TooFewImages);
        if (b == kExtensionIntroducer) {
            ReadByte();   // the label: no extension changes what we show
            SkipSubBlocks();
            continue;
        }
        if (b != kImageSeparator) {
            Warn(GifReadMessage::BogusChar, unsigned(b));
            continue;
        }
        ReadBytes(descriptor, 9);
        uint8_t flags = descriptor[8];
        int32_t localCount = TableSize(flags);
        if (GetLe16(descriptor + 4) != 0 && GetLe16(descriptor + 6) != 0) {
            if (flags & kHasColorTable) {
                Reader.ColorCount = localCount;
                ReadColorTable(localCount);
            }
            return;
        }
        // No pixels: pass over its table, its code size and its data.
        if (flags & kHasColorTable) {
            uint8_t table[3 * 256];
            ReadBytes(table, size_t(localCount) * 3);
        }
        ReadByte();
        SkipSubBlocks();
    }
}

// ---- The LZW decoder ---------------------------------------------------------------

void ResetAfterClear() {
    LzwState& s = Reader.Lzw;
    s.CodeSize = Reader.InputCodeSize + 1;
    s.LimitCode = Reader.ClearCode << 1;
    s.NextFree = Reader.ClearCode + 2;
    Reader.PendingPos = Reader.PendingEnd = 0;
}

void StartDecoder(int32_t inputCodeSize) {
    ReaderState& r = Reader;
    r.LastByte = 2;
    r.Lzw.LastBit = 0;
    r.Lzw.CurBit = 0;
    r.OutOfBlocks = false;
    r.InputCodeSize = inputCodeSize;
    r.ClearCode = 1 << inputCodeSize;
    r.EndCode = r.ClearCode + 1;
    r.FirstCall = true;
    r.Lzw.PrevCode = 0;
    r.Lzw.FirstByte = 0;
    // Raw codes expand to one byte; the rest are defined as they come.
    std::fill(r.Length.get(), r.Length.get() + kTableSize, uint16_t(1));
    ResetAfterClear();
}

// Makes the code buffer hold the next code: keeps the last two bytes and
// reads sub-blocks after them until the code is complete. False when the
// data has ended (a 0-length sub-block now or before).
bool RefillCodeBuffer() {
    ReaderState& r = Reader;
    LzwState& s = r.Lzw;
    // The bits left over are fewer than a code, so they lie in the last two
    // bytes; that keeps CurBit within the buffer.
    while (s.CurBit + s.CodeSize > s.LastBit) {
        if (r.OutOfBlocks) return false;
        r.CodeBuffer[0] = r.CodeBuffer[r.LastByte - 2];
        r.CodeBuffer[1] = r.CodeBuffer[r.LastByte - 1];
        int32_t count = ReadSubBlock(r.CodeBuffer + 2);
        if (count == 0) {
            r.OutOfBlocks = true;
            return false;
        }
        s.CurBit = s.CurBit - s.LastBit + 16;
        r.LastByte = count + 2;
        s.LastBit = r.LastByte * 8;
    }
    return true;
}

inline int32_t ExtractCode(const uint8_t* buffer, int32_t curBit, int32_t limitCode) {
    const uint8_t* p = buffer + (curBit >> 3);
    uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    return int32_t((v >> (curBit & 7)) & uint32_t(limitCode - 1));
}

int32_t GetCode() {
    LzwState& s = Reader.Lzw;
    if (s.CurBit + s.CodeSize > s.LastBit && !RefillCodeBuffer()) return Reader.EndCode;
    int32_t code = ExtractCode(Reader.CodeBuffer, s.CurBit, s.LimitCode);
    s.CurBit += s.CodeSize;
    return code;
}

// A clear code (or the start of the data): the table starts again and the
// next code that is not a clear code is a raw byte.
uint8_t StartAfterClear() {
    ReaderState& r = Reader;
    ResetAfterClear();
    int32_t code;
    do {
        code = GetCode();
    } while (code == r.ClearCode);
    if (code > r.ClearCode) code = 0;
    r.Lzw.PrevCode = code;
    r.Lzw.FirstByte = uint8_t(code);
    return uint8_t(code);
}

// The end code, or the data ran out: the rest of the picture is index 0.
void EndImage() {
    ReaderState& r = Reader;
    if (!r.OutOfBlocks) {
        SkipSubBlocks();
        r.OutOfBlocks = true;
    }
    Warn(GifReadMessage::PrematureEnd);
    r.ImageEnded = true;
}

// Writes the n-byte expansion of code into out[0..n) from its last byte
// back; returns its first byte. Never writes outside out[0..n).
inline uint8_t WriteExpansion(uint8_t* out, int32_t code, int32_t n, int32_t clearCode, const uint16_t* prefix,
                              const uint8_t* suffix) {
    uint8_t* p = out + n - 1;
    while (code >= clearCode && p > out) {
        *p-- = suffix[code];
        code = prefix[code];
    }
    *out = uint8_t(code);
    return uint8_t(code);
}

// Fills count pixels at out with the next pixels of the image.
void DecodePixels(uint8_t* out, int32_t count) {
    ReaderState& r = Reader;
    if (r.PendingPos < r.PendingEnd) {
        int32_t k = std::min(count, r.PendingEnd - r.PendingPos);
        std::memcpy(out, r.Stack.get() + r.PendingPos, size_t(k));
        r.PendingPos += k;
        out += k;
        count -= k;
    }
    if (count == 0 || r.ImageEnded) return;
    if (r.FirstCall) {
        r.FirstCall = false;
        *out++ = StartAfterClear();
        --count;
    }
    const int32_t clearCode = r.ClearCode;
    const int32_t endCode = r.EndCode;
    uint16_t* const prefix = r.Prefix.get();
    uint8_t* const suffix = r.Suffix.get();
    uint16_t* const length = r.Length.get();
    uint8_t* const stack = r.Stack.get();
    const uint8_t* const buffer = r.CodeBuffer;
    LzwState s = r.Lzw;
    while (count > 0) {
        int32_t code;
        if (s.CurBit + s.CodeSize <= s.LastBit) {
            code = ExtractCode(buffer, s.CurBit, s.LimitCode);
            s.CurBit += s.CodeSize;
        } else {
            r.Lzw = s;
            code = GetCode();
            s = r.Lzw;
        }
        if (code == clearCode) {
            r.Lzw = s;
            *out++ = StartAfterClear();
            s = r.Lzw;
            --count;
            continue;
        }
        if (code == endCode) {
            r.Lzw = s;
            EndImage();
            break;
        }
        int32_t inCode = code;
        int32_t n;
        bool repeatsFirst = code >= s.NextFree;
        if (repeatsFirst) {
            // A code not defined yet: the previous expansion followed by its
            // own first byte; anything beyond the next code is damage.
            if (code > s.NextFree) {
                r.Lzw = s;
                Warn(GifReadMessage::CorruptData);
                inCode = 0;
            }
            code = s.PrevCode;
            n = length[code] + 1;
        } else {
            n = length[code];
        }
        uint8_t* dest = n <= count ? out : stack;
        if (repeatsFirst) dest[n - 1] = s.FirstByte;
        uint8_t first = WriteExpansion(dest, code, repeatsFirst ? n - 1 : n, clearCode, prefix, suffix);
        if (s.NextFree < kTableSize) {
            prefix[s.NextFree] = uint16_t(s.PrevCode);
            suffix[s.NextFree] = first;
            // Lengths cannot pass the table size; the bound keeps every
            // expansion inside the stack whatever the data.
            length[s.NextFree] = uint16_t(std::min<int32_t>(length[s.PrevCode] + 1, kTableSize - 1));
            if (++s.NextFree >= s.LimitCode && s.CodeSize < kMaxCodeBits) {
                ++s.CodeSize;
                s.LimitCode <<= 1;
            }
        }
        s.PrevCode = inCode;
        s.FirstByte = first;
        if (dest == out) {
            out += n;
            count -= n;
        } else {
            std::memcpy(out, stack, size_t(count));
            r.PendingPos = count;
            r.PendingEnd = n;
            count = 0;
        }
    }
    r.Lzw = s;
}

// ---- The picture -------------------------------------------------------------------

void GreyRamp(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint8_t g = uint8_t(i * 255 / (count - 1));
        Viewer->ImageColors[i] = {g, g, g, 0};
    }
}

void BuildImage(int32_t width, int32_t height) {
    TViewerHost& v = *Viewer;
    v.SetImageGeometry(width, height, 8);
    if (!v.AllocateImageBits()) Fatal(GifReadMessage::NoMemory);
    int32_t count = Reader.ColorCount;
    if (!Reader.TableSeen) GreyRamp(count);
    InitImageHeader(&v.ImageHeader, width, height, 8, 0);
    v.ImageHeader.biClrUsed = v.ImageHeader.biClrImportant = uint32_t(count);
    v.SetColorTable(nullptr, count);
    v.RebuildPalette();
}

// Picture row (from the top) of file row i of an interlaced image.
struct InterlacePasses {
    int32_t P2, P3, P4;
    explicit InterlacePasses(int32_t height)
        : P2((height + 7) / 8), P3(P2 + (height + 3) / 8), P4(P3 + (height + 1) / 4) {}
    int32_t RowOf(int32_t i) const {
        if (i < P2) return i * 8;
        if (i < P3) return (i - P2) * 8 + 4;
        if (i < P4) return (i - P3) * 4 + 2;
        return (i - P4) * 2 + 1;
    }
};

void ReadPixels() {
    TViewerHost& v = *Viewer;
    CodecProgress progress(AbortGifRead);
    progress.StartPass();
    int32_t height = v.ImageHeight;
    InterlacePasses passes(height);
    for (int32_t i = 0; i < height; ++i) {
        progress.Step(i, height, 0, 1);
        int64_t r = Reader.Interlaced ? passes.RowOf(i) : i;
        DecodePixels(v.ImageBits + v.ImageBytes - (r + 1) * v.RowBytes, v.ImageWidth);
    }
}

void ReadBody() {
    TViewerHost& v = *Viewer;
    v.ImageBits = nullptr;
    Reader.ImageEnded = false;
    Reader.TableSeen = false;
    Reader.Interlaced = false;
    Reader.PendingPos = Reader.PendingEnd = 0;
    v.SetColorTable(nullptr, 0);
    v.HasColorTable = 1;

    ReadSignature();
    ReadScreenDescriptor();
    uint8_t descriptor[9];
    FindImage(descriptor);
    Reader.Interlaced = (descriptor[8] & kInterlaced) != 0;
    int32_t codeSize = ReadByte();
    if (codeSize < kMinCodeSize || codeSize > kMaxInputCodeSize) Fatal(GifReadMessage::BogusCodeSize, codeSize);
    StartDecoder(codeSize);
    BuildImage(GetLe16(descriptor + 4), GetLe16(descriptor + 6));
    ReadPixels();
    Reader.Release();
}

}  // namespace

int16_t ReadGifFile(const std::string& path) {
    TViewerHost& v = *Viewer;
    if (!Reader.File.Open(path)) {
        v.ErrorBox(nullptr, Text(GifReadMessage::CantOpen), path.c_str());
        return 0;
    }
    if (!Reader.AllocateTables()) {
        v.ReportOutOfMemory();
        Reader.Release();
        return 0;
    }
    v.DiscardImage();
    RunCodecEntry(ReadBody);
    return v.ImageBits ? 1 : 0;
}

void AbortGifRead() {
    Reader.Release();
    UnwindToCodecEntry();
}
