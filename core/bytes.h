// Little-endian fields, as every format we read and write stores them, the
// big-endian ones of the blocks some formats embed (a camera's Exif block),
// a bounded reader for such blocks, and the one scratch buffer the codecs
// use for a row on its way between the file and the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "core/image.h"

inline uint16_t GetLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t GetLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

inline uint16_t GetBe16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t GetBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Reads fields of either byte order from a block held in memory, every read
// and every move checked against the block's end: a read that would pass it
// fails and reads nothing, so a parser of a block from a file can follow
// the block's own offsets without ever leaving it.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

    void SetBigEndian(bool big) { big_ = big; }
    size_t Offset() const { return pos_; }
    size_t Left() const { return size_ - pos_; }

    // Moves to an offset from the block's start (the end itself included).
    bool Seek(uint64_t offset) {
        if (offset > size_) return false;
        pos_ = size_t(offset);
        return true;
    }
    bool Skip(uint64_t count) { return count <= Left() && Seek(pos_ + count); }
    bool Read8(uint8_t& v) {
        if (Left() < 1) return false;
        v = data_[pos_++];
        return true;
    }
    bool Read16(uint16_t& v) {
        if (Left() < 2) return false;
        v = big_ ? GetBe16(data_ + pos_) : GetLe16(data_ + pos_);
        pos_ += 2;
        return true;
    }
    bool Read32(uint32_t& v) {
        if (Left() < 4) return false;
        v = big_ ? GetBe32(data_ + pos_) : GetLe32(data_ + pos_);
        pos_ += 4;
        return true;
    }
    // True when the next bytes are exactly these; moves past them only then.
    bool Expect(const void* bytes, size_t count) {
        if (Left() < count || (count && std::memcmp(data_ + pos_, bytes, count) != 0)) return false;
        pos_ += count;
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool big_ = false;
};

// A buffer that reports failure instead of throwing: a size from a file's
// header that cannot be had is the codec's out-of-memory message, not an
// exception through a C library's frames.
class RowBuffer {
public:
    // False (and no buffer) for a negative or unrepresentable size; a size
    // of 0 still gives a valid pointer.
    bool Allocate(int64_t bytes) {
        data_.reset();
        if (bytes < 0 || bytes == kBlockTooLarge || uint64_t(bytes) > SIZE_MAX) return false;
        data_.reset(new (std::nothrow) uint8_t[bytes ? size_t(bytes) : 1]);
        return data_ != nullptr;
    }
    void Release() { data_.reset(); }
    uint8_t* get() const { return data_.get(); }
    explicit operator bool() const { return data_ != nullptr; }

private:
    std::unique_ptr<uint8_t[]> data_;
};
