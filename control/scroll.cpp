// The two scroll states and the window frame.
#include "Veldan.h"

namespace veldan {

void TVeldan::SetupWindowParams(TWindowParams&) {}
void TVeldan::SetHorzScrollInfo(const TScrollInfo&, bool) {}
void TVeldan::SetVertScrollInfo(const TScrollInfo&, bool) {}
void TVeldan::GetVertScrollInfo(TScrollInfo& info) const { info = TScrollInfo{}; }
TScrollInfo TVeldan::GetHorzScrollInfo() const { return {}; }
void TVeldan::SetHorzScrollPos(int32_t) {}
int32_t TVeldan::GetHorzScrollPos() const { return 0; }
void TVeldan::SetTopOffset(int32_t) {}
int32_t TVeldan::GetTopOffset() const { return 0; }
void TVeldan::SetVertScrollBar(bool) {}
void TVeldan::SetHorzScrollBar(bool) {}

}  // namespace veldan
