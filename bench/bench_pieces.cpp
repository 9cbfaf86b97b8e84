// Piece sequence speed: search over one memory piece and over an open file, and the cost of an
// insert and of typing as the sequence grows from a MiB to many GiB.
//
// Each figure is a ratio against a baseline measured in the same run, with its target:
//   (a) search of one memory piece vs the scanner on the same block: >= 0.9x
//   (b) search of pieces over a file (warm in the system's cache) vs one plain pass of
//       read-into-a-buffer and memchr: >= 0.9x, in a few pieces and in pieces of 256 KiB
//   (c) insert of one byte at offset 0, 10 GiB vs 1 MiB: <= 1.5x, and <= 100 us each
//   (d) 10,000 bytes typed forward from offset 0, per byte, 1 GiB vs 1 MiB: <= 2x
//   (e) 1,000 bytes typed as hex digits through the editor, in insert and in overwrite mode:
//       the pieces they add, <= 4
//   (f) search of 64 MiB in 10,000 pieces vs the same bytes in one piece, forward and
//       backward: <= 1.5x
//   (g) search of 1 MiB after 1,000 bytes typed into it through the editor vs the same bytes in
//       one piece: <= 1.5x
//   (h) 1 KiB read at 1,000 random offsets of the file, through a freshly opened shared file
//       (its cache empty) vs 1,000 plain 1 KiB preads at the same offsets: <= 2x
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "document/PieceTree.h"
#include "document/Search.h"
#include "document/Sources.h"
#include "document/search_simd.h"
#include "control/Veldan.h"
#include "platform/headless/Headless.h"

using namespace veldan;

namespace {

template <class F>
double BestSeconds(int runs, F&& f) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

// Best times of f and of g, run by turns so that both see the same state of the machine.
template <class F, class G>
std::pair<double, double> BestOfBoth(int runs, F&& f, G&& g) {
    double a = 1e30, b = 1e30;
    for (int r = 0; r < runs; ++r) {
        a = std::min(a, BestSeconds(1, f));
        b = std::min(b, BestSeconds(1, g));
    }
    return {a, b};
}

const char* Verdict(bool ok) { return ok ? "ok" : "OVER"; }

// An open file read with pread: what the platform's source file does, without the platform.
class TPreadFile : public ISourceFile {
public:
    explicit TPreadFile(int fd) : FFd(fd) {}
    ~TPreadFile() override { ::close(FFd); }
    bool Size(int64_t& size) override {
        struct stat st;
        if (::fstat(FFd, &st) != 0) return false;
        size = int64_t(st.st_size);
        return true;
    }
    size_t ReadAt(int64_t offset, uint8_t* dest, size_t count) override {
        size_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(FFd, dest + done, count - done, off_t(offset + int64_t(done)));
            if (n <= 0) break;
            done += size_t(n);
        }
        return done;
    }
    bool WriteAt(int64_t offset, const uint8_t* src, size_t count) override {
        return ::pwrite(FFd, src, count, off_t(offset)) == ssize_t(count);
    }
    bool Flush() override { return ::fsync(FFd) == 0; }
    bool AtItsName() override { return true; }  // the benchmark keeps its file where it is

private:
    int FFd;
};

// Bytes that never hold the pattern's bytes except where it is planted at the end.
std::unique_ptr<uint8_t[]> Block(size_t size, const uint8_t* pat, size_t m) {
    auto block = std::make_unique_for_overwrite<uint8_t[]>(size);
    std::mt19937_64 rng(42);
    for (size_t i = 0; i + 8 <= size; i += 8) {
        uint64_t x = rng() & 0x7F7F7F7F7F7F7F7Full;  // the pattern's bytes all have the top bit set
        std::memcpy(block.get() + i, &x, 8);
    }
    std::memcpy(block.get() + size - m, pat, m);
    return block;
}

void RandomReads(int fd, int64_t n);

size_t AvailableBytes() { return size_t(sysconf(_SC_AVPHYS_PAGES)) * size_t(sysconf(_SC_PAGESIZE)); }

void SearchFigures() {
    size_t size = size_t(1) << 30;
    if (AvailableBytes() < size_t(4) << 30) {
        size = size_t(256) << 20;
        std::printf("  (less than 4 GiB of memory free: searching %zu MiB instead of 1 GiB)\n", size >> 20);
    }
    const uint8_t pat[] = {0xC1, 0xF3, 0x9A, 0xE7, 0xB2, 0xD5, 0x88, 0xAF};
    const int64_t m = 8, n = int64_t(size), expect = n - m;
    auto bytes = Block(size, pat, size_t(m));
    const uint8_t* raw = bytes.get();

    // (a) one memory piece against the scanner on the block itself.
    const TPieces memory = TPieces::Of(TMemorySource::Piece(std::move(bytes), n));
    int64_t got = -1, gotScan = -1;
    const auto [tScan, tPieces] = BestOfBoth(
        7, [&] { gotScan = scan::FindFirst(raw, n, pat, m, false, 0); },
        [&] { got = FindFirst(memory, n, pat, m, false, 0); });
    if (got != expect || gotScan != expect) std::printf("  WRONG: found %lld and %lld\n", (long long)got, (long long)gotScan);
    // Backward, for a pattern only at the very start: the whole block is read.
    const uint8_t first[] = {0xAF, 0x88, 0xD5, 0xB2, 0xE7, 0x9A, 0xF3, 0xC1};
    std::memcpy(const_cast<uint8_t*>(raw), first, size_t(m));
    const auto [tScanBack, tBack] = BestOfBoth(
        7, [&] { gotScan = scan::FindLast(raw, n, first, m, false, n); },
        [&] { got = FindLast(memory, n, first, m, false, n); });
    if (got != 0 || gotScan != 0) std::printf("  WRONG: backward found %lld and %lld\n", (long long)got, (long long)gotScan);
    std::memset(const_cast<uint8_t*>(raw), 0, size_t(m));
    std::printf("(a) search %zu MiB, one memory piece: %.2f GB/s, scanner on the block %.2f GB/s: %.2fx  "
                "(target >= 0.9x) %s\n", size >> 20, double(n) / tPieces / 1e9, double(n) / tScan / 1e9,
                tScan / tPieces, Verdict(tScan / tPieces >= 0.9));
    std::printf("    backward: %.2f GB/s, scanner on the block %.2f GB/s: %.2fx (for information)\n",
                double(n) / tBack / 1e9, double(n) / tScanBack / 1e9, tScanBack / tBack);

    // (b) the same bytes in a file on disk, as the pieces of one open file.
    char name[] = "/tmp/bench_pieces_XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) {
        std::printf("(b) no temporary file: skipped\n");
        return;
    }
    ::unlink(name);
    bool written = true;
    for (int64_t at = 0; at < n && written; at += int64_t(1) << 20)
        written = ::pwrite(fd, raw + at, size_t(1) << 20, off_t(at)) == ssize_t(1) << 20;
    if (!written) {
        std::printf("(b) could not write the temporary file: skipped\n");
        ::close(fd);
        return;
    }
    auto file = TSharedFile::Make(std::make_unique<TPreadFile>(fd), n);
    // Cut into pieces as an edited document would be: a few bytes overwritten with themselves.
    auto typed = TAppendBuffer::Make();
    TPieces onFile = TPieces::Of(file->Piece()), head, tail;
    for (int64_t cut : {n / 3, n / 2, n - n / 5}) {
        onFile.Split(cut, head, tail);
        const TPieces same = TPieces::Of(typed->Append(raw + cut, 1));
        onFile = TPieces::Concat(TPieces::Concat(head, same), tail.Slice(1, n));
    }
    const void* volatile sink = nullptr;
    auto plainPass = [&] {
        // A buffer of its own for each pass, as the search has: reads into the buffer that wrote
        // the file ran several times slower here, which would flatter the search.
        std::vector<uint8_t> buffer(size_t(1) << 20);
        for (int64_t at = 0; at < n; at += int64_t(buffer.size())) {
            const size_t k = size_t(std::min<int64_t>(int64_t(buffer.size()), n - at));
            if (::pread(fd, buffer.data(), k, off_t(at)) != ssize_t(k)) std::abort();
            sink = std::memchr(buffer.data(), 0xFF, k);
        }
    };
    ::fdatasync(fd);  // no write-back running under the figures
    plainPass();      // warms the system's cache
    bool failed = false;
    const auto [tPlain, tFile] = BestOfBoth(
        7, plainPass, [&] { got = FindFirst(onFile, n, pat, m, false, 0, &failed); });
    if (got != expect || failed) std::printf("  WRONG: file pieces found %lld\n", (long long)got);
    std::printf("(b) search %zu MiB over a file (%zu pieces, warm): %.2f GB/s, read + memchr %.2f GB/s: %.2fx  "
                "(target >= 0.9x) %s\n", size >> 20, onFile.PieceCount(), double(n) / tFile / 1e9,
                double(n) / tPlain / 1e9, tPlain / tFile, Verdict(tPlain / tFile >= 0.9));
    (void)sink;
    // The same search over the file cut into pieces shorter than a stream step, as a document
    // with an edit every 256 KiB is: their reads go through the cache and its read-ahead.
    TPieces cut;
    const int64_t kCut = int64_t(256) << 10;
    for (int64_t at = 0; at < n; at += kCut) {
        // Slices of one source join up again: the last byte of each comes from the append buffer.
        const int64_t k = std::min(n - at, kCut);
        cut = TPieces::Concat(cut, onFile.Slice(at, k - 1));
        cut = TPieces::Concat(cut, TPieces::Of(typed->Append(raw + at + k - 1, 1)));
    }
    const auto [tPlainCut, tCut] = BestOfBoth(
        7, plainPass, [&] { got = FindFirst(cut, n, pat, m, false, 0, &failed); });
    if (got != expect || failed) std::printf("  WRONG: 256 KiB pieces found %lld\n", (long long)got);
    std::printf("    the same in %zu pieces of 256 KiB: %.2f GB/s, read + memchr %.2f GB/s: %.2fx  "
                "(target >= 0.9x) %s\n", cut.PieceCount(), double(n) / tCut / 1e9, double(n) / tPlainCut / 1e9,
                tPlainCut / tCut, Verdict(tPlainCut / tCut >= 0.9));
    RandomReads(fd, n);
}

// (h) what a screen shows, read at random offsets: a fresh shared file each time, so that every
// read is a miss as it is when a user jumps about a large file.
void RandomReads(int fd, int64_t n) {
    const int kReads = 1000;
    const size_t kScreen = 1024;
    std::mt19937_64 rng(7);
    std::vector<int64_t> at(kReads);
    for (int64_t& a : at) a = int64_t(rng() % uint64_t(n - int64_t(kScreen)));
    std::vector<uint8_t> plain(kScreen), viaFile(kScreen);
    uint64_t sumPlain = 0, sumFile = 0;
    auto plainReads = [&] {
        sumPlain = 0;
        for (int64_t a : at) {
            if (::pread(fd, plain.data(), kScreen, off_t(a)) != ssize_t(kScreen)) std::abort();
            sumPlain += plain[a % kScreen];
        }
    };
    auto fileReads = [&] {
        // The descriptor is shared with the benchmark, not owned: dup it for the source to close.
        auto file = TSharedFile::Make(std::make_unique<TPreadFile>(::dup(fd)), n);
        const TPieces doc = TPieces::Of(file->Piece());
        sumFile = 0;
        for (int64_t a : at) {
            uint8_t* into = viaFile.data();
            const bool read = doc.Visit(a, int64_t(kScreen), [&into](const uint8_t* d, size_t k) {
                std::memcpy(into, d, k);
                into += k;
                return true;
            });
            if (!read) std::abort();
            sumFile += viaFile[a % kScreen];
        }
    };
    const auto [tPlain, tFile] = BestOfBoth(15, plainReads, fileReads);
    if (sumPlain != sumFile) std::printf("  WRONG: the reads through the file differ from the plain ones\n");
    std::printf("(h) %d random 1 KiB reads of %lld MiB, fresh cache: %.2f ms, plain preads %.2f ms: %.2fx  "
                "(target <= 2x) %s\n", kReads, (long long)(n >> 20), tFile * 1e3, tPlain * 1e3, tFile / tPlain,
                Verdict(tFile / tPlain <= 2));
}

// A sequence of `pieces` zero pieces of `each` bytes (zero pieces never join).
TPieces Zeros(int pieces, int64_t each) {
    TPieces doc;
    for (int i = 0; i < pieces; ++i) doc = TPieces::Concat(doc, TPieces::Of(TZeroSource::Piece(each)));
    return doc;
}

void EditFigures() {
    // The same number of pieces in both, so the figures show what the size in bytes costs.
    const int kPieces = 1024;
    const TPieces small = Zeros(kPieces, 1024), large = Zeros(kPieces, int64_t(10) << 20);
    auto buffer = TAppendBuffer::Make();

    // (c) one byte inserted at offset 0, each time into the same document.
    auto insertAt0 = [&](const TPieces& doc) {
        const int reps = 20000;
        const uint8_t b = 'x';
        const TPiece typed = buffer->Append(&b, 1);
        TPieces left, right, result;
        const double t = BestSeconds(5, [&] {
            for (int i = 0; i < reps; ++i) {
                doc.Split(0, left, right);
                result = TPieces::Concat(TPieces::Concat(left, TPieces::Of(typed)), right);
            }
        });
        if (result.Size() != doc.Size() + 1) std::abort();
        return t / reps;
    };
    const double tSmall = insertAt0(small), tLarge = insertAt0(large);
    std::printf("(c) insert 1 byte at 0 (%d pieces each): 1 MiB %.2f us, 10 GiB %.2f us: %.2fx  "
                "(target <= 1.5x, <= 100 us) %s\n", kPieces, tSmall * 1e6, tLarge * 1e6, tLarge / tSmall,
                Verdict(tLarge / tSmall <= 1.5 && tLarge <= 100e-6));

    // (d) 10,000 bytes typed forward from offset 0: each lands after the one before.
    const TPieces gib = Zeros(kPieces, int64_t(1) << 20);
    auto typeForward = [&](const TPieces& start) {
        const int count = 10000;
        TPieces doc;
        const double t = BestSeconds(5, [&] {
            doc = start;
            TPieces left, right;
            for (int i = 0; i < count; ++i) {
                const uint8_t b = uint8_t('a' + i % 26);
                doc.Split(i, left, right);
                doc = TPieces::Concat(TPieces::Concat(left, TPieces::Of(buffer->Append(&b, 1))), right);
            }
        });
        if (doc.PieceCount() != start.PieceCount() + 1) std::printf("  typed bytes did not join: %zu pieces\n", doc.PieceCount());
        return t / count;
    };
    const double perSmall = typeForward(small), perLarge = typeForward(gib);
    std::printf("(d) typing forward at 0, per byte (%d pieces each): 1 MiB %.2f us, 1 GiB %.2f us: %.2fx  "
                "(target <= 2x) %s\n", kPieces, perSmall * 1e6, perLarge * 1e6, perLarge / perSmall,
                Verdict(perLarge / perSmall <= 2));
}

// Random bytes without the top bit, so that a pattern with it set occurs only where planted.
std::vector<uint8_t> LowBytes(size_t size, unsigned seed) {
    std::vector<uint8_t> v(size);
    std::mt19937 rng(seed);
    for (auto& b : v) b = uint8_t(rng() & 0x7F);
    return v;
}

// The same bytes in many pieces: runs of random lengths (1 to twice the mean) appended to one
// buffer with a byte between them, so that no two join.
TPieces Scattered(const std::vector<uint8_t>& bytes, int pieces) {
    auto buffer = TAppendBuffer::Make();
    std::mt19937 rng(3);
    const int64_t n = int64_t(bytes.size()), mean = n / pieces;
    TPieces doc;
    const uint8_t gap = 0;
    for (int64_t at = 0; at < n;) {
        const int64_t k = std::min<int64_t>(n - at, 1 + int64_t(rng() % uint64_t(2 * mean)));
        doc = TPieces::Concat(doc, TPieces::Of(buffer->Append(bytes.data() + at, size_t(k))));
        buffer->Append(&gap, 1);
        at += k;
    }
    return doc;
}

// Forward (pattern at the end) and backward (pattern at the start) over doc against one piece
// of the same bytes; false when a search found the wrong start.
bool SearchAgainstOnePiece(const char* label, const TPieces& doc, std::vector<uint8_t> bytes, double target) {
    const uint8_t pat[] = {0xC1, 0xF3, 0x9A, 0xE7, 0xB2, 0xD5, 0x88, 0xAF};
    const uint8_t back[] = {0xAF, 0x88, 0xD5, 0xB2, 0xE7, 0x9A, 0xF3, 0xC1};
    const int64_t m = 8, n = int64_t(bytes.size());
    auto block = std::make_unique_for_overwrite<uint8_t[]>(bytes.size());
    std::memcpy(block.get(), bytes.data(), bytes.size());
    const TPieces one = TPieces::Of(TMemorySource::Piece(std::move(block), n));
    int64_t a = -1, b = -1, c = -1, d = -1;
    const auto [tOne, tMany] = BestOfBoth(
        9, [&] { a = FindFirst(one, n, pat, m, false, 0); }, [&] { b = FindFirst(doc, n, pat, m, false, 0); });
    const auto [tOneBack, tManyBack] = BestOfBoth(
        9, [&] { c = FindLast(one, n, back, m, false, n); }, [&] { d = FindLast(doc, n, back, m, false, n); });
    if (a != n - m || b != a || c != 0 || d != 0) {
        std::printf("  WRONG: %s found %lld, %lld, %lld, %lld\n", label, (long long)a, (long long)b, (long long)c,
                    (long long)d);
        return false;
    }
    std::printf("%s, %zu pieces: forward %.2f GB/s, one piece %.2f GB/s: %.2fx  (target <= %.1fx) %s\n", label,
                doc.PieceCount(), double(n) / tMany / 1e9, double(n) / tOne / 1e9, tMany / tOne, target,
                Verdict(tMany / tOne <= target));
    std::printf("    backward %.2f GB/s, one piece %.2f GB/s: %.2fx  (target <= %.1fx) %s\n", double(n) / tManyBack / 1e9,
                double(n) / tOneBack / 1e9, tManyBack / tOneBack, target, Verdict(tManyBack / tOneBack <= target));
    return true;
}

// Puts the pattern of SearchAgainstOnePiece at both ends of bytes.
void PlantEnds(std::vector<uint8_t>& bytes) {
    const uint8_t pat[] = {0xC1, 0xF3, 0x9A, 0xE7, 0xB2, 0xD5, 0x88, 0xAF};
    const uint8_t back[] = {0xAF, 0x88, 0xD5, 0xB2, 0xE7, 0x9A, 0xF3, 0xC1};
    std::memcpy(bytes.data() + bytes.size() - 8, pat, 8);
    std::memcpy(bytes.data(), back, 8);
}

void TypingFigures() {
    // (e) the pieces that typing adds, and (g) a search after it.
    constexpr int kTyped = 1000;
    std::vector<uint8_t> start = LowBytes(size_t(1) << 20, 11);
    PlantEnds(start);
    std::string digits;
    std::mt19937 rng(17);
    for (int i = 0; i < kTyped; ++i) {
        // Low bytes only, so that the pattern occurs nowhere but at the ends.
        const unsigned v = rng() & 0x7F;
        digits += "0123456789ABCDEF"[v >> 4];
        digits += "0123456789ABCDEF"[v & 15];
    }
    for (bool insert : {true, false}) {
        headless::THeadlessPlatform plat;
        TVeldan v(plat);
        plat.LastWindow()->SetSize(600, 400);
        v.CreateHandle();
        if (!v.Document().Replace(0, 0, start.data(), int64_t(start.size()))) std::abort();
        v.DocumentReplaced();
        v.SetHexMode(hmHex);
        TVeldan::InsertMode = insert;
        v.GotoAdr(int32_t(start.size() / 2));
        const size_t before = v.Document().Pieces().PieceCount();
        headless::TUser(*plat.LastWindow()).Type(digits);
        const TPieces& doc = v.Document().Pieces();
        const size_t added = doc.PieceCount() - before;
        std::printf("(e) %d bytes typed as hex digits, %s mode: %zu pieces added  (target <= 4) %s\n", kTyped,
                    insert ? "insert" : "overwrite", added, Verdict(added <= 4));
        if (insert) {
            std::vector<uint8_t> bytes(size_t(doc.Size()));
            if (!v.Document().Read(0, bytes.data(), bytes.size())) std::abort();
            SearchAgainstOnePiece("(g) search 1 MiB typed into", doc, std::move(bytes), 1.5);
        }
    }
    TVeldan::InsertMode = false;

    // (f) many pieces, whatever made them.
    std::vector<uint8_t> bytes = LowBytes(size_t(64) << 20, 12);
    PlantEnds(bytes);
    SearchAgainstOnePiece("(f) search 64 MiB", Scattered(bytes, 10000), bytes, 1.5);
}

}  // namespace

int main() {
    std::printf("bench_pieces\n");
    SearchFigures();
    EditFigures();
    TypingFigures();
    return 0;
}
