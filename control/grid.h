// The grid's layout as a pure function of the style and what a canvas measured: one rule for the screen, one for the printed page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/Platform.h"
#include "parts.h"

namespace veldan {

// The three cells as a canvas measures them in the fonts they are drawn in.
struct TGridMeasures {
    TSize Offset, Hex, Text;
    size_t OffsetLabelLength = 0;  // the label the offset cell was measured on
};

// The screen's cells, each in its own font, for a document of size bytes (its largest offset
// decides the labels' width).
TGridMeasures MeasureScreenCells(const TViewStyle& style, int64_t size, ICanvas& canvas);
// The printed page's cells, all in the value font, with hexadecimal labels.
TGridMeasures MeasurePrintCells(const TViewStyle& style, int64_t size, ICanvas& canvas);

// The screen: one row pitch for all three columns (the tallest font's), the whole rows of a
// client area clientHeight high below topMargin, the columns from leftMargin with the style's
// gaps, groups and positions. style.HexGap is taken as it is (-1 resolved by the caller).
TGridLayout LayoutScreenGrid(const TViewStyle& style, const TGridMeasures& m, int32_t leftMargin, int32_t topMargin,
                             int clientHeight);
// The printed page: the offset label's height as the row pitch, the rows that fit below the
// top margin of a page pageHeight high (1 to 255), a gap of half a character after every cell.
TGridLayout LayoutPrintGrid(const TViewStyle& style, const TGridMeasures& m, int pageHeight);

}  // namespace veldan
