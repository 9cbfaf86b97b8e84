// A small script host: runs a VBScript or JScript file in the system's engine, with an object
// "Host" offering Echo, CreateObject, ConnectObject (events to functions named prefix + event;
// a third argument names the events interface when it is not the default one), Argument(i) (the
// words after the script's name on the command line) and Quit. The system's cscript cannot
// connect events; this host can.
#include <windows.h>
// The script-engine interface identifiers are defined here: import libraries lack some.
#include <initguid.h>
#include <activscp.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Created and released by wmain. It is global because event sinks look up handlers through it and
// Quit changes its state.
IActiveScript* gEngine = nullptr;
// Set by Quit; wmain returns it only when gFailed is still false.
int gExitCode = 0;
// Set by a script error or a failed setup step, and outranks the code given to Quit, so a script
// that fails and then quits with 0 still exits with 1.
bool gFailed = false;
std::vector<std::wstring> gArguments;

// Flushes after each line so that a reader on a pipe gets the output as it is printed, not when
// the buffer fills.
void Print(const std::wstring& s) {
    std::string a(s.begin(), s.end());
    std::printf("%s\n", a.c_str());
    std::fflush(stdout);
}

// Forwards the events of one object to the script's functions prefix + event name.
class EventSink : public IDispatch {
public:
    // Takes its own reference on the type information, which the destructor gives back, so the
    // caller may release its own after construction.
    EventSink(IID iid, ITypeInfo* events, std::wstring prefix)
        : FIid(iid), FEvents(events), FPrefix(std::move(prefix)) {
        FEvents->AddRef();
    }
    virtual ~EventSink() { FEvents->Release(); }
    // Also answers to the events interface's own identifier, since a connection point asks for
    // that one in Advise. A dispinterface has the same vtable as IDispatch, so the same pointer
    // serves.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, FIid)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++FRefs); }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is copied first, because FRefs is gone once the object is deleted.
        LONG n = --FRefs;
        if (n == 0) delete this;
        return ULONG(n);
    }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Turns the event's id into a name through the type information, then calls the script
    // function prefix + name. An unknown id or a missing handler returns S_OK, so a script handles
    // just the events it wants.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        BSTR name = nullptr;
        UINT n = 0;
        if (FAILED(FEvents->GetNames(id, &name, 1, &n)) || n == 0) return S_OK;
        std::wstring handler = FPrefix + name;
        SysFreeString(name);
        IDispatch* script = nullptr;
        // A null item name asks for the script's global namespace, where its functions live.
        if (FAILED(gEngine->GetScriptDispatch(nullptr, &script)) || !script) return S_OK;
        LPOLESTR h = handler.data();
        DISPID hid;
        if (SUCCEEDED(script->GetIDsOfNames(IID_NULL, &h, 1, lcid, &hid))) {
            // A script assigns a by-reference argument only through a variant reference: a typed
            // one (a VARIANT_BOOL* cancel) goes as a reference to a variant holding its value, and
            // what the script left there is written back.
            std::vector<VARIANT> args(params->rgvarg, params->rgvarg + params->cArgs);
            // Sized once and never grown, because args will hold pointers to its elements during
            // the call.
            std::vector<VARIANT> held(params->cArgs);
            for (UINT i = 0; i < params->cArgs; ++i) {
                VariantInit(&held[i]);
                const VARTYPE vt = args[i].vt;
                // VariantCopyInd follows the reference: a VT_BYREF | VT_BOOL argument leaves a
                // plain VT_BOOL in held[i]. Arguments passed by value, or already references to
                // variants, go through as they came.
                if ((vt & VT_BYREF) && vt != (VT_BYREF | VT_VARIANT) && SUCCEEDED(VariantCopyInd(&held[i], &args[i]))) {
                    args[i].vt = VT_BYREF | VT_VARIANT;
                    args[i].pvarVal = &held[i];
                }
            }
            DISPPARAMS passed{args.data(), params->rgdispidNamedArgs, params->cArgs, params->cNamedArgs};
            VARIANT result;
            VariantInit(&result);
            script->Invoke(hid, IID_NULL, lcid, DISPATCH_METHOD, &passed, &result, nullptr, nullptr);
            VariantClear(&result);
            for (UINT i = 0; i < params->cArgs; ++i) {
                const VARIANT& original = params->rgvarg[i];
                // A changed type marks the arguments that were rerouted through held; the others
                // have nothing to write back or clear.
                if (args[i].vt == original.vt) continue;
                const VARTYPE base = VARTYPE(original.vt & ~VT_BYREF);
                // The script may leave another type than the caller expects, so the value is
                // converted first: a handler that sets a VT_BOOL argument to 1 gives VARIANT_TRUE,
                // which is -1. Only VT_BOOL, VT_I4 and VT_R8 are written back.
                if (SUCCEEDED(VariantChangeType(&held[i], &held[i], 0, base))) {
                    if (base == VT_BOOL) *original.pboolVal = held[i].boolVal;
                    else if (base == VT_I4) *original.plVal = held[i].lVal;
                    else if (base == VT_R8) *original.pdblVal = held[i].dblVal;
                }
                VariantClear(&held[i]);
            }
        }
        script->Release();
        return S_OK;
    }

private:
    LONG FRefs = 1;
    IID FIid;
    ITypeInfo* FEvents;
    std::wstring FPrefix;
};

// The source interface named iface (empty: the default one) of the object's class.
HRESULT ConnectObject(IDispatch* obj, const std::wstring& prefix, const std::wstring& iface) {
    // The object must describe its own class through IProvideClassInfo2; without it the connection
    // fails here with the QueryInterface error.
    IProvideClassInfo2* pci = nullptr;
    HRESULT hr = obj->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&pci));
    if (FAILED(hr)) return hr;
    IID iid{};
    ITypeInfo* cls = nullptr;
    hr = pci->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &iid);
    if (SUCCEEDED(hr)) hr = pci->GetClassInfo(&cls);
    pci->Release();
    if (FAILED(hr)) return hr;
    ITypeInfo* events = nullptr;
    TYPEATTR* ta = nullptr;
    cls->GetTypeAttr(&ta);
    // Stops at the first match. A source interface with the wrong name is released and set back to
    // null, which keeps the loop going.
    for (UINT i = 0; i < ta->cImplTypes && !events; ++i) {
        INT flags = 0;
        cls->GetImplTypeFlags(i, &flags);
        // Without a name, only the interface flagged both source and default passes; with one,
        // every source interface goes on to the name comparison, which ignores case.
        if (!(flags & IMPLTYPEFLAG_FSOURCE) || (iface.empty() && !(flags & IMPLTYPEFLAG_FDEFAULT))) continue;
        HREFTYPE ref;
        cls->GetRefTypeOfImplType(i, &ref);
        cls->GetRefTypeInfo(ref, &events);
        BSTR name = nullptr;
        if (events && !iface.empty() && SUCCEEDED(events->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)) &&
            _wcsicmp(name, iface.c_str()) != 0) {
            events->Release();
            events = nullptr;
        }
        SysFreeString(name);
    }
    cls->ReleaseTypeAttr(ta);
    cls->Release();
    if (!events) return E_FAIL;
    if (!iface.empty()) {
        TYPEATTR* ea = nullptr;
        if (SUCCEEDED(events->GetTypeAttr(&ea))) {
            // Replaces the default identifier fetched above, because both FindConnectionPoint and
            // the sink's QueryInterface must use the interface that was chosen.
            iid = ea->guid;
            events->ReleaseTypeAttr(ea);
        }
    }
    IConnectionPointContainer* cpc = nullptr;
    hr = obj->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc));
    IConnectionPoint* cp = nullptr;
    if (SUCCEEDED(hr)) hr = cpc->FindConnectionPoint(iid, &cp);
    if (cpc) cpc->Release();
    if (SUCCEEDED(hr)) {
        EventSink* sink = new EventSink(iid, events, prefix);
        DWORD cookie = 0;
        hr = cp->Advise(sink, &cookie);
        // Drops the reference from construction. After a successful Advise the connection point
        // holds its own; after a failed one this deletes the sink.
        sink->Release();
        cp->Release();  // the connection lives as long as the object
    }
    events->Release();
    return hr;
}

// The "Host" object of the scripts.
class HostObject : public IDispatch {
public:
    // The order must match the known array in GetIDsOfNames, which returns index + 1: "Quit" is at
    // index 3 and so gets 4, idQuit.
    enum { idEcho = 1, idCreateObject, idConnectObject, idQuit, idArgument };
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constant because the one instance is a global and must never be deleted;
    // QueryInterface can therefore skip AddRef.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // names[0] is the method and any further names would be its named arguments, which stay
    // DISPID_UNKNOWN. Case is ignored, as VBScript does.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        static const wchar_t* known[] = {L"Echo", L"CreateObject", L"ConnectObject", L"Quit", L"Argument"};
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        for (int k = 0; k < 5; ++k)
            if (_wcsicmp(names[0], known[k]) == 0) {
                ids[0] = k + 1;
                return S_OK;
            }
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT* result, EXCEPINFO*,
                        UINT*) override {
        // Arguments arrive in reverse order: with three of them, arg(0) is rgvarg[2]. Callers must
        // check the index against cArgs first.
        auto arg = [&](UINT i) -> VARIANT& { return p->rgvarg[p->cArgs - 1 - i]; };
        // Looks through a reference to a variant, the form in which a script variable may arrive.
        // A value that cannot become a string gives an empty one.
        auto text = [&](UINT i) {
            VARIANT s;
            VariantInit(&s);
            VARIANT& a = arg(i);
            VARIANT* v = (a.vt == (VT_BYREF | VT_VARIANT)) ? a.pvarVal : &a;
            VariantChangeType(&s, v, 0, VT_BSTR);
            std::wstring r = s.vt == VT_BSTR && s.bstrVal ? s.bstrVal : L"";
            VariantClear(&s);
            return r;
        };
        switch (id) {
        case idEcho: {
            std::wstring line;
            for (UINT i = 0; i < p->cArgs; ++i) line += (i ? L" " : L"") + text(i);
            Print(line);
            return S_OK;
        }
        case idCreateObject: {
            if (p->cArgs != 1) return DISP_E_BADPARAMCOUNT;
            CLSID clsid;
            HRESULT hr = CLSIDFromProgID(text(0).c_str(), &clsid);
            IDispatch* d = nullptr;
            if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d));
            if (FAILED(hr)) return hr;
            // The caller takes over the reference to the new object; when it wants no result, the
            // object is released at once.
            if (result) {
                result->vt = VT_DISPATCH;
                result->pdispVal = d;
            } else {
                d->Release();
            }
            return S_OK;
        }
        case idConnectObject: {
            if (p->cArgs != 2 && p->cArgs != 3) return DISP_E_BADPARAMCOUNT;
            VARIANT& o = arg(0);
            VARIANT* v = (o.vt == (VT_BYREF | VT_VARIANT)) ? o.pvarVal : &o;
            if (v->vt != VT_DISPATCH || !v->pdispVal) return DISP_E_TYPEMISMATCH;
            return ConnectObject(v->pdispVal, text(1), p->cArgs == 3 ? text(2) : std::wstring());
        }
        case idArgument: {
            if (p->cArgs != 1) return DISP_E_BADPARAMCOUNT;
            // A negative index turns into a huge size_t, so -1 fails the range check below along
            // with indexes that are too high.
            const size_t i = size_t(_wtoi(text(0).c_str()));
            if (i >= gArguments.size()) return DISP_E_BADINDEX;
            if (result) {
                result->vt = VT_BSTR;
                result->bstrVal = SysAllocString(gArguments[i].c_str());
            }
            return S_OK;
        }
        // Records the exit code, 0 when none is given, and disconnects the engine from its event
        // sources. The process itself ends through wmain.
        case idQuit:
            gExitCode = p->cArgs ? _wtoi(text(0).c_str()) : 0;
            gEngine->SetScriptState(SCRIPTSTATE_DISCONNECTED);
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

HostObject gHost;

// The engine's way back to the host: it asks here for named items and reports errors here. The
// instance lives on wmain's stack, hence the constant reference counts.
class Site : public IActiveScriptSite {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IActiveScriptSite)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetLCID(LCID* lcid) override {
        *lcid = 0x409;
        return S_OK;
    }
    // Called by the engine to resolve a name registered with AddNamedItem. No type information is
    // offered, so scripts bind to Host late, through GetIDsOfNames.
    STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** unk, ITypeInfo** ti) override {
        if (ti) *ti = nullptr;
        if (_wcsicmp(name, L"Host") != 0) return TYPE_E_ELEMENTNOTFOUND;
        if ((mask & SCRIPTINFO_IUNKNOWN) && unk) *unk = &gHost;
        return S_OK;
    }
    STDMETHODIMP GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    STDMETHODIMP OnStateChange(SCRIPTSTATE) override { return S_OK; }
    STDMETHODIMP OnScriptError(IActiveScriptError* e) override {
        EXCEPINFO ex{};
        e->GetExceptionInfo(&ex);
        DWORD ctx = 0;
        ULONG line = 0;
        LONG col = 0;
        e->GetSourcePosition(&ctx, &line, &col);
        // The engine counts lines from 0, so one is added to match an editor.
        Print(L"script error at line " + std::to_wstring(line + 1) + L": " +
              (ex.bstrDescription ? ex.bstrDescription : L"?"));
        // The strings filled in by GetExceptionInfo belong to the caller; SysFreeString accepts
        // null for those left out.
        SysFreeString(ex.bstrDescription);
        SysFreeString(ex.bstrSource);
        SysFreeString(ex.bstrHelpFile);
        gFailed = true;
        return S_OK;
    }
    STDMETHODIMP OnEnterScript() override { return S_OK; }
    STDMETHODIMP OnLeaveScript() override { return S_OK; }
};

}  // namespace

// Exits with 2 when the script or its engine cannot be loaded, with 1 after a later setup failure
// or a script error, and otherwise with the code from Quit.
int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::printf("usage: scripthost file.vbs|file.js [arguments]\n");
        return 2;
    }
    std::wstring file = argv[1];
    // Skips the program and the script's name, so Argument(0) is argv[2]. With no further words
    // the range is empty.
    gArguments.assign(argv + 2, argv + argc);
    std::ifstream in(std::string(file.begin(), file.end()), std::ios::binary);
    std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing file and an empty one both end up here, since a failed open reads as no
    // characters.
    if (code.empty()) {
        std::printf("cannot read the script\n");
        return 2;
    }
    std::wstring wcode(code.begin(), code.end());
    // Any name that does not end in .js, whatever its case, runs as VBScript.
    bool js = file.size() > 3 && _wcsicmp(file.c_str() + file.size() - 3, L".js") == 0;
    CoInitialize(nullptr);
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(js ? L"JScript" : L"VBScript", &clsid);
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript, reinterpret_cast<void**>(&gEngine));
    if (FAILED(hr)) {
        std::printf("no script engine: %08lx\n", static_cast<unsigned long>(hr));
        return 2;
    }
#ifdef _WIN64
    IActiveScriptParse64* parse = nullptr;
    hr = gEngine->QueryInterface(IID_IActiveScriptParse64, reinterpret_cast<void**>(&parse));
#else
    IActiveScriptParse32* parse = nullptr;
    hr = gEngine->QueryInterface(IID_IActiveScriptParse32, reinterpret_cast<void**>(&parse));
#endif
    Site site;
    // The order matters: the engine needs its site before it can resolve Host, and Host must be
    // registered before the text that uses it runs.
    if (SUCCEEDED(hr)) hr = parse->InitNew();
    if (SUCCEEDED(hr)) hr = gEngine->SetScriptSite(&site);
    if (SUCCEEDED(hr)) hr = gEngine->AddNamedItem(L"Host", SCRIPTITEM_ISVISIBLE);
    if (SUCCEEDED(hr)) {
        EXCEPINFO ex{};
        hr = parse->ParseScriptText(wcode.c_str(), nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE, nullptr, &ex);
    }
    // Parsing before this point only queues the top-level code; this change of state runs it.
    // Errors while it runs arrive through OnScriptError, not through hr.
    if (SUCCEEDED(hr)) gEngine->SetScriptState(SCRIPTSTATE_CONNECTED);
    if (FAILED(hr)) gFailed = true;
    // Closing comes before the releases, so that the engine lets go of the site and Host while
    // both still exist.
    gEngine->Close();
    if (parse) parse->Release();
    gEngine->Release();
    CoUninitialize();
    return gFailed ? 1 : gExitCode;
}
