// What reporting costs a long operation: a 1 GiB search through the control with and without an
// OnProgress handler attached, and how long a cancel can wait, as the largest gap between two
// steps' clock readings at the real step size, searching memory and a file.
//
// The platform is the headless one with the real clock, so reports come every 50 ms as in use.
// Figures are the best of several runs; the ratio is against the run without a handler, measured
// in the same process on the same document.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Timing.h"
#include "control/Veldan.h"
#include "platform/headless/Headless.h"

using namespace veldan;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kSearched = int64_t(1) << 30;
constexpr int64_t kFileSize = int64_t(256) << 20;
constexpr int kRuns = 9;
// Searches a timed run makes: one search of zeros takes a few tens of ms, where the machine's
// jitter alone would be a few per cent.
constexpr int kSearches = 4;

// The headless platform on the steady clock, noting the largest gap between two readings.
class TClockedPlatform : public headless::THeadlessPlatform {
public:
    int64_t Milliseconds() override {
        const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        if (FLast >= 0) Gap = std::max(Gap, now - FLast);
        FLast = now;
        // With EveryStep the clock runs a reporting interval ahead at every reading: every step reports.
        if (EveryStep) FAhead += TVeldan::kProgressInterval;
        return now / 1000 + FAhead;
    }
    bool EveryStep = false;
    void StartGaps() {
        FLast = -1;
        Gap = 0;
    }
    int64_t Gap = 0;  // microseconds

private:
    int64_t FLast = -1;
    int64_t FAhead = 0;
};

// Searches for a byte the document does not hold: every byte is read.
int64_t SearchAll(TVeldan& v, int times = 1) {
    int64_t at = -1;
    for (int i = 0; i < times; ++i) at = v.FindFrom(std::string(1, '\x01'), true, true, 0);
    return at;
}

// The largest gap between two steps' clock readings over one whole search, in ms.
double LargestGap(TVeldan& v, TClockedPlatform& plat) {
    plat.StartGaps();
    SearchAll(v);
    return double(plat.Gap) / 1000.0;
}

}  // namespace

int main() {
    TClockedPlatform plat;
    TVeldan v(plat);
    plat.LastWindow()->SetSize(600, 400);
    v.CreateHandle();
    if (!v.SetLargeDocuments(true) || !v.SetDataSize(kSearched - 1) || v.DataSize() != kSearched) {
        std::fprintf(stderr, "bench_progress: no 1 GiB document\n");
        return 1;
    }

    // Interleaved, so that a change of the machine's load hits all alike. The handler does what a
    // host's progress bar does at the least: it takes the figures.
    int reports = 0, everyReports = 0;
    double sink = 0;
    double without = 1e30, with = 1e30, every = 1e30;
    for (int r = 0; r < kRuns; ++r) {
        v.OnProgress = nullptr;
        without = std::min(without, bench::Seconds([&] { SearchAll(v, kSearches); }));
        v.OnProgress = [&](TOperation, int64_t done, int64_t total, bool&) {
            ++reports;
            sink += double(done) / double(total);
        };
        with = std::min(with, bench::Seconds([&] { SearchAll(v, kSearches); }));
        plat.EveryStep = true;
        const int before = reports;
        every = std::min(every, bench::Seconds([&] { SearchAll(v, kSearches); }));
        everyReports = reports - before;
        plat.EveryStep = false;
    }
    reports -= everyReports * kRuns;
    const double ratio = with / without, ratioEvery = every / without;
    std::printf("bench_progress (1 GiB searched %d times a run, zeros of a large document, 1 MiB steps)\n", kSearches);
    std::printf("  without a handler:      %8.2f ms (baseline), %.1f GB/s\n", without * 1e3,
                double(kSearched) * kSearches / without / 1e9);
    std::printf("  with OnProgress:        %8.2f ms  %.3fx  (goal <= 1.02x) %s, %.1f reports a run\n", with * 1e3, ratio,
                ratio <= 1.02 ? "ok" : "OVER", double(reports) / kRuns);
    std::printf("  reporting at every step: %7.2f ms  %.3fx  (goal <= 1.02x) %s, %d reports a run\n", every * 1e3,
                ratioEvery, ratioEvery <= 1.02 ? "ok" : "OVER", everyReports);

    // Cancel latency: a cancel is heard at the next step, so the longest wait is the longest step.
    // Bytes that never hold the byte searched for, in memory and in a file.
    std::vector<uint8_t> bytes(static_cast<size_t>(kFileSize));
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = uint8_t(i * 131 + (i >> 12));
        bytes[i] = b == 1 ? 2 : b;
    }
    v.OnProgress = [](TOperation, int64_t, int64_t, bool&) {};
    if (!v.NewFile("", 0) || !v.Document().Replace(0, 0, bytes.data(), kFileSize)) return 1;
    v.DocumentReplaced();
    double memGap = 0;
    for (int r = 0; r < 3; ++r) memGap = std::max(memGap, LargestGap(v, plat));
    std::printf("  largest gap between steps, %d MiB in memory: %6.2f ms (goal <= 100) %s\n", int(kFileSize >> 20), memGap,
                memGap <= 100 ? "ok" : "OVER");

    const fs::path dir = fs::temp_directory_path() / ("veldan-bench-progress-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "source.bin").string();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    double fileGap = -1;
    if (v.OpenFile(path) && v.DataSize() == kFileSize) {
        fileGap = 0;
        for (int r = 0; r < 3; ++r) fileGap = std::max(fileGap, LargestGap(v, plat));
        std::printf("  largest gap between steps, a %d MiB file: %6.2f ms (goal <= 100) %s\n", int(kFileSize >> 20), fileGap,
                    fileGap <= 100 ? "ok" : "OVER");
    } else {
        std::printf("  largest gap between steps, a file: the file did not open\n");
    }
    v.NewFile("", 0);
    fs::remove_all(dir);
    return fileGap < 0 ? 1 : 0;
}
