// VeldanX Pad while a long operation of the control runs: the status bar's progress bar, rate
// and Cancel button, Esc, and the commands that wait for the operation's end.
#include "Pad.h"

#include <commctrl.h>

#include <algorithm>

namespace pad {

namespace {

constexpr UINT kCancelId = 3;
constexpr UINT_PTR kStatusSubclass = 1;

// Status bar parts while an operation runs, in hundredths of the width.
enum : int { kPartName, kPartBar, kPartRate, kPartCancel, kPartNotice, kBusyParts };

// The operation's messages are run by the control's own pump, not by the Pad's loop, so the
// Pad hears Esc through a hook on the thread's message queue.
TPad* gPad = nullptr;
HHOOK gHook = nullptr;

LRESULT CALLBACK MessageHook(int code, WPARAM wp, LPARAM lp) {
    if (code == HC_ACTION && wp == PM_REMOVE && gPad) {
        MSG* m = reinterpret_cast<MSG*>(lp);
        if (m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE && gPad->OwnsWindow(m->hwnd) && gPad->Busy()) {
            gPad->CancelOperation();
            m->message = WM_NULL;  // it has done its job; a dialog would take it for Close
        }
    }
    return CallNextHookEx(gHook, code, wp, lp);
}

// The Cancel button is a child of the status bar, whose commands would go nowhere.
LRESULT CALLBACK StatusProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    if (msg == WM_COMMAND && LOWORD(wp) == kCancelId && HIWORD(wp) == BN_CLICKED) {
        reinterpret_cast<TPad*>(data)->CancelOperation();
        return 0;
    }
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(h, StatusProc, kStatusSubclass);
        if (gHook) UnhookWindowsHookEx(gHook);
        gHook = nullptr;
        gPad = nullptr;
    }
    return DefSubclassProc(h, msg, wp, lp);
}

void SetPart(HWND status, int part, const std::wstring& text) {
    SendMessageW(status, SB_SETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.c_str()));
}

void PlaceOver(HWND status, int part, HWND child) {
    RECT r{};
    if (!SendMessageW(status, SB_GETRECT, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(&r))) return;
    InflateRect(&r, -1, -1);
    MoveWindow(child, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

}  // namespace

void TPad::CreateProgressParts() {
    FProgressBar = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | PBS_SMOOTH, 0, 0, 0, 0, FStatus, nullptr,
                                   FInstance, nullptr);
    FCancelButton = CreateWindowExW(0, L"BUTTON", L"Cancel", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, FStatus,
                                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kCancelId)), FInstance, nullptr);
    SendMessageW(FCancelButton, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    SendMessageW(FProgressBar, PBM_SETRANGE32, 0, kProgressRange);
    SetWindowSubclass(FStatus, StatusProc, kStatusSubclass, reinterpret_cast<DWORD_PTR>(this));
    gPad = this;
    if (!gHook) gHook = SetWindowsHookExW(WH_GETMESSAGE, MessageHook, nullptr, GetCurrentThreadId());
}

void TPad::LayoutStatus(int w) {
    if (!FStatus) return;
    std::vector<int> widths;
    if (FProgressParts) {
        // Shares of the width, and never less than the widest text a part shows.
        int name = 0;
        for (long op = 0; op <= opFormat; ++op) name = std::max(name, StatusPartWidth(FStatus, OperationName(op)));
        const int button = TextExtent(FCancelButton, L"Cancel", 0, true).cx + 2 * TextExtent(FCancelButton, L"0", 0, false).cx;
        widths = {std::max(w * 14 / 100, name), w * 36 / 100, std::max(w * 12 / 100, StatusPartWidth(FStatus, L"99999.9 MB/s")),
                  std::max(w * 10 / 100, button)};
    } else if (!FStatusWidths.empty()) {
        widths = FStatusWidths;
    } else {
        widths = {w * 24 / 100, w * 28 / 100, w * 12 / 100, w * 5 / 100, w * 7 / 100};  // until the texts are known
    }
    std::vector<int> edges;
    int at = 0;
    for (int width : widths) edges.push_back(at += width);
    edges.push_back(-1);  // the notice takes the rest
    SendMessageW(FStatus, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    if (FProgressParts) {
        PlaceOver(FStatus, kPartBar, FProgressBar);
        PlaceOver(FStatus, kPartCancel, FCancelButton);
    }
}

void TPad::SizeStatusParts(const std::vector<std::vector<std::wstring>>& texts) {
    std::vector<int> widths;
    for (const auto& candidates : texts) {
        int width = 0;
        for (const std::wstring& t : candidates) width = std::max(width, StatusPartWidth(FStatus, t));
        widths.push_back(width);
    }
    if (widths == FStatusWidths) return;
    FStatusWidths = widths;
    RECT rc;
    GetClientRect(FWnd, &rc);
    if (!FProgressParts) LayoutStatus(rc.right);
}

bool TPad::Busy() const {
    // An operation of either pane holds the document both may show.
    for (const auto& pane : FPanes) {
        VARIANT_BOOL busy = VARIANT_FALSE;
        if (pane && pane->Hex2() && SUCCEEDED(pane->Hex2()->get_Busy(&busy)) && busy != VARIANT_FALSE) return true;
    }
    return false;
}

bool TPad::OwnsWindow(HWND h) const {
    if (!h || !FWnd) return false;
    return h == FWnd || IsChild(FWnd, h) || (FFind && (h == FFind || IsChild(FFind, h)));
}

void TPad::CancelOperation() {
    if (!Busy()) return;
    FReportSeen = true;
    for (const auto& pane : FPanes)
        if (pane && pane->Hex2()) pane->Hex2()->CancelOperation();
    Notice(L"Cancelling...", false);
}

bool TPad::WaitsForOperation() {
    if (!Busy()) return false;
    FOutcome = TOutcome::Refused;
    Notice(std::wstring(FMeter.Shown() ? FMeter.Name() : L"An operation") +
           L" is under way: wait for it to end, or cancel it (Esc).");
    return true;
}

void TPad::EvProgress(long op, double done, double total) {
    FReportSeen = true;
    // The closing report comes with Busy already False.
    if (!Busy()) {
        HideProgress();
        RequestRefresh();
        return;
    }
    // Replace searches first: the user asked for a replace, and that is what is under way.
    FMeter.Report(FReplacing && op == opSearch ? opReplace : op, done, total, GetTickCount64());
    ShowProgress();
}

void TPad::ShowProgress() {
    if (!FStatus || !FProgressBar) return;
    if (!FProgressParts) {
        FProgressParts = true;
        RECT rc;
        GetClientRect(FWnd, &rc);
        LayoutStatus(rc.right);
        for (int part = 0; part < kBusyParts; ++part) SetPart(FStatus, part, part == kPartNotice ? St().Notice : L"");
        ShowWindow(FProgressBar, SW_SHOWNA);
        ShowWindow(FCancelButton, SW_SHOWNA);
    }
    SetPart(FStatus, kPartName, FMeter.Name());
    SetPart(FStatus, kPartRate, FMeter.Rate());
    SendMessageW(FProgressBar, PBM_SETPOS, static_cast<WPARAM>(FMeter.Position()), 0);
    // The next report is 50 ms away at least; show this one now rather than at the next pump.
    UpdateWindow(FStatus);
}

void TPad::HideProgress() {
    FMeter.End();
    if (FProgressParts) {
        FProgressParts = false;
        // A clicked Cancel button holds the focus; hidden, it would take the keyboard with it.
        if (GetFocus() == FCancelButton)
            if (HWND c = ControlWindow()) SetFocus(c);
        ShowWindow(FProgressBar, SW_HIDE);
        ShowWindow(FCancelButton, SW_HIDE);
        RECT rc;
        GetClientRect(FWnd, &rc);
        LayoutStatus(rc.right);
    }
    if (FCloseAfterOperation) {
        FCloseAfterOperation = false;
        PostMessageW(FWnd, WM_CLOSE, 0, 0);
    }
}

void TPad::ExpectOperation() {
    FReportSeen = false;
    FOutcome = TOutcome::Done;
}

TOutcome TPad::Outcome(HRESULT hr, bool ok, std::wstring* errorText) {
    // The error's text first: the calls below would take its place.
    const std::wstring error = FAILED(hr) ? ErrorText(L"") : L"";
    if (errorText) *errorText = error;
    if (!Busy()) HideProgress();
    RequestRefresh();
    VARIANT_BOOL cancelled = VARIANT_FALSE;
    if (SUCCEEDED(hr) && ok) FOutcome = TOutcome::Done;
    else if (hr == E_PENDING) FOutcome = TOutcome::Refused;
    // LastOperationCancelled is about the last operation, which need not be this call's: it
    // counts only when this call reported or was cancelled through the Pad.
    else if (FReportSeen && Hex2() && SUCCEEDED(Hex2()->get_LastOperationCancelled(&cancelled)) && cancelled)
        FOutcome = TOutcome::Cancelled;
    else FOutcome = TOutcome::Failed;
    if (FOutcome == TOutcome::Refused) Notice(error.empty() ? L"An operation is under way." : error);
    if (FOutcome == TOutcome::Cancelled) Notice(L"Cancelled", false);
    return FOutcome;
}

}  // namespace pad
