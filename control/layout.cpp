// Layout metrics: cell sizes, column positions, scroll pages and the display toggles.
#include <algorithm>
#include <climits>

#include "Veldan.h"
#include "format.h"
#include "numeric.h"
#include "scopes.h"

namespace veldan {

namespace {

// Column positions are summed from font metrics and signed gaps; keep them in a range where
// every later addition (a cell width, the caret's -1, a scroll offset) stays defined.
int32_t ClampPixels(int64_t v) {
    constexpr int64_t kLimit = INT32_MAX / 4;
    return int32_t(std::clamp<int64_t>(v, -kLimit, kLimit));
}

// Measures the three cells in the current fonts and modes.
void Measure(TVeldan& v, ICanvas& c) {
    c.SelectFont(v.FOffsetFont);
    // Wide enough for the label of every offset the caret can reach, the append position too.
    const std::string label = OffsetLabelSample(v.DataSize(), v.FOffsetMode != omDec);
    TSize s = c.TextExtent(label);
    v.FOffsetLabelLength = label.size();
    v.FOffsetCellWidth = s.cx;
    v.FLineHeight = s.cy;

    c.SelectFont(v.FHexFont);
    s = c.TextExtent(v.FHexMode == hmDec ? "000" : v.FHexMode == hmBin ? "00000000" : "AA");
    v.FHexCellWidth = s.cx;
    v.FHexCellHeight = s.cy;

    c.SelectFont(v.FTextFont);
    s = c.TextExtent("M");
    v.FTextCellWidth = s.cx;
    v.FTextCellHeight = s.cy;
}

}  // namespace

void TVeldan::UpdateLayout() {
    if (FScrollUpdating || FCreating || !FWindow) return;
    const int clientW = ClientWidth();
    const int clientH = ClientHeight();
    if (clientH == 0 || clientW == 0) return;

    // The margins the control chooses itself follow the window's resolution (the fonts do
    // through the canvas); HexGap and the positions the host gives stay its pixels.
    FLeftMargin = ScalePixels(3);
    FTopMargin = ScalePixels(2);

    // Measure on the platform's measuring canvas when it has one, so that laying out draws
    // nothing; otherwise inside a drawing bracket.
    if (ICanvas* m = FWindow->MeasureCanvas()) {
        Measure(*this, *m);
    } else {
        TDrawScope draw(*FWindow);
        Measure(*this, draw.Canvas());
    }

    // One row pitch for all three columns: the tallest font wins.
    if (FHexCellHeight < FLineHeight)
        FHexCellHeight = FLineHeight;
    else
        FLineHeight = FHexCellHeight;
    if (FTextCellHeight < FLineHeight)
        FTextCellHeight = FLineHeight;
    else
        FLineHeight = FHexCellHeight = FTextCellHeight;
    // A font that measures no height would leave no row pitch to divide by.
    if (FLineHeight < 1) FLineHeight = FHexCellHeight = FTextCellHeight = 1;

    if (FHexGap == -1) FHexGap = int8_t(std::clamp(FTextCellWidth / 2, 0, int(INT8_MAX)));

    FVisibleLines = std::max(0, (clientH - FTopMargin) / FLineHeight);

    const int B = std::max<int>(FBytesPerLine, 1);
    const int64_t gap = FHexGap;
    FColumnX[0] = FLeftMargin;
    FColumnX[1] = FOffsetVisible
                      ? ClampPixels(int64_t(FLeftMargin) + FOffsetCellWidth + (FHexPos == -1 ? gap : FHexPos))
                      : FLeftMargin;
    int group = 1;
    for (int k = 2; k <= B + 1; ++k) {
        int64_t x = FColumnX[size_t(k - 1)];
        if (group == FHexGroup) {
            x += FHexCellWidth + gap;
            group = 1;
        } else {
            x += FHexCellWidth;
            ++group;
        }
        FColumnX[size_t(k)] = FHexVisible ? ClampPixels(x) : FColumnX[size_t(k - 1)];
    }
    if (FTextVisible)
        FColumnX[size_t(B + 1)] = ClampPixels(int64_t(FColumnX[size_t(B + 1)]) + (FTextPos == -1 ? gap : FTextPos));
    for (int k = B + 2; k <= 2 * B + 1; ++k)
        FColumnX[size_t(k)] = FTextVisible ? ClampPixels(int64_t(FColumnX[size_t(k - 1)]) + FTextCellWidth)
                                           : FColumnX[size_t(k - 1)];

    if (FWindow->Focused()) {
        FWindow->HideCaret();
        FWindow->DestroyCaret();
        FWindow->CreateCaret(CaretWidth(), FLineHeight);
        FWindow->ShowCaret();
    }

    TScrollInfo horz;
    horz.Mask = sifRange | sifPage;
    horz.Min = 0;
    horz.Max = FColumnX[size_t(2 * B + 1)];
    horz.Page = clientW;
    SetHorzScrollInfo(horz, false);

    // The page is negative with no whole row: the scroll state reads that as "larger than the range".
    SetVertPageAndTop(VertPage(), ClampTopOffset(GetTopOffset()), false);

    if (!FScrollUpdating) {
        GotoCurrent();
        FWindow->Invalidate();
    }
}

void TVeldan::FitOffsetColumn() {
    // A control not laid out yet measures the column at its first layout.
    if (FOffsetLabelLength == 0) return;
    if (OffsetLabelLength(DataSize(), FOffsetMode != omDec) != FOffsetLabelLength) UpdateLayout();
}

void TVeldan::HandleResize() {
    UpdateLayout();
    if (!FWindow) return;
    TScrollInfo horz;
    horz.Mask = sifPage;
    horz.Page = ClientWidth();
    SetHorzScrollInfo(horz, true);
}

void TVeldan::HandleDpiChanged() {
    // The caret's byte and the top line stay where they were; everything measured in pixels
    // is measured again.
    const int64_t adr = GetCurrentAdr();
    const int64_t top = GetTopOffset();
    UpdateLayout();
    SetTopOffset(ClampTopOffset(top));
    GotoAdr(adr);
    if (FWindow) FWindow->Invalidate();
}

int64_t TVeldan::AlignToLine(int64_t offset) const {
    const int64_t B = BplOf(FBytesPerLine);
    int64_t r = offset % B;
    if (r < 0) r += B;  // round toward minus infinity for the odd negative caller
    return offset - r;
}

int64_t TVeldan::ClampTopOffset(int64_t offset) const {
    const int64_t B = BplOf(FBytesPerLine);
    // Without a whole row the view still shows its top row: the append position must stay in it.
    const int64_t V = RowsOf(FVisibleLines);
    int64_t o = offset;
    if (o > DataSize() - B * V) o = DataSize() - B * (V - 1);
    if (o < 0) o = 0;
    return AlignToLine(o);
}

uint8_t TVeldan::ToggleBytesPerLine() {
    uint8_t next = 2;
    switch (FBytesPerLine) {
        case 2: next = 4; break;
        case 4: next = 8; break;
        case 8: next = 16; break;
        default: next = 2; break;
    }
    SetBytesPerLine(next);
    return FBytesPerLine;
}

TOffsetMode TVeldan::ToggleOffsetMode() {
    SetOffsetMode(FOffsetMode == omHex ? omDec : omHex);
    return FOffsetMode;
}

THexMode TVeldan::ToggleHexMode() {
    THexMode next = hmHex;
    if (FHexMode == hmHex)
        next = hmDec;
    else if (FHexMode == hmDec)
        next = hmBin;
    SetHexMode(next);
    return FHexMode;
}

bool TVeldan::ToggleTextMode() {
    SetTextAllChars(!FTextAllChars);
    return FTextAllChars;
}

}  // namespace veldan
