// The context menu, its visibility properties and the About window.
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

#include "Veldan.h"

namespace veldan {

void TVeldan::BuildMenu() {
    struct TRow {
        TMenuIndex Index;
        const char* Caption;
        std::function<void(TVeldan&)> Click;  // a command's outcome is for callers that ask; the menu does not
    };
    // Menu order; a caption of "-" is a separator and has no handler.
    const TRow rows[] = {
        {miUndo, "Undo", &TVeldan::Undo},
        {miRedo, "Redo", &TVeldan::Redo},
        {miSep1, "-", nullptr},
        {miCut, "Cut", &TVeldan::CutClick},
        {miCopy, "Copy", &TVeldan::CopyClick},
        {miPaste, "Paste", &TVeldan::Paste},
        {miDelete, "Delete", &TVeldan::Delete},
        {miSep2, "-", nullptr},
        {miBytesPerLine, "Bytes per Line", nullptr},
        {miSep3, "-", nullptr},
        {miNew, "New", &TVeldan::NewClick},
        {miOpen, "Open", &TVeldan::OpenClick},
        {miSave, "Save", &TVeldan::SaveClick},
        {miSaveAs, "SaveAs", &TVeldan::SaveAsClick},
        {miSep4, "-", nullptr},
        {miPrint, "Print", &TVeldan::PrintClick},
        {miSep5, "-", nullptr},
        {miClose, "Close", &TVeldan::CloseClick},
        {miSep6, "-", nullptr},
        {miAbout, "About", &TVeldan::AboutClick},
    };
    static_assert(sizeof(rows) / sizeof(rows[0]) == miCount, "one row per menu item");
    for (const TRow& r : rows) {
        TMenuItem& item = FMenuItems[size_t(r.Index)];
        item.Caption = r.Caption;
        item.Visible = true;
        item.Enabled = true;
        item.OnClick = nullptr;
        if (r.Click) {
            item.OnClick = [this, click = r.Click] { click(*this); };
        }
    }
    // ToggleBytesPerLine returns the new value, which the menu does not need.
    FMenuItems[size_t(miBytesPerLine)].OnClick = [this] { ToggleBytesPerLine(); };
}

void TVeldan::HandleContextMenu(int x, int y, bool fromKeyboard) {
    if (fromKeyboard) {
        // No pointer position to open at: open just below the caret, inside the client area.
        int cx = 0, cy = 0;
        if (FCaret.Col >= 0 && size_t(FCaret.Col) < FGrid.ColumnX.size())
            cx = FGrid.ColumnX[size_t(FCaret.Col)] - GetHorzScrollPos();
        cy = FGrid.TopMargin + (FCaret.Row + 1) * FGrid.LineHeight;
        cx = std::clamp(cx, 0, std::max(0, ClientWidth() - 1));
        cy = std::clamp(cy, 0, std::max(0, ClientHeight() - 1));
        FWindow->ClientToScreen(cx, cy);
        x = cx;
        y = cy;
    }
    // The platform sees only the visible items; its answer indexes that list.
    std::vector<TMenuItemView> shown;
    std::vector<TMenuIndex> indexOf;
    shown.reserve(miCount);
    indexOf.reserve(miCount);
    for (int i = 0; i < miCount; ++i) {
        const TMenuItem& item = FMenuItems[size_t(i)];
        if (!item.Visible) continue;
        shown.push_back(TMenuItemView{item.Caption, item.Visible, item.Enabled});
        indexOf.push_back(TMenuIndex(i));
    }
    int chosen = FPlatform.TrackPopupMenu(shown, x, y);
    if (chosen < 0 || size_t(chosen) >= indexOf.size()) return;
    // Copied: a handler may rebuild or change the item it was called from.
    TMenuItem item = FMenuItems[size_t(indexOf[size_t(chosen)])];
    if (item.Enabled && item.Caption != "-" && item.OnClick) item.OnClick();
}

void TVeldan::AboutClick() {
    FPlatform.ShowInfoWindow("About", "VeldanX\nVersion 1.0\nA hex editor control for ActiveX hosts.",
                             247, 150);
}

// Each visibility property stores its value and shows or hides its group of items.
static void SetItemsVisible(TVeldan& v, bool& store, bool value,
                            std::initializer_list<TMenuIndex> items) {
    store = value;
    for (TMenuIndex i : items) v.MenuItem(i).Visible = value;
}

void TVeldan::SetMenuUndoRedo(bool v) { SetItemsVisible(*this, FStyle.MenuUndoRedo, v, {miUndo, miRedo}); }
void TVeldan::SetMenuCutCopyPaste(bool v) {
    SetItemsVisible(*this, FStyle.MenuCutCopyPaste, v, {miCut, miCopy, miPaste});
}
void TVeldan::SetMenuDelete(bool v) { SetItemsVisible(*this, FStyle.MenuDelete, v, {miDelete}); }
void TVeldan::SetMenuBytesPerLine(bool v) {
    SetItemsVisible(*this, FStyle.MenuBytesPerLine, v, {miBytesPerLine});
}
void TVeldan::SetMenuNew(bool v) { SetItemsVisible(*this, FStyle.MenuNew, v, {miNew}); }
void TVeldan::SetMenuOpen(bool v) { SetItemsVisible(*this, FStyle.MenuOpen, v, {miOpen}); }
void TVeldan::SetMenuSave(bool v) { SetItemsVisible(*this, FStyle.MenuSave, v, {miSave}); }
void TVeldan::SetMenuSaveAs(bool v) { SetItemsVisible(*this, FStyle.MenuSaveAs, v, {miSaveAs}); }
void TVeldan::SetMenuPrint(bool v) { SetItemsVisible(*this, FStyle.MenuPrint, v, {miPrint}); }
void TVeldan::SetMenuClose(bool v) { SetItemsVisible(*this, FStyle.MenuClose, v, {miClose}); }

}  // namespace veldan
