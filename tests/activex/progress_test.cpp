// Long operations through COM: OnProgress as a host's sink receives it, the four ways a host stops
// an operation (the cancel argument, CancelOperation, Esc and a click on the control), what host
// code may call while one is under way, and hostile handlers that release the control or destroy
// its window. The document is a 1 GiB sparse file, long enough that a search reports many times.
// Run with Wine's heap checking, so that running on in a freed control faults.
#include "Common.h"
#include "SparseFile.h"
#include "TypedSink.h"

#include <optional>

#include "activex/VeldanXDispids.h"

using namespace vxtest;

namespace {

constexpr int64_t kSize = int64_t(1) << 30;
constexpr int64_t kStep = int64_t(1) << 20;  // the control's step: a cancel takes effect within one
constexpr DWORD kPastInterval = 60;          // a handler this slow makes the next step report too
const TMark kHead{0x40, "head mark"}, kTail{kSize - 0x40, "the needle"};
const std::string kTailReplaced = "THE NEEDLE";

// The dialog boxes this thread starts to make (a message box is one), refused as they are made so
// that a box shows up as a count instead of waiting for a click.
class TBoxCounter {
public:
    TBoxCounter() : FHook(SetWindowsHookExW(WH_CBT, Proc, nullptr, GetCurrentThreadId())) { Self() = this; }
    ~TBoxCounter() {
        if (FHook) UnhookWindowsHookEx(FHook);
        Self() = nullptr;
    }
    TBoxCounter(const TBoxCounter&) = delete;
    TBoxCounter& operator=(const TBoxCounter&) = delete;
    bool Ok() const { return FHook != nullptr; }
    int Boxes = 0;

private:
    static TBoxCounter*& Self() {
        static TBoxCounter* self = nullptr;
        return self;
    }
    static LRESULT CALLBACK Proc(int code, WPARAM wp, LPARAM lp) {
        wchar_t cls[16] = {};
        if (code == HCBT_CREATEWND && Self() && GetClassNameW(HWND(wp), cls, 16) && wcscmp(cls, L"#32770") == 0) {
            ++Self()->Boxes;
            return 1;
        }
        return CallNextHookEx(nullptr, code, wp, lp);
    }
    HHOOK FHook;
};

// One OnProgress as the sink saw it, with what Busy said inside it.
struct TReport {
    LONG Op;
    double Done, Total;
    bool Busy;
};

// What a cancelled operation must leave as it was.
struct TState {
    double Size, Caret, SelStart, SelEnd;
    VARIANT_BOOL Selected, Modified;
    std::wstring FileName;
    std::string Head, Tail;
    DWORD Clipboard;
    bool operator==(const TState&) const = default;
};

void PrintTo(const TState& s, std::ostream* os) {
    *os << "size " << s.Size << ", caret " << s.Caret << ", selection " << s.Selected << " " << s.SelStart << ".."
        << s.SelEnd << ", modified " << s.Modified << ", head \"" << s.Head << "\", tail \"" << s.Tail
        << "\", clipboard #" << s.Clipboard;
}

// Where a case puts the caret and the selection before the operation starts.
constexpr int64_t kForwardFrom = 0x100, kBackwardFrom = kSize - 0x10;

class ProgressTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        if (HasFatalFailure()) return;
        Create(X);
        if (HasFatalFailure()) return;
        ASSERT_EQ(X->QueryInterface(IID_IVeldanX2, X2.PutVoid()), S_OK);
        File.emplace(L"vx-progress", kSize, std::initializer_list<TMark>{kHead, kTail});
        ASSERT_FALSE(File->Path.empty()) << "no room for a sparse file";
        ASSERT_TRUE(Boxes.Ok());
        ASSERT_EQ(Connect(X.p, DIID_IVeldanXEvents2, &Events, Point, Cookie), S_OK);
        Events.OnCall = [this](const TypedSink::Call& c, DISPPARAMS& p) {
            if (c.Id != DISPID_VXEVENT2_OnProgress) return;
            EXPECT_EQ(c.Types, (std::vector<VARTYPE>{VT_I4, VT_R8, VT_R8, VT_BYREF | VT_BOOL}));
            if (c.Types.size() != 4) return;
            VARIANT_BOOL busy = VARIANT_FALSE;
            if (X2) {
                EXPECT_EQ(X2->get_Busy(&busy), S_OK);
            }
            Reports.push_back({LONG(c.Values[0]), c.Values[1], c.Values[2], busy != VARIANT_FALSE});
            if (OnReport) OnReport(Reports.back(), p.rgvarg[0].pboolVal);  // the arguments come last to first
        };
        ASSERT_NO_FATAL_FAILURE(Reopen());
    }
    void TearDown() override {
        if (Point) Point->Unadvise(Cookie);
        Point.Reset();
        X2.Reset();
        X.Reset();  // closes the document's file, so that it can be deleted
        File.reset();
        ComTest::TearDown();
    }

    // The file afresh, with no history, the caret and a selection where the case wants them.
    void Reopen(int64_t caret = kForwardFrom) {
        Bstr name(File->Path.c_str());
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(X->OpenFile(name.s, &ok), S_OK);
        ASSERT_EQ(ok, VARIANT_TRUE);
        ASSERT_EQ(X2->GotoAdr64(double(caret)), S_OK);
        ASSERT_EQ(X2->SetSelection64(VARIANT_TRUE, double(caret), double(caret + 3)), S_OK);
        Reports.clear();
        Events.Calls.clear();
        OnReport = nullptr;
        Boxes.Boxes = 0;
    }
    HWND Window() {
        Ptr<IOleWindow> w;
        HWND h = nullptr;
        if (SUCCEEDED(X->QueryInterface(IID_IOleWindow, w.PutVoid()))) w->GetWindow(&h);
        return h;
    }
    std::string Bytes(int64_t at, size_t n) {
        std::string r;
        for (size_t i = 0; i < n; ++i) {
            BYTE b = 0;
            EXPECT_EQ(X2->GetByteData64(double(at + int64_t(i)), &b), S_OK);
            r += char(b);
        }
        return r;
    }
    TState State() {
        TState s{};
        Var a, b;
        EXPECT_EQ(X2->get_DataSize64(&s.Size), S_OK);
        EXPECT_EQ(X2->GetCurrentAdr64(&s.Caret), S_OK);
        EXPECT_EQ(X2->GetSelection64(&a, &b, &s.Selected), S_OK);
        s.SelStart = a.dblVal;
        s.SelEnd = b.dblVal;
        EXPECT_EQ(X->get_Modified(&s.Modified), S_OK);
        Bstr n;
        EXPECT_EQ(X->get_FileName(n.Put()), S_OK);
        s.FileName = n.Str();
        s.Head = Bytes(kHead.Offset, kHead.Bytes.size());
        s.Tail = Bytes(kTail.Offset, kTail.Bytes.size());
        s.Clipboard = GetClipboardSequenceNumber();
        return s;
    }
    bool Cancelled() {
        VARIANT_BOOL c = 7;
        EXPECT_EQ(X2->get_LastOperationCancelled(&c), S_OK);
        return c != VARIANT_FALSE;
    }
    bool Busy() {
        VARIANT_BOOL b = 7;
        EXPECT_EQ(X2->get_Busy(&b), S_OK);
        return b != VARIANT_FALSE;
    }
    size_t UndoEvents() const {
        size_t n = 0;
        for (const auto& c : Events.Calls) n += c.Id == DISPID_VXEVENT_OnUndoRedo;
        return n;
    }
    // The reports of one operation: every one of kind op with the same total; in the run, done
    // rises and stays within the total, and Busy is True; the closing one has Busy False. Returns
    // the closing report.
    TReport ExpectReports(LONG op, double total) {
        EXPECT_GE(Reports.size(), 2u) << "no report during the run and after it";
        if (Reports.size() < 2) return {op, -1, total, false};
        double last = 0;
        for (size_t i = 0; i + 1 < Reports.size(); ++i) {
            SCOPED_TRACE(i);
            const TReport& r = Reports[i];
            EXPECT_EQ(r.Op, op);
            EXPECT_EQ(r.Total, total);
            EXPECT_TRUE(r.Busy);
            EXPECT_GT(r.Done, last);
            EXPECT_LE(r.Done, total);
            last = r.Done;
        }
        const TReport& close = Reports.back();
        EXPECT_EQ(close.Op, op);
        EXPECT_EQ(close.Total, total);
        EXPECT_FALSE(close.Busy);
        EXPECT_GE(close.Done, last);
        return close;
    }

    void CallMembersFromAReport(bool stillActing);

    Ptr<IVeldanX> X;
    Ptr<IVeldanX2> X2;
    std::optional<TSparseFile> File;
    TBoxCounter Boxes;
    TypedSink Events{DIID_IVeldanXEvents2};
    Ptr<IConnectionPoint> Point;
    DWORD Cookie = 0;
    std::vector<TReport> Reports;
    // Runs inside each OnProgress; cancel is the event's by-reference argument.
    std::function<void(const TReport&, VARIANT_BOOL* cancel)> OnReport;
};

// The operations a host starts, each on the fixture from where Reopen(From) leaves the caret. A
// new kind of operation is one more row.
struct TOperationCase {
    const char* Name;
    TxOperation Kind;
    int64_t From;
    double Total;                 // what its reports count
    double Completed, Cancelled;  // its result run to its end on the fixture, and cancelled
    std::string Tail;             // the tail mark's bytes once it completed
    std::function<HRESULT(IVeldanX2*, double&)> Run;
};

HRESULT SearchStr(IVeldanX2* x, const wchar_t* pattern, bool forward, double& result) {
    Bstr p(pattern);
    VARIANT_BOOL found = 7;
    const HRESULT hr = x->SearchStr(p.s, VARIANT_FALSE, forward ? VARIANT_TRUE : VARIANT_FALSE, &found);
    result = found;
    return hr;
}

HRESULT SearchFrom(IVeldanX2* x, const wchar_t* pattern, bool forward, int64_t start, double& result) {
    Bstr p(pattern);
    result = -2;
    return x->SearchFrom(p.s, forward ? VARIANT_TRUE : VARIANT_FALSE, VARIANT_TRUE, double(start), &result);
}

const std::vector<TOperationCase>& Operations() {
    static const std::vector<TOperationCase> cases = {
        {"SearchStr forward", opSearch, kForwardFrom, double(kSize - kForwardFrom - 1), VARIANT_TRUE, VARIANT_FALSE,
         kTail.Bytes, [](IVeldanX2* x, double& r) { return SearchStr(x, L"the needle", true, r); }},
        {"SearchStr backward", opSearch, kBackwardFrom, double(kBackwardFrom), VARIANT_TRUE, VARIANT_FALSE,
         kTail.Bytes, [](IVeldanX2* x, double& r) { return SearchStr(x, L"head mark", false, r); }},
        {"ReplaceStr", opReplace, kForwardFrom, double(kSize - kForwardFrom - 1), VARIANT_TRUE, VARIANT_FALSE,
         kTailReplaced,
         [](IVeldanX2* x, double& r) {
             Bstr p(L"the needle"), rep(L"THE NEEDLE");
             VARIANT_BOOL done = 7;
             const HRESULT hr = x->ReplaceStr(p.s, VARIANT_FALSE, VARIANT_TRUE, rep.s, &done);
             r = done;
             return hr;
         }},
        {"SearchFrom forward", opSearch, kForwardFrom, double(kSize - kForwardFrom), double(kTail.Offset), -1,
         kTail.Bytes, [](IVeldanX2* x, double& r) { return SearchFrom(x, L"THE NEEDLE", true, kForwardFrom, r); }},
        {"SearchFrom backward", opSearch, kBackwardFrom, double(kBackwardFrom + 1), double(kHead.Offset), -1,
         kTail.Bytes, [](IVeldanX2* x, double& r) { return SearchFrom(x, L"head MARK", false, kBackwardFrom, r); }},
    };
    return cases;
}

// Run to its end: the old result, reports that rise to the total, no box, not cancelled.
TEST_F(ProgressTest, OperationsReportAsTheyGoAndGiveTheirResult) {
    for (const TOperationCase& op : Operations()) {
        SCOPED_TRACE(op.Name);
        ASSERT_NO_FATAL_FAILURE(Reopen(op.From));
        // A slow handler for the first reports: the steps after it report too, however fast the
        // machine reads, so that there is a run of reports to see rise.
        OnReport = [&](const TReport&, VARIANT_BOOL*) {
            if (Reports.size() <= 3) Sleep(kPastInterval);
        };
        double result = 0;
        ASSERT_EQ(op.Run(X2.p, result), S_OK);
        EXPECT_EQ(result, op.Completed);
        EXPECT_GE(Reports.size(), 4u);
        EXPECT_EQ(ExpectReports(op.Kind, op.Total).Done, op.Total);
        EXPECT_FALSE(Cancelled());
        EXPECT_FALSE(Busy());
        EXPECT_EQ(Boxes.Boxes, 0);
        EXPECT_EQ(Bytes(kTail.Offset, kTail.Bytes.size()), op.Tail);
    }
    // A search that finds nothing still says so in its box, once, after its last report.
    ASSERT_NO_FATAL_FAILURE(Reopen());
    double result = 7;
    ASSERT_EQ(SearchStr(X2.p, L"nowhere", true, result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_EQ(Boxes.Boxes, 1);
    EXPECT_FALSE(Cancelled());
    EXPECT_EQ(ExpectReports(opSearch, double(kSize - kForwardFrom - 1)).Done, double(kSize - kForwardFrom - 1));
}

// Every way a host stops an operation, on every operation: the call gives the result of nothing
// done, shows no box, leaves document, caret, selection, history and clipboard as they were, and
// stops within one step of where the cancel was asked for.
TEST_F(ProgressTest, EveryWayOfCancellingLeavesEverythingAsItWas) {
    struct TWay {
        const char* Name;
        std::function<void(VARIANT_BOOL* cancel)> Cancel;
    };
    const TWay ways[] = {
        {"the cancel argument", [](VARIANT_BOOL* cancel) { *cancel = VARIANT_TRUE; }},
        {"CancelOperation", [this](VARIANT_BOOL*) { EXPECT_EQ(X2->CancelOperation(), S_OK); }},
        {"Esc posted to the control", [this](VARIANT_BOOL*) { PostMessageW(Window(), WM_KEYDOWN, VK_ESCAPE, 1); }},
        {"a click posted to the control",
         [this](VARIANT_BOOL*) { PostMessageW(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 8)); }},
    };
    for (const TOperationCase& op : Operations()) {
        for (const TWay& way : ways) {
            SCOPED_TRACE(std::string(op.Name) + ", by " + way.Name);
            ASSERT_NO_FATAL_FAILURE(Reopen(op.From));
            const TState before = State();
            double askedAt = -1;
            OnReport = [&](const TReport& r, VARIANT_BOOL* cancel) {
                if (Reports.size() != 2) return;  // the second report: the work has gone on a while
                askedAt = r.Done;
                way.Cancel(cancel);
                Sleep(kPastInterval);  // the next step lets the messages run at once
            };
            double result = 7;
            ASSERT_EQ(op.Run(X2.p, result), S_OK);
            EXPECT_EQ(result, op.Cancelled);
            EXPECT_TRUE(Cancelled());
            EXPECT_FALSE(Busy());
            EXPECT_EQ(Boxes.Boxes, 0);
            EXPECT_EQ(UndoEvents(), 0u);
            EXPECT_EQ(State(), before);
            ASSERT_GE(askedAt, 0) << "no second report";
            const TReport close = ExpectReports(op.Kind, op.Total);
            EXPECT_LT(close.Done, op.Total);
            EXPECT_LE(close.Done - askedAt, double(kStep));
        }
    }
}

// Host code inside a report may call anything: what would change the document, its file or its
// history, or start another operation, fails with E_PENDING and says why; reading works. The
// operation then ends with its own result, and nothing else changed.
void ProgressTest::CallMembersFromAReport(bool stillActing) {
    TSparseFile other(L"vx-progress-other", 100, {{0, "other"}});
    ASSERT_FALSE(other.Path.empty());
    wchar_t tmp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tmp);
    const std::wstring saveTo = std::wstring(tmp) + L"vx-progress-saved-" + std::to_wstring(GetCurrentProcessId()) + L".bin";
    Bstr otherName(other.Path.c_str()), saveName(saveTo.c_str()), newName(L"renamed.bin"), pattern(L"head"),
        rep(L"HEAD");
    VARIANT_BOOL ok = 7;
    BYTE b = 0;
    double d = 0;
    Var any;
    // Another control to share with, in either direction: no document goes from under an operation.
    Ptr<IVeldanX> plain;
    Create(plain);
    Ptr<IVeldanX3> peer;
    ASSERT_EQ(plain->QueryInterface(IID_IVeldanX3, peer.PutVoid()), S_OK);
    auto third = [](IVeldanX* x) {
        Ptr<IVeldanX3> x3;
        x->QueryInterface(IID_IVeldanX3, x3.PutVoid());
        return x3;
    };
    const struct {
        const char* Name;
        std::function<HRESULT(IVeldanX*, IVeldanX2*)> Call;
        bool History = false;    // only with something to undo and redo
        bool StillActs = false;  // acts beyond the document too, see MembersThatStillActFromAReportWaitToo
    } waits[] = {
        {"SetByteData", [](IVeldanX* x, IVeldanX2*) { return x->SetByteData(LONG(kHead.Offset), 'X'); }},
        {"SetByteData64", [](IVeldanX*, IVeldanX2* x) { return x->SetByteData64(double(kTail.Offset), 'X'); }},
        {"SetDataSize", [](IVeldanX* x, IVeldanX2*) { return x->SetDataSize(10); }},
        {"MoveCells", [](IVeldanX* x, IVeldanX2*) { return x->MoveCells(0, 9, 20); }},
        {"Undo", [](IVeldanX* x, IVeldanX2*) { return x->Undo(); }, true},
        {"Redo", [](IVeldanX* x, IVeldanX2*) { return x->Redo(); }, true},
        {"NewFile", [&](IVeldanX* x, IVeldanX2*) { return x->NewFile(newName.s, 10, &ok); }},
        {"OpenFile", [&](IVeldanX* x, IVeldanX2*) { return x->OpenFile(otherName.s, &ok); }},
        {"SaveFile", [&](IVeldanX* x, IVeldanX2*) { return x->SaveFile(saveName.s, &ok); }},
        {"FileName put", [&](IVeldanX* x, IVeldanX2*) { return x->put_FileName(newName.s); }},
        {"Paste", [](IVeldanX* x, IVeldanX2*) { return x->Paste(); }, false, true},
        {"Delete", [](IVeldanX* x, IVeldanX2*) { return x->Delete(); }, false, true},
        {"Cut", [](IVeldanX* x, IVeldanX2*) { return x->Cut(); }, false, true},
        {"SearchStr", [&](IVeldanX* x, IVeldanX2*) { return x->SearchStr(pattern.s, VARIANT_TRUE, VARIANT_TRUE, &ok); }},
        {"ReplaceStr",
         [&](IVeldanX* x, IVeldanX2*) { return x->ReplaceStr(pattern.s, VARIANT_TRUE, VARIANT_TRUE, rep.s, &ok); }},
        {"SearchFrom", [&](IVeldanX*, IVeldanX2* x) { return x->SearchFrom(pattern.s, VARIANT_TRUE, VARIANT_TRUE, 0, &d); }},
        {"SetValueAt", [&](IVeldanX*, IVeldanX2* x) {
             Var v;
             v.vt = VT_I4;
             v.lVal = 1;
             return x->SetValueAt(double(kHead.Offset), vkInt8, VARIANT_FALSE, v);
         }},
        {"ShareDocument, this control joining another", [&](IVeldanX* x, IVeldanX2*) { return third(x)->ShareDocument(peer.p); }},
        {"ShareDocument, another control joining this", [&](IVeldanX* x, IVeldanX2*) { return peer->ShareDocument(third(x).p); }},
        {"CopyToText", [](IVeldanX* x, IVeldanX2*) { return x->CopyToText(); }, false, true},
        {"PrintFile", [](IVeldanX* x, IVeldanX2*) { return x->PrintFile(); }, false, true},
    };
    const struct {
        const char* Name;
        std::function<HRESULT(IVeldanX*, IVeldanX2*)> Call;
    } reads[] = {
        {"GetByteData", [&](IVeldanX* x, IVeldanX2*) { return x->GetByteData(LONG(kHead.Offset), &b); }},
        {"GetByteData64", [&](IVeldanX*, IVeldanX2* x) { return x->GetByteData64(double(kTail.Offset), &b); }},
        {"DataSize64", [&](IVeldanX*, IVeldanX2* x) { return x->get_DataSize64(&d); }},
        {"Busy", [&](IVeldanX*, IVeldanX2* x) { return x->get_Busy(&ok); }},
        {"FileName", [&](IVeldanX* x, IVeldanX2*) {
             Bstr n;
             return x->get_FileName(n.Put());
         }},
        {"SelStart64", [&](IVeldanX*, IVeldanX2* x) { return x->get_SelStart64(&d); }},
        {"GetCurrentAdr64", [&](IVeldanX*, IVeldanX2* x) { return x->GetCurrentAdr64(&d); }},
        {"ValueAt", [&](IVeldanX*, IVeldanX2* x) { return x->ValueAt(double(kHead.Offset), vkInt8, VARIANT_FALSE, &any); }},
    };

    // Without history on a document just opened (not modified), the operation cancelled after the
    // calls: then everything must be as before. With history, run to its end: its own result.
    for (const TOperationCase& op : Operations()) {
        for (bool history : {false, true}) {
            SCOPED_TRACE(std::string(op.Name) + (history ? ", with history, completed" : ", cancelled"));
            ASSERT_NO_FATAL_FAILURE(Reopen(op.From));
            if (history) {
                // Something to undo and to redo: two replaces near the start, the second undone.
                ASSERT_EQ(X2->SetByteData64(1, 'a'), S_OK);
                ASSERT_EQ(X2->SetByteData64(2, 'a'), S_OK);
                ASSERT_EQ(X->GotoAdr(0), S_OK);
                Bstr a(L"a"), b1(L"b"), c1(L"c");
                ASSERT_EQ(X->ReplaceStr(a.s, VARIANT_TRUE, VARIANT_TRUE, b1.s, &ok), S_OK);
                ASSERT_EQ(X->ReplaceStr(a.s, VARIANT_TRUE, VARIANT_TRUE, c1.s, &ok), S_OK);
                ASSERT_EQ(X->Undo(), S_OK);
                ASSERT_EQ(Bytes(0, 3), std::string("\0ba", 3));
                const TypedSink::Call* undo = nullptr;
                for (const auto& c : Events.Calls)
                    if (c.Id == DISPID_VXEVENT_OnUndoRedo) undo = &c;
                ASSERT_NE(undo, nullptr);
                ASSERT_EQ(undo->Values, (std::vector<double>{-1, -1})) << "both Undo and Redo can go";
                ASSERT_EQ(X2->GotoAdr64(double(op.From)), S_OK);
                ASSERT_EQ(X2->SetSelection64(VARIANT_TRUE, double(op.From), double(op.From + 3)), S_OK);
            }
            // The control's own format on the clipboard to paste, and a selection to cut.
            ASSERT_EQ(X->Copy(), S_OK);
            Reports.clear();
            Events.Calls.clear();
            TState before = State();
            bool called = false;
            OnReport = [&](const TReport&, VARIANT_BOOL* cancel) {
                if (called || Reports.size() != 1) return;
                called = true;
                for (const auto& w : waits) {
                    if ((w.History && !history) || w.StillActs != stillActing) continue;
                    SCOPED_TRACE(w.Name);
                    const TState was = State();
                    SetErrorInfo(0, nullptr);
                    EXPECT_EQ(w.Call(X.p, X2.p), E_PENDING);
                    const ErrorText e = LastError();
                    EXPECT_TRUE(e.Present);
                    EXPECT_NE(e.Description.find(L"Busy"), std::wstring::npos);
                    EXPECT_EQ(State(), was);
                }
                for (const auto& r : reads) {
                    SCOPED_TRACE(r.Name);
                    EXPECT_EQ(r.Call(X.p, X2.p), S_OK);
                }
                EXPECT_EQ(State(), before);
                // Copy reads the document too: it fills the clipboard as between calls.
                EXPECT_EQ(X->Copy(), S_OK);
                EXPECT_NE(GetClipboardSequenceNumber(), before.Clipboard);
                before.Clipboard = GetClipboardSequenceNumber();
                if (!history) *cancel = VARIANT_TRUE;
            };
            double result = 7;
            ASSERT_EQ(op.Run(X2.p, result), S_OK);
            EXPECT_TRUE(called);
            EXPECT_EQ(result, history ? op.Completed : op.Cancelled);
            EXPECT_EQ(Cancelled(), !history);
            EXPECT_EQ(Boxes.Boxes, 0);
            EXPECT_EQ(GetFileAttributesW(saveTo.c_str()), INVALID_FILE_ATTRIBUTES) << "a refused save wrote its file";
            if (!history) {
                EXPECT_EQ(State(), before);
                EXPECT_EQ(UndoEvents(), 0u);
                continue;
            }
            const TState after = State();
            EXPECT_EQ(after.Size, before.Size);
            EXPECT_EQ(after.FileName, before.FileName);
            EXPECT_EQ(after.Head, before.Head);
            EXPECT_EQ(after.Tail, op.Tail);
            EXPECT_EQ(after.Clipboard, before.Clipboard);
            EXPECT_EQ(Bytes(0, 3), std::string("\0ba", 3));
            EXPECT_EQ(UndoEvents(), op.Kind == opReplace ? 1u : 0u);
        }
    }
    DeleteFileW(saveTo.c_str());
}

TEST_F(ProgressTest, MembersCalledFromAReportWaitOrRead) { CallMembersFromAReport(false); }

// The same for the commands that act beyond the document (the modified mark, the selection, the
// clipboard, the print dialog): refused whole, none of that happens either.
TEST_F(ProgressTest, MembersThatStillActFromAReportWaitToo) { CallMembersFromAReport(true); }

// The handler lets go of the host's last reference: the call under way keeps the control, the
// search goes on to its end, and the control goes when the call returns.
TEST_F(ProgressTest, AHandlerThatReleasesTheControlLeavesTheCallToEndIt) {
    HWND wnd = Window();
    ASSERT_NE(wnd, nullptr);
    // The host's only reference is a raw one; the connection point would hold the control too.
    Point.Reset();
    X2.Reset();
    IVeldanX* obj = X.p;
    X.p = nullptr;
    bool released = false;
    OnReport = [&](const TReport&, VARIANT_BOOL*) {
        if (released) return;
        released = true;
        obj->Release();
    };
    Bstr p(L"the needle");
    VARIANT_BOOL found = 7;
    EXPECT_EQ(obj->SearchStr(p.s, VARIANT_TRUE, VARIANT_TRUE, &found), S_OK);
    EXPECT_TRUE(released);
    EXPECT_EQ(found, VARIANT_TRUE);
    EXPECT_GE(Reports.size(), 2u) << "the closing report comes before the control goes";
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_FALSE(ModuleHasObjects());
}

// The handler destroys the control's window: nothing is left to show the work in, so it stops as
// cancelled, and the control still answers afterwards.
TEST_F(ProgressTest, AHandlerThatDestroysTheWindowStopsTheOperation) {
    for (const TOperationCase& op : Operations()) {
        SCOPED_TRACE(op.Name);
        TearDown();  // a control of its own for each
        SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NO_FATAL_FAILURE(Reopen(op.From));
        const HWND wnd = Window();
        ASSERT_NE(wnd, nullptr);
        OnReport = [&](const TReport&, VARIANT_BOOL*) {
            if (IsWindow(wnd)) DestroyWindow(wnd);
        };
        double result = 7;
        ASSERT_EQ(op.Run(X2.p, result), S_OK);
        EXPECT_FALSE(IsWindow(wnd));
        EXPECT_EQ(result, op.Cancelled);
        EXPECT_TRUE(Cancelled());
        EXPECT_FALSE(Busy());
        EXPECT_EQ(Boxes.Boxes, 0);
        EXPECT_EQ(Bytes(kTail.Offset, kTail.Bytes.size()), kTail.Bytes);
    }
}

}  // namespace
