// The piece sequence: random operation sequences against a plain byte vector, persistence of
// old values, the joining of adjacent runs, range refusals and long sequences.
#include "Pieces.h"

namespace veldan::test {
namespace {

std::vector<uint8_t> Sub(const std::vector<uint8_t>& v, int64_t first, int64_t count) {
    return std::vector<uint8_t>(v.begin() + first, v.begin() + first + count);
}

// What Visit hands out, joined, and whether it succeeded.
std::vector<uint8_t> Visited(const TPieces& p, int64_t first, int64_t count, bool& ok) {
    std::vector<uint8_t> out;
    ok = p.Visit(first, count, [&](const uint8_t* d, size_t n) {
        EXPECT_GT(n, 0u);
        out.insert(out.end(), d, d + n);
        return true;
    });
    return out;
}

// ForEachPiece must tile the range exactly, in order, with pieces that read the right bytes.
void ExpectPiecesTile(const TPieces& p, const std::vector<uint8_t>& model, int64_t first, int64_t count) {
    int64_t next = first;
    p.ForEachPiece(first, count, [&](const TPiece& piece, int64_t at) {
        EXPECT_EQ(at, next);
        EXPECT_GT(piece.Length, 0);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(piece.Source->Visit(piece.Start, piece.Length, [&](const uint8_t* d, size_t n) {
            bytes.insert(bytes.end(), d, d + n);
            return true;
        }));
        EXPECT_EQ(bytes, Sub(model, at, piece.Length));
        next = at + piece.Length;
        return true;
    });
    EXPECT_EQ(next, first + count);
}

TEST(PieceTreeTest, RandomOperationsMatchAByteVector) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        TLayoutMaker maker(seed);
        std::mt19937& rng = maker.Rng();
        // A pool of sequences with their models; each step derives a new one from old ones.
        std::vector<TLayout> pool;
        for (int i = 0; i < 4; ++i) pool.push_back(maker.Make(int(rng() % 40)));
        // Snapshots checked at the end: the values every later operation started from.
        std::vector<TLayout> kept;
        for (int step = 0; step < 300; ++step) {
            TLayout& a = pool[rng() % pool.size()];
            const TLayout& b = pool[rng() % pool.size()];
            const int64_t size = a.Pieces.Size();
            const int64_t at = int64_t(rng() % uint32_t(size + 1));
            const int64_t count = int64_t(rng() % uint32_t(size - at + 1));
            if (step % 25 == 0) kept.push_back(a);
            switch (rng() % 5) {
                case 0: {  // split, and both halves read right
                    TPieces l, r;
                    a.Pieces.Split(at, l, r);
                    ASSERT_EQ(l.Size(), at);
                    ASSERT_EQ(ReadAll(l), Sub(a.Bytes, 0, at));
                    ASSERT_EQ(ReadAll(r), Sub(a.Bytes, at, size - at));
                    ASSERT_EQ(l.PieceCount() + r.PieceCount() >= a.Pieces.PieceCount(), true);
                    TLayout right{r, Sub(a.Bytes, at, size - at)};
                    a = {l, Sub(a.Bytes, 0, at)};
                    pool.push_back(std::move(right));  // a and b are not used after this
                    break;
                }
                case 1: {  // insert b into a at `at`: what an edit does
                    TPieces l, r;
                    a.Pieces.Split(at, l, r);
                    TLayout c{TPieces::Concat(TPieces::Concat(l, b.Pieces), r), Sub(a.Bytes, 0, at)};
                    c.Bytes.insert(c.Bytes.end(), b.Bytes.begin(), b.Bytes.end());
                    c.Bytes.insert(c.Bytes.end(), a.Bytes.begin() + at, a.Bytes.end());
                    ASSERT_EQ(ReadAll(c.Pieces), c.Bytes);
                    pool.push_back(std::move(c));
                    break;
                }
                case 2: {  // slice, clamped at either end
                    const int64_t first = at - int64_t(rng() % 3), want = count + int64_t(rng() % 3);
                    const TPieces s = a.Pieces.Slice(first, want);
                    const int64_t f = std::max<int64_t>(first, 0), n = std::min(want, size - f);
                    ASSERT_EQ(ReadAll(s), Sub(a.Bytes, f, n));
                    pool.push_back({s, Sub(a.Bytes, f, n)});
                    break;
                }
                case 3: {  // visit and read a range; ranges reaching outside are refused
                    bool ok = false;
                    ASSERT_EQ(Visited(a.Pieces, at, count, ok), Sub(a.Bytes, at, count));
                    ASSERT_TRUE(ok);
                    std::vector<uint8_t> dest(size_t(count) + 1, 0xEE);
                    ASSERT_TRUE(a.Pieces.Read(at, dest.data(), size_t(count)));
                    ASSERT_EQ(dest.back(), 0xEE);  // nothing written past the range
                    dest.pop_back();
                    ASSERT_EQ(dest, Sub(a.Bytes, at, count));
                    ASSERT_FALSE(a.Pieces.Read(at, dest.data(), size_t(size - at + 1)));
                    ASSERT_FALSE(a.Pieces.Visit(-1, 1, [](const uint8_t*, size_t) { return true; }));
                    ExpectPiecesTile(a.Pieces, a.Bytes, at, count);
                    break;
                }
                default:  // grow the pool's sequences with fresh pieces of every kind
                    maker.AddPiece(a);
                    ASSERT_EQ(ReadAll(a.Pieces), a.Bytes);
                    break;
            }
            if (pool.size() > 12) pool.erase(pool.begin() + long(rng() % pool.size()));
        }
        for (const TLayout& old : kept) ASSERT_EQ(ReadAll(old.Pieces), old.Bytes);
    }
}

TEST(PieceTreeTest, AnOldValueKeepsItsBytesWhileItsSuccessorsChange) {
    TLayoutMaker maker(77);
    TLayout first = maker.Make(30);
    const TLayout original = first;
    TLayout doc = first;
    std::mt19937& rng = maker.Rng();
    for (int i = 0; i < 2000; ++i) {
        // Delete a little, insert a byte: the edits a user makes.
        const int64_t size = doc.Pieces.Size();
        const int64_t at = int64_t(rng() % uint32_t(size + 1)), cut = std::min<int64_t>(rng() % 3, size - at);
        TPieces l, mid, r;
        doc.Pieces.Split(at, l, r);
        r.Split(cut, mid, r);
        const uint8_t b = uint8_t(rng());
        auto bytes = std::make_unique<uint8_t[]>(1);
        bytes[0] = b;
        doc.Pieces = TPieces::Concat(TPieces::Concat(l, TPieces::Of(TMemorySource::Piece(std::move(bytes), 1))), r);
        doc.Bytes.erase(doc.Bytes.begin() + at, doc.Bytes.begin() + at + cut);
        doc.Bytes.insert(doc.Bytes.begin() + at, b);
    }
    EXPECT_EQ(ReadAll(doc.Pieces), doc.Bytes);
    EXPECT_EQ(ReadAll(first.Pieces), original.Bytes);
    EXPECT_EQ(first.Pieces.PieceCount(), original.Pieces.PieceCount());
}

TEST(PieceTreeTest, ConcatJoinsAdjacentRunsOfOneSourceOnly) {
    auto buffer = TAppendBuffer::Make();
    const uint8_t text[] = "abcdefgh";
    const TPiece ab = buffer->Append(text, 2), cd = buffer->Append(text + 2, 2), ef = buffer->Append(text + 4, 2);
    auto other = TAppendBuffer::Make();
    const TPiece gh = other->Append(text + 6, 2);  // starts at 0 of its own buffer
    auto piece = [](TPiece p, int64_t start, int64_t length) {
        p.Start = start;
        p.Length = length;
        return p;
    };
    const struct {
        const char* name;
        TPiece a, b;
        size_t pieces;
    } cases[] = {
        {"adjacent runs of one buffer", ab, cd, 1},
        {"a gap between them", ab, ef, 2},
        {"in the wrong order", cd, ab, 2},
        {"another buffer", ab, gh, 2},
        {"zeros join whatever their offsets", TZeroSource::Piece(3), TZeroSource::Piece(3), 1},
        {"zeros from elsewhere in their source", piece(TZeroSource::Piece(1), 40, 2), TZeroSource::Piece(3), 1},
        {"zeros and bytes", TZeroSource::Piece(3), ab, 2},
        {"one run cut in two", piece(ab, 0, 1), piece(ab, 1, 1), 1},
    };
    for (const auto& c : cases) {
        const TPieces joined = TPieces::Concat(TPieces::Of(c.a), TPieces::Of(c.b));
        EXPECT_EQ(joined.PieceCount(), c.pieces) << c.name;
        EXPECT_EQ(joined.Size(), c.a.Length + c.b.Length) << c.name;
        std::vector<uint8_t> got(size_t(joined.Size())), want;
        for (const TPiece& p : {c.a, c.b}) {
            std::vector<uint8_t> part(size_t(p.Length));
            ASSERT_TRUE(TPieces::Of(p).Read(0, part.data(), part.size())) << c.name;
            want.insert(want.end(), part.begin(), part.end());
        }
        ASSERT_TRUE(joined.Read(0, got.data(), got.size())) << c.name;
        EXPECT_EQ(got, want) << c.name << ": the joined piece holds the bytes of both";
    }

    // Typing forward in the middle of a document: one piece for all the typed bytes.
    TPieces doc = TPieces::Of(TZeroSource::Piece(100));
    TPieces head, tail;
    doc.Split(50, head, tail);
    for (int i = 0; i < 200; ++i) {
        const uint8_t b = uint8_t('a' + i % 26);
        head = TPieces::Concat(head, TPieces::Of(buffer->Append(&b, 1)));
    }
    doc = TPieces::Concat(head, tail);
    EXPECT_EQ(doc.PieceCount(), 3u);
    EXPECT_EQ(doc.Size(), 300);

    // A split and the concat of its halves give one piece again.
    doc.Split(120, head, tail);
    EXPECT_EQ(head.PieceCount() + tail.PieceCount(), 4u);
    EXPECT_EQ(TPieces::Concat(head, tail).PieceCount(), 3u);
}

TEST(PieceTreeTest, EmptyPiecesAndRangesAtTheEdges) {
    EXPECT_TRUE(TPieces::Of(TPiece{}).Empty());
    EXPECT_TRUE(TPieces::Of(TZeroSource::Piece(0)).Empty());
    const TPieces ten = TPieces::Of(TZeroSource::Piece(10));
    auto any = [](const uint8_t*, size_t) { return true; };
    const struct {
        int64_t first, count;
        bool ok;
    } cases[] = {
        {0, 10, true}, {10, 0, true}, {0, 0, true}, {9, 1, true},
        {10, 1, false}, {-1, 1, false}, {0, 11, false}, {11, 0, false}, {5, -1, false},
        {1, INT64_MAX, false}, {INT64_MAX, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ten.Visit(c.first, c.count, any), c.ok) << c.first << " " << c.count;

    // A callback that stops ends the visit with false.
    int calls = 0;
    EXPECT_FALSE(TPieces::Concat(ten, TPieces::Of(TAppendBuffer::Make()->Append((const uint8_t*)"x", 1)))
                     .Visit(0, 11, [&](const uint8_t*, size_t) { return ++calls, false; }));
    EXPECT_EQ(calls, 1);

    // Split and Slice clamp what lies outside.
    TPieces l, r;
    ten.Split(-5, l, r);
    EXPECT_EQ(l.Size(), 0);
    EXPECT_EQ(r.Size(), 10);
    ten.Split(50, l, r);
    EXPECT_EQ(l.Size(), 10);
    EXPECT_EQ(r.Size(), 0);
    EXPECT_EQ(ten.Slice(8, 100).Size(), 2);
    EXPECT_EQ(ten.Slice(-3, 5).Size(), 5);
    EXPECT_EQ(ten.Slice(12, 5).Size(), 0);
}

TEST(PieceTreeTest, ManyPiecesStayShallowAndFindTheirBytes) {
    // 50,000 one-byte pieces, each inserted at the front (no two join): a tree built this way
    // must stay balanced, or reading and releasing it would recurse along a chain.
    std::vector<std::shared_ptr<TAppendBuffer>> buffers{TAppendBuffer::Make(), TAppendBuffer::Make()};
    TPieces doc;
    const int n = 50000;
    for (int i = 0; i < n; ++i) {
        const uint8_t b = uint8_t(i);
        doc = TPieces::Concat(TPieces::Of(buffers[size_t(i) % 2]->Append(&b, 1)), doc);
    }
    ASSERT_EQ(doc.PieceCount(), size_t(n));
    for (int64_t at : {int64_t(0), int64_t(1), int64_t(n / 2), int64_t(n - 1)}) {
        uint8_t b = 0;
        ASSERT_TRUE(doc.Read(at, &b, 1));
        EXPECT_EQ(b, uint8_t(n - 1 - at));
    }
    doc = TPieces();
}

}  // namespace
}  // namespace veldan::test
