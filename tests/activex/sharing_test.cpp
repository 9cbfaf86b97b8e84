// Two controls of one process showing one document through IVeldanX3: what the one does the other
// shows, their events stay apart, and what is not a control of this thread is refused.
#include "Common.h"
#include "TypedSink.h"

#include <thread>

#include "activex/VeldanXDispids.h"

using namespace vxtest;

namespace {

class SharingTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        if (HasFatalFailure()) return;
        for (Ptr<IVeldanX3>* x : {&A, &B}) {
            Ptr<IVeldanX> first;
            Create(first);
            if (HasFatalFailure()) return;
            ASSERT_EQ(first->QueryInterface(IID_IVeldanX3, x->PutVoid()), S_OK);
        }
    }
    void TearDown() override {
        A.Reset();
        B.Reset();
        ComTest::TearDown();
    }
    // `view` shows `shown`'s document from now on.
    static void Share(IVeldanX3* view, IVeldanX3* shown) {
        ASSERT_EQ(view->ShareDocument(shown), S_OK) << Narrow(LastError().Description);
    }
    static bool Shares(IVeldanX3* x, IDispatch* other) {
        VARIANT_BOOL v = VARIANT_TRUE;
        EXPECT_EQ(x->SharesDocument(other, &v), S_OK);
        return v != VARIANT_FALSE;
    }
    static std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
    static BYTE ByteAt(IVeldanX3* x, LONG offset) {
        BYTE b = 0;
        EXPECT_EQ(x->GetByteData(offset, &b), S_OK);
        return b;
    }
    static LONG SizeOf(IVeldanX3* x) {
        LONG n = -1;
        EXPECT_EQ(x->get_DataSize(&n), S_OK);
        return n;
    }
    static HWND WindowOf(IUnknown* x) {
        Ptr<IOleWindow> w;
        HWND h = nullptr;
        if (SUCCEEDED(x->QueryInterface(IID_IOleWindow, w.PutVoid()))) w->GetWindow(&h);
        return h;
    }
    // One undoable edit: the byte at offset written as an unsigned 8-bit value.
    static void Write(IVeldanX3* x, double offset, BYTE value) {
        Var v;
        v.vt = VT_I4;
        v.lVal = value;
        ASSERT_EQ(x->SetValueAt(offset, vkUInt8, VARIANT_FALSE, v), S_OK) << Narrow(LastError().Description);
    }
    Ptr<IVeldanX3> A, B;
};

// A plain dispatch object that is not a control.
class Stranger : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ? static_cast<IDispatch*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }  // lives on the test's stack
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
};

// A control made in an apartment of its own thread, reached here through a proxy.
class OtherApartment {
public:
    explicit OtherApartment(HANDLE actCtx) {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        FThread = std::thread([this, actCtx, ready] {
            OleInitialize(nullptr);
            FThreadId = GetCurrentThreadId();
            ULONG_PTR cookie = 0;
            ActivateActCtx(actCtx, &cookie);
            IDispatch* x = nullptr;
            if (SUCCEEDED(CoCreateInstance(CLSID_VeldanX, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                           reinterpret_cast<void**>(&x))))
                CoMarshalInterThreadInterfaceInStream(IID_IDispatch, x, &FStream);
            SetEvent(ready);
            MSG m;
            while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
            if (x) x->Release();
            if (cookie) DeactivateActCtx(0, cookie);
            OleUninitialize();
        });
        WaitForSingleObject(ready, 30000);
        CloseHandle(ready);
    }
    ~OtherApartment() {
        PostThreadMessageW(FThreadId, WM_QUIT, 0, 0);
        FThread.join();
    }
    // The proxy, once.
    IDispatch* Take() {
        IDispatch* d = nullptr;
        if (FStream) CoGetInterfaceAndReleaseStream(FStream, IID_IDispatch, reinterpret_cast<void**>(&d));
        FStream = nullptr;
        return d;
    }

private:
    std::thread FThread;
    DWORD FThreadId = 0;
    IStream* FStream = nullptr;
};

// Only a VeldanX control of the caller's own thread is taken; anything else is refused with a
// reason and changes nothing, and SharesDocument is False for it.
TEST_F(SharingTest, OnlyAnotherControlOfThisThreadIsTaken) {
    Stranger stranger;
    OtherApartment apartment(FActCtx);
    Ptr<IDispatch> proxy;
    proxy.p = apartment.Take();
    ASSERT_TRUE(proxy) << "no control in the other apartment";
    const struct {
        const char* What;
        IDispatch* Other;
        const wchar_t* Reason;
    } cases[] = {
        {"nothing", nullptr, L"not a VeldanX control"},
        {"an object that is no control", &stranger, L"not a VeldanX control"},
        {"a control of another apartment, through its proxy", proxy.p, L"not a VeldanX control"},
        {"the control itself", A.p, L"is this control"},
    };
    ASSERT_EQ(A->SetDataSize(9), S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(A->ShareDocument(c.Other), E_INVALIDARG);
        ErrorText e = LastError();
        EXPECT_NE(e.Description.find(c.Reason), std::wstring::npos) << Narrow(e.Description);
        EXPECT_EQ(e.Source, L"VeldanXControl1.VeldanX");
        EXPECT_EQ(SizeOf(A.p), 10) << "a refusal leaves the document";
        if (c.Other != A.p) {
            EXPECT_FALSE(Shares(A.p, c.Other));
        }
    }
    EXPECT_TRUE(Shares(A.p, A.p)) << "a control shows its own document";
    EXPECT_FALSE(Shares(A.p, B.p)) << "two new controls show two documents";
    EXPECT_EQ(A->SharesDocument(B.p, nullptr), E_POINTER);
}

// The members are reached late-bound through the object's one IDispatch, beside the older ones.
TEST_F(SharingTest, ScriptsReachTheNewMembersByName) {
    Ptr<IDispatch> d;
    ASSERT_EQ(A->QueryInterface(IID_IDispatch, d.PutVoid()), S_OK);
    const struct {
        const wchar_t* Name;
        DISPID Id;
    } names[] = {
        {L"DataSize", DISPID_VX_DataSize}, {L"HighlightCount", DISPID_VX2_HighlightCount},
        {L"ShareDocument", DISPID_VX3_ShareDocument}, {L"SharesDocument", DISPID_VX3_SharesDocument},
    };
    for (const auto& n : names) EXPECT_EQ(IdOf(d.p, n.Name), n.Id) << Narrow(n.Name);
    Ptr<IVeldanX2> second;
    EXPECT_EQ(A->QueryInterface(IID_IVeldanX2, second.PutVoid()), S_OK) << "the older interface stays";
    Ptr<ISupportErrorInfo> sei;
    ASSERT_EQ(A->QueryInterface(IID_ISupportErrorInfo, sei.PutVoid()), S_OK);
    for (const IID* iid : {&IID_IVeldanX, &IID_IVeldanX2, &IID_IVeldanX3}) EXPECT_EQ(sei->InterfaceSupportsErrorInfo(*iid), S_OK);

    std::wstring exception, source;
    Var result;
    VARIANT other;
    other.vt = VT_DISPATCH;
    other.pdispVal = B.p;
    B->AddRef();
    EXPECT_EQ(CallByName(d.p, L"SharesDocument", DISPATCH_METHOD, {other}, &result, exception, source), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);
    VARIANT number;
    number.vt = VT_I4;
    number.lVal = 7;
    EXPECT_EQ(CallByName(d.p, L"ShareDocument", DISPATCH_METHOD, {number}, nullptr, exception, source),
              DISP_E_TYPEMISMATCH) << "a number is no control";
}

// Bytes and size written through either view are what both read.
TEST_F(SharingTest, EditsInOneAreSeenInTheOther) {
    ASSERT_EQ(A->SetDataSize(15), S_OK);
    Share(B.p, A.p);
    EXPECT_TRUE(Shares(A.p, B.p));
    EXPECT_TRUE(Shares(B.p, A.p));
    EXPECT_EQ(SizeOf(B.p), 16);
    ASSERT_EQ(A->SetByteData(3, 0x41), S_OK);
    EXPECT_EQ(ByteAt(B.p, 3), 0x41);
    ASSERT_EQ(B->SetByteData(4, 0x42), S_OK);
    EXPECT_EQ(ByteAt(A.p, 4), 0x42);
    ASSERT_EQ(B->SetDataSize(31), S_OK);
    EXPECT_EQ(SizeOf(A.p), 32);
    // Typing into the window of one view.
    ASSERT_EQ(B->GotoAdr(0), S_OK);
    SendMessageW(WindowOf(B.p), WM_CHAR, L'7', 1);
    EXPECT_EQ(ByteAt(A.p, 0), 0x07);  // the first digit of a cell
    // Each view keeps its own caret.
    ASSERT_EQ(A->GotoAdr(20), S_OK);
    ASSERT_EQ(B->GotoAdr(5), S_OK);
    LONG a = 0, b = 0;
    ASSERT_EQ(A->GetCurrentAdr(&a), S_OK);
    ASSERT_EQ(B->GetCurrentAdr(&b), S_OK);
    EXPECT_EQ(a, 20);
    EXPECT_EQ(b, 5);
}

// One history: Undo and Redo in either view step through edits made in both.
TEST_F(SharingTest, UndoInOneUndoesTheOthersEdit) {
    ASSERT_EQ(A->SetDataSize(15), S_OK);
    Share(B.p, A.p);
    Write(A.p, 2, 0x11);
    Write(B.p, 3, 0x22);
    ASSERT_EQ(B->GotoAdr(10), S_OK);
    ASSERT_EQ(A->Undo(), S_OK);
    EXPECT_EQ(ByteAt(B.p, 3), 0) << "A's Undo takes back B's edit, the last one";
    EXPECT_EQ(ByteAt(B.p, 2), 0x11);
    LONG caret = -1;
    ASSERT_EQ(B->GetCurrentAdr(&caret), S_OK);
    EXPECT_EQ(caret, 10) << "an Undo moves the caret of the view that asked for it only";
    ASSERT_EQ(B->Undo(), S_OK);
    EXPECT_EQ(ByteAt(A.p, 2), 0);
    ASSERT_EQ(A->Redo(), S_OK);
    EXPECT_EQ(ByteAt(B.p, 2), 0x11);
    VARIANT_BOOL modified = VARIANT_FALSE;
    ASSERT_EQ(B->get_Modified(&modified), S_OK);
    EXPECT_EQ(modified, VARIANT_TRUE);
}

// Highlights belong to the document: added in one, found and removed in the other, and moved by
// an edit made in either.
TEST_F(SharingTest, HighlightsAreTheDocuments) {
    ASSERT_EQ(A->SetDataSize(63), S_OK);
    Share(B.p, A.p);
    Bstr hint(L"header");
    LONG id = 0;
    ASSERT_EQ(A->AddHighlight(8, 4, 0x0000FF, 0xFFFF00, hint.s, &id), S_OK);
    LONG count = 0, at = 0;
    ASSERT_EQ(B->get_HighlightCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(B->HighlightAt(10, &at), S_OK);
    EXPECT_EQ(at, id);
    Bstr got;
    ASSERT_EQ(B->HighlightHint(id, got.Put()), S_OK);
    EXPECT_EQ(got.Str(), L"header");
    double next = -1;
    ASSERT_EQ(B->NextHighlight(0, &next), S_OK);
    EXPECT_EQ(next, 8);
    ASSERT_EQ(B->RemoveHighlight(id), S_OK);
    ASSERT_EQ(A->get_HighlightCount(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// OpenFile in either view replaces the document both show; NewFile takes the calling view out
// of the share and leaves the other with the document.
TEST_F(SharingTest, OpenFileReplacesForBothAndNewFileLeaves) {
    const std::wstring path = TenByteFile(L"share");
    ASSERT_FALSE(path.empty());
    for (bool openInB : {false, true}) {
        SCOPED_TRACE(openInB ? "opened in the view that joined" : "opened in the first view");
        TearDown();
        SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(A->SetDataSize(99), S_OK);
        Share(B.p, A.p);
        IVeldanX3* opener = openInB ? B.p : A.p;
        IVeldanX3* other = openInB ? A.p : B.p;
        Bstr name(path.c_str());
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(opener->OpenFile(name.s, &ok), S_OK);
        ASSERT_EQ(ok, VARIANT_TRUE);
        EXPECT_EQ(SizeOf(other), 10);
        EXPECT_EQ(ByteAt(other, 9), '9');
        Bstr shown;
        ASSERT_EQ(other->get_FileName(shown.Put()), S_OK);
        EXPECT_EQ(shown.Str(), path);
        EXPECT_TRUE(Shares(A.p, B.p)) << "the views still share the new document";

        // The other view leaves with a new document of its own.
        Bstr untitled(L"Untitled");
        ASSERT_EQ(other->NewFile(untitled.s, 20, &ok), S_OK);
        ASSERT_EQ(ok, VARIANT_TRUE);
        EXPECT_FALSE(Shares(A.p, B.p));
        EXPECT_EQ(SizeOf(opener), 10) << "the view that stayed keeps the file";
        EXPECT_EQ(SizeOf(other), 20);
        ASSERT_EQ(other->SetByteData(1, 0x55), S_OK);
        EXPECT_EQ(ByteAt(opener, 1), '1');
    }
    A.Reset();
    B.Reset();
    DeleteFileW(path.c_str());
}

// A view whose last reference goes, even from inside an event of the other view's edit, leaves
// the other with the whole document and its history.
TEST_F(SharingTest, ReleasingOneViewWhileTheOtherEdits) {
    const struct {
        const char* What;
        bool InEvent;
    } cases[] = {{"released between calls", false}, {"released in the other view's event", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TearDown();
        SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(A->SetDataSize(15), S_OK);
        Share(B.p, A.p);
        Write(A.p, 1, 0x31);
        TypedSink sink(DIID_IVeldanXEvents2);
        Ptr<IConnectionPoint> point;
        DWORD cookie = 0;
        ASSERT_EQ(Connect(B.p, DIID_IVeldanXEvents2, &sink, point, cookie), S_OK);
        HWND gone = WindowOf(A.p);
        if (c.InEvent)
            sink.OnCall = [&](const TypedSink::Call&, DISPPARAMS&) { A.Reset(); };
        else
            A.Reset();
        Write(B.p, 2, 0x32);
        EXPECT_FALSE(A) << "the first view went";
        EXPECT_FALSE(IsWindow(gone));
        EXPECT_EQ(ByteAt(B.p, 1), 0x31);
        EXPECT_EQ(ByteAt(B.p, 2), 0x32);
        sink.OnCall = nullptr;
        ASSERT_EQ(B->Undo(), S_OK);
        ASSERT_EQ(B->Undo(), S_OK);
        EXPECT_EQ(ByteAt(B.p, 1), 0) << "the history of edits made in the view that went stays";
        point->Unadvise(cookie);
    }
}

// A handler of an edit's event that would move its view to another document, or bring another
// control onto the one being edited, is refused while the change is under way (E_PENDING, the
// edit stays where it was made); once the edit has returned the same call is taken.
TEST_F(SharingTest, SharingFromInsideAnEditWaitsForItsEnd) {
    const struct {
        const char* What;
        bool ViewLeaves;  // the editing view goes to a third control's document, else that one joins
    } cases[] = {{"the editing view going to another document", true}, {"another control joining the edited one", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TearDown();
        SetUp();
        ASSERT_FALSE(HasFatalFailure());
        Ptr<IVeldanX> plain;
        Create(plain);
        Ptr<IVeldanX3> C;
        ASSERT_EQ(plain->QueryInterface(IID_IVeldanX3, C.PutVoid()), S_OK);
        ASSERT_EQ(C->SetDataSize(4), S_OK);
        ASSERT_EQ(A->SetDataSize(15), S_OK);
        Share(B.p, A.p);
        TypedSink sink(DIID_IVeldanXEvents2);
        Ptr<IConnectionPoint> point;
        DWORD cookie = 0;
        ASSERT_EQ(Connect(B.p, DIID_IVeldanXEvents2, &sink, point, cookie), S_OK);
        auto share = [&] { return c.ViewLeaves ? B->ShareDocument(C.p) : C->ShareDocument(B.p); };
        HRESULT inside = S_OK;
        std::wstring why;
        bool called = false;
        sink.OnCall = [&](const TypedSink::Call& call, DISPPARAMS&) {
            if (called || call.Id != DISPID_VXEVENT_OnUndoRedo) return;
            called = true;
            inside = share();
            why = LastError().Description;
        };
        Write(B.p, 2, 0x32);
        sink.OnCall = nullptr;
        point->Unadvise(cookie);
        ASSERT_TRUE(called);
        EXPECT_EQ(inside, E_PENDING);
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(ByteAt(A.p, 2), 0x32) << "the edit stays in its document";
        EXPECT_TRUE(Shares(B.p, A.p));
        EXPECT_FALSE(Shares(C.p, A.p));
        EXPECT_EQ(SizeOf(C.p), 5);
        // After the edit, the same call is taken.
        EXPECT_EQ(share(), S_OK);
        EXPECT_TRUE(c.ViewLeaves ? Shares(B.p, C.p) : Shares(C.p, A.p));
        EXPECT_EQ(ByteAt(C.p, 2), c.ViewLeaves ? 0 : 0x32);
    }
}

// Each view's sink hears what happens in that view: the caret and the selection of the view that
// moved them. The history is the document's, so both hear of its changes.
TEST_F(SharingTest, EventsReachTheSinkOfTheirView) {
    ASSERT_EQ(A->SetDataSize(63), S_OK);
    Share(B.p, A.p);
    TypedSink sinkA(DIID_IVeldanXEvents2), sinkB(DIID_IVeldanXEvents2);
    Ptr<IConnectionPoint> pointA, pointB;
    DWORD cookieA = 0, cookieB = 0;
    ASSERT_EQ(Connect(A.p, DIID_IVeldanXEvents2, &sinkA, pointA, cookieA), S_OK);
    ASSERT_EQ(Connect(B.p, DIID_IVeldanXEvents2, &sinkB, pointB, cookieB), S_OK);
    auto heard = [](TypedSink& s, DISPID id) {
        return std::count_if(s.Calls.begin(), s.Calls.end(), [&](const TypedSink::Call& c) { return c.Id == id; });
    };
    const struct {
        const char* What;
        std::function<HRESULT()> Act;
        DISPID Event;
        bool InA, InB;
    } cases[] = {
        {"B moves its caret", [&] { return B->GotoAdr(5); }, DISPID_VXEVENT_OnMoveCaret, false, true},
        {"B selects", [&] { return B->SetSelection(VARIANT_TRUE, 2, 6); }, DISPID_VXEVENT_OnChangeSelection, false, true},
        {"A selects", [&] { return A->SetSelection(VARIANT_TRUE, 1, 3); }, DISPID_VXEVENT_OnChangeSelection, true, false},
        {"A edits", [&] { Write(A.p, 7, 0x77); return S_OK; }, DISPID_VXEVENT_OnUndoRedo, true, true},
        {"B undoes", [&] { return B->Undo(); }, DISPID_VXEVENT_OnUndoRedo, true, true},
        {"A edits again", [&] { Write(A.p, 9, 0x99); return S_OK; }, DISPID_VXEVENT_OnUndoRedo, true, true},
        {"A undoes, moving its own caret", [&] { return A->Undo(); }, DISPID_VXEVENT_OnMoveCaret, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        sinkA.Calls.clear();
        sinkB.Calls.clear();
        ASSERT_EQ(c.Act(), S_OK);
        EXPECT_EQ(heard(sinkA, c.Event) > 0, c.InA);
        EXPECT_EQ(heard(sinkB, c.Event) > 0, c.InB);
    }
    pointA->Unadvise(cookieA);
    pointB->Unadvise(cookieB);
}

}  // namespace
