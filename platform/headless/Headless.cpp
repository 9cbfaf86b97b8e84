// The headless platform's services: recorded, scripted and exact.
#include "Headless.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. Either way the
// block allocator further down then keeps every block on the ordinary heap.
#define VELDAN_HEADLESS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELDAN_HEADLESS_ASAN 1
#endif
#endif

namespace veldan::headless {

// ---------------------------------------------------------------------------------------
TSize DefaultMetric(std::string_view text, const TFont& font) {
    // An 'M' is 8 wide and anything else 7 at size 8; other sizes scale that, and a size of 0 or
    // less counts as 8. The division comes after the sum, so it truncates once per string and
    // widths do not add up: at size 9, "aa" is 14 * 9 / 8 = 15 wide, while "a" alone is 7.
    int w = 0;
    for (char c : text) w += (c == 'M') ? 8 : 7;
    int size = font.Size > 0 ? font.Size : 8;
    return TSize{w * size / 8, 16 * size / 8};
}

// The font's colour replaces the current text colour, so a text colour that is to differ must be
// set after the font, not before.
void THeadlessCanvas::SelectFont(const TFont& font) {
    FFont = font;
    FTextColor = font.Color;
    ++FontSelects;
}

// The metric is called through a pointer to the owner's function object, so a metric replaced
// there applies at once to canvases that already exist.
TSize THeadlessCanvas::TextExtent(std::string_view text) { return (*FMetric)(text, FFont); }

TSize THeadlessCanvas::TextExtentUtf8(std::string_view text) {
    // Measured as if each character outside ASCII were one ordinary character.
    std::string one;
    // Bytes of the form 10xxxxxx continue a character and are skipped; a lead byte outside ASCII
    // stands for its whole character. The two bytes C3 A9 become one '?', 7 wide at size 8.
    for (char c : text)
        if ((uint8_t(c) & 0xC0) != 0x80) one += uint8_t(c) < 0x80 ? c : '?';
    return (*FMetric)(one, FFont);
}

void THeadlessCanvas::TextRectOpaqueUtf8(const TRect& rect, int x, int y, std::string_view text) {
    // The qualified call bypasses virtual dispatch, so the entry is recorded here even if a
    // derived class overrides the method. Without Record nothing was pushed, and Outputs.back()
    // could belong to an earlier call or not exist, hence the test on the next line.
    THeadlessCanvas::TextRectOpaque(rect, x, y, text);
    if (Record) Outputs.back().Utf8 = true;
}

void THeadlessCanvas::TextRectOpaque(const TRect& rect, int x, int y, std::string_view text) {
    // Calls are counted even when recording is off.
    ++TextOutCount;
    if (!Record) return;
    TTextOut t;
    // The offset is added when the text is recorded, so a later change of FDX or FDY leaves
    // earlier entries where they were. At() therefore has to be asked in shifted coordinates.
    t.Rect = TRect{rect.Left + FDX, rect.Top + FDY, rect.Right + FDX, rect.Bottom + FDY};
    t.X = x + FDX;
    t.Y = y + FDY;
    t.Text.assign(text);
    t.Font = FFont;
    t.TextColor = FTextColor;
    t.BackColor = FBackColor;
    Outputs.push_back(std::move(t));
}

void THeadlessCanvas::Shape(TShapeOut::TKind kind, const TRect& rect, TColor c) {
    if (!Record) return;
    Shapes.push_back(TShapeOut{kind, TRect{rect.Left + FDX, rect.Top + FDY, rect.Right + FDX, rect.Bottom + FDY}, c});
}

namespace {
// The right and bottom edges are exclusive: rectangles spanning 0 .. 10 and 10 .. 20 touch but do
// not meet, since 10 < 10 fails.
bool Meets(const TRect& a, const TRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}
// The pixels a shape covers, as a rectangle: a line's from its two points.
TRect Covered(const TShapeOut& s) {
    if (s.Kind != TShapeOut::Line) return s.Rect;
    const TRect& r = s.Rect;
    // A line's points may come in either order, and a horizontal or vertical line would be an
    // empty rectangle that Meets could miss. The + 1 takes in the end pixel: (10,5) to (2,5)
    // becomes 2,5 .. 11,6.
    return TRect{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right) + 1,
                 std::max(r.Top, r.Bottom) + 1};
}
}  // namespace

// An entry that overlaps the area only in part is dropped whole, so whoever repaints the area has
// to draw the full entry again for it to stay on record.
void THeadlessCanvas::Forget(const TRect& area) {
    std::erase_if(Outputs, [&](const TTextOut& t) { return Meets(t.Rect, area); });
    std::erase_if(Shapes, [&](const TShapeOut& s) { return Meets(Covered(s), area); });
}

const TTextOut* THeadlessCanvas::At(int x, int y) const {
    // Searched from the newest entry back, so where the same spot was drawn twice the later text
    // wins. The pointer leads into Outputs and should not be kept across further drawing.
    for (auto it = Outputs.rbegin(); it != Outputs.rend(); ++it)
        if (it->Rect.Left == x && it->Rect.Top == y) return &*it;
    return nullptr;
}

// ---------------------------------------------------------------------------------------
THeadlessWindow::THeadlessWindow(THeadlessPlatform& platform, IWindowHandler& handler)
    : FPlatform(platform), FHandler(handler), FCanvas(&platform.Metric), FMeasure(&platform.Metric) {
    // The platform keeps a plain pointer and does not own the window; the destructor takes it out
    // again, so the platform must outlive its windows.
    FPlatform.FWindows.push_back(this);
}

THeadlessWindow::~THeadlessWindow() {
    auto& v = FPlatform.FWindows;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    // Unlike Destroy(), this only clears the platform's pointer: the handler is not told of the
    // lost focus, as it may itself be in the middle of its destruction.
    if (FPlatform.FFocused == this) FPlatform.FFocused = nullptr;
}

bool THeadlessWindow::Create(const TWindowParams& params) {
    // Creating again replaces the old handle, and Destroy() tells the handler first if the window
    // had the focus. Width and Height are kept, while both scroll bar states start afresh.
    if (FHasHandle) Destroy();
    Params = params;
    FHasHandle = true;
    ++CreateCount;
    FHorz = TScrollBarState{};
    FVert = TScrollBarState{};
    // A window made with a scroll bar style starts with that bar shown.
    FHorz.Shown = (params.Style & wsHScroll) != 0;
    // Set directly and not through ApplyBarVisibility, so creation itself sends no HandleResize
    // even when a bar takes part of the client area.
    FVert.Shown = (params.Style & wsVScroll) != 0;
    Invalid = true;
    return true;
}

void THeadlessWindow::Destroy() {
    if (!FHasHandle) return;
    if (FPlatform.FFocused == this) {
        // Destroying the focused window takes the focus away first, as the system does.
        FPlatform.FFocused = nullptr;
        // While the handler runs, Focused() already gives false but the handle still exists; it
        // goes only after the handler returns.
        FHandler.HandleFocusLost();
    }
    CaretExists = false;
    Captured = false;
    FHasHandle = false;
}

int THeadlessWindow::ClientWidth() const {
    // The vertical bar takes its room from the width, as the horizontal one does from the height
    // below. A window narrower than its bar has a client width of 0, not a negative one.
    int w = Width - (FVert.Shown ? ScrollBarSize : 0);
    return std::max(0, w);
}

int THeadlessWindow::ClientHeight() const {
    int h = Height - (FHorz.Shown ? ScrollBarSize : 0);
    return std::max(0, h);
}

void THeadlessWindow::Invalidate() {
    // Only marks the window; painting waits for ProcessPaint. The count goes up on each call, also
    // when the window was already invalid.
    Invalid = true;
    ++InvalidateCount;
}

void THeadlessWindow::UpdateNow() { ProcessPaint(); }

void THeadlessWindow::InvalidateRect(const TRect& rect) {
    const TRect r{std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, ClientWidth()),
                  std::min(rect.Bottom, ClientHeight())};
    // A rectangle that is empty once clipped to the client area leaves no trace, not even in
    // AreaInvalidations.
    if (!FHasHandle || r.Right <= r.Left || r.Bottom <= r.Top) return;
    ++AreaInvalidations;
    if (!AreaPending) {
        InvalidArea = r;
        AreaPending = true;
        return;
    }
    // One pending rectangle is kept, the bounds of everything asked for, so it can cover pixels
    // nobody named: 0,0 .. 10,10 and 50,50 .. 60,60 give 0,0 .. 60,60.
    InvalidArea = TRect{std::min(InvalidArea.Left, r.Left), std::min(InvalidArea.Top, r.Top),
                        std::max(InvalidArea.Right, r.Right), std::max(InvalidArea.Bottom, r.Bottom)};
}

bool THeadlessWindow::PaintArea(TRect& area) const {
    // During a paint of the whole window, and outside painting, the answer is false and the
    // caller's area stays as it was.
    if (!FPaintingArea) return false;
    area = FPaintArea;
    return true;
}

ICanvas& THeadlessWindow::BeginDraw() {
    // Calls nest, and only the outermost one counts as a drawing and drops old records. An area
    // paint forgets just what meets its area, so the records go on describing the whole window;
    // any other drawing starts from nothing.
    if (FDrawDepth++ == 0) {
        ++DrawCount;
        if (FCanvas.Record) {
            if (FPaintingArea) {
                FCanvas.Forget(FPaintArea);
            } else {
                FCanvas.Outputs.clear();
                FCanvas.Shapes.clear();
            }
        }
    }
    return FCanvas;
}

void THeadlessWindow::EndDraw() {
    // A surplus EndDraw is ignored: a depth below zero would make the next BeginDraw miss its role
    // as the outermost one.
    if (FDrawDepth > 0) --FDrawDepth;
}

bool THeadlessWindow::Focused() const { return FPlatform.FFocused == this; }

void THeadlessWindow::SetFocus() {
    if (!FHasHandle || FPlatform.FFocused == this) return;
    THeadlessWindow* old = FPlatform.FFocused;
    // The new focus is in place before either handler is told, so the old window's handler already
    // sees Focused() as false. The loss is reported before the gain.
    FPlatform.FFocused = this;
    if (old) old->FHandler.HandleFocusLost();
    FHandler.HandleFocusGained();
}

void THeadlessWindow::KillFocus() {
    if (FPlatform.FFocused != this) return;
    // Cleared before the call, so the handler finds no window focused.
    FPlatform.FFocused = nullptr;
    FHandler.HandleFocusLost();
}

void THeadlessWindow::SetBackgroundColor(TColor c) {
    Background = c;
    Invalidate();
}

void THeadlessWindow::SetCapture() { Captured = true; }
void THeadlessWindow::ReleaseCapture() { Captured = false; }

void THeadlessWindow::CreateCaret(int width, int height) {
    CaretExists = true;
    CaretHideLevel = 1;  // a new caret is hidden until shown
    CaretW = width;
    CaretH = height;
}

void THeadlessWindow::DestroyCaret() { CaretExists = false; CaretHideLevel = 0; }

void THeadlessWindow::ShowCaret() {
    // Hiding is counted: a new caret stands at 1 and is visible at 0. After two more HideCaret
    // calls it stands at 3 and needs three ShowCaret calls; calls beyond 0 do nothing.
    if (CaretExists && CaretHideLevel > 0) --CaretHideLevel;
}

void THeadlessWindow::HideCaret() {
    if (CaretExists) ++CaretHideLevel;
}

void THeadlessWindow::SetCaretPos(int x, int y) {
    CaretX = x;
    CaretY = y;
}

namespace {
// Whether a state's bar is needed: its page is smaller than its range.
bool Needed(const TScrollInfo& s) {
    // The range is inclusive, so Min 0 and Max 99 hold 100 positions. A page of 100 gives 99 - 99
    // = 0, not above Min, and no bar; a page of 99 gives 1 and a bar. A page of 0 counts as 1, and
    // 64 bits keep extreme values from overflowing.
    return int64_t(s.Max) - std::max<int64_t>(int64_t(s.Page) - 1, 0) > s.Min;
}
}  // namespace

// The control hands values that already keep the scroll state's rule; the window keeps what
// it is given. Its bar follows as on Win32: a change of the range shows or hides it, a change
// of the page alone may hide it but never shows it.
void THeadlessWindow::SetScrollInfo(TScrollBarKind bar, const TScrollInfo& info, bool redraw) {
    TScrollBarState& b = bar == TScrollBarKind::Vert ? FVert : FHorz;
    if (info.Mask & sifRange) {
        b.Info.Min = info.Min;
        b.Info.Max = info.Max;
    }
    if (info.Mask & sifPage) b.Info.Page = info.Page;
    if (info.Mask & sifPos) b.Info.Pos = info.Pos;
    // No thumb is ever dragged here, so the track position follows the position on every call,
    // whichever fields the mask names.
    b.Info.TrackPos = b.Info.Pos;
    ++b.SetCount;
    if (redraw) ++b.RedrawCount;
    if (info.Mask & (sifRange | sifPage)) {
        bool need = Needed(b.Info);
        // A bar no longer needed goes in any case; one that is needed appears unless the page came
        // alone. Page together with position is enough to show it. This stays the last step,
        // because it can reach HandleResize, whose handler may set scroll values again and must
        // find this state already stored.
        if (!need || (info.Mask & (sifRange | sifPage | sifPos)) != sifPage) ApplyBarVisibility(bar, need);
    }
}

TScrollInfo THeadlessWindow::GetScrollInfo(TScrollBarKind bar) const {
    TScrollInfo s = (bar == TScrollBarKind::Vert ? FVert : FHorz).Info;
    // All fields are returned, whatever masks the earlier calls used.
    s.Mask = sifAll;
    return s;
}

void THeadlessWindow::ShowScrollBar(TScrollBarKind bar, bool show) { ApplyBarVisibility(bar, show); }

void THeadlessWindow::ApplyBarVisibility(TScrollBarKind bar, bool shown) {
    TScrollBarState& b = bar == TScrollBarKind::Vert ? FVert : FHorz;
    // This also ends the recursion: a resize handler that sets the scroll info again and arrives
    // at the same visibility stops here.
    if (b.Shown == shown) return;
    // Measured before the flag changes, because ClientWidth and ClientHeight depend on it;
    // ClientChanged compares these values with the new ones.
    int oldW = ClientWidth(), oldH = ClientHeight();
    b.Shown = shown;
    ClientChanged(oldW, oldH);
}

void THeadlessWindow::ClientChanged(int oldW, int oldH) {
    // Nothing is sent without a handle, nor when the client size came out equal, as when a window
    // narrower than its bar has a width of 0 both before and after.
    if (FHasHandle && (oldW != ClientWidth() || oldH != ClientHeight())) FHandler.HandleResize();
}

void THeadlessWindow::ClientToScreen(int& x, int& y) const {
    x += ScreenX;
    y += ScreenY;
}

void THeadlessWindow::SetSize(int width, int height) {
    int oldW = ClientWidth(), oldH = ClientHeight();
    Width = width;
    Height = height;
    ClientChanged(oldW, oldH);
}

void THeadlessWindow::ProcessPaint() {
    // A whole paint goes first and also clears the pending area, so the two kinds do not both run
    // in one call.
    if (Invalid) Paint();
    else PaintInvalidArea();
}

void THeadlessWindow::PaintInvalidArea() {
    // Inside a drawing that is still open the area stays pending and is painted by a later
    // ProcessPaint.
    if (!AreaPending || !FHasHandle || FDrawDepth > 0) return;
    // Cleared before the handler runs, so an InvalidateRect made while painting starts a new
    // pending area instead of being lost.
    AreaPending = false;
    ++PaintCount;
    ++AreaPaints;
    // A copy, since such a request overwrites InvalidArea while PaintArea must go on reporting the
    // area being painted.
    FPaintArea = InvalidArea;
    FPaintingArea = true;
    RunPaint();
    FPaintingArea = false;
}

void THeadlessWindow::Paint() {
    if (!FHasHandle) return;
    // Cleared before painting for the same reason: an Invalidate from within the handler survives
    // until the next ProcessPaint.
    Invalid = false;
    AreaPending = false;  // the whole window takes in every area
    ++PaintCount;
    RunPaint();
}

void THeadlessWindow::RunPaint() {
    // The background erase (of the area painted), then the control's own painting.
    ICanvas& c = BeginDraw();
    // The erase borrows the canvas's back colour and puts it back, so the handler starts with the
    // colour the canvas had before.
    TColor back = c.BackColor();
    c.SetBackColor(Background);
    c.SetBackColor(back);
    // Runs inside the BeginDraw above, so a BeginDraw of the handler's own is a nested one and
    // does not drop records a second time.
    FHandler.HandlePaint();
    EndDraw();
}

// ---------------------------------------------------------------------------------------
THeadlessTimer::THeadlessTimer(THeadlessPlatform& p, unsigned interval, std::function<void()> onTick)
    : FPlatform(p), FInterval(interval), FOnTick(std::move(onTick)) {
    // Registered by plain pointer so that Tick can reach it; the destructor must take it out,
    // because Tick looks in this list to learn which timers still live.
    FPlatform.FTimers.push_back(this);
}

THeadlessTimer::~THeadlessTimer() {
    auto& v = FPlatform.FTimers;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// ---------------------------------------------------------------------------------------
THeadlessClipboard& ProcessClipboard() {
    // One clipboard for the whole process, made on first use. Its contents, registered formats and
    // failure switches carry over from one platform object to the next until someone resets them.
    static THeadlessClipboard clip;
    return clip;
}

uint32_t THeadlessClipboard::RegisterFormat(const std::string& name) {
    auto it = Formats.find(name);
    if (it != Formats.end()) return it->second;
    // Registered formats start at 0xC000, as on Win32. The number comes from the map's size,
    // 0xC000 for the first name and 0xC001 for the second, so it stays unique only as long as no
    // entry is ever removed.
    uint32_t id = 0xC000 + uint32_t(Formats.size());
    Formats.emplace(name, id);
    return id;
}

bool THeadlessClipboard::Open() {
    // The level counts successful opens. The data methods test FailOpen themselves and do not look
    // at the level.
    if (FailOpen) return false;
    ++OpenLevel;
    return true;
}

void THeadlessClipboard::Close() {
    if (OpenLevel > 0) --OpenLevel;
}

void THeadlessClipboard::Clear() {
    if (FailOpen) return;
    Data.clear();
}

namespace {
#if defined(__linux__) && !defined(VELDAN_HEADLESS_ASAN)
constexpr size_t kHugePage = size_t(2) << 20;
// AllocBlockBytes and FreeBlockBytes must apply the same size test, as it decides which heap a
// block belongs to.
constexpr size_t kHugeFrom = size_t(4) << 20;  // smaller blocks come from the ordinary heap
#endif
}  // namespace

void* AllocBlockBytes(size_t n) {
#if defined(__linux__) && !defined(VELDAN_HEADLESS_ASAN)
    // The sanitizers see the ordinary heap's blocks at their exact size, so only builds
    // without them round a large block up to whole huge pages.
    if (n >= kHugeFrom && n <= size_t(-1) - kHugePage) {
        // aligned_alloc wants a multiple of the alignment: 5 MB is rounded up to 6 MB. The upper
        // bound tested above keeps this sum from wrapping round.
        const size_t len = (n + kHugePage - 1) / kHugePage * kHugePage;
        void* p = std::aligned_alloc(kHugePage, len);
        if (!p) throw std::bad_alloc();
        madvise(p, len, MADV_HUGEPAGE);  // advice only: without it the pages are ordinary ones
        return p;
    }
#endif
    return ::operator new(n);
}

void FreeBlockBytes(void* p, size_t n) noexcept {
#if defined(__linux__) && !defined(VELDAN_HEADLESS_ASAN)
    // n must be the size that was passed to AllocBlockBytes, not the rounded one. A different
    // value could hand memory from aligned_alloc to operator delete, or the reverse.
    if (n >= kHugeFrom && n <= size_t(-1) - kHugePage) {
        std::free(p);
        return;
    }
#endif
    (void)n;
    ::operator delete(p);
}

std::unique_ptr<IClipboardBlock> THeadlessClipboard::AllocBlock(size_t size) {
    // Imitates running out of memory for blocks of this size and above, while smaller ones still
    // succeed.
    if (size >= FailAllocFrom) throw std::bad_alloc();
    return std::make_unique<THeadlessBlock>(size);
}

bool THeadlessClipboard::SetBlock(uint32_t format, std::unique_ptr<IClipboardBlock> block) {
    if (FailOpen || FailSetBlock || !block) return false;
    // The cast is unchecked, so the block must come from this class's AllocBlock. Its bytes are
    // moved out, replacing earlier data of that format and leaving other formats alone; the block
    // itself is destroyed on return, also after a refusal.
    auto* b = static_cast<THeadlessBlock*>(block.get());
    Data[format] = std::move(b->Bytes);
    return true;
}

bool THeadlessClipboard::HasFormat(uint32_t format) {
    if (FailOpen) return false;
    return Data.count(format) != 0;
}

std::optional<std::vector<uint8_t>> THeadlessClipboard::GetBlock(uint32_t format) {
    if (FailOpen) return std::nullopt;
    auto it = Data.find(format);
    if (it == Data.end()) return std::nullopt;
    // The caller gets a copy, which later changes of the clipboard do not touch.
    return it->second;
}

void THeadlessClipboard::PutText(const std::string& text) {
    // Stands for another program's copy: it drops every format and works even while FailOpen is
    // set.
    Data.clear();
    std::vector<uint8_t> b(text.begin(), text.end());
    b.push_back(0);
    Data[cfText] = std::move(b);
}

std::optional<std::string> THeadlessClipboard::Text() {
    auto it = Data.find(cfText);
    if (it == Data.end()) return std::nullopt;
    const auto& b = it->second;
    // The text ends at the first zero byte, or with the block if there is none: 'a', 'b', 0, 'c'
    // gives "ab".
    auto z = std::find(b.begin(), b.end(), uint8_t(0));
    return std::string(b.begin(), z);
}

// ---------------------------------------------------------------------------------------
namespace {

struct TCloseStd {
    // unique_ptr does not call this for a null pointer. The result of fclose is lost here, which
    // is why WriteReplaceWith closes its file by hand.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using TStdFile = std::unique_ptr<std::FILE, TCloseStd>;

// A UTF-8 name as the file system's own path: the same bytes on POSIX, UTF-16 on Windows (never
// the ANSI code page). A name with a NUL inside names no file: a C call would cut it there.
bool ToPath(const std::string& name, std::filesystem::path& out) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    try {
        out = std::filesystem::path(std::u8string(name.begin(), name.end()));
    } catch (const std::exception&) {
        return false;  // not UTF-8
    }
    return true;
}

// mode is one of the C library's binary modes ("rb", "r+b", "wb").
TStdFile OpenStd(const std::filesystem::path& p, const char* mode) {
#ifdef _WIN32
    std::wstring wmode(mode, mode + std::strlen(mode));
    return TStdFile(_wfopen(p.c_str(), wmode.c_str()));
#else
    return TStdFile(std::fopen(p.c_str(), mode));
#endif
}

bool SeekTo(std::FILE* f, int64_t offset, int whence) {
#ifdef _WIN32
    return _fseeki64(f, offset, whence) == 0;
#else
    // A 32-bit off_t would silently cut the offset in the cast below, so such a build is refused.
    static_assert(sizeof(off_t) >= sizeof(int64_t), "64-bit file offsets");
    return fseeko(f, off_t(offset), whence) == 0;
#endif
}

// The stream's length; leaves it positioned at the end.
bool Length(std::FILE* f, int64_t& size) {
    if (!SeekTo(f, 0, SEEK_END)) return false;
#ifdef _WIN32
    int64_t n = _ftelli64(f);
#else
    int64_t n = ftello(f);
#endif
    // On failure size is left unchanged.
    if (n < 0) return false;
    size = n;
    return true;
}

size_t ReadFully(std::FILE* f, uint8_t* dest, size_t count) {
    size_t done = 0;
    while (done < count) {
        size_t n = std::fread(dest + done, 1, count - done, f);
        // End of file and a read error both end the loop; the caller sees just a short count. The
        // stream's flags are then cleared, so a later read asks the file again instead of
        // remembering the end.
        if (n == 0) break;
        done += n;
    }
    std::clearerr(f);
    return done;
}

// Flushes the stream's buffer and then the system's cache of the file to the disk.
bool SyncToDisk(std::FILE* f) {
    // The stream's buffer goes first, because fsync covers only what has already reached the
    // system.
    if (std::fflush(f) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

// Whether two streams are open on the same file (not merely the same name).
bool SameFile(std::FILE* a, std::FILE* b) {
#ifdef _WIN32
    (void)a, (void)b;
    return true;  // the C library has no file identity here; the name is trusted
#else
    struct stat sa {}, sb {};
    if (fstat(fileno(a), &sa) != 0 || fstat(fileno(b), &sb) != 0) return false;
    // Inode numbers are unique only within one device, so both must agree. If either stream cannot
    // be examined, the files count as different.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
}

class TStdFileReader : public IFileReader {
public:
    explicit TStdFileReader(TStdFile f) : FFile(std::move(f)) {}
    // Measuring moves the stream to its end, so it is put back to the start; a call in the middle
    // of reading begins the file again.
    bool Size(int64_t& size) override { return Length(FFile.get(), size) && SeekTo(FFile.get(), 0, SEEK_SET); }
    size_t Read(uint8_t* dest, size_t count) override { return ReadFully(FFile.get(), dest, count); }

private:
    TStdFile FFile;
};

}  // namespace

// A source over a C stream without a buffer of its own: every read asks the system, so a file
// cut by another program reads short at once instead of from stale buffered bytes.
class THeadlessSource : public ISourceFile {
public:
    THeadlessSource(THeadlessFiles& files, TStdFile f, std::filesystem::path path)
        : FFiles(&files), FFile(std::move(f)), FPath(std::move(path)) {
        files.FSources.push_back(this);
        ++files.SourcesOpen;
    }
    ~THeadlessSource() override {
        // After Detach the THeadlessFiles is gone, and its list and counter must not be touched.
        if (!FFiles) return;
        auto& list = FFiles->FSources;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        --FFiles->SourcesOpen;
    }
    THeadlessSource(const THeadlessSource&) = delete;
    THeadlessSource& operator=(const THeadlessSource&) = delete;

    bool Size(int64_t& size) override { return Length(FFile.get(), size); }

    size_t ReadAt(int64_t offset, uint8_t* dest, size_t count) override {
        if (offset < 0 || count == 0 || !dest) return 0;
        // Imitates a file unreadable from some offset on; a negative value switches this off. With
        // FailReadsFrom 100, a read of 20 bytes at 90 is cut to 10, and one at 100 gives 0.
        if (FFiles && FFiles->FailReadsFrom >= 0) {
            if (offset >= FFiles->FailReadsFrom) return 0;
            count = size_t(std::min<uint64_t>(count, uint64_t(FFiles->FailReadsFrom - offset)));
        }
        if (!SeekTo(FFile.get(), offset, SEEK_SET)) return 0;
        return ReadFully(FFile.get(), dest, count);
    }

    bool WriteAt(int64_t offset, const uint8_t* src, size_t count) override {
        if (offset < 0 || (count > 0 && !src) || (FFiles && FFiles->FailWrites)) return false;
        int64_t size = 0;
        // Writing stays inside the present length and never grows the file. With 100 bytes and
        // offset 90, a count of 10 passes and 11 fails. Subtracting from the size avoids the
        // overflow that offset + count could have.
        if (!Length(FFile.get(), size) || offset > size || uint64_t(count) > uint64_t(size - offset)) return false;
        if (count == 0) return true;
        if (!FWritable && !GainWrite()) return false;
        // After a short write the bytes that did get through stay in the file, and
        // BytesWrittenInPlace does not count them.
        if (!SeekTo(FFile.get(), offset, SEEK_SET) || std::fwrite(src, 1, count, FFile.get()) != count) {
            std::clearerr(FFile.get());
            return false;
        }
        if (FFiles) FFiles->BytesWrittenInPlace += int64_t(count);
        return true;
    }

    // Until the first write the stream is open for reading only, so there is nothing to put on the
    // disk.
    bool Flush() override { return !FWritable || SyncToDisk(FFile.get()); }

    bool AtItsName() override {
        // The name is opened afresh and compared with the open stream. On POSIX, once
        // WriteReplaceWith has renamed a new file over the name, this source still reads the old
        // one and the answer is false.
        TStdFile now = OpenStd(FPath, "rb");
        return now && SameFile(now.get(), FFile.get());
    }

    // Called when the THeadlessFiles goes first. The source keeps working on its own stream, but
    // without the simulated failures and the counters.
    void Detach() { FFiles = nullptr; }

private:
    // Writing needs a stream opened for update; it must reach the file this source opened, not
    // another that has taken its name since.
    bool GainWrite() {
        // "r+b" neither creates nor empties a file. If anything fails, the reading stream stays in
        // use and a later write tries again.
        TStdFile rw = OpenStd(FPath, "r+b");
        if (!rw || !SameFile(rw.get(), FFile.get())) return false;
        // setvbuf has to come before any other operation on the stream.
        std::setvbuf(rw.get(), nullptr, _IONBF, 0);
        FFile = std::move(rw);
        FWritable = true;
        return true;
    }

    THeadlessFiles* FFiles;
    TStdFile FFile;
    std::filesystem::path FPath;
    bool FWritable = false;
};

namespace {

// The bytes of a streamed save, checked against the count promised and the space on the disk.
class THeadlessSink : public IFileSink {
public:
    THeadlessSink(THeadlessFiles& files, std::FILE* f, int64_t size) : FFiles(files), FFile(f), FSize(size) {}
    bool Write(const uint8_t* data, size_t count) override {
        if (count == 0) return !FFailed;
        int64_t& room = FFiles.DiskFree;
        // A failure sticks: every later Write is refused, even an empty one. The limits are
        // checked before any byte goes out, so with 10 promised and 8 written, a block of 3 is
        // refused whole. A negative DiskFree means no limit.
        FFailed = FFailed || !data || FFiles.FailWrites || uint64_t(count) > uint64_t(FSize - FWritten) ||
                  (room >= 0 && uint64_t(count) > uint64_t(room));
        if (FFailed) return false;
        if (std::fwrite(data, 1, count, FFile) != count) {
            FFailed = true;
            return false;
        }
        FWritten += int64_t(count);
        if (room >= 0) {
            room -= int64_t(count);
            // Kept apart from FWritten, so the caller can give exactly this much back to DiskFree
            // if the save fails.
            Taken += int64_t(count);
        }
        return true;
    }
    // Fewer bytes than promised is a failure too, even when every Write succeeded.
    bool Complete() const { return !FFailed && FWritten == FSize; }
    int64_t Taken = 0;  // of the disk's free space

private:
    THeadlessFiles& FFiles;
    std::FILE* FFile;
    int64_t FSize;
    int64_t FWritten = 0;
    bool FFailed = false;
};

// A temporary file beside a target, removed when it goes unless it was moved into place.
struct TTempFile {
    std::filesystem::path Path;
    TStdFile File;
    bool Placed = false;
    ~TTempFile() {
        // Closed before the removal, as Windows does not delete a file held open by the C library.
        // The error_code form keeps remove from throwing out of a destructor.
        File.reset();
        std::error_code ec;
        if (!Placed && !Path.empty()) std::filesystem::remove(Path, ec);
    }
};

}  // namespace

THeadlessFiles::~THeadlessFiles() {
    // Sources may outlive this object; without Detach their destructors would reach into a dead
    // list.
    for (THeadlessSource* s : FSources) s->Detach();
}

namespace {
// An existing file that is not a folder, opened for reading; p is its path.
TStdFile OpenExisting(const std::string& path, std::filesystem::path& p) {
    std::error_code ec;
    // Folders are refused beforehand because on POSIX fopen can open one for reading, and only the
    // reads would then fail.
    if (!ToPath(path, p) || std::filesystem::is_directory(p, ec)) return nullptr;
    return OpenStd(p, "rb");
}
}  // namespace

std::unique_ptr<IFileReader> THeadlessFiles::OpenRead(const std::string& path) {
    std::filesystem::path p;
    TStdFile f = OpenExisting(path, p);
    if (!f) return nullptr;
    return std::make_unique<TStdFileReader>(std::move(f));
}

std::unique_ptr<ISourceFile> THeadlessFiles::OpenSource(const std::string& path) {
    std::filesystem::path p;
    TStdFile f = OpenExisting(path, p);
    if (!f) return nullptr;
    // Must come before the first read, and gives the source its direct view of the file.
    std::setvbuf(f.get(), nullptr, _IONBF, 0);
    return std::make_unique<THeadlessSource>(*this, std::move(f), std::move(p));
}

bool THeadlessFiles::WriteReplace(const std::string& path, const uint8_t* data, size_t size) {
    // A null pointer is accepted with size 0: the sink takes the empty write, 0 of 0 bytes count
    // as complete, and the target becomes an empty file.
    if (size > 0 && !data) return false;
    return WriteReplaceWith(path, int64_t(size), [&](IFileSink& sink) { return sink.Write(data, size); });
}

bool THeadlessFiles::WriteReplaceWith(const std::string& path, int64_t size,
                                      const std::function<bool(IFileSink&)>& fill) {
    namespace fs = std::filesystem;
    fs::path target;
    if (size < 0 || !fill || !ToPath(path, target)) return false;
    std::error_code ec;
    if (fs::is_directory(target, ec)) return false;
    // The new content goes to a temporary file beside the target and replaces it in one step,
    // so a failure at any point leaves the old file as it was.
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    TTempFile tmp;
    const std::u8string leaf = target.filename().u8string();
    // For a.txt the names tried are .a.txt.vx0.tmp, .a.txt.vx1.tmp and so on, up to 100. Being in
    // the target's own folder, the file can be renamed without crossing into another file system.
    for (int i = 0; i < 100 && !tmp.File; ++i) {
        std::string tail = ".vx" + std::to_string(i) + ".tmp";
        std::u8string own(1, u8'.');
        own.append(leaf).append(tail.begin(), tail.end());
        fs::path name = dir / own;
        if (fs::exists(name, ec)) continue;
        tmp.File = OpenStd(name, "wb");
        // The path is noted only once the file is open here, so the destructor of tmp does not
        // remove a file this call failed to open.
        if (tmp.File) tmp.Path = std::move(name);
    }
    if (!tmp.File) return false;
    THeadlessSink sink(*this, tmp.File.get(), size);
    bool ok = false;
    try {
        // fill returning true is not enough; the sink must also have received exactly size bytes.
        ok = fill(sink) && sink.Complete();
    } catch (...) {
        if (DiskFree >= 0) DiskFree += sink.Taken;
        throw;  // the temporary file goes with tmp
    }
    // The content goes to the disk before the rename; otherwise a crash could leave the target's
    // name on unfinished data. The call stands left of && so that it runs whatever ok says.
    ok = SyncToDisk(tmp.File.get()) && ok;
    // Closing can still report a write error, so its result counts. release() keeps tmp from
    // closing the stream twice, and the file is closed before it is renamed.
    ok = (std::fclose(tmp.File.release()) == 0) && ok;
    if (ok) {
        fs::rename(tmp.Path, target, ec);
        ok = !ec;
    }
    // Unless the rename succeeded, the destructor of tmp removes the file.
    tmp.Placed = ok;
    // With DiskFree 100 and a save of 30 bytes, a success leaves 70 and a failure restores 100.
    if (!ok && DiskFree >= 0) DiskFree += sink.Taken;
    return ok;
}

// ---------------------------------------------------------------------------------------
bool THeadlessPrinter::BeginDoc(const std::string& title) {
    // A second job cannot start while one is printing. The pages of a finished job stay readable
    // until the next BeginDoc succeeds.
    if (FailBegin || Printing) return false;
    Printing = true;
    ++Jobs;
    Title = title;
    Pages.clear();
    FCanvas.Clear();
    FCanvas.SetOrigin(0, 0);
    return true;
}

void THeadlessPrinter::FlushPage() {
    Pages.push_back(TPrintedPage{std::move(FCanvas.Outputs), std::move(FCanvas.Shapes)});
    // A moved-from container has no guaranteed content, so both are cleared before the next page
    // is drawn. A page with nothing on it is still recorded.
    FCanvas.Outputs.clear();
    FCanvas.Shapes.clear();
}

bool THeadlessPrinter::NewPage() {
    // After a failure the job goes on and the current page stays on the canvas; the caller decides
    // between EndDoc and Abort.
    if (!Printing || FailNewPage) return false;
    FlushPage();
    FCanvas.SetOrigin(0, 0);
    return true;
}

bool THeadlessPrinter::EndDoc() {
    if (!Printing) return false;
    // The job is over even when FailEnd makes this call fail; a following Abort then does nothing.
    Printing = false;
    ++Ended;
    if (FailEnd) return false;
    // The last page is stored here, so two NewPage calls make a document of three pages.
    FlushPage();
    return true;
}

void THeadlessPrinter::Abort() {
    if (!Printing) return;
    Printing = false;
    ++Aborted;
    // The spooler drops the job's pages.
    Pages.clear();
    FCanvas.Clear();
}

// ---------------------------------------------------------------------------------------
THeadlessPlatform::THeadlessPlatform() : FPrinter(&PrinterMetric) {
    // FPrinter took only the address of PrinterMetric, so assigning it in the body is early
    // enough. Metric is looked up at each call, so a replaced one reaches the printer too, at four
    // times the size: 7 by 16 becomes 28 by 64. The captured this ties the function to this very
    // object.
    PrinterMetric = [this](std::string_view t, const TFont& f) {
        TSize s = Metric(t, f);
        return TSize{s.cx * 4, s.cy * 4};
    };
}

THeadlessPlatform::~THeadlessPlatform() = default;

std::unique_ptr<IWindow> THeadlessPlatform::NewWindow(IWindowHandler& handler) {
    // The window refers to the handler without owning it, so the handler must outlive the window.
    return std::make_unique<THeadlessWindow>(*this, handler);
}

std::unique_ptr<ITimer> THeadlessPlatform::NewTimer(unsigned intervalMs, std::function<void()> onTick) {
    return std::make_unique<THeadlessTimer>(*this, intervalMs, std::move(onTick));
}

void THeadlessPlatform::Tick() {
    // Copy: a tick handler may create or destroy timers.
    std::vector<THeadlessTimer*> timers = FTimers;
    // Each timer is looked up in the live list before it fires, as an earlier handler in this pass
    // may have destroyed it. Timers created during the pass wait for the next Tick.
    for (THeadlessTimer* t : timers)
        if (std::find(FTimers.begin(), FTimers.end(), t) != FTimers.end()) t->Fire();
}

int THeadlessPlatform::TrackPopupMenu(const std::vector<TMenuItemView>& items, int x, int y) {
    MenuX = x;
    MenuY = y;
    MenusShown.push_back(items);
    // With no scripted choice left the answer is -1. Choices are used up in the order they were
    // queued.
    if (MenuChoices.empty()) return -1;
    int c = MenuChoices.front();
    MenuChoices.pop_front();
    return c;
}

int THeadlessPlatform::MessageDlg(const std::string& text, const std::string& title,
                                  TMsgButtons buttons, TMsgIcon icon) {
    Messages.push_back(TMessageRecord{text, title, buttons, icon});
    // An unscripted box is answered with OK if that is its only button, otherwise with Cancel.
    if (MessageAnswers.empty()) return buttons == TMsgButtons::OK ? mrOk : mrCancel;
    int a = MessageAnswers.front();
    MessageAnswers.pop_front();
    return a;
}

bool THeadlessWindow::PumpBusy() {
    ++FPlatform.Pumps;
    // A copy: the test's function may replace itself.
    if (std::function<bool()> user = FPlatform.OnPump) return user();
    return false;
}

void THeadlessPlatform::SetBusyCursor(bool busy) {
    Busy = busy;
    // Only calls that turn the cursor busy are counted.
    if (busy) ++BusyCount;
}

bool THeadlessPlatform::OpenFileDialog(std::string& name) {
    ++OpenDialogs;
    OpenDialogInitial.push_back(name);
    if (OpenAnswers.empty()) return false;
    // A copy, since pop_front destroys the queued answer. An empty queue and a queued empty answer
    // both act as a cancelled dialog and leave name unchanged.
    auto a = OpenAnswers.front();
    OpenAnswers.pop_front();
    if (!a) return false;
    name = *a;
    return true;
}

bool THeadlessPlatform::SaveFileDialog(std::string& name) {
    SaveDialogInitial.push_back(name);
    if (SaveAnswers.empty()) return false;
    auto a = SaveAnswers.front();
    SaveAnswers.pop_front();
    if (!a) return false;
    name = *a;
    return true;
}

bool THeadlessPlatform::PrintDialog(TPrintRange& range) {
    PrintDialogPreset.push_back(range);
    if (PrintAnswers.empty()) return false;
    auto a = PrintAnswers.front();
    PrintAnswers.pop_front();
    if (!a) return false;
    // Written only on acceptance; after a cancel the caller keeps its preset, which was recorded
    // above.
    range = *a;
    return true;
}

void THeadlessPlatform::ShowInfoWindow(const std::string& caption, const std::string& text, int width,
                                       int height) {
    InfoShown.push_back(TInfoRecord{caption, text, width, height});
}

TColor THeadlessPlatform::SysColor(TSysColor which) {
    return which == TSysColor::Highlight ? Highlight : HighlightText;
}

// ---------------------------------------------------------------------------------------
namespace {
// The character a key produces, as the system's keyboard translation gives it.
int CharOfKey(TKey key, TShiftState s) {
    const bool letter = key >= TKey::A && key <= TKey::Z;
    const bool digit = key >= TKey::D0 && key <= TKey::D9;
    // Tested first, so Ctrl+Alt gives no character either.
    if (s.Alt) return -1;
    if (s.Ctrl) {
        // Ctrl with a letter gives the ASCII control code: Ctrl+A is 1, Ctrl+C is 3, Ctrl+Z is 26.
        // This relies on A to Z being consecutive in TKey.
        if (letter) return int(key) - int(TKey::A) + 1;
        return -1;
    }
    switch (key) {
        case TKey::Backspace: return '\b';
        case TKey::Tab: return '\t';
        case TKey::Enter: return '\r';
        case TKey::Escape: return '\x1b';
        case TKey::Space: return ' ';
        default: break;
    }
    // What a shifted digit types depends on the keyboard layout, so it produces no character here.
    if (digit) return s.Shift ? -1 : '0' + (int(key) - int(TKey::D0));
    if (letter) return (s.Shift ? 'A' : 'a') + (int(key) - int(TKey::A));
    return -1;
}
}  // namespace

void TUser::Key(TKey key, TShiftState shift) {
    IWindowHandler& h = FWin.Handler();
    // As in a dialog, Tab reaches the control only if it asks for tabs or for all keys; otherwise
    // neither the key nor its character is sent.
    if (key == TKey::Tab && !(h.HandleDialogCode(0) & (dlgcWantTab | dlgcWantAllKeys))) return;
    h.HandleKeyDown(key, shift);
    int c = CharOfKey(key, shift);
    // The character follows its key-down, and keys without one, for which CharOfKey gives -1, send
    // no press.
    if (c >= 0) h.HandleKeyPress(char(c));
}

void TUser::Type(const std::string& chars) {
    IWindowHandler& h = FWin.Handler();
    for (char ch : chars) {
        // char may be signed, and a byte above 0x7F would then compare as negative.
        unsigned char u = static_cast<unsigned char>(ch);
        // Letters and digits arrive with their key first; other characters as typed.
        if (u >= 'a' && u <= 'z') h.HandleKeyDown(LetterKey(char(u - 32)), {});
        else if (u >= 'A' && u <= 'Z') h.HandleKeyDown(LetterKey(char(u)), TShiftState{true, false, false});
        else if (u >= '0' && u <= '9') h.HandleKeyDown(DigitKey(u - '0'), {});
        // Sent for every byte, so a '\r' or a space in chars arrives as a press without a
        // key-down; Key sends both.
        h.HandleKeyPress(ch);
    }
}

void TUser::TypeUnicode(std::u32string_view chars) {
    for (char32_t ch : chars) {
        // Codes up to 0xFF keep their value as a byte and others become '?': U+00E9 gives E9,
        // U+20AC gives '?'. The view points at this local, so it is valid only during the call.
        const char ansi = ch <= 0xFF ? char(ch) : '?';
        FWin.Handler().HandleCharInput(ch, std::string_view(&ansi, 1));
    }
}

void TUser::Press(int x, int y, TMouseButton b, TShiftState shift) {
    FWin.Handler().HandleMouseDown(b, shift, x, y);
}

void TUser::Move(int x, int y, TShiftState shift) { FWin.Handler().HandleMouseMove(shift, x, y); }

void TUser::Release(int x, int y, TMouseButton b, TShiftState shift) {
    FWin.Handler().HandleMouseUp(b, shift, x, y);
}

void TUser::Click(int x, int y, TMouseButton b, TShiftState shift) {
    Press(x, y, b, shift);
    Release(x, y, b, shift);
}

void TUser::RightClick(int x, int y) {
    Click(x, y, TMouseButton::Right);
    int sx = x, sy = y;
    // The context menu follows the release and takes screen coordinates, unlike the mouse events.
    // The conversion works in place, hence the copies of x and y.
    FWin.ClientToScreen(sx, sy);
    FWin.Handler().HandleContextMenu(sx, sy, false);
}

void TUser::Wheel(int delta) { FWin.Handler().HandleMouseWheel(delta, {}); }

}  // namespace veldan::headless
