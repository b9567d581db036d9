// A picture read on a thread of its own; see batch/background_read.h.
#include "batch/background_read.h"

#include <chrono>
#include <memory>
#include <thread>

#include "formats/registry.h"
#include "ops/orientation.h"
#include "shell/viewer_window.h"

TBackgroundHost::TBackgroundHost() {
    LogPalette = std::make_unique<LogPaletteBlock>();
    PaletteHandle = std::make_unique<plat::Palette>(256);
}

void TBackgroundHost::ShowProgress(int16_t pass, int16_t passes, int16_t percent) {
    if (ImageBits && Shape.load() == 0) NoteShape();
    // One store for all three, so the window never sees the pass of one step with the percent of
    // another: pass 2 of 3 at 50 percent is 2 << 16 | 3 << 8 | 50 = 131890. WaitShowing unpacks
    // it, so passes and percent must stay within 0 to 255.
    Shown.store(pass << 16 | passes << 8 | percent);
    PumpMessages();
}

void TBackgroundHost::PumpMessages() {
    // CancelWanted stays set, so the test of PendingAbort keeps later pumps from cancelling again
    // while an abort is pending.
    if (CancelWanted.load() && PendingAbort == OpIdle && OperationKind != OpIdle) CancelOperation();
}

void TBackgroundHost::NoteShape() {
    const bool turned = CameraOrientation >= 5 && CameraOrientation <= 8;
    const uint32_t w = uint32_t(turned ? ImageHeight : ImageWidth), h = uint32_t(turned ? ImageWidth : ImageHeight);
    // A 4000 by 3000 photo with orientation 6 is stored as 3000 << 32 | 4000; zero stands for a
    // shape not known yet.
    Shape.store(uint64_t(w) << 32 | h);
    if (LargestBlock > 0 && BitsBlockSize() > LargestBlock) {
        TooLarge.store(true);
        // ShowProgress pumps right after this, so the cancel is raised in the same step; when the
        // read has already ended, Run drops the picture by TooLarge.
        CancelWanted.store(true);
    }
}

bool TBackgroundHost::ShapeKnown(int32_t& width, int32_t& height) const {
    const uint64_t shape = Shape.load();
    width = int32_t(shape >> 32);
    height = int32_t(shape & 0xFFFFFFFFu);
    return shape != 0;
}

void BackgroundRead::Run() {
    Viewer = &Host;
    while (Held && Held->load() && !Host.CancelWanted.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Taken before the picture is read, so that a file replaced during the read no longer matches
    // in Adoptable.
    Identity = IdentityOf(Path);
    Format = DetectFileFormat(Path, FormatFromName(Path));
    Result = ReadImageFile(Format, Path);
    if (Result && Host.ImageBits && Host.Shape.load() == 0) Host.NoteShape();   // a read too short for progress
    if (Host.TooLarge.load()) {
        Result = 0;
        Host.DiscardImage();
    }
    if (Result && Orient) {
        // As ApplyCameraOrientation does on the window; the window then has
        // nothing left to turn.
        const int16_t orientation = Host.CameraOrientation;
        // AdoptInto hands this zero to the window. Should the turn fail, Spoke makes Adoptable
        // refuse the unturned picture, which has lost its orientation here.
        Host.CameraOrientation = 0;
        if (Host.AutoOrient && orientation >= 2 && orientation <= 8) {
            PixelBlock block;
            if (OrientBlock(Host.View(), orientation, block))
                Host.TakeBlock(std::move(block));
            else
                Host.Spoke.store(true);   // the window's own load reports the memory
        }
    }
    Host.SetOperation(OpIdle);
    Viewer = nullptr;
    // Done is set last and under the lock: once the window's thread has seen it there, it may use
    // the host's plain fields without locking.
    std::lock_guard<std::mutex> hold(Lock);
    Done = true;
    Ended.notify_all();
}

bool BackgroundRead::IsDone() {
    std::lock_guard<std::mutex> hold(Lock);
    return Done;
}

bool BackgroundRead::WaitShowing(TViewerWindow& w, int16_t format) {
    w.SetOperation(LoadOperationOf(format));
    int32_t shown = -1;
    bool cancelled = false;
    bool prepared = false;
    std::unique_lock<std::mutex> hold(Lock);
    while (!Done) {
        // The lock is let go while the window works; otherwise Run could not set Done until the
        // messages were handled.
        hold.unlock();
        int32_t width, height;
        if (!prepared && Host.ShapeKnown(width, height)) {
            // The header is read: the window takes the picture's shape now.
            prepared = true;
            w.PrepareViewFor(width, height);
        }
        int32_t now = Host.Shown.load();
        if (now >= 0 && now != shown) {
            shown = now;
            w.ShowProgress(int16_t(now >> 16), int16_t((now >> 8) & 0xFF), int16_t(now & 0xFF));
        } else {
            w.PumpMessages();
        }
        if (!cancelled && (w.PendingAbort != OpIdle || w.Quitting)) {
            cancelled = true;
            Cancel();
        }
        hold.lock();
        // The timeout brings the window back to its messages about every 2 ms; the end of the read
        // wakes it sooner.
        Ended.wait_for(hold, std::chrono::milliseconds(2), [&] { return Done; });
    }
    hold.unlock();
    // A cancel marked the abort pending for the reader, which has run it.
    w.PendingAbort = OpIdle;
    // True even when the read completed before the cancel reached it, so a caller checks this
    // before taking the picture.
    return cancelled;
}

bool BackgroundRead::Adoptable(const TViewerWindow& w, int16_t format) const {
    const ViewerOptions& ours = w;
    const ViewerOptions& theirs = Host;
    return !Host.Spoke.load() && Format == format && Result != 0 && ours == theirs &&
           (!KeepsToFile || (Identity.Exists && IdentityOf(Path) == Identity));
}

void BackgroundRead::AdoptInto(TViewerWindow& w) {
    TBackgroundHost& h = Host;
    w.DiscardImage();
    w.HasColorTable = h.HasColorTable;
    w.ImageWidth = h.ImageWidth;
    w.ImageHeight = h.ImageHeight;
    w.RowBytes = h.RowBytes;
    w.ImageBytes = h.ImageBytes;
    w.NumColors = h.NumColors;
    w.ColorTableBytes = h.ColorTableBytes;
    w.Dib = h.Dib;
    w.CameraOrientation = h.CameraOrientation;
    w.Metadata = std::move(h.Metadata);
    w.Origin = h.Origin;
    w.ImageBits = h.ImageBits;
    // The block has one owner: left here, the pointer would be held by both the window and the
    // host.
    h.ImageBits = nullptr;
    w.RebuildPalette();
}
