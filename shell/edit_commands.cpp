// The Edit menu's commands on the picture's geometry. The arithmetic is in
// ops/; here are the cursor, the boxes and the view around it.
#include "ops/geometry.h"
#include "shell/command_frame.h"
#include "shell/viewer_window.h"

int16_t TViewerWindow::ResizeImage(int32_t width, int32_t height) {
    if (!HasImage || !ImageBits || width < 1 || height < 1) return 0;
    TCommandFrame frame(*this, nullptr, 0);
    PixelBlock block;
    if (!ResizeBlock(View(), width, height, block)) {
        ArrowCursor();
        ErrorBox(this, "Not enough memory for resizing.");
        return 0;
    }
    TakeBlock(std::move(block));
    HasSelection = 0;
    RestoreMainMenu();
    FitView();
    return 1;
}
