// Long operations: the steps of a search and a replace, their reports, cancelling them from a
// handler or from the keyboard, and host code that calls in while one runs.
#include <string>
#include <vector>

#include "Fixture.h"

namespace veldan::test {
namespace {

// Everything a stopped operation must leave as it found it.
struct TState {
    std::vector<uint8_t> Bytes;
    bool CanUndo = false, CanRedo = false, Modified = false, Selected = false;
    int64_t Caret = 0, SelStart = 0, SelEnd = 0;
    size_t Messages = 0;
    bool operator==(const TState&) const = default;
};

class OperationTest : public ControlTest {
protected:
    // A document of n bytes (i & 0xFF at i) that the operations step through in 2 KiB steps,
    // with a report at every step.
    TVeldan& MakeStepped(int32_t n) {
        TVeldan& v = Make();
        Fill(v, n);
        TVeldanProbe::Runner(v).StepBytes = 2048;
        Plat.ClockStep = TVeldan::kProgressInterval;
        return v;
    }

    // The bytes in one piece, with no history.
    static void Fill(TVeldan& v, int32_t n) {
        std::vector<uint8_t> data(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) data[size_t(i)] = uint8_t(i & 0xFF);
        v.Document().Replace(0, 0, data.data(), n);
        v.DocumentReplaced();
    }

    TState State() const {
        TState s;
        s.Bytes.resize(size_t(Ctl->DataSize()));
        Ctl->Document().Read(0, s.Bytes.data(), s.Bytes.size());
        s.CanUndo = Ctl->Document().CanUndo();
        s.CanRedo = Ctl->Document().CanRedo();
        s.Modified = Ctl->Modified();
        s.Selected = TVeldanProbe::Caret(*Ctl).Selected;
        s.Caret = Ctl->GetCurrentAdr();
        s.SelStart = TVeldanProbe::Caret(*Ctl).SelStart;
        s.SelEnd = TVeldanProbe::Caret(*Ctl).SelEnd;
        s.Messages = Plat.Messages.size();
        return s;
    }

    // Records every report; cancels at the first that reaches percent of the total (never when
    // percent is over 100).
    void CancelAt(int percent) {
        Ctl->OnProgress = [this, percent](TOperation op, int64_t done, int64_t total, bool& cancel) {
            Reports.push_back({op, done, total, Ctl->Busy()});
            if (Ctl->Busy() && done * 100 >= int64_t(percent) * total) cancel = true;
        };
    }

    struct TReport {
        TOperation Op;
        int64_t Done, Total;
        bool Busy;
    };
    std::vector<TReport> Reports;
};

// Bytes that never follow each other in the document: a search for them reads all of it.
const std::string kAbsent = "\x01\x03";

TEST_F(OperationTest, SearchesReportTheirStepsAndEndWithAClosingReport) {
    const struct {
        const char* what;
        bool forward;
        int64_t caret;
    } cases[] = {{"forward from the start", true, 0}, {"backward from the end", false, 400000 - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TVeldan& v = MakeStepped(400000);
        v.GotoAdr(c.caret);
        Reports.clear();
        Plat.Messages.clear();
        CancelAt(101);
        EXPECT_FALSE(v.SearchStr(kAbsent, true, c.forward));
        ASSERT_GT(Reports.size(), 50u);
        int64_t last = -1;
        for (size_t i = 0; i + 1 < Reports.size(); ++i) {
            EXPECT_EQ(Reports[i].Op, TOperation::Search);
            EXPECT_TRUE(Reports[i].Busy);
            EXPECT_GT(Reports[i].Done, last);
            EXPECT_LT(Reports[i].Done, Reports[i].Total);
            last = Reports[i].Done;
        }
        // The closing report: done is total, and the operation is over.
        EXPECT_EQ(Reports.back().Done, Reports.back().Total);
        EXPECT_FALSE(Reports.back().Busy);
        EXPECT_FALSE(v.Busy());
        EXPECT_FALSE(v.LastOperationCancelled());
        EXPECT_EQ(Plat.Messages.size(), 1u);  // a search that ran to the end and found nothing says so
    }
}

TEST_F(OperationTest, WorkFasterThanTheIntervalReportsNothing) {
    TVeldan& v = Make();
    Fill(v, 400000);
    TVeldanProbe::Runner(v).StepBytes = 4096;
    CancelAt(0);
    EXPECT_TRUE(v.SearchStr(std::string("\x10\x11", 2), true, true));
    EXPECT_TRUE(Reports.empty());
    EXPECT_EQ(Plat.Pumps, 0);
}

TEST_F(OperationTest, ACancelledSearchOrReplaceLeavesEverythingAsItWas) {
    enum class TWay { Handler, Esc, CancelOperation };
    const struct {
        const char* what;
        int percent;
        TWay way;
    } cases[] = {
        {"handler at 10%", 10, TWay::Handler},   {"handler at 50%", 50, TWay::Handler},
        {"handler at 99%", 99, TWay::Handler},   {"Esc at 10%", 10, TWay::Esc},
        {"Esc at 50%", 50, TWay::Esc},           {"Esc at 99%", 99, TWay::Esc},
        {"CancelOperation at 50%", 50, TWay::CancelOperation},
    };
    const struct {
        const char* what;
        TOperation op;
        bool forward;
    } ops[] = {{"search forward", TOperation::Search, true},
               {"search backward", TOperation::Search, false},
               {"replace forward", TOperation::Replace, true},
               {"SearchFrom", TOperation::Search, true}};
    for (const auto& o : ops) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(o.what) + ", " + c.what);
            TVeldan& v = MakeStepped(400000);
            // Something to undo, a selection and a caret that a stopped search must keep; the
            // pattern stands only at the far end, so the search reaches it after the cancel.
            v.SetSelection(true, 100, 200);
            const int64_t far = o.forward ? 399998 : 0;
            v.Document().Replace(far, 2, reinterpret_cast<const uint8_t*>("\xAB\xCD"), 2);
            v.GotoAdr(o.forward ? 0 : 399999);
            const TState before = State();
            const int beeps = Plat.Beeps;
            Reports.clear();
            int64_t lastDone = -1, lastTotal = 0;
            Ctl->OnProgress = [&](TOperation op, int64_t done, int64_t total, bool& cancel) {
                Reports.push_back({op, done, total, v.Busy()});
                if (!v.Busy()) return;
                lastDone = done;
                lastTotal = total;
                const bool due = done * 100 >= int64_t(c.percent) * total;
                if (due && c.way == TWay::Handler) cancel = true;
                if (due && c.way == TWay::CancelOperation) v.CancelOperation();
            };
            Plat.OnPump = [&] { return c.way == TWay::Esc && lastTotal > 0 && lastDone * 100 >= int64_t(c.percent) * lastTotal; };

            bool result = true;
            if (std::string(o.what) == "SearchFrom") {
                result = v.FindFrom("\xAB\xCD", true, true, 0) >= 0;
            } else if (o.op == TOperation::Replace) {
                result = v.ReplaceStr("\xAB\xCD", true, o.forward, "xyz");
            } else {
                result = v.SearchStr("\xAB\xCD", true, o.forward);
            }
            EXPECT_FALSE(result);
            EXPECT_TRUE(v.LastOperationCancelled());
            EXPECT_FALSE(v.Busy());
            EXPECT_TRUE(State() == before);  // no box, nothing moved, nothing replaced
            EXPECT_EQ(Plat.Beeps, beeps);
            ASSERT_FALSE(Reports.empty());
            EXPECT_EQ(Reports.front().Op, o.op);
            EXPECT_FALSE(Reports.back().Busy);  // the closing report
            EXPECT_LT(Reports.back().Done, Reports.back().Total);

            // Nothing stays cancelled: the same call again finds it.
            Ctl->OnProgress = nullptr;
            Plat.OnPump = nullptr;
            if (std::string(o.what) == "SearchFrom") {
                EXPECT_EQ(v.FindFrom("\xAB\xCD", true, true, 0), far);
            } else if (o.op == TOperation::Replace) {
                EXPECT_TRUE(v.ReplaceStr("\xAB\xCD", true, o.forward, "xyz"));
                EXPECT_EQ(v.GetByteData(far + 2), uint8_t('z'));
            } else {
                EXPECT_TRUE(v.SearchStr("\xAB\xCD", true, o.forward));
                EXPECT_EQ(TVeldanProbe::Caret(v).SelStart, far);
            }
            EXPECT_FALSE(v.LastOperationCancelled());
        }
    }
}

TEST_F(OperationTest, HostCodeBetweenStepsReadsButCannotChangeTheDocument) {
    TVeldan& v = MakeStepped(400000);
    v.Document().Replace(5, 1, reinterpret_cast<const uint8_t*>("\x77"), 1);
    v.Document().Replace(399000, 2, reinterpret_cast<const uint8_t*>("\xAB\xCD"), 2);
    const TState before = State();
    struct TTry {
        const char* what;
        std::function<bool()> call;
    };
    std::vector<std::string> accepted;
    const std::vector<TTry> tries = {
        {"SetByteData", [&] { v.SetByteData(0, 0x55); return v.GetByteData(0) == 0x55; }},
        {"SetDataSize", [&] { return bool(v.SetDataSize(10)); }},
        {"MoveCells", [&] { return bool(v.MoveCells(0, 9, 20)); }},
        {"DeleteRange", [&] { return bool(v.DeleteRange(0, 9)); }},
        {"Undo", [&] { v.Undo(); return v.GetByteData(399000) != 0xAB; }},
        {"NewFile", [&] { return bool(v.NewFile("other.bin", 10)); }},
        {"SaveFile", [&] { return bool(v.SaveFile("saved.bin")); }},
        {"nested SearchStr", [&] { return v.SearchStr("\xAB\xCD", true, true); }},
        {"FindFrom", [&] { return v.FindFrom("\xAB\xCD", true, true, 0) >= 0; }},
        {"ReplaceStr", [&] { return v.ReplaceStr("\xAB\xCD", true, true, "x"); }},
    };
    const uint64_t refusedBefore = v.BusyRefusals();
    bool readWorked = true;
    v.OnProgress = [&](TOperation, int64_t, int64_t, bool&) {
        if (!v.Busy()) return;
        readWorked = readWorked && v.GetByteData(5) == 0x77 && v.DataSize() == 400000;
        for (const auto& t : tries)
            if (t.call()) accepted.push_back(t.what);
    };
    EXPECT_TRUE(v.SearchStr("\xAB\xCD", true, true));
    EXPECT_EQ(TVeldanProbe::Caret(v).SelStart, 399000);
    EXPECT_TRUE(accepted.empty()) << accepted.front();
    EXPECT_TRUE(readWorked);
    EXPECT_GT(v.BusyRefusals(), refusedBefore);
    v.OnProgress = nullptr;
    TState after = State();
    after.Selected = before.Selected, after.SelStart = before.SelStart, after.SelEnd = before.SelEnd;
    after.Caret = before.Caret;
    EXPECT_TRUE(after == before);
    EXPECT_FALSE(Plat.Files().OpenRead("saved.bin"));
    // Once it has ended, the same calls work again.
    v.SetByteData(0, 0x55);
    EXPECT_EQ(v.GetByteData(0), 0x55);
}

TEST_F(OperationTest, AHandlerThatDestroysTheWindowStopsTheWork) {
    TVeldan& v = MakeStepped(400000);
    v.OnProgress = [&](TOperation, int64_t, int64_t, bool&) {
        if (v.Busy() && v.Window().HasHandle()) v.Window().Destroy();
    };
    EXPECT_FALSE(v.SearchStr(kAbsent, true, true));
    EXPECT_TRUE(v.LastOperationCancelled());
    EXPECT_TRUE(Plat.Messages.empty());
}

TEST_F(OperationTest, TheClosingReportComesOnceTheOperationHasEnded) {
    TVeldan& v = MakeStepped(400000);
    int closing = 0;
    v.OnProgress = [&](TOperation, int64_t, int64_t, bool&) {
        if (v.Busy()) return;
        // The closing report comes after the end: the host may change the document there.
        ++closing;
        EXPECT_TRUE(v.NewFile("fresh.bin", 3));
    };
    EXPECT_FALSE(v.SearchStr(kAbsent, true, true));
    EXPECT_EQ(closing, 1);
    EXPECT_EQ(v.DataSize(), 3);
}

}  // namespace
}  // namespace veldan::test
