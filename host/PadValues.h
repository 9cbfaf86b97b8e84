// Text the user types into the Go to box and the data inspector, and the inspector's
// display of values; pure conversions, apart from the control.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>

namespace pad {

// Offsets the Pad hands over as double stay exact up to 2^53.
constexpr uint64_t kMaxOffset = 9007199254740992ull;

struct TGotoTarget {
    bool ok = false;
    uint64_t offset = 0;
    std::wstring error;  // why nothing moves, when !ok
};

// "1234", "0x4D2" or "+N" / "-N" (N decimal or 0x hex) relative to the caret. A target
// before the start or beyond the end (size is the last valid caret offset) is refused.
TGotoTarget ParseGoto(const std::wstring& text, uint64_t caret, uint64_t size);

// The value kinds as the inspector lists them (the TxValueKind numbers 0..14).
constexpr int kValueKinds = 15;
const wchar_t* KindName(int kind);

// A value from ValueAt as the inspector shows it; an empty value (past the end) as "—".
std::wstring ValueText(int kind, const VARIANT& v);

// What the user typed for `kind`, as a value for SetValueAt. Integers take decimal or 0x
// hex and must fit the kind; times take "YYYY-MM-DD[ hh:mm[:ss]]"; a GUID takes the
// registry form, braces optional. False with a reason when it cannot be one.
bool ParseValue(int kind, const std::wstring& text, VARIANT& out, std::wstring& error);

// Without white space at either end.
std::wstring Trim(const std::wstring& s);

// "0x0000001F" (at least 8 digits, more when the offset needs them).
std::wstring HexOffset(uint64_t v);

}  // namespace pad
