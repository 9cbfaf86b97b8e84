// SearchStr and ReplaceStr: the worked examples, failures, undo, and the fast scan proven
// equal to a plain Horspool scan on random data.
#include <memory>
#include <random>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELDAN_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VELDAN_TEST_ASAN)
#define VELDAN_TEST_ASAN 1
#endif
#ifdef VELDAN_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "Fixture.h"
#include "document/search_simd.h"

namespace veldan::test {
namespace {

// The scan exactly as the control describes it, positions in pat counted from 1, kept plain on
// purpose: the fast scanner must return what this returns.
int64_t ReferenceScan(const std::vector<uint8_t>& doc, std::string pat, bool caseSens, bool forward,
                      int64_t c) {
    auto fold = [&](uint8_t b) -> uint8_t { return !caseSens && b >= 65 && b <= 90 ? uint8_t(b + 32) : b; };
    if (!caseSens)
        for (char& ch : pat) ch = char(fold(uint8_t(ch)));
    const int64_t m = int64_t(pat.size()), N = int64_t(doc.size());
    if (m == 0) return -1;
    auto P = [&](int64_t i) { return uint8_t(pat[size_t(i - 1)]); };  // 1-based
    auto D = [&](int64_t o) { return fold(doc[size_t(o)]); };
    int64_t shift[256];
    for (auto& s : shift) s = m;
    if (forward) {
        for (int64_t i = 1; i <= m - 1; ++i) shift[P(i)] = m - i;
        for (int64_t e = c + m; e <= N - 1;) {
            int64_t k = 0;
            while (k < m && D(e - k) == P(m - k)) ++k;
            if (k == m) return e - m + 1;
            e += shift[D(e)];
        }
        return -1;
    }
    for (int64_t i = m; i >= 2; --i) shift[P(i)] = i - 1;
    int64_t s = c == 0 ? 0 : c - 1;
    if (s > N - m) s = N - m;
    while (s >= 0) {
        int64_t k = 0;
        while (k < m && D(s + k) == P(k + 1)) ++k;
        if (k == m) return s;
        s -= shift[D(s)];
    }
    return -1;
}

// The fast scanner at the caret c, as SearchStr calls it.
int64_t FastScan(const std::vector<uint8_t>& doc, std::string pat, bool caseSens, bool forward, int64_t c) {
    if (!caseSens)
        for (char& ch : pat) ch = char(scan::Fold(uint8_t(ch)));
    const auto* p = reinterpret_cast<const uint8_t*>(pat.data());
    const int64_t n = int64_t(doc.size()), m = int64_t(pat.size());
    if (m == 0) return -1;
    return forward ? scan::FindFirst(doc.data(), n, p, m, !caseSens, c + 1)
                   : scan::FindLast(doc.data(), n, p, m, !caseSens, c == 0 ? 0 : c - 1);
}

class ScanLevels : public ::testing::TestWithParam<scan::TLevel> {
protected:
    void SetUp() override {
        if (int(GetParam()) > int(scan::BestLevel())) GTEST_SKIP() << "not supported by this processor";
        scan::SetLevel(GetParam());
    }
    void TearDown() override { scan::SetLevel(scan::FastestLevel()); }
};

TEST_P(ScanLevels, EqualsTheReferenceScanOnRandomDocumentsAndPatterns) {
    std::mt19937 rng(1234u + unsigned(GetParam()));
    // Small alphabets give many occurrences, overlaps and near misses; the letters in both
    // cases, '[' against '{' and a byte above 127 test what folding may and may not touch.
    const std::string alphabets[] = {"ab", "aAbB[{", "xyzXYZ\xC1\xE1", std::string("\0\1\2", 3)};
    for (int round = 0; round < 600; ++round) {
        const std::string& abc = alphabets[size_t(round) % std::size(alphabets)];
        const size_t n = std::uniform_int_distribution<size_t>(0, round % 10 == 0 ? 3000 : 300)(rng);
        std::vector<uint8_t> doc(n);
        for (auto& b : doc) b = uint8_t(abc[rng() % abc.size()]);
        for (int q = 0; q < 8; ++q) {
            const size_t m = std::uniform_int_distribution<size_t>(1, q < 6 ? 5 : 70)(rng);
            std::string pat(m, 'a');
            for (auto& ch : pat) ch = abc[rng() % abc.size()];
            // Sometimes take the pattern from the document so that long ones occur too.
            if (q % 2 == 1 && n >= m) {
                size_t at = rng() % (n - m + 1);
                pat.assign(doc.begin() + long(at), doc.begin() + long(at + m));
            }
            const int64_t c = std::uniform_int_distribution<int64_t>(0, int64_t(n))(rng);
            for (bool cs : {true, false})
                for (bool fw : {true, false})
                    ASSERT_EQ(FastScan(doc, pat, cs, fw, c), ReferenceScan(doc, pat, cs, fw, c))
                        << "n=" << n << " m=" << m << " c=" << c << " caseSens=" << cs << " forward=" << fw;
        }
    }
}

TEST_P(ScanLevels, OccurrencesAtBothEndsOfLongDocumentsAreFoundAndNothingBeyondIsRead) {
    // Exactly sized heap blocks: the sanitizer catches any read past either end.
    for (size_t n : {size_t(1), size_t(31), size_t(64), size_t(65), size_t(200), size_t(4099)}) {
        for (size_t m : {size_t(1), size_t(2), size_t(4), size_t(16), size_t(64)}) {
            if (2 * m > n) continue;
            std::vector<uint8_t> doc(n, 'x');
            for (size_t i = 0; i < m; ++i) {
                doc[n - m + i] = uint8_t('A' + i % 26);
                doc[i] = uint8_t('A' + i % 26);
            }
            std::string pat(doc.end() - long(m), doc.end());
            for (bool cs : {true, false}) {
                EXPECT_EQ(FastScan(doc, pat, cs, true, 0), n > m ? int64_t(n - m) : -1) << n << " " << m;
                EXPECT_EQ(FastScan(doc, pat, cs, false, int64_t(n)), int64_t(n - m)) << n << " " << m;
                EXPECT_EQ(FastScan(doc, pat, cs, false, 0), 0) << n << " " << m;
            }
        }
    }
}

// The largest start p <= from at which pat occurs, by comparing every start: the plain truth.
int64_t PlainLast(const uint8_t* d, int64_t n, const std::string& pat, bool fold, int64_t from) {
    const int64_t m = int64_t(pat.size());
    for (int64_t p = std::min(from, n - m); p >= 0; --p) {
        int64_t k = 0;
        while (k < m && (fold ? scan::Fold(d[p + k]) : d[p + k]) == uint8_t(pat[size_t(k)])) ++k;
        if (k == m) return p;
    }
    return -1;
}

// The smallest start p >= from at which pat occurs, by comparing every start.
int64_t PlainFirst(const uint8_t* d, int64_t n, const std::string& pat, bool fold, int64_t from) {
    const int64_t m = int64_t(pat.size());
    for (int64_t p = std::max<int64_t>(from, 0); p <= n - m; ++p) {
        int64_t k = 0;
        while (k < m && (fold ? scan::Fold(d[p + k]) : d[p + k]) == uint8_t(pat[size_t(k)])) ++k;
        if (k == m) return p;
    }
    return -1;
}

TEST_P(ScanLevels, ScansAtEveryAlignmentAndTailEqualThePlainScans) {
    // Documents of two chunks of the vector scan and more, starting at every offset of a
    // 32-byte line and ending at every tail length of a 128-byte block, each in a heap block
    // of its exact end; the bytes before the start are poisoned where the sanitizer can, so
    // a read before the document fails as well as one past its end.
    std::mt19937 rng(77u + unsigned(GetParam()));
    const std::string pats[] = {"Q", "Qz", "QzyX", std::string(17, 'Q') + "z", std::string("Qzy") + std::string(60, 'w') + "X"};
    for (int64_t align = 0; align < 32; ++align) {
        for (int64_t tail = 0; tail < 128; tail += (align % 4 == 0 ? 1 : 9)) {
            const int64_t n = 2 * 8192 + 256 + tail;
            std::unique_ptr<uint8_t[]> block(new uint8_t[size_t(align + n)]);
            uint8_t* d = block.get() + align;
            for (int64_t i = 0; i < n; ++i) d[i] = uint8_t("wxyz"[rng() % 4]);
            const std::string& pat = pats[size_t(align + tail) % std::size(pats)];
            const int64_t m = int64_t(pat.size());
            // Occurrences in capitals at the very start, near chunk and block boundaries
            // counted from the end (where the backward scan cuts), and at random.
            const int64_t spots[] = {0, n - m - 8192, n - m - 8192 + 1, n - m - 128, n - m - 31,
                                     int64_t(rng() % uint64_t(n - m))};
            const int64_t planted = 1 + int64_t(rng() % std::size(spots));
            for (int64_t k = 0; k < planted; ++k)
                for (int64_t i = 0; i < m; ++i) d[spots[k] + i] = uint8_t(pat[size_t(i)]);
#ifdef VELDAN_TEST_ASAN
            ASAN_POISON_MEMORY_REGION(block.get(), size_t(align));
#endif
            for (bool fold : {false, true}) {
                std::string p = pat;
                if (fold)
                    for (char& ch : p) ch = char(scan::Fold(uint8_t(ch)));
                const auto* pp = reinterpret_cast<const uint8_t*>(p.data());
                for (int64_t from : {n - 1, n - m, spots[0], spots[1], spots[1] - 1, spots[3], spots[3] - 1,
                                     spots[5], m - 1, int64_t(0), int64_t(rng() % uint64_t(n))}) {
                    if (from < 0) continue;
                    ASSERT_EQ(scan::FindLast(d, n, pp, m, fold, from), PlainLast(d, n, p, fold, from))
                        << "align=" << align << " tail=" << tail << " m=" << m << " from=" << from << " fold=" << fold;
                    // Forward from the same place. Folded, the patterns' small letters recur all
                    // over the document, so most blocks hold near misses of the filter bytes.
                    ASSERT_EQ(scan::FindFirst(d, n, pp, m, fold, from), PlainFirst(d, n, p, fold, from))
                        << "forward align=" << align << " tail=" << tail << " m=" << m << " from=" << from
                        << " fold=" << fold;
                }
            }
#ifdef VELDAN_TEST_ASAN
            ASAN_UNPOISON_MEMORY_REGION(block.get(), size_t(align));
#endif
        }
    }
}

TEST_P(ScanLevels, BackwardScansAcrossManyChunksEqualThePlainScans) {
    // The backward vector scans cut the document into chunks of 128 KiB counted down from
    // where they start, and read each chunk upwards: occurrences on either side of those cuts,
    // one or several in a chunk, must give the highest one, and the lowest going forward.
    constexpr int64_t kChunk = 128 << 10;
    std::mt19937 rng(91u + unsigned(GetParam()));
    const std::string pats[] = {"Q", "QzyX", std::string("Qzy") + std::string(60, 'w') + "X"};
    for (int64_t tail : {0, 1, 77, 127}) {
        const int64_t n = 3 * kChunk + 300 + tail;
        std::vector<uint8_t> doc(static_cast<size_t>(n));
        for (auto& b : doc) b = uint8_t("wxyz"[rng() % 4]);
        for (const std::string& pat : pats) {
            const int64_t m = int64_t(pat.size());
            std::vector<uint8_t> d = doc;
            const int64_t from = n - m - int64_t(rng() % 200);
            // Cuts fall at from - k * kChunk (the chunk above them ends there).
            std::vector<int64_t> spots;
            for (int64_t k = 1; k <= 2; ++k)
                for (int64_t delta : {-int64_t(m), int64_t(0), int64_t(1), int64_t(64)})
                    if (rng() % 3 == 0) spots.push_back(from - k * kChunk + delta);
            spots.push_back(int64_t(rng() % 1000));
            for (int64_t at : spots)
                for (int64_t i = 0; i < m; ++i) d[size_t(at + i)] = uint8_t(pat[size_t(i)]);
            for (bool fold : {false, true}) {
                std::string p = pat;
                if (fold)
                    for (char& ch : p) ch = char(scan::Fold(uint8_t(ch)));
                const auto* pp = reinterpret_cast<const uint8_t*>(p.data());
                for (int64_t start : {from, from - kChunk, from - kChunk + 1, spots[0] - 1}) {
                    if (start < 0) continue;
                    ASSERT_EQ(scan::FindLast(d.data(), n, pp, m, fold, start), PlainLast(d.data(), n, p, fold, start))
                        << "tail=" << tail << " m=" << m << " from=" << start << " fold=" << fold;
                    ASSERT_EQ(scan::FindFirst(d.data(), n, pp, m, fold, n - start),
                              PlainFirst(d.data(), n, p, fold, n - start))
                        << "forward tail=" << tail << " m=" << m << " from=" << n - start << " fold=" << fold;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scan, ScanLevels,
                         ::testing::Values(scan::TLevel::Scalar, scan::TLevel::SSE2, scan::TLevel::AVX2,
                                           scan::TLevel::AVX512),
                         [](const auto& info) {
                             switch (info.param) {
                                 case scan::TLevel::SSE2: return std::string("SSE2");
                                 case scan::TLevel::AVX2: return std::string("AVX2");
                                 case scan::TLevel::AVX512: return std::string("AVX512");
                                 default: return std::string("Scalar");
                             }
                         });

class SearchTest : public ControlTest {};

TEST_F(SearchTest, WorkedExamples) {
    const struct {
        const char* doc; int32_t caret; const char* pat; bool caseSens, forward; int32_t found;
    } cases[] = {
        {"abcabc", 0, "abc", true, true, 3},   // never the occurrence at the caret itself
        {"abcabc", 3, "abc", true, false, 0},
        {"abcabc", 0, "abc", true, false, 0},  // backward from 0 finds 0
        {"abcabc", 4, "abc", true, false, 3},
        {"xabc", 0, "ABC", false, true, 1},
        {"xabc", 0, "ABC", true, true, -1},
        {"xABC", 0, "abc", false, true, 1},
        {"a[b", 0, "{", false, true, -1},      // only A..Z fold
        {"a{b", 0, "[", false, true, -1},
        {"\xC1x\xE1", 0, "\xE1", false, true, 2},
        {"\xE1x\xC1", 0, "\xE1", false, false, 0},
        {"aaaa", 0, "aa", true, true, 1},
        {"aaaa", 1, "aa", true, true, 2},
        {"aaaa", 2, "aa", true, true, -1},
        {"0123456789", 0, "789", true, true, 7},  // ends at the last byte
        {"0123456789", 10, "012", true, false, 0},
        {"abc", 0, "abcd", true, true, -1},
        {"abc", 3, "abcd", true, false, -1},
        {"abc", 0, "", true, true, -1},
        {"", 0, "a", true, false, -1},
    };
    for (const auto& c : cases) {
        Make();
        SetBytes(c.doc);
        Ctl->GotoAdr(c.caret);
        Log.Clear();
        const bool ok = Ctl->SearchStr(c.pat, c.caseSens, c.forward);
        SCOPED_TRACE(std::string(c.doc) + " / " + c.pat);
        EXPECT_EQ(ok, c.found >= 0);
        if (c.found >= 0) {
            const int32_t m = int32_t(std::string(c.pat).size());
            EXPECT_EQ(Ctl->GetCurrentAdr(), c.found);
            EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected);
            EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, c.found);
            EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, c.found + m - 1);
            EXPECT_EQ(Log.Last("ChangeSelection"),
                      "ChangeSelection(1," + std::to_string(c.found) + "," + std::to_string(c.found + m - 1) + ")");
            EXPECT_TRUE(Plat.Messages.empty());
        } else {
            EXPECT_EQ(Ctl->GetCurrentAdr(), c.forward ? Ctl->DataSize() : 0);
            ASSERT_EQ(Plat.Messages.size(), 1u);
            EXPECT_EQ(Plat.Messages[0].Text, "String or Hex Data not Found");
            EXPECT_EQ(Plat.Messages[0].Title, "Warning");
            EXPECT_EQ(Plat.Messages[0].Buttons, TMsgButtons::OK);
            EXPECT_EQ(Log.Count("ChangeSelection"), 0u);
        }
        Plat.Messages.clear();
    }
}

// FindFrom searches from the offset given, the occurrence there included, and leaves caret,
// selection, events and messages alone.
TEST_F(SearchTest, FindFromTakesTheOccurrenceAtItsStartAndMovesNothing) {
    const struct {
        const char* doc; int64_t from; const char* pat; bool caseSens, forward; int64_t found;
    } cases[] = {
        {"abcabc", 0, "abc", true, true, 0},
        {"abcabc", 1, "abc", true, true, 3},
        {"abcabc", 3, "abc", true, true, 3},
        {"abcabc", 4, "abc", true, true, -1},
        {"abcabc", 3, "abc", true, false, 3},
        {"abcabc", 2, "abc", true, false, 0},
        {"abcabc", 5, "abc", true, false, 3},    // an occurrence that would end past the document: none
        {"abcabc", 99, "bc", true, false, 4},     // from past the end: the last one
        {"abcabc", 99, "bc", true, true, -1},
        {"xABC", 0, "abc", false, true, 1},
        {"xABC", 0, "abc", true, true, -1},
        {"abc", 0, "", true, true, -1},
        {"", 0, "a", true, false, -1},
    };
    for (const auto& c : cases) {
        Make();
        SetBytes(c.doc);
        Ctl->GotoAdr(1);
        Log.Clear();
        SCOPED_TRACE(std::string(c.doc) + " / " + c.pat + " from " + std::to_string(c.from));
        EXPECT_EQ(Ctl->FindFrom(c.pat, c.caseSens, c.forward, c.from), c.found);
        EXPECT_EQ(Ctl->GetCurrentAdr(), std::min<int64_t>(1, Ctl->DataSize()));
        EXPECT_FALSE(TVeldanProbe::Caret(*Ctl).Selected);
        EXPECT_TRUE(Log.Events.empty());
        EXPECT_TRUE(Plat.Messages.empty());
    }
}

TEST_F(SearchTest, RepeatedForwardSearchWalksOverlapsThenFailsAtTheEnd) {
    Make();
    SetBytes("abcabc");
    EXPECT_TRUE(Ctl->SearchStr("abc", true, true));
    EXPECT_EQ(Ctl->GetCurrentAdr(), 3);
    EXPECT_FALSE(Ctl->SearchStr("abc", true, true));
    EXPECT_EQ(Ctl->GetCurrentAdr(), 6);
    EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected) << "a failed search leaves the selection as it was";
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, 3);
}

TEST_F(SearchTest, FoundSearchKeepsTheCaretSideAndScrollsTheOccurrenceIntoView) {
    Make();
    SetBytes(std::string(4096, '.'));
    Ctl->SetByteData(3000, 0xEE);
    Ctl->SetByteData(3001, 0xEF);
    TVeldanProbe::Caret(*Ctl).Col = 17;  // character side
    Ctl->GotoAdr(0);
    EXPECT_TRUE(Ctl->SearchStr("\xEE\xEF", true, true));
    EXPECT_EQ(Ctl->GetCurrentAdr(), 3000);
    EXPECT_FALSE(Ctl->IsHexSide());
}

TEST_F(SearchTest, ReplaceSelectsTheReplacementAndUndoesInOneStep) {
    Make();
    SetBytes("0ab1");
    Ctl->GotoAdr(0);
    Log.Clear();
    EXPECT_TRUE(Ctl->ReplaceStr("ab", true, true, "xyz"));
    EXPECT_EQ(Text(), "0xyz1");
    EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, 1);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, 3);
    EXPECT_EQ(Ctl->GetCurrentAdr(), 1);
    EXPECT_TRUE(Ctl->Modified()) << "a replaced document must ask to be saved";
    EXPECT_EQ(Log.Last("ChangeSelection"), "ChangeSelection(1,1,3)");
    EXPECT_EQ(Plat.Beeps, 0);
    Ctl->Undo();
    EXPECT_EQ(Text(), "0ab1");
    Ctl->Redo();
    EXPECT_EQ(Text(), "0xyz1");
}

TEST_F(SearchTest, ReplaceAllByRepeatedCalls) {
    Make();
    SetBytes("a-a-a");
    Ctl->GotoAdr(0);
    int n = 0;
    // The search starts after the caret, so the occurrence at 0 itself is not taken at first.
    while (Ctl->ReplaceStr("a", true, true, "bb") && n < 10) ++n;
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Text(), "a-bb-bb");
    EXPECT_EQ(Plat.Beeps, 1);
    EXPECT_EQ(Plat.Messages.size(), 1u);
}

TEST_F(SearchTest, ReplaceRefusals) {
    const struct { const char* what; bool readOnly; const char* pat; const char* rep; int messages; } cases[] = {
        {"not found", false, "zz", "q", 1},
        {"empty pattern", false, "", "q", 1},
        {"empty replacement", false, "b", "", 0},
        {"read-only", true, "b", "q", 0},
    };
    for (const auto& c : cases) {
        Make();
        SetBytes("abc");
        Ctl->SetReadOnly(c.readOnly);
        Ctl->GotoAdr(0);
        Plat.Beeps = 0;
        Plat.Messages.clear();
        EXPECT_FALSE(Ctl->ReplaceStr(c.pat, true, true, c.rep)) << c.what;
        EXPECT_EQ(Text(), "abc") << c.what;
        EXPECT_EQ(Plat.Beeps, 1) << c.what;
        EXPECT_EQ(int(Plat.Messages.size()), c.messages) << c.what;
        EXPECT_FALSE(Ctl->Modified()) << c.what;
        EXPECT_FALSE(Ctl->Document().CanUndo()) << c.what;
        if (c.messages == 0) {
            // The occurrence was found and stays selected, unchanged.
            EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected) << c.what;
            EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, 1) << c.what;
        }
    }
}

TEST_F(SearchTest, ReplaceSurvivesAHandlerThatEmptiesTheDocument) {
    Make();
    SetBytes("0ab1");
    Ctl->GotoAdr(0);
    bool once = true;
    Ctl->OnUndoRedo = [&](bool, bool) {
        if (once) { once = false; Ctl->SetDataSize(-1); }
    };
    EXPECT_FALSE(Ctl->ReplaceStr("ab", true, true, "xyz"));
    EXPECT_EQ(Ctl->DataSize(), 0);
}

}  // namespace
}  // namespace veldan::test
