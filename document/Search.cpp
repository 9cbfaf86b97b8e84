// Pattern search over a piece sequence, span by span, with the matches that cross spans stitched.
#include "Search.h"

#include <algorithm>
#include <vector>

#include "search_simd.h"

namespace veldan {

namespace {

// Backward search visits the sequence in blocks of this many starts, from the top down: a match
// near the top is found after reading about one block.
constexpr int64_t kBackwardBlock = int64_t(1) << 20;
// Spans shorter than this are pieces of an edited document rather than of a file or a block.
constexpr int64_t kShortSpan = int64_t(64) << 10;

// Scans the spans of one visit, which starts at offset `at`: each span is scanned in place, and
// an occurrence that crosses into a span from the ones before it is found in a stitched buffer
// of the m - 1 bytes before the span and the first m - 1 bytes of it.
class TSpanScanner {
public:
    TSpanScanner(const scan::TPattern& pat, bool last, int64_t at)
        : FPat(pat), FM(pat.Size()), FLast(last), FPos(at) {}

    int64_t Found() const { return FFound; }

    // False to stop: a forward scan stops at its first occurrence.
    bool Span(const uint8_t* data, int64_t n) {
        const int64_t keep = FM - 1, k = int64_t(FCarry.size());
        if (k > 0) {
            const int64_t take = std::min(keep, n);
            FStitch.assign(FCarry.begin(), FCarry.end());
            FStitch.insert(FStitch.end(), data, data + take);
            // Every occurrence in the stitched bytes starts in the carried part, before this span.
            if (Hit(FStitch.data(), k + take, FPos - k)) return false;
        }
        if (Hit(data, n, FPos)) return false;
        if (keep > 0) {
            if (n >= keep) {
                FCarry.assign(data + n - keep, data + n);
            } else {
                FCarry.insert(FCarry.end(), data, data + n);
                if (int64_t(FCarry.size()) > keep) FCarry.erase(FCarry.begin(), FCarry.end() - keep);
            }
        }
        FPos += n;
        return true;
    }

private:
    // Scans n bytes that lie at offset `at`; true when a forward scan is done. A backward scan
    // keeps the latest occurrence: the spans come in order, so that is the largest so far.
    bool Hit(const uint8_t* data, int64_t n, int64_t at) {
        if (n < FM) return false;
        // Backward, a short span is first read forward: the spans of a block come upwards, and
        // the forward scan's look-ahead runs the same way. Only a span that holds an occurrence
        // is scanned again from its top for the last one.
        if (FLast && n < kShortSpan && FPat.FindFirst(data, n, 0) < 0) return false;
        const int64_t p = FLast ? FPat.FindLast(data, n, n - FM) : FPat.FindFirst(data, n, 0);
        if (p < 0) return false;
        FFound = at + p;
        return !FLast;
    }

    const scan::TPattern& FPat;
    int64_t FM;
    bool FLast;
    int64_t FPos;
    int64_t FFound = -1;
    std::vector<uint8_t> FCarry, FStitch;
};

// Pieces gathered from the tree before their bytes are scanned, at most this many at a time.
constexpr size_t kPieceBatch = 64;

// Scans the bytes [first, first + count); false when a read failed. A span longer than the room
// to the next step is scanned in pieces, the scanner stitching across them as across spans.
// The tree is walked a batch of pieces at a time, apart from the scans: the scan of each span
// pushes the tree's nodes out of the cache, and a walk between scans would miss at every node.
bool ScanRange(const TPieces& pieces, int64_t first, int64_t count, TSpanScanner& scanner,
               TStepper* steps = nullptr) {
    bool stopped = false;
    const TSpanFn span = [&](const uint8_t* data, size_t n) {
        for (int64_t left = int64_t(n); left > 0;) {
            const int64_t k = steps ? std::min(left, steps->Room()) : left;
            stopped = !scanner.Span(data, k) || (steps && !steps->Advance(k));
            if (stopped) return false;
            data += k;
            left -= k;
        }
        return true;
    };
    if (first < 0 || count < 0 || first > pieces.Size() || count > pieces.Size() - first) return false;
    std::vector<TPiece> batch;
    batch.reserve(kPieceBatch);
    for (int64_t at = first, end = first + count; at < end;) {
        batch.clear();
        pieces.ForEachPiece(at, end - at, [&](const TPiece& piece, int64_t) {
            batch.push_back(piece);
            return batch.size() < kPieceBatch;
        });
        for (const TPiece& piece : batch) {
            if (!piece.Source->Visit(piece.Start, piece.Length, span)) return stopped;
            at += piece.Length;
        }
    }
    return true;
}

int64_t Clamp(int64_t size, const TPieces& pieces) { return std::clamp<int64_t>(size, 0, pieces.Size()); }

}  // namespace

int64_t FindFirst(const TPieces& pieces, int64_t size, const uint8_t* pat, int64_t m, bool fold,
                  int64_t from, bool* readFailed, IProgress* progress) {
    if (readFailed) *readFailed = false;
    size = Clamp(size, pieces);
    if (!pat || m <= 0 || m > size) return -1;
    const int64_t lo = std::max<int64_t>(from, 0);
    if (lo > size - m) return -1;
    const scan::TPattern ready(pat, m, fold);
    TSpanScanner scanner(ready, false, lo);
    TNoProgress none;
    TStepper steps(progress ? *progress : none);
    if (!ScanRange(pieces, lo, size - lo, scanner, progress ? &steps : nullptr)) {
        if (readFailed) *readFailed = true;
        return -1;
    }
    return scanner.Found();
}

int64_t FindLast(const TPieces& pieces, int64_t size, const uint8_t* pat, int64_t m, bool fold,
                 int64_t from, bool* readFailed, IProgress* progress) {
    if (readFailed) *readFailed = false;
    size = Clamp(size, pieces);
    if (!pat || m <= 0 || m > size || from < 0) return -1;
    const int64_t block = progress ? std::clamp<int64_t>(progress->StepBytes, 1, kBackwardBlock) : kBackwardBlock;
    // Blocks of starts [lo, hi], each read as the bytes [lo, hi + m), from the top down; a step
    // after each that finds nothing.
    const int64_t top = std::min(from, size - m);
    const scan::TPattern ready(pat, m, fold);
    for (int64_t hi = top; hi >= 0;) {
        const int64_t lo = std::max<int64_t>(hi - block + 1, 0);
        TSpanScanner scanner(ready, true, lo);
        if (!ScanRange(pieces, lo, hi - lo + m, scanner)) {
            if (readFailed) *readFailed = true;
            return -1;
        }
        if (scanner.Found() >= 0) return scanner.Found();
        if (progress && lo > 0 && !progress->Step(top - lo + 1)) return -1;
        hi = lo - 1;
    }
    return -1;
}

}  // namespace veldan
