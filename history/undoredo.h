// The undo/redo history: a ring of change records that edits its control's document.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace veldan {

class TVeldan;

using TEventUndoRedo = std::function<void(bool bEnableUndo, bool bEnableRedo)>;

// One change record. The two buffers belong to the slot and are reused by every record
// written into it; both always hold at least one byte.
struct TURData {
    int32_t Adr = 0;
    std::vector<uint8_t> OldData;
    int32_t OldCount = 0;
    std::vector<uint8_t> NewData;
    int32_t NewCount = 0;
    char Kind = 0;  // 'O' overwrite of one byte, 'R' replace of OldCount bytes by NewCount bytes
    uint64_t Serial = 0;  // which record the slot holds, so a record can be found again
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

    THistory(int32_t capacity, TVeldan& owner);

    void Init(int32_t capacity);
    // NewCount bytes of NewData from NewIndex replace OldCount bytes of OldData from Adr,
    // at document offset Adr. OldData is the document; call before changing those bytes, and
    // make the change while the returned span is open, or withdraw the record.
    TPending Add(const uint8_t* NewData, const uint8_t* OldData, int32_t NewCount, int32_t OldCount,
                 int32_t NewIndex, int32_t Adr);
    TPending AddOverwrite(int32_t Adr, uint8_t NewByte, uint8_t OldByte);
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
    TVeldan& FOwner;
    bool CanUndo = false;
    bool CanRedo = false;
    TEventUndoRedo OnChange;

private:
    // A record that no longer fits the document is never applied (see undoredo.cpp).
    bool Fits(const TURData& r, bool undo) const;
    TPending Recorded();
    void Withdraw(uint64_t serial);

    uint64_t FSerial = 0;  // the last record's serial
    int FPending = 0;      // open spans
    int FReporting = 0;    // reports running
};

}  // namespace veldan
