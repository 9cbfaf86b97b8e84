// THighlights: coloured ranges over the document that follow its edits, as text marks do.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "../platform/Platform.h"

namespace veldan {

// The colours a highlighted cell is drawn in.
struct THighlightLook {
    TColor Fore = 0;
    TColor Back = 0;
};

// One highlight as the host sees it.
struct THighlight {
    int32_t Id = 0;
    int64_t Start = 0;
    int64_t Length = 0;
    THighlightLook Look;
    std::string Hint;  // UTF-8
};

// The highlight looks of a run of cells, made by one overlap query.
struct THighlightShades {
    std::vector<int32_t> Cell;  // per cell of the run: an index into Looks, or -1; empty: none
    std::vector<THighlightLook> Looks;
    struct TFound {
        int32_t Id;
        int64_t Start, End;
        THighlightLook Look;
    };
    std::vector<TFound> Found;  // kept to spare the allocations of every paint
    const THighlightLook* At(int64_t i) const {
        if (i < 0 || size_t(i) >= Cell.size() || Cell[size_t(i)] < 0) return nullptr;
        return &Looks[size_t(Cell[size_t(i)])];
    }
};

// The ranges live in a treap ordered by start, each subtree with a pending shift of its starts
// and the largest end under it: an edit costs a split, a shift of what follows and a visit of
// the ranges that actually cross it, however many there are.
class THighlights {
public:
    THighlights();
    ~THighlights();
    THighlights(const THighlights&) = delete;
    THighlights& operator=(const THighlights&) = delete;

    // A new id (never 0, never one given before by this set), or 0 when ids ran out. The
    // caller has checked the range.
    int32_t Add(int64_t start, int64_t length, THighlightLook look, std::string hint);
    bool Remove(int32_t id);
    // Everything goes; ids keep counting.
    void Clear();
    int64_t Count() const { return int64_t(FIds.size()); }
    bool Get(int32_t id, THighlight& out) const;
    // The id of the highlight added last among those covering offset, or 0.
    int32_t At(int64_t offset) const;
    // The smallest start after offset / the largest before it, or -1.
    int64_t NextStart(int64_t offset) const { return NearestStart(offset, true); }
    int64_t PrevStart(int64_t offset) const { return NearestStart(offset, false); }
    // Calls fn for every highlight overlapping [first, first + count), in no particular order.
    void Overlapping(int64_t first, int64_t count, const std::function<void(const THighlight&)>& fn) const;
    // The looks of the cells [first, first + count): where several cover a cell, the last added.
    void Shade(int64_t first, int64_t count, THighlightShades& out) const;

    // The document changed: removed bytes at first gave way to inserted. The first
    // min(removed, inserted) are written over in place; the rest is a delete or an insert
    // after them. The ids of the highlights whose bytes all went are appended to gone.
    void Edited(int64_t first, int64_t removed, int64_t inserted, std::vector<int32_t>& gone);

private:
    struct TNode {
        int64_t Start = 0;   // before the pending shifts of this node and its ancestors
        int64_t Length = 0;
        int64_t MaxEnd = 0;  // the largest end in the subtree, before the same shifts
        int64_t Shift = 0;   // pending for the whole subtree, this node included
        uint32_t Priority = 0;
        int32_t Left = -1, Right = -1, Parent = -1;
        int32_t Id = 0;
        THighlightLook Look;
        std::string Hint;
    };

    int64_t NearestStart(int64_t offset, bool after) const;
    void Insert(int64_t offset, int64_t count);
    void Erase(int64_t first, int64_t count, std::vector<int32_t>& gone);
    // The edit point's crossing ranges (start < at < end) take delta more bytes each.
    void GrowCrossing(int32_t t, int64_t at, int64_t delta);
    void Push(int32_t t);
    void Pull(int32_t t);
    void SplitBefore(int32_t t, int64_t start, int32_t& lo, int32_t& hi);  // lo: starts < start
    int32_t Merge(int32_t a, int32_t b);
    int64_t TrueStart(int32_t n) const;
    int32_t NewNode();
    void FreeNode(int32_t n);
    void Collect(int32_t t, std::vector<int32_t>& out);
    // Calls fn(node, start) for the nodes overlapping [lo, hi), in order of their starts.
    template <class F>
    void Visit(int32_t t, int64_t shift, int64_t lo, int64_t hi, F&& fn) const;
    void SetRoot(int32_t t) {
        FRoot = t;
        if (t >= 0) FNodes[size_t(t)].Parent = -1;
    }

    std::vector<TNode> FNodes;
    std::vector<int32_t> FFree;
    std::unordered_map<int32_t, int32_t> FIds;  // id -> node
    int32_t FRoot = -1;
    int32_t FNextId = 1;
    std::minstd_rand FRandom;
};

}  // namespace veldan
