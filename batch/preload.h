// The folder's next pictures decoded while the user looks at one: after a
// step through the folder, the picture one further in the direction of
// travel and the one just left are read on a thread below the window's
// priority (batch/background_read.h), so that the next Space or Backspace
// takes a finished picture instead of reading one.
//
// At most two pictures are kept, and together no more than the
// PreloadMemory setting allows (megabytes; -1, the default, is an eighth of
// the machine's memory; 0 turns preloading off). A preload ends the moment
// the window makes a picture block of its own (it opens or loads a file, or
// an edit needs the memory) and whenever a step goes somewhere else. The
// window takes a preloaded picture only while its file is still the one
// that was read (device, inode, size and time), and only a read that said
// nothing; otherwise it reads the file itself, so a preload that failed is
// reported only by that read, when the user reached the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TViewerWindow;

// After a step: the pictures to have ready, the most wanted first. Others
// are given up.
void PlanPreloads(TViewerWindow& w, const std::vector<std::string>& paths);

// In LoadFile, after the format is known: true when a preload of path gave
// the window its picture (or the user cancelled the wait for it), with
// loaded as the reader's result; false when the window must read the file
// itself. A preload still running is waited for, as the window's own read
// would be.
bool TakePreload(TViewerWindow& w, const std::string& path, int16_t format, int16_t& loaded);

// True when a preload of path has finished: LoadFile then takes it at
// once, without the busy menu of a read.
bool PreloadReady(const std::string& path);

// Gives up every preload, and their memory.
void CancelPreloads();

// The bytes the preload budget allows for the window's options.
int64_t PreloadBudget(int16_t megabytes);

// For tests: waits until no preload is being read; the paths of the
// pictures read, in plan order.
std::vector<std::string> WaitForPreloads();
