// Keyboard commands: navigation, selection by keys, deletion, clipboard, undo and insert mode.
#include <cstdint>

#include "Veldan.h"
#include "numeric.h"

namespace veldan {

// What a row of the key table does (the table itself is below).
enum class TKeyCommand : uint8_t {
    DeleteBack,          // the selection, or else the byte before the caret
    SwitchSide,          // value side and character side, on the same byte
    BytePrev, ByteNext,  // one byte, by offset
    CellPrev, CellNext,  // one cell, as PrevCell and NextCell step
    LineUp, LineDown, LineStart, LineEnd,
    PagePrev, PageNext,
    Begin, End,
    ToggleInsert,
    Delete, Copy, Paste, Undo, Redo,
};

namespace {

constexpr TShiftState kPlain{}, kShift{true, false, false}, kCtrl{false, true, false};

// How a Shift key starts a selection when none is active: a forward key from the caret's
// byte, a backward key from the byte before it.
enum class TGrow : uint8_t { No, Backward, Forward };

struct TKeyBinding {
    TKey Key;
    TShiftState Shift;
    TKeyCommand Command;
    TGrow Grow = TGrow::No;
};

// The key table. With no modifier the digit count restarts before the command and an active
// selection is dropped after it; a growing Shift key extends the selection from its anchor;
// the other rows run their command alone. Any key or modifier state not listed (Alt with
// anything, Shift with Ctrl) does nothing here.
constexpr TKeyBinding kKeyTable[] = {
    {TKey::Backspace, kPlain, TKeyCommand::DeleteBack},
    {TKey::Tab, kPlain, TKeyCommand::SwitchSide},
    {TKey::Enter, kPlain, TKeyCommand::ByteNext},
    {TKey::PageUp, kPlain, TKeyCommand::PagePrev},
    {TKey::PageDown, kPlain, TKeyCommand::PageNext},
    {TKey::End, kPlain, TKeyCommand::LineEnd},
    {TKey::Home, kPlain, TKeyCommand::LineStart},
    {TKey::Left, kPlain, TKeyCommand::BytePrev},
    {TKey::Up, kPlain, TKeyCommand::LineUp},
    {TKey::Right, kPlain, TKeyCommand::ByteNext},
    {TKey::Down, kPlain, TKeyCommand::LineDown},
    {TKey::Insert, kPlain, TKeyCommand::ToggleInsert},
    {TKey::Delete, kPlain, TKeyCommand::Delete},

    {TKey::Left, kShift, TKeyCommand::CellPrev, TGrow::Backward},
    {TKey::Right, kShift, TKeyCommand::CellNext, TGrow::Forward},
    {TKey::Up, kShift, TKeyCommand::LineUp, TGrow::Backward},
    {TKey::Down, kShift, TKeyCommand::LineDown, TGrow::Forward},
    {TKey::PageUp, kShift, TKeyCommand::PagePrev, TGrow::Backward},
    {TKey::PageDown, kShift, TKeyCommand::PageNext, TGrow::Forward},
    {TKey::Home, kShift, TKeyCommand::LineStart, TGrow::Backward},
    {TKey::End, kShift, TKeyCommand::LineEnd, TGrow::Forward},
    {TKey::Insert, kShift, TKeyCommand::Paste},

    {TKey::Home, kCtrl, TKeyCommand::Begin},
    {TKey::End, kCtrl, TKeyCommand::End},
    {TKey::Insert, kCtrl, TKeyCommand::Copy},
    {TKey::Y, kCtrl, TKeyCommand::Redo},
    {TKey::Z, kCtrl, TKeyCommand::Undo},
};

const TKeyBinding* FindBinding(TKey key, TShiftState shift) {
    for (const TKeyBinding& b : kKeyTable)
        if (b.Key == key && b.Shift == shift) return &b;
    return nullptr;
}

}  // namespace

bool TVeldan::ToggleInsertMode() {
    InsertMode = !InsertMode;
    return InsertMode;
}

uint32_t TVeldan::HandleDialogCode(uint32_t defaultCode) {
    uint32_t code = defaultCode | dlgcWantArrows | dlgcWantChars;
    if (FWantTab) code |= dlgcWantTab;
    return code;
}

bool TVeldan::WantsKey(TKey key, TShiftState shift) const {
    // Tab is the host's dialog navigation unless WantTab; Enter and Escape stay its default
    // and cancel buttons, as the control does not ask for every key.
    if (key == TKey::Tab) return FWantTab;
    if (key == TKey::Enter || key == TKey::Escape) return false;
    // A key the table has without modifiers is the control's under every modifier, so that a
    // container does not take Shift+arrows or Ctrl+Home for its own navigation.
    if (FindBinding(key, kPlain)) return true;
    // With Ctrl: the table's Ctrl rows, and the control characters such keys type.
    return shift.Ctrl;
}

void TVeldan::HandleKeyDown(TKey key, TShiftState shift) {
    const TKeyBinding* b = FindBinding(key, shift);
    if (!b) return;

    if (b->Shift == kPlain) {
        FCaret.Digit = 0;
        RunKeyCommand(b->Command, GetCurrentAdr(), false);
        if (FCaret.Selected) {
            ClearSelection();
            DrawGrid();
        }
        return;
    }

    if (b->Grow == TGrow::No) {
        RunKeyCommand(b->Command, GetCurrentAdr(), false);
        return;
    }

    const bool forward = b->Grow == TGrow::Forward;
    const int64_t cur = GetCurrentAdr();
    if (!FCaret.Selected) {
        FCaret.SelAnchor = cur;
        FCaret.SelStart = forward ? cur : cur - 1;
        SetSelectionState(true);
    }
    RunKeyCommand(b->Command, cur, true);
    const int64_t c = GetCurrentAdr();
    const int64_t a = FCaret.SelAnchor;
    if (c > a) {
        FCaret.SelEnd = c - 1;
    } else if (c < a) {
        FCaret.SelEnd = c;
    } else {
        // Back on the anchor: the selection goes off. The one-cell moves switch it off before
        // the end is written, the others after, so their event carries it.
        const int64_t endOnAnchor = forward ? a - 1 : a;
        if (b->Command == TKeyCommand::CellPrev || b->Command == TKeyCommand::CellNext) {
            ClearSelection();
            FCaret.SelEnd = endOnAnchor;
        } else {
            FCaret.SelEnd = endOnAnchor;
            ClearSelection();
        }
    }
    DrawGrid();
}

void TVeldan::RunKeyCommand(TKeyCommand command, int64_t cur, bool extending) {
    const int64_t bpl = FStyle.BytesPerLine;
    auto lineStart = [this](int64_t at) { return int64_t(AlignToLine(Saturate32(at < 0 ? 0 : at))); };
    switch (command) {
        case TKeyCommand::DeleteBack:
            if (FCaret.Selected) {
                Delete();
            } else if (cur > 0) {
                PrevCell();
                Delete();
            }
            break;
        case TKeyCommand::SwitchSide:
            if (IsHexSide()) FCaret.Col += int(bpl);
            else FCaret.Col -= int(bpl);
            GotoCurrent();
            break;
        case TKeyCommand::BytePrev: GotoAdr(cur - 1); break;
        case TKeyCommand::ByteNext: GotoAdr(cur + 1); break;
        case TKeyCommand::CellPrev: PrevCell(); break;
        case TKeyCommand::CellNext: NextCell(); break;
        case TKeyCommand::LineUp: GotoAdr(cur - bpl); break;
        case TKeyCommand::LineDown: GotoAdr(cur + bpl); break;
        case TKeyCommand::LineStart: GotoAdr(lineStart(cur)); break;
        case TKeyCommand::LineEnd: GotoAdr(lineStart(cur) + bpl - 1); break;
        // A growing selection repaints once it is set, not on the way.
        case TKeyCommand::PagePrev: ScrollPagePrev(!extending); break;
        case TKeyCommand::PageNext: ScrollPageNext(!extending); break;
        case TKeyCommand::Begin: GotoBegin(); break;
        case TKeyCommand::End: GotoEnd(); break;
        case TKeyCommand::ToggleInsert: {
            // The mode is shared by every control; the one whose key it was tells its host.
            const bool ins = ToggleInsertMode();
            if (OnChangeInputMode) OnChangeInputMode(ins);
            break;
        }
        case TKeyCommand::Delete: Delete(); break;
        case TKeyCommand::Copy: Copy(); break;
        case TKeyCommand::Paste: Paste(); break;
        case TKeyCommand::Undo: Undo(); break;
        case TKeyCommand::Redo: Redo(); break;
    }
}

}  // namespace veldan
