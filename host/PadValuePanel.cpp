// The data inspector panel: every value kind at the caret, in the chosen byte order, each in
// an edit that writes the value back on Enter.
#include "Pad.h"

#include "PadValues.h"

namespace pad {

namespace {

constexpr wchar_t kPanelClass[] = L"VeldanXPadInspector";
// Edit k gets the id kEditBase + k, so kind 3 has id 103; the button ids must stay outside that
// range because Proc tells the buttons apart by id.
constexpr UINT kLittleId = 10, kBigId = 11, kEditBase = 100;

// Converts a length given at 96 dpi to the screen's dpi. MulDiv rounds to nearest: 22 px at 144
// dpi becomes 33. If no device context is available, the length comes back unscaled.
int Scaled(HWND h, int px) {
    HDC dc = GetDC(h);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(h, dc);
    return MulDiv(px, dpi > 0 ? dpi : 96, 96);
}

// The 10 by 10 size is a placeholder until Layout runs. For a child window the menu argument
// carries the control id.
HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, UINT id, HINSTANCE instance,
           DWORD exStyle = 0) {
    HWND h = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance, nullptr);
    if (h) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return h;
}

}  // namespace

// On failure the constructor returns with FWnd null and no edits, which is why Width, Layout and
// Show test FWnd first.
TInspector::TInspector(TPad& pad, HINSTANCE instance, HWND parent) : FPad(pad) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TInspector::Proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPanelClass;
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A class name can be registered only once per module, so a later panel reuses the existing
    // registration.
    if (!GetClassInfoExW(instance, kPanelClass, &existing) && !RegisterClassExW(&wc)) return;
    FWnd = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"Data inspector",
                           WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 10, 10, parent, nullptr, instance, this);
    if (!FWnd) return;
    // Set only after creation returns, so Proc sees a null self for messages sent during creation
    // and leaves them to DefWindowProcW, before any child exists.
    SetWindowLongPtrW(FWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // WS_GROUP here and on the first edit bounds the radio group, so the arrow keys move between
    // these two buttons only.
    FLittle = Child(FWnd, L"BUTTON", L"&Little endian", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, kLittleId, instance);
    FBigButton = Child(FWnd, L"BUTTON", L"Bi&g endian", BS_AUTORADIOBUTTON, kBigId, instance);
    SendMessageW(FLittle, BM_SETCHECK, BST_CHECKED, 0);
    // The index in FLabels and FEdits is the value kind itself, later cast to TxValueKind, so both
    // lists must stay in kind order.
    for (int k = 0; k < kValueKinds; ++k) {
        FLabels.push_back(Child(FWnd, L"STATIC", KindName(k), SS_LEFT | SS_NOPREFIX, 0, instance));
        FEdits.push_back(Child(FWnd, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP | (k == 0 ? WS_GROUP : 0),
                               kEditBase + static_cast<UINT>(k), instance, WS_EX_CLIENTEDGE));
    }
}

// The parent may already have destroyed the panel, hence IsWindow. Clearing the pointer first
// keeps messages sent during destruction from reaching this object.
TInspector::~TInspector() {
    if (FWnd && IsWindow(FWnd)) {
        SetWindowLongPtrW(FWnd, GWLP_USERDATA, 0);
        DestroyWindow(FWnd);
    }
}

int TInspector::Width() const { return FWnd ? Scaled(FWnd, 330) : 0; }

// Rows run down from the top at a fixed pitch, whatever the height. At 96 dpi and 330 px wide,
// each button gets 159 px, the edits 240 px, and the first row starts at y = 31.
void TInspector::Layout(int) {
    if (!FWnd) return;
    RECT rc;
    GetClientRect(FWnd, &rc);
    const int margin = Scaled(FWnd, 6), row = Scaled(FWnd, 22), field = Scaled(FWnd, 20);
    const int label = Scaled(FWnd, 78);
    const int half = (rc.right - 2 * margin) / 2;
    MoveWindow(FLittle, margin, margin, half, field, TRUE);
    MoveWindow(FBigButton, margin + half, margin, half, field, TRUE);
    int y = margin + row + margin / 2;
    const int editWidth = rc.right - 2 * margin - label > 0 ? rc.right - 2 * margin - label : 0;
    for (size_t k = 0; k < FEdits.size(); ++k, y += row) {
        MoveWindow(FLabels[k], margin, y + Scaled(FWnd, 3), label, field, TRUE);
        MoveWindow(FEdits[k], margin + label, y, editWidth, field, TRUE);
    }
}

void TInspector::SetBigEndian(bool big) {
    FBig = big;
    SendMessageW(FLittle, BM_SETCHECK, big ? BST_UNCHECKED : BST_CHECKED, 0);
    SendMessageW(FBigButton, BM_SETCHECK, big ? BST_CHECKED : BST_UNCHECKED, 0);
    // Must precede Show, which would otherwise skip a focused edit with typed text.
    for (HWND e : FEdits) SendMessageW(e, EM_SETMODIFY, FALSE, 0);  // the typed value was for the other order
    Show(FOffset);
}

// Also records the offset at which Commit will write.
void TInspector::Show(uint64_t offset) {
    if (!FWnd) return;
    FOffset = offset;
    IVeldanX2* hex = FPad.Hex2();
    const HWND focus = GetFocus();
    for (int k = 0; k < static_cast<int>(FEdits.size()); ++k) {
        HWND edit = FEdits[static_cast<size_t>(k)];
        if (edit == focus && SendMessageW(edit, EM_GETMODIFY, 0, 0)) continue;  // being typed into
        std::wstring text = L"\u2014";  // also where the control cannot read values
        VARIANT v;
        VariantInit(&v);
        if (hex && SUCCEEDED(hex->ValueAt(static_cast<double>(offset), static_cast<TxValueKind>(k),
                                          FBig ? VARIANT_TRUE : VARIANT_FALSE, &v)))
            text = ValueText(k, v);
        VariantClear(&v);
        // Rewriting an edit resets its caret and selection, so unchanged text is left alone.
        if (WindowText(edit) != text) SetWindowTextW(edit, text.c_str());
        // Needed even without a rewrite: text typed back to its old value still has the flag set.
        SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
    }
}

std::wstring TInspector::Text(int kind) const {
    HWND e = Edit(kind);
    return e ? WindowText(e) : L"";
}

// Returns true when the key was used, which includes an Enter whose write failed.
bool TInspector::Key(HWND target, WPARAM vk) {
    if (vk != VK_RETURN && vk != VK_ESCAPE) return false;
    for (int k = 0; k < static_cast<int>(FEdits.size()); ++k) {
        if (FEdits[static_cast<size_t>(k)] != target) continue;
        if (vk == VK_RETURN) {
            Commit(k, WindowText(target));
        } else {
            SendMessageW(target, EM_SETMODIFY, FALSE, 0);
            Show(FOffset);
        }
        return true;
    }
    return false;
}

// While the pad waits for an operation this returns early and keeps the typed text. Past that
// point, success or failure, the row is reloaded.
bool TInspector::Commit(int kind, const std::wstring& text) {
    HWND edit = Edit(kind);
    if (!edit || FPad.WaitsForOperation()) return false;
    // ParseValue must leave this initialised even when it fails, since VariantClear below runs on
    // both outcomes.
    VARIANT value;
    std::wstring error;
    bool done = false;
    if (!ParseValue(kind, text, value, error)) {
        FPad.Notice(error);
    } else if (IVeldanX2* hex = FPad.Hex2();
               !hex || FAILED(hex->SetValueAt(static_cast<double>(FOffset), static_cast<TxValueKind>(kind),
                                              FBig ? VARIANT_TRUE : VARIANT_FALSE, value))) {
        FPad.Notice(std::wstring(KindName(kind)) + L": " + TPad::ErrorText(L"the value could not be written."));
    } else {
        done = true;
    }
    VariantClear(&value);
    // Either way the row shows what the document now holds.
    SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
    Show(FOffset);
    return done;
}

LRESULT CALLBACK TInspector::Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<TInspector*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    // Change notifications from the edits also arrive as WM_COMMAND; the BN_CLICKED and id tests
    // let them fall through.
    if (self && msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED && (LOWORD(wp) == kLittleId || LOWORD(wp) == kBigId)) {
        self->SetBigEndian(LOWORD(wp) == kBigId);
        return 0;
    }
    if (self && msg == WM_SIZE) {
        self->Layout(HIWORD(lp));
        return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace pad
