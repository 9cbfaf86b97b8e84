// Construction, window creation, published properties and the unit-level state.
#include "Veldan.h"

#include <algorithm>

namespace veldan {

TSettings TVeldan::Settings;
bool& TVeldan::InsertMode = TVeldan::Settings.InsertMode;
int32_t& TVeldan::UndoLimit = TVeldan::Settings.UndoLimit;
std::array<bool, 256>& TVeldan::DigitChars = TVeldan::Settings.DigitChars;

namespace {
// System colours as plain RGB: a reference to a system colour would follow later changes.
TColor PlainRGB(TColor c) { return c & 0x00FFFFFF; }

// Paints now, but only once there is a window to paint into.
void Repaint(TVeldan& v) {
    if (!v.Creating() && v.Window().HasHandle()) v.DrawGrid();
}
}  // namespace

TVeldan::TVeldan(IPlatform& platform) : FPlatform(platform) {
    FCreating = true;
    FScroll.Updating = false;
    // First: everything from the window on asks the document for its size.
    FDocument = std::make_shared<TDocument>(static_cast<IDocumentObserver&>(*this), UndoLimit);
    // The window's resize notification reaches HandleResize through IWindowHandler.
    FWindow = FPlatform.NewWindow(*this);
    FClipboardFormat = FPlatform.Clipboard().RegisterFormat("CF_HexText");

    const TFont font = FPlatform.DefaultFont();
    FStyle.HexFont = font;
    FStyle.TextFont = font;
    FStyle.OffsetFont = font;

    FStyle.OffsetVisible = true;
    FStyle.HexVisible = true;
    FStyle.TextVisible = true;
    FStyle.HexGroup = 1;
    FStyle.HexPos = -1;
    FStyle.TextPos = -1;
    FCaret.Col = 1;
    FCaret.Row = 0;
    FGrid.LeftMargin = 3;
    FGrid.TopMargin = 2;
    FGrid.VisibleLines = 16;
    FStyle.BytesPerLine = 16;
    FStyle.HexGap = 4;
    FCaret.Digit = 0;
    FCaret.SelStart = 0;
    FCaret.SelEnd = 0;
    FCaret.MouseSelecting = false;
    FStyle.BGColor = 0xFFFFFF;
    FStyle.HighLightTextColor = PlainRGB(FPlatform.SysColor(TSysColor::HighlightText));
    FStyle.HighLightColor = PlainRGB(FPlatform.SysColor(TSysColor::Highlight));
    FStyle.VertScrollBar = true;
    FStyle.HorzScrollBar = true;
    FWantTab = true;

    BuildMenu();
    // Enabled from the start and never stopped; each tick does nothing unless selecting.
    FScrollTimer = FPlatform.NewTimer(50, [this] { HandleScrollTimer(); });
    FWindow->SetBackgroundColor(0xFFFFFF);
}

TVeldan::~TVeldan() {
    // Stop the timer and take the window down while every field is still alive: the window
    // may still report (focus lost) on its way out.
    FScrollTimer.reset();
    if (FWindow) FWindow->Destroy();
    // The other views of the document keep it; this one hears no more of it.
    FDocument->RemoveObserver(*this);
}

void TVeldan::CreateHandle() {
    TWindowParams params;
    SetupWindowParams(params);
    if (!FWindow->Create(params)) return;
    HandleWindowCreated();
}

void TVeldan::HandleWindowCreated() {
    FCreating = false;

    TScrollInfo zero;
    zero.Mask = sifRange | sifPage | sifPos;
    SetHorzScrollInfo(zero, true);
    SetVertScrollInfo(zero, true);
    // A re-created window starts with no vertical range; give it back the document's, so
    // the view can scroll at once (the position stays at the top).
    if (DataSize() > 0) UpdateVertRange();

    UpdateLayout();
    FDocument->ReportHistory();
    SetSelectionState(FCaret.Selected);
}

void TVeldan::RecreateWnd() {
    // Without a window the new frame is used when the window is first created.
    if (FWindow->HasHandle()) CreateHandle();
}

void TVeldan::HandleChildActivate() {
    SetVisible(true);
    if (OnActivate) OnActivate();
}

void TVeldan::HandleFailure() { FPlatform.Beep(); }

// Refused by the history while an edit's change is pending or a report runs: then nothing
// happens at all, not even the repaint.
// The history is the document's: Undo in any view takes back the last change made in any. This
// view, the one that asked, moves its caret there (HistoryApplied); the others keep theirs on
// their bytes.
TOutcome TVeldan::Undo() {
    const TOutcome r = Document().Undo();
    if (r) Repaint(*this);
    return r;
}

TOutcome TVeldan::Redo() {
    const TOutcome r = Document().Redo();
    if (r) Repaint(*this);
    return r;
}

void TVeldan::HandleHistoryChange(bool bEnableUndo, bool bEnableRedo) {
    MenuItem(miUndo).Enabled = FDocument->CanUndo();
    MenuItem(miRedo).Enabled = FDocument->CanRedo();
    if (OnUndoRedo) OnUndoRedo(bEnableUndo, bEnableRedo);
}

// The report of a change is the acting view's, and its host code runs inside it as the edit
// primitive lays down; the other views tell their hosts once the change is over.
void TVeldan::HistoryChanged(bool canUndo, bool canRedo) {
    if (FDocument->Actor() == this || !FDocument->Changing()) {
        HandleHistoryChange(canUndo, canRedo);
        return;
    }
    FDocument->Post(this, [this] { HandleHistoryChange(FDocument->CanUndo(), FDocument->CanRedo()); });
}

// An undone or redone change leaves bytes that may differ from the file, even right after a
// save: marked before the caret event and the report, so the host already sees it there.
void TVeldan::HistoryApplied(int64_t adr) {
    FDocument->SetModified(true);
    if (FDocument->Actor() == this) GotoAdr(adr);
}

// --- published properties ----------------------------------------------------------------

TOutcome TVeldan::SetMaxUndo(int32_t v) {
    if (v < 5 || v > 4999) return TReason::OutOfRange;
    // While an operation holds the document its history stays as it is, and so does the depth
    // shared with the other controls: the change is refused whole, as an edit would be.
    if (const TOutcome r = Document().ResetHistory(v); !r) return r;
    UndoLimit = v;
    return TReason::Done;
}

void TVeldan::SetBorder(bool v) {
    FStyle.Border = v;
    RecreateWnd();
}

void TVeldan::SetClientEdge(bool v) {
    FStyle.ClientEdge = v;
    RecreateWnd();
}

void TVeldan::SetBGColor(TColor c) {
    FStyle.BGColor = c;
    // The window's background repaints the margins; DrawGrid sets the canvas's background
    // to BGColor before it draws any cell.
    FWindow->SetBackgroundColor(c);
}

void TVeldan::SetHexColor(TColor c) {
    FStyle.HexColor = c;
    FStyle.HexFont.Color = c;
    Repaint(*this);
}

void TVeldan::SetOffsetColor(TColor c) {
    FStyle.OffsetColor = c;
    FStyle.OffsetFont.Color = c;
    Repaint(*this);
}

void TVeldan::SetTextColor(TColor c) {
    FStyle.TextColor = c;
    FStyle.TextFont.Color = c;
    Repaint(*this);
}

void TVeldan::SetOffsetMode(uint8_t v) {
    FStyle.OffsetMode = v == omDec ? omDec : omHex;
    UpdateLayout();
}

void TVeldan::SetHexMode(uint8_t v) {
    FStyle.HexMode = (v == hmDec || v == hmBin) ? THexMode(v) : hmHex;
    DigitChars.fill(false);
    const int lastDigit = FStyle.HexMode == hmBin ? '1' : '9';
    for (int c = '0'; c <= lastDigit; ++c) DigitChars[size_t(c)] = true;
    if (FStyle.HexMode == hmHex) {
        for (int c = 'A'; c <= 'F'; ++c) DigitChars[size_t(c)] = true;
        for (int c = 'a'; c <= 'f'; ++c) DigitChars[size_t(c)] = true;
    }
    UpdateLayout();
}

void TVeldan::SetTextAllChars(bool v) {
    FStyle.TextAllChars = v;
    FWindow->Invalidate();
}

void TVeldan::SetHexPos(int8_t v) {
    FStyle.HexPos = v;
    UpdateLayout();
}

void TVeldan::SetTextPos(int8_t v) {
    FStyle.TextPos = v;
    UpdateLayout();
}

void TVeldan::SetHexGroup(uint8_t v) {
    if (v == 0) return;
    FStyle.HexGroup = v;
    UpdateLayout();
}

void TVeldan::SetHexGap(int8_t v) {
    FStyle.HexGap = v;
    UpdateLayout();
}

void TVeldan::SetOffsetVisible(bool v) {
    FStyle.OffsetVisible = v;
    UpdateLayout();
}

// The value and character columns are never hidden together.
void TVeldan::SetHexVisible(bool v) {
    FStyle.HexVisible = v;
    if (!v) SetTextVisible(true);
    UpdateLayout();
}

void TVeldan::SetTextVisible(bool v) {
    FStyle.TextVisible = v;
    if (!v) SetHexVisible(true);
    UpdateLayout();
}

void TVeldan::SetHexFont(const TFont& f) {
    FStyle.HexFont = f;
    UpdateLayout();
    Repaint(*this);
}

void TVeldan::SetTextFont(const TFont& f) {
    FStyle.TextFont = f;
    UpdateLayout();
    Repaint(*this);
}

void TVeldan::SetOffsetFont(const TFont& f) {
    FStyle.OffsetFont = f;
    UpdateLayout();
    Repaint(*this);
}

void TVeldan::SetBytesPerLine(uint8_t v) {
    if (v == 0 || v == 255) return;
    // Keep the caret on its byte across the new row width, and on its side: the side is
    // read from the column, which means another side under another row width (16 -> 32
    // turns character column 25 into a value column).
    const int64_t adr = GetCurrentAdr();
    const bool hexSide = IsHexSide();
    FStyle.BytesPerLine = v;
    FCaret.Col = hexSide ? 1 : int(v) + 1;
    UpdateLayout();
    GotoAdr(adr);
}

// --- the standard attributes of a windowed control -----------------------------------------

bool TVeldan::Enabled() const { return FWindow->Enabled(); }
void TVeldan::SetEnabled(bool v) { FWindow->SetEnabled(v); }
bool TVeldan::Visible() const { return FWindow->Visible(); }
void TVeldan::SetVisible(bool v) { FWindow->SetVisible(v); }

void TVeldan::SetCursor(int16_t v) {
    FStyle.Cursor = v;
    FWindow->SetCursorId(v);
}

}  // namespace veldan
