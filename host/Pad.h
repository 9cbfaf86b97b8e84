// VeldanX Pad: the main window that hosts the VeldanX control and what its parts share.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "PadCom.h"
#include "PadPane.h"
#include "PadProgress.h"
#include "PadSelection.h"
#include "VeldanXControl1_TLB.h"

namespace pad {

constexpr wchar_t kProgId[] = L"VeldanXControl1.VeldanX";
constexpr wchar_t kAppName[] = L"VeldanX Pad";

// Menu and accelerator commands.
enum : UINT {
    IDM_NEW = 100, IDM_OPEN, IDM_SAVE, IDM_SAVEAS, IDM_PRINT, IDM_EXIT,
    IDM_UNDO = 200, IDM_REDO, IDM_CUT, IDM_COPY, IDM_PASTE, IDM_DELETE, IDM_SELECTALL,
    IDM_FIND, IDM_FINDNEXT, IDM_REPLACE,
    IDM_BPL2 = 300, IDM_BPL4, IDM_BPL8, IDM_BPL16,
    IDM_VALHEX = 310, IDM_VALDEC, IDM_VALBIN,
    IDM_OFSHEX = 320, IDM_OFSDEC,
    IDM_ALLCHARS = 330, IDM_HEXFONT, IDM_TEXTFONT, IDM_OFFSETFONT,
    IDM_GOTO = 340,
    IDM_COPYAS = 350,          // + TxCopyFormat (cfHexSpaced .. cfTextDump)
    IDM_CODEPAGE = 360,        // + index into CodePages()
    IDM_BM_TOGGLE = 400, IDM_BM_NEXT, IDM_BM_PREV, IDM_BM_LIST, IDM_BM_CLEAR,
    IDM_INSPECTOR = 410,
    IDM_SPLIT = 420,
};

// What waits while a long operation runs: what changes the document or runs as an operation
// of its own, and the modal dialogs, whose loop would hold the operation until they close
// (Find and Replace re-create the dialog whose button may have started the operation).
constexpr UINT kWaitForIdle[] = {
    IDM_NEW, IDM_OPEN, IDM_SAVE, IDM_SAVEAS, IDM_PRINT, IDM_UNDO, IDM_REDO, IDM_CUT, IDM_COPY, IDM_PASTE,
    IDM_DELETE, IDM_FIND, IDM_FINDNEXT, IDM_REPLACE, IDM_GOTO, IDM_BM_LIST, IDM_HEXFONT, IDM_TEXTFONT,
    IDM_OFFSETFONT,
};  // and the Copy as formats

// The character sets of View -> Character set, in menu order.
struct TCodePage {
    long id;
    const wchar_t* name;
};
const std::vector<TCodePage>& CodePages();

// The formats of Edit -> Copy as, in menu order (the index is the TxCopyFormat).
struct TCopyFormat {
    const wchar_t* name;    // the menu's text
    const wchar_t* script;  // the scripted session's word
};
const std::vector<TCopyFormat>& CopyFormats();

// A window's whole text.
std::wstring WindowText(HWND h);

// A caption without its '&' mnemonics.
std::wstring StripAmpersand(const std::wstring& s);

// The size `text` takes in `window`'s font: on one line, or broken into lines at wrapWidth.
// prefix: '&' marks a mnemonic and takes no room, as in dialog controls.
SIZE TextExtent(HWND window, const std::wstring& text, int wrapWidth, bool prefix);
// Widens or heightens the dialog's texts that their controls would cut short, moving what
// stands right of or below them and growing the dialog: dialog units scale with the font,
// but not always as its glyphs do.
void FitDialogTexts(HWND dlg);
// The texts of the dialog's controls that do not fit them, and the status bar's parts that
// are too narrow for their texts: empty when everything shows whole.
std::vector<std::wstring> ClippedTexts(HWND dlg);
std::vector<std::wstring> ClippedStatusTexts(HWND status);
// How wide a status bar part must be for `text`.
int StatusPartWidth(HWND status, const std::wstring& text);

// A bookmark as the list shows it.
struct TBookmark {
    long id = 0;
    uint64_t offset = 0;
    std::wstring hint;
};

// Private messages of the main window.
enum : UINT {
    WM_PAD_REFRESH = WM_APP + 1,   // bring title and status bar up to date (coalesced)
    WM_PAD_SCRIPT,                 // start the script once the window is up
    WM_PAD_CLOSEREQUEST,           // the control's own "Close" item asked us to close
    WM_PAD_SCRIPTBEGUN,            // run a scripted command that the script goes on beside
};

// How a member call that may run as a long operation ended.
enum class TOutcome { Done, Failed, Cancelled, Refused };

// What the last search looked for; Find Next repeats it.
struct TSearch {
    std::wstring what, with;     // as typed
    bool hex = false, matchCase = false, forward = true;
    bool valid = false;
};

class TEventSink;
class TScript;
class TInspector;

class TPad {
public:
    TPad(HINSTANCE instance, const std::wstring& regfreeManifest);
    ~TPad();
    TPad(const TPad&) = delete;
    TPad& operator=(const TPad&) = delete;

    // Creates the window and the control; false (after telling the user) when impossible.
    bool Create(int show);
    int Run();

    // Commands; each answers whether it did its job.
    bool CmdNew();
    bool CmdOpen(const std::wstring& path, bool ask);   // empty path: the open dialog
    bool CmdSave();
    bool CmdSaveAs(const std::wstring& path);            // empty path: the save dialog
    bool CmdExit();
    // Find (and Replace) from the caret; a miss is told in the status bar.
    bool Search(const TSearch& s, bool replace);
    bool ChooseFontFor(UINT cmd);
    // Gives the value, character or offset column (IDM_HEXFONT...) a new font and colour
    // (CLR_INVALID keeps the colour).
    bool ApplyFont(UINT cmd, const LOGFONTW& lf, int tenthsOfPoint, COLORREF colour);
    // "Name 12pt" of a column's font, read back through its IFontDisp.
    std::wstring FontText(UINT cmd);

    // Go to a typed offset (decimal, 0x hex, +N / -N from the caret); false with a
    // message when refused.
    bool CmdGoto(const std::wstring& text, std::wstring* error = nullptr);
    bool CmdCopyAs(int format);
    bool CmdCodePage(long id);
    // Bookmarks: 1-byte highlights with a hint "Bookmark N".
    bool BookmarkToggle();
    bool BookmarkStep(bool forward);
    bool BookmarkClear();
    std::vector<TBookmark> Bookmarks();
    bool GotoOffset(uint64_t offset);

    // Where the caret is and how long the document is, in the pane that has the focus.
    uint64_t Caret() { return Pane().Caret(); }
    uint64_t Size() { return Pane().Size(); }

    // Window -> Split: a second pane on the same document, below the first; unsplitting closes
    // it (asking to save first when it shows a document of its own). Each answers whether it did.
    bool Split();
    bool Unsplit();
    bool IsSplit() const { return FPanes[1] != nullptr; }
    // Gives the focus to pane `index` (0 or 1), which the menus, the status bar, the
    // inspector, find and marks then act on.
    bool FocusPane(int index);
    // The pane that has the focus, and pane `index` (null where there is none).
    TPadPane& Pane() const { return *FPanes[FActive]; }
    TPadPane* PaneAt(int index) const { return index >= 0 && index < 2 ? FPanes[index].get() : nullptr; }
    int ActivePane() const { return FActive; }
    // A pane's control took the focus.
    void PaneFocused(TPadPane& pane);

    // Event sink entry points for what concerns the whole window (called from inside control
    // operations); the rest goes to the pane whose control raised it.
    void EvInputMode(bool ins);  // the typing mode is every control's of the process
    void EvClose();
    void EvHighlightRemoved(long id);
    void EvProgress(long op, double done, double total);
    void EvAny();

    // A long operation of the control is under way (its messages run, the Pad's loop does not).
    bool Busy() const;
    // The status bar's Cancel button and Esc in any of the Pad's windows.
    void CancelOperation();
    // While an operation runs, what would change the document waits: true (with a notice)
    // when the caller must not start.
    bool WaitsForOperation();
    // How the last search, save, open or print that went through the Pad ended.
    TOutcome LastOutcome() const { return FOutcome; }
    bool ProgressShown() const { return FMeter.Shown(); }
    HWND ProgressBar() const { return FProgressBar; }
    HWND CancelButton() const { return FCancelButton; }
    // One of the Pad's own windows (the frame, its children, the Find dialog).
    bool OwnsWindow(HWND h) const;

    // The control of the pane that has the focus; its second interface, null with a control that lacks it.
    IVeldanX* Hex() const { return FPanes[FActive] ? Pane().Hex() : nullptr; }
    IVeldanX2* Hex2() const { return FPanes[FActive] ? Pane().Hex2() : nullptr; }
    TInspector* Inspector() const { return FInspector.get(); }
    // A short notice in the status bar (and a beep): for refusals that need no box.
    void Notice(const std::wstring& text, bool beep = true);
    const std::wstring& NoticeText() const { return Pane().Status().Notice; }
    HWND Window() const { return FWnd; }
    HWND ControlWindow() const { return FPanes[FActive] ? Pane().ControlWindow() : nullptr; }
    TSearch& LastSearch() { return FSearch; }
    void SetScript(std::unique_ptr<TScript> script);
    void OpenAtStart(const std::wstring& path) { FStartFile = path; }
    // Errors go to a message box, or to the script log in a scripted run.
    void Report(const std::wstring& text);
    bool Scripted() const { return FScript != nullptr; }
    TScript* Script() const { return FScript.get(); }
    void ShowFind(bool replace);
    void ShowGoto();
    void ShowBookmarks();
    // The error text the control gave with its last failure, or `fallback`.
    static std::wstring ErrorText(const std::wstring& fallback);
    HWND FindDialog() const { return FFind; }
    bool FindReplaceMode() const { return FFindReplace; }
    void SetFindReplaceMode(bool replace) { FFindReplace = replace; }

private:
    static LRESULT CALLBACK WndProcThunk(HWND, UINT, WPARAM, LPARAM);
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
    bool CreateControl();
    void Layout();
    void Refresh();
    void RequestRefresh();
    void UpdateMenu(HMENU menu);
    void Command(UINT id);
    // Asks to save the document of the pane that has the focus; AskSaveAll every pane's.
    bool AskSave();
    bool AskSaveAll();
    // The first pane's settings, given to every pane the Pad makes.
    void SetUpPane();
    TPaneStatus& St() const { return Pane().Status(); }
    // Whether the pane's document is shown by the other pane too.
    bool ShownElsewhere(const TPadPane& pane) const;
    bool SearchWithBox(Bstr& pat, bool matchCase, bool forward, Bstr* rep);
    std::wstring FileName();
    // Status bar parts for the document, or for an operation under way.
    void LayoutStatus(int width);
    // Sizes the document's parts, each for the widest of the texts it may show while the
    // document keeps its size (so that the parts do not jump as the caret moves).
    void SizeStatusParts(const std::vector<std::vector<std::wstring>>& texts);
    void CreateProgressParts();
    void ShowProgress();
    void HideProgress();
    // Around a member call that may run as an operation: the progress goes when it returns
    // (the closing report may not come), and a cancel or a refusal is told in the status bar.
    void ExpectOperation();
    // errorText: the control's text for a failure, read before anything else is called.
    TOutcome Outcome(HRESULT hr, bool ok, std::wstring* errorText = nullptr);

    HINSTANCE FInstance;
    std::wstring FRegfreeManifest;
    HANDLE FActCtx = INVALID_HANDLE_VALUE;
    ULONG_PTR FActCookie = 0;
    Module FAtl;
    HWND FWnd = nullptr, FStatus = nullptr, FFind = nullptr;
    HWND FProgressBar = nullptr, FCancelButton = nullptr;
    TProgressMeter FMeter;
    bool FProgressParts = false;    // the status bar is laid out for an operation
    bool FReportSeen = false;       // since ExpectOperation: a report came, or we asked to cancel
    bool FCloseAfterOperation = false;
    TOutcome FOutcome = TOutcome::Done;
    HACCEL FAccel = nullptr;
    HACCEL FClipboardKeys = nullptr;   // Ctrl+X, Ctrl+C, Ctrl+V while the control has the focus
    AtlAxGetControlFn FGetControl = nullptr;
    // One pane, or two while split (the second shows the first's document); FActive has the focus.
    std::unique_ptr<TPadPane> FPanes[2];
    int FActive = 0;
    bool FInsert = false;
    long FBookmarkNumber = 0;
    std::vector<int> FStatusWidths;   // the document's parts but the last, in pixels
    std::unique_ptr<TInspector> FInspector;
    bool FShowInspector = true;
    bool FRefreshPending = false;
    bool FFindReplace = false;
    bool FReplacing = false;        // the search under way finds what Replace will replace
    TSearch FSearch;
    std::wstring FStartFile;
    std::unique_ptr<TScript> FScript;
};

// The data inspector beside the editor: the bytes at the caret read as every value kind, in
// either byte order; a value edited and confirmed with Enter is written through SetValueAt.
class TInspector {
public:
    TInspector(TPad& pad, HINSTANCE instance, HWND parent);
    ~TInspector();
    TInspector(const TInspector&) = delete;
    TInspector& operator=(const TInspector&) = delete;

    HWND Window() const { return FWnd; }
    int Width() const;
    // Reads every value at `offset` again; a row being edited keeps what is typed.
    void Show(uint64_t offset);
    bool BigEndian() const { return FBig; }
    void SetBigEndian(bool big);
    // Enter or Escape in one of the rows' edits; true when the key was the inspector's.
    bool Key(HWND target, WPARAM vk);
    // Writes `text` as `kind` at the caret, as Enter in that row does.
    bool Commit(int kind, const std::wstring& text);
    std::wstring Text(int kind) const;
    HWND Edit(int kind) const { return kind >= 0 && kind < static_cast<int>(FEdits.size()) ? FEdits[kind] : nullptr; }
    void Layout(int height);

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    TPad& FPad;
    HWND FWnd = nullptr, FLittle = nullptr, FBigButton = nullptr;
    std::vector<HWND> FLabels, FEdits;
    HFONT FFont = nullptr;
    bool FBig = false;
    uint64_t FOffset = 0;
};

// The sink for IVeldanXEvents2 (or IVeldanXEvents with an older control): a plain dispatch
// object that hands each event to its pane.
class TEventSink : public IDispatch {
public:
    TEventSink(TPadPane& pane, REFIID events) : FPane(&pane), FEvents(events) {}
    void Detach() { FPane = nullptr; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT* argErr) override;

private:
    virtual ~TEventSink() = default;
    LONG FRefs = 1;
    TPadPane* FPane;
    IID FEvents;
};

// Creates the Find/Replace dialog (modeless) owned by the pad's window.
HWND CreateFindDialog(TPad& pad, HINSTANCE instance, bool replace);

// A scripted session: one command per line, run step by step on a timer so the window
// paints between steps; see PadScript.cpp for the commands.
class TScript {
public:
    TScript(TPad& pad, std::vector<std::wstring> lines, std::wstring logPath);
    void Start();
    void Log(const std::wstring& line);
    // Arms the answer for the next save prompt; the prompt is answered from a timer
    // while its modal loop runs.
    // Queues the answer for the next box: a button by id (IDYES...) or by caption, with text
    // typed into the box's first edit before.
    void ArmAnswer(int button, const std::wstring& caption = L"", const std::wstring& text = L"");
    // Around an operation that may show a modal box: the armed answer is given while the
    // box is up; after the operation an unused answer stays armed for the next box.
    void BeginPrompt();
    void EndPrompt();
    int ExitCode() const { return FFailures ? 1 : 0; }
    // The command that "begin" posted, run from the Pad's loop.
    void RunBegun();

private:
    friend struct TScriptCommands;  // the commands' table and handlers (PadScript.cpp)
    static void CALLBACK StepTimer(HWND, UINT, UINT_PTR, DWORD);
    static void CALLBACK AnswerTimer(HWND, UINT, UINT_PTR, DWORD);
    void Step();
    bool Execute(const std::wstring& line);
    void Answer();

    TPad& FPad;
    std::vector<std::wstring> FLines;
    size_t FNext = 0;
    std::wstring FLogPath;
    bool FBusy = false;
    struct TAnswer {
        int id;                   // IDYES, IDNO, IDCANCEL, IDOK, or 0 with a caption
        std::wstring caption, text;
    };
    std::deque<TAnswer> FAnswers;
    DWORD FWaitUntil = 0;
    std::wstring FWaitFile;
    // "waitprogress" / "waitidle": until the progress shows, or the begun command has ended.
    enum class TWaitFor { Nothing, Progress, Idle } FWaitFor = TWaitFor::Nothing;
    DWORD FWaitDeadline = 0;
    std::wstring FWaitLine;
    std::deque<std::wstring> FBegun;
    int FBegunRunning = 0;
    int FFailures = 0;
    bool FCtrlHeld = false;  // "key ctrl+..." holds Ctrl down until the next command
};

}  // namespace pad
