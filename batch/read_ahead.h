// Reading the picture named on the command line while the window system
// starts. The decode needs no window, and starting Qt and the X connection
// takes about as long as decoding a few megapixels; done one after the
// other, the picture showed only after both. So the viewer's main() starts
// the reader on a thread of its own, on a host without a window, before it
// starts the window system; the window's LoadFile then waits for that read
// (showing its progress and taking a cancel, as its own read would) and
// takes its picture instead of reading the file again.
//
// The read ahead is only a head start, never a different result: the
// window reads the file itself whenever the read ahead said anything (a
// message box it would have shown, an error), when its options differ from
// the window's (the window may change Read8Bit for a palette display), or
// when the path or the format differs.
#pragma once

#include <cstdint>
#include <string>

class TViewerWindow;

// Starts reading commandLine's file (the one path the viewer takes), with
// the options of the profile file. Call before the window system starts.
void StartReadAhead(const std::string& commandLine);

// In LoadFile, after the format is known: true when the read ahead of this
// file gave the window its picture (or ended in a cancel), with loaded as
// the reader's result; false when the window must read the file itself.
// Ends the read ahead either way.
bool TakeReadAhead(TViewerWindow& w, const std::string& path, int16_t format, int16_t& loaded);

// Ends a read ahead that no LoadFile took (the program is ending).
void EndReadAhead();

// Waits until the read ahead has read its file (for tests).
void WaitForReadAhead();
// For tests: while held, a read ahead waits to begin until the window
// wants it cancelled, so that a cancel is sure to find it reading.
void HoldReadAhead(bool hold);
