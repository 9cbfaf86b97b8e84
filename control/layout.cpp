// Layout metrics: cell sizes, column positions, scroll pages and the display toggles.
#include "Veldan.h"

namespace veldan {

void TVeldan::UpdateLayout() {}
void TVeldan::HandleResize() {}
int32_t TVeldan::AlignToLine(int32_t offset) const { return offset; }
int32_t TVeldan::ClampTopOffset(int32_t offset) const { return offset; }
uint8_t TVeldan::ToggleBytesPerLine() { return FBytesPerLine; }
TOffsetMode TVeldan::ToggleOffsetMode() { return FOffsetMode; }
THexMode TVeldan::ToggleHexMode() { return FHexMode; }
bool TVeldan::ToggleTextMode() { return FTextAllChars; }

}  // namespace veldan
