// Test host for the Win32 platform: a top-level window, message pumping, screen read-back
// and a helper that finds a modal window and answers it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/Veldan.h"
#include "control/probe.h"
#include "platform/win32/Win32Platform.h"

namespace veldan::test {

// A scratch folder of this process under the system's temporary folder.
inline std::string TempDir() {
    char p[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, p);
    std::string d = std::string(p) + "veldan-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(d.c_str(), nullptr);
    return d;
}

// A UTF-8 name in the system's form; the test fails for one that does not convert.
inline std::wstring W(const std::string& utf8) {
    std::wstring w;
    EXPECT_TRUE(win32::Utf8ToWide(utf8, w));
    return w;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Runs the thread's messages for about ms milliseconds (at least one pass).
inline void Pump(int ms = 0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (ms > 0) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (std::chrono::steady_clock::now() < end);
}

// Pumps until cond holds or ms pass; returns cond().
inline bool PumpUntil(const std::function<bool()>& cond, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        Pump(10);
    }
    return true;
}

// A top-level window of the given client size at the screen's top-left corner.
class THostWindow {
public:
    explicit THostWindow(int clientW = 800, int clientH = 600) {
        static ATOM atom = [] {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = DefWindowProcA;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
            wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
            wc.lpszClassName = "VeldanTestHost";
            return RegisterClassExA(&wc);
        }();
        RECT r{0, 0, clientW, clientH};
        AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
        Wnd = CreateWindowExA(0, MAKEINTATOM(atom), "VeldanX test host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              0, 0, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
        ShowWindow(Wnd, SW_SHOW);
        SetForegroundWindow(Wnd);
        UpdateWindow(Wnd);
        Pump(20);
    }
    ~THostWindow() {
        if (Wnd) DestroyWindow(Wnd);
        Pump();
    }
    THostWindow(const THostWindow&) = delete;
    THostWindow& operator=(const THostWindow&) = delete;
    HWND Wnd = nullptr;
};

// The pixels of a window's client area as the screen shows them (0x00RRGGBB per pixel).
struct TShot {
    int W = 0, H = 0;
    std::vector<uint32_t> Px;
    uint32_t At(int x, int y) const { return (x < 0 || y < 0 || x >= W || y >= H) ? 0xFFFFFFFFu : Px[size_t(y) * W + x]; }
};

inline TShot Capture(HWND wnd) {
    TShot s;
    RECT r{};
    GetClientRect(wnd, &r);
    s.W = r.right;
    s.H = r.bottom;
    if (s.W <= 0 || s.H <= 0) return s;
    HDC wdc = GetDC(wnd);
    HDC mdc = CreateCompatibleDC(wdc);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = s.W;
    bi.bmiHeader.biHeight = -s.H;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(wdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mdc, bmp);
    BitBlt(mdc, 0, 0, s.W, s.H, wdc, 0, 0, SRCCOPY);
    GdiFlush();
    s.Px.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size_t(s.W) * s.H);
    for (auto& p : s.Px) p &= 0x00FFFFFFu;
    SelectObject(mdc, old);
    DeleteObject(bmp);
    DeleteDC(mdc);
    ReleaseDC(wnd, wdc);
    return s;
}

// TColor (0x00BBGGRR) as a captured pixel (0x00RRGGBB).
constexpr uint32_t Px(TColor c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

inline int ColorDistance(uint32_t a, uint32_t b) {
    int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
    int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    int db = int(a & 0xFF) - int(b & 0xFF);
    return std::abs(dr) + std::abs(dg) + std::abs(db);
}

// What a rectangle of a shot holds: pixels exactly of the background, and pixels near the
// text colour (anti-aliasing blends the edges of the glyphs, not their strokes).
struct TCellPixels {
    int Total = 0, Background = 0, Text = 0, Other = 0;
};

inline TCellPixels Classify(const TShot& s, RECT r, uint32_t text, uint32_t back) {
    TCellPixels c;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            uint32_t p = s.At(x, y);
            ++c.Total;
            if (p == back) ++c.Background;
            else if (ColorDistance(p, text) < 120) ++c.Text;
            else ++c.Other;
        }
    return c;
}

struct TWindowQuery {
    std::string Class, Title;
    HWND Found = nullptr;
};

inline BOOL CALLBACK MatchOwnWindow(HWND w, LPARAM lp) {
    auto* q = reinterpret_cast<TWindowQuery*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(w)) return TRUE;
    char cls[64] = {}, title[256] = {};
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, title, sizeof title);
    if (!q->Class.empty() && q->Class != cls) return TRUE;
    if (!q->Title.empty() && q->Title != title) return TRUE;
    q->Found = w;
    return FALSE;
}

// A visible top-level window of this process (never another program's) by class and title;
// an empty class or title matches any.
inline HWND FindOwnWindow(const std::string& cls, const std::string& title) {
    TWindowQuery q{cls, title};
    EnumWindows(&MatchOwnWindow, LPARAM(&q));
    return q.Found;
}

// Waits (on its own thread) for a top-level window of this process with the class and
// title, then runs the action on it. The action runs at most once.
class TWindowAnswerer {
public:
    TWindowAnswerer(std::string cls, std::string title, std::function<void(HWND)> action, int timeoutMs = 10000)
        : FThread([this, cls = std::move(cls), title = std::move(title), action = std::move(action), timeoutMs] {
              auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
              while (!FStop && std::chrono::steady_clock::now() < end) {
                  HWND w = FindOwnWindow(cls, title);
                  if (w) {
                      Sleep(100);  // let it finish setting up
                      Found = w;
                      action(w);
                      Answered = true;
                      return;
                  }
                  Sleep(20);
              }
          }) {}
    ~TWindowAnswerer() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
    }
    TWindowAnswerer(const TWindowAnswerer&) = delete;
    TWindowAnswerer& operator=(const TWindowAnswerer&) = delete;
    std::atomic<bool> Answered{false};
    std::atomic<HWND> Found{nullptr};

private:
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// Presses a dialog's button by its id, as a click would.
inline void PressButton(HWND dlg, int id) {
    HWND b = GetDlgItem(dlg, id);
    PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(b));
}

// The texts of a window's children (to check what a message box says).
inline BOOL CALLBACK AddChildText(HWND c, LPARAM lp) {
    char buf[512] = {};
    GetWindowTextA(c, buf, sizeof buf);
    *reinterpret_cast<std::string*>(lp) += std::string(buf) + "|";
    return TRUE;
}

inline std::string ChildTexts(HWND w) {
    std::string all;
    EnumChildWindows(w, &AddChildText, LPARAM(&all));
    return all;
}

inline std::string ExeDir() {
    char p[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, p, MAX_PATH);
    std::string s(p);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

// Runs the clipboard helper (another program) and returns its exit code.
inline int RunHelper(const std::string& args) {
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

// A control hosted in a real window, with a document of `size` bytes holding i & 0xFF.
class HostedControl : public ::testing::Test {
protected:
    void SetUp() override {
        TVeldan::InsertMode = false;
        TVeldan::UndoLimit = 25;
    }
    void TearDown() override {
        Ctl.reset();
        Plat.reset();
        Host.reset();
        Pump();
    }

    TVeldan& Make(int32_t size, int w = 640, int h = 400) {
        Host = std::make_unique<THostWindow>(w, h);
        Plat = std::make_unique<win32::TWin32Platform>(Host->Wnd);
        Ctl = std::make_unique<TVeldan>(*Plat);
        Win().SetBounds(0, 0, w, h);
        Ctl->CreateHandle();
        if (size > 0) {
            Ctl->SetDataSize(size - 1);
            for (int32_t i = 0; i < size; ++i) Ctl->SetByteData(i, uint8_t(i & 0xFF));
        }
        Ctl->DrawGrid();
        Pump(30);
        return *Ctl;
    }

    win32::TWin32Window& Win() { return static_cast<win32::TWin32Window&>(Ctl->Window()); }
    HWND Hwnd() { return Win().Handle(); }

    // The client rectangle of a cell's own area (without the gap it paints after itself).
    RECT Cell(int slot, int row, int width) {
        int x = TVeldanProbe::Grid(*Ctl).ColumnX[size_t(slot)] - Ctl->GetHorzScrollPos();
        int y = TVeldanProbe::Grid(*Ctl).TopMargin + row * TVeldanProbe::Grid(*Ctl).LineHeight;
        return RECT{x, y, x + width, y + TVeldanProbe::Grid(*Ctl).LineHeight};
    }

    std::unique_ptr<THostWindow> Host;
    std::unique_ptr<win32::TWin32Platform> Plat;
    std::unique_ptr<TVeldan> Ctl;
};

}  // namespace veldan::test
