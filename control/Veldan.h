// TVeldan, the hex view control: its state, properties, events and operations.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../document/Document.h"
#include "../document/Progress.h"
#include "../platform/Platform.h"
#include "../document/Highlights.h"
#include "numeric.h"
#include "painter.h"
#include "parts.h"

namespace veldan {


using TEventUndoRedo = std::function<void(bool bEnableUndo, bool bEnableRedo)>;
using TEventChangeSelection = std::function<void(bool Sel, int64_t StartSel, int64_t EndSel)>;
using TEventMoveCaret = std::function<void(int64_t offset)>;
using TEventChangeInputMode = std::function<void(bool bIns)>;
using TEventGetFocus = std::function<void()>;
using TEventKillFocus = std::function<void()>;
using TEventActivate = std::function<void()>;
using TEventHighlightRemoved = std::function<void(int32_t id)>;
using TEventHighlightClick = std::function<void(int32_t id, int64_t offset)>;

// The long operations, in the numbering the automation interface gives them.
// What a clipboard command did. TooLarge: its data would exceed the clipboard's cap
// (clipformat.h) or the address space, so it was refused, with a beep, before the clipboard
// was touched. NoMemory: its blocks could not be had, and nothing was changed. Failed: the
// clipboard or the bytes could not be had; nothing was put there. Busy: refused while an
// operation runs or holds the document, nothing touched.
enum class TClipResult : uint8_t { Done, TooLarge, NoMemory, Failed, Busy };
enum class TOperation : uint8_t { Open = 0, Save = 1, Search = 2, Replace = 3, Print = 4, CopyToText = 5, Format = 6 };
// done of total bytes; a handler that sets cancel stops the operation.
using TEventProgress = std::function<void(TOperation operation, int64_t done, int64_t total, bool& cancel)>;

// Raised when a print job fails; the automation layer turns it into an error result.
class EPrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One item of the context menu.
struct TMenuItem {
    std::string Caption;
    bool Visible = true;
    bool Enabled = true;
    std::function<void()> OnClick;
};

// Indexes of the context-menu items, in menu order.
enum TMenuIndex : int {
    miUndo, miRedo, miSep1, miCut, miCopy, miPaste, miDelete, miSep2, miBytesPerLine, miSep3,
    miNew, miOpen, miSave, miSaveAs, miSep4, miPrint, miSep5, miClose, miSep6, miAbout,
    miCount
};

enum class TKeyCommand : uint8_t;  // a command of the key table (keyboard.cpp)

class TVeldan : public IWindowHandler, private IDocumentObserver {
public:
    explicit TVeldan(IPlatform& platform);
    ~TVeldan() override;
    TVeldan(const TVeldan&) = delete;
    TVeldan& operator=(const TVeldan&) = delete;

    // --- window (state.cpp, scroll.cpp) ------------------------------------------------
    // Creates the platform window and runs the window-created steps. Also used for re-creation.
    void CreateHandle();
    void HandleWindowCreated();
    void RecreateWnd();
    void SetupWindowParams(TWindowParams& params);
    IWindow& Window() { return *FWindow; }
    bool HasWindow() const { return FWindow != nullptr; }
    // While constructing: the window and its scroll states are not there yet.
    bool Creating() const { return FCreating; }
    IPlatform& Platform() { return FPlatform; }

    // --- IWindowHandler -----------------------------------------------------------------
    void HandlePaint() override;                                                     // render.cpp
    void HandleResize() override;                                                    // layout.cpp
    void HandleFocusGained() override;                                               // caret.cpp
    void HandleFocusLost() override;                                                 // caret.cpp
    void HandleKeyDown(TKey key, TShiftState shift) override;                        // keyboard.cpp
    void HandleKeyPress(char key) override;                                          // entry.cpp
    void HandleCharInput(char32_t ch, std::string_view ansi) override;              // codepage.cpp
    uint32_t HandleDialogCode(uint32_t defaultCode) override;                        // keyboard.cpp
    bool WantsKey(TKey key, TShiftState shift) const override;                       // keyboard.cpp
    void HandleMouseDown(TMouseButton button, TShiftState shift, int x, int y) override;  // mouse.cpp
    void HandleMouseMove(TShiftState shift, int x, int y) override;                  // mouse.cpp
    void HandleMouseUp(TMouseButton button, TShiftState shift, int x, int y) override;    // mouse.cpp
    void HandleMouseWheel(int delta, TShiftState shift) override;                    // scrollbar.cpp
    void HandleHScroll(int code, int32_t trackPos) override;                         // scrollbar.cpp
    void HandleVScroll(int code, int32_t trackPos) override;                         // scrollbar.cpp
    void HandleChildActivate() override;                                             // state.cpp
    void HandleContextMenu(int x, int y, bool fromKeyboard) override;                // menu.cpp
    void HandleFailure() override;                                                   // state.cpp

    // --- accessibility and resolution (accessible.cpp) ----------------------------------
    bool QueryAccessible(TAccessibleView& view) const override;
    const IAccessibleText* AccessibleText() const override;
    // Compares what assistive technologies were last told with the state now and tells the
    // window what changed; run after every caret placement and selection change.
    void NoteAccessibleChange();
    // A size in pixels at 96 dpi, in the window's pixels.
    int ScalePixels(int pixels) const;
    int CaretWidth() const;
    void HandleDpiChanged() override;  // layout.cpp

    // --- the document (buffer.cpp) ----------------------------------------------------
    // The document this view shows. Every change goes through the non-const form, which names
    // this view as the one that asked for it (TDocument::ActFor).
    TDocument& Document() {
        FDocument->ActFor(this);
        return *FDocument;
    }
    const TDocument& Document() const { return *FDocument; }
    // Shows the document of other from now on: bytes, history, highlights and file are shared;
    // caret, selection, scroll, fonts and modes stay this view's own. False, nothing changed,
    // while either view runs an operation or its document is changing, and for a document
    // beyond 32-bit offsets in a view that is not in the large-document mode. True when they
    // already share one; false for the view itself.
    bool ShareDocument(TVeldan& other);
    bool SharesDocument(const TVeldan& other) const;
    // After this view replaced the document (Open, New) and set itself up on it: the other views
    // start over on it.
    void AnnounceReplaced() { FDocument->AnnounceReplaced(this); }
    int64_t DataSize() const { return FDocument->Size(); }
    // The host's reshaping, outside the history. Each refuses arguments outside the document
    // (OutOfRange) or its limit (Limit), nothing changed; or says NoMemory, or Busy while held.
    TOutcome SetDataSize(int64_t newAdr);
    TOutcome MoveCells(int64_t begAdr, int64_t endAdr, int64_t newAdr);
    TOutcome DeleteRange(int64_t first, int64_t last);
    // A host appending byte by byte opens the cell at the end and writes it for every byte: both
    // are the document's inline growth and write there.
    TOutcome OpenGap(int64_t pos) { return pos == DataSize() ? Document().Grow() : OpenGapInside(pos); }
    TOutcome SetByteData(int64_t offset, uint8_t value) { return Document().SetByte(offset, value); }
    uint8_t GetByteData(int64_t offset) const;
    // The byte at offset as a host reads it, 0 outside the document; false, with the beep that
    // tells of it, for a byte of the document that cannot be read (its file was cut short or a
    // read failed), where GetByteData's 0 would pass for the file's byte.
    bool ReadByteData(int64_t offset, uint8_t& value);
    // Copies the bytes from first, up to count of them and the document's end, into dest; the
    // number copied, which stops short at the first byte that cannot be read.
    int64_t ReadShown(int64_t first, int64_t count, uint8_t* dest) const;
    // True, once, after a read of the document failed (a file cut short or unreadable): the
    // user hears it, and the flag is cleared for the next one.
    bool NoteReadFailure();

    // --- layout (layout.cpp) ------------------------------------------------------------
    void UpdateLayout();
    // Lays out again when the document's size crossed a digit boundary of its offset labels.
    void FitOffsetColumn();
    int64_t AlignToLine(int64_t offset) const;
    int64_t ClampTopOffset(int64_t offset) const;
    uint8_t ToggleBytesPerLine();
    TOffsetMode ToggleOffsetMode();
    THexMode ToggleHexMode();
    bool ToggleTextMode();

    // --- rendering (render.cpp) ---------------------------------------------------------
    void DrawGrid();
    virtual void DrawCell(int slot, int row, ICanvas& canvas, std::string_view text, TSize size);
    // A character cell of a code page other than the system's: text is UTF-8.
    virtual void DrawCellUtf8(int slot, int row, ICanvas& canvas, std::string_view text, TSize size);
    bool IsSelectedOffset(int64_t offset) const;

    // --- painting in layers (render.cpp, painter.cpp) ------------------------------------
    // The shaders that colour the grid's cells, asked in this order, a later one drawn over an
    // earlier one: the view's highlights, then its selection. Insert puts one at index (the end
    // when past it), Remove takes one out (false when it is not there); both repaint.
    const std::vector<std::shared_ptr<ICellShader>>& Shaders() const { return FShaders; }
    void InsertShader(size_t index, std::shared_ptr<ICellShader> shader);
    bool RemoveShader(const ICellShader* shader);
    // The selection as the grid shows it, lo..hi, not clipped to the document; false when none.
    bool SelectedSpan(int64_t& lo, int64_t& hi) const;
    // What the screen's grid is drawn in, from the view's properties and its layout.
    TGridStyle ScreenStyle() const;
    // Marks view rows (0 the top one), or the rows that show the bytes first..last, to be drawn
    // by the next paint request: marks made before it comes are painted once, together. A
    // paint request for part of the window paints the rows that reach into it and places no
    // caret; DrawGrid stays the immediate, whole repaint.
    void InvalidateRows(int first, int count);
    void InvalidateRange(int64_t first, int64_t last);
    // Draws rows first .. first + rows - 1 of the view now.
    void PaintRows(int first, int rows);
    // The view rows that reach into the client rows top..bottom - 1; false when none.
    bool RowsIn(int top, int bottom, int& first, int& count) const;
    // The rectangles DrawCell and DrawPrintCell (printing.cpp) fill for a cell; false for none.
    bool ScreenCellPlace(int slot, int row, TSize size, TRect& rect) const;
    bool PrintCellPlace(int slot, int row, TSize size, TRect& rect) const;
    // --- end of painting in layers ------------------------------------------------------

    // --- caret, selection and navigation (caret.cpp) ------------------------------------
    bool IsHexSide() const;
    int64_t CellToOffset(int column, int row) const;
    int64_t GetCurrentAdr() const;
    void OffsetToCell(int64_t offset, int& column, int& row) const;
    void PlaceCaret(int column, int row);
    void GotoAdr(int64_t X);
    void GotoBegin();
    void GotoEnd();
    void GotoCurrent();
    void NextCell();
    void PrevCell();
    void ScrollLineNext();
    void ScrollLinePrev();
    void ScrollPageNext(bool repaint);
    void ScrollPagePrev(bool repaint);
    void PointToCell(int x, int y);
    void SetSelection(bool Sel, int64_t start, int64_t end);
    void SetSelectionState(bool Sel);
    void ClearSelection();
    void SelectAll();
    void NormalizeSelection();
    // The bytes the view shows selected, first to last within the document; false when none.
    bool ShownSelection(int64_t& first, int64_t& last) const;

    // --- keyboard (keyboard.cpp) --------------------------------------------------------
    static bool ToggleInsertMode();
    // One command of the key table, cur being the caret offset when the key came; extending
    // when a Shift key grows the selection (which repaints at the end).
    void RunKeyCommand(TKeyCommand command, int64_t cur, bool extending);

    // --- byte entry (entry.cpp) ---------------------------------------------------------
    // Busy or ReadOnly when refused, or the reason the document gave for the edit.
    TOutcome EnterValue(uint8_t Value, bool ReplaceSelection);

    // --- mouse (mouse.cpp) --------------------------------------------------------------
    void HandleScrollTimer();

    // --- clipboard and deletion (clipboard.cpp) -----------------------------------------
    TClipResult Copy();
    TClipResult Cut();
    // Busy or ReadOnly when refused whole, or the reason the document gave for the edit; a
    // clipboard with nothing to paste is no failure.
    TOutcome Paste();
    TOutcome Delete();
    // Runs as the CopyToText operation; the clipboard changes only once the text is complete.
    TClipResult CopyToText();
    // The CopyToText dump of the lines that hold first..last, written into what buffer gives
    // for the text's exact size, its closing zero included, stepping progress by the bytes read
    // (DumpedBytes in all): the text's length, or nothing when buffer gave no room, a read
    // failed or progress stopped it.
    std::optional<size_t> WriteTextDump(int64_t first, int64_t last, const std::function<char*(size_t)>& buffer,
                                        IProgress& progress) const;
    // The bytes that dump reads: those of its lines inside the document.
    int64_t DumpedBytes(int64_t first, int64_t last) const;
    // That dump's exact length with its closing zero, computed without a pass over the lines;
    // -1 when it would not even fit 63 bits.
    int64_t DumpLength(int64_t first, int64_t last) const;
    // Replaces the clipboard's content with a block of zero-terminated text (8-bit, or UTF-16
    // as cfUnicodeText); false when the clipboard did not take it.
    bool PlaceClipboardText(std::unique_ptr<IClipboardBlock> block, uint32_t format = cfText);
    void EnablePaste();
    static void WriteHexPair(uint8_t b, char* dest);

    // --- search and replace (search.cpp) ------------------------------------------------
    bool SearchStr(const std::string& pat, bool caseSens, bool bForward);
    // The start of pat's occurrence nearest from: forward the first at or after it, backward the
    // last at or before it; -1 when there is none. Neither caret nor selection moves.
    int64_t FindFrom(const std::string& pat, bool caseSens, bool forward, int64_t from);
    bool ReplaceStr(const std::string& pat, bool caseSens, bool bForward, const std::string& rep);
    // The same with text (UTF-8) for a code page of the column's own (codepage.cpp): the text is
    // searched as its bytes there; a character the page cannot encode is found nowhere.
    bool SearchText(std::string_view pat, bool caseSens, bool bForward);
    // FindFrom for text in the column's code page; -1 when the page cannot encode it.
    int64_t FindTextFrom(std::string_view pat, bool caseSens, bool forward, int64_t from);
    bool ReplaceText(std::string_view pat, bool caseSens, bool bForward, std::string_view rep);

    // --- files (files.cpp) --------------------------------------------------------------
    // Failed for a name that names no file (or, for SaveFile, none given for an untitled
    // document), Busy while an operation runs, else what opening, starting or saving gave.
    TOutcome OpenFile(const std::string& strFName);
    TOutcome NewFile(const std::string& strFName, int32_t iSize);
    TOutcome SaveFile(const std::string& strFName);
    bool CanClose();
    std::string GetFileName() const;
    void SetActive();
    // The document was replaced (opened, started) or reshaped by the host outside the history:
    // the records no longer fit it, so the history starts over. report: announce the emptied
    // state (OnUndoRedo and the Undo and Redo items); a caller that runs SetActive next leaves
    // that to it, so the host hears it once.
    void DocumentReplaced(bool report = true);
    void CutClick() { Cut(); }
    void CopyClick() { Copy(); }
    void NewClick();
    void OpenClick();
    void SaveClick();
    void SaveAsClick();
    void CloseClick();

    // --- printing (printing.cpp) --------------------------------------------------------
    // Runs as the Print operation, a step after every page. Throws EPrintError when the job
    // fails; a cancel aborts the job, so nothing is printed, and is no failure.
    void PrintFile();
    void PrintClick();
    void SetPrintMargins(int32_t x, int32_t y, IPrinter& printer);
    void UpdatePrintLayout(IPrinter& printer);
    void PrintPage(int64_t first, int64_t last, ICanvas& canvas);
    void DrawPrintCell(int slot, int row, ICanvas& canvas, std::string_view text, TSize size, bool utf8 = false);

    // --- context menu (menu.cpp) --------------------------------------------------------
    void BuildMenu();
    void AboutClick();
    TMenuItem& MenuItem(TMenuIndex i) { return FMenuItems[size_t(i)]; }
    const TMenuItem& MenuItem(TMenuIndex i) const { return FMenuItems[size_t(i)]; }

    // --- scroll state (scroll.cpp) ------------------------------------------------------
    // The control owns both scroll states and keeps them by the window system's rule; the
    // window only shows what it is handed. Reading never asks the window.
    void SetHorzScrollInfo(const TScrollInfo& info, bool redraw);
    void SetVertScrollInfo(const TScrollInfo& info, bool redraw);
    void GetVertScrollInfo(TScrollInfo& info) const;
    TScrollInfo GetHorzScrollInfo() const;
    // The horizontal position is in pixels and stays 32-bit.
    void SetHorzScrollPos(int32_t pos);
    int32_t GetHorzScrollPos() const;
    void SetTopOffset(int64_t offset);
    // The vertical page and top position together, in the state's own 64 bits: what a layout sets.
    void SetVertPageAndTop(int64_t page, int64_t top, bool redraw);
    // A thumb position of the vertical bar as a top offset: the bar is 32-bit, the state as wide
    // as the document, and the one maps onto the other with both ends exact.
    int64_t VertBarToOffset(int32_t barPos);
    int64_t GetTopOffset() const { return FScroll.Vert.Pos; }
    // The vertical page: BytesPerLine x (FGrid.VisibleLines - 1) bytes, negative with no whole row.
    int64_t VertPage() const { return BplOf(FStyle.BytesPerLine) * (int64_t(FGrid.VisibleLines) - 1); }
    // The vertical range follows the document's size (from SetDataSize and every edit). This
    // runs for every appended byte, so a held push that only grows takes the short way: with
    // the page as it was and a larger range the rule keeps the page and the position, and
    // only the maximum moves. The state stays exactly what the rule gives at every step.
    void UpdateVertRange() {
        if (FScroll.VertGrowing) {
            const int64_t size = DataSize();
            if (size >= FScroll.Vert.Max && FScroll.Vert.Page == VertPage()) {
                FScroll.Vert.Max = size;
                return;
            }
        } else if (FCreating) {
            return;  // the scroll states come with the window, which takes the range from the size
        }
        ApplyVertRange();
    }
    // The vertical range and page from the document's size and the view, by the rule (through
    // UpdateVertRange, once the window has been created).
    void ApplyVertRange();
    // Pushes that wait are handed to the window now (see HoldViewPushes).
    void FlushView();
    // While held (one entry from the host: a call, a message, a tick), the vertical range that
    // follows every change of the size waits and reaches the window once. It goes before
    // anything can see the window: another scroll change, a read of the client size, host
    // code (the framework flushes when a frame opens inside the entry) and the entry's end,
    // where releasing the hold flushes.
    void HoldViewPushes(bool hold);
    // The client size, with the waiting pushes applied first (a bar they show takes room).
    int ClientWidth();
    int ClientHeight();

    // --- conversions (conversions.cpp) --------------------------------------------------
    static std::string IntToBin(int32_t d);
    static int32_t BinToInt(const std::string& s);

    // --- undo (history via state.cpp) ---------------------------------------------------
    TOutcome Undo();  // Busy when refused (see TDocument::Undo)
    TOutcome Redo();
    void HandleHistoryChange(bool bEnableUndo, bool bEnableRedo);

    // --- published properties (state.cpp) ----------------------------------------------
    int32_t MaxUndo() const { return UndoLimit; }
    TOutcome SetMaxUndo(int32_t v);  // OutOfRange outside 5 to 4999; Busy while held
    bool WantTab() const { return FWantTab; }
    void SetWantTab(bool v) { FWantTab = v; }
    TColor HighLightColor() const { return FStyle.HighLightColor; }
    void SetHighLightColor(TColor c) { FStyle.HighLightColor = c; }
    TColor HighLightTextColor() const { return FStyle.HighLightTextColor; }
    void SetHighLightTextColor(TColor c) { FStyle.HighLightTextColor = c; }
    bool Border() const { return FStyle.Border; }
    void SetBorder(bool v);
    bool ClientEdge() const { return FStyle.ClientEdge; }
    void SetClientEdge(bool v);
    TColor BGColor() const { return FStyle.BGColor; }
    void SetBGColor(TColor c);
    bool VertScrollBar() const { return FStyle.VertScrollBar; }
    void SetVertScrollBar(bool v);
    bool HorzScrollBar() const { return FStyle.HorzScrollBar; }
    void SetHorzScrollBar(bool v);
    // menu.cpp
    bool MenuUndoRedo() const { return FStyle.MenuUndoRedo; }
    void SetMenuUndoRedo(bool v);
    bool MenuCutCopyPaste() const { return FStyle.MenuCutCopyPaste; }
    void SetMenuCutCopyPaste(bool v);
    bool MenuDelete() const { return FStyle.MenuDelete; }
    void SetMenuDelete(bool v);
    bool MenuBytesPerLine() const { return FStyle.MenuBytesPerLine; }
    void SetMenuBytesPerLine(bool v);
    bool MenuNew() const { return FStyle.MenuNew; }
    void SetMenuNew(bool v);
    bool MenuOpen() const { return FStyle.MenuOpen; }
    void SetMenuOpen(bool v);
    bool MenuSave() const { return FStyle.MenuSave; }
    void SetMenuSave(bool v);
    bool MenuSaveAs() const { return FStyle.MenuSaveAs; }
    void SetMenuSaveAs(bool v);
    bool MenuPrint() const { return FStyle.MenuPrint; }
    void SetMenuPrint(bool v);
    bool MenuClose() const { return FStyle.MenuClose; }
    void SetMenuClose(bool v);
    // state.cpp
    TColor HexColor() const { return FStyle.HexColor; }
    void SetHexColor(TColor c);
    TColor OffsetColor() const { return FStyle.OffsetColor; }
    void SetOffsetColor(TColor c);
    TColor TextColor() const { return FStyle.TextColor; }
    void SetTextColor(TColor c);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    TOffsetMode OffsetMode() const { return FStyle.OffsetMode; }
    void SetOffsetMode(uint8_t v);
    THexMode HexMode() const { return FStyle.HexMode; }
    void SetHexMode(uint8_t v);
    bool TextAllChars() const { return FStyle.TextAllChars; }
    void SetTextAllChars(bool v);
    int8_t HexPos() const { return FStyle.HexPos; }
    void SetHexPos(int8_t v);
    int8_t TextPos() const { return FStyle.TextPos; }
    void SetTextPos(int8_t v);
    uint8_t HexGroup() const { return FStyle.HexGroup; }
    void SetHexGroup(uint8_t v);
    int8_t HexGap() const { return FStyle.HexGap; }
    void SetHexGap(int8_t v);
    bool OffsetVisible() const { return FStyle.OffsetVisible; }
    void SetOffsetVisible(bool v);
    bool HexVisible() const { return FStyle.HexVisible; }
    void SetHexVisible(bool v);
    bool TextVisible() const { return FStyle.TextVisible; }
    void SetTextVisible(bool v);
    const TFont& HexFont() const { return FStyle.HexFont; }
    void SetHexFont(const TFont& f);
    const TFont& TextFont() const { return FStyle.TextFont; }
    void SetTextFont(const TFont& f);
    const TFont& OffsetFont() const { return FStyle.OffsetFont; }
    void SetOffsetFont(const TFont& f);
    const std::string& FileName() const { return FDocument->FileName(); }
    TOutcome SetFileName(const std::string& v);  // files.cpp: what OpenFile or NewFile gave
    uint8_t BytesPerLine() const { return FStyle.BytesPerLine; }
    void SetBytesPerLine(uint8_t v);
    bool Modified() const { return FDocument->Modified(); }

    // The standard attributes of a windowed control (stored; the window follows where it can).
    uint8_t BevelInner() const { return FStyle.BevelInner; }
    void SetBevelInner(uint8_t v) { FStyle.BevelInner = v; }
    uint8_t BevelOuter() const { return FStyle.BevelOuter; }
    void SetBevelOuter(uint8_t v) { FStyle.BevelOuter = v; }
    uint8_t BevelKind() const { return FStyle.BevelKind; }
    void SetBevelKind(uint8_t v) { FStyle.BevelKind = v; }
    bool Ctl3D() const { return FStyle.Ctl3D; }
    void SetCtl3D(bool v) { FStyle.Ctl3D = v; }
    bool DoubleBuffered() const { return FStyle.DoubleBuffered; }
    void SetDoubleBuffered(bool v) { FStyle.DoubleBuffered = v; }
    bool Enabled() const;
    void SetEnabled(bool v);
    bool Visible() const;
    void SetVisible(bool v);
    int16_t Cursor() const { return FStyle.Cursor; }
    void SetCursor(int16_t v);

    // --- the second interface's properties ----------------------------------------------
    // Large documents (files.cpp): while false the document stays within 32-bit offsets, as
    // the first interface's members need; true lifts the limit to what the document takes.
    // Switching back is refused (false) while the document is larger than 32-bit offsets reach.
    bool LargeDocuments() const { return FLargeDocuments; }
    TOutcome SetLargeDocuments(bool v);  // Limit when switching back is refused
    // The character column's code page (codepage.cpp): 0 is the system's ANSI code page.
    int32_t CharCodePage() const { return FStyle.CharCodePage; }
    static bool IsCharCodePage(int32_t cp);
    // False, nothing changed, for a code page the column does not offer.
    bool SetCharCodePage(int32_t cp);
    // Text (UTF-8) as the bytes of the column's code page (not 0): nothing when a character of
    // it has no encoding there.
    std::optional<std::string> CharBytes(std::string_view text) const;

    // --- highlights (marks.cpp) ----------------------------------------------------------
    // A new highlight's id, or 0 when the range is not inside the document (length >= 1) or ids
    // ran out. They follow every edit; one whose bytes all go raises OnHighlightRemoved once
    // the edit is done. Opening or starting a document drops them all, silently.
    int32_t AddHighlight(int64_t start, int64_t length, THighlightLook look, std::string hint);
    bool RemoveHighlight(int32_t id);
    void ClearHighlights();
    const THighlights& Highlights() const { return FDocument->Highlights(); }
    // The byte under a client point, or -1 where there is none.
    int64_t ByteAtPoint(int x, int y) const;

    // --- long operations (operation.cpp) ------------------------------------------------
    // Work that may take long runs in steps on this thread, through RunOperation. Between its
    // steps (IProgress::Step) the window's messages run, so it repaints and the host's windows
    // stay usable, and at most every kProgressInterval ms OnProgress reports how far it got.
    // Esc or a click on the control, CancelOperation or a handler's cancel stop it at its next
    // step, and it leaves everything as it was. One runs at a time: while it does, members that
    // would change the document are refused by the automation layer.
    static constexpr int64_t kProgressInterval = 50;
    // This view's operation, or another view's that holds the document they share.
    bool Busy() const { return FRunner.Busy || FDocument->Held(); }
    // Whether the last operation ended because it was cancelled (its result is false then).
    bool LastOperationCancelled() const { return FRunner.LastCancelled; }
    // Asks the operation under way to stop at its next step; nothing when none runs.
    void CancelOperation() { FRunner.CancelRequested = FRunner.Busy; }
    // Runs work as operation op over total bytes, handing it the reporter its steps call;
    // work's result, false when it was cancelled. Refused (false, nothing run, a beep) while
    // another operation runs. Every operation that reported progress reports once more as it
    // ends, with Busy false by then: done is total when it completed.
    // Busy when refused, Cancelled when stopped, Failed when work gave false.
    TOutcome RunOperation(TOperation op, int64_t total, const std::function<bool(IProgress&)>& work);
    // Counts what was refused because an operation was under way: a change of the document,
    // another operation (the tests count them; a caller learns of its own from the Busy reason).
    uint64_t BusyRefusals() const { return FDocument->Refusals() + FRunner.Refusals; }
    // Whether a command that edits (Cut, Delete, Paste) may start: not while ReadOnly, nor while
    // an operation holds the document (then counted as refused).
    TOutcome EditAllowed();

    // --- why a command did nothing (document/Result.h) ---------------------------------
    // Whether a long operation may start now: Busy while one runs, counted and with the beep
    // RunOperation gives a refused one. The automation layer asks before the members whose
    // results say nothing of a refusal (a search's found or not).
    TOutcome OperationAllowed();

    // --- events -------------------------------------------------------------------------
    TEventProgress OnProgress;
    TEventHighlightRemoved OnHighlightRemoved;
    TEventHighlightClick OnHighlightClick;
    TEventUndoRedo OnUndoRedo;
    TEventChangeSelection OnChangeSelection;
    TEventMoveCaret OnMoveCaret;
    TEventChangeInputMode OnChangeInputMode;
    TEventGetFocus OnGetFocus;
    TEventKillFocus OnKillFocus;
    TEventActivate OnActivate;
    TEventActivate OnPasteEnable;
    TEventActivate OnClose;

    // --- unit-level state, shared by every control of the process -----------------------
    // One settings object (Settings.Reset() for tests); the names are its members'.
    static TSettings Settings;
    static bool& InsertMode;
    static int32_t& UndoLimit;
    static std::array<bool, 256>& DigitChars;

    // The parts, read-only; each changes only through the view's operations.
    const TViewStyle& Style() const { return FStyle; }
    const TGridLayout& Grid() const { return FGrid; }
    const TGridLayout& PrintGrid() const { return FPrintGrid; }
    const TCaretState& Caret() const { return FCaret; }
    const TScrollState& Scroll() const { return FScroll; }
    const TOperationRunner& Runner() const { return FRunner; }

private:
    friend struct TVeldanProbe;  // tests, fuzzers and benchmarks (probe.h)

    IPlatform& FPlatform;
    std::unique_ptr<IWindow> FWindow;
    std::unique_ptr<ITimer> FScrollTimer;
    std::array<TMenuItem, miCount> FMenuItems;

    TViewStyle FStyle;
    TGridLayout FGrid, FPrintGrid;
    TCaretState FCaret;
    TScrollState FScroll;
    TOperationRunner FRunner;

    std::string FOpenDialogName;  // the open dialog's file name: the one last chosen in it
    bool FReadOnly = false;
    bool FWantTab = false;
    bool FCreating = false;
    bool FLargeDocuments = false;
    uint32_t FClipboardFormat = 0;

    // What the accessibility providers were last told.
    struct TAccessSeen {
        bool Valid = false;
        int64_t Line = 0;
        int64_t Caret = 0;
        bool HexSide = true;
        bool Selected = false;
        int64_t SelStart = 0, SelEnd = 0;
        int64_t DataSize = 0;
        uint64_t Edits = 0;
    };
    TAccessSeen FAccessSeen;
    mutable std::unique_ptr<IAccessibleText> FAccessibleText;  // made when first asked for
    int32_t FTipId = 0;                    // the highlight whose hint the tooltip shows
    // --- painting in layers: the shaders, the screen's painter (its buffers kept from one
    // paint to the next), and whether rows were marked since the last paint request.
    std::vector<std::shared_ptr<ICellShader>> FShaders{NewHighlightShader(*this), NewSelectionShader(*this)};
    TGridPainter FPainter;
    bool FRowsInvalid = false;

    // Copy in two steps (clipboard.cpp): the blocks made for the selected range, then filled and
    // put on the clipboard with no event, so that Cut's are there before it records or removes a byte.
    struct TCopyBlocks;
    TClipResult PrepareCopy(TCopyBlocks& c);
    TClipResult PlaceCopy(TCopyBlocks& c);
    bool CellPlace(int slot, int row, TSize size, TRect& r) const;  // render.cpp
    bool NotFound(bool bForward);                                     // search.cpp
    // The search of FindFrom and SearchStr as operation op; stopped when it was cancelled or
    // refused (another operation under way), which finds nothing and says nothing.
    int64_t FindAs(TOperation op, const std::string& pat, bool caseSens, bool forward, int64_t from, bool& stopped);
    bool SearchAs(TOperation op, const std::string& pat, bool caseSens, bool bForward, bool& stopped);
    // Types the bytes of one character as one step on the character side (codepage.cpp).
    void EnterChars(const std::string& bytes);
    // The clipboard's Unicode text for bytes of the column's code page, and back (codepage.cpp).
    std::unique_ptr<IClipboardBlock> CodePageTextBlock(const uint8_t* data, size_t n);
    bool UnicodeTextBytes(const std::vector<uint8_t>& block, std::string& bytes) const;
    // The dump of the lines from begin (ANSI, as CopyToText writes it) with its character
    // columns in codePage, as Unicode text (codepage.cpp): the last two thirds of a CopyToText
    // of total bytes, stepping progress. Nothing when a read failed or progress stopped it.
    std::unique_ptr<IClipboardBlock> CodePageDump(const char* dump, int64_t begin, int64_t bpl, int32_t codePage,
                                                  IProgress& progress, int64_t total);
    TOutcome OpenGapInside(int64_t pos);                          // buffer.cpp
    // IDocumentObserver
    void DocumentResized() override;                              // buffer.cpp
    void HistoryChanged(bool canUndo, bool canRedo) override;     // state.cpp
    void HistoryApplied(int64_t adr) override;                    // state.cpp
    void DocumentEdited(int64_t first, int64_t removed, int64_t inserted) override;  // marks.cpp
    void EditSettled() override;                                  // marks.cpp
    void HighlightsRemoved(const std::vector<int32_t>& ids) override;  // marks.cpp
    void FollowBytes();  // marks.cpp: the caret and top row back on their bytes
    void MarksChanged() override;                                 // marks.cpp
    void DocumentRenewed() override;                              // files.cpp
    // Leaving a shared document for a new one of size bytes named name; this view only shows
    // doc from now on (files.cpp).
    TOutcome LeaveDocument(const std::string& name, int32_t size);
    void Adopt(std::shared_ptr<TDocument> doc);
    void ResetView();
    void ResetPlaces();
    // Everything a freshly loaded or started document begins with (files.cpp).
    void ResetForNewDocument();
    void ShowHighlightTip(int x, int y);                          // marks.cpp
    void ClickHighlight(int x, int y);                            // marks.cpp

    std::shared_ptr<TDocument> FDocument;
};

}  // namespace veldan
