// Keyboard commands.
#include "Veldan.h"

namespace veldan {

void TVeldan::HandleKeyDown(uint16_t, TShiftState) {}
uint32_t TVeldan::HandleDialogCode(uint32_t d) { return d; }
bool TVeldan::ToggleInsertMode() { InsertMode = !InsertMode; return InsertMode; }

}  // namespace veldan
