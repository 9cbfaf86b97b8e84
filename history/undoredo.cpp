// The undo/redo history: a ring of piece records applied to the document it was made on.
#include "undoredo.h"

#include <algorithm>
#include <new>
#include <utility>

namespace veldan {

namespace {
// Counts a span of work on the stack (a report, a record being applied) while it runs.
struct TCounted {
    int& N;
    explicit TCounted(int& n) : N(n) { ++N; }
    ~TCounted() { --N; }
    TCounted(const TCounted&) = delete;
    TCounted& operator=(const TCounted&) = delete;
};
}  // namespace

THistory::THistory(int32_t capacity, IHistoryTarget& target) : FTarget(target) { Init(capacity); }

void THistory::Init(int32_t capacity) {
    // A ring needs at least one slot for FCurrent to point into.
    capacity = std::clamp(capacity, int32_t(1), kMaxCapacity);
    // The records' pieces go with the slots: what only the history kept is released here.
    std::vector<TURData> records(static_cast<size_t>(capacity));
    FRecords.swap(records);
    FCapacity = capacity;
    FCount = 0;
    FCurrent = 0;
    FTop = 0;
    CanUndo = false;
    CanRedo = false;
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

bool THistory::TPending::Intact() const { return FHistory && FHistory->FTarget.EditCount() == FEdits; }

void THistory::TPending::Withdraw() {
    if (FHistory) FHistory->Withdraw(FSerial);
}

// Writes the record at FCurrent. The span opens before the report, so the report's handler
// already finds Undo and Redo refused.
THistory::TPending THistory::Record(const TPieces& OldData, const TPieces& NewData, int64_t Adr,
                                    char kind) {
    TURData& s = FRecords[size_t(FCurrent)];
    // Copies of pieces share their nodes and do not allocate: nothing here can fail half way.
    s.OldData = OldData;
    s.NewData = NewData;
    s.Adr = Adr;
    s.Kind = kind;
    s.Serial = ++FSerial;
    Advance();
    if (FCount < FCapacity) {
        ++FCount;
        FTop = FCount;  // whatever could be redone is gone
    }
    TPending p;
    p.FHistory = this;
    p.FSerial = FSerial;
    p.FEdits = FTarget.EditCount();
    ++FPending;
    UpdateState();
    return p;
}

THistory::TPending THistory::Add(const TPieces& OldData, const TPieces& NewData, int64_t Adr) {
    // The old bytes are the document's: they must lie inside it.
    if (Adr < 0 || Adr > FTarget.Size() || OldData.Size() > FTarget.Size() - Adr) return {};
    return Record(OldData, NewData, Adr, 'R');
}

THistory::TPending THistory::AddOverwrite(int64_t Adr, const TPieces& NewByte, const TPieces& OldByte) {
    if (Adr < 0 || Adr >= FTarget.Size() || NewByte.Size() != 1 || OldByte.Size() != 1) return {};
    return Record(OldByte, NewByte, Adr, 'O');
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
    // The withdrawn record's pieces go now, not when the slot is next written.
    FRecords[size_t(at)] = TURData();
    Retreat();
    --FCount;
    FTop = FCount;
    UpdateState();
}

bool THistory::Apply(const TURData& r, bool undo) {
    const TCounted applying(FApplying);
    return undo ? FTarget.ApplyRecord(r.Kind, r.Adr, r.NewCount(), r.OldData)
                : FTarget.ApplyRecord(r.Kind, r.Adr, r.OldCount(), r.NewData);
}

void THistory::UpdateState() {
    CanRedo = FCount < FTop;
    CanUndo = FCount >= 1;
    if (!OnChange) return;
    // A handler that undoes from every report would otherwise undo on from the report of its
    // own undo, without end.
    const TCounted report(FReporting);
    OnChange(CanUndo, CanRedo);
}

// Whether the record can be applied to the document as it stands now: undoing takes out the
// NewData bytes at Adr and puts the OldData bytes back, redoing the other way round. The host
// reshapes the document without records, and opening a file replaces it, so a record may
// describe bytes that are not there any more.
bool THistory::Fits(const TURData& r, bool undo) const {
    const int64_t size = FTarget.Size();
    if (r.Adr < 0) return false;
    if (r.Kind == 'O') return r.Adr < size && r.OldCount() == 1 && r.NewCount() == 1;
    if (r.Kind != 'R') return false;
    const int64_t removed = undo ? r.NewCount() : r.OldCount();
    const int64_t inserted = undo ? r.OldCount() : r.NewCount();
    if (r.Adr > size || removed > size - r.Adr) return false;
    return FTarget.CanHold(size - removed + inserted);
}

bool THistory::Undo() {
    if (FPending > 0 || FReporting > 0 || FApplying > 0) return false;
    if (FCount > 0) {
        const int32_t count = FCount, current = FCurrent;
        --FCount;
        Retreat();
        // The pieces are held here, not in the slot: host code below may rewrite the ring.
        const TURData r = FRecords[size_t(FCurrent)];
        bool applied;
        if (!Fits(r, true)) {
            // The document no longer is what this record was made against: drop the record,
            // and with it the redoable records that would follow from it.
            FTop = FCount;
            applied = false;
        } else {
            applied = Apply(r, true);
            if (!applied) {
                FCount = count;  // out of memory: the record stays to be undone
                FCurrent = current;
            }
        }
        // The caret event runs host code: the record is not looked at again.
        if (applied) FTarget.RecordApplied(r.Adr);
    }
    UpdateState();
    return true;
}

bool THistory::Redo() {
    if (FPending > 0 || FReporting > 0 || FApplying > 0) return false;
    if (FCount < FTop) {
        const int32_t count = FCount, current = FCurrent;
        const TURData r = FRecords[size_t(FCurrent)];
        if (!Fits(r, false)) {
            FTop = FCount;  // dropped, with every record after it
        } else {
            // Counted as redone before the caret event, so that the host finds a history that
            // matches the document.
            ++FCount;
            Advance();
            if (Apply(r, false)) {
                FTarget.RecordApplied(r.Adr);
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
