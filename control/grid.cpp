// The screen's and the printed page's grid layouts, computed from the style and the measured cells.
#include "grid.h"

#include <algorithm>
#include <climits>
#include <string>

#include "format.h"
#include "numeric.h"

namespace veldan {

namespace {

// Column positions are summed from font metrics and signed gaps; keep them in a range where
// every later addition (a cell width, the caret's -1, a scroll offset) stays defined.
int32_t ClampPixels(int64_t v) {
    constexpr int64_t kLimit = INT32_MAX / 4;
    return int32_t(std::clamp<int64_t>(v, -kLimit, kLimit));
}

// A layout holding the cells as measured, the offset label's height as the row pitch.
TGridLayout MeasuredCells(const TGridMeasures& m) {
    TGridLayout g;
    g.OffsetLabelLength = m.OffsetLabelLength;
    g.OffsetCellWidth = m.Offset.cx;
    g.LineHeight = m.Offset.cy;
    g.HexCellWidth = m.Hex.cx;
    g.HexCellHeight = m.Hex.cy;
    g.TextCellWidth = m.Text.cx;
    g.TextCellHeight = m.Text.cy;
    return g;
}

}  // namespace

TGridMeasures MeasureScreenCells(const TViewStyle& style, int64_t size, ICanvas& c) {
    TGridMeasures m;
    c.SelectFont(style.OffsetFont);
    // Wide enough for the label of every offset the caret can reach, the append position too.
    const std::string label = OffsetLabelSample(size, style.OffsetMode != omDec);
    m.Offset = c.TextExtent(label);
    m.OffsetLabelLength = label.size();
    c.SelectFont(style.HexFont);
    m.Hex = c.TextExtent(style.HexMode == hmDec ? "000" : style.HexMode == hmBin ? "00000000" : "AA");
    c.SelectFont(style.TextFont);
    m.Text = c.TextExtent("M");
    return m;
}

TGridMeasures MeasurePrintCells(const TViewStyle& style, int64_t size, ICanvas& c) {
    TGridMeasures m;
    c.SelectFont(style.HexFont);
    m.Text = c.TextExtent("M");
    m.Hex = c.TextExtent("AA");
    // Measured as the screen's column is, for the largest offset; the printout's labels are hexadecimal.
    const std::string label = OffsetLabelSample(size, true);
    m.Offset = c.TextExtent(label);
    m.OffsetLabelLength = label.size();
    return m;
}

TGridLayout LayoutScreenGrid(const TViewStyle& style, const TGridMeasures& m, int32_t leftMargin, int32_t topMargin,
                             int clientHeight) {
    TGridLayout g = MeasuredCells(m);
    g.LeftMargin = leftMargin;
    g.TopMargin = topMargin;

    // One row pitch for all three columns: the tallest font wins.
    if (g.HexCellHeight < g.LineHeight)
        g.HexCellHeight = g.LineHeight;
    else
        g.LineHeight = g.HexCellHeight;
    if (g.TextCellHeight < g.LineHeight)
        g.TextCellHeight = g.LineHeight;
    else
        g.LineHeight = g.HexCellHeight = g.TextCellHeight;
    // A font that measures no height would leave no row pitch to divide by.
    if (g.LineHeight < 1) g.LineHeight = g.HexCellHeight = g.TextCellHeight = 1;

    g.VisibleLines = std::max(0, (clientHeight - g.TopMargin) / g.LineHeight);

    const int B = std::max<int>(style.BytesPerLine, 1);
    const int64_t gap = style.HexGap;
    g.ColumnX[0] = g.LeftMargin;
    g.ColumnX[1] = style.OffsetVisible
                       ? ClampPixels(int64_t(g.LeftMargin) + g.OffsetCellWidth + (style.HexPos == -1 ? gap : style.HexPos))
                       : g.LeftMargin;
    int group = 1;
    for (int k = 2; k <= B + 1; ++k) {
        int64_t x = g.ColumnX[size_t(k - 1)];
        if (group == style.HexGroup) {
            x += g.HexCellWidth + gap;
            group = 1;
        } else {
            x += g.HexCellWidth;
            ++group;
        }
        g.ColumnX[size_t(k)] = style.HexVisible ? ClampPixels(x) : g.ColumnX[size_t(k - 1)];
    }
    if (style.TextVisible)
        g.ColumnX[size_t(B + 1)] =
            ClampPixels(int64_t(g.ColumnX[size_t(B + 1)]) + (style.TextPos == -1 ? gap : style.TextPos));
    for (int k = B + 2; k <= 2 * B + 1; ++k)
        g.ColumnX[size_t(k)] = style.TextVisible ? ClampPixels(int64_t(g.ColumnX[size_t(k - 1)]) + g.TextCellWidth)
                                                 : g.ColumnX[size_t(k - 1)];
    return g;
}

TGridLayout LayoutPrintGrid(const TViewStyle& style, const TGridMeasures& m, int pageHeight) {
    TGridLayout g = MeasuredCells(m);
    g.Gap = uint8_t(g.TextCellWidth / 2);

    // At least one line, or the page loop would never advance; at most what an 8-bit count held.
    int64_t lines = 1;
    if (g.LineHeight > 0) lines = (int64_t(pageHeight) - style.PrintMarginY) / g.LineHeight;
    g.VisibleLines = int(std::clamp<int64_t>(lines, 1, 255));

    const int64_t W = g.OffsetCellWidth, H = g.HexCellWidth, C = g.TextCellWidth;
    const int64_t gap = g.Gap;
    const int B = style.BytesPerLine;
    g.ColumnX[0] = 0;
    for (int i = 1; i <= B; ++i) g.ColumnX[size_t(i)] = Saturate32(W + gap + (i - 1) * (gap + H));
    const int64_t T = W + gap + int64_t(B) * (H + gap) + gap;
    for (int i = 1; i <= B; ++i) g.ColumnX[size_t(B + i)] = Saturate32(T + (i - 1) * C);
    g.ColumnX[size_t(2 * B + 1)] = Saturate32(int64_t(g.ColumnX[size_t(2 * B)]) + C);
    return g;
}

}  // namespace veldan
