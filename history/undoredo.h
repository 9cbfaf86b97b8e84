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
};

class THistory {
public:
    THistory(int32_t capacity, TVeldan& owner);

    void Init(int32_t capacity);
    // NewCount bytes of NewData from NewIndex replace OldCount bytes of OldData from Adr,
    // at document offset Adr. OldData is the document; call before changing those bytes.
    void Add(const uint8_t* NewData, const uint8_t* OldData, int32_t NewCount, int32_t OldCount,
             int32_t NewIndex, int32_t Adr);
    void AddOverwrite(int32_t Adr, uint8_t NewByte, uint8_t OldByte);
    void Undo();
    void Redo();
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
};

}  // namespace veldan
