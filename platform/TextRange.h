// The range operations of a text pattern over any IAccessibleText: what the platform's text
// providers do with a client's ranges.
#pragma once

#include <algorithm>

#include "Platform.h"

namespace veldan {

// A text range: Start .. End, Start <= End, inside 0 .. Length.
struct TTextRange {
    int64_t Start = 0, End = 0;
    bool operator==(const TTextRange&) const = default;
};

// Clamp: into the text. Expand: to the unit holding the start. Move: by count units (a
// degenerate range stays degenerate, another becomes one unit), returning the units moved.
// MoveEndpoint: one endpoint by count unit boundaries, the other following when they cross.
namespace textrange {

inline void Clamp(const IAccessibleText& t, TTextRange& r) {
    const int64_t len = t.Length();
    r.Start = std::clamp<int64_t>(r.Start, 0, len);
    r.End = std::clamp<int64_t>(r.End, r.Start, len);
}

inline void Expand(const IAccessibleText& t, TTextRange& r, TTextUnit unit) {
    Clamp(t, r);
    r.Start = t.UnitStart(r.Start, unit);
    r.End = t.UnitEnd(r.Start, unit);
}

// The number of units of a kind.
inline int64_t UnitCount(const IAccessibleText& t, TTextUnit unit) { return t.UnitIndex(t.Length(), unit) + 1; }

// Moves are worked out from the units' numbers, never walked unit by unit: a client may ask
// for INT_MAX characters of a document of gigabytes, on the host's UI thread.
inline int Move(const IAccessibleText& t, TTextRange& r, TTextUnit unit, int count) {
    Clamp(t, r);
    const bool degenerate = r.Start == r.End;
    const int64_t units = UnitCount(t, unit);
    // A degenerate range at the end stands after the last unit.
    const int64_t from = (degenerate && r.Start >= t.Length()) ? units : t.UnitIndex(r.Start, unit);
    // Forward as far as the last unit's start (never onto the end), back as far as the first.
    const int64_t to = count > 0 ? std::max(from, std::min(from + count, units - 1)) : std::max<int64_t>(from + count, 0);
    r.Start = t.UnitBoundary(to, unit);
    r.End = degenerate ? r.Start : t.UnitBoundary(to + 1, unit);
    return int(to - from);
}

inline int MoveEndpoint(const IAccessibleText& t, TTextRange& r, bool start, TTextUnit unit, int count) {
    Clamp(t, r);
    const int64_t len = t.Length();
    int64_t p = start ? r.Start : r.End;
    int64_t moved = 0;
    if (count > 0 && p < len) {
        // The next boundary, then one unit a step, as far as the end.
        const int64_t from = t.UnitIndex(p, unit);
        const int64_t to = std::min(from + count, UnitCount(t, unit));
        p = t.UnitBoundary(to, unit);
        moved = to - from;
    } else if (count < 0 && p > 0) {
        // The start of the unit before p, then one unit a step, as far as the start.
        const int64_t before = t.UnitIndex(p - 1, unit) + 1;  // the boundaries before p
        const int64_t steps = std::min(-int64_t(count), before);
        p = t.UnitBoundary(before - steps, unit);
        moved = -steps;
    }
    if (start) {
        r.Start = p;
        if (r.End < p) r.End = p;
    } else {
        r.End = p;
        if (r.Start > p) r.Start = p;
    }
    return int(moved);
}

}  // namespace textrange

}  // namespace veldan
