// Bookmarks (one-byte highlights with a hint) and Go to Offset, with their dialogs.
#include "Pad.h"

#include "PadValues.h"
#include "resource.h"

namespace pad {

namespace {

constexpr COLORREF kBookmarkFore = RGB(0, 0, 0), kBookmarkBack = RGB(255, 214, 102);

// A modal dialog: Cancel closes it, its other commands go to Command.
class TModal {
public:
    virtual ~TModal() = default;
    // Blocks until EndDialog, so the object needs to live only as long as this call, and a
    // temporary will do. The result is the value given to EndDialog, IDOK or IDCANCEL here, unless
    // the dialog could not be created.
    INT_PTR Run(HINSTANCE instance, int id, HWND owner) {
        return DialogBoxParamW(instance, MAKEINTRESOURCEW(id), owner, &TModal::Proc, reinterpret_cast<LPARAM>(this));
    }

protected:
    virtual void Init(HWND dlg) = 0;
    // Receives every WM_COMMAND except IDCANCEL, including notifications from edits and lists, so
    // an override has to pick out the ones it acts on.
    virtual void Command(HWND dlg, WPARAM wp) = 0;

private:
    static INT_PTR CALLBACK Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<TModal*>(GetWindowLongPtrW(dlg, DWLP_USER));
        if (msg == WM_INITDIALOG) {
            self = reinterpret_cast<TModal*>(lp);
            // Stored before Init runs, because filling controls there can already send WM_COMMAND
            // back into this procedure, which needs self.
            SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
            self->Init(dlg);
            return TRUE;
        }
        if (msg != WM_COMMAND || !self) return FALSE;
        // Esc and the close box arrive as IDCANCEL too, so derived dialogs need no code for
        // closing.
        if (LOWORD(wp) == IDCANCEL) EndDialog(dlg, IDCANCEL);
        else self->Command(dlg, wp);
        return TRUE;
    }
};

class TGotoDialog : public TModal {
public:
    explicit TGotoDialog(TPad& pad) : FPad(pad) {}

private:
    void Init(HWND dlg) override {
        const uint64_t caret = FPad.Caret();
        const std::wstring hint = L"The caret is at " + HexOffset(caret) + L" (" + std::to_wstring(caret) +
                                  L"); the document has " + std::to_wstring(FPad.Size()) + L" bytes.";
        SetDlgItemTextW(dlg, IDC_GOTO_HINT, hint.c_str());
        // Must follow the text, since the fit measures what the controls hold now. It only
        // enlarges, so the second call after an error keeps the room gained here.
        FitDialogTexts(dlg);
    }
    void Command(HWND dlg, WPARAM wp) override {
        if (LOWORD(wp) != IDOK) return;
        std::wstring error;
        // Passing &error makes CmdGoto hand back the reason a text was refused instead of
        // reporting it itself, so it can be shown in the hint with the dialog still open.
        if (FPad.CmdGoto(WindowText(GetDlgItem(dlg, IDC_GOTO_TEXT)), &error)) {
            EndDialog(dlg, IDOK);
            return;
        }
        // Nothing moved: say why and let the user correct it.
        SetDlgItemTextW(dlg, IDC_GOTO_HINT, error.c_str());
        FitDialogTexts(dlg);
        MessageBeep(MB_ICONWARNING);
        // Selects the whole entry, so that typing replaces it.
        SendDlgItemMessageW(dlg, IDC_GOTO_TEXT, EM_SETSEL, 0, -1);
        SetFocus(GetDlgItem(dlg, IDC_GOTO_TEXT));
    }
    TPad& FPad;
};

// Works on a copy of the bookmarks taken at construction. Rows are added in the order of FMarks
// and the selected row is used as an index into it, so the list box must not sort its lines.
class TBookmarkDialog : public TModal {
public:
    explicit TBookmarkDialog(TPad& pad) : FPad(pad), FMarks(pad.Bookmarks()) {}

private:
    void Init(HWND dlg) override {
        HWND list = GetDlgItem(dlg, IDC_BM_LIST);
        for (const TBookmark& b : FMarks) {
            const std::wstring line = HexOffset(b.offset) + L" (" + std::to_wstring(b.offset) + L")   " + b.hint;
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        }
        if (FMarks.empty()) {
            // This row is only a message, not a bookmark. Disabling the button does not stop Enter
            // or a double click, which is why Command also returns when FMarks is empty.
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"No bookmarks: Ctrl+F2 sets one at the caret."));
            EnableWindow(GetDlgItem(dlg, IDC_BM_GO), FALSE);
        } else {
            SendMessageW(list, LB_SETCURSEL, 0, 0);
        }
    }
    void Command(HWND dlg, WPARAM wp) override {
        // The list also reports selection changes and focus; only a double click on it counts as a
        // choice.
        const bool go = (LOWORD(wp) == IDC_BM_LIST && HIWORD(wp) == LBN_DBLCLK) || LOWORD(wp) == IDC_BM_GO ||
                        LOWORD(wp) == IDOK;
        if (!go || FMarks.empty()) return;
        const LRESULT i = SendDlgItemMessageW(dlg, IDC_BM_LIST, LB_GETCURSEL, 0, 0);
        // LB_ERR means that no row is selected. It is tested before the cast, which would turn the
        // negative value into a huge index.
        if (i == LB_ERR || static_cast<size_t>(i) >= FMarks.size()) {
            MessageBeep(MB_ICONWARNING);
            return;
        }
        FPad.GotoOffset(FMarks[static_cast<size_t>(i)].offset);
        EndDialog(dlg, IDOK);
    }
    TPad& FPad;
    std::vector<TBookmark> FMarks;
};

}  // namespace

// Tries the 64-bit call first and falls back to the long one. Starting hr as a failure makes a
// missing Hex2 take the same path as a failed call. Without Hex2, offset 2147483647 still goes
// through GotoAdr, while 2147483648 exceeds a long and ends in the notice.
bool TPad::GotoOffset(uint64_t offset) {
    HRESULT hr = E_NOTIMPL;
    if (Hex2()) hr = Hex2()->GotoAdr64(static_cast<double>(offset));
    // A control without the 64-bit members still moves within what a long reaches.
    if (FAILED(hr) && offset <= 0x7FFFFFFFull) hr = Hex()->GotoAdr(static_cast<long>(offset));
    RequestRefresh();
    if (FAILED(hr)) Notice(ErrorText(L"The caret cannot go to " + HexOffset(offset) + L"."));
    return SUCCEEDED(hr);
}

// The text is parsed against the current caret and size, and a refused one leaves the caret where
// it is. The reason goes to error if the caller gave one, otherwise to Report.
bool TPad::CmdGoto(const std::wstring& text, std::wstring* error) {
    const TGotoTarget t = ParseGoto(text, Caret(), Size());
    if (!t.ok) {
        if (error) *error = t.error;
        else Report(t.error);
        return false;
    }
    return GotoOffset(t.offset);
}

void TPad::ShowGoto() { TGotoDialog(*this).Run(FInstance, IDD_GOTO, FWnd); }

// A highlight found at the caret is removed; otherwise a new one is set. Removal comes before the
// size check, which concerns only new bookmarks.
bool TPad::BookmarkToggle() {
    const uint64_t caret = Caret();
    long id = 0;
    if (!Hex2() || FAILED(Hex2()->HighlightAt(static_cast<double>(caret), &id))) {
        Notice(L"Bookmarks: " + ErrorText(L"the control cannot mark bytes."));
        return false;
    }
    if (id) {
        const HRESULT hr = Hex2()->RemoveHighlight(id);
        if (FAILED(hr)) Notice(L"Bookmarks: " + ErrorText(L"the bookmark could not be removed."));
        RequestRefresh();
        return SUCCEEDED(hr);
    }
    // The caret can stand just behind the last byte: with a size of 16, offset 15 can be marked
    // and 16 cannot.
    if (caret >= Size()) {
        Notice(L"A bookmark marks a byte: the caret is past the last one.");
        return false;
    }
    long count = 0;
    // Numbering restarts once no highlight is left, also when they were toggled off one by one.
    // While some remain, numbers are not reused: after setting 1 and 2 and removing 1, the next is
    // Bookmark 3.
    if (SUCCEEDED(Hex2()->get_HighlightCount(&count)) && count == 0) FBookmarkNumber = 0;
    Bstr hint(L"Bookmark " + std::to_wstring(FBookmarkNumber + 1));
    if (FAILED(Hex2()->AddHighlight(static_cast<double>(caret), 1, kBookmarkFore, kBookmarkBack, hint.Get(), &id))) {
        Notice(L"Bookmarks: " + ErrorText(L"the bookmark could not be set."));
        return false;
    }
    // Counted only after the control accepted the highlight, so a failed attempt uses up no
    // number.
    ++FBookmarkNumber;
    RequestRefresh();
    return true;
}

// Moves to the nearest bookmark on the chosen side of the caret and does not wrap around at the
// ends of the document.
bool TPad::BookmarkStep(bool forward) {
    double at = -1;
    const uint64_t caret = Caret();
    if (!Hex2() || FAILED(forward ? Hex2()->NextHighlight(static_cast<double>(caret), &at)
                                 : Hex2()->PrevHighlight(static_cast<double>(caret), &at))) {
        Notice(L"Bookmarks: " + ErrorText(L"the control cannot find bookmarks."));
        return false;
    }
    // A negative position means none was found. It has to be caught before the cast to an unsigned
    // offset below.
    if (at < 0) {
        Notice(forward ? L"No bookmark after the caret." : L"No bookmark before the caret.");
        return false;
    }
    return GotoOffset(static_cast<uint64_t>(at));
}

bool TPad::BookmarkClear() {
    if (!Hex2() || FAILED(Hex2()->ClearHighlights())) {
        Notice(L"Bookmarks: " + ErrorText(L"the bookmarks could not be cleared."));
        return false;
    }
    FBookmarkNumber = 0;
    RequestRefresh();
    return true;
}

// Builds the list by asking the control, so no second copy has to be kept in step. Without Hex2,
// or with no highlights, the result is empty.
std::vector<TBookmark> TPad::Bookmarks() {
    std::vector<TBookmark> out;
    long count = 0;
    if (!Hex2() || FAILED(Hex2()->get_HighlightCount(&count)) || count <= 0) return out;
    auto add = [&](double start) {
        long id = 0;
        double first = -1;
        // Accepts a highlight only if it begins exactly at start; one that merely covers this byte
        // is skipped.
        if (FAILED(Hex2()->HighlightAt(start, &id)) || !id || FAILED(Hex2()->HighlightStart(id, &first)) || first != start)
            return;
        Bstr hint;
        Hex2()->HighlightHint(id, hint.Put());
        out.push_back({id, static_cast<uint64_t>(start), hint.Str()});
    };
    // The walk below looks for highlights after offset 0, so one at 0 itself has to be asked for
    // separately. With none there, add returns without an entry.
    add(0);
    // From start to start in document order; as many steps as there are highlights at most.
    double at = 0, next = -1;
    // With bookmarks at 0, 5 and 9, add(0) takes the first, and the steps from 0 and 5 give 5 and
    // 9. Requiring next > at ends the walk when a step gets no further, so no bookmark is listed
    // twice.
    for (long i = 0; i < count && SUCCEEDED(Hex2()->NextHighlight(at, &next)) && next > at; ++i) {
        add(next);
        at = next;
    }
    return out;
}

void TPad::ShowBookmarks() { TBookmarkDialog(*this).Run(FInstance, IDD_BOOKMARKS, FWnd); }

}  // namespace pad
