// The other program of the clipboard tests: puts plain text, or reads the private format.
//   clip_helper put-text TEXT        CF_TEXT holding TEXT
//   clip_helper get FORMAT OUTFILE   the bytes of the named format (or CF_TEXT) into OUTFILE
// Exit code 0 on success, 1 when the clipboard or the format was not there.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

static HWND Owner() {
    return CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
}

static bool OpenClip(HWND w) {
    for (int i = 0; i < 50; ++i) {
        if (OpenClipboard(w)) return true;
        Sleep(20);
    }
    return false;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string cmd = argv[1];
    HWND w = Owner();
    if (cmd == "put-text") {
        size_t n = std::strlen(argv[2]);
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, n + 1);
        if (!g) return 1;
        std::memcpy(GlobalLock(g), argv[2], n + 1);
        GlobalUnlock(g);
        if (!OpenClip(w)) return 1;
        EmptyClipboard();
        bool ok = SetClipboardData(CF_TEXT, g) != nullptr;
        CloseClipboard();
        return ok ? 0 : 1;
    }
    if (cmd == "get" && argc >= 4) {
        UINT fmt = std::strcmp(argv[2], "CF_TEXT") == 0 ? CF_TEXT : RegisterClipboardFormatA(argv[2]);
        if (!OpenClip(w)) return 1;
        HANDLE h = GetClipboardData(fmt);
        int rc = 1;
        if (h) {
            SIZE_T size = GlobalSize(h);
            const void* p = GlobalLock(h);
            if (std::FILE* f = std::fopen(argv[3], "wb")) {
                if (p && size) std::fwrite(p, 1, size, f);
                std::fclose(f);
                rc = 0;
            }
            GlobalUnlock(h);
        }
        CloseClipboard();
        return rc;
    }
    return 2;
}
