// The character column's tables against the system's own conversion, for the pages it knows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "control/codepage.h"

namespace {

TEST(CodePageTables, AgreeWithTheSystemOnEveryByteBothDefine) {
    for (int32_t cp : {37, 437, 850, 1140, 1250, 1251, 1252, 20127}) {
        SCOPED_TRACE(cp);
        const char16_t* table = veldan::codepage::SingleByteTable(cp);
        ASSERT_NE(table, nullptr);
        if (!IsValidCodePage(UINT(cp))) {
            std::printf("code page %d: not known to this system, not compared\n", int(cp));
            continue;
        }
        int compared = 0;
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            wchar_t w[2] = {};
            const int n = MultiByteToWideChar(UINT(cp), MB_ERR_INVALID_CHARS, &byte, 1, w, 2);
            // A byte the table leaves undefined shows as a dot whatever the system maps it to
            // (Windows gives some of them best-fit characters).
            if (n != 1 || table[b] == veldan::codepage::kUndefined) continue;
            EXPECT_EQ(unsigned(table[b]), unsigned(w[0])) << "byte " << b;
            ++compared;
        }
        EXPECT_GT(compared, 100);
    }
}

TEST(CodePageTables, EncodingAgreesWithTheSystem) {
    // Characters round the pages: each encodes to the byte the system gives, or to nothing
    // where the system has no exact byte for it.
    const char16_t sample[] = u"A~\u00E9\u20AC\u0416\u0161\u00DF\u2591\u00A4\u0131";
    for (int32_t cp : {37, 437, 850, 1140, 1250, 1251, 1252, 20127}) {
        if (!IsValidCodePage(UINT(cp))) continue;
        SCOPED_TRACE(cp);
        for (const char16_t* c = sample; *c; ++c) {
            std::string utf8, ours;
            ASSERT_TRUE(veldan::codepage::Utf16ToUtf8(std::u16string_view(c, 1), utf8));
            const bool encoded = veldan::codepage::EncodeText(cp, utf8, ours);
            const wchar_t w = wchar_t(*c);
            char bytes[4];
            // Exact only: the system's byte must give the character back (no best fit, no
            // default character).
            const int n = WideCharToMultiByte(UINT(cp), WC_NO_BEST_FIT_CHARS, &w, 1, bytes, 4, nullptr, nullptr);
            wchar_t back = 0;
            const bool system = n == 1 && MultiByteToWideChar(UINT(cp), MB_ERR_INVALID_CHARS, bytes, 1, &back, 1) == 1 &&
                                back == w;
            EXPECT_EQ(encoded, system) << "U+" << std::hex << unsigned(w);
            if (encoded && system) EXPECT_EQ(ours, std::string(bytes, 1)) << "U+" << std::hex << unsigned(w);
        }
    }
}

}  // namespace
