// The document as the accessibility providers' text: fixed-length rows made on demand, and
// the text-range arithmetic over them.
#pragma once

#include "../platform/Platform.h"

namespace veldan {

class TVeldan;
enum THexMode : uint8_t;

class TAccessibleText final : public IAccessibleText {
public:
    explicit TAccessibleText(const TVeldan& v) : FV(v) {}
    int64_t Length() const override;
    int64_t UnitIndex(int64_t pos, TTextUnit unit) const override;
    int64_t UnitBoundary(int64_t index, TTextUnit unit) const override;
    std::string Text(int64_t start, int64_t end, int64_t maxChars) const override;
    void Selection(int64_t& start, int64_t& end) const override;
    void Visible(int64_t& start, int64_t& end) const override;
    std::vector<TRect> Bounds(int64_t start, int64_t end) const override;
    int64_t ByteAt(int64_t pos) const override;
    int64_t PosAt(int x, int y) const override;

    // The shape of a row in the current modes.
    struct TShape {
        int64_t Bpl = 1;
        int64_t Label = 0;     // label characters with the space after it (0 when hidden)
        int64_t Cell = 0;      // one value with the space after it (0 when hidden)
        int64_t Chars = 0;     // the character column (0 when hidden)
        int64_t Row = 1;       // the whole row with its line feed
        int64_t Rows = 1;
        int LabelDigits = 6;
    };
    TShape Shape() const;
    // The row's text, padded to its full length.
    std::string RowText(int64_t row, const TShape& s) const;
    // Where byte offset's cell begins on the side given (values, else characters).
    int64_t PosOfByte(int64_t offset, bool valuesSide) const;
    // One value as the accessible text reads it, in the value mode given: the row snapshot and
    // the document's rows spell the cells alike.
    static void AppendValue(std::string& out, uint8_t b, THexMode mode);

private:
    // The pages: Rows rows each, counted from the top row in view both ways, so that the first
    // one ends Shift rows short.
    struct TPages {
        int64_t Rows = 1, Shift = 0;
    };
    TPages Pages(const TShape& s) const;
    int64_t UnitCount(const TShape& s, TTextUnit unit) const;

    const TVeldan& FV;
};

}  // namespace veldan
