// Exact conversions between the seam's UTF-8 and the system's UTF-16.
#include "Win32Platform.h"

#include <climits>

namespace veldan::win32 {

// On failure out is left empty, never half converted. Empty input succeeds early because the
// system call treats length 0 as an error.
bool Utf8ToWide(std::string_view s, std::wstring& out) {
    out.clear();
    if (s.empty()) return true;
    if (s.size() > size_t(INT_MAX)) return false;
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(size_t(n));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), out.data(), n) != n) {
        out.clear();
        return false;
    }
    return true;
}

bool WideToUtf8(std::wstring_view s, std::string& out) {
    out.clear();
    if (s.empty()) return true;
    // One UTF-16 unit becomes at most three UTF-8 bytes, so this bound keeps the byte count within
    // an int: 715,827,882 units give at most 2,147,483,646 bytes.
    if (s.size() > size_t(INT_MAX) / 3) return false;
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, s.data(), int(s.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return false;
    out.resize(size_t(n));
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, s.data(), int(s.size()), out.data(), n, nullptr,
                            nullptr) != n) {
        // The second pass must fill exactly what the first one measured; anything else counts as
        // failure.
        out.clear();
        return false;
    }
    return true;
}

}  // namespace veldan::win32
