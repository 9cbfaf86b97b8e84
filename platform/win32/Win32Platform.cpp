// TWin32Platform: window classes, timer, menu, message box, dialogs, info window, colours.
#include "Win32Platform.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "Internal.h"
#include "Window.h"

namespace veldan::win32 {

namespace {

const char kParkingClass[] = "VeldanX.Parking";
const char kUtilityClass[] = "VeldanX.Utility";
const char kInfoClass[] = "VeldanX.Info";

// Counts the living TImpl objects: the constructor adds one, the destructor takes one away, and
// the one that reaches zero unregisters the window classes.
int& PlatformCount() {
    static int n = 0;
    return n;
}

bool& BusyFlag() {
    static bool busy = false;
    return busy;
}

// Class names registered by us, per module, so the last platform can take them away again
// (a DLL's classes outlive it otherwise).
std::map<std::pair<HINSTANCE, std::string>, ATOM>& Registered() {
    static std::map<std::pair<HINSTANCE, std::string>, ATOM> classes;
    return classes;
}

// A Unicode class's windows hear characters as UTF-16; the others in the ANSI code page.
ATOM RegisterOnce(HINSTANCE inst, const std::string& name, WNDPROC proc, UINT style, HBRUSH background,
                  HCURSOR cursor, bool unicode = false) {
    auto key = std::make_pair(inst, name);
    auto it = Registered().find(key);
    // Only module and name are compared. A later call with another style, procedure or cursor gets
    // the class as first registered, so whatever has to differ must be part of the name.
    if (it != Registered().end()) return it->second;
    const std::wstring wideName(name.begin(), name.end());  // class names are ASCII
    // Generic over the ANSI and the wide structure, whose fields have the same names; the
    // structure, the name type and the register function must be of the same kind.
    const auto registerClass = [&](auto wc, auto className, auto fn) {
        wc.cbSize = sizeof wc;
        wc.style = style;
        wc.lpfnWndProc = proc;
        wc.hInstance = inst;
        wc.hCursor = cursor;
        wc.hbrBackground = background;
        wc.lpszClassName = className;
        return fn(&wc);
    };
    ATOM atom = unicode ? registerClass(WNDCLASSEXW{}, wideName.c_str(), RegisterClassExW)
                        : registerClass(WNDCLASSEXA{}, name.c_str(), RegisterClassExA);
    if (!atom) {
        // Registered already by another copy of this code in the process (same module).
        WNDCLASSEXA existing{};
        existing.cbSize = sizeof existing;
        atom = ATOM(GetClassInfoExA(inst, name.c_str(), &existing));
        // Nothing is remembered on failure, so the next call tries to register again.
        if (!atom) return 0;
    }
    Registered()[key] = atom;
    return atom;
}

// The system refuses to unregister a class that still has windows, so they must be destroyed
// before this runs.
void UnregisterAll() {
    for (auto& [key, atom] : Registered()) UnregisterClassA(key.second.c_str(), key.first);
    Registered().clear();
}

// Null stays null, and a window for which the system reports no root stands for itself.
HWND RootOf(HWND w) {
    if (!w) return nullptr;
    HWND r = GetAncestor(w, GA_ROOT);
    return r ? r : w;
}

LRESULT CALLBACK ParkingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

// Looks the module up by the address of this very function, so code in a DLL gets the DLL and not
// the program that loaded it. The reference count is left alone, so there is nothing to free
// afterwards.
HINSTANCE ThisModule() {
    HMODULE m = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &m);
    return m ? HINSTANCE(m) : GetModuleHandleA(nullptr);
}

// The style is part of the name, which gives each style a class of its own despite RegisterOnce's
// lookup by name: style 0xB becomes "VeldanX.Hex.B". There is no background brush, so the system's
// default erasing paints nothing.
ATOM ControlClass(HINSTANCE instance, UINT classStyle) {
    char name[48];
    std::snprintf(name, sizeof name, "VeldanX.Hex.%X", classStyle);
    return RegisterOnce(instance, name, &TWindowImpl::Thunk, classStyle, nullptr, LoadCursorA(nullptr, IDC_ARROW),
                        true);
}

bool ProcessBusy() { return BusyFlag(); }

// ---------------------------------------------------------------------------------------
// The timer: a window timer on the utility window, so its ticks arrive through the
// thread's message loop, on the user-interface thread.

class TTimerImpl : public ITimer {
public:
    // A timer starts enabled. Its id comes from a counter that begins at 1, and it is entered in
    // the map before it is armed, so a tick finds it there.
    TTimerImpl(TWin32Platform::TImpl& core, unsigned interval, std::function<void()> onTick)
        : FCore(core), FId(core.NextTimerId++), FInterval(interval), FOnTick(std::move(onTick)) {
        FCore.AddTimer(FId, this);
        Arm();
    }
    ~TTimerImpl() override {
        // Tests the UtilityWnd field instead of calling Utility(), which would create a window
        // just to stop a timer on it. The core must still exist here, so timers have to go before
        // their platform.
        if (FEnabled && FCore.UtilityWnd) KillTimer(FCore.UtilityWnd, FId);
        FCore.RemoveTimer(FId);
    }
    void SetEnabled(bool enabled) override {
        // Enabling a timer that already runs does not restart its current interval.
        if (enabled == FEnabled) return;
        FEnabled = enabled;
        if (enabled)
            Arm();
        else if (FCore.UtilityWnd)
            KillTimer(FCore.UtilityWnd, FId);
    }
    bool Enabled() const override { return FEnabled; }
    unsigned Interval() const override { return FInterval; }
    void Fire() {
        // KillTimer leaves a WM_TIMER already in the queue, so a tick can still arrive after
        // disabling; the flag stops it here.
        if (FEnabled && FOnTick) FOnTick();
    }

private:
    void Arm() {
        // An interval of 0 is raised to 1. Without a utility window nothing is armed, though the
        // timer still reports itself enabled.
        if (HWND w = FCore.Utility()) SetTimer(w, FId, std::max(FInterval, 1u), nullptr);
    }
    TWin32Platform::TImpl& FCore;
    UINT_PTR FId;
    unsigned FInterval;
    std::function<void()> FOnTick;
    bool FEnabled = true;
};

// ---------------------------------------------------------------------------------------
// The platform's state.

TWin32Platform::TImpl::TImpl(TWin32Platform& owner, HWND parent, HINSTANCE instance)
    : Owner(owner), Parent(parent), Instance(instance ? instance : ThisModule()), Clip(*this),
      Printer(*this) {
    ++PlatformCount();
}

// The windows go first, while their procedures can still reach this object: WM_NCDESTROY clears
// the matching handle field. Classes can be unregistered only after that. GivenParking is left
// alone because it belongs to the host.
TWin32Platform::TImpl::~TImpl() {
    if (InfoWnd) DestroyWindow(InfoWnd);
    if (UtilityWnd) DestroyWindow(UtilityWnd);
    if (ParkingWnd) DestroyWindow(ParkingWnd);
    if (--PlatformCount() == 0) UnregisterAll();
}

HWND TWin32Platform::TImpl::Parking() {
    // A parking window given by the host is final: once it is dead the answer is null, not a
    // window of our own.
    if (GivenParking) return IsWindow(GivenParking) ? GivenParking : nullptr;
    if (ParkingWnd && IsWindow(ParkingWnd)) return ParkingWnd;
    ATOM a = RegisterOnce(Instance, kParkingClass, &ParkingProc, 0, nullptr, nullptr);
    if (!a) return nullptr;
    // Never given WS_VISIBLE and zero in size; the tool window style keeps it off the taskbar.
    ParkingWnd = CreateWindowExA(WS_EX_TOOLWINDOW, MAKEINTATOM(a), "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 Instance, nullptr);
    return ParkingWnd;
}

HWND TWin32Platform::TImpl::Utility() {
    if (UtilityWnd && IsWindow(UtilityWnd)) return UtilityWnd;
    ATOM a = RegisterOnce(Instance, kUtilityClass, &UtilityProc, 0, nullptr, nullptr);
    if (!a) return nullptr;
    // Passing this lets UtilityProc find the core from WM_NCCREATE on. The window is made on first
    // use, and made again if it was destroyed.
    UtilityWnd = CreateWindowExA(0, MAKEINTATOM(a), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Instance, this);
    return UtilityWnd;
}

HWND TWin32Platform::TImpl::DialogOwner() const {
    HWND pick = nullptr;
    for (TWindowImpl* w : Windows)
        if (w->Handle() && w->Focused()) pick = w->Handle();
    if (!pick)
        for (TWindowImpl* w : Windows)
            if (w->Handle()) {
                pick = w->Handle();
                break;
            }
    if (!pick) pick = Parent;
    HWND root = RootOf(pick);
    // A box owned by our hidden parking window would have no visible window to block or sit above,
    // so the thread's active window is taken instead. That can be null, and callers must cope.
    if (!root || root == ParkingWnd) root = GetActiveWindow();
    return root;
}

// Unlike DialogOwner this returns the control itself, not its top-level window. The parking window
// is the last resort, since TrackPopupMenu needs some owner.
HWND TWin32Platform::TImpl::MenuOwner() {
    for (TWindowImpl* w : Windows)
        if (w->Handle() && w->Focused()) return w->Handle();
    for (TWindowImpl* w : Windows)
        if (w->Handle()) return w->Handle();
    if (Parent && IsWindow(Parent)) return Parent;
    return Parking();
}

void TWin32Platform::TImpl::RemoveWindow(TWindowImpl* w) {
    Windows.erase(std::remove(Windows.begin(), Windows.end(), w), Windows.end());
}

void TWin32Platform::TImpl::Tick(UINT_PTR id) {
    auto it = Timers.find(id);
    if (it == Timers.end()) return;
    // The pointer is taken out of the map before the callback runs, because the callback may add
    // or remove timers. An exception from it ends in a beep and does not pass through the window
    // procedure.
    TTimerImpl* t = it->second;
    Guarded([&] { t->Fire(); }, [] { MessageBeep(MB_OK); });
}

LRESULT CALLBACK TWin32Platform::TImpl::UtilityProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    // Null for a message that comes before WM_NCCREATE or after WM_NCDESTROY, hence the checks on
    // core below.
    auto* core = reinterpret_cast<TImpl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_TIMER:
            if (core) core->Tick(UINT_PTR(wp));
            return 0;
        case WM_NCDESTROY:
            // Clearing the field lets Utility() make a new window when this one is destroyed from
            // outside.
            if (core && core->UtilityWnd == hwnd) core->UtilityWnd = nullptr;
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            break;
        default: break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

namespace {

constexpr UINT_PTR kInfoButtonSubclass = 1;

// Where the information window's text and OK button go, at the window's resolution in the
// font it draws with.
struct TInfoLayout {
    RECT text{}, button{};
    int height = 0;  // the client height that shows both whole
};

TInfoLayout InfoLayout(HWND hwnd, const std::string& text) {
    TInfoLayout l;
    RECT client{};
    GetClientRect(hwnd, &client);
    HDC dc = GetDC(hwnd);
    if (!dc) return l;
    const int dpi = std::max(GetDeviceCaps(dc, LOGPIXELSY), 96);
    const int margin = MulDiv(8, dpi, 96);
    RECT line{0, 0, 0, 0}, ok{0, 0, 0, 0}, body{0, 0, std::max<LONG>(client.right - 2 * margin, 1), 0};
    {
        TSelection font(dc, GetStockObject(DEFAULT_GUI_FONT));
        DrawTextA(dc, "X", 1, &line, DT_CALCRECT | DT_SINGLELINE);
        DrawTextA(dc, "OK", 2, &ok, DT_CALCRECT | DT_SINGLELINE);
        DrawTextA(dc, text.c_str(), int(text.size()), &body, DT_CALCRECT | DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    }
    ReleaseDC(hwnd, dc);
    const int buttonHeight = line.bottom + MulDiv(10, dpi, 96);
    const int buttonWidth = std::max<int>(MulDiv(75, dpi, 96), ok.right + 2 * margin);
    l.height = margin + body.bottom + margin + buttonHeight + margin;
    const int bottom = std::max<int>(client.bottom, l.height);
    l.button = {(client.right - buttonWidth) / 2, bottom - margin - buttonHeight, 0, bottom - margin};
    l.button.right = l.button.left + buttonWidth;
    l.text = {margin, margin, client.right - margin, l.button.top - margin};
    return l;
}

// The window is no dialog, so no dialog manager turns Enter and Esc into its OK: its button,
// which holds the focus, does.
LRESULT CALLBACK InfoButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    switch (msg) {
        case WM_GETDLGCODE:
            // A host that runs its messages through IsDialogMessage hands the two keys on.
            if (lp && (reinterpret_cast<MSG*>(lp)->wParam == VK_RETURN || reinterpret_cast<MSG*>(lp)->wParam == VK_ESCAPE))
                return DefSubclassProc(h, msg, wp, lp) | DLGC_WANTMESSAGE;
            break;
        case WM_KEYDOWN:
            if (wp == VK_RETURN || wp == VK_ESCAPE) {
                SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(wp == VK_RETURN ? IDOK : IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(h));
                return 0;
            }
            break;
        case WM_NCDESTROY: RemoveWindowSubclass(h, InfoButtonProc, kInfoButtonSubclass); break;
        default: break;
    }
    return DefSubclassProc(h, msg, wp, lp);
}

}  // namespace

LRESULT CALLBACK TWin32Platform::TImpl::InfoProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* core = reinterpret_cast<TImpl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_CREATE: {
            HWND ok = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0,
                                      0, hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDOK)),
                                      reinterpret_cast<CREATESTRUCTA*>(lp)->hInstance, nullptr);
            if (ok) {
                SendMessageA(ok, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
                SetWindowSubclass(ok, InfoButtonProc, kInfoButtonSubclass, 0);
            }
            return 0;
        }
        case WM_SIZE:
            if (core) {
                const RECT b = InfoLayout(hwnd, core->InfoText).button;
                if (HWND ok = GetDlgItem(hwnd, IDOK)) MoveWindow(ok, b.left, b.top, b.right - b.left, b.bottom - b.top, TRUE);
            }
            return 0;
        case WM_SETFOCUS:
            if (HWND ok = GetDlgItem(hwnd, IDOK)) SetFocus(ok);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) ShowWindow(hwnd, SW_HIDE);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (dc && core) {
                RECT r = InfoLayout(hwnd, core->InfoText).text;
                TSelection font(dc, GetStockObject(DEFAULT_GUI_FONT));
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
                DrawTextA(dc, core->InfoText.c_str(), int(core->InfoText.size()), &r,
                          DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_CLOSE:
            // Closing only hides it: the control owns the window for its whole life.
            ShowWindow(hwnd, SW_HIDE);
            return 0;
        case WM_NCDESTROY:
            if (core && core->InfoWnd == hwnd) core->InfoWnd = nullptr;
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            break;
        default: break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// ---------------------------------------------------------------------------------------
// TWin32Platform.

TWin32Platform::TWin32Platform(HWND parent, HINSTANCE instance)
    : FImpl(std::make_unique<TImpl>(*this, parent, instance)) {}

// Defined here because destroying FImpl needs the complete TImpl.
TWin32Platform::~TWin32Platform() = default;

void TWin32Platform::SetParentWindow(HWND parent) { FImpl->Parent = parent; }
HWND TWin32Platform::ParentWindow() const { return FImpl->Parent; }
void TWin32Platform::SetParkingWindow(HWND parking) { FImpl->GivenParking = parking; }
HINSTANCE TWin32Platform::Instance() const { return FImpl->Instance; }

std::unique_ptr<IWindow> TWin32Platform::NewWindow(IWindowHandler& handler) {
    return std::make_unique<TWindowImpl>(*FImpl, handler);
}

// The timer keeps a reference to the platform's state and must be destroyed before the platform.
std::unique_ptr<ITimer> TWin32Platform::NewTimer(unsigned intervalMs, std::function<void()> onTick) {
    return std::make_unique<TTimerImpl>(*FImpl, intervalMs, std::move(onTick));
}

IClipboard& TWin32Platform::Clipboard() { return FImpl->Clip; }
IFileSystem& TWin32Platform::Files() { return FImpl->Files; }
IPrinter& TWin32Platform::Printer() { return FImpl->Printer; }

namespace {
struct TMenu {
    HMENU Handle = CreatePopupMenu();
    ~TMenu() {
        if (Handle) DestroyMenu(Handle);
    }
};
}  // namespace

// Returns an index into items, or -1 when nothing was chosen. Command ids are the index plus 1,
// because 0 means the menu was dismissed. With Cut, a hidden Copy, a separator and Paste, Paste
// gets id 4 and the result is 3, hidden entries and separators included in the count.
int TWin32Platform::TrackPopupMenu(const std::vector<TMenuItemView>& items, int x, int y) {
    TMenu menu;
    if (!menu.Handle) return -1;
    int shown = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const TMenuItemView& it = items[i];
        if (!it.Visible) continue;
        if (it.Caption == "-") {
            AppendMenuA(menu.Handle, MF_SEPARATOR, 0, nullptr);
        } else {
            UINT flags = MF_STRING | (it.Enabled ? MF_ENABLED : MF_GRAYED);
            AppendMenuA(menu.Handle, flags, UINT_PTR(i + 1), it.Caption.c_str());
            ++shown;
        }
    }
    // A menu of separators alone is not opened.
    if (shown == 0) return -1;
    HWND owner = FImpl->MenuOwner();
    // TPM_RETURNCMD makes the id the return value, with no WM_COMMAND sent. The call runs its own
    // message loop until the menu closes, so other handlers can run meanwhile.
    UINT cmd = UINT(::TrackPopupMenu(menu.Handle,
                                     TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN,
                                     x, y, 0, owner, nullptr));
    if (cmd == 0 || cmd > items.size()) return -1;
    const TMenuItemView& chosen = items[cmd - 1];
    if (!chosen.Visible || !chosen.Enabled || chosen.Caption == "-") return -1;
    return int(cmd - 1);
}

namespace {
// Text to show: a box must open even for text that is not UTF-8, with the broken bytes replaced.
std::wstring ShownText(const std::string& s) {
    std::wstring w;
    // The strict conversion is tried first; the second, without the error flag, substitutes a
    // replacement character for the bytes it cannot decode.
    if (Utf8ToWide(s, w)) return w;
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    w.resize(size_t(n));
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}
}  // namespace

int TWin32Platform::MessageDlg(const std::string& text, const std::string& title, TMsgButtons buttons,
                               TMsgIcon icon) {
    HWND owner = FImpl->DialogOwner();
    UINT flags = buttons == TMsgButtons::YesNoCancel ? MB_YESNOCANCEL : MB_OK;
    if (icon == TMsgIcon::Warning) flags |= MB_ICONWARNING;
    // With no owner to disable, this flag makes the box block the thread's other top-level
    // windows.
    if (!owner) flags |= MB_TASKMODAL;
    int r = MessageBoxW(owner, ShownText(text).c_str(), ShownText(title).c_str(), flags);
    switch (r) {
        case IDOK: return mrOk;
        case IDYES: return mrYes;
        case IDNO: return mrNo;
        default: return mrCancel;  // closed, or the box could not be shown
    }
}

void TWin32Platform::Beep() { MessageBeep(MB_OK); }

int64_t TWin32Platform::Milliseconds() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return int64_t(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Whole seconds and the rest apart: the counter times 1000 would overflow after a few weeks.
    const int64_t c = int64_t(now.QuadPart);
    // The remainder is smaller than the frequency, so its product with 1000 stays small. At
    // 10,000,000 ticks a second, a count of 123,456,789 gives 12 * 1000 plus 3,456,789 * 1000 /
    // 10,000,000, that is 12,345.
    return c / frequency * 1000 + c % frequency * 1000 / frequency;
}

void TWin32Platform::SetBusyCursor(bool busy) {
    // The flag is a switch, not a counter: two calls with true are ended by one call with false.
    // The early return also keeps a second true from saving the wait cursor as the one to restore.
    if (busy == BusyFlag()) return;
    BusyFlag() = busy;
    if (busy) {
        FImpl->CursorBeforeBusy = ::SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    } else {
        HCURSOR back = FImpl->CursorBeforeBusy ? FImpl->CursorBeforeBusy : LoadCursorA(nullptr, IDC_ARROW);
        FImpl->CursorBeforeBusy = nullptr;
        ::SetCursor(back);
    }
}

namespace {
// name is both the initial name and the result; it is left unchanged when the dialog is cancelled
// or fails. The buffer starts zeroed and the initial name must be shorter than it, so a terminator
// always follows.
bool RunFileDialog(HWND owner, bool save, std::string& name) {
    std::vector<wchar_t> buffer(32768, L'\0');
    std::wstring initial;
    // An initial name the system cannot show as it is starts the dialog empty instead.
    if (name.find('\0') == std::string::npos && Utf8ToWide(name, initial) && initial.size() < buffer.size())
        std::copy(initial.begin(), initial.end(), buffer.begin());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = DWORD(buffer.size());
    ofn.nFilterIndex = 1;
    // No OFN_FILEMUSTEXIST and no OFN_OVERWRITEPROMPT: the control decides what a name means.
    ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    if (!ok) return false;
    // A chosen name that is not whole UTF-16 (a lone surrogate) cannot be handed on unchanged.
    std::string chosen;
    // The view ends at the first NUL, so the rest of the buffer is not converted.
    if (!WideToUtf8(std::wstring_view(buffer.data()), chosen)) return false;
    name = std::move(chosen);
    return true;
}
}  // namespace

bool TWin32Platform::OpenFileDialog(std::string& name) { return RunFileDialog(FImpl->DialogOwner(), false, name); }

bool TWin32Platform::SaveFileDialog(std::string& name) { return RunFileDialog(FImpl->DialogOwner(), true, name); }

bool TWin32Platform::PrintDialog(TPrintRange& range) {
    // A running job draws on the printer's current DC, so no other printer can be chosen until it
    // ends.
    if (FImpl->Printer.Printing()) return false;
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = FImpl->DialogOwner();
    // The dialog may free or replace these blocks, so ownership is given up for the call and
    // whatever handles come back are taken over afterwards, on cancel too.
    pd.hDevMode = FImpl->DevMode.Release();
    pd.hDevNames = FImpl->DevNames.Release();
    // All or Selection, nothing else: no page numbers, no print to file.
    pd.Flags = PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_RETURNDC | PD_USEDEVMODECOPIESANDCOLLATE |
               (range == TPrintRange::Selection ? PD_SELECTION : PD_ALLPAGES);
    pd.nCopies = 1;
    BOOL ok = PrintDlgA(&pd);
    // The printer chosen stays the choice for the next dialog.
    FImpl->DevMode = TGlobalBlock(pd.hDevMode);
    FImpl->DevNames = TGlobalBlock(pd.hDevNames);
    if (!ok) {
        if (pd.hDC) DeleteDC(pd.hDC);
        return false;
    }
    if (!pd.hDC) return false;
    range = (pd.Flags & PD_SELECTION) ? TPrintRange::Selection : TPrintRange::All;
    // The printer takes the DC over, so it is not deleted here.
    FImpl->Printer.Adopt(pd.hDC);
    return true;
}

void TWin32Platform::ShowInfoWindow(const std::string& caption, const std::string& text, int width, int height) {
    TImpl& c = *FImpl;
    c.InfoText = text;
    if (c.InfoWnd && IsWindowVisible(c.InfoWnd)) {
        SetWindowTextA(c.InfoWnd, caption.c_str());
        InvalidateRect(c.InfoWnd, nullptr, TRUE);
        SetWindowPos(c.InfoWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        SetForegroundWindow(c.InfoWnd);
        return;
    }
    HWND main = c.DialogOwner();
    if (!c.InfoWnd) {
        ATOM a = RegisterOnce(c.Instance, kInfoClass, &TImpl::InfoProc, 0, HBRUSH(COLOR_BTNFACE + 1),
                              LoadCursorA(nullptr, IDC_ARROW));
        if (!a) return;
        c.InfoWnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, MAKEINTATOM(a), caption.c_str(),
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, width, height, main, nullptr,
                                    c.Instance, &c);
        if (!c.InfoWnd) return;
    } else {
        SetWindowTextA(c.InfoWnd, caption.c_str());
    }
    // The size is for 96 dpi: scaled to the screen's, and taller where the text and the OK
    // button need it.
    if (HDC dc = GetDC(c.InfoWnd)) {
        const int dpi = std::max(GetDeviceCaps(dc, LOGPIXELSY), 96);
        ReleaseDC(c.InfoWnd, dc);
        width = MulDiv(width, dpi, 96);
        height = MulDiv(height, dpi, 96);
    }
    SetWindowPos(c.InfoWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(c.InfoWnd, &client);
    height += std::max<int>(InfoLayout(c.InfoWnd, text).height - client.bottom, 0);
    // Centred on the application's main window where there is one, otherwise on the screen.
    RECT ref{};
    if (main && IsWindowVisible(main))
        GetWindowRect(main, &ref);
    else
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &ref, 0);
    int x = ref.left + ((ref.right - ref.left) - width) / 2;
    int y = ref.top + ((ref.bottom - ref.top) - height) / 2;
    SetWindowPos(c.InfoWnd, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW);
    InvalidateRect(c.InfoWnd, nullptr, TRUE);
}

TColor TWin32Platform::SysColor(TSysColor which) {
    return TColor(GetSysColor(which == TSysColor::Highlight ? COLOR_HIGHLIGHT : COLOR_HIGHLIGHTTEXT));
}

TFont TWin32Platform::DefaultFont() {
    TFont f;
    LOGFONTA lf{};
    if (!GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf)) return f;
    // The length is bounded by the field's size in case the face name fills it without a
    // terminator.
    f.Name.assign(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    int dpi = 96;
    if (HDC dc = GetDC(nullptr)) {
        dpi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
    }
    int h = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    // Pixels to points, rounded: a height of -11 at 96 dpi gives 11 * 72 / 96 = 8.25, so 8. With a
    // height of 0 the size TFont starts with is kept.
    if (h > 0 && dpi > 0) f.Size = std::max(1, MulDiv(h, 72, dpi));
    f.Style = uint8_t((lf.lfWeight >= FW_BOLD ? fsBold : 0) | (lf.lfItalic ? fsItalic : 0) |
                      (lf.lfUnderline ? fsUnderline : 0) | (lf.lfStrikeOut ? fsStrikeOut : 0));
    f.Charset = lf.lfCharSet;
    // The high bit marks the rest as a system colour index instead of an RGB value, so the colour
    // follows the user's settings.
    f.Color = 0x80000000u | COLOR_WINDOWTEXT;  // the window-text system colour, as fonts default to
    return f;
}

}  // namespace veldan::win32
