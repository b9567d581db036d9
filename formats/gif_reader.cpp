// GIF reader: the first image of a GIF 87a or 89a file, as an 8-bit picture
// with the file's colour table, whatever Read8Bit says.
//
// The LZW data is decoded here, straight into the picture's rows (interlaced
// files included, without an intermediate picture). Extension blocks are
// skipped, but for the graphic control block of the first image: its
// transparent index is shown white, as the other formats' alpha is
// composited over white; everything after the first image is never read.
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
// - A code's string is copied whole from where it last stood in the picture
//   (it is the previous string and one byte more, so it stands right where
//   that string was written) instead of being walked back through the prefix
//   chain byte by byte. Only strings that lie inside one row can be copied:
//   rows are stored bottom-up, padded, and interlaced files write them out
//   of order. A string that spans two rows, and the string defined right
//   after corrupt data (it was never written out), are walked as before.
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
constexpr uint8_t kGraphicControlLabel = 0xF9;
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
// Short strings are copied 16 or 32 bytes at a time when the row has room:
// the bytes past the string are written again by the strings that follow.
constexpr int32_t kWideCopy = 16;
constexpr int32_t kWidestCopy = 2 * kWideCopy;

// The decoder's running state between rows.
struct LzwState {
    int32_t CurBit = 0;      // next bit of the code buffer to read
    int32_t LastBit = 0;     // number of valid bits in the code buffer
    int32_t CodeSize = 0;    // bits per code now
    int32_t LimitCode = 0;   // 1 << CodeSize
    int32_t NextFree = 0;    // next code the table will define
    int32_t PrevCode = 0;    // the previous code read (0 after corrupt data)
    uint8_t FirstByte = 0;   // first byte of the previous expansion
};

// The decoder's tables, in one block so that the inner loop reaches them
// all from one register.
struct LzwTables {
    // Where each code's string stands whole in the picture; null when it
    // does not, and the string is then walked through the prefix chain.
    const uint8_t* Where[kTableSize];
    // Each code's expansion length, so that an expansion is written front
    // to back straight into its row.
    uint16_t Length[kTableSize];
    // The prefix code in the low 16 bits, the suffix byte above.
    uint32_t Link[kTableSize];
    uint8_t Stack[kTableSize];
    uint8_t CodeBuffer[kCodeBufferBytes];
    // The one-byte strings of the raw codes (their low 8 bits), with room
    // for a wide copy past the last.
    uint8_t RawBytes[kTableSize + kWidestCopy];
};

struct ReaderState {
    InputFile File;
    std::unique_ptr<LzwTables> Tables;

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
    // The first image's transparent index (its graphic control extension), or -1.
    int32_t Transparent = -1;

    bool AllocateTables() {
        Tables.reset(new (std::nothrow) LzwTables());
        return Tables != nullptr;
    }
    void Release() {
        Tables.reset();
        File.Close();
    }
};

// The state of the read under way on this thread (CodecRun).
thread_local ReaderState* Reader = nullptr;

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
    int c = Reader->File.Get();
    if (c < 0) Fatal(GifReadMessage::PrematureEof);
    return uint8_t(c);
}

void ReadBytes(uint8_t* out, size_t n) {
    if (!Reader->File.ReadExact(out, n)) Fatal(GifReadMessage::PrematureEof);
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
    Reader->TableSeen = true;
}

int32_t TableSize(uint8_t flags) { return 2 << (flags & 7); }

void ReadSignature() {
    uint8_t sig[6];
    if (Reader->File.Read(sig, 6) != 6 || std::memcmp(sig, "GIF", 3) != 0) Fatal(GifReadMessage::NotGif);
    if (std::memcmp(sig + 3, "87a", 3) != 0 && std::memcmp(sig + 3, "89a", 3) != 0)
        Warn(GifReadMessage::BadVersion, sig[3], sig[4], sig[5]);
}

void ReadScreenDescriptor() {
    uint8_t screen[7];
    ReadBytes(screen, 7);
    Reader->ColorCount = TableSize(screen[4]);
    if (screen[4] & kHasColorTable) ReadColorTable(Reader->ColorCount);
}

// Reads blocks up to the first image with pixels; returns its 9-byte
// descriptor (the local table, if any, is read too).
void FindImage(uint8_t* descriptor) {
    for (;;) {
        uint8_t b = ReadByte();
        if (b == kTrailer) Fatal(GifReadMessage::TooFewImages);
        if (b == kExtensionIntroducer) {
            // Of the extensions only a graphic control block changes what
            // we show: the transparent index of the image after it.
            uint8_t label = ReadByte();
            uint8_t block[256];
            int32_t count = ReadSubBlock(block);
            if (label == kGraphicControlLabel && count >= 4) Reader->Transparent = (block[0] & 1) ? block[3] : -1;
            if (count != 0) SkipSubBlocks();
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
                Reader->ColorCount = localCount;
                ReadColorTable(localCount);
            }
            return;
        }
        // No pixels: pass over its table, its code size and its data.
        Reader->Transparent = -1;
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
    LzwState& s = Reader->Lzw;
    s.CodeSize = Reader->InputCodeSize + 1;
    s.LimitCode = Reader->ClearCode << 1;
    s.NextFree = Reader->ClearCode + 2;
    Reader->PendingPos = Reader->PendingEnd = 0;
}

void StartDecoder(int32_t inputCodeSize) {
    ReaderState& r = *Reader;
    LzwTables& t = *r.Tables;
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
    // Raw codes expand to one byte, which stands in their own table; the
    // rest are defined as they come.
    std::fill(std::begin(t.Length), std::end(t.Length), uint16_t(1));
    std::fill(std::begin(t.Where), std::end(t.Where), nullptr);
    std::fill(std::begin(t.Link), std::end(t.Link), 0u);
    for (int32_t c = 0; c < kTableSize; ++c) t.RawBytes[c] = uint8_t(c);
    for (int32_t c = 0; c < r.ClearCode; ++c) t.Where[c] = t.RawBytes + c;
    ResetAfterClear();
}

// Makes the code buffer hold the next code: keeps the last two bytes and
// reads sub-blocks after them until the code is complete. False when the
// data has ended (a 0-length sub-block now or before).
bool RefillCodeBuffer() {
    ReaderState& r = *Reader;
    LzwState& s = r.Lzw;
    uint8_t* buffer = r.Tables->CodeBuffer;
    // The bits left over are fewer than a code, so they lie in the last two
    // bytes; that keeps CurBit within the buffer.
    while (s.CurBit + s.CodeSize > s.LastBit) {
        if (r.OutOfBlocks) return false;
        buffer[0] = buffer[r.LastByte - 2];
        buffer[1] = buffer[r.LastByte - 1];
        int32_t count = ReadSubBlock(buffer + 2);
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

// A code lies in the three bytes from CurBit's byte on; a valid bit lies at
// most at byte 256, so the four bytes read stay inside the 260 of the buffer.
inline int32_t ExtractCode(const uint8_t* buffer, int32_t curBit, int32_t limitCode) {
    uint32_t v = GetLe32(buffer + (curBit >> 3));
    return int32_t((v >> (curBit & 7)) & uint32_t(limitCode - 1));
}

int32_t GetCode() {
    LzwState& s = Reader->Lzw;
    if (s.CurBit + s.CodeSize > s.LastBit && !RefillCodeBuffer()) return Reader->EndCode;
    int32_t code = ExtractCode(Reader->Tables->CodeBuffer, s.CurBit, s.LimitCode);
    s.CurBit += s.CodeSize;
    return code;
}

// A clear code (or the start of the data): the table starts again and the
// next code that is not a clear code is a raw byte.
uint8_t StartAfterClear() {
    ReaderState& r = *Reader;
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
    ReaderState& r = *Reader;
    if (!r.OutOfBlocks) {
        SkipSubBlocks();
        r.OutOfBlocks = true;
    }
    Warn(GifReadMessage::PrematureEnd);
    r.ImageEnded = true;
}

// Writes the n-byte expansion of code into out[0..n) from its last byte
// back, walking the prefix chain; returns its first byte. Never writes
// outside out[0..n).
inline uint8_t WalkExpansion(uint8_t* out, int32_t code, int32_t n, int32_t clearCode, const uint32_t* link) {
    uint8_t* p = out + n - 1;
    while (code >= clearCode && p > out) {
        *p-- = uint8_t(link[code] >> 16);
        code = int32_t(link[code] & 0xFFFF);
    }
    *out = uint8_t(code);
    return uint8_t(code);
}

// The running state lives in scalar registers; GCC's straight-line
// vectoriser would otherwise pack it into vector registers and unpack it
// for every code, which halves the speed of the loop.
#if defined(__GNUC__) && !defined(__clang__)
#define SCALAR_STATE __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define SCALAR_STATE
#endif

// Copies the m bytes of a string that stands whole at src to out, where
// room bytes of the row are left (m <= room). src + m <= out whenever both
// lie in one row, so the string itself never overlaps its copy. The wide
// copies read everything before they write, so the bytes they take from
// beyond the string may overlap out and land only where later strings go;
// they run at most 31 bytes past the end of a row, and only in a picture
// at least as wide as the copy, whose block has 3 x (row bytes + height)
// bytes of slack past its last row.
inline void CopyString(uint8_t* out, const uint8_t* src, int32_t m, int32_t room) {
    if (m <= kWideCopy && room >= kWideCopy) [[likely]] {
        uint8_t t[kWideCopy];
        std::memcpy(t, src, kWideCopy);
        std::memcpy(out, t, kWideCopy);
    } else if (m <= kWidestCopy && room >= kWidestCopy) {
        uint8_t t[kWidestCopy];
        std::memcpy(t, src, kWidestCopy);
        std::memcpy(out, t, kWidestCopy);
    } else {
        std::memcpy(out, src, size_t(m));
    }
}

// Puts back the zeros a wide copy may have overwritten past out, before
// anything that may end the read with this row unfinished.
inline void ClearAhead(uint8_t* out, const uint8_t* end) {
    if (end - out >= kWidestCopy)
        std::memset(out, 0, kWidestCopy);
    else
        std::memset(out, 0, size_t(end - out));
}

// Defines the next code as the previous code's string and one byte more;
// it stands at prevWhere (or nowhere, when null).
inline void DefineCode(LzwTables& t, int32_t& nextFree, int32_t& codeSize, int32_t& mask, int32_t prevCode,
                       uint8_t first, const uint8_t* prevWhere) {
    if (nextFree >= kTableSize) return;
    t.Link[nextFree] = uint32_t(prevCode) | (uint32_t(first) << 16);
    // A code's prefix is always a code defined before it, so no length
    // reaches the table size and every expansion fits the stack.
    t.Length[nextFree] = uint16_t(t.Length[prevCode] + 1);
    t.Where[nextFree] = prevWhere;
    if (++nextFree > mask && codeSize < kMaxCodeBits) {
        ++codeSize;
        mask = mask * 2 + 1;
    }
}

// Where a row stands while it is decoded.
struct RowCursor {
    uint8_t* Out;          // the next pixel
    uint8_t* End;          // the end of the row
    // Where the string of the previous code stands, right before Out, when
    // what was written there is that string and it lies in this row.
    const uint8_t* PrevWhere;
};

// Everything the fast path of DecodePixels leaves: clear and end codes,
// codes not defined yet, strings that stand nowhere and expansions that
// run past the end of the row. The state is in Reader->Lzw. False when the
// image has ended.
bool DecodeAwkwardCode(RowCursor& row, int32_t code) {
    ReaderState& r = *Reader;
    LzwTables& t = *r.Tables;
    LzwState& s = r.Lzw;
    uint8_t* const out = row.Out;
    ClearAhead(out, row.End);
    if (code == r.ClearCode) {
        *out = StartAfterClear();
        row.PrevWhere = out;
        row.Out = out + 1;
        return true;
    }
    if (code == r.EndCode) {
        EndImage();
        return false;
    }
    int32_t inCode = code;
    int32_t m = t.Length[code];   // bytes of the expansion that are the string of code
    int32_t n = m;                // bytes of the expansion
    bool repeatsFirst = code >= s.NextFree, corrupt = false;
    if (repeatsFirst) {
        // A code not defined yet: the previous expansion followed by its
        // own first byte; anything beyond the next code is damage.
        if (code > s.NextFree) {
            Warn(GifReadMessage::CorruptData);
            inCode = 0;
            corrupt = true;
        }
        code = s.PrevCode;
        m = t.Length[code];
        n = m + 1;
    }
    const uint8_t* src = t.Where[code];
    const int32_t room = int32_t(row.End - out);
    uint8_t* dest = n <= room ? out : t.Stack;
    if (repeatsFirst) dest[m] = s.FirstByte;
    uint8_t first;
    if (src) {
        first = *src;
        std::memcpy(dest, src, size_t(m));
    } else {
        first = WalkExpansion(dest, code, m, r.ClearCode, t.Link);
    }
    // What was just written is the string of the incoming code, except
    // after damage: a corrupt code counts as 0, and an undefined code
    // repeats the first byte of what came before, which need not be the
    // first byte of the previous code's own string.
    bool written = !repeatsFirst || (!corrupt && s.FirstByte == first);
    int32_t limit = s.LimitCode - 1;
    DefineCode(t, s.NextFree, s.CodeSize, limit, s.PrevCode, first, row.PrevWhere);
    s.LimitCode = limit + 1;
    s.PrevCode = inCode;
    s.FirstByte = first;
    if (dest == out) {
        row.PrevWhere = written ? out : nullptr;
        row.Out = out + n;
    } else {
        std::memcpy(out, t.Stack, size_t(room));
        r.PendingPos = room;
        r.PendingEnd = n;
        row.Out = row.End;
    }
    return true;
}

// Fills count pixels at out (one row) with the next pixels of the image.
SCALAR_STATE void DecodePixels(uint8_t* out, int32_t count) {
    ReaderState& r = *Reader;
    LzwTables& t = *r.Tables;
    if (r.PendingPos < r.PendingEnd) {
        int32_t k = std::min(count, r.PendingEnd - r.PendingPos);
        std::memcpy(out, t.Stack + r.PendingPos, size_t(k));
        r.PendingPos += k;
        out += k;
        count -= k;
    }
    if (count == 0 || r.ImageEnded) return;
    uint8_t* const end = out + count;
    const uint8_t* prevWhere = nullptr;
    if (r.FirstCall) {
        r.FirstCall = false;
        *out = StartAfterClear();
        prevWhere = out++;
    }
    // The running state in locals, written back around every call out; the
    // code width as its mask.
    int32_t curBit, lastBit, codeSize, mask, nextFree, prevCode;
    uint8_t firstByte;
    auto load = [&] {
        const LzwState& s = r.Lzw;
        curBit = s.CurBit;
        lastBit = s.LastBit;
        codeSize = s.CodeSize;
        mask = s.LimitCode - 1;
        nextFree = s.NextFree;
        prevCode = s.PrevCode;
        firstByte = s.FirstByte;
    };
    auto save = [&] {
        LzwState& s = r.Lzw;
        s.CurBit = curBit;
        s.LastBit = lastBit;
        s.CodeSize = codeSize;
        s.LimitCode = mask + 1;
        s.NextFree = nextFree;
        s.PrevCode = prevCode;
        s.FirstByte = firstByte;
    };
    load();
    while (out < end) {
        int32_t code;
        if (curBit + codeSize <= lastBit) [[likely]] {
            code = int32_t((GetLe32(t.CodeBuffer + (curBit >> 3)) >> (curBit & 7)) & uint32_t(mask));
            curBit += codeSize;
        } else {
            save();
            ClearAhead(out, end);
            code = GetCode();
            load();
        }
        // The common case: a defined code whose string stands whole in the
        // picture and fits the row. The clear and end codes stand nowhere.
        const uint8_t* src = t.Where[code];
        const int32_t m = t.Length[code];
        const int32_t room = int32_t(end - out);
        if (code < nextFree && src && m <= room) [[likely]] {
            const uint8_t first = *src;
            CopyString(out, src, m, room);
            DefineCode(t, nextFree, codeSize, mask, prevCode, first, prevWhere);
            prevCode = code;
            firstByte = first;
            prevWhere = out;
            out += m;
            continue;
        }
        save();
        RowCursor row{out, end, prevWhere};
        if (!DecodeAwkwardCode(row, code)) return;
        out = row.Out;
        prevWhere = row.PrevWhere;
        load();
    }
    save();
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
    int32_t count = Reader->ColorCount;
    if (!Reader->TableSeen) GreyRamp(count);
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
        int64_t r = Reader->Interlaced ? passes.RowOf(i) : i;
        DecodePixels(v.ImageBits + v.ImageBytes - (r + 1) * v.RowBytes, v.ImageWidth);
    }
}

void ReadBody() {
    TViewerHost& v = *Viewer;
    v.ImageBits = nullptr;
    Reader->ImageEnded = false;
    Reader->TableSeen = false;
    Reader->Interlaced = false;
    Reader->Transparent = -1;
    Reader->PendingPos = Reader->PendingEnd = 0;
    v.SetColorTable(nullptr, 0);
    v.HasColorTable = 1;

    ReadSignature();
    ReadScreenDescriptor();
    uint8_t descriptor[9];
    FindImage(descriptor);
    Reader->Interlaced = (descriptor[8] & kInterlaced) != 0;
    int32_t codeSize = ReadByte();
    if (codeSize < kMinCodeSize || codeSize > kMaxInputCodeSize) Fatal(GifReadMessage::BogusCodeSize, codeSize);
    StartDecoder(codeSize);
    BuildImage(GetLe16(descriptor + 4), GetLe16(descriptor + 6));
    // Transparent pixels show white, as every reader composites its alpha.
    if (Reader->Transparent >= 0 && Reader->Transparent < v.NumColors) v.ImageColors[Reader->Transparent] = {255, 255, 255, 0};
    ReadPixels();
    Reader->Release();
}

}  // namespace

int16_t ReadGifFile(const std::string& path) {
    CodecRun<ReaderState> run(Reader);
    TViewerHost& v = *Viewer;
    if (!Reader->File.Open(path)) {
        v.ErrorBox(nullptr, Text(GifReadMessage::CantOpen), path.c_str());
        return 0;
    }
    if (!Reader->AllocateTables()) {
        v.ReportOutOfMemory();
        Reader->Release();
        return 0;
    }
    v.DiscardImage();
    RunCodecEntry(ReadBody);
    return v.ImageBits ? 1 : 0;
}

void AbortGifRead() {
    if (Reader) Reader->Release();
    UnwindToCodecEntry();
}
