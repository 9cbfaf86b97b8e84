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

}  // namespace
