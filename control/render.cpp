// Rendering of the grid: offset labels, value cells and character cells.
#include "Veldan.h"

namespace veldan {

void TVeldan::HandlePaint() {}
void TVeldan::DrawGrid() {}
void TVeldan::DrawCell(int, int, ICanvas&, std::string_view, TSize) {}
bool TVeldan::IsSelectedOffset(int32_t) const { return false; }

}  // namespace veldan
