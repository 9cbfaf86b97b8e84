// Search over pieces: the same answers as the scanner over the same bytes held whole, for random
// layouts, pattern lengths, folding, both directions and every edge of the start; matches that
// cross pieces and backward blocks; reads that fail.
#include "Pieces.h"
#include "document/Search.h"
#include "document/search_simd.h"

namespace veldan::test {
namespace {

std::vector<uint8_t> Folded(std::vector<uint8_t> v) {
    for (auto& b : v) b = scan::Fold(b);
    return v;
}

// Checks both directions from `from` over the first `size` bytes against the plain scanner.
void ExpectSameAsScanner(const TPieces& pieces, const std::vector<uint8_t>& model, int64_t size,
                         const std::vector<uint8_t>& pat, bool fold, int64_t from) {
    const int64_t m = int64_t(pat.size());
    bool failed = true;
    EXPECT_EQ(FindFirst(pieces, size, pat.data(), m, fold, from, &failed),
              scan::FindFirst(model.data(), size, pat.data(), m, fold, from))
        << "forward m=" << m << " fold=" << fold << " from=" << from << " size=" << size;
    EXPECT_FALSE(failed);
    failed = true;
    EXPECT_EQ(FindLast(pieces, size, pat.data(), m, fold, from, &failed),
              scan::FindLast(model.data(), size, pat.data(), m, fold, from))
        << "backward m=" << m << " fold=" << fold << " from=" << from << " size=" << size;
    EXPECT_FALSE(failed);
}

TEST(BlockSearchTest, RandomLayoutsGiveTheScannersAnswers) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        // Few distinct bytes, cased, so that patterns occur often, overlap and need folding.
        TLayoutMaker maker(seed, seed % 2 ? "abAB" : "xyzXYZ01");
        std::mt19937& rng = maker.Rng();
        const TLayout layout = maker.Make(int(5 + rng() % 60));
        const std::vector<uint8_t>& model = layout.Bytes;
        const int64_t n = int64_t(model.size());
        // The piece boundaries: where matches cross from one piece into the next.
        std::vector<int64_t> edges;
        layout.Pieces.ForEachPiece(0, n, [&](const TPiece&, int64_t at) { return edges.push_back(at), true; });
        for (int round = 0; round < 5; ++round) {
            const int64_t m = 1 + int64_t(rng() % 40);
            if (m > n) continue;
            // A pattern taken from the bytes (it occurs), now and then one changed in a byte.
            const int64_t at = int64_t(rng() % uint32_t(n - m + 1));
            std::vector<uint8_t> pat(model.begin() + at, model.begin() + at + m);
            if (rng() % 4 == 0) pat[rng() % pat.size()] ^= 0x01;
            const int64_t edge = edges[rng() % edges.size()];
            for (const bool fold : {false, true}) {
                const std::vector<uint8_t> p = fold ? Folded(pat) : pat;
                for (const int64_t size : {n, n - 1 - int64_t(rng() % 5), int64_t(rng() % uint32_t(n + 1))}) {
                    if (size < 0) continue;
                    for (const int64_t from : {int64_t(-1), int64_t(0), int64_t(1), at - 1, at, at + 1, edge - m,
                                               edge - 1, edge, size - m - 1, size - m, size - m + 1, size, n + 3})
                        ExpectSameAsScanner(layout.Pieces, model, size, p, fold, from);
                }
            }
        }
    }
}

TEST(BlockSearchTest, MatchesAcrossOnePiecePerByteAndAcrossBackwardBlocks) {
    // Every byte its own piece: every match crosses pieces.
    TPieces bytes;
    std::vector<uint8_t> model;
    const char text[] = "the cat sat on THE mat; the end";
    std::vector<std::shared_ptr<TAppendBuffer>> buffers{TAppendBuffer::Make(), TAppendBuffer::Make()};
    for (size_t i = 0; text[i]; ++i) {
        const uint8_t b = uint8_t(text[i]);
        bytes = TPieces::Concat(bytes, TPieces::Of(buffers[i % 2]->Append(&b, 1)));
        model.push_back(b);
    }
    ASSERT_EQ(bytes.PieceCount(), model.size());
    for (const char* pat : {"the", "at", "the end", "d", "cat sat on the mat"})
        for (const bool fold : {false, true})
            for (int64_t from = -1; from <= int64_t(model.size()); ++from)
                ExpectSameAsScanner(bytes, model, int64_t(model.size()),
                                    std::vector<uint8_t>(pat, pat + std::strlen(pat)), fold, from);

    // Zeros around a planted pattern, its start at each side of the places where a backward
    // search reads its blocks (every MiB below its first start).
    const int64_t size = int64_t(3) << 20, top = size - 10;
    const std::vector<uint8_t> pat{'m', 'a', 't', 'c', 'h', 'e', 's'};
    for (const int64_t below : {int64_t(0), int64_t(1), int64_t(3), int64_t(6), int64_t(7), int64_t(8)}) {
        const int64_t at = top - (int64_t(1) << 20) + 1 - below;  // 0: the first start of a block
        TPieces doc = TPieces::Concat(TPieces::Of(TZeroSource::Piece(at)),
                                      TPieces::Of(TAppendBuffer::Make()->Append(pat.data(), pat.size())));
        doc = TPieces::Concat(doc, TPieces::Of(TZeroSource::Piece(size - at - 7)));
        EXPECT_EQ(FindLast(doc, size, pat.data(), 7, false, top), at) << below;
        EXPECT_EQ(FindFirst(doc, size, pat.data(), 7, false, 0), at) << below;
    }
}

TEST(BlockSearchTest, AFailedReadEndsTheSearch) {
    // 20 readable bytes, then the file cut under them, then 20 more readable bytes.
    TFakeShared f(std::vector<uint8_t>(100, 'f'), 8, 16);
    const std::vector<uint8_t> text(20, 'x'), hit{'h', 'i', 't'};
    auto buffer = TAppendBuffer::Make();
    TPieces doc = TPieces::Of(buffer->Append(text.data(), 10));
    doc = TPieces::Concat(doc, TPieces::Of(buffer->Append(hit.data(), 3)));
    doc = TPieces::Concat(doc, TPieces::Of(buffer->Append(text.data(), 7)));
    doc = TPieces::Concat(doc, TPieces::Of(f.File->Piece()));
    doc = TPieces::Concat(doc, TPieces::Of(TAppendBuffer::Make()->Append(hit.data(), 3)));  // at 120
    doc = TPieces::Concat(doc, TPieces::Of(buffer->Append(text.data(), 17)));
    f.State->CutAt = 0;
    const struct {
        bool forward;
        int64_t from, found;
        bool failed;
    } cases[] = {
        {true, 0, 10, false},     // found before the file is reached
        {true, 11, -1, true},     // must read the file
        {true, 120, 120, false},  // starts past the file
        {false, 139, -1, true},   // found above the file, but its block of a MiB holds the file
        {false, 119, -1, true},   // must read the file
        {false, 10, 10, false},   // reads nothing past the match
    };
    for (const auto& c : cases) {
        bool failed = !c.failed;
        const int64_t p = c.forward ? FindFirst(doc, doc.Size(), hit.data(), 3, false, c.from, &failed)
                                    : FindLast(doc, doc.Size(), hit.data(), 3, false, c.from, &failed);
        EXPECT_EQ(p, c.found) << c.forward << " " << c.from;
        EXPECT_EQ(failed, c.failed) << c.forward << " " << c.from;
    }
}

}  // namespace
}  // namespace veldan::test
