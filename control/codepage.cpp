// The character column's code page.
#include "codepage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "Veldan.h"
#include "steps.h"

namespace veldan {

namespace codepage {

namespace {

// A continuation byte has its top two bits set to 10, the range 0x80 to 0xBF. Such a byte never
// starts a sequence.
constexpr bool IsTrail(uint8_t b) { return (b & 0xC0) == 0x80; }

// Each single-byte page's characters sorted, with the byte that gives each (the lowest one
// where two bytes give the same character): made once, for encoding.
using TReverse = std::vector<std::pair<char16_t, uint8_t>>;

// Built on the first call and never changed after it, so the returned pointer stays good. Null
// means the page has no table; EncodeText then goes on only for UTF-8.
const TReverse* ReverseTable(int32_t cp) {
    static const std::vector<std::pair<int32_t, TReverse>> all = [] {
        std::vector<std::pair<int32_t, TReverse>> r;
        // PageCells builds its tables from the same list of pages. A page added to only one of the
        // two could be shown but not typed or searched for, or the other way round.
        for (int32_t page : {37, 437, 850, 1140, 1250, 1251, 1252, 20127}) {
            const char16_t* t = SingleByteTable(page);
            TReverse rev;
            for (int b = 0; b < 256; ++b)
                if (t[b] != kUndefined) rev.emplace_back(t[b], uint8_t(b));
            // The pairs were added in byte order and a stable sort keeps that order among equal
            // characters. That is why unique, which keeps the first of each run, leaves the lowest
            // byte.
            std::stable_sort(rev.begin(), rev.end(), [](auto& a, auto& b) { return a.first < b.first; });
            rev.erase(std::unique(rev.begin(), rev.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                      rev.end());
            r.emplace_back(page, std::move(rev));
        }
        return r;
    }();
    for (const auto& [page, rev] : all)
        if (page == cp) return &rev;
    return nullptr;
}

}  // namespace

// Returns the length of the whole, well-formed sequence that starts at i, or 0 if there is none. u
// is written only on success, so a caller must not read it after 0. The checks on the second byte
// refuse overlong forms, surrogates and values past U+10FFFF; the other functions here rely on
// this one for what counts as valid.
size_t Utf8SequenceAt(const uint8_t* data, size_t n, size_t i, char32_t& u) {
    if (i >= n) return 0;
    const uint8_t b0 = data[i];
    if (b0 < 0x80) {
        u = b0;
        return 1;
    }
    size_t len;
    uint8_t lo = 0x80, hi = 0xBF;  // the range of the second byte, narrower after some leads
    // 0xC0 and 0xC1 are left out because they could only begin two-byte forms of values below
    // 0x80.
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;       // overlong
        else if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;       // overlong
        else if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the data counts as none. i is below n here, so the
    // subtraction cannot wrap.
    if (n - i < len) return 0;
    if (data[i + 1] < lo || data[i + 1] > hi) return 0;
    // The mask keeps the lead's value bits, and each later byte adds six. For E2 82 AC, len is 3
    // and the mask 0x0F: v goes from 0x2 to 0x82 to 0x20AC.
    char32_t v = b0 & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) {
        if (!IsTrail(data[i + k])) return 0;
        v = (v << 6) | (data[i + k] & 0x3F);
    }
    u = v;
    return len;
}

// Does not check u. A surrogate comes out as three bytes that Utf8SequenceAt refuses, so one typed
// through HandleCharInput ends in a beep rather than in the data.
void AppendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xF0 | (u >> 18));
        out += char(0x80 | ((u >> 12) & 0x3F));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// On failure pos stays where it was, so a caller that wants to go on must step past the bad byte
// itself.
bool NextUtf8(std::string_view s, size_t& pos, char32_t& u) {
    const size_t len = Utf8SequenceAt(reinterpret_cast<const uint8_t*>(s.data()), s.size(), pos, u);
    pos += len;
    return len > 0;
}

// Answers for one byte without a pass over the data, looking back at most three bytes because a
// sequence has at most four. In E2 82 AC 80 the byte at 2 finds the lead two back, and 3 > 2 makes
// it a continuation. The byte at 3 finds the same lead, but 3 > 3 fails, so it is invalid.
TUtf8Role Utf8RoleAt(const uint8_t* data, size_t n, size_t i, char32_t& u) {
    if (Utf8SequenceAt(data, n, i, u) > 0) return TUtf8Role::Start;
    if (i >= n || !IsTrail(data[i])) return TUtf8Role::Invalid;
    // A later byte belongs to the sequence of the nearest lead before it, if that one is whole
    // and reaches this far.
    for (size_t k = 1; k <= 3 && k <= i; ++k) {
        if (IsTrail(data[i - k])) continue;
        char32_t v;
        return Utf8SequenceAt(data, n, i - k, v) > k ? TUtf8Role::Continuation : TUtf8Role::Invalid;
    }
    return TUtf8Role::Invalid;
}

// Prepares the UTF-8 text, its length and a control flag for each of a page's 256 bytes, so that
// drawing or copying a cell is a lookup. Null for a page without a table, UTF-8 and 0 among them.
const TPageCells* PageCells(int32_t cp) {
    static const std::vector<std::pair<int32_t, TPageCells>> all = [] {
        std::vector<std::pair<int32_t, TPageCells>> r;
        for (int32_t page : {37, 437, 850, 1140, 1250, 1251, 1252, 20127}) {
            const char16_t* t = SingleByteTable(page);
            TPageCells cells{};
            for (int b = 0; b < 256; ++b) {
                // A byte the page leaves undefined is shown as a dot, while ReverseTable leaves it
                // out. A typed dot therefore never encodes to such a byte.
                const char32_t u = t[b] == kUndefined ? char32_t('.') : t[b];
                std::string s;
                AppendUtf8(s, u);
                std::copy(s.begin(), s.end(), cells.Text[b]);
                cells.Len[b] = uint8_t(s.size());
                cells.Control[b] = IsControl(u);
            }
            r.emplace_back(page, cells);
        }
        return r;
    }();
    for (const auto& [page, cells] : all)
        if (page == cp) return &cells;
    return nullptr;
}

// Fills roles, which must have room for n entries: the sequence's length at its start, kTrailRole
// at its later bytes, 0 at an invalid byte. 41 E2 82 AC 80 gives 1, 3, trail, trail, 0.
void Utf8Roles(const uint8_t* data, size_t n, uint8_t* roles) {
    // A sequence's later bytes are never leads, so the sequences found one after the other are
    // the ones there are.
    char32_t u;
    for (size_t i = 0; i < n;) {
        const size_t len = Utf8SequenceAt(data, n, i, u);
        if (len == 0) {
            roles[i++] = 0;
            continue;
        }
        roles[i] = uint8_t(len);
        for (size_t k = 1; k < len; ++k) roles[i + k] = kTrailRole;
        i += len;
    }
}

// Writes the text of one cell to out, without a terminating zero, and returns its length. The
// caller must provide enough room, as no size is passed. A page that is neither UTF-8 nor in the
// tables gives a dot.
size_t CellText(int32_t cp, bool allChars, const uint8_t* data, size_t n, size_t i, char* out) {
    std::string_view cell = ".";
    if (cp == kUtf8) {
        char32_t u;
        const TUtf8Role role = Utf8RoleAt(data, n, i, u);
        // Turns the role into the same values Utf8Roles stores, since Utf8Cell takes them in that
        // form.
        const uint8_t r = role == TUtf8Role::Start          ? uint8_t(Utf8SequenceAt(data, n, i, u))
                          : role == TUtf8Role::Continuation ? kTrailRole
                                                            : uint8_t(0);
        cell = Utf8Cell(data, r, i, allChars);
    } else if (const TPageCells* cells = PageCells(cp); cells && i < n) {
        cell = cells->Cell(data[i], allChars);
    }
    std::copy(cell.begin(), cell.end(), out);
    return cell.size();
}

// Succeeds only if the whole text can be written: ill-formed UTF-8 or one character missing from
// the page fails it. bytes may then hold the part already encoded and must not be used. Empty text
// succeeds with no bytes.
bool EncodeText(int32_t cp, std::string_view utf8, std::string& bytes) {
    bytes.clear();
    const TReverse* rev = ReverseTable(cp);
    if (!rev && cp != kUtf8) return false;
    size_t pos = 0;
    char32_t u;
    while (pos < utf8.size()) {
        const size_t at = pos;
        if (!NextUtf8(utf8, pos, u)) return false;
        if (!rev) {
            // For UTF-8 the bytes are already the right ones; decoding them served only to check
            // them.
            bytes.append(utf8.substr(at, pos - at));
            continue;
        }
        // The comparison is made in 32 bits, so a character above U+FFFF is greater than every
        // entry and is not found, instead of being cut to 16 bits and matching another.
        auto it = std::lower_bound(rev->begin(), rev->end(), u, [](auto& e, char32_t v) { return e.first < v; });
        if (it == rev->end() || it->first != u) return false;
        bytes += char(it->second);
    }
    return true;
}

std::string DecodeText(int32_t cp, const uint8_t* data, size_t n) {
    std::string out;
    out.reserve(n);
    if (const TPageCells* cells = PageCells(cp)) {
        for (size_t i = 0; i < n; ++i) out.append(cells->Cell(data[i], false));
        return out;
    }
    std::vector<uint8_t> roles(n);
    Utf8Roles(data, n, roles.data());
    // A sequence's text is added once, at its start, so its later bytes add nothing. An invalid
    // byte still gets a cell of its own.
    for (size_t i = 0; i < n; ++i)
        if (roles[i] != kTrailRole) out.append(Utf8Cell(data, roles[i], i, false));
    return out;
}

// Fails on a surrogate without its partner, and out then holds only the text before it.
bool Utf16ToUtf8(std::u16string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t u = s[i];
        // The increment inside the sum skips the low half of the pair. D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200, which is U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            u = 0x10000 + ((u - 0xD800) << 10) + (s[++i] - 0xDC00);
        else if (u >= 0xD800 && u <= 0xDFFF)
            return false;
        AppendUtf8(out, u);
    }
    return true;
}

// Never fails, unlike Utf16ToUtf8: each byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    size_t pos = 0;
    char32_t u;
    while (pos < s.size()) {
        if (!NextUtf8(s, pos, u)) {
            u = 0xFFFD;
            // NextUtf8 has not moved, so without this step the loop would never end.
            ++pos;
        }
        if (u >= 0x10000) {
            out += char16_t(0xD800 + ((u - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            out += char16_t(u);
        }
    }
    return out;
}

}  // namespace codepage

// Nothing means the text cannot be written in the current page, which callers must tell apart from
// an empty result.
std::optional<std::string> TVeldan::CharBytes(std::string_view text) const {
    std::string bytes;
    if (!codepage::EncodeText(FStyle.CharCodePage, text, bytes)) return std::nullopt;
    return bytes;
}

namespace {
// The search folds ASCII letters, which would pair the wrong bytes of EBCDIC (its NBSP with
// '/', say): there a search matches case exactly.
bool ExactCase(int32_t cp, bool caseSens) { return caseSens || cp == 37 || cp == 1140; }
}  // namespace

bool TVeldan::SearchText(std::string_view pat, bool caseSens, bool bForward) {
    // A pattern the page cannot express cannot occur in the data, so it is reported as not found
    // without searching.
    const auto bytes = CharBytes(pat);
    return bytes ? SearchStr(*bytes, ExactCase(FStyle.CharCodePage, caseSens), bForward) : NotFound(bForward);
}

int64_t TVeldan::FindTextFrom(std::string_view pat, bool caseSens, bool forward, int64_t from) {
    const auto bytes = CharBytes(pat);
    return bytes ? FindFrom(*bytes, ExactCase(FStyle.CharCodePage, caseSens), forward, from) : -1;
}

bool TVeldan::ReplaceText(std::string_view pat, bool caseSens, bool bForward, std::string_view rep) {
    // Both texts are encoded before anything is changed, so a replacement that cannot be written
    // leaves the data as it was.
    const auto p = CharBytes(pat), r = CharBytes(rep);
    if (p && r) return ReplaceStr(*p, ExactCase(FStyle.CharCodePage, caseSens), bForward, *r);
    // As for any occurrence not found (or a replacement that cannot be written): nothing changes.
    if (!p) NotFound(bForward);
    FPlatform.Beep();
    return false;
}

void TVeldan::HandleCharInput(char32_t ch, std::string_view ansi) {
    if (FStyle.CharCodePage == 0) {
        IWindowHandler::HandleCharInput(ch, ansi);
        return;
    }
    // The value side takes digits, which are the same in every offered page but EBCDIC's.
    if (IsHexSide() || ch < 32) {
        // A character outside ASCII has no meaning here and is passed on as a zero, not cut down
        // to a byte that might be a digit.
        HandleKeyPress(ch < 0x80 ? char(ch) : '\0');
        return;
    }
    std::string text;
    codepage::AppendUtf8(text, ch);
    const auto bytes = CharBytes(text);
    if (!bytes || bytes->empty()) {
        FPlatform.Beep();
        return;
    }
    EnterChars(*bytes);
}

// Enters one character's bytes. Several bytes, as UTF-8 can give, go in as a single Replace, so
// the document never holds half a character. Rows after the change need painting only when the
// length changed, as then all later bytes have moved.
void TVeldan::EnterChars(const std::string& bytes) {
    if (bytes.size() == 1) {
        HandleKeyPress(bytes[0]);
        return;
    }
    const int64_t cur = GetCurrentAdr();
    if (FReadOnly) {
        // Moves on as a single byte's character does.
        GotoAdr(cur + int64_t(bytes.size()));
        return;
    }
    const auto* src = reinterpret_cast<const uint8_t*>(bytes.data());
    const int64_t len = int64_t(bytes.size());
    const int64_t size = DataSize();
    TDocument& doc = Document();
    int64_t at, n = 0;
    std::function<void()> recorded;
    if (FCaret.Selected) {
        NormalizeSelection();
        at = std::min(FCaret.SelStart, size);
        // SelEnd is the last selected byte, hence the added one: 10 to 12 is three bytes. A
        // selection wholly past the data gives 0, a plain insertion at the end.
        n = FCaret.SelEnd >= at ? FCaret.SelEnd - at + 1 : 0;
        // The selection is cleared on the range recorded (its event runs host code).
        recorded = [this, at, n] {
            FCaret.SelStart = at;
            FCaret.SelEnd = at + n - 1;
            ClearSelection();
        };
    } else {
        at = std::clamp<int64_t>(cur, 0, size);
        // Overwriting takes as many bytes as the character has, those there are.
        if (!InsertMode) n = std::min(len, size - at);
    }
    // Tested before the modified flag is set, so a refusal changes nothing. Overwriting the last
    // of 100 bytes with a three-byte character replaces one and needs room for 102.
    if (!doc.CanHold(size - n + len)) {
        FPlatform.Beep();
        return;
    }
    FDocument->SetModified(true);
    FCaret.Digit = 0;
    if (!doc.Replace(at, n, src, len, recorded)) {
        DrawGrid();
        return;
    }
    GotoAdr(at + len);
    // As a single byte typed: the rows of the bytes that changed are painted when the window
    // asks, and the caret is placed again as a repaint placed it.
    InvalidateRange(at, n == len ? at + len - 1 : INT64_MAX);
    if (FWindow && FWindow->HasHandle()) PlaceCaret(FCaret.Col, FCaret.Row);
}

namespace {
// The clipboard's Unicode text: UTF-16 ended by a zero unit. Nothing when it cannot be had.
std::unique_ptr<IClipboardBlock> UnicodeBlock(IClipboard& clip, std::string_view utf8) {
    const std::u16string text = codepage::Utf8ToUtf16(utf8);
    // The extra unit is the ending zero, which c_str supplies for the copy below.
    const size_t size = (text.size() + 1) * sizeof(char16_t);
    std::unique_ptr<IClipboardBlock> block;
    try {
        block = clip.AllocBlock(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!block || block->Size() < size) return nullptr;
    std::memcpy(block->Data(), text.c_str(), size);
    return block;
}
}  // namespace

std::unique_ptr<IClipboardBlock> TVeldan::CodePageTextBlock(const uint8_t* data, size_t n) {
    return UnicodeBlock(FPlatform.Clipboard(), codepage::DecodeText(FStyle.CharCodePage, data, n));
}

// Takes a finished dump and rewrites only its character column, in the given page, leaving the
// rest of each line as it is. Returns null if a pass does not complete or the block cannot be had.
std::unique_ptr<IClipboardBlock> TVeldan::CodePageDump(const char* dump, int64_t begin, int64_t bpl, int32_t codePage,
                                                      IProgress& progress, int64_t total) {
    const std::string_view ansi(dump);
    const int64_t lines = int64_t(std::count(ansi.begin(), ansi.end(), '\n'));
    // The dumped bytes with those around them that a UTF-8 sequence may reach into.
    const int64_t size = DataSize();
    // A sequence has at most four bytes, so three more on either side are enough to judge the
    // bytes at the edges. With begin at 16, lo is 13 and the first dumped byte is at index 3.
    const int64_t lo = std::max<int64_t>(begin - 3, 0);
    const int64_t end = std::min(size, begin + lines * bpl);
    const int64_t hi = std::min(size, end + 3);
    std::vector<uint8_t> bytes(size_t(std::max<int64_t>(hi - lo, 0)));
    // The second and third of the operation's passes: reading the bytes, writing the lines.
    {
        TProgressShare share(progress, int64_t(bytes.size()), total / 3, total / 3 * 2);
        TStepper steps(share);
        uint8_t* into = bytes.data();
        const TPassEnd read = VisitInSteps(Document(), lo, int64_t(bytes.size()), steps, [&](const uint8_t* p, size_t n) {
            std::memcpy(into, p, n);
            into += n;
        });
        if (read != TPassEnd::Done || !steps.Finish()) return nullptr;
    }
    // Stays all zero for a single-byte page, where the cells are used instead.
    std::vector<uint8_t> roles(bytes.size());
    if (codePage == codepage::kUtf8) codepage::Utf8Roles(bytes.data(), bytes.size(), roles.data());
    const codepage::TPageCells* cells = codepage::PageCells(codePage);

    // Each line ends with its bpl characters and CR LF: those characters are written again.
    TProgressShare share(progress, lines * bpl, total / 3 * 2, total);
    TStepper steps(share);
    std::string text;
    text.reserve(ansi.size() + size_t(std::max<int64_t>(end - begin, 0)) * 2);
    size_t from = 0;
    for (int64_t line = 0; line < lines; ++line) {
        const size_t eol = ansi.find('\n', from);
        // Steps back from the line feed over the CR and the bpl characters. With 16 per line and
        // the line feed at 27, the characters begin at 10.
        const size_t chars = eol - 1 - size_t(bpl);
        text.append(ansi.substr(from, chars - from));
        for (int64_t j = 0; j < bpl; ++j) {
            const int64_t at = begin + line * bpl + j;
            const size_t i = size_t(at - lo);
            // Fills out a last line that the data does not, so every line keeps its width.
            if (at >= end) text += ' ';
            else if (cells) text.append(cells->Cell(bytes[i], false));
            else text.append(codepage::Utf8Cell(bytes.data(), roles[i], i, false));
        }
        text.append("\r\n");
        from = eol + 1;
        if (!steps.Advance(bpl)) return nullptr;
    }
    if (!steps.Finish()) return nullptr;
    return UnicodeBlock(FPlatform.Clipboard(), text);
}

// The way back from UnicodeBlock, into the current page's bytes. bytes is set only on success, so
// a failed conversion leaves the caller's value alone.
bool TVeldan::UnicodeTextBytes(const std::vector<uint8_t>& block, std::string& bytes) const {
    // The text ends at its first zero unit (or with the block).
    std::u16string text(block.size() / sizeof(char16_t), u'\0');
    // Only whole units are copied: a block of 7 bytes gives 3, and the odd byte is dropped.
    std::memcpy(text.data(), block.data(), text.size() * sizeof(char16_t));
    // When there is no zero, find returns the largest size_t, and min keeps the whole text.
    text.resize(std::min(text.size(), text.find(u'\0')));
    std::string utf8;
    if (!codepage::Utf16ToUtf8(text, utf8)) return false;
    const auto b = CharBytes(utf8);
    if (!b) return false;
    bytes = *b;
    return true;
}

// 0 is accepted though it has no table; HandleCharInput then leaves typing to the base class. Any
// other page added here needs its tables too, or DecodeText would read its bytes as UTF-8.
bool TVeldan::IsCharCodePage(int32_t cp) {
    static constexpr int32_t kOffered[] = {0, 37, 437, 850, 1140, 1250, 1251, 1252, 20127, 65001};
    return std::find(std::begin(kOffered), std::end(kOffered), cp) != std::end(kOffered);
}

// An unknown page is refused and the current one kept. The data is not converted: the same bytes
// are only shown and typed differently, so a repaint is enough.
bool TVeldan::SetCharCodePage(int32_t cp) {
    if (!IsCharCodePage(cp)) return false;
    FStyle.CharCodePage = cp;
    FWindow->Invalidate();
    return true;
}

}  // namespace veldan
