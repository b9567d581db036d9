// HEIF files, HEIC and AVIF alike, through the system libheif and the
// decoders Debian builds it with (libde265 for HEVC, dav1d or libaom for
// AV1); the library is called and never copied.
//
// The primary image is read, with the rotation, mirror and crop its file
// states applied by the library, as phones and browsers show it. The file is
// read into memory whole; the primary image's size is checked against the
// largest-picture limit before the library decodes (and allocates) anything,
// and the library's own limit on a side is set to the same bound. Alpha is
// composited over white; the result is 24 bits, or 8 bits through the colour
// cube with `Read8Bit`. Images of 10 or 12 bits are decoded at their depth
// and rounded to 8 here (the library's own conversion drops the low bits).
// The colours' description goes with the picture: the colr box's ICC
// profile, or the nclx code points built into a profile by lcms2 (the
// library has already applied the matrix coefficients). It decodes in one
// call, which offers no progress this version acts on: the busy menu
// answers a cancel before and after it.
#include "formats/heif.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "core/codec.h"
#include "core/file_io.h"
#include "core/icc.h"
#include "core/viewer_host.h"
#include "formats/exif.h"
#include "formats/library_rows.h"
#include "formats/shared_library.h"

namespace {

// ---- The library, loaded on first use ------------------------------------------

#define ORVIK_HEIF_FUNCTIONS \
    X(heif_context_alloc) \
    X(heif_context_free) \
    X(heif_context_get_primary_image_handle) \
    X(heif_context_read_from_memory_without_copy) \
    X(heif_context_set_maximum_image_size_limit) \
    X(heif_decode_image) \
    X(heif_decoding_options_alloc) \
    X(heif_decoding_options_free) \
    X(heif_image_get_bits_per_pixel_range) \
    X(heif_image_get_height) \
    X(heif_image_get_plane_readonly) \
    X(heif_image_get_width) \
    X(heif_image_handle_get_color_profile_type) \
    X(heif_image_handle_get_height) \
    X(heif_image_handle_get_luma_bits_per_pixel) \
    X(heif_image_handle_get_nclx_color_profile) \
    X(heif_image_handle_get_raw_color_profile) \
    X(heif_image_handle_get_raw_color_profile_size) \
    X(heif_image_handle_get_list_of_metadata_block_IDs) \
    X(heif_image_handle_get_metadata) \
    X(heif_image_handle_get_metadata_content_type) \
    X(heif_image_handle_get_metadata_size) \
    X(heif_image_handle_get_metadata_type) \
    X(heif_image_handle_get_number_of_metadata_blocks) \
    X(heif_image_handle_get_width) \
    X(heif_image_handle_has_alpha_channel) \
    X(heif_image_handle_is_premultiplied_alpha) \
    X(heif_image_handle_release) \
    X(heif_image_release) \
    X(heif_init) \
    X(heif_nclx_color_profile_free)

struct HeifApi {
#define X(name) decltype(&::name) name;
    ORVIK_HEIF_FUNCTIONS
#undef X
};

// The library's functions, or null (with why) when it cannot be loaded.
const HeifApi* Heif(std::string& why) {
    static HeifApi api;
    static std::string failure;
    static const bool loaded = [] {
        static const char* const names[] = {
#define X(name) #name,
            ORVIK_HEIF_FUNCTIONS
#undef X
        };
        bool ok = LoadSharedLibrary(ORVIK_HEIF_SONAME, names, reinterpret_cast<void**>(&api), int(std::size(names)), failure);
        if (ok) api.heif_init(nullptr);
        return ok;
    }();
    why = failure;
    return loaded ? &api : nullptr;
}

// The library, as the read on this thread found it.
thread_local const HeifApi* Lib = nullptr;

enum class HeifMessage {
    CantOpen,
    ShortFile,
    Corrupt,
};

constexpr const char* kHeifMessages[] = {
    "Can't open: '%s'.",
    "Short file: '%s'.",
    "Corrupt or unsupported HEIF file: '%s' (%s).",
};

static_assert(std::size(kHeifMessages) == size_t(HeifMessage::Corrupt) + 1, "one text per message");

const char* Text(HeifMessage m) { return kHeifMessages[int(m)]; }

struct ReaderState {
    std::string Path;
    RowBuffer File;
    size_t FileSize = 0;
    heif_context* Context = nullptr;
    heif_image_handle* Handle = nullptr;
    heif_image* Image = nullptr;
    heif_decoding_options* Options = nullptr;
    LibraryRows Rows;
    RowBuffer Rounded;   // one row of a deep image, rounded to 8 bits

    void Release() {
        if (Image) Lib->heif_image_release(Image);
        Image = nullptr;
        if (Handle) Lib->heif_image_handle_release(Handle);
        Handle = nullptr;
        if (Context) Lib->heif_context_free(Context);
        Context = nullptr;
        if (Options) Lib->heif_decoding_options_free(Options);
        Options = nullptr;
        Rows.Release();
        Rounded.Release();
        File.Release();
    }
};

// The state of the read under way on this thread (CodecRun).
thread_local ReaderState* Reader = nullptr;

[[noreturn]] void FailRead(HeifMessage m, const char* why = "") {
    Viewer->ErrorBox(nullptr, Text(m), Reader->Path.c_str(), why ? why : "");
    AbortHeifRead();
}

[[noreturn]] void FailReadOutOfMemory() {
    Viewer->ReportOutOfMemory();
    AbortHeifRead();
}

void CheckCancel() {
    CodecProgress progress(AbortHeifRead);
    progress.CheckPendingAbort();
}

void Check(const heif_error& e) {
    if (e.code == heif_error_Ok) return;
    if (e.code == heif_error_Memory_allocation_error || e.subcode == heif_suberror_Security_limit_exceeded)
        FailReadOutOfMemory();
    FailRead(HeifMessage::Corrupt, e.message);
}

// The primary image's colour profile: an ICC profile when the file has one,
// else its nclx code points as a profile.
void KeepColourProfile() {
    ReaderState& r = *Reader;
    TViewerHost& v = *Viewer;
    size_t size = Lib->heif_image_handle_get_raw_color_profile_size(r.Handle);
    if (size > 0 && size <= kLargestIccProfile) {
        std::vector<uint8_t> icc(size);
        if (Lib->heif_image_handle_get_raw_color_profile(r.Handle, icc.data()).code == heif_error_Ok)
            KeepIccProfile(v, icc.data(), icc.size());
        if (!v.Metadata.IccProfile.empty()) return;
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (Lib->heif_image_handle_get_nclx_color_profile(r.Handle, &nclx).code == heif_error_Ok && nclx) {
        v.Metadata.IccProfile = IccFromCodePoints(int(nclx->color_primaries), int(nclx->transfer_characteristics));
        Lib->heif_nclx_color_profile_free(nclx);
    }
}

// A row of 16-bit little-endian samples of `bits` significant bits,
// rounded to 8.
void RoundRow(uint8_t* out, const uint8_t* in, size_t samples, int bits) {
    const uint32_t top = (1u << bits) - 1;
    for (size_t i = 0; i < samples; ++i) {
        uint32_t s = std::min<uint32_t>(uint32_t(in[2 * i]) | uint32_t(in[2 * i + 1]) << 8, top);
        out[i] = uint8_t((s * 255 + top / 2) / top);
    }
}

// The primary image's Exif item and XMP item (a "mime" item of type
// application/rdf+xml), the first of each within the metadata limits.
void TakeMetadata(heif_image_handle* handle) {
    PictureMetadata& m = Viewer->Metadata;
    heif_item_id ids[16];
    int n = Lib->heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids, int(std::size(ids)));
    for (int i = 0; i < n; ++i) {
        const std::string type = Lib->heif_image_handle_get_metadata_type(handle, ids[i]);
        const std::string content = Lib->heif_image_handle_get_metadata_content_type(handle, ids[i]);
        const bool exif = type == "Exif", xmp = type == "mime" && content == "application/rdf+xml";
        if ((!exif || !m.Exif.empty()) && (!xmp || !m.Xmp.empty())) continue;
        const size_t size = Lib->heif_image_handle_get_metadata_size(handle, ids[i]);
        if (size == 0 || size > (exif ? kMaxExifBytes + 4 : kMaxXmpBytes)) continue;
        std::vector<uint8_t> item(size);
        if (Lib->heif_image_handle_get_metadata(handle, ids[i], item.data()).code != heif_error_Ok) continue;
        if (exif)
            m.Exif = ExifOfItem(item.data(), item.size());
        else
            m.Xmp.swap(item);
    }
}

void ReadImage() {
    ReaderState& r = *Reader;
    switch (ReadWholeFile(r.Path, r.File, r.FileSize)) {
    case WholeFile::Read: break;
    case WholeFile::OutOfMemory: FailReadOutOfMemory();
    default: FailRead(HeifMessage::ShortFile);
    }
    std::string why;
    Lib = Heif(why);
    if (!Lib) FailRead(HeifMessage::Corrupt, why.c_str());
    r.Context = Lib->heif_context_alloc();
    if (!r.Context) FailReadOutOfMemory();
    // The library's bound is on each side; the picture as a whole is
    // checked below against ours.
    int64_t largest = LargestPicturePixels(Viewer->MaxMegapixels);
    Lib->heif_context_set_maximum_image_size_limit(r.Context, int(std::min<int64_t>(largest, 1 << 30)));
    Check(Lib->heif_context_read_from_memory_without_copy(r.Context, r.File.get(), r.FileSize, nullptr));
    Check(Lib->heif_context_get_primary_image_handle(r.Context, &r.Handle));
    int width = Lib->heif_image_handle_get_width(r.Handle), height = Lib->heif_image_handle_get_height(r.Handle);
    if (!PictureWithinLimit(width, height)) FailReadOutOfMemory();
    TakeMetadata(r.Handle);

    bool alpha = Lib->heif_image_handle_has_alpha_channel(r.Handle) != 0;
    bool premultiplied = alpha && Lib->heif_image_handle_is_premultiplied_alpha(r.Handle) != 0;
    r.Options = Lib->heif_decoding_options_alloc();
    if (!r.Options) FailReadOutOfMemory();
    KeepColourProfile();
    int bits = Lib->heif_image_handle_get_luma_bits_per_pixel(r.Handle);
    bool deep = bits > 8 && bits <= 16;
    r.Options->convert_hdr_to_8bit = deep ? 0 : 1;
    heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                              : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    CheckCancel();
    Check(Lib->heif_decode_image(r.Handle, &r.Image, heif_colorspace_RGB, chroma, r.Options));
    CheckCancel();
    int stride = 0;
    const uint8_t* plane = Lib->heif_image_get_plane_readonly(r.Image, heif_channel_interleaved, &stride);
    int w = Lib->heif_image_get_width(r.Image, heif_channel_interleaved);
    int h = Lib->heif_image_get_height(r.Image, heif_channel_interleaved);
    int range = Lib->heif_image_get_bits_per_pixel_range(r.Image, heif_channel_interleaved);
    if (!plane || w < 1 || h < 1 || (deep ? range != bits : range != 8))
        FailRead(HeifMessage::Corrupt, deep ? "no RGB image of its depth" : "no 8-bit RGB image");
    const size_t samples = size_t(w) * (alpha ? 4 : 3);
    if (deep && (size_t(stride) < samples * 2 || !r.Rounded.Allocate(int64_t(samples)))) FailReadOutOfMemory();
    // The decoded image is no longer needed than this: the file goes first.
    Lib->heif_image_handle_release(r.Handle);
    r.Handle = nullptr;
    r.File.Release();
    if (!r.Rows.BeginTrueColor(w, h)) FailReadOutOfMemory();
    LibraryLayout layout = !alpha ? LibraryLayout::Rgb : premultiplied ? LibraryLayout::RgbaPremultiplied : LibraryLayout::Rgba;
    CodecProgress progress(AbortHeifRead);
    progress.StartPass();
    for (int y = 0; y < h; ++y) {
        if (y % 64 == 0) progress.Step(y, h);
        const uint8_t* in = plane + size_t(y) * size_t(stride);
        if (deep) {
            RoundRow(r.Rounded.get(), in, samples, bits);
            in = r.Rounded.get();
        }
        r.Rows.PutRow(y, in, layout);
    }
    r.Release();
}

}  // namespace

int16_t ReadHeifFile(const std::string& path) {
    CodecRun<ReaderState> run(Reader);
    TViewerHost& v = *Viewer;
    Reader->Path = path;
    {
        InputFile probe;
        if (!probe.Open(path)) {
            v.ErrorBox(nullptr, Text(HeifMessage::CantOpen), path.c_str());
            return 0;
        }
    }
    v.DiscardImage();
    RunCodecEntry(ReadImage);
    Reader->Release();
    return v.ImageBits ? 1 : 0;
}

void AbortHeifRead() {
    if (Reader) Reader->Release();
    UnwindToCodecEntry();
}
