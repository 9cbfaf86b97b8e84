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

inline int Move(const IAccessibleText& t, TTextRange& r, TTextUnit unit, int count) {
    Clamp(t, r);
    const bool degenerate = r.Start == r.End;
    const int64_t len = t.Length();
    int64_t p = (degenerate && r.Start >= len) ? len : t.UnitStart(r.Start, unit);
    int moved = 0;
    for (; moved < count; ++moved) {
        const int64_t next = t.UnitEnd(p, unit);
        if (next >= len || p >= len) break;
        p = next;
    }
    for (; moved > count; --moved) {
        if (p <= 0) break;
        p = t.UnitStart(p - 1, unit);
    }
    r.Start = p;
    r.End = degenerate ? p : t.UnitEnd(p, unit);
    return moved;
}

inline int MoveEndpoint(const IAccessibleText& t, TTextRange& r, bool start, TTextUnit unit, int count) {
    Clamp(t, r);
    const int64_t len = t.Length();
    int64_t p = start ? r.Start : r.End;
    int moved = 0;
    for (; moved < count && p < len; ++moved) p = t.UnitEnd(p, unit);  // the next boundary
    for (; moved > count && p > 0; --moved) p = t.UnitStart(p - 1, unit);
    if (start) {
        r.Start = p;
        if (r.End < p) r.End = p;
    } else {
        r.End = p;
        if (r.Start > p) r.Start = p;
    }
    return moved;
}

}  // namespace textrange

}  // namespace veldan
