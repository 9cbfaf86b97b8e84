// VeldanX Pad's texts for a long operation: names, bar positions and rates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PadProgress.h"

namespace {

using pad::TProgressMeter;

TEST(PadProgress, NamesFollowTheOperationsInOrder) {
    // opOpen .. opFormat, then values this Pad does not know.
    const std::vector<std::pair<long, std::wstring>> cases = {
        {0, L"Opening"},  {1, L"Saving"},  {2, L"Searching"},  {3, L"Replacing"}, {4, L"Printing"},
        {5, L"Copying"},  {6, L"Formatting"}, {7, L"Working"}, {-1, L"Working"},  {2147483647L, L"Working"},
    };
    for (const auto& [op, name] : cases) EXPECT_EQ(pad::OperationName(op), name) << op;
}

TEST(PadProgress, PositionStaysOnTheBar) {
    const struct { double done, total; int position; } cases[] = {
        {0, 100, 0},
        {50, 100, 500},
        {100, 100, pad::kProgressRange},
        {150, 100, pad::kProgressRange},   // a late report past its total
        {-5, 100, 0},
        {5, 0, 0},                         // nothing to measure against
        {5, -1, 0},
        {std::nan(""), 100, 0},
        {3e9, 4e9, 750},                   // beyond 32 bits
        {4503599627370495.0, 9007199254740991.0, 499},
    };
    for (const auto& c : cases) EXPECT_EQ(pad::ProgressPosition(c.done, c.total), c.position) << c.done << " of " << c.total;
}

TEST(PadProgress, RateInMegabytesPerSecond) {
    const struct { double bytes, ms; const wchar_t* text; } cases[] = {
        {1e6, 0, L""},              // no time has passed: no rate yet
        {1e6, -20, L""},
        {0, 50, L"0.0 MB/s"},
        {-3, 50, L"0.0 MB/s"},
        {1e6, 1000, L"1.0 MB/s"},
        {5e5, 100, L"5.0 MB/s"},
        {99.94e6, 1000, L"99.9 MB/s"},
        {250e6, 1000, L"250 MB/s"},
        {12.5e9, 1000, L"12500 MB/s"},
    };
    for (const auto& c : cases) EXPECT_EQ(pad::RateText(c.bytes, c.ms), c.text) << c.bytes << " in " << c.ms;
}

TEST(PadProgress, MeterClocksEachOperationFromItsFirstReport) {
    TProgressMeter m;
    EXPECT_FALSE(m.Shown());
    EXPECT_EQ(m.Rate(), L"");

    m.Report(2, 1e6, 1e9, 1000);
    EXPECT_TRUE(m.Shown());
    EXPECT_EQ(std::wstring(m.Name()), L"Searching");
    EXPECT_EQ(m.Position(), 1);
    EXPECT_EQ(m.Rate(), L"");  // one report: no time measured yet

    // What was done before the first report had no clock: 100 MB in the second since.
    m.Report(2, 101e6, 1e9, 2000);
    EXPECT_EQ(m.Rate(), L"100 MB/s");
    EXPECT_EQ(m.Position(), 101);

    // Another operation starts its own clock.
    m.Report(1, 5e6, 1e7, 2100);
    EXPECT_EQ(std::wstring(m.Name()), L"Saving");
    EXPECT_EQ(m.Rate(), L"");
    m.Report(1, 7e6, 1e7, 2200);
    EXPECT_EQ(m.Rate(), L"20.0 MB/s");

    m.End();
    EXPECT_FALSE(m.Shown());
    EXPECT_EQ(m.Rate(), L"");

    // The same kind again, after the end: a new clock, not the last one's.
    m.Report(1, 1e6, 1e7, 9000);
    EXPECT_TRUE(m.Shown());
    EXPECT_EQ(m.Rate(), L"");
    m.Report(1, 3e6, 1e7, 10000);
    EXPECT_EQ(m.Rate(), L"2.0 MB/s");
}

TEST(PadProgress, MeterRestartsWhenTheSameKindBeginsAgainUnseen) {
    // The closing report of a search was missed and the next search reports at once: done
    // went back (or the total changed), so the rate must not count the first one's time.
    struct Case {
        const char* name;
        double done2, total2;
    } cases[] = {{"done went back", 2e6, 1e9}, {"another total", 60e6, 5e8}};
    for (const Case& c : cases) {
        TProgressMeter m;
        m.Report(2, 1e6, 1e9, 0);
        m.Report(2, 50e6, 1e9, 1000);
        m.Report(2, c.done2, c.total2, 1500);
        EXPECT_EQ(m.Rate(), L"") << c.name;
        m.Report(2, c.done2 + 10e6, c.total2, 2500);
        EXPECT_EQ(m.Rate(), L"10.0 MB/s") << c.name;
    }
}

}  // namespace
