// The eight turns and flips of a picture as one small group: each is a
// transpose or not, then a mirror left-right or not, then top-bottom or not,
// on the transposed axes. The Exif orientation n is the turn that takes a
// stored picture to the upright one, so the numbers name the turns here too.
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "core/picture_metadata.h"
#include "core/paths.h"

namespace {

struct Turn {
    bool transpose, mirrorX, mirrorY;
};

constexpr Turn kTurns[9] = {
    {false, false, false},   // (unused)
    {false, false, false},   // 1 as stored
    {false, true, false},    // 2 mirrored left-right
    {false, true, true},     // 3 half round
    {false, false, true},    // 4 mirrored top-bottom
    {true, false, false},    // 5 transposed
    {true, true, false},     // 6 a quarter clockwise
    {true, true, true},      // 7 transverse
    {true, false, true},     // 8 a quarter counter-clockwise
};

int16_t Valid(int16_t n) { return n >= 1 && n <= 8 ? n : 1; }

// Where turn n takes the pixel (x, y) of a width x height picture.
void MapPoint(int16_t n, int32_t width, int32_t height, int32_t& x, int32_t& y) {
    const Turn& t = kTurns[Valid(n)];
    if (t.transpose) {
        std::swap(x, y);
        std::swap(width, height);
    }
    if (t.mirrorX) x = width - 1 - x;
    if (t.mirrorY) y = height - 1 - y;
}

}  // namespace

int16_t ComposeTurns(int16_t first, int16_t then) {
    // The turn that maps three corners of a 2 x 3 picture (no two of whose
    // sides are alike) as both in turn do is the one.
    const int32_t w = 2, h = 3;
    const int32_t cornersX[3] = {0, 1, 0}, cornersY[3] = {0, 0, 2};
    const bool swapped = kTurns[Valid(first)].transpose;
    for (int16_t c = 1; c <= 8; ++c) {
        bool same = true;
        for (int i = 0; i < 3 && same; ++i) {
            int32_t x = cornersX[i], y = cornersY[i];
            MapPoint(first, w, h, x, y);
            MapPoint(then, swapped ? h : w, swapped ? w : h, x, y);
            int32_t cx = cornersX[i], cy = cornersY[i];
            MapPoint(c, w, h, cx, cy);
            same = cx == x && cy == y;
        }
        if (same) return c;
    }
    return 1;
}

void TurnRectangle(int16_t turn, int32_t pictureWidth, int32_t pictureHeight, int32_t& left, int32_t& top,
                   int32_t& width, int32_t& height) {
    int32_t x0 = left, y0 = top, x1 = left + width - 1, y1 = top + height - 1;
    MapPoint(turn, pictureWidth, pictureHeight, x0, y0);
    MapPoint(turn, pictureWidth, pictureHeight, x1, y1);
    left = std::min(x0, x1);
    top = std::min(y0, y1);
    width = std::max(x0, x1) - left + 1;
    height = std::max(y0, y1) - top + 1;
}

void PictureOrigin::FromJpegFile(const std::string& path, int32_t width, int32_t height) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return;
    // Absolute: the window moves into other folders as it opens files.
    JpegPath = AbsolutePath(path);
    JpegBytes = int64_t(st.st_size);
    JpegChanged = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    FileWidth = width;
    FileHeight = height;
    CropLeft = CropTop = 0;
    CropWidth = width;
    CropHeight = height;
}

void PictureOrigin::Turned(int16_t turn, bool byUser) {
    if (!JpegPath.empty()) {
        // The crop lies in the picture turned so far; the new turn moves it
        // within the picture turned once more.
        const bool swapped = kTurns[Valid(Turn)].transpose;
        TurnRectangle(turn, swapped ? FileHeight : FileWidth, swapped ? FileWidth : FileHeight, CropLeft, CropTop,
                      CropWidth, CropHeight);
    }
    Turn = ComposeTurns(Turn, turn);
    Rearranged = Rearranged || byUser;
}

void PictureOrigin::Cropped(int32_t left, int32_t top, int32_t width, int32_t height) {
    SizeChanged = true;
    CropLeft += left;
    CropTop += top;
    CropWidth = width;
    CropHeight = height;
    Rearranged = true;
}

void PictureOrigin::Resized() {
    SizeChanged = true;
    JpegPath.clear();
}

void PictureOrigin::Edited() {
    PixelsEdited = true;
    JpegPath.clear();
}
