// Sixteen bytes as hexadecimal items of a fixed width at once, where the processor has the byte shuffle.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define VELDAN_HEX_X86 1
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define VELDAN_HEX_TARGET
#else
#define VELDAN_HEX_TARGET __attribute__((target("ssse3")))
#endif
#endif

namespace veldan::hexsimd {

#ifdef VELDAN_HEX_X86
inline bool HasSsse3() {
#if defined(_MSC_VER) && !defined(__clang__)
    int r[4];
    __cpuid(r, 1);
    return (r[2] >> 9) & 1;
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
#endif
}

// How sixteen items of Width characters are laid out, each the item's fixed characters with
// the byte's two digits (high first) at Digit and Digit + 1: for each 16-character part of the
// output, the index into the first and the second 16 digits (0x80 where the other half or a
// fixed character goes), and the fixed characters.
template <int Width>
struct TItemSpread {
    alignas(16) int8_t FromLow[Width][16], FromHigh[Width][16], Fixed[Width][16];
    TItemSpread(const char (&item)[Width + 1], int digit) {
        for (int j = 0; j < 16 * Width; ++j) {
            const int part = j / 16, at = j % 16, cell = j / Width, r = j % Width;
            const bool isDigit = r == digit || r == digit + 1;
            const int c = 2 * cell + (r - digit);
            FromLow[part][at] = isDigit && c < 16 ? int8_t(c) : int8_t(-128);
            FromHigh[part][at] = isDigit && c >= 16 ? int8_t(c - 16) : int8_t(-128);
            Fixed[part][at] = isDigit ? 0 : int8_t(item[r]);
        }
    }
};

// The bytes in v as 16 * Width characters at w, in upper or lower case digits.
template <int Width>
VELDAN_HEX_TARGET inline char* Items16(char* w, __m128i v, const TItemSpread<Width>& sp, bool lower) {
    const __m128i digits = lower ? _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f')
                                 : _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i hi = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
    const __m128i lo = _mm_shuffle_epi8(digits, _mm_and_si128(v, nibble));
    const __m128i first = _mm_unpacklo_epi8(hi, lo), second = _mm_unpackhi_epi8(hi, lo);
    for (int part = 0; part < Width; ++part) {
        const __m128i a = _mm_shuffle_epi8(first, _mm_load_si128(reinterpret_cast<const __m128i*>(sp.FromLow[part])));
        const __m128i b = _mm_shuffle_epi8(second, _mm_load_si128(reinterpret_cast<const __m128i*>(sp.FromHigh[part])));
        const __m128i fixed = _mm_load_si128(reinterpret_cast<const __m128i*>(sp.Fixed[part]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 16 * part), _mm_or_si128(_mm_or_si128(a, b), fixed));
    }
    return w + 16 * Width;
}

template <int Width>
VELDAN_HEX_TARGET inline char* Items16(char* w, const uint8_t* src, const TItemSpread<Width>& sp, bool lower) {
    return Items16(w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), sp, lower);
}
#endif

}  // namespace veldan::hexsimd
