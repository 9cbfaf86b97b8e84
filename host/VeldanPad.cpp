// VeldanX Pad's main window: the AtlAxWin container, menus, status bar and file commands.
#include "Pad.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "PadPattern.h"
#include "PadValues.h"

namespace pad {

namespace {

constexpr wchar_t kWindowClass[] = L"VeldanXPadWindow";
constexpr UINT kStatusId = 10;  // the panes' containers are 1 and 2

using AtlAxWinInitFn = BOOL(WINAPI*)();

// The text after a tab is a menu item's key hint, so it is cut together with the ampersands:
// "&Save\tCtrl+S" becomes "Save". Without a tab, find gives npos and substr keeps the whole
// string. CmdCopyAs uses this to name a format in its notice.
std::wstring StripMenuText(const std::wstring& s) {
    std::wstring out = StripAmpersand(s);
    return out.substr(0, out.find(L'\t'));
}

// Both separators count, so a path that mixes them is still cut at the last one. A path without a
// separator comes back whole, and one that ends in a separator gives an empty name.
std::wstring BaseName(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// MF_BYCOMMAND finds the item by its id, and an id the menu does not hold is ignored by the
// system. UpdateMenu relies on this: it passes the same ids for whichever popup is about to open.
void EnableItem(HMENU m, UINT id, bool on) { EnableMenuItem(m, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }
void CheckItem(HMENU m, UINT id, bool on) { CheckMenuItem(m, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); }

// The submenus belong to the bar once they are appended, and the bar belongs to the window it is
// given to, so nothing here needs a DestroyMenu afterwards. The key names after the tabs are
// display text; the bindings themselves are in BuildAccelerators and BuildClipboardKeys, and both
// places must change together.
HMENU BuildMenu() {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, IDM_NEW, L"&New\tCtrl+N");
    AppendMenuW(file, MF_STRING, IDM_OPEN, L"&Open...\tCtrl+O");
    AppendMenuW(file, MF_STRING, IDM_SAVE, L"&Save\tCtrl+S");
    AppendMenuW(file, MF_STRING, IDM_SAVEAS, L"Save &As...");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, IDM_PRINT, L"&Print...\tCtrl+P");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, IDM_EXIT, L"E&xit");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");

    // Ctrl+Z, Ctrl+Y and Del are the control's own keys: the menu only names them. Ctrl+X,
    // Ctrl+C and Ctrl+V the control leaves to its host; the Pad binds them (Run).
    HMENU edit = CreatePopupMenu();
    // The editing items start grayed because they depend on the control's state, which UpdateMenu
    // reads when the popup opens.
    AppendMenuW(edit, MF_STRING | MF_GRAYED, IDM_UNDO, L"&Undo\tCtrl+Z");
    AppendMenuW(edit, MF_STRING | MF_GRAYED, IDM_REDO, L"&Redo\tCtrl+Y");
    AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(edit, MF_STRING | MF_GRAYED, IDM_CUT, L"Cu&t\tCtrl+X");
    AppendMenuW(edit, MF_STRING | MF_GRAYED, IDM_COPY, L"&Copy\tCtrl+C");
    HMENU copyAs = CreatePopupMenu();
    // Each id is IDM_COPYAS plus the entry's position in CopyFormats. Command subtracts the base
    // again to find the format, so the id range behind IDM_COPYAS must stay free for the length of
    // that table.
    for (size_t i = 0; i < CopyFormats().size(); ++i)
        AppendMenuW(copyAs, MF_STRING, IDM_COPYAS + i, CopyFormats()[i].name);
    AppendMenuW(edit, MF_POPUP, reinterpret_cast<UINT_PTR>(copyAs), L"Copy &as");
    AppendMenuW(edit, MF_STRING | MF_GRAYED, IDM_PASTE, L"&Paste\tCtrl+V");
    AppendMenuW(edit, MF_STRING | MF_GRAYED, IDM_DELETE, L"&Delete\tDel");
    AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(edit, MF_STRING, IDM_SELECTALL, L"Select &All\tCtrl+A");
    AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(edit, MF_STRING, IDM_FIND, L"&Find...\tCtrl+F");
    AppendMenuW(edit, MF_STRING, IDM_FINDNEXT, L"Find &Next\tF3");
    AppendMenuW(edit, MF_STRING, IDM_REPLACE, L"R&eplace...\tCtrl+H");
    AppendMenuW(edit, MF_STRING, IDM_GOTO, L"&Go to Offset...\tCtrl+G");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"&Edit");

    HMENU view = CreatePopupMenu();
    HMENU bpl = CreatePopupMenu();
    AppendMenuW(bpl, MF_STRING, IDM_BPL2, L"&2");
    AppendMenuW(bpl, MF_STRING, IDM_BPL4, L"&4");
    AppendMenuW(bpl, MF_STRING, IDM_BPL8, L"&8");
    AppendMenuW(bpl, MF_STRING, IDM_BPL16, L"1&6");
    AppendMenuW(view, MF_POPUP, reinterpret_cast<UINT_PTR>(bpl), L"&Bytes per Line");
    HMENU values = CreatePopupMenu();
    AppendMenuW(values, MF_STRING, IDM_VALHEX, L"&Hexadecimal");
    AppendMenuW(values, MF_STRING, IDM_VALDEC, L"&Decimal");
    AppendMenuW(values, MF_STRING, IDM_VALBIN, L"&Binary");
    AppendMenuW(view, MF_POPUP, reinterpret_cast<UINT_PTR>(values), L"&Values");
    HMENU offsets = CreatePopupMenu();
    AppendMenuW(offsets, MF_STRING, IDM_OFSHEX, L"&Hexadecimal");
    AppendMenuW(offsets, MF_STRING, IDM_OFSDEC, L"&Decimal");
    AppendMenuW(view, MF_POPUP, reinterpret_cast<UINT_PTR>(offsets), L"&Offsets");
    AppendMenuW(view, MF_STRING, IDM_ALLCHARS, L"&All Characters");
    HMENU charset = CreatePopupMenu();
    // As with the copy formats, the id carries the position in CodePages and not the code page
    // number. The fourth entry gets IDM_CODEPAGE + 3, and Command turns that back into page 1250.
    for (size_t i = 0; i < CodePages().size(); ++i)
        AppendMenuW(charset, MF_STRING, IDM_CODEPAGE + i, CodePages()[i].name);
    AppendMenuW(view, MF_POPUP, reinterpret_cast<UINT_PTR>(charset), L"Character &Set");
    AppendMenuW(view, MF_STRING, IDM_INSPECTOR, L"Data &Inspector");
    AppendMenuW(view, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(view, MF_STRING, IDM_HEXFONT, L"Value &Font...");
    AppendMenuW(view, MF_STRING, IDM_TEXTFONT, L"&Character Font...");
    AppendMenuW(view, MF_STRING, IDM_OFFSETFONT, L"O&ffset Font...");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");

    HMENU marks = CreatePopupMenu();
    AppendMenuW(marks, MF_STRING, IDM_BM_TOGGLE, L"&Toggle Bookmark\tCtrl+F2");
    AppendMenuW(marks, MF_STRING, IDM_BM_NEXT, L"&Next Bookmark\tF2");
    AppendMenuW(marks, MF_STRING, IDM_BM_PREV, L"&Previous Bookmark\tShift+F2");
    AppendMenuW(marks, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(marks, MF_STRING, IDM_BM_LIST, L"&List...");
    AppendMenuW(marks, MF_STRING, IDM_BM_CLEAR, L"&Clear All");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(marks), L"&Bookmarks");

    HMENU window = CreatePopupMenu();
    AppendMenuW(window, MF_STRING, IDM_SPLIT, L"&Split");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(window), L"&Window");
    return bar;
}

HACCEL BuildAccelerators() {
    // FVIRTKEY matches the key and not the character, so Caps Lock makes no difference. The
    // modifiers must match exactly, which lets F2 carry three commands: alone, with Ctrl and with
    // Shift.
    ACCEL keys[] = {
        {FCONTROL | FVIRTKEY, 'N', IDM_NEW},       {FCONTROL | FVIRTKEY, 'O', IDM_OPEN},
        {FCONTROL | FVIRTKEY, 'S', IDM_SAVE},      {FCONTROL | FVIRTKEY, 'P', IDM_PRINT},
        {FCONTROL | FVIRTKEY, 'A', IDM_SELECTALL}, {FCONTROL | FVIRTKEY, 'F', IDM_FIND},
        {FCONTROL | FVIRTKEY, 'H', IDM_REPLACE},   {FVIRTKEY, VK_F3, IDM_FINDNEXT},
        {FCONTROL | FVIRTKEY, 'G', IDM_GOTO},      {FCONTROL | FVIRTKEY, VK_F2, IDM_BM_TOGGLE},
        {FVIRTKEY, VK_F2, IDM_BM_NEXT},            {FSHIFT | FVIRTKEY, VK_F2, IDM_BM_PREV},
    };
    return CreateAcceleratorTableW(keys, static_cast<int>(sizeof keys / sizeof keys[0]));
}

// The clipboard keys the control does not take itself (it has Ctrl+Insert and Shift+Insert);
// only while it has the focus, so that an edit of the inspector keeps its own.
HACCEL BuildClipboardKeys() {
    // These keys sit in a table of their own so that Run can apply them under a narrower condition
    // than the main table. Merged into it, Ctrl+C in an edit field of the inspector would copy
    // from the control instead.
    ACCEL keys[] = {
        {FCONTROL | FVIRTKEY, 'X', IDM_CUT}, {FCONTROL | FVIRTKEY, 'C', IDM_COPY}, {FCONTROL | FVIRTKEY, 'V', IDM_PASTE}};
    return CreateAcceleratorTableW(keys, static_cast<int>(sizeof keys / sizeof keys[0]));
}

// The screen's resolution: the window's first size is chosen for 96 dpi and scaled by it, so
// that the control's rows and the status bar's texts fit at every display scale.
int ScreenDpi() {
    // A null window means the whole screen. Where no device context can be had, or it reports
    // nothing usable, 96 stands in, which leaves the sizes in Create unscaled.
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

}  // namespace

// The buffer has one place more than the reported length for the terminating null, which
// GetWindowTextW writes too. The string is then cut to the count really copied, because the
// reported length may be larger than the text.
std::wstring WindowText(HWND h) {
    const int n = GetWindowTextLengthW(h);
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    s.resize(static_cast<size_t>(GetWindowTextW(h, s.data(), n + 1)));
    return s;
}

// A plain removal of the mnemonic marks, wherever they stand: "125&0 (Central European)" becomes
// "1250 (Central European)". A doubled ampersand, which a menu would show as one, disappears as
// well.
std::wstring StripAmpersand(const std::wstring& s) {
    std::wstring out;
    for (wchar_t c : s)
        if (c != L'&') out += c;
    return out;
}

// The table is built on the first call and lives until the program ends, so callers may hold on to
// the reference. BuildMenu, UpdateMenu and Command all index it by the same position. The ids are
// compared with what get_CharCodePage returns and handed to put_CharCodePage.
const std::vector<TCodePage>& CodePages() {
    static const std::vector<TCodePage> pages = {
        {0, L"&System ANSI"},         {437, L"&437 (DOS, US)"},         {850, L"&850 (DOS, Western)"},
        {1250, L"125&0 (Central European)"}, {1251, L"125&1 (Cyrillic)"}, {1252, L"125&2 (Western)"},
        {20127, L"&ASCII"},           {37, L"&EBCDIC 037"},             {1140, L"EBCDIC 11&40 (euro)"},
        {65001, L"&UTF-8"},
    };
    return pages;
}

// The order matters beyond the menu: CmdCopyAs casts the position in this table straight to
// TxCopyFormat. An entry that is moved or inserted out of step with that enumeration would copy in
// a different format from the one its name promises.
const std::vector<TCopyFormat>& CopyFormats() {
    static const std::vector<TCopyFormat> formats = {
        {L"&Hex (spaced)", L"hexspaced"}, {L"Hex (&plain)", L"hexplain"}, {L"&C array", L"c"},
        {L"P&ython bytes", L"python"},    {L"&Base64", L"base64"},        {L"&Text dump", L"textdump"},
    };
    return formats;
}

TPad::TPad(HINSTANCE instance, const std::wstring& regfreeManifest)
    : FInstance(instance), FRegfreeManifest(regfreeManifest) {}

// The inspector and the panes are released before the activation context, so that the controls are
// gone while the context that describes their class is still active. The context must be
// deactivated before it is released. A zero cookie means that it was not activated, which is also
// the case after a failed activation.
TPad::~TPad() {
    FInspector.reset();
    FPanes[1].reset();
    FPanes[0].reset();
    if (FAccel) DestroyAcceleratorTable(FAccel);
    if (FClipboardKeys) DestroyAcceleratorTable(FClipboardKeys);
    if (FActCookie) DeactivateActCtx(0, FActCookie);
    if (FActCtx != INVALID_HANDLE_VALUE) ReleaseActCtx(FActCtx);
}

// Must run before Create, which posts the message that starts the script if there is one by then,
// and which sends its failures to the log instead of a message box.
void TPad::SetScript(std::unique_ptr<TScript> script) { FScript = std::move(script); }

// In a scripted session nobody would answer a modal box, so the text goes to the log and the call
// returns at once. Notice is the quieter way, for what belongs in the status bar.
void TPad::Report(const std::wstring& text) {
    if (FScript) {
        FScript->Log(L"message " + text);
        return;
    }
    MessageBoxW(FWnd, text.c_str(), kAppName, MB_OK | MB_ICONWARNING);
}

// The steps build on each other: the window class, the main window, the status bar, the control in
// its container, the inspector, and then the pane's settings. The start file is opened once all of
// these exist. False means the program cannot run; WinMain then leaves without entering the
// message loop.
bool TPad::Create(int show) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TPad::WndProcThunk;
    wc.hInstance = FInstance;
    wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&wc)) return false;

    FAccel = BuildAccelerators();
    FClipboardKeys = BuildClipboardKeys();
    // The last argument hands this object to WndProcThunk, which picks it up in WM_NCCREATE.
    // Messages such as WM_SIZE can therefore reach WndProc before this call returns, while the
    // status bar and the panes are still null; Layout tests for that. At 144 dpi the window opens
    // at 1650 by 840 pixels instead of 1100 by 560.
    FWnd = CreateWindowExW(0, kWindowClass, kAppName, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                           CW_USEDEFAULT, CW_USEDEFAULT, MulDiv(1100, ScreenDpi(), 96),
                           MulDiv(560, ScreenDpi(), 96), nullptr, BuildMenu(), FInstance, this);
    if (!FWnd) return false;
    FStatus = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | SBARS_SIZEGRIP, 0, 0, 0, 0,
                              FWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kStatusId)), FInstance, nullptr);
    if (FStatus) CreateProgressParts();
    // The order in the condition counts: the inspector is built only after the control exists, and
    // it is stored in FInspector before its window is tested. Either failure ends in the same
    // message and destroys the main window.
    if (!CreateControl() || !(FInspector = std::make_unique<TInspector>(*this, FInstance, FWnd))->Window()) {
        if (FScript) {
            FScript->Log(L"fail the VeldanX control could not be created");
            DestroyWindow(FWnd);
            return false;
        }
        MessageBoxW(FWnd,
                    L"The VeldanX control could not be created.\n\n"
                    L"Register it with  regsvr32 VeldanXControl1.ocx  (or per user with  "
                    L"regsvr32 /n /i:user VeldanXControl1.ocx), or keep its manifest beside "
                    L"VeldanX Pad for registration-free use.",
                    kAppName, MB_OK | MB_ICONERROR);
        DestroyWindow(FWnd);
        return false;
    }
    SetUpPane();
    ShowWindow(FWnd, show);
    UpdateWindow(FWnd);
    Layout();
    // No save prompt is needed here, as the control has just been created and holds nothing of the
    // user's. The result is not used: if the file cannot be opened, the Pad still starts.
    if (!FStartFile.empty()) CmdOpen(FStartFile, false);
    Hex()->SetActive();
    RequestRefresh();
    // Posted and not called, so that the script starts from the message loop in Run, after Create
    // has returned and the refresh requested above has been queued ahead of it.
    if (FScript) PostMessageW(FWnd, WM_PAD_SCRIPT, 0, 0);
    return true;
}

bool TPad::CreateControl() {
    // Registration-free: the control's assembly manifest names the class, its ProgID and
    // its type library; with that context active the container finds the class without
    // any registry entry.
    if (!FRegfreeManifest.empty()) {
        // The context stays active on this thread until the destructor and not just for this call,
        // because Split creates a second control later and must find the class in the same way.
        ACTCTXW ctx{};
        ctx.cbSize = sizeof ctx;
        ctx.lpSource = FRegfreeManifest.c_str();
        FActCtx = CreateActCtxW(&ctx);
        if (FActCtx == INVALID_HANDLE_VALUE || !ActivateActCtx(FActCtx, &FActCookie)) {
            Report(L"The manifest " + FRegfreeManifest + L" could not be activated.");
            return false;
        }
    }
    // The ATL host is loaded at run time and its two functions are looked up by name. AtlAxWinInit
    // registers the AtlAxWin window class and so must succeed before a pane can create its
    // container. FGetControl is kept because Split needs it again.
    if (!FAtl.Load(L"atl.dll")) return false;
    auto init = FAtl.Proc<AtlAxWinInitFn>("AtlAxWinInit");
    FGetControl = FAtl.Proc<AtlAxGetControlFn>("AtlAxGetControl");
    if (!init || !FGetControl || !init()) return false;

    FPanes[0] = std::make_unique<TPadPane>(*this, 0);
    if (!FPanes[0]->Create(FInstance, FWnd, FGetControl)) return false;
    // Missing events are reported but do not stop the start: the document can still be edited and
    // saved, while the state that follows the events stays as it was.
    if (!Pane().Connected()) Report(L"The control's events could not be connected; menus and status bar will not follow it.");
    if (FScript) {
        // Which module serves the class: the registered one or the manifest's.
        wchar_t path[MAX_PATH * 2] = L"";
        if (HMODULE m = GetModuleHandleW(L"VeldanXControl1.ocx")) GetModuleFileNameW(m, path, MAX_PATH * 2);
        FScript->Log(std::wstring(L"control ") + path);
        FScript->Log(std::wstring(L"events ") + (Pane().Events2() ? L"IVeldanXEvents2" : L"IVeldanXEvents"));
    }
    return true;
}

// Works on the active pane through Hex() and Hex2(), so the caller must have made the new pane
// active first; Split sets FActive to 1 for that reason. The settings belong to the control and
// not to the document, so a second pane needs them too.
void TPad::SetUpPane() {
    IVeldanX* hex = Hex();
    // The control's own New and Open items replace the document without asking to save;
    // the Pad's File menu does both through the save prompt, so those two items go.
    hex->put_MenuNew(VARIANT_FALSE);
    hex->put_MenuOpen(VARIANT_FALSE);
    // Files of any size; a control without the second interface keeps its 2 GB limit.
    if (Hex2()) Hex2()->put_LargeDocuments(VARIANT_TRUE);
    // Columns of bytes read best in a fixed-pitch face; the user's choice comes later
    // through View.
    LOGFONTW fixed{};
    fixed.lfWeight = FW_NORMAL;
    fixed.lfCharSet = DEFAULT_CHARSET;
    wcscpy(fixed.lfFaceName, L"Courier New");
    // 100 is in tenths of a point, so the face is 10 points high. CLR_INVALID tells ApplyFont to
    // leave the colours as the control has them.
    for (UINT column : {IDM_HEXFONT, IDM_TEXTFONT, IDM_OFFSETFONT}) ApplyFont(column, fixed, 100, CLR_INVALID);
}

// The loop offers a message to several takers before it is dispatched, and "continue" means that
// one of them has used it up. Dialogs and the inspector come before the accelerators, so that
// typing in them is not taken for a command. GetMessageW gives 0 for WM_QUIT and -1 for an error,
// and both end the loop.
int TPad::Run() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (FFind && IsWindow(FFind) && IsDialogMessageW(FFind, &msg)) continue;
        if (msg.message == WM_KEYDOWN && FInspector && FInspector->Key(msg.hwnd, msg.wParam)) continue;
        // Tab and Shift+Tab between the inspector's rows.
        if (FInspector && IsChild(FInspector->Window(), msg.hwnd) && IsDialogMessageW(FInspector->Window(), &msg))
            continue;
        // The control keeps its insert mode to itself; follow the Insert key on its way in.
        // OnChangeInputMode, where the control raises it, then sets the true value.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_F6 && IsSplit() && OwnsWindow(msg.hwnd) &&
            !(GetKeyState(VK_CONTROL) & 0x8000)) {
            // Subtracting from 1 swaps the pane indexes 0 and 1. The key is used up here and does
            // not reach the control; without a split, or with Ctrl held, it goes on like other
            // keys.
            FocusPane(1 - FActive);  // F6: the other pane
            continue;
        }
        // Ctrl+Insert and Shift+Insert are clipboard keys and must not flip the mode. The message
        // is not used up, since the control has to see the key to change its own mode; FInsert
        // merely mirrors it for the status bar until EvInputMode reports the real one.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_INSERT && msg.hwnd == ControlWindow() &&
            !(GetKeyState(VK_SHIFT) & 0x8000) && !(GetKeyState(VK_CONTROL) & 0x8000)) {
            FInsert = !FInsert;
            RequestRefresh();
        }
        // The main table applies wherever the focus is within the Pad, so Ctrl+S works from the
        // inspector too. The clipboard table after it also requires that the message is meant for
        // the active pane's control.
        if (FAccel && TranslateAcceleratorW(FWnd, FAccel, &msg)) continue;
        if (FClipboardKeys && msg.message == WM_KEYDOWN && msg.hwnd == ControlWindow() &&
            TranslateAcceleratorW(FWnd, FClipboardKeys, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // With a script the program's result is the session's own. Without one it is the value given
    // to PostQuitMessage, which is 0.
    return FScript ? FScript->ExitCode() : static_cast<int>(msg.wParam);
}

// Ties the C-style callback to the object. A few messages arrive before WM_NCCREATE, when no
// pointer is stored yet, and get the default treatment. FWnd is set here because WndProc uses it
// while CreateWindowExW is still running.
LRESULT CALLBACK TPad::WndProcThunk(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    TPad* self = reinterpret_cast<TPad*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        self = static_cast<TPad*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->FWnd = h;
    }
    if (!self) return DefWindowProcW(h, msg, wp, lp);
    // An exception must not travel through the system's code that called this procedure. It ends
    // here, and the message is handled as if the Pad had not looked at it.
    try {
        return self->WndProc(msg, wp, lp);
    } catch (...) {
        return DefWindowProcW(h, msg, wp, lp);
    }
}

// Turns messages into calls of the methods that do the work. The WM_PAD_ messages are posted to
// put work off until the current call stack has unwound, for example out of an event of the
// control.
LRESULT TPad::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_SIZE: Layout(); return 0;
    case WM_DPICHANGED: {
        // Moved to a screen of another scale: take the size the system proposes for it.
        const RECT* r = reinterpret_cast<const RECT*>(lp);
        if (r) SetWindowPos(FWnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                            SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SETFOCUS: if (HWND c = ControlWindow()) SetFocus(c); return 0;
    // The low word is the id for menu items and accelerators alike, and also for notifications
    // from child windows. Command ignores the ids it does not know.
    case WM_COMMAND: Command(LOWORD(wp)); return 0;
    case WM_INITMENUPOPUP: UpdateMenu(reinterpret_cast<HMENU>(wp)); return 0;
    case WM_PAD_REFRESH: Refresh(); return 0;
    case WM_PAD_SCRIPT: if (FScript) FScript->Start(); return 0;
    case WM_PAD_CLOSEREQUEST: CmdExit(); return 0;
    case WM_PAD_SCRIPTBEGUN: if (FScript) FScript->RunBegun(); return 0;
    case WM_CLOSE: CmdExit(); return 0;
    // The answer only says whether the session may end; nothing is closed here. While an operation
    // runs the answer is no, without a prompt.
    case WM_QUERYENDSESSION: return !Busy() && AskSaveAll() ? TRUE : FALSE;
    case WM_DESTROY:
        // WM_DESTROY reaches the parent before its children are destroyed, so the panes can still
        // close their controls while the windows exist. The pane objects stay until the
        // destructor; only their controls are let go here.
        FInspector.reset();
        for (auto& pane : FPanes)
            if (pane) pane->Close();
        PostQuitMessage(0);
        return 0;
    default: return DefWindowProcW(FWnd, msg, wp, lp);
    }
}

// Divides the client area: the status bar at the bottom, the inspector on the right, the panes in
// what is left. It is called on each size change and whenever one of these parts appears or goes,
// and it copes with parts that do not exist yet.
void TPad::Layout() {
    if (!FWnd) return;
    RECT rc;
    GetClientRect(FWnd, &rc);
    int statusHeight = 0;
    if (FStatus) {
        // A status bar places itself at the bottom of its parent when it receives WM_SIZE,
        // whatever the values. Its height is read afterwards, because it depends on the font and
        // the scale.
        SendMessageW(FStatus, WM_SIZE, 0, 0);
        RECT sr;
        GetWindowRect(FStatus, &sr);
        statusHeight = sr.bottom - sr.top;
        LayoutStatus(rc.right);
    }
    const int height = rc.bottom - statusHeight > 0 ? rc.bottom - statusHeight : 0;
    int panel = 0;
    if (FInspector) {
        panel = FShowInspector ? FInspector->Width() : 0;
        // The inspector gets at most half of the width, so the panes stay visible in a narrow
        // window: if it asks for 600 pixels of 1000, it gets 500. A width of 0 hides it.
        if (panel > rc.right / 2) panel = rc.right / 2;
        ShowWindow(FInspector->Window(), panel ? SW_SHOWNA : SW_HIDE);
        if (panel) {
            MoveWindow(FInspector->Window(), rc.right - panel, 0, panel, height, TRUE);
            FInspector->Layout(height);
        }
    }
    // Split, the second pane lies below the first, each half as high.
    const int first = IsSplit() ? height / 2 : height;
    if (FPanes[0]) MoveWindow(FPanes[0]->Container(), 0, 0, rc.right - panel, first, TRUE);
    // The second pane takes the rest and not another half, so that an odd height leaves no gap:
    // 501 pixels become 250 and 251.
    if (FPanes[1]) MoveWindow(FPanes[1]->Container(), 0, first, rc.right - panel, height - first, TRUE);
}

// The name as the control has it, for the active pane. Callers treat both an empty name and
// "Untitled" as a document that has no file yet.
std::wstring TPad::FileName() {
    Bstr name;
    if (Hex()) Hex()->get_FileName(name.Put());
    return name.Str();
}

// Many events may arrive for one action of the user; the flag lets them share a single posted
// message. Posting also means that the control is not questioned while it is still in the middle
// of raising an event.
void TPad::RequestRefresh() {
    if (FRefreshPending || !FWnd) return;
    FRefreshPending = true;
    PostMessageW(FWnd, WM_PAD_REFRESH, 0, 0);
}

// The text is kept in the pane's state, and the next Refresh puts it in the last part of the
// status bar. It stays there until something replaces or clears it, as Search does at its start.
void TPad::Notice(const std::wstring& text, bool beep) {
    St().Notice = text;
    if (FScript) FScript->Log(L"notice " + text);
    if (beep) MessageBeep(MB_ICONWARNING);
    RequestRefresh();
}

// GetErrorInfo hands over the thread's error object and clears it, so this must be called directly
// after the failed call, and a second call would find nothing. Without an object, or with an empty
// description, the fallback is used.
std::wstring TPad::ErrorText(const std::wstring& fallback) {
    ComPtr<IErrorInfo> info;
    Bstr text;
    if (GetErrorInfo(0, info.Put()) == S_OK && info && SUCCEEDED(info->GetDescription(text.Put())) &&
        !text.Str().empty())
        return text.Str();
    return fallback;
}

void TPad::Refresh() {
    // Cleared before anything is read, so that a change that comes in during the work can post a
    // new request instead of being lost.
    FRefreshPending = false;
    if (!Hex()) return;
    // The closing report did not come (an older control, a failure): the returned call ends it.
    if (FMeter.Shown() && !Busy()) HideProgress();
    VARIANT_BOOL modified = VARIANT_FALSE;
    Hex()->get_Modified(&modified);
    const uint64_t size = Size();
    const uint64_t caret = Caret();
    St().Caret = caret;

    std::wstring name = FileName();
    std::wstring title = (modified ? L"*" : L"") + (name.empty() ? std::wstring(L"Untitled") : BaseName(name)) +
                         L" - " + kAppName;
    SetWindowTextW(FWnd, title.c_str());

    const std::wstring caretText = L"Offset " + HexOffset(caret) + L" (" + std::to_wstring(caret) + L")";
    // The selection's bounds: asked of the control where it can tell them, else followed
    // from its events.
    bool selected = false;
    uint64_t lo = 0, hi = 0;
    VARIANT vs, ve;
    VariantInit(&vs);
    VariantInit(&ve);
    VARIANT_BOOL sel = VARIANT_FALSE;
    // The bounds arrive in variants and are brought to double, whatever numeric type the control
    // used. The start may lie after the end when the user selected backwards, so the smaller one
    // becomes lo.
    if (Hex2() && SUCCEEDED(Hex2()->GetSelection64(&vs, &ve, &sel)) &&
        SUCCEEDED(VariantChangeType(&vs, &vs, 0, VT_R8)) && SUCCEEDED(VariantChangeType(&ve, &ve, 0, VT_R8))) {
        selected = sel != VARIANT_FALSE && vs.dblVal >= 0 && ve.dblVal >= 0;
        if (selected) {
            lo = static_cast<uint64_t>(vs.dblVal < ve.dblVal ? vs.dblVal : ve.dblVal);
            hi = static_cast<uint64_t>(vs.dblVal < ve.dblVal ? ve.dblVal : vs.dblVal);
        }
    } else if (St().Selected && size > 0 && size <= 0x7FFFFFFFull) {
        selected = true;
        lo = static_cast<uint64_t>(St().Selection.Low(static_cast<long>(size)));
        hi = static_cast<uint64_t>(St().Selection.High(static_cast<long>(size)));
    }
    VariantClear(&vs);
    VariantClear(&ve);
    std::wstring selText = L"No selection";
    // Both ends belong to the selection, hence the + 1: from 16 to 31 the text reads "Selection
    // 0x00000010-0x0000001F, 16 bytes".
    if (selected && size > 0)
        selText = L"Selection " + HexOffset(lo) + L"-" + HexOffset(hi) + L", " + std::to_wstring(hi - lo + 1) +
                  L" bytes";
    const std::wstring sizeText = std::to_wstring(size) + L" bytes";
    const std::wstring last = HexOffset(size);
    // The first two parts also get the text for the end of the document, which has as many digits
    // as an offset in it can need. The widths can then suit the whole document and not merely the
    // present caret.
    SizeStatusParts({{caretText, L"Offset " + last + L" (" + std::to_wstring(size) + L")"},
                     {selText, L"Selection " + last + L"-" + last + L", " + std::to_wstring(size) + L" bytes"},
                     {sizeText},
                     {L"INS", L"OVR"},
                     {L"Modified"}});
    if (FMeter.Shown()) {
        ShowProgress();  // the operation's parts, with the notice last
        // With the progress shown the bar has a different set of parts, in which the notice has
        // index 4; in the normal set it has index 5.
        SendMessageW(FStatus, SB_SETTEXTW, 4, reinterpret_cast<LPARAM>(St().Notice.c_str()));
    } else {
        const wchar_t* texts[] = {caretText.c_str(), selText.c_str(), sizeText.c_str(), FInsert ? L"INS" : L"OVR",
                                  modified ? L"Modified" : L"", St().Notice.c_str()};
        for (int i = 0; i < 6; ++i) SendMessageW(FStatus, SB_SETTEXTW, i, reinterpret_cast<LPARAM>(texts[i]));
    }
    // Reading the values at the caret is spared while the inspector is hidden. FocusPane applies
    // the same test.
    if (FInspector && FShowInspector) FInspector->Show(caret);
}

// Runs just before a popup opens and brings its items in line with the current state. The events
// supply what can be undone, copied or pasted; the view settings are asked of the control each
// time, as no copy of them is kept here.
void TPad::UpdateMenu(HMENU m) {
    EnableItem(m, IDM_UNDO, St().CanUndo);
    EnableItem(m, IDM_REDO, St().CanRedo);
    EnableItem(m, IDM_CUT, St().Selected);
    EnableItem(m, IDM_COPY, St().Selected);
    EnableItem(m, IDM_DELETE, St().Selected);
    EnableItem(m, IDM_PASTE, St().CanPaste);
    const bool idle = !Busy();
    for (UINT id : kWaitForIdle) {
        // While an operation runs, the listed items are grayed without exception. When idle, those
        // from IDM_UNDO to IDM_DELETE keep what was set above and the others are enabled. The
        // range test relies on the edit ids being numbered without foreign ids in between.
        if (!idle) EnableItem(m, id, false);
        else if (id < IDM_UNDO || id > IDM_DELETE) EnableItem(m, id, true);  // the edit items follow the events
    }
    if (!Hex()) return;
    unsigned char bpl = 0;
    TxHexMode hm = hmHex;
    TxOffsetMode om = omHex;
    VARIANT_BOOL all = VARIANT_FALSE;
    Hex()->get_BytesPerLine(&bpl);
    Hex()->get_HexMode(&hm);
    Hex()->get_OffsetMode(&om);
    Hex()->get_TextAllChars(&all);
    CheckItem(m, IDM_BPL2, bpl == 2);
    CheckItem(m, IDM_BPL4, bpl == 4);
    CheckItem(m, IDM_BPL8, bpl == 8);
    CheckItem(m, IDM_BPL16, bpl == 16);
    CheckItem(m, IDM_VALHEX, hm == hmHex);
    CheckItem(m, IDM_VALDEC, hm == hmDec);
    CheckItem(m, IDM_VALBIN, hm == hmBin);
    CheckItem(m, IDM_OFSHEX, om == omHex);
    CheckItem(m, IDM_OFSDEC, om == omDec);
    CheckItem(m, IDM_ALLCHARS, all != VARIANT_FALSE);
    CheckItem(m, IDM_INSPECTOR, FShowInspector);
    CheckItem(m, IDM_SPLIT, IsSplit());
    // An existing split can be undone whatever the control offers, but making one needs the third
    // interface, through which the document is shared.
    EnableItem(m, IDM_SPLIT, idle && (IsSplit() || Pane().Hex3()));
    long page = -1;
    // -1 matches no entry of the table, so that no code page is marked when the control cannot
    // name its own.
    if (!Hex2() || FAILED(Hex2()->get_CharCodePage(&page))) page = -1;
    for (size_t i = 0; i < CodePages().size(); ++i) {
        const UINT id = static_cast<UINT>(IDM_CODEPAGE + i);
        EnableItem(m, id, static_cast<bool>(Hex2()));
        // The range given to CheckMenuRadioItem is this single item, so it gets the round mark
        // while its neighbours are left alone. The other items have their marks removed one by one
        // in the same loop.
        if (CodePages()[i].id == page) CheckMenuRadioItem(m, id, id, id, MF_BYCOMMAND);
        else CheckItem(m, id, false);
    }
    for (size_t i = 0; i < CopyFormats().size(); ++i)
        EnableItem(m, static_cast<UINT>(IDM_COPYAS + i), static_cast<bool>(Hex2()) && idle);
    // Toggling and stepping stay available during an operation, but the list is grayed until it
    // has ended.
    for (UINT id : {IDM_BM_TOGGLE, IDM_BM_NEXT, IDM_BM_PREV, IDM_BM_LIST, IDM_BM_CLEAR})
        EnableItem(m, id, static_cast<bool>(Hex2()) && (idle || id != IDM_BM_LIST));
}

namespace {
bool WaitsForIdle(UINT id) {
    for (UINT w : kWaitForIdle)
        if (id == w) return true;
    // The copy formats have computed ids, so they cannot stand in the fixed list and are
    // recognised by their range.
    return id >= IDM_COPYAS && id < IDM_COPYAS + CopyFormats().size();
}
}  // namespace

// Menu items and accelerators both end up here. A command that must wait is refused before it
// starts, since a grayed menu item alone does not cover everything that may call this. An unknown
// id returns without a refresh.
void TPad::Command(UINT id) {
    if (!Hex()) return;
    if (WaitsForIdle(id) && WaitsForOperation()) return;
    // Printing and copying may run as operations: a cancel there is told, not a failure.
    auto run = [&](HRESULT (STDMETHODCALLTYPE IVeldanX::*member)()) {
        ExpectOperation();
        const HRESULT hr = (Hex()->*member)();
        Outcome(hr, true);
    };
    switch (id) {
    case IDM_NEW: CmdNew(); break;
    case IDM_OPEN: CmdOpen(L"", true); break;
    case IDM_SAVE: CmdSave(); break;
    case IDM_SAVEAS: CmdSaveAs(L""); break;
    case IDM_PRINT: run(&IVeldanX::PrintFile); break;
    case IDM_EXIT: CmdExit(); break;
    case IDM_UNDO: Hex()->Undo(); break;
    case IDM_REDO: Hex()->Redo(); break;
    case IDM_CUT: run(&IVeldanX::Cut); break;
    case IDM_COPY: run(&IVeldanX::Copy); break;
    case IDM_PASTE: Hex()->Paste(); break;
    case IDM_DELETE: Hex()->Delete(); break;
    case IDM_SELECTALL: Hex()->SelectAll(); break;
    case IDM_FIND: ShowFind(false); break;
    case IDM_REPLACE: ShowFind(true); break;
    case IDM_FINDNEXT:
        // F3 repeats the last search without replacing, even if it came from the Replace dialog.
        // Before the first search there is nothing to repeat, so the dialog opens instead.
        if (FSearch.valid) Search(FSearch, false);
        else ShowFind(false);
        break;
    case IDM_BPL2: Hex()->put_BytesPerLine(2); break;
    case IDM_BPL4: Hex()->put_BytesPerLine(4); break;
    case IDM_BPL8: Hex()->put_BytesPerLine(8); break;
    case IDM_BPL16: Hex()->put_BytesPerLine(16); break;
    case IDM_VALHEX: Hex()->put_HexMode(hmHex); break;
    case IDM_VALDEC: Hex()->put_HexMode(hmDec); break;
    case IDM_VALBIN: Hex()->put_HexMode(hmBin); break;
    case IDM_OFSHEX: Hex()->put_OffsetMode(omHex); break;
    case IDM_OFSDEC: Hex()->put_OffsetMode(omDec); break;
    case IDM_ALLCHARS: {
        VARIANT_BOOL all = VARIANT_FALSE;
        Hex()->ToggleTextMode(&all);
        break;
    }
    case IDM_HEXFONT:
    case IDM_TEXTFONT:
    case IDM_OFFSETFONT: ChooseFontFor(id); break;
    case IDM_GOTO: ShowGoto(); break;
    case IDM_BM_TOGGLE: BookmarkToggle(); break;
    case IDM_BM_NEXT: BookmarkStep(true); break;
    case IDM_BM_PREV: BookmarkStep(false); break;
    case IDM_BM_LIST: ShowBookmarks(); break;
    case IDM_BM_CLEAR: BookmarkClear(); break;
    case IDM_INSPECTOR: FShowInspector = !FShowInspector; Layout(); break;
    case IDM_SPLIT: IsSplit() ? Unsplit() : Split(); break;
    default:
        if (id >= IDM_COPYAS && id < IDM_COPYAS + CopyFormats().size()) CmdCopyAs(static_cast<int>(id - IDM_COPYAS));
        else if (id >= IDM_CODEPAGE && id < IDM_CODEPAGE + CodePages().size()) CmdCodePage(CodePages()[id - IDM_CODEPAGE].id);
        else return;
    }
    RequestRefresh();
}

// True means that the active pane's document may be given up: it was saved, the user chose to drop
// it, or there is no control. BeginPrompt and EndPrompt enclose the call because the control may
// show its own box there, which a script has to expect.
bool TPad::AskSave() {
    if (!Hex()) return true;
    if (WaitsForOperation()) return false;
    if (FScript) FScript->BeginPrompt();
    VARIANT_BOOL ok = VARIANT_FALSE;
    const HRESULT hr = Hex()->CanClose(&ok);
    if (FScript) FScript->EndPrompt();
    return SUCCEEDED(hr) && ok != VARIANT_FALSE;  // never drop a document on a failure
}

bool TPad::AskSaveAll() {
    // AskSave looks at the active pane, so FActive is moved from pane to pane and put back at the
    // end, on a refusal too. The first refusal ends the round, and the second pane is then not
    // asked about.
    const int active = FActive;
    bool ok = true;
    // A document both panes show is asked about once.
    for (int i = 0; ok && i < 2; ++i) {
        if (!FPanes[i] || (i == 1 && FPanes[0] && FPanes[1]->Shares(*FPanes[0]))) continue;
        FActive = i;
        ok = AskSave();
    }
    FActive = active;
    return ok;
}

// Says whether giving up this pane's document would still leave it open in the other pane. The
// other index is 1 minus this one; without a split there is no other pane, and the answer is
// false.
bool TPad::ShownElsewhere(const TPadPane& pane) const {
    const TPadPane* other = FPanes[1 - pane.Index()].get();
    return other && pane.Shares(*other);
}

bool TPad::CmdNew() {
    // A pane whose document the other pane shows leaves it to that pane: nothing is lost.
    if (!ShownElsewhere(Pane()) && !AskSave()) return false;
    VARIANT_BOOL ok = VARIANT_FALSE;
    Bstr name(L"Untitled");
    const bool done = SUCCEEDED(Hex()->NewFile(name.Get(), 0, &ok)) && ok;
    RequestRefresh();
    return done;
}

namespace {
// The system's open or save dialog for any file, starting from `initial`; false when cancelled.
bool AskFileName(HWND owner, bool save, const std::wstring& initial, std::wstring& chosen) {
    wchar_t buf[MAX_PATH * 4] = L"";
    // A name that does not fit together with its terminating null is left out, and the dialog
    // starts with an empty field. The buffer holds 1040 characters, so 1039 is the longest that is
    // copied.
    if (initial.size() < sizeof buf / sizeof buf[0]) wcscpy(buf, initial.c_str());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    // The filter is a list of pairs, a text and its pattern, that ends with two nulls. The literal
    // contains one of them and the compiler adds the other.
    ofn.lpstrFilter = L"All files (*.*)\0*.*\0";
    ofn.lpstrFile = buf;
    ofn.nMaxFile = static_cast<DWORD>(sizeof buf / sizeof buf[0]);
    ofn.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return false;
    chosen = buf;
    return true;
}
}  // namespace

// An empty path brings up the dialog, but only after the save prompt, so a refusal there spares
// the user the choice of a file. A cancelled operation returns false without a message, since the
// user caused it; only a failure is reported.
bool TPad::CmdOpen(const std::wstring& given, bool ask) {
    if (WaitsForOperation() || (ask && !AskSave())) return false;
    std::wstring path = given;
    if (path.empty() && !AskFileName(FWnd, false, L"", path)) return false;
    VARIANT_BOOL ok = VARIANT_FALSE;
    Bstr name(path);
    ExpectOperation();
    const HRESULT hr = Hex()->OpenFile(name.Get(), &ok);
    const TOutcome outcome = Outcome(hr, ok != VARIANT_FALSE);
    if (outcome == TOutcome::Failed) Report(L"VeldanX Pad could not open \"" + path + L"\".");
    return outcome == TOutcome::Done;
}

bool TPad::CmdSave() {
    if (WaitsForOperation()) return false;
    const std::wstring name = FileName();
    // Without a real file behind the document there is nothing to write back to, so the name is
    // asked for first.
    if (name.empty() || name == L"Untitled") return CmdSaveAs(L"");
    VARIANT_BOOL ok = VARIANT_FALSE;
    Bstr empty(L"");
    ExpectOperation();
    const HRESULT hr = Hex()->SaveFile(empty.Get(), &ok);
    // A cancelled save left the document modified: the title keeps its mark from the control.
    const TOutcome outcome = Outcome(hr, ok != VARIANT_FALSE);
    if (outcome == TOutcome::Failed) Report(L"VeldanX Pad could not save \"" + name + L"\".");
    return outcome == TOutcome::Done;
}

// Saves under a given or chosen name and then makes that name the document's own. The result is
// true once the data is written, even if the control keeps the old name afterwards; that case is
// reported separately, as the file itself is complete.
bool TPad::CmdSaveAs(const std::wstring& given) {
    if (WaitsForOperation()) return false;
    std::wstring path = given;
    if (path.empty()) {
        const std::wstring current = FileName();
        if (!AskFileName(FWnd, true, current == L"Untitled" ? L"" : current, path)) return false;
    }
    VARIANT_BOOL ok = VARIANT_FALSE;
    Bstr name(path);
    ExpectOperation();
    const HRESULT hr = Hex()->SaveFile(name.Get(), &ok);
    const TOutcome outcome = Outcome(hr, ok != VARIANT_FALSE);
    if (outcome != TOutcome::Done) {
        if (outcome == TOutcome::Failed) Report(L"VeldanX Pad could not save \"" + path + L"\".");
        return false;  // cancelled: still under its old name, as nothing was written
    }
    // Later saves, and the save prompt's Yes, write to the document's own file name: it
    // must now be the new one, or a later Save would overwrite the old file.
    if (FileName() != path) {
        // Read before the name is set, because the reopening replaces the document in the control;
        // once the new name is confirmed the caret is put back.
        const uint64_t caret = Caret();
        Hex()->put_FileName(name.Get());  // reopens what was just written, under its new name
        if (FileName() != path) {
            Report(L"The document was saved to \"" + path + L"\" but is still named \"" + FileName() + L"\".");
        } else {
            GotoOffset(caret);
        }
    }
    RequestRefresh();
    return true;
}

// The menu, the window's close button and the control's own Close item all lead here.
// DestroyWindow triggers WM_DESTROY, which ends the message loop. False means that the window is
// still open, either because an operation has to stop first or because a save prompt was
// cancelled.
bool TPad::CmdExit() {
    if (Busy()) {
        // Closing the window under the operation would leave it nothing to run in: stop it,
        // and close (through the save prompt) once it has returned.
        FCloseAfterOperation = true;
        CancelOperation();
        return false;
    }
    if (!AskSaveAll()) return false;
    DestroyWindow(FWnd);
    return true;
}

// The typed text is first turned into bytes and then into the string form the control takes; each
// step can refuse with a message. A control with the second interface searches by position and
// leaves the caret alone on a miss. Otherwise the first interface does it all, in SearchWithBox.
bool TPad::Search(const TSearch& s, bool replace) {
    if (WaitsForOperation()) return false;
    // Set before the checks, so that a search refused by one of them also counts as failed and
    // does not leave the outcome of an earlier command behind.
    FOutcome = TOutcome::Failed;
    St().Notice.clear();  // what this search says replaces what the last command said
    TPattern what = s.hex ? ParseHexBytes(s.what, false) : TextToBytes(s.what, false);
    if (!what.ok) {
        Report(L"Find what: " + what.error);
        return false;
    }
    TPattern with;
    if (replace) {
        with = s.hex ? ParseHexBytes(s.with, true) : TextToBytes(s.with, true);
        if (!with.ok) {
            Report(L"Replace with: " + with.error);
            return false;
        }
    }
    std::wstring patWide, repWide;
    if (!BytesToWide(what.bytes, patWide) || (replace && !BytesToWide(with.bytes, repWide))) {
        Report(L"These bytes cannot be handed to the control through the system's code page: " +
               BytesToHex(what.bytes));
        return false;
    }
    // Remembered only now, after the input has passed the checks, so that F3 does not repeat a
    // search that cannot run.
    FSearch = s;
    FSearch.valid = true;
    Bstr pat(patWide), rep(repWide);
    // Hex patterns are bytes: matching them without case would also match other bytes.
    const bool matchCase = s.hex || s.matchCase;
    if (!Hex2()) return SearchWithBox(pat, matchCase, s.forward, replace ? &rep : nullptr);

    // The second interface's search tells a miss by its result: no box, and the caret stays
    // where the user left it (the published search would throw it to an end of the document).
    const uint64_t caret = Caret();
    const uint64_t length = what.bytes.size();
    // Forwards from the caret, past a match selected there (Find Next steps on); backwards
    // from the byte before the caret.
    uint64_t start = caret;
    if (s.forward) {
        VARIANT vs, ve;
        VariantInit(&vs);
        VariantInit(&ve);
        VARIANT_BOOL sel = VARIANT_FALSE;
        // With a match selected at 100 to 103 and the caret at 100, the search starts at 101;
        // otherwise it would find the same match again. The smaller bound must equal the caret,
        // because a selection elsewhere is not the last match.
        if (SUCCEEDED(Hex2()->GetSelection64(&vs, &ve, &sel)) && sel && SUCCEEDED(VariantChangeType(&vs, &vs, 0, VT_R8)) &&
            SUCCEEDED(VariantChangeType(&ve, &ve, 0, VT_R8)) && std::min(vs.dblVal, ve.dblVal) == static_cast<double>(caret))
            ++start;
        VariantClear(&vs);
        VariantClear(&ve);
    }
    double at = -1;
    HRESULT hr = S_OK;
    if (FScript) FScript->BeginPrompt();  // none is expected: a box would be logged as a failure
    ExpectOperation();
    FReplacing = replace;
    // Backwards from offset 0 there is nothing before the caret, and caret - 1 would wrap round in
    // the unsigned type. The call is skipped, at stays -1 and the result is an ordinary miss. The
    // third argument asks to ignore case, the opposite sense of the flag in SearchWithBox.
    if (s.forward || caret > 0)
        hr = Hex2()->SearchFrom(pat.Get(), s.forward ? VARIANT_TRUE : VARIANT_FALSE, matchCase ? VARIANT_FALSE : VARIANT_TRUE,
                               static_cast<double>(s.forward ? start : caret - 1), &at);
    FReplacing = false;
    if (FScript) FScript->EndPrompt();
    std::wstring error;
    const TOutcome outcome = Outcome(hr, at >= 0, &error);
    // A failed call and a miss both count as Failed, and hr tells them apart for the text of the
    // notice. A cancelled search adds no notice here.
    if (outcome != TOutcome::Done) {
        if (outcome == TOutcome::Failed)
            Notice(FAILED(hr) ? L"Find: " + (error.empty() ? std::wstring(L"the control cannot search.") : error)
                              : (s.forward ? L"Not found after the caret: " : L"Not found before the caret: ") +
                                    (s.hex ? BytesToHex(what.bytes) : L"\"" + s.what + L"\""));
        return false;
    }
    const uint64_t found = static_cast<uint64_t>(at);
    if (!replace) {
        Hex2()->GotoAdr64(at);
        // The end of the selection is inclusive: a match of 4 bytes at 16 is selected from 16 to
        // 19. The caret has been put on its first byte, which is what the next forward search
        // checks to step past it.
        Hex2()->SetSelection64(VARIANT_TRUE, at, static_cast<double>(found + length - 1));
        Hex()->DrawGrid();
        RequestRefresh();
        return true;
    }
    // The published replace searches as well: from just past the match, backwards, the first
    // match it meets is this one, so it never reaches its own box.
    Hex2()->GotoAdr64(static_cast<double>(found + 1));
    if (SearchWithBox(pat, matchCase, false, &rep)) return true;
    // A cancelled replace is not described as a refusal by the document; the notice is kept for a
    // real failure.
    if (FOutcome == TOutcome::Failed)
        Notice(L"The match is selected but was not replaced: the document is read-only, or there is nothing to "
               L"replace it with.");
    return false;
}

// IVeldanX's own search and replace: a miss shows the control's modal "not found" box.
bool TPad::SearchWithBox(Bstr& pat, bool matchCase, bool forward, Bstr* rep) {
    // A null rep means a plain search. Here true asks for matching case, unlike in SearchFrom, so
    // matchCase must not be inverted. The prompt calls let a script expect the control's box.
    const VARIANT_BOOL caseSens = matchCase ? VARIANT_TRUE : VARIANT_FALSE;
    const VARIANT_BOOL fwd = forward ? VARIANT_TRUE : VARIANT_FALSE;
    VARIANT_BOOL found = VARIANT_FALSE;
    HRESULT hr;
    if (FScript) FScript->BeginPrompt();
    ExpectOperation();
    if (rep) hr = Hex()->ReplaceStr(pat.Get(), caseSens, fwd, rep->Get(), &found);
    else hr = Hex()->SearchStr(pat.Get(), caseSens, fwd, &found);
    if (FScript) FScript->EndPrompt();
    return Outcome(hr, found != VARIANT_FALSE) == TOutcome::Done;
}

bool TPad::ChooseFontFor(UINT cmd) {
    ComPtr<IFontDisp> current;
    OLE_COLOR colour = 0;
    if (cmd == IDM_HEXFONT) { Hex()->get_HexFont(current.Put()); Hex()->get_HexColor(&colour); }
    else if (cmd == IDM_TEXTFONT) { Hex()->get_TextFont(current.Put()); Hex()->get_TextColor(&colour); }
    else { Hex()->get_OffsetFont(current.Put()); Hex()->get_OffsetColor(&colour); }

    LOGFONTW lf{};
    HDC dc = GetDC(FWnd);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(FWnd, dc);
    // The size and style are read through IFont, as IFontDisp has no such methods of its own. If
    // that interface is missing, lf stays zeroed and the dialog opens without a preset face.
    if (auto font = current.As<IFont>(IID_IFont)) {
        Bstr name;
        CY size{};
        BOOL bold = FALSE, italic = FALSE, underline = FALSE, strike = FALSE;
        SHORT charset = DEFAULT_CHARSET;
        font->get_Name(name.Put());
        font->get_Size(&size);
        font->get_Bold(&bold);
        font->get_Italic(&italic);
        font->get_Underline(&underline);
        font->get_Strikethrough(&strike);
        font->get_Charset(&charset);
        const std::wstring n = name.Str();
        wcsncpy(lf.lfFaceName, n.c_str(), LF_FACESIZE - 1);
        // The size is in 1/10000 of a point, and the dialog expects pixels; the minus sign means
        // the height of the characters without the internal leading. 10 points at 96 dpi give -13.
        // Fractions of a point are dropped.
        lf.lfHeight = -MulDiv(static_cast<int>(size.int64 / 10000), dpi, 72);
        lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = italic ? 1 : 0;
        lf.lfUnderline = underline ? 1 : 0;
        lf.lfStrikeOut = strike ? 1 : 0;
        lf.lfCharSet = static_cast<BYTE>(charset);
    }
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = FWnd;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
    // A system-colour reference (high byte 0x80) is not an RGB the dialog can show.
    cf.rgbColors = (colour & 0xFF000000u) ? RGB(0, 0, 0) : static_cast<COLORREF>(colour);
    if (!ChooseFontW(&cf)) return false;
    // The size is taken from iPointSize, in tenths of a point, and not from lfHeight, so it does
    // not depend on the screen's resolution.
    return ApplyFont(cmd, lf, cf.iPointSize, cf.rgbColors);
}

// Creates an OLE font from the description and gives it to the column that cmd names; an id other
// than the hex and text ones means the offset column. SetUpPane uses it for the first face and
// ChooseFontFor for the user's choice.
bool TPad::ApplyFont(UINT cmd, const LOGFONTW& lf, int tenthsOfPoint, COLORREF colour) {
    FONTDESC fd{};
    fd.cbSizeofstruct = sizeof fd;
    fd.lpstrName = const_cast<LPOLESTR>(lf.lfFaceName);
    fd.cySize.int64 = static_cast<LONGLONG>(tenthsOfPoint) * 1000;  // tenths of a point to 1/10000
    fd.sWeight = static_cast<SHORT>(lf.lfWeight);
    fd.sCharset = lf.lfCharSet;
    fd.fItalic = lf.lfItalic != 0;
    fd.fUnderline = lf.lfUnderline != 0;
    fd.fStrikethrough = lf.lfStrikeOut != 0;
    ComPtr<IFontDisp> chosen;
    if (FAILED(OleCreateFontIndirect(&fd, IID_IFontDisp, chosen.PutVoid())) || !chosen) {
        Report(L"The font could not be created.");
        return false;
    }
    HRESULT hr;
    const bool setColour = colour != CLR_INVALID;
    if (cmd == IDM_HEXFONT) { hr = Hex()->put_HexFont(chosen.Get()); if (setColour) Hex()->put_HexColor(colour); }
    else if (cmd == IDM_TEXTFONT) { hr = Hex()->put_TextFont(chosen.Get()); if (setColour) Hex()->put_TextColor(colour); }
    else { hr = Hex()->put_OffsetFont(chosen.Get()); if (setColour) Hex()->put_OffsetColor(colour); }
    // E_PENDING is the control's answer while an operation runs. That passes by itself, so it is
    // told in the status bar; other failures get a message box.
    if (hr == E_PENDING) Notice(ErrorText(L"An operation is under way."));
    else if (FAILED(hr)) Report(L"The control refused the font.");
    return SUCCEEDED(hr);
}

std::wstring TPad::FontText(UINT cmd) {
    ComPtr<IFontDisp> disp;
    if (cmd == IDM_HEXFONT) Hex()->get_HexFont(disp.Put());
    else if (cmd == IDM_TEXTFONT) Hex()->get_TextFont(disp.Put());
    else Hex()->get_OffsetFont(disp.Put());
    auto font = disp.As<IFont>(IID_IFont);
    if (!font) return L"?";
    Bstr name;
    CY size{};
    font->get_Name(name.Put());
    font->get_Size(&size);
    // Half of the unit is added before the division, so the size is rounded: 97500, which is 9.75
    // points, is given as 10pt.
    return name.Str() + L" " + std::to_wstring((size.int64 + 5000) / 10000) + L"pt";
}

void TPad::ShowFind(bool replace) {
    // Find and Replace share one handle, so the older dialog goes before the new one is made. The
    // handle may belong to a window that is already closed, hence the IsWindow test here and in
    // Run.
    if (FFind && IsWindow(FFind)) DestroyWindow(FFind);
    FFind = CreateFindDialog(*this, FInstance, replace);
    if (FFind) ShowWindow(FFind, SW_SHOW);
}

// ---- panes ----------------------------------------------------------------------------

bool TPad::Split() {
    if (IsSplit()) return true;
    if (WaitsForOperation()) return false;
    if (!Pane().Hex3() || !FGetControl) {
        Notice(L"Split: this control cannot show its document in a second pane.");
        return false;
    }
    const int first = FActive;
    FPanes[1] = std::make_unique<TPadPane>(*this, 1);
    TPadPane& second = *FPanes[1];
    std::wstring why = L"the second control could not be created.";
    bool ok = second.Create(FInstance, FWnd, FGetControl) && second.Hex3();
    if (ok) {
        // The new pane is made active before it is set up, because SetUpPane works through the
        // active pane. The document is shared after that.
        FActive = 1;
        SetUpPane();
        const HRESULT hr = second.Hex3()->ShareDocument(FPanes[0]->Hex3());
        if (FAILED(hr)) why = ErrorText(L"the control refused to share its document.");
        ok = SUCCEEDED(hr);
    }
    // Undoes the attempt: FActive must leave the second pane before that pane is deleted, and
    // Layout then gives the first one the full height again. The reason was fetched right after
    // the failing call, before this cleanup could replace the error object.
    if (!ok) {
        FActive = first;
        FPanes[1].reset();
        Layout();
        Notice(L"Split: " + why);
        return false;
    }
    // The new pane starts where the first one is.
    const uint64_t caret = FPanes[0]->Caret();
    if (IVeldanX2* h = second.Hex2()) h->GotoAdr64(static_cast<double>(caret));
    Layout();
    FocusPane(1);
    return true;
}

// The lower pane is the one that goes, even if the user is working in it. If it holds a document
// of its own, the save prompt is asked about that one, and a refusal keeps the split.
bool TPad::Unsplit() {
    if (!IsSplit()) return true;
    if (WaitsForOperation()) return false;
    // A pane that went its own way (File -> New there) holds a document nobody else shows.
    if (!ShownElsewhere(*FPanes[1])) {
        const int active = FActive;
        FActive = 1;
        const bool ok = AskSave();
        FActive = active;
        if (!ok) return false;
    }
    // Set before the reset, so that nothing reaches for the deleted pane through FActive.
    FActive = 0;
    FPanes[1].reset();
    Layout();
    FocusPane(0);
    return true;
}

bool TPad::FocusPane(int index) {
    TPadPane* pane = PaneAt(index);
    if (!pane) return false;
    // Set before SetFocus, so that a PaneFocused caused by the focus change finds the pane already
    // active and does nothing.
    FActive = index;
    if (HWND c = pane->ControlWindow()) SetFocus(c);
    if (FInspector && FShowInspector) FInspector->Show(Caret());
    RequestRefresh();
    return true;
}

void TPad::PaneFocused(TPadPane& pane) {
    // The second test makes sure that the pane is the one registered under its index. A pane that
    // is still being created or already being removed cannot become active through a late focus
    // event.
    if (pane.Index() != FActive && PaneAt(pane.Index()) == &pane) {
        FActive = pane.Index();
        RequestRefresh();
    }
}

void TPad::EvInputMode(bool ins) {
    FInsert = ins;
    RequestRefresh();
}

// ---- events ---------------------------------------------------------------------------

// The control's "Close" item only asks; closing goes through the save prompt, after the
// control's own operation has returned.
void TPad::EvClose() { PostMessageW(FWnd, WM_PAD_CLOSEREQUEST, 0, 0); }
void TPad::EvHighlightRemoved(long) { RequestRefresh(); }
void TPad::EvAny() { RequestRefresh(); }

bool TPad::CmdCopyAs(int format) {
    ExpectOperation();
    // Without the second interface the call is replaced by an error code, so that this case runs
    // through the same Outcome and notice as a refusal by the control.
    const HRESULT hr = Hex2() ? Hex2()->CopyAs(static_cast<TxCopyFormat>(format)) : E_NOINTERFACE;
    std::wstring error;
    const TOutcome outcome = Outcome(hr, true, &error);
    if (outcome == TOutcome::Failed)
        Notice(L"Copy as " + StripMenuText(CopyFormats()[static_cast<size_t>(format)].name) + L": " +
               (error.empty() ? L"the control cannot do this." : error));
    if (outcome != TOutcome::Done) return false;
    // Set at once after a successful copy, so that Paste is enabled in the menu without waiting
    // for an event.
    St().CanPaste = true;
    return true;
}

bool TPad::CmdCodePage(long id) {
    if (!Hex2() || FAILED(Hex2()->put_CharCodePage(id))) {
        Notice(ErrorText(L"The control cannot show code page " + std::to_wstring(id) + L"."));
        return false;
    }
    RequestRefresh();
    return true;
}

}  // namespace pad

// ---- entry point --------------------------------------------------------------------------

namespace {

// The string is built from the returned length. "C:\Tools\VeldanXPad.exe" gives "C:\Tools",
// without a separator at the end, so callers add their own. A path without a separator gives the
// current folder.
std::wstring ModuleFolder() {
    wchar_t buf[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(sizeof buf / sizeof buf[0]));
    std::wstring path(buf, n);
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? L"." : path.substr(0, cut);
}

bool FileExists(const std::wstring& p) {
    const DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Looks up the class id only and creates no object, so a registered control whose file is missing
// still counts as registered.
bool ProgIdRegistered() {
    CLSID clsid;
    return SUCCEEDED(CLSIDFromProgID(pad::kProgId, &clsid));
}

void Usage() {
    MessageBoxW(nullptr,
                L"VeldanXPad [--regfree MANIFEST] [--script FILE [--log FILE]] [FILE]\n\n"
                L"FILE            a file to open at start\n"
                L"--regfree M     use the control through its assembly manifest M, unregistered\n"
                L"--script S      run the scripted session S (see the maintainer notes)\n"
                L"--log L         where a scripted session writes its log",
                pad::kAppName, MB_OK | MB_ICONINFORMATION);
}

// Reads the whole file as UTF-8 and splits it at line feeds, with or without a carriage return
// before them. ok tells an unreadable file from an empty one. An empty file gives one empty line,
// and a file that ends with a line feed gives an empty line at the end.
std::vector<std::wstring> ReadLines(const std::wstring& path, bool& ok) {
    std::vector<std::wstring> lines;
    ok = false;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return lines;
    std::string bytes;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
    CloseHandle(f);
    std::wstring text;
    if (!bytes.empty()) {
        // The first call only measures and the second fills the string. It is skipped for an empty
        // file because MultiByteToWideChar treats a length of zero as an error.
        const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
        text.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    }
    size_t start = 0;
    // The comparison includes the end of the text, so that the part after the last line feed
    // becomes a line too. Stepping past the end then stops the loop.
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    ok = true;
    return lines;
}

// Sharp at every display scale: per-monitor aware (version 2 where the system has it, as
// Wine 8 has not), else system aware. A manifest beside the program may have said so first;
// then the calls fail and change nothing.
void DeclareDpiAwareness() {
    HMODULE user = GetModuleHandleW(L"user32.dll");
    using TSetContext = BOOL(WINAPI*)(HANDLE);
    // Looked up by name because older systems lack the function, and a direct import would keep
    // the program from starting there. The settings are tried from the most capable down until one
    // is accepted.
    if (auto set = reinterpret_cast<TSetContext>(
            reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")))) {
        if (set(HANDLE(INT_PTR(-4))) || set(HANDLE(INT_PTR(-3))) || set(HANDLE(INT_PTR(-2)))) return;
        if (GetLastError() == ERROR_ACCESS_DENIED) return;  // already declared
    }
    SetProcessDPIAware();
}

}  // namespace

// Returns 0 after showing the help, 1 when the window or the control could not be created, 2 for a
// wrong command line or an unreadable script and 3 when OLE could not start; otherwise the result
// comes from Run. The display awareness is declared first, because it must be settled before a
// window exists.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    DeclareDpiAwareness();
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring file, script, log, manifest;
    for (int i = 1; argv && i < argc; ++i) {
        const std::wstring a = argv[i];
        // An option that stands last has no value and fails this test. As it begins with two
        // dashes it is not taken for a file name either, so it ends in the usage text. A second
        // file name ends there too.
        if ((a == L"--script" || a == L"--log" || a == L"--regfree") && i + 1 < argc) {
            (a == L"--script" ? script : a == L"--log" ? log : manifest) = argv[++i];
        } else if (a == L"--help" || a == L"/?") {
            LocalFree(argv);
            Usage();
            return 0;
        } else if (file.empty() && !(a.size() > 1 && a[0] == L'-' && a[1] == L'-')) {
            file = a;
        } else {
            LocalFree(argv);
            Usage();
            return 2;
        }
    }
    if (argv) LocalFree(argv);

    // Declared before app, so it is destroyed after it: the controls must be released while OLE is
    // still running.
    pad::OleSession ole;
    if (!ole.Ok()) return 3;
    // Unregistered, but the control's manifest is beside us: go registration-free.
    if (manifest.empty() && !ProgIdRegistered()) {
        const std::wstring beside = ModuleFolder() + L"\\VeldanXControl1.manifest";
        if (FileExists(beside)) manifest = beside;
    }

    pad::TPad app(instance, manifest);
    if (!script.empty()) {
        bool ok = false;
        auto lines = ReadLines(script, ok);
        if (!ok) {
            MessageBoxW(nullptr, (L"Cannot read the script " + script).c_str(), pad::kAppName, MB_OK | MB_ICONERROR);
            return 2;
        }
        app.SetScript(std::make_unique<pad::TScript>(app, std::move(lines), log));
    }
    // Must come before Create, which opens the start file itself once the control is ready.
    app.OpenAtStart(file);
    if (!app.Create(show)) return 1;
    return app.Run();
}
