// The copy formats: the texts of the selected bytes, and putting them on the clipboard.
#include "copyformat.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Veldan.h"
#include "format.h"
#include "scopes.h"

namespace veldan::copyformat {

namespace {

// A C array longer than this many bytes takes a line of its own for every this many.
constexpr size_t kArrayLine = 16;

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kHexLower[] = "0123456789abcdef";

size_t TextLength(TFormat format, size_t n) {
    if (n == 0) return 0;
    switch (format) {
        case TFormat::HexSpaced: return 3 * n - 1;
        case TFormat::HexPlain: return 2 * n;
        case TFormat::CArray: {
            if (n <= kArrayLine) return 6 * n + 2;  // "{ 0x4D, 0x5A }"
            // "{\r\n", every line "    " and its items, ",\r\n" between lines, "\r\n}".
            const size_t lines = (n + kArrayLine - 1) / kArrayLine;
            return 6 * n + 5 * lines + 3;
        }
        case TFormat::PythonBytes: return 4 * n + 3;
        case TFormat::Base64: return 4 * ((n + 2) / 3);
        case TFormat::TextDump: break;
    }
    return 0;
}

char* Put(char* w, const char* s) {
    const size_t n = std::strlen(s);
    std::memcpy(w, s, n);
    return w + n;
}

}  // namespace

TFormatter::TFormatter(TFormat format, size_t count) : FFormat(format), FCount(count) {
    FText.resize(TextLength(format, count));
    FAt = FText.data();
}

void TFormatter::Add(const uint8_t* bytes, size_t n) {
    n = std::min(n, FCount - FDone);
    const bool lines = FCount > kArrayLine;
    char* w = FAt;
    for (size_t k = 0; k < n; ++k, ++FDone) {
        const uint8_t b = bytes[k];
        const size_t i = FDone;
        switch (FFormat) {
            case TFormat::HexSpaced:
                if (i > 0) *w++ = ' ';
                WriteHex2(w, b);
                w += 2;
                break;
            case TFormat::HexPlain:
                WriteHex2(w, b);
                w += 2;
                break;
            case TFormat::CArray:
                if (i == 0) w = Put(w, lines ? "{\r\n    0x" : "{ 0x");
                else w = Put(w, lines && i % kArrayLine == 0 ? ",\r\n    0x" : ", 0x");
                WriteHex2(w, b);
                w += 2;
                break;
            case TFormat::PythonBytes:
                if (i == 0) w = Put(w, "b'");
                *w++ = '\\';
                *w++ = 'x';
                *w++ = kHexLower[b >> 4];
                *w++ = kHexLower[b & 15];
                break;
            case TFormat::Base64:
                FCarry[FCarried++] = b;
                if (FCarried == 3) {
                    const uint32_t g = uint32_t(FCarry[0]) << 16 | uint32_t(FCarry[1]) << 8 | FCarry[2];
                    for (int s = 18; s >= 0; s -= 6) *w++ = kBase64[g >> s & 63];
                    FCarried = 0;
                }
                break;
            case TFormat::TextDump: break;
        }
    }
    FAt = w;
}

std::string TFormatter::Finish() {
    if (FDone == 0) return {};
    char* w = FAt;
    switch (FFormat) {
        case TFormat::CArray: w = Put(w, FCount > kArrayLine ? "\r\n}" : " }"); break;
        case TFormat::PythonBytes: *w++ = '\''; break;
        case TFormat::Base64:
            if (FCarried > 0) {
                // The last group's bytes as its first characters, '=' for the ones it lacks.
                const uint32_t g = uint32_t(FCarry[0]) << 16 | (FCarried > 1 ? uint32_t(FCarry[1]) << 8 : 0);
                *w++ = kBase64[g >> 18 & 63];
                *w++ = kBase64[g >> 12 & 63];
                *w++ = FCarried > 1 ? kBase64[g >> 6 & 63] : '=';
                *w++ = '=';
            }
            break;
        default: break;
    }
    FText.resize(size_t(w - FText.data()));
    return std::move(FText);
}

std::string TFormatter::Of(TFormat format, const uint8_t* bytes, size_t count) {
    TFormatter f(format, count);
    f.Add(bytes, count);
    return f.Finish();
}

TResult SelectionText(TVeldan& v, TFormat format, std::string& text) {
    text.clear();
    int64_t first = 0, count = 0;
    if (v.FSelected) {
        v.NormalizeSelection();
        first = v.FSelStart;
        count = std::max<int64_t>(0, v.FSelEnd - v.FSelStart + 1);
    } else {
        const int64_t c = v.GetCurrentAdr();
        if (c >= 0 && c < v.DataSize()) {
            first = c;
            count = 1;
        }
    }
    if (count > kMaxBytes) return TResult::TooLarge;
    if (count == 0) return TResult::Done;
    TBusyCursor busy(v.Platform());

    if (format == TFormat::TextDump) {
        const auto n = v.WriteTextDump(first, first + count - 1, [&](size_t total) {
            text.resize(total);
            return text.data();
        });
        if (!n) {
            text.clear();
            v.NoteReadFailure();
            return TResult::ReadFailed;
        }
        text.resize(*n);
        return TResult::Done;
    }
    TFormatter f(format, size_t(count));
    if (!v.Document().Visit(first, count, [&](const uint8_t* p, size_t n) {
            f.Add(p, n);
            return true;
        })) {
        v.NoteReadFailure();
        return TResult::ReadFailed;
    }
    text = f.Finish();
    return TResult::Done;
}

TResult CopySelectionAs(TVeldan& v, TFormat format) {
    std::string text;
    const TResult r = SelectionText(v, format, text);
    if (r != TResult::Done) return r;
    std::unique_ptr<IClipboardBlock> block;
    try {
        block = v.Platform().Clipboard().AllocBlock(text.size() + 1);
    } catch (const std::bad_alloc&) {
        return TResult::NoMemory;
    }
    if (!block || block->Size() < text.size() + 1) return TResult::NoMemory;
    std::memcpy(block->Data(), text.data(), text.size());
    block->Data()[text.size()] = 0;
    return v.PlaceClipboardText(std::move(block)) ? TResult::Done : TResult::ClipboardFailed;
}

}  // namespace veldan::copyformat
