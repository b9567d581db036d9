// Turning a JPEG file's picture on its DCT coefficients, as jpegtran does:
// each 8 x 8 block moves to its new place whole, and within it the
// coefficients move with it (a transpose exchanges the two frequencies, a
// mirror negates the odd ones of its direction). Nothing is quantized
// again, so four quarter turns give the file's own coefficients back.
//
// Partial blocks. A picture whose width or height is not a whole number of
// MCUs (16 pixels for 4:2:0) has partly filled blocks at its right and
// bottom edges; a mirror in that direction would move them to the left or
// top edge, where their unused part would show. jpegtran offers to refuse
// (-perfect), to cut the partial blocks off (-trim) or to leave them
// unturned. We do none of them: the turn is then made on the pixels and
// encoded as any other edit is. A turn must keep every pixel the user sees
// and nothing that is not the picture; losing a strip of up to 15 pixels or
// leaving a garbled edge would not, and the re-encoding costs only what
// every other edit costs. A crop is lossless when its left and top edge lie
// on MCU boundaries of the turned picture (its right and bottom may be
// anywhere: the last blocks just hold more than is shown); otherwise it is
// encoded too.
//
// libjpeg's error exit must not return: as in jpeg.cpp, the unwind point is
// set in a function of its own and everything below it is plain C over this
// file's static state. Errors are not shown here: the caller encodes the
// pixels instead, and that path reports its own.
#include "formats/jpeg_turns.h"

#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "core/codec.h"
#include "core/file_io.h"
#include "core/icc.h"
#include "core/image.h"
#include "core/viewer_host.h"
#include "formats/jpeg_metadata.h"

namespace {

struct Geometry {
    bool transpose, mirrorX, mirrorY;
};

constexpr Geometry kGeometry[9] = {
    {false, false, false}, {false, false, false}, {false, true, false}, {false, true, true}, {false, false, true},
    {true, false, false},  {true, true, false},   {true, true, true},   {true, false, true},
};

enum class Outcome { Done, NotLossless, Failed };

struct TurnJob {
    std::jmp_buf unwind;
    jpeg_error_mgr error;
    jpeg_decompress_struct source;
    jpeg_compress_struct target;
    bool sourceMade, targetMade;
    FILE* file;
    unsigned char* output;
    unsigned long outputBytes;
    // What is asked.
    int16_t turn;
    int32_t left, top, width, height;   // in the turned picture; width 0: all of it
    const PictureMetadata* metadata;
    Outcome outcome;
    char message[JMSG_LENGTH_MAX];
};

// The turn under way on this thread (CodecRun).
thread_local TurnJob* Job = nullptr;

void ErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->format_message)(cinfo, Job->message);
    std::longjmp(Job->unwind, 1);
}

// The file decoded without complaint when it was read: its warnings again
// are no news.
void IgnoreMessage(j_common_ptr, int) {}

JDIMENSION RoundUp(JDIMENSION a, JDIMENSION b) { return (a + b - 1) / b * b; }
JDIMENSION DivideUp(JDIMENSION a, JDIMENSION b) { return (a + b - 1) / b; }

void TurnBlocks(jvirt_barray_ptr* from, jvirt_barray_ptr* to, const JDIMENSION* toWidth, const JDIMENSION* toHeight,
                const JDIMENSION* fullWidth, const JDIMENSION* fullHeight, const JDIMENSION* offsetX,
                const JDIMENSION* offsetY, const JDIMENSION* fromWidth, const JDIMENSION* fromHeight) {
    jpeg_decompress_struct& s = Job->source;
    const Geometry& g = kGeometry[Job->turn];
    for (int ci = 0; ci < s.num_components; ++ci) {
        for (JDIMENSION y = 0; y < toHeight[ci]; ++y) {
            JBLOCKROW out = (*s.mem->access_virt_barray)((j_common_ptr)&s, to[ci], y, 1, TRUE)[0];
            for (JDIMENSION x = 0; x < toWidth[ci]; ++x) {
                // The block's place in the whole turned picture, then in the file's.
                JDIMENSION fx = x + offsetX[ci], fy = y + offsetY[ci];
                if (g.mirrorX) fx = fullWidth[ci] - 1 - fx;
                if (g.mirrorY) fy = fullHeight[ci] - 1 - fy;
                JDIMENSION sx = g.transpose ? fy : fx, sy = g.transpose ? fx : fy;
                JCOEF* o = out[x];
                if (sx >= fromWidth[ci] || sy >= fromHeight[ci]) {
                    std::memset(o, 0, sizeof(JBLOCK));
                    continue;
                }
                const JCOEF* in = (*s.mem->access_virt_barray)((j_common_ptr)&s, from[ci], sy, 1, FALSE)[0][sx];
                for (int v = 0; v < DCTSIZE; ++v)
                    for (int u = 0; u < DCTSIZE; ++u) {
                        JCOEF c = g.transpose ? in[u * DCTSIZE + v] : in[v * DCTSIZE + u];
                        if ((g.mirrorX && (u & 1)) != (g.mirrorY && (v & 1))) c = JCOEF(-c);
                        o[v * DCTSIZE + u] = c;
                    }
            }
        }
    }
}

void RunTurn() {
    jpeg_decompress_struct& s = Job->source;
    jpeg_compress_struct& t = Job->target;
    s.err = jpeg_std_error(&Job->error);
    Job->error.error_exit = ErrorExit;
    Job->error.emit_message = IgnoreMessage;
    jpeg_create_decompress(&s);
    Job->sourceMade = true;
    s.mem->max_memory_to_use = long(kMaxBlockBytes);
    jpeg_stdio_src(&s, Job->file);
    jpeg_read_header(&s, TRUE);
    if (s.jpeg_color_space != JCS_YCbCr && s.jpeg_color_space != JCS_GRAYSCALE) return;   // NotLossless

    const Geometry& g = kGeometry[Job->turn];
    const JDIMENSION fullW = g.transpose ? s.image_height : s.image_width;
    const JDIMENSION fullH = g.transpose ? s.image_width : s.image_height;
    const int maxH = g.transpose ? s.max_v_samp_factor : s.max_h_samp_factor;
    const int maxV = g.transpose ? s.max_h_samp_factor : s.max_v_samp_factor;
    const JDIMENSION mcuW = JDIMENSION(maxH * DCTSIZE), mcuH = JDIMENSION(maxV * DCTSIZE);
    const JDIMENSION left = JDIMENSION(Job->left), top = JDIMENSION(Job->top);
    const JDIMENSION width = Job->width ? JDIMENSION(Job->width) : fullW, height = Job->width ? JDIMENSION(Job->height) : fullH;
    if ((g.mirrorX && fullW % mcuW) || (g.mirrorY && fullH % mcuH)) return;
    if (left % mcuW || top % mcuH || left + width > fullW || top + height > fullH) return;

    JDIMENSION toW[MAX_COMPONENTS], toH[MAX_COMPONENTS], fullBW[MAX_COMPONENTS], fullBH[MAX_COMPONENTS];
    JDIMENSION offX[MAX_COMPONENTS], offY[MAX_COMPONENTS], fromW[MAX_COMPONENTS], fromH[MAX_COMPONENTS];
    jvirt_barray_ptr to[MAX_COMPONENTS];
    for (int ci = 0; ci < s.num_components; ++ci) {
        const jpeg_component_info& c = s.comp_info[ci];
        const int h = g.transpose ? c.v_samp_factor : c.h_samp_factor;
        const int v = g.transpose ? c.h_samp_factor : c.v_samp_factor;
        fromW[ci] = RoundUp(c.width_in_blocks, JDIMENSION(c.h_samp_factor));
        fromH[ci] = RoundUp(c.height_in_blocks, JDIMENSION(c.v_samp_factor));
        fullBW[ci] = DivideUp(fullW * JDIMENSION(h), mcuW);
        fullBH[ci] = DivideUp(fullH * JDIMENSION(v), mcuH);
        offX[ci] = left / mcuW * JDIMENSION(h);
        offY[ci] = top / mcuH * JDIMENSION(v);
        toW[ci] = RoundUp(DivideUp(width * JDIMENSION(h), mcuW), JDIMENSION(h));
        toH[ci] = RoundUp(DivideUp(height * JDIMENSION(v), mcuH), JDIMENSION(v));
        to[ci] = (*s.mem->request_virt_barray)((j_common_ptr)&s, JPOOL_IMAGE, FALSE, toW[ci], toH[ci], JDIMENSION(v));
    }
    jvirt_barray_ptr* from = jpeg_read_coefficients(&s);
    TurnBlocks(from, to, toW, toH, fullBW, fullBH, offX, offY, fromW, fromH);

    t.err = &Job->error;
    jpeg_create_compress(&t);
    Job->targetMade = true;
    t.mem->max_memory_to_use = long(kMaxBlockBytes);
    jpeg_copy_critical_parameters(&s, &t);
    t.image_width = width;
    t.image_height = height;
    if (g.transpose) {
        for (int ci = 0; ci < t.num_components; ++ci) {
            jpeg_component_info& c = t.comp_info[ci];
            std::swap(c.h_samp_factor, c.v_samp_factor);
        }
        for (JQUANT_TBL* q : t.quant_tbl_ptrs) {
            if (!q) continue;
            for (int i = 0; i < DCTSIZE; ++i)
                for (int j = 0; j < i; ++j) std::swap(q->quantval[i * DCTSIZE + j], q->quantval[j * DCTSIZE + i]);
        }
    }
    t.optimize_coding = TRUE;
    if (s.progressive_mode) jpeg_simple_progression(&t);
    jpeg_mem_dest(&t, &Job->output, &Job->outputBytes);
    jpeg_write_coefficients(&t, to);
    const std::vector<uint8_t>& icc = Job->metadata->IccProfile;
    if (t.jpeg_color_space != JCS_GRAYSCALE && !icc.empty() && icc.size() <= kLargestIccProfile)
        jpeg_write_icc_profile(&t, icc.data(), unsigned(icc.size()));
    WriteJpegMetadataMarkers(&t, *Job->metadata);
    jpeg_finish_compress(&t);
    jpeg_finish_decompress(&s);
    Job->outcome = Outcome::Done;
}

bool RunWithUnwindPoint() {
    if (setjmp(Job->unwind) != 0) return false;
    RunTurn();
    return true;
}

void ReleaseJob() {
    if (Job->targetMade) jpeg_destroy_compress(&Job->target);
    if (Job->sourceMade) jpeg_destroy_decompress(&Job->source);
    Job->targetMade = Job->sourceMade = false;
    if (Job->file) std::fclose(Job->file);
    Job->file = nullptr;
    std::free(Job->output);
    Job->output = nullptr;
    Job->outputBytes = 0;
}

}  // namespace

int16_t TurnJpegFile(const std::string& source, const std::string& target, int16_t turn, int32_t left, int32_t top,
                     int32_t width, int32_t height, const PictureMetadata& metadata, std::string& why) {
    if (turn < 1 || turn > 8 || left < 0 || top < 0 || width < 0 || height < 0) {
        why = "no such turn";
        return -1;
    }
    CodecRun<TurnJob> run(Job);
    Job->file = std::fopen(source.c_str(), "rb");
    if (!Job->file) {
        why = "cannot open " + source;
        return -1;
    }
    Job->turn = turn;
    Job->left = left, Job->top = top, Job->width = width, Job->height = height;
    Job->metadata = &metadata;
    Job->outcome = Outcome::NotLossless;
    Job->message[0] = 0;
    bool ran = RunWithUnwindPoint();
    if (!ran || Job->outcome != Outcome::Done) {
        why = !ran ? Job->message : "a partial block would move, or the crop is not on block boundaries";
        ReleaseJob();
        return -1;
    }
    SafeOutputFile out;
    if (!out.Create(target)) {
        why = "cannot create " + target;
        ReleaseJob();
        return -1;
    }
    bool written = out.Write(Job->output, Job->outputBytes) && out.Commit();
    if (!written) out.Discard();
    ReleaseJob();
    if (!written) why = "write failed";
    return written ? 1 : 0;
}

int16_t WriteTurnedJpeg(TViewerHost& host, const std::string& path, const PictureMetadata& metadata) {
    const PictureOrigin& o = host.Origin;
    if (o.JpegPath.empty() || !o.Rearranged || o.PixelsEdited || host.GrayScaleSave) return -1;
    if (host.HasColorTable || host.ImageWidth != o.CropWidth || host.ImageHeight != o.CropHeight) return -1;
    // The file must be the one that was read.
    struct stat st {};
    if (stat(o.JpegPath.c_str(), &st) != 0 || int64_t(st.st_size) != o.JpegBytes ||
        int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec != o.JpegChanged)
        return -1;
    std::string why;
    int16_t done = TurnJpegFile(o.JpegPath, path, o.Turn, o.CropLeft, o.CropTop, o.CropWidth, o.CropHeight, metadata, why);
    if (done == 0) host.ErrorBox(nullptr, "%s", Job->error.jpeg_message_table[JERR_FILE_WRITE]);
    if (done == 1) {
        // The picture is now that file's, as stored, with the blocks it was
        // given: a turn after this one turns the new file (the old one may
        // be gone, as after Save).
        const int32_t w = host.ImageWidth, h = host.ImageHeight;
        host.Origin.Clear();
        host.Origin.FromJpegFile(path, w, h);
        host.Metadata.Exif = metadata.Exif;
        host.Metadata.Xmp = metadata.Xmp;
        host.Metadata.Iptc = metadata.Iptc;
    }
    return done;
}
