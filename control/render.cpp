// Rendering of the grid: offset labels, value cells and character cells.
#include <algorithm>
#include <climits>
#include <string_view>

#include "Veldan.h"

namespace veldan {

namespace {

// The texts of every byte in every value mode and as a character, made once: the drawing
// loop only picks them, so a repaint formats nothing per cell.
struct TCellTexts {
    char Hex[256][2];
    char Dec[256][3];
    char Bin[256][8];
    char Chr[256][1];

    TCellTexts() {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            Hex[b][0] = kDigits[b >> 4];
            Hex[b][1] = kDigits[b & 15];
            Dec[b][0] = char('0' + b / 100);
            Dec[b][1] = char('0' + b / 10 % 10);
            Dec[b][2] = char('0' + b % 10);
            for (int i = 0; i < 8; ++i) Bin[b][i] = (b & (0x80 >> i)) ? '1' : '0';
            Chr[b][0] = char(b);
        }
    }
};

const TCellTexts& CellTexts() {
    static const TCellTexts t;
    return t;
}

constexpr std::string_view kBlankLabel = "            ";  // twelve spaces
constexpr std::string_view kBlankCell = "         ";      // nine spaces
constexpr std::string_view kDot = ".";

// Offset label: at least six upper-case hex digits or eight decimal digits, more when the
// offset needs them, then a colon. Writes into buf (20 bytes) and returns the text.
std::string_view FormatLabel(int64_t offset, TOffsetMode mode, char* buf) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char tmp[24];
    int n = 0;
    const bool neg = offset < 0;  // never for a scroll position, but stay printable
    uint64_t v = neg ? uint64_t(-offset) : uint64_t(offset);
    const unsigned base = mode == omDec ? 10 : 16;
    const int minDigits = mode == omDec ? 8 : 6;
    do {
        tmp[n++] = kDigits[v % base];
        v /= base;
    } while (v != 0);
    while (n < minDigits) tmp[n++] = '0';
    int len = 0;
    if (neg) buf[len++] = '-';
    while (n > 0) buf[len++] = tmp[--n];
    buf[len++] = ':';
    return std::string_view(buf, size_t(len));
}

bool InSelection(bool selected, int32_t a, int32_t b, int64_t offset) {
    if (!selected) return false;
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    return offset >= lo && offset <= hi;
}

// Ends the drawing bracket on every path out of DrawGrid.
class TDrawScope {
public:
    explicit TDrawScope(IWindow& w) : FWindow(w), FCanvas(w.BeginDraw()) {}
    ~TDrawScope() { FWindow.EndDraw(); }
    TDrawScope(const TDrawScope&) = delete;
    TDrawScope& operator=(const TDrawScope&) = delete;
    ICanvas& Canvas() { return FCanvas; }

private:
    IWindow& FWindow;
    ICanvas& FCanvas;
};

}  // namespace

void TVeldan::HandlePaint() { DrawGrid(); }

void TVeldan::DrawGrid() {
    // Without a window there is nothing to draw on (and no screen device to borrow).
    if (!FWindow || !FWindow->HasHandle()) return;
    const TCellTexts& texts = CellTexts();
    const int B = std::max<int>(FBytesPerLine, 1);
    const TSize labelSize{FOffsetCellWidth, FLineHeight};
    const TSize hexSize{FHexCellWidth, FHexCellHeight};
    const TSize textSize{FTextCellWidth, FTextCellHeight};
    const bool focused = FWindow->Focused();
    const uint8_t* bytes = FData.data();
    // Never read past the document, nor past what the buffer holds.
    const int64_t dataSize = bytes ? std::min<int64_t>(FDataSize, FData.capacity()) : 0;

    {
        TDrawScope draw(*FWindow);
        ICanvas& c = draw.Canvas();
        c.SelectFont(FHexFont);
        c.SetOrigin(-GetHorzScrollPos(), 0);
        c.SetBackColor(FBGColor);
        if (focused) FWindow->HideCaret();

        char labelBuf[24];
        int64_t offset = GetTopOffset();
        for (int row = 0; row <= FVisibleLines; ++row) {
            std::string_view label =
                offset <= FDataSize ? FormatLabel(offset, FOffsetMode, labelBuf) : kBlankLabel;
            if (FOffsetVisible) {
                c.SelectFont(FOffsetFont);
                c.SetTextColor(FOffsetFont.Color);
                c.SetBackColor(FBGColor);
                DrawCell(0, row, c, label, labelSize);
            }
            for (int j = 0; j < B; ++j, ++offset) {
                std::string_view value = kBlankCell, chr = kBlankCell;
                if (offset >= 0 && offset < dataSize) {
                    const uint8_t b = bytes[size_t(offset)];
                    switch (FHexMode) {
                        case hmDec: value = std::string_view(texts.Dec[b], 3); break;
                        case hmBin: value = std::string_view(texts.Bin[b], 8); break;
                        default: value = std::string_view(texts.Hex[b], 2); break;
                    }
                    chr = (b >= 32 || FTextAllChars) ? std::string_view(texts.Chr[b], 1) : kDot;
                }
                const bool sel = InSelection(FSelected, FSelStart, FSelEnd, offset);
                if (FHexVisible) {
                    c.SelectFont(FHexFont);
                    c.SetTextColor(sel ? FHighLightTextColor : FHexFont.Color);
                    c.SetBackColor(sel ? FHighLightColor : FBGColor);
                    DrawCell(j + 1, row, c, value, hexSize);
                }
                if (FTextVisible) {
                    c.SelectFont(FTextFont);
                    c.SetTextColor(sel ? FHighLightTextColor : FTextFont.Color);
                    c.SetBackColor(sel ? FHighLightColor : FBGColor);
                    DrawCell(B + j + 1, row, c, chr, textSize);
                }
                if (sel) {
                    c.SetTextColor(FTextVisible ? FTextFont.Color : FHexFont.Color);
                    c.SetBackColor(FBGColor);
                }
            }
        }
        if (focused) FWindow->ShowCaret();
    }
    PlaceCaret(FCaretCol, FCaretRow);
}

void TVeldan::DrawCell(int slot, int row, ICanvas& canvas, std::string_view text, TSize size) {
    if (slot < 0 || size_t(slot) >= FColumnX.size()) return;
    const int x = FColumnX[size_t(slot)];
    const int64_t y64 = int64_t(size.cy) * row + FTopMargin;
    if (y64 > INT32_MAX / 2 || y64 < INT32_MIN / 2) return;  // far outside any client area
    const int y = int(y64);
    // The rectangle reaches HexGap past the cell, so the gap takes the cell's background.
    const TRect r{x, y, x + size.cx + FHexGap, y + size.cy};
    canvas.TextRectOpaque(r, x, y, text);
}

bool TVeldan::IsSelectedOffset(int32_t offset) const {
    return InSelection(FSelected, FSelStart, FSelEnd, offset);
}

}  // namespace veldan
