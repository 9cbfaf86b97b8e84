// Highlights: adding and removing them, following the document's edits, hints and clicks.
#include <algorithm>
#include <new>

#include "Veldan.h"
#include "numeric.h"

namespace veldan {

int32_t TVeldan::AddHighlight(int64_t start, int64_t length, THighlightLook look, std::string hint) {
    const int64_t size = DataSize();
    if (start < 0 || length < 1 || start > size || length > size - start) return 0;
    const int32_t id = FDocument->Highlights().Add(start, length, look, std::move(hint));
    if (id != 0) FDocument->AnnounceMarks();
    return id;
}

bool TVeldan::RemoveHighlight(int32_t id) {
    if (!FDocument->Highlights().Remove(id)) return false;
    FDocument->AnnounceMarks();
    return true;
}

void TVeldan::ClearHighlights() {
    FDocument->Highlights().Clear();
    FDocument->AnnounceMarks();
}

void TVeldan::MarksChanged() {
    if (FWindow) FWindow->Invalidate();
}

namespace {

// Where the byte at p is after removed bytes at first gave way to inserted: before the change it
// stays, after it it moves with the rest, inside what was removed it keeps its place within
// what came instead, or lands at the change's end when that is shorter.
int64_t Shifted(int64_t p, int64_t first, int64_t removed, int64_t inserted) {
    if (p < first) return p;
    if (p - first >= removed) return p - removed + inserted;
    return first + std::min(p - first, inserted);
}

}  // namespace

// Another view's change: this view keeps its caret, selection and top row on the bytes they
// were on. The caret is placed again once the change has settled.
void TVeldan::DocumentEdited(int64_t first, int64_t removed, int64_t inserted) {
    if (FDocument->Actor() == this) return;  // its own command places the caret
    // Another view's change: the rows of the cells it changed are painted when the window
    // asks (a change in place its own bytes, any other every cell from the first).
    InvalidateRange(first, removed == inserted ? first + removed - 1 : INT64_MAX);
    if (removed == inserted) return;  // in place: nothing moved
    if (!FCaret.Following) {
        FCaret.Following = true;
        FCaret.FollowCaret = FCaret.FollowCaretWas = CellToOffset(FCaret.Col, FCaret.Row);
        FCaret.FollowTop = GetTopOffset();
    }
    FCaret.FollowCaret = Shifted(FCaret.FollowCaret, first, removed, inserted);
    FCaret.FollowTop = Shifted(FCaret.FollowTop, first, removed, inserted);
    FCaret.SelStart = Shifted(FCaret.SelStart, first, removed, inserted);
    FCaret.SelEnd = Shifted(FCaret.SelEnd, first, removed, inserted);
    FCaret.SelAnchor = Shifted(FCaret.SelAnchor, first, removed, inserted);
    // A half-typed byte's first digit belongs to a byte that may no longer be there.
    FCaret.Digit = 0;
}

void TVeldan::EditSettled() {
    // Not in DocumentResized: a layout places the caret, and that reaches host code.
    FitOffsetColumn();
    // Another view's change: the caret goes back onto its byte once that change is over (a
    // change host code makes before then shifts it further).
    if (FCaret.Following) FDocument->Post(this, [this] { FollowBytes(); });
}

void TVeldan::FollowBytes() {
    if (!FCaret.Following) return;
    FCaret.Following = false;
    const int64_t B = BplOf(FStyle.BytesPerLine);
    const int64_t top = GetTopOffset();
    const int64_t page = B * RowsOf(FGrid.VisibleLines);
    // Lines are counted from the top row, rounding down for bytes above it.
    auto lines = [&](int64_t offset) {
        const int64_t d = offset - top;
        return d >= 0 ? d / B : -((-d + B - 1) / B);
    };
    // A caret in view keeps its row: the view moves by the lines its byte moved. One out of view
    // leaves the top row on its own bytes.
    const int64_t was = FCaret.FollowCaretWas;
    const int64_t newTop = was >= top && was - top < page ? top + (lines(FCaret.FollowCaret) - lines(was)) * B
                                                          : FCaret.FollowTop;
    const bool topMoved = ClampTopOffset(newTop) != top;
    if (topMoved) SetTopOffset(ClampTopOffset(newTop));
    if (topMoved || FCaret.FollowCaret != was) GotoAdr(FCaret.FollowCaret);
}

void TVeldan::HighlightsRemoved(const std::vector<int32_t>& ids) {
    for (int32_t id : ids)
        if (OnHighlightRemoved) OnHighlightRemoved(id);
}

int64_t TVeldan::ByteAtPoint(int x, int y) const {
    const int B = int(BplOf(FStyle.BytesPerLine));
    const int64_t lineHeight = std::max(FGrid.LineHeight, 1);
    if (y < FGrid.TopMargin) return -1;
    const int64_t row = (int64_t(y) - FGrid.TopMargin) / lineHeight;
    if (row > FGrid.VisibleLines) return -1;
    const int64_t px = int64_t(x) + GetHorzScrollPos();
    for (int j = 0; j < B; ++j) {
        const bool onHex = FStyle.HexVisible && px >= FGrid.ColumnX[size_t(j + 1)] &&
                           px < int64_t(FGrid.ColumnX[size_t(j + 1)]) + FGrid.HexCellWidth + FStyle.HexGap;
        const bool onText = FStyle.TextVisible && px >= FGrid.ColumnX[size_t(B + j + 1)] &&
                            px < int64_t(FGrid.ColumnX[size_t(B + j + 1)]) + FGrid.TextCellWidth;
        if (onHex || onText) {
            const int64_t offset = GetTopOffset() + row * B + j;
            return offset < DataSize() ? offset : -1;
        }
    }
    return -1;
}

void TVeldan::ShowHighlightTip(int x, int y) {
    if (!FWindow) return;
    const int64_t offset = ByteAtPoint(x, y);
    const int32_t id = offset >= 0 ? FDocument->Highlights().At(offset) : 0;
    THighlight h;
    if (id != 0 && !FDocument->Highlights().Get(id, h)) return;
    // Told only when it changes, so that a resting tip is not restarted by every move.
    if (id == FTipId) return;
    FTipId = id;
    FWindow->SetTip(id != 0 ? h.Hint : std::string());
}

void TVeldan::ClickHighlight(int x, int y) {
    const int64_t offset = ByteAtPoint(x, y);
    if (offset < 0) return;
    const int32_t id = FDocument->Highlights().At(offset);
    if (id != 0 && OnHighlightClick) OnHighlightClick(id, offset);
}

}  // namespace veldan
