// The undo/redo history: a ring of change records applied to the owning control's document.
#include "undoredo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "../control/Veldan.h"

namespace veldan {

namespace {
// The most slots a history takes; MaxUndo never asks for more.
constexpr int32_t kMaxCapacity = 4999;

// Grows a slot buffer to hold at least n bytes; never shrinks it.
void Reserve(std::vector<uint8_t>& buf, int32_t n) {
    if (buf.size() < size_t(n)) buf.resize(size_t(n));
}
}  // namespace

THistory::THistory(int32_t capacity, TVeldan& owner) : FOwner(owner) { Init(capacity); }

void THistory::Init(int32_t capacity) {
    // A ring needs at least one slot for FCurrent to point into.
    capacity = std::clamp(capacity, int32_t(1), kMaxCapacity);
    FCapacity = capacity;
    FCount = 0;
    FCurrent = 0;
    FTop = 0;
    FRecords.resize(size_t(capacity));
    CanUndo = false;
    CanRedo = false;
    for (TURData& r : FRecords) {
        r.OldData.resize(1);
        r.OldData.shrink_to_fit();
        r.NewData.resize(1);
        r.NewData.shrink_to_fit();
    }
}

void THistory::Add(const uint8_t* NewData, const uint8_t* OldData, int32_t NewCount, int32_t OldCount,
                   int32_t NewIndex, int32_t Adr) {
    if (NewCount < 0 || OldCount < 0 || NewIndex < 0 || Adr < 0) return;
    if ((NewCount > 0 && !NewData) || (OldCount > 0 && !OldData)) return;
    // The old bytes come from the document: they must lie inside it.
    if (OldCount > 0 && OldData == FOwner.FData.data() &&
        int64_t(Adr) + OldCount > FOwner.FDataSize)
        return;

    TURData& s = FRecords[size_t(FCurrent)];
    // Allocate before anything changes, so running out of memory leaves the history as it was.
    Reserve(s.NewData, NewCount);
    Reserve(s.OldData, OldCount);
    if (NewCount > 0) std::memcpy(s.NewData.data(), NewData + NewIndex, size_t(NewCount));
    if (OldCount > 0) std::memcpy(s.OldData.data(), OldData + Adr, size_t(OldCount));
    s.NewCount = NewCount;
    s.OldCount = OldCount;
    s.Adr = Adr;
    s.Kind = 'R';
    Advance();
    if (FCount < FCapacity) {
        ++FCount;
        FTop = FCount;  // whatever could be redone is gone
    }
    UpdateState();
}

void THistory::AddOverwrite(int32_t Adr, uint8_t NewByte, uint8_t OldByte) {
    TURData& s = FRecords[size_t(FCurrent)];
    s.Adr = Adr;
    s.NewData[0] = NewByte;
    s.OldData[0] = OldByte;
    s.Kind = 'O';
    Advance();
    if (FCount < FCapacity) {
        ++FCount;
        FTop = FCount;
    }
    UpdateState();
}

void THistory::UpdateState() {
    CanRedo = FCount < FTop;
    CanUndo = FCount >= 1;
    if (OnChange) OnChange(CanUndo, CanRedo);
}

// Whether the record can be applied to the document as it stands now: undoing removes the
// NewCount bytes at Adr and puts the OldCount bytes back, redoing the other way round.
bool THistory::Fits(const TURData& r, bool undo) const {
    int64_t size = FOwner.FDataSize;
    if (r.Adr < 0) return false;
    if (r.Kind == 'O') return r.Adr < size;
    if (r.Kind != 'R' || r.OldCount < 0 || r.NewCount < 0) return false;
    int64_t removed = undo ? r.NewCount : r.OldCount;
    int64_t inserted = undo ? r.OldCount : r.NewCount;
    const std::vector<uint8_t>& src = undo ? r.OldData : r.NewData;
    if (int64_t(src.size()) < inserted) return false;
    if (int64_t(r.Adr) + removed > size) return false;
    return size - removed + inserted <= kMaxDocumentSize;
}

namespace {
// Replaces `removed` bytes at adr by the first `inserted` bytes of src, with the two tail
// moves of the buffer primitives. Returns false, with the document unchanged, when memory
// for the larger document cannot be had.
bool Apply(TVeldan& v, int32_t adr, int32_t removed, const std::vector<uint8_t>& src, int32_t inserted) {
    int64_t largest = int64_t(v.FDataSize) - removed + inserted;
    std::vector<uint8_t> bytes;
    try {
        // Grow up front: the second move must not fail after the first has removed bytes.
        if (largest > v.FData.capacity()) v.FData.Grow(int32_t(largest));
        // The moves can reach a host handler (through a scroll bar's resize) that changes
        // the history; keep the bytes to insert out of its reach.
        bytes.assign(src.begin(), src.begin() + inserted);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (removed > 0) v.MoveCells(adr + removed, v.FDataSize - 1, adr);
    if (inserted > 0) {
        v.MoveCells(adr, v.FDataSize - 1, adr + inserted);
        // Such a handler may also have changed the document: write only what lies inside it.
        int64_t n = std::min<int64_t>(inserted, int64_t(v.FDataSize) - adr);
        if (n > 0) std::memcpy(v.FData.data() + adr, bytes.data(), size_t(n));
    }
    return true;
}
}  // namespace

void THistory::Undo() {
    if (FCount > 0) {
        const int32_t count = FCount, current = FCurrent;
        --FCount;
        Retreat();
        const TURData& r = FRecords[size_t(FCurrent)];
        const int32_t adr = r.Adr;
        if (!Fits(r, true)) {
            // The document no longer is what this record was made against: drop the record,
            // and with it the redoable records that would follow from it.
            FTop = FCount;
        } else if (r.Kind == 'O') {
            FOwner.FData[adr] = r.OldData[0];
            FOwner.GotoAdr(adr);
        } else if (Apply(FOwner, adr, r.NewCount, r.OldData, r.OldCount)) {
            FOwner.GotoAdr(adr);
        } else {
            FCount = count;  // out of memory: the record stays to be undone
            FCurrent = current;
        }
    }
    UpdateState();
}

void THistory::Redo() {
    if (FCount < FTop) {
        const int32_t count = FCount, current = FCurrent;
        const TURData& r = FRecords[size_t(FCurrent)];
        const int32_t adr = r.Adr;
        if (!Fits(r, false)) {
            FTop = FCount;  // dropped, with every record after it
        } else {
            // Count the record as redone before applying it, so that anything the moves or
            // the caret move set off sees a history that matches the document.
            ++FCount;
            Advance();
            if (r.Kind == 'O') {
                FOwner.FData[adr] = r.NewData[0];
                FOwner.GotoAdr(adr);
            } else if (Apply(FOwner, adr, r.OldCount, r.NewData, r.NewCount)) {
                FOwner.GotoAdr(adr);
            } else {
                FCount = count;
                FCurrent = current;
            }
        }
    }
    UpdateState();
}

void THistory::Advance() {
    if (FCurrent + 1 < FCapacity) ++FCurrent;
    else FCurrent = 0;
}

void THistory::Retreat() {
    if (FCurrent <= 0) FCurrent = FCapacity;
    --FCurrent;
}

}  // namespace veldan
