// The character column's tables against the system's own conversion, for the pages it knows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control/codepage.h"
#include "platform/win32/Gdi.h"
#include "platform/win32/Win32Platform.h"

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

// The canvas draws UTF-8 text with the system's Unicode output: the characters themselves, not
// what an ANSI page would make of them.
TEST(CodePageCanvas, Utf8TextIsDrawnAndMeasuredAsItsCharacters) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 80;
    bi.bmiHeader.biHeight = -30;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    const auto* px = static_cast<const uint32_t*>(bits);
    const auto draw = [&](const std::string& utf8) {
        veldan::win32::TGdiCanvas c;
        c.Attach(dc, 96);
        c.SelectFont(veldan::TFont{"Courier New", 16, 0, 1, veldan::RGBColor(0, 0, 0)});
        c.SetBackColor(veldan::RGBColor(255, 255, 255));
        c.TextRectOpaqueUtf8(veldan::TRect{0, 0, 80, 30}, 2, 2, utf8);
        const veldan::TSize ours = c.TextExtentUtf8(utf8);
        // Measured by the system with the font the canvas selected.
        std::wstring w;
        veldan::win32::Utf8ToWide(utf8, w);
        SIZE sys{};
        GetTextExtentPoint32W(dc, w.data(), int(w.size()), &sys);
        EXPECT_EQ(ours.cx, sys.cx) << utf8;
        GdiFlush();
        c.Detach();
        return std::vector<uint32_t>(px, px + 80 * 30);
    };
    const auto euro = draw("\xE2\x82\xAC\xD0\x96"), question = draw("??"), blank = draw("");
    EXPECT_NE(euro, question);
    EXPECT_NE(euro, blank);
    EXPECT_EQ(draw("\xE2\x82\xAC\xD0\x96"), euro);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

}  // namespace
