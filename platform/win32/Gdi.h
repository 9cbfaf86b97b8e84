// Owning wrappers for GDI and kernel handles, colour translation and the GDI canvas.
#pragma once

#include <windows.h>

#include <atomic>
#include <climits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../Platform.h"

namespace veldan::win32 {

// GDI objects created through the wrappers and not yet deleted; tests watch it stay flat.
std::atomic<long>& LiveGdiObjects();

// A GDI object (font, bitmap, brush) deleted with DeleteObject.
template <class H>
class TGdiObject {
public:
    TGdiObject() = default;
    explicit TGdiObject(H h) : FHandle(h) {
        if (FHandle) ++LiveGdiObjects();
    }
    ~TGdiObject() { Reset(); }
    TGdiObject(TGdiObject&& o) noexcept : FHandle(std::exchange(o.FHandle, nullptr)) {}
    TGdiObject& operator=(TGdiObject&& o) noexcept {
        if (this != &o) {
            Reset();
            FHandle = std::exchange(o.FHandle, nullptr);
        }
        return *this;
    }
    TGdiObject(const TGdiObject&) = delete;
    TGdiObject& operator=(const TGdiObject&) = delete;

    H Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }
    void Reset(H h = nullptr) {
        if (FHandle) {
            DeleteObject(FHandle);
            --LiveGdiObjects();
        }
        FHandle = h;
        if (FHandle) ++LiveGdiObjects();
    }

private:
    H FHandle = nullptr;
};

using TFontHandle = TGdiObject<HFONT>;
using TBitmapHandle = TGdiObject<HBITMAP>;
using TBrushHandle = TGdiObject<HBRUSH>;
using TPenHandle = TGdiObject<HPEN>;

// A device context we created (memory or printer DC), deleted with DeleteDC.
class TOwnedDC {
public:
    TOwnedDC() = default;
    explicit TOwnedDC(HDC dc) : FDC(dc) {
        if (FDC) ++LiveGdiObjects();
    }
    ~TOwnedDC() { Reset(); }
    TOwnedDC(TOwnedDC&& o) noexcept : FDC(std::exchange(o.FDC, nullptr)) {}
    TOwnedDC& operator=(TOwnedDC&& o) noexcept {
        if (this != &o) {
            Reset();
            FDC = std::exchange(o.FDC, nullptr);
        }
        return *this;
    }
    TOwnedDC(const TOwnedDC&) = delete;
    TOwnedDC& operator=(const TOwnedDC&) = delete;
    HDC Get() const { return FDC; }
    explicit operator bool() const { return FDC != nullptr; }
    void Reset(HDC dc = nullptr) {
        if (FDC) {
            DeleteDC(FDC);
            --LiveGdiObjects();
        }
        FDC = dc;
        if (FDC) ++LiveGdiObjects();
    }

private:
    HDC FDC = nullptr;
};

// A window's DC borrowed with GetDC and given back with ReleaseDC.
class TWindowDC {
public:
    explicit TWindowDC(HWND wnd) : FWnd(wnd), FDC(GetDC(wnd)) {}
    ~TWindowDC() {
        if (FDC) ReleaseDC(FWnd, FDC);
    }
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;
    HDC Get() const { return FDC; }

private:
    HWND FWnd;
    HDC FDC;
};

// An object selected into a DC for the life of the scope.
class TSelection {
public:
    TSelection(HDC dc, HGDIOBJ obj) : FDC(dc), FOld(SelectObject(dc, obj)) {}
    ~TSelection() {
        if (FOld) SelectObject(FDC, FOld);
    }
    TSelection(const TSelection&) = delete;
    TSelection& operator=(const TSelection&) = delete;

private:
    HDC FDC;
    HGDIOBJ FOld;
};

// A kernel handle closed with CloseHandle.
class TKernelHandle {
public:
    TKernelHandle() = default;
    explicit TKernelHandle(HANDLE h) : FHandle(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~TKernelHandle() { Reset(); }
    TKernelHandle(TKernelHandle&& o) noexcept : FHandle(std::exchange(o.FHandle, nullptr)) {}
    TKernelHandle& operator=(TKernelHandle&& o) noexcept {
        if (this != &o) {
            Reset();
            FHandle = std::exchange(o.FHandle, nullptr);
        }
        return *this;
    }
    TKernelHandle(const TKernelHandle&) = delete;
    TKernelHandle& operator=(const TKernelHandle&) = delete;
    HANDLE Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }
    void Reset() {
        if (FHandle) CloseHandle(FHandle);
        FHandle = nullptr;
    }
    // Closes now and tells whether the system accepted it (a write may fail only there).
    bool Close() {
        bool ok = !FHandle || CloseHandle(FHandle) != FALSE;
        FHandle = nullptr;
        return ok;
    }

private:
    HANDLE FHandle = nullptr;
};

// A global memory block freed with GlobalFree unless handed over with Release.
class TGlobalBlock {
public:
    TGlobalBlock() = default;
    explicit TGlobalBlock(HGLOBAL h) : FHandle(h) {}
    ~TGlobalBlock() {
        if (FHandle) GlobalFree(FHandle);
    }
    TGlobalBlock(TGlobalBlock&& o) noexcept : FHandle(std::exchange(o.FHandle, nullptr)) {}
    TGlobalBlock& operator=(TGlobalBlock&& o) noexcept {
        if (this != &o) {
            if (FHandle) GlobalFree(FHandle);
            FHandle = std::exchange(o.FHandle, nullptr);
        }
        return *this;
    }
    TGlobalBlock(const TGlobalBlock&) = delete;
    TGlobalBlock& operator=(const TGlobalBlock&) = delete;
    HGLOBAL Get() const { return FHandle; }
    HGLOBAL Release() { return std::exchange(FHandle, nullptr); }

private:
    HGLOBAL FHandle = nullptr;
};

// TColor (COLORREF, or 0x80000000 | index for a system colour) to a plain COLORREF.
COLORREF ToColorRef(TColor c);

// The device pixels a font of `points` takes at `dpi` (negative: a character height).
int FontHeight(int points, int dpi);

// A drawing surface over any DC: the window's off-screen buffer, a paint DC or a printer.
// Fonts are created once per face, size, style and charset and kept in a small cache, so
// the per-cell font switching of the grid costs a comparison, not a CreateFont.
class TGdiCanvas : public ICanvas {
public:
    TGdiCanvas();
    ~TGdiCanvas() override;
    TGdiCanvas(const TGdiCanvas&) = delete;
    TGdiCanvas& operator=(const TGdiCanvas&) = delete;

    // Binds the canvas to dc (font, colours and origin applied again). dpi 0: the DC's own.
    void Attach(HDC dc, int dpi = 0);
    // Gives the DC its own font back; the canvas keeps its state for the next Attach.
    void Detach();
    // The DC may have lost our font, origin or colours (a new printer page): apply them again.
    void Reapply();
    HDC DC() const { return FDC; }
    int Dpi() const { return FDpi; }
    const TFont& Font() const { return FFont; }
    size_t CachedFonts() const { return FCache.size(); }
    void ClearFontCache();
    // Fills rect (device coordinates, origin ignored) with c.
    void FillDevice(const RECT& rect, TColor c);
    // The device area that text outputs have covered since ResetInked.
    void ResetInked() { FInked = RECT{0, 0, 0, 0}; }
    const RECT& Inked() const { return FInked; }

    void SelectFont(const TFont& font) override;
    TSize TextExtent(std::string_view text) override;
    void SetTextColor(TColor c) override { FTextColor = c; }
    TColor TextColor() const override { return FTextColor; }
    void SetBackColor(TColor c) override { FBackColor = c; }
    TColor BackColor() const override { return FBackColor; }
    void SetOrigin(int dx, int dy) override;
    void TextRectOpaque(const TRect& rect, int x, int y, std::string_view text) override;
    TSize TextExtentUtf8(std::string_view text) override;
    void TextRectOpaqueUtf8(const TRect& rect, int x, int y, std::string_view text) override;
    void FillRect(const TRect& rect, TColor c) override;
    void FrameRect(const TRect& rect, TColor c) override;
    void Line(int x1, int y1, int x2, int y2, TColor c) override;

    // Draws every text output still held in a run. Anything that reads or changes the DC
    // behind the canvas's back calls it first.
    void Flush();
    // Runs of adjacent cells go out as one output (off: one output per cell, as asked).
    void SetBatching(bool on);
    size_t Outputs() const { return FOutputs; }  // system text outputs made so far

    static constexpr size_t kFontCacheLimit = 16;

private:
    // Advance and overhangs of the 256 byte characters in one font, to know where each
    // character's ink lies without asking the system per cell.
    struct TGlyphs {
        bool Usable = false;  // a single-byte font whose metrics the system gave
        int Advance[256] = {};
        int Left[256] = {};   // ink starts this far right of the character's origin
        int Right[256] = {};  // ink ends this far right of the origin
        bool Ink[256] = {};   // the character colours any pixel at all
        // Where the system puts each character of a multi-character text (its own layout
        // may round differently from a sum of single advances), per text seen.
        std::unordered_map<std::string, std::vector<int>> Layouts;
        // The same for the characters of UTF-8 cells, measured as they are first met.
        struct TInk {
            int Advance = 0, Left = 0, Right = 0;
            bool Ink = false;
        };
        std::unordered_map<wchar_t, TInk> Wide;
    };
    struct TCached {
        TFont Key;  // colour zeroed: it is not part of the GDI font
        int Dpi;
        TFontHandle Font;
        unsigned long LastUse;
        std::unique_ptr<TGlyphs> Glyphs;
    };
    // Cells of one row, one font and one pair of colours, side by side, waiting to be drawn
    // with one call. Pending runs never overlap each other, so their order does not matter.
    struct TRun {
        HFONT Font;
        COLORREF Fg, Bg;
        RECT Rect;      // logical; the union of the cells' rectangles
        int X0 = 0;     // where the first character starts
        int LastX = 0;  // the last cell's left edge
        int LastCharX = 0;
        int InkRight = INT_MIN;
        std::string Text;
        std::vector<INT> Dx;
        bool Wide = false;  // the characters are in WText, drawn with the wide output
        std::wstring WText;
    };
    HFONT FontFor(const TFont& font);
    void ApplyFont();
    TGlyphs* Glyphs();
    // Start of each character of text relative to its origin (the system's own layout), or
    // nullptr when the text must be drawn on its own.
    const std::vector<int>* Layout(TGlyphs& g, std::string_view text);
    bool Scratch(int w, int h);
    const TGlyphs::TInk* WideInk(TGlyphs& g, wchar_t ch);
    // The pending run a cell at r joins (its characters are then appended), or a new one.
    TRun* RunFor(const RECT& r, int x, bool wide, size_t chars);
    void DrawRun(TRun& r);
    void Direct(const RECT& r, int x, int y, std::string_view text);
    void ApplyColors();

    HDC FDC = nullptr;
    int FDpi = 96;
    HGDIOBJ FOriginalFont = nullptr;
    TFont FFont;
    HFONT FFontHandle = nullptr;   // for FFont at FDpi, owned by the cache
    HFONT FAppliedFont = nullptr;  // what the DC has selected now
    TColor FTextColor = 0;
    TColor FBackColor = 0xFFFFFF;
    COLORREF FAppliedText = CLR_INVALID, FAppliedBack = CLR_INVALID;
    int FOriginX = 0, FOriginY = 0;
    RECT FInked{0, 0, 0, 0};
    std::vector<TCached> FCache;
    unsigned long FUseClock = 0;
    TGlyphs* FGlyphs = nullptr;  // of FFontHandle, once asked for
    bool FBatching = true;
    // A small bitmap for trying out how the system draws a text.
    TOwnedDC FScratchDC;
    TBitmapHandle FScratchBitmap;
    std::unique_ptr<TSelection> FScratchSel;
    uint32_t* FScratchBits = nullptr;
    int FScratchW = 0, FScratchH = 0;
    std::vector<TRun> FRuns;
    size_t FOutputs = 0;
};

}  // namespace veldan::win32
