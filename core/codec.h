// The contract every reader and writer follows.
//
// An entry runs its body under RunCodecEntry. Errors are shown by the codec
// and then its abort routine runs: it releases what the codec holds, closes
// (and for a writer deletes) its file and calls UnwindToCodecEntry, which
// lands back at the entry. A cancel that arrives while the progress step
// pumps messages only marks the abort as pending (CancelOperation); the
// progress step sees it once the pump has returned and runs the abort
// routine on the codec's own stack, so no exception ever crosses the window
// system's dispatch or a C library's frames.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

struct CodecAbort {};

[[noreturn]] inline void UnwindToCodecEntry() { throw CodecAbort{}; }

// Runs body; true when it finished, false when an abort routine unwound it.
// A standard container that cannot grow is out of memory like any other
// allocation: reported, and unwound the same way.
void ReportCodecOutOfMemory();

template <class Body>
bool RunCodecEntry(Body&& body) {
    try {
        body();
        return true;
    } catch (const CodecAbort&) {
        return false;
    } catch (const std::bad_alloc&) {
        ReportCodecOutOfMemory();
        return false;
    }
}

// A codec's state belongs to one read or write: the entry makes it with a
// CodecRun, and the codec's functions reach it through the pointer the run
// sets on this thread for as long as the entry runs. Two reads on two
// threads share nothing, and no read sees what the last one left; an abort
// routine called with no entry under way finds no state and only unwinds.
template <class State>
class CodecRun {
public:
    explicit CodecRun(State*& current) : current_(current), outer_(current), state_(std::make_unique<State>()) {
        current_ = state_.get();
    }
    ~CodecRun() { current_ = outer_; }
    CodecRun(const CodecRun&) = delete;
    CodecRun& operator=(const CodecRun&) = delete;

private:
    State*& current_;
    State* outer_;
    std::unique_ptr<State> state_;
};

// Progress of one codec run: the percentage rule and the pending-abort check.
class CodecProgress {
public:
    using AbortRoutine = void (*)();
    explicit CodecProgress(AbortRoutine abort) : abort_(abort) {}

    // Before each pass, so that its first step always updates the title.
    void StartPass() { last_ = -1; }
    // percent = done * 100 / total, truncated; the title changes only when
    // the percentage does, otherwise the step only pumps messages.
    void Step(int64_t done, int64_t total, int16_t pass = 0, int16_t passes = 1);
    // Pumps messages without touching the title.
    void Pump();
    // Runs the abort routine when a cancel is pending.
    void CheckPendingAbort();

private:
    AbortRoutine abort_;
    int last_ = -1;
};
