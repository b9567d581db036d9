// A picture read on a thread of its own, on a host without a window, for
// the window to take later without a copy: the command line's picture while
// the window system starts (batch/read_ahead.h) and the folder's next and
// previous pictures while the user looks at one (batch/preload.h).
//
// Each thread has its own `Viewer` and every codec its own state per thread,
// so such a read runs beside the window's own reads. A background read never
// shows anything: a message box it would have shown marks it as having
// spoken, and the window then reads the file itself, so that the user sees
// the reader's own words only for a file the user reached.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/file_io.h"
#include "core/viewer_host.h"

class TViewerWindow;

// The host of the read: the image and the options of a window, no window.
class TBackgroundHost : public TViewerHost {
public:
    TBackgroundHost();
    plat::TWindow* HostWindow() override { return nullptr; }
    void WaitCursor() override {}
    void ArrowCursor() override {}
    void ShowBusyMenu(const char*) override {}
    void RestoreMainMenu() override {}

    // The progress is noted for the window, which shows it.
    void ShowProgress(int16_t pass, int16_t passes, int16_t percent) override;
    // In place of the pump: the window's cancel marks the abort pending.
    void PumpMessages() override;
    // A box is not shown: the window reads the file again and shows it.
    int ShowBox(plat::TWindow*, const char*, uint32_t, const std::string&) override {
        Spoke.store(true);
        return 0;
    }

    // The picture's size as the window will show it: turned a quarter
    // (orientations 5 to 8), with its sides swapped. Called on the reader's
    // thread once the header is read.
    void NoteShape();
    // False until the header is read.
    bool ShapeKnown(int32_t& width, int32_t& height) const;

    std::atomic<int32_t> Shown{-1};   // the last progress: pass, passes, percent
    std::atomic<uint64_t> Shape{0};   // NoteShape's width and height, one store for both
    std::atomic<bool> CancelWanted{false};
    std::atomic<bool> Spoke{false};
    // A picture whose block is larger is given up as soon as its header is
    // read (its block is then freed); 0 for no limit.
    int64_t LargestBlock = 0;
    std::atomic<bool> TooLarge{false};
};

struct BackgroundRead {
    std::string Path;   // absolute
    TBackgroundHost Host;
    int16_t Format = 0;
    int16_t Result = 0;
    // The file as the read began. With KeepsToFile the picture is taken
    // only while the file is still that one: a preload may wait for minutes,
    // the command line's read ahead only while the window system starts.
    FileIdentity Identity;
    bool KeepsToFile = false;
    // Turn the photo as the camera held it on the reading thread, as the
    // window's load would (AutoOrient).
    bool Orient = false;
    // While this is set the read waits to begin, until it is cancelled (for
    // tests: a cancel is then sure to find it reading).
    const std::atomic<bool>* Held = nullptr;

    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false;

    // On the reading thread: finds the format, reads, ends with Done.
    void Run();
    bool IsDone();
    // Asks the reader to stop at its next progress step.
    void Cancel() { Host.CancelWanted.store(true); }

    // On the window's thread, in LoadFile: waits for the read to end as the
    // window's own reader would run, with the operation set for format, the
    // progress in the title, the pump and a cancel from the busy menu; the
    // window takes the picture's shape once the header is read. True when
    // the user cancelled.
    bool WaitShowing(TViewerWindow& w, int16_t format);
    // Whether the window takes the read's picture: a read that said nothing
    // (no box, no error), of the format the window found, with the window's
    // options (and with KeepsToFile, of the file as it still is).
    bool Adoptable(const TViewerWindow& w, int16_t format) const;
    // The picture becomes the window's, as if the window's own reader had
    // read it: the block changes hands, nothing is copied.
    void AdoptInto(TViewerWindow& w);
};
