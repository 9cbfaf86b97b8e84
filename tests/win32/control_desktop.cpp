// The control in a real window under the real message loop: input as messages and system
// input, the screen read back, caret, scroll bars, menu, frame styles and handle counts.
#include "Host.h"
#include "platform/win32/Gdi.h"

namespace veldan::test {
namespace {

constexpr TColor kBack = RGBColor(255, 255, 224);
constexpr TColor kOffset = RGBColor(0, 0, 200);
constexpr TColor kHex = RGBColor(200, 0, 0);
constexpr TColor kText = RGBColor(0, 128, 0);
constexpr TColor kHigh = RGBColor(0, 0, 96);
constexpr TColor kHighText = RGBColor(255, 255, 0);

class ControlWindow : public HostedControl {
protected:
    // A document of letters, so every character cell has a glyph to find; known colours.
    TVeldan& MakeLetters(int32_t size, int w = 640, int h = 400) {
        TVeldan& c = Make(size, w, h);
        for (int32_t i = 0; i < size; ++i) c.SetByteData(i, uint8_t('A' + i % 26));
        c.SetBGColor(kBack);
        c.SetOffsetColor(kOffset);
        c.SetHexColor(kHex);
        c.SetTextColor(kText);
        c.SetHighLightColor(kHigh);
        c.SetHighLightTextColor(kHighText);
        c.DrawGrid();
        Pump(30);
        return c;
    }

    void Focus() {
        SetForegroundWindow(Host->Wnd);
        SetFocus(Hwnd());
        Pump(20);
        ASSERT_EQ(GetFocus(), Hwnd());
    }

    // A key as the system's input gives it (through the input queue and the host's loop).
    void Key(WORD vk, bool shift = false, bool ctrl = false) {
        std::vector<INPUT> in;
        auto add = [&](WORD k, bool up) {
            INPUT i{};
            i.type = INPUT_KEYBOARD;
            i.ki.wVk = k;
            i.ki.wScan = WORD(MapVirtualKeyA(k, MAPVK_VK_TO_VSC));
            i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            if (k >= VK_PRIOR && k <= VK_DOWN) i.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
            in.push_back(i);
        };
        if (shift) add(VK_SHIFT, false);
        if (ctrl) add(VK_CONTROL, false);
        add(vk, false);
        add(vk, true);
        if (ctrl) add(VK_CONTROL, true);
        if (shift) add(VK_SHIFT, true);
        SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
        Pump(40);
    }

    LPARAM At(int slot, int row) {
        RECT r = Cell(slot, row, 2);
        return MAKELPARAM(r.left + 2, r.top + TVeldanProbe::Grid(*Ctl).LineHeight / 2);
    }
};

// ---------------------------------------------------------------------------------------
TEST_F(ControlWindow, ScreenShowsTheGridInItsColoursAndTheSelectionHighlighted) {
    TVeldan& c = MakeLetters(64);
    c.SetSelection(true, 18, 20);
    c.DrawGrid();
    // No message is run in between: the screen shows the new state when DrawGrid returns.
    TShot s = Capture(Hwnd());
    const int B = c.BytesPerLine();
    struct TCase {
        const char* What;
        int Slot, Row, Width;
        TColor Text, Back;
    } cases[] = {
        {"offset label", 0, 1, TVeldanProbe::Grid(c).OffsetCellWidth, kOffset, kBack},
        {"value cell", 2, 0, TVeldanProbe::Grid(c).HexCellWidth, kHex, kBack},
        {"character cell", B + 2, 0, TVeldanProbe::Grid(c).TextCellWidth, kText, kBack},
        {"selected value cell", 3, 1, TVeldanProbe::Grid(c).HexCellWidth, kHighText, kHigh},
        {"selected character cell", B + 4, 1, TVeldanProbe::Grid(c).TextCellWidth, kHighText, kHigh},
    };
    for (const auto& k : cases) {
        TCellPixels p = Classify(s, Cell(k.Slot, k.Row, k.Width), Px(k.Text), Px(k.Back));
        EXPECT_GT(p.Text, 3) << k.What;
        EXPECT_GT(p.Background, p.Total / 3) << k.What;
        EXPECT_LT(p.Other, p.Total / 4) << k.What;
    }
    // Outside the cells the window shows the background colour.
    RECT margin{s.W - 20, 0, s.W - 1, s.H - 1};
    TCellPixels m = Classify(s, margin, Px(kHex), Px(kBack));
    EXPECT_EQ(m.Background, m.Total);
    // Rows past the end of the document are blank.
    TCellPixels blank = Classify(s, Cell(1, 6, TVeldanProbe::Grid(c).HexCellWidth), Px(kHex), Px(kBack));
    EXPECT_EQ(blank.Background, blank.Total);
}

TEST_F(ControlWindow, TypedDigitsArrowsAndShiftArrowsReachTheControl) {
    TVeldan& c = MakeLetters(64);
    Focus();
    int32_t before = c.GetCurrentAdr();
    Key('4');
    Key('1');
    EXPECT_EQ(c.GetByteData(0), 0x41);
    EXPECT_EQ(c.GetCurrentAdr(), before + 1);
    Key(VK_RIGHT);
    EXPECT_EQ(c.GetCurrentAdr(), 2);
    Key(VK_DOWN);
    EXPECT_EQ(c.GetCurrentAdr(), 18);
    Key(VK_RIGHT, true);
    Key(VK_RIGHT, true);
    EXPECT_TRUE(TVeldanProbe::Caret(c).Selected);
    EXPECT_EQ(TVeldanProbe::Caret(c).SelStart, 18);
    EXPECT_EQ(TVeldanProbe::Caret(c).SelEnd, 19);
    Key(VK_LEFT);  // a plain arrow drops the selection
    EXPECT_FALSE(TVeldanProbe::Caret(c).Selected);
    Key(VK_HOME, false, true);  // Ctrl+Home
    EXPECT_EQ(c.GetCurrentAdr(), 0);
}

TEST_F(ControlWindow, ATypedByteReachesTheScreenAtTheNextPaintWithOnlyItsRowInvalid) {
    TVeldan& c = MakeLetters(64);
    Focus();
    HideCaret(Hwnd());  // a blinking caret would change the pixels compared
    const int B = c.BytesPerLine();
    const auto same = [](const TShot& a, const TShot& b, const RECT& r) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (a.At(x, y) != b.At(x, y)) return false;
        return true;
    };
    ValidateRect(Hwnd(), nullptr);
    const TShot before = Capture(Hwnd());
    c.HandleKeyPress('7');
    c.HandleKeyPress('A');
    ASSERT_EQ(c.GetByteData(0), 0x7A);
    RECT update{}, client{};
    ASSERT_TRUE(GetUpdateRect(Hwnd(), &update, FALSE));
    GetClientRect(Hwnd(), &client);
    EXPECT_EQ(update.left, 0);
    EXPECT_EQ(update.right, client.right);
    EXPECT_EQ(update.top, c.Grid().TopMargin);
    EXPECT_EQ(update.bottom, c.Grid().TopMargin + c.Grid().LineHeight);
    const RECT hex = Cell(1, 0, c.Grid().HexCellWidth), chr = Cell(B + 1, 0, c.Grid().TextCellWidth);
    EXPECT_TRUE(same(before, Capture(Hwnd()), hex));  // nothing drawn until the paint
    UpdateWindow(Hwnd());
    EXPECT_FALSE(GetUpdateRect(Hwnd(), nullptr, FALSE));
    const TShot after = Capture(Hwnd());
    EXPECT_FALSE(same(before, after, hex));
    EXPECT_FALSE(same(before, after, chr));
    EXPECT_TRUE(same(before, after, Cell(1, 1, c.Grid().HexCellWidth)));
    ShowCaret(Hwnd());
}

TEST_F(ControlWindow, MessagesCarryExactModifiersAndEightBitCharacters) {
    TVeldan& c = MakeLetters(64);
    Focus();
    c.GotoAdr(5);
    // Alt with an arrow is an "other" state: nothing happens.
    SendMessageA(Hwnd(), WM_SYSKEYDOWN, VK_LEFT, LPARAM(1) << 29);
    EXPECT_EQ(c.GetCurrentAdr(), 5);
    // The dialog-code answer asks for arrows, characters and (WantTab) Tab.
    LRESULT code = SendMessageA(Hwnd(), WM_GETDLGCODE, 0, 0);
    EXPECT_EQ(code & (DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB),
              LRESULT(DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB));
    c.SetWantTab(false);
    EXPECT_EQ(SendMessageA(Hwnd(), WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB, 0);
    // On the character side a byte above 127 is typed as that byte.
    SendMessageA(Hwnd(), WM_KEYDOWN, VK_TAB, 0);
    ASSERT_FALSE(c.IsHexSide());
    PostMessageA(Hwnd(), WM_CHAR, 0xE9, 0);
    Pump(20);
    EXPECT_EQ(c.GetByteData(5), 0xE9);
}

TEST_F(ControlWindow, ClicksDragsAndCapture) {
    TVeldan& c = MakeLetters(64);
    PostMessageA(Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(3, 1));  // offset 18
    Pump(20);
    EXPECT_EQ(GetFocus(), Hwnd());  // a click takes the focus
    EXPECT_EQ(GetCapture(), Hwnd());
    EXPECT_EQ(c.GetCurrentAdr(), 18);
    PostMessageA(Hwnd(), WM_MOUSEMOVE, MK_LBUTTON, At(6, 1));  // offset 21
    Pump(20);
    PostMessageA(Hwnd(), WM_LBUTTONUP, 0, At(6, 1));
    Pump(20);
    EXPECT_NE(GetCapture(), Hwnd());
    EXPECT_TRUE(TVeldanProbe::Caret(c).Selected);
    EXPECT_EQ(TVeldanProbe::Caret(c).SelStart, 18);
    EXPECT_EQ(TVeldanProbe::Caret(c).SelEnd, 20);
    // The drag is on the screen: offset 20's cell is highlighted, 21's is not.
    TShot s = Capture(Hwnd());
    EXPECT_GT(Classify(s, Cell(5, 1, TVeldanProbe::Grid(c).HexCellWidth), Px(kHighText), Px(kHigh)).Background, 10);
    EXPECT_EQ(Classify(s, Cell(6, 1, TVeldanProbe::Grid(c).HexCellWidth), Px(kHighText), Px(kHigh)).Background, 0);

    // Coordinates outside the client area arrive signed while captured.
    PostMessageA(Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(3, 1));
    Pump(20);
    PostMessageA(Hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(WORD(-30), WORD(-30)));
    Pump(20);
    EXPECT_TRUE(TVeldanProbe::Caret(c).AutoScrollUp);
    PostMessageA(Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(WORD(-30), WORD(-30)));
    Pump(20);
}

TEST_F(ControlWindow, WheelAndScrollBarCodesMoveTheView) {
    TVeldan& c = MakeLetters(4096, 640, 300);
    Focus();
    const int B = c.BytesPerLine();
    SendMessageA(Hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
    EXPECT_EQ(c.GetTopOffset(), 3 * B);
    SendMessageA(Hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(c.GetTopOffset(), 0);
    SendMessageA(Hwnd(), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(c.GetTopOffset(), B);
    SendMessageA(Hwnd(), WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(c.GetTopOffset(), B + B * (TVeldanProbe::Grid(c).VisibleLines - 1));
    // The bar itself follows: its position is the top offset.
    SCROLLINFO si{sizeof si, SIF_ALL};
    GetScrollInfo(Hwnd(), SB_VERT, &si);
    EXPECT_EQ(si.nPos, c.GetTopOffset());
    EXPECT_EQ(si.nMax, 4096);


    // Horizontal: a narrow window scrolls in steps of 10 pixels.
    c.Window().Invalidate();
    Win().SetBounds(0, 0, 200, 300);
    Pump(30);
    SendMessageA(Hwnd(), WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(c.GetHorzScrollPos(), 10);
}

TEST_F(ControlWindow, ThumbTrackUsesTheThirtyTwoBitPosition) {
    TVeldan& c = MakeLetters(100000, 640, 300);
    // The message has room for 16 bits (70000 & 0xFFFF = 4464); the scroll state has them all.
    SetScrollPos(Hwnd(), SB_VERT, 70000, FALSE);
    SendMessageA(Hwnd(), WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, WORD(70000 & 0xFFFF)), 0);
    EXPECT_EQ(c.GetTopOffset(), 70000);
}

// A document beyond 32 bits on the system's bar: the bar holds a range the system accepts, and
// its thumb positions, read back by the control, reach the document's end and its middle.
TEST_F(ControlWindow, TheBarOfADocumentBeyondThirtyTwoBitsReachesItsEnds) {
    TVeldan& c = Make(0, 640, 300);
    c.SetLargeDocuments(true);
    const int64_t size = int64_t(5) << 30;
    ASSERT_TRUE(c.SetDataSize(size - 1));
    Pump(30);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(Hwnd(), SB_VERT, &si));
    EXPECT_EQ(si.nMin, 0);
    EXPECT_GT(si.nMax, 1 << 30);
    EXPECT_GE(si.nPage, 1u);
    const int last = si.nMax - int(si.nPage) + 1;
    c.GotoEnd();
    const int64_t lastTop = c.GetTopOffset();
    ASSERT_GT(lastTop, size - 4096);
    c.GotoBegin();

    const struct { int pos; int64_t low, high; } drags[] = {
        {last, lastTop, lastTop},
        {last / 2, size / 2 - (size >> 20), size / 2 + (size >> 20)},
        {0, 0, 0},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.pos);
        SetScrollPos(Hwnd(), SB_VERT, d.pos, FALSE);
        SendMessageA(Hwnd(), WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, WORD(d.pos & 0xFFFF)), 0);
        EXPECT_GE(c.GetTopOffset(), d.low);
        EXPECT_LE(c.GetTopOffset(), d.high);
        EXPECT_EQ(c.GetTopOffset() % c.BytesPerLine(), 0);
        ASSERT_TRUE(GetScrollInfo(Hwnd(), SB_VERT, &si));
        EXPECT_LE(si.nPos, d.pos);
        EXPECT_GE(si.nPos, d.pos - 16);
    }
    // A line step from the middle is one row exactly.
    SetScrollPos(Hwnd(), SB_VERT, last / 2, FALSE);
    SendMessageA(Hwnd(), WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);
    const int64_t mid = c.GetTopOffset();
    SendMessageA(Hwnd(), WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(c.GetTopOffset(), mid + c.BytesPerLine());
}

TEST_F(ControlWindow, DraggingTheThumbScrollsAtOnceWithTheFullPosition) {
    TVeldan& c = MakeLetters(1 << 22, 640, 300);  // 4 MiB: positions far past 16 bits
    SCROLLBARINFO sbi{sizeof sbi};
    ASSERT_TRUE(GetScrollBarInfo(Hwnd(), OBJID_VSCROLL, &sbi));
    int x = (sbi.rcScrollBar.left + sbi.rcScrollBar.right) / 2;
    int y0 = sbi.rcScrollBar.top + (sbi.xyThumbTop + sbi.xyThumbBottom) / 2;
    int y1 = (sbi.rcScrollBar.top + sbi.rcScrollBar.bottom) / 2;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    auto mouse = [&](int px, int py, DWORD flags) {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dx = LONG((px * 65535LL + sw / 2) / (sw - 1));
        in.mi.dy = LONG((py * 65535LL + sh / 2) / (sh - 1));
        in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
        SendInput(1, &in, sizeof in);
    };
    int tracks = 0;
    int32_t midTop = -1;
    c.OnMoveCaret = [&](int32_t) {
        if (GetCapture() != nullptr) {  // inside the system's thumb tracking
            ++tracks;
            midTop = c.GetTopOffset();
        }
    };
    mouse(x, y0, 0);
    mouse(x, y0, MOUSEEVENTF_LEFTDOWN);
    for (int i = 1; i <= 8; ++i) mouse(x, y0 + (y1 - y0) * i / 8, 0);
    mouse(x, y1, MOUSEEVENTF_LEFTUP);
    Pump(300);
    c.OnMoveCaret = nullptr;
    // The view followed the thumb while it moved, to a line start about halfway down.
    EXPECT_GT(tracks, 0);
    int32_t top = c.GetTopOffset();
    EXPECT_EQ(top % c.BytesPerLine(), 0);
    EXPECT_GT(top, 1 << 20);
    EXPECT_LT(top, 3 << 20);
    EXPECT_EQ(midTop, top);
}

TEST_F(ControlWindow, CaretStandsOnePixelLeftOfItsCell) {
    TVeldan& c = MakeLetters(64);
    Focus();
    c.GotoAdr(19);
    POINT p{};
    ASSERT_TRUE(GetCaretPos(&p));
    EXPECT_EQ(p.x, TVeldanProbe::Grid(c).ColumnX[size_t(TVeldanProbe::Caret(c).Col)] - c.GetHorzScrollPos() - 1);
    EXPECT_EQ(p.y, TVeldanProbe::Grid(c).TopMargin + TVeldanProbe::Caret(c).Row * TVeldanProbe::Grid(c).LineHeight);
    EXPECT_EQ(TVeldanProbe::Caret(c).Col, 4);
    EXPECT_EQ(TVeldanProbe::Caret(c).Row, 1);
    GUITHREADINFO gi{sizeof gi};
    ASSERT_TRUE(GetGUIThreadInfo(GetCurrentThreadId(), &gi));
    EXPECT_EQ(gi.hwndCaret, Hwnd());
    EXPECT_EQ(gi.rcCaret.right - gi.rcCaret.left, 2);
    EXPECT_EQ(gi.rcCaret.bottom - gi.rcCaret.top, TVeldanProbe::Grid(c).LineHeight);
    // Focus leaving takes the caret away.
    SetFocus(Host->Wnd);
    Pump(20);
    GetGUIThreadInfo(GetCurrentThreadId(), &gi);
    EXPECT_NE(gi.hwndCaret, Hwnd());
}

TEST_F(ControlWindow, ContextMenuFromMouseAndKeyboard) {
    TVeldan& c = MakeLetters(64);
    Focus();
    c.GotoAdr(19);
    // From the keyboard: opens at the caret. Escape closes it without a choice.
    RECT menuRect{};
    {
        TWindowAnswerer esc("#32768", "", [&](HWND m) {
            GetWindowRect(m, &menuRect);
            PostMessageA(m, WM_KEYDOWN, VK_ESCAPE, 0);
        });
        SendMessageA(Hwnd(), WM_CONTEXTMENU, WPARAM(Hwnd()), LPARAM(-1));
        EXPECT_TRUE(esc.Answered);
    }
    POINT caret{};
    GetCaretPos(&caret);
    ClientToScreen(Hwnd(), &caret);
    EXPECT_NEAR(menuRect.left, caret.x, 2);
    // At the caret's cell: its top, or just under it.
    EXPECT_GE(menuRect.top, caret.y - 2);
    EXPECT_LE(menuRect.top, caret.y + TVeldanProbe::Grid(c).LineHeight + 2);

    // A right click opens it at the pointer; "Bytes per Line" is the seventh selectable item.
    EXPECT_EQ(c.BytesPerLine(), 16);
    TWindowAnswerer pick("#32768", "", [](HWND m) {
        for (int i = 0; i < 7; ++i) {
            PostMessageA(m, WM_KEYDOWN, VK_DOWN, 0);
            Sleep(20);
        }
        PostMessageA(m, WM_KEYDOWN, VK_RETURN, 0);
    });
    PostMessageA(Hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, At(2, 0));
    PostMessageA(Hwnd(), WM_RBUTTONUP, 0, At(2, 0));
    PumpUntil([&] { return pick.Answered && c.BytesPerLine() != 16; }, 5000);
    EXPECT_EQ(c.BytesPerLine(), 2);
}

TEST_F(ControlWindow, CopyAndPasteWithAnotherProgram) {
    TVeldan& c = MakeLetters(64);
    // Bytes copied here reach the other program exactly, zero bytes included.
    c.SetByteData(11, 0x00);
    c.SetSelection(true, 10, 12);
    c.Copy();
    char tmp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, tmp);
    std::string out = std::string(tmp) + "veldan-copy-" + std::to_string(GetCurrentProcessId()) + ".bin";
    ASSERT_EQ(RunHelper("get CF_HexText \"" + out + "\""), 0);
    std::string got;
    if (std::FILE* f = std::fopen(out.c_str(), "rb")) {
        char buf[64];
        size_t n = std::fread(buf, 1, sizeof buf, f);
        got.assign(buf, n);
        std::fclose(f);
    }
    DeleteFileA(out.c_str());
    ASSERT_GE(got.size(), 7u);
    EXPECT_EQ(got.substr(0, 7), std::string("\x03\x00\x00\x00K\x00M", 7));

    // Text another program put on the clipboard is pasted as its bytes.
    ASSERT_EQ(RunHelper("put-text \"hi 41\""), 0);
    c.ClearSelection();
    c.GotoAdr(0);
    c.Paste();
    EXPECT_EQ(c.DataSize(), 64 + 5);
    std::string first;
    for (int i = 0; i < 5; ++i) first.push_back(char(c.GetByteData(i)));
    EXPECT_EQ(first, "hi 41");
}

TEST_F(ControlWindow, FrameStylesAndRecreation) {
    // Narrow and long: both bars are needed, so both keep their styles.
    TVeldan& c = MakeLetters(4096, 300, 300);
    HWND first = Hwnd();
    EXPECT_EQ(GetClassLongA(first, GCL_STYLE) & (CS_HREDRAW | CS_VREDRAW), 0u);
    LONG style = GetWindowLongA(first, GWL_STYLE);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_TRUE(style & WS_HSCROLL);
    EXPECT_FALSE(style & WS_BORDER);
    c.SetVertScrollBar(false);
    EXPECT_FALSE(GetWindowLongA(first, GWL_STYLE) & WS_VSCROLL);  // hidden at once
    c.SetVertScrollBar(true);
    c.SetBorder(true);
    c.SetClientEdge(true);
    Pump(20);
    HWND second = Hwnd();
    EXPECT_FALSE(IsWindow(first));
    ASSERT_TRUE(IsWindow(second));
    EXPECT_TRUE(GetWindowLongA(second, GWL_STYLE) & WS_BORDER);
    EXPECT_TRUE(GetWindowLongA(second, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(GetParent(second), Host->Wnd);
    RECT r{};
    GetWindowRect(second, &r);
    EXPECT_EQ(r.right - r.left, 300);  // the bounds survive re-creation
    // The new window works: it paints the document.
    c.DrawGrid();
    Pump(20);
    TShot s = Capture(second);
    EXPECT_GT(Classify(s, Cell(2, 0, TVeldanProbe::Grid(c).HexCellWidth), Px(kHex), Px(kBack)).Text, 3);
}

TEST_F(ControlWindow, NothingEscapesTheWindowProcedure) {
    TVeldan& c = MakeLetters(64);
    Focus();
    c.GotoAdr(3);
    int calls = 0;
    c.OnMoveCaret = [&](int32_t) {
        if (++calls == 1) throw std::bad_alloc();
    };
    SendMessageA(Hwnd(), WM_KEYDOWN, VK_RIGHT, 0);  // would unwind through the system
    EXPECT_GE(calls, 1);
    c.OnMoveCaret = nullptr;
    // The window and the control still work afterwards.
    SendMessageA(Hwnd(), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(c.GetCurrentAdr(), 5);
    EXPECT_EQ(c.DataSize(), 64);
}

TEST_F(ControlWindow, HandleCountsStayFlatOverRepaintsResizesAndFontChanges) {
    // A small window keeps the rounds quick; every kind of object is made all the same. A
    // resize costs the system milliseconds under Wine, so every fifth round resizes.
    TVeldan& c = MakeLetters(256, 200, 80);
    TFont f = c.HexFont();
    auto round = [&](int i) {
        c.DrawGrid();
        if (i % 5 == 0) Win().SetBounds(0, 0, 180 + (i % 7) * 10, 60 + (i % 3) * 10);
        TFont g = f;
        g.Size = 8 + i % 3;
        g.Style = uint8_t(i % 2 ? fsBold : 0);
        c.SetHexFont(g);
        InvalidateRect(Hwnd(), nullptr, FALSE);
        UpdateWindow(Hwnd());
    };
    for (int i = 0; i < 20; ++i) round(i);
    Pump(20);
    long live = win32::LiveGdiObjects();
    DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    for (int i = 0; i < 10000; ++i) round(i);  // 10,000 repaints and font changes, 2,000 resizes
    Pump(20);
    EXPECT_EQ(win32::LiveGdiObjects(), live);
    EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi + 2);
    EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), user + 2);
}

TEST_F(ControlWindow, PaintToDrawsIntoAForeignDeviceContextScaled) {
    TVeldan& c = MakeLetters(64, 320, 200);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 160, 100);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 160, 100};
    FillRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
    Win().PaintTo(dc, all);
    COLORREF corner = GetPixel(dc, 158, 98);
    EXPECT_EQ(corner & 0xFFFFFF, win32::ToColorRef(kBack));
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    (void)c;
}

}  // namespace
}  // namespace veldan::test
