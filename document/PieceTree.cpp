// TPieces: a persistent treap of pieces, split and merged by path copying.
//
// Every node is immutable once made: an operation copies the nodes on the paths it changes and
// shares the rest, so older TPieces values keep their bytes. The heap order of the priorities
// keeps the expected depth O(log P); the recursions below only ever descend one path (or two,
// for a range walk), so their depth is the tree's depth, and destroying a tree releases nodes
// to that depth only.
#include "PieceTree.h"

#include <atomic>
#include <cstring>
#include <limits>

namespace veldan {

struct TPieces::TNode {
    TPiece Piece;
    std::shared_ptr<const TNode> Left, Right;
    int64_t Bytes = 0;   // of the whole subtree
    uint64_t Count = 0;  // pieces in the whole subtree (copies of one subtree count each time)
    uint64_t Priority = 0;
};

namespace {

using TNode = TPieces::TNode;
using TNodePtr = std::shared_ptr<const TNode>;

// Priorities from a counter through a bit mixer: balanced as if random, and the same on every run.
uint64_t NextPriority() {
    static std::atomic<uint64_t> counter{0};
    uint64_t z = counter.fetch_add(1, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int64_t BytesOf(const TNodePtr& n) { return n ? n->Bytes : 0; }
uint64_t CountOf(const TNodePtr& n) { return n ? n->Count : 0; }

TNodePtr Make(TPiece piece, TNodePtr left, TNodePtr right, uint64_t priority) {
    auto n = std::make_shared<TNode>();
    n->Bytes = BytesOf(left) + piece.Length + BytesOf(right);
    n->Count = CountOf(left) + 1 + CountOf(right);
    n->Piece = std::move(piece);
    n->Left = std::move(left);
    n->Right = std::move(right);
    n->Priority = priority;
    return n;
}

// The root comes from a with the chance a's share of the pieces, not from the priorities: a
// sequence joined with a copy of itself (the host's MoveCells of the whole document) meets its
// own nodes with equal priorities on both sides, and a choice by priority would stack them into
// a chain as deep as the copies are many. By size, the tree stays as balanced as a random one.
TNodePtr Merge(const TNodePtr& a, const TNodePtr& b) {
    if (!a) return b;
    if (!b) return a;
    // Each piece holds a byte at least, so the counts stay below the bytes' int64_t range.
    if (NextPriority() % (a->Count + b->Count) < a->Count)
        return Make(a->Piece, a->Left, Merge(a->Right, b), a->Priority);
    return Make(b->Piece, Merge(a, b->Left), b->Right, b->Priority);
}

// at is inside 0 .. n->Bytes. A piece that straddles at is cut in two; both halves keep the
// node's priority, which stays a valid heap on either side.
void SplitNode(const TNodePtr& n, int64_t at, TNodePtr& left, TNodePtr& right) {
    if (!n) {
        left = right = nullptr;
        return;
    }
    const int64_t leftBytes = BytesOf(n->Left), pieceEnd = leftBytes + n->Piece.Length;
    if (at <= leftBytes) {
        TNodePtr l, r;
        SplitNode(n->Left, at, l, r);
        left = std::move(l);
        right = Make(n->Piece, std::move(r), n->Right, n->Priority);
    } else if (at >= pieceEnd) {
        TNodePtr l, r;
        SplitNode(n->Right, at - pieceEnd, l, r);
        left = Make(n->Piece, n->Left, std::move(l), n->Priority);
        right = std::move(r);
    } else {
        const int64_t k = at - leftBytes;
        TPiece head = n->Piece, tail = n->Piece;
        head.Length = k;
        tail.Start += k;
        tail.Length -= k;
        left = Make(std::move(head), n->Left, nullptr, n->Priority);
        right = Make(std::move(tail), nullptr, n->Right, n->Priority);
    }
}

const TPiece* FirstPiece(const TNode* n) {
    if (!n) return nullptr;
    while (n->Left) n = n->Left.get();
    return &n->Piece;
}

const TPiece* LastPiece(const TNode* n) {
    if (!n) return nullptr;
    while (n->Right) n = n->Right.get();
    return &n->Piece;
}

// Calls f(piece cut to [first, end), its offset) for the pieces of n's subtree (which starts
// at base) that meet [first, end), in order; false when f stopped.
template <class F>
bool Walk(const TNode* n, int64_t base, int64_t first, int64_t end, F& f) {
    while (n) {
        const int64_t pieceAt = base + BytesOf(n->Left), pieceEnd = pieceAt + n->Piece.Length;
        if (first < pieceAt && !Walk(n->Left.get(), base, first, end, f)) return false;
        if (first < pieceEnd && end > pieceAt) {
            const int64_t from = first > pieceAt ? first : pieceAt, to = end < pieceEnd ? end : pieceEnd;
            TPiece cut = n->Piece;
            cut.Start += from - pieceAt;
            cut.Length = to - from;
            if (!f(cut, from)) return false;
        }
        if (end <= pieceEnd) return true;
        base = pieceEnd;
        n = n->Right.get();  // the right side as a loop: only the left side recurses
    }
    return true;
}

}  // namespace

TPieces TPieces::Of(TPiece piece) {
    if (!piece.Source || piece.Length <= 0) return TPieces();
    return TPieces(Make(std::move(piece), nullptr, nullptr, NextPriority()));
}

int64_t TPieces::Size() const { return BytesOf(FRoot); }
size_t TPieces::PieceCount() const {
    const uint64_t n = CountOf(FRoot);
    return n > std::numeric_limits<size_t>::max() ? std::numeric_limits<size_t>::max() : size_t(n);
}

void TPieces::Split(int64_t at, TPieces& left, TPieces& right) const {
    const int64_t size = Size();
    at = at < 0 ? 0 : at > size ? size : at;
    TNodePtr l, r;
    SplitNode(FRoot, at, l, r);
    left = TPieces(std::move(l));
    right = TPieces(std::move(r));
}

TPieces TPieces::Concat(const TPieces& a, const TPieces& b) {
    const TPiece* last = LastPiece(a.FRoot.get());
    const TPiece* first = FirstPiece(b.FRoot.get());
    if (last && first && last->Source == first->Source &&
        (last->Start + last->Length == first->Start || last->Source->Uniform())) {
        TPiece joined = *last;
        joined.Length += first->Length;
        TPieces aHead, aLast, bFirst, bTail;
        a.Split(a.Size() - last->Length, aHead, aLast);
        b.Split(first->Length, bFirst, bTail);
        TNodePtr mid = Make(std::move(joined), nullptr, nullptr, NextPriority());
        return TPieces(Merge(Merge(aHead.FRoot, mid), bTail.FRoot));
    }
    return TPieces(Merge(a.FRoot, b.FRoot));
}

TPieces TPieces::Slice(int64_t first, int64_t count) const {
    const int64_t size = Size();
    first = first < 0 ? 0 : first > size ? size : first;
    count = count < 0 ? 0 : count > size - first ? size - first : count;
    TPieces head, rest, mid, tail;
    Split(first, head, rest);
    rest.Split(count, mid, tail);
    return mid;
}

bool TPieces::Visit(int64_t first, int64_t count, const TSpanFn& fn) const {
    if (first < 0 || count < 0 || first > Size() || count > Size() - first) return false;
    if (count == 0) return true;
    auto each = [&](const TPiece& p, int64_t) { return p.Source->Visit(p.Start, p.Length, fn); };
    return Walk(FRoot.get(), 0, first, first + count, each);
}

bool TPieces::Read(int64_t first, uint8_t* dest, size_t count) const {
    if (count > size_t(std::numeric_limits<int64_t>::max())) return false;
    if (count == 0) return Visit(first, 0, nullptr);
    return Visit(first, int64_t(count), [&dest](const uint8_t* data, size_t n) {
        std::memcpy(dest, data, n);
        dest += n;
        return true;
    });
}

void TPieces::ForEachPiece(int64_t first, int64_t count,
                           const std::function<bool(const TPiece& piece, int64_t at)>& fn) const {
    const int64_t size = Size();
    first = first < 0 ? 0 : first > size ? size : first;
    count = count < 0 ? 0 : count > size - first ? size - first : count;
    if (count == 0) return;
    Walk(FRoot.get(), 0, first, first + count, fn);
}

}  // namespace veldan
