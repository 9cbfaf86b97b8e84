// VeldanX Pad's Go to targets and the data inspector's texts: what is typed, what is shown.
#include <gtest/gtest.h>

#include <cmath>

#include "PadValues.h"

namespace {

using pad::ParseGoto;
using pad::ParseValue;
using pad::ValueText;

// offset is compared only when ok is true, so the 0 in a refused row is a filler. caret is the
// base that a signed text counts from, and size is the highest offset accepted.
struct GotoCase {
    const wchar_t* text;
    uint64_t caret, size;
    bool ok;
    uint64_t offset;
};

// Signed texts are added to the caret, so "+0x10" from 5 gives 21, while "+381" from 5 gives 386,
// one beyond the size of 385. The rows near 2^64 check that an overflowing number or sum is
// refused instead of wrapping to a small offset that would look valid.
TEST(PadGoto, DecimalHexAndRelativeTargets) {
    const GotoCase cases[] = {
        {L"100", 0, 385, true, 100},
        {L"  0x1F  ", 0, 385, true, 31},
        {L"0X1f", 0, 385, true, 31},
        {L"385", 0, 385, true, 385},            // the end itself: where appending starts
        {L"386", 0, 385, false, 0},             // beyond the end is refused, not clamped
        {L"+10", 5, 385, true, 15},
        {L"+0x10", 5, 385, true, 21},
        {L"-5", 5, 385, true, 0},
        {L"-6", 5, 385, false, 0},              // before the start
        {L"+381", 5, 385, false, 0},
        {L"+ 3", 5, 385, true, 8},
        {L"", 5, 385, false, 0},
        {L"abc", 5, 385, false, 0},
        {L"12abc", 5, 385, false, 0},
        {L"0x", 5, 385, false, 0},
        {L"1.5", 5, 385, false, 0},
        {L"--1", 5, 385, false, 0},
        {L"0xFFFFFFFFFFFFFFFFFF", 0, ~0ull, false, 0},    // does not fit 64 bits
        {L"+18446744073709551615", 10, ~0ull, false, 0},  // would wrap around
        {L"5000000000", 0, 6000000000ull, true, 5000000000ull},  // beyond 32 bits
    };
    // EXPECT is used throughout, so one failing row does not keep the later ones from running.
    for (const auto& c : cases) {
        const auto t = ParseGoto(c.text, c.caret, c.size);
        EXPECT_EQ(t.ok, c.ok) << "text \"" << testing::PrintToString(std::wstring(c.text)) << "\"";
        if (c.ok) {
            EXPECT_EQ(t.offset, c.offset) << testing::PrintToString(std::wstring(c.text));
        } else {
            // A refused text must also bring a message.
            EXPECT_FALSE(t.error.empty()) << testing::PrintToString(std::wstring(c.text));
        }
    }
}

// vt decides which expectation applies: number for VT_I4 and VT_R8, str for VT_BSTR. Refused rows
// use VT_EMPTY, 0 and nullptr as fillers.
struct ValueCase {
    int kind;
    const wchar_t* text;
    bool ok;
    VARTYPE vt;        // what SetValueAt is handed
    double number;     // for VT_I4 / VT_R8
    const wchar_t* str;  // for VT_BSTR
};

// The variant type follows the value as well as the kind: kind 7 gives VT_I4 for 0x10 but VT_BSTR
// for 18446744073709551615, which a double would round to 2^64. The integer rows sit on both sides
// of a limit, such as 127 and 128 for kind 0.
TEST(PadInspectorInput, TypedValuesFitTheirKind) {
    const ValueCase cases[] = {
        {0, L"-128", true, VT_I4, -128, nullptr},
        {0, L"127", true, VT_I4, 127, nullptr},
        {0, L"128", false, VT_EMPTY, 0, nullptr},
        {0, L"-129", false, VT_EMPTY, 0, nullptr},
        {1, L"0xFF", true, VT_I4, 255, nullptr},
        {1, L"256", false, VT_EMPTY, 0, nullptr},
        {1, L"-1", false, VT_EMPTY, 0, nullptr},       // unsigned kinds take no sign
        {3, L"65535", true, VT_I4, 65535, nullptr},
        {4, L"-2147483648", true, VT_I4, -2147483648.0, nullptr},
        {5, L"4294967295", true, VT_R8, 4294967295.0, nullptr},
        {5, L"4294967296", false, VT_EMPTY, 0, nullptr},
        {6, L"-9223372036854775808", true, VT_BSTR, 0, L"-9223372036854775808"},
        {6, L"9223372036854775808", false, VT_EMPTY, 0, nullptr},
        {7, L"18446744073709551615", true, VT_BSTR, 0, L"18446744073709551615"},  // beyond a double's exactness
        {7, L"0x10", true, VT_I4, 16, nullptr},
        {2, L"12 3", false, VT_EMPTY, 0, nullptr},
        {2, L"", false, VT_EMPTY, 0, nullptr},
        {8, L"1.5", true, VT_R8, 1.5, nullptr},
        {9, L"-2e10", true, VT_R8, -2e10, nullptr},
        {9, L"1.5x", false, VT_EMPTY, 0, nullptr},
        {14, L"00112233-4455-6677-8899-aabbccddeeff", true, VT_BSTR, 0, L"{00112233-4455-6677-8899-aabbccddeeff}"},
        {14, L"{00112233-4455-6677-8899-AABBCCDDEEFF}", true, VT_BSTR, 0, L"{00112233-4455-6677-8899-AABBCCDDEEFF}"},
        {14, L"{00112233-4455-6677-8899-AABBCCDDEEF}", false, VT_EMPTY, 0, nullptr},
        {12, L"2024-02-30", false, VT_EMPTY, 0, nullptr},  // no such day
        {12, L"2024-02-29 25:00", false, VT_EMPTY, 0, nullptr},
        {12, L"yesterday", false, VT_EMPTY, 0, nullptr},
    };
    for (const auto& c : cases) {
        VARIANT v;
        std::wstring error;
        const bool ok = ParseValue(c.kind, c.text, v, error);
        const std::string what = std::to_string(c.kind) + " " + testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(ok, c.ok) << what;
        // After a refusal v is neither read nor cleared; only the message counts.
        if (!ok) {
            EXPECT_FALSE(error.empty()) << what;
            continue;
        }
        // This has to be an ASSERT: the branches below read a union member chosen by vt, and a
        // wrong type would compare unrelated bits or follow a bad pointer.
        ASSERT_EQ(v.vt, c.vt) << what;
        if (v.vt == VT_I4) {
            EXPECT_EQ(v.lVal, static_cast<LONG>(c.number)) << what;
        } else if (v.vt == VT_R8) {
            EXPECT_EQ(v.dblVal, c.number) << what;
        } else {
            EXPECT_EQ(std::wstring(v.bstrVal), c.str) << what;
        }
        // Frees the string of the VT_BSTR rows; for the number rows it just resets the type.
        VariantClear(&v);
    }
}

// The round trip is compared as text, so the format must match to the character. 2038-01-19
// 03:14:08 is 2^31 seconds after the start of 1970, one more than a signed 32-bit count can hold.
TEST(PadInspectorInput, TimesReadBackAsShown) {
    // What the panel shows for a time is what may be typed back into it.
    for (const wchar_t* text : {L"2024-02-29 13:45:07", L"1980-01-01 00:00:00", L"2038-01-19 03:14:08"}) {
        VARIANT v;
        std::wstring error;
        ASSERT_TRUE(ParseValue(12, text, v, error)) << testing::PrintToString(std::wstring(text));
        EXPECT_EQ(v.vt, VT_DATE);
        EXPECT_EQ(ValueText(12, v), text);
    }
    VARIANT v;
    std::wstring error;
    // A date typed without a time means midnight, and the display then spells the time out.
    ASSERT_TRUE(ParseValue(11, L"2001-09-09", v, error));
    EXPECT_EQ(ValueText(11, v), L"2001-09-09 00:00:00");
}

// Builds a variant of type vt from a double by converting it in place. With VT_R4 the value is
// rounded to a float, so 0.1 is then no longer the double 0.1.
VARIANT Of(VARTYPE vt, double d) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = d;
    VariantChangeType(&v, &v, 0, vt);
    return v;
}

// The float row needs the shortest digits that suit a float: widened to a double, its 0.1 would
// print as 0.10000000149011612. VARIANT{} is all zeros, hence VT_EMPTY, and shows as a dash. No
// row owns memory, so none is cleared.
TEST(PadInspectorDisplay, ValuesShowAsNumbersTimesAndText) {
    struct Case {
        int kind;
        VARIANT v;
        const wchar_t* text;
    } cases[] = {
        {0, Of(VT_I4, -1), L"-1"},
        {5, Of(VT_R8, 4294967295.0), L"4294967295"},
        {7, Of(VT_R8, 9007199254740992.0), L"9007199254740992"},   // not 9.007e+15
        {6, Of(VT_I8, -5), L"-5"},
        {8, Of(VT_R4, 0.1), L"0.1"},                                // the shortest that reads back
        {9, Of(VT_R8, 0.1), L"0.1"},
        {9, Of(VT_R8, 1.0 / 3), L"0.3333333333333333"},
        {9, Of(VT_R8, 1e300), L"1e+300"},
        {0, VARIANT{}, L"\u2014"},                                    // past the end
    };
    for (auto& c : cases) EXPECT_EQ(ValueText(c.kind, c.v), c.text) << c.kind;
    // A value that arrives as a string must show digit for digit, without a detour through a
    // double.
    VARIANT s;
    VariantInit(&s);
    s.vt = VT_BSTR;
    s.bstrVal = SysAllocString(L"18446744073709551615");
    EXPECT_EQ(ValueText(7, s), L"18446744073709551615");
    VariantClear(&s);
}

}  // namespace
