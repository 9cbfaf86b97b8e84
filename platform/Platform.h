// The window-system services seam: everything the editor control takes from the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldan {

// A colour in the COLORREF / OLE_COLOR encoding: 0x00BBGGRR, or 0x80000000 | index for a
// system colour reference.
using TColor = uint32_t;

constexpr TColor RGBColor(uint8_t r, uint8_t g, uint8_t b) {
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

// Font style flags.
enum : uint8_t {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};

// A font as a value: the platform turns it into whatever it draws with.
struct TFont {
    std::string Name = "MS Sans Serif";
    int Size = 8;          // points
    uint8_t Style = 0;     // fs* flags
    uint8_t Charset = 1;   // DEFAULT_CHARSET
    TColor Color = 0;      // text colour

    bool operator==(const TFont&) const = default;
};

struct TSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const TSize&) const = default;
};

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRect&) const = default;
};

// Modifier keys held with a key or a mouse event.
struct TShiftState {
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
    bool operator==(const TShiftState&) const = default;
};

// The keys the control tells apart, whatever number the window system gives them; the window
// translates its own codes once, and every other key arrives as Other. Digits and letters are
// the keys of the main block (a letter key whatever the Shift state).
enum class TKey : uint8_t {
    Other,
    Backspace, Tab, Enter, Escape, Space,
    PageUp, PageDown, End, Home, Left, Up, Right, Down, Insert, Delete,
    D0, D1, D2, D3, D4, D5, D6, D7, D8, D9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
};
constexpr int kKeyCount = int(TKey::Z) + 1;

constexpr TKey DigitKey(int digit) { return TKey(int(TKey::D0) + digit); }  // 0 to 9
constexpr TKey LetterKey(char upper) { return TKey(int(TKey::A) + (upper - 'A')); }  // 'A' to 'Z'

enum class TMouseButton { Left, Right, Middle };

// Scroll bars and their records.
enum class TScrollBarKind { Horz, Vert };

enum : unsigned {
    sifRange = 0x1,
    sifPage = 0x2,
    sifPos = 0x4,
    sifTrackPos = 0x10,
    sifAll = sifRange | sifPage | sifPos | sifTrackPos,
};

struct TScrollInfo {
    unsigned Mask = 0;  // sif* flags: which values to set (ignored when reading)
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Page = 0;   // negative counts as larger than the range, as on Win32 (unsigned page)
    int32_t Pos = 0;
    int32_t TrackPos = 0;
    bool operator==(const TScrollInfo&) const = default;
};

// Scroll notification codes, in the window system's numbering.
enum : int {
    sbLineUp = 0,
    sbLineDown = 1,
    sbPageUp = 2,
    sbPageDown = 3,
    sbThumbPosition = 4,
    sbThumbTrack = 5,
    sbTop = 6,
    sbBottom = 7,
    sbEndScroll = 8,
};

// Window styles, with the Win32 values so the real platform can pass them straight on.
enum : uint32_t {
    wsBorder = 0x00800000,
    wsVScroll = 0x00200000,
    wsHScroll = 0x00100000,
    wsExClientEdge = 0x00000200,
    csVRedraw = 0x0001,
    csHRedraw = 0x0002,
};

struct TWindowParams {
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
    uint32_t ClassStyle = csVRedraw | csHRedraw;  // the platform default
};

// Dialog-code flags (WM_GETDLGCODE answers).
enum : uint32_t {
    dlgcWantArrows = 0x0001,
    dlgcWantTab = 0x0002,
    dlgcWantAllKeys = 0x0004,
    dlgcWantChars = 0x0080,
};

// Standard clipboard format for 8-bit text (CF_TEXT).
constexpr uint32_t cfText = 1;
// Standard clipboard format for UTF-16 text in native order (CF_UNICODETEXT).
constexpr uint32_t cfUnicodeText = 13;

// Message boxes.
enum class TMsgButtons { OK, YesNoCancel };
enum class TMsgIcon { None, Warning };
enum : int {
    mrOk = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7,
};

enum class TSysColor { Highlight, HighlightText };

enum class TPrintRange { All, Selection };

// What the control hands the platform when it shows its context menu.
struct TMenuItemView {
    std::string Caption;  // "-" is a separator
    bool Visible = true;
    bool Enabled = true;
};

// What an assistive technology is told about the control: a read-only snapshot the
// accessibility providers take when a client asks.
struct TAccessibleView {
    int64_t CaretOffset = 0;
    bool HexSide = true;        // the caret stands on the values (else on the characters)
    bool InsertMode = false;
    bool HasByte = false;       // false at the append position
    uint8_t Byte = 0;
    bool Selected = false;
    int64_t SelStart = 0;       // ordered and clamped into the document
    int64_t SelEnd = -1;
    int64_t DataSize = 0;
    bool ReadOnly = false;
    std::string RowText;        // the caret's row as the screen shows it, columns by spaces
    TRect Caret;                // client pixels
};

// What changed since the providers were last told (flags for IWindow::NotifyAccessible).
enum : unsigned {
    acBytes = 1,
    acCaretLine = 2,
    acSelection = 4,
    acCaret = 8,  // the caret's offset or side, within its line too
};

// The document as text for the accessibility providers' text ranges: the rows as the control
// shows them, one after the other, each of the same length (offset labels padded to the
// widest, the last row padded with spaces) and ended by a line feed. Positions count
// characters of that text; nothing of it is made but the part asked for.
enum class TTextUnit { Character, Word, Line, Page, Document };

// The most characters a text range hands out at once when its client asks for all of them or
// for more: a document of gigabytes would otherwise be made whole, in memory, before an answer.
constexpr int64_t kAccessibleTextLimit = 1000000;

class IAccessibleText {
public:
    virtual ~IAccessibleText() = default;
    virtual int64_t Length() const = 0;
    // The units of a kind cut the text into consecutive pieces numbered from 0, so that a range
    // moves by any count in one step: the number of the unit that holds pos (clamped into the
    // text; the end belongs to the last unit), and where unit index begins (0 before the first,
    // Length() from the number of units on).
    virtual int64_t UnitIndex(int64_t pos, TTextUnit unit) const = 0;
    virtual int64_t UnitBoundary(int64_t index, TTextUnit unit) const = 0;
    // The unit that holds pos.
    int64_t UnitStart(int64_t pos, TTextUnit unit) const { return UnitBoundary(UnitIndex(pos, unit), unit); }
    int64_t UnitEnd(int64_t pos, TTextUnit unit) const { return UnitBoundary(UnitIndex(pos, unit) + 1, unit); }
    // At most maxChars characters (negative: kAccessibleTextLimit) of start .. end.
    virtual std::string Text(int64_t start, int64_t end, int64_t maxChars) const = 0;
    // The selected bytes' cells, or an empty range at the caret.
    virtual void Selection(int64_t& start, int64_t& end) const = 0;
    // The rows in view.
    virtual void Visible(int64_t& start, int64_t& end) const = 0;
    // Client rectangles of the part of start .. end in view, one per row.
    virtual std::vector<TRect> Bounds(int64_t start, int64_t end) const = 0;
    // The byte offset a position stands on (the next row's first byte for a line feed).
    virtual int64_t ByteAt(int64_t pos) const = 0;
    // The position of the cell under a client point (the nearest row in view).
    virtual int64_t PosAt(int x, int y) const = 0;
};

// ---------------------------------------------------------------------------------------
// Drawing surface: the screen (through IWindow::BeginDraw) or the printer.
class ICanvas {
public:
    virtual ~ICanvas() = default;
    virtual void SelectFont(const TFont& font) = 0;
    virtual TSize TextExtent(std::string_view text) = 0;
    virtual void SetTextColor(TColor c) = 0;
    virtual TColor TextColor() const = 0;
    virtual void SetBackColor(TColor c) = 0;
    virtual TColor BackColor() const = 0;
    // Drawing origin: a point drawn at (x, y) lands at (x + dx, y + dy) on the device.
    virtual void SetOrigin(int dx, int dy) = 0;
    // Fill rect with the back colour and draw text at (x, y), clipped to rect.
    virtual void TextRectOpaque(const TRect& rect, int x, int y, std::string_view text) = 0;
    // The same for text of any characters, as UTF-8 (the text above is in the system's ANSI
    // code page).
    virtual TSize TextExtentUtf8(std::string_view text) = 0;
    virtual void TextRectOpaqueUtf8(const TRect& rect, int x, int y, std::string_view text) = 0;
    // Shapes, each in the colour it is handed: the text and back colours stay as they were, so
    // a cell's border drawn between two texts changes nothing of the next text. Coordinates go
    // through the origin as text's do. A rectangle is filled or framed up to, not including, its
    // right and bottom edges; the frame is one pixel wide, inside the rectangle. A line is one
    // pixel wide and leaves out its end point, as the system draws lines.
    virtual void FillRect(const TRect& rect, TColor c) = 0;
    virtual void FrameRect(const TRect& rect, TColor c) = 0;
    virtual void Line(int x1, int y1, int x2, int y2, TColor c) = 0;
};

// What the window tells the control. Implemented by the control.
class IWindowHandler {
public:
    virtual ~IWindowHandler() = default;
    virtual void HandlePaint() = 0;
    virtual void HandleResize() = 0;
    virtual void HandleFocusGained() = 0;
    virtual void HandleFocusLost() = 0;
    // A key press or automatic repeat. Never consumed: the platform goes on to the key's
    // character, which arrives through HandleKeyPress.
    virtual void HandleKeyDown(TKey key, TShiftState shift) = 0;
    virtual void HandleKeyPress(char key) = 0;
    // A typed character with all the platform knows of it: the character itself and its bytes
    // in the system's ANSI code page (one per HandleKeyPress of the old path). A handler that
    // shows no other code page takes the bytes.
    virtual void HandleCharInput(char32_t ch, std::string_view ansi) {
        (void)ch;
        for (char c : ansi) HandleKeyPress(c);
    }
    virtual uint32_t HandleDialogCode(uint32_t defaultCode) = 0;
    // Whether the key, with these modifiers, is the control's before its container's own key
    // handling (accelerators, dialog navigation) sees it.
    virtual bool WantsKey(TKey key, TShiftState shift) const { (void)key; (void)shift; return false; }
    virtual void HandleMouseDown(TMouseButton button, TShiftState shift, int x, int y) = 0;
    virtual void HandleMouseMove(TShiftState shift, int x, int y) = 0;
    virtual void HandleMouseUp(TMouseButton button, TShiftState shift, int x, int y) = 0;
    // delta in wheel units: 120 per notch, positive away from the user
    virtual void HandleMouseWheel(int delta, TShiftState shift) = 0;
    virtual void HandleHScroll(int code, int32_t trackPos) = 0;
    virtual void HandleVScroll(int code, int32_t trackPos) = 0;
    virtual void HandleChildActivate() = 0;
    // (x, y) in screen pixels; fromKeyboard when opened by the menu key / Shift+F10
    virtual void HandleContextMenu(int x, int y, bool fromKeyboard) = 0;
    // Something inside a handler failed in a way the platform caught (out of memory).
    virtual void HandleFailure() {}
    // The window's resolution changed (IWindow::Dpi answers the new one).
    virtual void HandleDpiChanged() {}
    // Fills view for the accessibility providers; false when there is nothing to report.
    virtual bool QueryAccessible(TAccessibleView& view) const { (void)view; return false; }
    // The document as text, or nullptr when there is nothing to read (no window).
    virtual const IAccessibleText* AccessibleText() const { return nullptr; }
};

// The control's own window.
class IWindow {
public:
    virtual ~IWindow() = default;

    // Create (or re-create) the real window with these styles. Re-creation destroys the
    // old one first. Returns false when the platform cannot create it.
    virtual bool Create(const TWindowParams& params) = 0;
    virtual void Destroy() = 0;
    virtual bool HasHandle() const = 0;

    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    virtual void Invalidate() = 0;
    virtual void UpdateNow() = 0;  // paint pending invalid areas now
    // Adds rect (client coordinates) to the area the next paint request repaints: requests
    // made before it comes are painted once, together.
    virtual void InvalidateRect(const TRect& rect) = 0;
    // While a paint request runs: the part of the client area it has to paint, false when
    // that is the whole window (a platform that always repaints whole says so).
    virtual bool PaintArea(TRect& area) const { (void)area; return false; }

    // Drawing outside a paint request: the screen shows the result by EndDraw.
    virtual ICanvas& BeginDraw() = 0;
    virtual void EndDraw() = 0;
    // A canvas for measuring text outside any drawing: nothing done on it reaches the screen.
    // A platform without one returns nullptr and the control measures inside BeginDraw/EndDraw.
    virtual ICanvas* MeasureCanvas() { return nullptr; }

    virtual bool Focused() const = 0;
    virtual void SetFocus() = 0;
    virtual void BringToFront() = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool v) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool v) = 0;
    virtual void SetBackgroundColor(TColor c) = 0;  // repaints
    virtual void SetCursorId(int16_t id) = 0;
    // True in the ordinary running state (not being built, streamed, designed or destroyed).
    virtual bool IsRunning() const = 0;

    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;

    virtual void CreateCaret(int width, int height) = 0;
    virtual void DestroyCaret() = 0;
    virtual void ShowCaret() = 0;
    virtual void HideCaret() = 0;
    virtual void SetCaretPos(int x, int y) = 0;

    // Scroll states: set the values named in info.Mask. The control keeps the clamping rule
    // itself and hands only values that satisfy it; the window shows them as they are.
    virtual void SetScrollInfo(TScrollBarKind bar, const TScrollInfo& info, bool redraw) = 0;
    virtual TScrollInfo GetScrollInfo(TScrollBarKind bar) const = 0;
    virtual void ShowScrollBar(TScrollBarKind bar, bool show) = 0;

    // Client point to screen point (for the context menu).
    virtual void ClientToScreen(int& x, int& y) const = 0;

    // The window's resolution in dots per inch (96 is 100 %): pixel sizes the control
    // chooses itself scale by it.
    virtual int Dpi() const { return 96; }
    // Tells assistive technologies what changed (ac* flags).
    virtual void NotifyAccessible(unsigned changes) { (void)changes; }
    // The tooltip shown while the pointer rests in the client area: text in UTF-8, empty for none.
    virtual void SetTip(const std::string& text) { (void)text; }
    // Runs the messages waiting for the thread while one of this window's long operations is
    // under way: every window repaints, the host's windows stay usable, and this window's own
    // input is not dispatched. True asks the operation to stop: Esc pressed or a mouse button
    // down on this window, the window destroyed meanwhile, or the application quitting (the
    // quit message is posted again for the host's loop).
    virtual bool PumpBusy() { return false; }
};

// A movable memory block for the clipboard, filled in place and then handed over.
class IClipboardBlock {
public:
    virtual ~IClipboardBlock() = default;
    virtual uint8_t* Data() = 0;
    virtual size_t Size() const = 0;
};

class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual uint32_t RegisterFormat(const std::string& name) = 0;
    // Open and Close nest; Open returns false when the clipboard cannot be opened.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual void Clear() = 0;  // empties the clipboard (opens it when needed)
    virtual std::unique_ptr<IClipboardBlock> AllocBlock(size_t size) = 0;
    // The clipboard takes the block over. For cfText the block holds a zero-terminated text.
    virtual bool SetBlock(uint32_t format, std::unique_ptr<IClipboardBlock> block) = 0;
    virtual bool HasFormat(uint32_t format) = 0;
    // The block's bytes, or nothing when the format is absent or the clipboard unreadable.
    virtual std::optional<std::vector<uint8_t>> GetBlock(uint32_t format) = 0;
};

class ITimer {
public:
    virtual ~ITimer() = default;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    virtual unsigned Interval() const = 0;
};

class IPrinter {
public:
    virtual ~IPrinter() = default;
    virtual bool BeginDoc(const std::string& title) = 0;  // title: UTF-8 (the document's name)
    virtual bool NewPage() = 0;
    virtual bool EndDoc() = 0;
    virtual void Abort() = 0;
    virtual int PageWidth() const = 0;   // device pixels
    virtual int PageHeight() const = 0;  // device pixels
    virtual ICanvas& Canvas() = 0;
};

class IFileReader {
public:
    virtual ~IFileReader() = default;
    virtual bool Size(int64_t& size) = 0;
    // Reads up to count bytes; returns how many were read.
    virtual size_t Read(uint8_t* dest, size_t count) = 0;
};

// A file kept open as a document's source, read at any offset while it stays open. Others may
// read the file meanwhile and nobody may write to it; it may be renamed, replaced or deleted
// (the control replaces it itself when it saves), and the handle keeps reading what it opened.
class ISourceFile {
public:
    virtual ~ISourceFile() = default;
    // The file's length now: another program may have cut it since it was opened. False on error.
    virtual bool Size(int64_t& size) = 0;
    // Reads up to count bytes from offset; returns how many were read, fewer at the end of the
    // file or on a read error (0 for an offset at or past the end).
    virtual size_t ReadAt(int64_t offset, uint8_t* dest, size_t count) = 0;
    // Overwrites count bytes at offset in place, never past the file's end. The first write
    // gains write access for this handle alone (still nobody else may write). False on error.
    virtual bool WriteAt(int64_t offset, const uint8_t* src, size_t count) = 0;
    // Makes what WriteAt wrote durable (flushed to the disk). False on error.
    virtual bool Flush() = 0;
    // Whether the name it was opened by still leads to this very file: false once another
    // program has renamed it away, put another file in its place or deleted it, and when the
    // name opens nothing, so that a save goes to the name rather than into this file. (A delete
    // that the system keeps pending under the name without saying so, as Wine does, goes unseen.)
    virtual bool AtItsName() = 0;
};

// Where a streamed save writes its bytes, in order.
class IFileSink {
public:
    virtual ~IFileSink() = default;
    // False when the bytes could not be written (a full disk, a write error): the save fails.
    virtual bool Write(const uint8_t* data, size_t count) = 0;
};

// File names cross the seam as UTF-8, every character as the user or the host gave it: the
// platform turns them into its own form (UTF-16 on Win32) without going through a code page.
// A name that is not well-formed UTF-8 or holds a NUL names no file: opening and writing fail.
class IFileSystem {
public:
    virtual ~IFileSystem() = default;
    virtual std::unique_ptr<IFileReader> OpenRead(const std::string& path) = 0;
    // Writes the bytes to a temporary file beside path, flushes it and replaces path with it
    // in one step. On failure path is untouched and false is returned.
    virtual bool WriteReplace(const std::string& path, const uint8_t* data, size_t size) = 0;
    // Opens path as a document's source (see ISourceFile); nullptr when it cannot be opened.
    virtual std::unique_ptr<ISourceFile> OpenSource(const std::string& path) = 0;
    // WriteReplace with the bytes produced by fill, which writes exactly size bytes through the
    // sink; fill returning false, a sink write failing or a byte count other than size all leave
    // path untouched, the temporary file removed, and give false. Handles of ISourceFile open on
    // path keep reading the old bytes after the replace.
    virtual bool WriteReplaceWith(const std::string& path, int64_t size,
                                  const std::function<bool(IFileSink&)>& fill) = 0;
};

// The whole set of services, handed to the control at construction.
class IPlatform {
public:
    virtual ~IPlatform() = default;

    virtual std::unique_ptr<IWindow> NewWindow(IWindowHandler& handler) = 0;
    virtual std::unique_ptr<ITimer> NewTimer(unsigned intervalMs, std::function<void()> onTick) = 0;
    virtual IClipboard& Clipboard() = 0;
    virtual IFileSystem& Files() = 0;
    virtual IPrinter& Printer() = 0;

    // Shows the popup menu at screen (x, y); returns the index of the item chosen or -1.
    virtual int TrackPopupMenu(const std::vector<TMenuItemView>& items, int x, int y) = 0;
    // text and title are UTF-8 (the save prompt shows a file name with all its characters).
    virtual int MessageDlg(const std::string& text, const std::string& title, TMsgButtons buttons,
                           TMsgIcon icon) = 0;
    virtual void Beep() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // A monotonic clock in milliseconds: the pace of a long operation's reports.
    virtual int64_t Milliseconds() = 0;

    // Modal dialogs: true when the user confirmed. name is the initial name in, chosen out,
    // in UTF-8 like every file name.
    virtual bool OpenFileDialog(std::string& name) = 0;
    virtual bool SaveFileDialog(std::string& name) = 0;
    // range is the preset in, the chosen range out.
    virtual bool PrintDialog(TPrintRange& range) = 0;

    // The non-modal information window; shown again (and raised) when already shown.
    virtual void ShowInfoWindow(const std::string& caption, const std::string& text, int width,
                                int height) = 0;

    virtual TColor SysColor(TSysColor which) = 0;
    virtual TFont DefaultFont() = 0;
};

}  // namespace veldan
