// Document buffer speed: appending byte by byte and inserting at the front of a big document,
// each against the plain operation it should cost no more than a small factor of.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/Veldan.h"
#include "platform/headless/Headless.h"

using namespace veldan;

namespace {

constexpr int32_t kAppendCount = 1000000;
constexpr int32_t kBigDocument = 64 * 1024 * 1024;

// A control, with its window as a host would have it, or before its window exists.
struct TEditor {
    headless::THeadlessPlatform Plat;
    std::unique_ptr<TVeldan> Ctl;
    explicit TEditor(bool withWindow = true) {
        Ctl = std::make_unique<TVeldan>(Plat);
        Plat.LastWindow()->SetSize(600, 400);
        if (withWindow) Ctl->CreateHandle();
    }
};

// Byte entry's path at the append position: open the cell, then write the byte into it. The
// bytes come in one entry from the host, as the framework frames every call and message: the
// window gets the scroll state the document's size leaves once, when the entry ends.
void Append(benchmark::State& state, bool withWindow) {
    for (auto _ : state) {
        state.PauseTiming();
        auto ed = std::make_unique<TEditor>(withWindow);
        TVeldan& v = *ed->Ctl;
        state.ResumeTiming();
        v.HoldViewPushes(true);
        for (int32_t i = 0; i < kAppendCount; ++i) {
            v.OpenGap(v.DataSize());
            v.SetByteData(i, uint8_t(i));
        }
        v.HoldViewPushes(false);
        benchmark::DoNotOptimize(v.DataSize());
        state.PauseTiming();
        ed.reset();
        state.ResumeTiming();
    }
}

// Every byte also hands the new size to the vertical scroll state of the window.
void AppendOpenGap(benchmark::State& state) { Append(state, true); }
BENCHMARK(AppendOpenGap)->Unit(benchmark::kMillisecond);

// The buffer alone: without a window there is no scroll state to keep up.
void AppendOpenGapNoWindow(benchmark::State& state) { Append(state, false); }
BENCHMARK(AppendOpenGapNoWindow)->Unit(benchmark::kMillisecond);

void AppendVector(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<uint8_t> v;
        for (int32_t i = 0; i < kAppendCount; ++i) v.push_back(uint8_t(i));
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(AppendVector)->Unit(benchmark::kMillisecond);

// The least an out-of-line append can cost: one opaque call that checks the position, keeps
// an exact capacity with a zero cell and counts the size, on a plain block. No window, no
// document rules beyond that; it shows how much of OpenGap's figure is the call itself.
struct TPlainDoc {
    std::unique_ptr<uint8_t[]> Bytes;
    int64_t Physical = 0;
    int32_t Capacity = 0;
    int32_t Size = 0;
};

bool PlainAppend(TPlainDoc& d, int32_t pos) {
    if (pos != d.Size) return false;
    if (pos == d.Capacity) {
        if (d.Capacity == d.Physical) {
            int64_t phys = std::max<int64_t>(d.Physical * 2, 64);
            auto bytes = std::make_unique_for_overwrite<uint8_t[]>(size_t(phys));
            if (d.Capacity > 0) std::memcpy(bytes.get(), d.Bytes.get(), size_t(d.Capacity));
            d.Bytes = std::move(bytes);
            d.Physical = phys;
        }
        d.Bytes[size_t(d.Capacity++)] = 0;
    }
    ++d.Size;
    return true;
}

// Called through a pointer the compiler cannot see through, as OpenGap is from the caller.
bool (*volatile gPlainAppend)(TPlainDoc&, int32_t) = PlainAppend;

void AppendCallFloor(benchmark::State& state) {
    for (auto _ : state) {
        TPlainDoc d;
        auto append = gPlainAppend;
        for (int32_t i = 0; i < kAppendCount; ++i) {
            append(d, d.Size);
            d.Bytes[size_t(i)] = uint8_t(i);
        }
        benchmark::DoNotOptimize(d.Bytes.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(AppendCallFloor)->Unit(benchmark::kMillisecond);

void InsertFrontOpenGap(benchmark::State& state) {
    TEditor ed;
    TVeldan& v = *ed.Ctl;
    v.SetDataSize(kBigDocument - 1);
    // The first growth past an exactly sized buffer reallocates once; measure the steady state.
    v.OpenGap(0);
    v.DeleteRange(0, 0);
    for (auto _ : state) {
        v.OpenGap(0);
        benchmark::DoNotOptimize(v.DataSize());
        state.PauseTiming();
        v.DeleteRange(v.DataSize() - 1, v.DataSize() - 1);  // back to 64 MiB without a move
        state.ResumeTiming();
    }
}
BENCHMARK(InsertFrontOpenGap)->Unit(benchmark::kMillisecond)->UseRealTime();

void InsertFrontMemmove(benchmark::State& state) {
    std::vector<uint8_t> buf(size_t(kBigDocument) + 64, 1);
    for (auto _ : state) {
        std::memmove(buf.data() + 1, buf.data(), size_t(kBigDocument));
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(InsertFrontMemmove)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the usual table, keeps the times, and ends with the ratios against the baselines.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred) Times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Ratio(const char* what, const std::string& a, const std::string& b, double target) {
        if (!Times.count(a) || !Times.count(b) || Times[b] <= 0) return;
        double ratio = Times[a] / Times[b];
        if (target <= 0) {  // for reading the others, no goal of its own
            std::printf("ratio %-44s %6.2fx\n", what, ratio);
            return;
        }
        std::printf("ratio %-44s %6.2fx  (target <= %.1fx) %s\n", what, ratio, target,
                    ratio <= target ? "ok" : "OVER");
    }
    std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Ratio("append 10^6 bytes: OpenGap / push_back", "AppendOpenGap", "AppendVector", 3.0);
    reporter.Ratio("  the same without a window", "AppendOpenGapNoWindow", "AppendVector", 3.0);
    reporter.Ratio("  one opaque call's floor / push_back", "AppendCallFloor", "AppendVector", 0);
    reporter.Ratio("  OpenGap without a window / that floor", "AppendOpenGapNoWindow", "AppendCallFloor", 0);
    reporter.Ratio("insert at 0 of 64 MiB: OpenGap / memmove", "InsertFrontOpenGap/real_time",
                   "InsertFrontMemmove/real_time", 1.3);
    benchmark::Shutdown();
    return 0;
}
