// The undo/redo history: a ring of change records, each holding the pieces a change took out and put in.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "../document/PieceTree.h"

namespace veldan {

using TEventUndoRedo = std::function<void(bool bEnableUndo, bool bEnableRedo)>;

// One change record. The bytes are pieces of the document's sources, which never change, so a
// record costs the same whatever the size of the change, and needs no copy of any byte.
struct TURData {
    int64_t Adr = 0;
    TPieces OldData;  // what the change took out ('O': the one byte overwritten)
    TPieces NewData;  // what it put in ('O': the one byte written)
    char Kind = 0;    // 'O' overwrite of one byte, 'R' replace of OldData by NewData
    uint64_t Serial = 0;  // which record the slot holds, so a record can be found again

    int64_t OldCount() const { return OldData.Size(); }
    int64_t NewCount() const { return NewData.Size(); }
};

// The document a history records changes of, and that it changes back and forth.
class IHistoryTarget {
public:
    virtual ~IHistoryTarget() = default;
    virtual int64_t Size() const = 0;
    // Whether the document may become size bytes long.
    virtual bool CanHold(int64_t size) const = 0;
    // Counts every change of the document: a record stays sound while it stands still.
    virtual uint64_t EditCount() const = 0;
    // removed bytes at adr give way to inserted, with the capacity rule of every edit ('O': one
    // byte written over another). False, with nothing changed, when memory runs out.
    virtual bool ApplyRecord(char kind, int64_t adr, int64_t removed, const TPieces& inserted) = 0;
    // An undo or redo changed the bytes at adr; host code may run here.
    virtual void RecordApplied(int64_t adr) = 0;
};

class THistory {
public:
    // The span from a record to the change it describes. A record is reported before its
    // change is made, so host code runs in between; while a span is open (and while any report
    // runs) Undo and Redo do nothing, because undoing a record that has not been carried out
    // would apply its reverse to bytes it was never made on. The span closes when this goes.
    class TPending {
    public:
        TPending() = default;
        TPending(TPending&& o) noexcept;
        TPending& operator=(TPending&& o) noexcept;
        ~TPending();
        // A record was made and the document has not changed since: the change may be made.
        bool Intact() const;
        // The edit gives up: its record, if the history still holds it, is taken out again.
        void Withdraw();

    private:
        friend class THistory;
        THistory* FHistory = nullptr;
        uint64_t FSerial = 0;
        uint64_t FEdits = 0;
    };

    THistory(int32_t capacity, IHistoryTarget& target);

    // Empties the history and gives it capacity slots (clamped to what a ring can be); reports nothing.
    void Init(int32_t capacity);
    // NewData replaces the OldData.Size() bytes at Adr; OldData must be those bytes of the
    // document as it stands. Make the change while the returned span is open, or withdraw the
    // record. Arguments that cannot describe a change of this document record nothing (an
    // empty span, never Intact).
    TPending Add(const TPieces& OldData, const TPieces& NewData, int64_t Adr);
    // One byte at Adr, OldByte, overwritten by NewByte: each a piece of one byte.
    TPending AddOverwrite(int64_t Adr, const TPieces& NewByte, const TPieces& OldByte);
    // False when refused because a record's change is pending or a report is running.
    bool Undo();
    bool Redo();
    void UpdateState();
    void Advance();
    void Retreat();

    int32_t FCapacity = 0;
    int32_t FCount = 0;
    int32_t FCurrent = 0;
    int32_t FTop = 0;
    std::vector<TURData> FRecords;
    IHistoryTarget& FTarget;
    bool CanUndo = false;
    bool CanRedo = false;
    TEventUndoRedo OnChange;

    // The most slots a history takes; MaxUndo never asks for more.
    static constexpr int32_t kMaxCapacity = 4999;

private:
    // A record that no longer fits the document is never applied (see undoredo.cpp).
    bool Fits(const TURData& r, bool undo) const;
    // Undo and Redo are refused meanwhile, as during a report.
    bool Apply(const TURData& r, bool undo);
    TPending Record(const TPieces& OldData, const TPieces& NewData, int64_t Adr, char kind);
    void Withdraw(uint64_t serial);

    uint64_t FSerial = 0;  // the last record's serial
    int FPending = 0;      // open spans
    int FReporting = 0;    // reports running
    int FApplying = 0;     // records being applied (the document tells its viewer meanwhile)
};

}  // namespace veldan
