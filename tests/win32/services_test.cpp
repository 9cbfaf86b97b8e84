// The Win32 services used straight through the seam: canvas, files, clipboard, timer,
// message box, dialogs, popup menu, information window, colours and fonts.
#include "Host.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include "platform/win32/Gdi.h"

namespace veldan::test {
namespace {

std::string ExeDir() {
    char p[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, p, MAX_PATH);
    std::string s(p);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

std::string TempDir() {
    char p[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, p);
    std::string d = std::string(p) + "veldan-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(d.c_str(), nullptr);
    return d;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Runs the clipboard helper (another process) and returns its exit code.
int RunHelper(const std::string& args) {
    std::string cmd = "\"" + ExeDir() + "clip_helper.exe\" " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return int(code);
}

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
    c.Attach(dc, 300);
    c.SelectFont(f);
    TSize at300 = c.TextExtent("AAAA");
    // A fixed-pitch face: four characters are four times one.
    EXPECT_EQ(c.TextExtent("A").cx * 4, at300.cx);
    EXPECT_NEAR(double(at300.cy) / at96.cy, 300.0 / 96.0, 0.35);
    EXPECT_GT(at96.cx, 0);

    // Switching back and forth between a few fonts creates each GDI font once.
    long before = win32::LiveGdiObjects();
    TFont g = f;
    g.Style = fsBold;
    for (int i = 0; i < 1000; ++i) {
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
    c.ClearFontCache();
    DeleteDC(dc);
}

TEST(Win32Canvas, OpaqueTextIsClippedToItsRectangleAndShiftedByTheOrigin) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 100;
    bi.bmiHeader.biHeight = -40;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    auto px = [&](int x, int y) { return static_cast<uint32_t*>(bits)[y * 100 + x] & 0xFFFFFF; };
    {
        win32::TGdiCanvas c;
        c.Attach(dc, 96);
        RECT all{0, 0, 100, 40};
        c.FillDevice(all, RGBColor(255, 255, 255));
        c.SelectFont(TFont{"Courier New", 20, 0, 1, RGBColor(255, 0, 0)});
        EXPECT_EQ(c.TextColor(), RGBColor(255, 0, 0));  // the font brings its colour
        c.SetBackColor(RGBColor(0, 0, 255));
        c.SetOrigin(-10, 5);
        // Device rectangle 0..20 x 5..25: text beyond it is clipped away.
        c.TextRectOpaque(TRect{10, 0, 30, 20}, 10, 0, "WWWWWW");
        GdiFlush();
        c.Detach();
    }
    int text = 0, blue = 0;
    for (int y = 5; y < 25; ++y)
        for (int x = 0; x < 20; ++x) {
            uint32_t p = px(x, y);
            if (p == 0x0000FF) ++blue;
            if (ColorDistance(p, 0xFF0000) < 120) ++text;
        }
    EXPECT_GT(text, 5);
    EXPECT_GT(blue, 50);
    // Outside the rectangle nothing was drawn.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            if (x >= 20 || y < 5 || y >= 25) {
                ASSERT_EQ(px(x, y), 0xFFFFFFu) << x << "," << y;
            }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

// A grid drawn the way the control draws it: per row an offset label, value cells whose
// rectangles reach the gap after them, character cells whose rectangles overlap the next
// cell, a selected band in the middle, blank cells past the end, a horizontal shift.
void DrawTestGrid(win32::TGdiCanvas& c, const TFont& font, int shift) {
    const int B = 16, gap = 4;
    c.SelectFont(font);
    TSize hex = c.TextExtent("AA"), ch = c.TextExtent("M"), label = c.TextExtent("AAAAAA:");
    int h = std::max({hex.cy, ch.cy, label.cy});
    int x1 = 3 + label.cx + gap;
    c.SetOrigin(-shift, 0);
    for (int row = 0; row < 12; ++row) {
        int y = 2 + row * h;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%6.6X:", row * B);
        c.SetBackColor(RGBColor(255, 255, 255));
        c.SelectFont(font);
        c.TextRectOpaque(TRect{3, y, 3 + label.cx + gap, y + h}, 3, y, buf);
        int textX = x1 + B * (hex.cx + gap) + gap;
        for (int j = 0; j < B; ++j) {
            int off = row * B + j;
            uint8_t b = uint8_t(off * 29 + 7);  // every kind of byte, wide glyphs included
            bool past = off >= 170;
            bool sel = off >= 37 && off <= 60;
            c.SelectFont(font);
            if (sel) c.SetTextColor(RGBColor(255, 255, 0)), c.SetBackColor(RGBColor(0, 0, 128));
            else c.SetBackColor(RGBColor(255, 255, 255));
            std::snprintf(buf, sizeof buf, "%2.2X", b);
            int hx = x1 + j * (hex.cx + gap);
            c.TextRectOpaque(TRect{hx, y, hx + hex.cx + gap, y + h}, hx, y, past ? "         " : buf);
            char one[2] = {char(b < 32 ? '.' : b), 0};
            int cx = textX + j * ch.cx;
            c.TextRectOpaque(TRect{cx, y, cx + ch.cx + gap, y + h}, cx, y, past ? "         " : one);
        }
    }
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
    auto render = [&](const TFont& f, bool batching, size_t& outputs) {
        win32::TGdiCanvas c;
        c.Attach(dc, 96);
        c.SetBatching(batching);
        RECT all{0, 0, W, H};
        c.FillDevice(all, RGBColor(255, 255, 255));
        DrawTestGrid(c, f, 7);
        GdiFlush();
        outputs = c.Outputs();
        c.Detach();
        return std::vector<uint32_t>(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + W * H);
    };
    for (const TFont& f : fonts) {
        size_t perCell = 0, gathered = 0;
        auto one = render(f, false, perCell);
        auto many = render(f, true, gathered);
        size_t diff = 0;
        int minX = W, minY = H, maxX = -1, maxY = -1;
        for (size_t i = 0; i < one.size(); ++i)
            if (one[i] != many[i]) {
                ++diff;
                int x = int(i % W), y = int(i / W);
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        if (diff) std::printf("differences within %d,%d .. %d,%d\n", minX, minY, maxX, maxY);
        EXPECT_EQ(diff, 0u) << f.Name << " " << f.Size << " style " << int(f.Style);
        EXPECT_LE(gathered, perCell) << f.Name;
        if (f.Name == "Courier New" && !(f.Style & fsItalic)) EXPECT_LT(gathered * 4, perCell) << f.Name;
    }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

TEST(Win32Canvas, SystemColourReferencesAreResolved) {
    EXPECT_EQ(win32::ToColorRef(0x80000000u | COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(win32::ToColorRef(RGBColor(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(win32::ToColorRef(0x02123456u), 0x123456u);
}

// ---------------------------------------------------------------------------------------
TEST(Win32Files, ReadsWholeFilesAndReplacesTargetsInOneStep) {
    win32::TWin32Platform plat;
    IFileSystem& fs = plat.Files();
    std::string dir = TempDir();
    std::string path = dir + "\\doc.bin";
    std::string bytes("\x00\x01\xFFtail\x00", 8);
    WriteFileBytes(path, "old content");

    ASSERT_TRUE(fs.WriteReplace(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(ReadAll(path), bytes);
    auto r = fs.OpenRead(path);
    ASSERT_TRUE(r);
    int64_t size = -1;
    ASSERT_TRUE(r->Size(size));
    EXPECT_EQ(size, 8);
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
    for (const auto& c : cases) EXPECT_FALSE(fs.WriteReplace(c.Path, data, 3)) << c.What;

    // A read-only target is not replaced.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(fs.WriteReplace(path, data, 3));
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadAll(path), "precious");

    EXPECT_EQ(fs.OpenRead(dir + "\\nothing-here.bin"), nullptr);
    EXPECT_EQ(fs.OpenRead(dir), nullptr);
    EXPECT_EQ(fs.OpenRead(""), nullptr);
}

// ---------------------------------------------------------------------------------------
TEST(Win32Clipboard, PrivateFormatAndTextRoundTripWithNestedOpens) {
    win32::TWin32Platform plat;
    IClipboard& clip = plat.Clipboard();
    uint32_t fmt = clip.RegisterFormat("CF_HexText");
    EXPECT_EQ(fmt, clip.RegisterFormat("CF_HexText"));
    EXPECT_GE(fmt, 0xC000u);

    const uint8_t payload[] = {2, 0, 0, 0, 0x00, 0x41};
    clip.Clear();
    ASSERT_TRUE(clip.Open());
    ASSERT_TRUE(clip.Open());  // nested
    auto text = clip.AllocBlock(6);
    std::memcpy(text->Data(), "00 41", 6);
    EXPECT_TRUE(clip.SetBlock(cfText, std::move(text)));
    auto block = clip.AllocBlock(sizeof payload);
    ASSERT_EQ(block->Size(), sizeof payload);
    std::memcpy(block->Data(), payload, sizeof payload);
    EXPECT_TRUE(clip.SetBlock(fmt, std::move(block)));
    clip.Close();
    clip.Close();
    clip.Close();  // one too many does no harm

    EXPECT_TRUE(clip.HasFormat(fmt));
    EXPECT_TRUE(clip.HasFormat(cfText));
    auto got = clip.GetBlock(fmt);
    ASSERT_TRUE(got);
    ASSERT_GE(got->size(), sizeof payload);
    EXPECT_TRUE(std::equal(payload, payload + sizeof payload, got->begin()));
    auto t = clip.GetBlock(cfText);
    ASSERT_TRUE(t);
    EXPECT_STREQ(reinterpret_cast<const char*>(t->data()), "00 41");

    clip.Clear();
    EXPECT_FALSE(clip.HasFormat(fmt));
    EXPECT_FALSE(clip.GetBlock(fmt));
}

TEST(Win32Clipboard, AClipboardHeldByAnotherThreadReadsAsEmpty) {
    win32::TWin32Platform plat;
    IClipboard& clip = plat.Clipboard();
    std::atomic<bool> held{false}, release{false};
    std::thread other([&] {
        HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        if (OpenClipboard(w)) {
            EmptyClipboard();
            HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 3);
            std::memcpy(GlobalLock(g), "hi", 3);
            GlobalUnlock(g);
            SetClipboardData(CF_TEXT, g);
            held = true;
            while (!release) Sleep(5);
            CloseClipboard();
        }
        DestroyWindow(w);
    });
    while (!held) Sleep(5);
    EXPECT_FALSE(clip.Open());
    EXPECT_FALSE(clip.GetBlock(cfText));
    auto b = clip.AllocBlock(2);
    EXPECT_FALSE(clip.SetBlock(cfText, std::move(b)));  // the block is freed, not leaked
    release = true;
    other.join();
    auto t = clip.GetBlock(cfText);
    ASSERT_TRUE(t);
    EXPECT_STREQ(reinterpret_cast<const char*>(t->data()), "hi");
}

TEST(Win32Clipboard, RoundTripWithAnotherProgram) {
    win32::TWin32Platform plat;
    IClipboard& clip = plat.Clipboard();
    uint32_t fmt = clip.RegisterFormat("CF_HexText");

    // Text put by another program reads back here as its bytes.
    ASSERT_EQ(RunHelper("put-text \"Hello 00 zz\""), 0);
    ASSERT_TRUE(clip.HasFormat(cfText));
    auto t = clip.GetBlock(cfText);
    ASSERT_TRUE(t);
    EXPECT_STREQ(reinterpret_cast<const char*>(t->data()), "Hello 00 zz");

    // The private format put here is read by the other program.
    const uint8_t payload[] = {3, 0, 0, 0, 0x00, 0xFF, 0x41};
    ASSERT_TRUE(clip.Open());
    EmptyClipboard();
    auto b = clip.AllocBlock(sizeof payload);
    std::memcpy(b->Data(), payload, sizeof payload);
    ASSERT_TRUE(clip.SetBlock(fmt, std::move(b)));
    clip.Close();
    std::string out = TempDir() + "\\clip.out";
    ASSERT_EQ(RunHelper("get CF_HexText \"" + out + "\""), 0);
    std::string got = ReadAll(out);
    ASSERT_GE(got.size(), sizeof payload);
    EXPECT_EQ(got.substr(0, sizeof payload), std::string(reinterpret_cast<const char*>(payload), sizeof payload));
}

// ---------------------------------------------------------------------------------------
TEST(Win32Timer, TicksOnTheThreadThatMadeItUntilDisabled) {
    win32::TWin32Platform plat;
    DWORD thread = GetCurrentThreadId();
    int ticks = 0;
    bool otherThread = false;
    auto t = plat.NewTimer(50, [&] {
        ++ticks;
        if (GetCurrentThreadId() != thread) otherThread = true;
    });
    EXPECT_TRUE(t->Enabled());
    EXPECT_EQ(t->Interval(), 50u);
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }, 5000));
    EXPECT_FALSE(otherThread);
    t->SetEnabled(false);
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
    EXPECT_GE(f.Size, 6);
    EXPECT_LE(f.Size, 12);
}

TEST(Win32System, BusyCursorIsSetAndRestored) {
    THostWindow host;
    win32::TWin32Platform plat(host.Wnd);
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    ::SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    plat.SetBusyCursor(true);
    EXPECT_EQ(GetCursor(), wait);
    plat.SetBusyCursor(false);
    EXPECT_NE(GetCursor(), wait);
}

// ---------------------------------------------------------------------------------------
TEST(Win32Dialogs, MessageBoxShowsTheWarningAndReturnsTheButton) {
    THostWindow host;
    win32::TWin32Platform plat(host.Wnd);
    struct TCase {
        int Button;
        int Expected;
    } cases[] = {{IDYES, mrYes}, {IDNO, mrNo}, {IDCANCEL, mrCancel}};
    for (const auto& c : cases) {
        std::string texts;
        TWindowAnswerer answer("#32770", "Warning", [&](HWND w) {
            texts = ChildTexts(w);
            PressButton(w, c.Button);
        });
        int r = plat.MessageDlg("Save changes to Untitled?", "Warning", TMsgButtons::YesNoCancel, TMsgIcon::Warning);
        EXPECT_EQ(r, c.Expected);
        EXPECT_TRUE(answer.Answered);
        EXPECT_NE(texts.find("Save changes to Untitled?"), std::string::npos) << texts;
        EXPECT_NE(texts.find("&Yes"), std::string::npos) << texts;
    }
    TWindowAnswerer answer("#32770", "Warning", [](HWND w) { PressButton(w, IDOK); });
    EXPECT_EQ(plat.MessageDlg("String or Hex Data not Found", "Warning", TMsgButtons::OK, TMsgIcon::Warning), mrOk);
}

// Types a name into a file dialog and confirms it.
BOOL CALLBACK FindVisibleEdit(HWND c, LPARAM lp) {
    char cls[32] = {};
    GetClassNameA(c, cls, sizeof cls);
    if (_stricmp(cls, "Edit") == 0 && IsWindowVisible(c)) {
        *reinterpret_cast<HWND*>(lp) = c;
        return FALSE;
    }
    return TRUE;
}

void AnswerFileDialog(HWND dlg, const std::string& name) {
    HWND edit = nullptr;
    EnumChildWindows(dlg, &FindVisibleEdit, LPARAM(&edit));
    if (edit) SendMessageA(edit, WM_SETTEXT, 0, LPARAM(name.c_str()));
    PressButton(dlg, IDOK);
}

TEST(Win32Dialogs, FileDialogsReturnTheChosenNameOrCancel) {
    THostWindow host;
    win32::TWin32Platform plat(host.Wnd);
    std::string dir = TempDir();
    // The open dialog does not insist that the file exist; the save dialog does not ask
    // before replacing one (a question box would keep the dialog open and fail the wait).
    std::string existing = dir + "\\exists.bin";
    WriteFileBytes(existing, "x");
    struct TCase {
        bool Save;
        std::string Typed;
    } cases[] = {{false, dir + "\\not-there.bin"}, {true, existing}};
    for (const auto& c : cases) {
        TWindowAnswerer answer("#32770", "", [&](HWND w) { AnswerFileDialog(w, c.Typed); });
        std::string name;
        bool ok = c.Save ? plat.SaveFileDialog(name) : plat.OpenFileDialog(name);
        EXPECT_TRUE(answer.Answered);
        ASSERT_TRUE(ok) << c.Typed;
        EXPECT_EQ(_stricmp(name.c_str(), c.Typed.c_str()), 0) << name;
    }
    TWindowAnswerer cancel("#32770", "", [](HWND w) { PressButton(w, IDCANCEL); });
    std::string name = "kept";
    EXPECT_FALSE(plat.OpenFileDialog(name));
    EXPECT_EQ(name, "kept");
}

// ---------------------------------------------------------------------------------------
TEST(Win32Menu, ShowsVisibleItemsAndReturnsTheModelIndex) {
    THostWindow host;
    win32::TWin32Platform plat(host.Wnd);
    std::vector<TMenuItemView> items = {
        {"Undo", false, true}, {"Redo", false, true}, {"-", true, true},
        {"Cut", true, false},  {"Copy", true, true},  {"Paste", true, true},
    };
    // Visible: separator, Cut (disabled), Copy, Paste. Down from nothing: Cut, then Copy,
    // then Paste; Enter picks Paste, which is item 5 of the model.
    int menuItems = -1;
    TWindowAnswerer answer("#32768", "", [&](HWND m) {
        HMENU h = HMENU(SendMessageA(m, MN_GETHMENU, 0, 0));
        menuItems = h ? GetMenuItemCount(h) : -1;
        for (int i = 0; i < 3; ++i) {
            PostMessageA(m, WM_KEYDOWN, VK_DOWN, 0);
            Sleep(30);
        }
        PostMessageA(m, WM_KEYDOWN, VK_RETURN, 0);
    });
    int chosen = plat.TrackPopupMenu(items, 50, 50);
    EXPECT_TRUE(answer.Answered);
    EXPECT_EQ(menuItems, 4);
    EXPECT_EQ(chosen, 5);

    TWindowAnswerer dismiss("#32768", "", [](HWND m) { PostMessageA(m, WM_KEYDOWN, VK_ESCAPE, 0); });
    EXPECT_EQ(plat.TrackPopupMenu(items, 50, 50), -1);

    std::vector<TMenuItemView> hidden = {{"Undo", false, true}};
    EXPECT_EQ(plat.TrackPopupMenu(hidden, 50, 50), -1);  // nothing to show, nothing shown
}

TEST(Win32InfoWindow, ShownTopMostCentredAndRaisedAgain) {
    THostWindow host(600, 400);
    win32::TWin32Platform plat(host.Wnd);
    plat.ShowInfoWindow("About", "VeldanX hex editor", 247, 150);
    Pump(50);
    HWND info = FindWindowA("VeldanX.Info", "About");
    ASSERT_TRUE(info);
    EXPECT_TRUE(IsWindowVisible(info));
    EXPECT_TRUE(GetWindowLongA(info, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT r{}, m{};
    GetWindowRect(info, &r);
    GetWindowRect(host.Wnd, &m);
    EXPECT_EQ(r.right - r.left, 247);
    EXPECT_EQ(r.bottom - r.top, 150);
    EXPECT_NEAR((r.left + r.right) / 2, (m.left + m.right) / 2, 2);
    EXPECT_NEAR((r.top + r.bottom) / 2, (m.top + m.bottom) / 2, 2);

    // Closing hides it; showing again brings back the same window.
    SendMessageA(info, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(info));
    plat.ShowInfoWindow("About", "VeldanX hex editor", 247, 150);
    Pump(20);
    EXPECT_EQ(FindWindowA("VeldanX.Info", "About"), info);
    EXPECT_TRUE(IsWindowVisible(info));
    plat.ShowInfoWindow("About", "VeldanX hex editor", 247, 150);  // already shown: raised
    EXPECT_TRUE(IsWindowVisible(info));
}

}  // namespace
}  // namespace veldan::test
