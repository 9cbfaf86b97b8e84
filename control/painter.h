// The grid painter, one for the screen and the printed page, and the shaders that colour its cells.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "../platform/Platform.h"
#include "../document/Highlights.h"
#include "parts.h"

namespace veldan {

class TVeldan;

// How one cell looks, as the shaders left it. Colours, frame and underline are separate parts,
// so that a later shader can frame a cell whose colours an earlier one chose.
struct TCellLook {
    bool Coloured = false;
    bool Framed = false;
    bool Underlined = false;
    TColor Fore = 0, Back = 0;
    TColor Frame = 0;
    TColor Underline = 0;
};

// The looks of one run of cells (first .. first + count - 1) while the shaders build them. A
// call for a cell outside the run does nothing, so a shader need not clip what it marks.
class TCellLooks {
public:
    void Reset(int64_t first, int64_t count);
    int64_t First() const { return FFirst; }
    int64_t Count() const { return int64_t(FLooks.size()); }
    void Colour(int64_t offset, TColor fore, TColor back);
    void ColourSpan(int64_t first, int64_t last, TColor fore, TColor back);  // first..last, inclusive
    void Frame(int64_t offset, TColor c);
    void Underline(int64_t offset, TColor c);
    // What the shaders said of the cell at offset; nullptr when none of them marked it.
    const TCellLook* At(int64_t offset) const {
        if (!FAny || offset < FFirst || offset - FFirst >= Count()) return nullptr;
        const size_t i = size_t(offset - FFirst);
        return FMarked[i] == FRun ? &FLooks[i] : nullptr;
    }

private:
    TCellLook* Cell(int64_t offset);
    // Cell i as marked in this run: what an earlier run left there is cleared first.
    TCellLook& Touch(size_t i) {
        if (FMarked[i] != FRun) {
            FMarked[i] = FRun;
            FLooks[i] = TCellLook{};
        }
        FAny = true;
        return FLooks[i];
    }
    int64_t FFirst = 0;
    std::vector<TCellLook> FLooks;
    // Per cell: the run in which a shader last marked it. A new run only counts on, so a paint
    // does not clear the looks of every cell first.
    std::vector<uint32_t> FMarked;
    uint32_t FRun = 1;
    bool FAny = false;
};

// Colours cells. Asked for a whole run at once (a paint's rows), it marks the cells it has a
// look for and leaves the others as the shaders before it left them: the view asks its shaders
// in order, so a later one is drawn over an earlier one. It runs inside a paint: it reads the
// view and the document and never calls the host.
class ICellShader {
public:
    virtual ~ICellShader() = default;
    virtual void Shade(int64_t first, int64_t count, TCellLooks& looks) = 0;
};

// A view's two own shaders, first and second: its highlights, then its selection, which wins.
std::shared_ptr<ICellShader> NewHighlightShader(const TVeldan& view);
std::shared_ptr<ICellShader> NewSelectionShader(const TVeldan& view);

// What the painter draws and in what: the screen's column set-up, or the printed page's.
struct TGridStyle {
    const TFont* OffsetFont = nullptr;
    const TFont* HexFont = nullptr;
    const TFont* TextFont = nullptr;
    TColor OffsetFore = 0, HexFore = 0, TextFore = 0, Back = 0;  // cells no shader marked
    TSize Label, Hex, Text;                                        // cell sizes
    bool OffsetVisible = true, HexVisible = true, TextVisible = true;
    THexMode ValueMode = hmHex;
    bool HexLabels = true;
    bool AllChars = false;   // controls as themselves, not as dots
    int32_t CodePage = 0;    // the character column's
};

// Which rows: row r of the grid starts at Origin + r x BytesPerLine; Rows of them from
// FirstRow are drawn, none that starts after Last.
struct TGridRows {
    int64_t Origin = 0;
    int FirstRow = 0;
    int Rows = 0;
    int64_t Last = INT64_MAX;
};

// Draws rows of the grid: offset labels, value cells and character cells, coloured by the
// view's shaders. Each cell's text goes out through the view's own output call of its kind
// (DrawCell and DrawCellUtf8 on the screen, DrawPrintCell on paper), so a derived view sees
// every cell; frames and underlines the shaders asked for are drawn on the cell's rectangle.
// The scratch buffers are kept from one paint to the next.
class TGridPainter {
public:
    enum class TSurface : uint8_t { Screen, Page };
    void Paint(TVeldan& view, ICanvas& canvas, const TGridStyle& style, TSurface surface, const TGridRows& rows);

private:
    void Decorate(TVeldan& view, ICanvas& canvas, TSurface surface, const TCellLook& look, int slot, int row,
                  TSize size);
    std::vector<uint8_t> FBytes, FRoles;
    TCellLooks FLooks;
};

}  // namespace veldan
