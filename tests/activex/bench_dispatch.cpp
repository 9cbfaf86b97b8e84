// Benchmark: the cost of an early-bound call and of a late-bound Invoke of GetByteData and of
// GotoAdr, each against an empty method of the same shape measured in the same run, reached
// the same way (the same vtable slot, the same type-information Invoke). Prints ratios; the
// late-bound GetByteData64 (a double offset) against the late-bound GetByteData; and a
// script's walk through a document, 10,000 late-bound GotoAdr on a control no container shows,
// against its goal of one second, with the events it fires counted.
#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "ModuleContext.h"
#include "VeldanXControl1_TLB.h"
#include "activex/VeldanXDispids.h"

namespace {

// The first slots of IVeldanX with empty bodies: the baseline object.
class EmptyVeldan : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    virtual HRESULT STDMETHODCALLTYPE get_Modified(VARIANT_BOOL*) { return S_OK; }
    virtual HRESULT STDMETHODCALLTYPE get_DataSize(LONG*) { return S_OK; }
    virtual HRESULT STDMETHODCALLTYPE SetByteData(LONG, unsigned char) { return S_OK; }
    virtual HRESULT STDMETHODCALLTYPE GetByteData(LONG, unsigned char* v) {
        *v = 0;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE CanClose(VARIANT_BOOL*) { return S_OK; }
    virtual HRESULT STDMETHODCALLTYPE GotoCurrent() { return S_OK; }
    virtual HRESULT STDMETHODCALLTYPE GotoEnd() { return S_OK; }
    virtual HRESULT STDMETHODCALLTYPE GotoBegin() { return S_OK; }
    virtual HRESULT STDMETHODCALLTYPE GotoAdr(LONG) { return S_OK; }
};

// Counts the events the control fires, by dispid.
class TEventCounter : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_IVeldanXEvents) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        ++Count;
        Last = id;
        return S_OK;
    }
    long Count = 0;
    DISPID Last = 0;
};

double Seconds(const std::function<void()>& f) {
    double best = 1e9;
    for (int rep = 0; rep < 5; ++rep) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::max(1000, atoi(argv[1])) : 200000;
    OleInitialize(nullptr);
    vxtest::TModuleContext module;
    if (!module.Ok()) {
        std::printf("no activation context\n");
        return 1;
    }
    IVeldanX* x = nullptr;
    if (FAILED(CoCreateInstance(CLSID_VeldanX, nullptr, CLSCTX_INPROC_SERVER, IID_IVeldanX,
                                reinterpret_cast<void**>(&x)))) {
        std::printf("cannot create the control\n");
        return 1;
    }
    x->SetDataSize(1 << 20);
    ITypeInfo* info = nullptr;
    x->GetTypeInfo(0, 0, &info);
    EmptyVeldan empty;
    IDispatch* volatile baseline = &empty;  // keeps the calls virtual
    IVeldanX* volatile control = x;

    // GotoAdr repaints the view each time, so it gets fewer calls.
    const int gotoCalls = std::max(100, calls / 1000);
    unsigned char sink = 0;
    auto early = [&](auto call, int n) { return Seconds([&] { for (int i = 0; i < n; ++i) call(i); }); };
    double eGet = early([&](int i) { control->GetByteData(i & 0xFFFFF, &sink); }, calls);
    double eGetBase = early([&](int i) { static_cast<EmptyVeldan*>(baseline)->GetByteData(i & 0xFFFFF, &sink); }, calls);
    double eGoto = early([&](int i) { control->GotoAdr((i * 4099) & 0xFFFFF); }, gotoCalls);
    double eGotoBase = early([&](int i) { static_cast<EmptyVeldan*>(baseline)->GotoAdr((i * 4099) & 0xFFFFF); }, gotoCalls);

    // Late binding: IDispatch::Invoke of the control against the same type-information
    // Invoke on the empty object, with the arguments a script would pass.
    auto late = [&](IDispatch* target, DISPID id, bool result, bool direct, int n) {
        return Seconds([&] {
            VARIANT arg, res;
            arg.vt = VT_I4;
            DISPPARAMS dp{&arg, nullptr, 1, 0};
            for (int i = 0; i < n; ++i) {
                arg.lVal = id == 4 ? (i & 0xFFFFF) : ((i * 4099) & 0xFFFFF);
                VariantInit(&res);
                if (direct)
                    target->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &dp, result ? &res : nullptr, nullptr, nullptr);
                else
                    info->Invoke(target, id, DISPATCH_METHOD, &dp, result ? &res : nullptr, nullptr, nullptr);
            }
        });
    };
    double lGet = late(x, 4, true, true, calls);
    double lGetBase = late(baseline, 4, true, false, calls);
    double lGoto = late(x, 9, false, true, gotoCalls);
    double lGotoBase = late(baseline, 9, false, false, gotoCalls);

    // The 64-bit read as a script makes it, its offset a double, against the 32-bit one.
    const double lGet64 = Seconds([&] {
        VARIANT arg, res;
        arg.vt = VT_R8;
        DISPPARAMS dp{&arg, nullptr, 1, 0};
        for (int i = 0; i < calls; ++i) {
            arg.dblVal = double(i & 0xFFFFF);
            VariantInit(&res);
            x->Invoke(DISPID_VX2_GetByteData64, IID_NULL, 0, DISPATCH_METHOD, &dp, &res, nullptr, nullptr);
        }
    });
    const double get64Goal = 1.5;

    auto ns = [&](double s, int n) { return s * 1e9 / n; };
    std::printf("== activex_bench (dispatch: %d GetByteData, %d GotoAdr calls, best of 5)\n", calls, gotoCalls);
    std::printf("early GetByteData  %8.1f ns/call  empty %8.1f ns  ratio %6.2f\n", ns(eGet, calls), ns(eGetBase, calls), eGet / eGetBase);
    std::printf("early GotoAdr      %8.1f ns/call  empty %8.1f ns  ratio %6.2f\n", ns(eGoto, gotoCalls), ns(eGotoBase, gotoCalls), eGoto / eGotoBase);
    std::printf("late  GetByteData  %8.1f ns/call  empty %8.1f ns  ratio %6.2f\n", ns(lGet, calls), ns(lGetBase, calls), lGet / lGetBase);
    std::printf("late  GotoAdr      %8.1f ns/call  empty %8.1f ns  ratio %6.2f\n", ns(lGoto, gotoCalls), ns(lGotoBase, gotoCalls), lGoto / lGotoBase);
    std::printf("late / early: GetByteData %.1f, GotoAdr %.1f\n", lGet / eGet, lGoto / eGoto);
    std::printf("late  GetByteData64 %7.1f ns/call  GetByteData %8.1f ns  ratio %6.2f (target <= %.2f) %s\n",
                ns(lGet64, calls), ns(lGet, calls), lGet64 / lGet, get64Goal, lGet64 / lGet <= get64Goal ? "ok" : "OVER");

    // The walk: every call moves the caret to another page, so each one scrolls, repaints and
    // fires OnMoveCaret once.
    TEventCounter events;
    IConnectionPointContainer* cpc = nullptr;
    IConnectionPoint* point = nullptr;
    DWORD cookie2 = 0;
    if (SUCCEEDED(x->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc))) &&
        SUCCEEDED(cpc->FindConnectionPoint(DIID_IVeldanXEvents, &point)))
        point->Advise(&events, &cookie2);
    constexpr int kWalk = 10000;
    const double walkGoal = 1.0;
    const double walk = [&] {
        VARIANT arg;
        arg.vt = VT_I4;
        DISPPARAMS dp{&arg, nullptr, 1, 0};
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kWalk; ++i) {
            arg.lVal = (i * 4099) & 0xFFFFF;
            x->Invoke(9, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr);
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }();
    std::printf("walk  %d late GotoAdr on a hidden control  %6.3f s  (target <= %.1f s) %s; %ld events\n", kWalk,
                walk, walkGoal, walk <= walkGoal ? "ok" : "OVER", events.Count);
    if (point) {
        point->Unadvise(cookie2);
        point->Release();
    }
    if (cpc) cpc->Release();
    (void)sink;
    info->Release();
    x->Release();
    OleUninitialize();
    return 0;
}
