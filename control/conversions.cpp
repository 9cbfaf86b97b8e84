// Number text conversions.
#include "Veldan.h"

namespace veldan {

std::string TVeldan::IntToBin(int32_t) { return std::string(8, '0'); }
int32_t TVeldan::BinToInt(const std::string&) { return 0; }

}  // namespace veldan
