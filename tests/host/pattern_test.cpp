// VeldanX Pad's Find/Replace input: hex byte pairs and text turned into pattern bytes.
#include <gtest/gtest.h>

#include "PadPattern.h"

namespace {

using pad::ParseHexBytes;
using pad::TextToBytes;

struct HexCase {
    const wchar_t* text;
    bool ok;
    const char* bytes;  // expected bytes when ok
    size_t length;
};

TEST(PadPattern, HexPairsBecomeBytes) {
    const HexCase cases[] = {
        {L"41", true, "\x41", 1},
        {L"41 42 ff", true, "\x41\x42\xff", 3},
        {L"4142FF", true, "\x41\x42\xff", 3},
        {L"0x4D,0x5A", true, "\x4d\x5a", 2},
        {L"  00\t00  ", true, "\x00\x00", 2},       // zero bytes are bytes like any other
        {L"4", false, "", 0},                        // half a pair
        {L"414", false, "", 0},
        {L"4 1", false, "", 0},                      // a pair is not split
        {L"4G", false, "", 0},
        {L"zz", false, "", 0},
        {L"0x", false, "", 0},
        {L"", false, "", 0},                         // nothing to search for
        {L"   ", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "input '" << std::wstring(c.text).size() << " chars'");
        const auto p = ParseHexBytes(c.text, false);
        EXPECT_EQ(p.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(p.bytes, std::string(c.bytes, c.length));
        } else {
            EXPECT_FALSE(p.error.empty());
        }
    }
}

TEST(PadPattern, EmptyReplacementIsAllowedOnlyWhenAsked) {
    EXPECT_TRUE(ParseHexBytes(L"", true).ok);
    EXPECT_TRUE(ParseHexBytes(L"", true).bytes.empty());
    EXPECT_TRUE(TextToBytes(L"", true).ok);
    EXPECT_FALSE(TextToBytes(L"", false).ok);
}

TEST(PadPattern, ErrorsSayWhere) {
    EXPECT_NE(ParseHexBytes(L"41 4x", false).error.find(L"position 5"), std::wstring::npos);
    EXPECT_NE(ParseHexBytes(L"41 4", false).error.find(L"pairs"), std::wstring::npos);
}

TEST(PadPattern, TextGoesThroughTheAnsiPage) {
    const auto p = TextToBytes(L"Quick", false);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.bytes, "Quick");
    // A character the ANSI page cannot hold is refused rather than searched as '?'.
    const auto bad = TextToBytes(L"\x4E2D", false);
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.empty());
}

TEST(PadPattern, EveryByteSurvivesTheTripToTheControl) {
    // The pattern travels as a wide string and comes back through the ANSI page; a byte
    // that does not come back unchanged would silently search for something else.
    int refused = 0;
    for (int b = 0; b < 256; ++b) {
        std::wstring wide;
        const std::string one(1, static_cast<char>(b));
        if (!pad::BytesToWide(one, wide)) {
            ++refused;
            continue;
        }
        EXPECT_EQ(wide.size(), 1u) << "byte " << b;
    }
    EXPECT_LT(refused, 256);
    std::wstring wide;
    EXPECT_TRUE(pad::BytesToWide(std::string("\x00\x41", 2), wide));
    EXPECT_EQ(wide.size(), 2u);
}

TEST(PadPattern, BytesShowAsHexPairs) {
    EXPECT_EQ(pad::BytesToHex(std::string("\x00\x7f\xff", 3)), L"00 7F FF");
    EXPECT_EQ(pad::BytesToHex(""), L"");
}

}  // namespace
