// The control's scroll states against the real ones: what the window shows is what the control
// holds, the control's rule is the system's, and the headless bar comes and goes with the real.
#include "Host.h"
#include "control/Veldan.h"
#include "platform/headless/Headless.h"

namespace veldan::test {
namespace {

class TNullHandler : public IWindowHandler {
public:
    void HandlePaint() override {}
    void HandleResize() override { ++Resizes; }
    void HandleFocusGained() override {}
    void HandleFocusLost() override {}
    void HandleKeyDown(TKey, TShiftState) override {}
    void HandleKeyPress(char) override {}
    uint32_t HandleDialogCode(uint32_t d) override { return d; }
    void HandleMouseDown(TMouseButton, TShiftState, int, int) override {}
    void HandleMouseMove(TShiftState, int, int) override {}
    void HandleMouseUp(TMouseButton, TShiftState, int, int) override {}
    void HandleMouseWheel(int, TShiftState) override {}
    void HandleHScroll(int, int32_t) override {}
    void HandleVScroll(int, int32_t) override {}
    void HandleChildActivate() override {}
    void HandleContextMenu(int, int, bool) override {}
    int Resizes = 0;
};

struct TStep {
    unsigned Mask;
    int32_t Min, Max, Page, Pos;
};

struct TSequence {
    const char* Name;
    std::vector<TStep> Steps;
    // A page or range the system leaves to its version (a negative page, a range wider than
    // 2^31): the control's own answer is the same everywhere, so no system answer to match.
    bool OursAlone = false;
};

TScrollInfo Info(const TStep& s) {
    TScrollInfo i;
    i.Mask = s.Mask;
    i.Min = s.Min;
    i.Max = s.Max;
    i.Page = s.Page;
    i.Pos = s.Pos;
    return i;
}

// What a scroll state shows after each step: its values and whether its bar takes room.
std::string Describe(const TScrollInfo& s, bool barShown) {
    return "min " + std::to_string(s.Min) + " max " + std::to_string(s.Max) + " page " + std::to_string(s.Page) +
           " pos " + std::to_string(s.Pos) + " bar " + (barShown ? "shown" : "hidden");
}

const std::vector<TSequence>& Sequences() {
    static const std::vector<TSequence> seqs = {
        {"reset then a document larger than the page",
         {{sifAll, 0, 0, 0, 0}, {sifRange, 0, 1000, 0, 0}, {sifPage, 0, 0, 368, 0}, {sifPos, 0, 0, 0, 400}}},
        {"position past the end is pulled back by the page",
         {{sifRange | sifPage, 0, 1000, 300, 0}, {sifPos, 0, 0, 0, 5000}, {sifPos, 0, 0, 0, -7}}},
        {"page larger than the range becomes the range",
         {{sifRange, 0, 99, 0, 0}, {sifPage, 0, 0, 500, 0}, {sifPos, 0, 0, 0, 50}}},
        {"negative page counts as larger than the range",
         {{sifRange, 0, 320, 0, 0}, {sifPage, 0, 0, -16, 0}, {sifPos, 0, 0, 0, 16}}, true},
        {"shrinking the range moves the position",
         {{sifAll, 0, 1000, 100, 800}, {sifRange, 0, 200, 0, 0}, {sifRange, 0, 0, 0, 0}}},
        {"page equal to the range hides the bar",
         {{sifAll, 0, 99, 100, 0}, {sifPage, 0, 0, 99, 0}, {sifPage, 0, 0, 100, 0}}},
        {"page changes alone after the range",
         {{sifRange, 0, 476, 0, 0}, {sifPage, 0, 0, 300, 0}, {sifPage, 0, 0, 600, 0}, {sifPage, 0, 0, 200, 0}}},
        {"a range that does not start at zero",
         {{sifAll, 10, 20, 5, 0}, {sifPos, 0, 0, 0, 100}, {sifPage, 0, 0, 0, 0}, {sifPos, 0, 0, 0, 100}}},
        {"an empty range (maximum below minimum)", {{sifAll, 5, 2, 3, 4}, {sifPos, 0, 0, 0, 1}}},
        {"an empty range after a valid one",
         {{sifAll, 0, 100, 10, 50}, {sifRange, 7, 3, 0, 0}, {sifPos, 0, 0, 0, 20}, {sifAll, 0, 100, 10, 50},
          {sifAll, 9, 8, 4, 9}}},
        {"a range wider than the signed 32 bits", {{sifAll, -10, 0x7FFFFFFF, 10, 5}, {sifPos, 0, 0, 0, 30}}, true},
        {"a negative minimum", {{sifAll, -50, 50, 10, -60}, {sifPos, 0, 0, 0, 45}}},
        {"large offsets", {{sifAll, 0, 0x7FFFFFF0, 4096, 0}, {sifPos, 0, 0, 0, 0x7FFFFFFF}}},
    };
    return seqs;
}

// A control whose scroll states change only by the steps: no layout follows a bar that comes
// or goes.
class TStillControl : public TVeldan {
public:
    using TVeldan::TVeldan;
    void HandleResize() override {}
};

TScrollInfo Held(TVeldan& c, TScrollBarKind bar) {
    TScrollInfo s;
    if (bar == TScrollBarKind::Vert)
        c.GetVertScrollInfo(s);
    else
        s = c.GetHorzScrollInfo();
    return s;
}

void Set(TVeldan& c, TScrollBarKind bar, const TScrollInfo& info) {
    if (bar == TScrollBarKind::Vert)
        c.SetVertScrollInfo(info, true);
    else
        c.SetHorzScrollInfo(info, true);
}

TEST(ScrollConformance, TheWindowShowsWhatTheControlHoldsByTheSystemsRule) {
    THostWindow host(400, 300);
    win32::TWin32Platform plat(host.Wnd);
    const int barSize = GetSystemMetrics(SM_CXVSCROLL);
    for (auto bar : {TScrollBarKind::Vert, TScrollBarKind::Horz}) {
        const char* side = bar == TScrollBarKind::Vert ? "vertical: " : "horizontal: ";
        for (const TSequence& seq : Sequences()) {
            // The control on the real window, its twin on the headless one, and a bare real
            // window handed the raw values, which applies the system's own rule.
            TStillControl real(plat);
            static_cast<win32::TWin32Window&>(real.Window()).SetBounds(0, 0, 300, 200);
            real.CreateHandle();
            ASSERT_TRUE(real.Window().HasHandle());
            headless::THeadlessPlatform hp;
            TStillControl fake(hp);
            headless::THeadlessWindow& fakeWin = *hp.LastWindow();
            fakeWin.ScrollBarSize = barSize;
            fakeWin.SetSize(300, 200);
            fake.CreateHandle();
            TNullHandler sysH;
            auto sys = plat.NewWindow(sysH);
            static_cast<win32::TWin32Window&>(*sys).SetBounds(0, 0, 300, 200);
            ASSERT_TRUE(sys->Create(TWindowParams{wsVScroll | wsHScroll, 0, 0}));
            TScrollInfo start = Held(real, bar);
            start.Mask = sifRange | sifPage | sifPos;
            sys->SetScrollInfo(bar, start, true);

            for (size_t i = 0; i < seq.Steps.size(); ++i) {
                Set(real, bar, Info(seq.Steps[i]));
                Set(fake, bar, Info(seq.Steps[i]));
                sys->SetScrollInfo(bar, Info(seq.Steps[i]), true);
                const TScrollInfo held = Held(real, bar), shown = real.Window().GetScrollInfo(bar),
                                  own = sys->GetScrollInfo(bar);
                // A shown bar takes room from the client area; that is how the screen tells.
                bool realShown = bar == TScrollBarKind::Vert ? real.Window().ClientWidth() < 300
                                                             : real.Window().ClientHeight() < 200;
                EXPECT_EQ(Describe(shown, realShown), Describe(held, realShown)) << side << seq.Name << ", step " << i;
                EXPECT_EQ(shown.TrackPos, held.TrackPos) << side << seq.Name << ", step " << i;
                if (!seq.OursAlone)
                    EXPECT_EQ(Describe(held, true), Describe(own, true)) << side << seq.Name << ", step " << i;
                EXPECT_EQ(Held(fake, bar), held) << side << seq.Name << ", step " << i;
                EXPECT_EQ(fakeWin.Bar(bar).Shown, realShown) << side << seq.Name << ", step " << i;
            }
        }
    }
}

}  // namespace
}  // namespace veldan::test
