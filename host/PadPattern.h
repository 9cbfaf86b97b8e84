// Turning what the user types into the Find/Replace dialog into pattern bytes.
#pragma once

#include <string>

namespace pad {

struct TPattern {
    bool ok = false;
    std::string bytes;     // one char per byte value
    std::wstring error;    // why the text was refused, when !ok
};

// Hex byte pairs: "41 42 ff", "4142FF", "41,42" (spaces, tabs, commas and an optional 0x
// prefix per byte separate pairs). An empty pattern is allowed only when allowEmpty (a
// replacement may delete).
TPattern ParseHexBytes(const std::wstring& text, bool allowEmpty);

// The bytes as the control will see them after its ANSI conversion: the pattern is
// handed over as a wide string built from the bytes through the ANSI code page, and
// refused when a byte would not come back unchanged.
TPattern TextToBytes(const std::wstring& text, bool allowEmpty);
bool BytesToWide(const std::string& bytes, std::wstring& wide);

// "41 42 FF" for showing bytes back to the user.
std::wstring BytesToHex(const std::string& bytes);

}  // namespace pad
