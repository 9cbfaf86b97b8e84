// Loading and saving a 1 GiB document, against a plain read and a plain replace of the same file.
//
// Prints the time ratios and the peak memory of a load (measured in child processes, so the
// timing runs do not inflate it). VELDAN_BENCH_FILE_MIB sets another file size.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/PlainSave.h"
#include "control/Veldan.h"
#include "platform/headless/Headless.h"

namespace fs = std::filesystem;
using veldan::TVeldan;
using veldan::headless::THeadlessPlatform;

namespace {

// The result stays between 1 MiB and 2047 MiB, just below 2 GiB. Text that atol cannot read gives
// 0, which is raised to 1.
size_t FileSize() {
    const char* mib = std::getenv("VELDAN_BENCH_FILE_MIB");
    long n = mib ? std::atol(mib) : 1024;
    if (n < 1) n = 1;
    if (n > 2047) n = 2047;
    return size_t(n) << 20;
}

const size_t kSize = FileSize();
fs::path gDir;
std::string gSource, gSaveTarget, gPlainTarget;

// A failure ends the process at once. In a child forked by PeakGrowthMiB that closes the pipe with
// nothing written, and the parent then gets -1 instead of a figure.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "bench_files: %s failed\n", what);
        std::exit(1);
    }
}
void Check(veldan::TOutcome r, const char* what) {
    if (!r) {
        std::fprintf(stderr, "bench_files: %s failed (%s)\n", what, veldan::ReasonName(r.Reason()));
        std::exit(1);
    }
}

// The source file, written once and then read through so that every load finds it cached.
void MakeSource() {
    // The process id keeps the directories of two runs at the same time apart.
    gDir = fs::temp_directory_path() / ("veldan-bench-files-" + std::to_string(getpid()));
    fs::create_directories(gDir);
    gSource = (gDir / "source.bin").string();
    gSaveTarget = (gDir / "saved.bin").string();
    gPlainTarget = (gDir / "plain.bin").string();
    std::vector<uint8_t> chunk(8 << 20);
    // i * 131 alone repeats every 256 bytes; the shifted term adds one per 4096 bytes, so byte 0
    // is 0 and byte 4096 is 1, and neighbouring pages differ.
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = uint8_t(i * 131 + (i >> 12));
    std::FILE* f = std::fopen(gSource.c_str(), "wb");
    Check(f != nullptr, "creating the source file");
    // The last write is cut to what is left: 1023 MiB takes 127 full chunks of 8 MiB and one of 7
    // MiB.
    for (size_t done = 0; done < kSize; done += chunk.size())
        Check(std::fwrite(chunk.data(), 1, std::min(chunk.size(), kSize - done), f) ==
                  std::min(chunk.size(), kSize - done),
              "writing the source file");
    Check(std::fclose(f) == 0, "closing the source file");
    f = std::fopen(gSource.c_str(), "rb");
    while (std::fread(chunk.data(), 1, chunk.size(), f) > 0) {
    }
    std::fclose(f);
}

// The baseline load: one fresh buffer of the file's size, one read.
std::unique_ptr<uint8_t[]> PlainRead(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    Check(f != nullptr, "opening for the plain read");
    fseeko(f, 0, SEEK_END);
    const off_t size = ftello(f);
    fseeko(f, 0, SEEK_SET);
    // The buffer is left uninitialised: zeroing it first would add a second pass over the memory
    // to the baseline and make the control's ratio look better.
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(size_t(size));
    Check(std::fread(bytes.get(), 1, size_t(size), f) == size_t(size), "the plain read");
    std::fclose(f);
    return bytes;
}

void PlainReplace(const std::string& path, const uint8_t* data, size_t size) {
    // Check is overloaded, so the parameter's type has to select which of the two is passed.
    veldan::bench::PlainReplace(path, data, size, Check);
}

// A control with its window, as a host would have it.
struct TEditor {
    // Declared before Ctl because members are destroyed in reverse order: the platform is there
    // when the control is built and outlives it.
    THeadlessPlatform Plat;
    std::unique_ptr<TVeldan> Ctl;
    TEditor() {
        Ctl = std::make_unique<TVeldan>(Plat);
        Plat.LastWindow()->SetSize(600, 400);
        Ctl->CreateHandle();
    }
};

// The buffer is allocated and freed inside the loop, so both costs are part of the baseline.
void BM_PlainRead(benchmark::State& state) {
    for (auto _ : state) {
        auto bytes = PlainRead(gSource);
        benchmark::DoNotOptimize(bytes.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

// The editor is built outside the timed loop. From the second iteration on, a load starts from a
// control that already has the document open.
void BM_OpenFile(benchmark::State& state) {
    TEditor e;
    for (auto _ : state) Check(e.Ctl->OpenFile(gSource), "OpenFile");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_PlainReplace(benchmark::State& state) {
    auto bytes = PlainRead(gSource);
    for (auto _ : state) PlainReplace(gPlainTarget, bytes.get(), kSize);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

// The load happens before the loop, so the save alone is timed. It writes to a file of its own,
// which leaves the source unchanged for the other benchmarks.
void BM_SaveFile(benchmark::State& state) {
    TEditor e;
    Check(e.Ctl->OpenFile(gSource), "OpenFile before saving");
    for (auto _ : state) Check(e.Ctl->SaveFile(gSaveTarget), "SaveFile");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

// Real time is used because CPU time would leave out the waiting for the disk. The iteration
// counts are fixed, so the library does not choose its own for such long runs.
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_PlainReplace)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(4)->UseRealTime();
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(4)->UseRealTime();

// Keeps the fastest repetition of every benchmark: the least disturbed by the shared machine.
class TBestOf : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Aggregates such as the standard deviation arrive here too; taken as times, they
            // could pass for the fastest run.
            if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            const double ms = r.GetAdjustedRealTime();  // in the benchmark's unit
            // The bare function name is the key, without suffixes for iterations or repetitions,
            // so main can look up "BM_OpenFile". Times of 420, 400 and 410 ms leave 400.
            auto [it, fresh] = Best.emplace(r.run_name.function_name, ms);
            if (!fresh) it->second = std::min(it->second, ms);
        }
    }
    std::map<std::string, double> Best;
};

// The field is passed with its colon; n + 1 also skips the tab after it, and atol stops before the
// unit. A line "VmRSS:", tab, "2048 kB" gives 2048. A missing field gives -1.
long StatusKiB(const char* field) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(f, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// Peak memory growth of one load, in MiB, measured in a child process of its own.
template <typename TLoad>
double PeakGrowthMiB(TLoad load) {
    int fds[2];
    Check(pipe(fds) == 0, "pipe");
    pid_t pid = fork();
    Check(pid >= 0, "fork");
    if (pid == 0) {
        close(fds[0]);
        TEditor e;
        // This comes after the editor is built, so that its set-up does not count as growth of the
        // load.
        if (std::FILE* c = std::fopen("/proc/self/clear_refs", "w")) {  // restart the peak here
            std::fputs("5", c);
            std::fclose(c);
        }
        const long before = StatusKiB("VmRSS:");
        load(e);
        // The high-water mark still holds the peak when the load has already freed its buffer, as
        // the plain read has by now.
        const long peak = StatusKiB("VmHWM:");
        const double growth = double(peak - before) / 1024.0;
        Check(write(fds[1], &growth, sizeof growth) == sizeof growth, "reporting");
        // _exit skips the exit handlers and the flushing of stdio buffers copied by fork, which
        // could print the parent's pending output twice.
        _exit(0);
    }
    // The parent must drop its own write end, or the read below would never see the end of the
    // pipe if the child died without reporting.
    close(fds[1]);
    double growth = -1;
    if (read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return growth;
}

}  // namespace

int main(int argc, char** argv) {
    // Repetitions of the subject and its baseline alternate, so a drift of the machine hits both.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Placed ahead of the caller's arguments, so the same flag given on the command line is parsed
    // later and wins. The string must outlive Initialize, since args holds a pointer into it.
    args.insert(args.begin() + 1, interleave.data());
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());

    MakeSource();
    const double mib = double(kSize) / double(1 << 20);
    // The source must exist by now, and the forks come before the benchmarks, while this process
    // is still small.
    const double openPeak = PeakGrowthMiB([](TEditor& e) { Check(e.Ctl->OpenFile(gSource), "OpenFile"); });
    const double plainPeak = PeakGrowthMiB([](TEditor&) {
        auto bytes = PlainRead(gSource);
        benchmark::DoNotOptimize(bytes.get());
    });

    TBestOf reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // With an error code, a failed clean-up does not throw and the results are still printed.
    std::error_code ec;
    fs::remove_all(gDir, ec);

    // A benchmark left out by a filter has no entry in Best, so its ratio prints as nan. Otherwise
    // 390 ms against 300 ms gives 1.30.
    auto ratio = [&](const char* subject, const char* base) {
        auto s = reporter.Best.find(subject), b = reporter.Best.find(base);
        return s == reporter.Best.end() || b == reporter.Best.end() || b->second <= 0
                   ? std::numeric_limits<double>::quiet_NaN()
                   : s->second / b->second;
    };
    std::printf("\nfiles, %.0f MiB (best of the repetitions):\n", mib);
    std::printf("  OpenFile / one read into a fresh buffer:      %.2fx (target <= 1.3x)\n",
                ratio("BM_OpenFile", "BM_PlainRead"));
    std::printf("  SaveFile / temporary write, flush and rename: %.2fx (target <= 1.2x)\n",
                ratio("BM_SaveFile", "BM_PlainReplace"));
    std::printf("  peak memory growth of OpenFile: %.1f MiB = file + %.1f MiB (target <= file + 16 MiB);"
                " one read: %.1f MiB\n",
                openPeak, openPeak - mib, plainPeak);
    return 0;
}
