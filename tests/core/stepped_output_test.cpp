// Printing, the text dump and the copy formats run in steps: a cancel at any point leaves the
// document, the selection, the history, the clipboard and the printer as they were; running to
// the end gives exactly what one run without steps gives, whatever the host does between steps.
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "Fixture.h"
#include "control/copyformat.h"

namespace veldan::test {
namespace {

using copyformat::TFormat;
using copyformat::TResult;

constexpr int32_t kSize = 4096;
constexpr int64_t kStep = 32;  // bytes a step: 128 steps over the document
// 300 of top margin and two printed lines of 64: a page of 32 bytes, 128 pages in all.
constexpr int kTwoLinePage = 300 + 2 * 64;
const std::string kBefore = "on the clipboard before";

// What none of the operations may change.
struct TState {
    std::vector<uint8_t> Bytes;
    int64_t Size = 0;
    uint64_t Edits = 0;
    bool Modified = false, CanUndo = false, CanRedo = false;
    int32_t HistoryCount = 0, HistoryCurrent = 0, HistoryTop = 0;
    int64_t Caret = 0;
    bool Selected = false;
    int64_t SelStart = 0, SelEnd = 0;
    bool operator==(const TState&) const = default;
};

using TClipboardData = std::map<uint32_t, std::vector<uint8_t>>;

struct TReport {
    TOperation Op;
    int64_t Done, Total;
    bool Busy;
};

// One of the operations, run as a host would, giving what it made as text: the printed cells,
// the clipboard's text, the formatted text ("<cancelled>", "<refused>" or "<failed>" instead
// when it gave none).
struct TOutputOp {
    const char* What;
    TOperation Op;
    int32_t CodePage;
    std::function<std::string(TVeldan&)> Run;
};

std::string ClipboardText() {
    auto& clip = headless::ProcessClipboard();
    if (auto raw = clip.GetBlock(cfUnicodeText)) return std::string(raw->begin(), raw->end());
    return clip.Text().value_or("<none>");
}

std::string ResultText(TResult r, const std::string& text) {
    switch (r) {
        case TResult::Done: return text;
        case TResult::Cancelled: return "<cancelled>";
        case TResult::Refused: return "<refused>";
        default: return "<failed>";
    }
}

headless::THeadlessPlatform& PlatformOf(TVeldan& v) { return static_cast<headless::THeadlessPlatform&>(v.Platform()); }

// Every cell of every page of the last job, where it went.
std::string Printed(TVeldan& v) {
    auto& plat = PlatformOf(v);
    std::string out;
    for (const auto& page : plat.RecordingPrinter().Pages) {
        out += "--page\n";
        for (const auto& o : page.Outputs)
            out += std::to_string(o.Rect.Left) + "," + std::to_string(o.Rect.Top) + " " + o.Text + "\n";
    }
    return out;
}

std::string Print(TVeldan& v) {
    PlatformOf(v).PrintAnswers = {TPrintRange::Selection};
    v.PrintFile();
    return Printed(v);
}

// The menu has nobody to hand a failure to, and beeps for one: never for a cancel.
std::string PrintFromMenu(TVeldan& v) {
    PlatformOf(v).PrintAnswers = {TPrintRange::Selection};
    v.MenuItem(miPrint).OnClick();
    return Printed(v);
}

std::string Dump(TVeldan& v) {
    v.CopyToText();
    return ClipboardText();
}

std::function<std::string(TVeldan&)> Format(TFormat f) {
    return [f](TVeldan& v) {
        std::string text = "untouched";
        const TResult r = copyformat::SelectionText(v, f, text);
        return ResultText(r, text);
    };
}

std::function<std::string(TVeldan&)> CopyAs(TFormat f) {
    return [f](TVeldan& v) {
        const TResult r = copyformat::CopySelectionAs(v, f);
        return r == TResult::Done ? ClipboardText() : ResultText(r, "");
    };
}

const TOutputOp kOps[] = {
    {"print", TOperation::Print, 0, Print},
    {"print, a code page of the column's own", TOperation::Print, 65001, Print},
    {"print from the menu", TOperation::Print, 0, PrintFromMenu},
    {"CopyToText", TOperation::CopyToText, 0, Dump},
    {"CopyToText, UTF-8", TOperation::CopyToText, 65001, Dump},
    {"CopyToText, a single-byte page", TOperation::CopyToText, 1252, Dump},
    {"FormatSelection, C array", TOperation::Format, 0, Format(TFormat::CArray)},
    {"FormatSelection, Base64", TOperation::Format, 0, Format(TFormat::Base64)},
    {"FormatSelection, the dump", TOperation::Format, 0, Format(TFormat::TextDump)},
    {"CopyAs, hex spaced", TOperation::Format, 0, CopyAs(TFormat::HexSpaced)},
    {"CopyAs, the dump", TOperation::Format, 0, CopyAs(TFormat::TextDump)},
};

class SteppedOutputTest : public ControlTest {
protected:
    headless::THeadlessPrinter& Printer() { return Plat.RecordingPrinter(); }

    // A document of bytes that hold UTF-8 sequences across lines, a history to undo and to redo,
    // a selection that starts and ends inside lines, and a clipboard with something on it.
    void Start(const TOutputOp& op) {
        Make();
        std::vector<uint8_t> bytes(kSize);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 7 ? uint8_t(i * 13) : 0xE2;
        ASSERT_TRUE(Ctl->Document().Replace(0, 0, bytes.data(), kSize));
        const uint8_t b = 0x41;
        ASSERT_TRUE(Ctl->Document().Replace(5, 1, &b, 1));
        ASSERT_TRUE(Ctl->Document().Replace(6, 1, &b, 1));
        Ctl->Undo();
        ASSERT_TRUE(Ctl->SetCharCodePage(op.CodePage));
        Ctl->GotoAdr(100);
        Ctl->SetSelection(true, 3, kSize - 6);
        Printer().Height = kTwoLinePage;
        Plat.ClockStep = 0;
        Plat.OnPump = nullptr;
        headless::ProcessClipboard().PutText(kBefore);
        headless::ProcessClipboard().Data[headless::ProcessClipboard().RegisterFormat("CF_HexText")] = {1, 0, 0, 0, 9};
        Reports.clear();
        Ctl->OnProgress = [this](TOperation o, int64_t done, int64_t total, bool& cancel) {
            Reports.push_back({o, done, total, Ctl->Busy()});
            if (OnReport) OnReport(done, total, cancel);
        };
    }

    // Every step reports from now on.
    void Stepped() {
        TVeldanProbe::Runner(*Ctl).StepBytes = kStep;
        Plat.ClockStep = TVeldan::kProgressInterval;
    }

    TState State() const {
        TState s;
        s.Bytes = Bytes();
        s.Size = Ctl->DataSize();
        s.Edits = Ctl->Document().EditCount();
        s.Modified = Ctl->Modified();
        const auto& h = Ctl->Document().History();
        s.CanUndo = Ctl->Document().CanUndo();
        s.CanRedo = Ctl->Document().CanRedo();
        s.HistoryCount = h.FCount;
        s.HistoryCurrent = h.FCurrent;
        s.HistoryTop = h.FTop;
        s.Caret = Ctl->GetCurrentAdr();
        s.Selected = TVeldanProbe::Caret(*Ctl).Selected;
        s.SelStart = TVeldanProbe::Caret(*Ctl).SelStart;
        s.SelEnd = TVeldanProbe::Caret(*Ctl).SelEnd;
        return s;
    }

    static TClipboardData Clipboard() {
        TClipboardData d;
        for (const auto& [format, bytes] : headless::ProcessClipboard().Data) d[format] = bytes;
        return d;
    }

    // The reports during the run rise within the total; the closing one comes with Busy false.
    void CheckReports(TOperation op, bool completed) const {
        ASSERT_GE(Reports.size(), 2u);
        const int64_t total = Reports.front().Total;
        int64_t last = 0;
        for (size_t i = 0; i < Reports.size(); ++i) {
            const auto& r = Reports[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(r.Op, op);
            EXPECT_EQ(r.Total, total);
            EXPECT_GE(r.Done, last);
            EXPECT_LE(r.Done, total);
            EXPECT_EQ(r.Busy, i + 1 < Reports.size());
            last = r.Done;
        }
        if (completed) EXPECT_EQ(Reports.back().Done, total);
        else EXPECT_LT(Reports.back().Done, total);
    }

    std::vector<TReport> Reports;
    std::function<void(int64_t done, int64_t total, bool& cancel)> OnReport;
};

TEST_F(SteppedOutputTest, CompletedInStepsGivesWhatOneRunGives) {
    for (const auto& op : kOps) {
        SCOPED_TRACE(op.What);
        Start(op);
        const std::string whole = op.Run(*Ctl);
        ASSERT_TRUE(Reports.empty()) << "a run within the interval reports nothing";
        ASSERT_GT(whole.size(), size_t(kSize)) << whole;

        Start(op);
        const TState before = State();
        Stepped();
        EXPECT_EQ(op.Run(*Ctl), whole);
        EXPECT_FALSE(Ctl->LastOperationCancelled());
        EXPECT_EQ(State(), before);
        EXPECT_FALSE(Plat.Busy);
        CheckReports(op.Op, true);
        EXPECT_GE(Reports.size(), size_t(kSize / kStep)) << "a step at least every 32 bytes";
    }
}

TEST_F(SteppedOutputTest, ACancelLeavesEverythingAsItWas) {
    for (const auto& op : kOps) {
        // The done of every report of a run to the end: a pump at the step that reaches a share.
        Start(op);
        Stepped();
        op.Run(*Ctl);
        std::vector<int64_t> dones;
        for (const auto& r : Reports) dones.push_back(r.Done);
        const int64_t total = Reports.front().Total;
        for (int percent : {10, 50, 99}) {
            for (bool fromPump : {false, true}) {
                SCOPED_TRACE(std::string(op.What) + ", at " + std::to_string(percent) + "%" +
                             (fromPump ? ", Esc" : ", the handler"));
                Start(op);
                Stepped();
                const TState before = State();
                const TClipboardData clipboard = Clipboard();
                const auto printer = std::make_tuple(Printer().Jobs, Printer().Aborted, Printer().Ended);
                const int beeps = Plat.Beeps;
                const auto reached = [&](int64_t done) { return done * 100 >= percent * total; };
                int pumps = 0;
                if (fromPump) {
                    size_t at = 0;
                    while (at < dones.size() && !reached(dones[at])) ++at;
                    ASSERT_LT(at + 1, dones.size()) << "the share is reached before the end";
                    Plat.OnPump = [&pumps, at] { return size_t(pumps++) == at; };
                } else {
                    OnReport = [&](int64_t done, int64_t, bool& cancel) { cancel = cancel || reached(done); };
                }
                std::string out;
                ASSERT_NO_THROW(out = op.Run(*Ctl));
                Plat.OnPump = nullptr;
                OnReport = nullptr;

                EXPECT_TRUE(Ctl->LastOperationCancelled());
                EXPECT_FALSE(Ctl->Busy());
                EXPECT_FALSE(Plat.Busy);
                EXPECT_EQ(State(), before);
                EXPECT_EQ(Clipboard(), clipboard);
                EXPECT_EQ(headless::ProcessClipboard().OpenLevel, 0);
                EXPECT_EQ(Plat.Beeps, beeps) << "a cancel is no failure";
                EXPECT_TRUE(Plat.Messages.empty());
                CheckReports(op.Op, false);
                EXPECT_GE(Reports[Reports.size() - 2].Done * 100, fromPump ? 0 : percent * total);
                if (op.Op == TOperation::Print) {
                    EXPECT_EQ(out, "") << "an aborted job prints nothing";
                    EXPECT_EQ(std::make_tuple(Printer().Jobs, Printer().Aborted, Printer().Ended),
                              std::make_tuple(std::get<0>(printer) + 1, std::get<1>(printer) + 1, std::get<2>(printer)));
                    EXPECT_FALSE(Printer().Printing);
                } else {
                    EXPECT_EQ(Printer().Jobs, std::get<0>(printer));
                    // CopyToText tells nothing but leaves the clipboard; the formats say Cancelled.
                    EXPECT_EQ(out, op.Op == TOperation::CopyToText ? kBefore : "<cancelled>");
                }
            }
        }
    }
}

// The host's code between steps may change the view, the selection and the code page, and try
// to change the bytes: the text is still that of the document and the view the operation began
// with. (The printout follows the view page by page, so printing is not among these.)
TEST_F(SteppedOutputTest, HostChangesBetweenStepsDoNotReachTheText) {
    for (const auto& op : kOps) {
        if (op.Op == TOperation::Print) continue;
        SCOPED_TRACE(op.What);
        Start(op);
        const std::string whole = op.Run(*Ctl);
        Start(op);
        Stepped();
        const uint64_t edits = Ctl->Document().EditCount();
        const uint64_t refusals = Ctl->BusyRefusals();
        int turn = 0;
        OnReport = [&](int64_t, int64_t, bool&) {
            if (!Ctl->Busy()) return;  // the closing report: the document is the host's again
            ++turn;
            Ctl->SetBytesPerLine(uint8_t(turn % 2 ? 5 : 16));
            Ctl->SetHexMode(uint8_t(turn % 3));
            Ctl->SetOffsetMode(uint8_t(turn % 2));
            Ctl->SetCharCodePage(turn % 2 ? 1252 : 0);
            Ctl->SetSelection(true, turn, turn + 3);
            Ctl->SetByteData(turn, 0xEE);
            Ctl->SetDataSize(10);
        };
        EXPECT_EQ(op.Run(*Ctl), whole);
        EXPECT_FALSE(Ctl->LastOperationCancelled());
        EXPECT_GT(turn, 2);
        EXPECT_EQ(Ctl->Document().EditCount(), edits);
        EXPECT_GT(Ctl->BusyRefusals(), refusals);
    }
}

// One operation at a time: another started from a report is refused (a beep, counted) and
// changes nothing; the first runs on to its end. A refused print shows no dialog.
TEST_F(SteppedOutputTest, AnotherOperationFromAReportIsRefused) {
    const struct {
        const char* What;
        std::function<std::string(TVeldan&)> Inner;
        std::optional<std::string> Refused;  // what the inner call gives, where it gives text
    } inner[] = {
        {"print", [](TVeldan& v) { v.PrintFile(); return std::string(); }, std::nullopt},
        {"CopyToText", Dump, kBefore},
        {"FormatSelection", Format(TFormat::HexPlain), "<refused>"},
        {"CopyAs", CopyAs(TFormat::HexPlain), "<refused>"},
    };
    for (const auto& op : kOps) {
        for (const auto& in : inner) {
            SCOPED_TRACE(std::string(op.What) + ", then " + in.What);
            Start(op);
            const std::string whole = op.Run(*Ctl);
            Start(op);
            Stepped();
            const bool printing = op.Op == TOperation::Print;
            const int jobs = Printer().Jobs;
            const uint64_t refusals = Ctl->BusyRefusals();
            const int beeps = Plat.Beeps;
            const size_t dialogs = Plat.PrintDialogPreset.size();
            std::optional<std::string> innerOut;
            OnReport = [&](int64_t, int64_t, bool&) {
                if (!innerOut) innerOut = in.Inner(*Ctl);
            };
            EXPECT_EQ(op.Run(*Ctl), whole);
            ASSERT_TRUE(innerOut);
            if (in.Refused) EXPECT_EQ(*innerOut, *in.Refused);
            EXPECT_FALSE(Ctl->LastOperationCancelled());
            EXPECT_EQ(Ctl->BusyRefusals(), refusals + 1);
            EXPECT_EQ(Plat.Beeps, beeps + 1);
            EXPECT_EQ(Plat.PrintDialogPreset.size(), dialogs + (printing ? 1 : 0));
            EXPECT_EQ(Printer().Jobs, jobs + (printing ? 1 : 0));
        }
    }
}

}  // namespace
}  // namespace veldan::test
