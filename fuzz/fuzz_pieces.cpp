// Random sequences of piece operations (split, concat, slice, reads, searches, file overwrites,
// a file cut short) with any arguments, against a plain byte vector: every read must give the
// vector's bytes or fail only where the file was cut, and every search the scanner's answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "document/PieceTree.h"
#include "document/Search.h"
#include "document/Sources.h"
#include "document/search_simd.h"

using namespace veldan;

namespace {

class TInput : public fuzz::TByteStream {
public:
    using TByteStream::TByteStream;
    // Mostly inside 0 .. limit, now and then just outside or anything at all.
    int64_t Offset(int64_t limit) {
        const uint8_t kind = Byte();
        switch (kind % 8) {
            case 0: return int64_t(Byte()) << 40 | Byte();
            case 1: return limit;
            case 2: return -1 - Byte() % 3;
            case 3: return limit + 1 + Byte() % 3;
            default: return limit <= 0 ? 0 : int64_t((uint32_t(Byte()) << 8 | Byte()) % uint32_t(limit + 1));
        }
    }
};

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The file as an in-memory fake that can be cut short.
struct TFile : ISourceFile {
    std::vector<uint8_t> Bytes;
    int64_t Cut = -1;
    int64_t Length() const { return Cut >= 0 ? std::min<int64_t>(Cut, int64_t(Bytes.size())) : int64_t(Bytes.size()); }
    bool Size(int64_t& size) override { return size = Length(), true; }
    size_t ReadAt(int64_t offset, uint8_t* dest, size_t count) override {
        if (offset < 0 || offset >= Length()) return 0;
        const size_t n = std::min(count, size_t(Length() - offset));
        std::memcpy(dest, Bytes.data() + offset, n);
        return n;
    }
    bool WriteAt(int64_t offset, const uint8_t* src, size_t count) override {
        if (offset < 0 || size_t(offset) + count > Bytes.size()) return false;
        std::memcpy(Bytes.data() + offset, src, count);
        return true;
    }
    bool Flush() override { return true; }
    bool AtItsName() override { return true; }
};

struct TModel {
    TPieces Pieces;
    std::vector<uint8_t> Bytes;
    bool OnFile = false;  // holds bytes of the file (reads may fail once it is cut)
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TInput in(data, size);
    auto file = std::make_unique<TFile>();
    TFile* raw = file.get();
    raw->Bytes.resize(64 + in.Byte() * 4);
    for (size_t i = 0; i < raw->Bytes.size(); ++i) raw->Bytes[i] = uint8_t("abAB\0z"[i * 7 % 6]);
    const std::vector<uint8_t> original = raw->Bytes;
    auto shared = TSharedFile::Make(std::move(file), int64_t(original.size()),
                                    TSharedFile::TOptions{size_t(1) << (in.Byte() % 7), size_t(in.Byte())});
    auto buffer = TAppendBuffer::Make();
    // The file's first generation, whose bytes never change whatever is written over them.
    std::vector<TModel> pool(2);
    pool[1] = {TPieces::Of(shared->Piece()), original, true};

    for (int steps = 0; in.More() && steps < 200; ++steps) {
        const uint8_t op = in.Byte();
        TModel& a = pool[in.Byte() % pool.size()];
        const int64_t n = a.Pieces.Size();
        Check(n == int64_t(a.Bytes.size()), "size");
        const int64_t at = in.Offset(n);
        switch (op % 8) {
            case 0: {  // type bytes into a at `at`
                const size_t k = 1 + in.Byte() % 5;
                uint8_t bytes[5];
                for (size_t i = 0; i < k; ++i) bytes[i] = uint8_t("abAB\0z"[in.Byte() % 6]);
                TPieces l, r;
                a.Pieces.Split(at, l, r);
                const int64_t cut = std::clamp<int64_t>(at, 0, n);
                a.Pieces = TPieces::Concat(TPieces::Concat(l, TPieces::Of(buffer->Append(bytes, k))), r);
                a.Bytes.insert(a.Bytes.begin() + cut, bytes, bytes + k);
                break;
            }
            case 1: {  // slice, clamped as the sequence clamps it
                const int64_t count = in.Offset(n);
                const int64_t f = std::clamp<int64_t>(at, 0, n), c = std::clamp<int64_t>(count, 0, n - f);
                TModel s{a.Pieces.Slice(at, count), std::vector<uint8_t>(a.Bytes.begin() + f, a.Bytes.begin() + f + c), a.OnFile};
                pool.push_back(std::move(s));
                break;
            }
            case 2: {  // concat two of the pool
                const TModel& b = pool[in.Byte() % pool.size()];
                TModel c{TPieces::Concat(a.Pieces, b.Pieces), a.Bytes, a.OnFile || b.OnFile};
                c.Bytes.insert(c.Bytes.end(), b.Bytes.begin(), b.Bytes.end());
                pool.push_back(std::move(c));
                break;
            }
            case 3:
            case 4: {  // read a range: the model's bytes, or a failure only where the file was cut
                const int64_t count = in.Offset(n - std::clamp<int64_t>(at, 0, n));
                const bool inside = at >= 0 && count >= 0 && at <= n && count <= n - at;
                if (!inside) {
                    Check(!a.Pieces.Visit(at, count, [](const uint8_t*, size_t) { return true; }), "read outside");
                    break;
                }
                std::vector<uint8_t> dest(static_cast<size_t>(count));
                if (a.Pieces.Read(at, dest.data(), dest.size()))
                    Check(std::equal(dest.begin(), dest.end(), a.Bytes.begin() + at), "read bytes");
                else
                    Check(a.OnFile && raw->Cut >= 0, "read failed");
                break;
            }
            case 5: {  // search both ways against the scanner
                const size_t m = 1 + in.Byte() % 12;
                std::vector<uint8_t> pat(m);
                for (auto& b : pat) b = uint8_t("abAB\0z"[in.Byte() % 6]);
                const bool fold = in.Byte() & 1;
                if (fold)
                    for (auto& b : pat) b = scan::Fold(b);
                const int64_t limit = in.Offset(n);
                bool failed = false;
                const int64_t f = FindFirst(a.Pieces, limit, pat.data(), int64_t(m), fold, at, &failed);
                const int64_t l = FindLast(a.Pieces, limit, pat.data(), int64_t(m), fold, at, &failed);
                const int64_t within = std::clamp<int64_t>(limit, 0, n);
                if (!a.OnFile || raw->Cut < 0) {
                    Check(f == scan::FindFirst(a.Bytes.data(), within, pat.data(), int64_t(m), fold, at), "forward");
                    Check(l == scan::FindLast(a.Bytes.data(), within, pat.data(), int64_t(m), fold, at), "backward");
                    Check(!failed, "search failed");
                } else {
                    // What is found despite the cut is what the whole bytes give.
                    Check(f < 0 || f == scan::FindFirst(a.Bytes.data(), within, pat.data(), int64_t(m), fold, at), "forward, cut");
                    Check(l < 0 || l == scan::FindLast(a.Bytes.data(), within, pat.data(), int64_t(m), fold, at), "backward, cut");
                }
                break;
            }
            case 6: {  // overwrite the file; the pool's sequences keep their bytes
                const size_t k = 1 + in.Byte() % 8;
                const uint8_t bytes[8] = {'z', 'Z', 'q', 0, 'a', 'B', 'z', 'z'};
                const int64_t off = in.Offset(int64_t(original.size()));
                const bool ok = shared->Overwrite(off, bytes, k);
                Check(!ok || (off >= 0 && off + int64_t(k) <= int64_t(original.size())), "overwrite outside");
                if (ok) {
                    std::vector<uint8_t> now(raw->Bytes);
                    pool.push_back({TPieces::Of(shared->Piece()), now, true});
                }
                break;
            }
            default:  // cut the file short, or make it whole again
                raw->Cut = raw->Cut >= 0 ? -1 : int64_t(in.Byte()) * 2;
                break;
        }
        if (pool.size() > 10) pool.erase(pool.begin() + long(in.Byte() % pool.size()));
    }
    raw->Cut = -1;
    for (const TModel& m : pool) {
        std::vector<uint8_t> all(m.Bytes.size());
        Check(m.Pieces.Read(0, all.data(), all.size()) && all == m.Bytes, "final bytes");
    }
    return 0;
}
