// Byte entry: digits and characters typed into the document.

#include <cstdint>
#include <utility>

#include "Veldan.h"

namespace veldan {

namespace {

// The value of a digit character, read as a hexadecimal digit.
uint8_t DigitValue(uint8_t ch) {
    if (ch >= '0' && ch <= '9') return uint8_t(ch - '0');
    if (ch >= 'A' && ch <= 'F') return uint8_t(ch - 'A' + 10);
    if (ch >= 'a' && ch <= 'f') return uint8_t(ch - 'a' + 10);
    return 0;
}

}  // namespace

void TVeldan::HandleKeyPress(char key) {
    const uint8_t ch = uint8_t(key);
    if (IsHexSide()) {
        if (DigitChars[ch]) EnterValue(DigitValue(ch), FCaret.Selected);
        else FPlatform.Beep();
        return;
    }
    if (ch < 32) return;
    EnterValue(ch, FCaret.Selected);
    NextCell();
    FCaret.Digit = 0;
}

TOutcome TVeldan::EnterValue(uint8_t Value, bool ReplaceSelection) {
    if (FReadOnly) return TReason::ReadOnly;
    const int base = FStyle.HexMode == hmDec ? 10 : FStyle.HexMode == hmBin ? 2 : 16;
    const int digits = FStyle.HexMode == hmDec ? 3 : FStyle.HexMode == hmBin ? 8 : 2;

    const int64_t cur = GetCurrentAdr();
    const int64_t size = DataSize();
    TDocument& doc = Document();
    uint8_t value = Value;
    TOutcome r = TReason::Done;

    // Each change goes through the document's edit primitive, which reports its record first and
    // gives up when host code run from there changed the document.
    //
    // A further digit on the append position has no byte to combine with: it starts a new
    // appended byte instead, and a selection made meanwhile is left alone as for any further
    // digit.
    const bool first = FCaret.Digit == 0 || cur == size;
    // A byte that a further digit of it will write over is interim: the byte that replaces it
    // then joins the bytes typed before, so typing keeps the document in few pieces.
    using TKeep = TDocument::TKeep;
    const int digitsAfter = first ? 1 : FCaret.Digit + 1;
    const TKeep keep = IsHexSide() && digitsAfter < digits ? TKeep::Interim : TKeep::Lasting;
    // The bytes whose cells changed, painted when the window next asks; none known: the whole
    // grid now. A byte written over changes its own cell, one put in or taken out every cell
    // after it.
    int64_t changedFrom = -1, changedTo = -1;
    if (first && FCaret.Digit == 0 && ReplaceSelection) {
        NormalizeSelection();
        int64_t s = FCaret.SelStart, e = FCaret.SelEnd;
        if (s > size) s = size;
        const int64_t n = e >= s ? e - s + 1 : 0;
        if (!doc.CanHold(size - n + 1)) {
            FPlatform.Beep();
            return TReason::Limit;
        }
        // The selection is cleared on the range recorded (its event runs host code) before the
        // range gives way to the byte.
        const auto clearRecorded = [&] {
            FCaret.SelStart = s;
            FCaret.SelEnd = s + n - 1;
            ClearSelection();
        };
        if ((r = doc.Replace(s, n, &value, 1, clearRecorded, keep))) {
            changedFrom = s;
            changedTo = n == 1 ? s : INT64_MAX;
            GotoAdr(s);
            FCaret.Digit = 1;
        }
    } else if (first && (InsertMode || cur == size)) {
        if (!doc.CanHold(size + 1)) {
            FPlatform.Beep();
            return TReason::Limit;
        }
        if ((r = doc.Replace(cur, 0, &value, 1, {}, keep))) {
            changedFrom = cur;
            changedTo = INT64_MAX;
            FCaret.Digit = 1;
        }
    } else if (first) {
        if ((r = doc.Overwrite(cur, value, {}, keep))) {
            changedFrom = changedTo = cur;
            FCaret.Digit = 1;
        }
    } else {
        uint8_t old = 0;
        const int v = doc.Read(cur, &old, 1) ? old * base + Value : -1;
        if (v < 0) {
            // The byte cannot be read: nothing to combine the digit with.
            FCaret.Digit = 0;
            NoteReadFailure();
            r = TReason::ReadFailed;
        } else if (v > 255) {
            FCaret.Digit = 0;
            FPlatform.Beep();
            r = TReason::OutOfRange;
        } else if ((r = doc.Overwrite(cur, uint8_t(v), {}, keep))) {
            changedFrom = changedTo = cur;
            if (++FCaret.Digit >= digits) {
                FCaret.Digit = 0;
                NextCell();
            }
        } else {
            FCaret.Digit = 0;
        }
    }
    FDocument->SetModified(true);
    if (changedFrom < 0) {
        DrawGrid();
        return r;
    }
    // Keys typed faster than the window paints come to one paint of the rows they changed.
    // The caret is placed again as a repaint would have placed it, with its event.
    InvalidateRange(changedFrom, changedTo);
    if (FWindow && FWindow->HasHandle()) PlaceCaret(FCaret.Col, FCaret.Row);
    return r;
}

}  // namespace veldan
