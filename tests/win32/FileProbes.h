// What this system does with a file that another handle holds open, asked of the system itself
// on a scratch file: whether a delete removes the name at once, and whether a delete is told.
#pragma once

#include <windows.h>

#include <string>

namespace veldan::test {

namespace probes {

// A one-byte scratch file in folder and a handle holding it open as a document's source does.
struct THeldScratch {
    std::wstring Path;
    HANDLE Held = INVALID_HANDLE_VALUE;
    explicit THeldScratch(const std::wstring& folder) : Path(folder + L"\\vx-probe.bin") {
        HANDLE h = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD put = 0;
        WriteFile(h, "p", 1, &put, nullptr);
        CloseHandle(h);
        Held = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    }
    ~THeldScratch() {
        if (Held != INVALID_HANDLE_VALUE) CloseHandle(Held);
        DeleteFileW(Path.c_str());
    }
    THeldScratch(const THeldScratch&) = delete;
    THeldScratch& operator=(const THeldScratch&) = delete;
};

}  // namespace probes

// Whether a POSIX-style delete (FileDispositionInfoEx, Windows 10 1607 on) removes the name of
// a file still held open at once.
inline bool NamesOfOpenFilesGoAtOnce(const std::wstring& folder) {
    probes::THeldScratch f(folder);
    HANDLE del = CreateFileW(f.Path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    struct {
        DWORD Flags;
    } posix{0x1 | 0x2};  // FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS
    const bool gone = SetFileInformationByHandle(del, FILE_INFO_BY_HANDLE_CLASS(21), &posix, sizeof posix) &&
                      GetFileAttributesW(f.Path.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (del != INVALID_HANDLE_VALUE) CloseHandle(del);
    return gone;
}

// Whether the system tells a file that another program deleted while a handle holds it from one
// still there: the name no longer opens, or the file says that its delete is pending. (Wine 8
// keeps the file at its name and tells nobody until its last handle closes.)
inline bool DeletesOfOpenFilesAreTold(const std::wstring& folder) {
    probes::THeldScratch f(folder);
    DeleteFileW(f.Path.c_str());
    HANDLE again = CreateFileW(f.Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    FILE_STANDARD_INFO info{};
    const bool told = again == INVALID_HANDLE_VALUE ||
                      (GetFileInformationByHandleEx(f.Held, FileStandardInfo, &info, sizeof info) && info.DeletePending);
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
    return told;
}

}  // namespace veldan::test
