// The MSAA provider of the control window: IAccessible over the control's read-only
// snapshot, and the WinEvents raised when it changes.
#include "Accessible.h"

#include <oleacc.h>

#include <cstdio>
#include <utility>

namespace veldan::win32 {

namespace {

// Presents the control window to MSAA clients as a single childless text object. Each text query
// takes a new snapshot from the window handler, turns it into a wide string and returns it as a
// BSTR. TAccessibleServer holds one reference to the object and clients may hold more, so the
// object can outlive the window. Disconnect then clears its links, and methods that need the
// window report RPC_E_DISCONNECTED. The functions at the end announce changes as WinEvents, which
// tell clients when to ask again.
std::wstring Widen(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

// The length is passed explicitly, so embedded nulls survive and an empty string gives an empty,
// non-null BSTR. The caller frees it.
HRESULT ToBstr(const std::wstring& s, BSTR* out) {
    *out = SysAllocStringLen(s.data(), UINT(s.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The object has no children: only CHILDID_SELF names it.
bool IsSelf(const VARIANT& child) {
    // A 16-bit zero is accepted as well as the usual VT_I4. Any other type, VT_EMPTY included, is
    // not taken as self.
    return (child.vt == VT_I4 && child.lVal == CHILDID_SELF) || (child.vt == VT_I2 && child.iVal == CHILDID_SELF);
}

// The longest result, 0x and 16 digits, is 18 characters and fits the buffer. A negative value
// would show its two's complement form.
std::wstring Hex(int64_t v) {
    wchar_t b[40];
    std::swprintf(b, 40, L"0x%llX", static_cast<unsigned long long>(v));
    return b;
}

}  // namespace

// Caret at 26 on byte 65, hex side, insert mode and nothing selected reads "Offset 0x1A (26),
// value 0x41 (65), values, insert, no selection". With no byte at the caret, "end of data" takes
// the place of the value.
std::wstring DescribeAccessible(const TAccessibleView& v) {
    std::wstring d = L"Offset " + Hex(v.CaretOffset) + L" (" + std::to_wstring(v.CaretOffset) + L")";
    if (v.HasByte)
        d += L", value " + Hex(v.Byte) + L" (" + std::to_wstring(v.Byte) + L")";
    else
        d += L", end of data";
    d += v.HexSide ? L", values" : L", characters";
    d += v.InsertMode ? L", insert" : L", overwrite";
    if (v.Selected) {
        // SelEnd is the last selected byte, not the one after it: 16 to 31 is 31 - 16 + 1 = 16
        // bytes.
        const int64_t n = v.SelEnd - v.SelStart + 1;
        d += L", selection " + Hex(v.SelStart) + L" to " + Hex(v.SelEnd) + L", " + std::to_wstring(n) +
             (n == 1 ? L" byte" : L" bytes");
    } else {
        d += L", no selection";
    }
    if (v.ReadOnly) d += L", read-only";
    return d;
}

// ---------------------------------------------------------------------------------------
class TAccessibleObject final : public IAccessible {
public:
    TAccessibleObject(HWND wnd, const IWindowHandler& handler, std::function<std::wstring()> name)
        : FWnd(wnd), FHandler(&handler), FName(std::move(name)) {}

    // The window is going: from now on every call reports that the object is gone.
    void Disconnect() {
        // Clearing FName also destroys what the callback captured, so a client's leftover
        // reference does not keep that alive.
        FWnd = nullptr;
        FHandler = nullptr;
        FName = nullptr;
    }

    // --- IUnknown ---
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // One pointer serves all three interfaces, since IAccessible derives from IDispatch and
        // that from IUnknown. COM identity needs the same IUnknown every time.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&FRefs)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&FRefs);
        // The destructor is private, so the last Release is the one way the object is destroyed.
        if (n == 0) delete this;
        return ULONG(n);
    }

    // --- IDispatch: the object is reached through its vtable only ---
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        if (!n) return E_POINTER;
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // --- IAccessible ---
    STDMETHODIMP get_accParent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        if (!Alive()) return RPC_E_DISCONNECTED;
        // The parent is the system's object for this same window's frame, not the parent window:
        // this object stands for the client area inside it.
        return AccessibleObjectFromWindow(FWnd, DWORD(OBJID_WINDOW), IID_IDispatch, reinterpret_cast<void**>(parent));
    }
    STDMETHODIMP get_accChildCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return Alive() ? S_OK : RPC_E_DISCONNECTED;
    }
    STDMETHODIMP get_accChild(VARIANT, IDispatch** child) override {
        if (!child) return E_POINTER;
        *child = nullptr;
        // With no children every id is invalid here, CHILDID_SELF too.
        return Alive() ? E_INVALIDARG : RPC_E_DISCONNECTED;
    }
    STDMETHODIMP get_accName(VARIANT child, BSTR* name) override {
        // The snapshot is not used for the name, but Text still needs one: if the query fails, the
        // answer is S_FALSE and no name.
        return Text(child, name, [&](const TAccessibleView&) {
            std::wstring n;
            if (FName) {
                // Caught here rather than in Text, so a failing callback leads to the default name
                // instead of an error.
                try {
                    n = FName();
                } catch (...) {
                    n.clear();
                }
            }
            return n.empty() ? std::wstring(L"Hex editor") : n;
        });
    }
    STDMETHODIMP get_accValue(VARIANT child, BSTR* value) override {
        // The value is the text of a row, converted from the ANSI code page.
        return Text(child, value, [](const TAccessibleView& v) { return Widen(v.RowText); });
    }
    STDMETHODIMP get_accDescription(VARIANT child, BSTR* desc) override {
        return Text(child, desc, [](const TAccessibleView& v) { return DescribeAccessible(v); });
    }
    STDMETHODIMP get_accRole(VARIANT child, VARIANT* role) override {
        if (!role) return E_POINTER;
        VariantInit(role);
        if (HRESULT hr = Check(child); hr != S_OK) return hr;
        role->vt = VT_I4;
        role->lVal = ROLE_SYSTEM_TEXT;
        return S_OK;
    }
    STDMETHODIMP get_accState(VARIANT child, VARIANT* state) override {
        if (!state) return E_POINTER;
        VariantInit(state);
        if (HRESULT hr = Check(child); hr != S_OK) return hr;
        TAccessibleView v;
        LONG s = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE;
        // GetFocus sees only the calling thread's focus, so this is right when the call runs on
        // the window's thread.
        if (GetFocus() == FWnd) s |= STATE_SYSTEM_FOCUSED;
        if (!IsWindowVisible(FWnd)) s |= STATE_SYSTEM_INVISIBLE;
        if (!IsWindowEnabled(FWnd)) s |= STATE_SYSTEM_UNAVAILABLE;
        // A failed snapshot only leaves out the read-only flag; the other states come from the
        // window itself and are still reported.
        if (Query(v) && v.ReadOnly) s |= STATE_SYSTEM_READONLY;
        state->vt = VT_I4;
        state->lVal = s;
        return S_OK;
    }
    STDMETHODIMP get_accHelp(VARIANT child, BSTR* help) override { return Nothing(child, help); }
    STDMETHODIMP get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        if (!file || !topic) return E_POINTER;
        *topic = 0;
        return Nothing(child, file);
    }
    STDMETHODIMP get_accKeyboardShortcut(VARIANT child, BSTR* key) override { return Nothing(child, key); }
    STDMETHODIMP get_accFocus(VARIANT* focus) override {
        if (!focus) return E_POINTER;
        VariantInit(focus);
        if (!Alive()) return RPC_E_DISCONNECTED;
        // S_FALSE with an empty variant means that the focus is elsewhere, which is not an error.
        if (GetFocus() != FWnd) return S_FALSE;
        focus->vt = VT_I4;
        focus->lVal = CHILDID_SELF;
        return S_OK;
    }
    STDMETHODIMP get_accSelection(VARIANT* sel) override {
        if (!sel) return E_POINTER;
        VariantInit(sel);
        return Alive() ? S_FALSE : RPC_E_DISCONNECTED;  // no child objects to be selected
    }
    STDMETHODIMP get_accDefaultAction(VARIANT child, BSTR* action) override { return Nothing(child, action); }
    STDMETHODIMP accSelect(LONG flags, VARIANT child) override {
        if (HRESULT hr = Check(child); hr != S_OK) return hr;
        // Taking the focus is the one flag supported. Selection flags are refused even when
        // combined with it; flags of 0 succeed and do nothing.
        if (flags & ~LONG(SELFLAG_TAKEFOCUS)) return E_INVALIDARG;
        if (flags & SELFLAG_TAKEFOCUS) SetFocus(FWnd);
        return S_OK;
    }
    STDMETHODIMP accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
        if (!left || !top || !width || !height) return E_POINTER;
        *left = *top = *width = *height = 0;
        // The outputs are zeroed before this check, so a failing call never leaves old numbers in
        // them.
        if (HRESULT hr = Check(child); hr != S_OK) return hr;
        // MSAA wants screen coordinates and a size: edges at 100 and 500 give a width of 400.
        RECT r{};
        if (!GetWindowRect(FWnd, &r)) return E_FAIL;
        *left = r.left;
        *top = r.top;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    STDMETHODIMP accNavigate(LONG dir, VARIANT start, VARIANT* end) override {
        if (!end) return E_POINTER;
        VariantInit(end);
        if (HRESULT hr = Check(start); hr != S_OK) return hr;
        if (dir < NAVDIR_UP || dir > NAVDIR_LASTCHILD) return E_INVALIDARG;
        return S_FALSE;  // no children; siblings are the parent's to find
    }
    STDMETHODIMP accHitTest(LONG x, LONG y, VARIANT* hit) override {
        if (!hit) return E_POINTER;
        VariantInit(hit);
        if (!Alive()) return RPC_E_DISCONNECTED;
        RECT r{};
        POINT p{x, y};
        // Uses the same rectangle as accLocation. PtInRect leaves out the right and bottom edges,
        // so with a right edge of 500, x = 499 hits and x = 500 does not.
        if (!GetWindowRect(FWnd, &r) || !PtInRect(&r, p)) return S_FALSE;
        hit->vt = VT_I4;
        hit->lVal = CHILDID_SELF;
        return S_OK;
    }
    STDMETHODIMP accDoDefaultAction(VARIANT child) override {
        HRESULT hr = Check(child);
        // A bad child id or a dead window is reported first; a valid call learns that there is no
        // default action.
        return hr == S_OK ? DISP_E_MEMBERNOTFOUND : hr;
    }
    STDMETHODIMP put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    ~TAccessibleObject() = default;

    // IsWindow also covers a window destroyed before Disconnect was called.
    bool Alive() const { return FWnd && FHandler && IsWindow(FWnd); }

    // Tests the window before the id, so after Disconnect even a wrong child id gets
    // RPC_E_DISCONNECTED.
    HRESULT Check(const VARIANT& child) const {
        if (!Alive()) return RPC_E_DISCONNECTED;
        return IsSelf(child) ? S_OK : E_INVALIDARG;
    }

    // An exception from the handler must not cross the COM boundary; it counts as having no
    // snapshot.
    bool Query(TAccessibleView& v) const {
        try {
            return FHandler && FHandler->QueryAccessible(v);
        } catch (...) {
            return false;
        }
    }

    // Shared path of the name, value and description getters: clear the output, check the child,
    // take a snapshot, then let make build the string. The output stays null unless a string was
    // allocated.
    template <class F>
    HRESULT Text(const VARIANT& child, BSTR* out, F&& make) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (HRESULT hr = Check(child); hr != S_OK) return hr;
        try {
            TAccessibleView v;
            if (!Query(v)) return S_FALSE;
            return ToBstr(make(v), out);
        } catch (...) {
            // Whatever is thrown while the text is built, not only a failed allocation, is
            // reported as out of memory.
            return E_OUTOFMEMORY;
        }
    }

    // For properties the object does not have: S_FALSE and a null string, but only after the usual
    // checks, so errors still show.
    HRESULT Nothing(const VARIANT& child, BSTR* out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        HRESULT hr = Check(child);
        return hr == S_OK ? S_FALSE : hr;
    }

    // Starts at 1 for the server that creates the object; its destructor gives that reference
    // back.
    LONG FRefs = 1;
    HWND FWnd;
    // Not owned. The handler must stay valid until Disconnect clears this pointer.
    const IWindowHandler* FHandler;
    std::function<std::wstring()> FName;
};

// ---------------------------------------------------------------------------------------
TAccessibleServer::TAccessibleServer(HWND wnd, const IWindowHandler& handler, std::function<std::wstring()> name)
    : FObject(new TAccessibleObject(wnd, handler, std::move(name))) {}

TAccessibleServer::~TAccessibleServer() {
    // Comes first, so that clients in this process, which CoDisconnectObject does not cut off,
    // also find the object disconnected.
    FObject->Disconnect();
    // Clients in other processes hold stubs of it: let them go now, not at their own pace.
    CoDisconnectObject(static_cast<IAccessible*>(FObject), 0);
    // Gives up only the server's reference. The object stays in memory while a client still holds
    // one.
    FObject->Release();
}

// Gives the value a window procedure returns for WM_GETOBJECT; wp must be that message's own
// wParam. The server keeps its reference.
LRESULT TAccessibleServer::Answer(WPARAM wp) {
    return LresultFromObject(__uuidof(IAccessible), wp, static_cast<IAccessible*>(FObject));
}

// The bits are independent, so one call may raise several events; with none set it raises nothing.
void RaiseAccessibleEvents(HWND wnd, unsigned changes) {
    if (!wnd) return;
    if (changes & acBytes) NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, wnd, OBJID_CLIENT, CHILDID_SELF);
    // Two objects are named: the client object for the changed text and the system caret object
    // for the move.
    if (changes & acCaretLine) {
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, wnd, OBJID_CLIENT, CHILDID_SELF);
        NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, wnd, OBJID_CARET, CHILDID_SELF);
    }
    if (changes & acSelection) NotifyWinEvent(EVENT_OBJECT_TEXTSELECTIONCHANGED, wnd, OBJID_CLIENT, CHILDID_SELF);
}

void RaiseFocusEvent(HWND wnd) {
    // The check avoids announcing focus for a window that has already lost it by the time of the
    // call.
    if (wnd && GetFocus() == wnd) NotifyWinEvent(EVENT_OBJECT_FOCUS, wnd, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace veldan::win32
