// Deflate on every core, for the writers whose formats allow it.
//
// A zlib stream is one sequence of deflate blocks, but nothing ties a block
// to the ones before it except the 32 KB window of history its matches may
// reach into. So a long stream is cut into pieces of fixed size: each piece
// is compressed on its own thread with the 32 KB before it as its preset
// dictionary, ends on a byte boundary with a sync flush, and the pieces are
// joined in order behind one zlib header, with the Adler-32 of the whole
// combined from the pieces' (as pigz does). The result is one valid stream
// that any inflater reads. Formats made of independent streams (TIFF
// strips) use the same in-order runner with a whole stream per piece.
//
// The cut points depend only on the sizes, never on the number of cores, so
// the same picture gives the same bytes on one core or fifteen. Pieces are
// made a group at a time and handed over in order on the calling thread,
// so the memory in use is a group's pieces, and the caller's progress step
// (which may unwind to a codec's entry) runs only while no worker is alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace deflate_pieces {

// The threads the writers use: the cores this process may run on.
int WorkerCount();
// Tests pin it (0 puts back the machine's count).
void SetWorkerCount(int count);

// Runs make(i, out) for i in [0, count) on up to WorkerCount() threads, a
// group at a time, then take(i, out) for each in order on the calling
// thread, each followed by between(i + 1). make runs concurrently for
// different i and must not throw; false from make stops the run and the
// whole call returns false (so does false from take). out is cleared for
// make.
bool InOrderOnCores(int64_t count, const std::function<bool(int64_t, std::vector<uint8_t>&)>& make,
                    const std::function<bool(int64_t, const std::vector<uint8_t>&)>& take,
                    const std::function<void(int64_t)>& between);

// Fills rows [first, last) of the bytes to compress into out, rowBytes each,
// consecutively. Called on worker threads, concurrently for disjoint ranges.
using RowFiller = std::function<void(int64_t first, int64_t last, uint8_t* out)>;

// One zlib stream of rows * rowBytes bytes, compressed in pieces of about
// pieceBytes on the cores at zlib's level and strategy; emit receives the
// stream's bytes in order (the header with the first piece, the checksum
// after the last) and returns false to stop. between is called with the
// rows done before the first piece and after each. False when memory or
// emit failed.
bool ZlibStream(int64_t rows, int64_t rowBytes, int level, int strategy, int64_t pieceBytes, const RowFiller& fill,
                const std::function<bool(const uint8_t*, size_t)>& emit, const std::function<void(int64_t)>& between);

}  // namespace deflate_pieces
