// What assistive technologies learn of the control: the snapshot they read and the changes
// the window is told about.
#include <algorithm>

#include "Veldan.h"
#include "accessibletext.h"
#include "format.h"
#include "numeric.h"

namespace veldan {

namespace {

// The label is appended by the length WriteOffsetLabel returns, so the buffer needs no terminator.
// Every mode except omDec passes true as the last argument.
void AppendLabel(std::string& out, int64_t offset, TOffsetMode mode) {
    char buf[kOffsetLabelCapacity];
    out.append(buf, WriteOffsetLabel(buf, offset, mode != omDec));
}

}  // namespace

// Returns false before touching v when there is no window handle, so callers must check the result
// before reading the snapshot.
bool TVeldan::QueryAccessible(TAccessibleView& v) const {
    if (!FWindow || !FWindow->HasHandle()) return false;
    const int64_t B = BplOf(FStyle.BytesPerLine);
    const int64_t size = std::max<int64_t>(DataSize(), 0);
    // The caret may equal size, one past the last byte; HasByte below tells whether a byte could
    // be read there.
    v.CaretOffset = std::clamp<int64_t>(GetCurrentAdr(), 0, size);
    v.HexSide = IsHexSide();
    v.InsertMode = InsertMode;
    uint8_t caretByte = 0;
    v.HasByte = ReadShown(v.CaretOffset, 1, &caretByte) == 1;
    v.Byte = caretByte;
    v.DataSize = size;
    v.ReadOnly = FReadOnly;
    v.Selected = FCaret.Selected && size > 0;
    if (v.Selected) {
        // The selection ends may come in either order and are inclusive. With size 8, SelStart 9
        // and SelEnd 4 give 4 to 7.
        v.SelStart = std::clamp<int64_t>(std::min(FCaret.SelStart, FCaret.SelEnd), 0, size - 1);
        v.SelEnd = std::clamp<int64_t>(std::max(FCaret.SelStart, FCaret.SelEnd), 0, size - 1);
    } else {
        v.SelStart = 0;
        // An end before the start marks an empty inclusive range; 0 to 0 would mean one selected
        // byte.
        v.SelEnd = -1;
    }

    // The caret's row, column by column as drawn; control characters read as dots.
    const int64_t rowStart = int64_t(GetTopOffset()) + int64_t(FCaret.Row) * B;
    // BplOf must not yield more than 256, since B bytes are requested into this buffer.
    uint8_t row[256];
    const int64_t shown = ReadShown(rowStart, B, row);
    std::string& t = v.RowText;
    t.clear();
    // The test allows rowStart equal to size, so an empty row right at the end of the data still
    // gets its label.
    if (FStyle.OffsetVisible && rowStart <= size) AppendLabel(t, rowStart, FStyle.OffsetMode);
    if (FStyle.HexVisible)
        for (int64_t k = 0; k < shown; ++k) {
            if (!t.empty()) t += ' ';
            TAccessibleText::AppendValue(t, row[k], FStyle.HexMode);
        }
    if (FStyle.TextVisible && shown > 0) {
        if (!t.empty()) t += ' ';
        for (int64_t k = 0; k < shown; ++k) t += AccessibleChar(row[k]);
    }

    // The clamp needs at least one entry in ColumnX, otherwise its upper bound falls below zero.
    const size_t col = size_t(std::clamp<int64_t>(FCaret.Col, 0, int64_t(FGrid.ColumnX.size()) - 1));
    const int64_t x = int64_t(FGrid.ColumnX[col]) - GetHorzScrollPos() - 1;
    const int64_t y = int64_t(FGrid.TopMargin) + int64_t(FCaret.Row) * FGrid.LineHeight;
    v.Caret = TRect{HalfRangePixel(x), HalfRangePixel(y), HalfRangePixel(x + CaretWidth()),
                    HalfRangePixel(y + FGrid.LineHeight)};
    return true;
}

const IAccessibleText* TVeldan::AccessibleText() const {
    if (!FWindow || !FWindow->HasHandle()) return nullptr;
    // Made on first use: a control nobody reads pays nothing.
    if (!FAccessibleText) FAccessibleText = std::make_unique<TAccessibleText>(*this);
    return FAccessibleText.get();
}

void TVeldan::NoteAccessibleChange() {
    if (!FWindow || !FWindow->HasHandle()) return;
    TAccessSeen now;
    now.Valid = true;
    // Division drops the remainder when the top offset is not a multiple of the row length: top 5,
    // row 2 and 16 bytes per line give 37 / 16 = 2.
    now.Line = (int64_t(GetTopOffset()) + int64_t(FCaret.Row) * BplOf(FStyle.BytesPerLine)) / BplOf(FStyle.BytesPerLine);
    now.Caret = GetCurrentAdr();
    now.HexSide = IsHexSide();
    now.Selected = FCaret.Selected;
    now.SelStart = FCaret.SelStart;
    now.SelEnd = FCaret.SelEnd;
    now.DataSize = DataSize();
    // Every change of the bytes counts, the user's, undo's and the host's.
    now.Edits = Document().EditCount();
    const TAccessSeen& was = FAccessSeen;
    unsigned changes = 0;
    // The first call only records a baseline and notifies nobody.
    if (was.Valid) {
        if (now.DataSize != was.DataSize || now.Edits != was.Edits) changes |= acBytes;
        if (now.Line != was.Line) changes |= acCaretLine;
        if (now.Caret != was.Caret || now.HexSide != was.HexSide) changes |= acCaret;
        if (now.Selected != was.Selected ||
            (now.Selected && (now.SelStart != was.SelStart || now.SelEnd != was.SelEnd)))
            changes |= acSelection;
    }
    // was refers to FAccessSeen, so this assignment must follow the comparisons. Storing before
    // notifying means a nested call compares against the new state.
    FAccessSeen = now;
    if (changes) FWindow->NotifyAccessible(changes);
}

int TVeldan::ScalePixels(int pixels) const {
    const int dpi = FWindow ? FWindow->Dpi() : 96;
    if (dpi <= 0 || dpi == 96) return pixels;
    // Adding 48 rounds to nearest, halves up for positive sizes: 2 pixels at 120 dpi give 288 / 96
    // = 3.
    return int((int64_t(pixels) * dpi + 48) / 96);
}

int TVeldan::CaretWidth() const { return ScalePixels(2); }

}  // namespace veldan
