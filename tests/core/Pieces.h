// Test helpers for the piece sequence: an in-memory open file with fault switches, random piece
// layouts over every kind of source with the bytes they must show, and reading a sequence whole.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/PieceTree.h"
#include "document/Sources.h"

namespace veldan::test {

// What an in-memory file holds and how it misbehaves; shared with the test that made the file,
// so the switches can be thrown after the file was handed over.
struct TFakeFileState {
    std::vector<uint8_t> Bytes;
    int64_t CutAt = -1;           // >= 0: reads see the file cut to this length
    bool FailReads = false;       // every read returns 0 bytes
    int FailingWrites = 0;        // the next that many writes fail, the first after half its bytes
    bool FailedAWrite = false;
    size_t Reads = 0;             // ReadAt calls
    size_t BytesRead = 0;         // what they brought
};

class TFakeFile : public ISourceFile {
public:
    explicit TFakeFile(std::shared_ptr<TFakeFileState> state) : FState(std::move(state)) {}
    bool Size(int64_t& size) override {
        size = Length();
        return true;
    }
    size_t ReadAt(int64_t offset, uint8_t* dest, size_t count) override {
        ++FState->Reads;
        if (FState->FailReads || offset < 0 || offset >= Length()) return 0;
        const size_t n = std::min(count, size_t(Length() - offset));
        std::memcpy(dest, FState->Bytes.data() + offset, n);
        FState->BytesRead += n;
        return n;
    }
    bool WriteAt(int64_t offset, const uint8_t* src, size_t count) override {
        if (offset < 0 || offset > int64_t(FState->Bytes.size()) || count > FState->Bytes.size() - size_t(offset))
            return false;
        if (FState->FailingWrites > 0) {
            if (!FState->FailedAWrite) std::memcpy(FState->Bytes.data() + offset, src, count / 2);
            FState->FailedAWrite = true;
            --FState->FailingWrites;
            return false;
        }
        std::memcpy(FState->Bytes.data() + offset, src, count);
        return true;
    }
    bool Flush() override { return true; }
    bool AtItsName() override { return true; }  // nobody renames a fake

private:
    int64_t Length() const {
        const int64_t n = int64_t(FState->Bytes.size());
        return FState->CutAt >= 0 && FState->CutAt < n ? FState->CutAt : n;
    }
    std::shared_ptr<TFakeFileState> FState;
};

inline std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// A shared file over a fake holding random bytes, with small blocks and a tiny cache so that
// ranges cross blocks and the cache evicts all the time.
struct TFakeShared {
    std::shared_ptr<TFakeFileState> State = std::make_shared<TFakeFileState>();
    std::shared_ptr<TSharedFile> File;
    TFakeShared(std::vector<uint8_t> bytes, size_t blockSize, size_t cacheBytes) {
        State->Bytes = std::move(bytes);
        File = TSharedFile::Make(std::make_unique<TFakeFile>(State), int64_t(State->Bytes.size()),
                                 TSharedFile::TOptions{blockSize, cacheBytes});
    }
};

// A sequence and the bytes it must show.
struct TLayout {
    TPieces Pieces;
    std::vector<uint8_t> Bytes;

    void Add(const TPiece& piece, const uint8_t* bytes) {
        Pieces = TPieces::Concat(Pieces, TPieces::Of(piece));
        Bytes.insert(Bytes.end(), bytes, bytes + piece.Length);
    }
};

// Builds random layouts: many small pieces, a few large ones, zeros, runs typed into an append
// buffer (which coalesce) and slices of a file read through a tiny cache.
class TLayoutMaker {
public:
    // alphabet: the bytes the pieces hold (all 256 when empty); a small one makes many matches.
    explicit TLayoutMaker(uint32_t seed, std::string alphabet = {})
        : FRng(seed), FAlphabet(std::move(alphabet)), FAppend(TAppendBuffer::Make()),
          FFile(Bytes(5000), size_t(4) << (seed % 6), seed % 200) {}

    std::mt19937& Rng() { return FRng; }
    TFakeShared& File() { return FFile; }

    TLayout Make(int pieces) {
        TLayout layout;
        for (int i = 0; i < pieces; ++i) AddPiece(layout);
        return layout;
    }

    void AddPiece(TLayout& layout) {
        const unsigned kind = FRng() % 10;
        const size_t n = kind == 9 ? 2000 + FRng() % 3000 : 1 + FRng() % 24;
        if (kind < 3) {
            std::vector<uint8_t> bytes = Bytes(n);
            auto block = std::make_unique<uint8_t[]>(n);
            std::memcpy(block.get(), bytes.data(), n);
            layout.Add(TMemorySource::Piece(std::move(block), int64_t(n)), bytes.data());
        } else if (kind < 6) {
            // Typed forward, byte by byte: the pieces join into one.
            for (size_t k = 0; k < n; ++k) {
                const uint8_t b = Bytes(1)[0];
                layout.Add(FAppend->Append(&b, 1), &b);
            }
        } else if (kind == 6) {
            const std::vector<uint8_t> zeros(n, 0);
            layout.Add(TZeroSource::Piece(int64_t(n)), zeros.data());
        } else {
            const int64_t size = FFile.File->Size();
            const int64_t len = std::min<int64_t>(int64_t(n), size);
            const int64_t at = int64_t(FRng() % uint32_t(size - len + 1));
            TPiece p = FFile.File->Piece();
            p.Start = at;
            p.Length = len;
            layout.Add(p, FFile.State->Bytes.data() + at);
        }
    }

private:
    std::vector<uint8_t> Bytes(size_t n) {
        std::vector<uint8_t> v = RandomBytes(FRng, n);
        if (!FAlphabet.empty())
            for (auto& b : v) b = uint8_t(FAlphabet[b % FAlphabet.size()]);
        return v;
    }

    std::mt19937 FRng;
    std::string FAlphabet;
    std::shared_ptr<TAppendBuffer> FAppend;
    TFakeShared FFile;
};

// The whole sequence read through Read, or an empty vector with a failure when it cannot be.
inline std::vector<uint8_t> ReadAll(const TPieces& p) {
    std::vector<uint8_t> v(size_t(p.Size()));
    EXPECT_TRUE(p.Read(0, v.data(), v.size()));
    return v;
}

}  // namespace veldan::test
