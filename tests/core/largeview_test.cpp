// The vertical view of documents beyond 32 bits: the control's 64-bit scroll state on the
// window's 32-bit bar. Documents of zeros made by growth cost no memory however large.
#include "Fixture.h"

namespace veldan::test {
namespace {

constexpr int64_t GiB = int64_t(1) << 30;
constexpr int64_t kRow = 16;

class LargeViewTest : public ControlTest, public ::testing::WithParamInterface<int64_t> {
protected:
    TVeldan& MakeLarge(int64_t size) {
        auto& v = Make(0);
        v.SetLargeDocuments(true);
        EXPECT_TRUE(v.SetDataSize(size - 1));
        EXPECT_EQ(v.DataSize(), size);
        Log.Clear();
        return v;
    }
    TScrollInfo Bar() const {
        TScrollInfo si;
        Ctl->GetVertScrollInfo(si);
        return si;
    }
    static int32_t BarLast(const TScrollInfo& si) { return si.Max - std::max(si.Page - 1, 0); }
    // The thumb moves to the start of the row the view shows at the top: never past the
    // position it was taken to, never by more than a row's worth of the bar.
    void ExpectThumbOnRowOf(int32_t taken) const {
        const int32_t shown = Win->Bar(TScrollBarKind::Vert).Info.Pos;
        EXPECT_EQ(shown, Bar().Pos);
        EXPECT_LE(shown, taken);
        EXPECT_LE(taken - shown, kRow);
    }
    // The top of the last row that can be the view's top row: where GotoEnd scrolls to.
    int64_t LastTop() const { return Ctl->ClampTopOffset(Ctl->DataSize()); }
};

TEST_P(LargeViewTest, TheBarHoldsTheWholeDocumentAndTheWindowShowsWhatTheControlHolds) {
    auto& v = MakeLarge(GetParam());
    const TScrollInfo si = Bar();
    EXPECT_EQ(si.Min, 0);
    EXPECT_GT(si.Max, 0);
    EXPECT_LE(si.Page, si.Max);
    EXPECT_GE(si.Page, 1);
    EXPECT_EQ(si.Pos, 0);
    // The thumb's share of the bar is the page's share of the document, near enough.
    EXPECT_NEAR(double(si.Page) / si.Max, double(TVeldanProbe::Scroll(v).Vert.Page) / double(v.DataSize()), 2.0 / si.Max);
    const auto& shown = Win->Bar(TScrollBarKind::Vert);
    EXPECT_TRUE(shown.Shown);
    EXPECT_EQ(shown.Info.Max, si.Max);
    EXPECT_EQ(shown.Info.Page, si.Page);
    EXPECT_EQ(shown.Info.Pos, si.Pos);
    if (GetParam() <= INT32_MAX) {
        EXPECT_EQ(si.Max, GetParam());  // as it always was
    }
}

TEST_P(LargeViewTest, TheThumbReachesBothEndsAndLandsOnRowsBetween) {
    auto& v = MakeLarge(GetParam());
    const TScrollInfo si = Bar();
    const int32_t last = BarLast(si);

    v.HandleVScroll(sbThumbTrack, last);
    EXPECT_EQ(v.GetTopOffset(), LastTop());
    ExpectThumbOnRowOf(last);
    v.GotoEnd();
    EXPECT_EQ(v.GetTopOffset(), LastTop()) << "the thumb's end is the document's end";

    // Between the ends: row starts, in the order of the thumb, in proportion to it.
    const struct { int32_t num, den; } at[] = {{1, 1000}, {1, 4}, {1, 2}, {3, 4}, {999, 1000}};
    int64_t previous = 0;
    for (const auto& a : at) {
        const int32_t pos = int32_t(int64_t(last) * a.num / a.den);
        v.HandleVScroll(sbThumbTrack, pos);
        const int64_t top = v.GetTopOffset();
        EXPECT_EQ(top % kRow, 0) << pos;
        EXPECT_GT(top, previous) << pos;
        EXPECT_NEAR(double(top) / double(LastTop()), double(pos) / last, 1e-6) << pos;
        ExpectThumbOnRowOf(pos);
        previous = top;
    }

    v.HandleVScroll(sbThumbTrack, 0);
    EXPECT_EQ(v.GetTopOffset(), 0);
    v.HandleVScroll(sbThumbTrack, INT32_MAX);  // a position past the bar's end
    EXPECT_EQ(v.GetTopOffset(), LastTop());
}

TEST_P(LargeViewTest, LineAndPageStepsAreExactAnywhere) {
    auto& v = MakeLarge(GetParam());
    const int64_t page = TVeldanProbe::Scroll(v).Vert.Page;
    ASSERT_EQ(page, kRow * 23);
    for (int64_t top : {int64_t(0), v.AlignToLine(v.DataSize() / 2 + 5), LastTop() - 2 * page}) {
        SCOPED_TRACE(top);
        const struct { int code; int64_t by; } steps[] = {
            {sbLineDown, kRow}, {sbLineUp, -kRow}, {sbPageDown, page}, {sbPageUp, -page}};
        for (const auto& s : steps) {
            v.SetTopOffset(top + (s.by < 0 ? -s.by : 0));
            const int64_t from = v.GetTopOffset();
            v.HandleVScroll(s.code, 0);
            EXPECT_EQ(v.GetTopOffset(), from + s.by) << s.code;
        }
    }
    // At the last top a line further stays there.
    v.SetTopOffset(LastTop());
    v.HandleVScroll(sbLineDown, 0);
    EXPECT_EQ(v.GetTopOffset(), LastTop());
}

// The caret stays in view wherever it goes, and the thumb, taken and let go where the view put
// it, keeps the caret's row.
TEST_P(LargeViewTest, TheCaretsRowIsNeverLost) {
    auto& v = MakeLarge(GetParam());
    const int64_t size = v.DataSize();
    const int64_t rows = kRow * 24;
    for (int64_t x : {int64_t(5), int64_t(INT32_MAX) - 3, size / 2 + 7, size / 3 * 2 + 11, size - 5, size}) {
        SCOPED_TRACE(x);
        v.GotoAdr(x);
        EXPECT_EQ(v.GetCurrentAdr(), x);
        const int64_t top = v.GetTopOffset();
        EXPECT_EQ(top % kRow, 0);
        EXPECT_LE(top, x);
        EXPECT_LT(x, top + rows);

        const int32_t shown = Win->Bar(TScrollBarKind::Vert).Info.Pos;
        EXPECT_EQ(shown, Bar().Pos);
        v.HandleVScroll(sbThumbTrack, shown);
        EXPECT_EQ(v.GetTopOffset(), top);
        EXPECT_EQ(v.GetCurrentAdr(), x);
    }
    v.GotoEnd();
    ExpectThumbOnRowOf(BarLast(Bar()));
}

// A resize, a layout and the toggling of the row width keep the top where it was, beyond 32
// bits too.
TEST_P(LargeViewTest, ALayoutKeepsTheTopBeyondThirtyTwoBits) {
    auto& v = MakeLarge(GetParam());
    const int64_t top = v.AlignToLine(v.DataSize() - 100 * kRow);
    v.SetTopOffset(top);
    v.UpdateLayout();
    EXPECT_EQ(v.GetTopOffset(), top);
    Win->SetSize(600, 300);
    EXPECT_EQ(v.GetTopOffset(), top);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeViewTest,
                         ::testing::Values(int64_t(INT32_MAX), int64_t(INT32_MAX) + 1, 5 * GiB, 100 * GiB),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

}  // namespace
}  // namespace veldan::test
