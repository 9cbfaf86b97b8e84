// VeldanX Pad: the main window that hosts the VeldanX control and what its parts share.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <memory>
#include <string>
#include <vector>

#include "PadCom.h"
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
};

// Private messages of the main window.
enum : UINT {
    WM_PAD_REFRESH = WM_APP + 1,   // bring title and status bar up to date (coalesced)
    WM_PAD_SCRIPT,                 // start the script once the window is up
    WM_PAD_CLOSEREQUEST,           // the control's own "Close" item asked us to close
};

// What the last search looked for; Find Next repeats it.
struct TSearch {
    std::wstring what, with;     // as typed
    bool hex = false, matchCase = false, forward = true;
    bool valid = false;
};

class TEventSink;
class TScript;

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
    bool Search(const TSearch& s, bool replace);
    bool ChooseFontFor(UINT cmd);
    // Gives the value, character or offset column (IDM_HEXFONT...) a new font and colour
    // (CLR_INVALID keeps the colour).
    bool ApplyFont(UINT cmd, const LOGFONTW& lf, int tenthsOfPoint, COLORREF colour);
    // "Name 12pt" of a column's font, read back through its IFontDisp.
    std::wstring FontText(UINT cmd);

    // Event sink entry points (called from inside control operations).
    void EvUndoRedo(bool undo, bool redo);
    void EvSelection(bool sel, long start, long end);
    void EvCaret(long offset);
    void EvInputMode(bool ins);
    void EvPasteEnable();
    void EvClose();
    void EvAny();

    IVeldanX* Hex() const { return FHex.Get(); }
    HWND Window() const { return FWnd; }
    HWND ControlWindow() const;
    TSearch& LastSearch() { return FSearch; }
    void SetScript(std::unique_ptr<TScript> script);
    void OpenAtStart(const std::wstring& path) { FStartFile = path; }
    // Errors go to a message box, or to the script log in a scripted run.
    void Report(const std::wstring& text);
    bool Scripted() const { return FScript != nullptr; }
    TScript* Script() const { return FScript.get(); }
    void ShowFind(bool replace);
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
    bool AskSave();
    std::wstring FileName();

    HINSTANCE FInstance;
    std::wstring FRegfreeManifest;
    HANDLE FActCtx = INVALID_HANDLE_VALUE;
    ULONG_PTR FActCookie = 0;
    Module FAtl;
    HWND FWnd = nullptr, FAx = nullptr, FStatus = nullptr, FFind = nullptr;
    HACCEL FAccel = nullptr;
    ComPtr<IVeldanX> FHex;
    ComPtr<IConnectionPoint> FPoint;
    ComPtr<TEventSink> FSink;
    DWORD FCookie = 0;
    bool FCanUndo = false, FCanRedo = false, FSelected = false, FCanPaste = false, FInsert = false;
    TSelectionTracker FSelection;
    long FCaret = 0;
    bool FRefreshPending = false;
    bool FFindReplace = false;
    TSearch FSearch;
    std::wstring FStartFile;
    std::unique_ptr<TScript> FScript;
};

// The sink for IVeldanXEvents: a plain dispatch object that hands each event to the pad.
class TEventSink : public IDispatch {
public:
    explicit TEventSink(TPad& pad) : FPad(&pad) {}
    void Detach() { FPad = nullptr; }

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
    TPad* FPad;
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
    void ArmAnswer(int button);
    // Around an operation that may show a modal box: the armed answer is given while the
    // box is up; after the operation an unused answer stays armed for the next box.
    void BeginPrompt();
    void EndPrompt();
    int ExitCode() const { return FFailures ? 1 : 0; }

private:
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
    int FAnswer = 0;              // IDYES, IDNO, IDCANCEL or 0 (none armed)
    DWORD FWaitUntil = 0;
    std::wstring FWaitFile;
    int FFailures = 0;
};

}  // namespace pad
