// The IVeldanXEvents sink: turns each dispatched event into a call on the pad.
#include "Pad.h"

namespace pad {

namespace {

// Positional argument i (0 = first) of an event, read from the reversed argument array
// and coerced, so a sender that passes VT_I2 for a long or a by-reference value still works.
bool ArgLong(DISPPARAMS* p, UINT i, long& out) {
    if (!p || i >= p->cArgs) return false;
    VARIANT v;
    VariantInit(&v);
    if (FAILED(VariantChangeType(&v, &p->rgvarg[p->cArgs - 1 - i], 0, VT_I4))) return false;
    out = v.lVal;
    return true;
}

bool ArgBool(DISPPARAMS* p, UINT i, bool& out) {
    long v = 0;
    if (!ArgLong(p, i, v)) return false;
    out = v != 0;
    return true;
}

}  // namespace

HRESULT STDMETHODCALLTYPE TEventSink::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID_IVeldanXEvents)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TEventSink::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&FRefs)); }

ULONG STDMETHODCALLTYPE TEventSink::Release() {
    const LONG n = InterlockedDecrement(&FRefs);
    if (n == 0) delete this;  // COM lifetime: the last reference frees the sink
    return static_cast<ULONG>(n);
}

HRESULT STDMETHODCALLTYPE TEventSink::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TEventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TEventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT* result,
                                            EXCEPINFO*, UINT*) {
    if (result) VariantInit(result);
    if (!FPad) return S_OK;  // the window is gone; late events are dropped
    bool b1 = false, b2 = false;
    long l1 = 0, l2 = 0;
    switch (id) {
    case 1:  // OnUndoRedo(bEnableUndo, bEnableRedo)
        if (!ArgBool(p, 0, b1) || !ArgBool(p, 1, b2)) return DISP_E_BADPARAMCOUNT;
        FPad->EvUndoRedo(b1, b2);
        return S_OK;
    case 2:  // OnChangeSelection(Sel, StartSel, EndSel)
        if (!ArgBool(p, 0, b1) || !ArgLong(p, 1, l1) || !ArgLong(p, 2, l2)) return DISP_E_BADPARAMCOUNT;
        FPad->EvSelection(b1, l1, l2);
        return S_OK;
    case 3:  // OnMoveCaret(offset)
        if (!ArgLong(p, 0, l1)) return DISP_E_BADPARAMCOUNT;
        FPad->EvCaret(l1);
        return S_OK;
    case 4:  // OnChangeInputMode(bIns)
        if (!ArgBool(p, 0, b1)) return DISP_E_BADPARAMCOUNT;
        FPad->EvInputMode(b1);
        return S_OK;
    case 5:  // OnGetFocus
    case 6:  // OnKillFocus
    case 7:  // OnActivate
        FPad->EvAny();
        return S_OK;
    case 8: FPad->EvPasteEnable(); return S_OK;  // OnPasteEnable
    case 9: FPad->EvClose(); return S_OK;        // OnClose
    default: return DISP_E_MEMBERNOTFOUND;
    }
}

}  // namespace pad
