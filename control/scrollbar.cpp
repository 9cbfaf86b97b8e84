// Scroll bar notifications and the mouse wheel.
#include "Veldan.h"

namespace veldan {

void TVeldan::HandleHScroll(int, int32_t) {}
void TVeldan::HandleVScroll(int, int32_t) {}
void TVeldan::HandleMouseWheel(int, TShiftState) {}

}  // namespace veldan
