// The undo/redo history: a ring of change records applied to the owning control's document.
#include "undoredo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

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

// --- the span between a record and its change ------------------------------------------------

THistory::TPending::TPending(TPending&& o) noexcept
    : FHistory(std::exchange(o.FHistory, nullptr)), FSerial(o.FSerial), FEdits(o.FEdits) {}

THistory::TPending& THistory::TPending::operator=(TPending&& o) noexcept {
    if (this != &o) {
        if (FHistory) --FHistory->FPending;
        FHistory = std::exchange(o.FHistory, nullptr);
        FSerial = o.FSerial;
        FEdits = o.FEdits;
    }
    return *this;
}

THistory::TPending::~TPending() {
    if (FHistory) --FHistory->FPending;
}

bool THistory::TPending::Intact() const { return FHistory && FHistory->FOwner.FEditCount == FEdits; }

void THistory::TPending::Withdraw() {
    if (FHistory) FHistory->Withdraw(FSerial);
}

// The common end of Add and AddOverwrite, for the record just written at FCurrent: the span
// opens before the report, so the report's handler already finds Undo and Redo refused.
THistory::TPending THistory::Recorded() {
    FRecords[size_t(FCurrent)].Serial = ++FSerial;
    Advance();
    if (FCount < FCapacity) {
        ++FCount;
        FTop = FCount;  // whatever could be redone is gone
    }
    TPending p;
    p.FHistory = this;
    p.FSerial = FSerial;
    p.FEdits = FOwner.FEditCount;
    ++FPending;
    UpdateState();
    return p;
}

THistory::TPending THistory::Add(const uint8_t* NewData, const uint8_t* OldData, int32_t NewCount,
                                 int32_t OldCount, int32_t NewIndex, int32_t Adr) {
    if (NewCount < 0 || OldCount < 0 || NewIndex < 0 || Adr < 0) return {};
    if ((NewCount > 0 && !NewData) || (OldCount > 0 && !OldData)) return {};
    // The old bytes come from the document: they must lie inside it.
    if (OldCount > 0 && OldData == FOwner.FData.data() &&
        int64_t(Adr) + OldCount > FOwner.FDataSize)
        return {};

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
    return Recorded();
}

THistory::TPending THistory::AddOverwrite(int32_t Adr, uint8_t NewByte, uint8_t OldByte) {
    TURData& s = FRecords[size_t(FCurrent)];
    s.Adr = Adr;
    s.NewData[0] = NewByte;
    s.OldData[0] = OldByte;
    s.Kind = 'O';
    return Recorded();
}

// Takes out a record whose change was never made. Records made after it (by edits that the
// host ran from its report, against the document it was not carried out on) stay, each one
// slot lower. Init, or a full ring running over it, may already have dropped it.
void THistory::Withdraw(uint64_t serial) {
    int32_t at = FCurrent, newer = 0;
    for (; newer < FCount; ++newer) {
        at = at > 0 ? at - 1 : FCapacity - 1;
        if (FRecords[size_t(at)].Serial == serial) break;
    }
    if (newer == FCount) return;
    for (int32_t k = 0; k < newer; ++k) {
        const int32_t next = at + 1 < FCapacity ? at + 1 : 0;
        std::swap(FRecords[size_t(at)], FRecords[size_t(next)]);
        at = next;
    }
    Retreat();
    --FCount;
    FTop = FCount;
    UpdateState();
}

void THistory::UpdateState() {
    CanRedo = FCount < FTop;
    CanUndo = FCount >= 1;
    if (!OnChange) return;
    // A handler that undoes from every report would otherwise undo on from the report of its
    // own undo, without end.
    struct TReport {
        int& n;
        explicit TReport(int& r) : n(r) { ++n; }
        ~TReport() { --n; }
    } report(FReporting);
    OnChange(CanUndo, CanRedo);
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

bool THistory::Undo() {
    if (FPending > 0 || FReporting > 0) return false;
    if (FCount > 0) {
        const int32_t count = FCount, current = FCurrent;
        --FCount;
        Retreat();
        const TURData& r = FRecords[size_t(FCurrent)];
        const int32_t adr = r.Adr;
        bool applied;
        if (!Fits(r, true)) {
            // The document no longer is what this record was made against: drop the record,
            // and with it the redoable records that would follow from it.
            FTop = FCount;
            applied = false;
        } else {
            applied = r.Kind == 'O' ? FOwner.ReplaceRange(adr, 1, r.OldData.data(), 1)
                                    : FOwner.ReplaceRange(adr, r.NewCount, r.OldData.data(), r.OldCount);
            if (!applied) {
                FCount = count;  // out of memory: the record stays to be undone
                FCurrent = current;
            }
        }
        // The caret event runs host code: the record is not looked at again.
        if (applied) FOwner.GotoAdr(adr);
    }
    UpdateState();
    return true;
}

bool THistory::Redo() {
    if (FPending > 0 || FReporting > 0) return false;
    if (FCount < FTop) {
        const int32_t count = FCount, current = FCurrent;
        const TURData& r = FRecords[size_t(FCurrent)];
        const int32_t adr = r.Adr;
        if (!Fits(r, false)) {
            FTop = FCount;  // dropped, with every record after it
        } else {
            // Counted as redone before the caret event, so that the host finds a history that
            // matches the document.
            ++FCount;
            Advance();
            const bool applied = r.Kind == 'O'
                                     ? FOwner.ReplaceRange(adr, 1, r.NewData.data(), 1)
                                     : FOwner.ReplaceRange(adr, r.OldCount, r.NewData.data(), r.NewCount);
            if (applied) {
                FOwner.GotoAdr(adr);
            } else {
                FCount = count;
                FCurrent = current;
            }
        }
    }
    UpdateState();
    return true;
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
