// GIF writer: the image as a single-image, non-interlaced GIF 87a file with
// a global colour table, compressed by our own LZW encoder (codes of up to
// 12 bits, a clear code each time the code table fills).
//
// An 8-bit image is written with its own colour table; a 24-bit image is
// first mapped onto the fixed colour cube into an 8-bit copy (pass 1 of 2)
// and the copy is written (pass 2 of 2). Saving never changes the image.
//
// What the writer decides:
// - The table has 2^b entries for the smallest b that covers the colour
//   count and every index the pixels use, so that no pixel can be taken
//   for a control code of the LZW data; entries past the colour count are
//   black, as the viewer shows such indexes.
// - The screen and image fields are 16 bits: a wider or taller picture is
//   refused with the write error rather than stored wrong.
// - The encoder finds a string's extension by a direct look-up, one slot
//   for every pair of code and pixel (2 MB), instead of probing a small hash
//   table: the probes' unpredictable branches cost more than the whole rest
//   of the encoder. The codes written are the same; only the search differs.
// - The file is written beside the target and renamed over it only when it
//   is complete; a failure or a cancel leaves the target as it was.
//
// The codec's state is this file's own; one GIF write runs at a time.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/bytes.h"
#include "core/codec.h"
#include "core/file_io.h"
#include "formats/color_cube.h"
#include "formats/gif.h"
#include "core/viewer_host.h"

namespace {

// ---- Messages ----------------------------------------------------------------------

enum class GifWriteMessage {
    CantOpen,
    NoMemory,
    WriteError,
};

constexpr const char* kGifWriteMessages[] = {
    "Can't open %s",
    "Not enough memory",
    "Output file write error",
};

const char* Text(GifWriteMessage m) { return kGifWriteMessages[int(m)]; }

// ---- The format --------------------------------------------------------------------

constexpr int32_t kMaxDimension = 0xFFFF;
constexpr int kMaxCodeBits = 12;
constexpr int32_t kTableSize = 1 << kMaxCodeBits;   // 4096 codes
constexpr int32_t kPacketBytes = 255;

// The code table: the slot of prefix code and suffix pixel holds the code of
// their string, 0 while it has none (no code below 6 is ever defined). The
// pixel picks the block and the code the slot in it, so that the next slot
// is the code just found with one bit operation.
constexpr size_t kCodeTableSlots = size_t(kTableSize) << 8;
inline uint32_t SlotOf(uint32_t prefix, uint32_t suffix) { return (suffix << kMaxCodeBits) | prefix; }

// The encoder's running state: what its inner loop keeps in registers.
struct LzwState {
    int32_t NBits = 0;       // bits per code now
    int32_t MaxCode = 0;     // largest code of NBits bits (4096 at 12 bits)
    int32_t FreeCode = 0;    // next code to define
    int32_t Waiting = 0;     // the code of the pixels seen but not yet emitted
    bool HaveWaiting = false;
    uint64_t Accum = 0;      // bits not yet in the stream, lowest first
    int32_t AccumBits = 0;
    int32_t StreamFill = 0;  // code bytes waiting to be cut into packets
};

struct WriterState {
    SafeOutputFile File;
    // The table is emptied slot by slot: each defined code remembers its slot.
    std::unique_ptr<uint16_t[]> CodeTable;
    std::unique_ptr<uint32_t[]> SlotOfCode;
    std::unique_ptr<uint8_t[], FreePixelBlock> Copy;   // a 24-bit image on the colour cube, rows of width bytes
    plat::RGBQUAD CubeColors[256] = {};
    bool CubeStarted = false;

    int32_t InitBits = 0;
    int32_t ClearCode = 0;
    int32_t EndCode = 0;
    LzwState Lzw;
    // The code bytes, cut into packets of 255 (each after its count byte)
    // only when many have gathered: the inner loop then never looks at
    // packet boundaries.
    static constexpr int32_t kStreamBytes = 256 * kPacketBytes;
    uint8_t Stream[kStreamBytes + 8] = {};

    void Release() {
        if (CubeStarted) {
            CubeStarted = false;
            FinishColorCube();
        }
        CodeTable.reset();
        SlotOfCode.reset();
        Copy.reset();
    }
};

// The state of the write under way on this thread (CodecRun).
thread_local WriterState* Writer = nullptr;

[[noreturn]] void Fatal(GifWriteMessage m) {
    Viewer->ErrorBox(nullptr, "%s", Text(m));
    AbortGifWrite();
}

void Write(const void* data, size_t n) {
    if (!Writer->File.Write(data, n)) Fatal(GifWriteMessage::WriteError);
}

// ---- The LZW encoder ---------------------------------------------------------------

// Sends the whole packets of the fill bytes of the stream (all of them,
// the last packet short, when final) and keeps the rest; returns how many
// are kept. Takes the count by value so that the encoder's state never
// leaves its registers.
int32_t FlushPackets(int32_t fill, bool final) {
    uint8_t* stream = Writer->Stream;
    int32_t sent = 0;
    while (fill - sent >= kPacketBytes || (final && fill > sent)) {
        uint8_t count = uint8_t(std::min(kPacketBytes, fill - sent));
        Write(&count, 1);
        Write(stream + sent, count);
        sent += count;
    }
    std::memmove(stream, stream + sent, size_t(fill - sent));
    return fill - sent;
}

// Empties the slots of the codes first to free - 1.
void ClearCodeTable(int32_t first, int32_t free) {
    uint16_t* table = Writer->CodeTable.get();
    const uint32_t* slots = Writer->SlotOfCode.get();
    for (int32_t code = first; code < free; ++code) table[slots[code]] = 0;
}

int32_t MaxCodeFor(int32_t nBits) { return nBits == kMaxCodeBits ? kTableSize : (1 << nBits) - 1; }

// Emits one code at the current width, sending full packets on their way;
// then widens the codes when the next code to define would not fit, in step
// with the decoder's own widening.
inline void Emit(LzwState& s, uint8_t* stream, int32_t code) {
    s.Accum |= uint64_t(code) << s.AccumBits;
    s.AccumBits += s.NBits;
    // Four bytes at a time, lowest first: one test per code.
    if (s.AccumBits >= 32) {
        uint32_t word = uint32_t(s.Accum);
        for (int k = 0; k < 4; ++k) stream[s.StreamFill + k] = uint8_t(word >> (8 * k));
        s.StreamFill += 4;
        s.Accum >>= 32;
        s.AccumBits -= 32;
        // The stream has room for eight bytes past its nominal end.
        if (s.StreamFill >= WriterState::kStreamBytes) s.StreamFill = FlushPackets(s.StreamFill, false);
    }
    if (s.FreeCode > s.MaxCode) {
        ++s.NBits;
        s.MaxCode = MaxCodeFor(s.NBits);
    }
}

void StartEncoder(int32_t initBits) {
    WriterState& w = *Writer;
    w.InitBits = initBits;
    w.ClearCode = 1 << (initBits - 1);
    w.EndCode = w.ClearCode + 1;
    LzwState& s = w.Lzw;
    s = LzwState{};
    s.NBits = initBits;
    s.MaxCode = (1 << initBits) - 1;
    s.FreeCode = w.ClearCode + 2;
    Emit(s, w.Stream, w.ClearCode);
}

// Feeds width pixels to the encoder, left to right. The state stays in
// locals. Strings of a photograph are two or three pixels long, so whether
// the table knows the next one is a coin toss: every pixel takes the same
// path, the emission and the new code's entry made or not by masks, and only
// what is rare (wider codes, a full table, a full stream) takes a branch.
// A code's bits go out four bytes at a time, stored whether they are
// complete or not and kept only when they are.
[[gnu::noinline]] void EncodePixels(const uint8_t* pixels, int32_t width) {
    WriterState& w = *Writer;
    uint16_t* const table = w.CodeTable.get();
    uint32_t* const slotOfCode = w.SlotOfCode.get();
    uint8_t* const stream = w.Stream;
    const uint32_t clearCode = uint32_t(w.ClearCode);
    LzwState& s = w.Lzw;
    int32_t x = 0;
    if (!s.HaveWaiting) {
        s.Waiting = pixels[0];
        s.HaveWaiting = true;
        x = 1;
    }
    uint32_t waiting = uint32_t(s.Waiting);
    uint64_t accum = s.Accum;
    uint32_t accumBits = uint32_t(s.AccumBits);
    uint32_t nBits = uint32_t(s.NBits), freeCode = uint32_t(s.FreeCode);
    int32_t fill = s.StreamFill;
    // A code defined at 1 << nBits needs a wider code first, in step with
    // the decoder's own widening; at 12 bits it means the table is full.
    uint32_t limit = 1u << nBits;
    auto put = [&](uint32_t code, uint32_t bits) {
        accum |= uint64_t(code) << accumBits;
        accumBits += bits;
        PutLe32(stream + fill, uint32_t(accum));
        const uint32_t words = 0u - uint32_t(accumBits >= 32);
        fill += int32_t(4 & words);
        accum >>= 32 & words;
        accumBits -= 32 & words;
    };
    for (; x < width; ++x) {
        const uint32_t p = pixels[x];
        const uint32_t slot = SlotOf(waiting, p);
        const uint32_t code = table[slot];
        const uint32_t miss = code == 0;
        const uint32_t mask = 0u - miss;
        put(waiting & mask, nBits & mask);
        if ((freeCode & mask) >= limit || fill >= WriterState::kStreamBytes) [[unlikely]] {
            // The stream has room for eight bytes past its nominal end.
            if (fill >= WriterState::kStreamBytes) fill = FlushPackets(fill, false);
            if ((freeCode & mask) >= limit) {
                if (nBits < uint32_t(kMaxCodeBits)) {
                    ++nBits;
                    limit <<= 1;
                } else {
                    // The table is full: start it again, and tell the decoder.
                    ClearCodeTable(int32_t(clearCode + 2), int32_t(freeCode));
                    freeCode = clearCode + 2;
                    put(clearCode, nBits);
                    if (fill >= WriterState::kStreamBytes) fill = FlushPackets(fill, false);
                    nBits = uint32_t(w.InitBits);
                    limit = 1u << nBits;
                    waiting = p;
                    continue;
                }
            }
        }
        // A hit writes its own code back; a miss defines the string.
        table[slot] = uint16_t(code | (freeCode & mask));
        slotOfCode[freeCode] = slot;
        freeCode += miss;
        waiting = miss ? p : code;
    }
    s.Waiting = int32_t(waiting);
    s.Accum = accum;
    s.AccumBits = int32_t(accumBits);
    s.NBits = int32_t(nBits);
    s.MaxCode = MaxCodeFor(int32_t(nBits));
    s.FreeCode = int32_t(freeCode);
    s.StreamFill = fill;
}

void FinishEncoder() {
    WriterState& w = *Writer;
    LzwState& s = w.Lzw;
    if (s.HaveWaiting) Emit(s, w.Stream, s.Waiting);
    Emit(s, w.Stream, w.EndCode);
    for (; s.AccumBits > 0; s.AccumBits -= 8) {
        w.Stream[s.StreamFill++] = uint8_t(s.Accum);
        s.Accum >>= 8;
    }
    s.AccumBits = 0;
    s.StreamFill = FlushPackets(s.StreamFill, true);
}

// ---- The file ----------------------------------------------------------------------

// The largest index any pixel of the 8-bit image uses.
int32_t LargestIndex(const TViewerHost& v) {
    uint8_t largest = 0;
    for (int32_t y = 0; y < v.ImageHeight && largest != 255; ++y) {
        const uint8_t* row = v.ImageBits + int64_t(y) * v.RowBytes;
        for (int32_t x = 0; x < v.ImageWidth; ++x) largest = std::max(largest, row[x]);
    }
    return largest;
}

int32_t BitsFor(int32_t colors) {
    int32_t b = 1;
    while ((1 << b) < colors) ++b;
    return b;
}

// Signature, screen descriptor, the global table of 2^b entries, the image
// descriptor and the minimum code size c.
void WriteHeader(int32_t width, int32_t height, const plat::RGBQUAD* colors, int32_t count, int32_t b, int32_t c) {
    uint8_t h[6 + 7 + 3 * 256 + 10 + 1] = {};
    uint8_t* p = h;
    std::memcpy(p, "GIF87a", 6);
    p += 6;
    PutLe16(p, uint32_t(width));
    PutLe16(p + 2, uint32_t(height));
    p[4] = uint8_t(0x80 | ((b - 1) << 4) | (b - 1));
    p[5] = 0;   // background index
    p[6] = 0;   // aspect
    p += 7;
    for (int32_t i = 0; i < (1 << b); ++i, p += 3) {
        if (i >= count) continue;   // zero-filled: black
        p[0] = colors[i].rgbRed;
        p[1] = colors[i].rgbGreen;
        p[2] = colors[i].rgbBlue;
    }
    p[0] = 0x2C;
    // left and top 0
    PutLe16(p + 5, uint32_t(width));
    PutLe16(p + 7, uint32_t(height));
    p[9] = 0;   // not interlaced, no local table
    p += 10;
    *p++ = uint8_t(c);
    Write(h, size_t(p - h));
}

// Pass 1 of a 24-bit image: every row onto the colour cube, into the copy.
void MapOntoCube(CodecProgress& progress) {
    TViewerHost& v = *Viewer;
    WriterState& w = *Writer;
    int32_t width = v.ImageWidth, height = v.ImageHeight;
    int64_t bytes = CheckedMul(width, height);
    if (bytes == kBlockTooLarge || bytes > kMaxBlockBytes) Fatal(GifWriteMessage::NoMemory);
    w.Copy.reset(AllocatePixelBlock(bytes));
    if (!w.Copy) Fatal(GifWriteMessage::NoMemory);
    int32_t count = 0;
    if (StartColorCube(width, w.CubeColors, count) != 0) Fatal(GifWriteMessage::NoMemory);
    w.CubeStarted = true;
    progress.StartPass();
    for (int32_t i = 0; i < height; ++i) {
        progress.Step(i, height, 0, 2);
        QuantizeRow(w.Copy.get() + int64_t(i) * width, v.ImageBits + v.ImageBytes - int64_t(i + 1) * v.RowBytes);
    }
}

void WriteBody() {
    const TViewerHost& v = *Viewer;
    WriterState& w = *Writer;
    int32_t width = v.ImageWidth, height = v.ImageHeight;
    if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension)
        Fatal(GifWriteMessage::WriteError);
    CodecProgress progress(AbortGifWrite);
    // Value-initialised: the table starts empty.
    w.CodeTable.reset(new (std::nothrow) uint16_t[kCodeTableSlots]());
    // One past the last code: a full table takes the slot of the code it
    // cannot define until the next miss clears it.
    w.SlotOfCode.reset(new (std::nothrow) uint32_t[kTableSize + 1]);
    if (!w.CodeTable || !w.SlotOfCode) Fatal(GifWriteMessage::NoMemory);

    const uint8_t* source;
    int64_t step;
    int16_t pass = 0, passes = 1;
    int32_t b;
    if (v.HasColorTable) {
        int32_t count = std::clamp(v.NumColors, int32_t(0), int32_t(256));
        b = BitsFor(count < 256 ? std::max(count, LargestIndex(v) + 1) : 256);
        WriteHeader(width, height, v.ImageColors, count, b, b == 1 ? 2 : b);
        source = v.ImageBits + v.ImageBytes - v.RowBytes;
        step = -v.RowBytes;
    } else {
        passes = 2;
        MapOntoCube(progress);
        b = 8;
        WriteHeader(width, height, w.CubeColors, 256, b, b);
        pass = 1;
        source = w.Copy.get();
        step = width;
    }
    int32_t c = b == 1 ? 2 : b;

    StartEncoder(c + 1);
    progress.StartPass();
    for (int32_t i = 0; i < height; ++i) {
        progress.Step(i, height, pass, passes);
        EncodePixels(source, width);
        source += step;
    }
    FinishEncoder();
    const uint8_t trailer[2] = {0, 0x3B};
    Write(trailer, 2);
    // The data reaches the disk only now; a full disk shows here.
    if (!w.File.Commit()) Fatal(GifWriteMessage::WriteError);
    w.Release();
}

}  // namespace

int16_t WriteGifFile(const std::string& path) {
    CodecRun<WriterState> run(Writer);
    Writer->Release();
    if (!Writer->File.Create(path)) {
        Viewer->ErrorBox(nullptr, Text(GifWriteMessage::CantOpen), path.c_str());
        return 0;
    }
    return RunCodecEntry(WriteBody) ? 1 : 0;
}

void AbortGifWrite() {
    if (Writer) {
        Writer->Release();
        Writer->File.Discard();
    }
    UnwindToCodecEntry();
}
