// The modeless Find/Replace dialog: text or hex byte pairs, case, direction.
#include "Pad.h"

#include "PadPattern.h"
#include "resource.h"

namespace pad {

namespace {

std::wstring ItemText(HWND dlg, int id) { return WindowText(GetDlgItem(dlg, id)); }

void SetHint(HWND dlg, const std::wstring& text) { SetDlgItemTextW(dlg, IDC_HINT, text.c_str()); }

// Both the live preview and the buttons read the controls through here, so they work on the same
// values. Nothing is validated yet. Direction comes from the Up button alone: unless it is
// checked, the search goes forward.
TSearch ReadDialog(HWND dlg) {
    TSearch s;
    s.what = ItemText(dlg, IDC_WHAT);
    s.with = ItemText(dlg, IDC_WITH);
    s.hex = IsDlgButtonChecked(dlg, IDC_HEX) == BST_CHECKED;
    s.matchCase = IsDlgButtonChecked(dlg, IDC_CASE) == BST_CHECKED;
    s.forward = IsDlgButtonChecked(dlg, IDC_UP) != BST_CHECKED;
    return s;
}

// Shows, while typing, what bytes the pattern stands for, or why it is refused.
void Preview(HWND dlg) {
    const TSearch s = ReadDialog(dlg);
    if (s.what.empty()) { SetHint(dlg, L""); return; }
    // These are the same calls, with the same flag, as the Find Next branch makes, so a pattern
    // refused while typing is refused there with the same message.
    const TPattern p = s.hex ? ParseHexBytes(s.what, false) : TextToBytes(s.what, false);
    SetHint(dlg, p.ok ? L"Bytes: " + BytesToHex(p.bytes) : p.error);
}

// The TPad pointer is kept in DWLP_USER and is null for messages that arrive before WM_INITDIALOG,
// so pad may be used only in the cases that follow it.
INT_PTR CALLBACK FindProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* pad = reinterpret_cast<TPad*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        pad = reinterpret_cast<TPad*>(lp);
        SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pad));
        const bool replace = pad->FindReplaceMode();
        const TSearch& last = pad->LastSearch();
        SetDlgItemTextW(dlg, IDC_WHAT, last.what.c_str());
        SetDlgItemTextW(dlg, IDC_WITH, last.with.c_str());
        CheckDlgButton(dlg, IDC_HEX, last.hex ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dlg, IDC_CASE, last.matchCase ? BST_CHECKED : BST_UNCHECKED);
        CheckRadioButton(dlg, IDC_UP, IDC_DOWN, last.forward ? IDC_DOWN : IDC_UP);
        // Hiding the replacement field does not empty it: in Find mode ReadDialog still returns
        // the earlier replacement text in s.with.
        const int show = replace ? SW_SHOW : SW_HIDE;
        ShowWindow(GetDlgItem(dlg, IDC_WITH), show);
        ShowWindow(GetDlgItem(dlg, IDC_WITHLABEL), show);
        ShowWindow(GetDlgItem(dlg, IDC_REPLACE), show);
        SetWindowTextW(dlg, replace ? L"Replace" : L"Find");
        // Checking a box from code sends no BN_CLICKED, so the hint is computed here, once both
        // the pattern and the hex state are in place.
        Preview(dlg);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_WHAT:
        case IDC_HEX:
            // One test serves both controls: the edit reports EN_CHANGE, the check box BN_CLICKED.
            // Focus notifications pass without a new preview.
            if (HIWORD(wp) == EN_CHANGE || HIWORD(wp) == BN_CLICKED) Preview(dlg);
            return TRUE;
        case IDC_FINDNEXT:
        case IDC_REPLACE: {
            const bool replace = LOWORD(wp) == IDC_REPLACE;
            const TSearch s = ReadDialog(dlg);
            const TPattern what = s.hex ? ParseHexBytes(s.what, false) : TextToBytes(s.what, false);
            if (!what.ok) { SetHint(dlg, what.error); MessageBeep(MB_ICONWARNING); return TRUE; }
            if (replace) {
                const TPattern with = s.hex ? ParseHexBytes(s.with, true) : TextToBytes(s.with, true);
                // One hint line serves both fields, so the prefix tells which of them was refused.
                // Returning here keeps a bad replacement from starting the search.
                if (!with.ok) { SetHint(dlg, L"Replace with: " + with.error); MessageBeep(MB_ICONWARNING); return TRUE; }
            }
            // Messages can be handled while this runs, IDCANCEL among them. That case hides the
            // window instead of destroying it, so dlg is still valid for the hint below.
            const bool done = pad->Search(s, replace);
            const TOutcome outcome = pad->LastOutcome();
            // A miss or a refusal is told in the status bar; the dialog repeats it.
            const std::wstring& notice = pad->NoticeText();
            // Cancelled and Refused are tested before the notice because TPad::Outcome leaves a
            // notice for both; tested first, the notice would hide the dialog's own wording.
            SetHint(dlg, done ? (replace ? L"Replaced; Replace again for the next one." : L"Found and selected.")
                     : outcome == TOutcome::Cancelled ? L"Cancelled."
                     : outcome == TOutcome::Refused   ? L"Another operation is under way."
                     : !notice.empty()                ? notice
                                                      : L"Not found from the caret in this direction.");
            return TRUE;
        }
        case IDCANCEL:
            // A search this dialog started may still be running inside its button's handler.
            if (pad->Busy()) ShowWindow(dlg, SW_HIDE);
            else DestroyWindow(dlg);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace

// The mode must be set before the window is created: CreateDialogParamW runs WM_INITDIALOG before
// it returns, and that handler reads it. The dialog keeps a bare pointer to pad, so pad must
// outlive the window.
HWND CreateFindDialog(TPad& pad, HINSTANCE instance, bool replace) {
    pad.SetFindReplaceMode(replace);
    return CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_FIND), pad.Window(), FindProc,
                              reinterpret_cast<LPARAM>(&pad));
}

}  // namespace pad
