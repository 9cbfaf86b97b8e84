// Benchmark: one DrawGrid of a 1920x1080 client area against the naive path (one opaque
// text output per cell straight to the window), both measured in this run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "control/Veldan.h"
#include "control/probe.h"
#include "platform/win32/Gdi.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/Window.h"

using namespace veldan;

namespace {

// Handles what is in the queue, paints included, and returns without waiting for more.
void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

double Now() {
    // The frequency stays fixed while the system runs, so it is read once. At 10,000,000 ticks a
    // second, 25,000 ticks become 2.5 ms.
    static LARGE_INTEGER f = [] {
        LARGE_INTEGER x;
        QueryPerformanceFrequency(&x);
        return x;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(f.QuadPart);
}

HFONT MakeFont(const TFont& f, HDC dc) {
    LOGFONTA lf{};
    // The DC supplies the vertical resolution that turns the font's size into a height. The caller
    // owns the font returned and must delete it.
    lf.lfHeight = win32::FontHeight(f.Size, GetDeviceCaps(dc, LOGPIXELSY));
    lf.lfWeight = (f.Style & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = f.Charset;
    // A name too long for the field is cut and still ends in a zero.
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", f.Name.c_str());
    return CreateFontIndirectA(&lf);
}

// The grid as DrawGrid lays it out, each cell drawn on its own straight to the window.
void NaiveFrame(HWND wnd, TVeldan& c, HFONT hexFont, HFONT textFont, HFONT offFont) {
    // Reads its metrics, columns and bytes from the control, so both paths cover the same grid and
    // the times can be compared.
    HDC dc = GetDC(wnd);
    const int B = c.BytesPerLine();
    const int gap = c.HexGap();
    int32_t off = c.GetTopOffset();
    char buf[32];
    SetBkMode(dc, OPAQUE);
    // One row more than VisibleLines; the cell count printed in main adds the same one.
    for (int row = 0; row <= TVeldanProbe::Grid(c).VisibleLines; ++row) {
        int y = TVeldanProbe::Grid(c).TopMargin + row * TVeldanProbe::Grid(c).LineHeight;
        // Slot 0 is the offset, 1 to B are the hex cells and B + 1 to 2B the characters. With 16
        // bytes a row, the fourth byte is drawn in slots 4 and 20. The rectangle includes the gap,
        // so the background between cells is filled as well.
        auto cell = [&](int slot, int width, HFONT font, COLORREF fg, const char* text, int len) {
            int x = TVeldanProbe::Grid(c).ColumnX[size_t(slot)];
            RECT r{x, y, x + width + gap, y + TVeldanProbe::Grid(c).LineHeight};
            SelectObject(dc, font);
            SetTextColor(dc, fg);
            SetBkColor(dc, RGB(255, 255, 255));
            ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &r, text, UINT(len), nullptr);
        };
        // The position just past the data still gets an offset label; rows beyond it get 12
        // blanks, which erase what was there.
        int n = off <= c.DataSize() ? std::snprintf(buf, sizeof buf, "%6.6X:", unsigned(off)) : 12;
        if (off > c.DataSize()) std::snprintf(buf, sizeof buf, "            ");
        cell(0, TVeldanProbe::Grid(c).OffsetCellWidth, offFont, 0, buf, n);
        for (int j = 0; j < B; ++j, ++off) {
            if (off < c.DataSize()) {
                uint8_t b = c.GetByteData(off);
                std::snprintf(buf, sizeof buf, "%2.2X", b);
                cell(j + 1, TVeldanProbe::Grid(c).HexCellWidth, hexFont, 0, buf, 2);
                char ch = b < 32 ? '.' : char(b);
                cell(B + j + 1, TVeldanProbe::Grid(c).TextCellWidth, textFont, 0, &ch, 1);
            } else {
                // Cells without data are still drawn, so a short document costs as many outputs as
                // a full one. The blanks are clipped to the cell.
                cell(j + 1, TVeldanProbe::Grid(c).HexCellWidth, hexFont, 0, "         ", 9);
                cell(B + j + 1, TVeldanProbe::Grid(c).TextCellWidth, textFont, 0, "         ", 9);
            }
        }
    }
    ReleaseDC(wnd, dc);
    // GDI may batch calls; flushing makes the drawing count within the caller's timing, as the
    // loop around DrawGrid does too.
    GdiFlush();
}

}  // namespace

int main(int argc, char** argv) {
    // 300 frames by default; a number on the command line below 10 is raised to 10.
    int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VeldanBenchHost";
    RegisterClassExA(&wc);
    HWND host = CreateWindowExA(0, wc.lpszClassName, "bench", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1920,
                                1080, nullptr, nullptr, wc.hInstance, nullptr);
    auto plat = std::make_unique<win32::TWin32Platform>(host);
    auto ctl = std::make_unique<TVeldan>(*plat);
    auto& win = static_cast<win32::TWin32Window&>(ctl->Window());
    win.SetBounds(0, 0, 1920, 1080);
    ctl->CreateHandle();
    ctl->SetDataSize(1 << 20);
    // Neighbouring bytes differ, and all 256 values occur before the pattern repeats, so the cells
    // show varied text.
    for (int32_t i = 0; i < (1 << 20); ++i) ctl->SetByteData(i, uint8_t(i * 7));
    Pump();
    if (ctl->Window().ClientHeight() <= 0) {
        std::printf("bench: the control has no client area\n");
        return 1;
    }
    // Needed just for its resolution, so it is released once the three fonts exist.
    HDC dc = GetDC(win.Handle());
    HFONT hexFont = MakeFont(ctl->HexFont(), dc), textFont = MakeFont(ctl->TextFont(), dc),
          offFont = MakeFont(ctl->OffsetFont(), dc);
    ReleaseDC(win.Handle(), dc);

    // Alternate the two paths in rounds so a noisy machine spreads over both.
    double ours = 0, naive = 0;
    // 300 frames make five rounds of 60; the smallest setting, 10, makes rounds of 2.
    int rounds = 5, per = std::max(frames / rounds, 2);
    // Ten untimed frames of both paths, so that first-use costs stay out of the figures.
    for (int i = 0; i < 10; ++i) ctl->DrawGrid(), NaiveFrame(win.Handle(), *ctl, hexFont, textFont, offFont);
    for (int r = 0; r < rounds; ++r) {
        double t0 = Now();
        for (int i = 0; i < per; ++i) {
            ctl->DrawGrid();
            GdiFlush();
        }
        double t1 = Now();
        for (int i = 0; i < per; ++i) NaiveFrame(win.Handle(), *ctl, hexFont, textFont, offFont);
        double t2 = Now();
        ours += t1 - t0;
        naive += t2 - t1;
        // Pending messages are handled after the last reading of the clock, outside both times.
        Pump();
    }
    // The frames drawn by one path, not by both together.
    int n = rounds * per;
    double oursMs = ours / n, naiveMs = naive / n;
    // A row has one offset cell plus a hex and a character cell per byte: 33 with 16 bytes a row.
    int cells = (TVeldanProbe::Grid(*ctl).VisibleLines + 1) * (2 * ctl->BytesPerLine() + 1);
    std::printf("DrawGrid 1920x1080, %d rows, %d cells: %.3f ms per frame (target <= 8 ms)\n", TVeldanProbe::Grid(*ctl).VisibleLines + 1,
                cells, oursMs);
    std::printf("naive path (one opaque text output per cell straight to the window): %.3f ms per frame\n", naiveMs);
    std::printf("ratio DrawGrid / naive: %.3f (target <= 0.25)\n", oursMs / naiveMs);
    auto& canvas = static_cast<win32::TWindowImpl&>(ctl->Window()).Canvas();
    // The counter keeps running, so a frame's outputs are the difference before and after it.
    size_t before = canvas.Outputs();
    ctl->DrawGrid();
    std::printf("system text outputs per DrawGrid: %zu for %d cells\n", canvas.Outputs() - before, cells);

    // The character column in UTF-8 against the same screen in ANSI, alternated as above.
    double ansi = 0, utf8 = 0;
    for (int r = 0; r < rounds; ++r) {
        // 0 is the system's ANSI code page and 65001 is UTF-8. The switch itself comes before the
        // clock is read.
        for (int32_t cp : {0, 65001}) {
            ctl->SetCharCodePage(cp);
            double t0 = Now();
            for (int i = 0; i < per; ++i) {
                ctl->DrawGrid();
                GdiFlush();
            }
            (cp == 0 ? ansi : utf8) += Now() - t0;
        }
        Pump();
    }
    before = canvas.Outputs();
    ctl->DrawGrid();
    // The same rounds and frames as above, so n fits here too. A missed target is printed as OVER,
    // but the exit code stays 0.
    std::printf("DrawGrid with the UTF-8 character column: %.3f ms per frame, %zu system text outputs; "
                "ratio to ANSI: %.2f (target <= 1.30) %s\n",
                utf8 / n, canvas.Outputs() - before, utf8 / ansi, utf8 / ansi <= 1.30 ? "ok" : "OVER");
    ctl->SetCharCodePage(0);

    // Typing through the window: 10,000 hex digits as WM_CHAR to the shown control (each pair
    // writes a byte and marks its row; the paint runs when the queue is pumped, every 100
    // characters), against the same messages to a window whose procedure does nothing with them.
    HWND empty = CreateWindowExA(0, wc.lpszClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 8, 8, host, nullptr,
                                 wc.hInstance, nullptr);
    constexpr int kChars = 10000;
    // Sends A and B in turn, so two characters write the byte AB and 10,000 of them write 5,000
    // bytes. SendMessage returns when the character has been handled; pumping after every 100 adds
    // the paints to the time. The result is in milliseconds.
    auto typeInto = [&](HWND to) {
        const double t0 = Now();
        for (int i = 0; i < kChars; ++i) {
            SendMessageA(to, WM_CHAR, WPARAM(i % 2 ? 'B' : 'A'), 1);
            if (i % 100 == 99) Pump();
        }
        Pump();
        return Now() - t0;
    };
    ctl->GotoAdr(0);
    typeInto(win.Handle());  // warm: the first bytes of the history and the pieces
    // Keeps the best of three runs, since interruptions can only add time. The caret goes back to
    // 0 before each run, so the same bytes are overwritten.
    double typed = 1e30, round = 1e30;
    for (int r = 0; r < 3; ++r) {
        ctl->GotoAdr(0);
        typed = std::min(typed, typeInto(win.Handle()));
        round = std::min(round, typeInto(empty));
    }
    // Milliseconds times 1000 over the count gives microseconds a character: 50 ms for 10,000
    // would be 5 us.
    std::printf("typing %d characters through WM_CHAR: %.2f us a character, an empty window procedure's "
                "round trip %.2f us: %.1fx (a figure to watch, no goal)\n",
                kChars, typed * 1e3 / kChars, round * 1e3 / kChars, typed / round);
    DestroyWindow(empty);
    DeleteObject(hexFont);
    DeleteObject(textFont);
    DeleteObject(offFont);
    // The control was built on the platform, and the platform on the host window, so they go in
    // the reverse order.
    ctl.reset();
    plat.reset();
    DestroyWindow(host);
    return 0;
}
