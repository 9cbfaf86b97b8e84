// The character column's code pages: bytes to the characters shown, characters to bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veldan::codepage {

constexpr int32_t kUtf8 = 65001;
constexpr char16_t kUndefined = 0xFFFF;          // a byte the code page leaves undefined

// The 256 characters of a single-byte code page (codepage_tables.cpp, generated), or nullptr
// for 0 (the system's own page) and UTF-8.
const char16_t* SingleByteTable(int32_t cp);

// Control characters show as '.' unless every character is to be shown.
constexpr bool IsControl(char32_t u) { return u < 0x20 || (u >= 0x7F && u <= 0x9F); }

// UTF-8, strictly: no overlong forms, no surrogates, nothing past U+10FFFF.
// The sequence that starts at data[i] (of n bytes): its length, 0 when none starts there.
size_t Utf8SequenceAt(const uint8_t* data, size_t n, size_t i, char32_t& u);
void AppendUtf8(std::string& out, char32_t u);
// The next character of s from pos; false (pos unchanged) at the end or on malformed UTF-8.
bool NextUtf8(std::string_view s, size_t& pos, char32_t& u);

enum class TUtf8Role { Start, Continuation, Invalid };
// What byte i of data[0..n) is in UTF-8, looking at the bytes around it (up to three before it
// and three after it are enough); u is the character for a start.
TUtf8Role Utf8RoleAt(const uint8_t* data, size_t n, size_t i, char32_t& u);

// The cells of a single-byte page's bytes as UTF-8, made once a page: a repaint only picks them.
struct TPageCells {
    char Text[256][3];
    uint8_t Len[256];
    bool Control[256];
    std::string_view Cell(uint8_t b, bool allChars) const {
        return Control[b] && !allChars ? std::string_view(".") : std::string_view(Text[b], Len[b]);
    }
};
const TPageCells* PageCells(int32_t cp);  // nullptr for 0 and UTF-8

// What each byte of data[0..n) is in UTF-8, in one pass from a byte that starts no later
// sequence's middle: 1 to 4 a valid sequence of that length starts there, kTrailRole one of its
// later bytes, 0 none.
constexpr uint8_t kTrailRole = 5;
void Utf8Roles(const uint8_t* data, size_t n, uint8_t* roles);
// The cell of data[i] from its role: the sequence itself is its character's UTF-8.
inline std::string_view Utf8Cell(const uint8_t* data, uint8_t role, size_t i, bool allChars) {
    if (role == kTrailRole) return "\u00B7";
    if (role == 0) return ".";
    // The controls: C0 and DEL as one byte, C1 as two (C2 80 to C2 9F).
    const bool control = role == 1 ? IsControl(data[i]) : role == 2 && data[i] == 0xC2 && data[i + 1] <= 0x9F;
    return control && !allChars ? std::string_view(".")
                                : std::string_view(reinterpret_cast<const char*>(data + i), role);
}

// The cell of byte i of data[0..n) in code page cp (not 0) as UTF-8 text, written to out (at
// least 4 bytes); returns its length.
size_t CellText(int32_t cp, bool allChars, const uint8_t* data, size_t n, size_t i, char* out);

// Text as the bytes of cp (not 0): false when a character of it has no encoding there.
bool EncodeText(int32_t cp, std::string_view utf8, std::string& bytes);
// Bytes as UTF-8 text the way the column shows them (controls as '.'), without the marks on
// a sequence's later bytes: what a copy of the character side gives.
std::string DecodeText(int32_t cp, const uint8_t* data, size_t n);

// UTF-16 (the clipboard's Unicode text, native order) to and from UTF-8: an unpaired surrogate
// fails the one, a malformed sequence becomes U+FFFD in the other.
bool Utf16ToUtf8(std::u16string_view s, std::string& out);
std::u16string Utf8ToUtf16(std::string_view s);

}  // namespace veldan::codepage
