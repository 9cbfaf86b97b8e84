// Search and replace: find a byte pattern from the caret, select it, replace it undoably.

#include "Veldan.h"
#include "search_simd.h"

namespace veldan {

namespace {
const char* const kNotFound = "String or Hex Data not Found";
}  // namespace

bool TVeldan::SearchStr(const std::string& pat, bool caseSens, bool bForward) {
    // The one allocation: the folded copy of the pattern.
    std::string p = pat;
    if (!caseSens)
        for (char& ch : p) ch = char(scan::Fold(uint8_t(ch)));
    const int64_t m = int64_t(p.size());
    int64_t c = GetCurrentAdr();
    if (c < 0) c = 0;
    if (c > FDataSize) c = FDataSize;

    int64_t found = -1;
    if (m > 0 && FDataSize > 0 && FData.data()) {
        const auto* pb = reinterpret_cast<const uint8_t*>(p.data());
        // Forward: windows start after the caret. Backward: at or before the byte before the
        // caret, or at 0 itself when the caret stands on 0.
        if (bForward)
            found = scan::FindFirst(FData.data(), FDataSize, pb, m, !caseSens, c + 1);
        else
            found = scan::FindLast(FData.data(), FDataSize, pb, m, !caseSens, c == 0 ? 0 : c - 1);
    }

    if (found >= 0) {
        const int32_t pos = int32_t(found);
        GotoAdr(pos);
        FSelStart = pos;
        FSelEnd = int32_t(found + m - 1);
        SetSelectionState(true);
        DrawGrid();
        return true;
    }
    if (bForward) GotoEnd();
    else GotoBegin();
    DrawGrid();
    FPlatform.MessageDlg(kNotFound, "Warning", TMsgButtons::OK, TMsgIcon::Warning);
    return false;
}

bool TVeldan::ReplaceStr(const std::string& pat, bool caseSens, bool bForward, const std::string& rep) {
    const bool found = SearchStr(pat, caseSens, bForward);
    const int64_t r = int64_t(rep.size());
    // A read-only document is searched and the occurrence selected, but never changed.
    if (found && !pat.empty() && r > 0 && !FReadOnly) {
        std::vector<uint8_t> buf(rep.begin(), rep.end());
        NormalizeSelection();
        const int64_t start = FSelStart;
        const int64_t n = int64_t(FSelEnd) - FSelStart + 1;
        const int64_t newSize = int64_t(FDataSize) - n + r;
        // The search's events ran host code: the occurrence must still lie in the document.
        if (start >= 0 && n > 0 && start + n <= FDataSize && ReserveData(newSize)) {
            FModified = true;
            FHistory->Add(buf.data(), FData.data(), int32_t(r), int32_t(n), 0, int32_t(start));
            ClearSelection();
            // OnUndoRedo and OnChangeSelection may have re-entered the control.
            if (start + n <= FDataSize && ReserveData(int64_t(FDataSize) - n + r)) {
                // One move of the tail removes the occurrence and opens room for rep.
                if (MoveCells(int32_t(start + n), FDataSize - 1, int32_t(start + r))) {
                    std::copy(buf.begin(), buf.end(), FData.data() + start);
                    GotoAdr(int32_t(start));
                    FSelStart = int32_t(start);
                    FSelEnd = int32_t(start + r - 1);
                    SetSelectionState(true);
                    DrawGrid();
                    return true;
                }
            }
            DrawGrid();
        }
    }
    FPlatform.Beep();
    return false;
}

}  // namespace veldan
