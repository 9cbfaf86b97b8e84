// Clipboard and deletion: Copy, Cut, Paste, Delete and the CopyToText dump.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "Veldan.h"
#include "clipformat.h"
#include "format.h"
#include "hexsimd.h"
#include "numeric.h"
#include "scopes.h"
#include "steps.h"

namespace veldan {

namespace {

// "00 " .. "FF ": the hexadecimal pairs of the plain text and of the dump's hmHex cells.
struct THexPairs {
    char Pair[256][3];
    THexPairs() {
        for (int b = 0; b < 256; ++b) TVeldan::WriteHexPair(uint8_t(b), Pair[b]);
    }
};
const THexPairs& HexPairs() {
    static const THexPairs t;
    return t;
}

// The selected range after normalisation, clamped into the document; Count 0 when empty.
struct TRange {
    int64_t First = 0;
    int64_t Count = 0;
};

TRange SelectedRange(const TVeldan& v) {
    const int64_t size = v.DataSize();
    int64_t first = v.Caret().SelStart, last = v.Caret().SelEnd;
    if (first < 0) first = 0;
    if (last > size - 1) last = size - 1;
    if (first > size) first = size;
    return TRange{first, last >= first ? last - first + 1 : 0};
}

// Holds the clipboard open for one command.
class TClipboardOpen {
public:
    explicit TClipboardOpen(IClipboard& c) : FClip(c), FOpen(c.Open()) {}
    ~TClipboardOpen() {
        if (FOpen) FClip.Close();
    }
    TClipboardOpen(const TClipboardOpen&) = delete;
    TClipboardOpen& operator=(const TClipboardOpen&) = delete;
    bool IsOpen() const { return FOpen; }

private:
    IClipboard& FClip;
    bool FOpen;
};

// The offset label of the dump, "%6.6X:  " or "%8.8d:  ". Returns the characters written.
size_t DumpLabel(char* dest, int64_t off, bool hex) {
    size_t n = WriteOffsetLabel(dest, off, hex);
    dest[n++] = ' ';
    dest[n++] = ' ';
    return n;
}

// One dump line of bpl bytes that all lie in the document: the cells, a space, the characters.
// A 3-wide cell is stored as 4 bytes, whose last one the next cell (or the separator, written
// afterwards) overwrites.
template <size_t W>
char* FullLine(char* w, const uint8_t* src, int64_t bpl, const char (*cells)[9], const char* chars) {
    char* text = w + size_t(bpl) * W + 1;
    for (int64_t j = 0; j < bpl; ++j, w += W) {
        if constexpr (W == 3) std::memcpy(w, cells[src[j]], 4);
        else std::memcpy(w, cells[src[j]], W);
        text[j] = chars[src[j]];
    }
    *w = ' ';
    return text + bpl;
}

#ifdef VELDAN_HEX_X86
// The hmHex cells "HL HL ...".
const hexsimd::TItemSpread<3>& HexSpread() {
    static const hexsimd::TItemSpread<3> t("XX ", 0);
    return t;
}

// 16 bytes as 48 cell characters and 16 text characters.
VELDAN_HEX_TARGET
void HexCells16(const uint8_t* src, char* cellsOut, char* textOut, const hexsimd::TItemSpread<3>& sp) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    hexsimd::Items16(cellsOut, v, sp, false);
    // Bytes below 32 are the ones with none of the top three bits set.
    const __m128i control = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xE0))), _mm_setzero_si128());
    const __m128i text = _mm_or_si128(_mm_and_si128(control, _mm_set1_epi8('.')), _mm_andnot_si128(control, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(textOut), text);
}
#endif

// A full hmHex line, 16 bytes at a time where the processor has the byte shuffle.
char* FullHexLine(char* w, const uint8_t* src, int64_t bpl, const char (*cells)[9], const char* chars) {
#ifdef VELDAN_HEX_X86
    static const bool simd = hexsimd::HasSsse3();
    if (simd && bpl >= 16) {
        const hexsimd::TItemSpread<3>& sp = HexSpread();
        char* text = w + size_t(bpl) * 3 + 1;
        int64_t j = 0;
        for (; j + 16 <= bpl; j += 16) HexCells16(src + j, w + 3 * j, text + j, sp);
        for (; j < bpl; ++j) {
            std::memcpy(w + 3 * j, cells[src[j]], 3);
            text[j] = chars[src[j]];
        }
        text[-1] = ' ';
        return text + bpl;
    }
#endif
    return FullLine<3>(w, src, bpl, cells, chars);
}

// How the dump writes a line: the cell of every byte value (its blank twin past the end is
// spaces), the cells' width, the character of every byte, the bytes a line and the label's base.
struct TDumpFormat {
    char Cells[256][9];
    char Chars[256];
    size_t CellWidth = 3;
    int64_t Bpl = 16;
    bool HexLabel = true;
};

// count whole lines of f.Bpl bytes from src, the first one at offset at. Everything the loop
// needs is a local here, so the stores into the text cannot make it read them again.
char* DumpLines(char* w, int64_t at, const uint8_t* src, size_t count, const TDumpFormat& f) {
    const int64_t bpl = f.Bpl;
    const bool hexLabel = f.HexLabel;
    for (size_t k = 0; k < count; ++k, at += bpl, src += bpl) {
        w += DumpLabel(w, at, hexLabel);
        // Fixed-width cells let the copies compile to plain stores.
        switch (f.CellWidth) {
            case 3: w = FullHexLine(w, src, bpl, f.Cells, f.Chars); break;
            case 4: w = FullLine<4>(w, src, bpl, f.Cells, f.Chars); break;
            default: w = FullLine<9>(w, src, bpl, f.Cells, f.Chars); break;
        }
        *w++ = '\r';
        *w++ = '\n';
    }
    return w;
}

// The start of the dump line that holds first.
int64_t LineStart(int64_t first, int64_t bpl) { return first >= 0 ? first - first % bpl : 0; }

// Whether Copy's blocks for count bytes all stay within the clipboard's cap: the private block,
// and the text (hex pairs, characters, or UTF-16 of the column's code page).
bool CopyFits(int64_t count, bool hexSide, bool unicode) {
    if (!hexblock::FitsBlock(CheckedMulAdd(count, 1, int64_t(hexblock::kHeaderSize)))) return false;
    const int64_t text = unicode ? CheckedMulAdd(count, 2, 2) : CheckedMulAdd(count, hexSide ? 3 : 1, 1);
    return hexblock::FitsBlock(text);
}

// The bytes of CopyToText's block: the dump, or as UTF-16 at most two units for each character
// of its columns and one for every other character. -1 when it passes 63 bits.
int64_t DumpBlockSize(const TVeldan& v, int64_t first, int64_t last, bool unicode) {
    const int64_t length = v.DumpLength(first, last);
    if (!unicode || length < 0) return length;
    const int64_t bpl = BplOf(v.Style().BytesPerLine);
    const int64_t begin = LineStart(first, bpl);
    const int64_t lines = last >= begin ? (last - begin) / bpl + 1 : 0;
    const int64_t chars = CheckedMulAdd(lines, bpl);
    return chars < 0 || length > INT64_MAX / 2 - chars ? -1 : 2 * (length + chars);
}

}  // namespace

int64_t TVeldan::DumpedBytes(int64_t first, int64_t last) const {
    const int64_t bpl = BplOf(FStyle.BytesPerLine);
    const int64_t begin = LineStart(first, bpl);
    const int64_t lines = last >= begin ? (last - begin) / bpl + 1 : 0;
    return std::clamp<int64_t>(DataSize() - begin, 0, lines * bpl);
}

int64_t TVeldan::DumpLength(int64_t first, int64_t last) const {
    const int64_t bpl = BplOf(FStyle.BytesPerLine);
    const int64_t begin = LineStart(first, bpl);
    if (last < begin) return 1;
    const int64_t lines = (last - begin) / bpl + 1;
    const bool hex = FStyle.OffsetMode != omDec;
    const int64_t cellW = FStyle.HexMode == hmDec ? 4 : FStyle.HexMode == hmBin ? 9 : 3;
    // A line: its label ("%6.6X:  " or "%8.8d:  ") and bpl cells, a space, bpl characters, CR LF.
    const int64_t least = hex ? kHexLabelDigits : kDecLabelDigits;
    int64_t total = CheckedMulAdd(lines, least + 3 + bpl * (cellW + 1) + 3, 1);
    // A label takes one digit more than the least for every power of the base its offset reaches.
    const int64_t base = hex ? 16 : 10;
    int64_t power = 1;
    for (int64_t d = 1; d < least; ++d) power *= base;
    while (total >= 0 && power <= INT64_MAX / base) {
        power *= base;  // the smallest offset with one digit more
        if (power > begin + (lines - 1) * bpl) break;
        const int64_t from = power <= begin ? 0 : (power - begin + bpl - 1) / bpl;  // the first such line
        total = CheckedMulAdd(lines - from, 1, total);
    }
    return total;
}

void TVeldan::WriteHexPair(uint8_t b, char* dest) {
    WriteHex2(dest, b);
    dest[2] = ' ';
}

void TVeldan::EnablePaste() {
    MenuItem(miPaste).Enabled = true;
    if (OnPasteEnable) OnPasteEnable();
}

// Copy's blocks, made for the selected range before a byte of it is read or anything changes.
struct TVeldan::TCopyBlocks {
    int64_t First = 0, Count = 0;
    bool HexSide = false, Unicode = false;
    bool Beeped = false;  // placing them failed on a read, which the user has heard of
    std::unique_ptr<IClipboardBlock> Text, Block;
};

TClipResult TVeldan::PrepareCopy(TCopyBlocks& c) {
    NormalizeSelection();
    const TRange r = SelectedRange(*this);
    c.First = r.First;
    c.Count = r.Count;
    c.HexSide = IsHexSide();
    c.Unicode = !c.HexSide && FStyle.CharCodePage != 0;
    // Every block's size in 64 bits before anything is allocated: 3 characters a byte on the
    // hex side, a UTF-16 unit a byte for the column's own code page.
    if (!CopyFits(c.Count, c.HexSide, c.Unicode)) {
        FPlatform.Beep();
        return TClipResult::TooLarge;
    }
    const size_t n = size_t(c.Count);
    const size_t textSize = (c.HexSide ? 3 * n : n) + 1;
    IClipboard& clip = FPlatform.Clipboard();
    try {
        c.Text = clip.AllocBlock(textSize);
        c.Block = clip.AllocBlock(n + hexblock::kHeaderSize);
    } catch (const std::bad_alloc&) {
        c.Text.reset();
    }
    if (!c.Text || !c.Block || c.Text->Size() < textSize || c.Block->Size() < n + hexblock::kHeaderSize) {
        c.Text.reset();
        c.Block.reset();
        FPlatform.Beep();
        return TClipResult::NoMemory;
    }
    return TClipResult::Done;
}

TClipResult TVeldan::PlaceCopy(TCopyBlocks& c) {
    // A handler may have shortened the document since the blocks were made.
    if (!c.Text || !c.Block || c.First + c.Count > DataSize()) return TClipResult::Failed;
    const size_t n = size_t(c.Count);
    const bool hexSide = c.HexSide;
    std::unique_ptr<IClipboardBlock> text = std::move(c.Text), block = std::move(c.Block);

    // One pass over the range builds the text and the block.
    char* t = reinterpret_cast<char*>(text->Data());
    uint8_t* b = block->Data();
    hexblock::WriteCount(b, uint32_t(n));
    b += hexblock::kHeaderSize;
    const bool read = n == 0 || Document().Visit(c.First, c.Count, [&](const uint8_t* src, size_t count) {
        // Locals for the loops: the stores into the blocks cannot make them read these again.
        const char(*pairs)[3] = HexPairs().Pair;
        char* tt = t;
        std::memcpy(b, src, count);
        b += count;
        if (hexSide) {
            for (size_t i = 0; i < count; ++i, tt += 3) std::memcpy(tt, pairs[src[i]], 3);
        } else {
            for (size_t i = 0; i < count; ++i) *tt++ = TextChar(src[i]);
        }
        t = tt;
        return true;
    });
    // Bytes that cannot be read are not copied as anything at all.
    if (!read) {
        c.Beeped = NoteReadFailure();
        return TClipResult::Failed;
    }
    *t = 0;
    // Characters of the column's own code page go as Unicode text.
    uint32_t textFormat = cfText;
    if (c.Unicode) {
        text = CodePageTextBlock(block->Data() + hexblock::kHeaderSize, n);
        textFormat = cfUnicodeText;
        if (!text) return TClipResult::Failed;
    }

    IClipboard& clip = FPlatform.Clipboard();
    clip.Clear();
    bool placed = false;
    {
        TClipboardOpen open(clip);
        if (open.IsOpen()) {
            placed = clip.SetBlock(textFormat, std::move(text));
            placed = clip.SetBlock(FClipboardFormat, std::move(block)) && placed;
        }
    }
    return placed ? TClipResult::Done : TClipResult::Failed;
}

TClipResult TVeldan::Copy() {
    TBusyCursor busy(FPlatform);
    TCopyBlocks c;
    TClipResult r = PrepareCopy(c);
    if (r == TClipResult::Done) r = PlaceCopy(c);
    // Paste is announced only when the clipboard really took the bytes.
    if (r == TClipResult::Done) EnablePaste();
    return r;
}

TClipResult TVeldan::Cut() {
    if (const TOutcome allowed = EditAllowed(); !allowed)
        return allowed.Reason() == TReason::Busy ? TClipResult::Busy : TClipResult::Done;
    // The clipboard first: bytes it does not take (too many, no memory for them, a clipboard that
    // cannot be opened or refuses them, bytes that cannot be read) stay where they are, with no
    // record and no modified mark; the beep says so. Nothing of the host's runs before the
    // clipboard holds them, so they are the bytes removed.
    TCopyBlocks c;
    TClipResult placed = PrepareCopy(c);
    if (placed != TClipResult::Done) return placed;
    {
        TBusyCursor busy(FPlatform);
        placed = PlaceCopy(c);
    }
    if (placed != TClipResult::Done) {
        if (!c.Beeped) FPlatform.Beep();
        return placed;
    }
    FDocument->SetModified(true);
    const TRange r{c.First, c.Count};
    // Paste is announced and the selection cleared, with their events, before the bytes go. The
    // record's report may have moved the selection: the range cleared is the one recorded.
    bool announced = false;
    const auto beforeRemoval = [&] {
        announced = true;
        EnablePaste();
        FCaret.SelStart = r.First;
        FCaret.SelEnd = r.First + r.Count - 1;
        ClearSelection();
    };
    if (r.Count == 0) {
        beforeRemoval();
        GotoAdr(r.First);
    } else if (Document().Replace(r.First, r.Count, nullptr, 0, beforeRemoval)) {
        GotoAdr(r.First);
    }
    // A change the document refused still leaves the copy on the clipboard.
    if (!announced) EnablePaste();
    DrawGrid();
    return TClipResult::Done;
}

TOutcome TVeldan::Delete() {
    if (const TOutcome allowed = EditAllowed(); !allowed) return allowed;
    FDocument->SetModified(true);
    TOutcome r = TReason::Done;
    if (FCaret.Selected) {
        NormalizeSelection();
        const TRange range = SelectedRange(*this);
        if (range.Count == 0)
            GotoAdr(FCaret.SelStart);
        else if ((r = Document().Replace(range.First, range.Count, nullptr, 0)))
            GotoAdr(range.First);
    } else {
        const int64_t c = GetCurrentAdr();
        if (c < DataSize()) r = Document().Replace(c, 1, nullptr, 0);
    }
    ClearSelection();
    DrawGrid();
    return r;
}

TOutcome TVeldan::Paste() {
    if (const TOutcome allowed = EditAllowed(); !allowed) return allowed;

    // Our own copy of the clipboard's block: nothing another program or a handler does to the
    // clipboard afterwards can reach it.
    std::optional<std::vector<uint8_t>> raw;
    bool privateFormat = false, unicode = false;
    {
        IClipboard& clip = FPlatform.Clipboard();
        TClipboardOpen open(clip);
        if (!open.IsOpen()) return TReason::Done;  // a clipboard that cannot be opened holds nothing
        try {
            if (FClipboardFormat != 0 && clip.HasFormat(FClipboardFormat)) {
                raw = clip.GetBlock(FClipboardFormat);
                privateFormat = true;
            } else if (FStyle.CharCodePage != 0 && clip.HasFormat(cfUnicodeText)) {
                raw = clip.GetBlock(cfUnicodeText);
                unicode = true;
            } else if (clip.HasFormat(cfText)) {
                raw = clip.GetBlock(cfText);
            }
        } catch (const std::bad_alloc&) {
            return TReason::NoMemory;
        }
    }
    if (!raw) return TReason::Done;
    hexblock::TSpan bytes;
    std::string encoded;
    if (privateFormat) {
        bytes = hexblock::Decode(raw->data(), raw->size());
    } else if (unicode) {
        // Text the code page cannot hold is refused whole.
        if (!UnicodeTextBytes(*raw, encoded)) {
            FPlatform.Beep();
            return TReason::Failed;
        }
        bytes = hexblock::TSpan{reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size()};
    } else {
        auto z = std::find(raw->begin(), raw->end(), uint8_t(0));
        bytes = hexblock::TSpan{raw->data(), size_t(z - raw->begin())};
    }
    // In 64 bits: with a limit beyond what size_t holds (large documents in a 32-bit process), a
    // size_t sum would wrap and paste nothing.
    const int64_t L = int64_t(std::min<uint64_t>(bytes.Count, uint64_t(Document().Limit()) + 1));
    const uint8_t* src = L > 0 ? bytes.Data : nullptr;

    NormalizeSelection();
    int64_t adr, n = 0;
    if (FCaret.Selected) {
        const TRange r = SelectedRange(*this);
        adr = r.First;
        n = r.Count;
    } else {
        adr = std::clamp<int64_t>(GetCurrentAdr(), 0, DataSize());
    }
    // More bytes than the document can grow by: refused, nothing changed.
    if (!Document().CanHold(DataSize() - n + L)) {
        FPlatform.Beep();
        return TReason::Limit;
    }

    FDocument->SetModified(true);
    // The selected bytes give way to the pasted ones in one step, unless OnUndoRedo's handler
    // changed the document first.
    if (const TOutcome r = Document().Replace(adr, n, src, L); !r) {
        DrawGrid();
        return r;
    }
    GotoAdr(adr + L);
    FCaret.SelStart = adr;
    FCaret.SelEnd = adr + L - 1;
    SetSelectionState(true);
    DrawGrid();
    return TReason::Done;
}

TClipResult TVeldan::CopyToText() {
    if (!FCaret.Selected) return TClipResult::Done;
    Window().UpdateNow();
    NormalizeSelection();
    // Taken now: the host's code between the steps may move the selection or change the modes.
    const int64_t first = FCaret.SelStart, last = FCaret.SelEnd;
    const int64_t bpl = BplOf(FStyle.BytesPerLine);
    const int32_t codePage = FStyle.CharCodePage;
    const int64_t dumped = DumpedBytes(first, last);
    // A dump of a few bytes a line takes over twenty characters a byte: its length is known
    // before anything is allocated, and what the clipboard cannot take is refused.
    if (!hexblock::FitsBlock(DumpBlockSize(*this, first, last, codePage != 0))) {
        FPlatform.Beep();
        return TClipResult::TooLarge;
    }

    // The clipboard is touched only once the text is complete: a cancel leaves it as it was.
    IClipboard& clip = FPlatform.Clipboard();
    std::unique_ptr<IClipboardBlock> block;
    bool noMemory = false;
    const TOutcome run = RunOperation(TOperation::CopyToText, dumped, [&](IProgress& progress) {
        // With a code page of the column's own the dump is rewritten as Unicode text: the first
        // of its three passes (dump, read, lines) writes it.
        TProgressShare firstPass(progress, dumped, 0, dumped / 3);
        IProgress& dumpProgress = codePage != 0 ? static_cast<IProgress&>(firstPass) : progress;
        const auto written = WriteTextDump(first, last, [&](size_t total) -> char* {
            try {
                block = clip.AllocBlock(total);
            } catch (const std::bad_alloc&) {
                block.reset();
            }
            noMemory = !block || block->Size() < total;
            return noMemory ? nullptr : reinterpret_cast<char*>(block->Data());
        }, dumpProgress);
        if (!written) return false;
        if (codePage != 0) {
            block = CodePageDump(reinterpret_cast<const char*>(block->Data()), LineStart(first, bpl), bpl, codePage,
                                 progress, dumped);
            if (!block) return false;
        }
        return true;
    });
    if (run.Reason() == TReason::Busy) return TClipResult::Busy;
    if (!run) {
        block.reset();
        // Without memory for the dump nothing was read: no read failure to note.
        if (noMemory) {
            FPlatform.Beep();
            return TClipResult::NoMemory;
        }
        if (!LastOperationCancelled()) NoteReadFailure();
        return TClipResult::Failed;
    }
    return PlaceClipboardText(std::move(block), codePage != 0 ? cfUnicodeText : cfText) ? TClipResult::Done
                                                                                      : TClipResult::Failed;
}

bool TVeldan::PlaceClipboardText(std::unique_ptr<IClipboardBlock> block, uint32_t format) {
    IClipboard& clip = FPlatform.Clipboard();
    clip.Clear();
    TClipboardOpen open(clip);
    return open.IsOpen() && clip.SetBlock(format, std::move(block));
}

std::optional<size_t> TVeldan::WriteTextDump(int64_t first, int64_t last,
                                             const std::function<char*(size_t)>& buffer,
                                             IProgress& progress) const {
    TDumpFormat f;
    f.Bpl = BplOf(FStyle.BytesPerLine);
    f.HexLabel = FStyle.OffsetMode != omDec;
    const int64_t bpl = f.Bpl;
    const int64_t begin = LineStart(first, bpl);

    // The cell of every byte value, by HexMode, and its blank twin past the end.
    const size_t cellW = FStyle.HexMode == hmDec ? 4 : FStyle.HexMode == hmBin ? 9 : 3;
    f.CellWidth = cellW;
    std::memset(f.Cells, ' ', sizeof f.Cells);
    for (int v = 0; v < 256; ++v) {
        char* c = f.Cells[v];
        if (FStyle.HexMode == hmDec) WriteDec3(c, uint8_t(v));
        else if (FStyle.HexMode == hmBin) WriteBin8(c, uint8_t(v));
        else WriteHex2(c, uint8_t(v));
        c[cellW - 1] = ' ';
    }
    for (int c = 0; c < 256; ++c) f.Chars[c] = TextChar(uint8_t(c));

    // The exact size first, so that the text is written straight into the buffer; a size that
    // the address space cannot hold is never asked for.
    const int64_t length = DumpLength(first, last);
    if (length < 0 || uint64_t(length) > std::numeric_limits<size_t>::max()) return std::nullopt;
    const size_t total = size_t(length);
    char* const out = buffer(total);
    if (!out) return std::nullopt;

    // The bytes come in spans of the document's own: whole lines inside a span are written
    // straight from it, a line across two spans from a copy of its own.
    char* w = out;
    int64_t at = begin;  // the offset of the next line written
    const size_t ubpl = size_t(bpl);
    uint8_t line[256];
    size_t held = 0;
    const int64_t readEnd = begin + DumpedBytes(first, last);
    TStepper steps(progress);
    const TPassEnd read = VisitInSteps(Document(), begin, std::max<int64_t>(readEnd - begin, 0), steps,
                                       [&](const uint8_t* p, size_t n) {
        if (held > 0) {
            const size_t take = std::min(ubpl - held, n);
            std::memcpy(line + held, p, take);
            held += take;
            p += take;
            n -= take;
            if (held == ubpl) {
                w = DumpLines(w, at, line, 1, f);
                at += bpl;
                held = 0;
            }
        }
        const size_t whole = n / ubpl;
        w = DumpLines(w, at, p, whole, f);
        at += int64_t(whole) * bpl;
        p += whole * ubpl;
        n -= whole * ubpl;
        if (n > 0) {
            std::memcpy(line, p, n);
            held = n;
        }
    });
    if (read != TPassEnd::Done || !steps.Finish()) return std::nullopt;
    if (held > 0) {
        // The document's last line, short of a whole one: blank cells past its end.
        w += DumpLabel(w, at, f.HexLabel);
        char* text = w + ubpl * cellW;
        *text++ = ' ';
        for (size_t j = 0; j < ubpl; ++j, w += cellW) {
            if (j < held) {
                std::memcpy(w, f.Cells[line[j]], cellW);
                *text++ = f.Chars[line[j]];
            } else {
                std::memset(w, ' ', cellW);
                *text++ = ' ';
            }
        }
        w = text;
        *w++ = '\r';
        *w++ = '\n';
    }
    *w = 0;
    return size_t(w - out);
}

}  // namespace veldan
