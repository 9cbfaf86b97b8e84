// Search and replace: find a byte pattern from the caret, select it, replace it undoably.

#include "Veldan.h"
#include "../document/search_simd.h"

#include <utility>

namespace veldan {

namespace {
const char* const kNotFound = "String or Hex Data not Found";

// Whether pat stands at offset at, under the search's case rule; the caller keeps it inside.
bool Occurs(const TVeldan& v, const std::string& pat, bool caseSens, int64_t at) {
    for (size_t i = 0; i < pat.size(); ++i) {
        uint8_t a = uint8_t(pat[i]), b = v.FData[int32_t(at + int64_t(i))];
        if (!caseSens) {
            a = scan::Fold(a);
            b = scan::Fold(b);
        }
        if (a != b) return false;
    }
    return true;
}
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
    const uint64_t edits = FEditCount;
    const bool found = SearchStr(pat, caseSens, bForward);
    const int64_t r = int64_t(rep.size());
    // A read-only document is searched and the occurrence selected, but never changed.
    if (found && !pat.empty() && r > 0 && !FReadOnly) {
        std::vector<uint8_t> buf(rep.begin(), rep.end());
        NormalizeSelection();
        const int64_t start = FSelStart;
        const int64_t n = int64_t(FSelEnd) - FSelStart + 1;
        const int64_t newSize = int64_t(FDataSize) - n + r;
        // The search's events ran host code: the document must be the one searched and the
        // selection still the occurrence found.
        if (FEditCount == edits && n == int64_t(pat.size()) && start >= 0 && start + n <= FDataSize &&
            Occurs(*this, pat, caseSens, start) && ReserveData(newSize)) {
            FModified = true;
            THistory::TPending rec = FHistory->Add(buf.data(), FData.data(), int32_t(r), int32_t(n), 0, int32_t(start));
            // The selection is cleared first (its event runs host code), then the occurrence
            // gives way to rep in one step.
            if (rec.Intact()) ClearSelection();
            if (ApplyRecorded(std::move(rec), start, n, buf.data(), r)) {
                GotoAdr(int32_t(start));
                FSelStart = int32_t(start);
                FSelEnd = int32_t(start + r - 1);
                SetSelectionState(true);
                DrawGrid();
                return true;
            }
            DrawGrid();
        }
    }
    FPlatform.Beep();
    return false;
}

}  // namespace veldan
