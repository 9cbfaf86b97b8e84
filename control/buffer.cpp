// The editor's side of its document: the vertical range that follows the size, and the host's
// reshaping calls (size, block moves, gaps, single bytes) handed to the document.
#include "Veldan.h"
#include "numeric.h"

#include <algorithm>
#include <cstring>

namespace veldan {

// The vertical range follows the size: the one place it is handed to the scroll state.
static void SetVertRange(TVeldan& v) { v.UpdateVertRange(); }

void TVeldan::DocumentResized() { SetVertRange(*this); }

TOutcome TVeldan::SetDataSize(int64_t newAdr) {
    if (newAdr < -1) return TReason::OutOfRange;
    return Document().SetSize(newAdr + 1);
}

TOutcome TVeldan::MoveCells(int64_t begAdr, int64_t endAdr, int64_t newAdr) {
    return Document().MoveCells(begAdr, endAdr, newAdr);
}

TOutcome TVeldan::DeleteRange(int64_t first, int64_t last) {
    const int64_t size = DataSize();
    if (last >= size || first < 0 || first > last + 1) return TReason::OutOfRange;
    return MoveCells(last + 1, size - 1, first);
}

// Before the end: the cells from pos move up by one, as MoveCells moves them.
TOutcome TVeldan::OpenGapInside(int64_t pos) {
    const int64_t size = DataSize();
    if (pos < 0 || pos > size) return TReason::OutOfRange;
    return MoveCells(pos, size - 1, pos + 1);
}

uint8_t TVeldan::GetByteData(int64_t offset) const { return FDocument->ByteAt(offset); }

bool TVeldan::ReadByteData(int64_t offset, uint8_t& value) {
    value = 0;
    if (offset < 0 || offset >= DataSize() || FDocument->Read(offset, &value, 1)) return true;
    NoteReadFailure();
    return false;
}

int64_t TVeldan::ReadShown(int64_t first, int64_t count, uint8_t* dest) const {
    count = std::min(count, DataSize() - first);
    if (first < 0 || count <= 0) return 0;
    int64_t got = 0;
    const auto take = [&](const uint8_t* p, size_t n) {
        std::memcpy(dest + got, p, n);
        got += int64_t(n);
        return true;
    };
    // A failed read may hand over nothing of a range whose start was readable: the rest is
    // asked for again in ever smaller parts, down to the byte that fails.
    for (int64_t part = count; got < count;) {
        const int64_t before = got;
        if (FDocument->Visit(first + got, std::min(part, count - got), take)) continue;
        if (got == before) {
            if (part == 1) break;
            part = (part + 1) / 2;
        }
    }
    return got;
}

bool TVeldan::NoteReadFailure() {
    if (!FDocument->ReadFailed()) return false;
    FDocument->ClearReadFailed();
    FPlatform.Beep();
    return true;
}

}  // namespace veldan
