// THighlights: the treap of highlighted ranges, its edit rules and its queries.
#include "Highlights.h"

#include <algorithm>

namespace veldan {

// Keeps highlighted byte ranges in a treap ordered by start, its nodes living in FNodes and linked
// by index, with -1 for no node. A node's Shift is a move still owed to its whole subtree, itself
// included, so an edit moves all later ranges by changing one node. Changes cut the tree with
// SplitBefore, work on the parts and join them with Merge; Push must settle a node's Shift before
// its children are relinked, and Pull must follow. Queries are const and add up the shifts on
// their way instead. MaxEnd, the greatest end in a subtree, lets them skip ranges that end too
// early.
THighlights::THighlights() : FRandom(0x5eed) {}
THighlights::~THighlights() = default;

// Reuses a freed slot before growing FNodes. Growing may move the nodes, so a TNode reference
// taken earlier must not be used after this call.
int32_t THighlights::NewNode() {
    if (!FFree.empty()) {
        const int32_t n = FFree.back();
        FFree.pop_back();
        FNodes[size_t(n)] = TNode();
        return n;
    }
    FNodes.emplace_back();
    return int32_t(FNodes.size() - 1);
}

// The caller must already have unlinked the node or be rebuilding the tree without it, because the
// slot can be handed out again by the next NewNode.
void THighlights::FreeNode(int32_t n) {
    TNode& x = FNodes[size_t(n)];
    FIds.erase(x.Id);
    x.Hint = std::string();  // a long hint goes now, not when the slot is taken again
    FFree.push_back(n);
}

// Settles the node's own fields and hands the shift one level down; grandchildren get theirs when
// their parent is pushed in turn.
void THighlights::Push(int32_t t) {
    TNode& x = FNodes[size_t(t)];
    if (x.Shift == 0) return;
    x.Start += x.Shift;
    x.MaxEnd += x.Shift;
    if (x.Left >= 0) FNodes[size_t(x.Left)].Shift += x.Shift;
    if (x.Right >= 0) FNodes[size_t(x.Right)].Shift += x.Shift;
    x.Shift = 0;
}

// Also repairs the children's Parent links, which splits and merges leave stale and which
// TrueStart and Remove climb by.
void THighlights::Pull(int32_t t) {
    TNode& x = FNodes[size_t(t)];
    // The children's pending shifts count; this node's own applies to them as to its fields.
    int64_t m = x.Start + x.Length;
    for (int32_t c : {x.Left, x.Right}) {
        if (c < 0) continue;
        TNode& y = FNodes[size_t(c)];
        y.Parent = t;
        m = std::max(m, y.MaxEnd + y.Shift);
    }
    x.MaxEnd = m;
}

// Nodes starting below start go to lo, the rest to hi. With starts 3, 5, 5, 9, splitting before 5
// gives 3 and 5, 5, 9; splitting before 6 gives 3, 5, 5 and 9.
void THighlights::SplitBefore(int32_t t, int64_t start, int32_t& lo, int32_t& hi) {
    if (t < 0) {
        lo = hi = -1;
        return;
    }
    Push(t);
    TNode& x = FNodes[size_t(t)];
    if (x.Start < start) {
        int32_t a, b;
        SplitBefore(x.Right, start, a, b);
        FNodes[size_t(t)].Right = a;
        lo = t;
        hi = b;
    } else {
        int32_t a, b;
        SplitBefore(x.Left, start, a, b);
        FNodes[size_t(t)].Left = b;
        lo = a;
        hi = t;
    }
    Pull(t);
}

// No start in a may be greater than one in b, since starts are not compared here. The root with
// the higher priority stays on top, which keeps the tree shallow on average.
int32_t THighlights::Merge(int32_t a, int32_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    if (FNodes[size_t(a)].Priority > FNodes[size_t(b)].Priority) {
        Push(a);
        const int32_t r = Merge(FNodes[size_t(a)].Right, b);
        FNodes[size_t(a)].Right = r;
        Pull(a);
        return a;
    }
    Push(b);
    const int32_t l = Merge(a, FNodes[size_t(b)].Left);
    FNodes[size_t(b)].Left = l;
    Pull(b);
    return b;
}

// Adds the pending shifts of the node and all its ancestors, so a start can be read without
// changing the tree.
int64_t THighlights::TrueStart(int32_t n) const {
    const TNode& x = FNodes[size_t(n)];
    int64_t s = x.Start + x.Shift;
    for (int32_t p = x.Parent; p >= 0; p = FNodes[size_t(p)].Parent) s += FNodes[size_t(p)].Shift;
    return s;
}

// Returns 0 once the ids have run out, with nothing added.
int32_t THighlights::Add(int64_t start, int64_t length, THighlightLook look, std::string hint) {
    if (FNextId == INT32_MAX) return 0;
    const int32_t n = NewNode();
    TNode& x = FNodes[size_t(n)];
    x.Start = start;
    x.Length = length;
    x.MaxEnd = start + length;
    x.Priority = uint32_t(FRandom());
    x.Id = FNextId++;
    x.Look = look;
    x.Hint = std::move(hint);
    const int32_t id = x.Id;
    FIds.emplace(id, n);
    int32_t lo, hi;
    // Splitting at start + 1 puts the new range after those with the same start.
    SplitBefore(FRoot, start + 1, lo, hi);
    SetRoot(Merge(Merge(lo, n), hi));
    return id;
}

bool THighlights::Remove(int32_t id) {
    const auto it = FIds.find(id);
    if (it == FIds.end()) return false;
    const int32_t n = it->second;
    // The shifts above the node come down first, so that its children keep their places.
    std::vector<int32_t> path;
    for (int32_t p = FNodes[size_t(n)].Parent; p >= 0; p = FNodes[size_t(p)].Parent) path.push_back(p);
    // From the root down, as Push hands a shift on by one level only.
    for (auto a = path.rbegin(); a != path.rend(); ++a) Push(*a);
    Push(n);
    const int32_t m = Merge(FNodes[size_t(n)].Left, FNodes[size_t(n)].Right);
    const int32_t p = FNodes[size_t(n)].Parent;
    if (p < 0) {
        SetRoot(m);
    } else {
        TNode& q = FNodes[size_t(p)];
        (q.Left == n ? q.Left : q.Right) = m;
        if (m >= 0) FNodes[size_t(m)].Parent = p;
        // MaxEnd of each ancestor may have rested on the removed range, so all are recomputed up
        // to the root.
        for (int32_t a = p; a >= 0; a = FNodes[size_t(a)].Parent) Pull(a);
    }
    FreeNode(n);
    return true;
}

// FNextId is left alone, so an id from before never comes to name a later highlight.
void THighlights::Clear() {
    FNodes.clear();
    FFree.clear();
    FIds.clear();
    FRoot = -1;
}

bool THighlights::Get(int32_t id, THighlight& out) const {
    const auto it = FIds.find(id);
    if (it == FIds.end()) return false;
    const TNode& x = FNodes[size_t(it->second)];
    out.Id = id;
    out.Start = TrueStart(it->second);
    out.Length = x.Length;
    out.Look = x.Look;
    out.Hint = x.Hint;
    return true;
}

// Calls fn in order of start for each range overlapping lo..hi (hi excluded). shift is the sum of
// the shifts above t; the left side recurses and the right side continues the loop.
template <class F>
void THighlights::Visit(int32_t t, int64_t shift, int64_t lo, int64_t hi, F&& fn) const {
    while (t >= 0) {
        const TNode& x = FNodes[size_t(t)];
        const int64_t s = shift + x.Shift;
        if (x.MaxEnd + s <= lo) return;  // everything below ends before the range
        Visit(x.Left, s, lo, hi, fn);
        const int64_t start = x.Start + s;
        if (start >= hi) return;  // and everything after starts after it
        if (start + x.Length > lo) fn(t, start);
        t = x.Right;
        shift = s;
    }
}

// The same THighlight is refilled for every call, so fn must copy what it wants to keep, and it
// must not change the highlights while the walk is under way.
void THighlights::Overlapping(int64_t first, int64_t count,
                              const std::function<void(const THighlight&)>& fn) const {
    if (count <= 0) return;
    THighlight h;
    Visit(FRoot, 0, first, first + count, [&](int32_t n, int64_t start) {
        const TNode& x = FNodes[size_t(n)];
        h.Id = x.Id;
        h.Start = start;
        h.Length = x.Length;
        h.Look = x.Look;
        h.Hint = x.Hint;
        fn(h);
    });
}

// The greatest id is the highlight added last, the one Shade paints on top; 0 when none covers
// offset.
int32_t THighlights::At(int64_t offset) const {
    int32_t best = 0;
    Visit(FRoot, 0, offset, offset + 1, [&](int32_t n, int64_t) { best = std::max(best, FNodes[size_t(n)].Id); });
    return best;
}

// The nearest start after offset (after) or before it, found on one path down.
int64_t THighlights::NearestStart(int64_t offset, bool after) const {
    int64_t found = -1, shift = 0;
    // A start that qualifies is kept and the walk turns towards offset for a closer one, otherwise
    // away from it. With starts 3, 8, 12 and offset 8, the result is 12 after and 3 before; -1
    // when there is none.
    for (int32_t t = FRoot; t >= 0;) {
        const TNode& x = FNodes[size_t(t)];
        shift += x.Shift;
        const int64_t start = x.Start + shift;
        const bool beyond = after ? start > offset : start < offset;
        if (beyond) found = start;
        t = beyond == after ? x.Left : x.Right;
    }
    return found;
}

void THighlights::Shade(int64_t first, int64_t count, THighlightShades& out) const {
    out.Cell.clear();
    out.Looks.clear();
    out.Found.clear();
    if (count <= 0 || FRoot < 0) return;
    using TFound = THighlightShades::TFound;
    std::vector<TFound>& found = out.Found;
    Visit(FRoot, 0, first, first + count, [&](int32_t n, int64_t start) {
        const TNode& x = FNodes[size_t(n)];
        found.push_back({x.Id, start, start + x.Length, x.Look});
    });
    if (found.empty()) return;
    // Painted in the order they were added, so the last added covers the others (highlights
    // added in the order of their offsets come that way already).
    auto byId = [](const TFound& a, const TFound& b) { return a.Id < b.Id; };
    if (!std::is_sorted(found.begin(), found.end(), byId)) std::sort(found.begin(), found.end(), byId);
    // Each cell holds an index into Looks, or -1 where no highlight lies. Cell stays empty when
    // nothing overlaps.
    out.Cell.assign(size_t(count), -1);
    for (const TFound& f : found) {
        const int32_t look = int32_t(out.Looks.size());
        out.Looks.push_back(f.Look);
        // Clipped to the window: with first 100 and count 16, a range 96..104 paints cells 0 to 3.
        const int64_t a = std::max(f.Start, first) - first, b = std::min(f.End, first + count) - first;
        std::fill(out.Cell.begin() + a, out.Cell.begin() + b, look);
    }
}

// Pushes every node on the way, so the collected nodes carry true starts and no pending shift when
// the caller takes them apart.
void THighlights::Collect(int32_t t, std::vector<int32_t>& out) {
    if (t < 0) return;
    Push(t);
    Collect(FNodes[size_t(t)].Left, out);
    out.push_back(t);
    Collect(FNodes[size_t(t)].Right, out);
}

void THighlights::GrowCrossing(int32_t t, int64_t at, int64_t delta) {
    if (t < 0) return;
    Push(t);
    // Nothing below reaches past at, so the subtree is left as it is.
    if (FNodes[size_t(t)].MaxEnd <= at) return;
    GrowCrossing(FNodes[size_t(t)].Left, at, delta);
    GrowCrossing(FNodes[size_t(t)].Right, at, delta);
    TNode& x = FNodes[size_t(t)];
    const int64_t end = x.Start + x.Length;
    // Deleting 3 bytes at 5 turns 2..10 into 2..7; 2..6 ends inside the deleted bytes, so max
    // stops its end at 5.
    if (x.Start < at && end > at) {
        // Inserted (delta > 0) inside, or the deleted bytes from at (delta < 0) cut the end.
        x.Length = delta > 0 ? x.Length + delta : std::max(at, end + delta) - x.Start;
    }
    Pull(t);
}

void THighlights::Insert(int64_t offset, int64_t count) {
    int32_t lo, hi;
    SplitBefore(FRoot, offset, lo, hi);
    // Ranges from the insert point on move whole (bytes inserted at a start are not theirs);
    // those that began before it and go past it grow.
    if (hi >= 0) FNodes[size_t(hi)].Shift += count;
    GrowCrossing(lo, offset, count);
    SetRoot(Merge(lo, hi));
}

// Three parts: lo starts before the deleted bytes, mid among them, hi at or after their end.
void THighlights::Erase(int64_t first, int64_t count, std::vector<int32_t>& gone) {
    const int64_t end = first + count;
    int32_t lo, rest, mid, hi;
    SplitBefore(FRoot, first, lo, rest);
    SplitBefore(rest, end, mid, hi);
    if (hi >= 0) FNodes[size_t(hi)].Shift -= count;
    // Ranges starting before the deleted bytes lose those of them they held.
    GrowCrossing(lo, first, -count);
    // Those starting among them now start where they were; the ones they held whole go.
    std::vector<int32_t> inside;
    Collect(mid, inside);
    int32_t kept = -1;
    for (int32_t n : inside) {
        TNode& x = FNodes[size_t(n)];
        const int64_t e = x.Start + x.Length;
        if (e <= end) {
            gone.push_back(x.Id);
            FreeNode(n);
            continue;
        }
        x.Start = first;
        x.Length = e - end;
        // The old links are dropped so that the node merges as a tree of one. All kept nodes start
        // at first, so merging them in turn keeps the order.
        x.Left = x.Right = -1;
        x.MaxEnd = first + x.Length;
        kept = Merge(kept, n);
    }
    SetRoot(Merge(Merge(lo, kept), hi));
}

// Bytes written over others leave the ranges alone; only the difference in length counts, taken at
// the end of the common part. Replacing 4 bytes at 10 by 1 erases 3 at 11; replacing 1 by 4
// inserts 3 at 11.
void THighlights::Edited(int64_t first, int64_t removed, int64_t inserted, std::vector<int32_t>& gone) {
    if (FRoot < 0) return;
    const int64_t same = std::min(removed, inserted);
    if (removed > inserted) Erase(first + same, removed - same, gone);
    else if (inserted > removed) Insert(first + same, inserted - removed);
}

}  // namespace veldan
