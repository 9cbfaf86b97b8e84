// Shows the control in a small host window with a document and a selection, and writes the
// window as the screen shows it to a BMP file: screenshot_host OUT.bmp
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "control/Veldan.h"
#include "platform/win32/Win32Platform.h"

using namespace veldan;

namespace {

void Pump(int ms) {
    DWORD end = GetTickCount() + DWORD(ms);
    do {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(5);
    } while (GetTickCount() < end);
}

bool WriteBmp(const char* path, HWND wnd) {
    RECT r{};
    GetWindowRect(wnd, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;  // bottom-up, as BMP files store it
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    int stride = (w * 3 + 3) & ~3;
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + DWORD(stride) * h;
    bool ok = false;
    if (std::FILE* f = std::fopen(path, "wb")) {
        ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
             std::fwrite(bits, size_t(stride) * h, 1, f) == 1;
        ok = std::fclose(f) == 0 && ok;
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    wc.lpszClassName = "VeldanScreenshotHost";
    RegisterClassExA(&wc);
    // The host's own pixel sizes follow the display's resolution, as a form's do.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    auto px = [dpi](int p) { return MulDiv(p, dpi > 0 ? dpi : 96, 96); };
    // No system menu: without a theme font its caption buttons would show as letters.
    const DWORD style = WS_CAPTION | WS_THICKFRAME | WS_VISIBLE | WS_CLIPCHILDREN;
    RECT want{0, 0, px(660), px(330)};
    AdjustWindowRectEx(&want, style, FALSE, 0);
    HWND host = CreateWindowExA(0, wc.lpszClassName, "VeldanX", style,
                                40, 40, want.right - want.left, want.bottom - want.top, nullptr, nullptr,
                                wc.hInstance, nullptr);
    auto plat = std::make_unique<win32::TWin32Platform>(host);
    auto ctl = std::make_unique<TVeldan>(*plat);
    static_cast<win32::TWin32Window&>(ctl->Window()).SetBounds(px(8), px(8), px(644), px(314));
    ctl->SetClientEdge(true);
    ctl->CreateHandle();

    // A document that looks like one: a small header, some text, a table of values.
    std::string doc = "VXDOC\x01\x00\x02" "VeldanX is a hex editor control for Windows hosts. ";
    doc += "It shows offsets, values and characters side by side.";
    for (int i = 0; i < 160; ++i) doc.push_back(char((i * 37 + 11) & 0xFF));
    ctl->SetDataSize(int32_t(doc.size()) - 1);
    for (size_t i = 0; i < doc.size(); ++i) ctl->SetByteData(int32_t(i), uint8_t(doc[i]));
    TFont mono{"Courier New", 10, 0, 1, 0};
    ctl->SetOffsetFont(mono);
    ctl->SetHexFont(mono);
    ctl->SetTextFont(mono);
    ctl->SetOffsetColor(RGB(0, 0, 160));
    ctl->SetHexColor(RGB(0, 0, 0));
    ctl->SetTextColor(RGB(0, 110, 0));
    ctl->SetHexGroup(4);
    ctl->SetHexGap(int8_t(px(4)));
    SetFocus(static_cast<win32::TWin32Window&>(ctl->Window()).Handle());
    ctl->GotoAdr(8);
    ctl->SetSelection(true, 8, 26);
    ctl->GotoAdr(27);
    ctl->DrawGrid();
    Pump(500);
    bool ok = WriteBmp(argv[1], host);
    ctl.reset();
    plat.reset();
    DestroyWindow(host);
    return ok ? 0 : 1;
}
