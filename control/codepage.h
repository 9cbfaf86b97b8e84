// The character column's code pages: bytes to the characters shown, characters to bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veldan::codepage {

constexpr int32_t kUtf8 = 65001;
constexpr char16_t kUndefined = 0xFFFF;          // a byte the code page leaves undefined
constexpr char32_t kContinuationMark = 0x00B7;   // shown on a UTF-8 sequence's later bytes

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

// The cell of byte i of data[0..n) in code page cp (not 0) as UTF-8 text, written to out (at
// least 4 bytes); returns its length.
size_t CellText(int32_t cp, bool allChars, const uint8_t* data, size_t n, size_t i, char* out);

// Text as the bytes of cp (not 0): false when a character of it has no encoding there.
bool EncodeText(int32_t cp, std::string_view utf8, std::string& bytes);
// Bytes as UTF-8 text the way the column shows them (controls as '.'), without the marks on
// a sequence's later bytes: what a copy of the character side gives.
std::string DecodeText(int32_t cp, const uint8_t* data, size_t n);

// UTF-16 (the clipboard's Unicode text, native order) to and from UTF-8; unpaired surrogates
// make the conversion fail.
bool Utf16ToUtf8(std::u16string_view s, std::string& out);
std::u16string Utf8ToUtf16(std::string_view s);

}  // namespace veldan::codepage
