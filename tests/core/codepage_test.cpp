// The character column's code pages: what bytes show as, what typing, search, paste and copy
// make of characters.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Fixture.h"
#include "control/codepage.h"

using veldan::TVeldan;
using veldan::headless::TUser;
using veldan::test::ControlTest;

namespace {

constexpr int kBpl = 16;

class CodePageTest : public ControlTest {
protected:
    void Start(const std::string& bytes, int32_t cp) {
        Make();
        if (!bytes.empty()) SetBytes(bytes);
        ASSERT_TRUE(Ctl->SetCharCodePage(cp));
        Ctl->DrawGrid();
    }
    // The character cell of byte j of screen row `row`, as drawn (UTF-8 unless in ANSI).
    std::string Shown(int row, int j) const {
        const auto* o = CellAt(kBpl + j + 1, row);
        return o ? o->Text : "<none>";
    }
    bool ShownAsUtf8(int row, int j) const {
        const auto* o = CellAt(kBpl + j + 1, row);
        return o && o->Utf8;
    }
    std::vector<std::string> Row(size_t n) const {
        std::vector<std::string> r;
        for (size_t j = 0; j < n; ++j) r.push_back(Shown(0, int(j)));
        return r;
    }
    void OnCharacterSide(int32_t offset) {
        TVeldanProbe::Caret(*Ctl).Col = kBpl + 1 + offset;
        TVeldanProbe::Caret(*Ctl).Row = 0;
    }
    std::u16string Unicode(const std::string& utf8) const { return veldan::codepage::Utf8ToUtf16(utf8); }
    void PutUnicode(const std::u16string& text) {
        auto& clip = veldan::headless::ProcessClipboard();
        const size_t size = (text.size() + 1) * sizeof(char16_t);
        auto block = clip.AllocBlock(size);
        std::memcpy(block->Data(), text.c_str(), size);
        ASSERT_TRUE(clip.Open());
        clip.Clear();
        clip.SetBlock(veldan::cfUnicodeText, std::move(block));
        clip.Close();
    }
    std::u16string ClipUnicode() const {
        auto raw = veldan::headless::ProcessClipboard().GetBlock(veldan::cfUnicodeText);
        if (!raw) return u"<none>";
        std::u16string s(raw->size() / 2, u'\0');
        std::memcpy(s.data(), raw->data(), s.size() * 2);
        return s.substr(0, s.find(u'\0'));
    }
};

TEST_F(CodePageTest, BytesShowAsTheCharactersOfThePage) {
    const struct {
        int32_t cp;
        std::string bytes;
        std::vector<std::string> shown;
    } cases[] = {
        // The column as it always was: ANSI bytes, controls below 32 as dots, 127 as itself.
        {0, "A\xE9\x1F\x7F", {"A", "\xE9", ".", "\x7F"}},
        {1252, "A\x80\x81\xE9\x1F\x7F\x9F", {"A", "€", ".", "é", ".", ".", "Ÿ"}},
        {437, "\x01\xB0\xE1\x9B\xFF", {".", "░", "ß", "¢", "\u00A0"}},
        {850, "\x9B\xD5\xF0", {"ø", "ı", "\u00AD"}},
        {1250, "\x8A\xB9\x98", {"Š", "ą", "."}},
        {1251, "\xC0\xFF\x98\xA8", {"А", "я", ".", "Ё"}},
        {20127, "A~\x7F\x80\xFF", {"A", "~", ".", ".", "."}},
        {37, "\xC1\x81\xF0\x40\x5B\x9F\x25\x15", {"A", "a", "0", " ", "$", "¤", ".", "."}},
        {1140, "\xC1\x9F", {"A", "€"}},
        // UTF-8: the character at its first byte, a mark on the others, dots where no valid
        // sequence covers a byte.
        {65001, "A\xC3\xA9", {"A", "é", "·"}},
        {65001, "\xE2\x82\xAC\xF0\x9F\x98\x80", {"€", "·", "·", "😀", "·", "·", "·"}},
        {65001, "\xC0\xAF\xC1\xBF", {".", ".", ".", "."}},                     // overlong two
        {65001, "\xE0\x80\xAF\xF0\x8F\xBF\xBF", {".", ".", ".", ".", ".", ".", "."}},  // overlong three, four
        {65001, "\xED\xA0\x80", {".", ".", "."}},                                // a surrogate
        {65001, "\xF4\x90\x80\x80\xF5\x80", {".", ".", ".", ".", ".", "."}},     // past U+10FFFF
        {65001, "\xE2\x82" "A\x80\xBF", {".", ".", "A", ".", "."}},              // cut short, strays
        {65001, "\xC2\x85\xC2\xA0", {".", "·", "\u00A0", "·"}},                  // a C1 control
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cp << " " << testing::PrintToString(c.bytes));
        Start(c.bytes, c.cp);
        EXPECT_EQ(Row(c.shown.size()), c.shown);
        EXPECT_EQ(ShownAsUtf8(0, 0), c.cp != 0);
    }
}

TEST_F(CodePageTest, ShowingEveryCharacterKeepsUndefinedBytesAsDots) {
    Start("\x01\x81\x7F", 1252);
    Ctl->SetTextAllChars(true);
    Ctl->DrawGrid();
    EXPECT_EQ(Row(3), (std::vector<std::string>{"\x01", ".", "\x7F"}));
}

TEST_F(CodePageTest, Utf8SequencesAcrossRowsAndTheEdgesOfTheView) {
    Make(4000);
    const int rows = TVeldanProbe::Grid(*Ctl).VisibleLines + 1;  // rows drawn
    const int32_t lastShown = rows * kBpl - 1;
    const std::string euro = "\xE2\x82\xAC";
    const auto put = [&](int32_t at) {
        for (size_t k = 0; k < euro.size(); ++k) Ctl->SetByteData(at + int32_t(k), uint8_t(euro[k]));
    };
    put(kBpl - 1);
    put(lastShown - 1);
    ASSERT_TRUE(Ctl->SetCharCodePage(65001));
    Ctl->DrawGrid();
    // Across a row end.
    EXPECT_EQ(Shown(0, kBpl - 1), "€");
    EXPECT_EQ(Shown(1, 0), "·");
    EXPECT_EQ(Shown(1, 1), "·");
    // Sequences whose later bytes lie past the last row drawn.
    EXPECT_EQ(Shown(rows - 1, kBpl - 2), "€");
    EXPECT_EQ(Shown(rows - 1, kBpl - 1), "·");
    Ctl->SetByteData(lastShown - 1, 'a');
    put(lastShown);
    Ctl->DrawGrid();
    EXPECT_EQ(Shown(rows - 1, kBpl - 2), "a");
    EXPECT_EQ(Shown(rows - 1, kBpl - 1), "€");
    // The view starting inside a sequence: its lead lies above the first row drawn.
    Ctl->SetTopOffset(kBpl);
    Ctl->DrawGrid();
    EXPECT_EQ(Shown(0, 0), "·");
    EXPECT_EQ(Shown(0, 1), "·");
    EXPECT_EQ(Shown(0, 2), ".");  // the fixture's control byte at 18
}

TEST_F(CodePageTest, TypingEncodesTheCharacterInThePage) {
    const struct {
        int32_t cp;
        char32_t typed;
        std::string after;  // from "wxyz" with the caret on w's character, overwriting
        bool beeps;
    } cases[] = {
        {0, U'é', "\xE9xyz", false},  // the ANSI bytes the window hands over
        {1252, U'é', "\xE9xyz", false},
        {1252, U'€', "\x80xyz", false},
        {1252, U'Ж', "wxyz", true},
        {1251, U'Ж', "\xC6xyz", false},
        {37, U'A', "\xC1xyz", false},
        {20127, U'é', "wxyz", true},
        {65001, U'é', "\xC3\xA9yz", false},
        {65001, U'€', "\xE2\x82\xACz", false},
        {65001, U'😀', "\xF0\x9F\x98\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cp << " U+" << std::hex << unsigned(c.typed));
        Start("wxyz", c.cp);
        OnCharacterSide(0);
        const int beeps = Plat.Beeps;
        TUser(*Win).TypeUnicode(std::u32string(1, c.typed));
        EXPECT_EQ(Text(), c.after);
        EXPECT_EQ(Plat.Beeps - beeps, c.beeps ? 1 : 0);
        if (!c.beeps) {
            // One step, whatever its length: one undo gives the bytes back.
            Ctl->Undo();
            EXPECT_EQ(Text(), "wxyz");
        }
    }
}

TEST_F(CodePageTest, TypingAUtf8CharacterInsertsOrReplacesTheSelectionInOneStep) {
    const std::string euro = "\xE2\x82\xAC";
    for (bool insert : {false, true}) {
        SCOPED_TRACE(insert);
        TVeldan::InsertMode = insert;
        Start("abcd", 65001);
        OnCharacterSide(1);
        TUser(*Win).TypeUnicode(U"€");
        EXPECT_EQ(Text(), insert ? "a" + euro + "bcd" : "a" + euro);
        EXPECT_EQ(Ctl->GetCurrentAdr(), 4);
    }
    TVeldan::InsertMode = false;
    Start("abcd", 65001);
    OnCharacterSide(0);
    Ctl->SetSelection(true, 1, 2);
    TUser(*Win).TypeUnicode(U"€");
    EXPECT_EQ(Text(), "a" + euro + "d");
    EXPECT_FALSE(TVeldanProbe::Caret(*Ctl).Selected);
    Ctl->Undo();
    EXPECT_EQ(Text(), "abcd");
    // Read-only: nothing changes, the caret moves on over the character's bytes.
    Start("abcd", 65001);
    Ctl->SetReadOnly(true);
    OnCharacterSide(0);
    TUser(*Win).TypeUnicode(U"€");
    EXPECT_EQ(Text(), "abcd");
    EXPECT_EQ(Ctl->GetCurrentAdr(), 3);
}

TEST_F(CodePageTest, TheValueSideStillTakesDigits) {
    Start("\x00\x00", 1252);
    TUser(*Win).TypeUnicode(U"4é");
    EXPECT_EQ(Ctl->GetByteData(0), 0x04);  // the first digit of the cell
    EXPECT_EQ(Plat.Beeps, 1);
}

TEST_F(CodePageTest, SearchAndReplaceTakeTheTextInThePage) {
    const struct {
        int32_t cp;
        std::string document, pattern;
        int32_t found;  // -1: not found
    } cases[] = {
        {1252, "ab\x80\xE9", "€é", 2},
        {37, "\x40\xC1\xC2", "AB", 1},
        {1251, "\xC6\xC7", "ЖЗ", 0},
        {65001, "x\xE2\x82\xAC", "€", 1},
        {1252, "ab\x80\xE9", "Ж", -1},
        {20127, "ab\xE9", "é", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cp << " " << c.pattern);
        Start(c.document, c.cp);
        Ctl->GotoAdr(0);
        const size_t messages = Plat.Messages.size();
        // Forward from the caret on 0 looks from 1 on; backward from 0 at 0 itself.
        const bool ok = Ctl->SearchText(c.pattern, true, c.found != 0);
        EXPECT_EQ(ok, c.found >= 0);
        if (ok) EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, c.found);
        else EXPECT_EQ(Plat.Messages.size(), messages + 1);
    }
    // Without case: ASCII letters fold, except in EBCDIC, where those byte values are others.
    const struct {
        int32_t cp;
        std::string document, pattern;
        bool found;
    } folding[] = {
        {1252, "xAB", "ab", true},
        {65001, "xAB", "ab", true},
        {37, "x\x41", "/", false},  // NBSP is no capital of '/'
        {37, "x\x61", "/", true},
    };
    for (const auto& c : folding) {
        SCOPED_TRACE(testing::Message() << c.cp << " " << c.pattern);
        Start(c.document, c.cp);
        Ctl->GotoAdr(0);
        EXPECT_EQ(Ctl->SearchText(c.pattern, false, true), c.found);
    }
    Start("x\xC3\xA9y", 65001);
    EXPECT_TRUE(Ctl->ReplaceText("é", true, true, "€"));
    EXPECT_EQ(Text(), "x\xE2\x82\xACy");
    // A replacement the page cannot hold changes nothing.
    Start("ab\x80", 1252);
    const int beeps = Plat.Beeps;
    EXPECT_FALSE(Ctl->ReplaceText("€", true, true, "Ж"));
    EXPECT_EQ(Text(), "ab\x80");
    EXPECT_EQ(Plat.Beeps, beeps + 1);
}

TEST_F(CodePageTest, PasteEncodesUnicodeTextAndCopyDecodesIt) {
    const struct {
        int32_t cp;
        std::string text;  // UTF-8 on the clipboard as Unicode text
        std::string pasted;
        bool beeps;
    } cases[] = {
        {1252, "€é", "\x80\xE9", false},
        {1252, "aЖ", "", true},
        {37, "A1", "\xC1\xF1", false},
        {65001, "é😀", "\xC3\xA9\xF0\x9F\x98\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cp << " " << c.text);
        Start("", c.cp);
        PutUnicode(Unicode(c.text));
        const int beeps = Plat.Beeps;
        Ctl->Paste();
        EXPECT_EQ(Text(), c.pasted);
        EXPECT_EQ(Plat.Beeps - beeps, c.beeps ? 1 : 0);
        if (c.beeps) continue;
        // And back: the character side copies the same text.
        OnCharacterSide(0);
        Ctl->SetSelection(true, 0, int32_t(c.pasted.size()) - 1);
        Ctl->Copy();
        EXPECT_EQ(ClipUnicode(), Unicode(c.text));
    }
    // Copy shows controls and undefined bytes as the column does; without a page of its own the
    // copy stays ANSI text.
    Start("\x80\x01\x81", 1252);
    OnCharacterSide(0);
    Ctl->SetSelection(true, 0, 2);
    Ctl->Copy();
    EXPECT_EQ(ClipUnicode(), u"€..");
    Start("\x80\x01", 0);
    OnCharacterSide(0);
    Ctl->SetSelection(true, 0, 1);
    Ctl->Copy();
    EXPECT_EQ(veldan::headless::ProcessClipboard().Text(), std::optional<std::string>("\x80."));
}

TEST_F(CodePageTest, TheTextDumpShowsThePageWithSequencesAcrossLines) {
    const struct {
        int32_t cp;
        std::string bytes;
        int32_t first, last;
        std::string dump;  // UTF-8 of the Unicode text
    } cases[] = {
        {1252, "A\x80\x01\xE9", 0, 3, "000000:  41 80 01 E9  A€.é\r\n"},
        {65001, "ab\xE2\x82\xAC", 0, 4, "000000:  61 62 E2 82  ab€·\r\n000004:  AC           ·   \r\n"},
        // The dump starts inside a sequence: its lead is read from before the first line.
        {65001, "ab\xE2\x82\xAC", 4, 4, "000004:  AC           ·   \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dump);
        Start(c.bytes, c.cp);
        Ctl->SetBytesPerLine(4);
        Ctl->SetSelection(true, c.first, c.last);
        Ctl->CopyToText();
        EXPECT_EQ(ClipUnicode(), Unicode(c.dump));
        EXPECT_FALSE(veldan::headless::ProcessClipboard().Text());
    }
}

TEST_F(CodePageTest, PrintingShowsThePageToo) {
    Start("\x80\xE9", 1252);
    Plat.PrintAnswers = {veldan::TPrintRange::All};
    Ctl->PrintFile();
    const auto& pages = Plat.RecordingPrinter().Pages;
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> utf8;
    for (const auto& o : pages[0].Outputs)
        if (o.Utf8) utf8.push_back(o.Text);
    EXPECT_EQ(utf8, (std::vector<std::string>{"€", "é"}));
}

TEST_F(CodePageTest, OnlyTheOfferedPagesAreTaken) {
    Make();
    for (int32_t cp : {0, 37, 437, 850, 1140, 1250, 1251, 1252, 20127, 65001}) EXPECT_TRUE(Ctl->SetCharCodePage(cp)) << cp;
    for (int32_t cp : {-1, 1, 932, 1200, 1253, 28591, 65000}) {
        EXPECT_FALSE(Ctl->SetCharCodePage(cp)) << cp;
        EXPECT_EQ(Ctl->CharCodePage(), 65001);
    }
}

}  // namespace
