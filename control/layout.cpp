// Layout metrics: cell sizes, column positions, scroll pages and the display toggles.
#include <algorithm>
#include <climits>

#include "Veldan.h"
#include "grid.h"
#include "format.h"
#include "numeric.h"
#include "scopes.h"

namespace veldan {


void TVeldan::UpdateLayout() {
    if (FScroll.Updating || FCreating || !FWindow) return;
    const int clientW = ClientWidth();
    const int clientH = ClientHeight();
    if (clientH == 0 || clientW == 0) return;

    // Measure on the platform's measuring canvas when it has one, so that laying out draws
    // nothing; otherwise inside a drawing bracket.
    TGridMeasures m;
    if (ICanvas* canvas = FWindow->MeasureCanvas()) {
        m = MeasureScreenCells(FStyle, DataSize(), *canvas);
    } else {
        TDrawScope draw(*FWindow);
        m = MeasureScreenCells(FStyle, DataSize(), draw.Canvas());
    }
    // The default gap is half a character of the text font.
    if (FStyle.HexGap == -1) FStyle.HexGap = int8_t(std::clamp(m.Text.cx / 2, 0, int(INT8_MAX)));
    // The margins the control chooses itself follow the window's resolution (the fonts do
    // through the canvas); HexGap and the positions the host gives stay its pixels.
    FGrid = LayoutScreenGrid(FStyle, m, ScalePixels(3), ScalePixels(2), clientH);
    const int B = std::max<int>(FStyle.BytesPerLine, 1);

    if (FWindow->Focused()) {
        FWindow->HideCaret();
        FWindow->DestroyCaret();
        FWindow->CreateCaret(CaretWidth(), FGrid.LineHeight);
        FWindow->ShowCaret();
    }

    TScrollInfo horz;
    horz.Mask = sifRange | sifPage;
    horz.Min = 0;
    horz.Max = FGrid.ColumnX[size_t(2 * B + 1)];
    horz.Page = clientW;
    SetHorzScrollInfo(horz, false);

    // The page is negative with no whole row: the scroll state reads that as "larger than the range".
    SetVertPageAndTop(VertPage(), ClampTopOffset(GetTopOffset()), false);

    if (!FScroll.Updating) {
        GotoCurrent();
        FWindow->Invalidate();
    }
}

void TVeldan::FitOffsetColumn() {
    // A control not laid out yet measures the column at its first layout.
    if (FGrid.OffsetLabelLength == 0) return;
    if (OffsetLabelLength(DataSize(), FStyle.OffsetMode != omDec) != FGrid.OffsetLabelLength) UpdateLayout();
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
    const int64_t B = BplOf(FStyle.BytesPerLine);
    int64_t r = offset % B;
    if (r < 0) r += B;  // round toward minus infinity for the odd negative caller
    return offset - r;
}

int64_t TVeldan::ClampTopOffset(int64_t offset) const {
    const int64_t B = BplOf(FStyle.BytesPerLine);
    // Without a whole row the view still shows its top row: the append position must stay in it.
    const int64_t V = RowsOf(FGrid.VisibleLines);
    int64_t o = offset;
    if (o > DataSize() - B * V) o = DataSize() - B * (V - 1);
    if (o < 0) o = 0;
    return AlignToLine(o);
}

uint8_t TVeldan::ToggleBytesPerLine() {
    uint8_t next = 2;
    switch (FStyle.BytesPerLine) {
        case 2: next = 4; break;
        case 4: next = 8; break;
        case 8: next = 16; break;
        default: next = 2; break;
    }
    SetBytesPerLine(next);
    return FStyle.BytesPerLine;
}

TOffsetMode TVeldan::ToggleOffsetMode() {
    SetOffsetMode(FStyle.OffsetMode == omHex ? omDec : omHex);
    return FStyle.OffsetMode;
}

THexMode TVeldan::ToggleHexMode() {
    THexMode next = hmHex;
    if (FStyle.HexMode == hmHex)
        next = hmDec;
    else if (FStyle.HexMode == hmDec)
        next = hmBin;
    SetHexMode(next);
    return FStyle.HexMode;
}

bool TVeldan::ToggleTextMode() {
    SetTextAllChars(!FStyle.TextAllChars);
    return FStyle.TextAllChars;
}

}  // namespace veldan
