// TVeldanX: IVeldanX by delegation to TVeldan, its events, window and font bindings.
#include "VeldanImpl1.h"
#include "VeldanImplFrames.h"
#include "VeldanXDispids.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace veldan {

using ole::TComServer;

namespace {

// The control's 8-bit signed fields take the low 8 bits of a 16-bit value.
int8_t Low8(SHORT v) { return int8_t(uint8_t(uint16_t(v) & 0xFF)); }

// File names reach the control as UTF-8 with every character of the BSTR, embedded NULs too (the
// control refuses those). A lone surrogate has no UTF-8 form and names no file: refused.
bool NameFromBstr(BSTR s, std::string& out) {
    // SysStringLen reads the length kept with the BSTR, so the view does not end at the first NUL.
    // A null BSTR counts as an empty string by COM convention, and SysStringLen is not asked about
    // it.
    return win32::WideToUtf8(std::wstring_view(s ? s : L"", s ? SysStringLen(s) : 0), out);
}

// Returns a new BSTR that belongs to the caller. No memory is reported by throwing, because a null
// BSTR would read as an empty name instead of a failure.
BSTR NameToBstr(const std::string& s) {
    std::wstring w;
    // A stored name that is not valid UTF-8 is still shown, read as ANSI text, so that asking for
    // the name does not fail because of its bytes.
    if (!win32::Utf8ToWide(s, w)) w = ole::AnsiToWide(s);  // not a name the control would keep
    // The length is passed explicitly, so NULs inside the name are copied too. SysAllocStringLen
    // adds the terminator itself.
    BSTR b = SysAllocStringLen(w.data(), UINT(w.size()));
    if (!b) throw std::bad_alloc();
    return b;
}

// Takes the offset of the last byte, not a size: -1 stands for an empty document, and last + 1 is
// the size held against the limit. So -1 gives size 0 and passes, 99 gives 100 bytes, and -2 is
// refused. The int64_t parameter keeps last + 1 from overflowing when a caller passes the largest
// LONG.
bool ValidLastOffset(int64_t last) { return last >= -1 && last + 1 <= TDocument::kDefaultLimit; }

// IVeldanX's enumerations reach the control as its 8-bit fields: the low 8 bits of the value,
// whatever it is (the setters map what they do not know; the bevels keep it as it is).
uint8_t EnumLow8(int32_t v) { return uint8_t(uint32_t(v) & 0xFF); }

// The window control's platform, parked and with its timer on the framework's parking window:
// the ticks then arrive as frames of the object, not through a window of their own.
class TControlPlatform : public win32::TWin32Platform {
public:
    // Besides handing parent and instance to the base, this keeps the owner, whose parking window
    // and timers the platform borrows.
    TControlPlatform(ole::TActiveXControl& owner, HWND parent, HINSTANCE instance)
        : win32::TWin32Platform(parent, instance), FOwner(owner) {
        // One parking window for the control: the framework's, which its timer ticks on too.
        SetParkingWindow(owner.ParkingWindow());
    }
    // Overrides the base's timer so that every timer requested through the platform is made by the
    // owner. onTick is moved on, not kept here.
    std::unique_ptr<ITimer> NewTimer(unsigned intervalMs, std::function<void()> onTick) override {
        return FOwner.NewControlTimer(intervalMs, std::move(onTick));
    }

private:
    // A plain reference: the platform must not outlive the control object. The control owns the
    // platform and resets it in its destructor, while its base class part still exists.
    ole::TActiveXControl& FOwner;
};

}  // namespace

// --- creation ---------------------------------------------------------------------------------

ole::TActiveXControlFactory& TVeldanX::Factory() {
    // The static is built on the first call and then shared. It is given Create as the maker of
    // objects, and Create in turn asks Factory() for this same object, so there is one factory for
    // both directions.
    static ole::TActiveXControlFactory factory(TComServer::Instance(), &TVeldanX::Create,
                                               CLSID_VeldanX, 1, 0, L"Apartment");
    return factory;
}

// Builds a control in steps: construct, initialize, then hand out the interface asked for.
// Exceptions are turned into HRESULTs here, since they must not cross a COM boundary. *out is
// cleared first, so the caller finds null there on the failures that return before the query.
HRESULT TVeldanX::Create(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Until the reference count takes over, the unique_ptr is the owner, so an early return
    // destroys the object without any Release.
    std::unique_ptr<TVeldanX> obj;
    try {
        obj = std::make_unique<TVeldanX>(Factory());
    } catch (const std::exception&) {
        // Every standard exception thrown by the constructor, not just bad_alloc, is reported as
        // lack of memory.
        return E_OUTOFMEMORY;
    }
    HRESULT hr;
    try {
        // Initialize has its own try block because its failures are told apart: no memory gives
        // E_OUTOFMEMORY, and anything else thrown gives E_FAIL.
        hr = obj->Initialize();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_FAIL;
    }
    // A half-initialized object is deleted by the unique_ptr on this return, so the destructor has
    // to cope with members that were never set; it tests FWindow and the adapters for that reason.
    if (FAILED(hr)) return hr;
    // From here on the reference count owns the object.
    TVeldanX* p = obj.release();
    // A successful query takes a reference for the caller, and the release after it gives up the
    // one held since creation. If the query fails, that release drops the last reference and the
    // object goes. The order matters: releasing first would destroy the object before it could be
    // queried.
    hr = p->InnerQueryInterface(iid, out);
    p->InnerRelease();
    return hr;
}

// Names the control's two pairs of interfaces to the framework: the first methods and events
// interfaces, then the second ones.
TVeldanX::TVeldanX(ole::TActiveXControlFactory& factory)
    : ole::TActiveXControl(factory, IID_IVeldanX, DIID_IVeldanXEvents, IID_IVeldanX2, DIID_IVeldanXEvents2) {}

// Tears down in the reverse of the order of use: whatever can call back into this object is cut
// off before the things it would call are destroyed.
TVeldanX::~TVeldanX() {
    // Listeners and routing go first, then the control (and its window), then its platform.
    // A font notification under way keeps its adapter, which no longer reaches us.
    for (ole::TComPtr<ole::TFontAdapter>* a : {&FHexFontAdapter, &FTextFontAdapter, &FOffsetFontAdapter}) {
        // Disconnect comes before Reset because others may still hold the adapter, and its
        // functions capture this object. Dropping our reference alone would leave those functions
        // pointing at a destroyed control.
        if (*a) (*a)->Disconnect();
        a->Reset();
    }
    ReleaseControlWindow();
    // The listener captures this object, so it is removed while the window still exists. Otherwise
    // the loss of focus during destruction would call ControlFocusChanged on an object being torn
    // down.
    if (FWindow) FWindow->SetFocusListener(nullptr);  // the focus a dying window gives up is no news
    FSink.Reset();
    FSink2.Reset();
    // FWindow only borrows the window that belongs to FEditor. It is cleared before the editor
    // goes, so that SetControlParent, SetControlBounds and PaintControl do nothing if they are
    // reached meanwhile.
    FWindow = nullptr;
    // Members called while the control goes (its window's last messages) find none.
    FEditor.reset();
    // The platform goes last, because the editor was built on a reference to it and may use it
    // until its own end.
    FPlatform.reset();
}

// Builds the platform, then the editor on top of it, then finds the editor's window and hooks it
// up. Returns null when no usable window came about. FEditor and FPlatform then stay set, while
// FWindow is null, which is the state the other window members test for.
HWND TVeldanX::CreateControlWindow(HWND parking) {
    FPlatform = std::make_unique<TControlPlatform>(*this, parking, TComServer::Instance().Module());
    FEditor = std::make_unique<TVeldan>(*FPlatform);
    if (!FEditor->HasWindow()) return nullptr;
    // The handle is needed before the bounds are set and the handle returned, so it is created now
    // if the editor has not done so yet.
    if (!FEditor->Window().HasHandle()) FEditor->CreateHandle();
    // Window() gives the platform-neutral type, and the members here need the Win32 one. The cast
    // is checked, so another kind of window leaves FWindow null and the creation fails cleanly.
    FWindow = dynamic_cast<win32::TWin32Window*>(&FEditor->Window());
    if (!FWindow) return nullptr;
    // The container hears of the focus from the window's own focus handling.
    FWindow->SetFocusListener([this](bool gained) { ControlFocusChanged(gained); });
    // Screen readers call the control by the name its form gives it.
    FWindow->SetAccessibleName([this] { return AmbientDisplayName(); });
    // The window starts out filling the parking window's client area, at its origin. The
    // container's own rectangle comes later through SetControlBounds.
    RECT r;
    GetClientRect(parking, &r);
    FWindow->SetBounds(0, 0, r.right - r.left, r.bottom - r.top);
    return FWindow->Handle();
}

// Singles out LargeDocuments. The size a document may reach depends on it, as the Limit text in
// RaiseReason tells, so its value has to be known before anything that is measured against that
// limit.
bool TVeldanX::LoadedFirst(DISPID id) { return id == DISPID_VX2_LargeDocuments; }

// The platform was built with the parking window as its parent, so it has to be told of the new
// one as well as the window. A set FWindow implies a set FPlatform: CreateControlWindow makes the
// platform first, and the destructor drops it last.
void TVeldanX::SetControlParent(HWND parent) {
    if (!FWindow) return;
    FPlatform->SetParentWindow(parent);
    FWindow->SetParent(parent);
}

// Turns the RECT's edges into position and size: left 10, top 20, right 110, bottom 70 becomes a
// window at 10, 20 that is 100 wide and 50 high. Without a window the call is ignored.
void TVeldanX::SetControlBounds(const RECT& r) {
    if (FWindow) FWindow->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TVeldanX::PaintControl(HDC dc, const RECT& r) {
    if (!FWindow) return;
    try {
        FWindow->PaintTo(dc, r);
    } catch (...) {
        // Drawing into a container's DC must not fail the container.
    }
}

// --- events -----------------------------------------------------------------------------------

void TVeldanX::AttachControl() {
    // The callbacks capture this object without holding a reference to it. That works because the
    // editor holding them is owned by this object and destroyed in its destructor. FEditor must
    // already exist here.
    FEditor->OnUndoRedo = [this](bool u, bool r) { DoUndoRedo(u, r); };
    FEditor->OnChangeSelection = [this](bool s, int64_t a, int64_t b) { DoChangeSelection(s, a, b); };
    FEditor->OnMoveCaret = [this](int64_t o) { DoMoveCaret(o); };
    FEditor->OnChangeInputMode = [this](bool i) { DoChangeInputMode(i); };
    FEditor->OnGetFocus = [this] { DoGetFocus(); };
    FEditor->OnKillFocus = [this] { DoKillFocus(); };
    FEditor->OnActivate = [this] { DoActivate(); };
    FEditor->OnPasteEnable = [this] { DoPasteEnable(); };
    FEditor->OnClose = [this] { DoClose(); };
    FEditor->OnHighlightRemoved = [this](int32_t id) { DoHighlightRemoved(id); };
    FEditor->OnHighlightClick = [this](int32_t id, int64_t o) { DoHighlightClick(id, o); };
    // cancel is handed through by reference down to DoProgress, so the answer of the container's
    // handler gets back to the running operation.
    FEditor->OnProgress = [this](TOperation op, int64_t done, int64_t total, bool& cancel) {
        DoProgress(op, done, total, cancel);
    };
}

// Opening a frame makes the editor hold back its updates of the view, and FrameClosed lets them
// through again. A change made in several steps inside one frame thus reaches the window together.
void TVeldanX::FrameOpened() noexcept {
    if (FEditor) FEditor->HoldViewPushes(true);
}

// Hands the updates held so far to the window without ending the hold, so the outer frame goes on
// collecting after the nested one.
void TVeldanX::FrameNested() noexcept {
    try {
        if (FEditor) FEditor->FlushView();
    } catch (...) {
        // The window keeps its last state; the next flush hands it over.
    }
}

// Ends the hold begun in FrameOpened. Exceptions are swallowed because the method is noexcept: one
// that escaped would end the whole process.
void TVeldanX::FrameClosed() noexcept {
    try {
        if (FEditor) FEditor->HoldViewPushes(false);
    } catch (...) {
    }
}

// Each events interface has a sink of its own. Setting one replaces the earlier sink, and null
// leaves that interface without a listener, which Fire takes as nothing to do.
void TVeldanX::SetEventSink(IDispatch* sink) { FSink = ole::TComPtr<IDispatch>(sink); }
void TVeldanX::SetEventSink2(IDispatch* sink) { FSink2 = ole::TComPtr<IDispatch>(sink); }

// args are in the method's parameter order; Invoke wants them last to first.
void TVeldanX::Fire(IDispatch* to, DISPID id, VARIANT* args, UINT count) {
    // Four is the size of the array below and the number of arguments of the largest event,
    // OnProgress. An event with more arguments needs both raised; until then it would not be sent
    // at all.
    if (!to || count > 4) return;
    // A handler may release the control, or disconnect, while it runs.
    TKeepAlive keep(*this);
    // A reference held for this call: a handler that disconnects makes the control drop its own,
    // and the sink must not vanish in the middle of Invoke.
    ole::TComPtr<IDispatch> sink(to);
    // The VARIANTs are copied as plain structures and never cleared. That holds for numbers,
    // Booleans and by-reference pointers; a BSTR or interface argument would need its ownership
    // settled first.
    VARIANT reversed[4];
    // With the three arguments Sel, StartSel, EndSel the array becomes EndSel, StartSel, Sel. The
    // caller's array is left as it was, which lets FireBoth use it twice.
    for (UINT i = 0; i < count; ++i) reversed[i] = args[count - 1 - i];
    DISPPARAMS dp{count ? reversed : nullptr, nullptr, count, 0};
    // The result is not looked at: a handler that fails, or a sink that does not know the event,
    // does not disturb the control. No return value is asked for either, so a handler can answer
    // only through a by-reference argument.
    sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr);
}

// The value goes through VB because a VARIANT_BOOL is 16 bits wide and its true is -1, not the 1
// of a C++ bool.
static VARIANT BoolArg(bool b) {
    VARIANT v;
    v.vt = VT_BOOL;
    v.boolVal = VB(b);
    return v;
}

// Used for ids, operation codes and the 32-bit offsets. VT_I4 is what a Long is to an Automation
// client.
static VARIANT LongArg(int32_t n) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}

// An offset of the first events interface: one that its 32 bits cannot hold goes as -1.
static VARIANT OffsetArg32(int64_t n) { return LongArg(n >= INT32_MIN && n <= INT32_MAX ? int32_t(n) : -1); }

// Carries the 64-bit offsets and sizes of the second events interface. A double holds whole
// numbers exactly up to 2^53, far beyond what 32 bits can count.
static VARIANT DoubleArg(double d) {
    VARIANT v;
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
}

// The events whose arguments are the same on both interfaces, raised on the first, then on the
// second; a handler of the first that releases the control leaves the second to the keep-alive.
void TVeldanX::FireBoth(DISPID id, VARIANT* args, UINT count) {
    TKeepAlive keep(*this);
    // Both calls may share one array, since Fire copies the arguments before reversing them.
    Fire(id, args, count);
    Fire2(id, args, count);
}

void TVeldanX::DoUndoRedo(bool bEnableUndo, bool bEnableRedo) {
    VARIANT a[] = {BoolArg(bEnableUndo), BoolArg(bEnableRedo)};
    FireBoth(DISPID_VXEVENT_OnUndoRedo, a, 2);
}

// Cannot use FireBoth, because the offsets differ in type between the interfaces. A selection
// starting at 3000000000 goes to the first as -1, since it exceeds 2147483647, and to the second
// as the double 3000000000.
void TVeldanX::DoChangeSelection(bool Sel, int64_t StartSel, int64_t EndSel) {
    // Fire protects the object only during its own call. This outer hold spans both, so that the
    // second event still has an object to come from if the first handler let go of the control.
    TKeepAlive keep(*this);
    VARIANT a[] = {BoolArg(Sel), OffsetArg32(StartSel), OffsetArg32(EndSel)};
    Fire(DISPID_VXEVENT_OnChangeSelection, a, 3);
    VARIANT b[] = {BoolArg(Sel), DoubleArg(Double64(StartSel)), DoubleArg(Double64(EndSel))};
    Fire2(DISPID_VXEVENT_OnChangeSelection, b, 3);
}

// Sends the offset twice in the same way as DoChangeSelection: as a Long, or -1 when it does not
// fit, and then as a double.
void TVeldanX::DoMoveCaret(int64_t offset) {
    TKeepAlive keep(*this);
    VARIANT a[] = {OffsetArg32(offset)};
    Fire(DISPID_VXEVENT_OnMoveCaret, a, 1);
    VARIANT b[] = {DoubleArg(Double64(offset))};
    Fire2(DISPID_VXEVENT_OnMoveCaret, b, 1);
}

void TVeldanX::DoChangeInputMode(bool bIns) {
    VARIANT a[] = {BoolArg(bIns)};
    FireBoth(DISPID_VXEVENT_OnChangeInputMode, a, 1);
}

// Events without arguments pass a null array and a count of 0, for which Fire sends a null
// argument pointer as well.
void TVeldanX::DoGetFocus() { FireBoth(DISPID_VXEVENT_OnGetFocus, nullptr, 0); }
void TVeldanX::DoKillFocus() { FireBoth(DISPID_VXEVENT_OnKillFocus, nullptr, 0); }
void TVeldanX::DoActivate() { FireBoth(DISPID_VXEVENT_OnActivate, nullptr, 0); }
void TVeldanX::DoPasteEnable() { FireBoth(DISPID_VXEVENT_OnPasteEnable, nullptr, 0); }
void TVeldanX::DoClose() { FireBoth(DISPID_VXEVENT_OnClose, nullptr, 0); }

// Raised on the second interface alone, as are OnProgress and OnHighlightClick. A container that
// listens only to the first never hears of them.
void TVeldanX::DoHighlightRemoved(int32_t id) {
    VARIANT a[] = {LongArg(id)};
    Fire2(DISPID_VXEVENT2_OnHighlightRemoved, a, 1);
}

void TVeldanX::DoProgress(TOperation op, int64_t done, int64_t total, bool& cancel) {
    // Starts as False, so with no sink, or with a handler that leaves the argument alone, the
    // operation goes on.
    VARIANT_BOOL answer = VARIANT_FALSE;
    VARIANT byRef;
    byRef.vt = VT_BYREF | VT_BOOL;
    // The argument points at the local answer. The copy Fire makes holds the same pointer, so what
    // the handler writes lands here. The pointer is good only until this method returns.
    byRef.pboolVal = &answer;
    VARIANT a[] = {LongArg(int32_t(op)), DoubleArg(Double64(done)), DoubleArg(Double64(total)), byRef};
    Fire2(DISPID_VXEVENT2_OnProgress, a, 4);
    // Can only set cancel, never clear it, so a cancellation already decided elsewhere stands. Any
    // nonzero answer counts as yes, not just -1.
    if (answer != VARIANT_FALSE) cancel = true;
}

void TVeldanX::DoHighlightClick(int32_t id, int64_t offset) {
    VARIANT a[] = {LongArg(id), DoubleArg(Double64(offset))};
    Fire2(DISPID_VXEVENT2_OnHighlightClick, a, 2);
}

// --- delegation helpers -------------------------------------------------------------------------

void RaiseReason(TReason reason, const wchar_t* member, const wchar_t* detail) {
    // One row per reason: the code the caller sees and the text that explains it. RaiseReason
    // itself does not return; it ends in a throw.
    struct TError {
        TReason Reason;
        HRESULT Code;
        const wchar_t* What;
    };
    // The texts are part of the contract: where one says that nothing was changed, the operation
    // reporting that reason must leave the document untouched.
    static constexpr TError kErrors[] = {
        {TReason::Busy, E_PENDING,
         L"an operation is under way (Busy is True): what changes the document, or starts another operation, "
         L"waits until it has ended"},
        {TReason::OutOfRange, E_INVALIDARG, L"an offset or size outside the document; nothing was changed"},
        {TReason::ReadOnly, E_ACCESSDENIED, L"the control is read-only"},
        {TReason::NoMemory, E_OUTOFMEMORY, L"out of memory; nothing was changed"},
        {TReason::ReadFailed, E_FAIL, kUnreadable},
        {TReason::Limit, E_INVALIDARG,
         L"the document would be larger than it may become (2147483647 bytes while LargeDocuments is False); "
         L"nothing was changed"},
        {TReason::Cancelled, E_ABORT, L"the operation was cancelled; nothing was changed"},
    };
    // Failed, and Done (which Check never raises): the general failure.
    TError e{reason, E_FAIL, L"the change could not be made; nothing was changed"};
    // A reason missing from the table keeps the general failure set above, so a new TReason still
    // raises an error, only without a text of its own.
    for (const TError& k : kErrors)
        if (k.Reason == reason) e = k;
    // A detail given by the caller replaces the text but not the code. RaiseReason(TReason::Busy,
    // L"Cut") raises E_PENDING with "Cut: an operation is under way" and the rest of that row.
    throw ole::EOleSysError(e.Code, std::wstring(member) + L": " + (detail ? detail : e.What));
}

ole::TFontAdapter& TVeldanX::Adapter(ole::TComPtr<ole::TFontAdapter>& slot,
                                     const TFont& (TVeldan::*get)() const,
                                     void (TVeldan::*set)(const TFont&), DISPID id) {
    // The adapter is made on first use and then kept, so each font property has one lasting
    // adapter. get, set and id are captured only at that moment; later calls for the same slot
    // must pass the same three, as they would be ignored otherwise.
    if (!slot) {
        slot = ole::TFontAdapter::Create(
            [this, get] { return (E().*get)(); },
            [this, set, id](const TFont& f) {
                // Also reached from the font object's own notification, outside any member.
                TKeepAlive keep(*this);
                (E().*set)(f);
                // Announced after the font is set, so that a container reading the property in
                // response gets the new one.
                PropertyChanged(id);
            });
    }
    // The slot keeps the ownership. The reference is meant for immediate use and ends when the
    // destructor resets the slot.
    return *slot.Get();
}

// --- IVeldanX: the members with checks or conversions of their own -----------------------------

STDMETHODIMP TVeldanX::get_Modified(VARIANT_BOOL* Value) {
    // The pattern of the getters: Result runs the function and delivers its value through the out
    // pointer, while the returned HRESULT tells of success or failure.
    return Result(Value, [&] { return VB(E().Modified()); });
}

STDMETHODIMP TVeldanX::get_DataSize(LONG* Value) {
    // The control counts in 64 bits and a LONG holds 32, so the value is narrowed by Offset32,
    // which gets the member's name along with it.
    return Result(Value, [&] { return Offset32(E().DataSize(), L"DataSize"); });
}

// MoveCells and SetDataSize refuse what would leave the buffer's limits; the host reshaped
// the document outside the history, so the history is emptied.
STDMETHODIMP TVeldanX::MoveCells(LONG begAdr, LONG endAdr, LONG newAdr) {
    return Guard([&] {
        // Both ends belong to the block: 10 to 13 is 4 bytes. The widening comes before the
        // subtraction, so extreme LONGs cannot overflow. An endAdr just below begAdr gives 0, an
        // empty block that passes; anything lower gives a negative count and is refused.
        int64_t count = int64_t(endAdr) - begAdr + 1;
        // The destination is judged by its last byte. Moving 0 to 99 to 2147483600 would end at
        // 2147483699, beyond the limit, and is refused before the document is touched.
        if (begAdr < 0 || count < 0 || endAdr >= E().DataSize() || newAdr < 0 ||
            !ValidLastOffset(int64_t(newAdr) + count - 1))
            throw ole::EOleSysError(E_INVALIDARG, L"MoveCells: block or destination outside the document");
        // Check raises a failed move as an error, so the line after it, which empties the history,
        // runs only when the cells really moved.
        Check(E().MoveCells(begAdr, endAdr, newAdr), L"MoveCells");
        E().DocumentReplaced();
    });
}

STDMETHODIMP TVeldanX::SetDataSize(LONG newAdr) {
    return Guard([&] {
        // newAdr is the offset of the last byte: -1 empties the document and 99 makes it 100 bytes
        // long. The largest LONG, 2147483647, would mean 2147483648 bytes and is refused.
        if (!ValidLastOffset(newAdr))
            throw ole::EOleSysError(E_INVALIDARG, L"SetDataSize: size outside 0 to 2147483647 bytes");
        Check(E().SetDataSize(newAdr), L"SetDataSize");
        E().DocumentReplaced();
    });
}

STDMETHODIMP TVeldanX::OpenFile(BSTR strFName, VARIANT_BOOL* Value) {
    return Result(Value, [&] {
        // Filled by NameFromBstr before the control is asked. If the name cannot be converted, the
        // && stops there: the answer is False, no error is raised, and the control never sees the
        // call.
        std::string name;
        // The control starts the history over and announces it itself.
        return VB(NameFromBstr(strFName, name) && CheckBusy(E().OpenFile(name), E(), L"OpenFile"));
    });
}

STDMETHODIMP TVeldanX::NewFile(BSTR strFName, LONG iSize, VARIANT_BOOL* Value) {
    return Result(Value, [&] {
        std::string name;
        // iSize goes to the control unchecked by this layer. As in OpenFile, a name without a
        // UTF-8 form gives False.
        return VB(NameFromBstr(strFName, name) && CheckBusy(E().NewFile(name, iSize), E(), L"NewFile"));
    });
}

STDMETHODIMP TVeldanX::SaveFile(BSTR strFName, VARIANT_BOOL* Value) {
    return Result(Value, [&] {
        std::string name;
        // Answers False for a name that cannot be converted, before anything is written.
        return VB(NameFromBstr(strFName, name) && CheckBusy(E().SaveFile(name), E(), L"SaveFile"));
    });
}

STDMETHODIMP TVeldanX::get_VisibleDockClientCount(LONG* Value) {
    return Result(Value, [&] { return LONG(0); });  // the control docks no windows
}

STDMETHODIMP TVeldanX::get_FileName(BSTR* Value) {
    // The BSTR made here passes to the caller, who frees it as with any Automation out value.
    return Result(Value, [&] { return NameToBstr(E().FileName()); });
}

STDMETHODIMP TVeldanX::put_FileName(BSTR Value) {
    return Put(DISPID_VX_FileName, [&] {
        // A name that opens no file leaves document, name and history as they were.
        std::string name;
        // A property assignment has no return value, so a name that cannot be converted is passed
        // over in silence, where OpenFile would answer False.
        if (NameFromBstr(Value, name)) CheckBusy(E().SetFileName(name), E(), L"FileName");
    });
}

HRESULT TVeldanX::GetFont(ole::TComPtr<ole::TFontAdapter>& slot, const TFont& (TVeldan::*get)() const,
                          void (TVeldan::*set)(const TFont&), DISPID id, IFontDisp** Value) {
    // Shared by the three font getters. Reading a font is enough to create its adapter, which then
    // stays connected to the control's font.
    return Result(Value, [&] {
        IFontDisp* f = nullptr;
        HRESULT hr = Adapter(slot, get, set, id).GetFontDisp(&f);
        if (FAILED(hr)) throw ole::EOleSysError(hr, L"Cannot create the font object");
        return f;
    });
}

HRESULT TVeldanX::PutFont(ole::TComPtr<ole::TFontAdapter>& slot, const TFont& (TVeldan::*get)() const,
                          void (TVeldan::*set)(const TFont&), DISPID id, IFontDisp* Value) {
    // Guard is used without the property's id, unlike the other setters, because the setter
    // function inside Adapter announces the change itself. It does so for changes made through the
    // font object too.
    return Guard([&] {
        // Refused before Adapter is called, so a null value neither creates an adapter nor changes
        // the font.
        if (!Value) throw ole::EOleSysError(E_POINTER, L"No font object given");
        HRESULT hr = Adapter(slot, get, set, id).SetFontDisp(Value);
        if (FAILED(hr)) throw ole::EOleSysError(hr, L"The value is not a font object");
    });
}

// Slot, getter, setter and id form a set that must be the same in the get and the put of one
// property, because whichever is called first builds the adapter for both.
STDMETHODIMP TVeldanX::get_HexFont(IFontDisp** Value) {
    return GetFont(FHexFontAdapter, &TVeldan::HexFont, &TVeldan::SetHexFont, DISPID_VX_HexFont, Value);
}
STDMETHODIMP TVeldanX::put_HexFont(IFontDisp* Value) {
    return PutFont(FHexFontAdapter, &TVeldan::HexFont, &TVeldan::SetHexFont, DISPID_VX_HexFont, Value);
}
STDMETHODIMP TVeldanX::get_TextFont(IFontDisp** Value) {
    return GetFont(FTextFontAdapter, &TVeldan::TextFont, &TVeldan::SetTextFont, DISPID_VX_TextFont, Value);
}
STDMETHODIMP TVeldanX::put_TextFont(IFontDisp* Value) {
    return PutFont(FTextFontAdapter, &TVeldan::TextFont, &TVeldan::SetTextFont, DISPID_VX_TextFont, Value);
}
STDMETHODIMP TVeldanX::get_OffsetFont(IFontDisp** Value) {
    return GetFont(FOffsetFontAdapter, &TVeldan::OffsetFont, &TVeldan::SetOffsetFont, DISPID_VX_OffsetFont, Value);
}
STDMETHODIMP TVeldanX::put_OffsetFont(IFontDisp* Value) {
    return PutFont(FOffsetFontAdapter, &TVeldan::OffsetFont, &TVeldan::SetOffsetFont, DISPID_VX_OffsetFont, Value);
}

// --- IVeldanX: plain delegations ------------------------------------------------------------------

STDMETHODIMP TVeldanX::SetByteData(LONG offset, unsigned char Value) {
    return Guard([&] { CheckBusy(E().SetByteData(offset, Value), E(), L"SetByteData"); });
}

STDMETHODIMP TVeldanX::GetByteData(LONG offset, unsigned char* Value) {
    return Result(Value, [&] { return ReadByteArg(E(), offset, L"GetByteData"); });
}

STDMETHODIMP TVeldanX::CanClose(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().CanClose()); });
}

STDMETHODIMP TVeldanX::GotoCurrent() {
    return Guard([&] { E().GotoCurrent(); });
}

STDMETHODIMP TVeldanX::GotoEnd() {
    return Guard([&] { E().GotoEnd(); });
}

STDMETHODIMP TVeldanX::GotoBegin() {
    return Guard([&] { E().GotoBegin(); });
}

STDMETHODIMP TVeldanX::GotoAdr(LONG adr) {
    return Guard([&] { E().GotoAdr(adr); });
}

STDMETHODIMP TVeldanX::Undo() {
    return Guard([&] { CheckHistoryBusy(E().Undo(), E(), L"Undo"); });
}

STDMETHODIMP TVeldanX::Redo() {
    return Guard([&] { CheckHistoryBusy(E().Redo(), E(), L"Redo"); });
}

// Data too large for the clipboard, or without memory for its blocks, is refused with a
// reason; a clipboard that cannot be opened or bytes that cannot be read stay silent, as they
// always were.
static void CheckClip(TClipResult r, const wchar_t* member, const wchar_t* what) {
    // RaiseReason throws, so the tests below run only for the other results. A result that none of
    // them names simply returns, and the member reports success.
    if (r == TClipResult::Busy) RaiseReason(TReason::Busy, member);
    if (r == TClipResult::TooLarge)
        throw ole::EOleSysError(E_OUTOFMEMORY, std::wstring(member) + L": " + what +
                                                   L" would be larger than the clipboard's 1 GiB (1073741824 bytes)"
                                                   L" a format; nothing was changed");
    // Shares E_OUTOFMEMORY with the case above, so a caller tells the two apart only by the text.
    // For Copy it begins "Copy: no memory for the selection's clipboard data".
    if (r == TClipResult::NoMemory)
        throw ole::EOleSysError(E_OUTOFMEMORY, std::wstring(member) + L": no memory for " + what +
                                                   L"; nothing was changed");
}

STDMETHODIMP TVeldanX::Cut() {
    // The last argument is a phrase that CheckClip sets into the middle of its sentences, hence
    // the lower case and the missing full stop.
    return Guard([&] { CheckClip(E().Cut(), L"Cut", L"the selection's clipboard data"); });
}

STDMETHODIMP TVeldanX::CopyToText() {
    return Guard([&] { CheckClip(E().CopyToText(), L"CopyToText", L"the text dump of the selection"); });
}

STDMETHODIMP TVeldanX::Copy() {
    return Guard([&] { CheckClip(E().Copy(), L"Copy", L"the selection's clipboard data"); });
}

STDMETHODIMP TVeldanX::Paste() {
    return Guard([&] { CheckBusy(E().Paste(), E(), L"Paste"); });
}

STDMETHODIMP TVeldanX::Delete() {
    return Guard([&] { CheckBusy(E().Delete(), E(), L"Delete"); });
}

STDMETHODIMP TVeldanX::SelectAll() {
    return Guard([&] { E().SelectAll(); });
}

STDMETHODIMP TVeldanX::ToggleOffsetMode(TxOffsetMode* Value) {
    return Result(Value, [&] { return TxOffsetMode(E().ToggleOffsetMode()); });
}

STDMETHODIMP TVeldanX::ToggleHexMode(TxHexMode* Value) {
    return Result(Value, [&] { return TxHexMode(E().ToggleHexMode()); });
}

STDMETHODIMP TVeldanX::ToggleTextMode(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().ToggleTextMode()); });
}

STDMETHODIMP TVeldanX::SetActive() {
    return Guard([&] { E().SetActive(); });
}

STDMETHODIMP TVeldanX::ReplaceStr(BSTR pat, VARIANT_BOOL caseSens, VARIANT_BOOL bForward, BSTR rep, VARIANT_BOOL* Value) {
    return Result(Value, [&] {
        // Asked before any text is converted or searched, because the Boolean result of the
        // replacement could not tell a refusal from a pattern that was not found.
        CheckBusy(E().OperationAllowed(), E(), L"ReplaceStr");
        // With a character code page set, the control works on text and gets the strings as such.
        // With code page 0 it compares bytes, and the strings are first turned into ANSI. Pattern
        // and replacement must take the same route.
        if (E().CharCodePage() != 0)
            return VB(E().ReplaceText(CharText(pat), caseSens != 0, bForward != 0, CharText(rep)));
        return VB(E().ReplaceStr(ole::WideToAnsi(pat), caseSens != 0, bForward != 0, ole::WideToAnsi(rep)));
    });
}

STDMETHODIMP TVeldanX::SearchStr(BSTR pat, VARIANT_BOOL caseSens, VARIANT_BOOL bForward, VARIANT_BOOL* Value) {
    return Result(Value, [&] {
        CheckBusy(E().OperationAllowed(), E(), L"SearchStr");
        // The same choice between text and bytes as in ReplaceStr; the two have to agree, or a
        // pattern found by one would be missed by the other.
        if (E().CharCodePage() != 0) return VB(E().SearchText(CharText(pat), caseSens != 0, bForward != 0));
        return VB(E().SearchStr(ole::WideToAnsi(pat), caseSens != 0, bForward != 0));
    });
}

STDMETHODIMP TVeldanX::NextCell() {
    return Guard([&] { E().NextCell(); });
}

STDMETHODIMP TVeldanX::PrevCell() {
    return Guard([&] { E().PrevCell(); });
}

STDMETHODIMP TVeldanX::ScrollLineNext() {
    return Guard([&] { E().ScrollLineNext(); });
}

STDMETHODIMP TVeldanX::ScrollLinePrev() {
    return Guard([&] { E().ScrollLinePrev(); });
}

STDMETHODIMP TVeldanX::GetFileName(BSTR* Value) {
    return Result(Value, [&] { return NameToBstr(E().GetFileName()); });
}

STDMETHODIMP TVeldanX::PrintFile() {
    return Guard([&] {
        // PrintFile gives no result to check afterwards, so the question whether an operation may
        // start is put to the control beforehand.
        CheckBusy(E().OperationAllowed(), E(), L"PrintFile");
        E().PrintFile();
    });
}

STDMETHODIMP TVeldanX::ToggleBytesPerLine(unsigned char* Value) {
    return Result(Value, [&] { return E().ToggleBytesPerLine(); });
}

STDMETHODIMP TVeldanX::GetCurrentAdr(LONG* Value) {
    return Result(Value, [&] { return Offset32(E().GetCurrentAdr(), L"GetCurrentAdr"); });
}

STDMETHODIMP TVeldanX::IntToBin(LONG d, BSTR* Value) {
    // A static function of TVeldan, as is BinToInt: the conversion depends on the argument alone
    // and not on the document.
    return Result(Value, [&] { return NewBstr(TVeldan::IntToBin(d)); });
}

STDMETHODIMP TVeldanX::BinToInt(BSTR s, LONG* Value) {
    return Result(Value, [&] { return TVeldan::BinToInt(ole::WideToAnsi(s)); });
}

STDMETHODIMP TVeldanX::SetSelection(VARIANT_BOOL bSel, LONG selStart, LONG selEnd) {
    // Any nonzero VARIANT_BOOL counts as true, here and in the setters below. Comparing with
    // VARIANT_TRUE, which is -1, would take a caller's 1 for false.
    return Guard([&] { E().SetSelection(bSel != 0, selStart, selEnd); });
}

STDMETHODIMP TVeldanX::ClearSelection() {
    return Guard([&] { E().ClearSelection(); });
}

STDMETHODIMP TVeldanX::DrawGrid() {
    return Guard([&] { E().DrawGrid(); });
}

STDMETHODIMP TVeldanX::get_BevelInner(TxBevelCut* Value) {
    return Result(Value, [&] { return TxBevelCut(E().BevelInner()); });
}

STDMETHODIMP TVeldanX::put_BevelInner(TxBevelCut Value) {
    // The enumeration arrives as 32 bits and only its low byte goes on: 257 becomes 1, and -1
    // becomes 255.
    return Put(DISPID_VX_BevelInner, [&] { E().SetBevelInner(EnumLow8(int32_t(Value))); });
}

STDMETHODIMP TVeldanX::get_BevelOuter(TxBevelCut* Value) {
    return Result(Value, [&] { return TxBevelCut(E().BevelOuter()); });
}

STDMETHODIMP TVeldanX::put_BevelOuter(TxBevelCut Value) {
    return Put(DISPID_VX_BevelOuter, [&] { E().SetBevelOuter(EnumLow8(int32_t(Value))); });
}

STDMETHODIMP TVeldanX::get_BevelKind(TxBevelKind* Value) {
    return Result(Value, [&] { return TxBevelKind(E().BevelKind()); });
}

STDMETHODIMP TVeldanX::put_BevelKind(TxBevelKind Value) {
    return Put(DISPID_VX_BevelKind, [&] { E().SetBevelKind(EnumLow8(int32_t(Value))); });
}

STDMETHODIMP TVeldanX::get_Ctl3D(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().Ctl3D()); });
}

STDMETHODIMP TVeldanX::put_Ctl3D(VARIANT_BOOL Value) {
    return Put(DISPID_VX_Ctl3D, [&] { E().SetCtl3D(Value != 0); });
}

STDMETHODIMP TVeldanX::get_MaxUndo(LONG* Value) {
    return Result(Value, [&] { return E().MaxUndo(); });
}

STDMETHODIMP TVeldanX::put_MaxUndo(LONG Value) {
    // Unlike most of the setters around it, this one can be turned down by the control, so its
    // result goes through CheckBusy.
    return Put(DISPID_VX_MaxUndo, [&] { CheckBusy(E().SetMaxUndo(Value), E(), L"MaxUndo"); });
}

STDMETHODIMP TVeldanX::get_WantTab(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().WantTab()); });
}

STDMETHODIMP TVeldanX::put_WantTab(VARIANT_BOOL Value) {
    return Put(DISPID_VX_WantTab, [&] { E().SetWantTab(Value != 0); });
}

STDMETHODIMP TVeldanX::get_HighLightColor(OLE_COLOR* Value) {
    return Result(Value, [&] { return OLE_COLOR(E().HighLightColor()); });
}

STDMETHODIMP TVeldanX::put_HighLightColor(OLE_COLOR Value) {
    // The colour is cast and not translated. An OLE_COLOR with its high bit set names a system
    // colour, and it passes through this layer in that form instead of being fixed to today's RGB
    // value.
    return Put(DISPID_VX_HighLightColor, [&] { E().SetHighLightColor(TColor(Value)); });
}

STDMETHODIMP TVeldanX::get_HighLightTextColor(OLE_COLOR* Value) {
    return Result(Value, [&] { return OLE_COLOR(E().HighLightTextColor()); });
}

STDMETHODIMP TVeldanX::put_HighLightTextColor(OLE_COLOR Value) {
    return Put(DISPID_VX_HighLightTextColor, [&] { E().SetHighLightTextColor(TColor(Value)); });
}

STDMETHODIMP TVeldanX::get_Border(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().Border()); });
}

STDMETHODIMP TVeldanX::put_Border(VARIANT_BOOL Value) {
    return Put(DISPID_VX_Border, [&] { E().SetBorder(Value != 0); });
}

STDMETHODIMP TVeldanX::get_ClientEdge(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().ClientEdge()); });
}

STDMETHODIMP TVeldanX::put_ClientEdge(VARIANT_BOOL Value) {
    return Put(DISPID_VX_ClientEdge, [&] { E().SetClientEdge(Value != 0); });
}

STDMETHODIMP TVeldanX::get_BGColor(OLE_COLOR* Value) {
    return Result(Value, [&] { return OLE_COLOR(E().BGColor()); });
}

STDMETHODIMP TVeldanX::put_BGColor(OLE_COLOR Value) {
    return Put(DISPID_VX_BGColor, [&] { E().SetBGColor(TColor(Value)); });
}

STDMETHODIMP TVeldanX::get_VertScrollBar(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().VertScrollBar()); });
}

STDMETHODIMP TVeldanX::put_VertScrollBar(VARIANT_BOOL Value) {
    return Put(DISPID_VX_VertScrollBar, [&] { E().SetVertScrollBar(Value != 0); });
}

STDMETHODIMP TVeldanX::get_HorzScrollBar(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().HorzScrollBar()); });
}

STDMETHODIMP TVeldanX::put_HorzScrollBar(VARIANT_BOOL Value) {
    return Put(DISPID_VX_HorzScrollBar, [&] { E().SetHorzScrollBar(Value != 0); });
}

STDMETHODIMP TVeldanX::get_MenuUndoRedo(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().MenuUndoRedo()); });
}

STDMETHODIMP TVeldanX::put_MenuUndoRedo(VARIANT_BOOL Value) {
    return Put(DISPID_VX_MenuUndoRedo, [&] { E().SetMenuUndoRedo(Value != 0); });
}

STDMETHODIMP TVeldanX::get_MenuCutCopyPaste(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().MenuCutCopyPaste()); });
}

STDMETHODIMP TVeldanX::put_MenuCutCopyPaste(VARIANT_BOOL Value) {
    return Put(DISPID_VX_MenuCutCopyPaste, [&] { E().SetMenuCutCopyPaste(Value != 0); });
}

STDMETHODIMP TVeldanX::get_MenuDelete(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().MenuDelete()); });
}

STDMETHODIMP TVeldanX::put_MenuDelete(VARIANT_BOOL Value) {
    return Put(DISPID_VX_MenuDelete, [&] { E().SetMenuDelete(Value != 0); });
}

STDMETHODIMP TVeldanX::get_MenuBytesPerLine(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().MenuBytesPerLine()); });
}

STDMETHODIMP TVeldanX::put_MenuBytesPerLine(VARIANT_BOOL Value) {
    return Put(DISPID_VX_MenuBytesPerLine, [&] { E().SetMenuBytesPerLine(Value != 0); });
}

STDMETHODIMP TVeldanX::get_MenuNew(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().MenuNew()); });
}

STDMETHODIMP TVeldanX::put_MenuNew(VARIANT_BOOL Value) {
    return Put(DISPID_VX_MenuNew, [&] { E().SetMenuNew(Value != 0); });
}

STDMETHODIMP TVeldanX::get_MenuOpen(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().MenuOpen()); });
}

STDMETHODIMP TVeldanX::put_MenuOpen(VARIANT_BOOL Value) {
    return Put(DISPID_VX_MenuOpen, [&] { E().SetMenuOpen(Value != 0); });
}

STDMETHODIMP TVeldanX::get_MenuSave(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().MenuSave()); });
}

STDMETHODIMP TVeldanX::put_MenuSave(VARIANT_BOOL Value) {
    return Put(DISPID_VX_MenuSave, [&] { E().SetMenuSave(Value != 0); });
}

STDMETHODIMP TVeldanX::get_MenuSaveAs(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().MenuSaveAs()); });
}

STDMETHODIMP TVeldanX::put_MenuSaveAs(VARIANT_BOOL Value) {
    return Put(DISPID_VX_MenuSaveAs, [&] { E().SetMenuSaveAs(Value != 0); });
}

STDMETHODIMP TVeldanX::get_MenuPrint(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().MenuPrint()); });
}

STDMETHODIMP TVeldanX::put_MenuPrint(VARIANT_BOOL Value) {
    return Put(DISPID_VX_MenuPrint, [&] { E().SetMenuPrint(Value != 0); });
}

STDMETHODIMP TVeldanX::get_MenuClose(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().MenuClose()); });
}

STDMETHODIMP TVeldanX::put_MenuClose(VARIANT_BOOL Value) {
    return Put(DISPID_VX_MenuClose, [&] { E().SetMenuClose(Value != 0); });
}

STDMETHODIMP TVeldanX::get_HexColor(OLE_COLOR* Value) {
    return Result(Value, [&] { return OLE_COLOR(E().HexColor()); });
}

STDMETHODIMP TVeldanX::put_HexColor(OLE_COLOR Value) {
    return Put(DISPID_VX_HexColor, [&] { E().SetHexColor(TColor(Value)); });
}

STDMETHODIMP TVeldanX::get_OffsetColor(OLE_COLOR* Value) {
    return Result(Value, [&] { return OLE_COLOR(E().OffsetColor()); });
}

STDMETHODIMP TVeldanX::put_OffsetColor(OLE_COLOR Value) {
    return Put(DISPID_VX_OffsetColor, [&] { E().SetOffsetColor(TColor(Value)); });
}

STDMETHODIMP TVeldanX::get_TextColor(OLE_COLOR* Value) {
    return Result(Value, [&] { return OLE_COLOR(E().TextColor()); });
}

STDMETHODIMP TVeldanX::put_TextColor(OLE_COLOR Value) {
    return Put(DISPID_VX_TextColor, [&] { E().SetTextColor(TColor(Value)); });
}

STDMETHODIMP TVeldanX::get_ReadOnly(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().ReadOnly()); });
}

STDMETHODIMP TVeldanX::put_ReadOnly(VARIANT_BOOL Value) {
    return Put(DISPID_VX_ReadOnly, [&] { E().SetReadOnly(Value != 0); });
}

STDMETHODIMP TVeldanX::get_OffsetMode(TxOffsetMode* Value) {
    return Result(Value, [&] { return TxOffsetMode(E().OffsetMode()); });
}

STDMETHODIMP TVeldanX::put_OffsetMode(TxOffsetMode Value) {
    // Reading the property back may give another value than the one written, because the control
    // maps modes it does not know.
    return Put(DISPID_VX_OffsetMode, [&] { E().SetOffsetMode(EnumLow8(int32_t(Value))); });
}

STDMETHODIMP TVeldanX::get_HexMode(TxHexMode* Value) {
    return Result(Value, [&] { return TxHexMode(E().HexMode()); });
}

STDMETHODIMP TVeldanX::put_HexMode(TxHexMode Value) {
    return Put(DISPID_VX_HexMode, [&] { E().SetHexMode(EnumLow8(int32_t(Value))); });
}

STDMETHODIMP TVeldanX::get_TextAllChars(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().TextAllChars()); });
}

STDMETHODIMP TVeldanX::put_TextAllChars(VARIANT_BOOL Value) {
    return Put(DISPID_VX_TextAllChars, [&] { E().SetTextAllChars(Value != 0); });
}

STDMETHODIMP TVeldanX::get_HexPos(SHORT* Value) {
    // The control's field is signed and 8 bits wide, so widening it to a SHORT keeps the sign: -1
    // stays -1.
    return Result(Value, [&] { return SHORT(E().HexPos()); });
}

STDMETHODIMP TVeldanX::put_HexPos(SHORT Value) {
    // Values outside -128 to 127 wrap instead of being refused: 200 is 0xC8 and reaches the
    // control as -56, and 261 is 0x105 and arrives as 5. TextPos and HexGap behave alike.
    return Put(DISPID_VX_HexPos, [&] { E().SetHexPos(Low8(Value)); });
}

STDMETHODIMP TVeldanX::get_TextPos(SHORT* Value) {
    return Result(Value, [&] { return SHORT(E().TextPos()); });
}

STDMETHODIMP TVeldanX::put_TextPos(SHORT Value) {
    return Put(DISPID_VX_TextPos, [&] { E().SetTextPos(Low8(Value)); });
}

STDMETHODIMP TVeldanX::get_HexGroup(unsigned char* Value) {
    return Result(Value, [&] { return E().HexGroup(); });
}

STDMETHODIMP TVeldanX::put_HexGroup(unsigned char Value) {
    // An unsigned char already matches the control's field, so no cut to 8 bits is needed here,
    // nor in BytesPerLine.
    return Put(DISPID_VX_HexGroup, [&] { E().SetHexGroup(Value); });
}

STDMETHODIMP TVeldanX::get_HexGap(SHORT* Value) {
    return Result(Value, [&] { return SHORT(E().HexGap()); });
}

STDMETHODIMP TVeldanX::put_HexGap(SHORT Value) {
    return Put(DISPID_VX_HexGap, [&] { E().SetHexGap(Low8(Value)); });
}

STDMETHODIMP TVeldanX::get_OffsetVisible(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().OffsetVisible()); });
}

STDMETHODIMP TVeldanX::put_OffsetVisible(VARIANT_BOOL Value) {
    return Put(DISPID_VX_OffsetVisible, [&] { E().SetOffsetVisible(Value != 0); });
}

STDMETHODIMP TVeldanX::get_HexVisible(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().HexVisible()); });
}

STDMETHODIMP TVeldanX::put_HexVisible(VARIANT_BOOL Value) {
    return Put(DISPID_VX_HexVisible, [&] { E().SetHexVisible(Value != 0); });
}

STDMETHODIMP TVeldanX::get_TextVisible(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().TextVisible()); });
}

STDMETHODIMP TVeldanX::put_TextVisible(VARIANT_BOOL Value) {
    return Put(DISPID_VX_TextVisible, [&] { E().SetTextVisible(Value != 0); });
}

STDMETHODIMP TVeldanX::get_BytesPerLine(unsigned char* Value) {
    return Result(Value, [&] { return E().BytesPerLine(); });
}

STDMETHODIMP TVeldanX::put_BytesPerLine(unsigned char Value) {
    return Put(DISPID_VX_BytesPerLine, [&] { E().SetBytesPerLine(Value); });
}

STDMETHODIMP TVeldanX::get_DoubleBuffered(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().DoubleBuffered()); });
}

STDMETHODIMP TVeldanX::put_DoubleBuffered(VARIANT_BOOL Value) {
    return Put(DISPID_VX_DoubleBuffered, [&] { E().SetDoubleBuffered(Value != 0); });
}

STDMETHODIMP TVeldanX::DrawTextBiDiModeFlagsReadingOnly(LONG* Value) {
    // The control always reads left to right.
    return Result(Value, [&] { return LONG(0); });
}

STDMETHODIMP TVeldanX::get_Enabled(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().Enabled()); });
}

STDMETHODIMP TVeldanX::put_Enabled(VARIANT_BOOL Value) {
    return Put(DISPID_VX_Enabled, [&] { E().SetEnabled(Value != 0); });
}

STDMETHODIMP TVeldanX::InitiateAction() {
    // The control has no action link: nothing to refresh.
    return Guard([&] {});
}

STDMETHODIMP TVeldanX::IsRightToLeft(VARIANT_BOOL* Value) {
    // A fixed answer, like those of the two members below and the flags of
    // DrawTextBiDiModeFlagsReadingOnly. The four describe the same fact and must change together.
    return Result(Value, [&] { return VARIANT_FALSE; });
}

STDMETHODIMP TVeldanX::UseRightToLeftReading(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VARIANT_FALSE; });
}

STDMETHODIMP TVeldanX::UseRightToLeftScrollBar(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VARIANT_FALSE; });
}

STDMETHODIMP TVeldanX::get_Visible(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().Visible()); });
}

STDMETHODIMP TVeldanX::put_Visible(VARIANT_BOOL Value) {
    return Put(DISPID_VX_Visible, [&] { E().SetVisible(Value != 0); });
}

STDMETHODIMP TVeldanX::get_Cursor(SHORT* Value) {
    return Result(Value, [&] { return SHORT(E().Cursor()); });
}

STDMETHODIMP TVeldanX::put_Cursor(SHORT Value) {
    // A SHORT has 16 bits as well, so the cast loses nothing and negative cursor numbers arrive
    // unchanged.
    return Put(DISPID_VX_Cursor, [&] { E().SetCursor(int16_t(Value)); });
}

}  // namespace veldan
