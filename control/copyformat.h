// The copy formats: the selected bytes as hex pairs, a C array, Python bytes, Base64 or the dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace veldan {

class TVeldan;

namespace copyformat {

// The formats, numbered as TxCopyFormat.
enum class TFormat : uint8_t { HexSpaced, HexPlain, CArray, PythonBytes, Base64, TextDump };
constexpr int kFormatCount = 6;
constexpr bool IsFormat(int32_t f) { return f >= 0 && f < kFormatCount; }
// The most bytes formatted at once: the longest form takes six characters a byte.
constexpr int64_t kMaxBytes = int64_t(64) << 20;

// The text of count bytes handed over in spans, in any format but TextDump (which needs the
// control's layout). No bytes give an empty text in every format.
class TFormatter {
public:
    // The text is written into buffer's storage, so that a caller making texts again and
    // again reuses its memory in place of fresh pages.
    TFormatter(TFormat format, size_t count, std::string buffer = {});
    void Add(const uint8_t* bytes, size_t n);
    // The text, once all count bytes were added.
    std::string Finish();
    // The whole text of bytes at once.
    static std::string Of(TFormat format, const uint8_t* bytes, size_t count);

private:
    TFormat FFormat;
    size_t FCount, FDone = 0;
    std::string FText;
    char* FAt = nullptr;
    uint8_t FCarry[3] = {};  // Base64: the bytes of a group not yet whole
    size_t FCarried = 0;
};

// Cancelled: the host stopped the operation (no text, the clipboard untouched), which is no
// failure. Refused: another operation was under way, nothing was done. TooLarge: more bytes
// than kMaxBytes; TextTooLarge: a dump longer than the clipboard's cap (a few bytes a line
// make over twenty characters a byte).
enum class TResult : uint8_t { Done, TooLarge, ReadFailed, NoMemory, ClipboardFailed, Cancelled, Refused, TextTooLarge };

// The control's selected bytes in format, without a selection the byte at the caret (none at
// the append position). Reads through the document; nothing is invented when a read fails.
// Runs as the control's Format operation, in steps that the host may cancel.
TResult SelectionText(TVeldan& v, TFormat format, std::string& text);
// The same text put on the clipboard as text, replacing what is there once it is complete.
TResult CopySelectionAs(TVeldan& v, TFormat format);

}  // namespace copyformat
}  // namespace veldan
