// The sources pieces refer to: bytes added by editing, zeros, a block read whole, and an open file read on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "../platform/Platform.h"
#include "PieceTree.h"

namespace veldan {

// Every byte the document gains by editing, appended and never changed. It grows in chunks that
// never move, so a span handed out stays valid while the buffer lives.
class TAppendBuffer : public TSource {
public:
    bool Visit(int64_t offset, int64_t count, const TSpanFn& fn) const override;
    // Appends count bytes; the piece that refers to them. Throws std::bad_alloc with nothing
    // appended when memory runs out.
    TPiece Append(const uint8_t* data, size_t count);
    int64_t Size() const;
    // shared_from_this for the pieces Append makes: the buffer must be owned by a shared_ptr.
    static std::shared_ptr<TAppendBuffer> Make();

private:
    TAppendBuffer() = default;
    std::weak_ptr<TAppendBuffer> FSelf;
    std::vector<std::unique_ptr<uint8_t[]>> FChunks;
    std::vector<int64_t> FChunkStart;  // the offset of each chunk's first byte
    int64_t FSize = 0, FLastCapacity = 0;
};

// Zeros without end: what a document shows where it grew beyond everything it ever held.
class TZeroSource : public TSource {
public:
    bool Visit(int64_t offset, int64_t count, const TSpanFn& fn) const override;
    bool Uniform() const override { return true; }
    static TPiece Piece(int64_t count);
};

// A block held whole in memory (a small file read at open).
class TMemorySource : public TSource {
public:
    explicit TMemorySource(std::unique_ptr<uint8_t[]> bytes, int64_t size);
    bool Visit(int64_t offset, int64_t count, const TSpanFn& fn) const override;
    static TPiece Piece(std::unique_ptr<uint8_t[]> bytes, int64_t size);

private:
    std::unique_ptr<uint8_t[]> FBytes;
    int64_t FSize;
};

// An open file read in blocks on demand, with a bounded cache of recently read blocks. The file
// may be overwritten in place by a save; the bytes each generation of it showed stay readable
// (the bytes a save overwrites are kept in memory first), so a source made before a save keeps
// its meaning for the history that refers to it.
class TSharedFile : public std::enable_shared_from_this<TSharedFile> {
public:
    struct TOptions {
        size_t BlockSize = 4 << 10;
        size_t CacheBytes = 16 << 20;  // the most the cache holds
    };
    // size: the file's length when it was opened, which its sources show.
    static std::shared_ptr<TSharedFile> Make(std::unique_ptr<ISourceFile> file, int64_t size,
                                             TOptions options);
    static std::shared_ptr<TSharedFile> Make(std::unique_ptr<ISourceFile> file, int64_t size) {
        return Make(std::move(file), size, TOptions());
    }

    // A piece of the whole file as it is now (its newest generation).
    TPiece Piece();
    int64_t Size() const { return FSize; }
    ISourceFile& File() { return *FFile; }

    // Overwrites count bytes at offset in the file (which keeps its length), after keeping the
    // bytes there for every earlier generation; the next Piece() shows the new bytes. Flush()
    // makes the writes durable. False, and nothing changed for any source, on a read or write error.
    bool Overwrite(int64_t offset, const uint8_t* data, size_t count);
    bool Flush();

    // Reads the bytes generation `gen` shows; false on a read error or where the file was cut.
    bool Visit(uint64_t gen, int64_t offset, int64_t count, const TSpanFn& fn);

private:
    TSharedFile() = default;
    struct TImpl;
    std::unique_ptr<ISourceFile> FFile;
    int64_t FSize = 0;
    std::shared_ptr<TImpl> FImpl;  // cache, kept bytes, generation counter
};

}  // namespace veldan
