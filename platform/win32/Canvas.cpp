// The GDI canvas: cached fonts scaled to the device, opaque clipped text, viewport origin.
#include <algorithm>
#include <climits>
#include <cstring>

#include "Gdi.h"

namespace veldan::win32 {

std::atomic<long>& LiveGdiObjects() {
    static std::atomic<long> count{0};
    return count;
}

COLORREF ToColorRef(TColor c) {
    if ((c & 0xFF000000u) == 0x80000000u) return GetSysColor(int(c & 0xFFu));
    return COLORREF(c & 0x00FFFFFFu);
}

int FontHeight(int points, int dpi) {
    if (points <= 0) points = 8;
    return -MulDiv(points, dpi, 72);
}

TGdiCanvas::TGdiCanvas() = default;

TGdiCanvas::~TGdiCanvas() {
    Detach();
    FCache.clear();
}

void TGdiCanvas::Attach(HDC dc, int dpi) {
    if (dc == FDC && (dpi == 0 || dpi == FDpi)) return;
    Detach();
    FDC = dc;
    if (!FDC) return;
    int devDpi = GetDeviceCaps(FDC, LOGPIXELSY);
    FDpi = dpi > 0 ? dpi : (devDpi > 0 ? devDpi : 96);
    FOriginalFont = GetCurrentObject(FDC, OBJ_FONT);
    FFontHandle = nullptr;
    Reapply();
}

void TGdiCanvas::Detach() {
    if (FDC && FOriginalFont) SelectObject(FDC, FOriginalFont);
    FDC = nullptr;
    FOriginalFont = nullptr;
    FAppliedFont = nullptr;
    FAppliedText = FAppliedBack = CLR_INVALID;
}

void TGdiCanvas::Reapply() {
    if (!FDC) return;
    FAppliedFont = nullptr;
    FAppliedText = FAppliedBack = CLR_INVALID;
    SetBkMode(FDC, OPAQUE);
    SetTextAlign(FDC, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    SetMapMode(FDC, MM_TEXT);
    SetViewportOrgEx(FDC, FOriginX, FOriginY, nullptr);
    ApplyFont();
}

void TGdiCanvas::ClearFontCache() {
    if (FDC && FOriginalFont) SelectObject(FDC, FOriginalFont);
    FAppliedFont = nullptr;
    FFontHandle = nullptr;
    FCache.clear();
}

HFONT TGdiCanvas::FontFor(const TFont& font) {
    TFont key = font;
    key.Color = 0;
    for (auto& c : FCache) {
        if (c.Dpi == FDpi && c.Key == key) {
            c.LastUse = ++FUseClock;
            return c.Font.Get();
        }
    }
    LOGFONTA lf{};
    lf.lfHeight = FontHeight(font.Size, FDpi);
    lf.lfWeight = (font.Style & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (font.Style & fsItalic) ? TRUE : FALSE;
    lf.lfUnderline = (font.Style & fsUnderline) ? TRUE : FALSE;
    lf.lfStrikeOut = (font.Style & fsStrikeOut) ? TRUE : FALSE;
    lf.lfCharSet = font.Charset;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    size_t n = std::min(font.Name.size(), size_t(LF_FACESIZE - 1));
    std::memcpy(lf.lfFaceName, font.Name.data(), n);
    TFontHandle h(CreateFontIndirectA(&lf));
    if (!h) return nullptr;

    if (FCache.size() >= kFontCacheLimit) {
        // Evict the least recently used font that the DC does not hold selected.
        auto victim = FCache.end();
        for (auto it = FCache.begin(); it != FCache.end(); ++it) {
            if (it->Font.Get() == FAppliedFont || it->Font.Get() == FFontHandle) continue;
            if (victim == FCache.end() || it->LastUse < victim->LastUse) victim = it;
        }
        if (victim != FCache.end()) FCache.erase(victim);
    }
    FCache.push_back(TCached{key, FDpi, std::move(h), ++FUseClock});
    return FCache.back().Font.Get();
}

void TGdiCanvas::ApplyFont() {
    if (!FDC) return;
    if (!FFontHandle) FFontHandle = FontFor(FFont);
    HFONT want = FFontHandle ? FFontHandle : HFONT(GetStockObject(DEFAULT_GUI_FONT));
    if (want != FAppliedFont) {
        SelectObject(FDC, want);
        FAppliedFont = want;
    }
}

void TGdiCanvas::SelectFont(const TFont& font) {
    FTextColor = font.Color;
    TFont a = font, b = FFont;
    a.Color = b.Color = 0;
    if (a == b && FFontHandle) {
        FFont.Color = font.Color;
        return;
    }
    FFont = font;
    FFontHandle = nullptr;
    ApplyFont();
}

TSize TGdiCanvas::TextExtent(std::string_view text) {
    if (!FDC) return TSize{};
    ApplyFont();
    SIZE s{};
    int len = int(std::min<size_t>(text.size(), INT_MAX));
    if (len == 0) {
        // The height of an empty text is still the font's line height.
        TEXTMETRICA tm{};
        GetTextMetricsA(FDC, &tm);
        return TSize{0, int(tm.tmHeight)};
    }
    if (!GetTextExtentPoint32A(FDC, text.data(), len, &s)) return TSize{};
    return TSize{int(s.cx), int(s.cy)};
}

void TGdiCanvas::SetOrigin(int dx, int dy) {
    FOriginX = dx;
    FOriginY = dy;
    if (FDC) SetViewportOrgEx(FDC, dx, dy, nullptr);
}

void TGdiCanvas::TextRectOpaque(const TRect& rect, int x, int y, std::string_view text) {
    if (!FDC) return;
    ApplyFont();
    COLORREF fg = ToColorRef(FTextColor), bg = ToColorRef(FBackColor);
    if (fg != FAppliedText) {
        ::SetTextColor(FDC, fg);
        FAppliedText = fg;
    }
    if (bg != FAppliedBack) {
        ::SetBkColor(FDC, bg);
        FAppliedBack = bg;
    }
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    RECT dev{r.left + FOriginX, r.top + FOriginY, r.right + FOriginX, r.bottom + FOriginY};
    UnionRect(&FInked, &FInked, &dev);
    UINT len = UINT(std::min<size_t>(text.size(), INT_MAX));
    ExtTextOutA(FDC, x, y, ETO_OPAQUE | ETO_CLIPPED, &r, text.data(), len, nullptr);
}

void TGdiCanvas::FillDevice(const RECT& rect, TColor c) {
    if (!FDC) return;
    POINT old{};
    SetViewportOrgEx(FDC, 0, 0, &old);
    COLORREF bg = ToColorRef(c);
    ::SetBkColor(FDC, bg);
    FAppliedBack = bg;
    ExtTextOutA(FDC, 0, 0, ETO_OPAQUE, &rect, "", 0, nullptr);
    SetViewportOrgEx(FDC, old.x, old.y, nullptr);
}

}  // namespace veldan::win32
