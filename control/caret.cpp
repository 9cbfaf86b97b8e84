// The caret, the selection, navigation and focus.
#include "Veldan.h"

namespace veldan {

bool TVeldan::IsHexSide() const { return FCaretCol <= FBytesPerLine; }
int32_t TVeldan::CellToOffset(int, int) const { return 0; }
int32_t TVeldan::GetCurrentAdr() const { return 0; }
void TVeldan::OffsetToCell(int32_t, int&, int&) const {}
void TVeldan::PlaceCaret(int, int) {}
void TVeldan::GotoAdr(int32_t) {}
void TVeldan::GotoBegin() {}
void TVeldan::GotoEnd() {}
void TVeldan::GotoCurrent() {}
void TVeldan::NextCell() {}
void TVeldan::PrevCell() {}
void TVeldan::ScrollLineNext() {}
void TVeldan::ScrollLinePrev() {}
void TVeldan::ScrollPageNext(bool) {}
void TVeldan::ScrollPagePrev(bool) {}
void TVeldan::PointToCell(int, int) {}
void TVeldan::SetSelection(bool, int32_t, int32_t) {}
void TVeldan::SetSelectionState(bool) {}
void TVeldan::ClearSelection() {}
void TVeldan::SelectAll() {}
void TVeldan::NormalizeSelection() {}
void TVeldan::HandleFocusGained() {}
void TVeldan::HandleFocusLost() {}

}  // namespace veldan
