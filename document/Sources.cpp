// The sources pieces refer to: the append buffer, zeros, a memory block and a shared open file.
#include "Sources.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <new>
#include <unordered_map>

namespace veldan {

namespace {

// offset and count name bytes inside 0 .. size.
bool InRange(int64_t offset, int64_t count, int64_t size) {
    return offset >= 0 && count >= 0 && offset <= size && count <= size - offset;
}

constexpr size_t kFirstChunk = size_t(64) << 10;
constexpr int kChunkDoublings = 8;  // 64 KiB doubled eight times: chunks of at most 16 MiB

}  // namespace

// --- TAppendBuffer --------------------------------------------------------------------------

std::shared_ptr<TAppendBuffer> TAppendBuffer::Make() {
    struct TMade : TAppendBuffer {
        TMade() : TAppendBuffer() {}
    };
    std::shared_ptr<TAppendBuffer> buffer = std::make_shared<TMade>();
    buffer->FSelf = buffer;
    return buffer;
}

int64_t TAppendBuffer::Size() const { return FSize; }

TPiece TAppendBuffer::Append(const uint8_t* data, size_t count) {
    TPiece piece{FSelf.lock(), FSize, 0};
    if (count == 0) return piece;
    if (count > size_t(INT64_MAX - FSize)) throw std::bad_alloc();
    const int64_t room = FChunks.empty() ? 0 : FChunkStart.back() + FLastCapacity - FSize;
    const size_t intoLast = size_t(std::min<int64_t>(room, int64_t(count)));
    // Everything that can fail comes first, so a failure leaves the buffer as it was.
    std::unique_ptr<uint8_t[]> fresh;
    size_t freshCapacity = 0;
    if (count > intoLast) {
        const size_t nominal = kFirstChunk << std::min<size_t>(FChunks.size(), kChunkDoublings);
        freshCapacity = std::max(nominal, count - intoLast);
        fresh = std::make_unique_for_overwrite<uint8_t[]>(freshCapacity);
        FChunks.reserve(FChunks.size() + 1);
        FChunkStart.reserve(FChunkStart.size() + 1);
    }
    if (intoLast > 0) {
        uint8_t* last = FChunks.back().get() + (FSize - FChunkStart.back());
        std::memcpy(last, data, intoLast);
    }
    if (fresh) {
        std::memcpy(fresh.get(), data + intoLast, count - intoLast);
        FChunkStart.push_back(FSize + int64_t(intoLast));
        FChunks.push_back(std::move(fresh));
        FLastCapacity = int64_t(freshCapacity);
    }
    FSize += int64_t(count);
    piece.Length = int64_t(count);
    return piece;
}

bool TAppendBuffer::Visit(int64_t offset, int64_t count, const TSpanFn& fn) const {
    if (!InRange(offset, count, FSize)) return false;
    if (count == 0) return true;
    // The chunk holding offset: the last one that starts at or before it.
    size_t i = size_t(std::upper_bound(FChunkStart.begin(), FChunkStart.end(), offset) - FChunkStart.begin()) - 1;
    while (count > 0) {
        const int64_t chunkEnd = i + 1 < FChunkStart.size() ? FChunkStart[i + 1] : FSize;
        const int64_t n = std::min(count, chunkEnd - offset);
        if (!fn(FChunks[i].get() + (offset - FChunkStart[i]), size_t(n))) return false;
        offset += n;
        count -= n;
        ++i;
    }
    return true;
}

// --- TZeroSource ----------------------------------------------------------------------------

namespace {
constexpr size_t kZeroBlock = size_t(64) << 10;
const uint8_t kZeros[kZeroBlock] = {};
}  // namespace

bool TZeroSource::Visit(int64_t offset, int64_t count, const TSpanFn& fn) const {
    if (offset < 0 || count < 0 || count > INT64_MAX - offset) return false;
    while (count > 0) {
        const size_t n = size_t(std::min<int64_t>(count, int64_t(kZeroBlock)));
        if (!fn(kZeros, n)) return false;
        count -= int64_t(n);
    }
    return true;
}

TPiece TZeroSource::Piece(int64_t count) {
    static const std::shared_ptr<const TSource> zeros = std::make_shared<TZeroSource>();
    return TPiece{zeros, 0, count > 0 ? count : 0};
}

// --- TMemorySource --------------------------------------------------------------------------

TMemorySource::TMemorySource(std::unique_ptr<uint8_t[]> bytes, int64_t size)
    : FBytes(std::move(bytes)), FSize(FBytes && size > 0 ? size : 0) {}

bool TMemorySource::Visit(int64_t offset, int64_t count, const TSpanFn& fn) const {
    if (!InRange(offset, count, FSize)) return false;
    return count == 0 || fn(FBytes.get() + offset, size_t(count));
}

TPiece TMemorySource::Piece(std::unique_ptr<uint8_t[]> bytes, int64_t size) {
    auto source = std::make_shared<TMemorySource>(std::move(bytes), size);
    const int64_t length = source->FSize;
    return TPiece{std::move(source), 0, length};
}

// --- TSharedFile ----------------------------------------------------------------------------

namespace {

// Reads of this much or more go straight to the file, in steps of kStreamStep at most: a search
// or a save reads the whole file once, piece by piece, and would only push the view's blocks
// out of the cache. Shorter reads (what a view shows) go through it.
constexpr int64_t kStreamFrom = int64_t(64) << 10;
constexpr int64_t kStreamStep = int64_t(1) << 20;
// The longest read-ahead of a scan through the cache.
constexpr int64_t kMostAhead = int64_t(64) << 10;

// One generation of a shared file, as pieces see it.
class TFileGeneration final : public TSource {
public:
    TFileGeneration(std::shared_ptr<TSharedFile> file, uint64_t gen) : FFile(std::move(file)), FGen(gen) {}
    bool Visit(int64_t offset, int64_t count, const TSpanFn& fn) const override {
        return FFile->Visit(FGen, offset, count, fn);
    }
    uint64_t Generation() const { return FGen; }

private:
    std::shared_ptr<TSharedFile> FFile;
    uint64_t FGen;
};

// A cached block's bytes: always a whole block's memory, so that an evicted block's can hold
// any other, without being cleared first (a read fills it).
struct TBlockBytes {
    std::shared_ptr<uint8_t[]> Data;
    size_t Size = 0;
    explicit operator bool() const { return Data != nullptr; }
};

}  // namespace

struct TSharedFile::TImpl {
    TOptions Options;
    size_t MaxBlocks = 0;

    // Most recently used first. A reader holds its block's bytes while it hands them out, so an
    // eviction (or an overwrite) from inside the reader's callback frees nothing under it.
    struct TBlock {
        int64_t Index;
        TBlockBytes Bytes;
    };
    std::list<TBlock> Lru;
    std::unordered_map<int64_t, std::list<TBlock>::iterator> Blocks;

    // Kept[g]: the bytes the overwrite that ended generation g replaced. The newest generation
    // is Kept.size(); it shows the file as it is.
    struct TKept {
        int64_t Offset;
        std::vector<uint8_t> Bytes;
    };
    std::vector<TKept> Kept;
    std::weak_ptr<const TFileGeneration> Newest;  // shared by the pieces of the newest generation

    uint64_t Generation() const { return Kept.size(); }

    // Whether an overwrite since generation gen replaced any of [offset, offset + count).
    bool Changed(uint64_t gen, int64_t offset, int64_t count) const {
        for (size_t g = size_t(gen); g < Kept.size(); ++g) {
            const TKept& k = Kept[g];
            if (k.Offset < offset + count && offset < k.Offset + int64_t(k.Bytes.size())) return true;
        }
        return false;
    }

    // Turns the file's bytes at [offset, offset + count) in buf into what generation gen showed:
    // the newest overwrites first, so the oldest one after gen has the last word.
    void Restore(uint64_t gen, int64_t offset, uint8_t* buf, int64_t count) const {
        for (size_t g = Kept.size(); g-- > size_t(gen);) {
            const TKept& k = Kept[g];
            const int64_t from = std::max(offset, k.Offset);
            const int64_t to = std::min(offset + count, k.Offset + int64_t(k.Bytes.size()));
            if (from < to) std::memcpy(buf + (from - offset), k.Bytes.data() + (from - k.Offset), size_t(to - from));
        }
    }

    void Forget(int64_t offset, int64_t count) {
        if (count <= 0 || Blocks.empty()) return;
        const int64_t bs = int64_t(Options.BlockSize);
        for (int64_t b = offset / bs; b <= (offset + count - 1) / bs; ++b) {
            auto it = Blocks.find(b);
            if (it == Blocks.end()) continue;
            Lru.erase(it->second);
            Blocks.erase(it);
        }
    }

    // Where the last read from the file ended, and how far ahead the next one reads if it starts
    // there: a scan (scrolling, a search over small pieces) gets ever longer reads, while a jump
    // about the file reads no more than it asks for.
    int64_t NextBlock = -1;
    int64_t Ahead = 0;
    std::vector<uint8_t> Run;  // what one read of several blocks brings, before it is shared out
    std::vector<uint8_t> Streamed;  // the buffer of reads that pass the cache by, when none is in use

    bool Cached(int64_t b) const { return Blocks.find(b) != Blocks.end(); }

    // A buffer of length bytes for a block about to be cached, the least recently used block
    // making room first; its memory is reused when nobody holds it.
    TBlockBytes Room(size_t length) {
        TBlockBytes bytes;
        if (Lru.size() >= MaxBlocks && !Lru.empty()) {
            if (Lru.back().Bytes.Data.use_count() == 1) bytes = std::move(Lru.back().Bytes);
            Blocks.erase(Lru.back().Index);
            Lru.pop_back();
        }
        if (!bytes) bytes.Data = std::make_shared_for_overwrite<uint8_t[]>(Options.BlockSize);
        bytes.Size = length;
        return bytes;
    }

    void Keep(int64_t b, TBlockBytes bytes) {
        Lru.push_front(TBlock{b, std::move(bytes)});
        Blocks.emplace(b, Lru.begin());
    }

    // Block b of the file, read through the cache, for a reader that goes on to block last;
    // empty when nothing of it can be read. A miss reads, in one request, every missing block
    // from b up to last and the read-ahead of a scan. A block that comes back short (the file
    // was cut) is handed out as far as it goes, not kept.
    TBlockBytes Block(ISourceFile& file, int64_t fileSize, int64_t b, int64_t last) {
        if (auto it = Blocks.find(b); it != Blocks.end()) {
            Lru.splice(Lru.begin(), Lru, it->second);
            return it->second->Bytes;
        }
        const int64_t bs = int64_t(Options.BlockSize);
        const int64_t blocks = (fileSize + bs - 1) / bs;
        // At most a quarter of the cache in one read, so that a scan leaves the view's blocks be.
        const int64_t most = std::max<int64_t>(1, std::min<int64_t>(int64_t(MaxBlocks) / 4, kMostAhead / bs));
        if (b == NextBlock)
            Ahead = std::min(most, std::max<int64_t>(2 * Ahead, 2));
        else
            Ahead = 0;
        int64_t end = b + 1;
        while (end < blocks && end - b < most && (end <= last || end - b <= Ahead) && !Cached(end)) ++end;
        NextBlock = end;

        const int64_t from = b * bs;
        const size_t length = size_t(std::min(end * bs, fileSize) - from);
        const size_t first = size_t(std::min(bs, fileSize - from));
        if (end == b + 1) {
            TBlockBytes bytes = Room(length);
            const size_t got = file.ReadAt(from, bytes.Data.get(), length);
            if (got != length) {
                bytes.Size = got;
                return got > 0 ? bytes : TBlockBytes();
            }
            Keep(b, bytes);
            return bytes;
        }
        Run.resize(length);
        const size_t got = file.ReadAt(from, Run.data(), length);
        if (got < first) {
            if (got == 0) return TBlockBytes();
            TBlockBytes part{std::make_shared_for_overwrite<uint8_t[]>(got), got};
            std::memcpy(part.Data.get(), Run.data(), got);
            return part;
        }
        // The later blocks first, so that b is the most recently used; a short read keeps only
        // the blocks it brought whole.
        TBlockBytes result;
        for (int64_t i = end; i-- > b;) {
            const size_t at = size_t((i - b) * bs);
            const size_t n = size_t(std::min(bs, fileSize - i * bs));
            if (at + n > got) continue;
            TBlockBytes bytes = Room(n);
            std::memcpy(bytes.Data.get(), Run.data() + at, n);
            if (i == b) result = bytes;
            Keep(i, std::move(bytes));
        }
        return result;
    }
};

std::shared_ptr<TSharedFile> TSharedFile::Make(std::unique_ptr<ISourceFile> file, int64_t size,
                                               TOptions options) {
    if (!file) return nullptr;
    struct TMade : TSharedFile {
        TMade() : TSharedFile() {}
    };
    std::shared_ptr<TSharedFile> shared = std::make_shared<TMade>();
    shared->FFile = std::move(file);
    shared->FSize = size > 0 ? size : 0;
    shared->FImpl = std::make_shared<TImpl>();
    if (options.BlockSize == 0) options.BlockSize = TOptions().BlockSize;
    shared->FImpl->Options = options;
    shared->FImpl->MaxBlocks = options.CacheBytes / options.BlockSize;
    // Growing the index as the cache fills would rehash it again and again under a user's jumps.
    shared->FImpl->Blocks.reserve(std::min<size_t>(shared->FImpl->MaxBlocks, size_t(1) << 16));
    return shared;
}

TPiece TSharedFile::Piece() {
    TImpl& impl = *FImpl;
    std::shared_ptr<const TFileGeneration> source = impl.Newest.lock();
    if (!source || source->Generation() != impl.Generation()) {
        source = std::make_shared<TFileGeneration>(shared_from_this(), impl.Generation());
        impl.Newest = source;
    }
    return TPiece{std::move(source), 0, FSize};
}

bool TSharedFile::Visit(uint64_t gen, int64_t offset, int64_t count, const TSpanFn& fn) {
    // Held for the whole visit: fn may drop the last piece of this file.
    const std::shared_ptr<TImpl> impl = FImpl;
    if (gen > impl->Generation() || !InRange(offset, count, FSize)) return false;
    if (count == 0) return true;
    // Checked step by step: fn may overwrite the file, which makes gen an earlier generation.
    std::vector<uint8_t> scratch;

    if (count >= kStreamFrom || count > int64_t(impl->Options.CacheBytes) || impl->MaxBlocks == 0) {
        // The buffer of the last streamed read, lent for this one (a visit from inside fn finds
        // none and makes its own): a search of many pieces would otherwise allocate one for each.
        struct TLent {
            std::vector<uint8_t>& Home;
            std::vector<uint8_t>& Buffer;
            ~TLent() {
                if (Home.capacity() < Buffer.capacity()) Home = std::move(Buffer);
            }
        } lent{impl->Streamed, scratch};
        scratch = std::move(impl->Streamed);
        scratch.resize(size_t(std::min(count, kStreamStep)));
        while (count > 0) {
            const int64_t n = std::min(count, int64_t(scratch.size()));
            if (FFile->ReadAt(offset, scratch.data(), size_t(n)) != size_t(n)) return false;
            if (impl->Changed(gen, offset, n)) impl->Restore(gen, offset, scratch.data(), n);
            if (!fn(scratch.data(), size_t(n))) return false;
            offset += n;
            count -= n;
        }
        return true;
    }

    const int64_t bs = int64_t(impl->Options.BlockSize);
    while (count > 0) {
        const int64_t b = offset / bs, within = offset - b * bs;
        const TBlockBytes block = impl->Block(*FFile, FSize, b, (offset + count - 1) / bs);
        const int64_t n = std::min(count, bs - within);
        if (!block || int64_t(block.Size) < within + n) return false;
        const uint8_t* data = block.Data.get() + within;
        if (impl->Changed(gen, offset, n)) {
            scratch.assign(data, data + n);
            impl->Restore(gen, offset, scratch.data(), n);
            data = scratch.data();
        }
        if (!fn(data, size_t(n))) return false;
        offset += n;
        count -= n;
    }
    return true;
}

bool TSharedFile::Overwrite(int64_t offset, const uint8_t* data, size_t count) {
    TImpl& impl = *FImpl;
    if (count > size_t(INT64_MAX) || !InRange(offset, int64_t(count), FSize)) return false;
    if (count == 0) return true;
    std::vector<uint8_t> before;
    try {
        before.resize(count);
        impl.Kept.reserve(impl.Kept.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint8_t* into = before.data();
    const bool read = Visit(impl.Generation(), offset, int64_t(count), [&into](const uint8_t* d, size_t n) {
        std::memcpy(into, d, n);
        into += n;
        return true;
    });
    if (!read) return false;
    impl.Forget(offset, int64_t(count));
    if (!FFile->WriteAt(offset, data, count)) {
        // The write may have reached the file in part: the old bytes go back if they can.
        if (FFile->WriteAt(offset, before.data(), count)) return false;
        // They could not: the file now holds what it holds, and the sources made so far keep
        // showing the bytes they showed.
        impl.Kept.push_back(TImpl::TKept{offset, std::move(before)});
        return false;
    }
    impl.Kept.push_back(TImpl::TKept{offset, std::move(before)});
    return true;
}

bool TSharedFile::Flush() { return FFile->Flush(); }

}  // namespace veldan
