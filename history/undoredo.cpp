// The undo/redo history ring.
#include "undoredo.h"

#include "../control/Veldan.h"

namespace veldan {

THistory::THistory(int32_t capacity, TVeldan& owner) : FOwner(owner) { Init(capacity); }
void THistory::Init(int32_t capacity) { FCapacity = capacity; }
void THistory::Add(const uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t) {}
void THistory::AddOverwrite(int32_t, uint8_t, uint8_t) {}
void THistory::Undo() {}
void THistory::Redo() {}
void THistory::UpdateState() {}
void THistory::Advance() {}
void THistory::Retreat() {}
bool THistory::Fits(const TURData&, bool) const { return false; }

}  // namespace veldan
