// Texts measured in the font they are drawn with, so that a dialog's controls and the status
// bar's parts get the room their texts need at every display scale.
#include "Pad.h"

#include <commctrl.h>

#include <algorithm>

namespace pad {

namespace {

std::wstring ClassOf(HWND h) {
    wchar_t name[64] = L"";
    GetClassNameW(h, name, 64);
    return name;
}

// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The room a dialog's child needs for its text, and the room it has: only what would cut the
// text short counts (an edit scrolls, so only its line height).
struct TRoom {
    bool measured = false;
    bool wraps = false;    // a multi-line static: its text is broken into lines at its width
    SIZE need{}, have{};
};

TRoom RoomOf(HWND child) {
    TRoom room;
    const std::wstring cls = ClassOf(child);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    const bool isStatic = _wcsicmp(cls.c_str(), L"Static") == 0;
    const bool isButton = _wcsicmp(cls.c_str(), L"Button") == 0;
    const bool isEdit = _wcsicmp(cls.c_str(), L"Edit") == 0;
    const LONG kind = style & 0x0F;
    if (isStatic && kind != SS_LEFT && kind != SS_CENTER && kind != SS_RIGHT && kind != SS_LEFTNOWORDWRAP) return room;
    if (isButton && kind == BS_GROUPBOX) return room;
    if (!isStatic && !isButton && !isEdit) return room;
    const std::wstring text = isEdit ? L"X" : WindowText(child);
    if (text.empty() || !IsWindowVisible(child)) return room;
    RECT client{};
    GetClientRect(child, &client);
    room.have = {client.right, client.bottom};
    const SIZE line = TextExtent(child, L"X", 0, false);
    room.wraps = isStatic && kind != SS_LEFTNOWORDWRAP && room.have.cy >= 2 * line.cy;
    const bool prefix = !(isStatic && (style & SS_NOPREFIX));
    room.need = TextExtent(child, text, room.wraps ? room.have.cx : 0, prefix);
    if (isEdit) room.need.cx = 0;  // it scrolls its text; the line must fit its height
    if (isButton) {
        const bool box = kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                         kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE;
        // The check mark and its gap, or a push button's frame and margins.
        room.need.cx += box ? GetSystemMetrics(SM_CXMENUCHECK) + line.cx : 2 * line.cx;
    }
    room.measured = true;
    return room;
}

}  // namespace

SIZE TextExtent(HWND window, const std::wstring& text, int wrapWidth, bool prefix) {
    SIZE size{0, 0};
    HDC dc = GetDC(window);
    if (!dc) return size;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    RECT r{0, 0, wrapWidth > 0 ? wrapWidth : 0, 0};
    const UINT flags = DT_CALCRECT | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE) | (prefix ? 0 : DT_NOPREFIX);
    DrawTextW(dc, text.empty() ? L" " : text.c_str(), text.empty() ? 1 : static_cast<int>(text.size()), &r, flags);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    size = {r.right - r.left, r.bottom - r.top};
    return size;
}

void FitDialogTexts(HWND dlg) {
    std::vector<HWND> children;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
    RECT client{};
    GetClientRect(dlg, &client);
    int width = client.right, height = client.bottom;
    for (HWND child : children) {
        const TRoom room = RoomOf(child);
        if (!room.measured) continue;
        const int wider = room.wraps ? 0 : std::max<LONG>(room.need.cx - room.have.cx, 0);
        const int taller = std::max<LONG>(room.need.cy - room.have.cy, 0);
        if (!wider && !taller) continue;
        const RECT r = ChildRect(child);
        // What stands right of the child on its rows, or below it, moves along.
        for (HWND other : children) {
            if (other == child) continue;
            RECT o = ChildRect(other);
            const bool right = wider && o.left >= r.right && o.top < r.bottom && o.bottom > r.top;
            const bool below = taller && o.top >= r.bottom;
            if (right || below)
                SetWindowPos(other, nullptr, o.left + (right ? wider : 0), o.top + (below ? taller : 0), 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        SetWindowPos(child, nullptr, 0, 0, r.right - r.left + wider, r.bottom - r.top + taller,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        width += wider;
        height += taller;
    }
    if (width == client.right && height == client.bottom) return;
    RECT frame{};
    GetWindowRect(dlg, &frame);
    SetWindowPos(dlg, nullptr, 0, 0, frame.right - frame.left + width - client.right,
                 frame.bottom - frame.top + height - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::vector<std::wstring> ClippedTexts(HWND dlg) {
    std::vector<std::wstring> clipped;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const TRoom room = RoomOf(c);
        if (room.measured && ((!room.wraps && room.need.cx > room.have.cx) || room.need.cy > room.have.cy))
            clipped.push_back((ClassOf(c) == L"Edit" ? L"the edit " : L"") + WindowText(c));
    }
    return clipped;
}

int StatusPartWidth(HWND status, const std::wstring& text) {
    int borders[3] = {0, 0, 0};
    SendMessageW(status, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    // The part's edges, the gap before its text and as much after it.
    return TextExtent(status, text, 0, false).cx + 2 * (borders[0] + borders[2]) +
           2 * TextExtent(status, L"0", 0, false).cx;
}

std::vector<std::wstring> ClippedStatusTexts(HWND status) {
    std::vector<std::wstring> clipped;
    int borders[3] = {0, 0, 0};
    SendMessageW(status, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    const int parts = static_cast<int>(SendMessageW(status, SB_GETPARTS, 0, 0));
    for (int i = 0; i < parts; ++i) {
        wchar_t buf[512] = L"";
        if (LOWORD(SendMessageW(status, SB_GETTEXTLENGTHW, i, 0)) >= 512) continue;
        SendMessageW(status, SB_GETTEXTW, i, reinterpret_cast<LPARAM>(buf));
        RECT r{};
        if (!buf[0] || !SendMessageW(status, SB_GETRECT, i, reinterpret_cast<LPARAM>(&r))) continue;
        // The system draws a part's text a few pixels in from its edge.
        if (TextExtent(status, buf, 0, false).cx + 2 * borders[0] + 3 > r.right - r.left) clipped.push_back(buf);
    }
    return clipped;
}

}  // namespace pad
