// The GDI canvas: cached fonts scaled to the device, opaque clipped text, viewport origin.
#include <algorithm>
#include <climits>
#include <cstring>

#include "Gdi.h"
#include "Win32Platform.h"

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
    FGlyphs = nullptr;
    Reapply();
}

void TGdiCanvas::Detach() {
    Flush();
    if (FDC && FOriginalFont) SelectObject(FDC, FOriginalFont);
    FDC = nullptr;
    FOriginalFont = nullptr;
    FAppliedFont = nullptr;
    FAppliedText = FAppliedBack = CLR_INVALID;
}

void TGdiCanvas::Reapply() {
    if (!FDC) return;
    Flush();
    FAppliedFont = nullptr;
    FAppliedText = FAppliedBack = CLR_INVALID;
    SetBkMode(FDC, OPAQUE);
    SetTextAlign(FDC, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    SetMapMode(FDC, MM_TEXT);
    SetViewportOrgEx(FDC, FOriginX, FOriginY, nullptr);
    ApplyFont();
}

void TGdiCanvas::ClearFontCache() {
    Flush();
    FGlyphs = nullptr;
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
        Flush();  // pending runs may use the font that goes
        // Evict the least recently used font that the DC does not hold selected.
        auto victim = FCache.end();
        for (auto it = FCache.begin(); it != FCache.end(); ++it) {
            if (it->Font.Get() == FAppliedFont || it->Font.Get() == FFontHandle) continue;
            if (victim == FCache.end() || it->LastUse < victim->LastUse) victim = it;
        }
        if (victim != FCache.end()) FCache.erase(victim);
    }
    FCache.push_back(TCached{key, FDpi, std::move(h), ++FUseClock, nullptr});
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
    FGlyphs = nullptr;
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
    if (dx != FOriginX || dy != FOriginY) Flush();
    FOriginX = dx;
    FOriginY = dy;
    if (FDC) SetViewportOrgEx(FDC, dx, dy, nullptr);
}

void TGdiCanvas::SetBatching(bool on) {
    Flush();
    FBatching = on;
}

namespace {

// Where a glyph drawn alone at column ox of a white scratch bitmap coloured pixels (smoothing
// included), as offsets from ox. Ink that reaches the bitmap's edge may go further: not trusted.
struct TInkSpan {
    bool Ink = false;
    int Left = 0, Right = 0;
};

TInkSpan FindInk(const uint32_t* px, size_t stride, int w, int h, int ox) {
    int lo = INT_MAX, hi = INT_MIN;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((px[size_t(y) * stride + size_t(x)] & 0xFFFFFF) != 0xFFFFFF) {
                lo = std::min(lo, x);
                hi = std::max(hi, x + 1);
            }
    TInkSpan s;
    s.Ink = lo != INT_MAX;
    if (s.Ink && (lo == 0 || hi == w)) s.Left = INT_MIN / 4, s.Right = INT_MAX / 4;
    else if (s.Ink) s.Left = lo - ox, s.Right = hi - ox;
    return s;
}

}  // namespace

TGdiCanvas::TGlyphs* TGdiCanvas::Glyphs() {
    if (FGlyphs) return FGlyphs;
    if (!FDC || !FFontHandle || FAppliedFont != FFontHandle) return nullptr;
    TCached* entry = nullptr;
    for (auto& c : FCache)
        if (c.Font.Get() == FFontHandle) entry = &c;
    if (!entry) return nullptr;
    if (!entry->Glyphs) {
        auto g = std::make_unique<TGlyphs>();
        // Only single-byte text can be placed character by character with one advance each.
        CHARSETINFO csi{};
        CPINFO cp{};
        int charset = GetTextCharsetInfo(FDC, nullptr, 0);
        bool singleByte = charset != DEFAULT_CHARSET &&
                          TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<UINT_PTR>(charset)), &csi,
                                               TCI_SRCCHARSET) &&
                          GetCPInfo(csi.ciACP, &cp) && cp.MaxCharSize == 1;
        TEXTMETRICA tm{};
        GetTextMetricsA(FDC, &tm);
        // Slanted or synthesised faces reach past their advances in ways the widths do not
        // tell, and a line under or through the text would join the cells of a run.
        bool plain = !tm.tmItalic && tm.tmOverhang == 0 && !tm.tmUnderlined && !tm.tmStruckOut;
        INT widths[256];
        if (singleByte && plain && GetCharWidth32A(FDC, 0, 255, widths)) {
            // Where each glyph really colours pixels (smoothing included): drawn once, alone,
            // black on white, on a scratch bitmap, and the coloured columns found.
            int maxW = std::max<int>(tm.tmMaxCharWidth, 1);
            int ox = 2 * maxW + 4, w = 5 * maxW + 8, h = std::max<int>(tm.tmHeight, 1) + 4;
            HDC scratch = CreateCompatibleDC(FDC);
            BITMAPINFO bi{};
            bi.bmiHeader.biSize = sizeof bi.bmiHeader;
            bi.bmiHeader.biWidth = w;
            bi.bmiHeader.biHeight = -h;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 32;
            void* bits = nullptr;
            HBITMAP bmp = scratch ? CreateDIBSection(scratch, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
            if (bmp && bits) {
                HGDIOBJ oldBmp = SelectObject(scratch, bmp);
                HGDIOBJ oldFont = SelectObject(scratch, FFontHandle);
                ::SetTextColor(scratch, RGB(0, 0, 0));
                ::SetBkColor(scratch, RGB(255, 255, 255));
                RECT all{0, 0, w, h};
                const auto* px = static_cast<const uint32_t*>(bits);
                for (int i = 0; i < 256; ++i) {
                    char ch = char(i);
                    ExtTextOutA(scratch, 0, 0, ETO_OPAQUE, &all, "", 0, nullptr);
                    ExtTextOutA(scratch, ox, 2, 0, nullptr, &ch, 1, nullptr);
                    GdiFlush();
                    const TInkSpan ink = FindInk(px, size_t(w), w, h, ox);
                    g->Advance[i] = widths[i];  // the advance text output uses
                    g->Ink[i] = ink.Ink;
                    g->Left[i] = ink.Left;
                    g->Right[i] = ink.Right;
                }
                SelectObject(scratch, oldFont);
                SelectObject(scratch, oldBmp);
                g->Usable = true;
            }
            if (bmp) DeleteObject(bmp);
            if (scratch) DeleteDC(scratch);
        }
        entry->Glyphs = std::move(g);
    }
    FGlyphs = entry->Glyphs.get();
    return FGlyphs;
}

bool TGdiCanvas::Scratch(int w, int h) {
    if (FScratchDC && FScratchW >= w && FScratchH >= h) return true;
    FScratchSel.reset();
    if (!FScratchDC) FScratchDC.Reset(CreateCompatibleDC(FDC));
    if (!FScratchDC) return false;
    int nw = std::max(w, FScratchW), nh = std::max(h, FScratchH);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = nw;
    bi.bmiHeader.biHeight = -nh;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    TBitmapHandle bmp(CreateDIBSection(FScratchDC.Get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bmp || !bits) return false;
    FScratchBitmap = std::move(bmp);
    FScratchSel = std::make_unique<TSelection>(FScratchDC.Get(), FScratchBitmap.Get());
    FScratchBits = static_cast<uint32_t*>(bits);
    FScratchW = nw;
    FScratchH = nh;
    return true;
}

const std::vector<int>* TGdiCanvas::Layout(TGlyphs& g, std::string_view text) {
    std::string key(text);
    auto it = g.Layouts.find(key);
    if (it != g.Layouts.end()) return it->second.empty() ? nullptr : &it->second;
    if (g.Layouts.size() >= 4096) g.Layouts.clear();  // a bounded cache, not a collection
    std::vector<int> ends(text.size());
    SIZE size{};
    std::vector<int> starts;
    if (GetTextExtentExPointA(FDC, text.data(), int(text.size()), 0, nullptr, ends.data(), &size)) {
        starts.assign(text.size(), 0);
        for (size_t i = 1; i < text.size(); ++i) starts[i] = ends[i - 1];
        // The system's own layout of a text may round differently from the extents it reports
        // (hinted advances): draw it both ways once and keep the positions only if they agree.
        TEXTMETRICA tm{};
        GetTextMetricsA(FDC, &tm);
        int pad = 2 * std::max<int>(tm.tmMaxCharWidth, 1) + 4;
        int w = size.cx + 2 * pad, h = std::max<int>(tm.tmHeight, size.cy) + 4;
        bool same = false;
        if (Scratch(w, h)) {
            TSelection font(FScratchDC.Get(), FAppliedFont);
            ::SetTextColor(FScratchDC.Get(), RGB(0, 0, 0));
            ::SetBkColor(FScratchDC.Get(), RGB(255, 255, 255));
            RECT all{0, 0, w, h};
            auto render = [&](const INT* dx) {
                ExtTextOutA(FScratchDC.Get(), 0, 0, ETO_OPAQUE, &all, "", 0, nullptr);
                ExtTextOutA(FScratchDC.Get(), pad, 2, 0, nullptr, text.data(), UINT(text.size()), dx);
                GdiFlush();
                std::vector<uint32_t> px;
                px.reserve(size_t(w) * h);
                for (int y = 0; y < h; ++y)
                    px.insert(px.end(), FScratchBits + size_t(y) * FScratchW, FScratchBits + size_t(y) * FScratchW + w);
                return px;
            };
            auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
                size_t n = 0;
                for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
                return n;
            };
            const std::vector<uint32_t> natural = render(nullptr);
            std::vector<INT> dx(text.size());
            for (size_t i = 0; i + 1 < text.size(); ++i) dx[i] = starts[i + 1] - starts[i];
            dx.back() = size.cx - starts.back();
            size_t best = differing(natural, render(dx.data()));
            // Where the reported extents are off, find each character's real start: move one
            // boundary at a time to where the picture matches best.
            for (size_t i = 0; best != 0 && i + 1 < text.size(); ++i) {
                INT keep = dx[i];
                INT chosen = keep;
                for (int delta : {-1, 1, -2, 2, -3, 3}) {
                    dx[i] = keep + delta;
                    size_t d = differing(natural, render(dx.data()));
                    if (d < best) {
                        best = d;
                        chosen = dx[i];
                    }
                }
                dx[i] = chosen;
            }
            same = best == 0;
            if (same)
                for (size_t i = 1; i < text.size(); ++i) starts[i] = starts[i - 1] + dx[i - 1];
        }
        if (!same) starts.clear();
    }
    auto& slot = g.Layouts.emplace(std::move(key), std::move(starts)).first->second;
    return slot.empty() ? nullptr : &slot;
}

void TGdiCanvas::ApplyColors() {
    COLORREF fg = ToColorRef(FTextColor), bg = ToColorRef(FBackColor);
    if (fg != FAppliedText) {
        ::SetTextColor(FDC, fg);
        FAppliedText = fg;
    }
    if (bg != FAppliedBack) {
        ::SetBkColor(FDC, bg);
        FAppliedBack = bg;
    }
}

void TGdiCanvas::Direct(const RECT& r, int x, int y, std::string_view text) {
    ApplyColors();
    UINT len = UINT(std::min<size_t>(text.size(), INT_MAX));
    ExtTextOutA(FDC, x, y, ETO_OPAQUE | ETO_CLIPPED, &r, text.data(), len, nullptr);
    ++FOutputs;
}

void TGdiCanvas::DrawRun(TRun& run) {
    if (run.Font != FAppliedFont) {
        SelectObject(FDC, run.Font);
        FAppliedFont = run.Font;
    }
    if (run.Fg != FAppliedText) {
        ::SetTextColor(FDC, run.Fg);
        FAppliedText = run.Fg;
    }
    if (run.Bg != FAppliedBack) {
        ::SetBkColor(FDC, run.Bg);
        FAppliedBack = run.Bg;
    }
    if (run.Wide)
        ExtTextOutW(FDC, run.X0, run.Rect.top, ETO_OPAQUE | ETO_CLIPPED, &run.Rect, run.WText.data(),
                    UINT(run.WText.size()), run.Dx.data());
    else
        ExtTextOutA(FDC, run.X0, run.Rect.top, ETO_OPAQUE | ETO_CLIPPED, &run.Rect, run.Text.data(),
                    UINT(run.Text.size()), run.Dx.data());
    ++FOutputs;
}

TSize TGdiCanvas::TextExtentUtf8(std::string_view text) {
    std::wstring w;
    if (!FDC || text.empty() || !Utf8ToWide(text, w)) return TextExtent(std::string_view());
    ApplyFont();
    SIZE s{};
    if (!GetTextExtentPoint32W(FDC, w.data(), int(std::min<size_t>(w.size(), INT_MAX)), &s)) return TSize{};
    return TSize{int(s.cx), int(s.cy)};
}

const TGdiCanvas::TGlyphs::TInk* TGdiCanvas::WideInk(TGlyphs& g, wchar_t ch) {
    auto it = g.Wide.find(ch);
    if (it != g.Wide.end()) return &it->second;
    if (g.Wide.size() >= 4096) g.Wide.clear();  // a bounded cache, not a collection
    // Drawn once, alone, black on white, as the single-byte characters are (see Glyphs).
    INT advance = 0;
    TEXTMETRICW tm{};
    if (!GetCharWidth32W(FDC, ch, ch, &advance) || !GetTextMetricsW(FDC, &tm)) return nullptr;
    const int maxW = std::max<int>(tm.tmMaxCharWidth, 1);
    const int ox = 2 * maxW + 4, w = 5 * maxW + 8, h = std::max<int>(tm.tmHeight, 1) + 4;
    if (!Scratch(w, h)) return nullptr;
    TSelection font(FScratchDC.Get(), FAppliedFont);
    ::SetTextColor(FScratchDC.Get(), RGB(0, 0, 0));
    ::SetBkColor(FScratchDC.Get(), RGB(255, 255, 255));
    RECT all{0, 0, w, h};
    ExtTextOutW(FScratchDC.Get(), 0, 0, ETO_OPAQUE, &all, L"", 0, nullptr);
    ExtTextOutW(FScratchDC.Get(), ox, 2, 0, nullptr, &ch, 1, nullptr);
    GdiFlush();
    const TInkSpan span = FindInk(FScratchBits, size_t(FScratchW), w, h, ox);
    TGlyphs::TInk ink;
    ink.Advance = advance;
    ink.Ink = span.Ink;
    ink.Left = span.Left;
    ink.Right = span.Right;
    return &g.Wide.emplace(ch, ink).first->second;
}

void TGdiCanvas::TextRectOpaqueUtf8(const TRect& rect, int x, int y, std::string_view text) {
    if (!FDC) return;
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    std::wstring w;
    if (!Utf8ToWide(text, w)) w.clear();  // not text at all: the cell is only filled
    // A cell of one character (no surrogate pair) whose ink stays inside it joins a run as the
    // single-byte cells do, in a run of wide text.
    if (FBatching && w.size() == 1 && (w[0] < 0xD800 || w[0] > 0xDFFF) && x == r.left && y == r.top &&
        r.right > r.left && r.bottom > r.top) {
        ApplyFont();
        TGlyphs* g = Glyphs();
        const TGlyphs::TInk* ink = g && g->Usable ? WideInk(*g, w[0]) : nullptr;
        if (ink && (!ink->Ink || (x + ink->Left >= r.left && x + ink->Right <= r.right))) {
            RECT dev{r.left + FOriginX, r.top + FOriginY, r.right + FOriginX, r.bottom + FOriginY};
            UnionRect(&FInked, &FInked, &dev);
            TRun* run = RunFor(r, x, true, 1);
            run->WText.push_back(w[0]);
            run->Dx.push_back(ink->Advance);
            run->LastCharX = x;
            run->InkRight = ink->Ink ? x + ink->Right : x;
            return;
        }
    }
    // Pending runs this cell paints over go out first; the others stay pending, as they do not
    // overlap it.
    auto kept = FRuns.begin();
    for (auto it = FRuns.begin(); it != FRuns.end(); ++it) {
        RECT overlap{};
        if (IntersectRect(&overlap, &it->Rect, &r)) {
            DrawRun(*it);
        } else {
            if (kept != it) *kept = std::move(*it);
            ++kept;
        }
    }
    FRuns.erase(kept, FRuns.end());
    ApplyFont();
    RECT dev{r.left + FOriginX, r.top + FOriginY, r.right + FOriginX, r.bottom + FOriginY};
    UnionRect(&FInked, &FInked, &dev);
    ApplyColors();
    ExtTextOutW(FDC, x, y, ETO_OPAQUE | ETO_CLIPPED, &r, w.data(), UINT(std::min<size_t>(w.size(), INT_MAX)), nullptr);
    ++FOutputs;
}

void TGdiCanvas::Flush() {
    if (FRuns.empty()) return;
    if (FDC)
        for (TRun& r : FRuns) DrawRun(r);
    FRuns.clear();
}

void TGdiCanvas::TextRectOpaque(const TRect& rect, int x, int y, std::string_view text) {
    if (!FDC) return;
    ApplyFont();
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    RECT dev{r.left + FOriginX, r.top + FOriginY, r.right + FOriginX, r.bottom + FOriginY};
    UnionRect(&FInked, &FInked, &dev);

    // The grid asks for one opaque, clipped output per cell. Cells that stand side by side in
    // one row, font and colour pair are gathered and drawn with one call, each character at
    // the position its own output would give it. That is the same picture only while every
    // cell's ink stays inside its own rectangle and before the next cell, so anything else
    // (and anything placed unusually) is drawn on its own, in order.
    TGlyphs* g = FBatching && !text.empty() && text.size() <= 64 && x == r.left && y == r.top &&
                         r.right > r.left && r.bottom > r.top
                     ? Glyphs()
                     : nullptr;
    const std::vector<int>* starts = nullptr;
    if (g && g->Usable && text.size() > 1 && text.find_first_not_of(' ') != std::string_view::npos)
        starts = Layout(*g, text);
    int inkLeft = INT_MAX, inkRight = INT_MIN;
    bool placed = g && g->Usable && (text.size() == 1 || starts || text.find_first_not_of(' ') == std::string_view::npos);
    if (placed) {
        for (size_t i = 0; i < text.size(); ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            int pos = x + (starts ? (*starts)[i] : 0);
            if (g->Ink[c]) {
                inkLeft = std::min(inkLeft, pos + g->Left[c]);
                inkRight = std::max(inkRight, pos + g->Right[c]);
            }
        }
    }
    bool batch = placed && (inkLeft == INT_MAX || (inkLeft >= r.left && inkRight <= r.right));
    if (!batch) {
        Flush();
        Direct(r, x, y, text);
        return;
    }
    TRun* run = RunFor(r, x, false, text.size());
    // Each character at the start the system gives it within its own text; spaces only ever
    // fill, so where they stand does not matter.
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        int pos = x + (starts ? (*starts)[i] : 0);
        if (i > 0) run->Dx.back() = pos - run->LastCharX;
        run->Text.push_back(text[i]);
        run->Dx.push_back(g->Advance[c]);
        run->LastCharX = pos;
    }
    run->InkRight = inkRight == INT_MIN ? x : inkRight;
}

TGdiCanvas::TRun* TGdiCanvas::RunFor(const RECT& r, int x, bool wide, size_t chars) {
    COLORREF fg = ToColorRef(FTextColor), bg = ToColorRef(FBackColor);
    TRun* run = nullptr;
    for (TRun& c : FRuns)
        if (c.Font == FAppliedFont && c.Wide == wide && c.Fg == fg && c.Bg == bg && c.Rect.top == r.top &&
            c.Rect.bottom == r.bottom && r.left >= c.LastX && r.left <= c.Rect.right && c.InkRight <= r.left &&
            c.Dx.size() + chars <= 512) {
            run = &c;
            break;
        }
    // Runs this cell would paint over go out first, so outputs that overlap keep their order.
    // The rest stay pending: they do not overlap each other or this cell.
    bool overlaps = false;
    for (TRun& c : FRuns) {
        RECT overlap{};
        if (&c != run && IntersectRect(&overlap, &c.Rect, &r)) overlaps = true;
    }
    if (overlaps) {
        std::vector<TRun> keep;
        for (TRun& c : FRuns) {
            RECT overlap{};
            if (&c != run && IntersectRect(&overlap, &c.Rect, &r)) DrawRun(c);
            else keep.push_back(std::move(c));
        }
        bool hadRun = run != nullptr;
        TRun* target = nullptr;
        FRuns = std::move(keep);
        if (hadRun)
            for (TRun& c : FRuns)
                if (c.Font == FAppliedFont && c.Wide == wide && c.Rect.top == r.top && c.LastX <= r.left &&
                    c.InkRight <= r.left && r.left <= c.Rect.right && c.Fg == fg && c.Bg == bg)
                    target = &c;
        run = target;
    }
    if (!run) {
        if (FRuns.size() >= 8) Flush();
        FRuns.push_back(TRun{FAppliedFont, fg, bg, r, x, x, x, INT_MIN, {}, {}, wide, {}});
        run = &FRuns.back();
        if (wide) run->WText.reserve(128);
        else run->Text.reserve(128);
        run->Dx.reserve(128);
    } else {
        run->Dx.back() = x - run->LastCharX;
        UnionRect(&run->Rect, &run->Rect, &r);
        run->LastX = x;
    }
    return run;
}

void TGdiCanvas::FillDevice(const RECT& rect, TColor c) {
    if (!FDC) return;
    Flush();
    POINT old{};
    SetViewportOrgEx(FDC, 0, 0, &old);
    COLORREF bg = ToColorRef(c);
    ::SetBkColor(FDC, bg);
    FAppliedBack = bg;
    ExtTextOutA(FDC, 0, 0, ETO_OPAQUE, &rect, "", 0, nullptr);
    SetViewportOrgEx(FDC, old.x, old.y, nullptr);
}

void TGdiCanvas::FillRect(const TRect& rect, TColor c) {
    if (!FDC || rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
    // Pending runs first: the shape goes over what was asked before it, under what comes after.
    Flush();
    const RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    const RECT dev{r.left + FOriginX, r.top + FOriginY, r.right + FOriginX, r.bottom + FOriginY};
    UnionRect(&FInked, &FInked, &dev);
    const COLORREF bg = ToColorRef(c);
    ::SetBkColor(FDC, bg);
    ExtTextOutA(FDC, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
    // The text outputs' background is applied again when the next one differs from this.
    FAppliedBack = bg;
}

void TGdiCanvas::FrameRect(const TRect& rect, TColor c) {
    if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
    FillRect(TRect{rect.Left, rect.Top, rect.Right, rect.Top + 1}, c);
    FillRect(TRect{rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom}, c);
    FillRect(TRect{rect.Left, rect.Top, rect.Left + 1, rect.Bottom}, c);
    FillRect(TRect{rect.Right - 1, rect.Top, rect.Right, rect.Bottom}, c);
}

void TGdiCanvas::Line(int x1, int y1, int x2, int y2, TColor c) {
    if (!FDC) return;
    Flush();
    TPenHandle pen(CreatePen(PS_SOLID, 1, ToColorRef(c)));
    if (!pen) return;
    const RECT dev{std::min(x1, x2) + FOriginX, std::min(y1, y2) + FOriginY, std::max(x1, x2) + FOriginX + 1,
                   std::max(y1, y2) + FOriginY + 1};
    UnionRect(&FInked, &FInked, &dev);
    TSelection selected(FDC, pen.Get());
    MoveToEx(FDC, x1, y1, nullptr);
    LineTo(FDC, x2, y2);
}

}  // namespace veldan::win32
