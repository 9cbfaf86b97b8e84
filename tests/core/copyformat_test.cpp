// The copy formats: the texts of short byte strings, Base64 against the RFC 4648 vectors, the
// bytes the control's selection (or caret) gives, the dump shared with CopyToText, the clipboard.
#include "Fixture.h"
#include "control/copyformat.h"

#include <cstdio>

namespace veldan::test {
namespace {

using copyformat::TFormat;
using copyformat::TFormatter;
using copyformat::TResult;
using ByteVec = std::vector<uint8_t>;

// Each byte equals its index, so a byte lost, doubled or moved shows in the expected text. Past
// 255 the values start again at 0.
ByteVec Counting(size_t n) {
    ByteVec b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i);
    return b;
}

std::string Of(TFormat f, const ByteVec& b) { return TFormatter::Of(f, b.data(), b.size()); }

// The C array is the one format here whose layout depends on the length: up to 16 bytes stay
// between the braces on one line, and byte 17 moves all of them onto indented lines of 16. Python
// escapes are in lower case and cover printable bytes too, so 0x4D becomes \x4d and not M.
TEST(CopyFormat, ShortByteStrings) {
    const ByteVec mz{0x4D, 0x5A, 0x90};
    const std::string row16 = "0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F";
    const struct {
        const char* what; TFormat format; ByteVec bytes; std::string text;
    } cases[] = {
        {"hex spaced", TFormat::HexSpaced, mz, "4D 5A 90"},
        {"hex plain", TFormat::HexPlain, mz, "4D5A90"},
        {"C array", TFormat::CArray, mz, "{ 0x4D, 0x5A, 0x90 }"},
        {"Python bytes, every byte escaped", TFormat::PythonBytes, mz, "b'\\x4d\\x5a\\x90'"},
        {"Base64", TFormat::Base64, mz, "TVqQ"},
        {"one byte spaced", TFormat::HexSpaced, {0xFF}, "FF"},
        {"one byte C array", TFormat::CArray, {0xFF}, "{ 0xFF }"},
        {"one byte Python", TFormat::PythonBytes, {0x00}, "b'\\x00'"},
        {"16 bytes stay on one line", TFormat::CArray, Counting(16), "{ " + row16 + " }"},
        {"17 bytes take a line for every 16", TFormat::CArray, Counting(17), "{\r\n    " + row16 + ",\r\n    0x10\r\n}"},
        {"17 bytes spaced", TFormat::HexSpaced, Counting(17), "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10"},
        {"17 bytes plain", TFormat::HexPlain, Counting(17), "000102030405060708090A0B0C0D0E0F10"},
        {"17 bytes Base64", TFormat::Base64, Counting(17), "AAECAwQFBgcICQoLDA0ODxA="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Of(c.format, c.bytes), c.text);
    }
    // Empty input must not leave the frame of a format behind, such as "{  }" or b''.
    for (TFormat f : {TFormat::HexSpaced, TFormat::HexPlain, TFormat::CArray, TFormat::PythonBytes, TFormat::Base64})
        EXPECT_EQ(Of(f, {}), "") << "no bytes, no text: " << int(f);
}

// The inputs cover all three remainders of a length divided by 3, and so no, one and two padding
// signs. The bytes FF FE FD split into the six-bit values 63, 63, 59 and 61, which brings in '/',
// the last sign of the alphabet.
TEST(CopyFormat, Base64TestVectors) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& c : cases) EXPECT_EQ(Of(TFormat::Base64, ByteVec(c.in.begin(), c.in.end())), c.out) << c.in;
}

// Spans split anywhere (inside a Base64 group, a C array line) make the same text as one span.
TEST(CopyFormat, SpansMakeTheSameTextAsOneRun) {
    // Forty bytes are 13 Base64 groups and one byte over, and C array lines of 16, 16 and 8. Cuts
    // at 1 and 2 fall inside a group, 16 falls on a line end, 17 is one byte into the next line,
    // and 39 leaves only the padded byte for the second span.
    const ByteVec bytes = Counting(40);
    for (TFormat f : {TFormat::HexSpaced, TFormat::HexPlain, TFormat::CArray, TFormat::PythonBytes, TFormat::Base64}) {
        const std::string whole = Of(f, bytes);
        for (size_t cut : {size_t(1), size_t(2), size_t(16), size_t(17), size_t(39)}) {
            // The formatter is told the total before any byte. After a first span of one byte it
            // could not otherwise know that the C array needs the layout with several lines.
            TFormatter t(f, bytes.size());
            t.Add(bytes.data(), cut);
            t.Add(bytes.data() + cut, bytes.size() - cut);
            EXPECT_EQ(t.Finish(), whole) << int(f) << " cut at " << cut;
        }
    }
}

// Each format made the simple way, one printf a byte, for comparing the fast paths against.
std::string Simple(TFormat f, const ByteVec& b) {
    std::string t;
    char item[16];
    const bool lines = b.size() > 16;
    for (size_t i = 0; i < b.size(); ++i) {
        switch (f) {
            case TFormat::HexSpaced: std::snprintf(item, sizeof item, i ? " %02X" : "%02X", b[i]); break;
            case TFormat::HexPlain: std::snprintf(item, sizeof item, "%02X", b[i]); break;
            case TFormat::PythonBytes: std::snprintf(item, sizeof item, "\\x%02x", b[i]); break;
            case TFormat::CArray:
                std::snprintf(item, sizeof item, "%s0x%02X", i == 0 ? (lines ? "{\r\n    " : "{ ")
                                                             : i % 16 == 0 && lines ? ",\r\n    " : ", ", b[i]);
                break;
            default: return "";
        }
        t += item;
    }
    if (b.empty()) return t;
    if (f == TFormat::PythonBytes) t = "b'" + t + "'";
    if (f == TFormat::CArray) t += lines ? "\r\n}" : " }";
    return t;
}

// Lengths on both sides of every sixteen-byte run and line, all 256 byte values, split into
// spans that start anywhere inside a run, and a reused buffer whose old text must not show.
TEST(CopyFormat, FastPathsMatchTheSimpleWay) {
    ByteVec all(300);
    for (size_t i = 0; i < all.size(); ++i) all[i] = uint8_t(i * 7 + (i >> 8));
    for (TFormat f : {TFormat::HexSpaced, TFormat::HexPlain, TFormat::CArray, TFormat::PythonBytes}) {
        for (size_t n : {size_t(1), size_t(15), size_t(16), size_t(17), size_t(31), size_t(32), size_t(33), size_t(48),
                         size_t(63), size_t(256), size_t(300)}) {
            const ByteVec bytes(all.begin(), all.begin() + ptrdiff_t(n));
            const std::string want = Simple(f, bytes);
            EXPECT_EQ(Of(f, bytes), want) << int(f) << ", " << n << " bytes";
            for (size_t cut = 1; cut < n; cut += 5) {
                TFormatter t(f, n, std::string(4 * n, '#'));
                t.Add(bytes.data(), cut);
                t.Add(bytes.data() + cut, n - cut);
                EXPECT_EQ(t.Finish(), want) << int(f) << ", " << n << " bytes cut at " << cut;
            }
        }
    }
}

class CopyFormatControlTest : public ControlTest {
public:
    headless::THeadlessClipboard& Clip() { return headless::ProcessClipboard(); }
    // The preset text tells an empty result from one that was never written: a call that reports
    // Done without setting t returns "untouched".
    std::string Text(TFormat f) {
        std::string t = "untouched";
        EXPECT_EQ(copyformat::SelectionText(*Ctl, f, t), TResult::Done);
        return t;
    }
};

// Both ends of a selection are included, so 2 to 4 gives three bytes, in document order whichever
// end comes first. In a document of 8 bytes, offset 8 is a valid caret position with no byte under
// it; that gives an empty text and still counts as Done.
TEST_F(CopyFormatControlTest, TheSelectionOrTheByteAtTheCaret) {
    const struct {
        const char* what; bool selected; int64_t start, end, caret; std::string hex;
    } cases[] = {
        {"a selection", true, 2, 4, 0, "02 03 04"},
        {"a selection made backwards", true, 4, 2, 0, "02 03 04"},
        {"a selection past the end is cut at it", true, 6, 20, 0, "06 07"},
        {"no selection: the caret's byte", false, 0, 0, 5, "05"},
        {"no selection, caret at the append position", false, 0, 0, 8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(8);
        Ctl->GotoAdr(c.caret);
        if (c.selected) Ctl->SetSelection(true, c.start, c.end);
        EXPECT_EQ(Text(TFormat::HexSpaced), c.hex);
    }
    Make();
    EXPECT_EQ(Text(TFormat::CArray), "") << "an empty document";
}

// The expected dump is not spelled out but taken from CopyToText under the same settings. The test
// therefore holds the two paths together, and a change of layout made in both passes here.
TEST_F(CopyFormatControlTest, TheDumpIsWhatCopyToTextPuts) {
    const struct {
        const char* what; uint8_t bpl, offsetMode, hexMode; int64_t first, last;
    } cases[] = {
        {"one line", 4, omHex, hmHex, 1, 2},
        {"two lines, the last one short", 4, omHex, hmHex, 3, 9},
        {"decimal offsets and values", 4, omDec, hmDec, 4, 4},
        {"binary values", 8, omHex, hmBin, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(10);
        Ctl->SetBytesPerLine(c.bpl);
        Ctl->SetOffsetMode(c.offsetMode);
        Ctl->SetHexMode(c.hexMode);
        Ctl->SetSelection(true, c.first, c.last);
        Ctl->CopyToText();
        const auto dump = Clip().Text();
        ASSERT_TRUE(dump);
        EXPECT_EQ(Text(TFormat::TextDump), *dump);
    }
    // Without a selection the dump is the caret byte's line, as CopyToText would give it for
    // that byte selected.
    Make(10);
    // The reference line has to be made with byte 5 selected. Only then is the selection dropped
    // and the caret put on the same byte, so that the second text comes from the caret alone.
    Ctl->SetBytesPerLine(4);
    Ctl->SetSelection(true, 5, 5);
    Ctl->CopyToText();
    const std::string line = *Clip().Text();
    Ctl->SetSelection(false, 0, 0);
    Ctl->GotoAdr(5);
    EXPECT_EQ(Text(TFormat::TextDump), line);
}

TEST_F(CopyFormatControlTest, CopyAsReplacesTheClipboardWithTheText) {
    Make(8);
    // A second format is planted so that the count of one entry below proves the clipboard was
    // emptied first. Adding the text beside it would leave two.
    Clip().Data[Clip().RegisterFormat("CF_HexText")] = {1, 0, 0, 0, 9};
    Ctl->SetSelection(true, 0, 2);
    Log.Clear();
    EXPECT_EQ(copyformat::CopySelectionAs(*Ctl, TFormat::PythonBytes), TResult::Done);
    EXPECT_EQ(Clip().Text(), "b'\\x00\\x01\\x02'");
    EXPECT_EQ(Clip().Data.size(), 1u) << "what was there is gone";
    // The copy has to close the clipboard it opened, leave the document's bytes alone and end the
    // busy state.
    EXPECT_EQ(Clip().OpenLevel, 0);
    EXPECT_EQ(Bytes(), (ByteVec{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(Plat.Busy);

    // Nothing to copy still replaces what is there, with an empty text.
    Ctl->SetSelection(false, 0, 0);
    // With the caret behind the last byte there is nothing to copy, yet the clipboard must hold a
    // text of length zero, which is not the same as holding no text.
    Ctl->GotoAdr(8);
    EXPECT_EQ(copyformat::CopySelectionAs(*Ctl, TFormat::HexPlain), TResult::Done);
    EXPECT_EQ(Clip().Text(), "");
}

TEST_F(CopyFormatControlTest, SelectionsOver64MiBAreRefused) {
    Make();
    // The clipboard is shared by the whole process, so it is emptied before the refused copies; an
    // entry found afterwards can then only come from them. The selection from 0 to kMaxBytes
    // includes both ends and so holds kMaxBytes + 1 bytes.
    ASSERT_TRUE(Ctl->SetDataSize(copyformat::kMaxBytes));  // one more byte than the limit
    Clip().Data.clear();
    Ctl->SetSelection(true, 0, copyformat::kMaxBytes);
    std::string t = "untouched";
    EXPECT_EQ(copyformat::SelectionText(*Ctl, TFormat::Base64, t), TResult::TooLarge);
    EXPECT_EQ(copyformat::CopySelectionAs(*Ctl, TFormat::HexPlain), TResult::TooLarge);
    EXPECT_TRUE(Clip().Data.empty());
    // Exactly the limit is formatted.
    Ctl->SetSelection(true, 1, copyformat::kMaxBytes);
    // Starting at 1 takes one byte off, which makes exactly kMaxBytes. Plain hex writes two digits
    // a byte with nothing between them, hence a text of twice the limit.
    EXPECT_EQ(copyformat::SelectionText(*Ctl, TFormat::HexPlain, t), TResult::Done);
    EXPECT_EQ(t.size(), size_t(2 * copyformat::kMaxBytes));
}

// A selection within kMaxBytes still makes a dump of over a gigabyte at one byte a line in
// binary: refused by its length, worked out before any of it is made.
TEST_F(CopyFormatControlTest, DumpsLongerThanTheClipboardCapAreRefused) {
    Make();
    ASSERT_TRUE(Ctl->SetDataSize(copyformat::kMaxBytes - 1));
    Ctl->SetBytesPerLine(1);
    Ctl->SetHexMode(hmBin);
    Ctl->SetSelection(true, 0, copyformat::kMaxBytes - 1);
    Clip().Data.clear();
    Clip().PutText("kept");
    std::string t = "untouched";
    EXPECT_EQ(copyformat::SelectionText(*Ctl, TFormat::TextDump, t), TResult::TextTooLarge);
    EXPECT_EQ(t, "");
    EXPECT_EQ(copyformat::CopySelectionAs(*Ctl, TFormat::TextDump), TResult::TextTooLarge);
    EXPECT_EQ(Clip().Text(), "kept");
    // The other formats of the same bytes are well within it.
    Ctl->SetSelection(true, 0, 1023);
    EXPECT_EQ(copyformat::SelectionText(*Ctl, TFormat::TextDump, t), TResult::Done);
    EXPECT_EQ(int64_t(t.size()) + 1, Ctl->DumpLength(0, 1023));
}

}  // namespace
}  // namespace veldan::test
