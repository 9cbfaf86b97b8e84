// Text of bytes and offsets as the grid, the printout, the clipboard and the accessible text show it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace veldan {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// A value cell's digits without a separator: two upper-case hexadecimal digits, three decimal
// digits, or eight binary digits, the most significant first.
inline void WriteHex2(char* dest, uint8_t b) {
    dest[0] = kHexDigits[b >> 4];
    dest[1] = kHexDigits[b & 15];
}

inline void WriteDec3(char* dest, uint8_t b) {
    dest[0] = char('0' + b / 100);
    dest[1] = char('0' + b / 10 % 10);
    dest[2] = char('0' + b % 10);
}

inline void WriteBin8(char* dest, uint8_t b) {
    for (int i = 0; i < 8; ++i) dest[i] = (b & (0x80 >> i)) ? '1' : '0';
}

// Control characters have no glyph to show: below 32 the character column shows a dot.
constexpr bool ShowsAsDot(uint8_t b) { return b < 32; }
constexpr char TextChar(uint8_t b) { return ShowsAsDot(b) ? '.' : char(b); }

// What assistive technologies read in the character column: DEL reads as a dot as well.
constexpr char AccessibleChar(uint8_t b) { return ShowsAsDot(b) || b == 127 ? '.' : char(b); }

// The digits of v in base 16 (upper case) or 10, at least minDigits of them with leading zeros.
// Returns the count written. The base is a constant of each form, so hexadecimal digits cost no
// division.
template <unsigned Base>
int WriteDigits(char* dest, uint64_t v, int minDigits) {
    static_assert(Base == 16 || Base == 10);
    int n = 1;
    if constexpr (Base == 16) n = v == 0 ? 1 : (int(std::bit_width(v)) + 3) / 4;
    else for (uint64_t q = v / Base; q > 0; q /= Base) ++n;
    if (n < minDigits) n = minDigits;
    for (int k = n - 1; k >= 0; --k, v /= Base) dest[k] = kHexDigits[v % Base];
    return n;
}

inline constexpr int kHexLabelDigits = 6;
inline constexpr int kDecLabelDigits = 8;
// Room for the longest label: a sign, 20 decimal digits and the colon.
inline constexpr size_t kOffsetLabelCapacity = 22;

// The offset label: at least six upper-case hexadecimal or eight decimal digits, more when the
// offset needs them, then a colon. A negative offset is never a document's; it keeps a minus
// sign so that it stays printable. Returns the count written (dest holds kOffsetLabelCapacity).
inline size_t WriteOffsetLabel(char* dest, int64_t offset, bool hex) {
    size_t n = 0;
    uint64_t v = uint64_t(offset);
    if (offset < 0) {
        dest[n++] = '-';
        v = 0 - v;
    }
    n += size_t(hex ? WriteDigits<16>(dest + n, v, kHexLabelDigits) : WriteDigits<10>(dest + n, v, kDecLabelDigits));
    dest[n++] = ':';
    return n;
}

// The length WriteOffsetLabel gives a non-negative offset, counted without writing it.
inline size_t OffsetLabelLength(int64_t offset, bool hex) {
    const uint64_t v = uint64_t(offset);
    size_t digits;
    if (hex) {
        digits = v == 0 ? 1 : (size_t(std::bit_width(v)) + 3) / 4;
    } else {
        digits = 1;
        for (uint64_t p = 10; p <= v && digits < 20; p *= 10) ++digits;
    }
    const size_t least = hex ? kHexLabelDigits : kDecLabelDigits;
    return (digits > least ? digits : least) + 1;
}

// What the offset column is measured with: a label as long as the largest offset's (at least
// six or eight digits, as every document up to 16 MiB shows), in the digit the column has
// always been measured with, so that every label up to that offset fits.
inline std::string OffsetLabelSample(int64_t largest, bool hex) {
    const size_t digits = OffsetLabelLength(largest < 0 ? 0 : largest, hex) - 1;
    return std::string(digits, hex ? 'A' : '0') + ':';
}

}  // namespace veldan
