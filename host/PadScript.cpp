// Scripted sessions (--script): demo and end-to-end runs of VeldanX Pad without a person.
//
// One command per line; blank lines and lines starting with # are skipped:
//   open PATH | new | save | saveas PATH | exit        the File menu (exit and new ask to save)
//   answer yes|no|cancel|ok                            answer the next prompt or warning box;
//                                                      a box nobody armed an answer for is
//                                                      logged as a failure and cancelled;
//                                                      answers queue up, one per box
//   answer type TEXT | answer button CAPTION           a dialog: TEXT typed into its first edit
//                                                      and OK pressed, or the button pressed
//   dialog goto | dialog bookmarks                     open Go to Offset or the bookmark list
//                                                      (modal: answer it first)
//   goto OFFSET | select START END                     caret and selection through IVeldanX
//   type TEXT                                          characters typed into the control
//   key NAME [COUNT]                                   left right up down home end pgup pgdn
//                                                      insert delete backspace enter tab, and
//                                                      ctrl+ with one of them or a letter
//   undo | redo | cut | copy | paste | delete | selectall | findnext (F3: the last find again)
//   find text|hex PATTERN                              the Find dialog's search
//   replace text|hex PATTERN => REPLACEMENT            one replacement
//   bpl N | values hex|dec|bin | offsets hex|dec       the View menu
//   font hex|text|offset SIZE NAME                     a column's font, as the font dialog sets it
//   dialog find|replace text|hex PATTERN [=> REPL]     fill in the Find/Replace dialog and press
//                                                      its Find Next (or Replace) button
//   gotooffset TEXT                                    Go to Offset as typed (1234, 0x4D2, +N, -N)
//   bookmark toggle|next|prev|clear | bookmarks        the Bookmarks menu; bookmarks logs the list
//   bookmarks go INDEX                                 the list's Go to on its INDEX-th line (from 0)
//   inspector                                          log every row of the data inspector
//   endian little|big                                  the inspector's byte order switch
//   setvalue KIND TEXT                                 type TEXT into the inspector's KIND row
//                                                      (int8 ... guid, as its label without
//                                                      spaces) and press Enter
//   codepage N | copyas FORMAT                         View > Character set, Edit > Copy as
//                                                      (hexspaced hexplain c python base64 textdump)
//   clipboard                                          log the clipboard's text
//   probe                                              log which areas of IVeldanX2 the control
//                                                      serves ("probe ValueAt yes|no", ...)
//   state                                              log caret, selection, menus, status
//   size WIDTH HEIGHT                                  the main window's size at 96 dpi, scaled
//                                                      to the screen's resolution
//   fits                                               fails when a status bar text is cut
//                                                      short (each box answered logs
//                                                      "box CAPTION fits" or what it clips)
//   begin COMMAND                                      run COMMAND from the Pad's own loop and go
//                                                      on beside it (while a long operation runs)
//   waitprogress MS | waitidle MS                      wait (at most MS) until the progress shows,
//                                                      or until what began has ended
//   progress                                           log the operation's status parts, Busy,
//                                                      LastOperationCancelled, the greyed commands
//   cancel | escape                                    press the status bar's Cancel button; Esc
//                                                      in the Find dialog (or the main window)
//                                                      A search that was cancelled logs
//                                                      "cancelled ..." instead of "ok"/"fail".
//   wait MS | signal PATH | waitfile PATH              pacing and hand-shakes with a driver
// Each command logs "ok ..." or "fail ...: why"; the run ends with "done", the window
// closes without asking, and the process exit code is 1 when any command failed.
#include "Pad.h"

#include <commctrl.h>

#include "PadValues.h"
#include "resource.h"

#include <cwchar>
#include <cwctype>

namespace pad {

namespace {

TScript* gScript = nullptr;  // timer procedures have no context pointer
UINT_PTR gStepTimer = 0, gAnswerTimer = 0;

bool ParseLong(const std::wstring& s, long& out) {
    if (s.empty()) return false;
    wchar_t* end = nullptr;
    const long long v = wcstoll(s.c_str(), &end, 0);
    if (!end || *end || v < -2147483648LL || v > 2147483647LL) return false;
    out = static_cast<long>(v);
    return true;
}

// "DOS date" is typed as dosdate, "Unix time32" as unixtime32.
int KindByName(const std::wstring& name) {
    for (int k = 0; k < kValueKinds; ++k) {
        std::wstring n;
        for (const wchar_t* c = KindName(k); *c; ++c)
            if (*c != L' ') n += static_cast<wchar_t>(towlower(*c));
        if (n == name) return k;
    }
    return -1;
}

std::wstring ClipboardText(HWND owner) {
    std::wstring text;
    if (!OpenClipboard(owner)) return L"(the clipboard cannot be opened)";
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            text = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    std::wstring out;  // one log line: line breaks shown as \n
    for (wchar_t c : text) {
        if (c == L'\r') continue;
        if (c == L'\n') out += L"\\n";
        else out += c;
    }
    return out;
}

UINT KeyCode(const std::wstring& name) {
    static const struct { const wchar_t* name; UINT vk; } keys[] = {
        {L"left", VK_LEFT}, {L"right", VK_RIGHT}, {L"up", VK_UP}, {L"down", VK_DOWN},
        {L"home", VK_HOME}, {L"end", VK_END}, {L"pgup", VK_PRIOR}, {L"pgdn", VK_NEXT},
        {L"insert", VK_INSERT}, {L"delete", VK_DELETE}, {L"backspace", VK_BACK},
        {L"enter", VK_RETURN}, {L"tab", VK_TAB},
    };
    for (const auto& k : keys)
        if (name == k.name) return k.vk;
    return 0;
}

struct TFoundBox {
    HWND box = nullptr;
    HWND skip = nullptr;
};

BOOL CALLBACK FindBox(HWND h, LPARAM lp) {
    auto* f = reinterpret_cast<TFoundBox*>(lp);
    wchar_t cls[32] = L"";
    GetClassNameW(h, cls, 32);
    if (h != f->skip && IsWindowVisible(h) && wcscmp(cls, L"#32770") == 0) {
        f->box = h;
        return FALSE;
    }
    return TRUE;
}

struct TBoxText {
    std::wstring text;
    HWND button = nullptr;
    std::wstring want;  // caption of the button to press, without '&'
};

BOOL CALLBACK ReadBox(HWND h, LPARAM lp) {
    auto* t = reinterpret_cast<TBoxText*>(lp);
    wchar_t cls[32] = L"";
    GetClassNameW(h, cls, 32);
    const std::wstring text = WindowText(h);
    if (_wcsicmp(cls, L"Static") == 0 && !text.empty()) {
        if (!t->text.empty()) t->text += L" ";
        t->text += text;
    }
    if (_wcsicmp(cls, L"Button") == 0 && _wcsicmp(StripAmpersand(text).c_str(), t->want.c_str()) == 0)
        t->button = h;
    return TRUE;
}

// " name=1" for an enabled item, " name=0" for a greyed one, of the menu bar's popup `index`,
// as the Pad sets them up when it opens.
std::wstring MenuStates(HWND wnd, int index, std::initializer_list<std::pair<const wchar_t*, UINT>> items) {
    HMENU menu = GetSubMenu(GetMenu(wnd), index);
    SendMessageW(wnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), index);
    std::wstring s;
    for (const auto& [name, id] : items)
        s += std::wstring(L" ") + name + ((GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) ? L"=0" : L"=1");
    return s;
}

// " [text]" for every part of the status bar.
std::wstring StatusTexts(HWND wnd) {
    HWND status = FindWindowExW(wnd, nullptr, STATUSCLASSNAMEW, nullptr);
    std::wstring s;
    const int parts = status ? static_cast<int>(SendMessageW(status, SB_GETPARTS, 0, 0)) : 0;
    for (int i = 0; i < parts; ++i) {
        wchar_t buf[256] = L"";
        if (LOWORD(SendMessageW(status, SB_GETTEXTLENGTHW, i, 0)) < 256)
            SendMessageW(status, SB_GETTEXTW, i, reinterpret_cast<LPARAM>(buf));
        s += L" [" + std::wstring(buf) + L"]";
    }
    return s;
}

}  // namespace

TScript::TScript(TPad& pad, std::vector<std::wstring> lines, std::wstring logPath)
    : FPad(pad), FLines(std::move(lines)), FLogPath(std::move(logPath)) {
    gScript = this;
}

void TScript::Log(const std::wstring& line) {
    if (FLogPath.empty()) return;
    HANDLE f = CreateFileW(FLogPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    std::wstring w = line + L"\n";
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), bytes.data(), n, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
}

void TScript::Start() {
    Log(L"start");
    if (!gStepTimer) gStepTimer = SetTimer(nullptr, 0, 40, &TScript::StepTimer);
}

void CALLBACK TScript::StepTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (gScript) gScript->Step();
}

void TScript::Step() {
    if (FBusy) return;  // a command is still running (a modal box is up)
    if (FCtrlHeld) {
        // The keys that "key ctrl+..." posted have been handled: Ctrl goes up again.
        BYTE keys[256];
        if (GetKeyboardState(keys)) {
            keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
            SetKeyboardState(keys);
        }
        FCtrlHeld = false;
    }
    if (FWaitFor != TWaitFor::Nothing) {
        const bool met = FWaitFor == TWaitFor::Progress ? FPad.ProgressShown()
                                                        : FBegun.empty() && !FBegunRunning && !FPad.Busy();
        if (!met && static_cast<LONG>(GetTickCount() - FWaitDeadline) < 0) return;
        Log((met ? L"ok " : L"fail ") + FWaitLine + (met ? L"" : L": not before the time was up"));
        if (!met) ++FFailures;
        FWaitFor = TWaitFor::Nothing;
    }
    if (FWaitUntil) {
        if (static_cast<LONG>(GetTickCount() - FWaitUntil) < 0) return;
        FWaitUntil = 0;
    }
    if (!FWaitFile.empty()) {
        if (GetFileAttributesW(FWaitFile.c_str()) == INVALID_FILE_ATTRIBUTES) return;
        FWaitFile.clear();
    }
    if (FNext >= FLines.size()) {
        if (!FBegun.empty() || FBegunRunning) return;  // the window must outlive what runs in it
        KillTimer(nullptr, gStepTimer);
        gStepTimer = 0;
        Log(FFailures ? L"done with " + std::to_wstring(FFailures) + L" failure(s)" : L"done");
        // A scripted run always ends its process, even when the script did not exit.
        DestroyWindow(FPad.Window());
        return;
    }
    const std::wstring line = Trim(FLines[FNext++]);
    if (line.empty() || line[0] == L'#') return;
    FBusy = true;
    const bool ok = Execute(line);
    FBusy = false;
    if (!IsWindow(FPad.Window())) {
        // The window is gone (exit): what is left does not run.
        KillTimer(nullptr, gStepTimer);
        gStepTimer = 0;
        Log(L"done");
        return;
    }
    if (!ok) ++FFailures;
}

bool TScript::Execute(const std::wstring& line) {
    const size_t sp = line.find(L' ');
    const std::wstring cmd = line.substr(0, sp);
    const std::wstring arg = sp == std::wstring::npos ? L"" : Trim(line.substr(sp + 1));
    IVeldanX* hex = FPad.Hex();
    auto ok = [&](bool good, const std::wstring& why = L"") {
        Log((good ? L"ok " : L"fail ") + line + (good || why.empty() ? L"" : L": " + why));
        return good;
    };
    auto twoLongs = [&](long& a, long& b) {
        const size_t cut = arg.find(L' ');
        return cut != std::wstring::npos && ParseLong(Trim(arg.substr(0, cut)), a) &&
               ParseLong(Trim(arg.substr(cut + 1)), b);
    };
    if (!hex) return ok(false, L"no control");

    if (cmd == L"open") return ok(FPad.CmdOpen(arg, true));
    if (cmd == L"new") return ok(FPad.CmdNew());
    if (cmd == L"save") return ok(FPad.CmdSave());
    if (cmd == L"saveas") return ok(!arg.empty() && FPad.CmdSaveAs(arg), L"needs a path");
    if (cmd == L"exit") {
        Log(L"ok exit requested");
        if (!FPad.CmdExit()) Log(L"ok exit cancelled");  // the prompt was answered Cancel
        return true;
    }
    if (cmd == L"answer") {
        static const struct { const wchar_t* name; int id; } answers[] = {
            {L"yes", IDYES}, {L"no", IDNO}, {L"cancel", IDCANCEL}, {L"ok", IDOK}};
        for (const auto& a : answers)
            if (arg == a.name) { ArmAnswer(a.id); return ok(true); }
        if (arg.rfind(L"type ", 0) == 0) { ArmAnswer(IDOK, L"", line.substr(line.find(L"type ") + 5)); return ok(true); }
        if (arg.rfind(L"button ", 0) == 0 && arg.size() > 7) { ArmAnswer(0, arg.substr(7)); return ok(true); }
        return ok(false, L"answer yes, no, cancel, ok, type TEXT or button CAPTION");
    }
    if (cmd == L"goto") {
        long adr = 0;
        if (!ParseLong(arg, adr)) return ok(false, L"needs an offset");
        return ok(SUCCEEDED(hex->GotoAdr(adr)));
    }
    if (cmd == L"select") {
        long a = 0, b = 0;
        if (!twoLongs(a, b)) return ok(false, L"needs START END");
        const bool good = SUCCEEDED(hex->SetSelection(VARIANT_TRUE, a, b)) && SUCCEEDED(hex->DrawGrid());
        return ok(good);
    }
    if (cmd == L"type" || cmd == L"key") {
        HWND target = FPad.ControlWindow();
        if (!target) return ok(false, L"the control has no window");
        SetFocus(target);
        if (cmd == L"type") {
            const std::wstring text = sp == std::wstring::npos ? L"" : line.substr(sp + 1);  // verbatim
            for (wchar_t c : text) PostMessageW(target, WM_CHAR, c, 1);
            return ok(!text.empty(), L"nothing to type");
        }
        const size_t cut = arg.find(L' ');
        std::wstring name = arg.substr(0, cut);
        const bool ctrl = name.rfind(L"ctrl+", 0) == 0;
        if (ctrl) name = name.substr(5);
        UINT vk = KeyCode(name);
        if (!vk && ctrl && name.size() == 1 && std::iswalpha(name[0])) vk = std::towupper(name[0]);
        long count = 1;
        if (cut != std::wstring::npos && !ParseLong(Trim(arg.substr(cut + 1)), count)) return ok(false, L"bad count");
        if (!vk) return ok(false, L"unknown key");
        if (ctrl) {
            // Held in the thread's key state, where the Pad's accelerators and the control
            // read the modifiers, until the next command.
            BYTE keys[256];
            if (!GetKeyboardState(keys)) return ok(false, L"no key state");
            keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
            SetKeyboardState(keys);
            FCtrlHeld = true;
        }
        const UINT scan = MapVirtualKeyW(vk, 0);
        for (long i = 0; i < count; ++i) {
            PostMessageW(target, WM_KEYDOWN, vk, 1 | (scan << 16));
            PostMessageW(target, WM_KEYUP, vk, 1 | (scan << 16) | (3u << 30));
        }
        return ok(true);
    }
    static const struct { const wchar_t* name; UINT id; } commands[] = {
        {L"undo", IDM_UNDO}, {L"redo", IDM_REDO}, {L"cut", IDM_CUT}, {L"copy", IDM_COPY},
        {L"paste", IDM_PASTE}, {L"delete", IDM_DELETE}, {L"selectall", IDM_SELECTALL}, {L"findnext", IDM_FINDNEXT}};
    for (const auto& c : commands)
        if (cmd == c.name) {
            SendMessageW(FPad.Window(), WM_COMMAND, c.id, 0);
            return ok(true);
        }
    if (cmd == L"find" || cmd == L"replace") {
        const size_t cut = arg.find(L' ');
        const std::wstring kind = arg.substr(0, cut);
        if ((kind != L"text" && kind != L"hex") || cut == std::wstring::npos) return ok(false, L"find text|hex PATTERN");
        TSearch s;
        s.hex = kind == L"hex";
        s.matchCase = true;
        std::wstring rest = arg.substr(cut + 1);
        if (cmd == L"replace") {
            const size_t arrow = rest.find(L" => ");
            if (arrow == std::wstring::npos) return ok(false, L"replace text|hex PATTERN => REPLACEMENT");
            s.with = rest.substr(arrow + 4);
            rest = rest.substr(0, arrow);
        }
        s.what = rest;
        const bool found = FPad.Search(s, cmd == L"replace");
        if (!found && FPad.LastOutcome() == TOutcome::Cancelled) {
            Log(L"cancelled " + line);
            return true;
        }
        return ok(found, L"not found or refused");
    }
    if (cmd == L"bpl" || cmd == L"values" || cmd == L"offsets") {
        static const struct { const wchar_t* cmd; const wchar_t* arg; UINT id; } view[] = {
            {L"bpl", L"2", IDM_BPL2}, {L"bpl", L"4", IDM_BPL4}, {L"bpl", L"8", IDM_BPL8},
            {L"bpl", L"16", IDM_BPL16}, {L"values", L"hex", IDM_VALHEX}, {L"values", L"dec", IDM_VALDEC},
            {L"values", L"bin", IDM_VALBIN}, {L"offsets", L"hex", IDM_OFSHEX}, {L"offsets", L"dec", IDM_OFSDEC}};
        for (const auto& v : view)
            if (cmd == v.cmd && arg == v.arg) {
                SendMessageW(FPad.Window(), WM_COMMAND, v.id, 0);
                return ok(true);
            }
        return ok(false, L"unknown view setting");
    }
    if (cmd == L"font") {
        static const struct { const wchar_t* name; UINT id; } columns[] = {
            {L"hex", IDM_HEXFONT}, {L"text", IDM_TEXTFONT}, {L"offset", IDM_OFFSETFONT}};
        const size_t a = arg.find(L' ');
        const size_t b = a == std::wstring::npos ? a : arg.find(L' ', a + 1);
        long points = 0;
        if (b == std::wstring::npos || !ParseLong(arg.substr(a + 1, b - a - 1), points) || points <= 0)
            return ok(false, L"font hex|text|offset SIZE NAME");
        for (const auto& c : columns)
            if (arg.substr(0, a) == c.name) {
                LOGFONTW lf{};
                lf.lfWeight = FW_NORMAL;
                lf.lfCharSet = DEFAULT_CHARSET;
                wcsncpy(lf.lfFaceName, arg.substr(b + 1).c_str(), LF_FACESIZE - 1);
                const bool good = FPad.ApplyFont(c.id, lf, static_cast<int>(points * 10), RGB(0, 0, 0x80));
                Log(L"font " + std::wstring(c.name) + L" " + FPad.FontText(c.id));
                return ok(good);
            }
        return ok(false, L"font hex|text|offset SIZE NAME");
    }
    if (cmd == L"dialog" && (arg == L"goto" || arg == L"bookmarks")) {
        BeginPrompt();
        if (arg == L"goto") FPad.ShowGoto();
        else FPad.ShowBookmarks();
        EndPrompt();
        return ok(true);
    }
    if (cmd == L"dialog") {
        // dialog find|replace text|hex PATTERN [=> REPLACEMENT]
        const size_t a = arg.find(L' ');
        const size_t b = a == std::wstring::npos ? a : arg.find(L' ', a + 1);
        if (b == std::wstring::npos) return ok(false, L"dialog find|replace text|hex PATTERN");
        const bool replace = arg.substr(0, a) == L"replace";
        const bool hexMode = arg.substr(a + 1, b - a - 1) == L"hex";
        std::wstring what = arg.substr(b + 1), with;
        const size_t arrow = what.find(L" => ");
        if (arrow != std::wstring::npos) { with = what.substr(arrow + 4); what = what.substr(0, arrow); }
        FPad.ShowFind(replace);
        HWND dlg = FPad.FindDialog();
        if (!dlg) return ok(false, L"the dialog did not open");
        CheckDlgButton(dlg, IDC_HEX, hexMode ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextW(dlg, IDC_WHAT, what.c_str());  // previews the bytes, as typing does
        SetDlgItemTextW(dlg, IDC_WITH, with.c_str());
        Log(L"dialog shows " + WindowText(GetDlgItem(dlg, IDC_HINT)));
        CheckDlgButton(dlg, IDC_CASE, BST_CHECKED);
        CheckRadioButton(dlg, IDC_UP, IDC_DOWN, IDC_DOWN);
        BeginPrompt();
        SendMessageW(GetDlgItem(dlg, replace ? IDC_REPLACE : IDC_FINDNEXT), BM_CLICK, 0, 0);
        EndPrompt();
        Log(L"dialog says " + WindowText(GetDlgItem(dlg, IDC_HINT)));
        SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
        return ok(true);
    }
    if (cmd == L"size") {
        // The main window's size, given as at 96 dpi and scaled to the screen's.
        long w = 0, h = 0;
        if (!twoLongs(w, h) || w <= 0 || h <= 0) return ok(false, L"size WIDTH HEIGHT");
        HDC dc = GetDC(FPad.Window());
        const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc) ReleaseDC(FPad.Window(), dc);
        return ok(SetWindowPos(FPad.Window(), nullptr, 0, 0, MulDiv(w, dpi, 96), MulDiv(h, dpi, 96),
                               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE);
    }
    if (cmd == L"fits") {
        // The status bar's texts as they stand: each within its part.
        std::wstring clipped;
        for (const std::wstring& t : ClippedStatusTexts(FindWindowExW(FPad.Window(), nullptr, STATUSCLASSNAMEW, nullptr)))
            clipped += L" [" + t + L"]";
        return ok(clipped.empty(), L"the status bar clips" + clipped);
    }
    if (cmd == L"gotooffset") return ok(FPad.CmdGoto(sp == std::wstring::npos ? L"" : line.substr(sp + 1)));
    if (cmd == L"bookmark") {
        if (arg == L"toggle") return ok(FPad.BookmarkToggle());
        if (arg == L"next" || arg == L"prev") return ok(FPad.BookmarkStep(arg == L"next"));
        if (arg == L"clear") return ok(FPad.BookmarkClear());
        return ok(false, L"bookmark toggle|next|prev|clear");
    }
    if (cmd == L"bookmarks") {
        const std::vector<TBookmark> marks = FPad.Bookmarks();
        if (arg.rfind(L"go ", 0) == 0) {
            long i = 0;
            if (!ParseLong(Trim(arg.substr(3)), i) || i < 0 || static_cast<size_t>(i) >= marks.size())
                return ok(false, L"no such line in the list");
            return ok(FPad.GotoOffset(marks[static_cast<size_t>(i)].offset));
        }
        std::wstring s = L"bookmarks " + std::to_wstring(marks.size());
        for (const TBookmark& b : marks) s += L" | " + HexOffset(b.offset) + L" " + b.hint;
        Log(s);
        return ok(arg.empty(), L"bookmarks [go INDEX]");
    }
    if (cmd == L"inspector" || cmd == L"endian" || cmd == L"setvalue") {
        TInspector* in = FPad.Inspector();
        if (!in) return ok(false, L"no inspector");
        if (cmd == L"endian") {
            if (arg != L"little" && arg != L"big") return ok(false, L"endian little|big");
            SendMessageW(in->Window(), WM_COMMAND, MAKEWPARAM(arg == L"big" ? 11 : 10, BN_CLICKED), 0);
            return ok(in->BigEndian() == (arg == L"big"));
        }
        if (cmd == L"setvalue") {
            const size_t cut = arg.find(L' ');
            const int kind = KindByName(arg.substr(0, cut));
            if (kind < 0 || cut == std::wstring::npos) return ok(false, L"setvalue KIND TEXT");
            HWND edit = in->Edit(kind);
            SetFocus(edit);
            SetWindowTextW(edit, arg.substr(cut + 1).c_str());
            SendMessageW(edit, EM_SETMODIFY, TRUE, 0);  // as typing leaves it
            const UINT scan = MapVirtualKeyW(VK_RETURN, 0);
            PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1 | (scan << 16));
            PostMessageW(edit, WM_KEYUP, VK_RETURN, 1 | (scan << 16) | (3u << 30));
            return ok(true);
        }
        SendMessageW(FPad.Window(), WM_PAD_REFRESH, 0, 0);
        Log(std::wstring(L"inspector ") + (in->BigEndian() ? L"big" : L"little") + L" endian");
        for (int k = 0; k < kValueKinds; ++k) Log(L"inspector " + std::wstring(KindName(k)) + L" = " + in->Text(k));
        return true;
    }
    if (cmd == L"codepage") {
        long id = 0;
        if (!ParseLong(arg, id)) return ok(false, L"needs a code page number");
        const bool done = FPad.CmdCodePage(id);
        long now = -1;
        if (FPad.Hex2()) FPad.Hex2()->get_CharCodePage(&now);
        // What the menu shows checked.
        HMENU view = GetSubMenu(GetMenu(FPad.Window()), 2);
        SendMessageW(FPad.Window(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view), 2);
        std::wstring checked = L"none";
        for (size_t i = 0; i < CodePages().size(); ++i)
            if (GetMenuState(view, static_cast<UINT>(IDM_CODEPAGE + i), MF_BYCOMMAND) & MF_CHECKED)
                checked = std::to_wstring(CodePages()[i].id);
        Log(L"codepage " + std::to_wstring(now) + L" checked " + checked);
        return ok(done);
    }
    if (cmd == L"copyas") {
        for (size_t i = 0; i < CopyFormats().size(); ++i)
            if (arg == CopyFormats()[i].script) {
                SendMessageW(FPad.Window(), WM_COMMAND, IDM_COPYAS + i, 0);
                return ok(true);
            }
        return ok(false, L"unknown format");
    }
    if (cmd == L"probe") {
        IVeldanX2* h = FPad.Hex2();
        double d = 0;
        long n = 0;
        VARIANT v;
        VariantInit(&v);
        BSTR b = nullptr;
        const struct { const wchar_t* name; HRESULT hr; } areas[] = {
            {L"GetCurrentAdr64", h ? h->GetCurrentAdr64(&d) : E_NOINTERFACE},
            {L"HighlightCount", h ? h->get_HighlightCount(&n) : E_NOINTERFACE},
            {L"ValueAt", h ? h->ValueAt(0, vkUInt8, VARIANT_FALSE, &v) : E_NOINTERFACE},
            {L"FormatSelection", h ? h->FormatSelection(cfHexPlain, &b) : E_NOINTERFACE},
        };
        VariantClear(&v);
        SysFreeString(b);
        for (const auto& a : areas)
            Log(std::wstring(L"probe ") + a.name + (a.hr == E_NOTIMPL || a.hr == E_NOINTERFACE ? L" no" : L" yes"));
        return true;
    }
    if (cmd == L"clipboard") {
        Log(L"clipboard " + ClipboardText(FPad.Window()));
        return true;
    }
    if (cmd == L"state") {
        // What a user sees: the menus as the events left them and the status bar's texts.
        HWND wnd = FPad.Window();
        std::wstring s = L"state menu" +
                         MenuStates(wnd, 1, {{L"undo", IDM_UNDO}, {L"redo", IDM_REDO}, {L"cut", IDM_CUT},
                                             {L"copy", IDM_COPY}, {L"delete", IDM_DELETE}, {L"paste", IDM_PASTE}});
        SendMessageW(wnd, WM_PAD_REFRESH, 0, 0);
        Log(s + L" | status" + StatusTexts(wnd) + L" | title " + WindowText(wnd));
        return true;
    }
    if (cmd == L"begin") {
        if (arg.empty()) return ok(false, L"begin COMMAND");
        FBegun.push_back(arg);
        PostMessageW(FPad.Window(), WM_PAD_SCRIPTBEGUN, 0, 0);
        return ok(true);
    }
    if (cmd == L"waitprogress" || cmd == L"waitidle") {
        long ms = 0;
        if (!ParseLong(arg, ms) || ms < 0) return ok(false, L"needs milliseconds");
        FWaitFor = cmd == L"waitidle" ? TWaitFor::Idle : TWaitFor::Progress;
        FWaitDeadline = GetTickCount() + static_cast<DWORD>(ms);
        FWaitLine = line;
        return true;  // logged when it is over
    }
    if (cmd == L"progress") {
        // What the window tree shows of the operation, and what the control says of it.
        HWND wnd = FPad.Window(), bar = FPad.ProgressBar(), button = FPad.CancelButton();
        const bool shown = bar && IsWindowVisible(bar);
        std::wstring s = shown ? L"progress shown pos=" + std::to_wstring(SendMessageW(bar, PBM_GETPOS, 0, 0)) +
                                     L" cancel=" + (button && IsWindowVisible(button) ? L"1" : L"0")
                               : L"progress hidden";
        VARIANT_BOOL busy = VARIANT_FALSE, cancelled = VARIANT_FALSE;
        if (IVeldanX2* h = FPad.Hex2()) {
            h->get_Busy(&busy);
            h->get_LastOperationCancelled(&cancelled);
        }
        s += std::wstring(L" busy=") + (busy ? L"1" : L"0") + L" cancelled=" + (cancelled ? L"1" : L"0");
        s += L" | file" + MenuStates(wnd, 0, {{L"new", IDM_NEW}, {L"open", IDM_OPEN}, {L"save", IDM_SAVE}, {L"print", IDM_PRINT}});
        s += L" | edit" + MenuStates(wnd, 1, {{L"find", IDM_FIND}, {L"findnext", IDM_FINDNEXT}, {L"replace", IDM_REPLACE},
                                              {L"paste", IDM_PASTE}});
        Log(s + L" | status" + StatusTexts(wnd));
        return true;
    }
    if (cmd == L"cancel") {
        HWND button = FPad.CancelButton();
        if (!button || !IsWindowVisible(button)) return ok(false, L"no Cancel button is shown");
        SendMessageW(button, BM_CLICK, 0, 0);
        return ok(true);
    }
    if (cmd == L"escape") {
        HWND find = FPad.FindDialog();
        HWND target = find && IsWindowVisible(find) ? GetDlgItem(find, IDC_WHAT) : FPad.Window();
        const UINT scan = MapVirtualKeyW(VK_ESCAPE, 0);
        PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 1 | (scan << 16));
        PostMessageW(target, WM_KEYUP, VK_ESCAPE, 1 | (scan << 16) | (3u << 30));
        return ok(true);
    }
    if (cmd == L"wait") {
        long ms = 0;
        if (!ParseLong(arg, ms) || ms < 0) return ok(false, L"needs milliseconds");
        FWaitUntil = GetTickCount() + static_cast<DWORD>(ms);
        if (!FWaitUntil) FWaitUntil = 1;
        return ok(true);
    }
    if (cmd == L"signal") {
        HANDLE f = CreateFileW(arg.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return ok(false, L"cannot create it");
        CloseHandle(f);
        return ok(true);
    }
    if (cmd == L"waitfile") {
        if (arg.empty()) return ok(false, L"needs a path");
        FWaitFile = arg;
        return ok(true);
    }
    return ok(false, L"unknown command");
}

void TScript::RunBegun() {
    if (FBegun.empty()) return;
    const std::wstring line = FBegun.front();
    FBegun.pop_front();
    ++FBegunRunning;
    const bool good = Execute(line);
    --FBegunRunning;
    if (!good) ++FFailures;
}

void TScript::ArmAnswer(int button, const std::wstring& caption, const std::wstring& text) {
    FAnswers.push_back({button, caption, text});
}

void TScript::BeginPrompt() {
    // Also without an armed answer: a box nobody expected is logged and dismissed rather
    // than left to block the run.
    if (!gAnswerTimer) gAnswerTimer = SetTimer(nullptr, 0, 50, &TScript::AnswerTimer);
}

void TScript::EndPrompt() {
    if (gAnswerTimer) {
        KillTimer(nullptr, gAnswerTimer);
        gAnswerTimer = 0;
    }
}

void CALLBACK TScript::AnswerTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (gScript) gScript->Answer();
}

void TScript::Answer() {
    TFoundBox found;
    found.skip = FPad.FindDialog();  // the modeless Find dialog is no box to answer
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&found));
    if (!found.box) return;  // not up yet; EndPrompt stops looking when the operation returns
    static const struct { int id; const wchar_t* caption; } captions[] = {
        {IDYES, L"Yes"}, {IDNO, L"No"}, {IDCANCEL, L"Cancel"}, {IDOK, L"OK"}};
    const bool expected = !FAnswers.empty();
    const TAnswer a = expected ? FAnswers.front() : TAnswer{IDCANCEL, L"", L""};
    if (expected) FAnswers.pop_front();
    const int answer = a.id;
    TBoxText box;
    box.want = a.caption;
    for (const auto& c : captions)
        if (a.caption.empty() && c.id == answer) box.want = c.caption;
    EnumChildWindows(found.box, ReadBox, reinterpret_cast<LPARAM>(&box));
    if (!a.text.empty()) {
        HWND edit = FindWindowExW(found.box, nullptr, L"Edit", nullptr);
        if (edit) SetWindowTextW(edit, a.text.c_str());
        Log(L"box typed " + a.text);
    }
    if (!box.button && !expected) {  // a box with OK only
        box.want = L"OK";
        EnumChildWindows(found.box, ReadBox, reinterpret_cast<LPARAM>(&box));
    }
    // Whether every text of the box shows whole, before anything is typed into it.
    std::wstring fit;
    for (const std::wstring& t : ClippedTexts(found.box)) fit += L" [" + t + L"]";
    Log(L"box " + WindowText(found.box) + (fit.empty() ? L" fits" : L" clips" + fit));
    Log(std::wstring(expected ? L"box " : L"fail unexpected box ") + WindowText(found.box) + L": " + box.text +
        L" -> " + box.want);
    if (!expected) ++FFailures;
    HWND button = box.button ? box.button : answer ? GetDlgItem(found.box, answer) : nullptr;
    if (FAnswers.empty()) EndPrompt();  // else the next box (or this one again) takes the next
    if (button) PostMessageW(button, BM_CLICK, 0, 0);
    else PostMessageW(found.box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

}  // namespace pad
