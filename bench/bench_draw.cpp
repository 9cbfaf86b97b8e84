// One full repaint of a 60-row, 16-byte view against formatting the same screen with snprintf,
// and the repaint with the character column in UTF-8 against the one in ANSI.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/Veldan.h"
#include "control/probe.h"
#include "platform/headless/Headless.h"

using namespace veldan;

namespace {

constexpr int kRows = 60;
constexpr int kBytesPerLine = 16;
constexpr int32_t kDocument = 64 * 1024;
constexpr int32_t kTop = 4096;  // the screen starts inside the document, with labels of six digits

struct TView {
    headless::THeadlessPlatform Plat;
    std::unique_ptr<TVeldan> Ctl;
    headless::THeadlessWindow* Win = nullptr;

    explicit TView(THexMode mode, int32_t codePage = 0) {
        Ctl = std::make_unique<TVeldan>(Plat);
        Win = Plat.LastWindow();
        Win->SetSize(800, 2 + kRows * 16);
        Ctl->CreateHandle();
        Ctl->SetDataSize(kDocument - 1);
        for (int32_t i = 0; i < kDocument; ++i) Ctl->SetByteData(i, uint8_t(i * 7));
        Ctl->SetHexMode(mode);
        Ctl->SetTopOffset(kTop);
        Ctl->SetCharCodePage(codePage);
        Win->Canvas().Record = false;  // count the outputs only
    }
};

void BM_DrawGrid(benchmark::State& state) {
    TView view(THexMode(state.range(0)));
    for (auto _ : state) view.Ctl->DrawGrid();
    state.counters["rows"] = double(view.Ctl->Grid().VisibleLines + 1);
    state.counters["outputs/repaint"] =
        double(view.Win->Canvas().TextOutCount) / double(state.iterations());
}

// The same screen (rows, labels, value and character cells) formatted with one snprintf per
// cell into a buffer, as a printf-driven loop would: the baseline of the ratio.
void BM_SnprintfScreen(benchmark::State& state) {
    TView view(THexMode(state.range(0)));
    std::vector<uint8_t> document(static_cast<size_t>(kDocument));
    view.Ctl->Document().Read(0, document.data(), document.size());
    const uint8_t* bytes = document.data();
    const char* pattern = state.range(0) == hmDec ? "%3.3d" : "%2.2X";
    char buf[32];
    for (auto _ : state) {
        int32_t offset = kTop;
        for (int row = 0; row <= kRows; ++row) {
            std::snprintf(buf, sizeof buf, "%6.6X:", unsigned(offset));
            benchmark::DoNotOptimize(buf);
            for (int j = 0; j < kBytesPerLine; ++j, ++offset) {
                const uint8_t b = bytes[offset];
                std::snprintf(buf, sizeof buf, pattern, b);
                benchmark::DoNotOptimize(buf);
                std::snprintf(buf, sizeof buf, "%c", b < 32 ? '.' : char(b));
                benchmark::DoNotOptimize(buf);
            }
        }
        benchmark::ClobberMemory();
    }
}

// The document holds text of every UTF-8 length, so the column shows characters, the marks
// of later bytes and dots.
void BM_DrawGridCodePage(benchmark::State& state) {
    TView view(hmHex, int32_t(state.range(0)));
    const char* text = "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x80\xFF";
    for (int32_t i = 0; i < kDocument; ++i) view.Ctl->SetByteData(i, uint8_t(text[i % 14]));
    for (auto _ : state) view.Ctl->DrawGrid();
}

BENCHMARK(BM_DrawGrid)->Arg(hmHex)->Arg(hmDec)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawGridCodePage)->Arg(0)->Arg(65001)->Arg(1252)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnprintfScreen)->Arg(hmHex)->Arg(hmDec)->Unit(benchmark::kMicrosecond);

// Prints the usual table, then each repaint's time as a ratio to its baseline from this run.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                FTimes[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* mode : {"0", "1"}) {
            const std::string draw = std::string("BM_DrawGrid/") + mode;
            const std::string base = std::string("BM_SnprintfScreen/") + mode;
            if (!FTimes.count(draw) || !FTimes.count(base) || FTimes[base] <= 0) continue;
            std::printf("repaint %s (%d rows x %d bytes): %.1f us; ratio to snprintf per cell: %.2f\n",
                        mode[0] == '0' ? "hex" : "dec", kRows + 1, kBytesPerLine, FTimes[draw],
                        FTimes[draw] / FTimes[base]);
        }
        const double ansi = FTimes["BM_DrawGridCodePage/0"], utf8 = FTimes["BM_DrawGridCodePage/65001"];
        if (ansi > 0 && utf8 > 0) {
            const double ratio = utf8 / ansi;
            std::printf("repaint with the UTF-8 character column: %.1f us, %.2fx the ANSI one (target <= 1.30): %s\n",
                        utf8, ratio, ratio <= 1.30 ? "ok" : "OVER");
        }
    }

private:
    std::map<std::string, double> FTimes;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
