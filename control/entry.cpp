// Byte entry: digits and characters typed into the document.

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
        if (DigitChars[ch]) EnterValue(DigitValue(ch), FSelected);
        else FPlatform.Beep();
        return;
    }
    if (ch < 32) return;
    EnterValue(ch, FSelected);
    NextCell();
    FDigitPos = 0;
}

void TVeldan::EnterValue(uint8_t Value, bool ReplaceSelection) {
    if (FReadOnly) return;
    const int base = FHexMode == hmDec ? 10 : FHexMode == hmBin ? 2 : 16;
    const int digits = FHexMode == hmDec ? 3 : FHexMode == hmBin ? 8 : 2;

    const int64_t cur = GetCurrentAdr();
    uint8_t value = Value;

    // Each record is reported before its change, and ApplyRecorded makes the change only on the
    // document it was recorded against; otherwise the entry gives up.
    //
    // A further digit on the append position has no byte to combine with: it starts a new
    // appended byte instead, and a selection made meanwhile is left alone as for any further
    // digit.
    const bool first = FDigitPos == 0 || cur == FDataSize;
    if (first && FDigitPos == 0 && ReplaceSelection) {
        NormalizeSelection();
        int64_t s = FSelStart, e = FSelEnd;
        if (s > FDataSize) s = FDataSize;
        const int64_t n = e >= s ? e - s + 1 : 0;
        if (!ReserveData(int64_t(FDataSize) - n + 1)) {
            FPlatform.Beep();
            return;
        }
        THistory::TPending rec = FHistory->Add(&value, FData.data(), 1, int32_t(n), 0, int32_t(s));
        // The selection is cleared first, on the range recorded (its event runs host code too);
        // then the range gives way to the byte in one step.
        if (rec.Intact()) {
            FSelStart = int32_t(s);
            FSelEnd = int32_t(s + n - 1);
            ClearSelection();
        }
        if (ApplyRecorded(std::move(rec), s, n, &value, 1)) {
            GotoAdr(int32_t(s));
            FDigitPos = 1;
        }
    } else if (first && (InsertMode || cur == FDataSize)) {
        if (!ReserveData(int64_t(FDataSize) + 1)) {
            FPlatform.Beep();
            return;
        }
        if (ApplyRecorded(FHistory->Add(&value, FData.data(), 1, 0, 0, int32_t(cur)), cur, 0, &value, 1))
            FDigitPos = 1;
    } else if (first) {
        if (ApplyRecorded(FHistory->AddOverwrite(int32_t(cur), value, FData[int32_t(cur)]), cur, 1, &value, 1))
            FDigitPos = 1;
    } else {
        const int v = FData[int32_t(cur)] * base + Value;
        if (v > 255) {
            FDigitPos = 0;
            FPlatform.Beep();
        } else {
            value = uint8_t(v);
            if (ApplyRecorded(FHistory->AddOverwrite(int32_t(cur), value, FData[int32_t(cur)]), cur, 1, &value, 1)) {
                if (++FDigitPos >= digits) {
                    FDigitPos = 0;
                    NextCell();
                }
            } else {
                FDigitPos = 0;
            }
        }
    }
    FModified = true;
    DrawGrid();
}

}  // namespace veldan
