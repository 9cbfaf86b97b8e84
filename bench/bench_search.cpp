// Search speed: the scanner of SearchStr on 256 MiB, against memchr and std's Horspool searcher.
//
// Each case puts the only occurrence at the far end of the scan (the last bytes for a forward
// search, the first bytes for a backward one), so the whole document is read. Figures are the
// best of several runs; ratios are against baselines measured on the same buffer in this run.
// Targets: every case at 10 GB/s or more and at 0.9x memchr or more, and every backward case at
// 0.9x its forward twin or more.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "document/search_simd.h"

using namespace veldan;

namespace {

constexpr size_t kSize = size_t(256) << 20;
constexpr int kRuns = 5;

template <class F>
double BestSeconds(F&& f) {
    double best = 1e30;
    for (int r = 0; r < kRuns; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

double GBs(double seconds) { return double(kSize) / seconds / 1e9; }

// Random bytes that never hold 0xA5, so a one-byte pattern of it occurs only where planted.
std::vector<uint8_t> RandomBytes() {
    std::vector<uint8_t> v(kSize);
    std::mt19937_64 rng(42);
    for (size_t i = 0; i < kSize; i += 8) {
        uint64_t x = rng();
        for (int k = 0; k < 8; ++k) {
            uint8_t b = uint8_t(x >> (8 * k));
            v[i + size_t(k)] = b == 0xA5 ? 0x5A : b;
        }
    }
    return v;
}

// English-like text: words drawn by a rough frequency, capitalised sentences, punctuation.
std::vector<uint8_t> EnglishText() {
    static const char* const words[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be",
        "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have",
        "an", "had", "they", "you", "were", "their", "one", "all", "we", "can", "her", "has",
        "there", "been", "if", "more", "when", "will", "would", "who", "so", "no", "time", "people",
        "water", "between", "should", "because", "through", "government", "interest", "number",
        "system", "company", "question", "important", "children", "without", "however", "against",
        "morning", "evening", "letter", "window", "history", "control", "document", "editor",
    };
    std::vector<uint8_t> v;
    v.reserve(kSize + 64);
    std::mt19937 rng(7);
    std::geometric_distribution<int> pick(0.08);
    bool start = true;
    while (v.size() < kSize) {
        int w = pick(rng) % int(std::size(words));
        const char* s = words[w];
        for (const char* p = s; *p; ++p) v.push_back(uint8_t(start && p == s ? *p - 32 : *p));
        start = false;
        unsigned r = rng() % 20;
        if (r == 0) { v.push_back('.'); start = true; }
        else if (r == 1) v.push_back(',');
        v.push_back(r == 2 ? '\n' : ' ');
    }
    v.resize(kSize);
    return v;
}

// A pattern of m bytes that does not occur in doc (checked with std::search), planted at pos.
std::string Plant(std::vector<uint8_t>& doc, size_t m, bool text, size_t pos, std::mt19937& rng) {
    for (int attempt = 0;; ++attempt) {
        std::string p(m, ' ');
        if (m == 1) {
            p[0] = text ? '#' : char(0xA5);
        } else {
            for (auto& c : p) c = text ? "abcdefghijklmnopqrstuvwxyz  ETAOIN"[rng() % 34] : char(rng());
        }
        // A pattern that spans the boundary of where it is planted must not appear elsewhere.
        std::string saved(doc.begin() + long(pos), doc.begin() + long(pos + m));
        std::memset(doc.data() + pos, 0, m);
        auto it = std::search(doc.begin(), doc.end(), p.begin(), p.end());
        if (it == doc.end()) {
            std::memcpy(doc.data() + pos, p.data(), m);
            return p;
        }
        std::memcpy(doc.data() + pos, saved.data(), m);
        if (attempt > 50) std::abort();
    }
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(scan::Fold(uint8_t(c)));
    return s;
}

struct TCase {
    const char* data;
    size_t m;
    bool forward, fold;
};

void Run(const char* name, std::vector<uint8_t>& doc, bool text) {
    std::printf("\n%s, %zu MiB\n", name, kSize >> 20);
    // The practical limit: memchr over the whole buffer for a byte it does not hold.
    const int absent = text ? '~' : 0xA5;
    const void* volatile sink = nullptr;
    const double tMemchr = BestSeconds([&] { sink = std::memchr(doc.data(), absent, kSize); });
    std::printf("  memchr baseline: %.2f GB/s\n", GBs(tMemchr));
    std::printf("  %-4s %-9s %-6s %10s %10s %12s %12s  %-10s  %-16s  %s\n", "m", "direction", "fold", "GB/s",
                "x memchr", "std bmh GB/s", "x std bmh", ">= 10 GB/s", ">= 0.9x memchr", "backward >= 0.9x forward");
    std::mt19937 rng(99);
    for (size_t m : {size_t(1), size_t(4), size_t(16), size_t(64)}) {
        double tForward[2] = {0, 0};  // by fold, for the backward rows
        for (bool forward : {true, false}) {
            const size_t pos = forward ? kSize - m : 0;
            std::string pat = Plant(doc, m, text, pos, rng);
            for (bool fold : {false, true}) {
                // Folding: the host types the pattern in capitals; the document has it small.
                std::string typed = pat;
                if (fold)
                    for (char& c : typed) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
                const std::string folded = fold ? Lower(typed) : typed;
                const auto* pp = reinterpret_cast<const uint8_t*>(folded.data());
                int64_t found = -1;
                const double t = BestSeconds([&] {
                    found = forward ? scan::FindFirst(doc.data(), int64_t(kSize), pp, int64_t(m), fold, 1)
                                    : scan::FindLast(doc.data(), int64_t(kSize), pp, int64_t(m), fold, int64_t(kSize) - 1);
                });
                if (found != int64_t(pos)) {
                    std::printf("  WRONG RESULT m=%zu: %lld instead of %zu\n", m, (long long)found, pos);
                    std::exit(1);
                }
                // What a user would write: std's Horspool searcher (with a folding predicate).
                const char* b = reinterpret_cast<const char*>(doc.data());
                using Rev = std::reverse_iterator<const char*>;
                double tStd;
                if (!fold) {
                    std::boyer_moore_horspool_searcher s(pat.begin(), pat.end());
                    std::boyer_moore_horspool_searcher rs(pat.rbegin(), pat.rend());
                    tStd = BestSeconds([&] {
                        if (forward) sink = std::search(b + 1, b + kSize, s);
                        else sink = &*std::search(Rev(b + kSize), Rev(b), rs);
                    });
                } else {
                    auto hash = [](char c) { return std::hash<char>()(char(scan::Fold(uint8_t(c)))); };
                    auto eq = [](char x, char y) { return scan::Fold(uint8_t(x)) == scan::Fold(uint8_t(y)); };
                    std::boyer_moore_horspool_searcher s(typed.begin(), typed.end(), hash, eq);
                    std::boyer_moore_horspool_searcher rs(typed.rbegin(), typed.rend(), hash, eq);
                    tStd = BestSeconds([&] {
                        if (forward) sink = std::search(b + 1, b + kSize, s);
                        else sink = &*std::search(Rev(b + kSize), Rev(b), rs);
                    });
                }
                char vsForward[48] = "";
                if (forward) tForward[fold] = t;
                else std::snprintf(vsForward, sizeof vsForward, "%.2fx %s", tForward[fold] / t,
                                   tForward[fold] / t >= 0.9 ? "ok" : "OVER");
                std::printf("  %-4zu %-9s %-6s %10.2f %10.2f %12.2f %12.1f  %-10s  %-16s  %s\n", m,
                            forward ? "forward" : "backward", fold ? "yes" : "no", GBs(t), tMemchr / t, GBs(tStd),
                            tStd / t, GBs(t) >= 10 ? "ok" : "OVER", tMemchr / t >= 0.9 ? "ok" : "OVER", vsForward);
            }
            std::memset(doc.data() + pos, text ? ' ' : 0x11, m);
        }
    }
    (void)sink;
}

}  // namespace

int main() {
    const char* levels[] = {"scalar (Horspool)", "SSE2", "AVX2", "AVX-512BW"};
    std::printf("bench_search: scanner level %s (measured fastest; the widest this processor offers: %s)\n",
                levels[int(scan::ActiveLevel())], levels[int(scan::BestLevel())]);
    {
        auto doc = RandomBytes();
        Run("random bytes", doc, false);
        // The other levels on one case, for comparison.
        std::mt19937 rng(5);
        std::string pat = Plant(doc, 16, false, kSize - 16, rng);
        for (int l = 0; l <= int(scan::BestLevel()); ++l) {
            scan::SetLevel(scan::TLevel(l));
            const double t = BestSeconds([&] {
                scan::FindFirst(doc.data(), int64_t(kSize), reinterpret_cast<const uint8_t*>(pat.data()), 16, false, 1);
            });
            std::printf("  level %-18s m=16 forward: %.2f GB/s\n", levels[l], GBs(t));
        }
        scan::SetLevel(scan::FastestLevel());
    }
    {
        auto doc = EnglishText();
        Run("English-like text", doc, true);
    }
    return 0;
}
