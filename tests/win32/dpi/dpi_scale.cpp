// The control at the display resolution this process was started with (dpi_test.sh starts
// one per LogPixels value and names it in VELDAN_DPI): cells follow the font, nothing is
// clipped, clicks land on their cells, the caret stands on its cell, and a DPI notification
// lays out again with the caret's byte and the top line kept.
#include "../Host.h"

namespace veldan::test {
namespace {

constexpr TColor kBack = RGBColor(255, 255, 255);
constexpr TColor kInk = RGBColor(0, 0, 0);

int ExpectedDpi() {
    const char* e = std::getenv("VELDAN_DPI");
    return e ? std::atoi(e) : 96;
}

class DpiScale : public HostedControl {
protected:
    TVeldan& MakeFixed(int32_t size) {
        TVeldan& c = Make(size, 1000, 700);
        TFont f;
        f.Name = "Courier New";
        f.Size = 10;
        f.Color = kInk;
        c.SetOffsetFont(f);
        c.SetHexFont(f);
        c.SetTextFont(f);
        c.SetBGColor(kBack);
        for (int32_t i = 0; i < size; ++i) c.SetByteData(i, uint8_t('M' + i % 2 * ('W' - 'M')));
        c.UpdateLayout();
        c.DrawGrid();
        Pump(30);
        return c;
    }

    // The extent of text in the same face at this resolution, measured by GDI directly.
    SIZE Reference(const char* text, int dpi) {
        HDC dc = GetDC(nullptr);
        HFONT f = CreateFontA(-MulDiv(10, dpi, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                              "Courier New");
        HGDIOBJ old = SelectObject(dc, f);
        SIZE s{};
        GetTextExtentPoint32A(dc, text, int(strlen(text)), &s);
        SelectObject(dc, old);
        DeleteObject(f);
        ReleaseDC(nullptr, dc);
        return s;
    }

    // Pixels of ink that text leaves when drawn whole in the same face: what a cell must show.
    int ReferenceInk(const char* text, int dpi) {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, 200, 200);
        HGDIOBJ oldBmp = SelectObject(dc, bmp);
        HFONT f = CreateFontA(-MulDiv(10, dpi, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                              "Courier New");
        HGDIOBJ oldFont = SelectObject(dc, f);
        RECT all{0, 0, 200, 200};
        FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        TextOutA(dc, 50, 50, text, int(strlen(text)));
        int ink = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (ColorDistance(GetPixel(dc, x, y) & 0xFFFFFF, 0) < 120) ++ink;
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBmp);
        DeleteObject(f);
        DeleteObject(bmp);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return ink;
    }
};

TEST_F(DpiScale, CellsFollowTheFontAndNothingIsClipped) {
    const int dpi = ExpectedDpi();
    TVeldan& c = MakeFixed(2000);
    ASSERT_EQ(c.Window().Dpi(), dpi);
    SIZE hex = Reference("AA", dpi), chr = Reference("M", dpi);
    EXPECT_EQ(TVeldanProbe::Grid(c).HexCellWidth, hex.cx);
    EXPECT_EQ(TVeldanProbe::Grid(c).TextCellWidth, chr.cx);
    EXPECT_EQ(TVeldanProbe::Grid(c).LineHeight, hex.cy);
    EXPECT_GE(TVeldanProbe::Grid(c).LineHeight, MulDiv(10, dpi, 72));  // the em fits the row
    EXPECT_EQ(TVeldanProbe::Grid(c).TopMargin, (2 * dpi + 48) / 96);
    EXPECT_EQ(TVeldanProbe::Grid(c).LeftMargin, (3 * dpi + 48) / 96);
    EXPECT_EQ(c.CaretWidth(), (2 * dpi + 48) / 96);

    // The last whole row's last value and last character: all of their ink is on screen.
    TShot shot = Capture(Hwnd());
    const int row = TVeldanProbe::Grid(c).VisibleLines - 1;
    const int32_t first = c.GetTopOffset() + row * 16;
    const std::string lastValue = (c.GetByteData(first + 15) == 'M') ? "4D" : "57";
    const std::string lastChar(1, char(c.GetByteData(first + 15)));
    struct {
        int Slot, Width;
        std::string Text;
    } cells[] = {{16, TVeldanProbe::Grid(c).HexCellWidth, lastValue}, {32, TVeldanProbe::Grid(c).TextCellWidth, lastChar}};
    for (const auto& cell : cells) {
        TCellPixels px = Classify(shot, Cell(cell.Slot, row, cell.Width), Px(kInk), Px(kBack));
        EXPECT_GE(px.Text * 10, ReferenceInk(cell.Text.c_str(), dpi) * 9) << "slot " << cell.Slot << " at " << dpi;
    }
}

TEST_F(DpiScale, ClicksLandOnTheirCellsAndTheCaretStandsOnItsCell) {
    const int dpi = ExpectedDpi();
    TVeldan& c = MakeFixed(2000);
    SetForegroundWindow(Host->Wnd);
    SetFocus(Hwnd());
    Pump(20);
    const int row = 3;
    for (int slot = 1; slot <= 32; ++slot) {
        const int w = slot <= 16 ? TVeldanProbe::Grid(c).HexCellWidth : TVeldanProbe::Grid(c).TextCellWidth;
        // The centre pixel (the left one of two): the caret bar goes before the cell clicked
        // in its left half, so a character cell's exact middle is already its right edge.
        const int x = TVeldanProbe::Grid(c).ColumnX[size_t(slot)] + (w - 1) / 2;
        const int y = TVeldanProbe::Grid(c).TopMargin + row * TVeldanProbe::Grid(c).LineHeight + TVeldanProbe::Grid(c).LineHeight / 2;
        SendMessageA(Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        EXPECT_EQ(c.GetCurrentAdr(), row * 16 + (slot - 1) % 16) << "slot " << slot << " at " << dpi;
        EXPECT_EQ(c.IsHexSide(), slot <= 16) << "slot " << slot;
        POINT p{};
        GetCaretPos(&p);
        EXPECT_EQ(p.x, TVeldanProbe::Grid(c).ColumnX[size_t(slot)] - 1) << "slot " << slot;
        EXPECT_EQ(p.y, TVeldanProbe::Grid(c).TopMargin + row * TVeldanProbe::Grid(c).LineHeight) << "slot " << slot;
    }
}

TEST_F(DpiScale, TheDpiNotificationLaysOutAgainKeepingThePlace) {
    TVeldan& c = MakeFixed(2000);
    c.SetTopOffset(64);
    c.GotoAdr(100);
    const int height = TVeldanProbe::Grid(c).LineHeight, x5 = TVeldanProbe::Grid(c).ColumnX[5];
    // A font change that the notification must pick up with everything else measured again.
    TVeldanProbe::Style(c).HexFont.Size = 20;
    TVeldanProbe::Style(c).TextFont.Size = 20;
    TVeldanProbe::Style(c).OffsetFont.Size = 20;
    SendMessageA(Hwnd(), 0x02E3 /* WM_DPICHANGED_AFTERPARENT */, 0, 0);
    EXPECT_EQ(c.GetCurrentAdr(), 100);
    EXPECT_EQ(c.GetTopOffset(), 64);
    EXPECT_GT(TVeldanProbe::Grid(c).LineHeight, height);
    EXPECT_GT(TVeldanProbe::Grid(c).ColumnX[5], x5);
}

TEST(DpiInfoWindow, TheAboutTextAndItsOkButtonShowWhole) {
    THostWindow host(600, 400);
    win32::TWin32Platform plat(host.Wnd);
    const std::string text = "VeldanX\nVersion 1.0\nA hex editor control for ActiveX hosts.";
    plat.ShowInfoWindow("About", text, 247, 150);
    Pump(30);
    HWND info = FindOwnWindow("VeldanX.Info", "About");
    ASSERT_TRUE(info);
    HWND ok = FindWindowExA(info, nullptr, "Button", "OK");
    ASSERT_TRUE(ok);
    RECT client{}, button{};
    GetClientRect(info, &client);
    GetWindowRect(ok, &button);
    MapWindowPoints(nullptr, info, reinterpret_cast<POINT*>(&button), 2);
    // Measured in the font both are drawn with: the text above the button, the button's
    // caption within it, the button within the window.
    HDC dc = GetDC(info);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT body{0, 0, client.right, 0}, caption{0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), int(text.size()), &body, DT_CALCRECT | DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    DrawTextA(dc, "OK", 2, &caption, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(info, dc);
    EXPECT_GE(client.right - client.left, MulDiv(247, ExpectedDpi(), 96) / 2) << "not scaled to the resolution";
    EXPECT_GE(button.left, 0);
    EXPECT_LE(button.right, client.right);
    EXPECT_LE(button.bottom, client.bottom);
    EXPECT_GE(button.top, body.bottom) << "the text runs under the button";
    EXPECT_GT(button.right - button.left, caption.right);
    EXPECT_GT(button.bottom - button.top, caption.bottom);
    SendMessageA(info, WM_CLOSE, 0, 0);
}

}  // namespace
}  // namespace veldan::test
