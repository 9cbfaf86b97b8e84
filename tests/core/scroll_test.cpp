// The scroll states, bar hiding and the window frame's styles.
#include "Fixture.h"

namespace veldan::test {
namespace {

using ScrollTest = ControlTest;
using headless::TScrollBarState;

TEST_F(ScrollTest, WindowStylesFollowTheFrameProperties) {
    const struct { bool vert, horz, border, edge; uint32_t style, exStyle; } cases[] = {
        {true, true, false, false, wsVScroll | wsHScroll, 0},
        {false, false, false, false, 0, 0},
        {false, true, true, false, wsHScroll | wsBorder, 0},
        {true, false, false, true, wsVScroll, wsExClientEdge},
    };
    for (const auto& c : cases) {
        TVeldan v(Plat);
        v.SetVertScrollBar(c.vert);
        v.SetHorzScrollBar(c.horz);
        TVeldanProbe::Style(v).Border = c.border;
        TVeldanProbe::Style(v).ClientEdge = c.edge;
        TWindowParams p;
        p.Style = 0x40000000;  // whatever the platform starts with stays
        v.SetupWindowParams(p);
        EXPECT_EQ(p.Style, 0x40000000u | c.style);
        EXPECT_EQ(p.ExStyle, c.exStyle);
        EXPECT_EQ(p.ClassStyle & (csHRedraw | csVRedraw), 0u);  // no full repaint on resize
    }
}

TEST_F(ScrollTest, TheVerticalBarShowsOnceTheDocumentPassesOnePage) {
    auto& v = Make(367);  // within one page of 16 x 23 bytes
    EXPECT_FALSE(Win->Bar(TScrollBarKind::Vert).Shown);
    v.SetDataSize(367);  // one more byte
    EXPECT_TRUE(Win->Bar(TScrollBarKind::Vert).Shown);
    EXPECT_FALSE(TVeldanProbe::Scroll(v).Updating);
}

TEST_F(ScrollTest, AHiddenBarStaysHiddenWhileTheViewStillScrolls) {
    auto& v = Make(10000);
    ASSERT_TRUE(Win->Bar(TScrollBarKind::Vert).Shown);
    v.SetVertScrollBar(false);
    EXPECT_FALSE(Win->Bar(TScrollBarKind::Vert).Shown);  // at once
    v.SetDataSize(20000);
    v.UpdateLayout();
    EXPECT_FALSE(Win->Bar(TScrollBarKind::Vert).Shown);
    v.GotoAdr(5000);
    EXPECT_GT(v.GetTopOffset(), 0);  // the state keeps working
    EXPECT_FALSE(Win->Bar(TScrollBarKind::Vert).Shown);

    Win->SetSize(100, 400);  // narrower than the columns: the horizontal bar is needed
    ASSERT_TRUE(Win->Bar(TScrollBarKind::Horz).Shown);
    v.SetHorzScrollBar(false);
    EXPECT_FALSE(Win->Bar(TScrollBarKind::Horz).Shown);
    Win->SetSize(120, 400);
    EXPECT_FALSE(Win->Bar(TScrollBarKind::Horz).Shown);

    v.SetVertScrollBar(true);  // shown again by the next change of the state
    EXPECT_FALSE(Win->Bar(TScrollBarKind::Vert).Shown);
    v.SetDataSize(20001);
    EXPECT_TRUE(Win->Bar(TScrollBarKind::Vert).Shown);
}

TEST_F(ScrollTest, ADocumentGivenBeforeTheWindowHasItsRangeOnceTheWindowExists) {
    TVeldan v(Plat);
    ASSERT_TRUE(v.SetDataSize(4999));
    v.SetByteData(4999, 0x5A);
    Plat.LastWindow()->SetSize(600, 400);
    v.CreateHandle();
    TScrollInfo si;
    v.GetVertScrollInfo(si);
    EXPECT_EQ(si.Max, 5000);
    EXPECT_EQ(si.Page, 16 * 23);
    EXPECT_EQ(si.Pos, 0);
    v.GotoAdr(4999);
    EXPECT_EQ(v.GetCurrentAdr(), 4999);
    EXPECT_GT(v.GetTopOffset(), 0);
}

TEST_F(ScrollTest, ShrinkingBelowTheTopMovesItByTheScrollStateRule) {
    auto& v = Make(10000);
    v.SetTopOffset(8000);
    ASSERT_EQ(v.GetTopOffset(), 8000);
    v.SetDataSize(5099);  // maximum 5100, page 368: the position can be at most 4733
    EXPECT_EQ(v.GetTopOffset(), 4733);  // not realigned to a line start
}

TEST_F(ScrollTest, PositionsAreLimitedByTheScrollState) {
    auto& v = Make(1000);  // maximum 1000, page 368
    const struct { int32_t set, got; } vert[] = {{-5, 0}, {16, 16}, {633, 633}, {634, 633}, {INT32_MAX, 633}};
    for (const auto& c : vert) {
        v.SetTopOffset(c.set);
        EXPECT_EQ(v.GetTopOffset(), c.got) << c.set;
    }
    Win->SetSize(300, 400);  // horizontal maximum 476, page 300
    const struct { int32_t set, got; } horz[] = {{-1, 0}, {100, 100}, {177, 177}, {500, 177}};
    for (const auto& c : horz) {
        v.SetHorzScrollPos(c.set);
        EXPECT_EQ(v.GetHorzScrollPos(), c.got) << c.set;
    }
    TScrollInfo si;
    v.GetVertScrollInfo(si);
    EXPECT_EQ(si.Max, 1000);
    EXPECT_EQ(v.GetHorzScrollInfo().Max, 476);
}

// The control keeps the rule itself: a range-and-page change (the one every appended byte
// makes) gives the same state and bar whichever values it names, and the window shows exactly
// what the control holds.
TEST_F(ScrollTest, RangeAndPageChangesFollowTheOneRuleOnEveryPath) {
    auto& v = Make(0);
    const struct { int32_t max, page, posBefore; } cases[] = {
        {1000, 368, 700}, {1000, 368, 20}, {100, 368, 50}, {367, 368, 9}, {368, 368, 9},
        {0, 0, 5}, {0, 7, 0}, {INT32_MAX, 16, 40}, {INT32_MAX - 1, INT32_MAX, 3}, {5, 1, 99},
    };
    for (const auto& c : cases) {
        TScrollInfo got[2];
        bool shown[2];
        for (int path = 0; path < 2; ++path) {
            TScrollInfo start;
            start.Mask = sifAll;
            start.Max = INT32_MAX;
            start.Page = 1;
            start.Pos = c.posBefore;
            v.SetVertScrollInfo(start, false);
            TScrollInfo si;
            si.Mask = sifRange | sifPage | (path ? sifTrackPos : 0u);
            si.Max = c.max;
            si.Page = c.page;
            v.SetVertScrollInfo(si, true);
            v.GetVertScrollInfo(got[path]);
            shown[path] = Win->Bar(TScrollBarKind::Vert).Shown;
            EXPECT_EQ(Win->GetScrollInfo(TScrollBarKind::Vert), got[path]) << c.max << " " << c.page;
        }
        EXPECT_EQ(got[0], got[1]) << c.max << " " << c.page << " " << c.posBefore;
        EXPECT_EQ(shown[0], shown[1]) << c.max << " " << c.page;
    }
}

// A bar that appears or disappears resizes the client area while its state is being set:
// the layout must not run then, and the horizontal page still follows the new width.
class ResizeProbe : public TVeldan {
public:
    using TVeldan::TVeldan;
    void HandleResize() override {
        During.push_back(Scroll().Updating);
        TVeldan::HandleResize();
    }
    std::vector<bool> During;
};

TEST_F(ScrollTest, TheResizeFromABarArrivesWhileTheStateIsBeingSet) {
    ResizeProbe v(Plat);
    auto* w = Plat.LastWindow();
    w->ScrollBarSize = 17;
    w->SetSize(400, 400);  // narrower than the 476 pixels of the columns
    v.CreateHandle();
    v.During.clear();
    v.SetDataSize(10000);  // the vertical bar appears
    ASSERT_EQ(v.During, (std::vector<bool>{true}));
    EXPECT_FALSE(TVeldanProbe::Scroll(v).Updating);
    EXPECT_EQ(v.GetHorzScrollInfo().Page, 400 - 17);

    v.During.clear();
    v.SetVertScrollBar(false);  // hidden by the property: an ordinary resize, laid out
    ASSERT_FALSE(v.During.empty());
    EXPECT_FALSE(v.During.front());
    EXPECT_FALSE(w->Bar(TScrollBarKind::Vert).Shown);
    EXPECT_EQ(TVeldanProbe::Grid(v).VisibleLines, (w->ClientHeight() - 2) / 16);
    EXPECT_EQ(v.GetHorzScrollInfo().Page, 400);
}

}  // namespace
}  // namespace veldan::test

namespace veldan::test {
namespace {

// Held for one entry, the range that follows every size change reaches the window once, and
// leaves it exactly as the changes handed over one by one do: state, bar and the horizontal
// page that follows a bar coming or going.
TEST_F(ScrollTest, HeldPushesLeaveTheWindowAsImmediateOnes) {
    const struct { const char* name; std::vector<int32_t> sizes; } cases[] = {
        {"grows past a page", {10, 500, 5000}},
        {"grows, then shrinks to fit", {5000, 9000, 100}},
        {"shrinks below the top", {20000, 3000}},
        {"to empty", {4000, 0}},
    };
    for (const auto& c : cases) {
        TScrollInfo vert[2], horz[2];
        bool shown[2];
        for (int held = 0; held < 2; ++held) {
            TVeldan v(Plat);
            Win = Plat.LastWindow();
            Win->ScrollBarSize = 17;
            Win->SetSize(400, 300);
            v.CreateHandle();
            ASSERT_TRUE(v.SetDataSize(999));
            v.SetTopOffset(600);
            v.SetHorzScrollPos(50);
            v.HoldViewPushes(held == 1);
            const int sets = Win->Bar(TScrollBarKind::Vert).SetCount;
            for (int32_t n : c.sizes) ASSERT_TRUE(v.SetDataSize(n - 1));
            if (held) {
                EXPECT_EQ(Win->Bar(TScrollBarKind::Vert).SetCount, sets) << c.name;  // nothing yet
                TScrollInfo now;
                v.GetVertScrollInfo(now);
                EXPECT_EQ(now.Max, c.sizes.back()) << c.name;  // the control knows at once
            }
            v.HoldViewPushes(false);
            v.GetVertScrollInfo(vert[held]);
            horz[held] = v.GetHorzScrollInfo();
            shown[held] = Win->Bar(TScrollBarKind::Vert).Shown;
            EXPECT_EQ(Win->GetScrollInfo(TScrollBarKind::Vert), vert[held]) << c.name;
            EXPECT_EQ(Win->GetScrollInfo(TScrollBarKind::Horz), horz[held]) << c.name;
        }
        EXPECT_EQ(vert[0], vert[1]) << c.name;
        EXPECT_EQ(horz[0], horz[1]) << c.name;
        EXPECT_EQ(shown[0], shown[1]) << c.name;
    }
}

// Whatever can see the window sees it up to date: a read of the client size hands the waiting
// range over first.
TEST_F(ScrollTest, AClientSizeReadHandsTheHeldRangeOver) {
    TVeldan v(Plat);
    Win = Plat.LastWindow();
    Win->ScrollBarSize = 17;
    Win->SetSize(400, 300);
    v.CreateHandle();
    ASSERT_TRUE(v.SetDataSize(9));
    v.HoldViewPushes(true);
    ASSERT_TRUE(v.SetDataSize(9999));
    EXPECT_FALSE(Win->Bar(TScrollBarKind::Vert).Shown);
    EXPECT_EQ(v.ClientWidth(), 400 - 17);
    EXPECT_TRUE(Win->Bar(TScrollBarKind::Vert).Shown);
    v.HoldViewPushes(false);
}

}  // namespace
}  // namespace veldan::test

namespace veldan::test {
namespace {

// Byte by byte at the end, as typing and pasting append, with whatever else one entry may do
// in between: after every step the vertical state reads as the immediate pushes leave it, and
// the window ends up the same.
TEST_F(ScrollTest, HeldAppendsKeepTheStateOfImmediateOnes) {
    enum TStep { Append, Cut, Bpl, Top, Resize, Recreate, Lines };
    struct TDo { TStep step; int32_t arg; };
    const struct { const char* name; std::vector<TDo> steps; } cases[] = {
        {"from empty past a page", {{Append, 2000}}},
        {"scrolled to the end, then more", {{Append, 2000}, {Top, 1900}, {Append, 500}}},
        {"cut below the top, then more", {{Append, 3000}, {Top, 2500}, {Append, 10}, {Cut, 2010}, {Append, 100}}},
        {"across a change of row width", {{Append, 1000}, {Bpl, 8}, {Append, 1000}, {Bpl, 32}, {Append, 9}}},
        {"across a resize", {{Append, 800}, {Resize, 150}, {Append, 800}, {Resize, 10}, {Append, 50}}},
        {"across a new window", {{Append, 500}, {Recreate, 0}, {Append, 500}}},
        // The page's inputs changed with no layout in between: no whole row, then a few.
        {"rows change unseen", {{Append, 500}, {Lines, 3}, {Append, 500}, {Lines, 0}, {Append, 20}, {Lines, 24}, {Append, 5}}},
    };
    for (const auto& c : cases) {
        std::vector<TScrollInfo> seen[2];
        std::vector<int64_t> tops[2];
        TScrollInfo bar[2];
        bool shown[2];
        for (int held = 0; held < 2; ++held) {
            auto& v = Make(0, 600, 400);
            v.HoldViewPushes(held == 1);
            for (const TDo& d : c.steps) {
                switch (d.step) {
                case Append:
                    for (int32_t i = 0; i < d.arg; ++i) {
                        ASSERT_TRUE(v.OpenGap(v.DataSize())) << c.name;
                        v.SetByteData(v.DataSize() - 1, uint8_t(i));
                    }
                    break;
                case Cut: ASSERT_TRUE(v.DeleteRange(v.DataSize() - d.arg, v.DataSize() - 1)) << c.name; break;
                case Bpl: v.SetBytesPerLine(uint8_t(d.arg)); break;
                case Top: v.SetTopOffset(d.arg); break;
                case Resize: Win->SetSize(600, d.arg); break;
                case Recreate: v.SetBorder(true); break;
                case Lines: TVeldanProbe::Grid(v).VisibleLines = d.arg; break;
                }
                TScrollInfo now;
                v.GetVertScrollInfo(now);
                seen[held].push_back(now);
                tops[held].push_back(v.GetTopOffset());
            }
            v.HoldViewPushes(false);
            bar[held] = Win->GetScrollInfo(TScrollBarKind::Vert);
            shown[held] = Win->Bar(TScrollBarKind::Vert).Shown;
        }
        EXPECT_EQ(seen[0], seen[1]) << c.name;
        EXPECT_EQ(tops[0], tops[1]) << c.name;
        EXPECT_EQ(bar[0], bar[1]) << c.name;
        EXPECT_EQ(shown[0], shown[1]) << c.name;
    }
}

}  // namespace
}  // namespace veldan::test
