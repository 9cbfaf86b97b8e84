// Mouse selection and autoscroll.
#include "Veldan.h"

namespace veldan {

void TVeldan::HandleMouseDown(TMouseButton, TShiftState, int, int) {}
void TVeldan::HandleMouseMove(TShiftState, int, int) {}
void TVeldan::HandleMouseUp(TMouseButton, TShiftState, int, int) {}
void TVeldan::HandleScrollTimer() {}

}  // namespace veldan
