// A plain byte-vector model of the document and its history, that tests and the fuzzer compare TDocument with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace veldan::test {

// The cells as one block moved by memmove, the capacity rule, and the undo ring as two lists:
// the records that can be undone (newest last) and those that can be redone (next last).
class TDocumentModel {
public:
    using TBytes = std::vector<uint8_t>;
    struct TRecord {
        int64_t Adr = 0;
        TBytes Old, New;
        char Kind = 'R';
        uint64_t Serial = 0;
    };

    TBytes Cells;  // the capacity
    int64_t Size = 0;
    int64_t Limit = 0x7FFFFFFF;
    size_t Capacity = 25;  // history slots
    std::deque<TRecord> Done;
    std::deque<TRecord> Undone;

    TBytes Bytes() const { return TBytes(Cells.begin(), Cells.begin() + Size); }

    void Reset(size_t capacity) {
        Capacity = std::clamp<size_t>(capacity, 1, 4999);
        Done.clear();
        Undone.clear();
    }
    void New(int64_t size) {
        Cells.assign(size_t(size), 0);
        Size = size;
        Done.clear();
        Undone.clear();
    }
    void Load(const TBytes& bytes) {
        Cells = bytes;
        Size = int64_t(bytes.size());
        Done.clear();
        Undone.clear();
    }

    // --- the host's changes -------------------------------------------------------------------
    bool SetSize(int64_t size) {
        if (size < 0 || size > Limit) return false;
        if (size_t(size) > Cells.size()) Cells.resize(size_t(size), 0);
        Size = size;
        return true;
    }
    bool MoveCells(int64_t beg, int64_t end, int64_t to) {
        if (beg < 0 || end < beg - 1 || end >= Size || to < 0) return false;
        const int64_t count = end - beg + 1;
        if (to > Limit - count) return false;
        if (size_t(to + count) > Cells.size()) Cells.resize(size_t(to + count), 0);
        if (count > 0) std::memmove(Cells.data() + to, Cells.data() + beg, size_t(count));
        Size = to + count;
        return true;
    }
    bool SetByte(int64_t at, uint8_t v) {
        if (at < 0 || at >= Size) return false;
        Cells[size_t(at)] = v;
        return true;
    }

    // --- recorded edits (the change itself, then the record) ------------------------------------
    bool Fits(int64_t adr, int64_t removed, int64_t inserted) const {
        return adr >= 0 && removed >= 0 && adr <= Size && removed <= Size - adr &&
               Size - removed + inserted <= Limit;
    }
    // memmove over the capacity, as ReplaceRange always did.
    void Apply(int64_t adr, int64_t removed, const TBytes& with) {
        const int64_t inserted = int64_t(with.size());
        const int64_t newSize = Size - removed + inserted;
        if (size_t(newSize) > Cells.size()) Cells.resize(size_t(newSize), 0);
        const int64_t tail = Size - adr - removed;
        if (tail > 0) std::memmove(Cells.data() + adr + inserted, Cells.data() + adr + removed, size_t(tail));
        if (inserted > 0) std::memcpy(Cells.data() + adr, with.data(), size_t(inserted));
        Size = newSize;
    }
    bool Replace(int64_t adr, int64_t removed, const TBytes& with) {
        if (!Fits(adr, removed, int64_t(with.size()))) return false;
        RecordReplace(adr, removed, with);
        Apply(adr, removed, with);
        return true;
    }
    bool Overwrite(int64_t adr, uint8_t v) {
        if (adr < 0 || adr >= Size) return false;
        RecordOverwrite(adr, v);
        Cells[size_t(adr)] = v;
        return true;
    }
    // The record of an edit, made before its change (the document's protocol): the serial to
    // withdraw it by when host code changed the document before the change was made.
    uint64_t Record(TRecord r) {
        r.Serial = ++FSerial;
        Done.push_back(std::move(r));
        if (Done.size() > Capacity) Done.pop_front();
        Undone.clear();
        return FSerial;
    }
    uint64_t RecordReplace(int64_t adr, int64_t removed, const TBytes& with) {
        return Record({adr, TBytes(Cells.begin() + adr, Cells.begin() + adr + removed), with, 'R'});
    }
    uint64_t RecordOverwrite(int64_t adr, uint8_t v) { return Record({adr, TBytes{Cells[size_t(adr)]}, TBytes{v}, 'O'}); }
    // Takes the record out, if the ring still holds it; nothing is redoable afterwards.
    void Withdraw(uint64_t serial) {
        for (auto it = Done.begin(); it != Done.end(); ++it) {
            if (it->Serial != serial) continue;
            Done.erase(it);
            Undone.clear();
            return;
        }
    }

    // --- history ------------------------------------------------------------------------------
    // The offset the caret goes to, or -1 when nothing was applied.
    int64_t Undo() { return Step(true); }
    int64_t Redo() { return Step(false); }
    bool CanUndo() const { return !Done.empty(); }
    bool CanRedo() const { return !Undone.empty(); }

private:
    uint64_t FSerial = 0;

    // Undo takes the newest record that can be undone and removes its new bytes for its old
    // ones; Redo the other way round. A record that no longer fits is dropped, and with it
    // everything that could be redone.
    int64_t Step(bool undo) {
        auto& from = undo ? Done : Undone;
        if (from.empty()) return -1;
        TRecord r = std::move(from.back());
        from.pop_back();
        if (!FitsRecord(r, undo)) {
            Undone.clear();
            return -1;
        }
        Apply(r.Adr, int64_t((undo ? r.New : r.Old).size()), undo ? r.Old : r.New);
        const int64_t adr = r.Adr;
        if (undo) Undone.push_back(std::move(r));
        else Done.push_back(std::move(r));
        return adr;
    }
    bool FitsRecord(const TRecord& r, bool undo) const {
        if (r.Kind == 'O') return r.Adr >= 0 && r.Adr < Size;
        const TBytes& removed = undo ? r.New : r.Old;
        const TBytes& inserted = undo ? r.Old : r.New;
        return Fits(r.Adr, int64_t(removed.size()), int64_t(inserted.size()));
    }
};

}  // namespace veldan::test
