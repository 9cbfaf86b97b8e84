// The document as text for the accessibility providers: the rows as shown, in fixed-length
// rows, made only for the part that is asked for.
#include "accessibletext.h"

#include <algorithm>

#include "Veldan.h"
#include "format.h"
#include "numeric.h"

namespace veldan {

namespace {

// Presents the document as one string of equal-length rows, so a position in the text is turned
// into a row, cell or byte by arithmetic and no text has to be stored. Shape() derives the row
// layout from the style and data size in force at the call, and the public methods start from it,
// directly or through Visible() and Length(). Units, caret, selection and screen points are then
// mapped through that layout; RowText() reads document bytes, and only for the rows Text()
// returns. Positions computed under one style or size don't carry over to another.
int ValueWidth(THexMode m) { return m == hmDec ? 3 : m == hmBin ? 8 : 2; }

// The words of a row: the label, each value cell with its space, each character; the row's
// last word takes the line feed. Every row has the same number of them.
int64_t WordsPerRow(const TAccessibleText::TShape& s) {
    // With label, values and characters all hidden a row is just its line feed; the floor of 1
    // keeps that a word and keeps the divisions by this count valid.
    return std::max<int64_t>((s.Label > 0 ? 1 : 0) + (s.Cell > 0 ? s.Bpl : 0) + s.Chars, 1);
}

// Example with 16 bytes a line, an 8-wide label and 3-wide cells: column 8 is word 1, column 56 is
// word 17 (1 + 16 + 0), and the line feed at column 72 falls through to word 32, the last. With
// hidden values the range test fails before the division by Cell.
int64_t WordOfColumn(const TAccessibleText::TShape& s, int64_t col) {
    const int64_t label = s.Label > 0 ? 1 : 0, values = s.Cell > 0 ? s.Bpl : 0;
    if (col < s.Label) return 0;
    int64_t c = col - s.Label;
    if (c < s.Cell * s.Bpl) return label + c / s.Cell;
    c -= s.Cell * s.Bpl;
    if (c < s.Chars) return label + values + c;
    return WordsPerRow(s) - 1;
}

// The inverse of WordOfColumn for a word's first column. In the same layout word 17 loses 1 for
// the label and 16 for the values, which gives 8 + 48 + 0 = 56.
int64_t ColumnOfWord(const TAccessibleText::TShape& s, int64_t word) {
    if (s.Label > 0) {
        if (word == 0) return 0;
        --word;
    }
    if (s.Cell > 0) {
        if (word < s.Bpl) return s.Label + word * s.Cell;
        word -= s.Bpl;
    }
    return s.Label + s.Cell * s.Bpl + word;
}

}  // namespace

void TAccessibleText::AppendValue(std::string& out, uint8_t b, THexMode mode) {
    char buf[8];
    switch (mode) {
        case hmDec: WriteDec3(buf, b); break;
        case hmBin: WriteBin8(buf, b); break;
        default: WriteHex2(buf, b); break;
    }
    // The width must stay the one Shape() builds Cell from, less the space; otherwise the rows
    // lose their fixed length and every position after this cell shifts.
    out.append(buf, size_t(ValueWidth(mode)));
}

TAccessibleText::TShape TAccessibleText::Shape() const {
    TShape s;
    s.Bpl = BplOf(FV.Style().BytesPerLine);
    const int64_t size = std::max<int64_t>(FV.DataSize(), 0);
    if (FV.Style().OffsetVisible) {
        const bool dec = FV.Style().OffsetMode == omDec;
        int digits = 0;
        // Digits are counted on the size, which is never below the last row's offset, so every
        // label fits. A size of 0x1000000 needs 7 hexadecimal digits; an empty document counts 0
        // and takes the minimum.
        for (int64_t v = size; v > 0; v /= dec ? 10 : 16) ++digits;
        s.LabelDigits = std::max(digits, dec ? 8 : 6);
        s.Label = s.LabelDigits + 2;  // the colon and a space
    }
    if (FV.Style().HexVisible) s.Cell = ValueWidth(FV.Style().HexMode) + 1;
    if (FV.Style().TextVisible) s.Chars = s.Bpl;
    s.Row = s.Label + s.Cell * s.Bpl + s.Chars + 1;
    // With 16 bytes a line, 32 bytes give 3 rows, the last one blank, and an empty document gives
    // 1. Rows is therefore never 0.
    s.Rows = size / s.Bpl + 1;  // the append position has its row
    return s;
}

int64_t TAccessibleText::Length() const {
    const TShape s = Shape();
    return s.Row * s.Rows;
}

TAccessibleText::TPages TAccessibleText::Pages(const TShape& s) const {
    const int64_t top = int64_t(FV.GetTopOffset()) / s.Bpl;
    const int64_t v = RowsOf(FV.Grid().VisibleLines);
    // With the top at row 10 and 4 rows in view, Shift is 2: rows 0 and 1 form the first page and
    // row 10 starts page 3, as (10 + 2) / 4 = 3. The outer remainder turns a full page of shift
    // into 0.
    return TPages{v, (v - top % v) % v};
}

int64_t TAccessibleText::UnitCount(const TShape& s, TTextUnit unit) const {
    switch (unit) {
        case TTextUnit::Character: return s.Row * s.Rows;
        case TTextUnit::Word: return WordsPerRow(s) * s.Rows;
        case TTextUnit::Line: return s.Rows;
        case TTextUnit::Page: {
            const TPages p = Pages(s);
            // The page index of the last row, plus one.
            return (s.Rows - 1 + p.Shift) / p.Rows + 1;
        }
        case TTextUnit::Document: return 1;
    }
    return 1;
}

int64_t TAccessibleText::UnitIndex(int64_t pos, TTextUnit unit) const {
    const TShape s = Shape();
    // The end position belongs to no character, so it is counted with the last one. Row and Rows
    // are at least 1, which keeps the upper bound from going negative.
    pos = std::clamp<int64_t>(pos, 0, s.Row * s.Rows - 1);
    const int64_t row = pos / s.Row;
    switch (unit) {
        case TTextUnit::Character: return pos;
        case TTextUnit::Word: return row * WordsPerRow(s) + WordOfColumn(s, pos % s.Row);
        case TTextUnit::Line: return row;
        case TTextUnit::Page: {
            const TPages p = Pages(s);
            return (row + p.Shift) / p.Rows;
        }
        case TTextUnit::Document: return 0;
    }
    return pos;
}

int64_t TAccessibleText::UnitBoundary(int64_t index, TTextUnit unit) const {
    const TShape s = Shape();
    const int64_t len = s.Row * s.Rows;
    // Needed for pages too: the formula below would put page 0 at -Shift rows when the first page
    // is short.
    if (index <= 0) return 0;
    if (index >= UnitCount(s, unit)) return len;
    switch (unit) {
        case TTextUnit::Character: return index;
        case TTextUnit::Word: {
            const int64_t w = WordsPerRow(s);
            return index / w * s.Row + ColumnOfWord(s, index % w);
        }
        case TTextUnit::Line: return index * s.Row;
        case TTextUnit::Page: {
            const TPages p = Pages(s);
            return (index * p.Rows - p.Shift) * s.Row;
        }
        case TTextUnit::Document: return len;
    }
    return len;
}

std::string TAccessibleText::RowText(int64_t row, const TShape& s) const {
    std::string t;
    t.reserve(size_t(s.Row));
    const int64_t first = row * s.Bpl;
    // The row's bytes; those that cannot be read read as blanks.
    uint8_t bytes[256];
    // ReadShown clips the count to the document and stops at the first byte it can't read, so
    // everything after that byte in the row is blank as well. On the append row of a document that
    // ends on a full line it returns 0.
    const int64_t shown = FV.ReadShown(first, s.Bpl, bytes);
    if (s.Label > 0) {
        // Every row's label as wide as the last one's, so that rows keep one length.
        char buf[kOffsetLabelCapacity];
        const uint64_t v = uint64_t(first);
        const int n = FV.Style().OffsetMode == omDec ? WriteDigits<10>(buf, v, s.LabelDigits)
                                              : WriteDigits<16>(buf, v, s.LabelDigits);
        t.append(buf, size_t(n));
        t += ": ";
    }
    if (s.Cell > 0)
        for (int64_t k = 0; k < s.Bpl; ++k) {
            // Blanks as wide as a value keep the later columns in place.
            if (k < shown) AppendValue(t, bytes[k], FV.Style().HexMode);
            else t.append(size_t(s.Cell - 1), ' ');
            t += ' ';
        }
    if (s.Chars > 0)
        for (int64_t k = 0; k < s.Bpl; ++k) {
            if (k < shown) {
                t += AccessibleChar(bytes[k]);
            } else {
                t += ' ';
            }
        }
    t += '\n';
    return t;
}

std::string TAccessibleText::Text(int64_t start, int64_t end, int64_t maxChars) const {
    const TShape s = Shape();
    const int64_t len = s.Row * s.Rows;
    start = std::clamp<int64_t>(start, 0, len);
    end = std::clamp<int64_t>(end, start, len);
    // Only the rows of what is handed out are made.
    const int64_t most = maxChars >= 0 ? maxChars : kAccessibleTextLimit;
    // Comparing against the difference avoids an overflow of start + most when maxChars is huge.
    if (most < end - start) end = start + most;
    std::string out;
    out.reserve(size_t(std::min<int64_t>(end - start, kAccessibleTextLimit)));
    // With 73-character rows, the range 70 to 80 takes columns 70 to 72 of row 0 and columns 0 to
    // 6 of row 1.
    for (int64_t row = start / s.Row; row * s.Row < end; ++row) {
        const std::string r = RowText(row, s);
        const int64_t from = std::max(start - row * s.Row, int64_t(0));
        const int64_t to = std::min(end - row * s.Row, s.Row);
        out.append(r, size_t(from), size_t(to - from));
    }
    return out;
}

int64_t TAccessibleText::PosOfByte(int64_t offset, bool valuesSide) const {
    const TShape s = Shape();
    offset = std::clamp<int64_t>(offset, 0, std::max<int64_t>(FV.DataSize(), 0));
    const int64_t row = offset / s.Bpl, k = offset % s.Bpl;
    // A hidden column can't hold the position, so the other side is used. In the 73-character
    // layout byte 20 is at 73 + 8 + 4 * 3 = 93 among the values and at 73 + 8 + 48 + 4 = 133 among
    // the characters.
    const bool values = (valuesSide && s.Cell > 0) || s.Chars == 0;
    return row * s.Row + s.Label + (values ? k * s.Cell : s.Cell * s.Bpl + k);
}

int64_t TAccessibleText::ByteAt(int64_t pos) const {
    const TShape s = Shape();
    pos = std::clamp<int64_t>(pos, 0, s.Row * s.Rows);
    const int64_t row = pos / s.Row, col = pos % s.Row;
    int64_t k = 0;
    // A position in the label stands for the row's first byte.
    if (col < s.Label) k = 0;
    else if (col - s.Label < s.Cell * s.Bpl) k = (col - s.Label) / s.Cell;
    else if (col - s.Label - s.Cell * s.Bpl < s.Chars) k = col - s.Label - s.Cell * s.Bpl;
    else k = s.Bpl;  // the line feed: the next row's first byte
    // Blank cells after the data, and the end of the text, all give the append position.
    return std::min<int64_t>(row * s.Bpl + k, std::max<int64_t>(FV.DataSize(), 0));
}

int64_t TAccessibleText::PosAt(int x, int y) const {
    const TShape s = Shape();
    const int64_t topRow = int64_t(FV.GetTopOffset()) / s.Bpl;
    const int64_t rows = RowsOf(FV.Grid().VisibleLines);
    const int64_t dy = (int64_t(y) - FV.Grid().TopMargin) / std::max(FV.Grid().LineHeight, 1);
    // Points above or below the grid go to the nearest row in view, and rows below the document go
    // to its last row.
    const int64_t row = std::min(topRow + std::clamp<int64_t>(dy, 0, rows - 1), s.Rows - 1);
    const int64_t px = int64_t(x) + FV.GetHorzScrollPos();
    // Slot 0 is the label, 1 to Bpl the values, and Bpl + 1 to 2 * Bpl the characters. The scroll
    // position was added to x because ColumnX is measured from the unscrolled left edge.
    int64_t slot = 0;
    while (slot < 2 * s.Bpl && px >= FV.Grid().ColumnX[size_t(slot + 1)]) ++slot;
    const int64_t base = row * s.Row;
    if (slot == 0) return base;
    // With hidden values, a point in their slots gives the row's first character.
    if (slot <= s.Bpl) return base + s.Label + (s.Cell > 0 ? (slot - 1) * s.Cell : s.Cell * s.Bpl);
    return base + s.Label + s.Cell * s.Bpl + std::min(slot - s.Bpl - 1, std::max<int64_t>(s.Chars - 1, 0));
}

void TAccessibleText::Selection(int64_t& start, int64_t& end) const {
    const bool values = FV.IsHexSide();
    // The size test also protects the clamps below, whose upper bound would be -1 in an empty
    // document.
    if (FV.Caret().Selected && FV.DataSize() > 0) {
        const int64_t a = std::clamp<int64_t>(std::min(FV.Caret().SelStart, FV.Caret().SelEnd), 0, FV.DataSize() - 1);
        const int64_t b = std::clamp<int64_t>(std::max(FV.Caret().SelStart, FV.Caret().SelEnd), 0, FV.DataSize() - 1);
        const TShape s = Shape();
        start = PosOfByte(a, values);
        // SelStart and SelEnd both name selected bytes, while the end returned is exclusive. A
        // value's trailing space is left out: bytes 0 and 1 in two-digit cells give 8 to 11 + 2 =
        // 13.
        end = PosOfByte(b, values) + ((values && s.Cell > 0) || s.Chars == 0 ? std::max<int64_t>(s.Cell - 1, 1) : 1);
        return;
    }
    start = end = PosOfByte(std::clamp<int64_t>(FV.GetCurrentAdr(), 0, std::max<int64_t>(FV.DataSize(), 0)), values);
}

void TAccessibleText::Visible(int64_t& start, int64_t& end) const {
    const TShape s = Shape();
    const int64_t top = int64_t(FV.GetTopOffset()) / s.Bpl;
    start = std::min(top, s.Rows) * s.Row;
    end = std::min(top + RowsOf(FV.Grid().VisibleLines), s.Rows) * s.Row;
}

std::vector<TRect> TAccessibleText::Bounds(int64_t start, int64_t end) const {
    std::vector<TRect> rects;
    const TShape s = Shape();
    int64_t vs = 0, ve = 0;
    Visible(vs, ve);
    start = std::max(start, vs);
    end = std::min(end, ve);
    // An empty range inside the view passes, so that a caret gets a rectangle of zero width.
    if (end <= start && !(start == end && start >= vs && start < ve)) return rects;
    const int64_t B = s.Bpl, topRow = vs / s.Row, hpos = FV.GetHorzScrollPos();
    // The screen slot a column of the row text is drawn in.
    auto slotOf = [&](int64_t col) -> int64_t {
        if (col < s.Label) return 0;
        if (col - s.Label < s.Cell * B) return 1 + (col - s.Label) / s.Cell;
        if (col - s.Label - s.Cell * B < s.Chars) return B + 1 + (col - s.Label - s.Cell * B);
        return 2 * B + 1;
    };
    auto x = [&](int64_t slot) {
        // The clamp keeps the line feed's slot, and the one after it, within the table.
        return int64_t(FV.Grid().ColumnX[size_t(std::clamp<int64_t>(slot, 0, int64_t(FV.Grid().ColumnX.size()) - 1))]) - hpos;
    };
    // The start + 1 lets an empty range run through the loop once.
    for (int64_t row = start / s.Row; row * s.Row < std::max(end, start + 1) && row * s.Row < ve; ++row) {
        const int64_t from = std::max(start - row * s.Row, int64_t(0));
        const int64_t to = std::min(std::max(end, start) - row * s.Row, s.Row);
        // The last column covered is to - 1. Columns 8 to 13 of the example layout span slots 1
        // and 2, so the right edge is where slot 3 begins.
        const int64_t sa = slotOf(from), sb = to > from ? slotOf(to - 1) : sa;
        const int64_t left = x(sa);
        int64_t right = to > from ? x(sb + 1) : left;
        // The line feed has no drawn width, so a range that includes it ends at the left edge of
        // its slot.
        if (sb == 2 * B + 1 || sb == 0) right = to > from ? x(sb == 0 ? 1 : sb) : left;
        const int64_t y = int64_t(FV.Grid().TopMargin) + (row - topRow) * FV.Grid().LineHeight;
        rects.push_back(TRect{HalfRangePixel(left), HalfRangePixel(y), HalfRangePixel(std::max(left, right)),
                              HalfRangePixel(y + FV.Grid().LineHeight)});
    }
    return rects;
}


}  // namespace veldan
