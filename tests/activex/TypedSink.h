// An event sink that records each event with its argument types, for either events interface,
// and the helpers to connect it and to look up names late-bound.
#pragma once

#include "Common.h"

namespace vxtest {

// Records each event with its argument types, for either events interface.
class TypedSink : public IDispatch {
public:
    struct Call {
        DISPID Id;
        std::vector<VARTYPE> Types;
        std::vector<double> Values;  // booleans as -1 / 0
        bool operator==(const Call&) const = default;
    };
    explicit TypedSink(REFIID events) : FEvents(events) {}
    std::vector<Call> Calls;
    // Runs inside the event, after it is recorded, with the arguments as the control passed them:
    // for handlers that call back into the control or answer through a by-reference argument.
    std::function<void(const Call&, DISPPARAMS&)> OnCall;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, FEvents)) {
            *out = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }  // lives on the test's stack
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
        Call c{id, {}, {}};
        for (UINT i = p->cArgs; i-- > 0;) {
            const VARIANT& v = p->rgvarg[i];
            c.Types.push_back(v.vt);
            c.Values.push_back(v.vt == VT_R8                ? v.dblVal
                               : v.vt == VT_I4              ? double(v.lVal)
                               : v.vt == (VT_BYREF | VT_BOOL) ? double(*v.pboolVal)
                                                            : double(v.boolVal));
        }
        Calls.push_back(c);
        if (OnCall) OnCall(c, *p);
        return S_OK;
    }

private:
    IID FEvents;
};

inline HRESULT Connect(IUnknown* control, REFIID events, IUnknown* sink, Ptr<IConnectionPoint>& point, DWORD& cookie) {
    Ptr<IConnectionPointContainer> cpc;
    HRESULT hr = control->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid());
    if (FAILED(hr)) return hr;
    hr = cpc->FindConnectionPoint(events, point.Put());
    if (FAILED(hr)) return hr;
    return point->Advise(sink, &cookie);
}

inline DISPID IdOf(IDispatch* d, const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    return SUCCEEDED(d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id)) ? id : DISPID_UNKNOWN;
}

}  // namespace vxtest
