// File operations.
#include "Veldan.h"

namespace veldan {

bool TVeldan::OpenFile(const std::string&) { return false; }
bool TVeldan::NewFile(const std::string&, int32_t) { return true; }
bool TVeldan::SaveFile(const std::string&) { return false; }
bool TVeldan::CanClose() { return true; }
std::string TVeldan::GetFileName() const { return {}; }
void TVeldan::SetActive() {}
void TVeldan::SetFileName(const std::string&) {}
void TVeldan::NewClick() {}
void TVeldan::OpenClick() {}
void TVeldan::SaveClick() {}
void TVeldan::SaveAsClick() {}
void TVeldan::CloseClick() {}

}  // namespace veldan
