// File access for codecs and settings: a checked reader whose every read
// reports a short count, and the safe writer every codec and the settings
// file use.
//
// What saving onto a name does, by what the name is:
// - Nothing yet, or a regular file with one link: the new contents are
//   written to a temporary file beside it and renamed over it only when the
//   whole file is written; a failure or a cancel deletes the temporary and
//   leaves the old file untouched. A replaced file keeps its permission bits
//   (without set-user-ID and set-group-ID) and its owner and group.
// - A symbolic link (or a chain of them): followed; the file it finally
//   names is saved as above, in its own folder, and the link stays a link.
//   A dangling link creates the file it names.
// - A regular file whose owner or group the process could not give the
//   replacement, or that has other hard links: written in place, so that
//   every link, the owner and the group stay what they were. The new
//   contents are first written whole to a temporary, and the old contents
//   copied to a second one, so a failure while the file is overwritten puts
//   the old contents back.
// - A FIFO or a character device (/dev/null, a terminal): written directly,
//   with no temporary and no rename. A FIFO that nobody reads is refused
//   (the writer would wait for ever).
// - A directory, a block device, a socket, or a file the user may not
//   write: refused; the codec says "Can't create".
//
// A temporary is named after its target, ".NAME.orvik-N" beside it (N from 0
// to 7, one per save of that file at once; a name too long for the suffix
// keeps its start and a hash of the rest), and locked while its save lives.
// While one exists its name is registered, and a terminating signal (once
// InstallSignalCleanup has run) removes it. What a crash (SIGKILL, a power
// cut) leaves, step by step:
// - while the new contents are written, or the old ones copied aside for
//   an in-place save: the target as it was, and a ".NAME.orvik-N" that the
//   next save of that file removes (nothing holds its lock any more: the
//   system drops it with the process that died);
// - while a replacement is renamed over the target: the old file or the new
//   one, whole (its contents are on disk before the rename);
// - while an in-place save overwrites the target: the target part new, part
//   old, and ".NAME.orvik-old" beside it with the old contents, whole and
//   on disk before the target was touched; the next save of that file, or
//   the next time Orvik reads it, puts them back and removes the copy;
// - afterwards: the new file and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// Up to n bytes from the start of the regular file at path, read with one
// call and no stream buffer; the count read, or -1 when it cannot be opened
// or is not a regular file.
long ReadFileHead(const std::string& path, void* buffer, size_t n);

// What tells one version of a file from another: its device and inode
// (a file replaced by a rename is another inode), size and modification
// time to the nanosecond (a file rewritten in place).
struct FileIdentity {
    bool Exists = false;
    uint64_t Device = 0, Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const std::string& path);

class InputFile {
public:
    InputFile() = default;
    ~InputFile() { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool Open(const std::string& path);
    bool IsOpen() const { return f_ != nullptr; }
    void Close();
    // Reads up to n bytes; returns how many were read (fewer at the end).
    size_t Read(void* buffer, size_t n);
    // True when exactly n bytes were read.
    bool ReadExact(void* buffer, size_t n) { return Read(buffer, n) == n; }
    // Reads one byte; -1 at the end.
    int Get();
    bool Seek(int64_t offset);
    int64_t Tell() const;
    int64_t Size() const { return size_; }

private:
    std::FILE* f_ = nullptr;
    std::unique_ptr<char[]> buffer_;   // the stream's, kept from file to file
    int64_t size_ = 0;
};

class SafeOutputFile {
public:
    SafeOutputFile() = default;
    ~SafeOutputFile() { Discard(); }
    SafeOutputFile(const SafeOutputFile&) = delete;
    SafeOutputFile& operator=(const SafeOutputFile&) = delete;

    // Prepares to save onto target (see above); false when that is refused
    // or impossible (the codec then reports "Can't create").
    bool Create(const std::string& target);
    bool IsOpen() const { return f_ != nullptr; }
    // False on any write error (a full disk, say); later writes then fail too.
    bool Write(const void* data, size_t n);
    bool Put(uint8_t byte) { return Write(&byte, 1); }
    int64_t Tell() const { return written_; }
    // Puts the written contents in place of the target. False on failure,
    // and then the target holds what it held before (a device or a FIFO
    // keeps whatever reached it).
    bool Commit();
    // Drops what was written; the target is untouched.
    void Discard();
    // The temporary being written (empty when writing directly).
    const std::string& TempPath() const { return temp_; }

private:
    enum class Way { Replace, InPlace, Direct };
    bool CommitReplace();
    bool CommitInPlace();

    std::FILE* f_ = nullptr;
    std::unique_ptr<char[]> buffer_;   // the stream's, kept from file to file
    Way way_ = Way::Replace;
    std::string target_, temp_;
    int slot_ = -1;   // the temporary's place in the signal registry
    bool existed_ = false;
    unsigned mode_ = 0;     // the replaced file's permission bits
    int64_t written_ = 0;
    bool failed_ = false;
};

// Puts back the old contents of path that an in-place save stopped by a
// crash left beside it (see above); true when it did. Open and Create call it.
bool RecoverInterruptedSave(const std::string& path);

// Removes the temporaries being written at this moment. Safe to call from a
// signal handler.
void RemoveLiveTemporaries();

// Handles SIGINT, SIGTERM and SIGHUP (those not ignored already): removes
// the live temporaries, then either ends the process with the status a
// shell gives for the signal (128 + its number) or, with reraise, dies of
// the signal itself. SIGPIPE is ignored, so that a FIFO whose reader goes
// away gives a write error rather than ending the program.
void InstallSignalCleanup(bool reraise);
