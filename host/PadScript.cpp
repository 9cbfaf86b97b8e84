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
//   split | unsplit                                    Window > Split: a second pane on the
//                                                      document, below the first; or close it
//   pane 1|2 | panes                                   give a pane the focus (what the commands
//                                                      act on, as F6 does); log how many panes,
//                                                      which has the focus, whether they share
// Each command logs "ok ..." or "fail ...: why"; the run ends with "done", the window
// closes without asking, and the process exit code is 1 when any command failed. The commands
// are rows of one table (TScriptCommands::Table): the name, the shape of what follows it (checked
// before the handler runs) and the handler.
#include "Pad.h"

#include <commctrl.h>

#include "PadValues.h"
#include "resource.h"

#include <algorithm>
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
        {L"enter", VK_RETURN}, {L"tab", VK_TAB}, {L"f6", VK_F6},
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

namespace {

// ---- the commands -----------------------------------------------------------------------------

// How a command takes what follows its name.
enum class TShape {
    None,      // nothing (what follows is ignored)
    Text,      // the rest, trimmed; may be empty
    Required,  // the rest, trimmed; not empty
    Verbatim,  // the rest of the line as written, spaces kept
    Number,    // one number
    Numbers,   // two numbers
};

// A command line taken apart by its command's shape.
struct TScriptLine {
    const std::wstring& line;
    std::wstring arg;  // as the shape takes it
    long a = 0, b = 0;  // the numbers
    UINT id = 0;        // the command's menu command, where it has one
};

}  // namespace

// The handlers, one per command (or per family of commands); TScript's friend.
struct TScriptCommands {
    using THandler = bool (*)(TScript&, const TScriptLine&);
    struct TCommand {
        const wchar_t* name;
        TShape shape;
        const wchar_t* usage;  // what a line of the wrong shape is told
        THandler run;
        UINT id = 0;
    };
    static const std::vector<TCommand>& Table();
    static bool Run(TScript& s, const std::wstring& line);

    static bool Ok(TScript& s, const TScriptLine& l, bool good, const std::wstring& why = L"") {
        s.Log((good ? L"ok " : L"fail ") + l.line + (good || why.empty() ? L"" : L": " + why));
        return good;
    }
    static bool Open(TScript& s, const TScriptLine& l) { return Ok(s, l, s.FPad.CmdOpen(l.arg, true)); }
    static bool New(TScript& s, const TScriptLine& l) { return Ok(s, l, s.FPad.CmdNew()); }
    static bool Save(TScript& s, const TScriptLine& l) { return Ok(s, l, s.FPad.CmdSave()); }
    static bool SaveAs(TScript& s, const TScriptLine& l) { return Ok(s, l, s.FPad.CmdSaveAs(l.arg)); }
    static bool Exit(TScript& s, const TScriptLine&) {
        s.Log(L"ok exit requested");
        if (!s.FPad.CmdExit()) s.Log(L"ok exit cancelled");  // the prompt was answered Cancel
        return true;
    }
    static bool Answer(TScript& s, const TScriptLine& l) {
        static const struct { const wchar_t* name; int id; } answers[] = {
            {L"yes", IDYES}, {L"no", IDNO}, {L"cancel", IDCANCEL}, {L"ok", IDOK}};
        for (const auto& a : answers)
            if (l.arg == a.name) { s.ArmAnswer(a.id); return Ok(s, l, true); }
        if (l.arg.rfind(L"type ", 0) == 0) { s.ArmAnswer(IDOK, L"", l.line.substr(l.line.find(L"type ") + 5)); return Ok(s, l, true); }
        if (l.arg.rfind(L"button ", 0) == 0 && l.arg.size() > 7) { s.ArmAnswer(0, l.arg.substr(7)); return Ok(s, l, true); }
        return Ok(s, l, false, L"answer yes, no, cancel, ok, type TEXT or button CAPTION");
    }
    static bool Goto(TScript& s, const TScriptLine& l) { return Ok(s, l, SUCCEEDED(s.FPad.Hex()->GotoAdr(l.a))); }
    static bool Select(TScript& s, const TScriptLine& l) {
        IVeldanX* hex = s.FPad.Hex();
        return Ok(s, l, SUCCEEDED(hex->SetSelection(VARIANT_TRUE, l.a, l.b)) && SUCCEEDED(hex->DrawGrid()));
    }
    static bool Type(TScript& s, const TScriptLine& l) {
        HWND target = s.FPad.ControlWindow();
        if (!target) return Ok(s, l, false, L"the control has no window");
        SetFocus(target);
        for (wchar_t c : l.arg) PostMessageW(target, WM_CHAR, c, 1);
        return Ok(s, l, !l.arg.empty(), L"nothing to type");
    }
    static bool Key(TScript& s, const TScriptLine& l) {
        HWND target = s.FPad.ControlWindow();
        if (!target) return Ok(s, l, false, L"the control has no window");
        SetFocus(target);
        const size_t cut = l.arg.find(L' ');
        std::wstring name = l.arg.substr(0, cut);
        const bool ctrl = name.rfind(L"ctrl+", 0) == 0;
        if (ctrl) name = name.substr(5);
        UINT vk = KeyCode(name);
        if (!vk && ctrl && name.size() == 1 && std::iswalpha(name[0])) vk = std::towupper(name[0]);
        long count = 1;
        if (cut != std::wstring::npos && !ParseLong(Trim(l.arg.substr(cut + 1)), count)) return Ok(s, l, false, L"bad count");
        if (!vk) return Ok(s, l, false, L"unknown key");
        if (ctrl) {
            // Held in the thread's key state, where the Pad's accelerators and the control
            // read the modifiers, until the next command.
            BYTE keys[256];
            if (!GetKeyboardState(keys)) return Ok(s, l, false, L"no key state");
            keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
            SetKeyboardState(keys);
            s.FCtrlHeld = true;
        }
        const UINT scan = MapVirtualKeyW(vk, 0);
        for (long i = 0; i < count; ++i) {
            PostMessageW(target, WM_KEYDOWN, vk, 1 | (scan << 16));
            PostMessageW(target, WM_KEYUP, vk, 1 | (scan << 16) | (3u << 30));
        }
        return Ok(s, l, true);
    }
    // A menu command, as its item sends it.
    static bool Menu(TScript& s, const TScriptLine& l) {
        SendMessageW(s.FPad.Window(), WM_COMMAND, l.id, 0);
        return Ok(s, l, true);
    }
    static bool Find(TScript& s, const TScriptLine& l) {
        const bool replace = l.id == IDM_REPLACE;
        const size_t cut = l.arg.find(L' ');
        const std::wstring kind = l.arg.substr(0, cut);
        if ((kind != L"text" && kind != L"hex") || cut == std::wstring::npos) return Ok(s, l, false, L"find text|hex PATTERN");
        TSearch search;
        search.hex = kind == L"hex";
        search.matchCase = true;
        std::wstring rest = l.arg.substr(cut + 1);
        if (replace) {
            const size_t arrow = rest.find(L" => ");
            if (arrow == std::wstring::npos) return Ok(s, l, false, L"replace text|hex PATTERN => REPLACEMENT");
            search.with = rest.substr(arrow + 4);
            rest = rest.substr(0, arrow);
        }
        search.what = rest;
        const bool found = s.FPad.Search(search, replace);
        if (!found && s.FPad.LastOutcome() == TOutcome::Cancelled) {
            s.Log(L"cancelled " + l.line);
            return true;
        }
        return Ok(s, l, found, L"not found or refused");
    }
    static bool View(TScript& s, const TScriptLine& l) {
        static const struct { const wchar_t* cmd; const wchar_t* arg; UINT id; } view[] = {
            {L"bpl", L"2", IDM_BPL2}, {L"bpl", L"4", IDM_BPL4}, {L"bpl", L"8", IDM_BPL8},
            {L"bpl", L"16", IDM_BPL16}, {L"values", L"hex", IDM_VALHEX}, {L"values", L"dec", IDM_VALDEC},
            {L"values", L"bin", IDM_VALBIN}, {L"offsets", L"hex", IDM_OFSHEX}, {L"offsets", L"dec", IDM_OFSDEC}};
        const std::wstring cmd = l.line.substr(0, l.line.find(L' '));
        for (const auto& v : view)
            if (cmd == v.cmd && l.arg == v.arg) {
                SendMessageW(s.FPad.Window(), WM_COMMAND, v.id, 0);
                return Ok(s, l, true);
            }
        return Ok(s, l, false, L"unknown view setting");
    }
    static bool Font(TScript& s, const TScriptLine& l) {
        static const struct { const wchar_t* name; UINT id; } columns[] = {
            {L"hex", IDM_HEXFONT}, {L"text", IDM_TEXTFONT}, {L"offset", IDM_OFFSETFONT}};
        const std::wstring& arg = l.arg;
        const size_t a = arg.find(L' ');
        const size_t b = a == std::wstring::npos ? a : arg.find(L' ', a + 1);
        long points = 0;
        if (b == std::wstring::npos || !ParseLong(arg.substr(a + 1, b - a - 1), points) || points <= 0)
            return Ok(s, l, false, L"font hex|text|offset SIZE NAME");
        for (const auto& c : columns)
            if (arg.substr(0, a) == c.name) {
                LOGFONTW lf{};
                lf.lfWeight = FW_NORMAL;
                lf.lfCharSet = DEFAULT_CHARSET;
                wcsncpy(lf.lfFaceName, arg.substr(b + 1).c_str(), LF_FACESIZE - 1);
                const bool good = s.FPad.ApplyFont(c.id, lf, static_cast<int>(points * 10), RGB(0, 0, 0x80));
                s.Log(L"font " + std::wstring(c.name) + L" " + s.FPad.FontText(c.id));
                return Ok(s, l, good);
            }
        return Ok(s, l, false, L"font hex|text|offset SIZE NAME");
    }
    static bool Dialog(TScript& s, const TScriptLine& l) {
        const std::wstring& arg = l.arg;
        if (arg == L"goto" || arg == L"bookmarks") {
            s.BeginPrompt();
            if (arg == L"goto") s.FPad.ShowGoto();
            else s.FPad.ShowBookmarks();
            s.EndPrompt();
            return Ok(s, l, true);
        }
        // dialog find|replace text|hex PATTERN [=> REPLACEMENT]
        const size_t a = arg.find(L' ');
        const size_t b = a == std::wstring::npos ? a : arg.find(L' ', a + 1);
        if (b == std::wstring::npos) return Ok(s, l, false, L"dialog find|replace text|hex PATTERN");
        const bool replace = arg.substr(0, a) == L"replace";
        const bool hexMode = arg.substr(a + 1, b - a - 1) == L"hex";
        std::wstring what = arg.substr(b + 1), with;
        const size_t arrow = what.find(L" => ");
        if (arrow != std::wstring::npos) { with = what.substr(arrow + 4); what = what.substr(0, arrow); }
        s.FPad.ShowFind(replace);
        HWND dlg = s.FPad.FindDialog();
        if (!dlg) return Ok(s, l, false, L"the dialog did not open");
        CheckDlgButton(dlg, IDC_HEX, hexMode ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextW(dlg, IDC_WHAT, what.c_str());  // previews the bytes, as typing does
        SetDlgItemTextW(dlg, IDC_WITH, with.c_str());
        s.Log(L"dialog shows " + WindowText(GetDlgItem(dlg, IDC_HINT)));
        CheckDlgButton(dlg, IDC_CASE, BST_CHECKED);
        CheckRadioButton(dlg, IDC_UP, IDC_DOWN, IDC_DOWN);
        s.BeginPrompt();
        SendMessageW(GetDlgItem(dlg, replace ? IDC_REPLACE : IDC_FINDNEXT), BM_CLICK, 0, 0);
        s.EndPrompt();
        s.Log(L"dialog says " + WindowText(GetDlgItem(dlg, IDC_HINT)));
        SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
        return Ok(s, l, true);
    }
    static bool Size(TScript& s, const TScriptLine& l) {
        // The main window's size, given as at 96 dpi and scaled to the screen's.
        if (l.a <= 0 || l.b <= 0) return Ok(s, l, false, L"size WIDTH HEIGHT");
        HWND wnd = s.FPad.Window();
        HDC dc = GetDC(wnd);
        const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc) ReleaseDC(wnd, dc);
        return Ok(s, l, SetWindowPos(wnd, nullptr, 0, 0, MulDiv(l.a, dpi, 96), MulDiv(l.b, dpi, 96),
                                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE);
    }
    static bool Fits(TScript& s, const TScriptLine& l) {
        // The status bar's texts as they stand: each within its part.
        std::wstring clipped;
        for (const std::wstring& t : ClippedStatusTexts(FindWindowExW(s.FPad.Window(), nullptr, STATUSCLASSNAMEW, nullptr)))
            clipped += L" [" + t + L"]";
        return Ok(s, l, clipped.empty(), L"the status bar clips" + clipped);
    }
    static bool GotoOffset(TScript& s, const TScriptLine& l) { return Ok(s, l, s.FPad.CmdGoto(l.arg)); }
    static bool Bookmark(TScript& s, const TScriptLine& l) {
        if (l.arg == L"toggle") return Ok(s, l, s.FPad.BookmarkToggle());
        if (l.arg == L"next" || l.arg == L"prev") return Ok(s, l, s.FPad.BookmarkStep(l.arg == L"next"));
        if (l.arg == L"clear") return Ok(s, l, s.FPad.BookmarkClear());
        return Ok(s, l, false, L"bookmark toggle|next|prev|clear");
    }
    static bool Bookmarks(TScript& s, const TScriptLine& l) {
        const std::vector<TBookmark> marks = s.FPad.Bookmarks();
        if (l.arg.rfind(L"go ", 0) == 0) {
            long i = 0;
            if (!ParseLong(Trim(l.arg.substr(3)), i) || i < 0 || static_cast<size_t>(i) >= marks.size())
                return Ok(s, l, false, L"no such line in the list");
            return Ok(s, l, s.FPad.GotoOffset(marks[static_cast<size_t>(i)].offset));
        }
        std::wstring text = L"bookmarks " + std::to_wstring(marks.size());
        for (const TBookmark& b : marks) text += L" | " + HexOffset(b.offset) + L" " + b.hint;
        s.Log(text);
        return Ok(s, l, l.arg.empty(), L"bookmarks [go INDEX]");
    }
    static bool Inspector(TScript& s, const TScriptLine& l) {
        TInspector* in = s.FPad.Inspector();
        if (!in) return Ok(s, l, false, L"no inspector");
        SendMessageW(s.FPad.Window(), WM_PAD_REFRESH, 0, 0);
        s.Log(std::wstring(L"inspector ") + (in->BigEndian() ? L"big" : L"little") + L" endian");
        for (int k = 0; k < kValueKinds; ++k) s.Log(L"inspector " + std::wstring(KindName(k)) + L" = " + in->Text(k));
        return true;
    }
    static bool Endian(TScript& s, const TScriptLine& l) {
        TInspector* in = s.FPad.Inspector();
        if (!in) return Ok(s, l, false, L"no inspector");
        if (l.arg != L"little" && l.arg != L"big") return Ok(s, l, false, L"endian little|big");
        SendMessageW(in->Window(), WM_COMMAND, MAKEWPARAM(l.arg == L"big" ? 11 : 10, BN_CLICKED), 0);
        return Ok(s, l, in->BigEndian() == (l.arg == L"big"));
    }
    static bool SetValue(TScript& s, const TScriptLine& l) {
        TInspector* in = s.FPad.Inspector();
        if (!in) return Ok(s, l, false, L"no inspector");
        const size_t cut = l.arg.find(L' ');
        const int kind = KindByName(l.arg.substr(0, cut));
        if (kind < 0 || cut == std::wstring::npos) return Ok(s, l, false, L"setvalue KIND TEXT");
        HWND edit = in->Edit(kind);
        SetFocus(edit);
        SetWindowTextW(edit, l.arg.substr(cut + 1).c_str());
        SendMessageW(edit, EM_SETMODIFY, TRUE, 0);  // as typing leaves it
        const UINT scan = MapVirtualKeyW(VK_RETURN, 0);
        PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1 | (scan << 16));
        PostMessageW(edit, WM_KEYUP, VK_RETURN, 1 | (scan << 16) | (3u << 30));
        return Ok(s, l, true);
    }
    static bool CodePage(TScript& s, const TScriptLine& l) {
        const bool done = s.FPad.CmdCodePage(l.a);
        long now = -1;
        if (s.FPad.Hex2()) s.FPad.Hex2()->get_CharCodePage(&now);
        // What the menu shows checked.
        HWND wnd = s.FPad.Window();
        HMENU view = GetSubMenu(GetMenu(wnd), 2);
        SendMessageW(wnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view), 2);
        std::wstring checked = L"none";
        for (size_t i = 0; i < CodePages().size(); ++i)
            if (GetMenuState(view, static_cast<UINT>(IDM_CODEPAGE + i), MF_BYCOMMAND) & MF_CHECKED)
                checked = std::to_wstring(CodePages()[i].id);
        s.Log(L"codepage " + std::to_wstring(now) + L" checked " + checked);
        return Ok(s, l, done);
    }
    static bool CopyAs(TScript& s, const TScriptLine& l) {
        for (size_t i = 0; i < CopyFormats().size(); ++i)
            if (l.arg == CopyFormats()[i].script) {
                SendMessageW(s.FPad.Window(), WM_COMMAND, IDM_COPYAS + i, 0);
                return Ok(s, l, true);
            }
        return Ok(s, l, false, L"unknown format");
    }
    static bool Probe(TScript& s, const TScriptLine&) {
        IVeldanX2* h = s.FPad.Hex2();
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
            s.Log(std::wstring(L"probe ") + a.name + (a.hr == E_NOTIMPL || a.hr == E_NOINTERFACE ? L" no" : L" yes"));
        return true;
    }
    static bool Clipboard(TScript& s, const TScriptLine&) {
        s.Log(L"clipboard " + ClipboardText(s.FPad.Window()));
        return true;
    }
    static bool State(TScript& s, const TScriptLine&) {
        // What a user sees: the menus as the events left them and the status bar's texts.
        HWND wnd = s.FPad.Window();
        std::wstring text = L"state menu" +
                            MenuStates(wnd, 1, {{L"undo", IDM_UNDO}, {L"redo", IDM_REDO}, {L"cut", IDM_CUT},
                                                {L"copy", IDM_COPY}, {L"delete", IDM_DELETE}, {L"paste", IDM_PASTE}});
        SendMessageW(wnd, WM_PAD_REFRESH, 0, 0);
        s.Log(text + L" | status" + StatusTexts(wnd) + L" | title " + WindowText(wnd));
        return true;
    }
    static bool Begin(TScript& s, const TScriptLine& l) {
        s.FBegun.push_back(l.arg);
        PostMessageW(s.FPad.Window(), WM_PAD_SCRIPTBEGUN, 0, 0);
        return Ok(s, l, true);
    }
    static bool WaitFor(TScript& s, const TScriptLine& l) {
        if (l.a < 0) return Ok(s, l, false, L"needs milliseconds");
        s.FWaitFor = l.line.rfind(L"waitidle", 0) == 0 ? TScript::TWaitFor::Idle : TScript::TWaitFor::Progress;
        s.FWaitDeadline = GetTickCount() + static_cast<DWORD>(l.a);
        s.FWaitLine = l.line;
        return true;  // logged when it is over
    }
    static bool Progress(TScript& s, const TScriptLine&) {
        // What the window tree shows of the operation, and what the control says of it.
        HWND wnd = s.FPad.Window(), bar = s.FPad.ProgressBar(), button = s.FPad.CancelButton();
        const bool shown = bar && IsWindowVisible(bar);
        std::wstring text = shown ? L"progress shown pos=" + std::to_wstring(SendMessageW(bar, PBM_GETPOS, 0, 0)) +
                                        L" cancel=" + (button && IsWindowVisible(button) ? L"1" : L"0")
                                  : L"progress hidden";
        VARIANT_BOOL busy = VARIANT_FALSE, cancelled = VARIANT_FALSE;
        if (IVeldanX2* h = s.FPad.Hex2()) {
            h->get_Busy(&busy);
            h->get_LastOperationCancelled(&cancelled);
        }
        text += std::wstring(L" busy=") + (busy ? L"1" : L"0") + L" cancelled=" + (cancelled ? L"1" : L"0");
        text += L" | file" + MenuStates(wnd, 0, {{L"new", IDM_NEW}, {L"open", IDM_OPEN}, {L"save", IDM_SAVE}, {L"print", IDM_PRINT}});
        text += L" | edit" + MenuStates(wnd, 1, {{L"find", IDM_FIND}, {L"findnext", IDM_FINDNEXT}, {L"replace", IDM_REPLACE},
                                                 {L"paste", IDM_PASTE}});
        s.Log(text + L" | status" + StatusTexts(wnd));
        return true;
    }
    static bool Cancel(TScript& s, const TScriptLine& l) {
        HWND button = s.FPad.CancelButton();
        if (!button || !IsWindowVisible(button)) return Ok(s, l, false, L"no Cancel button is shown");
        SendMessageW(button, BM_CLICK, 0, 0);
        return Ok(s, l, true);
    }
    static bool Escape(TScript& s, const TScriptLine& l) {
        HWND find = s.FPad.FindDialog();
        HWND target = find && IsWindowVisible(find) ? GetDlgItem(find, IDC_WHAT) : s.FPad.Window();
        const UINT scan = MapVirtualKeyW(VK_ESCAPE, 0);
        PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 1 | (scan << 16));
        PostMessageW(target, WM_KEYUP, VK_ESCAPE, 1 | (scan << 16) | (3u << 30));
        return Ok(s, l, true);
    }
    static bool Wait(TScript& s, const TScriptLine& l) {
        if (l.a < 0) return Ok(s, l, false, L"needs milliseconds");
        s.FWaitUntil = GetTickCount() + static_cast<DWORD>(l.a);
        if (!s.FWaitUntil) s.FWaitUntil = 1;
        return Ok(s, l, true);
    }
    static bool Signal(TScript& s, const TScriptLine& l) {
        HANDLE f = CreateFileW(l.arg.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return Ok(s, l, false, L"cannot create it");
        CloseHandle(f);
        return Ok(s, l, true);
    }
    static bool WaitFile(TScript& s, const TScriptLine& l) {
        s.FWaitFile = l.arg;
        return Ok(s, l, true);
    }
    static bool Split(TScript& s, const TScriptLine& l) {
        const bool split = l.id == IDM_SPLIT;
        const bool done = split ? s.FPad.Split() : s.FPad.Unsplit();
        return Ok(s, l, done && s.FPad.IsSplit() == split, split ? L"not split" : L"still split");
    }
    static bool Pane(TScript& s, const TScriptLine& l) {
        return Ok(s, l, s.FPad.FocusPane(static_cast<int>(l.a) - 1), L"no pane " + std::to_wstring(l.a));
    }
    // "panes COUNT active N shared yes|no split-menu checked|unchecked": what Window shows.
    static bool Panes(TScript& s, const TScriptLine&) {
        TPad& pad = s.FPad;
        const TPadPane* second = pad.PaneAt(1);
        HWND wnd = pad.Window();
        HMENU window = GetSubMenu(GetMenu(wnd), 4);
        SendMessageW(wnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(window), 4);
        const bool checked = (GetMenuState(window, IDM_SPLIT, MF_BYCOMMAND) & MF_CHECKED) != 0;
        s.Log(L"panes " + std::to_wstring(second ? 2 : 1) + L" active " + std::to_wstring(pad.ActivePane() + 1) +
              L" shared " + (second && pad.PaneAt(0)->Shares(*second) ? L"yes" : L"no") + L" split-menu " +
              (checked ? L"checked" : L"unchecked"));
        return true;
    }
};

const std::vector<TScriptCommands::TCommand>& TScriptCommands::Table() {
    using C = TScriptCommands;
    static const std::vector<TCommand> table = {
        {L"open", TShape::Text, L"open [PATH]", &C::Open},
        {L"new", TShape::None, L"new", &C::New},
        {L"save", TShape::None, L"save", &C::Save},
        {L"saveas", TShape::Required, L"needs a path", &C::SaveAs},
        {L"exit", TShape::None, L"exit", &C::Exit},
        {L"answer", TShape::Required, L"answer yes, no, cancel, ok, type TEXT or button CAPTION", &C::Answer},
        {L"goto", TShape::Number, L"needs an offset", &C::Goto},
        {L"select", TShape::Numbers, L"needs START END", &C::Select},
        {L"type", TShape::Verbatim, L"nothing to type", &C::Type},
        {L"key", TShape::Required, L"unknown key", &C::Key},
        {L"undo", TShape::None, L"undo", &C::Menu, IDM_UNDO},
        {L"redo", TShape::None, L"redo", &C::Menu, IDM_REDO},
        {L"cut", TShape::None, L"cut", &C::Menu, IDM_CUT},
        {L"copy", TShape::None, L"copy", &C::Menu, IDM_COPY},
        {L"paste", TShape::None, L"paste", &C::Menu, IDM_PASTE},
        {L"delete", TShape::None, L"delete", &C::Menu, IDM_DELETE},
        {L"selectall", TShape::None, L"selectall", &C::Menu, IDM_SELECTALL},
        {L"findnext", TShape::None, L"findnext", &C::Menu, IDM_FINDNEXT},
        {L"find", TShape::Required, L"find text|hex PATTERN", &C::Find, IDM_FIND},
        {L"replace", TShape::Required, L"replace text|hex PATTERN => REPLACEMENT", &C::Find, IDM_REPLACE},
        {L"bpl", TShape::Required, L"unknown view setting", &C::View},
        {L"values", TShape::Required, L"unknown view setting", &C::View},
        {L"offsets", TShape::Required, L"unknown view setting", &C::View},
        {L"font", TShape::Required, L"font hex|text|offset SIZE NAME", &C::Font},
        {L"dialog", TShape::Required, L"dialog goto|bookmarks|find|replace ...", &C::Dialog},
        {L"size", TShape::Numbers, L"size WIDTH HEIGHT", &C::Size},
        {L"fits", TShape::None, L"fits", &C::Fits},
        {L"gotooffset", TShape::Verbatim, L"gotooffset TEXT", &C::GotoOffset},
        {L"bookmark", TShape::Text, L"bookmark toggle|next|prev|clear", &C::Bookmark},
        {L"bookmarks", TShape::Text, L"bookmarks [go INDEX]", &C::Bookmarks},
        {L"inspector", TShape::None, L"inspector", &C::Inspector},
        {L"endian", TShape::Text, L"endian little|big", &C::Endian},
        {L"setvalue", TShape::Text, L"setvalue KIND TEXT", &C::SetValue},
        {L"codepage", TShape::Number, L"needs a code page number", &C::CodePage},
        {L"copyas", TShape::Text, L"unknown format", &C::CopyAs},
        {L"probe", TShape::None, L"probe", &C::Probe},
        {L"clipboard", TShape::None, L"clipboard", &C::Clipboard},
        {L"state", TShape::None, L"state", &C::State},
        {L"begin", TShape::Required, L"begin COMMAND", &C::Begin},
        {L"waitprogress", TShape::Number, L"needs milliseconds", &C::WaitFor},
        {L"waitidle", TShape::Number, L"needs milliseconds", &C::WaitFor},
        {L"progress", TShape::None, L"progress", &C::Progress},
        {L"cancel", TShape::None, L"cancel", &C::Cancel},
        {L"escape", TShape::None, L"escape", &C::Escape},
        {L"wait", TShape::Number, L"needs milliseconds", &C::Wait},
        {L"signal", TShape::Required, L"needs a path", &C::Signal},
        {L"waitfile", TShape::Required, L"needs a path", &C::WaitFile},
        {L"split", TShape::None, L"split", &C::Split, IDM_SPLIT},
        {L"unsplit", TShape::None, L"unsplit", &C::Split},
        {L"pane", TShape::Number, L"pane 1|2", &C::Pane},
        {L"panes", TShape::None, L"panes", &C::Panes},
    };
    return table;
}

bool TScriptCommands::Run(TScript& s, const std::wstring& line) {
    const size_t sp = line.find(L' ');
    const std::wstring cmd = line.substr(0, sp);
    TScriptLine l{line, {}, 0, 0, 0};
    if (!s.FPad.Hex()) return Ok(s, l, false, L"no control");
    const auto& table = Table();
    const auto it = std::find_if(table.begin(), table.end(), [&](const TCommand& c) { return cmd == c.name; });
    if (it == table.end()) return Ok(s, l, false, L"unknown command");
    l.id = it->id;
    const std::wstring rest = sp == std::wstring::npos ? L"" : line.substr(sp + 1);
    l.arg = it->shape == TShape::Verbatim ? rest : Trim(rest);
    bool shaped = true;
    switch (it->shape) {
    case TShape::None:
    case TShape::Text:
    case TShape::Verbatim: break;
    case TShape::Required: shaped = !l.arg.empty(); break;
    case TShape::Number: shaped = ParseLong(l.arg, l.a); break;
    case TShape::Numbers: {
        const size_t cut = l.arg.find(L' ');
        shaped = cut != std::wstring::npos && ParseLong(Trim(l.arg.substr(0, cut)), l.a) &&
                 ParseLong(Trim(l.arg.substr(cut + 1)), l.b);
        break;
    }
    }
    if (!shaped) return Ok(s, l, false, it->usage);
    return it->run(s, l);
}

bool TScript::Execute(const std::wstring& line) { return TScriptCommands::Run(*this, line); }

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
