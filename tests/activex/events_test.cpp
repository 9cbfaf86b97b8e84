// Events through a C++ sink: what is raised, in which order, with which arguments; a failing
// sink does not stop the operation; the single-sink connection point.
#include "Common.h"

using namespace vxtest;

namespace {

class EventsTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        if (HasFatalFailure()) return;
        Create(X);
        if (HasFatalFailure()) return;
        Ptr<IOleWindow> w;
        ASSERT_EQ(X->QueryInterface(IID_IOleWindow, w.PutVoid()), S_OK);
        ASSERT_EQ(w->GetWindow(&Wnd), S_OK);
        ASSERT_EQ(Advise(X.p, &S, Cookie, Point.Put()), S_OK);
    }
    void TearDown() override {
        if (Point && Cookie) Point->Unadvise(Cookie);
        Point.Reset();
        X.Reset();
        ComTest::TearDown();
    }
    std::vector<Event> Take() {
        std::vector<Event> e;
        e.swap(S.Events);
        return e;
    }
    static bool Has(const std::vector<Event>& events, const Event& e) {
        return std::find(events.begin(), events.end(), e) != events.end();
    }
    void Key(WPARAM vk) {
        SendMessageW(Wnd, WM_KEYDOWN, vk, 1);
        SendMessageW(Wnd, WM_KEYUP, vk, 0xC0000001);
    }
    void Char(wchar_t c) { SendMessageW(Wnd, WM_CHAR, c, 1); }
    // A file of ten bytes in the temporary folder; empty when it cannot be made.
    static std::wstring TenByteFile() { return vxtest::TenByteFile(L"events"); }

    Ptr<IVeldanX> X;
    Sink S;
    DWORD Cookie = 0;
    Ptr<IConnectionPoint> Point;
    HWND Wnd = nullptr;
};

TEST_F(EventsTest, OperationsRaiseTheirEventsWithArguments) {
    X->SetDataSize(99);
    Take();
    // SetSelection stores its values unchanged and announces them first.
    ASSERT_EQ(X->SetSelection(VARIANT_TRUE, 10, 5), S_OK);
    EXPECT_EQ(Take(), (std::vector<Event>{{2, {-1, 10, 5}}}));
    // Every full repaint ends with the caret placement.
    X->GotoAdr(17);
    Take();
    ASSERT_EQ(X->DrawGrid(), S_OK);
    std::vector<Event> e = Take();
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.back(), (Event{3, {17}}));
    // An empty history still reports its state on Undo.
    ASSERT_EQ(X->Undo(), S_OK);
    EXPECT_TRUE(Has(Take(), Event{1, {0, 0}}));
    // SetActive announces the history and the selection again.
    ASSERT_EQ(X->SetActive(), S_OK);
    e = Take();
    EXPECT_TRUE(Has(e, Event{1, {0, 0}}));
    EXPECT_TRUE(std::any_of(e.begin(), e.end(), [](const Event& x) { return x.Id == 2; }));
}

TEST_F(EventsTest, KeysRaiseUndoAndInputModeEvents) {
    X->SetDataSize(15);
    X->GotoBegin();
    Take();
    Char(L'4');
    std::vector<Event> e = Take();
    EXPECT_TRUE(Has(e, Event{1, {-1, 0}})) << "typing records an undo step";
    BYTE b = 0;
    X->GetByteData(0, &b);
    EXPECT_EQ(b, 0x04);  // the first digit of a cell
    // The host reshapes the document: the history is emptied and says so.
    ASSERT_EQ(X->SetDataSize(31), S_OK);
    EXPECT_TRUE(Has(Take(), Event{1, {0, 0}}));
    // Insert toggles the shared typing mode and reports it; a second Insert restores it.
    Key(VK_INSERT);
    e = Take();
    ASSERT_EQ(std::count_if(e.begin(), e.end(), [](const Event& x) { return x.Id == 4; }), 1);
    LONG first = std::find_if(e.begin(), e.end(), [](const Event& x) { return x.Id == 4; })->Args[0];
    Key(VK_INSERT);
    e = Take();
    auto it = std::find_if(e.begin(), e.end(), [](const Event& x) { return x.Id == 4; });
    ASSERT_NE(it, e.end());
    EXPECT_EQ(it->Args[0], first ? 0 : -1);
}

// Replacing or reshaping the document through automation empties the history and says so once.
TEST_F(EventsTest, ReplacingTheDocumentReportsTheHistoryOnce) {
    const std::wstring path = TenByteFile();
    ASSERT_FALSE(path.empty());
    const struct {
        const char* What;
        std::function<HRESULT()> Call;
    } cases[] = {
        {"OpenFile", [&] { VARIANT_BOOL ok = 0; Bstr n(path.c_str()); HRESULT hr = X->OpenFile(n.s, &ok); return ok ? hr : E_FAIL; }},
        {"NewFile", [&] { VARIANT_BOOL ok = 0; Bstr n(L"Untitled"); HRESULT hr = X->NewFile(n.s, 20, &ok); return ok ? hr : E_FAIL; }},
        {"FileName put", [&] { Bstr n(path.c_str()); return X->put_FileName(n.s); }},
        {"empty FileName put", [&] { Bstr n(L""); return X->put_FileName(n.s); }},
        {"SetDataSize", [&] { return X->SetDataSize(40); }},
        {"MoveCells", [&] { return X->MoveCells(0, 3, 5); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        X->SetDataSize(15);
        X->GotoBegin();
        Char(L'4');  // a record to undo
        std::vector<Event> e = Take();
        ASSERT_TRUE(Has(e, Event{1, {-1, 0}}));
        ASSERT_EQ(c.Call(), S_OK);
        e = Take();
        EXPECT_EQ(std::count_if(e.begin(), e.end(), [](const Event& x) { return x.Id == 1; }), 1);
        EXPECT_TRUE(Has(e, Event{1, {0, 0}}));
        // Nothing of the old document is left to undo.
        ASSERT_EQ(X->Undo(), S_OK);
        EXPECT_TRUE(Has(Take(), Event{1, {0, 0}}));
    }
    DeleteFileW(path.c_str());
}

// An opened document's history is as deep as MaxUndo reads, also when MaxUndo was set on another
// control after this one was made.
TEST_F(EventsTest, OpenedDocumentTakesTheSharedUndoDepth) {
    Ptr<IVeldanX> other;
    Create(other);
    LONG before = 0;
    other->get_MaxUndo(&before);
    ASSERT_EQ(other->put_MaxUndo(5), S_OK);
    const std::wstring path = TenByteFile();
    ASSERT_FALSE(path.empty());
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how ? "NewFile" : "OpenFile");
        VARIANT_BOOL ok = 0;
        Bstr n(how ? L"Untitled" : path.c_str());
        if (how) ASSERT_EQ(X->NewFile(n.s, 32, &ok), S_OK);
        else ASSERT_EQ(X->OpenFile(n.s, &ok), S_OK);
        ASSERT_TRUE(ok);
        X->GotoBegin();
        for (int i = 0; i < 7; ++i) Char(L'1');  // seven records
        Take();
        for (int i = 0; i < 5; ++i) ASSERT_EQ(X->Undo(), S_OK);
        // Five deep: the fifth Undo leaves nothing more to undo.
        std::vector<Event> e = Take();
        auto last = std::find_if(e.rbegin(), e.rend(), [](const Event& x) { return x.Id == 1; });
        ASSERT_NE(last, e.rend());
        EXPECT_EQ(*last, (Event{1, {0, -1}}));
    }
    other->put_MaxUndo(before);
    DeleteFileW(path.c_str());
}

// A save clears Modified; an Undo or Redo after it that changes bytes sets it again (and reports
// the history as ever); one with nothing to do leaves it clear.
TEST_F(EventsTest, UndoAndRedoAfterASaveSetModified) {
    const std::wstring path = TenByteFile();
    ASSERT_FALSE(path.empty());
    Bstr name(path.c_str());
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(X->OpenFile(name.s, &ok), S_OK);
    ASSERT_TRUE(ok);
    X->GotoBegin();
    Char(L'4');
    const struct {
        const char* What;
        std::function<HRESULT()> Step;
        bool Modified;
    } steps[] = {
        {"undo", [&] { return X->Undo(); }, true},
        {"redo", [&] { return X->Redo(); }, true},
        {"redo of nothing", [&] { return X->Redo(); }, false},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.What);
        VARIANT_BOOL saved = 0;
        ASSERT_EQ(X->SaveFile(name.s, &saved), S_OK);
        ASSERT_TRUE(saved);
        VARIANT_BOOL m = VARIANT_TRUE;
        ASSERT_EQ(X->get_Modified(&m), S_OK);
        ASSERT_EQ(m, VARIANT_FALSE);
        Take();
        ASSERT_EQ(c.Step(), S_OK);
        const std::vector<Event> e = Take();
        EXPECT_TRUE(std::any_of(e.begin(), e.end(), [](const Event& x) { return x.Id == 1; }));
        ASSERT_EQ(X->get_Modified(&m), S_OK);
        EXPECT_EQ(m, c.Modified ? VARIANT_TRUE : VARIANT_FALSE);
    }
    DeleteFileW(path.c_str());
}

TEST_F(EventsTest, FailingSinkDoesNotStopTheOperation) {
    S.Fail = true;
    X->SetDataSize(63);
    ASSERT_EQ(X->GotoAdr(20), S_OK);
    LONG a = -1;
    X->GetCurrentAdr(&a);
    EXPECT_EQ(a, 20);
    Char(L'7');
    BYTE b = 0;
    X->GetByteData(20, &b);
    EXPECT_EQ(b, 0x07);
    EXPECT_EQ(X->DrawGrid(), S_OK);
    EXPECT_FALSE(Take().empty());
}

TEST_F(EventsTest, ConnectionPointTakesOneSink) {
    Sink second;
    DWORD c2 = 0;
    EXPECT_EQ(Point->Advise(&second, &c2), CONNECT_E_ADVISELIMIT);
    X->DrawGrid();
    EXPECT_FALSE(Take().empty());
    EXPECT_TRUE(second.Events.empty());
    // After Unadvise the place is free again; the first sink hears nothing more.
    ASSERT_EQ(Point->Unadvise(Cookie), S_OK);
    EXPECT_EQ(Point->Unadvise(Cookie), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(Point->Advise(&second, &c2), S_OK);
    X->DrawGrid();
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(second.Events.empty());
    Point->Unadvise(c2);
    // A sink that does not answer the events interface is not connected.
    Sink stranger;
    stranger.AnswerEventsIid = false;
    DWORD c3 = 0;
    EXPECT_EQ(Point->Advise(&stranger, &c3), CONNECT_E_CANNOTCONNECT);
    X->DrawGrid();
    EXPECT_TRUE(stranger.Events.empty());
    Cookie = 0;
    EXPECT_EQ(Point->Advise(&S, &Cookie), S_OK);
}

TEST_F(EventsTest, WithoutSinkEverythingStillWorks) {
    Point->Unadvise(Cookie);
    X->SetDataSize(15);
    X->GotoAdr(4);
    Char(L'1');
    X->SetSelection(VARIANT_TRUE, 0, 3);
    EXPECT_EQ(X->DrawGrid(), S_OK);
    EXPECT_TRUE(Take().empty());
    BYTE b = 0;
    X->GetByteData(4, &b);
    EXPECT_EQ(b, 0x01);
    Cookie = 0;
    Advise(X.p, &S, Cookie);
}

}  // namespace
