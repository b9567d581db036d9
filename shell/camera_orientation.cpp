// A camera's photo shown as the camera was held: the JPEG reader leaves the
// orientation its Exif block gives in CameraOrientation, and the loading
// command turns the picture here, before fit on load and before the window
// is fitted around it. The picture then is the turned one: saving writes
// the turned pixels, and Origin remembers the turn, so that the writers
// write orientation 1 with them.
#include "ops/orientation.h"
#include "shell/viewer_window.h"

void TViewerWindow::ApplyCameraOrientation() {
    int16_t orientation = CameraOrientation;
    CameraOrientation = 0;   // applied once, to the picture just read
    if (!AutoOrient || orientation < 2 || orientation > 8 || !HasImage || !ImageBits) return;
    PixelBlock block;
    if (!OrientBlock(View(), orientation, block)) {
        // The picture is kept as it is stored.
        ReportOutOfMemory();
        return;
    }
    TakeBlock(std::move(block));
    Origin.Turned(orientation, false);
}

// Like "8-bit Bitmap", the option applies from the next load on.
void TViewerWindow::CMAutoOrient() { AutoOrient = !AutoOrient; }
