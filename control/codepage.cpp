// The character column's code page.
#include <algorithm>

#include "Veldan.h"

namespace veldan {

bool TVeldan::IsCharCodePage(int32_t cp) {
    static constexpr int32_t kOffered[] = {0, 37, 437, 850, 1140, 1250, 1251, 1252, 20127, 65001};
    return std::find(std::begin(kOffered), std::end(kOffered), cp) != std::end(kOffered);
}

bool TVeldan::SetCharCodePage(int32_t cp) {
    if (!IsCharCodePage(cp)) return false;
    FCharCodePage = cp;
    return true;
}

}  // namespace veldan
