// Keyboard commands: navigation, selection by keys, deletion, clipboard, undo and insert mode.
#include <cstdint>

#include "Veldan.h"

namespace veldan {

namespace {

enum : uint16_t {
    vkBack = 8, vkTab = 9, vkReturn = 13, vkPrior = 33, vkNext = 34, vkEnd = 35, vkHome = 36,
    vkLeft = 37, vkUp = 38, vkRight = 39, vkDown = 40, vkInsert = 45, vkDelete = 46,
    vkY = 89, vkZ = 90,
};

// Offsets computed from the caret can leave the 32-bit range near its ends; GotoAdr clamps the
// rest.
int32_t Clamp32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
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

void TVeldan::HandleKeyDown(uint16_t key, TShiftState shift) {
    const int64_t bpl = FBytesPerLine;
    const bool plain = !shift.Shift && !shift.Ctrl && !shift.Alt;
    const bool shiftOnly = shift.Shift && !shift.Ctrl && !shift.Alt;
    const bool ctrlOnly = shift.Ctrl && !shift.Shift && !shift.Alt;
    auto lineStart = [this](int64_t cur) { return int64_t(AlignToLine(Clamp32(cur < 0 ? 0 : cur))); };

    if (plain) {
        switch (key) {
            case vkBack: case vkTab: case vkReturn: case vkPrior: case vkNext: case vkEnd:
            case vkHome: case vkLeft: case vkUp: case vkRight: case vkDown: case vkInsert:
            case vkDelete:
                break;
            default:
                return;
        }
        FDigitPos = 0;
        const int64_t cur = GetCurrentAdr();
        switch (key) {
            case vkBack:
                if (FSelected) {
                    Delete();
                } else if (cur > 0) {
                    PrevCell();
                    Delete();
                }
                break;
            case vkTab:
                if (IsHexSide()) FCaretCol += int(bpl);
                else FCaretCol -= int(bpl);
                GotoCurrent();
                break;
            case vkReturn: GotoAdr(Clamp32(cur + 1)); break;
            case vkPrior: ScrollPagePrev(true); break;
            case vkNext: ScrollPageNext(true); break;
            case vkEnd: GotoAdr(Clamp32(lineStart(cur) + bpl - 1)); break;
            case vkHome: GotoAdr(Clamp32(lineStart(cur))); break;
            case vkLeft: GotoAdr(Clamp32(cur - 1)); break;
            case vkUp: GotoAdr(Clamp32(cur - bpl)); break;
            case vkRight: GotoAdr(Clamp32(cur + 1)); break;
            case vkDown: GotoAdr(Clamp32(cur + bpl)); break;
            case vkInsert: {
                // The mode is shared by every control; the one whose key it was tells its host.
                const bool ins = ToggleInsertMode();
                if (OnChangeInputMode) OnChangeInputMode(ins);
                break;
            }
            case vkDelete: Delete(); break;
            default: break;
        }
        if (FSelected) {
            ClearSelection();
            DrawGrid();
        }
        return;
    }

    if (shiftOnly) {
        bool forward;
        switch (key) {
            case vkLeft: case vkUp: case vkPrior: case vkHome: forward = false; break;
            case vkRight: case vkDown: case vkNext: case vkEnd: forward = true; break;
            case vkInsert: Paste(); return;
            default: return;
        }
        const int64_t cur = GetCurrentAdr();
        if (!FSelected) {
            FSelAnchor = Clamp32(cur);
            FSelStart = Clamp32(forward ? cur : cur - 1);
            SetSelectionState(true);
        }
        switch (key) {
            case vkLeft: PrevCell(); break;
            case vkRight: NextCell(); break;
            case vkUp: GotoAdr(Clamp32(cur - bpl)); break;
            case vkDown: GotoAdr(Clamp32(cur + bpl)); break;
            case vkPrior: ScrollPagePrev(false); break;
            case vkNext: ScrollPageNext(false); break;
            case vkHome: GotoAdr(Clamp32(lineStart(cur))); break;
            case vkEnd: GotoAdr(Clamp32(lineStart(cur) + bpl - 1)); break;
            default: break;
        }
        const int64_t c = GetCurrentAdr();
        const int64_t a = FSelAnchor;
        if (c > a) {
            FSelEnd = Clamp32(c - 1);
        } else if (c < a) {
            FSelEnd = Clamp32(c);
        } else {
            // Back on the anchor: the selection goes off. The one-cell keys switch it off
            // before the end is written, the others after, so their event carries it.
            const int32_t endOnAnchor = Clamp32(forward ? a - 1 : a);
            if (key == vkLeft || key == vkRight) {
                ClearSelection();
                FSelEnd = endOnAnchor;
            } else {
                FSelEnd = endOnAnchor;
                ClearSelection();
            }
        }
        DrawGrid();
        return;
    }

    if (ctrlOnly) {
        switch (key) {
            case vkHome: GotoBegin(); break;
            case vkEnd: GotoEnd(); break;
            case vkInsert: Copy(); break;
            case vkY: Redo(); break;
            case vkZ: Undo(); break;
            default: break;
        }
    }
}

}  // namespace veldan
