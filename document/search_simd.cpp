// Exact byte-pattern scanning: Horspool scans, and SSE2/AVX2/AVX-512 two-byte candidate filters.
//
// The vector kernels compare two bytes of the pattern (its first and last, unless one of them
// is a byte that is common in documents, such as a space or a zero, and a rarer one exists)
// at 16, 32 or 64 window starts at once and verify only the starts where both agree. They visit
// the starts in order, so they return exactly the occurrence the Horspool scan of the search
// returns. Folding is done by OR-ing 0x20 into the document byte wherever the folded pattern
// byte is a small letter: (b | 0x20) == 'a'..'z' holds exactly for the two cases of that
// letter, and every other pattern byte is compared unchanged.
#include "search_simd.h"

#include <chrono>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define VELDAN_SCAN_X86 1
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define VELDAN_TARGET(t)
#define VELDAN_NOINLINE __declspec(noinline)
#else
#define VELDAN_TARGET(t) __attribute__((target(t)))
#define VELDAN_NOINLINE __attribute__((noinline))
#endif
#endif

namespace veldan::scan {

namespace {

struct TPat {
    const uint8_t* P;
    int64_t M;
    bool FoldIt;
    int64_t O1, O2;         // the two filter positions in the window, O1 the rarer byte's
    uint8_t B1, B2;         // the folded pattern bytes there
    uint8_t Mask1, Mask2;   // 0x20 where that byte is a small letter and folding is on
};

uint8_t FoldMask(uint8_t folded, bool fold) {
    return fold && uint8_t(folded - 'a') < 26u ? uint8_t(0x20) : uint8_t(0);
}

// How common a byte is in typical documents (text and binary), higher is more common.
int Commonness(uint8_t b) {
    static const char kLetters[] = "etaoinshrdlcumwfgypbvkjxqz";  // English, most common first
    if (b == ' ') return 255;
    if (b == 0) return 250;
    const uint8_t lower = Fold(b);
    for (int i = 0; kLetters[i]; ++i)
        if (kLetters[i] == char(lower)) return (lower == b ? 240 : 140) - 4 * i;
    if (b >= '0' && b <= '9') return 150;
    if (b == '\n' || b == '\r' || b == ',' || b == '.' || b == 0xFF) return 160;
    if (b < 32) return 100;
    if (b < 128) return 120;
    return 80;
}

TPat MakePat(const uint8_t* pat, int64_t m, bool fold) {
    auto score = [&](int64_t i) {
        const uint8_t b = pat[i];
        return fold && FoldMask(b, true) ? Commonness(b) + 20 : Commonness(b);
    };
    // First and last by default; a strictly rarer byte replaces either, and the second one
    // is preferably a different byte from the first.
    int64_t o1 = 0, o2 = m - 1;
    if (m > 1) {
        for (int64_t i = 1; i < m; ++i)
            if (score(i) < score(o1)) o1 = i;
        auto key = [&](int64_t i) { return (pat[i] == pat[o1] ? 1000 : 0) + score(i); };
        o2 = o1 == m - 1 ? 0 : m - 1;
        for (int64_t i = 0; i < m; ++i)
            if (i != o1 && key(i) < key(o2)) o2 = i;
    }
    TPat t{pat, m, fold, o1, o2, pat[o1], pat[o2], 0, 0};
    t.Mask1 = FoldMask(t.B1, fold);
    t.Mask2 = FoldMask(t.B2, fold);
    return t;
}

// The window at q agrees with the pattern at the two filter positions; check all of it.
inline bool Verify(const uint8_t* q, const TPat& t) {
    if (!t.FoldIt) return std::memcmp(q, t.P, size_t(t.M)) == 0;
    for (int64_t i = 0; i < t.M; ++i)
        if (Fold(q[i]) != t.P[i]) return false;
    return true;
}

inline bool MatchAt(const uint8_t* q, const TPat& t) {
    return uint8_t(q[t.O1] | t.Mask1) == t.B1 && uint8_t(q[t.O2] | t.Mask2) == t.B2 && Verify(q, t);
}

// Plain start-by-start scans for the ends the vector loops leave over.
int64_t NaiveFirst(const uint8_t* d, int64_t lo, int64_t hi, const TPat& t) {
    for (int64_t p = lo; p <= hi; ++p)
        if (MatchAt(d + p, t)) return p;
    return -1;
}

int64_t NaiveLast(const uint8_t* d, int64_t lo, int64_t hi, const TPat& t) {
    for (int64_t p = hi; p >= lo; --p)
        if (MatchAt(d + p, t)) return p;
    return -1;
}

// ---------------------------------------------------------------------------------------
// The Horspool scans themselves: the processor-independent fallback.
template <bool F>
inline uint8_t Rd(uint8_t b) { return F ? Fold(b) : b; }

// The shift tables of the two directions: how far the window may move past a byte.
struct TShifts {
    int64_t First[256], Last[256];
};

void MakeShifts(const uint8_t* pat, int64_t m, TShifts& s) {
    for (auto& x : s.First) x = m;
    for (auto& x : s.Last) x = m;
    for (int64_t j = 0; j + 1 < m; ++j) s.First[pat[j]] = m - 1 - j;
    for (int64_t j = m - 1; j >= 1; --j) s.Last[pat[j]] = j;
}

template <bool F>
int64_t HorspoolFirst(const uint8_t* d, int64_t n, const uint8_t* pat, int64_t m, int64_t from,
                      const int64_t* shift) {
    for (int64_t e = from + m - 1; e <= n - 1;) {
        int64_t k = 0;
        while (k < m && Rd<F>(d[e - k]) == pat[m - 1 - k]) ++k;
        if (k == m) return e - m + 1;
        e += shift[Rd<F>(d[e])];
    }
    return -1;
}

template <bool F>
int64_t HorspoolLast(const uint8_t* d, int64_t n, const uint8_t* pat, int64_t m, int64_t from,
                     const int64_t* shift) {
    int64_t s = from < n - m ? from : n - m;
    while (s >= 0) {
        int64_t k = 0;
        while (k < m && Rd<F>(d[s + k]) == pat[k]) ++k;
        if (k == m) return s;
        s -= shift[Rd<F>(d[s])];
    }
    return -1;
}

// ---------------------------------------------------------------------------------------
#ifdef VELDAN_SCAN_X86

inline int LowBit(uint64_t v) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long i;
#if defined(_M_X64)
    _BitScanForward64(&i, v);
#else
    if (uint32_t(v)) _BitScanForward(&i, uint32_t(v));
    else { _BitScanForward(&i, uint32_t(v >> 32)); i += 32; }
#endif
    return int(i);
#else
    return __builtin_ctzll(v);
#endif
}

inline int HighBit(uint64_t v) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long i;
#if defined(_M_X64)
    _BitScanReverse64(&i, v);
#else
    if (v >> 32) { _BitScanReverse(&i, uint32_t(v >> 32)); i += 32; }
    else _BitScanReverse(&i, uint32_t(v));
#endif
    return int(i);
#else
    return 63 - __builtin_clzll(v);
#endif
}

// Bits of candidate window starts in one block of starts at q: the bytes at q + O1 and
// q + O2 compared with the two filter bytes.
VELDAN_TARGET("sse2")
// Vectors by reference: 32-bit MSVC cannot pass more than three of them by value.
inline uint32_t Block16(const uint8_t* q, const TPat& t, const __m128i& v1, const __m128i& m1, const __m128i& v2,
                        const __m128i& m2) {
    __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + t.O1)), m1);
    __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + t.O2)), m2);
    return uint32_t(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, v1), _mm_cmpeq_epi8(b, v2))));
}

VELDAN_TARGET("avx2")
inline uint32_t Block32(const uint8_t* q, const TPat& t, const __m256i& v1, const __m256i& m1, const __m256i& v2,
                        const __m256i& m2) {
    __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + t.O1)), m1);
    __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + t.O2)), m2);
    return uint32_t(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, v1), _mm256_cmpeq_epi8(b, v2))));
}

// The bytes at q, q + 1, .., q + 31 (or-ed with the folding mask when F) that equal the filter byte.
template <bool F>
VELDAN_TARGET("avx2")
inline __m256i Eq32(const uint8_t* q, const __m256i& v, const __m256i& mask) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    if (F) x = _mm256_or_si256(x, mask);
    return _mm256_cmpeq_epi8(x, v);
}

// The first and the last occurrence among the 128 starts at q, given their candidates; -1 when
// none. Out of line: they run for few blocks, and the scan loops keep their vectors in registers.
VELDAN_NOINLINE int64_t FirstInBlock(const uint8_t* q, const TPat& t, uint64_t lo, uint64_t hi) {
    for (; lo; lo &= lo - 1)
        if (Verify(q + LowBit(lo), t)) return LowBit(lo);
    for (; hi; hi &= hi - 1)
        if (Verify(q + 64 + LowBit(hi), t)) return 64 + LowBit(hi);
    return -1;
}

VELDAN_NOINLINE int64_t LastInBlock(const uint8_t* q, const TPat& t, uint64_t lo, uint64_t hi) {
    for (; hi; hi &= ~(uint64_t(1) << HighBit(hi)))
        if (Verify(q + 64 + HighBit(hi), t)) return 64 + HighBit(hi);
    for (; lo; lo &= ~(uint64_t(1) << HighBit(lo)))
        if (Verify(q + HighBit(lo), t)) return HighBit(lo);
    return -1;
}

// A single read stream does not keep enough loads in flight to reach the memory's bandwidth;
// asking for the lines a few pages ahead does. A prefetch never faults, so the address may lie
// past the document; it is formed as an integer so that no pointer leaves the buffer.
constexpr intptr_t kPrefetchAhead = 4096;

VELDAN_TARGET("sse2")
inline void Prefetch(const uint8_t* q, intptr_t ahead) {
    const auto a = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(q) + uintptr_t(ahead));
    _mm_prefetch(a, _MM_HINT_T0);
    _mm_prefetch(a + 64, _MM_HINT_T0);
}

// Window starts lo .. hi, hi = n - m: a block of W starts at p reads up to p + W - 1 + m - 1,
// which stays inside the document while p + W - 1 <= hi.
VELDAN_TARGET("sse2")
int64_t FirstSse2(const uint8_t* d, int64_t lo, int64_t hi, const TPat& t) {
    const __m128i v1 = _mm_set1_epi8(char(t.B1)), m1 = _mm_set1_epi8(char(t.Mask1));
    const __m128i v2 = _mm_set1_epi8(char(t.B2)), m2 = _mm_set1_epi8(char(t.Mask2));
    int64_t p = lo;
    for (; p + 63 <= hi; p += 64) {
        const uint8_t* q = d + p;
        Prefetch(q, kPrefetchAhead);
        uint64_t bits = uint64_t(Block16(q, t, v1, m1, v2, m2)) | uint64_t(Block16(q + 16, t, v1, m1, v2, m2)) << 16 |
                        uint64_t(Block16(q + 32, t, v1, m1, v2, m2)) << 32 |
                        uint64_t(Block16(q + 48, t, v1, m1, v2, m2)) << 48;
        while (bits) {
            int k = LowBit(bits);
            if (Verify(q + k, t)) return p + k;
            bits &= bits - 1;
        }
    }
    return NaiveFirst(d, p, hi, t);
}

VELDAN_TARGET("sse2")
int64_t LastSse2(const uint8_t* d, int64_t hi, const TPat& t) {
    const __m128i v1 = _mm_set1_epi8(char(t.B1)), m1 = _mm_set1_epi8(char(t.Mask1));
    const __m128i v2 = _mm_set1_epi8(char(t.B2)), m2 = _mm_set1_epi8(char(t.Mask2));
    int64_t p = hi;  // the highest start not yet looked at
    for (; p - 63 >= 0; p -= 64) {
        const uint8_t* q = d + p - 63;
        Prefetch(q, -kPrefetchAhead);
        uint64_t bits = uint64_t(Block16(q, t, v1, m1, v2, m2)) | uint64_t(Block16(q + 16, t, v1, m1, v2, m2)) << 16 |
                        uint64_t(Block16(q + 32, t, v1, m1, v2, m2)) << 32 |
                        uint64_t(Block16(q + 48, t, v1, m1, v2, m2)) << 48;
        while (bits) {
            int k = HighBit(bits);
            if (Verify(q + k, t)) return p - 63 + k;
            bits &= ~(uint64_t(1) << k);
        }
    }
    return NaiveLast(d, 0, p, t);
}

// Where both filter bytes agree among the 64 starts at q (bit k: start k). Both bytes are
// always compared: a branch on the rarer byte alone mispredicts on binary data, where it occurs
// in every other block, and a scan of memory has the time for the second, cached, load.
template <bool F>
VELDAN_TARGET("avx2")
inline bool Both64(const uint8_t* q, const TPat& t, const __m256i& v1, const __m256i& m1, const __m256i& v2,
                   const __m256i& m2, uint64_t& bits) {
    const __m256i c0 = _mm256_and_si256(Eq32<F>(q + t.O1, v1, m1), Eq32<F>(q + t.O2, v2, m2));
    const __m256i c1 = _mm256_and_si256(Eq32<F>(q + t.O1 + 32, v1, m1), Eq32<F>(q + t.O2 + 32, v2, m2));
    const __m256i any = _mm256_or_si256(c0, c1);
    if (_mm256_testz_si256(any, any)) return false;
    bits = uint32_t(_mm256_movemask_epi8(c0)) | uint64_t(uint32_t(_mm256_movemask_epi8(c1))) << 32;
    return true;
}

template <bool F>
VELDAN_TARGET("avx2")
int64_t FirstAvx2T(const uint8_t* d, int64_t lo, int64_t hi, const TPat& t) {
    const __m256i v1 = _mm256_set1_epi8(char(t.B1)), m1 = _mm256_set1_epi8(char(t.Mask1));
    const __m256i v2 = _mm256_set1_epi8(char(t.B2)), m2 = _mm256_set1_epi8(char(t.Mask2));
    int64_t p = lo;
    for (; p + 127 <= hi; p += 128) {
        const uint8_t* q = d + p;
        Prefetch(q, kPrefetchAhead);
        uint64_t b0 = 0, b1 = 0;
        const bool h0 = Both64<F>(q, t, v1, m1, v2, m2, b0), h1 = Both64<F>(q + 64, t, v1, m1, v2, m2, b1);
        if (!(h0 | h1)) continue;
        const int64_t k = FirstInBlock(q, t, b0, b1);
        if (k >= 0) return p + k;
    }
    // Fewer than 128 starts left after whole blocks (the end of each piece of a document): one
    // block more that ends at hi. The starts it looks at again were cleared, so what it finds
    // first lies among the ones left.
    if (p <= hi && p > lo) {
        const uint8_t* q = d + hi - 127;
        uint64_t b0 = 0, b1 = 0;
        const bool h0 = Both64<F>(q, t, v1, m1, v2, m2, b0), h1 = Both64<F>(q + 64, t, v1, m1, v2, m2, b1);
        if (!(h0 | h1)) return -1;
        const int64_t k = FirstInBlock(q, t, b0, b1);
        return k >= 0 ? hi - 127 + k : -1;
    }
    for (; p + 31 <= hi; p += 32) {
        const uint8_t* q = d + p;
        for (uint32_t bits = Block32(q, t, v1, m1, v2, m2); bits; bits &= bits - 1) {
            int k = LowBit(bits);
            if (Verify(q + k, t)) return p + k;
        }
    }
    return NaiveFirst(d, p, hi, t);
}

int64_t FirstAvx2(const uint8_t* d, int64_t lo, int64_t hi, const TPat& t) {
    return t.Mask1 | t.Mask2 ? FirstAvx2T<true>(d, lo, hi, t) : FirstAvx2T<false>(d, lo, hi, t);
}

// Backward scans: chunks of 1024 blocks of 128 starts, 128 KiB; smaller ones leave the memory
// idle at every jump down between them.
constexpr int64_t kChunkBlocks = 1024;

template <bool F>
VELDAN_TARGET("avx2")
int64_t LastAvx2T(const uint8_t* d, int64_t hi, const TPat& t) {
    const __m256i v1 = _mm256_set1_epi8(char(t.B1)), m1 = _mm256_set1_epi8(char(t.Mask1));
    const __m256i v2 = _mm256_set1_epi8(char(t.B2)), m2 = _mm256_set1_epi8(char(t.Mask2));
    // Chunks of up to kChunkBlocks blocks are taken from the top down, but each is read
    // upwards, which the memory streams far better; the highest occurrence of the first chunk
    // holding one is the answer. While a chunk is read, the one below it is prefetched line by
    // line, so that it is in the cache when its turn comes; two pages per chunk keep the
    // hardware's own stream detection going within each.
    int64_t p = hi;
    while (p - 127 >= 0) {
        const int64_t blocks = (p + 1) / 128 < kChunkBlocks ? (p + 1) / 128 : kChunkBlocks;
        const int64_t lo = p - blocks * 128 + 1;
        int64_t best = -1;
        for (int64_t s = lo; s < p; s += 128) {
            const uint8_t* q = d + s;
            Prefetch(q, -blocks * 128);  // the same place in the next chunk down
            uint64_t b0 = 0, b1 = 0;
            const bool h0 = Both64<F>(q, t, v1, m1, v2, m2, b0), h1 = Both64<F>(q + 64, t, v1, m1, v2, m2, b1);
            if (!(h0 | h1)) continue;
            const int64_t k = LastInBlock(q, t, b0, b1);
            if (k >= 0) best = s + k;
        }
        if (best >= 0) return best;
        p = lo - 1;
    }
    // Fewer than 128 starts left below whole blocks: one block more from start 0, as forward.
    if (p >= 0 && p < hi) {
        uint64_t b0 = 0, b1 = 0;
        const bool h0 = Both64<F>(d, t, v1, m1, v2, m2, b0), h1 = Both64<F>(d + 64, t, v1, m1, v2, m2, b1);
        if (!(h0 | h1)) return -1;
        return LastInBlock(d, t, b0, b1);
    }
    for (; p - 31 >= 0; p -= 32) {
        const uint8_t* q = d + p - 31;
        for (uint64_t bits = Block32(q, t, v1, m1, v2, m2); bits; bits &= ~(uint64_t(1) << HighBit(bits))) {
            int k = HighBit(bits);
            if (Verify(q + k, t)) return p - 31 + k;
        }
    }
    return NaiveLast(d, 0, p, t);
}

int64_t LastAvx2(const uint8_t* d, int64_t hi, const TPat& t) {
    return t.Mask1 | t.Mask2 ? LastAvx2T<true>(d, hi, t) : LastAvx2T<false>(d, hi, t);
}

// AVX-512BW: each 64-start block compares both filter bytes straight into a mask register,
// the second compare masked by the first. The ends shorter than a block go to the AVX2 scan,
// which every processor with AVX-512BW has.
template <bool F>
VELDAN_TARGET("avx512bw")
inline uint64_t Both64x512(const uint8_t* q, const TPat& t, const __m512i& v1, const __m512i& m1, const __m512i& v2,
                           const __m512i& m2) {
    __m512i a = _mm512_loadu_si512(q + t.O1), b = _mm512_loadu_si512(q + t.O2);
    if (F) {
        a = _mm512_or_si512(a, m1);
        b = _mm512_or_si512(b, m2);
    }
    return uint64_t(_mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(a, v1), b, v2));
}

template <bool F>
VELDAN_TARGET("avx512bw")
int64_t FirstAvx512T(const uint8_t* d, int64_t lo, int64_t hi, const TPat& t) {
    const __m512i v1 = _mm512_set1_epi8(char(t.B1)), m1 = _mm512_set1_epi8(char(t.Mask1));
    const __m512i v2 = _mm512_set1_epi8(char(t.B2)), m2 = _mm512_set1_epi8(char(t.Mask2));
    int64_t p = lo;
    // Loads that split cache lines cost twice at this width: the rarer byte's are aligned.
    const int64_t head = int64_t((64 - ((reinterpret_cast<uintptr_t>(d) + uintptr_t(lo + t.O1)) & 63)) & 63);
    if (head && p + head + 127 <= hi) {
        const int64_t k = FirstAvx2(d, p, p + head - 1, t);
        if (k >= 0) return k;
        p += head;
    }
    for (; p + 127 <= hi; p += 128) {
        const uint8_t* q = d + p;
        const uint64_t b0 = Both64x512<F>(q, t, v1, m1, v2, m2), b1 = Both64x512<F>(q + 64, t, v1, m1, v2, m2);
        if ((b0 | b1) == 0) continue;
        const int64_t k = FirstInBlock(q, t, b0, b1);
        if (k >= 0) return p + k;
    }
    return p <= hi ? FirstAvx2(d, p, hi, t) : -1;
}

template <bool F>
VELDAN_TARGET("avx512bw")
int64_t LastAvx512T(const uint8_t* d, int64_t hi, const TPat& t) {
    const __m512i v1 = _mm512_set1_epi8(char(t.B1)), m1 = _mm512_set1_epi8(char(t.Mask1));
    const __m512i v2 = _mm512_set1_epi8(char(t.B2)), m2 = _mm512_set1_epi8(char(t.Mask2));
    // Chunk by chunk from the top down, each read upwards, as the AVX2 scan does.
    int64_t p = hi;
    while (p - 127 >= 0) {
        const int64_t blocks = (p + 1) / 128 < kChunkBlocks ? (p + 1) / 128 : kChunkBlocks;
        const int64_t lo = p - blocks * 128 + 1;
        int64_t best = -1;
        for (int64_t s = lo; s < p; s += 128) {
            const uint8_t* q = d + s;
            Prefetch(q, -blocks * 128);
            const uint64_t b0 = Both64x512<F>(q, t, v1, m1, v2, m2), b1 = Both64x512<F>(q + 64, t, v1, m1, v2, m2);
            if ((b0 | b1) == 0) continue;
            const int64_t k = LastInBlock(q, t, b0, b1);
            if (k >= 0) best = s + k;
        }
        if (best >= 0) return best;
        p = lo - 1;
    }
    return p >= 0 ? LastAvx2(d, p, t) : -1;
}

int64_t FirstAvx512(const uint8_t* d, int64_t lo, int64_t hi, const TPat& t) {
    return t.Mask1 | t.Mask2 ? FirstAvx512T<true>(d, lo, hi, t) : FirstAvx512T<false>(d, lo, hi, t);
}

int64_t LastAvx512(const uint8_t* d, int64_t hi, const TPat& t) {
    return t.Mask1 | t.Mask2 ? LastAvx512T<true>(d, hi, t) : LastAvx512T<false>(d, hi, t);
}

TLevel Detect() {
#if defined(_MSC_VER) && !defined(__clang__)
    int r[4];
    __cpuid(r, 0);
    const int maxLeaf = r[0];
    __cpuid(r, 1);
    const bool sse2 = (r[3] >> 26) & 1;
    const bool osxsave = (r[2] >> 27) & 1, avx = (r[2] >> 28) & 1;
    bool avx2 = false, avx512 = false;
    if (maxLeaf >= 7 && osxsave && avx && (_xgetbv(0) & 6) == 6) {
        __cpuidex(r, 7, 0);
        avx2 = (r[1] >> 5) & 1;
        // AVX-512F and BW, and the operating system saving the mask and upper vector registers.
        avx512 = avx2 && ((r[1] >> 16) & 1) && ((r[1] >> 30) & 1) && (_xgetbv(0) & 0xE6) == 0xE6;
    }
    return avx512 ? TLevel::AVX512 : avx2 ? TLevel::AVX2 : sse2 ? TLevel::SSE2 : TLevel::Scalar;
#else
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx2")) return TLevel::AVX512;
    if (__builtin_cpu_supports("avx2")) return TLevel::AVX2;
    if (__builtin_cpu_supports("sse2")) return TLevel::SSE2;
    return TLevel::Scalar;
#endif
}

// AMD's processors with AVX-512 run the AVX-512 scan faster than the AVX2 one in the cache,
// but read memory with it at only some two thirds of the speed (bench_search shows both), and
// documents are mostly larger than the cache: there the measurement below would mislead.
bool Avx512ScansMemorySlowly() {
#if defined(_MSC_VER) && !defined(__clang__)
    int r[4];
    __cpuid(r, 0);
    return r[1] == 0x68747541;  // "Auth" of "AuthenticAMD"
#else
    __builtin_cpu_init();
    return __builtin_cpu_is("amd");
#endif
}

#else
TLevel Detect() { return TLevel::Scalar; }
bool Avx512ScansMemorySlowly() { return false; }
#endif  // VELDAN_SCAN_X86

int gActive = -1;  // -1: not yet decided

// Which vector level scans fastest here: wider is not always faster (some processors split
// or slow down wide vectors), so each one the processor has scans a small buffer, held in the
// cache, a few times, and the quickest wins. Every level returns the same answers, so the
// choice changes only the speed. Some 100 microseconds, once.
TLevel Measure(TLevel best) {
    if (best == TLevel::AVX512 && Avx512ScansMemorySlowly()) best = TLevel::AVX2;
    if (int(best) <= int(TLevel::SSE2)) return best;
    constexpr int64_t kBytes = 32 << 10;
    std::vector<uint8_t> buf(size_t(kBytes) + 64);
    uint32_t x = 0x9E3779B9u;
    for (auto& b : buf) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    // Four random bytes: they occur nowhere, or so rarely that the timing hardly notices.
    const uint8_t pat[] = {0x3C, 0xE1, 0x07, 0x9A};
    const TPat t = MakePat(pat, 4, false);
    const int64_t hi = kBytes - 4;
    TLevel fastest = best;
    double fastestTime = 1e30;
    for (int l = int(TLevel::SSE2); l <= int(best); ++l) {
        double time = 1e30;
        for (int rep = 0; rep < 5; ++rep) {
            const auto t0 = std::chrono::steady_clock::now();
            int64_t found = 0;
            for (int k = 0; k < 4; ++k) {
                switch (TLevel(l)) {
#ifdef VELDAN_SCAN_X86
                    case TLevel::AVX512: found += FirstAvx512(buf.data(), k, hi, t); break;
                    case TLevel::AVX2: found += FirstAvx2(buf.data(), k, hi, t); break;
                    case TLevel::SSE2: found += FirstSse2(buf.data(), k, hi, t); break;
#endif
                    default: break;
                }
            }
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (found == INT64_MIN) return best;  // keeps the scans from being dropped
            if (s < time) time = s;
        }
        if (time < fastestTime) {
            fastestTime = time;
            fastest = TLevel(l);
        }
    }
    return fastest;
}

}  // namespace

TLevel FastestLevel() {
    static const TLevel fastest = Measure(BestLevel());
    return fastest;
}

TLevel BestLevel() {
    static const TLevel best = Detect();
    return best;
}

TLevel ActiveLevel() {
    if (gActive < 0) gActive = int(FastestLevel());
    return TLevel(gActive);
}

void SetLevel(TLevel level) {
    int l = int(level), best = int(BestLevel());
    gActive = l < 0 ? 0 : l > best ? best : l;
}

struct TPattern::TReady {
    TPat Pat;
    TShifts Shifts;
};

TPattern::TPattern(const uint8_t* pat, int64_t m, bool fold) {
    auto ready = std::make_unique<TReady>();
    if (pat && m > 0) {
        ready->Pat = MakePat(pat, m, fold);
        MakeShifts(pat, m, ready->Shifts);
    } else {
        ready->Pat = TPat{pat, 0, fold, 0, 0, 0, 0, 0, 0};
    }
    FReady = std::move(ready);
}

TPattern::~TPattern() = default;

int64_t TPattern::Size() const { return FReady->Pat.M; }

int64_t TPattern::FindFirst(const uint8_t* data, int64_t n, int64_t from) const {
    const TPat& t = FReady->Pat;
    const int64_t m = t.M;
    if (!data || !t.P || m <= 0 || m > n) return -1;
    if (from < 0) from = 0;
    const int64_t hi = n - m;
    if (from > hi) return -1;
    switch (ActiveLevel()) {
#ifdef VELDAN_SCAN_X86
        case TLevel::AVX512: return FirstAvx512(data, from, hi, t);
        case TLevel::AVX2: return FirstAvx2(data, from, hi, t);
        case TLevel::SSE2: return FirstSse2(data, from, hi, t);
#endif
        default:
            return t.FoldIt ? HorspoolFirst<true>(data, n, t.P, m, from, FReady->Shifts.First)
                            : HorspoolFirst<false>(data, n, t.P, m, from, FReady->Shifts.First);
    }
}

int64_t TPattern::FindLast(const uint8_t* data, int64_t n, int64_t from) const {
    const TPat& t = FReady->Pat;
    const int64_t m = t.M;
    if (!data || !t.P || m <= 0 || m > n || from < 0) return -1;
    const int64_t hi = from < n - m ? from : n - m;
    switch (ActiveLevel()) {
#ifdef VELDAN_SCAN_X86
        case TLevel::AVX512: return LastAvx512(data, hi, t);
        case TLevel::AVX2: return LastAvx2(data, hi, t);
        case TLevel::SSE2: return LastSse2(data, hi, t);
#endif
        default:
            return t.FoldIt ? HorspoolLast<true>(data, n, t.P, m, hi, FReady->Shifts.Last)
                            : HorspoolLast<false>(data, n, t.P, m, hi, FReady->Shifts.Last);
    }
}

int64_t FindFirst(const uint8_t* data, int64_t n, const uint8_t* pat, int64_t m, bool fold,
                  int64_t from) {
    if (!data || !pat || m <= 0 || m > n) return -1;
    return TPattern(pat, m, fold).FindFirst(data, n, from);
}

int64_t FindLast(const uint8_t* data, int64_t n, const uint8_t* pat, int64_t m, bool fold,
                 int64_t from) {
    if (!data || !pat || m <= 0 || m > n || from < 0) return -1;
    return TPattern(pat, m, fold).FindLast(data, n, from);
}

}  // namespace veldan::scan
