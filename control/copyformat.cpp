// The copy formats: the texts of the selected bytes, and putting them on the clipboard.
#include "copyformat.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "Veldan.h"
#include "clipformat.h"
#include "format.h"
#include "hexsimd.h"
#include "steps.h"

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

template <size_t N>
char* Put(char* w, const char (&s)[N]) {
    std::memcpy(w, s, N - 1);
    return w + N - 1;
}

}  // namespace

TFormatter::TFormatter(TFormat format, size_t count, std::string buffer)
    : FFormat(format), FCount(count), FText(std::move(buffer)) {
    FText.clear();
    FText.resize(TextLength(format, count));
    FAt = FText.data();
}

namespace {

// Each byte's text in the formats, so that a byte costs one copy of a few characters.
struct TByteTexts {
    char Upper[256][2];   // "4D"
    char Spaced[256][4];  // " 4D" (and a spare)
    char Array[256][8];   // ", 0x4D" and two spares
    char Python[256][4];  // "\x4d"
    TByteTexts() {
        for (int b = 0; b < 256; ++b) {
            WriteHex2(Upper[b], uint8_t(b));
            std::memcpy(Spaced[b], " XX", 4);
            WriteHex2(Spaced[b] + 1, uint8_t(b));
            std::memcpy(Array[b], ", 0xXX", 7);
            WriteHex2(Array[b] + 4, uint8_t(b));
            Python[b][0] = '\\';
            Python[b][1] = 'x';
            Python[b][2] = kHexLower[b >> 4];
            Python[b][3] = kHexLower[b & 15];
        }
    }
};
const TByteTexts& ByteTexts() {
    static const TByteTexts t;
    return t;
}

#ifdef VELDAN_HEX_X86
using hexsimd::Items16;
using hexsimd::TItemSpread;
const bool kSimd = hexsimd::HasSsse3();

const TItemSpread<2>& PlainSpread() { static const TItemSpread<2> t("XX", 0); return t; }
const TItemSpread<3>& SpacedSpread() { static const TItemSpread<3> t(" XX", 1); return t; }
const TItemSpread<4>& PythonSpread() { static const TItemSpread<4> t("\\xXX", 2); return t; }
const TItemSpread<6>& ArraySpread() { static const TItemSpread<6> t(", 0xXX", 4); return t; }

// Bytes k.. of src as items, sixteen at a time; k is moved past the ones written.
template <int Width>
VELDAN_HEX_TARGET char* ItemRuns(char* w, const uint8_t* src, size_t& k, size_t n, const TItemSpread<Width>& sp, bool lower) {
    if (!kSimd) return w;
    for (; k + 16 <= n; k += 16) w = Items16(w, src + k, sp, lower);
    return w;
}
#endif

char* Base64Group(char* w, uint32_t g) {
    w[0] = kBase64[g >> 18 & 63];
    w[1] = kBase64[g >> 12 & 63];
    w[2] = kBase64[g >> 6 & 63];
    w[3] = kBase64[g & 63];
    return w + 4;
}

}  // namespace

void TFormatter::Add(const uint8_t* bytes, size_t n) {
    n = std::min(n, FCount - FDone);
    if (n == 0) return;
    const TByteTexts& t = ByteTexts();
    char* w = FAt;
    size_t k = 0;
    switch (FFormat) {
        case TFormat::HexSpaced:
            if (FDone == 0) {
                std::memcpy(w, t.Upper[bytes[0]], 2);
                w += 2;
                k = 1;
            }
#ifdef VELDAN_HEX_X86
            w = ItemRuns(w, bytes, k, n, SpacedSpread(), false);
#endif
            for (; k < n; ++k, w += 3) std::memcpy(w, t.Spaced[bytes[k]], 3);
            break;
        case TFormat::HexPlain:
#ifdef VELDAN_HEX_X86
            w = ItemRuns(w, bytes, k, n, PlainSpread(), false);
#endif
            for (; k < n; ++k, w += 2) std::memcpy(w, t.Upper[bytes[k]], 2);
            break;
        case TFormat::CArray: {
            const bool lines = FCount > kArrayLine;
            if (FDone == 0) {
                w = lines ? Put(w, "{\r\n    0x") : Put(w, "{ 0x");
                WriteHex2(w, bytes[0]);
                w += 2;
                k = 1;
            }
            // The bytes up to the next line start go in one run, its break before the next byte.
            size_t at = FDone + k;
            while (k < n) {
                const size_t runEnd = lines ? std::min(n, k + (kArrayLine - at % kArrayLine)) : n;
#ifdef VELDAN_HEX_X86
                // A whole line at once: its items, then its break written over the first one's ", ".
                if (lines && kSimd && at % kArrayLine == 0 && k + kArrayLine <= n) {
                    Items16(w + 5, bytes + k, ArraySpread(), false);
                    Put(w, ",\r\n    ");
                    w += 5 + 6 * kArrayLine;
                    k += kArrayLine;
                    at += kArrayLine;
                    continue;
                }
#endif
                if (lines && at % kArrayLine == 0) {
                    w = Put(w, ",\r\n    0x");
                    WriteHex2(w, bytes[k]);
                    w += 2;
                    ++k;
                    ++at;
                    continue;
                }
                // Eight characters stored for six: the next item, a line break or the closing
                // " }" or "\r\n}" always writes over the two spares.
                for (; k < runEnd; ++k, ++at, w += 6) std::memcpy(w, t.Array[bytes[k]], 8);
            }
            break;
        }
        case TFormat::PythonBytes:
            if (FDone == 0) w = Put(w, "b'");
#ifdef VELDAN_HEX_X86
            w = ItemRuns(w, bytes, k, n, PythonSpread(), true);
#endif
            for (; k < n; ++k, w += 4) std::memcpy(w, t.Python[bytes[k]], 4);
            break;
        case TFormat::Base64:
            // A group left from the last span is completed first.
            for (; FCarried > 0 && FCarried < 3 && k < n; ++k) {
                FCarry[FCarried++] = bytes[k];
                if (FCarried == 3) {
                    w = Base64Group(w, uint32_t(FCarry[0]) << 16 | uint32_t(FCarry[1]) << 8 | FCarry[2]);
                    FCarried = 0;
                }
            }
            for (; k + 3 <= n; k += 3) w = Base64Group(w, uint32_t(bytes[k]) << 16 | uint32_t(bytes[k + 1]) << 8 | bytes[k + 2]);
            for (; k < n && FCarried < 3; ++k) FCarry[FCarried++] = bytes[k];
            break;
        case TFormat::TextDump: break;
    }
    FDone += n;
    FAt = w;
}

std::string TFormatter::Finish() {
    if (FDone == 0) return {};
    char* w = FAt;
    switch (FFormat) {
        case TFormat::CArray: w = FCount > kArrayLine ? Put(w, "\r\n}") : Put(w, " }"); break;
        case TFormat::PythonBytes: *w++ = '\''; break;
        case TFormat::Base64:
            if (FCarried > 0) {
                // The last group's bytes as its first characters, '=' for the ones it lacks.
                const uint32_t g = uint32_t(FCarry[0]) << 16 | (FCarried > 1 ? uint32_t(FCarry[1]) << 8 : 0);
                Base64Group(w, g);
                if (FCarried == 1) w[2] = '=';
                w[3] = '=';
                w += 4;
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
    if (v.Caret().Selected) {
        v.NormalizeSelection();
        first = v.Caret().SelStart;
        count = std::max<int64_t>(0, v.Caret().SelEnd - v.Caret().SelStart + 1);
    } else {
        const int64_t c = v.GetCurrentAdr();
        if (c >= 0 && c < v.DataSize()) {
            first = c;
            count = 1;
        }
    }
    if (count > kMaxBytes) return TResult::TooLarge;
    if (count == 0) return TResult::Done;

    const bool dump = format == TFormat::TextDump;
    if (dump && !hexblock::FitsBlock(v.DumpLength(first, first + count - 1))) return TResult::TextTooLarge;
    // The dump reads whole lines, more than the bytes asked for.
    const int64_t total = dump ? v.DumpedBytes(first, first + count - 1) : count;
    bool ran = false;
    const bool done = bool(v.RunOperation(TOperation::Format, total, [&](IProgress& progress) {
        ran = true;
        if (dump) {
            const auto n = v.WriteTextDump(first, first + count - 1, [&](size_t size) {
                text.resize(size);
                return text.data();
            }, progress);
            if (!n) return false;
            text.resize(*n);
            return true;
        }
        TFormatter f(format, size_t(count), std::move(text));
        TStepper steps(progress);
        const TPassEnd end = VisitInSteps(v.Document(), first, count, steps, [&](const uint8_t* p, size_t n) { f.Add(p, n); });
        if (end != TPassEnd::Done || !steps.Finish()) return false;
        text = f.Finish();
        return true;
    }));
    if (done) return TResult::Done;
    // Nothing half made is handed on, and nothing of it is kept.
    text = std::string();
    if (!ran) return TResult::Refused;
    if (v.LastOperationCancelled()) return TResult::Cancelled;
    v.NoteReadFailure();
    return TResult::ReadFailed;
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
