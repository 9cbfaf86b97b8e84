// The UI Automation provider of the control window: one element (a document) that is its
// own fragment root, with the Value, Scroll and Text patterns. Text ranges are positions in
// the control's text view; nothing of the document's text is made but what a call asks for.
#include "Automation.h"

#include <oleauto.h>

#include <algorithm>
#include <climits>
#include <cwctype>
#include <new>
#include <set>
#include <utility>

#include "../TextRange.h"
#include "UiaInterfaces.h"

namespace veldan::win32 {

using namespace uia;

namespace {

// The entry points of the system's UI Automation core, looked up once.
struct TUiaCore {
    using TReturn = LRESULT(WINAPI*)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*);
    using THost = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);
    using TRaise = HRESULT(WINAPI*)(IRawElementProviderSimple*, EVENTID);
    using TDisconnect = HRESULT(WINAPI*)(IRawElementProviderSimple*);
    using TNotSupported = HRESULT(WINAPI*)(IUnknown**);
    // The five pointers stay null when the system library, or one of its exports, is missing. Code
    // that uses one tests it first, so automation then degrades to doing nothing instead of
    // failing.
    TReturn Return = nullptr;
    THost Host = nullptr;
    TRaise Raise = nullptr;
    TDisconnect Disconnect = nullptr;
    TNotSupported NotSupported = nullptr;
    TUiaCore() {
        // The module handle is not kept or freed: the pointers taken from it have to stay valid
        // until the process ends.
        HMODULE m = LoadLibraryA("uiautomationcore.dll");
        if (!m) return;
        auto get = [m](const char* n) { return reinterpret_cast<void*>(GetProcAddress(m, n)); };
        Return = reinterpret_cast<TReturn>(get("UiaReturnRawElementProvider"));
        Host = reinterpret_cast<THost>(get("UiaHostProviderFromHwnd"));
        Raise = reinterpret_cast<TRaise>(get("UiaRaiseAutomationEvent"));
        Disconnect = reinterpret_cast<TDisconnect>(get("UiaDisconnectProvider"));
        NotSupported = reinterpret_cast<TNotSupported>(get("UiaGetReservedNotSupportedValue"));
    }
};

// Built on the first call rather than at program start, so the library is loaded only once
// something here needs it. The language makes this first construction happen once even if threads
// race for it.
const TUiaCore& Core() {
    static const TUiaCore core;
    return core;
}

// Holds the replacement set through SetUiaRaiser. It starts empty, which means events go to the
// system's core.
TUiaRaiser& Raiser() {
    static TUiaRaiser r;
    return r;
}

// An installed raiser takes the event instead of the core, not in addition to it. With neither
// present the event is dropped, and the core's result is ignored because a control operation must
// not depend on who listens.
void Raise(IRawElementProviderSimple* p, int id) {
    if (Raiser()) {
        Raiser()(p, id);
        return;
    }
    if (Core().Raise) Core().Raise(p, id);
}

// Converts from the ANSI code page in two passes, the first measuring and the second writing.
// Lengths are passed explicitly, so zero bytes inside the text are converted like any other and do
// not end it. A failed conversion gives an empty string.
std::wstring Widen(const std::string& s) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered before
    // it.
    if (s.empty()) return {};
    // The conversion counts in int: a longer text is more than any answer should hold.
    if (s.size() > size_t(INT_MAX)) throw std::bad_alloc();
    int n = MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

// Callers check ValidUnit first, so the default case sees only the remaining units in range:
// format, line and paragraph. A client that moves by paragraph therefore moves by rows.
TTextUnit UnitOf(TextUnit u) {
    switch (u) {
        case UnitCharacter: return TTextUnit::Character;
        case UnitWord: return TTextUnit::Word;
        case UnitPage: return TTextUnit::Page;
        case UnitDocument: return TTextUnit::Document;
        default: return TTextUnit::Line;  // a row is the format run and the paragraph too
    }
}

// The value comes from a client and may be any integer, whatever the enum declares. The test
// relies on UnitCharacter being the lowest unit and UnitDocument the highest.
bool ValidUnit(TextUnit u) { return u >= UnitCharacter && u <= UnitDocument; }
bool ValidEndpoint(TextPatternRangeEndpoint e) { return e == EndpointStart || e == EndpointEnd; }

// A one-dimensional SAFEARRAY of the given interfaces (each AddRef'd into it).
SAFEARRAY* UnknownArray(IUnknown* const* items, LONG n) {
    // Putting an interface into the array adds a reference that the array owns and drops when
    // destroyed. The caller still has to release its own, as OneRange does.
    SAFEARRAY* a = SafeArrayCreateVector(VT_UNKNOWN, 0, ULONG(n));
    if (!a) return nullptr;
    for (LONG i = 0; i < n; ++i) SafeArrayPutElement(a, &i, items[i]);
    return a;
}

}  // namespace

// Passing an empty function puts the system's core back in charge of events.
void SetUiaRaiser(TUiaRaiser raiser) { Raiser() = std::move(raiser); }

// ---------------------------------------------------------------------------------------
class TUiaProvider final : public IRawElementProviderSimple,
                           public IRawElementProviderFragment,
                           public IRawElementProviderFragmentRoot,
                           public IValueProvider,
                           public IScrollProvider,
                           public ITextProvider {
public:
    // The handler is kept as a plain pointer and is not owned. It must stay alive until Disconnect
    // has run, and so must whatever the name function refers to.
    TUiaProvider(HWND wnd, IWindowHandler& handler, std::function<std::wstring()> name)
        : FWnd(wnd), FHandler(&handler), FName(std::move(name)) {}

    // A client may hold the provider long after the window is gone, so the object cannot simply be
    // deleted. Clearing the pointers makes Alive false, and the calls that need the window then
    // answer kElementNotAvailable. Clearing FName also frees whatever the function captured.
    void Disconnect() {
        FWnd = nullptr;
        FHandler = nullptr;
        FName = nullptr;
    }
    // IsWindow covers the interval in which the window is already destroyed but Disconnect has not
    // run yet.
    bool Alive() const { return FWnd && FHandler && IsWindow(FWnd); }
    HWND Wnd() const { return FWnd; }
    // Null means the provider is disconnected, the handler offers no text view, or it threw;
    // callers report all three as kElementNotAvailable. The view belongs to the handler, so each
    // call asks for it again and none stores it.
    const IAccessibleText* Text() const {
        try {
            return Alive() ? FHandler->AccessibleText() : nullptr;
        } catch (...) {
            return nullptr;
        }
    }
    // The class inherits IUnknown along several paths, so a direct conversion to it would be
    // ambiguous. This picks the one base that stands for the object wherever its identity matters.
    IRawElementProviderSimple* Simple() { return static_cast<IRawElementProviderSimple*>(this); }
    HRESULT NewRange(const TTextRange& r, ITextRangeProvider** out);

    // --- IUnknown ---
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // COM requires IUnknown to come back as the same pointer each time, whichever interface is
        // asked, so it shares the Simple() pointer. The other branches need their casts because
        // each interface lies at its own offset in the object.
        if (iid == IID_IUnknown || iid == kIRawElementProviderSimple) *out = Simple();
        else if (iid == kIRawElementProviderFragment) *out = static_cast<IRawElementProviderFragment*>(this);
        else if (iid == kIRawElementProviderFragmentRoot) *out = static_cast<IRawElementProviderFragmentRoot*>(this);
        else if (iid == kIValueProvider) *out = static_cast<IValueProvider*>(this);
        else if (iid == kIScrollProvider) *out = static_cast<IScrollProvider*>(this);
        else if (iid == kITextProvider) *out = static_cast<ITextProvider*>(this);
        else return E_NOINTERFACE;
        // One count serves all the interfaces, so it does not matter through which of them the
        // reference is later released.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&FRefs)); }
    // The count is copied to a local because the object's members are gone after the delete.
    // TUiaServer holds one reference and each live TUiaRange another, so the provider outlasts its
    // ranges.
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&FRefs);
        if (n == 0) delete this;
        return ULONG(n);
    }

    // --- IRawElementProviderSimple ---
    STDMETHODIMP get_ProviderOptions(ProviderOptions* o) override {
        // UseComThreading asks the core to respect the COM apartment of the provider. In a
        // single-threaded apartment, calls then arrive on the thread that made it, which matters
        // because FRanges and the handler are used here without a lock.
        if (!o) return E_POINTER;
        *o = ProviderOptions(ProviderOptions_ServerSideProvider | ProviderOptions_UseComThreading);
        return S_OK;
    }
    STDMETHODIMP GetPatternProvider(PATTERNID id, IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!Alive()) return kElementNotAvailable;
        // An unknown pattern leaves the pointer null and still succeeds: that is how a provider
        // says it does not support one.
        if (id == kValuePattern) *out = static_cast<IValueProvider*>(this);
        else if (id == kScrollPattern) *out = static_cast<IScrollProvider*>(this);
        else if (id == kTextPattern) *out = static_cast<ITextProvider*>(this);
        // A null result carries no reference, so the count is raised only when a pattern was
        // found.
        if (*out) AddRef();
        return S_OK;
    }
    // A property not handled here leaves the variant empty with S_OK, which tells the core that
    // this provider has no value of its own and lets it look elsewhere.
    STDMETHODIMP GetPropertyValue(PROPERTYID id, VARIANT* v) override {
        if (!v) return E_POINTER;
        // Done before the Alive test so that the caller can clear the variant after a failure too.
        VariantInit(v);
        if (!Alive()) return kElementNotAvailable;
        try {
            auto boolean = [v](bool b) {
                v->vt = VT_BOOL;
                v->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
            };
            auto text = [v](const std::wstring& s) {
                v->bstrVal = SysAllocStringLen(s.data(), UINT(s.size()));
                // The type is set only once the string exists. If the allocation fails the variant
                // stays empty rather than claiming to hold a string.
                if (v->bstrVal) v->vt = VT_BSTR;
            };
            TAccessibleView view;
            switch (id) {
                case kControlTypeProperty: v->vt = VT_I4; v->lVal = kDocumentControlType; break;
                case kNameProperty: text(Name()); break;
                // The qualifier is needed because the class has a GetFocus of its own. The system
                // function sees only the focus of the calling thread's message queue, so the
                // answer is meaningful on the window's thread.
                case kHasKeyboardFocusProperty: boolean(::GetFocus() == FWnd); break;
                case kIsKeyboardFocusableProperty: boolean(true); break;
                case kIsEnabledProperty: boolean(IsWindowEnabled(FWnd) != FALSE); break;
                case kValueIsReadOnlyProperty: boolean(View(view) && view.ReadOnly); break;
                // When the handler gives no view the variant stays empty, while the read-only
                // property above answers false.
                case kValueValueProperty: if (View(view)) text(Widen(view.RowText)); break;
                default: break;
            }
        } catch (...) {
            // No exception may cross a COM boundary. Clearing first frees a string that may
            // already be in the variant.
            VariantClear(v);
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    STDMETHODIMP get_HostRawElementProvider(IRawElementProviderSimple** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!Alive()) return kElementNotAvailable;
        // Without the core the call succeeds with a null host provider.
        return Core().Host ? Core().Host(FWnd, out) : S_OK;
    }

    // --- IRawElementProviderFragment: one element, its own root ---
    STDMETHODIMP Navigate(NavigateDirection, IRawElementProviderFragment** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return Alive() ? S_OK : kElementNotAvailable;  // the host's provider has the parent
    }
    STDMETHODIMP GetRuntimeId(SAFEARRAY** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;  // the root: the window's provider gives the id
        return Alive() ? S_OK : kElementNotAvailable;
    }
    STDMETHODIMP get_BoundingRectangle(UiaRect* r) override {
        if (!r) return E_POINTER;
        *r = UiaRect{0, 0, 0, 0};
        if (!Alive()) return kElementNotAvailable;
        RECT w{};
        // Turns edges into origin and size, in screen coordinates: edges 100, 50, 500, 350 become
        // 100, 50, 400, 300. If the call fails, the rectangle stays all zero, with success.
        if (GetWindowRect(FWnd, &w)) *r = UiaRect{double(w.left), double(w.top), double(w.right - w.left), double(w.bottom - w.top)};
        return S_OK;
    }
    STDMETHODIMP GetEmbeddedFragmentRoots(SAFEARRAY** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return Alive() ? S_OK : kElementNotAvailable;
    }
    STDMETHODIMP SetFocus() override {
        if (!Alive()) return kElementNotAvailable;
        ::SetFocus(FWnd);
        return S_OK;
    }
    STDMETHODIMP get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!Alive()) return kElementNotAvailable;
        *out = static_cast<IRawElementProviderFragmentRoot*>(this);
        AddRef();
        return S_OK;
    }

    // --- IRawElementProviderFragmentRoot ---
    STDMETHODIMP ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!Alive()) return kElementNotAvailable;
        RECT w{};
        POINT p{LONG(x), LONG(y)};
        // PtInRect leaves out the right and bottom edges: in a window spanning 100 to 500, x = 499
        // hits and x = 500 does not. A miss is a success with a null element.
        if (GetWindowRect(FWnd, &w) && PtInRect(&w, p)) {
            *out = static_cast<IRawElementProviderFragment*>(this);
            AddRef();
        }
        return S_OK;
    }
    STDMETHODIMP GetFocus(IRawElementProviderFragment** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;  // no element inside has the focus but the root itself
        return Alive() ? S_OK : kElementNotAvailable;
    }

    // --- IValueProvider: the caret's row; typed byte by byte, never set whole ---
    STDMETHODIMP SetValue(LPCWSTR) override {
        if (!Alive()) return kElementNotAvailable;
        TAccessibleView v;
        // Both outcomes are errors and the text passed in is ignored. They differ so that a client
        // can tell a read-only document from one that merely cannot be set this way. A view that
        // cannot be had counts as the second case.
        return (View(v) && v.ReadOnly) ? E_ACCESSDENIED : kInvalidOperation;
    }
    STDMETHODIMP get_Value(BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!Alive()) return kElementNotAvailable;
        TAccessibleView v;
        // Without a view the value is an empty string. SysAllocStringLen gives a non-null string
        // even for length zero, so a null below can only mean that memory ran out.
        std::wstring s = View(v) ? Widen(v.RowText) : std::wstring();
        *out = SysAllocStringLen(s.data(), UINT(s.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP get_IsReadOnly(BOOL* out) override {
        if (!out) return E_POINTER;
        *out = FALSE;
        if (!Alive()) return kElementNotAvailable;
        TAccessibleView v;
        *out = (View(v) && v.ReadOnly) ? TRUE : FALSE;
        return S_OK;
    }

    // --- IScrollProvider: the window's scroll states, moved as the scroll bars move them ---
    STDMETHODIMP Scroll(ScrollAmount h, ScrollAmount v) override {
        if (!Alive()) return kElementNotAvailable;
        // Both directions are checked before either moves, so a bad vertical amount does not leave
        // the view scrolled sideways. The test relies on LargeDecrement and SmallIncrement being
        // the enum's lowest and highest values.
        if (h < LargeDecrement || h > SmallIncrement || v < LargeDecrement || v > SmallIncrement) return E_INVALIDARG;
        // The amount that asks for no movement falls to the default and gives -1, for which the
        // handler is not called on that axis.
        auto code = [](ScrollAmount a) -> int {
            switch (a) {
                case LargeDecrement: return sbPageUp;
                case SmallDecrement: return sbLineUp;
                case LargeIncrement: return sbPageDown;
                case SmallIncrement: return sbLineDown;
                default: return -1;
            }
        };
        return Guard([&] {
            if (code(h) >= 0) FHandler->HandleHScroll(code(h), 0);
            if (code(v) >= 0) FHandler->HandleVScroll(code(v), 0);
        });
    }
    STDMETHODIMP SetScrollPercent(double h, double v) override {
        if (!Alive()) return kElementNotAvailable;
        // kNoScroll means leave this axis alone, so it is accepted although it is not a
        // percentage. A NaN fails each of the comparisons and is refused.
        auto valid = [](double p) { return p == kNoScroll || (p >= 0 && p <= 100); };
        if (!valid(h) || !valid(v)) return E_INVALIDARG;
        return Guard([&] {
            if (h != kNoScroll) FHandler->HandleHScroll(sbThumbPosition, PosForPercent(SB_HORZ, h));
            // The vertical view follows the thumb as it moves; the horizontal one when it lands.
            if (v != kNoScroll) FHandler->HandleVScroll(sbThumbTrack, PosForPercent(SB_VERT, v));
        });
    }
    // The six getters differ only in the bar they name; Percent, ViewSize and Scrollable do the
    // null and Alive checks for them.
    STDMETHODIMP get_HorizontalScrollPercent(double* out) override { return Percent(SB_HORZ, out); }
    STDMETHODIMP get_VerticalScrollPercent(double* out) override { return Percent(SB_VERT, out); }
    STDMETHODIMP get_HorizontalViewSize(double* out) override { return ViewSize(SB_HORZ, out); }
    STDMETHODIMP get_VerticalViewSize(double* out) override { return ViewSize(SB_VERT, out); }
    STDMETHODIMP get_HorizontallyScrollable(BOOL* out) override { return Scrollable(SB_HORZ, out); }
    STDMETHODIMP get_VerticallyScrollable(BOOL* out) override { return Scrollable(SB_VERT, out); }

    // --- ITextProvider ---
    STDMETHODIMP GetSelection(SAFEARRAY** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const IAccessibleText* t = Text();
        if (!t) return kElementNotAvailable;
        TTextRange r;
        // The range made from these positions is a snapshot. It does not follow the selection when
        // the user changes it later.
        t->Selection(r.Start, r.End);
        return OneRange(r, out);
    }
    STDMETHODIMP GetVisibleRanges(SAFEARRAY** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const IAccessibleText* t = Text();
        if (!t) return kElementNotAvailable;
        TTextRange r;
        t->Visible(r.Start, r.End);
        return OneRange(r, out);
    }
    STDMETHODIMP RangeFromChild(IRawElementProviderSimple*, ITextRangeProvider** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return Alive() ? E_INVALIDARG : kElementNotAvailable;  // no children
    }
    STDMETHODIMP RangeFromPoint(Point p, ITextRangeProvider** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const IAccessibleText* t = Text();
        if (!t) return kElementNotAvailable;
        // The client sends screen coordinates while the text view works in client ones, hence the
        // conversion before PosAt. The result is an empty range, with start and end at the
        // position found.
        POINT c{LONG(p.x), LONG(p.y)};
        ScreenToClient(FWnd, &c);
        const int64_t pos = t->PosAt(c.x, c.y);
        return NewRange(TTextRange{pos, pos}, out);
    }
    STDMETHODIMP get_DocumentRange(ITextRangeProvider** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const IAccessibleText* t = Text();
        if (!t) return kElementNotAvailable;
        // The length is taken at the time of the call. Text added later is not covered, and range
        // methods that read the text clamp first where a shrunken document would matter.
        return NewRange(TTextRange{0, t->Length()}, out);
    }
    STDMETHODIMP get_SupportedTextSelection(SupportedTextSelection* out) override {
        if (!out) return E_POINTER;
        *out = SelectionSingle;
        return Alive() ? S_OK : kElementNotAvailable;
    }

    // The fallback covers a missing name function, one that throws and one that returns nothing,
    // so the element always has a name to announce.
    std::wstring Name() const {
        std::wstring n;
        if (FName) {
            try {
                n = FName();
            } catch (...) {
                n.clear();
            }
        }
        return n.empty() ? std::wstring(L"Hex editor") : n;
    }

    // Brings the row holding byte to the top, the way dragging the thumb there does.
    void ScrollRow(int32_t byte) { FHandler->HandleVScroll(sbThumbTrack, byte); }

    // The ranges this provider made and that still live: only those can be compared with
    // ours (a pointer a client passes may be anything).
    std::set<const ITextRangeProvider*> FRanges;

    // Public because TUiaRange::ScrollTo runs its scrolling through it too. The callable runs at
    // once. If it throws, what it did before that is not undone.
    template <class F>
    HRESULT Guard(F&& f) {
        try {
            f();
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    // Private so that the object can be destroyed only through Release, never directly or by going
    // out of scope.
    ~TUiaProvider() = default;

    // False means v holds nothing to rely on: the handler is gone, it declined or it threw.
    // Callers test the result before they read a field.
    bool View(TAccessibleView& v) const {
        try {
            return FHandler && FHandler->QueryAccessible(v);
        } catch (...) {
            return false;
        }
    }

    bool Info(int bar, SCROLLINFO& si) const {
        si = SCROLLINFO{};
        // GetScrollInfo needs the size and mask filled in beforehand. It fails when the window has
        // no such scroll bar, and callers then keep their defaults.
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        return ::GetScrollInfo(FWnd, bar, &si) != FALSE;
    }
    // Scrollable range: positions min .. max - page + 1.
    static double Span(const SCROLLINFO& si) {
        // With range 0 to 99 and a page of 20 this is 100 - 20 = 80, so the position runs from 0
        // to 80. A page of 0 counts as 1, giving 99. The result is zero or negative when
        // everything fits. Working in double keeps a range that reaches the top of int from
        // overflowing.
        return double(si.nMax) - si.nMin + 1 - double(std::max<UINT>(si.nPage, 1));
    }
    int32_t PosForPercent(int bar, double p) const {
        SCROLLINFO si;
        if (!Info(bar, si)) return 0;
        // Over a span of 80 starting at 0, 25 percent gives 20 + 0.5, cut to 20; the half turns
        // the cut into rounding for positions that are not negative. A negative span counts as 0,
        // so the result stays at the minimum.
        return int32_t(si.nMin + std::max(Span(si), 0.0) * p / 100.0 + 0.5);
    }
    HRESULT Percent(int bar, double* out) const {
        if (!out) return E_POINTER;
        *out = kNoScroll;
        if (!Alive()) return kElementNotAvailable;
        SCROLLINFO si;
        // Position 20 in a span of 80 is 25 percent. With nothing to scroll kNoScroll stays, and
        // the test also prevents a division by zero. The clamp holds a position beyond the end at
        // 100.
        if (Info(bar, si) && Span(si) > 0) *out = std::clamp((si.nPos - si.nMin) * 100.0 / Span(si), 0.0, 100.0);
        return S_OK;
    }
    HRESULT ViewSize(int bar, double* out) const {
        if (!out) return E_POINTER;
        *out = 100;
        if (!Alive()) return kElementNotAvailable;
        SCROLLINFO si;
        if (!Info(bar, si)) return S_OK;
        const double range = double(si.nMax) - si.nMin + 1;
        // A page of 20 in a range of 100 shows 20 percent. An unset page leaves the default of
        // 100, meaning all is visible, and the minimum caps a page larger than the range.
        if (range > 0 && si.nPage > 0) *out = std::min(100.0, si.nPage * 100.0 / range);
        return S_OK;
    }
    // Uses the same test as Percent, so for a live window the two agree: FALSE here goes with
    // kNoScroll there.
    HRESULT Scrollable(int bar, BOOL* out) const {
        if (!out) return E_POINTER;
        *out = FALSE;
        if (!Alive()) return kElementNotAvailable;
        SCROLLINFO si;
        *out = (Info(bar, si) && Span(si) > 0) ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT OneRange(const TTextRange& r, SAFEARRAY** out) {
        ITextRangeProvider* range = nullptr;
        if (HRESULT hr = NewRange(r, &range); FAILED(hr)) return hr;
        IUnknown* items[] = {range};
        *out = UnknownArray(items, 1);
        // Drops the reference NewRange gave us, leaving the array as the range's only owner. If
        // the array could not be made, this destroys the range.
        range->Release();
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    // The first reference belongs to TUiaServer, which releases it in its destructor.
    LONG FRefs = 1;
    HWND FWnd;
    IWindowHandler* FHandler;
    std::function<std::wstring()> FName;
};

// ---------------------------------------------------------------------------------------
class TUiaRange final : public ITextRangeProvider {
public:
    // The reference taken on the provider keeps FOwner usable for as long as the range lives, even
    // after the server is gone. Registering in FRanges is what lets Ours recognise the range when
    // a client passes it back.
    TUiaRange(TUiaProvider& owner, TTextRange r) : FRange(r), FOwner(owner) {
        FOwner.AddRef();
        FOwner.FRanges.insert(this);
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != kITextRangeProvider) return E_NOINTERFACE;
        *out = static_cast<ITextRangeProvider*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&FRefs)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&FRefs);
        if (n == 0) delete this;
        return ULONG(n);
    }

    STDMETHODIMP Clone(ITextRangeProvider** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The copy has positions of its own, so moving either range afterwards does not affect the
        // other.
        return FOwner.NewRange(FRange, out);
    }
    STDMETHODIMP Compare(ITextRangeProvider* other, BOOL* same) override {
        if (!same) return E_POINTER;
        *same = FALSE;
        const TUiaRange* o = Ours(other);
        if (!o) return E_INVALIDARG;
        *same = o->FRange == FRange ? TRUE : FALSE;
        return S_OK;
    }
    STDMETHODIMP CompareEndpoints(TextPatternRangeEndpoint e, ITextRangeProvider* other, TextPatternRangeEndpoint oe,
                                  int* result) override {
        if (!result) return E_POINTER;
        *result = 0;
        const TUiaRange* o = Ours(other);
        if (!o || !ValidEndpoint(e) || !ValidEndpoint(oe)) return E_INVALIDARG;
        // Reported as -1, 0 or 1 rather than as a difference, since the gap between two 64-bit
        // positions may not fit the int result.
        const int64_t a = End(e), b = o->End(oe);
        *result = a < b ? -1 : a > b ? 1 : 0;
        return S_OK;
    }
    STDMETHODIMP ExpandToEnclosingUnit(TextUnit unit) override {
        const IAccessibleText* t = FOwner.Text();
        if (!t) return kElementNotAvailable;
        if (!ValidUnit(unit)) return E_INVALIDARG;
        textrange::Expand(*t, FRange, UnitOf(unit));
        return S_OK;
    }
    STDMETHODIMP FindAttribute(TEXTATTRIBUTEID, VARIANT, BOOL, ITextRangeProvider** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;  // no attribute varies inside the text
        return FOwner.Alive() ? S_OK : kElementNotAvailable;
    }
    STDMETHODIMP FindText(BSTR text, BOOL backward, BOOL ignoreCase, ITextRangeProvider** out) override;
    STDMETHODIMP GetAttributeValue(TEXTATTRIBUTEID, VARIANT* v) override {
        if (!v) return E_POINTER;
        VariantInit(v);
        if (!FOwner.Alive()) return kElementNotAvailable;
        IUnknown* unsupported = nullptr;
        // The core's reserved object is the agreed answer for an attribute that is not supported,
        // and it is given whatever attribute is asked for. The reference obtained here passes to
        // the caller inside the variant, so it is not released. Without the core the variant stays
        // empty.
        if (Core().NotSupported && SUCCEEDED(Core().NotSupported(&unsupported)) && unsupported) {
            v->vt = VT_UNKNOWN;
            v->punkVal = unsupported;
        }
        return S_OK;
    }
    STDMETHODIMP GetBoundingRectangles(SAFEARRAY** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const IAccessibleText* t = FOwner.Text();
        if (!t) return kElementNotAvailable;
        // The text may have become shorter since the range was made, so its positions are first
        // brought back within it. This changes the stored range, not a copy.
        textrange::Clamp(*t, FRange);
        try {
            const std::vector<TRect> rects = t->Bounds(FRange.Start, FRange.End);
            // Four numbers per rectangle: left, top, width and height. Two rectangles make eight
            // elements, and no rectangles make an empty array rather than a null one.
            SAFEARRAY* a = SafeArrayCreateVector(VT_R8, 0, ULONG(rects.size() * 4));
            if (!a) return E_OUTOFMEMORY;
            LONG i = 0;
            for (const TRect& r : rects) {
                POINT tl{r.Left, r.Top};
                // Only the corner needs converting to screen coordinates, since width and height
                // are the same in both systems.
                ClientToScreen(FOwner.Wnd(), &tl);
                double v[4] = {double(tl.x), double(tl.y), double(r.Right - r.Left), double(r.Bottom - r.Top)};
                for (double d : v) {
                    // The index runs on across rectangles, so the second one fills elements 4 to
                    // 7.
                    SafeArrayPutElement(a, &i, &d);
                    ++i;
                }
            }
            *out = a;
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    STDMETHODIMP GetEnclosingElement(IRawElementProviderSimple** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!FOwner.Alive()) return kElementNotAvailable;
        *out = FOwner.Simple();
        (*out)->AddRef();
        return S_OK;
    }
    STDMETHODIMP GetText(int maxLength, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const IAccessibleText* t = FOwner.Text();
        if (!t) return kElementNotAvailable;
        // -1 is the client's way to ask for everything; anything lower has no meaning.
        if (maxLength < -1) return E_INVALIDARG;
        // All of a range, or more than the bound, is its first kAccessibleTextLimit characters:
        // a client asking for a document of gigabytes gets its start at once, not a wait.
        const int64_t most = maxLength < 0 ? kAccessibleTextLimit : std::min<int64_t>(maxLength, kAccessibleTextLimit);
        try {
            // The bound goes into the call so that surplus text is never made, rather than made
            // and then cut off.
            const std::wstring s = Widen(t->Text(FRange.Start, FRange.End, most));
            *out = SysAllocStringLen(s.data(), UINT(s.size()));
            return *out ? S_OK : E_OUTOFMEMORY;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    STDMETHODIMP Move(TextUnit unit, int count, int* moved) override {
        if (!moved) return E_POINTER;
        *moved = 0;
        const IAccessibleText* t = FOwner.Text();
        if (!t) return kElementNotAvailable;
        if (!ValidUnit(unit)) return E_INVALIDARG;
        *moved = textrange::Move(*t, FRange, UnitOf(unit), count);
        return S_OK;
    }
    STDMETHODIMP MoveEndpointByUnit(TextPatternRangeEndpoint e, TextUnit unit, int count, int* moved) override {
        if (!moved) return E_POINTER;
        *moved = 0;
        const IAccessibleText* t = FOwner.Text();
        if (!t) return kElementNotAvailable;
        // The endpoint is passed on as a plain bool below, so without this check any stray value
        // would move the end.
        if (!ValidUnit(unit) || !ValidEndpoint(e)) return E_INVALIDARG;
        *moved = textrange::MoveEndpoint(*t, FRange, e == EndpointStart, UnitOf(unit), count);
        return S_OK;
    }
    STDMETHODIMP MoveEndpointByRange(TextPatternRangeEndpoint e, ITextRangeProvider* other,
                                     TextPatternRangeEndpoint oe) override {
        const TUiaRange* o = Ours(other);
        if (!o || !ValidEndpoint(e) || !ValidEndpoint(oe)) return E_INVALIDARG;
        // Read before anything is written, because the other range may be this very one.
        const int64_t p = o->End(oe);
        // The endpoint that was not named gives way if the two would cross, so the start never
        // ends up past the end. From 10 to 20, moving the start to 30 gives 30 to 30, and moving
        // the end to 5 gives 5 to 5.
        if (e == EndpointStart) {
            FRange.Start = p;
            FRange.End = std::max(FRange.End, p);
        } else {
            FRange.End = p;
            FRange.Start = std::min(FRange.Start, p);
        }
        return S_OK;
    }
    // The selection belongs to the user and the host: assistive technologies read it.
    STDMETHODIMP Select() override { return FOwner.Alive() ? kInvalidOperation : kElementNotAvailable; }
    STDMETHODIMP AddToSelection() override { return FOwner.Alive() ? kInvalidOperation : kElementNotAvailable; }
    STDMETHODIMP RemoveFromSelection() override { return FOwner.Alive() ? kInvalidOperation : kElementNotAvailable; }
    // The alignment argument is ignored: when scrolling is needed, the row goes to the top.
    STDMETHODIMP ScrollIntoView(BOOL) override {
        const IAccessibleText* t = FOwner.Text();
        if (!t) return kElementNotAvailable;
        int64_t vs = 0, ve = 0;
        t->Visible(vs, ve);
        textrange::Clamp(*t, FRange);
        // Only the start is tested, so a long range whose beginning shows counts as in view. The
        // visible part excludes its end: a start equal to ve still scrolls.
        if (FRange.Start >= vs && FRange.Start < ve) return S_OK;
        // The vertical scroll position is the top offset: bring the range's row to the top.
        const int64_t byte = t->ByteAt(t->UnitStart(FRange.Start, TTextUnit::Line));
        return ScrollTo(byte);
    }
    STDMETHODIMP GetChildren(SAFEARRAY** out) override {
        if (!out) return E_POINTER;
        *out = SafeArrayCreateVector(VT_UNKNOWN, 0, 0);  // no embedded objects
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    TTextRange FRange;
    ~TUiaRange() {
        // Must come before the Release, which may delete the provider and the set with it. A
        // pointer left in the set would make Ours accept a range that no longer exists.
        FOwner.FRanges.erase(this);
        FOwner.Release();
    }

    // Returns whichever endpoint is named. Anything other than EndpointStart gives the end, so
    // callers check ValidEndpoint first.
    int64_t End(TextPatternRangeEndpoint e) const { return e == EndpointStart ? FRange.Start : FRange.End; }
    // Ranges from another provider (or none) cannot be compared with ours.
    const TUiaRange* Ours(ITextRangeProvider* other) const {
        // The lookup compares the pointer's value without touching what it points to. Only
        // TUiaRange constructors insert into the set, which is what makes the cast below correct.
        // A range from another window's provider is in a different set and is refused.
        if (!other || !FOwner.FRanges.count(other)) return nullptr;
        return static_cast<const TUiaRange*>(other);
    }
    HRESULT ScrollTo(int64_t byte);

    // The first reference goes to whoever called NewRange.
    LONG FRefs = 1;
    TUiaProvider& FOwner;
};

// Defined after TUiaRange because it needs the complete type. On failure the output is not
// written, so callers set it to null beforehand.
HRESULT TUiaProvider::NewRange(const TTextRange& r, ITextRangeProvider** out) {
    try {
        *out = new TUiaRange(*this, r);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// The scroll handler takes a 32-bit position, so the offset is clamped: 3,000,000,000 becomes
// 2,147,483,647. ScrollRow uses the handler unchecked, so the provider must have been found alive
// first, as ScrollIntoView does.
HRESULT TUiaRange::ScrollTo(int64_t byte) {
    return FOwner.Guard([&] {
        // The same path as dragging the thumb there.
        FOwner.ScrollRow(int32_t(std::clamp<int64_t>(byte, 0, INT32_MAX)));
    });
}

HRESULT TUiaRange::FindText(BSTR text, BOOL backward, BOOL ignoreCase, ITextRangeProvider** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const IAccessibleText* t = FOwner.Text();
    if (!t) return kElementNotAvailable;
    if (!text) return E_INVALIDARG;
    // The length comes from the string itself, so a search text with zero characters inside is
    // used whole.
    const std::wstring needle(text, SysStringLen(text));
    if (needle.empty()) return E_INVALIDARG;
    textrange::Clamp(*t, FRange);
    // Folds one character at a time, following the C locale setting. Equivalences that change the
    // length of the text are not matched.
    auto fold = [ignoreCase](wchar_t c) { return ignoreCase ? wchar_t(std::towlower(c)) : c; };
    try {
        // In slices, so a search through a large document never makes all of its text at once.
        const int64_t n = int64_t(needle.size()), slice = std::max<int64_t>(1 << 16, 4 * n);
        const int64_t first = FRange.Start, last = FRange.End;
        // Slices advance by slice - n + 1 and so overlap by n - 1 characters; a match across a
        // boundary lies whole in one of them. For n = 5 the slice is 65536 and the step 65532, so
        // slices start at 0 and 65532 and share 4 characters. An empty range skips the loop.
        for (int64_t i = 0; first + i * (slice - n + 1) < last; ++i) {
            // Backward slices are laid out from the end. With a range of 0 to 100000 and n = 5,
            // the first is 34464 to 100000 and the second 0 to 34468, again sharing 4 characters.
            const int64_t from = backward ? std::max(first, last - (i + 1) * (slice - n + 1) - n + 1)
                                          : first + i * (slice - n + 1);
            const int64_t to = backward ? last - i * (slice - n + 1) : std::min(last, from + slice);
            std::wstring hay = Widen(t->Text(from, to, to - from));
            auto eq = [&](wchar_t a, wchar_t b) { return fold(a) == fold(b); };
            // Taking the last match in a slice when going backward, and the first when going
            // forward, gives the match nearest to where the search began. Slices are visited in
            // the same direction, so the first hit is the answer.
            auto it = backward ? std::find_end(hay.begin(), hay.end(), needle.begin(), needle.end(), eq)
                               : std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), eq);
            if (it != hay.end()) {
                // The index within the slice is added directly to a text position, so this counts
                // one wide character for each position.
                const int64_t at = from + (it - hay.begin());
                return FOwner.NewRange(TTextRange{at, at + n}, out);
            }
            // Stops once a slice has reached the far end. Otherwise, with n = 5 and a range of 0
            // to 65534, a second pass would search the last two characters again, where no match
            // can fit.
            if (backward ? from <= first : to >= last) break;
        }
        return S_OK;  // not found: a null range
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// ---------------------------------------------------------------------------------------
TUiaServer::TUiaServer(HWND wnd, IWindowHandler& handler, std::function<std::wstring()> name)
    : FWnd(wnd), FProvider(new TUiaProvider(wnd, handler, std::move(name))) {}

// The provider is cut off from the window first, so a call that comes in while the core lets go of
// it already finds it dead. Our reference goes last because the core is still handed the object,
// and clients holding others can keep it alive beyond this point.
TUiaServer::~TUiaServer() {
    FProvider->Disconnect();
    if (Core().Disconnect) Core().Disconnect(FProvider->Simple());
    // Lets the automation core drop what it keeps for the window.
    if (Core().Return) Core().Return(FWnd, 0, 0, nullptr);
    FProvider->Release();
}

// Without the core the answer is 0, which tells the sender that no provider is offered here.
LRESULT TUiaServer::Answer(WPARAM wp, LPARAM lp) {
    return Core().Return ? Core().Return(FWnd, wp, lp, FProvider->Simple()) : 0;
}

// The argument is a set of bits, so one call can raise both events. A selection change and a caret
// move reported together raise a single selection event.
void TUiaServer::Notify(unsigned changes) {
    if (changes & acBytes) Raise(FProvider->Simple(), kTextChangedEvent);
    // The caret is the selection's empty form: moving it changes the text selection.
    if (changes & (acSelection | acCaret)) Raise(FProvider->Simple(), kTextSelectionChangedEvent);
}

void TUiaServer::NotifyFocus() { Raise(FProvider->Simple(), kAutomationFocusChangedEvent); }

// The caller receives a reference of its own and has to release it.
IRawElementProviderSimple* TUiaServer::Root() {
    FProvider->AddRef();
    return FProvider->Simple();
}

}  // namespace veldan::win32
