// Search and replace.
#include "Veldan.h"

namespace veldan {

bool TVeldan::SearchStr(const std::string&, bool, bool) { return false; }
bool TVeldan::ReplaceStr(const std::string&, bool, bool, const std::string&) { return false; }

}  // namespace veldan
