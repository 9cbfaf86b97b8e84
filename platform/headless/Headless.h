// The headless platform: a deterministic, scriptable implementation of the services seam.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../Platform.h"

namespace veldan::headless {

// One text output on a canvas, in device coordinates (origin applied).
struct TTextOut {
    TRect Rect;
    int X = 0, Y = 0;
    std::string Text;  // in the system's ANSI code page, or UTF-8 when Utf8
    bool Utf8 = false;
    TFont Font;
    TColor TextColor = 0;
    TColor BackColor = 0;
};

// One shape drawn on a canvas, in device coordinates (origin applied). A line keeps its two
// points as the rectangle's corners: (Left, Top) to (Right, Bottom).
struct TShapeOut {
    enum TKind : uint8_t { Fill, Frame, Line };
    TKind Kind = Fill;
    TRect Rect;
    TColor Color = 0;
};

// Text metrics: every character is 7 pixels wide, "M" 8, one line 16 high, all at 8 points;
// other point sizes scale linearly. Tests may replace the function.
using TMetricFn = std::function<TSize(std::string_view text, const TFont& font)>;
TSize DefaultMetric(std::string_view text, const TFont& font);

class THeadlessCanvas : public ICanvas {
public:
    explicit THeadlessCanvas(const TMetricFn* metric) : FMetric(metric) {}
    void SelectFont(const TFont& font) override;
    TSize TextExtent(std::string_view text) override;
    void SetTextColor(TColor c) override { FTextColor = c; }
    TColor TextColor() const override { return FTextColor; }
    void SetBackColor(TColor c) override { FBackColor = c; }
    TColor BackColor() const override { return FBackColor; }
    void SetOrigin(int dx, int dy) override { FDX = dx; FDY = dy; }
    void TextRectOpaque(const TRect& rect, int x, int y, std::string_view text) override;
    TSize TextExtentUtf8(std::string_view text) override;
    void TextRectOpaqueUtf8(const TRect& rect, int x, int y, std::string_view text) override;
    void FillRect(const TRect& rect, TColor c) override { Shape(TShapeOut::Fill, rect, c); }
    void FrameRect(const TRect& rect, TColor c) override { Shape(TShapeOut::Frame, rect, c); }
    void Line(int x1, int y1, int x2, int y2, TColor c) override { Shape(TShapeOut::Line, TRect{x1, y1, x2, y2}, c); }

    const TFont& Font() const { return FFont; }
    int OriginX() const { return FDX; }
    int OriginY() const { return FDY; }

    bool Record = true;          // keep every output (off: only count them)
    size_t TextOutCount = 0;     // outputs since the counter was last reset
    size_t FontSelects = 0;
    std::vector<TTextOut> Outputs;
    std::vector<TShapeOut> Shapes;  // recorded as Outputs are (Record), in the order drawn
    // The last output whose rectangle's top-left corner is (x, y), device coordinates.
    const TTextOut* At(int x, int y) const;
    void Clear() { Outputs.clear(); Shapes.clear(); TextOutCount = 0; }
    // Forgets what was drawn into area (device coordinates), as a paint of that area draws it
    // again: the outputs and shapes that reach into it.
    void Forget(const TRect& area);

private:
    void Shape(TShapeOut::TKind kind, const TRect& rect, TColor c);

    const TMetricFn* FMetric;
    TFont FFont;
    TColor FTextColor = 0;
    TColor FBackColor = 0xFFFFFF;
    int FDX = 0, FDY = 0;
};

class THeadlessPlatform;

struct TScrollBarState {
    TScrollInfo Info;  // Mask unused
    bool Shown = false;
    int SetCount = 0;
    int RedrawCount = 0;
};

class THeadlessWindow : public IWindow {
public:
    THeadlessWindow(THeadlessPlatform& platform, IWindowHandler& handler);
    ~THeadlessWindow() override;

    bool Create(const TWindowParams& params) override;
    void Destroy() override;
    bool HasHandle() const override { return FHasHandle; }
    int ClientWidth() const override;
    int ClientHeight() const override;
    void Invalidate() override;
    void UpdateNow() override;
    void InvalidateRect(const TRect& rect) override;
    bool PaintArea(TRect& area) const override;
    ICanvas& BeginDraw() override;
    void EndDraw() override;
    ICanvas* MeasureCanvas() override { return &FMeasure; }
    bool Focused() const override;
    void SetFocus() override;
    void BringToFront() override { ++FrontCount; }
    bool Visible() const override { return FVisible; }
    void SetVisible(bool v) override { FVisible = v; }
    bool Enabled() const override { return FEnabled; }
    void SetEnabled(bool v) override { FEnabled = v; }
    void SetBackgroundColor(TColor c) override;
    bool PumpBusy() override;
    void SetCursorId(int16_t id) override { CursorId = id; }
    bool IsRunning() const override { return Running; }
    void SetCapture() override;
    void ReleaseCapture() override;
    void CreateCaret(int width, int height) override;
    void DestroyCaret() override;
    void ShowCaret() override;
    void HideCaret() override;
    void SetCaretPos(int x, int y) override;
    void SetScrollInfo(TScrollBarKind bar, const TScrollInfo& info, bool redraw) override;
    TScrollInfo GetScrollInfo(TScrollBarKind bar) const override;
    void ShowScrollBar(TScrollBarKind bar, bool show) override;
    void ClientToScreen(int& x, int& y) const override;

    int Dpi() const override { return DpiValue; }
    void SetTip(const std::string& text) override {
        Tip = text;
        ++TipChanges;
    }

    // --- test side ----------------------------------------------------------------------
    // The resolution the window reports; a test that changes it sends the DPI notification.
    int DpiValue = 96;
    std::string Tip;  // the tooltip's text as last set, and how often it was set
    int TipChanges = 0;
    // Outer size; the client area is that less the shown scroll bars. Fires the resize
    // notification when the client size changes (and the window exists).
    void SetSize(int width, int height);
    // Runs a paint request now when the window is invalid (background erase, then paint), or
    // one for the area invalidated by InvalidateRect when only that is.
    void ProcessPaint();
    // Runs a paint request whether or not the window is invalid.
    void Paint();
    // Runs a paint request for the area InvalidateRect collected, when there is one: what was
    // drawn there before is forgotten, the rest of the outputs stay, as on a screen.
    void PaintInvalidArea();
    void KillFocus();  // focus moves away to nothing

    IWindowHandler& Handler() { return FHandler; }
    // What the screen shows: a paint of the area invalidated by InvalidateRect that is still
    // waiting runs first, as the system would have run it before anyone looks.
    THeadlessCanvas& Canvas() {
        if (AreaPending && FDrawDepth == 0) PaintInvalidArea();
        return FCanvas;
    }
    const TScrollBarState& Bar(TScrollBarKind b) const { return b == TScrollBarKind::Vert ? FVert : FHorz; }

    TWindowParams Params;
    int CreateCount = 0;
    int Width = 100, Height = 100;
    int ScrollBarSize = 0;  // pixels a shown bar takes from the client area
    int ScreenX = 0, ScreenY = 0;
    bool Running = true;
    bool Invalid = false;
    int InvalidateCount = 0;
    // What InvalidateRect collected since the last paint, clipped to the client area: one
    // rectangle around every request, as the system's update region is painted.
    bool AreaPending = false;
    TRect InvalidArea;
    int AreaInvalidations = 0;  // InvalidateRect calls that reached the client area
    int AreaPaints = 0;         // paint requests for InvalidArea alone
    int PaintCount = 0;      // paint requests
    int DrawCount = 0;       // outermost BeginDraw .. EndDraw brackets
    int FrontCount = 0;
    TColor Background = 0xFFFFFF;
    int16_t CursorId = 0;
    bool Captured = false;
    // Caret as Win32 keeps it: created hidden, a hide level counted by Hide/Show.
    bool CaretExists = false;
    int CaretHideLevel = 0;
    int CaretX = 0, CaretY = 0, CaretW = 0, CaretH = 0;
    bool CaretVisible() const { return CaretExists && CaretHideLevel == 0; }

private:
    void RunPaint();  // one paint request: erase, then the handler, in a drawing bracket
    void ApplyBarVisibility(TScrollBarKind bar, bool shown);
    void ClientChanged(int oldW, int oldH);

    THeadlessPlatform& FPlatform;
    IWindowHandler& FHandler;
    THeadlessCanvas FCanvas;
    THeadlessCanvas FMeasure;  // text measuring outside drawing, same metric as FCanvas
    TScrollBarState FHorz, FVert;
    bool FHasHandle = false;
    bool FVisible = true;
    bool FEnabled = true;
    int FDrawDepth = 0;
    bool FPaintingArea = false;  // a paint request for InvalidArea runs
    TRect FPaintArea;
};

class THeadlessTimer : public ITimer {
public:
    THeadlessTimer(THeadlessPlatform& p, unsigned interval, std::function<void()> onTick);
    ~THeadlessTimer() override;
    void SetEnabled(bool enabled) override { FEnabled = enabled; }
    bool Enabled() const override { return FEnabled; }
    unsigned Interval() const override { return FInterval; }
    void Fire() { if (FEnabled && FOnTick) FOnTick(); }

private:
    THeadlessPlatform& FPlatform;
    unsigned FInterval;
    std::function<void()> FOnTick;
    bool FEnabled = true;
};

// Storage of clipboard blocks. As with the system's movable blocks, a new block's bytes are
// left as they are (its writer fills every one), and a large block is asked for in huge pages
// where the system has them: a dump of many megabytes then costs a few faults, not one a page.
void* AllocBlockBytes(size_t n);
void FreeBlockBytes(void* p, size_t n) noexcept;

template <class T>
struct TBlockAllocator {
    using value_type = T;
    TBlockAllocator() = default;
    template <class U>
    TBlockAllocator(const TBlockAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(AllocBlockBytes(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { FreeBlockBytes(p, n * sizeof(T)); }
    // Default-initialised, so that a sized block is not zero-filled first.
    template <class U>
    void construct(U* p) noexcept(noexcept(U())) { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A>
    void construct(U* p, A&&... a) { ::new (static_cast<void*>(p)) U(std::forward<A>(a)...); }
    template <class U>
    bool operator==(const TBlockAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const TBlockAllocator<U>&) const noexcept { return false; }
};

// The bytes of one clipboard format; assigned from and read as a std::vector<uint8_t>.
class TBlockBytes : public std::vector<uint8_t, TBlockAllocator<uint8_t>> {
    using Base = std::vector<uint8_t, TBlockAllocator<uint8_t>>;
public:
    using Base::Base;
    TBlockBytes() = default;
    TBlockBytes(const std::vector<uint8_t>& v) : Base(v.begin(), v.end()) {}
    TBlockBytes& operator=(const std::vector<uint8_t>& v) { assign(v.begin(), v.end()); return *this; }
    TBlockBytes& operator=(std::initializer_list<uint8_t> l) { assign(l.begin(), l.end()); return *this; }
    operator std::vector<uint8_t>() const { return std::vector<uint8_t>(begin(), end()); }
};

class THeadlessBlock : public IClipboardBlock {
public:
    explicit THeadlessBlock(size_t n) : Bytes(n) {}
    uint8_t* Data() override { return Bytes.data(); }
    size_t Size() const override { return Bytes.size(); }
    TBlockBytes Bytes;
};

// One clipboard per process, as on the real system.
class THeadlessClipboard : public IClipboard {
public:
    uint32_t RegisterFormat(const std::string& name) override;
    bool Open() override;
    void Close() override;
    void Clear() override;
    std::unique_ptr<IClipboardBlock> AllocBlock(size_t size) override;
    bool SetBlock(uint32_t format, std::unique_ptr<IClipboardBlock> block) override;
    bool HasFormat(uint32_t format) override;
    std::optional<std::vector<uint8_t>> GetBlock(uint32_t format) override;

    // test side
    void Reset() { Data.clear(); OpenLevel = 0; FailOpen = false; FailSetBlock = false; FailAllocFrom = size_t(-1); }
    void PutText(const std::string& text);  // as another program would put CF_TEXT
    std::optional<std::string> Text();      // CF_TEXT up to its zero byte
    std::map<uint32_t, TBlockBytes> Data;
    int OpenLevel = 0;
    bool FailOpen = false;
    bool FailSetBlock = false;  // opens, but takes no block: the system out of memory for it
    size_t FailAllocFrom = size_t(-1);  // blocks of this size and larger fail, as in a full address space
    std::map<std::string, uint32_t> Formats;
};

THeadlessClipboard& ProcessClipboard();

class THeadlessSource;

// Real files through the C library, with faults a test can switch on. A source that outlives its
// file system goes on reading and writing its file, without faults and without being counted.
// Unlike Win32, nothing here keeps other programs from writing to an open source.
class THeadlessFiles : public IFileSystem {
public:
    THeadlessFiles() = default;
    THeadlessFiles(const THeadlessFiles&) = delete;
    THeadlessFiles& operator=(const THeadlessFiles&) = delete;
    ~THeadlessFiles() override;

    std::unique_ptr<IFileReader> OpenRead(const std::string& path) override;
    bool WriteReplace(const std::string& path, const uint8_t* data, size_t size) override;
    std::unique_ptr<ISourceFile> OpenSource(const std::string& path) override;
    bool WriteReplaceWith(const std::string& path, int64_t size,
                          const std::function<bool(IFileSink&)>& fill) override;

    // --- test side ----------------------------------------------------------------------
    // Space left on the disk for saves, -1 unlimited. A save's bytes take from it as they are
    // written; a write beyond it fails as on a full disk, writing nothing. A failed save gives
    // back what its temporary file took; a successful one keeps it taken.
    int64_t DiskFree = -1;
    // Every ReadAt of a source fails at this offset and past it (a read that starts before it
    // stops there, short); -1 never.
    int64_t FailReadsFrom = -1;
    // Every save's write and every WriteAt fails, as on a device that refuses writes.
    bool FailWrites = false;
    int SourcesOpen = 0;             // sources open now
    int64_t BytesWrittenInPlace = 0; // bytes WriteAt wrote, over all sources

private:
    friend class THeadlessSource;
    std::vector<THeadlessSource*> FSources;
};

struct TPrintedPage {
    std::vector<TTextOut> Outputs;
    std::vector<TShapeOut> Shapes;
};

class THeadlessPrinter : public IPrinter {
public:
    explicit THeadlessPrinter(const TMetricFn* metric) : FCanvas(metric) {}
    bool BeginDoc(const std::string& title) override;
    bool NewPage() override;
    bool EndDoc() override;
    void Abort() override;
    int PageWidth() const override { return Width; }
    int PageHeight() const override { return Height; }
    ICanvas& Canvas() override { return FCanvas; }

    THeadlessCanvas& RecordingCanvas() { return FCanvas; }
    int Width = 2479, Height = 3508;  // A4 at 300 dpi
    bool FailBegin = false, FailNewPage = false, FailEnd = false;
    bool Printing = false;
    // Jobs begun, aborted and ended by EndDoc (a failing one included).
    int Jobs = 0, Aborted = 0, Ended = 0;
    std::string Title;
    std::vector<TPrintedPage> Pages;  // of the last job; an aborted job printed none

private:
    void FlushPage();
    THeadlessCanvas FCanvas;
};

struct TMessageRecord {
    std::string Text, Title;
    TMsgButtons Buttons;
    TMsgIcon Icon;
};

class THeadlessPlatform : public IPlatform {
public:
    THeadlessPlatform();
    ~THeadlessPlatform() override;

    std::unique_ptr<IWindow> NewWindow(IWindowHandler& handler) override;
    std::unique_ptr<ITimer> NewTimer(unsigned intervalMs, std::function<void()> onTick) override;
    IClipboard& Clipboard() override { return ProcessClipboard(); }
    IFileSystem& Files() override { return FFiles; }
    IPrinter& Printer() override { return FPrinter; }
    int TrackPopupMenu(const std::vector<TMenuItemView>& items, int x, int y) override;
    int MessageDlg(const std::string& text, const std::string& title, TMsgButtons buttons,
                   TMsgIcon icon) override;
    void Beep() override { ++Beeps; }
    void SetBusyCursor(bool busy) override;
    int64_t Milliseconds() override { return Clock += ClockStep; }
    bool OpenFileDialog(std::string& name) override;
    bool SaveFileDialog(std::string& name) override;
    bool PrintDialog(TPrintRange& range) override;
    void ShowInfoWindow(const std::string& caption, const std::string& text, int width,
                        int height) override;
    TColor SysColor(TSysColor which) override;
    TFont DefaultFont() override { return FontDefault; }

    // --- test side ----------------------------------------------------------------------
    THeadlessWindow* LastWindow() const { return FWindows.empty() ? nullptr : FWindows.back(); }
    THeadlessWindow*& FocusedWindow() { return FFocused; }
    void Tick();  // every enabled timer fires once
    THeadlessPrinter& RecordingPrinter() { return FPrinter; }

    TMetricFn Metric = DefaultMetric;
    TMetricFn PrinterMetric;  // default: the screen metric times 4
    TFont FontDefault{"MS Sans Serif", 8, 0, 1, 0};
    TColor Highlight = 0x00D77800;  // RGB(0, 120, 215)
    TColor HighlightText = 0x00FFFFFF;

    int Beeps = 0;
    // The clock: every reading first advances it by ClockStep, so a test that sets the step to
    // a long operation's reporting interval sees a report at every one of its steps.
    int64_t Clock = 0;
    int64_t ClockStep = 0;
    // Runs whenever a long operation lets the messages run (PumpBusy): the user's part there.
    // True is Esc or a click on the control.
    std::function<bool()> OnPump;
    int Pumps = 0;
    bool Busy = false;
    int BusyCount = 0;
    std::vector<TMessageRecord> Messages;
    std::deque<int> MessageAnswers;  // default: mrCancel (Yes/No/Cancel) or mrOk
    std::vector<std::vector<TMenuItemView>> MenusShown;
    std::deque<int> MenuChoices;     // default -1 (dismissed)
    int MenuX = 0, MenuY = 0;        // screen point the last menu was opened at
    // Dialog answers: nullopt = the user cancels. Records what the dialog was opened with.
    std::deque<std::optional<std::string>> OpenAnswers, SaveAnswers;
    std::deque<std::optional<TPrintRange>> PrintAnswers;
    std::vector<std::string> SaveDialogInitial;
    std::vector<std::string> OpenDialogInitial;
    std::vector<TPrintRange> PrintDialogPreset;
    int OpenDialogs = 0;
    struct TInfoRecord { std::string Caption, Text; int Width, Height; };
    std::vector<TInfoRecord> InfoShown;

private:
    friend class THeadlessWindow;
    friend class THeadlessTimer;
    std::vector<THeadlessWindow*> FWindows;
    std::vector<THeadlessTimer*> FTimers;
    THeadlessWindow* FFocused = nullptr;
    THeadlessFiles FFiles;
    THeadlessPrinter FPrinter;
};

// Input as a user gives it, through the window's handler and the platform's rules.
class TUser {
public:
    explicit TUser(THeadlessWindow& w) : FWin(w) {}
    // Key down, then the character the key produces (if any). Tab reaches the control only
    // when its dialog code asks for it.
    void Key(TKey key, TShiftState shift = {});
    void Type(const std::string& chars);  // one character key per byte
    // Characters as a Unicode window hears them; their ANSI bytes are ISO 8859-1 where it
    // holds them and '?' elsewhere.
    void TypeUnicode(std::u32string_view chars);
    void Click(int x, int y, TMouseButton b = TMouseButton::Left, TShiftState shift = {});
    void Press(int x, int y, TMouseButton b = TMouseButton::Left, TShiftState shift = {});
    void Move(int x, int y, TShiftState shift = {});
    void Release(int x, int y, TMouseButton b = TMouseButton::Left, TShiftState shift = {});
    // Right click: press, release, then the context-menu request at the point.
    void RightClick(int x, int y);
    void Wheel(int delta);

private:
    THeadlessWindow& FWin;
};

}  // namespace veldan::headless
