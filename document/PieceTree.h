// The document's bytes as a sequence of pieces over immutable sources, in a persistent balanced tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace veldan {

// Receives the bytes of a range in contiguous spans, in order; returning false stops the visit.
using TSpanFn = std::function<bool(const uint8_t* data, size_t count)>;

// An immutable run of bytes that pieces refer to: once a byte of a source can be seen, it never
// changes, so pieces (and the history's records, which hold pieces) never need copying.
class TSource {
public:
    virtual ~TSource() = default;
    // Hands the bytes [offset, offset + count) to fn in one or more spans. False when they
    // cannot be read (a read error, a file cut short by another program), and then fn has been
    // given at most a prefix of them; false too when fn stops the visit.
    virtual bool Visit(int64_t offset, int64_t count, const TSpanFn& fn) const = 0;
    // Whether every byte of the source is the same, so that any run of it is as good as any
    // other of its length (zeros): Concat joins two such runs whatever their starts.
    virtual bool Uniform() const { return false; }
};

// A piece: Length bytes of Source from Start.
struct TPiece {
    std::shared_ptr<const TSource> Source;
    int64_t Start = 0;
    int64_t Length = 0;
};

// A sequence of pieces, as a value. Copies share their nodes (a copy is O(1)), and no operation
// changes a node that a copy may hold, so a history record keeps what it was given for as long
// as it lives. With P pieces: Split, Concat, Slice and finding an offset are O(log P); visiting
// k bytes is O(log P + k).
class TPieces {
public:
    struct TNode;

    TPieces() = default;
    // One piece (nothing for an empty piece or one without a source).
    static TPieces Of(TPiece piece);

    int64_t Size() const;
    size_t PieceCount() const;
    bool Empty() const { return Size() == 0; }

    // The first `at` bytes and the rest (at is clamped to 0 .. Size()).
    void Split(int64_t at, TPieces& left, TPieces& right) const;
    // a followed by b; the last piece of a and the first of b become one when they are adjacent
    // runs of the same source (typing forward grows one piece instead of adding one per byte),
    // or any two runs of one uniform source (growth by zeros a cell at a time stays one piece).
    static TPieces Concat(const TPieces& a, const TPieces& b);
    // count bytes from first (clamped to the sequence).
    TPieces Slice(int64_t first, int64_t count) const;

    // The bytes [first, first + count) to fn, in order; false when the range is not inside the
    // sequence, a source cannot be read, or fn stops.
    bool Visit(int64_t first, int64_t count, const TSpanFn& fn) const;
    // Copies count bytes from first into dest; false as Visit.
    bool Read(int64_t first, uint8_t* dest, size_t count) const;
    // The pieces covering [first, first + count), cut to that range, each with the offset in
    // this sequence at which it starts; returning false stops.
    void ForEachPiece(int64_t first, int64_t count,
                      const std::function<bool(const TPiece& piece, int64_t at)>& fn) const;

private:
    explicit TPieces(std::shared_ptr<const TNode> root) : FRoot(std::move(root)) {}
    std::shared_ptr<const TNode> FRoot;
};

}  // namespace veldan
