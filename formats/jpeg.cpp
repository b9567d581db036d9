// JPEG files through the system libjpeg-turbo, which is called and never
// copied. ReadJpegFile decodes a JFIF/JPEG file straight into the image rows,
// bottom-up, as 24 bits or, with `Read8Bit`, as 8 bits through the library's
// own colour quantizer; WriteJpegFile compresses the image straight from its
// rows (8-bit images through their colour table) with the JPEG options.
//
// Unwinding. libjpeg's error exit must not return into the library, and no
// C++ exception may cross the library's C frames. So the glue keeps the
// library's own idiom: each entry sets its one unwind point with setjmp in a
// function of its own (RunWithUnwindPoint), everything that runs below it is
// plain C-style code over this file's static state (nothing with a
// destructor is alive in those frames), and every abort - libjpeg's error
// exit, No to one of its warnings, a cancel seen in the progress monitor, a
// pixel block that cannot be had - ends in AbortJpegRead or AbortJpegWrite,
// which release the library object and the file and longjmp to that point.
// Calls out to the window (message pump, progress title, message boxes) go
// through CallWindow, which stops anything the window code throws before it
// reaches libjpeg's frames; should an abort routine be run by window code
// while such a call is under way, it throws out of the window's frames
// (running their destructors) and CallWindow finishes the abort with the
// jump. Called while no JPEG operation is under way, the abort routines
// unwind the C++ way, as every other codec's do.
//
// Choices this glue makes where the library differs from what the options
// were made for:
// - The decoder writes blue, green, red itself (the library's BGR output),
//   so a 24-bit load is one pass of the library over the final rows. A
//   greyscale file becomes three equal bytes the same way; a colour file
//   read as grey is decoded to one byte per pixel at the start of its row
//   and widened in place.
// - The pixel block is allocated once jpeg_start_decompress has returned:
//   the library has then refused what it cannot convert, so a refused file
//   never leaves a black picture behind, and with two-pass quantization the
//   first pass is over, which is when the colour map exists. A cancel during
//   that first pass leaves no picture.
// - CMYK and YCCK files (print work, Photoshop) are decoded to the
//   library's CMYK output and turned into RGB here, the library having no
//   conversion of its own: R = (255 - C)(255 - K) / 255, and G and B alike
//   from M and Y, rounded. A file with an Adobe marker (APP14) stores its
//   inks inverted, as Photoshop writes them, so there the stored values are
//   255 - C and 255 - K; a file without one stores them as they are (the
//   rule browsers follow). No colour profile is applied. The rows then go
//   the way of the other true-colour readers: 24 bits, or with `Read8Bit`
//   8 bits through the colour cube (the library's quantizer would work in
//   CMYK), so `NColorsQuant`, `Quant2Pass` and the dithering choice do not
//   apply to them; with `GrayScaleLoad` they become grey by the library's
//   own weights (0.299, 0.587, 0.114), as 24 bits or as 8 bits with a grey
//   table of 256 steps.
// - A camera's photo keeps the way the camera was held in the orientation
//   tag of its Exif block (an APP1 marker) rather than in its pixels. The
//   glue reads the APP1 and APP13 markers itself, keeps the first Exif,
//   XMP and IPTC blocks in `Metadata` (formats/jpeg_metadata), and leaves
//   the orientation in `CameraOrientation`; turning the picture is the
//   loading command's (an operation in ops/). The writer writes the blocks
//   back as MetadataToWrite (formats/exif) edits them, so a saved picture's
//   tag always says how its pixels are stored.
// - A complete decode of the file's own colours at full size records the
//   file in `Origin`; while the pixels are only turned or cut, the writer
//   moves the file's coefficients instead of re-encoding
//   (formats/jpeg_turns).
// - This libjpeg has no backing store of its own, and the one a program can
//   supply corrupts rows that are not a multiple of 64 bytes wide, so no
//   temporary files are made and `TmpPath` is not used. With `UseTmpFiles`
//   off ("Use only Main memory") the library's working memory is limited to
//   JPEGMEM when it is set, else 300000 bytes, and a larger need fails with
//   "Not enough memory"; with it on, main memory stands in for the files and
//   only the program's one largest-block limit applies. Either way the
//   library's arrays and the picture's block together stay within that
//   limit.
#include "formats/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// jpeglib.h needs FILE and size_t before it.
#include <jpeglib.h>
#include <jerror.h>

#include "core/bytes.h"
#include "core/codec.h"
#include "core/file_io.h"
#include "core/icc.h"
#include "core/image.h"
#include "core/viewer_host.h"
#include "formats/color_cube.h"
#include "formats/exif.h"
#include "formats/jpeg_metadata.h"
#include "formats/jpeg_turns.h"

namespace {

// ---- Messages ----------------------------------------------------------------------
// The codec's own texts; everything else the user reads is libjpeg's.

enum class JpegMessage {
    CantOpen,
    NotEnoughMemory,
    ContinueQuestion,
};

constexpr const char* kJpegMessages[] = {
    "Can't open '%s'",
    "Not enough memory",
    "%s\n\nDo you want to continue ?",
};

const char* Text(JpegMessage m) { return kJpegMessages[int(m)]; }

// ---- Limits and sizes --------------------------------------------------------------

// The library's working memory with `UseTmpFiles` off and no JPEGMEM.
constexpr long kMainMemoryLimit = 300000;
// Rows handed to the library per call: one iMCU row of 2x2-sampled data.
constexpr JDIMENSION kRowsPerCall = 16;
constexpr size_t kFileBufferBytes = 64 * 1024;
// Room for one formatted message and the question appended to it.
constexpr size_t kMessageBytes = 300;

// ---- State of the one JPEG operation -----------------------------------------------

struct SourceManager {
    jpeg_source_mgr pub;
    bool startOfFile;
    JOCTET buffer[kFileBufferBytes];
};

struct DestinationManager {
    jpeg_destination_mgr pub;
    JOCTET buffer[kFileBufferBytes];
};

enum class LibraryObject { None, Decompressor, Compressor };

struct JpegGlue {
    std::jmp_buf unwind;
    bool active;        // an entry is running (one JPEG operation at a time)
    bool armed;         // the unwind point's frame is live
    int windowDepth;    // calls out to the window under way
    bool saving;        // selects the abort routine of the error hook
    bool widenGreyRows; // a colour file decoded to one grey byte per pixel
    bool cmyk;          // CMYK rows converted here
    bool inkInverted;   // ... stored inverted (an Adobe marker)
    bool cmykToGrey;    // ... and turned grey
    bool cubeStarted;   // ... and brought to 8 bits through the colour cube
    bool plainDecode;   // the file's own colours at full size: its coefficients are the pixels
    JSAMPARRAY cmykRows;   // the library's rows of a CMYK file (its memory)
    JSAMPROW cubeRow;      // one blue, green, red row on its way to the cube
    LibraryObject object;
    int lastPass;
    int16_t lastPercent;
    jpeg_error_mgr error;
    jpeg_progress_mgr progress;
    jpeg_decompress_struct decompress;
    jpeg_compress_struct compress;
    SourceManager source;
    DestinationManager destination;
    InputFile input;
    SafeOutputFile output;
    // The metadata markers of the file being written, made before the library starts.
    PictureMetadata writeMetadata;
    // The pieces of the colour profile read so far (APP2 markers), by place.
    std::vector<uint8_t> iccPieces[256];
    int iccCount;
    size_t iccBytes;
};

// The state of the JPEG operation under way on this thread (CodecRun).
thread_local JpegGlue* Jpeg = nullptr;

const JOCTET kFakeEndOfImage[2] = {0xFF, JPEG_EOI};

// ---- Calls out to the window -------------------------------------------------------

[[noreturn]] void RunAbortRoutine() {
    if (Jpeg->saving) AbortJpegWrite();
    AbortJpegRead();
}

// Runs call (a window operation) so that nothing it throws reaches the
// library's frames: a CodecAbort from an abort routine run inside it, or any
// other exception, ends the operation through the glue's own exit.
template <class Call>
void CallWindow(Call&& call) {
    bool aborted = false, outOfMemory = false;
    ++Jpeg->windowDepth;
    try {
        call();
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (...) {
        aborted = true;
    }
    if (outOfMemory) {
        try {
            Viewer->ReportOutOfMemory();
        } catch (...) {
        }
    }
    --Jpeg->windowDepth;
    if (aborted || outOfMemory) RunAbortRoutine();
}

void CheckPendingCancel() {
    if (Viewer->PendingAbort == OpIdle) return;
    Viewer->PendingAbort = OpIdle;
    RunAbortRoutine();
}

// ---- Error manager and progress monitor (load and save) ----------------------------

void FormatLibraryMessage(j_common_ptr cinfo, char* text) {
    // The library can only say that it lacks a backing store; what the user
    // has run out of is the memory allowed to it.
    if (cinfo->err->msg_code == JERR_NO_BACKING_STORE)
        std::snprintf(text, JMSG_LENGTH_MAX, "%s", Text(JpegMessage::NotEnoughMemory));
    else
        (*cinfo->err->format_message)(cinfo, text);
}

void ErrorExit(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    FormatLibraryMessage(cinfo, text);
    CallWindow([&] { Viewer->ErrorBox(nullptr, "%s", text); });
    RunAbortRoutine();
}

// The library's emit_message passes on its level-0 messages and only the
// first corrupt-data warning; each becomes a question.
void OutputMessage(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    FormatLibraryMessage(cinfo, message);
    char text[kMessageBytes];
    std::snprintf(text, sizeof text, Text(JpegMessage::ContinueQuestion), message);
    int16_t yes = 0;
    CallWindow([&] { yes = Viewer->ConfirmBox(nullptr, "%s", text); });
    if (!yes) RunAbortRoutine();
}

void ProgressMonitor(j_common_ptr cinfo) {
    const jpeg_progress_mgr& p = *cinfo->progress;
    int64_t percent = p.pass_limit > 0 ? int64_t(p.pass_counter) * 100 / p.pass_limit : 0;
    percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    // A new pass always shows itself, as if the percentage had been reset.
    if (p.completed_passes != Jpeg->lastPass) {
        Jpeg->lastPass = p.completed_passes;
        Jpeg->lastPercent = -1;
    }
    if (!Jpeg->saving && percent == Jpeg->lastPercent) {
        CallWindow([] { Viewer->PumpMessages(); });
    } else {
        Jpeg->lastPercent = int16_t(percent);
        int16_t pass = int16_t(p.completed_passes), passes = int16_t(p.total_passes);
        CallWindow([&] { Viewer->ShowProgress(pass, passes, int16_t(percent)); });
    }
    CheckPendingCancel();
}

j_common_ptr Common(jpeg_decompress_struct& d) { return reinterpret_cast<j_common_ptr>(&d); }
j_common_ptr Common(jpeg_compress_struct& c) { return reinterpret_cast<j_common_ptr>(&c); }

jpeg_error_mgr* InstallErrorManager() {
    jpeg_std_error(&Jpeg->error);
    Jpeg->error.error_exit = ErrorExit;
    Jpeg->error.output_message = OutputMessage;
    Jpeg->error.trace_level = 0;
    return &Jpeg->error;
}

void InstallProgressMonitor(j_common_ptr cinfo) {
    Jpeg->progress = {};
    Jpeg->progress.progress_monitor = ProgressMonitor;
    cinfo->progress = &Jpeg->progress;
}

void ApplyMemoryPolicy(j_common_ptr cinfo) {
    // The library has just read JPEGMEM into max_memory_to_use (0 when unset).
    if (Viewer->UseTmpFiles)
        cinfo->mem->max_memory_to_use = long(kMaxBlockBytes);
    else if (cinfo->mem->max_memory_to_use <= 0)
        cinfo->mem->max_memory_to_use = kMainMemoryLimit;
}

// ---- The source: the input file through a large buffer -----------------------------

void InitSource(j_decompress_ptr cinfo) { Jpeg->source.startOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    size_t n = Jpeg->input.Read(Jpeg->source.buffer, sizeof Jpeg->source.buffer);
    if (n == 0) {
        if (Jpeg->source.startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A truncated file: warn once, then end the image where it stops.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        Jpeg->source.pub.next_input_byte = kFakeEndOfImage;
        Jpeg->source.pub.bytes_in_buffer = sizeof kFakeEndOfImage;
    } else {
        Jpeg->source.pub.next_input_byte = Jpeg->source.buffer;
        Jpeg->source.pub.bytes_in_buffer = n;
    }
    Jpeg->source.startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& s = Jpeg->source.pub;
    while (size_t(count) > s.bytes_in_buffer) {
        count -= long(s.bytes_in_buffer);
        FillInputBuffer(cinfo);
        // Past the end there is nothing to skip: keep the end-of-image mark.
        if (s.next_input_byte == kFakeEndOfImage) return;
    }
    s.next_input_byte += count;
    s.bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr cinfo) {}

void InstallSource(jpeg_decompress_struct& d) {
    jpeg_source_mgr& s = Jpeg->source.pub;
    s.init_source = InitSource;
    s.fill_input_buffer = FillInputBuffer;
    s.skip_input_data = SkipInputData;
    s.resync_to_restart = jpeg_resync_to_restart;
    s.term_source = TermSource;
    s.next_input_byte = nullptr;
    s.bytes_in_buffer = 0;
    d.src = &s;
}

// ---- The destination: the safe output file ------------------------------------------

void InitDestination(j_compress_ptr cinfo) {
    Jpeg->destination.pub.next_output_byte = Jpeg->destination.buffer;
    Jpeg->destination.pub.free_in_buffer = sizeof Jpeg->destination.buffer;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    if (!Jpeg->output.Write(Jpeg->destination.buffer, sizeof Jpeg->destination.buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
    InitDestination(cinfo);
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    size_t n = sizeof Jpeg->destination.buffer - Jpeg->destination.pub.free_in_buffer;
    if (n && !Jpeg->output.Write(Jpeg->destination.buffer, n)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

void InstallDestination(jpeg_compress_struct& c) {
    jpeg_destination_mgr& d = Jpeg->destination.pub;
    d.init_destination = InitDestination;
    d.empty_output_buffer = EmptyOutputBuffer;
    d.term_destination = TermDestination;
    c.dest = &d;
}

// ---- The unwind point and the release of what the operation holds ----------------------

// Runs body with the unwind point set; false when an abort jumped back here.
// Kept apart so that no frame between the setjmp and a longjmp holds
// anything that needs a destructor.
bool RunWithUnwindPoint(void (*body)()) {
    if (setjmp(Jpeg->unwind) != 0) {
        Jpeg->armed = false;
        return false;
    }
    Jpeg->armed = true;
    body();
    Jpeg->armed = false;
    return true;
}

void ReleaseLibraryObject() {
    if (Jpeg->object == LibraryObject::Decompressor) jpeg_destroy_decompress(&Jpeg->decompress);
    if (Jpeg->object == LibraryObject::Compressor) jpeg_destroy_compress(&Jpeg->compress);
    Jpeg->object = LibraryObject::None;
}

[[noreturn]] void Unwind() {
    if (Jpeg->armed) std::longjmp(Jpeg->unwind, 1);
    UnwindToCodecEntry();
}

void BeginOperation(bool saving) {
    Jpeg->active = true;
    Jpeg->armed = false;
    Jpeg->windowDepth = 0;
    Jpeg->saving = saving;
    Jpeg->widenGreyRows = false;
    Jpeg->cmyk = Jpeg->inkInverted = Jpeg->cmykToGrey = Jpeg->cubeStarted = false;
    Jpeg->plainDecode = false;
    Jpeg->cmykRows = nullptr;
    Jpeg->cubeRow = nullptr;
    Jpeg->object = LibraryObject::None;
    Jpeg->lastPass = -1;
    Jpeg->lastPercent = -1;
}

// ---- Loading -----------------------------------------------------------------------

// The colour profile, in as many APP2 markers as it took: each starts
// "ICC_PROFILE", a zero, its place (from 1) and the count. The pieces are
// gathered as the markers come and joined once the header is read; a
// profile with a piece missing, or one that lcms2 refuses, is dropped
// without a word.
constexpr unsigned kIccMarker = JPEG_APP0 + 2;
constexpr uint8_t kIccId[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};

void ForgetIccChunks() {
    for (std::vector<uint8_t>& p : Jpeg->iccPieces) p = {};
    Jpeg->iccCount = 0;
    Jpeg->iccBytes = 0;
}

// Runs inside the library's marker reading: nothing may throw out of it.
void TakeIccChunk(const uint8_t* data, size_t size) {
    if (size < sizeof kIccId + 2 || std::memcmp(data, kIccId, sizeof kIccId) != 0) return;
    int place = data[sizeof kIccId], count = data[sizeof kIccId + 1];
    if (place < 1 || place > count || (Jpeg->iccCount != 0 && count != Jpeg->iccCount) || !Jpeg->iccPieces[place].empty()) return;
    size_t piece = size - sizeof kIccId - 2;
    if (piece == 0 || Jpeg->iccBytes + piece > kLargestIccProfile) return;
    try {
        Jpeg->iccPieces[place].assign(data + sizeof kIccId + 2, data + size);
    } catch (const std::bad_alloc&) {
        return;
    }
    Jpeg->iccCount = count;
    Jpeg->iccBytes += piece;
}

void KeepColourProfile() {
    std::vector<uint8_t> icc;
    bool whole = Jpeg->iccCount > 0;
    for (int i = 1; whole && i <= Jpeg->iccCount; ++i) whole = !Jpeg->iccPieces[i].empty();
    if (whole) {
        icc.reserve(Jpeg->iccBytes);
        for (int i = 1; i <= Jpeg->iccCount; ++i) icc.insert(icc.end(), Jpeg->iccPieces[i].begin(), Jpeg->iccPieces[i].end());
        KeepIccProfile(*Viewer, icc.data(), icc.size());
    }
    ForgetIccChunks();
}

// APP1 (Exif, XMP) and APP13 (IPTC) markers are read here rather than
// saved by the library, whose saved markers count against its memory limit
// (300000 bytes with `UseTmpFiles` off): a file with dozens of large APP1
// markers (an extended XMP block's chunks) must not fail for them. Each is
// read into one buffer of the largest marker's size and handed on; only the
// first of each kind is kept.
uint8_t gMarker[65535];

boolean ReadMetadataMarker(j_decompress_ptr cinfo) {
    jpeg_source_mgr& s = *cinfo->src;
    auto next = [&]() -> uint8_t {
        // The source never suspends; past the end it serves an end mark.
        if (s.bytes_in_buffer == 0) (*s.fill_input_buffer)(cinfo);
        --s.bytes_in_buffer;
        return *s.next_input_byte++;
    };
    size_t length = size_t(next()) << 8;
    length |= next();
    size_t size = length >= 2 ? length - 2 : 0;
    for (size_t got = 0; got < size;) {
        if (s.bytes_in_buffer == 0) (*s.fill_input_buffer)(cinfo);
        size_t n = std::min(size - got, s.bytes_in_buffer);
        std::memcpy(gMarker + got, s.next_input_byte, n);
        s.next_input_byte += n;
        s.bytes_in_buffer -= n;
        got += n;
    }
    if (cinfo->unread_marker == int(kIccMarker))
        TakeIccChunk(gMarker, size);
    else
        TakeJpegMarker(cinfo->unread_marker, gMarker, size, Viewer->Metadata, Viewer->CameraOrientation);
    return TRUE;
}

void DiscardOldImage() {
    TViewerHost& v = *Viewer;
    v.DiscardImage();
    v.SetColorTable(nullptr, 0);
}

// Decompression parameters, and the choice of output once the header has
// told the file's colour space.
void SetDecompressionParameters(jpeg_decompress_struct& d) {
    TViewerHost& v = *Viewer;
    bool quantize = v.Read8Bit != 0;
    v.HasColorTable = quantize ? 1 : 0;
    d.quantize_colors = quantize ? TRUE : FALSE;
    d.two_pass_quantize = v.Quant2Pass ? TRUE : FALSE;
    d.dither_mode = v.FloydStDithering ? JDITHER_FS : JDITHER_NONE;
    d.desired_number_of_colors = v.NColorsQuant;

    if (d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK) {
        // Converted here: the library's quantizer is not used.
        Jpeg->cmyk = true;
        Jpeg->inkInverted = d.saw_Adobe_marker != 0;
        Jpeg->cmykToGrey = v.GrayScaleLoad != 0;
        d.out_color_space = JCS_CMYK;
        d.quantize_colors = FALSE;
        return;
    }
    bool grey = d.jpeg_color_space == JCS_GRAYSCALE || v.GrayScaleLoad;
    if (!grey)
        d.out_color_space = quantize ? JCS_RGB : JCS_EXT_BGR;
    else if (quantize || d.jpeg_color_space != JCS_GRAYSCALE)
        d.out_color_space = JCS_GRAYSCALE;
    else
        d.out_color_space = JCS_EXT_BGR;   // the library writes each grey sample three times
    Jpeg->widenGreyRows = !quantize && d.out_color_space == JCS_GRAYSCALE;
    Jpeg->plainDecode = !quantize && (d.jpeg_color_space == JCS_GRAYSCALE || !v.GrayScaleLoad);
}

// The block of a picture of the output size; kBlockTooLarge over the block
// limit or the largest picture the options allow.
int64_t OutputBlockBytes(const jpeg_decompress_struct& d) {
    TViewerHost& v = *Viewer;
    int16_t bits = v.HasColorTable ? 8 : 24;
    if (d.output_width > uint32_t(INT32_MAX) || d.output_height > uint32_t(INT32_MAX)) return kBlockTooLarge;
    if (!PictureWithinLimit(d.output_width, d.output_height)) return kBlockTooLarge;
    int64_t rowBytes = RowBytesFor(int32_t(d.output_width), bits);
    return v.BitsBlockSizeFor(CheckedMul(rowBytes, d.output_height), rowBytes, d.output_height);
}

// The picture's block and the library's whole-image arrays (a progressive
// file's coefficients, the picture the two-pass quantizer keeps) share the
// one block limit, so that a load never holds more than it: the library
// gets what the block will leave. Those arrays are made before the data
// arrives; this is what bounds them. A declared picture over the limit
// leaves the library nothing, so it is refused as out of memory either by
// the library, before it reads any data, or by the block.
void ShareMemoryLimit(jpeg_decompress_struct& d) {
    jpeg_calc_output_dimensions(&d);
    int64_t block = OutputBlockBytes(d);
    // 0 would mean no limit at all to the library.
    long left = block == kBlockTooLarge ? 1 : long(std::max<int64_t>(kMaxBlockBytes - block, 1));
    if (d.mem->max_memory_to_use <= 0 || d.mem->max_memory_to_use > left) d.mem->max_memory_to_use = left;
}

void StartOutput(jpeg_decompress_struct& d) {
    TViewerHost& v = *Viewer;
    int16_t bits = v.HasColorTable ? 8 : 24;
    InitImageHeader(&v.ImageHeader, int32_t(d.output_width), int32_t(d.output_height), bits, 0);
    v.SetImageGeometry(int32_t(d.output_width), int32_t(d.output_height), bits);
    if (!v.AllocateImageBits()) {
        CallWindow([] { Viewer->ReportOutOfMemory(); });
        AbortJpegRead();
    }
}

void ReleaseCube() {
    if (Jpeg->cubeStarted) FinishColorCube();
    Jpeg->cubeStarted = false;
}

// The colours of an 8-bit CMYK load, and the library's rows it is read
// through: the cube's map, or 256 steps of grey.
void PrepareCmykOutput(jpeg_decompress_struct& d) {
    TViewerHost& v = *Viewer;
    Jpeg->cmykRows = (*d.mem->alloc_sarray)(Common(d), JPOOL_IMAGE, d.output_width * 4, kRowsPerCall);
    if (!v.HasColorTable) return;
    int32_t count = 256;
    if (Jpeg->cmykToGrey) {
        for (int i = 0; i < 256; ++i) v.ImageColors[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    } else {
        Jpeg->cubeRow = (*d.mem->alloc_sarray)(Common(d), JPOOL_IMAGE, d.output_width * 3, 1)[0];
        Jpeg->cubeStarted = StartColorCube(int32_t(d.output_width), v.ImageColors, count) == 0;
        if (!Jpeg->cubeStarted) {
            CallWindow([] { Viewer->ReportOutOfMemory(); });
            AbortJpegRead();
        }
    }
    v.ImageHeader.biClrUsed = v.ImageHeader.biClrImportant = uint32_t(count);
    v.SetColorTable(nullptr, count);
    CallWindow([] { Viewer->RebuildPalette(); });
}

// x * y / 255, rounded, for x and y in 0 ... 255.
inline uint8_t Scale255(unsigned x, unsigned y) {
    unsigned t = x * y + 128;
    return uint8_t((t + (t >> 8)) >> 8);
}

// One row of inks into its picture row: blue, green, red; a grey byte, or
// three; or, through the cube, one index.
void ConvertCmykRow(uint8_t* out, const JSAMPLE* in, size_t width) {
    const unsigned flip = Jpeg->inkInverted ? 0 : 255;   // stored value -> 255 - ink
    uint8_t* bgr = Jpeg->cubeStarted ? Jpeg->cubeRow : out;
    for (size_t x = 0; x < width; ++x, in += 4) {
        unsigned k = in[3] ^ flip;
        uint8_t r = Scale255(in[0] ^ flip, k), gr = Scale255(in[1] ^ flip, k), b = Scale255(in[2] ^ flip, k);
        if (Jpeg->cmykToGrey) {
            uint8_t y = uint8_t((19595u * r + 38470u * gr + 7471u * b + 32768u) >> 16);
            if (Viewer->HasColorTable) {
                out[x] = y;
            } else {
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = y;
            }
        } else {
            bgr[3 * x] = b;
            bgr[3 * x + 1] = gr;
            bgr[3 * x + 2] = r;
        }
    }
    if (Jpeg->cubeStarted) QuantizeRow(out, Jpeg->cubeRow);
}

void DeliverColorMap(jpeg_decompress_struct& d) {
    TViewerHost& v = *Viewer;
    int n = d.actual_number_of_colors;
    n = n < 0 ? 0 : (n > 256 ? 256 : n);
    JSAMPARRAY map = d.colormap;
    bool grey = d.out_color_components == 1;
    for (int i = 0; i < n; ++i) {
        plat::RGBQUAD& q = v.ImageColors[i];
        q.rgbRed = map[0][i];
        q.rgbGreen = grey ? map[0][i] : map[1][i];
        q.rgbBlue = grey ? map[0][i] : map[2][i];
        q.rgbReserved = 0;
    }
    v.ImageHeader.biClrUsed = v.ImageHeader.biClrImportant = uint32_t(n);
    v.SetColorTable(nullptr, n);
    CallWindow([] { Viewer->RebuildPalette(); });
}

// Widens a row of grey bytes at its start into blue, green, red triples,
// from the end so that no byte is overwritten before it is read.
void WidenGreyRow(uint8_t* row, size_t width) {
    for (size_t x = width; x-- > 0;) {
        uint8_t value = row[x];
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = value;
    }
}

// Row r of the picture (from the top) is stored at row height - 1 - r.
uint8_t* PictureRow(int64_t r) {
    TViewerHost& v = *Viewer;
    return v.ImageBits + (v.ImageHeight - 1 - r) * v.RowBytes;
}

void ReadRows(jpeg_decompress_struct& d) {
    JSAMPROW rows[kRowsPerCall];
    while (d.output_scanline < d.output_height) {
        JDIMENSION first = d.output_scanline;
        JDIMENSION want = d.output_height - first < kRowsPerCall ? d.output_height - first : kRowsPerCall;
        for (JDIMENSION i = 0; i < want; ++i) rows[i] = Jpeg->cmyk ? Jpeg->cmykRows[i] : PictureRow(int64_t(first) + i);
        JDIMENSION got = jpeg_read_scanlines(&d, rows, want);
        if (got == 0) break;   // cannot happen with this source; finishing reports it
        if (Jpeg->widenGreyRows)
            for (JDIMENSION i = 0; i < got; ++i) WidenGreyRow(rows[i], d.output_width);
        if (Jpeg->cmyk)
            for (JDIMENSION i = 0; i < got; ++i) ConvertCmykRow(PictureRow(int64_t(first) + i), rows[i], d.output_width);
    }
}

void DecodeFile() {
    jpeg_decompress_struct& d = Jpeg->decompress;
    d.err = InstallErrorManager();
    Jpeg->object = LibraryObject::Decompressor;
    jpeg_create_decompress(&d);
    ApplyMemoryPolicy(Common(d));
    InstallSource(d);
    InstallProgressMonitor(Common(d));
    jpeg_set_marker_processor(&d, JPEG_APP0 + 1, ReadMetadataMarker);
    jpeg_set_marker_processor(&d, kIccMarker, ReadMetadataMarker);
    jpeg_set_marker_processor(&d, JPEG_APP0 + 13, ReadMetadataMarker);
    ForgetIccChunks();
    jpeg_read_header(&d, TRUE);
    KeepColourProfile();
    SetDecompressionParameters(d);
    ShareMemoryLimit(d);
    jpeg_start_decompress(&d);
    StartOutput(d);
    if (Jpeg->cmyk) PrepareCmykOutput(d);
    if (d.quantize_colors) DeliverColorMap(d);
    ReadRows(d);
    jpeg_finish_decompress(&d);
    ReleaseCube();
}

// What an aborted load leaves: a 24-bit block as it is, an 8-bit block only
// once it has its colour map.
int16_t KeepPartialPicture() {
    TViewerHost& v = *Viewer;
    if (!v.ImageBits) return 0;
    if (!v.HasColorTable || v.NumColors != 0) return 1;
    v.FreeImageBits();
    return 0;
}

// ---- Saving ------------------------------------------------------------------------

void SetCompressionParameters(jpeg_compress_struct& c) {
    TViewerHost& v = *Viewer;
    c.image_width = JDIMENSION(v.ImageWidth);
    c.image_height = JDIMENSION(v.ImageHeight);
    c.input_components = 3;
    // 24-bit rows go to the library as they are stored; 8-bit rows are
    // looked up into one row of red, green, blue.
    c.in_color_space = v.HasColorTable ? JCS_RGB : JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, v.JpegQuality, FALSE);
    // The defaults sample Y 2x2 and both chroma components 1x1.
    if (v.SamplingFactors == 155) {
        c.comp_info[0].h_samp_factor = 2;
        c.comp_info[0].v_samp_factor = 2;
    } else if (v.SamplingFactors == 156) {
        c.comp_info[1].h_samp_factor = 2;
        c.comp_info[1].v_samp_factor = 1;
    }
    InstallProgressMonitor(Common(c));
    c.optimize_coding = v.OptimizeEntropy ? TRUE : FALSE;
    // The library's smoothing is defined for 0 to 100 only.
    c.smoothing_factor = v.SmoothFactor < 0 ? 0 : (v.SmoothFactor > 100 ? 100 : v.SmoothFactor);
    if (v.GrayScaleSave) jpeg_set_colorspace(&c, JCS_GRAYSCALE);
    c.write_JFIF_header = TRUE;
}

void LookUpRow(JSAMPROW out, const uint8_t* indexes, size_t width) {
    const plat::RGBQUAD* colors = Viewer->ImageColors;
    for (size_t x = 0; x < width; ++x) {
        const plat::RGBQUAD& q = colors[indexes[x]];
        out[3 * x] = q.rgbRed;
        out[3 * x + 1] = q.rgbGreen;
        out[3 * x + 2] = q.rgbBlue;
    }
}

void WriteRows(jpeg_compress_struct& c) {
    bool lookUp = Viewer->HasColorTable != 0;
    JSAMPARRAY lookedUp = nullptr;
    if (lookUp) lookedUp = (*c.mem->alloc_sarray)(Common(c), JPOOL_IMAGE, c.image_width * 3, kRowsPerCall);
    JSAMPROW rows[kRowsPerCall];
    while (c.next_scanline < c.image_height) {
        JDIMENSION first = c.next_scanline;
        JDIMENSION count = c.image_height - first < kRowsPerCall ? c.image_height - first : kRowsPerCall;
        for (JDIMENSION i = 0; i < count; ++i) {
            uint8_t* stored = PictureRow(int64_t(first) + i);
            if (lookUp) {
                LookUpRow(lookedUp[i], stored, c.image_width);
                rows[i] = lookedUp[i];
            } else {
                rows[i] = stored;
            }
        }
        JDIMENSION done = jpeg_write_scanlines(&c, rows, count);
        if (done == 0) break;   // cannot happen with this destination; finishing reports it
    }
}

// The picture's colour profile goes out with its pixels, which are still
// in the profile's colours; a greyscale file would contradict an RGB one.
void WriteColourProfile(jpeg_compress_struct& c) {
    const std::vector<uint8_t>& icc = Viewer->Metadata.IccProfile;
    if (c.jpeg_color_space != JCS_GRAYSCALE && !icc.empty() && icc.size() <= kLargestIccProfile) jpeg_write_icc_profile(&c, icc.data(), unsigned(icc.size()));
}

void EncodeImage() {
    jpeg_compress_struct& c = Jpeg->compress;
    c.err = InstallErrorManager();
    Jpeg->object = LibraryObject::Compressor;
    jpeg_create_compress(&c);
    ApplyMemoryPolicy(Common(c));
    SetCompressionParameters(c);
    InstallDestination(c);
    jpeg_start_compress(&c, TRUE);
    WriteJpegMetadataMarkers(&c, Jpeg->writeMetadata);
    WriteColourProfile(c);
    WriteRows(c);
    jpeg_finish_compress(&c);
    if (!Jpeg->output.Commit()) ERREXIT(&c, JERR_FILE_WRITE);
}

}  // namespace

// ---- The Exif orientation ---------------------------------------------------------------

// "Exif", two zeros, then a TIFF block: its byte order ("II" little, "MM"
// big), 42, and the offset of the first image directory from the block's
// start; a directory is a count of 12-byte entries (tag, type, count,
// value or offset). Orientation is tag 0x0112, one SHORT, whose value lies
// in the first two bytes of the entry's value field; some writers give it
// as a LONG, which is taken too. Only the first directory is read, so no
// chain of offsets is followed and no loop is possible.
int16_t ExifOrientation(const uint8_t* app1, size_t size) {
    static const uint8_t kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
    constexpr uint16_t kOrientationTag = 0x0112;
    constexpr uint16_t kShort = 3, kLong = 4;
    ByteReader id(app1, size);
    if (!id.Expect(kExifId, sizeof kExifId)) return 0;
    ByteReader tiff(app1 + sizeof kExifId, size - sizeof kExifId);
    uint8_t order[2];
    if (!tiff.Read8(order[0]) || !tiff.Read8(order[1]) || order[0] != order[1]) return 0;
    if (order[0] != 'I' && order[0] != 'M') return 0;
    tiff.SetBigEndian(order[0] == 'M');
    uint16_t magic;
    uint32_t directory;
    uint16_t entries;
    if (!tiff.Read16(magic) || magic != 42 || !tiff.Read32(directory) || !tiff.Seek(directory) ||
        !tiff.Read16(entries))
        return 0;
    for (uint16_t i = 0; i < entries; ++i) {
        uint16_t tag, type, value;
        uint32_t count, wide;
        if (!tiff.Read16(tag) || !tiff.Read16(type) || !tiff.Read32(count)) return 0;
        if (tag != kOrientationTag) {
            if (!tiff.Skip(4)) return 0;
            continue;
        }
        if (count < 1) return 0;
        if (type == kShort) {
            if (!tiff.Read16(value)) return 0;
        } else if (type == kLong) {
            if (!tiff.Read32(wide)) return 0;
            value = wide > 8 ? 0 : uint16_t(wide);
        } else {
            return 0;
        }
        return value >= 1 && value <= 8 ? int16_t(value) : 0;
    }
    return 0;
}

// ---- Entry points ----------------------------------------------------------------------

int16_t ReadJpegFile(const std::string& path) {
    // The state is the one operation's; a second one cannot start inside it.
    if (Jpeg && Jpeg->active) return 0;
    CodecRun<JpegGlue> run(Jpeg);
    TViewerHost& v = *Viewer;
    if (!Jpeg->input.Open(path)) {
        v.ErrorBox(nullptr, Text(JpegMessage::CantOpen), path.c_str());
        return 0;
    }
    DiscardOldImage();
    BeginOperation(false);
    bool finished = RunWithUnwindPoint(DecodeFile);
    ReleaseCube();
    ReleaseLibraryObject();
    Jpeg->input.Close();
    Jpeg->active = false;
    if (finished && Jpeg->plainDecode) v.Origin.FromJpegFile(path, v.ImageWidth, v.ImageHeight);
    return finished ? 1 : KeepPartialPicture();
}

int16_t WriteJpegFile(const std::string& path) {
    if (Jpeg && Jpeg->active) return 0;
    CodecRun<JpegGlue> run(Jpeg);
    TViewerHost& v = *Viewer;
    if (!v.ImageBits || v.ImageWidth <= 0 || v.ImageHeight <= 0) return 0;
    Jpeg->writeMetadata = MetadataToWrite(v);
    // Pixels that are still a JPEG file's, turned or cut at whole blocks,
    // are written from that file's coefficients: nothing is lost.
    if (int16_t done = WriteTurnedJpeg(v, path, Jpeg->writeMetadata); done >= 0) return done;
    if (!Jpeg->output.Create(path)) {
        v.ErrorBox(nullptr, Text(JpegMessage::CantOpen), path.c_str());
        return 0;
    }
    BeginOperation(true);
    bool finished = RunWithUnwindPoint(EncodeImage);
    ReleaseLibraryObject();
    Jpeg->output.Discard();   // nothing left after a commit; the temporary after an abort
    Jpeg->active = false;
    return finished ? 1 : 0;
}

void AbortJpegRead() {
    if (!Jpeg) UnwindToCodecEntry();
    // Window code has frames of its own above the glue: leave them the C++
    // way, and CallWindow completes the abort.
    if (Jpeg->windowDepth > 0) UnwindToCodecEntry();
    ReleaseCube();
    ReleaseLibraryObject();
    Jpeg->input.Close();
    Unwind();
}

void AbortJpegWrite() {
    if (!Jpeg) UnwindToCodecEntry();
    if (Jpeg->windowDepth > 0) UnwindToCodecEntry();
    ReleaseLibraryObject();
    Jpeg->output.Discard();
    Unwind();
}
