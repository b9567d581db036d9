// Deflate on every core: the in-order runner and the pieced zlib stream.
#include "formats/parallel_deflate.h"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace deflate_pieces {

namespace {

std::atomic<int> g_workerOverride{0};

int CoresAvailable() {
    // The affinity mask, not the machine's count: `taskset -c 0` means one.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// The 32 KB window of history a deflate match may reach back into.
constexpr int64_t kWindowBytes = int64_t(1) << 15;

}  // namespace

int WorkerCount() {
    int pinned = g_workerOverride.load();
    if (pinned > 0) return pinned;
    static const int cores = CoresAvailable();
    return cores;
}

void SetWorkerCount(int count) { g_workerOverride.store(std::max(0, count)); }

bool InOrderOnCores(int64_t count, const std::function<bool(int64_t, std::vector<uint8_t>&)>& make,
                    const std::function<bool(int64_t, const std::vector<uint8_t>&)>& take,
                    const std::function<void(int64_t)>& between) {
    const int64_t workers = std::max(1, WorkerCount());
    // Twice as many pieces as threads in a group, so that a slow piece does
    // not leave the others idle for long.
    const int64_t group = std::min<int64_t>(workers * 2, std::max<int64_t>(count, 1));
    std::vector<std::vector<uint8_t>> outs(static_cast<size_t>(group));
    for (int64_t start = 0; start < count; start += group) {
        const int64_t n = std::min(group, count - start);
        std::atomic<int64_t> next{0};
        std::atomic<bool> failed{false};
        auto work = [&] {
            for (int64_t k; (k = next.fetch_add(1)) < n && !failed.load();) {
                std::vector<uint8_t>& out = outs[size_t(k)];
                out.clear();
                bool made = false;
                try {
                    made = make(start + k, out);
                } catch (...) {
                    // Out of memory on a worker: reported as a failed run by the caller.
                }
                if (!made) failed.store(true);
            }
        };
        std::vector<std::thread> threads;
        const int64_t helpers = std::min(workers, n) - 1;
        threads.reserve(size_t(std::max<int64_t>(helpers, 0)));
        try {
            for (int64_t t = 0; t < helpers; ++t) threads.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started and this one do the rest.
        }
        work();
        for (std::thread& t : threads) t.join();
        if (failed.load()) return false;
        for (int64_t k = 0; k < n; ++k) {
            if (!take(start + k, outs[size_t(k)])) return false;
            between(start + k + 1);
        }
    }
    return true;
}

namespace {

// zlib's two header bytes for a 32 KB window, with the level they claim
// worked out as zlib's own deflate does.
void PutZlibHeader(std::vector<uint8_t>& out, int level, int strategy) {
    const unsigned cmf = 0x78;
    const unsigned flevel = strategy >= Z_HUFFMAN_ONLY || level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned flg = flevel << 6;
    flg += 31 - (cmf * 256 + flg) % 31;
    out.push_back(uint8_t(cmf));
    out.push_back(uint8_t(flg));
}

struct PieceCheck {
    uint32_t Adler = 1;
    int64_t Bytes = 0;
};

// Piece i of the stream: its rows filled after the rows whose last 32 KB
// are its dictionary, deflated raw, ended by a sync flush (the last piece
// by the final block).
bool MakePiece(int64_t i, int64_t pieces, int64_t rowsPerPiece, int64_t rows, int64_t rowBytes, int level,
               int strategy, const RowFiller& fill, std::vector<uint8_t>& out, PieceCheck& check) {
    const int64_t first = i * rowsPerPiece;
    const int64_t last = std::min(rows, first + rowsPerPiece);
    const int64_t historyRows = std::min(first, (kWindowBytes + rowBytes - 1) / rowBytes);
    std::vector<uint8_t> bytes(size_t((last - first + historyRows) * rowBytes));
    fill(first - historyRows, last, bytes.data());
    const uint8_t* data = bytes.data() + historyRows * rowBytes;
    const int64_t size = (last - first) * rowBytes;
    check.Bytes = size;
    check.Adler = uint32_t(adler32_z(adler32_z(0, nullptr, 0), data, size_t(size)));

    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return false;
    bool ok = true;
    const int64_t history = std::min(historyRows * rowBytes, kWindowBytes);
    if (history > 0) ok = deflateSetDictionary(&z, data - history, uInt(history)) == Z_OK;
    if (i == 0) PutZlibHeader(out, level, strategy);
    const size_t header = out.size();
    out.resize(header + deflateBound(&z, uLong(size)) + 16);
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = uInt(size);
    z.next_out = out.data() + header;
    z.avail_out = uInt(out.size() - header);
    const bool final = i == pieces - 1;
    if (ok) {
        int result = deflate(&z, final ? Z_FINISH : Z_SYNC_FLUSH);
        ok = final ? result == Z_STREAM_END : (result == Z_OK && z.avail_in == 0);
    }
    out.resize(size_t(z.next_out - out.data()));
    deflateEnd(&z);
    return ok;
}

}  // namespace

bool ZlibStream(int64_t rows, int64_t rowBytes, int level, int strategy, int64_t pieceBytes, const RowFiller& fill,
                const std::function<bool(const uint8_t*, size_t)>& emit, const std::function<void(int64_t)>& between) {
    if (rows <= 0 || rowBytes <= 0) {
        // An empty stream: the header, one empty final block, the checksum of nothing.
        std::vector<uint8_t> empty;
        PutZlibHeader(empty, level, strategy);
        empty.insert(empty.end(), {0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
        return emit(empty.data(), empty.size());
    }
    const int64_t rowsPerPiece = std::max<int64_t>(1, pieceBytes / rowBytes);
    const int64_t pieces = (rows + rowsPerPiece - 1) / rowsPerPiece;
    std::vector<PieceCheck> checks(static_cast<size_t>(pieces));
    uint32_t adler = 1;
    between(0);
    return InOrderOnCores(
        pieces,
        [&](int64_t i, std::vector<uint8_t>& out) {
            return MakePiece(i, pieces, rowsPerPiece, rows, rowBytes, level, strategy, fill, out, checks[size_t(i)]);
        },
        [&](int64_t i, const std::vector<uint8_t>& out) {
            const PieceCheck& c = checks[size_t(i)];
            adler = uint32_t(adler32_combine64(adler, c.Adler, c.Bytes));
            if (!emit(out.data(), out.size())) return false;
            if (i != pieces - 1) return true;
            const uint8_t tail[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
            return emit(tail, sizeof tail);
        },
        [&](int64_t piecesDone) { between(std::min(rows, piecesDone * rowsPerPiece)); });
}

}  // namespace deflate_pieces
