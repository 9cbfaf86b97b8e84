// The document buffer and its primitives: size, block moves, gaps and single bytes.
#include "Veldan.h"
#include "numeric.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace veldan {

namespace {
// Smallest physical block worth allocating; keeps tiny documents from reallocating per byte.
constexpr int64_t kMinPhysical = 64;
}  // namespace

// The observable capacity grows to exactly what is asked for; the physical block behind it
// doubles, so a run of one-byte growths costs amortised constant time. Physical bytes above
// the observable capacity are never exposed without being zeroed first.
void TDataBuffer::Grow(int32_t newCapacity) {
    if (newCapacity < 0) throw std::bad_alloc();
    if (FAllocated && newCapacity <= FCapacity) return;
    if (newCapacity > FPhysical || !FBytes) {
        int64_t phys = std::max<int64_t>(FPhysical * 2, kMinPhysical);
        phys = std::min<int64_t>(phys, kMaxDocumentSize);
        phys = std::max<int64_t>(phys, newCapacity);
        // Throws std::bad_alloc with the old block still in place. When the doubled block
        // cannot be had (a big document in a 32-bit process), the exact size may still be.
        std::unique_ptr<uint8_t[]> bytes;
        try {
            bytes = std::make_unique_for_overwrite<uint8_t[]>(size_t(phys));
        } catch (const std::bad_alloc&) {
            if (phys == newCapacity) throw;
            phys = std::max<int64_t>(newCapacity, 1);
            bytes = std::make_unique_for_overwrite<uint8_t[]>(size_t(phys));
        }
        if (FCapacity > 0) std::memcpy(bytes.get(), FBytes.get(), size_t(FCapacity));
        FBytes = std::move(bytes);
        FPhysical = phys;
    }
    if (newCapacity - FCapacity <= 8) {
        // Typing and appending grow by one cell at a time: no library call for that.
        for (int32_t i = FCapacity; i < newCapacity; ++i) FBytes[size_t(i)] = 0;
    } else if (newCapacity > FCapacity) {
        std::memset(FBytes.get() + FCapacity, 0, size_t(newCapacity - FCapacity));
    }
    FCapacity = std::max(FCapacity, newCapacity);
    FAllocated = true;
}

void TDataBuffer::Adopt(std::unique_ptr<uint8_t[]> bytes, int32_t size) {
    if (size < 0 || (size > 0 && !bytes)) return;
    FBytes = std::move(bytes);
    FPhysical = size;
    FCapacity = size;
    FAllocated = true;
}

// The vertical range follows the size: the one place it is handed to the scroll state.
static void SetVertRange(TVeldan& v) { v.UpdateVertRange(); }

bool TVeldan::ReserveData(int64_t size) {
    if (size < 0 || size > kMaxDocumentSize) return false;
    if (FData.allocated() && size <= FData.capacity()) return true;
    try {
        FData.Grow(int32_t(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool TVeldan::SetDataSize(int32_t newAdr) {
    int64_t newSize = int64_t(newAdr) + 1;
    if (!ReserveData(newSize)) return false;
    FDataSize = int32_t(newSize);
    ++FEditCount;
    SetVertRange(*this);
    return true;
}

bool TVeldan::ReplaceRange(int64_t adr, int64_t removed, const uint8_t* src, int64_t inserted) {
    if (adr < 0 || removed < 0 || inserted < 0 || adr + removed > FDataSize || (inserted > 0 && !src))
        return false;
    const int64_t newSize = int64_t(FDataSize) - removed + inserted;
    if (!ReserveData(newSize)) return false;
    uint8_t* d = FData.data();
    const int64_t tail = FDataSize - adr - removed;
    if (removed != inserted && tail > 0) std::memmove(d + adr + inserted, d + adr + removed, size_t(tail));
    if (inserted > 0) std::memcpy(d + adr, src, size_t(inserted));
    ++FEditCount;
    if (newSize != FDataSize) {
        FDataSize = int32_t(newSize);
        SetVertRange(*this);
    }
    return true;
}

bool TVeldan::ApplyRecorded(THistory::TPending rec, int64_t adr, int64_t removed, const uint8_t* src,
                            int64_t inserted) {
    if (rec.Intact() && ReplaceRange(adr, removed, src, inserted)) return true;
    rec.Withdraw();
    return false;
}

bool TVeldan::MoveCells(int32_t begAdr, int32_t endAdr, int32_t newAdr) {
    // The block must lie in the document (an empty block may start at the append position)
    // and land at a non-negative offset without taking the document past the size limit.
    int64_t count = int64_t(endAdr) - begAdr + 1;
    if (begAdr < 0 || count < 0 || endAdr >= FDataSize || newAdr < 0) return false;
    int64_t newSize = int64_t(newAdr) + count;
    if (newSize > kMaxDocumentSize) return false;

    // Grow first and copy before the size and scroll state change, so that nothing the
    // scroll state sets off (a resize, a caret event reaching the host) runs in between.
    if (!ReserveData(newSize)) return false;
    if (count > 0) std::memmove(FData.data() + newAdr, FData.data() + begAdr, size_t(count));
    return SetDataSize(int32_t(newSize - 1));
}

bool TVeldan::DeleteRange(int32_t first, int32_t last) {
    if (last >= FDataSize || first < 0 || int64_t(first) > int64_t(last) + 1) return false;
    return MoveCells(last + 1, FDataSize - 1, first);
}

// Everything but the common append: a gap inside the document, or growth of the block.
static bool OpenGapGeneral(TVeldan& v, int32_t pos) {
    if (pos < 0 || pos > v.FDataSize || int64_t(v.FDataSize) + 1 > kMaxDocumentSize) return false;
    if (pos < v.FDataSize || !v.FData.allocated()) return v.MoveCells(pos, v.FDataSize - 1, pos + 1);
    // At the append position nothing moves: the same growth and size rule, without the
    // general block move.
    if (v.FDataSize >= v.FData.capacity()) {
        try {
            v.FData.Grow(v.FDataSize + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    ++v.FDataSize;
    ++v.FEditCount;
    SetVertRange(v);
    return true;
}

bool TVeldan::OpenGap(int32_t pos) {
    // Typing and appending come here once per byte: at the append position, with room in
    // the block, nothing moves and only the size changes. Kept apart from the general case
    // so that this path costs a few instructions.
    if (pos != FDataSize || !FData.HoldsAppendCell(pos)) return OpenGapGeneral(*this, pos);
    ++FDataSize;
    ++FEditCount;
    SetVertRange(*this);
    return true;
}

void TVeldan::SetByteData(int32_t offset, uint8_t value) {
    if (offset >= 0 && offset < FDataSize) {
        FData[offset] = value;
        ++FEditCount;
    }
}

uint8_t TVeldan::GetByteData(int32_t offset) const {
    if (offset >= 0 && offset < FDataSize) return FData[offset];
    return 0;
}

}  // namespace veldan
