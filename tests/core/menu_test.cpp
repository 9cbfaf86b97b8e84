// The context menu: its items, their enabled and visible states, choosing an item, About.
#include <string>
#include <vector>

#include "Fixture.h"

using veldan::TMenuIndex;
using veldan::TMenuItemView;
using veldan::TVeldan;
using veldan::test::ControlTest;
using namespace veldan;  // the mi* indexes

namespace {

// Indexed by TMenuIndex, so the order must match the mi* values and there must be miCount entries.
// "-" stands six times, so a caption alone does not name one item.
const std::vector<std::string> kCaptions = {
    "Undo", "Redo", "-", "Cut", "Copy", "Paste", "Delete", "-", "Bytes per Line", "-",
    "New", "Open", "Save", "SaveAs", "-", "Print", "-", "Close", "-", "About"};

}  // namespace

// The helpers work through Ctl and Win, so every test calls Make first. A pick goes from caption
// to position among the visible items, then into MenuChoices, and the right click makes the
// control ask the platform and act on that answer.
class MenuTest : public ControlTest {
protected:
    // Opens the menu with a right click and picks the shown item with this caption (or none).
    const std::vector<TMenuItemView>& Open(const std::string& pick = "") {
        // Stays -1, a dismissed menu, when no caption is given and also when the caption belongs
        // to a hidden item or to none. A misspelt pick therefore does nothing instead of failing
        // here.
        int index = -1;
        if (!pick.empty()) {
            // The platform answers with an index into the list it was shown, so find it there.
            std::vector<TMenuItemView> visible;
            // Hidden items take no position, so the ones after them move up. Only the caption is
            // copied, as only the position matters.
            for (int i = 0; i < miCount; ++i)
                if (Ctl->MenuItem(TMenuIndex(i)).Visible) visible.push_back({Ctl->MenuItem(TMenuIndex(i)).Caption});
            // Without a break the last match wins, so "-" would pick the last separator shown.
            for (size_t i = 0; i < visible.size(); ++i)
                if (visible[i].Caption == pick) index = int(i);
        }
        // The answer must be in place before the click, because the menu is opened and answered
        // within RightClick.
        Plat.MenuChoices = {index};
        headless::TUser(*Win).RightClick(20, 20);
        // The reference points into the platform's record of shown menus, so finish with it before
        // opening another one.
        return Plat.MenusShown.back();
    }

    // "-" for a separator, the caption with a "*" when enabled.
    static std::vector<std::string> Summary(const std::vector<TMenuItemView>& items) {
        std::vector<std::string> s;
        // A separator gets no star even when its Enabled is true.
        for (const auto& i : items) s.push_back(i.Caption == "-" ? "-" : i.Caption + (i.Enabled ? "*" : ""));
        return s;
    }

    // Reads the control's live item, not the list last shown, so a test can check a state without
    // opening the menu.
    bool Enabled(TMenuIndex i) const { return Ctl->MenuItem(i).Enabled; }
};

TEST_F(MenuTest, NewControlShowsAllTwentyItems) {
    TVeldan& v = Make(32);
    for (int i = 0; i < miCount; ++i) EXPECT_EQ(v.MenuItem(TMenuIndex(i)).Caption, kCaptions[size_t(i)]);
    const auto& shown = Open();
    // With no selection and no history, Undo, Redo, Cut, Copy and Delete are disabled. Paste is
    // enabled from the start.
    EXPECT_EQ(Summary(shown), (std::vector<std::string>{
                                  "Undo", "Redo", "-", "Cut", "Copy", "Paste*", "Delete", "-",
                                  "Bytes per Line*", "-", "New*", "Open*", "Save*", "SaveAs*", "-",
                                  "Print*", "-", "Close*", "-", "About*"}));
    for (const auto& i : shown) EXPECT_TRUE(i.Visible);
    // The properties read False although every item is visible.
    EXPECT_FALSE(v.MenuUndoRedo() || v.MenuCutCopyPaste() || v.MenuDelete() || v.MenuBytesPerLine() ||
                 v.MenuNew() || v.MenuOpen() || v.MenuSave() || v.MenuSaveAs() || v.MenuPrint() ||
                 v.MenuClose());
}

TEST_F(MenuTest, VisibilityPropertiesHideTheirGroups) {
    using TSetter = void (TVeldan::*)(bool);
    using TGetter = bool (TVeldan::*)() const;
    // Ties each property to the items it governs: ten properties for thirteen items, which with
    // six separators and About make twenty.
    const struct {
        const char* Name;
        TSetter Set;
        TGetter Get;
        std::vector<TMenuIndex> Items;
    } cases[] = {
        {"MenuUndoRedo", &TVeldan::SetMenuUndoRedo, &TVeldan::MenuUndoRedo, {miUndo, miRedo}},
        {"MenuCutCopyPaste", &TVeldan::SetMenuCutCopyPaste, &TVeldan::MenuCutCopyPaste, {miCut, miCopy, miPaste}},
        {"MenuDelete", &TVeldan::SetMenuDelete, &TVeldan::MenuDelete, {miDelete}},
        {"MenuBytesPerLine", &TVeldan::SetMenuBytesPerLine, &TVeldan::MenuBytesPerLine, {miBytesPerLine}},
        {"MenuNew", &TVeldan::SetMenuNew, &TVeldan::MenuNew, {miNew}},
        {"MenuOpen", &TVeldan::SetMenuOpen, &TVeldan::MenuOpen, {miOpen}},
        {"MenuSave", &TVeldan::SetMenuSave, &TVeldan::MenuSave, {miSave}},
        {"MenuSaveAs", &TVeldan::SetMenuSaveAs, &TVeldan::MenuSaveAs, {miSaveAs}},
        {"MenuPrint", &TVeldan::SetMenuPrint, &TVeldan::MenuPrint, {miPrint}},
        {"MenuClose", &TVeldan::SetMenuClose, &TVeldan::MenuClose, {miClose}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new control for each case, so that nothing hidden by the case before can show up in
        // this one.
        TVeldan& v = Make(8);
        (v.*c.Set)(false);
        EXPECT_FALSE((v.*c.Get)());
        // Walks all items, not just the group, to catch a setter that also hides a neighbour.
        for (int i = 0; i < miCount; ++i) {
            bool inGroup = false;
            for (TMenuIndex g : c.Items) inGroup = inGroup || g == i;
            EXPECT_EQ(v.MenuItem(TMenuIndex(i)).Visible, !inGroup) << kCaptions[size_t(i)];
        }
        (v.*c.Set)(true);
        EXPECT_TRUE((v.*c.Get)());
        for (int i = 0; i < miCount; ++i) EXPECT_TRUE(v.MenuItem(TMenuIndex(i)).Visible);
    }

    // All ten off: only the six separators and About are left to show.
    TVeldan& v = Make(8);
    for (const auto& c : cases) (v.*c.Set)(false);
    // Separators left side by side are not merged, so six in a row remain.
    EXPECT_EQ(Summary(Open()), (std::vector<std::string>{"-", "-", "-", "-", "-", "-", "About*"}));
}

// With six items hidden, "Close" is at position 11 of the 14 shown, while miClose is 17. Taking
// the platform's answer for a TMenuIndex would run SaveAs instead.
TEST_F(MenuTest, ChosenIndexMapsBackThroughHiddenItems) {
    TVeldan& v = Make(8);
    v.SetMenuUndoRedo(false);
    v.SetMenuCutCopyPaste(false);
    v.SetMenuNew(false);
    Open("Close");
    EXPECT_EQ(Log.Count("Close"), 1u);

    // A disabled item does nothing when picked; nor does a separator or a dismissed menu.
    Log.Clear();
    // Disabling does not hide the item, so Open still finds it at position 11 and really picks it.
    v.MenuItem(miClose).Enabled = false;
    Open("Close");
    Plat.MenuChoices = {0};  // the first shown item is a separator now
    headless::TUser(*Win).RightClick(5, 5);
    Open();
    // Far past the 14 items shown: an answer out of range must be ignored like a dismissed menu.
    Plat.MenuChoices = {99};
    headless::TUser(*Win).RightClick(5, 5);
    EXPECT_EQ(Log.Count("Close"), 0u);
    // A wrong mapping could have run another item, and New for one would have emptied the 8 bytes.
    EXPECT_EQ(v.DataSize(), 8);
}

TEST_F(MenuTest, OpensAtThePointerOrBelowTheCaret) {
    TVeldan& v = Make(64);
    // The platform wants screen coordinates: the click at client point 20, 20 becomes 1020, 520.
    Win->ScreenX = 1000;
    Win->ScreenY = 500;
    Open();
    EXPECT_EQ(Plat.MenuX, 1020);
    EXPECT_EQ(Plat.MenuY, 520);

    // From the keyboard there is no pointer: the menu opens under the caret's cell.
    v.SetMenuPrint(false);
    // At 16 bytes per line, offset 17 is the second cell of the second row. Its column is
    // ColumnX[2], and the lower edge of its row is two line heights below the top margin.
    v.GotoAdr(17);
    Plat.MenuChoices = {-1};
    v.HandleContextMenu(-1, -1, true);
    // One item fewer than the twenty shown before, which proves that this call opened a menu of
    // its own.
    EXPECT_EQ(Plat.MenusShown.back().size(), 19u);
    EXPECT_EQ(Plat.MenuX, 1000 + TVeldanProbe::Grid(v).ColumnX[2]);
    EXPECT_EQ(Plat.MenuY, 500 + TVeldanProbe::Grid(v).TopMargin + 2 * TVeldanProbe::Grid(v).LineHeight);
}

TEST_F(MenuTest, SelectionEnablesCutCopyDelete) {
    TVeldan& v = Make(32);
    // Both ends belong to the selection: 4 to 9 is 6 bytes, so deleting them leaves 26 of 32.
    v.SetSelection(true, 4, 9);
    EXPECT_TRUE(Enabled(miCut) && Enabled(miCopy) && Enabled(miDelete));
    Open("Delete");
    EXPECT_EQ(v.DataSize(), 26);
    EXPECT_FALSE(Enabled(miCut) || Enabled(miCopy) || Enabled(miDelete));
    EXPECT_TRUE(Enabled(miPaste));
}

TEST_F(MenuTest, UndoAndRedoFollowTheHistory) {
    TVeldan& v = Make(32);
    Win->SetFocus();
    headless::TUser(*Win).Type("7");
    EXPECT_TRUE(Enabled(miUndo));
    EXPECT_FALSE(Enabled(miRedo));
    // Redo must bring back exactly this value, whatever a single key makes of the byte.
    const uint8_t typed = v.GetByteData(0);
    Open("Undo");
    EXPECT_EQ(v.GetByteData(0), 0);
    EXPECT_FALSE(Enabled(miUndo));
    EXPECT_TRUE(Enabled(miRedo));
    Open("Redo");
    EXPECT_EQ(v.GetByteData(0), typed);
    EXPECT_TRUE(Enabled(miUndo));
}

// Paste stays enabled whatever the clipboard holds, so choosing it with nothing to paste has to be
// harmless.
TEST_F(MenuTest, PasteWithAnEmptyClipboardDoesNothing) {
    Make(16);
    const auto before = Bytes();
    EXPECT_TRUE(Enabled(miPaste));
    Open("Paste");
    EXPECT_EQ(Bytes(), before);
    EXPECT_TRUE(Enabled(miPaste));
}

TEST_F(MenuTest, BytesPerLineSteps) {
    TVeldan& v = Make(64);
    std::vector<int> seen;
    // The control starts at 16, so the first choice wraps round to 2 and the fourth is back at 16.
    for (int i = 0; i < 4; ++i) {
        Open("Bytes per Line");
        seen.push_back(v.BytesPerLine());
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 4, 8, 16}));
    // 5 is not one of the steps: the next choice starts over at 2 and does not go up to 8.
    v.SetBytesPerLine(5);
    Open("Bytes per Line");
    EXPECT_EQ(v.BytesPerLine(), 2);
}

TEST_F(MenuTest, FileAndPrintItemsRunTheirOperations) {
    TVeldan& v = Make(16);
    Open("New");
    EXPECT_EQ(v.FileName(), "Untitled");
    EXPECT_EQ(v.DataSize(), 0);

    Open("Open");
    EXPECT_EQ(Plat.OpenDialogs, 1);
    Open("Save");  // "Untitled": asks for a name
    Open("SaveAs");
    // One entry for each save dialog, so two entries mean that Save asked for a name just as
    // SaveAs did.
    EXPECT_EQ(Plat.SaveDialogInitial, (std::vector<std::string>{"", ""}));
    Open("Print");
    EXPECT_EQ(Plat.PrintDialogPreset.size(), 1u);
    EXPECT_TRUE(Plat.Messages.empty());  // none of them asks about unsaved changes
}

TEST_F(MenuTest, AboutShowsTheInformationWindow) {
    Make();
    Open("About");
    Open("About");  // shown again, never a second window of its own
    // One entry for each time the window was shown, so both choices must have reached the
    // platform.
    ASSERT_EQ(Plat.InfoShown.size(), 2u);
    const auto& info = Plat.InfoShown[0];
    EXPECT_EQ(info.Caption, "About");
    EXPECT_EQ(info.Width, 247);
    EXPECT_EQ(info.Height, 150);
    EXPECT_NE(info.Text.find("VeldanX"), std::string::npos);
    EXPECT_NE(info.Text.find("Version 1.0"), std::string::npos);
}
