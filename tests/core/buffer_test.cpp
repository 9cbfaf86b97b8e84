// The document buffer: sizes, the capacity rule, block moves, gaps, single bytes, refusals.
#include <climits>

#include "Fixture.h"

namespace veldan::test {
namespace {

using BufferTest = ControlTest;

TEST_F(BufferTest, SetDataSizeTakesTheLastOffsetAndSetsTheVerticalRange) {
    auto& v = Make();
    const int32_t page = 16 * (TVeldanProbe::Grid(v).VisibleLines - 1);  // 16 x 23 = 368
    const struct { int32_t newAdr, size, max, pageAfter; } cases[] = {
        {-1, 0, 0, 1},        // empty: the page is the whole range, 0 .. 0
        {0, 1, 1, 2},         // one byte
        {99, 100, 100, 101},  // smaller than a page: the page covers the range
        {999, 1000, 1000, page},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(v.SetDataSize(c.newAdr));
        EXPECT_EQ(v.DataSize(), c.size) << c.newAdr;
        TScrollInfo si;
        v.GetVertScrollInfo(si);
        EXPECT_EQ(si.Min, 0);
        EXPECT_EQ(si.Max, c.max) << c.newAdr;
        EXPECT_EQ(si.Page, c.pageAfter) << c.newAdr;
    }
}

TEST_F(BufferTest, CutOffBytesReappearWithinTheCapacityAndGrowthAddsZeros) {
    auto& v = Make(10);  // bytes 0..9
    ASSERT_TRUE(v.SetDataSize(3));
    EXPECT_EQ(v.Document().Capacity(), 10);
    EXPECT_EQ(v.GetByteData(5), 0);  // outside the document
    ASSERT_TRUE(v.SetDataSize(7));
    EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    ASSERT_TRUE(v.SetDataSize(13));  // beyond the capacity: new cells are zero, old ones stay
    EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0}));
    EXPECT_EQ(v.Document().Capacity(), 14);  // exactly what was asked for
    ASSERT_TRUE(v.SetDataSize(-1));
    EXPECT_EQ(v.Document().Capacity(), 14);  // never shrinks
}

TEST_F(BufferTest, GrowthWithinThePhysicalBlockStillShowsZeros) {
    auto& v = Make();
    // Write through the whole document, shrink, then grow past the old capacity in steps:
    // the cells added by each growth are zero although the block behind them was reused.
    ASSERT_TRUE(v.SetDataSize(99));
    for (int32_t i = 0; i < 100; ++i) v.SetByteData(i, 0xEE);
    ASSERT_TRUE(v.SetDataSize(9));
    for (int32_t last = 100; last < 300; last += 7) ASSERT_TRUE(v.SetDataSize(last));
    for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(v.GetByteData(i), 0xEE) << i;
    for (int32_t i = 100; i < v.DataSize(); ++i) ASSERT_EQ(v.GetByteData(i), 0) << i;
}

// Appending byte by byte, as typing at the end does, grows the pieces already there instead of
// adding one per byte, so reading the document stays as cheap as it was.
TEST_F(BufferTest, AppendingKeepsThePiecesFew) {
    auto& v = Make();
    for (int32_t i = 0; i < 100000; ++i) {
        ASSERT_TRUE(v.OpenGap(v.DataSize()));
        v.SetByteData(i, uint8_t(i));
        ASSERT_EQ(v.Document().Capacity(), i + 1);  // the observable capacity stays exact
    }
    EXPECT_LT(v.Document().Pieces().PieceCount(), 20u);
    EXPECT_EQ(v.GetByteData(99999), uint8_t(99999));
}

TEST_F(BufferTest, MoveCellsDeletesOrOpensAGapByItsSizeRule) {
    auto& v = Make(100);
    ASSERT_TRUE(v.MoveCells(30, 99, 20));  // bytes 20..29 removed
    ASSERT_EQ(v.DataSize(), 90);
    EXPECT_EQ(v.GetByteData(19), 19);
    EXPECT_EQ(v.GetByteData(20), 30);
    EXPECT_EQ(v.GetByteData(89), 99);

    Make(100);
    ASSERT_TRUE(Ctl->MoveCells(20, 99, 25));  // a gap of 5 that still holds the old bytes
    ASSERT_EQ(Ctl->DataSize(), 105);
    for (int32_t i = 20; i < 25; ++i) EXPECT_EQ(Ctl->GetByteData(i), i);
    EXPECT_EQ(Ctl->GetByteData(25), 20);
    EXPECT_EQ(Ctl->GetByteData(104), 99);

    ASSERT_TRUE(Ctl->MoveCells(105, 104, 40));  // an empty block only sets the size
    EXPECT_EQ(Ctl->DataSize(), 40);
}

TEST_F(BufferTest, DeleteRangeAndOpenGap) {
    auto& v = Make(10);
    ASSERT_TRUE(v.DeleteRange(2, 4));
    EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0, 1, 5, 6, 7, 8, 9}));
    ASSERT_TRUE(v.DeleteRange(4, v.DataSize() - 1));  // up to the end: only shortens
    EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0, 1, 5, 6}));
    ASSERT_TRUE(v.OpenGap(1));
    EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0, 1, 1, 5, 6}));
    ASSERT_TRUE(v.OpenGap(v.DataSize()));  // the append position: within the capacity
    EXPECT_EQ(v.DataSize(), 6);
    EXPECT_EQ(v.GetByteData(5), 8);  // the cell keeps what it last held
}

TEST_F(BufferTest, OpenGapOnANeverAllocatedDocumentGivesOneZeroByte) {
    auto& v = Make();
    ASSERT_EQ(v.Document().Capacity(), 0);
    ASSERT_TRUE(v.OpenGap(0));
    EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0}));
}

TEST_F(BufferTest, SingleBytesOutsideTheDocumentAreIgnored) {
    auto& v = Make(4);
    for (int32_t off : {-1, 4, 5, INT32_MIN, INT32_MAX}) {
        v.SetByteData(off, 0xAA);
        EXPECT_EQ(v.GetByteData(off), 0) << off;
    }
    EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0, 1, 2, 3}));
    v.SetByteData(3, 0xAA);
    EXPECT_EQ(v.GetByteData(3), 0xAA);
}

// Arguments outside the buffer's limits are refused: false, and nothing changes.
TEST_F(BufferTest, OutOfRangeArgumentsAreRefusedAndChangeNothing) {
    const struct { const char* what; std::function<bool(TVeldan&)> call; } cases[] = {
        {"SetDataSize(-2)", [](TVeldan& v) { return bool(v.SetDataSize(-2)); }},
        {"SetDataSize(INT32_MIN)", [](TVeldan& v) { return bool(v.SetDataSize(INT32_MIN)); }},
        {"SetDataSize(INT32_MAX): 2^31 bytes", [](TVeldan& v) { return bool(v.SetDataSize(INT32_MAX)); }},
        {"MoveCells begAdr < 0", [](TVeldan& v) { return bool(v.MoveCells(-1, 5, 0)); }},
        {"MoveCells begAdr > endAdr + 1", [](TVeldan& v) { return bool(v.MoveCells(6, 4, 0)); }},
        {"MoveCells endAdr past the end", [](TVeldan& v) { return bool(v.MoveCells(0, 10, 2)); }},
        {"MoveCells newAdr < 0", [](TVeldan& v) { return bool(v.MoveCells(2, 5, -1)); }},
        {"MoveCells past 2^31 - 1", [](TVeldan& v) { return bool(v.MoveCells(0, 9, INT32_MAX - 5)); }},
        {"MoveCells all extremes", [](TVeldan& v) { return bool(v.MoveCells(INT32_MIN, INT32_MAX, INT32_MIN)); }},
        {"DeleteRange last = size", [](TVeldan& v) { return bool(v.DeleteRange(3, 10)); }},
        {"DeleteRange first < 0", [](TVeldan& v) { return bool(v.DeleteRange(-1, 3)); }},
        {"DeleteRange first > last + 1", [](TVeldan& v) { return bool(v.DeleteRange(5, 2)); }},
        {"OpenGap(-1)", [](TVeldan& v) { return bool(v.OpenGap(-1)); }},
        {"OpenGap past the append position", [](TVeldan& v) { return bool(v.OpenGap(11)); }},
    };
    for (const auto& c : cases) {
        auto& v = Make(10);
        const int32_t capacity = v.Document().Capacity();
        EXPECT_FALSE(c.call(v)) << c.what;
        EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << c.what;
        EXPECT_EQ(v.Document().Capacity(), capacity) << c.what;
    }
}

}  // namespace
}  // namespace veldan::test
