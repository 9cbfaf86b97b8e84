// The control's window: class, message thunk, off-screen drawing, caret and scroll bars.
#include <algorithm>
#include <climits>
#include <cstdio>

#include "Internal.h"
#include "Window.h"

#include <uiautomationcore.h>

#include "UiaInterfaces.h"

#include <commctrl.h>

namespace veldan::win32 {

namespace {

// Signed client coordinates from a mouse message (negative while the mouse is captured).
int XOf(LPARAM lp) { return int(short(LOWORD(lp))); }
int YOf(LPARAM lp) { return int(short(HIWORD(lp))); }

// Not in every SDK's headers for the Windows versions we build for.
constexpr UINT kDpiChanged = 0x02E0;
constexpr UINT kDpiChangedAfterParent = 0x02E3;

template <class F>
F User32(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

// GetDpiForWindow where the system has it (Windows 10 1607 and later, Wine) and the window
// is DPI aware; 0 otherwise. An unaware window takes the device's resolution: Windows
// reports 96 there and stretches the window, Wine stretches nothing and reports the real one.
UINT WindowDpi(HWND wnd) {
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    using TGetContext = HANDLE(WINAPI*)(HWND);
    using TGetAwareness = int(WINAPI*)(HANDLE);
    static const auto get = User32<TGetDpiForWindow>("GetDpiForWindow");
    static const auto context = User32<TGetContext>("GetWindowDpiAwarenessContext");
    static const auto awareness = User32<TGetAwareness>("GetAwarenessFromDpiAwarenessContext");
    if (!get || !wnd) return 0;
    if (context && awareness && awareness(context(wnd)) == 0) return 0;
    return get(wnd);
}

int BarOf(TScrollBarKind bar) { return bar == TScrollBarKind::Vert ? SB_VERT : SB_HORZ; }

// The modifiers held with the key message being handled (the thread's key state).
TShiftState KeyShift(bool alt) {
    TShiftState s;
    s.Shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    s.Ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    s.Alt = alt || (GetKeyState(VK_MENU) & 0x8000) != 0;
    return s;
}

TShiftState MouseShift(WPARAM keys) {
    TShiftState s;
    s.Shift = (keys & MK_SHIFT) != 0;
    s.Ctrl = (keys & MK_CONTROL) != 0;
    s.Alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
    return s;
}

// The control's cursor ids (the component model's numbering) to system cursors.
LPCSTR SystemCursor(int16_t id) {
    switch (id) {
        case -3: return IDC_CROSS;
        case -4: return IDC_IBEAM;
        case -6: return IDC_SIZENESW;
        case -7: return IDC_SIZENS;
        case -8: return IDC_SIZENWSE;
        case -9: return IDC_SIZEWE;
        case -10: return IDC_UPARROW;
        case -11: return IDC_WAIT;
        case -18: return IDC_NO;
        case -19: return IDC_APPSTARTING;
        case -20: return IDC_HELP;
        case -21: return IDC_HAND;
        case -22: return IDC_SIZEALL;
        default: return IDC_ARROW;
    }
}

}  // namespace

TKey KeyOfVirtualKey(WPARAM vk) {
    switch (vk) {
        case VK_BACK: return TKey::Backspace;
        case VK_TAB: return TKey::Tab;
        case VK_RETURN: return TKey::Enter;
        case VK_ESCAPE: return TKey::Escape;
        case VK_SPACE: return TKey::Space;
        case VK_PRIOR: return TKey::PageUp;
        case VK_NEXT: return TKey::PageDown;
        case VK_END: return TKey::End;
        case VK_HOME: return TKey::Home;
        case VK_LEFT: return TKey::Left;
        case VK_UP: return TKey::Up;
        case VK_RIGHT: return TKey::Right;
        case VK_DOWN: return TKey::Down;
        case VK_INSERT: return TKey::Insert;
        case VK_DELETE: return TKey::Delete;
        default: break;
    }
    // The digit and letter keys are numbered by their characters.
    if (vk >= '0' && vk <= '9') return DigitKey(int(vk - '0'));
    if (vk >= 'A' && vk <= 'Z') return LetterKey(char(vk));
    return TKey::Other;
}

TWindowImpl::TWindowImpl(TWin32Platform::TImpl& core, IWindowHandler& handler)
    : FCore(core), FHandler(handler) {
    FCore.AddWindow(this);
}

TWindowImpl::~TWindowImpl() {
    // The control is being torn down around us: the notifications that destroying the
    // window sends (focus lost) must not reach it any more.
    FDetached = true;
    Destroy();
    FAccessible.reset();
    FAutomation.reset();
    FCanvas.Detach();
    FMeasure.Detach();
    FCore.RemoveWindow(this);
}

// ---------------------------------------------------------------------------------------
// Creation and the message thunk.

bool TWindowImpl::Create(const TWindowParams& params) {
    if (FHwnd) Destroy();
    FParams = params;
    HINSTANCE inst = FCore.Instance;
    ATOM atom = ControlClass(inst, UINT(params.ClassStyle));
    if (!atom) return false;
    HWND parent = (FParent && IsWindow(FParent)) ? FParent : FCore.Parent;
    if (!parent || !IsWindow(parent)) parent = FCore.Parking();
    if (!parent) return false;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | DWORD(params.Style);
    if (FVisible) style |= WS_VISIBLE;
    if (!FEnabled) style |= WS_DISABLED;
    HWND h = CreateWindowExW(DWORD(params.ExStyle), reinterpret_cast<LPCWSTR>(ULONG_PTR(atom)), L"", style, FBounds.left,
                             FBounds.top, FBounds.right - FBounds.left, FBounds.bottom - FBounds.top,
                             parent, nullptr, inst, this);
    return h != nullptr;
}

void TWindowImpl::Destroy() {
    if (!FHwnd) return;
    HWND h = FHwnd;
    if (GetCapture() == h) ::ReleaseCapture();
    DestroyWindow(h);
    FHwnd = nullptr;  // WM_NCDESTROY did this too, unless the window was not ours any more
    FCaretOwned = false;
}

bool TWindowImpl::PumpBusy() {
    const bool hadWindow = FHwnd != nullptr;
    bool stop = false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));  // for the host's own loop, once the work has stopped
            return true;
        }
        const bool own = FHwnd && msg.hwnd && (msg.hwnd == FHwnd || IsChild(FHwnd, msg.hwnd));
        if (own) {
            // The control's own input would edit the document under the work: Esc and a button
            // press stop the work, the rest is dropped.
            const UINT m = msg.message;
            if ((m == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN ||
                m == WM_MBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK ||
                m == WM_NCLBUTTONDOWN || m == WM_NCRBUTTONDOWN || m == WM_NCMBUTTONDOWN) {  // its scroll bars too
                stop = true;
                continue;
            }
            if ((m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
                m == WM_CONTEXTMENU)
                continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (hadWindow && !FHwnd) stop = true;  // destroyed by what ran: nothing left to show the work in
    }
    return stop;
}

LRESULT CALLBACK TWindowImpl::Thunk(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<TWindowImpl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self && msg == WM_NCCREATE) {
        self = static_cast<TWindowImpl*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->FHwnd = hwnd;
    }
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT result = 0;
    Guarded([&] { result = self->Proc(msg, wp, lp); }, [&] { self->Failed(); });
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        if (self->FHwnd == hwnd) self->FHwnd = nullptr;
    }
    return result;
}

void TWindowImpl::Failed() {
    // Out of memory (or another failure) inside a handler: the control beeps and keeps its
    // document; nothing unwinds through the system's message dispatch.
    if (!FDetached) FHandler.HandleFailure();
}

LRESULT TWindowImpl::Default(UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(FHwnd, msg, wp, lp);
}

LRESULT TWindowImpl::Proc(UINT msg, WPARAM wp, LPARAM lp) {
    if (FDetached) return Default(msg, wp, lp);
    switch (msg) {
        case WM_PAINT: return OnPaint();
        case WM_ERASEBKGND: return 1;  // the paint buffer is filled with the background
        case WM_PRINTCLIENT: return OnPrintClient(HDC(wp));
        case WM_SIZE: return OnSize();
        case WM_SETFOCUS: return OnSetFocus();
        case WM_KILLFOCUS: return OnKillFocus();
        case WM_KEYDOWN: return OnKeyDown(msg, wp, lp, false);
        case WM_SYSKEYDOWN: return OnKeyDown(msg, wp, lp, (lp & (1 << 29)) != 0);
        case WM_CHAR: return OnChar(wp);
        case WM_GETDLGCODE: return OnGetDlgCode(wp, lp);
        case WM_LBUTTONDOWN: return OnMouseDown(TMouseButton::Left, wp, lp);
        case WM_RBUTTONDOWN: return OnMouseDown(TMouseButton::Right, wp, lp);
        case WM_MBUTTONDOWN: return OnMouseDown(TMouseButton::Middle, wp, lp);
        case WM_LBUTTONUP: return OnMouseUp(TMouseButton::Left, msg, wp, lp);
        case WM_RBUTTONUP: return OnMouseUp(TMouseButton::Right, msg, wp, lp);
        case WM_MBUTTONUP: return OnMouseUp(TMouseButton::Middle, msg, wp, lp);
        case WM_MOUSEMOVE: return OnMouseMove(wp, lp);
        case WM_MOUSEWHEEL: return OnMouseWheel(wp);
        case WM_HSCROLL: return OnScroll(TScrollBarKind::Horz, msg, wp, lp);
        case WM_VSCROLL: return OnScroll(TScrollBarKind::Vert, msg, wp, lp);
        case WM_CHILDACTIVATE: return OnChildActivate(msg, wp, lp);
        case WM_CONTEXTMENU: return OnContextMenu(msg, wp, lp);
        case WM_SETCURSOR: return OnSetCursor(msg, wp, lp);
        case WM_NCDESTROY: return OnNcDestroy(msg, wp, lp);
        case WM_GETOBJECT: return OnGetObject(msg, wp, lp);
        case kDpiChanged:
        case kDpiChangedAfterParent: return OnDpiChanged();
        default: return Default(msg, wp, lp);
    }
}

// ---------------------------------------------------------------------------------------
// Message handlers.

namespace {
// Keeps the paint bracket balanced when the control's painting throws.
struct TPaintScope {
    int& Depth;
    bool& Painting;
    TPaintScope(int& d, bool& p) : Depth(d), Painting(p) {
        ++Depth;
        Painting = true;
    }
    ~TPaintScope() {
        --Depth;
        Painting = false;
    }
};

struct TPaintBracket {
    HWND Wnd;
    PAINTSTRUCT PS{};
    explicit TPaintBracket(HWND w) : Wnd(w) { BeginPaint(w, &PS); }
    ~TPaintBracket() { EndPaint(Wnd, &PS); }
};
}  // namespace

LRESULT TWindowImpl::OnPaint() {
    RECT outside{0, 0, 0, 0};
    {
        TPaintBracket paint(FHwnd);
        if (!paint.PS.hdc) return 0;
        if (FDrawDepth > 0) {
            // A paint request while the control is drawing (a message box inside a handler):
            // show what the buffer holds so far.
            FCanvas.Flush();
            CopyBuffer(paint.PS.hdc, paint.PS.rcPaint);
            return 0;
        }
        RenderToBuffer();
        CopyBuffer(paint.PS.hdc, paint.PS.rcPaint);
        // Cells that changed outside the invalid area must reach the screen too, or the next
        // partial copy would leave them stale.
        RECT changed{};
        UnionRect(&changed, &FPrevInk, &FLastInk);
        RECT client{0, 0, ClientWidth(), ClientHeight()};
        IntersectRect(&changed, &changed, &client);
        RECT inside{};
        IntersectRect(&inside, &changed, &paint.PS.rcPaint);
        if (!EqualRect(&inside, &changed)) outside = changed;
    }
    if (!IsRectEmpty(&outside)) {
        BOOL hid = ::HideCaret(FHwnd);
        {
            TWindowDC dc(FHwnd);
            if (dc.Get()) CopyBuffer(dc.Get(), outside);
        }
        if (hid) ::ShowCaret(FHwnd);
    }
    return 0;
}

LRESULT TWindowImpl::OnPrintClient(HDC dc) {
    RECT r{0, 0, ClientWidth(), ClientHeight()};
    PaintTo(dc, r);
    return 0;
}

LRESULT TWindowImpl::OnSize() {
    FHandler.HandleResize();
    return 0;
}

LRESULT TWindowImpl::OnSetFocus() {
    // The container first (it UI-activates the control), then the control's own events.
    if (FFocusListener) FFocusListener(true);
    FHandler.HandleFocusGained();
    RaiseFocusEvent(FHwnd);
    if (FAutomation && FHwnd && GetFocus() == FHwnd) FAutomation->NotifyFocus();
    return 0;
}

LRESULT TWindowImpl::OnKillFocus() {
    if (FFocusListener) FFocusListener(false);
    FHandler.HandleFocusLost();
    return 0;
}

LRESULT TWindowImpl::OnKeyDown(UINT msg, WPARAM wp, LPARAM lp, bool alt) {
    FHandler.HandleKeyDown(KeyOfVirtualKey(wp), KeyShift(alt));
    // Never consumed: the system goes on (Alt+F4, menu keys) and the host's message loop
    // still translates the key into its character.
    return Default(msg, wp, lp);
}

LRESULT TWindowImpl::OnChar(WPARAM wp) {
    // The class is a Unicode one: a character outside the first plane comes as two units.
    const wchar_t unit = wchar_t(wp & 0xFFFF);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        FHighSurrogate = unit;
        return 0;
    }
    wchar_t units[2] = {unit, 0};
    int count = 1;
    char32_t ch = unit;
    if (unit >= 0xDC00 && unit <= 0xDFFF && FHighSurrogate) {
        units[0] = FHighSurrogate;
        units[1] = unit;
        count = 2;
        ch = 0x10000 + ((char32_t(FHighSurrogate) - 0xD800) << 10) + (unit - 0xDC00);
    }
    FHighSurrogate = 0;
    // The same character in the ANSI code page, as an ANSI window would have had it.
    char ansi[8];
    int len = WideCharToMultiByte(CP_ACP, 0, units, count, ansi, int(sizeof ansi), nullptr, nullptr);
    FHandler.HandleCharInput(ch, std::string_view(ansi, size_t(std::max(len, 0))));
    return 0;
}

LRESULT TWindowImpl::OnGetDlgCode(WPARAM wp, LPARAM lp) {
    LRESULT code = LRESULT(FHandler.HandleDialogCode(uint32_t(Default(WM_GETDLGCODE, wp, lp))));
    // Asked about one key message (a container's accelerator step, as TranslateAccelerator
    // asks): the message is the control's when its key table wants the key.
    const MSG* m = reinterpret_cast<const MSG*>(lp);
    if (m && (m->message == WM_KEYDOWN || m->message == WM_KEYUP) &&
        FHandler.WantsKey(KeyOfVirtualKey(m->wParam), KeyShift(false)))
        code |= DLGC_WANTMESSAGE;
    return code;
}

LRESULT TWindowImpl::OnMouseDown(TMouseButton b, WPARAM wp, LPARAM lp) {
    FHandler.HandleMouseDown(b, MouseShift(wp), XOf(lp), YOf(lp));
    return 0;
}

LRESULT TWindowImpl::OnMouseUp(TMouseButton b, UINT msg, WPARAM wp, LPARAM lp) {
    FHandler.HandleMouseUp(b, MouseShift(wp), XOf(lp), YOf(lp));
    // The right button's release is where the system raises WM_CONTEXTMENU.
    return FHwnd ? Default(msg, wp, lp) : 0;
}

LRESULT TWindowImpl::OnMouseMove(WPARAM wp, LPARAM lp) {
    FHandler.HandleMouseMove(MouseShift(wp), XOf(lp), YOf(lp));
    return 0;
}

LRESULT TWindowImpl::OnMouseWheel(WPARAM wp) {
    FHandler.HandleMouseWheel(GET_WHEEL_DELTA_WPARAM(wp), MouseShift(GET_KEYSTATE_WPARAM(wp)));
    return 0;
}

LRESULT TWindowImpl::OnScroll(TScrollBarKind bar, UINT msg, WPARAM wp, LPARAM lp) {
    if (lp != 0) return Default(msg, wp, lp);  // a scroll bar control, not ours
    // The message carries only 16 bits of position; the scroll state has all 32.
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_TRACKPOS;
    ::GetScrollInfo(FHwnd, BarOf(bar), &si);
    int code = int(LOWORD(wp));
    if (bar == TScrollBarKind::Vert)
        FHandler.HandleVScroll(code, si.nTrackPos);
    else
        FHandler.HandleHScroll(code, si.nTrackPos);
    return 0;
}

LRESULT TWindowImpl::OnChildActivate(UINT msg, WPARAM wp, LPARAM lp) {
    FHandler.HandleChildActivate();
    return FHwnd ? Default(msg, wp, lp) : 0;
}

LRESULT TWindowImpl::OnContextMenu(UINT msg, WPARAM wp, LPARAM lp) {
    if (HWND(wp) != FHwnd) return Default(msg, wp, lp);
    if (lp == LPARAM(-1)) {
        // From the keyboard (menu key, Shift+F10): open at the caret.
        POINT p{FCaretX, FCaretY};
        ::ClientToScreen(FHwnd, &p);
        FHandler.HandleContextMenu(p.x, p.y, true);
        return 0;
    }
    POINT p{XOf(lp), YOf(lp)};
    POINT c = p;
    ::ScreenToClient(FHwnd, &c);
    RECT client{};
    GetClientRect(FHwnd, &client);
    // A right click on a scroll bar gets the system's own scroll menu.
    if (!PtInRect(&client, c)) return Default(msg, wp, lp);
    FHandler.HandleContextMenu(p.x, p.y, false);
    return 0;
}

LRESULT TWindowImpl::OnSetCursor(UINT msg, WPARAM wp, LPARAM lp) {
    if (LOWORD(lp) == HTCLIENT && (ProcessBusy() || FCursorId != 0)) {
        ::SetCursor(LoadCursorA(nullptr, ProcessBusy() ? IDC_WAIT : SystemCursor(FCursorId)));
        return TRUE;
    }
    return Default(msg, wp, lp);
}

LRESULT TWindowImpl::OnNcDestroy(UINT msg, WPARAM wp, LPARAM lp) {
    FCaretOwned = false;
    // Clients that still hold the object get errors from now on; a re-created window makes
    // a new one.
    FAccessible.reset();
    FAutomation.reset();
    // The tooltip belongs to the top-level window: it would outlive this one there.
    if (FTip && IsWindow(FTip)) DestroyWindow(FTip);
    FTip = nullptr;
    return Default(msg, wp, lp);
}

IRawElementProviderSimple* TWindowImpl::AutomationRoot() {
    if (!FHwnd) return nullptr;
    if (!FAutomation)
        FAutomation = std::make_unique<TUiaServer>(
            FHwnd, FHandler, [this] { return FAccessibleName ? FAccessibleName() : std::wstring(); });
    return FAutomation->Root();
}

LRESULT TWindowImpl::OnGetObject(UINT msg, WPARAM wp, LPARAM lp) {
    if (LONG(lp) == LONG(uia::kRootObjectId)) {
        if (IRawElementProviderSimple* root = AutomationRoot()) {
            LRESULT r = FAutomation->Answer(wp, lp);
            root->Release();
            return r;
        }
        return Default(msg, wp, lp);
    }
    if (LONG(lp) != LONG(OBJID_CLIENT)) return Default(msg, wp, lp);
    if (!FAccessible) FAccessible = std::make_unique<TAccessibleServer>(
            FHwnd, FHandler, [this] { return FAccessibleName ? FAccessibleName() : std::wstring(); });
    return FAccessible->Answer(wp);
}

LRESULT TWindowImpl::OnDpiChanged() {
    // The window is a child: its parent moves and sizes it, we only measure again.
    FHandler.HandleDpiChanged();
    return 0;
}

void TWindowImpl::NotifyAccessible(unsigned changes) {
    if (!FHwnd || FDetached) return;
    RaiseAccessibleEvents(FHwnd, changes);
    if (FAutomation) FAutomation->Notify(changes);
}

// ---------------------------------------------------------------------------------------
// Drawing.

bool TWindowImpl::EnsureBuffer(int w, int h) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (FBufferDC && FBufferW >= w && FBufferH >= h) return true;
    // Grow only: a window that is resized back and forth keeps one bitmap.
    int nw = std::max(w, FBufferW), nh = std::max(h, FBufferH);
    FCanvas.Detach();
    FBufferSel.reset();
    if (!FBufferDC) FBufferDC.Reset(CreateCompatibleDC(nullptr));
    if (!FBufferDC) return false;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = nw;
    bi.bmiHeader.biHeight = -nh;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    TBitmapHandle bmp(CreateDIBSection(FBufferDC.Get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bmp) return false;
    FBufferBitmap = std::move(bmp);
    FBufferSel = std::make_unique<TSelection>(FBufferDC.Get(), FBufferBitmap.Get());
    FBufferW = nw;
    FBufferH = nh;
    return true;
}

void TWindowImpl::StartBuffer() {
    int w = ClientWidth(), h = ClientHeight();
    void* before = FBufferBitmap.Get();
    if (!EnsureBuffer(w, h)) return;
    FCanvas.Attach(FBufferDC.Get(), Dpi());
    RECT all{0, 0, std::max(w, 1), std::max(h, 1)};
    if (!FFrameValid || before != FBufferBitmap.Get() || w != FFrameW || h != FFrameH ||
        FBackground != FFrameBack) {
        FCanvas.FillDevice(all, FBackground);
        FPrevInk = all;  // the whole frame is new: all of it goes to the screen
        FFrameValid = true;
        FFrameW = w;
        FFrameH = h;
        FFrameBack = FBackground;
    } else {
        // Everything but the last frame's cells is background already.
        RECT clear{};
        if (IntersectRect(&clear, &FLastInk, &all)) FCanvas.FillDevice(clear, FBackground);
        FPrevInk = FLastInk;
    }
    FCanvas.ResetInked();
}

void TWindowImpl::FinishFrame() {
    FCanvas.Flush();
    RECT all{0, 0, FBufferW, FBufferH};
    if (!IntersectRect(&FLastInk, &FCanvas.Inked(), &all)) FLastInk = RECT{0, 0, 0, 0};
}

void TWindowImpl::RenderToBuffer() {
    FUnseenInvalid = false;
    StartBuffer();
    try {
        TPaintScope scope(FDrawDepth, FPainting);
        FHandler.HandlePaint();
    } catch (...) {
        // A frame left half-drawn: the next one starts from a clean buffer and goes out whole.
        FinishFrame();
        FFrameValid = false;
        throw;
    }
    FinishFrame();
}

void TWindowImpl::CopyBuffer(HDC dc, const RECT& area) {
    if (!FBufferDC) return;
    RECT r = area;
    r.right = std::min<LONG>(r.right, FBufferW);
    r.bottom = std::min<LONG>(r.bottom, FBufferH);
    if (r.right <= r.left || r.bottom <= r.top) return;
    POINT old{};
    SetViewportOrgEx(FBufferDC.Get(), 0, 0, &old);
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, FBufferDC.Get(), r.left, r.top,
           SRCCOPY);
    SetViewportOrgEx(FBufferDC.Get(), old.x, old.y, nullptr);
}

int TWindowImpl::Dpi() const {
    if (UINT d = WindowDpi(FHwnd); d > 0) return int(d);
    // Older systems: the screen's resolution, which is the window's there.
    HDC dc = GetDC(FHwnd);
    int d = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(FHwnd, dc);
    return d > 0 ? d : 96;
}

ICanvas& TWindowImpl::BeginDraw() {
    if (FDrawDepth++ == 0 && !FPainting) {
        // Nobody sees the result: drawing it would cost the whole grid's text output for
        // nothing (a script walking a hidden control with GotoAdr paints at every step).
        FDrawingUnseen = FHwnd && !IsWindowVisible(FHwnd);
        if (!FDrawingUnseen) StartBuffer();
    }
    return FDrawingUnseen ? static_cast<ICanvas&>(FUnseen) : FCanvas;
}

TSize TWindowImpl::TUnseenCanvas::TextExtent(std::string_view text) {
    ICanvas* m = FWindow.MeasureCanvas();
    if (!m) return TSize{};
    m->SelectFont(FFont);
    return m->TextExtent(text);
}

TSize TWindowImpl::TUnseenCanvas::TextExtentUtf8(std::string_view text) {
    ICanvas* m = FWindow.MeasureCanvas();
    if (!m) return TSize{};
    m->SelectFont(FFont);
    return m->TextExtentUtf8(text);
}

ICanvas* TWindowImpl::MeasureCanvas() {
    if (!FMeasureDC) {
        FMeasureDC.Reset(CreateCompatibleDC(nullptr));
        if (!FMeasureDC) return nullptr;
    }
    FMeasure.Attach(FMeasureDC.Get(), Dpi());  // nothing to do while the resolution stays
    return &FMeasure;
}

void TWindowImpl::EndDraw() {
    if (FDrawDepth == 0) return;
    if (--FDrawDepth > 0 || FPainting) return;
    if (FDrawingUnseen) {
        FDrawingUnseen = false;
        // The frame drawn last stays in the buffer as it was; the paint when the window
        // shows draws this one.
        // Once is enough until the window paints again.
        if (FHwnd && !FUnseenInvalid) {
            ::InvalidateRect(FHwnd, nullptr, FALSE);
            FUnseenInvalid = true;
        }
        return;
    }
    if (!FHwnd) return;
    // One copy of the finished frame: the screen never shows a half-drawn grid. The caret is
    // drawn on the screen, so it is taken off while the frame goes under it.
    FinishFrame();
    // Only where this frame or the last one drew differs from what the screen shows.
    RECT changed{};
    UnionRect(&changed, &FPrevInk, &FLastInk);
    RECT client{0, 0, ClientWidth(), ClientHeight()};
    if (!IntersectRect(&changed, &changed, &client)) return;
    BOOL hid = ::HideCaret(FHwnd);
    {
        TWindowDC dc(FHwnd);
        if (dc.Get()) CopyBuffer(dc.Get(), changed);
    }
    if (hid) ::ShowCaret(FHwnd);
}

void TWindowImpl::PaintTo(HDC dc, const RECT& bounds) {
    if (!dc) return;
    int w = ClientWidth(), h = ClientHeight();
    if (!FHwnd || w <= 0 || h <= 0) {
        TBrushHandle brush(CreateSolidBrush(ToColorRef(FBackground)));
        FillRect(dc, &bounds, brush.Get());
        return;
    }
    if (FDrawDepth == 0) RenderToBuffer();
    FCanvas.Flush();
    int bw = bounds.right - bounds.left, bh = bounds.bottom - bounds.top;
    if (bw == w && bh == h) {
        BitBlt(dc, bounds.left, bounds.top, w, h, FBufferDC.Get(), 0, 0, SRCCOPY);
    } else {
        int oldMode = SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, bounds.left, bounds.top, bw, bh, FBufferDC.Get(), 0, 0, w, h, SRCCOPY);
        SetStretchBltMode(dc, oldMode);
    }
}

// ---------------------------------------------------------------------------------------
// Window state.

int TWindowImpl::ClientWidth() const {
    if (!FHwnd) return 0;
    RECT r{};
    GetClientRect(FHwnd, &r);
    return r.right - r.left;
}

int TWindowImpl::ClientHeight() const {
    if (!FHwnd) return 0;
    RECT r{};
    GetClientRect(FHwnd, &r);
    return r.bottom - r.top;
}

void TWindowImpl::Invalidate() {
    if (FHwnd) ::InvalidateRect(FHwnd, nullptr, FALSE);
}

void TWindowImpl::InvalidateRect(const TRect& rect) {
    // The frame is drawn whole into the buffer at every paint, so the area only decides what
    // reaches the screen; requests until the paint come together in the window's update region.
    const RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    if (FHwnd && r.right > r.left && r.bottom > r.top) ::InvalidateRect(FHwnd, &r, FALSE);
}

void TWindowImpl::UpdateNow() {
    if (FHwnd) UpdateWindow(FHwnd);
}

bool TWindowImpl::Focused() const { return FHwnd && GetFocus() == FHwnd; }

void TWindowImpl::SetFocus() {
    if (FHwnd && GetFocus() != FHwnd) ::SetFocus(FHwnd);
}

void TWindowImpl::BringToFront() {
    if (FHwnd)
        SetWindowPos(FHwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool TWindowImpl::Visible() const {
    if (FHwnd) return (GetWindowLongA(FHwnd, GWL_STYLE) & WS_VISIBLE) != 0;
    return FVisible;
}

void TWindowImpl::SetVisible(bool v) {
    FVisible = v;
    if (FHwnd) ShowWindow(FHwnd, v ? SW_SHOWNA : SW_HIDE);
}

bool TWindowImpl::Enabled() const {
    if (FHwnd) return IsWindowEnabled(FHwnd) != FALSE;
    return FEnabled;
}

void TWindowImpl::SetEnabled(bool v) {
    FEnabled = v;
    if (FHwnd) EnableWindow(FHwnd, v ? TRUE : FALSE);
}

void TWindowImpl::SetBackgroundColor(TColor c) {
    FBackground = c;
    if (FHwnd) ::InvalidateRect(FHwnd, nullptr, TRUE);
}

void TWindowImpl::SetCursorId(int16_t id) {
    FCursorId = id;
    if (!FHwnd) return;
    POINT p{};
    GetCursorPos(&p);
    if (WindowFromPoint(p) == FHwnd) SendMessageA(FHwnd, WM_SETCURSOR, WPARAM(FHwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

bool TWindowImpl::IsRunning() const { return FRunning && FHwnd != nullptr && !FDetached; }

void TWindowImpl::SetCapture() {
    if (FHwnd) ::SetCapture(FHwnd);
}

void TWindowImpl::ReleaseCapture() {
    if (FHwnd && GetCapture() == FHwnd) ::ReleaseCapture();
}

void TWindowImpl::CreateCaret(int width, int height) {
    if (!FHwnd) return;
    if (::CreateCaret(FHwnd, nullptr, width, height)) {
        FCaretOwned = true;
        ::SetCaretPos(FCaretX, FCaretY);
    }
}

void TWindowImpl::DestroyCaret() {
    // The caret is per thread: only take away the one this window made.
    if (FCaretOwned) ::DestroyCaret();
    FCaretOwned = false;
}

void TWindowImpl::ShowCaret() {
    if (FHwnd && FCaretOwned) ::ShowCaret(FHwnd);
}

void TWindowImpl::HideCaret() {
    if (FHwnd && FCaretOwned) ::HideCaret(FHwnd);
}

void TWindowImpl::SetCaretPos(int x, int y) {
    FCaretX = x;
    FCaretY = y;
    if (FCaretOwned) ::SetCaretPos(x, y);
}

bool TWindowImpl::CaretPos(POINT& p) const {
    p = POINT{FCaretX, FCaretY};
    return FCaretOwned;
}

// The control hands values that already keep the scroll state's rule, so the system keeps
// them as they are.
void TWindowImpl::SetScrollInfo(TScrollBarKind bar, const TScrollInfo& info, bool redraw) {
    if (!FHwnd) return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    if (info.Mask & sifRange) {
        si.fMask |= SIF_RANGE;
        si.nMin = info.Min;
        si.nMax = info.Max;
    }
    if (info.Mask & sifPage) {
        si.fMask |= SIF_PAGE;
        si.nPage = UINT(info.Page);
    }
    if (info.Mask & sifPos) {
        si.fMask |= SIF_POS;
        si.nPos = info.Pos;
    }
    if (!si.fMask) return;
    // A bar nobody can see is drawn when its window shows.
    ::SetScrollInfo(FHwnd, BarOf(bar), &si, redraw && IsWindowVisible(FHwnd) ? TRUE : FALSE);
}

TScrollInfo TWindowImpl::GetScrollInfo(TScrollBarKind bar) const {
    TScrollInfo r;
    r.Mask = sifAll;
    if (!FHwnd) return r;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    if (!::GetScrollInfo(FHwnd, BarOf(bar), &si)) return r;
    r.Min = si.nMin;
    r.Max = si.nMax;
    r.Page = int32_t(si.nPage);
    r.Pos = si.nPos;
    r.TrackPos = si.nTrackPos;
    return r;
}

void TWindowImpl::ShowScrollBar(TScrollBarKind bar, bool show) {
    if (FHwnd) ::ShowScrollBar(FHwnd, BarOf(bar), show ? TRUE : FALSE);
}

void TWindowImpl::ClientToScreen(int& x, int& y) const {
    POINT p{x, y};
    if (FHwnd) ::ClientToScreen(FHwnd, &p);
    x = p.x;
    y = p.y;
}

void TWindowImpl::SetParent(HWND parent) {
    FParent = parent;
    if (FHwnd && parent && IsWindow(parent)) ::SetParent(FHwnd, parent);
}

void TWindowImpl::SetBounds(int x, int y, int width, int height) {
    FBounds = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    if (FHwnd)
        SetWindowPos(FHwnd, nullptr, x, y, std::max(width, 0), std::max(height, 0),
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace veldan::win32

namespace veldan::win32 {

void TWindowImpl::SetTip(const std::string& text) {
    if (!FHwnd) return;
    std::wstring w;
    if (!Utf8ToWide(text, w)) w.clear();
    // The tool's fields the common controls of every version read (no reserved field).
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = FHwnd;
    tool.uId = reinterpret_cast<UINT_PTR>(FHwnd);
    // Owned by the window's top-level ancestor (the system's rule for popups): gone with it.
    if (!FTip || !IsWindow(FTip)) {
        FTip = nullptr;
        if (w.empty()) return;
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(FHwnd, GWLP_HINSTANCE));
        FTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FHwnd, nullptr,
                               instance, nullptr);
        if (!FTip) return;
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(FTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(FTip, TTM_SETMAXTIPWIDTH, 0, 480);  // long hints wrap
    }
    if (w.empty()) SendMessageW(FTip, TTM_POP, 0, 0);
    tool.lpszText = w.data();
    SendMessageW(FTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(FTip, TTM_ACTIVATE, w.empty() ? FALSE : TRUE, 0);
}

}  // namespace veldan::win32
