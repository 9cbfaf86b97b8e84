// Range rules of the core's arithmetic: 64-bit results narrowed to 32 bits, and the row and
// line counts the view works with.
#pragma once

#include <algorithm>
#include <cstdint>

namespace veldan {

// Offsets and pixels computed in 64 bits can leave the 32-bit range near its ends: they stop at
// the nearest end instead of wrapping.
inline int32_t Saturate32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Edges of the rectangles the accessibility providers report: within half the 32-bit range, so
// that a client's own sums on them (a width, a screen origin) stay defined.
inline int HalfRangePixel(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

// Sizes computed from a document's length: a * b + c for non-negative terms, or -1 when the
// result would pass INT64_MAX, so that no size wraps on its way to an allocation.
inline int64_t CheckedMulAdd(int64_t a, int64_t b, int64_t c = 0) {
    if (a < 0 || b < 0 || c < 0) return -1;
    if (b != 0 && a > (INT64_MAX - c) / b) return -1;
    return a * b + c;
}

// A view lower than one whole row still has its top row.
inline int64_t RowsOf(int visibleLines) { return std::max(visibleLines, 1); }

// A line holds at least one byte.
inline int64_t BplOf(uint8_t bytesPerLine) { return std::max<int64_t>(bytesPerLine, 1); }

}  // namespace veldan
