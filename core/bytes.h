// Little-endian fields, as every format we read and write stores them, and
// the one scratch buffer the codecs use for a row on its way between the
// file and the picture.
#pragma once

#include <cstddef>
#include <cstdint>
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
