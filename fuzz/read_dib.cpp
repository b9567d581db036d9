// The clipboard's DIB intake on any block another program could place: the
// paste, then the window's consistency. A picture that was pasted is
// copied back, and the block placed must hold its table and its rows.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/support.h"
#include "platform/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TViewerWindow& v = fuzz::Window();
    auto& backend = static_cast<plat::HeadlessBackend&>(plat::TheBackend());
    // The block is exactly as long as the input: a read past it is the
    // sanitizer's to report.
    backend.OtherProgramPlacesDib(std::vector<uint8_t>(data, data + size));
    v.HasSelection = 0;
    v.FitOnLoad = 0;
    v.CMEditPaste();
    if (v.HasImage) {
        if (!v.ImageBits || v.ImageWidth < 1 || v.ImageHeight < 1) std::abort();
        if (v.RowBytes != RowBytesFor(v.ImageWidth, v.HasColorTable ? 8 : 24)) std::abort();
        if (v.ImageBytes != v.RowBytes * v.ImageHeight) std::abort();
        if (v.HasColorTable ? (v.NumColors < 1 || v.NumColors > 256) : v.NumColors != 0) std::abort();
        if (v.ColorTableBytes != v.NumColors * 4) std::abort();
        if (v.ImageHeader.biSize != 40 || v.ImageHeader.biCompression != 0) std::abort();
        if (v.ImageHeader.biWidth != v.ImageWidth || v.ImageHeader.biHeight != v.ImageHeight) std::abort();
        if (v.ImageHeader.biBitCount != (v.HasColorTable ? 8 : 24)) std::abort();
        // The picture's rows can only have come from the block.
        if (uint64_t(v.ImageBytes) > size) std::abort();

        v.CMEditCopy();
        const std::vector<uint8_t>& placed = backend.ClipboardBlock;
        size_t rowsAt = 40 + size_t(v.ColorTableBytes);
        if (!backend.ClipboardDib || placed.size() != rowsAt + size_t(v.ImageBytes)) std::abort();
        if (std::memcmp(placed.data() + 40, v.ImageColors, size_t(v.ColorTableBytes)) != 0) std::abort();
        if (std::memcmp(placed.data() + rowsAt, v.ImageBits, size_t(v.ImageBytes)) != 0) std::abort();
        v.DiscardImage();
    } else if (v.ImageBits) {
        std::abort();   // a refused block leaves no picture behind
    }
    backend.OtherProgramPlacesDib({});
    fuzz::ForgetRecords();
    return 0;
}
