// The control base: in-place activation, drawing, verbs, persistence and class information.
#include "ActiveXControl.h"

#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "FontAdapter.h"

namespace veldan::ole {

namespace {

// Implements the COM side of an in-place activated OLE control around a Win32 window. The window
// lives in a hidden parking window, moves under the container's window on activation and goes back
// on deactivation. Automation calls, the dispatch interfaces answered and the list of persisted
// properties come from the type library, read on first use and then cached. Stream, storage and
// property bag share that list and set values through the object's own Invoke, as a script would.
// Initialize has to succeed first: it makes the connection points, the parking window and the
// control's window that the rest relies on.
const wchar_t kParkingClass[] = L"VeldanXParking";

// Any number of controls in the module share one class, so finding it registered already is
// success. The second test, ERROR_CLASS_ALREADY_EXISTS, covers a registration by another thread
// between the query and the call.
bool RegisterParkingClass(HINSTANCE inst, WNDPROC proc) {
    WNDCLASSW existing{};
    if (GetClassInfoW(inst, kParkingClass, &existing)) return true;
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = inst;
    wc.lpszClassName = kParkingClass;
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// HIMETRIC <-> pixels at the screen's resolution.
int PixelsPerInch(bool horizontal) {
    // A null window means the whole screen's DC. It has to go back through ReleaseDC, on the same
    // thread.
    HDC dc = GetDC(nullptr);
    int v = GetDeviceCaps(dc, horizontal ? LOGPIXELSX : LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    // The result becomes a divisor in PixelsToHimetric, so a resolution of zero is replaced by 96,
    // the standard Windows one.
    return v > 0 ? v : 96;
}

// A HIMETRIC unit is 0.01 mm and an inch has 2540 of them: at 96 dpi, 96 pixels give 2540 and 400
// pixels give 10583. MulDiv keeps the product in 64 bits, so a large px does not overflow halfway,
// and rounds to the nearest unit.
LONG PixelsToHimetric(LONG px, bool horizontal) {
    return MulDiv(px, 2540, PixelsPerInch(horizontal));
}

// Gives the caller a copy in COM task memory, to be freed with CoTaskMemFree. The terminating zero
// is counted in: "Properties" has 10 characters and takes 11. On failure *out is null.
HRESULT CopyString(const std::wstring& s, LPOLESTR* out) {
    *out = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
    if (!*out) return E_OUTOFMEMORY;
    std::copy(s.c_str(), s.c_str() + s.size() + 1, *out);
    return S_OK;
}

// The one verb of the control, for EnumVerbs.
class TVerbEnum : public IEnumOLEVERB {
public:
    // A new enumerator holds one reference that already belongs to its creator, so EnumVerbs and
    // Clone hand the pointer out without an AddRef. The position is 0 before the verb and 1 after
    // it.
    explicit TVerbEnum(ULONG pos = 0) : FPos(pos) {}
    virtual ~TVerbEnum() = default;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumOLEVERB)) {
            *out = static_cast<IEnumOLEVERB*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&FRefs)); }
    // The new count is kept in a local, because FRefs no longer exists after the delete.
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&FRefs);
        if (n == 0) delete this;
        return ULONG(n);
    }
    // Gives at most one verb, whatever count asks for. From the start, Next with count 3 fills
    // verbs[0], sets fetched to 1 and returns S_FALSE; with count 1 it returns S_OK, and S_FALSE
    // with 0 fetched when called again.
    STDMETHODIMP Next(ULONG count, OLEVERB* verbs, ULONG* fetched) override {
        // Only a caller that asks for a single verb may leave fetched null, since S_OK or S_FALSE
        // then tells it whether the entry was filled.
        if (!verbs || (count > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        if (count > 0 && FPos == 0) {
            LPOLESTR name = nullptr;
            if (FAILED(CopyString(L"Properties", &name))) return E_OUTOFMEMORY;
            // The name now belongs to the caller. Verb 0 is OLEIVERB_PRIMARY, so choosing it from
            // the container's menu arrives in DoVerb's first case. The position moves on only
            // after the name was allocated, so a failed call can be repeated.
            verbs[0] = OLEVERB{0, name, 0, OLEVERBATTRIB_ONCONTAINERMENU};
            ++FPos;
            n = 1;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        FPos = std::min<ULONG>(1, FPos + count);
        return FPos < 1 ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        FPos = 0;
        return S_OK;
    }
    // The copy starts at the position this one has reached, and the two move independently
    // afterwards.
    STDMETHODIMP Clone(IEnumOLEVERB** out) override {
        if (!out) return E_POINTER;
        *out = new (std::nothrow) TVerbEnum(FPos);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    LONG FRefs = 1;
    ULONG FPos;
};

// Whether a parameter type is an interface pointer (IDispatch, IUnknown, or a pointer to an
// interface or dispinterface of a type library, through aliases).
bool IsObjectType(ITypeInfo* info, const TYPEDESC& td, int depth = 0) {
    // Bounds the recursion over aliases: a chain that goes deeper than depth 8, or leads back to
    // itself, counts as no object.
    if (depth > 8) return false;
    if (td.vt == VT_DISPATCH || td.vt == VT_UNKNOWN) return true;
    const TYPEDESC* user = nullptr;
    // A parameter written as a pointer to an interface arrives as VT_PTR leading to
    // VT_USERDEFINED. A bare VT_USERDEFINED is looked into as well, because an alias can stand for
    // the interface. Numbers, strings and pointers to them leave user null.
    if (td.vt == VT_PTR && td.lptdesc && td.lptdesc->vt == VT_USERDEFINED) user = td.lptdesc;
    else if (td.vt == VT_USERDEFINED) user = &td;
    if (!user) return false;
    TComPtr<ITypeInfo> ref;
    if (FAILED(info->GetRefTypeInfo(user->hreftype, ref.Put()))) return false;
    TYPEATTR* attr = nullptr;
    if (FAILED(ref->GetTypeAttr(&attr))) return false;
    bool object = false;
    if (attr->typekind == TKIND_INTERFACE || attr->typekind == TKIND_DISPATCH) {
        object = true;
    } else if (attr->typekind == TKIND_ALIAS) {
        // An alias of an interface (stdole's IFontDisp) is named by value or by pointer.
        TYPEDESC alias = attr->tdescAlias;
        // The recursion goes on with ref and not info, since a reference handle has a meaning only
        // in the type information it was read from. The attributes are released after it, as the
        // alias description may point into them.
        object = IsObjectType(ref.Get(), alias, depth + 1);
    }
    ref->ReleaseTypeAttr(attr);
    return object;
}

// Calls f(info, funcdesc) for every function of an interface's type information and of the
// interfaces it derives from, up to (not into) IDispatch and IUnknown: the type information of
// a derived dual interface need not repeat what it inherits.
template <class F>
void ForEachFunc(ITypeInfo* info, F&& f, int depth = 0) {
    TYPEATTR* attr = nullptr;
    if (depth > 8 || FAILED(info->GetTypeAttr(&attr))) return;
    if (IsEqualGUID(attr->guid, IID_IDispatch) || IsEqualGUID(attr->guid, IID_IUnknown)) {
        info->ReleaseTypeAttr(attr);
        return;
    }
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* fd = nullptr;
        if (FAILED(info->GetFuncDesc(i, &fd))) continue;
        // The FUNCDESC is released as soon as f returns, so f has to copy whatever it wants to
        // keep.
        f(info, fd);
        info->ReleaseFuncDesc(fd);
    }
    // Taken out before the release, after which attr must not be read.
    const bool derived = attr->cImplTypes > 0;
    info->ReleaseTypeAttr(attr);
    HREFTYPE ref = 0;
    TComPtr<ITypeInfo> base;
    // An interface has at most one base, at index 0. Its functions come after the interface's own,
    // so f sees a derived interface's members before the inherited ones. The depth test above ends
    // a chain that does not reach IDispatch or IUnknown.
    if (derived && SUCCEEDED(info->GetRefTypeOfImplType(0, &ref)) &&
        SUCCEEDED(info->GetRefTypeInfo(ref, base.Put())) && base)
        ForEachFunc(base.Get(), f, depth + 1);
}

// Whether an interface's own type information (not what it inherits) has a member.
bool HasOwnMember(ITypeInfo* info, MEMBERID id) {
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) return false;
    bool found = false;
    for (UINT i = 0; i < attr->cFuncs && !found; ++i) {
        FUNCDESC* fd = nullptr;
        if (FAILED(info->GetFuncDesc(i, &fd))) continue;
        // The loop condition ends the search at the first match, but only after the matching
        // FUNCDESC was released like the others.
        found = fd->memid == id;
        info->ReleaseFuncDesc(fd);
    }
    info->ReleaseTypeAttr(attr);
    return found;
}

// A by-reference argument whose pointer is null; through a VARIANT reference, the VARIANT it leads
// to is held to the same.
bool ReferenceUsable(const VARIANT& v) {
    if (!(v.vt & VT_BYREF)) return true;
    if (!v.byref) return false;
    // Example: a reference to a VARIANT that holds VT_BYREF | VT_I4 with a null pointer is
    // refused, while one to a VARIANT holding a plain VT_I4 passes. Only this one further level is
    // looked at.
    if (v.vt == (VT_BYREF | VT_VARIANT)) {
        const VARIANT& inner = *v.pvarVal;
        return !(inner.vt & VT_BYREF) || inner.byref;
    }
    return true;
}

}  // namespace

// Whether every argument that a signature's out-parameters take is by reference; else the
// DISPPARAMS index of the first that is not. Arguments map onto parameters as the system's
// Invoke maps them: a named one to the parameter it names (DISPID_PROPERTYPUT to the last), the
// positional ones, last in rgvarg first, to the parameters left in order.
bool TActiveXControl::OutParamsByReference(const TSignature& sig, const DISPPARAMS& dp, UINT& bad) {
    const UINT named = dp.cNamedArgs;
    UINT positional = 0;
    for (UINT p = 0; p < sig.ParamFlags.size(); ++p) {
        const USHORT pf = sig.ParamFlags[p];
        // A locale parameter is filled in by the system's Invoke and not by the caller. Skipping
        // it keeps it from using up a positional argument and shifting all that follow.
        if (pf & PARAMFLAG_FLCID) continue;
        // The value cArgs, one past the last valid index, stands for "no argument found"
        // throughout this loop.
        UINT at = dp.cArgs;
        for (UINT j = 0; j < named && at == dp.cArgs; ++j) {
            const DISPID n = dp.rgdispidNamedArgs[j];
            if (n == DISPID(p) || (n == DISPID_PROPERTYPUT && p + 1 == sig.ParamFlags.size())) at = j;
        }
        // Named arguments lie at the front of rgvarg, the positional ones behind them in reverse.
        // With three arguments, one of them named, the first parameter left takes index 2 and the
        // next index 1; then positional + named is 3 and later parameters get none.
        if (at == dp.cArgs && positional + named < dp.cArgs) at = dp.cArgs - 1 - positional++;
        if (at == dp.cArgs) continue;  // not supplied: the system's Invoke answers that
        if ((pf & PARAMFLAG_FOUT) && !(dp.rgvarg[at].vt & VT_BYREF)) {
            // This is an index into rgvarg, the form in which DispInvoke passes it on through
            // argErr. On success bad is left as it was.
            bad = at;
            return false;
        }
    }
    return true;
}

// Windows does not drop a DLL's window classes when the DLL is unloaded, and the class holds a
// pointer to ParkingProc. The call fails while a window of the class still exists, so it belongs
// after the last control is gone.
void UnregisterParkingClass(HINSTANCE module) { UnregisterClassW(kParkingClass, module); }

// A window timer on the parking window; TimerTick finds it by its id.
class TActiveXControl::TParkedTimer : public ITimer {
public:
    // The timer enters itself in the owner's list and starts running at once; an interval of 0 is
    // raised to 1. It holds a plain reference to the control, so it must be destroyed before the
    // control is.
    TParkedTimer(TActiveXControl& owner, UINT_PTR id, unsigned interval, std::function<void()> onTick)
        : FOwner(owner), FId(id), FInterval(std::max(interval, 1u)), FOnTick(std::move(onTick)) {
        FOwner.FTimers.push_back(this);
        Arm();
    }
    ~TParkedTimer() override {
        // KillTimer does not take back a WM_TIMER that is already queued. Once the timer is out of
        // the list below, TimerTick finds no match for such a late message and ignores it.
        if (FEnabled && FOwner.FParking) KillTimer(FOwner.FParking, FId);
        auto& list = FOwner.FTimers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    void SetEnabled(bool enabled) override {
        // Setting the state it already has must not reach Arm: SetTimer with an id in use starts
        // the interval afresh, so repeated enabling would keep putting the tick off.
        if (enabled == FEnabled) return;
        FEnabled = enabled;
        if (enabled) Arm();
        else if (FOwner.FParking) KillTimer(FOwner.FParking, FId);
    }
    bool Enabled() const override { return FEnabled; }
    unsigned Interval() const override { return FInterval; }
    UINT_PTR Id() const { return FId; }
    // The test of FEnabled drops a WM_TIMER that was queued before the timer was disabled.
    void Fire() {
        if (FEnabled && FOnTick) FOnTick();
    }

private:
    void Arm() {
        // Without a parking window the timer is listed but does not run, so timers are to be made
        // after that window exists.
        if (FOwner.FParking) SetTimer(FOwner.FParking, FId, FInterval, nullptr);
    }
    TActiveXControl& FOwner;
    UINT_PTR FId;
    unsigned FInterval;
    std::function<void()> FOnTick;
    bool FEnabled = true;
};

// Each timer takes the next number from a counter, so a message still queued for a destroyed timer
// does not reach one created after it.
std::unique_ptr<ITimer> TActiveXControl::NewControlTimer(unsigned intervalMs, std::function<void()> onTick) {
    return std::make_unique<TParkedTimer>(*this, FNextTimerId++, intervalMs, std::move(onTick));
}

void TActiveXControl::TimerTick(UINT_PTR id) {
    TKeepAlive keep(*this);
    for (TParkedTimer* t : FTimers) {
        // Ids are unique, so the loop returns right after the match has fired. It has to: a tick
        // may create or destroy timers, which changes FTimers and would leave the iteration with
        // an invalid position.
        if (t->Id() != id) continue;
        // The caller is a window procedure, and a C++ exception must not travel through Windows'
        // message dispatch.
        try {
            t->Fire();
        } catch (...) {
            MessageBeep(MB_OK);  // a failed tick costs the tick, nothing else
        }
        return;
    }
}

// The object pointer is null until Initialize stores it, so messages sent while the window is
// being created get the default handling. The same holds once the destructor has cleared it.
LRESULT CALLBACK TActiveXControl::ParkingProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER) {
        // The object may go at the end of its tick: nothing of it is touched after it.
        if (auto* self = reinterpret_cast<TActiveXControl*>(GetWindowLongPtrW(wnd, GWLP_USERDATA))) {
            self->TimerTick(UINT_PTR(wp));
            return 0;
        }
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

// Without an extended interface (IID_NULL) the primary one describes the Automation calls, so
// FDispatchIid names a usable interface either way. Only the server's object count is touched
// here; what can fail waits for Initialize, which can return an error.
TActiveXControl::TActiveXControl(TActiveXControlFactory& factory, REFIID primaryIid,
                                 REFIID eventsIid, REFIID extendedIid, REFIID events2Iid)
    : FFactory(factory), FPrimaryIid(primaryIid), FEventsIid(eventsIid),
      FDispatchIid(IsEqualIID(extendedIid, IID_NULL) ? primaryIid : extendedIid),
      FEvents2Iid(events2Iid) {
    TComServer::Instance().ObjectCreated();
}

TActiveXControl::~TActiveXControl() {
    // No virtual calls from here on: the derived part is gone.
    if (FSubclassed && FControlWnd && IsWindow(FControlWnd))
        RemoveWindowSubclass(FControlWnd, SubclassProc, 1);
    // The pointer is cleared before the window goes, so that ParkingProc no longer finds the
    // object from then on. DestroyWindow also ends the timers set on the window and destroys a
    // control window that is still parked in it.
    if (FParking) {
        SetWindowLongPtrW(FParking, GWLP_USERDATA, 0);
        DestroyWindow(FParking);
    }
    TComServer::Instance().ObjectDestroyed();
}

// Builds in a fixed order: connection points, parking window, control window, then the starting
// extent and AttachControl. At the first failure it returns and leaves what exists to the
// destructor.
HRESULT TActiveXControl::Initialize() {
    FEventsPoint = std::make_unique<TConnectionPoint>(
        *this, FEventsIid, 1, [this](IUnknown* sink) {
            // The connection point calls this with null to take the sink away. A sink that does
            // not offer IDispatch ends the same way, as no sink.
            if (!sink) {
                SetEventSink(nullptr);
                return;
            }
            TComPtr<IDispatch> disp;
            sink->QueryInterface(IID_IDispatch, disp.PutVoid());
            SetEventSink(disp ? TDispatchSilencer::Wrap(disp.Get()).Get() : nullptr);
        });
    // A class with one event interface passes IID_NULL, and FEvents2Point then stays null. Code
    // that uses the second point has to test for that, as the methods below do.
    if (!IsEqualIID(FEvents2Iid, IID_NULL)) {
        FEvents2Point = std::make_unique<TConnectionPoint>(
            *this, FEvents2Iid, 1, [this](IUnknown* sink) {
                TComPtr<IDispatch> disp;
                if (sink) sink->QueryInterface(IID_IDispatch, disp.PutVoid());
                SetEventSink2(disp ? TDispatchSilencer::Wrap(disp.Get()).Get() : nullptr);
            });
    }
    FPropNotifyPoint = std::make_unique<TConnectionPoint>(*this, IID_IPropertyNotifySink, 64);

    HINSTANCE inst = TComServer::Instance().Module();
    if (!RegisterParkingClass(inst, ParkingProc)) return HRESULT_FROM_WIN32(GetLastError());
    // A hidden top-level window holds the control while no container does, so a control
    // created by a script still has its window, layout and behaviour.
    FParking = CreateWindowExW(WS_EX_TOOLWINDOW, kParkingClass, L"", WS_POPUP | WS_CLIPCHILDREN,
                               0, 0, 400, 300, nullptr, nullptr, inst, nullptr);
    if (!FParking) return HRESULT_FROM_WIN32(GetLastError());
    // Done before the control window is created, so that a timer started during that creation is
    // already armed on FParking and its ticks find the object.
    SetWindowLongPtrW(FParking, GWLP_USERDATA, LONG_PTR(this));
    if (!CreateControlWindow(FParking)) return E_FAIL;
    HWND wnd = ControlHandle();
    if (!wnd) return E_FAIL;
    // The starting extent is the window's outer size, frame included. It holds until the container
    // calls SetExtent or SetObjectRects.
    RECT r;
    GetWindowRect(wnd, &r);
    FExtent = {PixelsToHimetric(r.right - r.left, true), PixelsToHimetric(r.bottom - r.top, false)};
    AttachControl();
    return S_OK;
}

// Asks for the window the control has at the moment and moves the subclassing along when the
// handle has changed, as after the window was created anew. Use this and not FControlWnd wherever
// the handle is needed: the member only remembers the window last seen here.
HWND TActiveXControl::ControlHandle() {
    HWND h = CurrentControlWindow();
    if (h != FControlWnd) {
        // The old window may be gone already, in which case there is nothing to remove the
        // subclass from.
        if (FSubclassed && FControlWnd && IsWindow(FControlWnd))
            RemoveWindowSubclass(FControlWnd, SubclassProc, 1);
        FControlWnd = h;
        FSubclassed = false;
    }
    // A subclassing that failed is tried again at the next call. The reference data is the object
    // itself, which SubclassProc gets back as ref; the procedure together with id 1 is what
    // removal has to name.
    if (h && !FSubclassed) FSubclassed = SetWindowSubclass(h, SubclassProc, 1, DWORD_PTR(this)) != FALSE;
    return h;
}

// The sinks are disconnected first, so the connection points hold none while the window goes away;
// then the messages are unhooked. A later ControlHandle that still finds a window would subclass
// it again.
void TActiveXControl::ReleaseControlWindow() {
    if (FEventsPoint) FEventsPoint->UnadviseAll();
    if (FEvents2Point) FEvents2Point->UnadviseAll();
    if (FSubclassed && FControlWnd && IsWindow(FControlWnd))
        RemoveWindowSubclass(FControlWnd, SubclassProc, 1);
    FSubclassed = false;
}

// --- IUnknown ----------------------------------------------------------------------------------

HRESULT TActiveXControl::InnerQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    IUnknown* p = nullptr;
    // COM compares objects by their IUnknown pointer, so every query must give the same one. The
    // class inherits IUnknown through many interfaces, and IOleObject's is the one fixed for this;
    // another choice in a different branch would make one object look like two.
    if (IsEqualIID(iid, IID_IUnknown)) p = static_cast<IOleObject*>(this);
    else if (ServedByDispatch(iid))
        p = PrimaryDispatch();
    else if (IsEqualIID(iid, IID_IOleObject)) p = static_cast<IOleObject*>(this);
    else if (IsEqualIID(iid, IID_IOleControl)) p = static_cast<IOleControl*>(this);
    else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceObject))
        p = static_cast<IOleInPlaceObject*>(this);
    else if (IsEqualIID(iid, IID_IOleInPlaceActiveObject)) p = static_cast<IOleInPlaceActiveObject*>(this);
    else if (IsEqualIID(iid, IID_IViewObject) || IsEqualIID(iid, IID_IViewObject2))
        p = static_cast<IViewObject2*>(this);
    else if (IsEqualIID(iid, IID_IDataObject)) p = static_cast<IDataObject*>(this);
    else if (IsEqualIID(iid, IID_IPersist) || IsEqualIID(iid, IID_IPersistStreamInit))
        p = static_cast<IPersistStreamInit*>(this);
    else if (IsEqualIID(iid, IID_IPersistStorage)) p = static_cast<IPersistStorage*>(this);
    else if (IsEqualIID(iid, IID_IPersistPropertyBag)) p = static_cast<IPersistPropertyBag*>(this);
    else if (IsEqualIID(iid, IID_IPerPropertyBrowsing)) p = static_cast<IPerPropertyBrowsing*>(this);
    else if (IsEqualIID(iid, IID_ISpecifyPropertyPages)) p = static_cast<ISpecifyPropertyPages*>(this);
    else if (IsEqualIID(iid, IID_IQuickActivate)) p = static_cast<IQuickActivate*>(this);
    else if (IsEqualIID(iid, IID_IObjectSafety)) p = static_cast<IObjectSafety*>(this);
    else if (IsEqualIID(iid, IID_IProvideClassInfo) || IsEqualIID(iid, IID_IProvideClassInfo2))
        p = static_cast<IProvideClassInfo2*>(this);
    else if (IsEqualIID(iid, IID_ISupportErrorInfo)) p = static_cast<ISupportErrorInfo*>(this);
    else if (IsEqualIID(iid, IID_IConnectionPointContainer))
        p = static_cast<IConnectionPointContainer*>(this);
    if (!p) return E_NOINTERFACE;
    // The reference is taken through the interface handed out, because the matching Release will
    // come through it.
    p->AddRef();
    *out = p;
    return S_OK;
}

ULONG TActiveXControl::InnerAddRef() { return ULONG(InterlockedIncrement(&FRefs)); }

// With the count set to 1 during destruction, a balanced AddRef and Release made by a cleanup step
// goes to 2 and back to 1 and does not start a second delete. The result comes from the local n,
// as the object is gone by then.
ULONG TActiveXControl::InnerRelease() {
    LONG n = InterlockedDecrement(&FRefs);
    if (n == 0) {
        FRefs = 1;  // guards against re-entrant release while being destroyed
        delete this;
    }
    return ULONG(n);
}

// --- IDispatch through the type library --------------------------------------------------------

bool TActiveXControl::ServedByDispatch(REFIID iid) {
    // These comparisons come first, so the common queries are answered without reading the type
    // library.
    if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, FPrimaryIid) || IsEqualIID(iid, FDispatchIid))
        return true;
    // The flag is set before the attempt, so a type library that cannot be read is not asked again
    // at every query. The chain then stays empty and only the interfaces compared above are
    // answered.
    if (!FDispatchChainRead) {
        FDispatchChainRead = true;
        // The interfaces between the extended one and the primary, from the type library: the
        // vtable part of a dual interface names its base.
        TComPtr<ITypeInfo> info;
        if (SUCCEEDED(TComServer::Instance().TypeInfoOf(FDispatchIid, info.Put()))) {
            HREFTYPE ref = 0;
            TComPtr<ITypeInfo> vtbl;
            // The index -1 asks the dispatch description of a dual interface for its vtable part.
            // If there is none, the walk starts at the description itself.
            if (SUCCEEDED(info->GetRefTypeOfImplType(UINT(-1), &ref)) &&
                SUCCEEDED(info->GetRefTypeInfo(ref, vtbl.Put())) && vtbl)
                info = vtbl;
            // Example: if the extended interface derives from one that derives from the primary,
            // the chain holds the extended one and the one between. The primary ends the walk,
            // being compared above already. At most eight steps are taken.
            for (int depth = 0; info && depth < 8; ++depth) {
                TYPEATTR* attr = nullptr;
                if (FAILED(info->GetTypeAttr(&attr))) break;
                const GUID guid = attr->guid;
                const bool derived = attr->cImplTypes > 0;
                info->ReleaseTypeAttr(attr);
                if (IsEqualGUID(guid, IID_IDispatch) || IsEqualGUID(guid, IID_IUnknown) ||
                    IsEqualGUID(guid, FPrimaryIid))
                    break;
                FDispatchChain.push_back(guid);
                TComPtr<ITypeInfo> base;
                if (!derived || FAILED(info->GetRefTypeOfImplType(0, &ref)) ||
                    FAILED(info->GetRefTypeInfo(ref, base.Put())))
                    break;
                info = base;
            }
        }
    }
    return std::any_of(FDispatchChain.begin(), FDispatchChain.end(),
                       [&](const IID& i) { return IsEqualIID(i, iid) != FALSE; });
}

HRESULT TActiveXControl::DispGetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT TActiveXControl::DispGetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    // DispGetTypeInfoCount reports one type information, so 0 is the only valid index.
    if (index != 0) return DISP_E_BADINDEX;
    return TComServer::Instance().TypeInfoOf(FDispatchIid, info);
}

HRESULT TActiveXControl::DispGetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                           DISPID* ids) {
    // The argument is reserved in IDispatch and has to be IID_NULL; DispInvoke holds its own to
    // the same.
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids) return E_POINTER;
    TComPtr<ITypeInfo> info;
    HRESULT hr = TComServer::Instance().TypeInfoOf(FDispatchIid, info.Put());
    if (FAILED(hr)) return hr;
    // The names are looked up in the type information that DispInvoke calls through, so an id
    // given here is one that it knows.
    return info->GetIDsOfNames(names, count, ids);
}

HRESULT TActiveXControl::DispInvoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                    VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    // Validates the arguments, reads the type information once, turns object assignments into puts
    // where needed, checks count and out-parameters, and leaves conversion and the call itself to
    // ITypeInfo::Invoke. That calls through the vtable, so what PrimaryDispatch returns must have
    // the layout FDispatchIid describes.
    return Entry([&]() -> HRESULT {
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (!params) return E_POINTER;
        // The arguments must be there to be read, and every reference must lead somewhere: the
        // system's conversion follows a null one.
        if ((params->cArgs > 0 && !params->rgvarg) || params->cNamedArgs > params->cArgs ||
            (params->cNamedArgs > 0 && !params->rgdispidNamedArgs))
            return E_INVALIDARG;
        // The index reported is the one in rgvarg, where the last argument comes first. Callers
        // may pass no argErr, so it is tested before each write.
        for (UINT i = 0; i < params->cArgs; ++i) {
            if (!ReferenceUsable(params->rgvarg[i])) {
                if (argErr) *argErr = i;
                return DISP_E_TYPEMISMATCH;
            }
        }
        // FTypeInfo also tells whether FSignatures has been filled: both are set up in the first
        // call that gets this far.
        if (!FTypeInfo) {
            HRESULT hr = TComServer::Instance().TypeInfoOf(FDispatchIid, FTypeInfo.Put());
            if (FAILED(hr)) return hr;
            // The members' parameter counts, read once: the runtime passes surplus arguments on
            // silently, and a call must match a member's count exactly (none of ours has
            // optional parameters).
            ForEachFunc(FTypeInfo.Get(), [&](ITypeInfo* owner, const FUNCDESC* fd) {
                bool takesObject = fd->invkind == INVOKE_PROPERTYPUT && fd->cParams == 1 &&
                                   IsObjectType(owner, fd->lprgelemdescParam[0].tdesc);
                std::vector<USHORT> paramFlags;
                for (SHORT i = 0; i < fd->cParams; ++i)
                    paramFlags.push_back(fd->lprgelemdescParam[i].paramdesc.wParamFlags);
                // A property gives one entry for each accessor, with the same id and a different
                // Kind, so a search has to compare both. The flags were copied into a vector
                // because the FUNCDESC does not outlive this callback.
                FSignatures.push_back({fd->memid, WORD(fd->invkind), UINT(fd->cParams), takesObject,
                                       std::move(paramFlags)});
            });
        }
        if (flags & DISPATCH_PROPERTYPUTREF) {
            // Script engines assign objects by reference (VBScript's Set). A property whose
            // put takes an interface pointer and that has no put-by-reference of its own
            // takes such an assignment through its put.
            bool byRef = false, objectPut = false;
            for (const TSignature& sig : FSignatures) {
                if (sig.Id != id) continue;
                byRef = byRef || (sig.Kind & INVOKE_PROPERTYPUTREF);
                objectPut = objectPut || sig.TakesObject;
            }
            // Example: VBScript's Set arrives with DISPATCH_PROPERTYPUTREF, 8. For a property with
            // only an object put it becomes DISPATCH_PROPERTYPUT, 4, which then matches the put's
            // signature below. A member with its own put-by-reference keeps the flag.
            if (!byRef && objectPut)
                flags = WORD((flags & ~DISPATCH_PROPERTYPUTREF) | DISPATCH_PROPERTYPUT);
        }
        bool matched = false, counted = false;
        for (const TSignature& sig : FSignatures) {
            // INVOKEKIND and the DISPATCH_ flags use the same bit values, so they can be masked
            // directly. A caller may set several: method and property get together, 1 | 2, match a
            // member of either kind.
            if (sig.Id == id && (sig.Kind & flags)) {
                matched = true;
                if (sig.Params == params->cArgs) {
                    counted = true;
                    // The system's Invoke frees and writes through what it takes for an
                    // out-parameter: one handed over by value would be freed twice.
                    UINT bad = 0;
                    if (!OutParamsByReference(sig, *params, bad)) {
                        if (argErr) *argErr = bad;
                        return DISP_E_TYPEMISMATCH;
                    }
                }
            }
        }
        // Example: a method with one parameter called with two arguments is matched but not
        // counted, and is refused here. An id or kind that no signature has gets through, and the
        // type information's Invoke answers for it.
        if (matched && !counted) return DISP_E_BADPARAMCOUNT;
        return FTypeInfo->Invoke(PrimaryDispatch(), id, flags, params, result, excep, argErr);
    });
}

// Adds the class's ProgID and the primary interface to the description, so that a failing method
// can set the error details and return in one statement.
HRESULT TActiveXControl::ReportError(HRESULT code, const std::wstring& description) {
    return SetOleError(code, description, FFactory.ProgID(), FPrimaryIid);
}

// Call it after the new value is in place, as a sink may read the property back from within
// OnChanged. The object is marked changed even while no connection point exists yet.
void TActiveXControl::PropertyChanged(DISPID id) {
    FDirty = true;
    if (!FPropNotifyPoint) return;
    for (const TComPtr<IUnknown>& s : FPropNotifyPoint->Sinks()) {
        TComPtr<IPropertyNotifySink> sink = s.As<IPropertyNotifySink>(IID_IPropertyNotifySink);
        if (sink) sink->OnChanged(id);
    }
}

// --- message routing -----------------------------------------------------------------------------

LRESULT CALLBACK TActiveXControl::SubclassProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp,
                                               UINT_PTR id, DWORD_PTR ref) {
    auto* self = reinterpret_cast<TActiveXControl*>(ref);
    // The outermost message of the window destroys the object when the host let it go
    // meanwhile: after the window's own handling is done, and with nothing of the object
    // touched after it.
    TKeepAlive keep(*self);
    switch (msg) {
    case WM_MOUSEACTIVATE:
        // A click into a control that is only in-place active makes it UI active too. The message
        // still goes on to the window's own handling afterwards.
        if (self->FInPlaceActive && !self->FUIActive) self->InPlaceActivate(self->FClientSite.Get(), true);
        break;
    case WM_NCDESTROY:
        // This is the last message a window gets, so the subclass has to come off now. Clearing
        // FControlWnd keeps ControlHandle and the destructor away from a handle that Windows may
        // give to another window.
        RemoveWindowSubclass(wnd, SubclassProc, id);
        self->FSubclassed = false;
        self->FControlWnd = nullptr;
        break;
    default: break;
    }
    return DefSubclassProc(wnd, msg, wp, lp);
}

// The site hears of both directions, but only gaining the focus activates; when to leave the UI
// active state is up to the container. The FUIActive test also ends the circle with
// InPlaceActivate, which sets the flag before it moves the focus here.
void TActiveXControl::ControlFocusChanged(bool gained) {
    if (FControlSite) FControlSite->OnFocus(gained);
    if (gained && FInPlaceActive && !FUIActive) InPlaceActivate(FClientSite.Get(), true);
}

// --- IOleObject ----------------------------------------------------------------------------------

STDMETHODIMP TActiveXControl::SetClientSite(IOleClientSite* site) {
    TKeepAlive keep(*this);  // what it sets off may end in a release by the host
    if (!site) {
        // Deactivation comes before the resets because it still has to tell the in-place site and
        // the frame.
        InPlaceDeactivate();
        FControlSite.Reset();
        FInPlaceSite.Reset();
        FClientSite.Reset();
        return S_OK;
    }
    FClientSite = TComPtr<IOleClientSite>(site);
    // Null when the host has no IOleControlSite, so each use of FControlSite tests it first.
    FControlSite = FClientSite.As<IOleControlSite>(IID_IOleControlSite);
    return S_OK;
}

STDMETHODIMP TActiveXControl::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    *site = FClientSite.Get();
    if (*site) (*site)->AddRef();
    return S_OK;
}

// The save option is ignored: nothing is stored here, and saving remains a separate call of the
// container. The close notification goes out after the control has left the container's window.
STDMETHODIMP TActiveXControl::Close(DWORD) {
    TKeepAlive keep(*this);
    InPlaceDeactivate();
    if (FOleAdvise) FOleAdvise->SendOnClose();
    return S_OK;
}

STDMETHODIMP TActiveXControl::GetMoniker(DWORD, DWORD, IMoniker** mk) {
    if (!mk) return E_POINTER;
    *mk = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP TActiveXControl::GetClipboardData(DWORD, IDataObject** data) {
    if (!data) return E_POINTER;
    *data = nullptr;
    return E_NOTIMPL;
}

// Works in two stages, each skipped when already reached: in-place activation, which moves the
// window into the container, then UI activation, which takes the focus. A null site means the
// stored one; with neither there is nothing to activate in.
HRESULT TActiveXControl::InPlaceActivate(IOleClientSite* site, bool uiActivate) {
    if (!site) site = FClientSite.Get();
    if (!site) return E_UNEXPECTED;
    if (!FInPlaceActive) {
        TComPtr<IOleInPlaceSite> ips;
        if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, ips.PutVoid())) || !ips)
            return E_NOINTERFACE;
        // The site is asked, then told, and only then is any state changed. A refusal at either
        // step therefore leaves the control inactive and parked.
        if (ips->CanInPlaceActivate() != S_OK) return E_FAIL;
        if (FAILED(ips->OnInPlaceActivate())) return E_FAIL;
        FInPlaceSite = ips;
        FInPlaceActive = true;
        HWND parent = nullptr;
        FInPlaceSite->GetWindow(&parent);
        OLEINPLACEFRAMEINFO frameInfo{};
        frameInfo.cb = sizeof(frameInfo);
        RECT pos{}, clip{};
        FFrame.Reset();
        FUIWindow.Reset();
        // Frame and UI window may both stay null, as for a container without them, so every later
        // use tests them. The position is in pixels of the parent's client area and is applied
        // once the window has its new parent.
        FInPlaceSite->GetWindowContext(FFrame.Put(), FUIWindow.Put(), &pos, &clip, &frameInfo);
        if (HWND wnd = ControlHandle(); parent && wnd) {
            SetControlParent(parent);
            SetControlBounds(pos);
            // Shows the window without activating it; taking the focus is left to the UI stage
            // below.
            ShowWindow(wnd, SW_SHOWNA);
        }
    }
    if (uiActivate && !FUIActive) {
        // Set before the site is called and the focus is moved, since both can lead back here
        // through ControlFocusChanged. With the flag still false, that would activate a second
        // time.
        FUIActive = true;
        FInPlaceSite->OnUIActivate();
        if (HWND wnd = ControlHandle(); wnd && GetFocus() != wnd) SetFocus(wnd);
        IOleInPlaceActiveObject* active = this;
        if (FFrame) {
            FFrame->SetActiveObject(active, nullptr);
            // Null tells the frame that the control wants no room for toolbars, so the container
            // may keep its own in place.
            FFrame->SetBorderSpace(nullptr);
        }
        if (FUIWindow) {
            FUIWindow->SetActiveObject(active, nullptr);
            FUIWindow->SetBorderSpace(nullptr);
        }
    }
    return S_OK;
}

void TActiveXControl::ParkControl() {
    if (HWND wnd = ControlHandle(); wnd && IsWindow(wnd)) {
        // Hidden before it changes parent, so it does not show up outside the container.
        // InPlaceActivate shows it again.
        ShowWindow(wnd, SW_HIDE);
        SetControlParent(FParking);
    }
}

STDMETHODIMP TActiveXControl::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND,
                                     LPCRECT rect) {
    return Entry([&]() -> HRESULT {
        // A host may give its site only with the verb. It is taken over when none is set; a site
        // that is already there is not replaced.
        if (site && !FClientSite) SetClientSite(site);
        HRESULT hr = S_OK;
        switch (verb) {
        case OLEIVERB_PRIMARY:       // "Properties": there are no pages, so it shows the control
        case OLEIVERB_SHOW:
        case OLEIVERB_UIACTIVATE:
            hr = InPlaceActivate(site, true);
            break;
        case OLEIVERB_INPLACEACTIVATE:
            hr = InPlaceActivate(site, false);
            break;
        case OLEIVERB_HIDE:
            if (HWND wnd = ControlHandle()) ShowWindow(wnd, SW_HIDE);
            break;
        case OLEIVERB_OPEN:
        case OLEIVERB_DISCARDUNDOSTATE:
            return E_NOTIMPL;
        default:
            // Negative verbs are OLE's own, and an unknown one is an error. An unknown verb of
            // zero or above, such as 5, gets OLEOBJ_S_INVALIDVERB, which is a success code.
            return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
        }
        // The rectangle counts only while the control is in place; a parked window is not moved by
        // it.
        if (SUCCEEDED(hr) && rect && FInPlaceActive) SetControlBounds(*rect);
        return hr;
    });
}

STDMETHODIMP TActiveXControl::EnumVerbs(IEnumOLEVERB** verbs) {
    if (!verbs) return E_POINTER;
    *verbs = new (std::nothrow) TVerbEnum();
    return *verbs ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TActiveXControl::GetUserClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = FFactory.ClassID();
    return S_OK;
}

STDMETHODIMP TActiveXControl::GetUserType(DWORD form, LPOLESTR* type) {
    if (!type) return E_POINTER;
    *type = nullptr;
    std::wstring name, desc;
    HRESULT hr = FFactory.ClassInfo(name, desc);
    if (FAILED(hr)) return hr;
    if (form == USERCLASSTYPE_SHORT) return CopyString(name, type);
    if (form == USERCLASSTYPE_APPNAME) return CopyString(TComServer::Instance().LibraryName(), type);
    // The full user type and any form value not tested above end up here.
    return CopyString(desc, type);
}

STDMETHODIMP TActiveXControl::SetExtent(DWORD aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    FExtent = *size;  // the window's size follows SetObjectRects, which is in pixels
    return S_OK;
}

STDMETHODIMP TActiveXControl::GetExtent(DWORD aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *size = FExtent;
    return S_OK;
}

STDMETHODIMP TActiveXControl::Advise(IAdviseSink* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!FOleAdvise) {
        // The holder is made with the first sink. Until then Unadvise and EnumAdvise answer that
        // there is no connection to speak of.
        HRESULT hr = CreateOleAdviseHolder(FOleAdvise.Put());
        if (FAILED(hr)) return hr;
    }
    return FOleAdvise->Advise(sink, cookie);
}

STDMETHODIMP TActiveXControl::Unadvise(DWORD cookie) {
    return FOleAdvise ? FOleAdvise->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

STDMETHODIMP TActiveXControl::EnumAdvise(IEnumSTATDATA** e) {
    if (!e) return E_POINTER;
    *e = nullptr;
    return FOleAdvise ? FOleAdvise->EnumAdvise(e) : E_FAIL;
}

STDMETHODIMP TActiveXControl::GetMiscStatus(DWORD, DWORD* status) {
    if (!status) return E_POINTER;
    *status = FFactory.MiscStatus();
    return S_OK;
}

// --- IOleControl -------------------------------------------------------------------------------

STDMETHODIMP TActiveXControl::GetControlInfo(CONTROLINFO* info) {
    if (!info) return E_POINTER;
    info->cb = sizeof(CONTROLINFO);
    // The control publishes no accelerator table. It claims its keys one message at a time in
    // TranslateAccelerator.
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
}

// Freezes nest: after two, two releases are needed to get back to 0. A release without a freeze
// leaves the count at 0 and does not let it go negative.
STDMETHODIMP TActiveXControl::FreezeEvents(BOOL freeze) {
    FFreezeCount += freeze ? 1 : (FFreezeCount > 0 ? -1 : 0);
    return S_OK;
}

// --- in-place object -------------------------------------------------------------------------

STDMETHODIMP TActiveXControl::GetWindow(HWND* wnd) {
    if (!wnd) return E_POINTER;
    *wnd = ControlHandle();
    return *wnd ? S_OK : E_FAIL;
}

// Undoes the activation in reverse: the UI state, the window, then the site. Calling it while
// inactive does nothing and returns S_OK, so SetClientSite and Close need no test of their own.
STDMETHODIMP TActiveXControl::InPlaceDeactivate() {
    TKeepAlive keep(*this);
    if (!FInPlaceActive) return S_OK;
    UIDeactivate();
    FInPlaceActive = false;
    // Back into the parking window, so the container's window can go without taking ours.
    ParkControl();
    // The members are given up before the site is told, so a call it makes back finds the control
    // fully inactive. The local keeps the site for this last notification.
    TComPtr<IOleInPlaceSite> site = FInPlaceSite;
    FFrame.Reset();
    FUIWindow.Reset();
    FInPlaceSite.Reset();
    if (site) site->OnInPlaceDeactivate();
    return S_OK;
}

STDMETHODIMP TActiveXControl::UIDeactivate() {
    TKeepAlive keep(*this);
    if (!FUIActive) return S_OK;
    // Cleared before anyone is told, so a nested call ends at the test above.
    FUIActive = false;
    if (FUIWindow) FUIWindow->SetActiveObject(nullptr, nullptr);
    if (FFrame) FFrame->SetActiveObject(nullptr, nullptr);
    // FALSE says that the control keeps no undo state for the container to come back to.
    if (FInPlaceSite) FInPlaceSite->OnUIDeactivate(FALSE);
    return S_OK;
}

// The position is in pixels and the clip rectangle is not used. The extent follows the window: at
// 96 dpi a rectangle of 192 by 96 pixels gives 5080 by 2540 HIMETRIC.
STDMETHODIMP TActiveXControl::SetObjectRects(LPCRECT pos, LPCRECT) {
    TKeepAlive keep(*this);
    if (!pos) return E_POINTER;
    SetControlBounds(*pos);
    FExtent = {PixelsToHimetric(pos->right - pos->left, true),
               PixelsToHimetric(pos->bottom - pos->top, false)};
    return S_OK;
}

// S_OK tells the container that the message is used up, S_FALSE that it may handle it. The
// control's window is asked first, then the site; a key neither wants goes back to the container.
STDMETHODIMP TActiveXControl::TranslateAccelerator(LPMSG msg) {
    TKeepAlive keep(*this);
    if (!msg) return E_POINTER;
    HWND wnd = ControlHandle();
    if (wnd && (msg->hwnd == wnd || IsChild(wnd, msg->hwnd)) &&
        (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP)) {
        // Asked about this very message, the control's window answers from the control's key
        // table whether the key goes to the control before the container's own handling
        // (accelerators, dialog navigation).
        if (SendMessageW(wnd, WM_GETDLGCODE, msg->wParam, LPARAM(msg)) & DLGC_WANTMESSAGE) {
            // After S_OK the container drops the message, so it has to be delivered here.
            // TranslateMessage comes first, as it queues the WM_CHAR that belongs to the key.
            TranslateMessage(msg);
            DispatchMessageW(msg);
            return S_OK;
        }
    }
    if (FControlSite) {
        // The modifier bits are Shift 1, Ctrl 2 and Alt 4, so Ctrl+Shift gives 3. The high bit of
        // GetKeyState means the key is down; the low one is only the toggle state.
        DWORD mods = ((GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0) |
                     ((GetKeyState(VK_CONTROL) & 0x8000) ? 2 : 0) |
                     ((GetKeyState(VK_MENU) & 0x8000) ? 4 : 0);
        HRESULT hr = FControlSite->TranslateAccelerator(msg, mods);
        if (hr == S_OK) return S_OK;
    }
    return S_FALSE;
}

// --- IViewObject2 --------------------------------------------------------------------------------

STDMETHODIMP TActiveXControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc,
                                   LPCRECTL bounds, LPCRECTL,
                                   BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
    TKeepAlive keep(*this);
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!dc || !bounds) return E_INVALIDARG;
    // RECTL and RECT are separate types, hence the copy by member. The rectangle reaches
    // PaintControl in the units the container gave it for dc.
    RECT r{bounds->left, bounds->top, bounds->right, bounds->bottom};
    PaintControl(dc, r);
    return S_OK;
}

// There is room for one view sink: each call replaces the one before, and a null sink ends the
// connection. QuickActivate sets it through here too.
STDMETHODIMP TActiveXControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    FViewAspects = aspects;
    FViewFlags = flags;
    FViewSink = TComPtr<IAdviseSink>(sink);
    return S_OK;
}

STDMETHODIMP TActiveXControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    // Each of the three results may be left out with a null pointer. A sink that is returned
    // carries a reference of its own for the caller.
    if (aspects) *aspects = FViewAspects;
    if (flags) *flags = FViewFlags;
    if (sink) {
        *sink = FViewSink.Get();
        if (*sink) (*sink)->AddRef();
    }
    return S_OK;
}

STDMETHODIMP TActiveXControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    return GetExtent(aspect, size);
}

// --- IDataObject ----------------------------------------------------------------------------------

STDMETHODIMP TActiveXControl::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    // Cleared even though the call fails, so the caller finds no stray target device pointer in
    // the structure.
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP TActiveXControl::EnumFormatEtc(DWORD, IEnumFORMATETC** e) {
    if (!e) return E_POINTER;
    *e = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP TActiveXControl::DAdvise(FORMATETC* fmt, DWORD flags, IAdviseSink* sink,
                                      DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!FDataAdvise) {
        HRESULT hr = CreateDataAdviseHolder(FDataAdvise.Put());
        if (FAILED(hr)) return hr;
    }
    return FDataAdvise->Advise(static_cast<IDataObject*>(this), fmt, flags, sink, cookie);
}

STDMETHODIMP TActiveXControl::DUnadvise(DWORD cookie) {
    return FDataAdvise ? FDataAdvise->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

STDMETHODIMP TActiveXControl::EnumDAdvise(IEnumSTATDATA** e) {
    if (!e) return E_POINTER;
    *e = nullptr;
    return FDataAdvise ? FDataAdvise->EnumAdvise(e) : OLE_E_ADVISENOTSUPPORTED;
}

// --- persistence -----------------------------------------------------------------------------------

STDMETHODIMP TActiveXControl::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = FFactory.ClassID();
    return S_OK;
}

// The persisted kind of a put's value type.
static bool KindOf(ITypeInfo* info, const TYPEDESC& td, TPersistKind& kind) {
    // Decides whether a property can be stored at all: false leaves it out of the persisted list.
    // The kind is written only when the result is true.
    switch (td.vt) {
    case VT_BOOL: kind = TPersistKind::Bool; return true;
    case VT_I4: case VT_INT: kind = TPersistKind::Int32; return true;
    case VT_UI1: kind = TPersistKind::UInt8; return true;
    case VT_I2: kind = TPersistKind::Int16; return true;
    case VT_UI4: case VT_UINT: kind = TPersistKind::UInt32; return true;
    case VT_BSTR: kind = TPersistKind::String; return true;
    case VT_PTR:
        // An interface pointer: persisted only when it is a font.
        if (td.lptdesc && td.lptdesc->vt == VT_USERDEFINED) {
            TComPtr<ITypeInfo> ref;
            if (FAILED(info->GetRefTypeInfo(td.lptdesc->hreftype, ref.Put()))) return false;
            TYPEATTR* attr = nullptr;
            if (FAILED(ref->GetTypeAttr(&attr))) return false;
            bool font = IsEqualGUID(attr->guid, IID_IFontDisp) || IsEqualGUID(attr->guid, IID_IFont);
            TYPEKIND tk = attr->typekind;
            TYPEDESC alias = attr->tdescAlias;
            ref->ReleaseTypeAttr(attr);
            // An alias hides the interface's GUID, so its target is looked at instead. It is
            // wrapped in a pointer description again to take this same branch, and is resolved
            // against ref, to which its handle belongs.
            if (!font && tk == TKIND_ALIAS) {
                TYPEDESC ptr{};
                ptr.vt = VT_PTR;
                ptr.lptdesc = &alias;
                return KindOf(ref.Get(), ptr, kind);
            }
            if (!font) {
                // The imported font interface, by its stdole name.
                TBstr name;
                ref->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
                font = name.Str() == L"IFontDisp" || name.Str() == L"Font";
            }
            if (font) kind = TPersistKind::Font;
            return font;
        }
        return false;
    case VT_USERDEFINED: {
        TComPtr<ITypeInfo> ref;
        if (FAILED(info->GetRefTypeInfo(td.hreftype, ref.Put()))) return false;
        TYPEATTR* attr = nullptr;
        if (FAILED(ref->GetTypeAttr(&attr))) return false;
        bool ok = false;
        // An enumeration is stored as its 32-bit value, in the same form as a plain VT_I4
        // property.
        if (attr->typekind == TKIND_ENUM) {
            kind = TPersistKind::Int32;
            ok = true;
        } else if (attr->typekind == TKIND_ALIAS) {
            ok = KindOf(ref.Get(), attr->tdescAlias, kind);
        }
        // Released only after the recursion, which reads tdescAlias out of these attributes by
        // reference.
        ref->ReleaseTypeAttr(attr);
        return ok;
    }
    default: return false;
    }
}

const std::vector<TActiveXControl::TPropDesc>& TActiveXControl::PersistedProperties() {
    if (FPropsRead) return FProps;
    // Set before the reading, so a type library that fails is tried once and leaves the list
    // empty. After this call FProps no longer changes, and the pointers that LoadOrder takes into
    // it stay valid.
    FPropsRead = true;
    // The default interface's properties are the stream's first version; those only an extended
    // interface adds came with the second.
    TComPtr<ITypeInfo> info, primary;
    if (FAILED(TComServer::Instance().TypeInfoOf(FDispatchIid, info.Put())) ||
        FAILED(TComServer::Instance().TypeInfoOf(FPrimaryIid, primary.Put())))
        return FProps;
    // Collects the accessors of one property. The type information reports get and put as separate
    // functions with the same id, and only the two together show whether a value can be saved and
    // loaded.
    struct TSeen {
        DISPID Id;
        bool Get = false, Put = false;
        TPersistKind Kind{};
        bool KindOk = false;
        TComPtr<ITypeInfo> Owner;
    };
    std::vector<TSeen> seen;  // in order of first occurrence
    ForEachFunc(info.Get(), [&](ITypeInfo* owner, const FUNCDESC* fd) {
        if (fd->invkind != INVOKE_PROPERTYGET && fd->invkind != INVOKE_PROPERTYPUT) return;
        auto it = std::find_if(seen.begin(), seen.end(), [&](const TSeen& s) { return s.Id == fd->memid; });
        if (it == seen.end()) {
            seen.emplace_back();
            seen.back().Id = fd->memid;
            // Kept because the name is asked for later, and from the interface that brought the
            // member in, which may be a base of the one being read.
            seen.back().Owner = TComPtr<ITypeInfo>(owner);
            it = seen.end() - 1;
        }
        if (fd->invkind == INVOKE_PROPERTYGET) it->Get = true;
        if (fd->invkind == INVOKE_PROPERTYPUT && fd->cParams == 1) {
            it->Put = true;
            it->KindOk = KindOf(owner, fd->lprgelemdescParam[0].tdesc, it->Kind);
        }
    });
    // The first version's order first, as its streams have always been written.
    std::stable_partition(seen.begin(), seen.end(),
                          [&](const TSeen& s) { return HasOwnMember(primary.Get(), s.Id); });
    for (const TSeen& s : seen) {
        // Leaves out what cannot make the round trip: properties that are read-only or write-only,
        // puts with more than one parameter and types KindOf does not know.
        if (!s.Get || !s.Put || !s.KindOk) continue;
        TBstr name;
        s.Owner->GetDocumentation(s.Id, name.Put(), nullptr, nullptr, nullptr);
        // LoadFromStream compares this with the stream's version: a property marked 2 in a stream
        // of version 1 makes the load fail.
        const uint16_t since = HasOwnMember(primary.Get(), s.Id) ? 1 : 2;
        FProps.push_back({s.Id, name.Str(), s.Kind, since});
    }
    return FProps;
}

std::vector<const TActiveXControl::TPropDesc*> TActiveXControl::LoadOrder() {
    std::vector<const TPropDesc*> order;
    for (const TPropDesc& p : PersistedProperties()) order.push_back(&p);
    // The partition is stable, so each group keeps the persisted order: of A, B, C, D with C
    // loaded first, the result is C, A, B, D.
    std::stable_partition(order.begin(), order.end(), [&](const TPropDesc* p) { return LoadedFirst(p->Id); });
    return order;
}

HRESULT TActiveXControl::ReadProperty(const TPropDesc& p, TPersistRecord& rec) {
    // Reads through the object's own Invoke, like any Automation client. The VARIANT is then
    // brought into the record's form for its kind.
    DISPPARAMS none{};
    TVariant v;
    HRESULT hr = PrimaryDispatch()->Invoke(p.Id, IID_NULL, LOCALE_USER_DEFAULT,
                                           DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    rec = TPersistRecord{};
    rec.DispId = p.Id;
    rec.Kind = p.Kind;
    if (p.Kind == TPersistKind::Font) {
        if ((v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN) || !v.pdispVal) return E_FAIL;
        TComPtr<IFont> font;
        if (FAILED(v.pdispVal->QueryInterface(IID_IFont, font.PutVoid())) || !font) return E_FAIL;
        // The font's settings are copied into the record, which therefore holds no reference to
        // the font object.
        ReadOleFont(font.Get(), rec.Font);
        return S_OK;
    }
    if (p.Kind == TPersistKind::String) {
        hr = VariantChangeType(&v, &v, 0, VT_BSTR);
        if (FAILED(hr)) return hr;
        // In Automation a null BSTR is an empty string. The length comes from the BSTR itself, so
        // a zero inside the text does not cut it short.
        std::wstring s(v.bstrVal ? v.bstrVal : L"", v.bstrVal ? SysStringLen(v.bstrVal) : 0);
        rec.Str.assign(s.begin(), s.end());
        return S_OK;
    }
    // The smaller integers and Booleans fit VT_I4. An unsigned 32-bit value needs VT_UI4:
    // 4294967295 does not fit a signed one, and the conversion would fail.
    hr = VariantChangeType(&v, &v, 0, p.Kind == TPersistKind::UInt32 ? VT_UI4 : VT_I4);
    if (FAILED(hr)) return hr;
    rec.Int = p.Kind == TPersistKind::UInt32 ? int64_t(v.ulVal) : int64_t(v.lVal);
    // VARIANT_TRUE is -1 and is stored as 1; WriteProperty turns any value but 0 back into
    // VARIANT_TRUE.
    if (p.Kind == TPersistKind::Bool) rec.Int = rec.Int ? 1 : 0;
    return S_OK;
}

// Automation wants the new value of a put as an argument named DISPID_PROPERTYPUT, hence one
// argument and one name. The value stays the caller's to clear.
HRESULT TActiveXControl::PutVariant(DISPID id, VARIANT& value) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS dp{&value, &named, 1, 1};
    return PrimaryDispatch()->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &dp,
                                     nullptr, nullptr, nullptr);
}

HRESULT TActiveXControl::WriteProperty(const TPropDesc& p, const TPersistRecord& rec) {
    TVariant v;
    switch (p.Kind) {
    case TPersistKind::Bool: v.vt = VT_BOOL; v.boolVal = rec.Int ? VARIANT_TRUE : VARIANT_FALSE; break;
    case TPersistKind::Int32: v.vt = VT_I4; v.lVal = LONG(rec.Int); break;
    case TPersistKind::UInt8: v.vt = VT_UI1; v.bVal = BYTE(rec.Int); break;
    case TPersistKind::Int16: v.vt = VT_I2; v.iVal = SHORT(rec.Int); break;
    case TPersistKind::UInt32: v.vt = VT_UI4; v.ulVal = ULONG(rec.Int); break;
    case TPersistKind::String: {
        std::wstring s(rec.Str.begin(), rec.Str.end());
        v.vt = VT_BSTR;
        // Made from a length, so zeros inside the text survive. An empty string becomes a BSTR of
        // length 0, and null can only mean that memory ran out.
        v.bstrVal = SysAllocStringLen(s.data(), UINT(s.size()));
        if (!v.bstrVal) return E_OUTOFMEMORY;
        break;
    }
    case TPersistKind::Font: {
        v.vt = VT_DISPATCH;
        HRESULT hr = NewOleFont(rec.Font, IID_IDispatch, reinterpret_cast<void**>(&v.pdispVal));
        if (FAILED(hr)) {
            // The type was set before the font existed. Back at VT_EMPTY, the VARIANT holds no
            // object that would have to be released.
            v.vt = VT_EMPTY;
            return hr;
        }
        break;
    }
    }
    return PutVariant(p.Id, v);
}

HRESULT TActiveXControl::SaveToStream(IStream* stream) {
    std::vector<TPersistRecord> records;
    for (const TPropDesc& p : PersistedProperties()) {
        TPersistRecord rec;
        // A property whose get fails is left out and the rest are saved. On loading, a property
        // without a record keeps the value it has.
        if (SUCCEEDED(ReadProperty(p, rec))) records.push_back(std::move(rec));
    }
    std::vector<uint8_t> bytes = EncodePersist(records);
    ULONG written = 0;
    HRESULT hr = stream->Write(bytes.data(), ULONG(bytes.size()), &written);
    if (FAILED(hr)) return hr;
    // Write can succeed and still take fewer bytes, as on a full medium, so the count is compared
    // too.
    return written == bytes.size() ? S_OK : STG_E_MEDIUMFULL;
}

// Reads the fixed header, takes the payload's length from it, reads exactly that much and decodes
// the whole. Nothing is applied before every record has passed, so a stream refused here leaves
// the control as it was.
HRESULT TActiveXControl::LoadFromStream(IStream* stream) {
    std::vector<uint8_t> bytes(kPersistHeaderSize);
    ULONG got = 0;
    HRESULT hr = stream->Read(bytes.data(), ULONG(bytes.size()), &got);
    if (FAILED(hr)) return hr;
    uint32_t length = 0;
    std::string why;
    // Gets the number of bytes really read, as Read may succeed with fewer than asked.
    if (!DecodePersistHeader(bytes.data(), got, length, why))
        return ReportError(E_FAIL, L"Invalid property stream: " + AnsiToWide(why));
    bytes.resize(kPersistHeaderSize + length);
    // Without this the header's count would still be in got, and an empty payload, length 0, would
    // fail the comparison below.
    got = 0;
    if (length > 0) {
        hr = stream->Read(bytes.data() + kPersistHeaderSize, length, &got);
        if (FAILED(hr)) return hr;
    }
    if (got != length) return ReportError(E_FAIL, L"Invalid property stream: truncated payload");
    std::vector<TPersistRecord> records;
    uint16_t version = 0;
    if (!DecodePersist(bytes.data(), bytes.size(), records, why, &version))
        return ReportError(E_FAIL, L"Invalid property stream: " + AnsiToWide(why));
    // Every record must name a persisted property of the stream's version, with its type,
    // before anything is applied. The properties a version does not store keep their values.
    const std::vector<TPropDesc>& props = PersistedProperties();
    for (const TPersistRecord& r : records) {
        auto it = std::find_if(props.begin(), props.end(), [&](const TPropDesc& p) { return p.Id == r.DispId; });
        if (it == props.end() || it->Kind != r.Kind || it->Since > version)
            return ReportError(E_FAIL, L"Invalid property stream: unexpected property record");
    }
    std::vector<std::pair<const TPropDesc*, const TPersistRecord*>> again;
    // Puts run in load order, whatever order the records have in the stream.
    for (const TPropDesc* p : LoadOrder()) {
        auto it = std::find_if(records.begin(), records.end(),
                               [&](const TPersistRecord& r) { return r.DispId == p->Id; });
        if (it == records.end()) continue;
        // A failing put is skipped; one loaded first is tried once more after the others.
        if (FAILED(WriteProperty(*p, *it)) && LoadedFirst(p->Id)) again.emplace_back(p, &*it);
    }
    // A value refused at first may be accepted now that the others are set. What this second try
    // returns is ignored, and the load succeeds all the same.
    for (const auto& [p, rec] : again) WriteProperty(*p, *rec);
    // The puts may have marked the object changed through PropertyChanged, while its state is now
    // the one just read.
    FDirty = false;
    return S_OK;
}

STDMETHODIMP TActiveXControl::Load(LPSTREAM stream) {
    return Entry([&]() -> HRESULT {
        if (!stream) return E_POINTER;
        return LoadFromStream(stream);
    });
}

STDMETHODIMP TActiveXControl::Save(LPSTREAM stream, BOOL clearDirty) {
    return Entry([&]() -> HRESULT {
        if (!stream) return E_POINTER;
        HRESULT hr = SaveToStream(stream);
        // The mark stays when writing failed, and when the caller only wants a copy and passes
        // clearDirty as false.
        if (SUCCEEDED(hr) && clearDirty) FDirty = false;
        return hr;
    });
}

STDMETHODIMP TActiveXControl::GetSizeMax(ULARGE_INTEGER* size) {
    return Entry([&]() -> HRESULT {
        if (!size) return E_POINTER;
        std::vector<TPersistRecord> records;
        for (const TPropDesc& p : PersistedProperties()) {
            TPersistRecord rec;
            if (SUCCEEDED(ReadProperty(p, rec))) records.push_back(std::move(rec));
        }
        // The size is found by encoding the present values, so it is exact for them; a string or
        // font changed before Save can make it larger.
        size->QuadPart = EncodePersist(records).size();
        return S_OK;
    });
}

// Loading and saving must use the same stream name. Changing it would leave documents saved
// earlier unreadable.
static const wchar_t kContents[] = L"Contents";

// The storage is only checked for null and is not kept. A new object simply goes on with the
// values it was created with.
STDMETHODIMP TActiveXControl::InitNew(IStorage* storage) {
    return storage ? S_OK : E_POINTER;
}

STDMETHODIMP TActiveXControl::Load(IStorage* storage) {
    return Entry([&]() -> HRESULT {
        if (!storage) return E_POINTER;
        TComPtr<IStream> stream;
        HRESULT hr = storage->OpenStream(kContents, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                         stream.Put());
        if (FAILED(hr)) return hr;
        return LoadFromStream(stream.Get());
    });
}

STDMETHODIMP TActiveXControl::Save(IStorage* storage, BOOL) {
    return Entry([&]() -> HRESULT {
        if (!storage) return E_POINTER;
        TComPtr<IStream> stream;
        // STGM_CREATE replaces the stream of an earlier save. Exclusive sharing is what compound
        // files demand for a stream inside a storage.
        HRESULT hr = storage->CreateStream(kContents, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE,
                                           0, 0, stream.Put());
        if (FAILED(hr)) return hr;
        return SaveToStream(stream.Get());
    });
}

// Tells the container's error log (when it gave one) of a property that did not load.
static void ReportLoadError(IErrorLog* log, const std::wstring& name) {
    if (!log) return;
    EXCEPINFO e{};
    e.scode = E_FAIL;
    // The description stays ours: the log gets it for the length of the call, and it is freed
    // right after.
    e.bstrDescription = SysAllocString((L"Could not load property " + name).c_str());
    log->AddError(name.c_str(), &e);
    SysFreeString(e.bstrDescription);
}

STDMETHODIMP TActiveXControl::Load(IPropertyBag* bag, IErrorLog* log) {
    return Entry([&]() -> HRESULT {
        if (!bag) return E_POINTER;
        std::vector<std::pair<const TPropDesc*, std::unique_ptr<TVariant>>> again;
        for (const TPropDesc* p : LoadOrder()) {
            // It starts empty, so the bag may answer in whatever type it holds, often text; the
            // conversion to the property's type is left to Invoke. It lives on the heap so that it
            // can be moved to the retry list without copying.
            auto v = std::make_unique<TVariant>();
            if (FAILED(bag->Read(p->Name.c_str(), v.get(), log))) continue;  // absent: keeps its value
            if (p->Kind == TPersistKind::Font && v->vt != VT_DISPATCH) {
                // A bag may give the font as a plain IUnknown. The value is changed to IDispatch
                // before the put; anything else is no font and the property keeps its value.
                if (v->vt != VT_UNKNOWN || !v->punkVal) continue;
                IDispatch* disp = nullptr;
                if (FAILED(v->punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp))))
                    continue;
                // The order matters: disp already holds its own reference, so clearing the old
                // pointer cannot take the font away. The VARIANT then takes over that reference.
                v->Clear();
                v->vt = VT_DISPATCH;
                v->pdispVal = disp;
            }
            // A failing put is skipped and logged; one loaded first is tried once more at the end.
            if (SUCCEEDED(PutVariant(p->Id, *v))) continue;
            if (LoadedFirst(p->Id)) again.emplace_back(p, std::move(v));
            else ReportLoadError(log, p->Name);
        }
        // Only a put that fails the second time is logged, so one error at most is reported for a
        // property.
        for (auto& [p, v] : again)
            if (FAILED(PutVariant(p->Id, *v))) ReportLoadError(log, p->Name);
        FDirty = false;
        return S_OK;
    });
}

STDMETHODIMP TActiveXControl::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) {
    return Entry([&]() -> HRESULT {
        if (!bag) return E_POINTER;
        // The third argument, which asks for default values too, is not looked at: every property
        // that can be read is written. A get that fails skips its property, but a failing Write
        // ends the save and leaves the object marked as changed.
        for (const TPropDesc& p : PersistedProperties()) {
            DISPPARAMS none{};
            TVariant v;
            if (FAILED(PrimaryDispatch()->Invoke(p.Id, IID_NULL, LOCALE_USER_DEFAULT,
                                                 DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr)))
                continue;
            HRESULT hr = bag->Write(p.Name.c_str(), &v);
            if (FAILED(hr)) return hr;
        }
        if (clearDirty) FDirty = false;
        return S_OK;
    });
}

// --- IPerPropertyBrowsing, ISpecifyPropertyPages -----------------------------------------------

STDMETHODIMP TActiveXControl::GetDisplayString(DISPID, BSTR* str) {
    if (!str) return E_POINTER;
    *str = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP TActiveXControl::MapPropertyToPage(DISPID, CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_NULL;
    return PERPROP_E_NOPAGEAVAILABLE;
}

STDMETHODIMP TActiveXControl::GetPredefinedStrings(DISPID, CALPOLESTR* strings, CADWORD* cookies) {
    if (!strings || !cookies) return E_POINTER;
    *strings = CALPOLESTR{0, nullptr};
    *cookies = CADWORD{0, nullptr};
    return E_NOTIMPL;
}

STDMETHODIMP TActiveXControl::GetPredefinedValue(DISPID, DWORD, VARIANT* value) {
    if (!value) return E_POINTER;
    return E_NOTIMPL;
}

STDMETHODIMP TActiveXControl::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    // No property pages: an empty list with S_OK, and no memory for the caller to free.
    pages->cElems = 0;
    pages->pElems = nullptr;
    return S_OK;
}

// --- IQuickActivate ----------------------------------------------------------------------------

// The first published QACONTAINER ends with the ambient palette (hpal); the bind host, control
// site and service provider came later. The one QACONTROL layout has six members. A container
// says with cbSize which layout it passes: the control reads no member past it and writes none
// past the QACONTROL's, and refuses a structure smaller than the first layout before it
// connects anything.
constexpr ULONG kQaContainerFirstLayout = ULONG(offsetof(QACONTAINER, pBindHost));
constexpr ULONG kQaControlFirstLayout = ULONG(sizeof(QACONTROL));

STDMETHODIMP TActiveXControl::QuickActivate(QACONTAINER* container, QACONTROL* control) {
    // Does in one call what a container otherwise does with SetClientSite, two Advise calls,
    // SetAdvise and GetMiscStatus.
    return Entry([&]() -> HRESULT {
        if (!container || !control) return E_POINTER;
        if (container->cbSize < kQaContainerFirstLayout || control->cbSize < kQaControlFirstLayout)
            return E_INVALIDARG;
        // Only members of the first layout are read: the sinks and the site.
        if (container->pClientSite) SetClientSite(container->pClientSite);
        // A cookie stays 0 when the container gave no sink for it.
        DWORD eventCookie = 0, notifyCookie = 0;
        if (container->pUnkEventSink) FEventsPoint->Advise(container->pUnkEventSink, &eventCookie);
        if (container->pPropertyNotifySink)
            FPropNotifyPoint->Advise(container->pPropertyNotifySink, &notifyCookie);
        if (container->pAdviseSink) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
        // The members after cbSize, and nothing a larger structure of a later layout holds.
        control->dwMiscStatus = FFactory.MiscStatus();
        control->dwViewStatus = VIEWSTATUS_OPAQUE;
        control->dwEventCookie = eventCookie;
        control->dwPropNotifyCookie = notifyCookie;
        control->dwPointerActivationPolicy = 0;
        return S_OK;
    });
}

STDMETHODIMP TActiveXControl::SetContentExtent(LPSIZEL size) { return SetExtent(DVASPECT_CONTENT, size); }
STDMETHODIMP TActiveXControl::GetContentExtent(LPSIZEL size) { return GetExtent(DVASPECT_CONTENT, size); }

// --- IObjectSafety ------------------------------------------------------------------------------

// The control reads and writes files for its caller, so it is neither safe for untrusted
// callers nor for untrusted data: nothing is reported enabled and neither can be turned on.
STDMETHODIMP TActiveXControl::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported,
                                                        DWORD* enabled) {
    if (!supported || !enabled) return E_POINTER;
    *supported = 0;
    *enabled = 0;
    // The query only finds out whether the object has the interface at all, and its reference is
    // given back at once.
    IUnknown* probe = nullptr;
    if (FAILED(InnerQueryInterface(iid, reinterpret_cast<void**>(&probe)))) return E_NOINTERFACE;
    probe->Release();
    return S_OK;
}

STDMETHODIMP TActiveXControl::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) {
    IUnknown* probe = nullptr;
    if (FAILED(InnerQueryInterface(iid, reinterpret_cast<void**>(&probe)))) return E_NOINTERFACE;
    probe->Release();
    // Only bits set in both words ask to turn something on: mask 1 with enabled 1 fails, while
    // mask 1 with enabled 0 asks to turn it off and succeeds, since it is off already.
    if (mask & enabled & (INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA))
        return E_FAIL;
    return S_OK;
}

// --- class information ----------------------------------------------------------------------------

STDMETHODIMP TActiveXControl::GetClassInfo(ITypeInfo** info) {
    if (!info) return E_POINTER;
    // Looked up by the class id, so the caller gets the description of the class and not of one of
    // its interfaces.
    return TComServer::Instance().TypeInfoOf(FFactory.ClassID(), info);
}

// Only the default source interface can be asked for, and that is the first event set. The second
// is found through the connection points.
STDMETHODIMP TActiveXControl::GetGUID(DWORD kind, GUID* guid) {
    if (!guid) return E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *guid = GUID_NULL;
        return E_INVALIDARG;
    }
    *guid = FEventsIid;
    return S_OK;
}

STDMETHODIMP TActiveXControl::InterfaceSupportsErrorInfo(REFIID iid) {
    // IDispatch itself is left out although ServedByDispatch accepts it: its callers get error
    // details through EXCEPINFO.
    return !IsEqualIID(iid, IID_IDispatch) && ServedByDispatch(iid) ? S_OK : S_FALSE;
}

STDMETHODIMP TActiveXControl::EnumConnectionPoints(IEnumConnectionPoints** e) {
    // The list has to leave out the second event point when the class has none, so that no null
    // entry gets into the enumerator.
    if (FEvents2Point)
        return NewConnectionPointEnum({FEventsPoint.get(), FEvents2Point.get(), FPropNotifyPoint.get()}, e);
    return NewConnectionPointEnum({FEventsPoint.get(), FPropNotifyPoint.get()}, e);
}

STDMETHODIMP TActiveXControl::FindConnectionPoint(REFIID iid, IConnectionPoint** cp) {
    if (!cp) return E_POINTER;
    *cp = nullptr;
    TConnectionPoint* p = nullptr;
    if (FEventsPoint && IsEqualIID(iid, FEventsPoint->Iid())) p = FEventsPoint.get();
    else if (FEvents2Point && IsEqualIID(iid, FEvents2Point->Iid())) p = FEvents2Point.get();
    else if (FPropNotifyPoint && IsEqualIID(iid, FPropNotifyPoint->Iid())) p = FPropNotifyPoint.get();
    if (!p) return CONNECT_E_NOCONNECTION;
    // The pointer found belongs to the control, so the caller is given a reference of its own.
    p->AddRef();
    *cp = p;
    return S_OK;
}


// ---------------------------------------------------------------------------------------
// Ambient properties.

std::wstring TActiveXControl::AmbientDisplayName() {
    // Every failure on the way, from a missing site to a value that is no text, gives an empty
    // name and no error.
    if (!FClientSite) return {};
    TComPtr<IDispatch> ambient;
    if (FAILED(FClientSite->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ambient.Put()))) || !ambient)
        return {};
    DISPPARAMS none{};
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = ambient->Invoke(DISPID_AMBIENT_DISPLAYNAME, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                 &none, &v, nullptr, nullptr);
    std::wstring name;
    if (SUCCEEDED(hr) && VariantChangeType(&v, &v, 0, VT_BSTR) == S_OK && v.bstrVal)
        name.assign(v.bstrVal, SysStringLen(v.bstrVal));
    // Runs whether or not the call or the conversion succeeded; clearing a VARIANT that is still
    // empty does no harm.
    VariantClear(&v);
    return name;
}

}  // namespace veldan::ole
