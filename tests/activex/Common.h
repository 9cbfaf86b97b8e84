// Shared helpers of the ActiveX tests: the module beside the tests, an activation context
// from its manifest (so no registry is needed), an event sink and small COM helpers.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ModuleContext.h"
#include "VeldanXControl1_TLB.h"

namespace vxtest {

template <class T>
struct Ptr {
    T* p = nullptr;
    Ptr() = default;
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;
    Ptr(Ptr&& o) noexcept : p(o.p) { o.p = nullptr; }
    ~Ptr() { Reset(); }
    void Reset() {
        if (p) p->Release();
        p = nullptr;
    }
    T** Put() {
        Reset();
        return &p;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

struct Bstr {
    BSTR s = nullptr;
    Bstr() = default;
    explicit Bstr(const wchar_t* t) : s(SysAllocString(t)) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(s); }
    BSTR* Put() {
        SysFreeString(s);
        s = nullptr;
        return &s;
    }
    std::wstring Str() const { return s ? std::wstring(s, SysStringLen(s)) : L""; }
};

struct Var : VARIANT {
    Var() { VariantInit(this); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    ~Var() { VariantClear(this); }
};

// A fault ends the test program at once, saying where, instead of waiting for a debugger.
inline LONG WINAPI EndOnFault(EXCEPTION_POINTERS* e) {
    fprintf(stderr, "fault %08lX at %p\n", e->ExceptionRecord->ExceptionCode,
            e->ExceptionRecord->ExceptionAddress);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Apartment, OLE and the activation context of the module's manifest for one test.
class ComTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetUnhandledExceptionFilter(EndOnFault);
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        std::wstring manifest = ModuleDir() + L"VeldanXControl1.manifest";
        ACTCTXW ctx{};
        ctx.cbSize = sizeof(ctx);
        ctx.dwFlags = ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID;
        ctx.lpSource = manifest.c_str();
        std::wstring dir = ModuleDir();
        ctx.lpAssemblyDirectory = dir.c_str();
        FActCtx = CreateActCtxW(&ctx);
        ASSERT_NE(FActCtx, INVALID_HANDLE_VALUE) << "no activation context from the manifest";
        ASSERT_TRUE(ActivateActCtx(FActCtx, &FCookie));
    }
    void TearDown() override {
        if (FCookie) DeactivateActCtx(0, FCookie);
        if (FActCtx != INVALID_HANDLE_VALUE) ReleaseActCtx(FActCtx);
        OleUninitialize();
    }
    // A new control through the class registry of the activation context.
    void Create(Ptr<IVeldanX>& x) {
        HRESULT hr = CoCreateInstance(CLSID_VeldanX, nullptr, CLSCTX_INPROC_SERVER, IID_IVeldanX,
                                      x.PutVoid());
        ASSERT_EQ(hr, S_OK);
    }
    HANDLE FActCtx = INVALID_HANDLE_VALUE;
    ULONG_PTR FCookie = 0;
};

inline void Pump(DWORD ms = 50) {
    DWORD end = GetTickCount() + ms;
    do {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        Sleep(5);
    } while (GetTickCount() < end);
}

// A file of the ten bytes "0123456789" in the temporary folder, named after tag and the process;
// empty when it cannot be made.
inline std::wstring TenByteFile(const wchar_t* tag) {
    wchar_t tmp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tmp);
    std::wstring path = std::wstring(tmp) + L"veldan-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L".bin";
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    DWORD written = 0;
    BOOL ok = WriteFile(f, "0123456789", 10, &written, nullptr);
    CloseHandle(f);
    return ok && written == 10 ? path : std::wstring();
}

// The module's own unload rule tells whether any object of it is left.
inline bool ModuleHasObjects() {
    HMODULE m = GetModuleHandleW(L"VeldanXControl1.ocx");
    if (!m) return false;
    using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();
    auto canUnload = reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(GetProcAddress(m, "DllCanUnloadNow")));
    return canUnload && canUnload() != S_OK;
}

// The error information of the last failed call, as a host reads it.
struct ErrorText {
    std::wstring Description, Source;
    GUID Iid{};
    bool Present = false;
};
inline ErrorText LastError() {
    ErrorText e;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        e.Present = true;
        BSTR d = nullptr, s = nullptr;
        info->GetDescription(&d);
        info->GetSource(&s);
        info->GetGUID(&e.Iid);
        e.Description = d ? d : L"";
        e.Source = s ? s : L"";
        SysFreeString(d);
        SysFreeString(s);
        info->Release();
    }
    return e;
}

// Calls name through IDispatch as a script does, the arguments in parameter order (cleared
// afterwards). A failure the member reports as an exception gives its code, and its description
// and source in exception and source.
inline HRESULT CallByName(IDispatch* d, const wchar_t* name, WORD flags, std::vector<VARIANT> args,
                          VARIANT* result, std::wstring& exception, std::wstring& source) {
    DISPID id;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> rev(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS dp{rev.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr, UINT(rev.size()),
                  flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    EXCEPINFO ex{};
    hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, result, &ex, nullptr);
    for (VARIANT& v : args) VariantClear(&v);
    if (hr == DISP_E_EXCEPTION) {
        exception = ex.bstrDescription ? ex.bstrDescription : L"";
        source = ex.bstrSource ? ex.bstrSource : L"";
        hr = ex.scode;
    }
    SysFreeString(ex.bstrDescription);
    SysFreeString(ex.bstrSource);
    SysFreeString(ex.bstrHelpFile);
    return hr;
}

// One recorded event: its dispid and its arguments in parameter order.
struct Event {
    DISPID Id;
    std::vector<LONG> Args;  // booleans as -1 / 0
    bool operator==(const Event&) const = default;
};

// A C++ event sink for IVeldanXEvents. With Fail set, every handler reports an error.
// onEvent (if set) runs inside the event, for handlers that call back into the control.
class Sink : public IDispatch {
public:
    std::vector<Event> Events;
    bool Fail = false;
    std::function<void(const Event&)> OnEvent;
    bool AnswerEventsIid = true;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            (AnswerEventsIid && IsEqualIID(iid, DIID_IVeldanXEvents))) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++Refs; }
    STDMETHODIMP_(ULONG) Release() override { return --Refs; }  // lives on the test's stack
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result,
                        EXCEPINFO*, UINT*) override {
        Event e{id, {}};
        EXPECT_EQ(flags, DISPATCH_METHOD);
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(p->cNamedArgs, 0u);
        for (UINT i = p->cArgs; i-- > 0;) {
            const VARIANT& v = p->rgvarg[i];
            if (v.vt == VT_BOOL) e.Args.push_back(v.boolVal);
            else if (v.vt == VT_I4) e.Args.push_back(v.lVal);
            else ADD_FAILURE() << "unexpected argument type " << v.vt;
        }
        Events.push_back(e);
        if (OnEvent) OnEvent(e);
        return Fail ? E_FAIL : S_OK;
    }
    ULONG Refs = 1;
};

// Connects a sink to the control's event source; returns the cookie.
inline HRESULT Advise(IUnknown* control, IUnknown* sink, DWORD& cookie, IConnectionPoint** keep = nullptr) {
    Ptr<IConnectionPointContainer> cpc;
    HRESULT hr = control->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid());
    if (FAILED(hr)) return hr;
    Ptr<IConnectionPoint> cp;
    hr = cpc->FindConnectionPoint(DIID_IVeldanXEvents, cp.Put());
    if (FAILED(hr)) return hr;
    hr = cp->Advise(sink, &cookie);
    if (keep) {
        *keep = cp.p;
        cp.p = nullptr;
    }
    return hr;
}

}  // namespace vxtest
