// Byte entry: digits and characters typed into the document.
#include "Veldan.h"

namespace veldan {

void TVeldan::HandleKeyPress(char) {}
void TVeldan::EnterValue(uint8_t, bool) {}

}  // namespace veldan
