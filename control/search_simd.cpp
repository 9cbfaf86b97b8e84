// Exact byte-pattern scanning: Horspool scans, and SSE2/AVX2 first/last-byte candidate filters.
//
// The vector kernels compare the pattern's first and last bytes at 16 or 32 window starts at
// once and verify only the starts where both agree, so they visit the starts in order and
// return exactly the occurrence the Horspool scan of the search would return. Folding is done
// by OR-ing 0x20 into the document byte wherever the folded pattern byte is a small letter:
// (b | 0x20) == 'a'..'z' holds exactly for the two cases of that letter, and every other
// pattern byte is compared unchanged.
#include "search_simd.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
// Gates the vector kernels, their bit helpers and the processor test together with the cases that
// call them, so on other processors just the scalar scans are compiled.
#define VELDAN_SCAN_X86 1
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
// MSVC accepts intrinsics of any instruction set in any function, so nothing is needed here. GCC
// and Clang refuse them unless the function is compiled for that set.
#define VELDAN_TARGET(t)
#else
// Raises the instruction set for one function at a time. The rest of the file stays at the build's
// baseline, so the dispatcher can still run on a processor without AVX2.
#define VELDAN_TARGET(t) __attribute__((target(t)))
#endif
#endif

namespace veldan::scan {

namespace {

// The pattern as the kernels need it, built once per scan. P is borrowed and must outlive the
// scan; with FoldIt set its bytes must already be folded, because the comparisons fold the
// document's bytes alone.
struct TPat {
    const uint8_t* P;
    int64_t M;
    bool FoldIt;
    uint8_t First, Last;          // folded pattern bytes at 0 and m - 1
    uint8_t FirstMask, LastMask;  // 0x20 where that byte is a small letter and folding is on
};

// The subtraction wraps in 8 bits, so one compare tests both ends of the range: 'k' (0x6B) gives
// 10 and gets the mask, '{' gives 26 and '[' wraps to 250, and both get 0. A zero mask makes the
// later OR leave the document byte as it is.
uint8_t FoldMask(uint8_t folded, bool fold) {
    return fold && uint8_t(folded - 'a') < 26u ? uint8_t(0x20) : uint8_t(0);
}

// Reads pat[0] and pat[m - 1], so m must be at least 1; FindFirst and FindLast turn shorter
// patterns away before they call this. For m = 1 both are the same byte.
TPat MakePat(const uint8_t* pat, int64_t m, bool fold) {
    TPat t{pat, m, fold, pat[0], pat[m - 1], 0, 0};
    t.FirstMask = FoldMask(t.First, fold);
    t.LastMask = FoldMask(t.Last, fold);
    return t;
}

// The window at q agrees with the pattern in its first and last byte; check the rest.
inline bool VerifyMiddle(const uint8_t* q, const TPat& t) {
    // One or two bytes are wholly covered by the first and last compare. The return also keeps M -
    // 2 from going negative, which as a size_t would be an enormous length for memcmp.
    if (t.M <= 2) return true;
    if (!t.FoldIt) return std::memcmp(q + 1, t.P + 1, size_t(t.M - 2)) == 0;
    for (int64_t i = 1; i < t.M - 1; ++i)
        if (Fold(q[i]) != t.P[i]) return false;
    return true;
}

// The full test of one window, for starts that no vector filter has looked at. It reads q[0] ..
// q[M - 1], so the caller must keep the whole window inside the document.
inline bool MatchAt(const uint8_t* q, const TPat& t) {
    return uint8_t(q[0] | t.FirstMask) == t.First && uint8_t(q[t.M - 1] | t.LastMask) == t.Last &&
           VerifyMiddle(q, t);
}

// Plain start-by-start scans for the ends the vector loops leave over.
int64_t NaiveFirst(const uint8_t* d, int64_t lo, int64_t hi, const TPat& t) {
    // Both ends are inclusive. When the vector loops have used up the starts, lo is hi + 1 and the
    // result is -1 without a read.
    for (int64_t p = lo; p <= hi; ++p)
        if (MatchAt(d + p, t)) return p;
    return -1;
}

// Goes downward so that the highest matching start wins. With lo = 0, a hi of -1 means nothing is
// left.
int64_t NaiveLast(const uint8_t* d, int64_t lo, int64_t hi, const TPat& t) {
    for (int64_t p = hi; p >= lo; --p)
        if (MatchAt(d + p, t)) return p;
    return -1;
}

// ---------------------------------------------------------------------------------------
// The Horspool scans themselves: the processor-independent fallback.
template <bool F>
inline uint8_t Rd(uint8_t b) { return F ? Fold(b) : b; }

// F is a template argument so that the choice of folding costs nothing inside the loops. The
// window is compared from its last byte backward, and the document byte under that last position
// alone decides how far the window moves on.
template <bool F>
int64_t HorspoolFirst(const uint8_t* d, int64_t n, const uint8_t* pat, int64_t m, int64_t from) {
    int64_t shift[256];
    for (auto& s : shift) s = m;
    // Later positions overwrite earlier ones, so the rightmost occurrence sets the smallest shift
    // and no match is jumped over. The pattern's last byte is left out, which keeps each shift at
    // 1 or more and the loop moving. For "abcab" this gives a = 1, c = 2, b = 3 and 5 for the
    // other bytes.
    for (int64_t j = 0; j + 1 < m; ++j) shift[pat[j]] = m - 1 - j;
    // e is the index of the window's last byte, not of its start; hence the e - m + 1 on a match.
    for (int64_t e = from + m - 1; e <= n - 1;) {
        int64_t k = 0;
        while (k < m && Rd<F>(d[e - k]) == pat[m - 1 - k]) ++k;
        if (k == m) return e - m + 1;
        // The table is indexed by pattern bytes, which are folded when F is set, so the document
        // byte has to be folded before the lookup too.
        e += shift[Rd<F>(d[e])];
    }
    return -1;
}

// Mirror of HorspoolFirst: the window moves down, and the byte under its first position picks the
// shift.
template <bool F>
int64_t HorspoolLast(const uint8_t* d, int64_t n, const uint8_t* pat, int64_t m, int64_t from) {
    int64_t shift[256];
    for (auto& s : shift) s = m;
    // Runs downward so that the leftmost occurrence past position 0 wins. Position 0 is left out,
    // or the shift could be 0. For "abcab" the shifts are b = 1, c = 2, a = 3 and 5 for the rest.
    for (int64_t j = m - 1; j >= 1; --j) shift[pat[j]] = j;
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
    // v must not be 0, for which the bit scan gives no defined index; the callers test their mask
    // first. The same holds for HighBit.
    unsigned long i;
#if defined(_M_X64)
    _BitScanForward64(&i, v);
#else
    // The 64-bit scan exists only on x64, so here the low half is tried first and the high half's
    // index is raised by 32.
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
    // The count of leading zeros runs from the top, so it is turned into an index: 0x90 has 56 of
    // them, giving bit 7.
    return 63 - __builtin_clzll(v);
#endif
}

// Bits of candidate starts in one 16-byte block at q (SSE2).
VELDAN_TARGET("sse2")
inline uint32_t Block16(const uint8_t* q, int64_t m1, __m128i vf, __m128i mf, __m128i vl, __m128i ml) {
    // The loads are unaligned because q can be any address. Lane i of a is the first byte of the
    // window at q + i, and lane i of b is that same window's last byte, m1 further on.
    __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), mf);
    __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + m1)), ml);
    // An equal lane is 0xFF and movemask takes its top bit, so bit i of the result stands for the
    // start q + i.
    return uint32_t(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, vf), _mm_cmpeq_epi8(b, vl))));
}

VELDAN_TARGET("avx2")
inline uint32_t Block32(const uint8_t* q, int64_t m1, __m256i vf, __m256i mf, __m256i vl, __m256i ml) {
    __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), mf);
    __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + m1)), ml);
    // The cast to unsigned matters: movemask returns an int that is negative when lane 31 matches,
    // and widening that to 64 bits would set the upper 32 bits as well.
    return uint32_t(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, vf), _mm256_cmpeq_epi8(b, vl))));
}

// One-byte patterns need only one load per block.
VELDAN_TARGET("sse2")
inline uint32_t Single16(const uint8_t* q, __m128i vf, __m128i mf) {
    __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), mf);
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, vf)));
}

VELDAN_TARGET("avx2")
inline uint32_t Single32(const uint8_t* q, __m256i vf, __m256i mf) {
    __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), mf);
    return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, vf)));
}

// Window starts lo .. hi, hi = n - m: a block of W starts at p reads up to p + W - 1 + m - 1,
// which stays inside the document while p + W - 1 <= hi.
VELDAN_TARGET("sse2")
int64_t FirstSse2(const uint8_t* d, int64_t lo, int64_t hi, const TPat& t) {
    const int64_t m1 = t.M - 1;
    const __m128i vf = _mm_set1_epi8(char(t.First)), mf = _mm_set1_epi8(char(t.FirstMask));
    const __m128i vl = _mm_set1_epi8(char(t.Last)), ml = _mm_set1_epi8(char(t.LastMask));
    int64_t p = lo;
    // Four blocks are joined into one 64-bit mask, so a stretch without candidates costs a single
    // test. With lo = 0 and hi = 99 this loop takes starts 0 .. 63, the next one 64 .. 95 in two
    // turns, and NaiveFirst 96 .. 99.
    for (; p + 63 <= hi; p += 64) {
        const uint8_t* q = d + p;
        uint64_t bits;
        if (m1 == 0)
            bits = uint64_t(Single16(q, vf, mf)) | uint64_t(Single16(q + 16, vf, mf)) << 16 |
                   uint64_t(Single16(q + 32, vf, mf)) << 32 | uint64_t(Single16(q + 48, vf, mf)) << 48;
        else
            bits = uint64_t(Block16(q, m1, vf, mf, vl, ml)) | uint64_t(Block16(q + 16, m1, vf, mf, vl, ml)) << 16 |
                   uint64_t(Block16(q + 32, m1, vf, mf, vl, ml)) << 32 |
                   uint64_t(Block16(q + 48, m1, vf, mf, vl, ml)) << 48;
        // Candidates are taken from the lowest bit up, so the first one that verifies is the
        // earliest occurrence.
        while (bits) {
            int k = LowBit(bits);
            if (VerifyMiddle(q + k, t)) return p + k;
            // Clears the lowest set bit, the candidate that just failed.
            bits &= bits - 1;
        }
    }
    for (; p + 15 <= hi; p += 16) {
        const uint8_t* q = d + p;
        // Also correct for a one-byte pattern: m1 is 0, so both loads read the same bytes.
        uint32_t bits = Block16(q, m1, vf, mf, vl, ml);
        while (bits) {
            int k = LowBit(bits);
            if (VerifyMiddle(q + k, t)) return p + k;
            bits &= bits - 1;
        }
    }
    return NaiveFirst(d, p, hi, t);
}

VELDAN_TARGET("sse2")
int64_t LastSse2(const uint8_t* d, int64_t hi, const TPat& t) {
    const int64_t m1 = t.M - 1;
    const __m128i vf = _mm_set1_epi8(char(t.First)), mf = _mm_set1_epi8(char(t.FirstMask));
    const __m128i vl = _mm_set1_epi8(char(t.Last)), ml = _mm_set1_epi8(char(t.LastMask));
    int64_t p = hi;  // the highest start not yet looked at
    // The block ends at p and begins at p - 63, so bit k stands for start p - 63 + k. With hi = 99
    // it covers 36 .. 99, then the 16-wide loop takes 20 .. 35 and 4 .. 19, and NaiveLast gets 0
    // .. 3.
    for (; p - 63 >= 0; p -= 64) {
        const uint8_t* q = d + p - 63;
        uint64_t bits;
        if (m1 == 0)
            bits = uint64_t(Single16(q, vf, mf)) | uint64_t(Single16(q + 16, vf, mf)) << 16 |
                   uint64_t(Single16(q + 32, vf, mf)) << 32 | uint64_t(Single16(q + 48, vf, mf)) << 48;
        else
            bits = uint64_t(Block16(q, m1, vf, mf, vl, ml)) | uint64_t(Block16(q + 16, m1, vf, mf, vl, ml)) << 16 |
                   uint64_t(Block16(q + 32, m1, vf, mf, vl, ml)) << 32 |
                   uint64_t(Block16(q + 48, m1, vf, mf, vl, ml)) << 48;
        while (bits) {
            // Highest bit first, because the latest occurrence is wanted. The failed candidate is
            // then cleared by its index, since bits & (bits - 1) would drop the lowest one
            // instead.
            int k = HighBit(bits);
            if (VerifyMiddle(q + k, t)) return p - 63 + k;
            bits &= ~(uint64_t(1) << k);
        }
    }
    for (; p - 15 >= 0; p -= 16) {
        const uint8_t* q = d + p - 15;
        uint64_t bits = Block16(q, m1, vf, mf, vl, ml);
        while (bits) {
            int k = HighBit(bits);
            if (VerifyMiddle(q + k, t)) return p - 15 + k;
            bits &= ~(uint64_t(1) << k);
        }
    }
    // p is the highest start not yet tested, and -1 when the blocks came out even.
    return NaiveLast(d, 0, p, t);
}

VELDAN_TARGET("avx2")
int64_t FirstAvx2(const uint8_t* d, int64_t lo, int64_t hi, const TPat& t) {
    const int64_t m1 = t.M - 1;
    const __m256i vf = _mm256_set1_epi8(char(t.First)), mf = _mm256_set1_epi8(char(t.FirstMask));
    const __m256i vl = _mm256_set1_epi8(char(t.Last)), ml = _mm256_set1_epi8(char(t.LastMask));
    int64_t p = lo;
    if (m1 == 0) {
        // For a single byte a candidate is already a match, so nothing is verified and 128 starts
        // fit in one turn. b0 holds the lower 64 starts and must be tested before b1.
        for (; p + 127 <= hi; p += 128) {
            const uint8_t* q = d + p;
            uint64_t b0 = uint64_t(Single32(q, vf, mf)) | uint64_t(Single32(q + 32, vf, mf)) << 32;
            uint64_t b1 = uint64_t(Single32(q + 64, vf, mf)) | uint64_t(Single32(q + 96, vf, mf)) << 32;
            if (b0) return p + LowBit(b0);
            if (b1) return p + 64 + LowBit(b1);
        }
    } else {
        for (; p + 63 <= hi; p += 64) {
            const uint8_t* q = d + p;
            uint64_t bits = uint64_t(Block32(q, m1, vf, mf, vl, ml)) |
                            uint64_t(Block32(q + 32, m1, vf, mf, vl, ml)) << 32;
            while (bits) {
                int k = LowBit(bits);
                if (VerifyMiddle(q + k, t)) return p + k;
                bits &= bits - 1;
            }
        }
    }
    for (; p + 31 <= hi; p += 32) {
        const uint8_t* q = d + p;
        uint32_t bits = Block32(q, m1, vf, mf, vl, ml);
        while (bits) {
            int k = LowBit(bits);
            if (VerifyMiddle(q + k, t)) return p + k;
            bits &= bits - 1;
        }
    }
    return NaiveFirst(d, p, hi, t);
}

VELDAN_TARGET("avx2")
int64_t LastAvx2(const uint8_t* d, int64_t hi, const TPat& t) {
    const int64_t m1 = t.M - 1;
    const __m256i vf = _mm256_set1_epi8(char(t.First)), mf = _mm256_set1_epi8(char(t.FirstMask));
    const __m256i vl = _mm256_set1_epi8(char(t.Last)), ml = _mm256_set1_epi8(char(t.LastMask));
    int64_t p = hi;
    if (m1 == 0) {
        for (; p - 127 >= 0; p -= 128) {
            const uint8_t* q = d + p - 127;
            uint64_t b1 = uint64_t(Single32(q + 64, vf, mf)) | uint64_t(Single32(q + 96, vf, mf)) << 32;
            uint64_t b0 = uint64_t(Single32(q, vf, mf)) | uint64_t(Single32(q + 32, vf, mf)) << 32;
            // b1 covers starts p - 63 .. p and b0 covers p - 127 .. p - 64, so the upper half is
            // asked first here.
            if (b1) return p - 63 + HighBit(b1);
            if (b0) return p - 127 + HighBit(b0);
        }
    } else {
        for (; p - 63 >= 0; p -= 64) {
            const uint8_t* q = d + p - 63;
            uint64_t bits = uint64_t(Block32(q, m1, vf, mf, vl, ml)) |
                            uint64_t(Block32(q + 32, m1, vf, mf, vl, ml)) << 32;
            while (bits) {
                int k = HighBit(bits);
                if (VerifyMiddle(q + k, t)) return p - 63 + k;
                bits &= ~(uint64_t(1) << k);
            }
        }
    }
    for (; p - 31 >= 0; p -= 32) {
        const uint8_t* q = d + p - 31;
        uint64_t bits = Block32(q, m1, vf, mf, vl, ml);
        while (bits) {
            int k = HighBit(bits);
            if (VerifyMiddle(q + k, t)) return p - 31 + k;
            bits &= ~(uint64_t(1) << k);
        }
    }
    return NaiveLast(d, 0, p, t);
}

TLevel Detect() {
#if defined(_MSC_VER) && !defined(__clang__)
    int r[4];
    __cpuid(r, 0);
    const int maxLeaf = r[0];
    __cpuid(r, 1);
    const bool sse2 = (r[3] >> 26) & 1;
    const bool osxsave = (r[2] >> 27) & 1, avx = (r[2] >> 28) & 1;
    bool avx2 = false;
    // The order of the tests matters: leaf 7 may be read only if the processor reports it, and
    // xgetbv may be executed only when osxsave is set. Mask 6 checks that the operating system
    // saves both the XMM and the YMM registers; without that, AVX2 code cannot be used even if the
    // processor has it.
    if (maxLeaf >= 7 && osxsave && avx && (_xgetbv(0) & 6) == 6) {
        __cpuidex(r, 7, 0);
        avx2 = (r[1] >> 5) & 1;
    }
    return avx2 ? TLevel::AVX2 : sse2 ? TLevel::SSE2 : TLevel::Scalar;
#else
    // Fills the data that the checks below read; it is required if a scan can run before static
    // constructors have.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return TLevel::AVX2;
    if (__builtin_cpu_supports("sse2")) return TLevel::SSE2;
    return TLevel::Scalar;
#endif
}

#else
TLevel Detect() { return TLevel::Scalar; }
#endif  // VELDAN_SCAN_X86

// An int rather than a TLevel, so that -1 can stand beside the real levels.
int gActive = -1;  // -1: not yet decided

}  // namespace

// The processor is asked once, on the first call; later calls return the stored answer.
TLevel BestLevel() {
    static const TLevel best = Detect();
    return best;
}

TLevel ActiveLevel() {
    if (gActive < 0) gActive = int(BestLevel());
    return TLevel(gActive);
}

// Limits the request to 0 .. BestLevel(), so a kernel the processor cannot execute is not
// selected. This relies on the numeric values of TLevel rising with the instruction set.
void SetLevel(TLevel level) {
    int l = int(level), best = int(BestLevel());
    gActive = l < 0 ? 0 : l > best ? best : l;
}

// Returns the lowest matching start at or after from, or -1. With fold set the caller must pass
// the pattern already folded; a capital letter left in it would never match.
int64_t FindFirst(const uint8_t* data, int64_t n, const uint8_t* pat, int64_t m, bool fold,
                  int64_t from) {
    if (!data || !pat || m <= 0 || m > n) return -1;
    if (from < 0) from = 0;
    // The last start whose window still fits: n = 10 and m = 3 give 7. The check of m > n above
    // keeps it from being negative, and the kernels rely on it to stay inside the data.
    const int64_t hi = n - m;
    if (from > hi) return -1;
    switch (ActiveLevel()) {
#ifdef VELDAN_SCAN_X86
        case TLevel::AVX2: return FirstAvx2(data, from, hi, MakePat(pat, m, fold));
        case TLevel::SSE2: return FirstSse2(data, from, hi, MakePat(pat, m, fold));
#endif
        default:
            return fold ? HorspoolFirst<true>(data, n, pat, m, from)
                        : HorspoolFirst<false>(data, n, pat, m, from);
    }
}

int64_t FindLast(const uint8_t* data, int64_t n, const uint8_t* pat, int64_t m, bool fold,
                 int64_t from) {
    // Unlike in FindFirst, a negative from is not raised to 0: no start lies at or below it, so
    // the answer is -1.
    if (!data || !pat || m <= 0 || m > n || from < 0) return -1;
    // A from beyond the last fitting start is lowered to it, so a caller may pass n to search the
    // whole data.
    const int64_t hi = from < n - m ? from : n - m;
    switch (ActiveLevel()) {
#ifdef VELDAN_SCAN_X86
        case TLevel::AVX2: return LastAvx2(data, hi, MakePat(pat, m, fold));
        case TLevel::SSE2: return LastSse2(data, hi, MakePat(pat, m, fold));
#endif
        default:
            return fold ? HorspoolLast<true>(data, n, pat, m, hi) : HorspoolLast<false>(data, n, pat, m, hi);
    }
}

}  // namespace veldan::scan
