// The simulated clipboard: one DIB block and its palette, held as the
// window system holds them, with every call able to fail.
#include "platform/headless/headless.h"

namespace plat {

// Holds one DIB block and a list of palette entries behind an open flag. A successful
// OpenClipboard has to come before emptying, setting or reading; without it those calls return
// false and change nothing, as they do when their own Fail switch is set. OtherProgramPlacesDib
// skips that gate and drops the palette along with the old block.
void HeadlessBackend::OtherProgramPlacesDib(std::vector<uint8_t> block) {
    ClipboardBlock = std::move(block);
    ClipboardDib = true;
    ClipboardPalette = false;
    ClipboardPaletteEntries.clear();
}

bool HeadlessBackend::OpenClipboard(TWindow*) {
    if (FailOpenClipboard || ClipboardOpen) return false;
    ClipboardOpen = true;
    return true;
}

bool HeadlessBackend::CloseClipboard() {
    if (!ClipboardOpen) return false;
    ClipboardOpen = false;
    // The flag is cleared before the scripted failure is reported, so the clipboard can be opened
    // again even after a false return.
    return !FailCloseClipboard;
}

bool HeadlessBackend::EmptyClipboard() {
    if (!ClipboardOpen || FailEmptyClipboard) return false;
    ClipboardDib = false;
    ClipboardBlock.clear();
    ClipboardPalette = false;
    ClipboardPaletteEntries.clear();
    return true;
}

bool HeadlessBackend::SetClipboardDib(std::vector<uint8_t>&& block) {
    if (!ClipboardOpen || FailSetDib) return false;
    ClipboardBlock = std::move(block);
    ClipboardDib = true;
    return true;
}

bool HeadlessBackend::SetClipboardPalette(std::unique_ptr<Palette>&& palette) {
    if (!ClipboardOpen || FailSetPalette || !palette) return false;
    ClipboardPaletteEntries = palette->Entries();
    ClipboardPalette = true;
    return true;
}

bool HeadlessBackend::GetClipboardDib(std::vector<uint8_t>& block, int64_t) {
    if (!ClipboardOpen || !ClipboardDib || FailGetDib) return false;
    block = ClipboardBlock;
    return true;
}

}  // namespace plat
