// A large file that takes almost no disk space: its length set, a few known bytes written, deleted when it goes.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace vxtest {

// Bytes written at Offset.
struct TMark {
    int64_t Offset;
    std::string Bytes;
};

// Made in the temporary folder under a name of this process's own. Path is empty when the file
// could not be made whole.
class TSparseFile {
public:
    TSparseFile(const wchar_t* stem, int64_t size, std::initializer_list<TMark> marks) {
        wchar_t tmp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, tmp);
        static int counter = 0;
        std::wstring path = std::wstring(tmp) + stem + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter++) + L".bin";
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return;
        Path = path;  // from here on the destructor removes it
        // A file system that keeps holes without being asked (Wine's, on Linux) may refuse this;
        // NTFS needs it, or setting the end would write gigabytes of zeros.
        DWORD unused = 0;
        DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
        LARGE_INTEGER end;
        end.QuadPart = size;
        bool ok = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
        for (const TMark& m : marks) {
            OVERLAPPED at{};
            at.Offset = DWORD(uint64_t(m.Offset));
            at.OffsetHigh = DWORD(uint64_t(m.Offset) >> 32);
            DWORD put = 0;
            ok = ok && WriteFile(h, m.Bytes.data(), DWORD(m.Bytes.size()), &put, &at) && put == m.Bytes.size();
        }
        CloseHandle(h);
        if (!ok) Remove();
    }
    TSparseFile(const TSparseFile&) = delete;
    TSparseFile& operator=(const TSparseFile&) = delete;
    ~TSparseFile() { Remove(); }

    std::wstring Path;

private:
    void Remove() {
        if (!Path.empty()) DeleteFileW(Path.c_str());
        Path.clear();
    }
};

}  // namespace vxtest
