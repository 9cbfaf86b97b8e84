// The events sink (IVeldanXEvents2, or IVeldanXEvents): turns each dispatched event into a
// call on its pane, or on the pad for what concerns the whole window.
#include "Pad.h"

namespace pad {

namespace {

// Positional argument i (0 = first) of an event, read from the reversed argument array and
// coerced to `vt`, so a sender that passes VT_I2 for a long, a long for a double (the first
// events interface) or a by-reference value still works.
bool Arg(DISPPARAMS* p, UINT i, VARTYPE vt, VARIANT& out) {
    VariantInit(&out);
    return p && i < p->cArgs && SUCCEEDED(VariantChangeType(&out, &p->rgvarg[p->cArgs - 1 - i], 0, vt));
}

bool ArgLong(DISPPARAMS* p, UINT i, long& out) {
    VARIANT v;
    if (!Arg(p, i, VT_I4, v)) return false;
    out = v.lVal;
    return true;
}

bool ArgDouble(DISPPARAMS* p, UINT i, double& out) {
    VARIANT v;
    if (!Arg(p, i, VT_R8, v)) return false;
    out = v.dblVal;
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
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, FEvents)) {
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
    if (!FPane) return S_OK;  // the pane is gone; late events are dropped
    bool b1 = false, b2 = false;
    long l1 = 0;
    double d1 = 0, d2 = 0;
    switch (id) {
    case 1:  // OnUndoRedo(bEnableUndo, bEnableRedo)
        if (!ArgBool(p, 0, b1) || !ArgBool(p, 1, b2)) return DISP_E_BADPARAMCOUNT;
        FPane->EvUndoRedo(b1, b2);
        return S_OK;
    case 2:  // OnChangeSelection(Sel, StartSel, EndSel)
        if (!ArgBool(p, 0, b1) || !ArgDouble(p, 1, d1) || !ArgDouble(p, 2, d2)) return DISP_E_BADPARAMCOUNT;
        FPane->EvSelection(b1, d1, d2);
        return S_OK;
    case 3:  // OnMoveCaret(offset)
        if (!ArgDouble(p, 0, d1)) return DISP_E_BADPARAMCOUNT;
        FPane->EvCaret(d1);
        return S_OK;
    case 4:  // OnChangeInputMode(bIns)
        if (!ArgBool(p, 0, b1)) return DISP_E_BADPARAMCOUNT;
        FPane->EvInputMode(b1);
        return S_OK;
    case 5:  // OnGetFocus
        FPane->EvGetFocus();
        return S_OK;
    case 6:  // OnKillFocus
    case 7:  // OnActivate
        FPane->Pad().EvAny();
        return S_OK;
    case 8: FPane->EvPasteEnable(); return S_OK;  // OnPasteEnable
    case 9: FPane->Pad().EvClose(); return S_OK;  // OnClose
    case 10:  // OnHighlightRemoved(id)
        if (!ArgLong(p, 0, l1)) return DISP_E_BADPARAMCOUNT;
        FPane->Pad().EvHighlightRemoved(l1);
        return S_OK;
    case 11: FPane->Pad().EvAny(); return S_OK;  // OnHighlightClick: the caret event follows
    case 12:  // OnProgress(operation, done, total, cancel): the Pad cancels through CancelOperation
        if (!ArgLong(p, 0, l1) || !ArgDouble(p, 1, d1) || !ArgDouble(p, 2, d2)) return DISP_E_BADPARAMCOUNT;
        FPane->Pad().EvProgress(l1, d1, d2);
        return S_OK;
    default: return DISP_E_MEMBERNOTFOUND;
    }
}

}  // namespace pad
