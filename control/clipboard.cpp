// Clipboard and deletion.
#include "Veldan.h"

namespace veldan {

void TVeldan::Copy() {}
void TVeldan::Cut() {}
void TVeldan::Paste() {}
void TVeldan::Delete() {}
void TVeldan::DeleteSelection() {}
void TVeldan::CopyToText() {}
void TVeldan::EnablePaste() {}
void TVeldan::WriteHexPair(uint8_t, char*) {}

}  // namespace veldan
