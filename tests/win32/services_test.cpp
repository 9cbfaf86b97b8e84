// The Win32 services used straight through the seam: canvas, files, timer, colours and fonts.
#include "Host.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include "platform/win32/Gdi.h"

namespace veldan::test {
namespace {

// A 32-bit top-down bitmap selected into a memory DC, to read back what a canvas drew: a pixel
// reads as 0xRRGGBB.
class TDibSurface {
public:
    // The height is passed negated to make the bitmap top-down, so row 0 comes first in memory. At
    // 32 bits a pixel the rows need no padding, which is why Pixel can step by the width alone.
    TDibSurface(int w, int h) : W(w) {
        HDC screen = GetDC(nullptr);
        DC = CreateCompatibleDC(screen);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        FBitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &FBits, nullptr, 0);
        ReleaseDC(nullptr, screen);
        // The bitmap selected before is kept because the destructor must put it back.
        FOld = SelectObject(DC, FBitmap);
    }
    ~TDibSurface() {
        // GDI will not properly free a bitmap that is still selected into a DC, so the old one
        // goes back first, then the bitmap is deleted, then the DC.
        SelectObject(DC, FOld);
        DeleteObject(FBitmap);
        DeleteDC(DC);
    }
    // The destructor frees both handles, so a copy would free them a second time.
    TDibSurface(const TDibSurface&) = delete;
    TDibSurface& operator=(const TDibSurface&) = delete;
    // With W 100, pixel (10, 2) is element 210. The mask drops the fourth byte, which carries no
    // colour. Coordinates are not checked, so the caller must stay within the size given to the
    // constructor.
    uint32_t Pixel(int x, int y) const { return static_cast<const uint32_t*>(FBits)[y * W + x] & 0xFFFFFF; }
    HDC DC = nullptr;

private:
    int W;
    HBITMAP FBitmap = nullptr;
    HGDIOBJ FOld = nullptr;
    // This memory belongs to the bitmap: it is never freed on its own and is gone once FBitmap is
    // deleted.
    void* FBits = nullptr;
};

// ---------------------------------------------------------------------------------------
TEST(Win32Canvas, FontsScaleWithTheDeviceResolutionAndAreCached) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    win32::TGdiCanvas c;
    TFont f{"Courier New", 10, 0, 1, 0};
    c.Attach(dc, 96);
    c.SelectFont(f);
    TSize at96 = c.TextExtent("AAAA");
    c.Detach();
    // The same DC is attached again with another resolution, so the number given to Attach is all
    // that differs between the two measurements.
    c.Attach(dc, 300);
    c.SelectFont(f);
    TSize at300 = c.TextExtent("AAAA");
    // A fixed-pitch face: four characters are four times one.
    EXPECT_EQ(c.TextExtent("A").cx * 4, at300.cx);
    // The ideal ratio is 3.125. The tolerance accepts about 2.78 to 3.47, because font heights are
    // whole pixels and round differently at each resolution.
    EXPECT_NEAR(double(at300.cy) / at96.cy, 300.0 / 96.0, 0.35);
    EXPECT_GT(at96.cx, 0);

    // Switching back and forth between a few fonts creates each GDI font once.
    long before = win32::LiveGdiObjects();
    TFont g = f;
    g.Style = fsBold;
    for (int i = 0; i < 1000; ++i) {
        // Even passes take the bold font and odd passes the regular one, so the font changes on
        // each of the 1000 passes.
        c.SelectFont(i % 2 ? f : g);
        c.TextExtent("A");
    }
    EXPECT_LE(win32::LiveGdiObjects() - before, 1);
    // Many different fonts stay within the cache's limit.
    for (int size = 6; size < 60; ++size) {
        g.Size = size;
        c.SelectFont(g);
        c.TextExtent("A");
    }
    EXPECT_LE(c.CachedFonts(), win32::TGdiCanvas::kFontCacheLimit);
    c.Detach();
    // The canvas lets go of the DC first, then drops its fonts, and only then is the DC deleted.
    c.ClearFontCache();
    DeleteDC(dc);
}

TEST(Win32Canvas, OpaqueTextIsClippedToItsRectangleAndShiftedByTheOrigin) {
    TDibSurface dib(100, 40);
    auto px = [&](int x, int y) { return dib.Pixel(x, y); };
    {
        // The canvas lives in a block of its own, so it is gone before the pixels are examined and
        // before the surface it drew on is destroyed.
        win32::TGdiCanvas c;
        c.Attach(dib.DC, 96);
        RECT all{0, 0, 100, 40};
        c.FillDevice(all, RGBColor(255, 255, 255));
        c.SelectFont(TFont{"Courier New", 20, 0, 1, RGBColor(255, 0, 0)});
        EXPECT_EQ(c.TextColor(), RGBColor(255, 0, 0));  // the font brings its colour
        c.SetBackColor(RGBColor(0, 0, 255));
        // The origin is added to logical coordinates: x 10 to 30 becomes 0 to 20, and y 0 to 20
        // becomes 5 to 25.
        c.SetOrigin(-10, 5);
        // Device rectangle 0..20 x 5..25: text beyond it is clipped away.
        c.TextRectOpaque(TRect{10, 0, 30, 20}, 10, 0, "WWWWWW");
        // GDI may hold drawing calls back in a batch. Reading the bitmap's memory directly is only
        // valid after this flush.
        GdiFlush();
        c.Detach();
    }
    int text = 0, blue = 0;
    for (int y = 5; y < 25; ++y)
        for (int x = 0; x < 20; ++x) {
            // The background must be exactly blue, while text counts when it is merely near red,
            // since smoothed glyph edges blend the two colours.
            uint32_t p = px(x, y);
            if (p == 0x0000FF) ++blue;
            if (ColorDistance(p, 0xFF0000) < 120) ++text;
        }
    // Of the 400 pixels in the rectangle only a few are demanded of each colour, because the glyph
    // shapes depend on the font the system really supplies.
    EXPECT_GT(text, 5);
    EXPECT_GT(blue, 50);
    // Outside the rectangle nothing was drawn.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            if (x >= 20 || y < 5 || y >= 25) {
                // ASSERT stops at the first stray pixel, where EXPECT could report thousands.
                ASSERT_EQ(px(x, y), 0xFFFFFFu) << x << "," << y;
            }
}

// A grid drawn the way the control draws it: per row an offset label, value cells whose
// rectangles reach the gap after them, character cells whose rectangles overlap the next
// cell, a selected band in the middle, blank cells past the end, a horizontal shift.
// The character column as UTF-8: letters of several scripts, wide ideographs, a combining
// mark, a pair of surrogates, a dot.
const char* const kUtf8Cells[] = {"A", "\xC3\xA9", "\xCE\xA9", "\xD0\x96", "\xE6\xBC\xA2", "\xCC\x81", "\xF0\x9F\x98\x80",
                                  ".", "z", "\xE2\x82\xAC", "\xC3\x9F", "W", "\xEF\xBF\xBD", " ", "\xD7\x90", "m"};

// Draws through whatever canvas it is given, so the same calls can be made with and without
// batching. The shift moves everything left, and utf8 switches only the character column. On
// return the canvas keeps the font, colours and origin set last.
void DrawTestGrid(win32::TGdiCanvas& c, const TFont& font, int shift, bool utf8 = false) {
    const int B = 16, gap = 4;
    c.SelectFont(font);
    TSize hex = c.TextExtent("AA"), ch = c.TextExtent("M"), label = c.TextExtent("AAAAAA:");
    int h = std::max({hex.cy, ch.cy, label.cy});
    // The value cells start exactly where the label's rectangle ends, so no unpainted strip is
    // left between them.
    int x1 = 3 + label.cx + gap;
    // With a shift of 7 the label at x 3 starts at device x -4, so the left edge of the surface
    // cuts through it.
    c.SetOrigin(-shift, 0);
    // Twelve rows of 16 make 192 cells, of which 170 hold data: row 10 turns blank after its tenth
    // cell and row 11 is blank throughout.
    for (int row = 0; row < 12; ++row) {
        int y = 2 + row * h;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%6.6X:", row * B);
        // Cell 47, the last of row 2, is selected, so without this reset the label of row 3 would
        // get the selection's background.
        c.SetBackColor(RGBColor(255, 255, 255));
        c.SelectFont(font);
        c.TextRectOpaque(TRect{3, y, 3 + label.cx + gap, y + h}, 3, y, buf);
        int textX = x1 + B * (hex.cx + gap) + gap;
        for (int j = 0; j < B; ++j) {
            int off = row * B + j;
            // Offset 0 gives 7, offset 1 gives 36 and offset 9 wraps round to 12. As 29 is odd, no
            // value repeats within the 192 cells.
            uint8_t b = uint8_t(off * 29 + 7);  // every kind of byte, wide glyphs included
            bool past = off >= 170;
            // The band runs from the sixth cell of row 2 to the thirteenth of row 3, so it both
            // starts and ends inside a row.
            bool sel = off >= 37 && off <= 60;
            // Selecting the font also brings back its own text colour, which undoes the yellow
            // left by a selected cell before it.
            c.SelectFont(font);
            if (sel) c.SetTextColor(RGBColor(255, 255, 0)), c.SetBackColor(RGBColor(0, 0, 128));
            else c.SetBackColor(RGBColor(255, 255, 255));
            std::snprintf(buf, sizeof buf, "%2.2X", b);
            int hx = x1 + j * (hex.cx + gap);
            // Each rectangle is as wide as the step to the next cell, so neighbouring value cells
            // touch without overlapping.
            c.TextRectOpaque(TRect{hx, y, hx + hex.cx + gap, y + h}, hx, y, past ? "         " : buf);
            // Control bytes are shown as a dot. This also covers byte 0, which would otherwise end
            // the string at once.
            char one[2] = {char(b < 32 ? '.' : b), 0};
            // The step is ch.cx but the rectangles are 4 pixels wider, so each cell paints over
            // the start of the next one, which then repaints it. The result therefore depends on
            // the drawing order, and gathering cells into runs must preserve it.
            int cx = textX + j * ch.cx;
            // 7 and 16 share no factor, so any 16 cells in a row go through the whole table, in
            // the order 0, 7, 14, 5 and so on.
            if (utf8 && !past) c.TextRectOpaqueUtf8(TRect{cx, y, cx + ch.cx + gap, y + h}, cx, y, kUtf8Cells[(off * 7) % 16]);
            else c.TextRectOpaque(TRect{cx, y, cx + ch.cx + gap, y + h}, cx, y, past ? "         " : one);
        }
    }
    // A run still being gathered has to reach the DC before the caller reads the pixels.
    c.Flush();
}

TEST(Win32Canvas, GatheredRunsDrawTheSamePixelsAsOneOutputPerCell) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    const int W = 700, H = 300;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = W;
    bi.bmiHeader.biHeight = -H;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    win32::TWin32Platform plat;
    const TFont fonts[] = {
        plat.DefaultFont(),
        {"Courier New", 10, 0, 1, RGBColor(200, 0, 0)},
        {"Courier New", 12, fsBold, 1, 0},
        {"Liberation Serif", 14, 0, 1, 0},  // proportional: wide glyphs overhang their cells
        {"Courier New", 10, fsItalic, 1, 0},
        {"Liberation Sans", 9, fsUnderline, 0, 0},
    };
    // Each call uses a new canvas, so the output count covers this drawing alone. All calls share
    // one bitmap, so it is painted white first and its pixels are returned as a copy, which the
    // next call cannot overwrite.
    auto render = [&](const TFont& f, bool batching, size_t& outputs, bool utf8) {
        win32::TGdiCanvas c;
        c.Attach(dc, 96);
        c.SetBatching(batching);
        RECT all{0, 0, W, H};
        c.FillDevice(all, RGBColor(255, 255, 255));
        DrawTestGrid(c, f, 7, utf8);
        GdiFlush();
        outputs = c.Outputs();
        c.Detach();
        return std::vector<uint32_t>(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + W * H);
    };
    // Six fonts with two kinds of character column give twelve pairs of pictures to compare.
    for (const bool utf8 : {false, true})
    for (const TFont& f : fonts) {
        size_t perCell = 0, gathered = 0;
        auto one = render(f, false, perCell, utf8);
        auto many = render(f, true, gathered, utf8);
        size_t diff = 0;
        int minX = W, minY = H, maxX = -1, maxY = -1;
        // Whole 32-bit values are compared here, without the mask that Pixel applies. The box
        // around the differences helps to find the cell at fault: index 1405 is x 5, y 2 at a
        // width of 700.
        for (size_t i = 0; i < one.size(); ++i)
            if (one[i] != many[i]) {
                ++diff;
                int x = int(i % W), y = int(i / W);
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        if (diff) std::printf("differences within %d,%d .. %d,%d\n", minX, minY, maxX, maxY);
        EXPECT_EQ(diff, 0u) << f.Name << " " << f.Size << " style " << int(f.Style) << (utf8 ? " UTF-8" : "");
        EXPECT_LE(gathered, perCell) << f.Name;
        // Upright Courier New must save more than three quarters of the outputs: where single
        // cells take 400, gathering may take 99 at most. The other fonts only have to be no worse.
        if (f.Name == "Courier New" && !(f.Style & fsItalic)) {
            EXPECT_LT(gathered * 4, perCell) << f.Name;
        }
    }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

TEST(Win32Canvas, ShapesFillFrameAndDrawLinesInTheirOwnColourThroughTheOrigin) {
    TDibSurface dib(60, 30);
    const uint32_t white = 0xFFFFFF, red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    {
        win32::TGdiCanvas c;
        c.Attach(dib.DC, 96);
        c.FillDevice(RECT{0, 0, 60, 30}, RGBColor(255, 255, 255));
        // An unusual colour that no shape uses, so a shape that changed the background colour
        // would be noticed below.
        c.SetBackColor(RGBColor(1, 2, 3));
        c.SetOrigin(5, 2);
        c.FillRect(TRect{0, 0, 10, 5}, RGBColor(255, 0, 0));    // device 5..14 x 2..6
        c.FrameRect(TRect{20, 0, 30, 10}, RGBColor(0, 255, 0));  // device 25..34 x 2..11
        c.Line(0, 20, 10, 20, RGBColor(0, 0, 255));              // device 5..14 on row 22
        EXPECT_EQ(c.BackColor(), RGBColor(1, 2, 3));  // the shapes' colours are their own
        GdiFlush();
        c.Detach();
    }
    // Corners of each shape are paired with pixels just beyond them. Right and bottom edges are
    // exclusive: the fill from 5 to 15 colours x 14 but not 15, and the line too stops before its
    // end point.
    const struct {
        int X, Y;
        uint32_t Colour;
    } cases[] = {
        {5, 2, red}, {14, 6, red}, {15, 2, white}, {5, 7, white}, {4, 2, white},
        {25, 2, green}, {34, 11, green}, {25, 11, green}, {34, 2, green}, {29, 6, white}, {35, 2, white}, {25, 12, white},
        {5, 22, blue}, {14, 22, blue}, {15, 22, white}, {5, 21, white}, {5, 23, white},
    };
    for (const auto& c : cases) EXPECT_EQ(dib.Pixel(c.X, c.Y), c.Colour) << c.X << "," << c.Y;
}

TEST(Win32Canvas, SystemColourReferencesAreResolved) {
    // With the top bit set, the low part is an index into the system colours and not a colour
    // itself.
    EXPECT_EQ(win32::ToColorRef(0x80000000u | COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(win32::ToColorRef(RGBColor(1, 2, 3)), RGB(1, 2, 3));
    // A top byte without that bit is dropped and the lower three bytes are kept.
    EXPECT_EQ(win32::ToColorRef(0x02123456u), 0x123456u);
}

// ---------------------------------------------------------------------------------------
TEST(Win32Files, ReadsWholeFilesAndReplacesTargetsInOneStep) {
    win32::TWin32Platform plat;
    IFileSystem& fs = plat.Files();
    std::string dir = TempDir();
    std::string path = dir + "\\doc.bin";
    // The length is given because the data starts with a zero byte, at which a plain literal would
    // end. It is also shorter than the 11 old bytes, so any remainder of the old file would show.
    std::string bytes("\x00\x01\xFFtail\x00", 8);
    WriteFileBytes(path, "old content");

    ASSERT_TRUE(fs.WriteReplace(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(ReadAll(path), bytes);
    auto r = fs.OpenRead(path);
    ASSERT_TRUE(r);
    int64_t size = -1;
    ASSERT_TRUE(r->Size(size));
    EXPECT_EQ(size, 8);
    // The buffer is twice the file's size, so the read must report the 8 bytes there are, not the
    // 16 asked for.
    std::vector<uint8_t> got(16);
    EXPECT_EQ(r->Read(got.data(), got.size()), 8u);
    EXPECT_EQ(std::string(got.begin(), got.begin() + 8), bytes);
    r.reset();

    // An empty document writes an empty file; a new name creates it.
    ASSERT_TRUE(fs.WriteReplace(dir + "\\new.bin", nullptr, 0));
    EXPECT_EQ(ReadAll(dir + "\\new.bin"), "");

    // No temporary files are left beside the target.
    WIN32_FIND_DATAA fd;
    HANDLE fh = FindFirstFileA((dir + "\\*.tmp").c_str(), &fd);
    EXPECT_EQ(fh, INVALID_HANDLE_VALUE);
    if (fh != INVALID_HANDLE_VALUE) FindClose(fh);
}

TEST(Win32Files, AFailedSaveKeepsTheOldFile) {
    win32::TWin32Platform plat;
    IFileSystem& fs = plat.Files();
    std::string dir = TempDir();
    std::string path = dir + "\\keep.bin";
    WriteFileBytes(path, "precious");
    const uint8_t data[] = {1, 2, 3};
    struct TCase {
        const char* What;
        std::string Path;
    } cases[] = {
        {"empty name", ""},
        {"a folder", dir},
        {"a folder that does not exist", dir + "\\missing\\x.bin"},
    };
    // Each of these must be reported by the return value.
    for (const auto& c : cases) EXPECT_FALSE(fs.WriteReplace(c.Path, data, 3)) << c.What;

    // A read-only target is not replaced.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(fs.WriteReplace(path, data, 3));
    // The attribute is cleared again because Windows refuses to delete a read-only file.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadAll(path), "precious");

    // Whatever cannot be opened as a file gives a null reader: a missing name, a folder, an empty
    // name.
    EXPECT_EQ(fs.OpenRead(dir + "\\nothing-here.bin"), nullptr);
    EXPECT_EQ(fs.OpenRead(dir), nullptr);
    EXPECT_EQ(fs.OpenRead(""), nullptr);
}

// ---------------------------------------------------------------------------------------
TEST(Win32Timer, TicksOnTheThreadThatMadeItUntilDisabled) {
    win32::TWin32Platform plat;
    DWORD thread = GetCurrentThreadId();
    int ticks = 0;
    bool otherThread = false;
    // The callback holds references to the locals above. They are declared before the timer, so
    // the timer is destroyed first and cannot tick into dead variables.
    auto t = plat.NewTimer(50, [&] {
        ++ticks;
        if (GetCurrentThreadId() != thread) otherThread = true;
    });
    EXPECT_TRUE(t->Enabled());
    EXPECT_EQ(t->Interval(), 50u);
    // Three ticks take about 150 ms. The 5000 ms are only a limit for a slow machine.
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }, 5000));
    EXPECT_FALSE(otherThread);
    t->SetEnabled(false);
    // A tick already under way when the timer was disabled may still arrive, so the count is taken
    // after a short pump. The 200 ms that follow would have room for about four more.
    Pump(30);
    int frozen = ticks;
    Pump(200);
    EXPECT_EQ(ticks, frozen);

    // A tick that throws is contained: the next one still comes.
    int thrown = 0;
    auto bad = plat.NewTimer(20, [&] {
        ++thrown;
        throw std::runtime_error("tick");
    });
    // The second throw proves that the timer survived the first.
    EXPECT_TRUE(PumpUntil([&] { return thrown >= 2; }, 5000));
}

// ---------------------------------------------------------------------------------------
TEST(Win32System, ColoursAndDefaultFontComeFromTheSystem) {
    win32::TWin32Platform plat;
    EXPECT_EQ(plat.SysColor(TSysColor::Highlight), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(plat.SysColor(TSysColor::HighlightText), GetSysColor(COLOR_HIGHLIGHTTEXT));
    LOGFONTA lf{};
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    TFont f = plat.DefaultFont();
    EXPECT_EQ(f.Name, std::string(lf.lfFaceName));
    EXPECT_EQ(f.Charset, lf.lfCharSet);
    // The face and charset must match exactly, but the size is only held to a plausible range.
    EXPECT_GE(f.Size, 6);
    EXPECT_LE(f.Size, 12);
}

}  // namespace
}  // namespace veldan::test
