// File access for codecs and settings: a checked reader whose every read
// reports a short count, and the safe writer every codec uses. A writer
// writes a temporary file beside its target and renames it over the target
// only when the whole file is written; a failure or a cancel deletes the
// temporary and leaves the old target untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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
    int64_t size_ = 0;
};

class SafeOutputFile {
public:
    SafeOutputFile() = default;
    ~SafeOutputFile() { Discard(); }
    SafeOutputFile(const SafeOutputFile&) = delete;
    SafeOutputFile& operator=(const SafeOutputFile&) = delete;

    // Creates the temporary beside target; false when that is impossible
    // (the codec then reports "Can't create").
    bool Create(const std::string& target);
    bool IsOpen() const { return f_ != nullptr; }
    // False on any write error (a full disk, say); later writes then fail too.
    bool Write(const void* data, size_t n);
    bool Put(uint8_t byte) { return Write(&byte, 1); }
    int64_t Tell() const { return written_; }
    // Flushes, closes and renames the temporary over the target, keeping the
    // target's permissions when it existed. False (and nothing replaced) on failure.
    bool Commit();
    // Closes and deletes the temporary; the target is untouched.
    void Discard();
    const std::string& TempPath() const { return temp_; }

private:
    std::FILE* f_ = nullptr;
    std::string target_, temp_;
    int64_t written_ = 0;
    bool failed_ = false;
};
