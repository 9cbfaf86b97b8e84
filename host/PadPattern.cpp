// Parsing Find/Replace input as text or hex byte pairs, and the ANSI round trip check.
#include "PadPattern.h"

#include <windows.h>

#include <cwchar>

namespace pad {

namespace {

// Converts typed text to bytes and bytes to displayable or wide text, keeping no state between
// calls. The two parsers, ParseHexBytes and TextToBytes, return a TPattern whose ok flag must be
// tested before its bytes are used. Text conversions go through CP_ACP, so their results depend on
// the system's ANSI code page. HexDigit returns -1 for anything that is no hex digit, which the
// hex parser turns into an error naming the position.
int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

bool IsSeparator(wchar_t c) { return c == L' ' || c == L'\t' || c == L',' || c == L'\r' || c == L'\n'; }

// Leaves ok at false and bytes empty, so pairs read before the error are dropped.
TPattern Fail(std::wstring why) {
    TPattern p;
    p.error = std::move(why);
    return p;
}

}  // namespace

// Each round skips one separator or consumes one whole pair, so pairs may also touch. In "0x41,42"
// the prefix moves i to 2, the pair gives 65 and moves i to 4, the comma is skipped, and the last
// pair gives 66.
TPattern ParseHexBytes(const std::wstring& text, bool allowEmpty) {
    TPattern out;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        if (IsSeparator(text[i])) { ++i; continue; }
        // An optional 0x before a pair, as people paste from C sources.
        if (text[i] == L'0' && i + 1 < n && (text[i + 1] == L'x' || text[i + 1] == L'X') &&
            i + 2 < n && HexDigit(text[i + 2]) >= 0) {
            // Skipped only when a hex digit follows; a bare "0x" is read as a pair instead and
            // refused for the x at position 2.
            i += 2;
        }
        const int hi = HexDigit(text[i]);
        if (hi < 0) {
            return Fail(L"'" + std::wstring(1, text[i]) + L"' at position " + std::to_wstring(i + 1) +
                        L" is not a hex digit.");
        }
        // A lone digit is never padded: "4 1" is an error, not the bytes 04 and 01.
        if (i + 1 >= n || IsSeparator(text[i + 1])) {
            return Fail(L"The digit at position " + std::to_wstring(i + 1) +
                        L" has no partner: hex bytes are pairs of digits.");
        }
        const int lo = HexDigit(text[i + 1]);
        if (lo < 0) {
            return Fail(L"'" + std::wstring(1, text[i + 1]) + L"' at position " + std::to_wstring(i + 2) +
                        L" is not a hex digit.");
        }
        out.bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    // Text made of separators alone counts as empty too.
    if (out.bytes.empty() && !allowEmpty) return Fail(L"There is nothing to search for.");
    out.ok = true;
    return out;
}

bool BytesToWide(const std::string& bytes, std::wstring& wide) {
    wide.clear();
    if (bytes.empty()) return true;
    const int len = static_cast<int>(bytes.size());
    // With flags 0, invalid bytes are replaced rather than refused, so success here does not prove
    // that the bytes were kept; the comparison at the end does.
    const int wlen = MultiByteToWideChar(CP_ACP, 0, bytes.data(), len, nullptr, 0);
    if (wlen <= 0) return false;
    wide.resize(static_cast<size_t>(wlen));
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), len, wide.data(), wlen);
    // Every byte must survive the trip back that the control makes.
    std::string back(static_cast<size_t>(len) * 2 + 8, '\0');
    const int blen = WideCharToMultiByte(CP_ACP, 0, wide.data(), wlen, back.data(),
                                         static_cast<int>(back.size()), nullptr, nullptr);
    return blen == len && back.compare(0, static_cast<size_t>(blen), bytes) == 0;
}

TPattern TextToBytes(const std::wstring& text, bool allowEmpty) {
    if (text.empty()) {
        if (!allowEmpty) return Fail(L"There is nothing to search for.");
        TPattern p;
        p.ok = true;
        return p;
    }
    BOOL lossy = FALSE;
    const int wlen = static_cast<int>(text.size());
    // The explicit length keeps a terminating null out of len, and so out of the pattern.
    const int len = WideCharToMultiByte(CP_ACP, 0, text.data(), wlen, nullptr, 0, nullptr, &lossy);
    if (len <= 0) return Fail(L"The text cannot be converted to the document's code page.");
    std::string bytes(static_cast<size_t>(len), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), wlen, bytes.data(), len, nullptr, &lossy);
    // Without this check the code page's default character would be searched for in place of the
    // one typed.
    if (lossy) {
        return Fail(L"The text holds characters that the document's code page cannot represent; "
                    L"search for their bytes in hex instead.");
    }
    TPattern p;
    p.ok = true;
    p.bytes = std::move(bytes);
    return p;
}

std::wstring BytesToHex(const std::string& bytes) {
    std::wstring s;
    wchar_t buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The cast stops sign extension: where char is signed, byte 255 would otherwise print as
        // FFFFFFFF and not fit buf.
        swprintf(buf, 4, L"%02X", static_cast<unsigned char>(bytes[i]));
        if (i) s += L' ';
        s += buf;
    }
    return s;
}

}  // namespace pad
