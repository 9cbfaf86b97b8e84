// The document buffer and its primitives.
#include "Veldan.h"

namespace veldan {

void TDataBuffer::Grow(int32_t) {}
void TDataBuffer::Adopt(std::unique_ptr<uint8_t[]>, int32_t) {}
bool TVeldan::SetDataSize(int32_t) { return false; }
bool TVeldan::MoveCells(int32_t, int32_t, int32_t) { return false; }
bool TVeldan::DeleteRange(int32_t, int32_t) { return false; }
bool TVeldan::OpenGap(int32_t) { return false; }
void TVeldan::SetByteData(int32_t, uint8_t) {}
uint8_t TVeldan::GetByteData(int32_t) const { return 0; }

}  // namespace veldan
