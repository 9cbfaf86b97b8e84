// Printing the document or the selection as a hex dump.
#include "Veldan.h"

namespace veldan {

void TVeldan::PrintFile() {}
void TVeldan::PrintClick() {}
void TVeldan::SetPrintMargins(int32_t, int32_t, IPrinter&) {}
void TVeldan::UpdatePrintLayout(IPrinter&) {}
void TVeldan::PrintPage(int32_t, int32_t, ICanvas&) {}
void TVeldan::DrawPrintCell(int, int, ICanvas&, std::string_view, TSize) {}

}  // namespace veldan
