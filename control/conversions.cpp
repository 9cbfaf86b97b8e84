// Number text conversions: a byte as eight binary digits, and binary digits back to a number.
#include "Veldan.h"

namespace veldan {

std::string TVeldan::IntToBin(int32_t d) {
    std::string s(8, '0');
    uint32_t v = uint32_t(d);
    for (int i = 0; i < 8; ++i)
        if (v & (0x80u >> i)) s[size_t(i)] = '1';
    return s;
}

int32_t TVeldan::BinToInt(const std::string& s) {
    // Only the last 32 characters count; a shorter text is padded with zeros on the left.
    // Every character but '1' counts as a zero digit. Unsigned arithmetic gives the 32-bit wrap.
    size_t start = s.size() > 32 ? s.size() - 32 : 0;
    uint32_t v = 0;
    for (size_t i = start; i < s.size(); ++i) v = (v << 1) | (s[i] == '1' ? 1u : 0u);
    return int32_t(v);
}

}  // namespace veldan
