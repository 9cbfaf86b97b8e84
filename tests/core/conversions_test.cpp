// IntToBin and BinToInt: the binary digit texts of the value column and the automation layer.
#include "Fixture.h"

namespace veldan {
namespace {

// Only the low eight bits reach the text. 256 has bit 8 alone and INT32_MIN has bit 31 alone, so
// both give eight zeros, while 257 keeps its bit 0.
TEST(Conversions, IntToBinGivesTheLowByteMostSignificantFirst) {
    const struct { int32_t d; const char* text; } cases[] = {
        {0, "00000000"},   {5, "00000101"},   {255, "11111111"}, {-1, "11111111"},
        {256, "00000000"}, {257, "00000001"}, {128, "10000000"}, {INT32_MIN, "00000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(TVeldan::IntToBin(c.d), c.text) << c.d;
}

// Nine ones and 31 zeros make 40 characters, so the last 32 start at the ninth one, which lands in
// bit 31 and gives INT32_MIN. A character other than '1' counts as zero but still holds its place:
// "12" reads as binary 10.
TEST(Conversions, BinToIntReadsTheLast32CharactersAndCountsOnlyOnes) {
    const struct { std::string s; int32_t v; } cases[] = {
        {"", 0},
        {"101", 5},
        {"1" + std::string(31, '0'), INT32_MIN},
        {std::string(32, '1'), -1},
        {std::string(8, '1') + std::string(32, '0'), 0},  // 40 characters: only the last 32
        {std::string(9, '1') + std::string(31, '0'), INT32_MIN},
        {"12", 2},
        {"1 1", 5},
        {"abc1", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(TVeldan::BinToInt(c.s), c.v) << '"' << c.s << '"';
}

TEST(Conversions, EveryByteRoundTrips) {
    for (int32_t x = 0; x <= 255; ++x) EXPECT_EQ(TVeldan::BinToInt(TVeldan::IntToBin(x)), x);
}

}  // namespace
}  // namespace veldan
