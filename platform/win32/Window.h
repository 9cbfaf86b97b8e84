// The control's real window (TWin32Window implemented on a registered window class).
#pragma once

#include <memory>

#include "Accessible.h"
#include "Automation.h"
#include "Internal.h"

namespace veldan::win32 {

class TWindowImpl final : public TWin32Window {
public:
    TWindowImpl(TWin32Platform::TImpl& core, IWindowHandler& handler);
    ~TWindowImpl() override;

    bool Create(const TWindowParams& params) override;
    void Destroy() override;
    bool HasHandle() const override { return FHwnd != nullptr; }
    int ClientWidth() const override;
    int ClientHeight() const override;
    void Invalidate() override;
    void UpdateNow() override;
    void InvalidateRect(const TRect& rect) override;
    ICanvas& BeginDraw() override;
    void EndDraw() override;
    ICanvas* MeasureCanvas() override;
    bool Focused() const override;
    void SetFocus() override;
    void BringToFront() override;
    bool Visible() const override;
    void SetVisible(bool v) override;
    bool Enabled() const override;
    void SetEnabled(bool v) override;
    void SetBackgroundColor(TColor c) override;
    void SetCursorId(int16_t id) override;
    bool IsRunning() const override;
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

    HWND Handle() const override { return FHwnd; }
    void SetParent(HWND parent) override;
    void SetBounds(int x, int y, int width, int height) override;
    void PaintTo(HDC dc, const RECT& bounds) override;
    void SetRunning(bool running) override { FRunning = running; }
    void SetFocusListener(std::function<void(bool gained)> listener) override { FFocusListener = std::move(listener); }
    void SetAccessibleName(std::function<std::wstring()> name) override { FAccessibleName = std::move(name); }
    void NotifyAccessible(unsigned changes) override;
    int Dpi() const override;
    void SetTip(const std::string& text) override;
    bool PumpBusy() override;
    HWND TipWindow() const override { return FTip; }
    // The UI Automation root (a new reference; made when needed), for in-process tests.
    IRawElementProviderSimple* AutomationRoot();

    // For the platform: where the caret stands (client pixels); true while it exists.
    bool CaretPos(POINT& p) const;
    TColor Background() const { return FBackground; }
    TGdiCanvas& Canvas() { return FCanvas; }

private:
    static LRESULT CALLBACK Thunk(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    friend ATOM ControlClass(HINSTANCE instance, UINT classStyle);

    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Default(UINT msg, WPARAM wp, LPARAM lp);
    void Failed();

    LRESULT OnPaint();
    LRESULT OnPrintClient(HDC dc);
    LRESULT OnSize();
    LRESULT OnSetFocus();
    LRESULT OnKillFocus();
    LRESULT OnKeyDown(UINT msg, WPARAM wp, LPARAM lp, bool alt);
    LRESULT OnChar(WPARAM wp);
    wchar_t FHighSurrogate = 0;  // the first unit of a character that comes as two
    LRESULT OnGetDlgCode(WPARAM wp, LPARAM lp);
    LRESULT OnMouseDown(TMouseButton b, WPARAM wp, LPARAM lp);
    LRESULT OnMouseUp(TMouseButton b, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnMouseMove(WPARAM wp, LPARAM lp);
    LRESULT OnMouseWheel(WPARAM wp);
    LRESULT OnScroll(TScrollBarKind bar, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnChildActivate(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnContextMenu(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnSetCursor(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnNcDestroy(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnGetObject(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnDpiChanged();

    bool EnsureBuffer(int w, int h);
    void StartBuffer();
    void RenderToBuffer();
    void CopyBuffer(HDC dc, const RECT& area);
    void FinishFrame();

    TWin32Platform::TImpl& FCore;
    IWindowHandler& FHandler;
    HWND FHwnd = nullptr;
    HWND FParent = nullptr;
    TWindowParams FParams;
    RECT FBounds{0, 0, 100, 100};
    bool FVisible = true;
    bool FEnabled = true;
    bool FRunning = true;
    bool FDetached = false;
    TColor FBackground = 0xFFFFFF;
    int16_t FCursorId = 0;

    bool FCaretOwned = false;
    int FCaretX = 0, FCaretY = 0;

    // Off-screen frame: every draw goes here first and reaches the screen in one copy.
    TOwnedDC FBufferDC;
    TBitmapHandle FBufferBitmap;
    std::unique_ptr<TSelection> FBufferSel;
    int FBufferW = 0, FBufferH = 0;
    // Outside FLastInk the buffer holds the background FFrameBack over FFrameW x FFrameH, so a
    // new frame clears and copies only where the last frame or this one drew.
    bool FFrameValid = false;
    int FFrameW = 0, FFrameH = 0;
    TColor FFrameBack = 0;
    RECT FLastInk{0, 0, 0, 0}, FPrevInk{0, 0, 0, 0};
    TGdiCanvas FCanvas;
    int FDrawDepth = 0;
    // A draw outside a paint while nothing of the window can be seen (it or a parent hidden)
    // goes to a canvas that keeps nothing; the window is invalidated instead and paints when
    // it is shown.
    class TUnseenCanvas final : public ICanvas {
    public:
        explicit TUnseenCanvas(TWindowImpl& w) : FWindow(w) {}
        void SelectFont(const TFont& font) override { FFont = font; }
        TSize TextExtent(std::string_view text) override;
        void SetTextColor(TColor c) override { FTextColor = c; }
        TColor TextColor() const override { return FTextColor; }
        void SetBackColor(TColor c) override { FBackColor = c; }
        TColor BackColor() const override { return FBackColor; }
        void SetOrigin(int, int) override {}
        void TextRectOpaque(const TRect&, int, int, std::string_view) override {}
        TSize TextExtentUtf8(std::string_view text) override;
        void TextRectOpaqueUtf8(const TRect&, int, int, std::string_view) override {}
        void FillRect(const TRect&, TColor) override {}
        void FrameRect(const TRect&, TColor) override {}
        void Line(int, int, int, int, TColor) override {}

    private:
        TWindowImpl& FWindow;
        TFont FFont;
        TColor FTextColor = 0, FBackColor = 0xFFFFFF;
    };
    TUnseenCanvas FUnseen{*this};
    bool FDrawingUnseen = false;
    bool FUnseenInvalid = false;  // invalidated for an unseen draw, not painted since
    // Layout measures text here, on a DC of the screen's kind that nobody sees.
    TOwnedDC FMeasureDC;
    TGdiCanvas FMeasure;
    bool FPainting = false;

    // The MSAA object of the current window, made when a client first asks.
    std::unique_ptr<TAccessibleServer> FAccessible;
    std::unique_ptr<TUiaServer> FAutomation;
    std::function<std::wstring()> FAccessibleName;
    std::function<void(bool gained)> FFocusListener;
    // A tooltip control owned by the window, with one tool over the whole client area that
    // it follows the pointer on by itself (subclassing); made when a tip is first shown.
    HWND FTip = nullptr;
};

}  // namespace veldan::win32
