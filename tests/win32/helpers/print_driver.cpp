// Prints a document through the control on the real printer, answering the print dialog as
// a user would: print_driver FILE all | print_driver FILE selection FIRST LAST
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "control/Veldan.h"
#include "platform/win32/Win32Platform.h"

using namespace veldan;

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string file = argv[1], range = argv[2];
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VeldanPrintHost";
    RegisterClassExA(&wc);
    HWND host = CreateWindowExA(0, wc.lpszClassName, "print", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                                nullptr, nullptr, wc.hInstance, nullptr);
    // The control is built on a reference to the platform, so the platform is created first and
    // destroyed after it.
    auto plat = std::make_unique<win32::TWin32Platform>(host);
    auto ctl = std::make_unique<TVeldan>(*plat);
    static_cast<win32::TWin32Window&>(ctl->Window()).SetBounds(0, 0, 600, 400);
    ctl->CreateHandle();
    if (!ctl->OpenFile(file)) {
        std::fprintf(stderr, "print_driver: cannot open %s\n", file.c_str());
        return 1;
    }
    // Without both offsets, "selection" falls back to printing everything.
    bool selection = range == "selection" && argc >= 5;
    if (selection) ctl->SetSelection(true, std::atoi(argv[3]), std::atoi(argv[4]));

    // The user: waits for the print dialog, picks the range and presses OK.
    std::atomic<bool> answered{false};
    // PrintFile keeps the main thread busy while the dialog is open, so the answer has to come
    // from a second thread.
    std::thread user([&] {
        // 1000 tries 20 ms apart, about 20 seconds in all.
        for (int i = 0; i < 1000 && !answered; ++i) {
            HWND dlg = FindWindowA("#32770", "Print");
            DWORD pid = 0;
            if (dlg) GetWindowThreadProcessId(dlg, &pid);
            // Another program's dialog may have the same class and title, so the owning process is
            // checked too.
            if (dlg && IsWindowVisible(dlg) && pid == GetCurrentProcessId()) {
                Sleep(200);
                int radio = selection ? 0x421 : 0x420;  // "Selection" / "All"
                // Sent, not posted, so the range is chosen before OK is pressed.
                SendMessageA(GetDlgItem(dlg, radio), BM_CLICK, 0, 0);
                PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dlg, IDOK)));
                answered = true;
                return;
            }
            Sleep(20);
        }
    });
    int rc = 0;
    try {
        ctl->PrintFile();
    } catch (const EPrintError& e) {
        std::fprintf(stderr, "print_driver: %s\n", e.what());
        rc = 1;
    }
    // Ends the search when PrintFile returned or threw without showing a dialog. The thread uses
    // this function's locals, so it must be joined before they go.
    answered = true;
    user.join();
    ctl.reset();
    plat.reset();
    DestroyWindow(host);
    return rc;
}
