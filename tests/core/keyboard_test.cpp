// Keyboard commands: the key table per modifier state, selection by keys, insert mode and Tab.
#include <ostream>

#include "Fixture.h"

namespace veldan {
// Failure messages name the key.
static std::ostream& operator<<(std::ostream& os, TKey key) {
    // Indexed by the key's numeric value, so the order must be that of TKey from 0 up. A new key
    // outside the digit and letter ranges needs its entry at its own value.
    static const char* const names[] = {
        "Other", "Backspace", "Tab", "Enter", "Escape", "Space", "PageUp", "PageDown", "End",
        "Home", "Left", "Up", "Right", "Down", "Insert", "Delete"};
    // Digits and letters are tested before the table is read, because it has no entries for them.
    // The character is the distance from the first key of the range, so TKey::A + 2 prints "C";
    // this needs D0 to D9 and A to Z to be consecutive.
    if (key >= TKey::D0 && key <= TKey::D9) return os << char('0' + (int(key) - int(TKey::D0)));
    if (key >= TKey::A && key <= TKey::Z) return os << char('A' + (int(key) - int(TKey::A)));
    return os << names[int(key)];
}
}  // namespace veldan

namespace veldan::test {
namespace {

// The fields are Shift, Ctrl and Alt, in that order.
constexpr TShiftState kNone{}, kShift{true, false, false}, kCtrl{false, true, false};
constexpr TShiftState kAlt{false, false, true}, kCtrlShift{true, true, false};

constexpr TKey Back = TKey::Backspace, Tab = TKey::Tab, Enter = TKey::Enter, Esc = TKey::Escape;
constexpr TKey PgUp = TKey::PageUp, PgDn = TKey::PageDown, End = TKey::End, Home = TKey::Home;
constexpr TKey Left = TKey::Left, Up = TKey::Up, Right = TKey::Right, Down = TKey::Down;
constexpr TKey Ins = TKey::Insert, Del = TKey::Delete;

class KeyboardTest : public ControlTest {
protected:
    // Goes through the simulated user, so the control gets the character a key produces as well as
    // the key itself. Tests that call HandleKeyDown leave that character out.
    void Press(TKey key, TShiftState s = {}) { headless::TUser(*Win).Key(key, s); }
};

TEST_F(KeyboardTest, PlainNavigationKeys) {
    // 100 bytes, 16 a line, all on screen.
    const struct { TKey key; int32_t from, to; } cases[] = {
        {Left, 10, 9}, {Left, 0, 0}, {Right, 10, 11}, {Right, 100, 100}, {Up, 20, 4}, {Up, 5, 0},
        {Down, 10, 26}, {Down, 90, 100}, {Enter, 10, 11}, {Enter, 100, 100}, {Home, 21, 16},
        {Home, 16, 16}, {End, 21, 31}, {End, 97, 100}, {PgUp, 50, 0}, {PgDn, 50, 100},
    };
    // Moves stop at the ends of the document: Down from 90 would be 106 and gives the append
    // position 100, Up from 5 has no row above and gives 0, and End from 97 stops at 100, short of
    // the row's last cell at 111. Enter steps like Right.
    for (const auto& c : cases) {
        Make(100);
        Ctl->GotoAdr(c.from);
        // Set after the caret is placed, so the 0 expected below comes from the key, even in rows
        // such as Left at 0 where the caret does not move.
        TVeldanProbe::Caret(*Ctl).Digit = 1;
        Press(c.key);
        EXPECT_EQ(Ctl->GetCurrentAdr(), c.to) << "key " << c.key << " from " << c.from;
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).Digit, 0) << "key " << c.key;
    }
}

TEST_F(KeyboardTest, EveryPlainActingKeyDropsTheSelection) {
    for (TKey key : {Back, Tab, Enter, PgUp, PgDn, End, Home, Left, Up, Right, Down, Ins, Del}) {
        Make(100);
        Ctl->SetReadOnly(true);  // Backspace and Delete then only clear the selection
        Ctl->GotoAdr(50);
        // The caret at 50 lies outside the selection, so the selection must go whatever the
        // distance between the two.
        Ctl->SetSelection(true, 10, 20);
        Log.Clear();
        Press(key);
        EXPECT_FALSE(TVeldanProbe::Caret(*Ctl).Selected) << "key " << key;
        // The first argument is the new selected state. A count of one means the key reports the
        // drop once, without repeating it when the caret moves.
        EXPECT_EQ(Log.Count("ChangeSelection(0"), 1u) << "key " << key;
        EXPECT_EQ(Ctl->DataSize(), 100) << "key " << key;
    }
}

TEST_F(KeyboardTest, KeysOutsideTheTableDoNothing) {
    const struct { TKey key; TShiftState s; } cases[] = {
        {TKey::A, kNone}, {Esc, kNone}, {TKey::Other, kNone}, {Left, kAlt}, {End, kCtrlShift},
        {TKey::C, kCtrl}, {TKey::X, kCtrl}, {TKey::V, kCtrl}, {TKey::A, kCtrl}, {Del, kShift},
        {Tab, kShift}, {Left, kCtrl}, {Del, kCtrl}, {Home, kAlt},
    };
    for (const auto& c : cases) {
        Make(100);
        Ctl->GotoAdr(50);
        Ctl->SetSelection(true, 10, 20);
        // A half-typed digit, a selection and an emptied log are all set up beforehand, so a key
        // that is wrongly handled shows in at least one of them.
        TVeldanProbe::Caret(*Ctl).Digit = 1;
        Log.Clear();
        // Called directly because Press would also deliver the key's character, and the check here
        // is about the key table alone.
        Ctl->HandleKeyDown(c.key, c.s);
        EXPECT_EQ(Ctl->GetCurrentAdr(), 50) << "key " << c.key;
        EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected) << "key " << c.key;
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).Digit, 1) << "key " << c.key;
        EXPECT_EQ(Ctl->DataSize(), 100) << "key " << c.key;
        EXPECT_TRUE(Log.Events.empty()) << "key " << c.key;
    }
}

TEST_F(KeyboardTest, BackspaceAndDelete) {
    const struct { const char* what; TKey key; int32_t caret; bool sel; const char* after; int32_t caretAfter; } cases[] = {
        {"backspace removes the byte before the caret", Back, 3, false, "01345", 2},
        {"backspace at 0", Back, 0, false, "012345", 0},
        {"backspace with a selection", Back, 5, true, "0345", 1},
        {"delete removes the byte under the caret", Del, 3, false, "01245", 3},
        {"delete on the append position", Del, 6, false, "012345", 6},
        {"delete with a selection", Del, 0, true, "0345", 1},
    };
    for (const auto& c : cases) {
        Make();
        SetBytes("012345");
        Ctl->GotoAdr(c.caret);
        // Both ends are inclusive: 1 to 2 covers two bytes, which turns "012345" into "0345". The
        // caret then goes to the selection's start, 1, whether it stood behind it at 5 or before
        // it at 0.
        if (c.sel) Ctl->SetSelection(true, 1, 2);
        Ctl->HandleKeyDown(c.key, kNone);
        EXPECT_EQ(Text(), c.after) << c.what;
        EXPECT_EQ(Ctl->GetCurrentAdr(), c.caretAfter) << c.what;
    }
}

TEST_F(KeyboardTest, ReadOnlyBackspaceOnlyMovesLeft) {
    Make();
    SetBytes("012345");
    Ctl->SetReadOnly(true);
    Ctl->GotoAdr(3);
    Ctl->HandleKeyDown(Back, kNone);
    EXPECT_EQ(Text(), "012345");
    EXPECT_EQ(Ctl->GetCurrentAdr(), 2);
}

TEST_F(KeyboardTest, TabSwitchesSidesOnTheSameByte) {
    Make(100);
    Ctl->GotoAdr(21);
    // The key switches sides before its character arrives, so the character is judged by the side
    // the caret has just reached. That is why the first Tab is silent and the second one beeps.
    Press(Tab);
    EXPECT_FALSE(Ctl->IsHexSide());
    EXPECT_EQ(Ctl->GetCurrentAdr(), 21);
    EXPECT_EQ(Plat.Beeps, 0) << "the Tab character lands on the character side";
    Press(Tab);
    EXPECT_TRUE(Ctl->IsHexSide());
    EXPECT_EQ(Ctl->GetCurrentAdr(), 21);
    EXPECT_EQ(Plat.Beeps, 1) << "the Tab character lands on the value side";

    Ctl->SetTextVisible(false);
    Ctl->GotoAdr(21);
    Press(Tab);
    EXPECT_TRUE(Ctl->IsHexSide()) << "a hidden character column sends the caret straight back";
    EXPECT_EQ(Ctl->GetCurrentAdr(), 21);
}

TEST_F(KeyboardTest, DialogCodeAsksForArrowsCharsAndTabWhenWanted) {
    Make();
    EXPECT_EQ(Ctl->HandleDialogCode(0), dlgcWantArrows | dlgcWantChars | dlgcWantTab);
    // The bits passed in must survive; the control adds its own to them.
    EXPECT_EQ(Ctl->HandleDialogCode(0x100), 0x100u | dlgcWantArrows | dlgcWantChars | dlgcWantTab);
    Ctl->SetWantTab(false);
    EXPECT_EQ(Ctl->HandleDialogCode(0), dlgcWantArrows | dlgcWantChars);
    Ctl->GotoAdr(5);
    Press(Tab);  // left to the host's dialog navigation
    EXPECT_TRUE(Ctl->IsHexSide());
}

// What a container hands to the control before its own key handling: the keys the table has
// without modifiers, under any modifiers, but Enter (the host's default button) and Tab only
// when WantTab; with Ctrl every key but Enter, Escape and (WantTab False) Tab.
TEST_F(KeyboardTest, WantsTheTablesKeysAndCtrlKeys) {
    const TShiftState states[] = {kNone, kShift, kCtrl, kAlt, kCtrlShift, {false, true, true}};
    const TKey always[] = {Back, PgUp, PgDn, End, Home, Left, Up, Right, Down, Ins, Del};
    for (bool wantTab : {true, false}) {
        Make();
        Ctl->SetWantTab(wantTab);
        // Walks every key by number, which relies on TKey running without gaps from 0 to kKeyCount
        // - 1.
        for (int k = 0; k < kKeyCount; ++k) {
            const TKey key = TKey(k);
            for (const TShiftState& s : states) {
                bool want = s.Ctrl && key != Enter && key != Esc;
                for (TKey a : always) want = want || key == a;
                // Must come last, since it overrides the Ctrl rule above: with WantTab False even
                // Ctrl+Tab is refused, and with True Tab is wanted under every state in the list.
                if (key == Tab) want = wantTab;
                EXPECT_EQ(Ctl->WantsKey(key, s), want)
                    << "key " << key << " shift " << s.Shift << " ctrl " << s.Ctrl << " alt " << s.Alt
                    << " WantTab " << wantTab;
            }
        }
    }
    Make();
    EXPECT_FALSE(Ctl->WantsKey(TKey::Q, kNone));
    EXPECT_FALSE(Ctl->WantsKey(TKey::Z, kShift));
    EXPECT_TRUE(Ctl->WantsKey(TKey::Z, kCtrl));
    EXPECT_TRUE(Ctl->WantsKey(TKey::Other, kCtrl));
    EXPECT_FALSE(Ctl->WantsKey(Enter, kNone)) << "the table's Enter row is not asked for";
}

TEST_F(KeyboardTest, InsertTogglesTheSharedModeAndAnnouncesIt) {
    Make(100);
    Ctl->SetSelection(true, 1, 2);
    Press(Ins);
    // InsertMode is static, so it belongs to no single control; the test needs it to be off on
    // entry.
    EXPECT_TRUE(TVeldan::InsertMode);
    EXPECT_EQ(Log.Last("ChangeInputMode"), "ChangeInputMode(1)");
    EXPECT_FALSE(TVeldanProbe::Caret(*Ctl).Selected);
    Press(Ins);
    EXPECT_FALSE(TVeldan::InsertMode);
    EXPECT_EQ(Log.Last("ChangeInputMode"), "ChangeInputMode(0)");
    EXPECT_EQ(Log.Count("ChangeInputMode"), 2u);
    EXPECT_TRUE(TVeldan::ToggleInsertMode());
    EXPECT_EQ(Log.Count("ChangeInputMode"), 2u) << "only the key announces the mode";
}

// Selections by Shift keys: start and end per the extension rule.
TEST_F(KeyboardTest, ShiftKeysExtendTheSelection) {
    // Both ends are inclusive. Going forward, start is the anchor and end is the caret less one:
    // 10 to 12 gives 10, 11. Starting backward, start is the anchor less one and end is the caret:
    // 21 to 16 gives 20, 16. While a selection is on, its start is kept, so Right then Up from 40
    // leaves start at 40, not 39. A caret back on the anchor switches the selection off but leaves
    // both numbers written.
    const struct {
        const char* what; int32_t from; std::vector<TKey> keys; bool sel; int32_t start, end, caret;
    } cases[] = {
        {"right twice", 10, {Right, Right}, true, 10, 11, 12},
        {"right twice, left twice switches off", 10, {Right, Right, Left, Left}, false, 10, 10, 10},
        {"right twice, left three times starts anew backward", 10, {Right, Right, Left, Left, Left}, true, 9, 9, 9},
        {"end from a line start stops before the last byte", 16, {End}, true, 16, 30, 31},
        {"home from the middle of a line", 21, {Home}, true, 20, 16, 16},
        {"right then up jumps over the anchor", 40, {Right, Up}, true, 40, 25, 25},
        {"down then up back onto the anchor", 40, {Down, Up}, false, 40, 40, 40},
        {"left at 0", 0, {Left}, false, -1, 0, 0},
        {"right on the append position", 100, {Right}, false, 100, 99, 100},
        {"page down to the end", 50, {PgDn}, true, 50, 99, 100},
    };
    for (const auto& c : cases) {
        Make(100);
        Ctl->GotoAdr(c.from);
        TVeldanProbe::Caret(*Ctl).Digit = 1;
        for (TKey k : c.keys) Press(k, kShift);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).Selected, c.sel);
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, c.start);
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, c.end);
        EXPECT_EQ(Ctl->GetCurrentAdr(), c.caret);
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).Digit, 1) << "Shift keys keep the digit count";
    }
}

TEST_F(KeyboardTest, ShiftSelectionEvents) {
    Make(100);
    Ctl->GotoAdr(0);
    Log.Clear();
    Press(Left, kShift);
    std::vector<std::string> sel;
    // The log holds other events too, such as caret moves; rfind from position 0 is a prefix test
    // that picks out the selection ones. Left at 0 switches the selection on and, with the caret
    // still on the anchor, off again.
    for (const auto& e : Log.Events)
        if (e.rfind("ChangeSelection", 0) == 0) sel.push_back(e);
    EXPECT_EQ(sel, (std::vector<std::string>{"ChangeSelection(1,-1,0)", "ChangeSelection(0,-1,0)"}));

    // A growing selection fires nothing; a return to the anchor by a line key reports the end
    // already written.
    Make(100);
    Ctl->GotoAdr(40);
    Press(Down, kShift);
    // Cleared after the first Down, because starting the selection does fire an event. The caret
    // then goes 56, 72, 56 and back to 40.
    Log.Clear();
    Press(Down, kShift);
    EXPECT_EQ(Log.Count("ChangeSelection"), 0u);
    Press(Up, kShift);
    Press(Up, kShift);
    EXPECT_EQ(Log.Last("ChangeSelection"), "ChangeSelection(0,40,40)");
}

TEST_F(KeyboardTest, ShiftExtendsASelectionItDidNotStart) {
    Make(100);
    Ctl->GotoAdr(50);
    Ctl->SetSelection(true, 60, 70);  // the anchor stays where construction left it, 0
    Press(Right, kShift);
    EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected);
    // The start is kept because a selection is already on. The caret moves to 51, past the anchor
    // at 0, so the end becomes 51 - 1 = 50 and lies before the start.
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, 60);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, 50);
}

TEST_F(KeyboardTest, ShiftInsertPastesAndCtrlKeysActWithoutTouchingTheSelection) {
    Make();
    SetBytes("012345");
    headless::ProcessClipboard().PutText("ab");
    Ctl->GotoAdr(2);
    Press(Ins, kShift);
    EXPECT_EQ(Text(), "01ab2345");

    // Bytes 1 to 3 of "01ab2345" are "1ab", which Ctrl+Insert copies as "31 61 62 ". The selection
    // and the digit count set here must outlast the Ctrl keys that follow.
    Ctl->SetSelection(true, 1, 3);
    TVeldanProbe::Caret(*Ctl).Digit = 1;
    Press(Home, kCtrl);
    EXPECT_EQ(Ctl->GetCurrentAdr(), 0);
    Press(End, kCtrl);
    EXPECT_EQ(Ctl->GetCurrentAdr(), 8);
    Press(Ins, kCtrl);
    EXPECT_EQ(headless::ProcessClipboard().Text(), "31 61 62 ");
    EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).Digit, 1);

    Press(TKey::Z, kCtrl);  // undoes the paste
    EXPECT_EQ(Text(), "012345");
    Press(TKey::Y, kCtrl);
    EXPECT_EQ(Text(), "01ab2345");
    EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected);
}

TEST_F(KeyboardTest, CharactersOfCommandKeysBeepOnlyOnTheValueSide) {
    Make(100);
    Ctl->GotoAdr(5);
    const std::pair<TKey, TShiftState> keys[] = {{Back, kNone}, {Enter, kNone}, {Esc, kNone}, {TKey::Z, kCtrl}, {TKey::Y, kCtrl}};
    // Each of the five keys sends a character that is no hexadecimal digit, hence five beeps. The
    // size goes 100, 99 with Backspace, 100 with Ctrl+Z and 99 with Ctrl+Y; the Backspace of the
    // second loop makes it 98.
    for (const auto& [key, s] : keys) Press(key, s);
    EXPECT_EQ(Plat.Beeps, 5);
    Plat.Beeps = 0;
    // With 16 bytes a line the value cells are columns 1 to 16, so 17 is the first character cell.
    // It is set before GotoAdr, which keeps the side the caret is on.
    TVeldanProbe::Caret(*Ctl).Col = 17;
    Ctl->GotoAdr(5);
    for (TKey key : {Back, Enter, Esc}) Press(key);
    EXPECT_EQ(Plat.Beeps, 0);
    EXPECT_EQ(Ctl->DataSize(), 98) << "each Backspace removed one byte";
}

}  // namespace
}  // namespace veldan::test
