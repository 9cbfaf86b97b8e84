// The document over large files: open, edits at the start, undo and saves, against baselines timed in the same run.
//
// Each figure is the best of several repetitions and prints its target and "ok" or "OVER".
// The large files are sparse (they take no disk space), except the 1 GiB file of the save with
// an insert, which is written for real; VELDAN_BENCH_SAVE_MIB sets another size for it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/PlainSave.h"
#include "document/Document.h"
#include "platform/headless/Headless.h"

namespace fs = std::filesystem;
using namespace veldan;

namespace {

// Times TDocument on files from 1 MiB to 100 GiB and prints each result beside its target. main
// sets up a scratch directory, then each scenario creates its files there, opens a document over
// them, times closures with Best or Seconds and passes the results to Figure. A failed step ends
// the process through Check, so a figure appears only when its operations succeeded. Sparse and
// Written build their paths from gDir, so it must be set before either runs.
constexpr int64_t kMiB = int64_t(1) << 20, kGiB = int64_t(1) << 30;

// Does not return on failure, so callers may use what they checked straight away, such as a file
// handle.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "bench_document: %s failed\n", what);
        std::exit(1);
    }
}
void Check(veldan::TOutcome r, const char* what) {
    if (!r) {
        std::fprintf(stderr, "bench_document: %s failed (%s)\n", what, veldan::ReasonName(r.Reason()));
        std::exit(1);
    }
}

// Ignores the notifications, so the timed operations carry no observer work of their own.
struct TQuiet : IDocumentObserver {
    void DocumentResized() override {}
    void HistoryChanged(bool, bool) override {}
    void HistoryApplied(int64_t) override {}
};

fs::path gDir;

std::string Sparse(const std::string& name, int64_t size) {
    const std::string p = (gDir / name).string();
    std::FILE* f = std::fopen(p.c_str(), "wb");
    Check(f != nullptr, "creating a sparse file");
    std::fclose(f);
    // Growing the empty file sets its length without writing data; the new range reads as zeros.
    std::error_code ec;
    fs::resize_file(p, uint64_t(size), ec);
    Check(!ec, "making a sparse file");
    return p;
}

std::vector<uint8_t> PatternBytes(int64_t size) {
    std::vector<uint8_t> b(static_cast<size_t>(size));
    // The first term repeats every 256 bytes; the second adds one per 4096-byte block, so
    // neighbouring blocks differ. Byte 0 is 0, byte 4096 is 1.
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 131 + (i >> 12));
    return b;
}

std::string Written(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string p = (gDir / name).string();
    std::FILE* f = std::fopen(p.c_str(), "wb");
    Check(f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fclose(f) == 0,
          "writing a file");
    return p;
}

double Seconds(const std::function<void()>& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The best of n runs of fn, in seconds; prepare runs untimed before each.
double Best(int n, const std::function<void()>& fn, const std::function<void()>& prepare = {}) {
    // Larger than any real run, so the first one replaces it. The minimum is kept because other
    // activity on the machine can only lengthen a run.
    double best = 1e30;
    for (int i = 0; i < n; ++i) {
        if (prepare) prepare();
        best = std::min(best, Seconds(fn));
    }
    return best;
}

// Returns the number after field, which must include the colon, as in "VmRSS:". One separator
// character is skipped and atol stops at the unit. The result is -1 if no line starts with field.
long StatusKiB(const char* field) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(f, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// Lower is better, and a value equal to the target passes. Only target is compared; targetText is
// just printed, so change the two together.
void Figure(const char* what, double value, const char* unit, double target, const char* targetText) {
    std::printf("  %-62s %10.3f %-3s (target %s) %s\n", what, value, unit, targetText,
                value <= target ? "ok" : "OVER");
}

void PlainReplace(const std::string& path, const uint8_t* data, size_t size) {
    veldan::bench::PlainReplace(path, data, size, Check);
}

void OpenHuge(headless::THeadlessFiles& files) {
    const int64_t size = 100 * kGiB;
    const std::string path = Sparse("huge.bin", size);
    TQuiet quiet;
    // The platform's own open of the same file: what the document adds is measured beyond it.
    const double platform = Best(20, [&] {
        auto src = files.OpenSource(path);
        int64_t n = 0;
        Check(src && src->Size(n) && n == size, "the platform's open");
        auto reader = files.OpenRead(path);
        Check(reader && reader->Size(n), "the platform's size query");
    });
    // The document is built and destroyed inside the timed closure, so its construction and
    // closing count towards the figure.
    const double open = Best(20, [&] {
        TDocument doc(quiet, 25);
        doc.SetLimit(INT64_MAX);
        Check(doc.Open(files, path), "Open of 100 GiB");
    });
    TDocument doc(quiet, 25);
    doc.SetLimit(INT64_MAX);
    // Taken after the document is constructed but before it opens the file, so the growth covers
    // the open and both page reads. The document stays alive until the second reading.
    const long before = StatusKiB("VmRSS:");
    Check(doc.Open(files, path), "Open of 100 GiB");
    uint8_t first[4096], last[4096];
    Check(doc.Read(0, first, sizeof first) && doc.Read(size - int64_t(sizeof last), last, sizeof last),
          "reading the first and the last page");
    const double growth = double(StatusKiB("VmRSS:") - before) / 1024.0;
    std::printf("open, 100 GiB sparse file (best of 20):\n");
    Figure("Open beyond the platform's own open and size query", (open - platform) * 1e3, "ms", 1.0, "<= 1 ms");
    std::printf("    (Open %.3f ms, platform %.3f ms)\n", open * 1e3, platform * 1e3);
    Figure("resident memory growth, opened and first and last page read", growth, "MiB", 64, "<= 64 MiB");
}

// Insert one byte at 0, delete it, undo the delete: each timed, on a document of size bytes.
struct TEditTimes {
    double Insert = 1e30, Delete = 1e30, Undo = 1e30;
};

TEditTimes EditsAtZero(headless::THeadlessFiles& files, const std::string& path, int64_t size) {
    TQuiet quiet;
    TDocument doc(quiet, 25);
    doc.SetLimit(INT64_MAX);
    Check(doc.Open(files, path) && doc.Size() == size, "Open for the edits");
    TEditTimes t;
    const uint8_t x = 'x';
    // With S bytes at the start, a round goes to S+1, S, S+1 and back to S, so every insert meets
    // a document of the same size.
    for (int i = 0; i < 200; ++i) {
        t.Insert = std::min(t.Insert, Seconds([&] { Check(doc.Replace(0, 0, &x, 1), "the insert"); }));
        t.Delete = std::min(t.Delete, Seconds([&] { Check(doc.Replace(0, 1, nullptr, 0), "the delete"); }));
        t.Undo = std::min(t.Undo, Seconds([&] { Check(doc.Undo(), "the undo"); }));
        Check(doc.Replace(0, 1, nullptr, 0), "the delete after the undo");
    }
    return t;
}

void Edits(headless::THeadlessFiles& files) {
    const std::string big = Sparse("ten.bin", 10 * kGiB);
    const std::string small = Written("one.bin", PatternBytes(kMiB));
    // The same edits run on sizes 10240 times apart, so the ratio printed below shows whether
    // their cost grows with the file.
    const TEditTimes b = EditsAtZero(files, big, 10 * kGiB), s = EditsAtZero(files, small, kMiB);
    std::printf("edits at offset 0, 10 GiB sparse file kept open against 1 MiB read whole (best of 200):\n");
    const struct {
        const char* what;
        double big, small;
    } rows[] = {{"insert one byte", b.Insert, s.Insert},
                {"delete it", b.Delete, s.Delete},
                {"undo the delete", b.Undo, s.Undo}};
    for (const auto& r : rows) {
        char what[96];
        std::snprintf(what, sizeof what, "%s, 10 GiB", r.what);
        Figure(what, r.big * 1e6, "us", 100, "<= 100 us");
        std::snprintf(what, sizeof what, "%s, 10 GiB / 1 MiB (1 MiB: %.2f us)", r.what, r.small * 1e6);
        Figure(what, r.big / r.small, "x", 1.5, "<= 1.5x");
    }
}

void SaveWithInsert(headless::THeadlessFiles& files) {
    int64_t size = kGiB;
    // The value is in MiB with a floor of 65: "512" gives 512 MiB, while text that is not a number
    // reads as 0 and gives 65 MiB.
    if (const char* mib = std::getenv("VELDAN_BENCH_SAVE_MIB")) size = std::max<long>(std::atol(mib), 65) * kMiB;
    std::error_code ec;
    const fs::space_info space = fs::space(gDir, ec);
    // Wants four times the size free, since the source, the plain copy and a temporary file exist
    // together. With 2 GiB free, 1 GiB drops to 512 MiB. If the query fails, the size stays as it
    // was.
    if (!ec && int64_t(space.available) < 4 * size) {
        size = std::max<int64_t>(int64_t(space.available) / 4, 65 * kMiB);
        std::printf("(the disk holds little: the save with an insert runs on %lld MiB)\n",
                    static_cast<long long>(size / kMiB));
    }
    const std::vector<uint8_t> bytes = PatternBytes(size);
    const std::string path = Written("save.bin", bytes);
    const std::string plain = (gDir / "plain.bin").string();
    const double base = Best(4, [&] { PlainReplace(plain, bytes.data(), bytes.size()); });
    TQuiet quiet;
    TDocument doc(quiet, 25);
    doc.SetLimit(INT64_MAX);
    Check(doc.Open(files, path), "Open for the save");
    const uint8_t x = 'x';
    const double save = Best(
        4, [&] { Check(doc.Save(files, path, true), "the save with an insert"); },
        [&] {
            // The document stays as long as the file: each save writes size + 1 bytes.
            if (doc.Size() > size) Check(doc.Replace(size, 1, nullptr, 0), "trimming");
            // Runs untimed before each save. The first round grows the document to size + 1; later
            // rounds first drop the last byte, then insert again.
            Check(doc.Replace(0, 0, &x, 1), "the insert");
        });
    std::printf("save after an insert at 0, %lld MiB (best of 4):\n", static_cast<long long>(size / kMiB));
    Figure("Save / temporary write, flush and rename of the same bytes", save / base, "x", 1.2, "<= 1.2x");
    std::printf("    (Save %.1f ms, plain %.1f ms)\n", save * 1e3, base * 1e3);
    fs::remove(path, ec);
    fs::remove(plain, ec);
}

void SaveInPlace(headless::THeadlessFiles& files) {
    const std::string path = Sparse("inplace.bin", 10 * kGiB);
    TQuiet quiet;
    TDocument doc(quiet, 25);
    doc.SetLimit(INT64_MAX);
    Check(doc.Open(files, path), "Open for the in-place save");
    int round = 0;
    const double save = Best(
        10, [&] { Check(doc.Save(files, path, true), "the in-place save"); },
        [&] {
            // The last byte is the round number, so each save has content that differs from the
            // previous round's.
            const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, uint8_t(++round)};
            // Replacing ten bytes with ten keeps the length, so nothing after them moves.
            Check(doc.Replace(5 * kGiB, 10, ten, 10), "the overwrite");
        });
    std::printf("save in place after overwriting 10 bytes, 10 GiB sparse file (best of 10):\n");
    Figure("Save", save * 1e3, "ms", 10, "<= 10 ms");
}

}  // namespace

int main() {
    // The process id keeps the directories of simultaneous runs apart.
    gDir = fs::temp_directory_path() / ("veldan-bench-document-" + std::to_string(getpid()));
    fs::create_directories(gDir);
    headless::THeadlessFiles files;
    OpenHuge(files);
    Edits(files);
    SaveInPlace(files);
    SaveWithInsert(files);
    std::error_code ec;
    fs::remove_all(gDir, ec);
    // A figure marked OVER does not change the exit status; only a failed Check does.
    return 0;
}
