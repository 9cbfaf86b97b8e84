// The parts a view is made of, each the one owner of its state: style, grid layout, caret and selection, scroll state, operation runner.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "../platform/Platform.h"

namespace veldan {

enum TOffsetMode : uint8_t { omHex = 0, omDec = 1 };
enum THexMode : uint8_t { hmHex = 0, hmDec = 1, hmBin = 2 };

// How the view looks and what it offers: fonts, colours, modes, columns, the window's frame and
// the context menu's items. The host sets it through the properties; the layout is computed
// from it (TGridLayout), and so is everything the painter draws.
struct TViewStyle {
    TFont HexFont, OffsetFont, TextFont;
    bool OffsetVisible = false;
    bool HexVisible = false;
    bool TextVisible = false;
    int8_t HexGap = 0;
    uint8_t HexGroup = 0;
    int8_t HexPos = 0;
    int8_t TextPos = 0;
    TOffsetMode OffsetMode = omHex;
    THexMode HexMode = hmHex;
    bool TextAllChars = false;
    uint8_t BytesPerLine = 0;
    int32_t CharCodePage = 0;  // the character column's code page; 0 the system's ANSI page
    TColor OffsetColor = 0;
    TColor TextColor = 0;
    TColor HexColor = 0;
    TColor BGColor = 0;
    TColor HighLightColor = 0;
    TColor HighLightTextColor = 0;
    // The window's frame and the standard attributes of a windowed control (stored; the window
    // follows where it can).
    bool Border = false;
    bool ClientEdge = false;
    bool VertScrollBar = false;
    bool HorzScrollBar = false;
    uint8_t BevelInner = 0, BevelOuter = 0, BevelKind = 0;
    bool Ctl3D = true;
    bool DoubleBuffered = false;
    int16_t Cursor = 0;
    // Which items the context menu shows.
    bool MenuUndoRedo = false, MenuCutCopyPaste = false, MenuDelete = false, MenuBytesPerLine = false,
         MenuNew = false, MenuOpen = false, MenuSave = false, MenuSaveAs = false, MenuPrint = false,
         MenuClose = false;
    // The printed page's margins, in the printer's pixels.
    int32_t PrintMarginX = 0, PrintMarginY = 0;
};

// Where the grid's cells are: the left edge of every column (0 the offset labels, 1..B the value
// cells, B+1..2B the characters, 2B+1 the end), the cells' sizes, the rows, the margins. One
// for the screen and one for the printed page, each made from the style and the measurements
// of its own canvas.
struct TGridLayout {
    std::array<int32_t, 513> ColumnX{};
    int32_t TextCellWidth = 0, TextCellHeight = 0;
    int32_t HexCellWidth = 0, HexCellHeight = 0;
    int32_t OffsetCellWidth = 0, LineHeight = 0;
    int VisibleLines = 0;  // rows: on screen the whole ones shown, on paper the ones on a page
    int32_t LeftMargin = 0, TopMargin = 0;
    uint8_t Gap = 0;                 // the gap after a printed value cell (the screen's is the style's HexGap)
    size_t OffsetLabelLength = 0;    // the label length the offset column was measured for
};

// The caret and the selection. The caret is a cell of the grid (column, row) with the digit of
// the byte being typed. It is placed from a document offset (GotoAdr), and where the view then
// moves under it without placing it again (a scroll, a document that shrank) it stays on its
// cell, stale, and stands for the offset that cell shows: that is the control's published
// behaviour. Following marks the other case: another view's change moved the bytes, and the
// caret goes back onto its byte (FollowCaret) once the change has settled.
struct TCaretState {
    int Col = 0;
    int Row = 0;
    int Digit = 0;
    bool Selected = false;
    int64_t SelStart = 0;
    int64_t SelEnd = 0;
    int64_t SelAnchor = 0;
    bool MouseSelecting = false;
    bool AutoScrollUp = false;
    bool AutoScrollDown = false;
    bool Following = false;
    int64_t FollowCaret = 0, FollowCaretWas = 0, FollowTop = 0;
};

// One scroll state, always within the window system's rule.
struct TViewScroll {
    int64_t Min = 0, Max = 0, Page = 0, Pos = 0;
};

// The view's two scroll states and the pushes that wait for the window (scroll.cpp).
struct TScrollState {
    TViewScroll Horz, Vert;
    bool Updating = false;     // a scroll state is being handed to the window
    bool Held = false;         // pushes wait (HoldViewPushes)
    bool VertPending = false;  // the vertical range and page wait for the window
    // The waiting push is the range that followed the size, set by the rule while the window
    // was there, with nothing else changing the vertical state since: a growth may extend it.
    bool VertGrowing = false;
};

// The long operation under way, if any (operation.cpp).
struct TOperationRunner {
    bool Busy = false;
    bool LastCancelled = false;
    bool CancelRequested = false;
    uint64_t Refusals = 0;                   // what was refused because one was under way
    int64_t StepBytes = int64_t(1) << 20;    // handed to every operation's reporter
};

// What the process's controls share: the insert mode, the undo depth and the accepted digits.
struct TSettings {
    bool InsertMode = false;
    int32_t UndoLimit = 25;
    std::array<bool, 256> DigitChars{};
    TSettings() { Reset(); }
    // Back to the values a process starts with (tests start every case from them).
    void Reset() {
        InsertMode = false;
        UndoLimit = 25;
        DigitChars.fill(false);
        for (int c = '0'; c <= '9'; ++c) DigitChars[size_t(c)] = true;
        for (int c = 'A'; c <= 'F'; ++c) DigitChars[size_t(c)] = true;
        for (int c = 'a'; c <= 'f'; ++c) DigitChars[size_t(c)] = true;
    }
};

}  // namespace veldan
