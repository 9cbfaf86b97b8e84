// Exact byte-pattern scanning for SearchStr: a SIMD candidate filter with runtime dispatch.
#pragma once

#include <cstdint>
#include <memory>

namespace veldan::scan {

// Instruction sets the scanner can use; each level needs the ones below it.
enum class TLevel : int { Scalar = 0, SSE2 = 1, AVX2 = 2, AVX512 = 3 };  // AVX512: with BW

// The best level this processor (and its operating system) supports.
TLevel BestLevel();
// Of the levels up to BestLevel(), the one that scanned fastest in a short measurement at
// first use; every level finds the same occurrences.
TLevel FastestLevel();
// The level in use: FastestLevel() unless set by SetLevel (tests and benchmarks compare them).
TLevel ActiveLevel();
void SetLevel(TLevel level);  // clamped to BestLevel()

// The ASCII folding of the search: only 'A'..'Z' become 'a'..'z'.
inline uint8_t Fold(uint8_t b) { return uint8_t(b - 'A') < 26u ? uint8_t(b + 32) : b; }

// pat holds m > 0 bytes, already folded when fold is true; document bytes are then folded as
// they are compared. Every read stays inside data[0 .. n - 1].
//
// FindFirst: the smallest start p with from <= p <= n - m at which pat occurs, or -1.
int64_t FindFirst(const uint8_t* data, int64_t n, const uint8_t* pat, int64_t m, bool fold,
                  int64_t from);
// FindLast: the largest start p with 0 <= p <= from and p <= n - m at which pat occurs, or -1.
int64_t FindLast(const uint8_t* data, int64_t n, const uint8_t* pat, int64_t m, bool fold,
                 int64_t from);

// A pattern made ready once for many scans: a search over many pieces pays for choosing the
// filter bytes and building the shift tables once, not for every piece. pat (m > 0 bytes, folded
// when fold is true) must outlive it. FindFirst and FindLast are those above for this pattern.
class TPattern {
public:
    TPattern(const uint8_t* pat, int64_t m, bool fold);
    ~TPattern();
    TPattern(const TPattern&) = delete;
    TPattern& operator=(const TPattern&) = delete;

    int64_t Size() const;
    int64_t FindFirst(const uint8_t* data, int64_t n, int64_t from) const;
    int64_t FindLast(const uint8_t* data, int64_t n, int64_t from) const;

private:
    struct TReady;
    std::unique_ptr<const TReady> FReady;
};

}  // namespace veldan::scan
