// Search and replace: find a byte pattern from the caret, select it, replace it undoably.

#include "Veldan.h"
#include "../document/search_simd.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace veldan {

namespace {
const char* const kNotFound = "String or Hex Data not Found";

// Whether pat stands at offset at, under the search's case rule; false too where the bytes
// cannot be read.
bool Occurs(const TDocument& doc, const std::string& pat, bool caseSens, int64_t at) {
    std::vector<uint8_t> here(pat.size());
    if (!doc.Read(at, here.data(), here.size())) return false;
    for (size_t i = 0; i < pat.size(); ++i) {
        uint8_t a = uint8_t(pat[i]), b = here[i];
        if (!caseSens) {
            a = scan::Fold(a);
            b = scan::Fold(b);
        }
        if (a != b) return false;
    }
    return true;
}
}  // namespace

int64_t TVeldan::FindFrom(const std::string& pat, bool caseSens, bool forward, int64_t from) {
    bool stopped = false;
    return FindAs(TOperation::Search, pat, caseSens, forward, from, stopped);
}

int64_t TVeldan::FindAs(TOperation op, const std::string& pat, bool caseSens, bool forward, int64_t from,
                        bool& stopped) {
    stopped = false;
    // The one allocation: the folded copy of the pattern.
    std::string p = pat;
    if (!caseSens)
        for (char& ch : p) ch = char(scan::Fold(uint8_t(ch)));
    const int64_t m = int64_t(p.size());
    const int64_t size = DataSize();
    if (m == 0 || size == 0) return -1;
    const auto* pb = reinterpret_cast<const uint8_t*>(p.data());
    // What the steps count: the bytes after a forward start, the starts below a backward one.
    const int64_t total = forward ? std::max<int64_t>(size - std::max<int64_t>(from, 0), 0)
                                  : (from < 0 ? 0 : std::max<int64_t>(std::min(from, size - m) + 1, 0));
    int64_t found = -1;
    const bool done = bool(RunOperation(op, total, [&](IProgress& progress) {
        found = forward ? Document().FindForward(pb, m, !caseSens, from, &progress)
                        : Document().FindBackward(pb, m, !caseSens, from, &progress);
        return !FRunner.CancelRequested;
    }));
    if (!done) {
        stopped = true;  // cancelled, or refused while another operation runs
        return -1;
    }
    // Bytes that could not be read were not searched: no occurrence is claimed past them.
    return NoteReadFailure() ? -1 : found;
}

bool TVeldan::SearchStr(const std::string& pat, bool caseSens, bool bForward) {
    bool stopped = false;
    return SearchAs(TOperation::Search, pat, caseSens, bForward, stopped);
}

bool TVeldan::SearchAs(TOperation op, const std::string& pat, bool caseSens, bool bForward, bool& stopped) {
    const int64_t m = int64_t(pat.size());
    const int64_t size = DataSize();
    int64_t c = GetCurrentAdr();
    if (c < 0) c = 0;
    if (c > size) c = size;

    // Forward: windows start after the caret. Backward: at or before the byte before the
    // caret, or at 0 itself when the caret stands on 0.
    const int64_t found = FindAs(op, pat, caseSens, bForward, bForward ? c + 1 : (c == 0 ? 0 : c - 1), stopped);

    if (found >= 0) {
        GotoAdr(found);
        FCaret.SelStart = found;
        FCaret.SelEnd = found + m - 1;
        SetSelectionState(true);
        DrawGrid();
        return true;
    }
    // A search that was stopped found nothing and says nothing: caret and selection stay.
    return stopped ? false : NotFound(bForward);
}

bool TVeldan::NotFound(bool bForward) {
    if (bForward) GotoEnd();
    else GotoBegin();
    DrawGrid();
    FPlatform.MessageDlg(kNotFound, "Warning", TMsgButtons::OK, TMsgIcon::Warning);
    return false;
}

bool TVeldan::ReplaceStr(const std::string& pat, bool caseSens, bool bForward, const std::string& rep) {
    // The search's own events (caret, selection) come before any record exists, so the edit
    // primitive cannot see what host code did there: the document must still be the one searched.
    const uint64_t edits = Document().EditCount();
    bool stopped = false;
    const bool found = SearchAs(TOperation::Replace, pat, caseSens, bForward, stopped);
    if (stopped) return false;
    const int64_t r = int64_t(rep.size());
    // A read-only document is searched and the occurrence selected, but never changed.
    if (found && !pat.empty() && r > 0 && !FReadOnly) {
        NormalizeSelection();
        const int64_t start = FCaret.SelStart;
        const int64_t n = FCaret.SelEnd - FCaret.SelStart + 1;
        // The selection must still be the occurrence found.
        if (Document().EditCount() == edits && n == int64_t(pat.size()) && start >= 0 &&
            start + n <= DataSize() && Occurs(Document(), pat, caseSens, start) &&
            Document().CanHold(DataSize() - n + r)) {
            FDocument->SetModified(true);
            // The selection is cleared first (its event runs host code), then the occurrence
            // gives way to rep in one step.
            if (Document().Replace(start, n, reinterpret_cast<const uint8_t*>(rep.data()), r,
                                   [this] { ClearSelection(); })) {
                GotoAdr(start);
                FCaret.SelStart = start;
                FCaret.SelEnd = start + r - 1;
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
