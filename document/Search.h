// Pattern search over a piece sequence: the SIMD scanner run on each span where it lies.
#pragma once

#include <cstdint>

#include "PieceTree.h"
#include "Progress.h"

namespace veldan {

// scan::FindFirst and scan::FindLast (see search_simd.h) over the first `size` bytes of pieces
// (at most all of them): pat holds m > 0 bytes, already folded when fold is true.
//
// FindFirst: the smallest start p with from <= p <= size - m at which pat occurs, or -1.
// FindLast: the largest start p with 0 <= p <= from and p <= size - m at which pat occurs, or -1.
//
// A read that fails (a file cut short or unreadable) ends the search: -1, and *readFailed is set
// (it is cleared otherwise).
//
// With a reporter, the search steps about every progress->StepBytes bytes: done counts the bytes
// scanned forward from `from`, or the starts covered backward from the top. A step that says stop
// ends the search: -1.
int64_t FindFirst(const TPieces& pieces, int64_t size, const uint8_t* pat, int64_t m, bool fold,
                  int64_t from, bool* readFailed = nullptr, IProgress* progress = nullptr);
int64_t FindLast(const TPieces& pieces, int64_t size, const uint8_t* pat, int64_t m, bool fold,
                 int64_t from, bool* readFailed = nullptr, IProgress* progress = nullptr);

}  // namespace veldan
