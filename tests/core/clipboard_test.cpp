// Clipboard and deletion: the two clipboard forms, paste, cut, delete, the text dump, and
// what a hostile block or a re-entering handler may not do.
#include <cstring>

#include "Fixture.h"
#include "control/clipformat.h"

namespace veldan::test {
namespace {

using ByteVec = std::vector<uint8_t>;

// Gives the tests a view into the process-wide headless clipboard that the control under test also
// uses. Its contents and failure switches belong to that one object and not to a control, so cases
// that depend on them set or reset them themselves.
class ClipboardTest : public ControlTest {
public:
    headless::THeadlessClipboard& Clip() { return headless::ProcessClipboard(); }
    // The private block is found by its registered name, so the id is asked for at each use and
    // not written down as a number.
    uint32_t HexFormat() { return Clip().RegisterFormat("CF_HexText"); }
    // Tells a missing block from an empty one: nullopt means the format is not on the clipboard,
    // while an empty vector means it is there with no bytes, not even a count.
    std::optional<ByteVec> Block() {
        auto it = Clip().Data.find(HexFormat());
        if (it == Clip().Data.end()) return std::nullopt;
        return it->second;
    }
    // Clears the other formats first, so a paste that follows can only have read this block and
    // cannot have fallen back to text.
    void PutBlock(const ByteVec& b) {
        Clip().Data.clear();
        Clip().Data[HexFormat()] = b;
    }
    // Copies by iterators, so zero bytes and values above 0x7F come through unchanged.
    static ByteVec Of(const std::string& s) { return ByteVec(s.begin(), s.end()); }
};

// The caret's side decides only the text form; the private block holds the same raw bytes either
// way. Texts with a zero byte are given with an explicit length, since a plain literal would end
// at the zero.
TEST_F(ClipboardTest, CopyPutsTheTextFormAndTheBlock) {
    const struct {
        const char* what; std::string doc; int32_t first, last; bool textSide; uint8_t hexMode; std::string text;
    } cases[] = {
        {"hex side", std::string("\0A", 2), 0, 1, false, hmHex, "00 41 "},
        {"text side", std::string("\0A", 2), 0, 1, true, hmHex, ".A"},
        {"hex pairs whatever HexMode", std::string("\x00\x4A\xFF", 3), 0, 2, false, hmDec, "00 4A FF "},
        {"binary mode too", "\x7F", 0, 0, false, hmBin, "7F "},
        {"reversed bounds", "abcd", 2, 1, true, hmHex, "bc"},
        {"control bytes become dots", "\x1F \x80", 0, 2, true, hmHex, ". \x80"},
        {"start beyond the end", "abcd", 9, 12, false, hmHex, ""},
    };
    for (const auto& c : cases) {
        Make();
        SetBytes(c.doc);
        Ctl->SetHexMode(c.hexMode);
        // Column 1 lies on the hex side and column 17 on the character side of a 16-byte line.
        // This choice, not HexMode, selects between "00 41 " and ".A" for the same two bytes.
        TVeldanProbe::Caret(*Ctl).Col = c.textSide ? 17 : 1;
        Ctl->SetSelection(true, c.first, c.last);
        // Setting up the selection raises events of its own, so the log is emptied here to let the
        // counts below cover the Copy alone.
        Log.Clear();
        Ctl->Copy();
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Clip().Text(), c.text);
        // Builds the expected block apart from the control: four count bytes, low byte first, then
        // the selected bytes that exist. For "abcd" with bounds 2 and 1 that is 2, 0, 0, 0, 'b',
        // 'c'; for 9 to 12 nothing is added and the count stays 0.
        const int32_t lo = std::min(c.first, c.last), hi = std::max(c.first, c.last);
        ByteVec want{0, 0, 0, 0};
        for (int32_t i = lo; i <= hi && i < int32_t(c.doc.size()); ++i) want.push_back(uint8_t(c.doc[size_t(i)]));
        // Filling only the low count byte is enough because these documents are far shorter than
        // 256 bytes.
        want[0] = uint8_t(want.size() - 4);
        EXPECT_EQ(Block(), want);
        // Holds for the empty range too: Copy still puts both forms on the clipboard and announces
        // them.
        EXPECT_EQ(Log.Count("PasteEnable"), 1u);
        EXPECT_TRUE(Ctl->MenuItem(miPaste).Enabled);
        EXPECT_EQ(Text(), c.doc) << "Copy changes nothing";
        EXPECT_FALSE(Ctl->Modified());
        EXPECT_EQ(Clip().OpenLevel, 0) << "the clipboard is closed again";
    }
}

// On the hex side the text form would be "61 00 00 62 FF ", so getting the five raw bytes back
// shows that Paste used the counted block, where a zero byte ends nothing.
TEST_F(ClipboardTest, CopyThenPasteCarriesZeroBytesExactly) {
    Make();
    SetBytes(std::string("a\0\0b\xFF", 5));
    Ctl->SetSelection(true, 0, 4);
    Ctl->Copy();
    // Without this, Paste would replace the five selected bytes and the document would not grow.
    Ctl->ClearSelection();
    // Address 5 is the append position, one past the last byte. The pasted bytes then take
    // addresses 5 to 9, which is the inclusive selection checked below, and the caret ends at 10.
    Ctl->GotoAdr(5);
    Ctl->Paste();
    EXPECT_EQ(Text(), std::string("a\0\0b\xFF" "a\0\0b\xFF", 10));
    EXPECT_EQ(Ctl->GetCurrentAdr(), 10);
    EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, 5);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, 9);
    EXPECT_TRUE(Ctl->Modified());
}

// Each row fills the clipboard through its own function and names the bytes that must land between
// "AB" and "CD". The rows cover the choice between formats, and counts that disagree with the
// block's real length.
TEST_F(ClipboardTest, PasteTakesWhatTheClipboardHolds) {
    const struct { const char* what; std::function<void(ClipboardTest&)> put; std::string inserted; } cases[] = {
        {"text from another program, up to its zero byte",
         [](ClipboardTest& t) { t.Clip().PutText(std::string("4142\0zz", 7)); }, "4142"},
        {"text block without any zero byte",
         [](ClipboardTest& t) { t.Clip().Data.clear(); t.Clip().Data[cfText] = Of("xyz"); }, "xyz"},
        {"private format preferred to text",
         [](ClipboardTest& t) { t.Clip().PutText("text"); t.Clip().Data[t.HexFormat()] = {2, 0, 0, 0, 0, 7}; },
         std::string("\0\7", 2)},
        {"a count beyond the block is cut to the bytes present",
         [](ClipboardTest& t) { t.PutBlock({0xFF, 0xFF, 0xFF, 0xFF, 'p', 'q'}); }, "pq"},
        {"a smaller count leaves the rest of the block",
         [](ClipboardTest& t) { t.PutBlock({1, 0, 0, 0, 'p', 'q'}); }, "p"},
        {"a block shorter than its count field is empty",
         [](ClipboardTest& t) { t.PutBlock({5, 0, 0}); }, ""},
        {"an empty block is empty", [](ClipboardTest& t) { t.PutBlock({}); }, ""},
    };
    // Also without the 32-bit limit: in a 32-bit process the limit is beyond what a size_t holds.
    for (const bool large : {false, true})
    for (const auto& c : cases) {
        Make();
        ASSERT_TRUE(Ctl->SetLargeDocuments(large));
        SetBytes("ABCD");
        // The caret stands in the middle, so both the bytes before it and those pushed behind it
        // are checked.
        Ctl->GotoAdr(2);
        c.put(*this);
        Ctl->Paste();
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(large ? "large documents" : "32-bit limit");
        EXPECT_EQ(Text(), "AB" + c.inserted + "CD");
        EXPECT_EQ(Ctl->GetCurrentAdr(), 2 + int32_t(c.inserted.size()));
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, 2);
        // The selection end is inclusive: four bytes pasted at 2 end at 5. With nothing pasted the
        // end is 1, one below the start, which is how an empty range looks.
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, 1 + int32_t(c.inserted.size()));
        EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected);
        EXPECT_TRUE(Ctl->Document().CanUndo()) << "even an empty paste records its change";
        EXPECT_TRUE(Ctl->Modified());
    }
}

// A refused paste has to be decided before the selection is touched: text, history, selection and
// event log all stay as they were.
TEST_F(ClipboardTest, PasteOfNothingChangesNothing) {
    const struct { const char* what; bool failOpen, readOnly; } cases[] = {
        {"neither format", false, false},
        {"the clipboard cannot be opened", true, false},
        {"read-only", false, true},
    };
    for (const auto& c : cases) {
        Make();
        SetBytes("ABCD");
        Clip().Reset();
        // A format that is neither text nor the private block makes the clipboard non-empty yet
        // useless to Paste. The row with the failing open gets usable text instead, so that only
        // the failed open can stop it.
        if (!c.failOpen) Clip().Data[0xBEEF] = Of("other");
        else Clip().PutText("xy");
        // Set after the clipboard is filled, so the contents are in place before opening starts to
        // fail.
        Clip().FailOpen = c.failOpen;
        Ctl->SetReadOnly(c.readOnly);
        Ctl->SetSelection(true, 1, 2);
        // The selection made just above is logged as well; the log must start empty for the check
        // that Paste raised no event at all.
        Log.Clear();
        Ctl->Paste();
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Text(), "ABCD");
        EXPECT_FALSE(Ctl->Modified());
        EXPECT_FALSE(Ctl->Document().CanUndo());
        EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected);
        EXPECT_TRUE(Log.Events.empty());
        // Switches the open failure off again before the next row fills the clipboard.
        Clip().Reset();
    }
}

// Removing the selected bytes and inserting the new ones must form a single history record, so one
// Undo brings back the old text and one Redo repeats the whole replacement.
TEST_F(ClipboardTest, PasteOverASelectionIsOneUndoableChange) {
    Make();
    SetBytes("0123456789");
    PutBlock({5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'});
    Ctl->SetSelection(true, 5, 3);  // three bytes, bounds reversed
    Ctl->Paste();
    // Bounds 5 and 3 cover "345". Ten bytes less three plus five give twelve, and the caret lands
    // behind the insertion at 3 + 5 = 8.
    EXPECT_EQ(Text(), "012abcde6789");
    EXPECT_EQ(Ctl->GetCurrentAdr(), 8);
    Ctl->Undo();
    EXPECT_EQ(Text(), "0123456789");
    Ctl->Redo();
    EXPECT_EQ(Text(), "012abcde6789");
}

// Empty text counts as something to paste, unlike a clipboard without a usable format: the paste
// runs its full course and records a change although no byte moves.
TEST_F(ClipboardTest, EmptyPasteSelectsAnEmptyRangeAtTheCaret) {
    Make();
    SetBytes("ABCD");
    Ctl->GotoAdr(3);
    Clip().PutText("");
    Log.Clear();
    Ctl->Paste();
    EXPECT_EQ(Text(), "ABCD");
    EXPECT_EQ(Ctl->GetCurrentAdr(), 3);
    EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected);
    // Selected, start 3, end 2: an end one below the start stands for no bytes.
    EXPECT_EQ(Log.Last("ChangeSelection"), "ChangeSelection(1,3,2)");
    EXPECT_EQ(Log.Count("UndoRedo"), 1u);
}

// Cut combines Copy's two clipboard forms with a recorded removal. The bounds are given reversed,
// and the events must still report them in order, as 2 and 6.
TEST_F(ClipboardTest, CutCopiesRemovesAndUndoes) {
    Make();
    SetBytes("0123456789");
    Ctl->SetSelection(true, 6, 2);
    Log.Clear();
    Ctl->Cut();
    EXPECT_EQ(Text(), "01789");
    EXPECT_EQ(Clip().Text(), "32 33 34 35 36 ");
    EXPECT_EQ(Ctl->GetCurrentAdr(), 2);
    EXPECT_FALSE(TVeldanProbe::Caret(*Ctl).Selected);
    EXPECT_TRUE(Ctl->Modified());
    // The record, the copy announced, the selection gone, and then the caret where the bytes were.
    ASSERT_GE(Log.Events.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(Log.Events.begin(), Log.Events.begin() + 3),
              (std::vector<std::string>{"UndoRedo(1,0)", "PasteEnable", "ChangeSelection(0,2,6)"}));
    // How often the caret move is reported is left open, but nothing else may be reported after
    // the selection is gone and each report must name address 2.
    for (size_t i = 3; i < Log.Events.size(); ++i) EXPECT_EQ(Log.Events[i], "MoveCaret(2)");
    Ctl->Undo();
    EXPECT_EQ(Text(), "0123456789");
    EXPECT_EQ(Ctl->GetCurrentAdr(), 2);
}

// With a selection, Delete removes the part of it that exists; without one, it removes the byte at
// the caret. The rows with recorded false remove nothing and so must leave no history record.
TEST_F(ClipboardTest, DeleteRemovesTheSelectionOrTheByteAtTheCaret) {
    const struct {
        const char* what; bool sel; int32_t a, b; int32_t caret; const char* after; int32_t caretAfter; bool recorded;
    } cases[] = {
        {"selection", true, 2, 4, 0, "0156789", 2, true},
        {"reversed selection", true, 4, 2, 9, "0156789", 2, true},
        {"byte under the caret", false, 0, 0, 3, "012456789", 3, true},
        {"last byte", false, 0, 0, 9, "012345678", 9, true},
        {"append position", false, 0, 0, 10, "0123456789", 10, false},
        {"selection beyond the end", true, 20, 30, 5, "0123456789", 10, false},
    };
    for (const auto& c : cases) {
        Make();
        SetBytes("0123456789");
        Ctl->GotoAdr(c.caret);
        if (c.sel) Ctl->SetSelection(true, c.a, c.b);
        Log.Clear();
        Ctl->Delete();
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Text(), c.after);
        // After the last byte at 9 is deleted the caret stays at 9, now the append position. For a
        // selection of 20 to 30 in ten bytes it ends at 10, the end of the document, and not at
        // 20.
        EXPECT_EQ(Ctl->GetCurrentAdr(), c.caretAfter);
        EXPECT_FALSE(TVeldanProbe::Caret(*Ctl).Selected);
        // Holds for the two rows that remove nothing as well: Delete marks the document as
        // modified even where CanUndo stays false.
        EXPECT_TRUE(Ctl->Modified());
        // The prefix matches the report of a cleared selection whatever its bounds, and it comes
        // once even when nothing was selected.
        EXPECT_EQ(Log.Count("ChangeSelection(0"), 1u);
        EXPECT_EQ(Ctl->Document().CanUndo(), c.recorded);
        if (c.recorded) {
            Ctl->Undo();
            EXPECT_EQ(Text(), "0123456789");
        }
    }
}

TEST_F(ClipboardTest, ReadOnlyStopsCutDeleteAndPaste) {
    for (std::function<void(TVeldan&)> op : {std::function<void(TVeldan&)>(&TVeldan::CutClick), {&TVeldan::Delete}, {&TVeldan::Paste}}) {
        Make();
        SetBytes("ABCD");
        // Serves two checks: Paste has something it could insert, and a refused Cut shows by
        // leaving "xy" in place that it did not copy either.
        Clip().PutText("xy");
        Ctl->SetReadOnly(true);
        Ctl->SetSelection(true, 1, 2);
        op(*Ctl);
        EXPECT_EQ(Text(), "ABCD");
        EXPECT_FALSE(Ctl->Modified());
        EXPECT_FALSE(Ctl->Document().CanUndo());
        EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected);
        EXPECT_EQ(Clip().Text(), "xy");
    }
}

// ReadOnly keeps new changes out; stepping through the changes already made still works.
TEST_F(ClipboardTest, ReadOnlyStillUndoesAndRedoes) {
    Make();
    SetBytes("ABCD");
    Ctl->SetSelection(true, 1, 2);
    Ctl->Cut();
    ASSERT_EQ(Text(), "AD");
    // Has to follow the Cut: a read-only control refuses it, and there would be no record to step
    // through.
    Ctl->SetReadOnly(true);
    Ctl->Undo();
    EXPECT_EQ(Text(), "ABCD");
    Ctl->Redo();
    EXPECT_EQ(Text(), "AD");
}

TEST_F(ClipboardTest, CopyToTextDumpsWholeLines) {
    const struct {
        const char* what; uint8_t bpl, offsetMode, hexMode; int32_t first, last; std::string dump;
    } cases[] = {
        {"one line", 4, omHex, hmHex, 1, 2, "000000:  41 42 43 44  ABCD\r\n"},
        {"two lines, the last one short", 4, omHex, hmHex, 3, 4,
         "000000:  41 42 43 44  ABCD\r\n000004:  45 46        EF  \r\n"},
        {"decimal offsets and values", 4, omDec, hmDec, 4, 4, "00000004:  069 070          EF  \r\n"},
        {"binary values", 8, omHex, hmBin, 0, 0,
         "000000:  01000001 01000010 01000011 01000100 01000101 01000110                    ABCDEF  \r\n"},
        {"one byte at a line start", 2, omHex, hmHex, 2, 2, "000002:  43 44  CD\r\n"},
    };
    for (const auto& c : cases) {
        Make();
        SetBytes("ABCDEF");
        Ctl->SetBytesPerLine(c.bpl);
        Ctl->SetOffsetMode(c.offsetMode);
        Ctl->SetHexMode(c.hexMode);
        Ctl->SetSelection(true, c.first, c.last);
        // Puts a private block there beforehand, so its absence afterwards proves that the dump
        // emptied the clipboard and did not just add text to it.
        Clip().Data[HexFormat()] = {0, 0, 0, 0};
        Log.Clear();
        Ctl->CopyToText();
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Clip().Text(), c.dump);
        EXPECT_FALSE(Block()) << "the dump empties the clipboard first";
        // Unlike Copy, the dump does not announce that pasting has become possible.
        EXPECT_EQ(Log.Count("PasteEnable"), 0u);
        EXPECT_FALSE(Plat.Busy);
    }
}

TEST_F(ClipboardTest, CopyToTextDumpsControlBytesAsDotsAndLargeOffsetsInFull) {
    Make();
    // The length is explicit because the first byte is zero. 0x00 and 0x1F become dots, while 0x20
    // and 0x7E appear as themselves, giving ".. ~".
    SetBytes(std::string("\x00\x1F\x20\x7E", 4));
    Ctl->SetBytesPerLine(4);
    Ctl->SetSelection(true, 0, 3);
    Ctl->CopyToText();
    EXPECT_EQ(Clip().Text(), "000000:  00 1F 20 7E  .. ~\r\n");

    Make();
    // SetDataSize takes the last address and not a count, so 0x1000001 becomes the address of the
    // last byte.
    Ctl->SetDataSize(0x1000001);
    Ctl->SetSelection(true, 0x1000001, 0x1000001);
    Ctl->CopyToText();
    const std::string line = *Clip().Text();
    // The label is padded to at least six digits but not cut to six: seven digits, a colon and two
    // spaces make the ten characters compared.
    EXPECT_EQ(line.substr(0, 10), "1000000:  ");
}

// Every byte value, in every mode and in line lengths around the 16-byte blocks of the fast
// path, against the dump built with the printf patterns.
TEST_F(ClipboardTest, CopyToTextMatchesThePrintfPatternsForEveryByte) {
    std::string doc;
    // Since 7 is odd, i * 7 runs through all 256 byte values in each stretch of 256 positions. The
    // i / 256 term shifts the pattern by one after each stretch, so it does not simply repeat.
    for (int i = 0; i < 600; ++i) doc.push_back(char((i * 7 + i / 256) & 0xFF));
    for (uint8_t bpl : {uint8_t(16), uint8_t(17), uint8_t(32), uint8_t(47), uint8_t(5)}) {
        for (uint8_t hexMode : {uint8_t(hmHex), uint8_t(hmDec), uint8_t(hmBin)}) {
            for (uint8_t offsetMode : {uint8_t(omHex), uint8_t(omDec)}) {
                Make();
                SetBytes(doc);
                Ctl->SetBytesPerLine(bpl);
                Ctl->SetHexMode(hexMode);
                Ctl->SetOffsetMode(offsetMode);
                // Reversed bounds, 3 to 590. The dump starts at the line holding 3, which is why
                // the expected text starts at 0. At 32 and 47 bytes a line the last line runs past
                // the 600 bytes and needs filling.
                Ctl->SetSelection(true, 590, 3);
                Ctl->CopyToText();
                std::string want;
                char buf[32];
                for (int64_t i = 0; i <= 590; i += bpl) {
                    std::snprintf(buf, sizeof buf, offsetMode == omHex ? "%6.6llX:  " : "%8.8lld:  ", (long long)i);
                    want += buf;
                    // Begins with the space that separates the values from the characters;
                    // together with the space after the last value it makes the gap of two.
                    std::string chars = " ";
                    for (int64_t j = i; j < i + bpl; ++j) {
                        if (j < int64_t(doc.size())) {
                            const uint8_t b = uint8_t(doc[size_t(j)]);
                            if (hexMode == hmHex) std::snprintf(buf, sizeof buf, "%2.2X ", b);
                            else if (hexMode == hmDec) std::snprintf(buf, sizeof buf, "%3.3d ", b);
                            else std::snprintf(buf, sizeof buf, "%s ", TVeldan::IntToBin(b).c_str());
                            want += buf;
                            // Only values below 32 turn into dots; 0x7F and above are passed on
                            // unchanged.
                            chars.push_back(b < 32 ? '.' : char(b));
                        } else {
                            // A missing byte takes the width of a value with its space: three in
                            // hex, four in decimal, nine in binary.
                            want += std::string(hexMode == hmHex ? 3 : hexMode == hmDec ? 4 : 9, ' ');
                            chars.push_back(' ');
                        }
                    }
                    want += chars + "\r\n";
                }
                EXPECT_EQ(Clip().Text(), want) << "BytesPerLine " << int(bpl) << ", HexMode " << int(hexMode)
                                               << ", OffsetMode " << int(offsetMode);
            }
        }
    }
}

// The command must return before it empties the clipboard or shows the busy state, hence the check
// that busy was not entered even once.
TEST_F(ClipboardTest, CopyToTextWithoutSelectionDoesNothing) {
    Make();
    SetBytes("ABCDEF");
    Clip().PutText("keep");
    Ctl->CopyToText();
    EXPECT_EQ(Clip().Text(), "keep");
    EXPECT_EQ(Plat.BusyCount, 0);
}

TEST_F(ClipboardTest, CopyToAClipboardThatCannotBeOpenedAnnouncesNothing) {
    Make();
    SetBytes("AB");
    Ctl->SetSelection(true, 0, 1);
    Clip().FailOpen = true;
    Log.Clear();
    Ctl->Copy();
    // The clipboard object outlives this control, so the failure is switched off as soon as the
    // Copy has run.
    Clip().FailOpen = false;
    EXPECT_TRUE(Clip().Data.empty());
    EXPECT_EQ(Log.Count("PasteEnable"), 0u);
    EXPECT_FALSE(Plat.Busy);
}

// Handlers that change the document in the middle of an edit: the edit gives up or goes on
// within the document as it now is, and nothing outside the buffer is touched (ASan watches).
TEST_F(ClipboardTest, EditsSurviveHandlersThatChangeTheDocument) {
    const struct { const char* what; std::function<void(TVeldan&)> edit; } edits[] = {
        {"paste at the caret", [](TVeldan& v) { v.GotoAdr(8); v.Paste(); }},
        {"paste over a selection", [](TVeldan& v) { v.SetSelection(true, 4, 9); v.Paste(); }},
        {"cut", [](TVeldan& v) { v.SetSelection(true, 4, 9); v.Cut(); }},
        {"delete a selection", [](TVeldan& v) { v.SetSelection(true, 4, 9); v.Delete(); }},
        {"delete at the caret", [](TVeldan& v) { v.GotoAdr(9); v.Delete(); }},
    };
    const struct { const char* what; std::function<void(TVeldan&)> meddle; } meddlers[] = {
        {"empties it", [](TVeldan& v) { v.SetDataSize(-1); }},
        {"shrinks it", [](TVeldan& v) { v.SetDataSize(2); }},
        {"grows it", [](TVeldan& v) { v.SetDataSize(99); }},
        {"moves the selection away", [](TVeldan& v) { v.SetSelection(true, 50, 70); }},
    };
    for (const auto& e : edits) {
        for (const auto& m : meddlers) {
            for (int which = 0; which < 9; ++which) {
                Make();
                SetBytes("0123456789");
                PutBlock({3, 0, 0, 0, 'x', 'y', 'z'});
                // One of three events, at its first, second or third firing.
                int calls = 0;
                // The remainder picks the event and the quotient the firing: 7 gives event 1, the
                // selection change, at its third firing.
                const int event = which % 3, nth = which / 3;
                auto hook = [&] {
                    // Counting before the disturbance runs keeps it from nesting: it raises events
                    // itself, and by then the counter has passed nth. An edit that does not fire
                    // the event often enough runs undisturbed.
                    if (calls++ == nth) m.meddle(*Ctl);
                };
                if (event == 0) Ctl->OnUndoRedo = [&](bool, bool) { hook(); };
                if (event == 1) Ctl->OnChangeSelection = [&](bool, int32_t, int32_t) { hook(); };
                if (event == 2) Ctl->OnMoveCaret = [&](int32_t) { hook(); };
                // The handlers are already in place here, so events from the edit's own GotoAdr or
                // SetSelection count as firings too.
                e.edit(*Ctl);
                SCOPED_TRACE(std::string(e.what) + ", a handler " + m.what);
                EXPECT_LE(Ctl->DataSize(), Ctl->Document().Capacity());
                EXPECT_GE(Ctl->DataSize(), 0);
                // The history never applies a record outside the document either.
                while (Ctl->Document().CanUndo()) Ctl->Undo();
                EXPECT_LE(Ctl->DataSize(), Ctl->Document().Capacity());
            }
        }
    }
}

// A handler that moves the selection while an edit records itself: the edit removes the range
// it recorded, so that undoing everything gives back the document exactly.
TEST_F(ClipboardTest, UndoRestoresTheDocumentWhenAHandlerMovesTheSelectionDuringAnEdit) {
    const struct { const char* what; std::function<void(TVeldan&)> edit; std::string after; } edits[] = {
        {"cut", [](TVeldan& v) { v.Cut(); }, "0129"},
        {"delete", [](TVeldan& v) { v.Delete(); }, "0129"},
        {"paste", [](TVeldan& v) { v.Paste(); }, "012xyz9"},
        {"typing a character", [](TVeldan& v) {
             TVeldanProbe::Caret(v).Col += TVeldanProbe::Style(v).BytesPerLine;  // the character side
             v.HandleKeyPress('q');
         }, "012q9"},
        {"typing a digit", [](TVeldan& v) { v.HandleKeyPress('7'); }, "012\x07" "9"},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        Make();
        SetBytes("0123456789");
        PutBlock({3, 0, 0, 0, 'x', 'y', 'z'});
        Ctl->SetSelection(true, 3, 8);
        bool once = true;
        Ctl->OnUndoRedo = [&](bool, bool) {
            // Acts on the first record only, since the Undo calls at the end raise the same event
            // and must run undisturbed.
            if (std::exchange(once, false)) Ctl->SetSelection(true, 0, 1);
        };
        e.edit(*Ctl);
        EXPECT_EQ(Text(), e.after);
        while (Ctl->Document().CanUndo()) Ctl->Undo();
        EXPECT_EQ(Text(), "0123456789");
    }
}

// Sizes are worked out in 64 bits before anything is allocated: data that the clipboard's cap
// (or a 32-bit process) cannot hold is refused with a beep, and the clipboard, the document and
// the history stay as they were. The documents are zeros, which cost nothing to hold.
TEST_F(ClipboardTest, DataBeyondTheClipboardCapIsRefusedAndChangesNothing) {
    constexpr int64_t kOver4G = (int64_t(1) << 32) + 16;
    // The limits count the overhead too. For n bytes the hex text needs 3n + 1 and the block n +
    // 4, so kMaxBlockBytes - 3 comes to one byte too many. UTF-16 doubles each character and the
    // closing zero.
    const struct {
        const char* what; int64_t size; bool textSide; int32_t codePage; uint8_t bpl, hexMode;
        TClipResult (TVeldan::*run)();
    } cases[] = {
        // A 32-bit count of 2^32 + 16 is 16: the old code made blocks for that and wrote past them.
        {"Copy of 2^32 + 16 bytes, hex side", kOver4G, false, 0, 16, hmHex, &TVeldan::Copy},
        {"Copy of 2^32 + 16 bytes, text side", kOver4G, true, 0, 16, hmHex, &TVeldan::Copy},
        {"Cut of 2^32 + 16 bytes", kOver4G, false, 0, 16, hmHex, &TVeldan::Cut},
        // Three characters a byte pass the cap long before the bytes do.
        {"Copy whose hex text passes the cap", hexblock::kMaxBlockBytes / 3 + 1, false, 0, 16, hmHex, &TVeldan::Copy},
        {"Cut whose hex text passes the cap", hexblock::kMaxBlockBytes / 3 + 1, false, 0, 16, hmHex, &TVeldan::Cut},
        {"Copy whose block passes the cap", hexblock::kMaxBlockBytes - 3, true, 0, 16, hmHex, &TVeldan::Copy},
        {"Copy as UTF-16 text passing the cap", hexblock::kMaxBlockBytes / 2, true, 1252, 16, hmHex, &TVeldan::Copy},
        // One byte a line in binary is about 23 characters a byte: 187 MB make over 4 GiB.
        {"CopyToText, one byte a line in binary", 187000000, false, 0, 1, hmBin, &TVeldan::CopyToText},
        {"CopyToText over the cap", hexblock::kMaxBlockBytes / 22 + 1, false, 0, 1, hmBin, &TVeldan::CopyToText},
        // About 4.75 characters a byte: within the cap as 8-bit text, beyond it as UTF-16.
        {"CopyToText as UTF-16", hexblock::kMaxBlockBytes / 8, false, 1252, 16, hmHex, &TVeldan::CopyToText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make();
        // Has to come before the size is set, as some rows need more than 32-bit addresses can
        // reach.
        ASSERT_TRUE(Ctl->SetLargeDocuments(true));
        // The argument is the last address, hence one less than the size that DataSize reports
        // below.
        ASSERT_TRUE(Ctl->SetDataSize(c.size - 1));
        ASSERT_TRUE(Ctl->SetCharCodePage(c.codePage));
        Ctl->SetBytesPerLine(c.bpl);
        Ctl->SetHexMode(c.hexMode);
        // The first column past the line's bytes is on the character side, so the test follows
        // each row's line length.
        TVeldanProbe::Caret(*Ctl).Col = c.textSide ? c.bpl + 1 : 1;
        Ctl->SetSelection(true, 0, c.size - 1);
        Clip().Reset();
        // A known text to recognise afterwards: a refusal that came only after emptying the
        // clipboard would lose it.
        Clip().PutText("kept");
        Log.Clear();
        // Setting up is not part of the test; from here exactly one beep may come.
        Plat.Beeps = 0;
        EXPECT_EQ((Ctl.get()->*c.run)(), TClipResult::TooLarge);
        EXPECT_EQ(Plat.Beeps, 1);
        EXPECT_EQ(Clip().Text(), "kept") << "the clipboard is left as it was";
        EXPECT_FALSE(Block());
        EXPECT_EQ(Clip().OpenLevel, 0);
        EXPECT_EQ(Log.Count("PasteEnable"), 0u);
        EXPECT_EQ(Ctl->DataSize(), c.size);
        EXPECT_FALSE(Ctl->Modified());
        EXPECT_FALSE(Ctl->Document().CanUndo());
        EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected);
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, c.size - 1);
        EXPECT_FALSE(Plat.Busy);
    }
}

// Cut makes its clipboard blocks before it records or removes anything: without memory for
// them it beeps and changes nothing, where it used to remove the bytes and copy none.
TEST_F(ClipboardTest, ACutWithoutMemoryForItsBlocksChangesNothing) {
    const struct { const char* what; size_t failFrom; bool textSide; } cases[] = {
        {"the hex text", 19, false},  // 6 bytes: 19 characters with the zero, the block 10 bytes
        {"the private block", 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make();
        SetBytes("0123456789");
        TVeldanProbe::Caret(*Ctl).Col = c.textSide ? 17 : 1;
        Ctl->SetSelection(true, 2, 7);
        Clip().Reset();
        Clip().PutText("kept");
        Clip().FailAllocFrom = c.failFrom;
        Log.Clear();
        Plat.Beeps = 0;
        EXPECT_EQ(Ctl->Cut(), TClipResult::NoMemory);
        EXPECT_EQ(Plat.Beeps, 1);
        EXPECT_EQ(Text(), "0123456789");
        EXPECT_FALSE(Ctl->Modified());
        EXPECT_FALSE(Ctl->Document().CanUndo());
        EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected);
        EXPECT_EQ(Clip().Text(), "kept");
        EXPECT_EQ(Log.Count("PasteEnable"), 0u);
        // Copy and the dump refuse alike, and leave the clipboard alone too.
        EXPECT_EQ(Ctl->Copy(), TClipResult::NoMemory);
        EXPECT_EQ(Ctl->CopyToText(), TClipResult::NoMemory);
        // One beep for each refusal: the Cut above, then Copy, then the dump.
        EXPECT_EQ(Plat.Beeps, 3);
        EXPECT_EQ(Clip().Text(), "kept");
        // With the memory there, the same Cut goes through.
        Clip().FailAllocFrom = size_t(-1);
        EXPECT_EQ(Ctl->Cut(), TClipResult::Done);
        EXPECT_EQ(Text(), "0189");
        EXPECT_EQ(Block(), (ByteVec{6, 0, 0, 0, '2', '3', '4', '5', '6', '7'}));
        Clip().Reset();
    }
}

// The dump's length is worked out without a pass over its lines; the text written must come to
// exactly that, also where the labels grow a digit (hex 0x1000000, decimal 100000000) and at 2^32.
TEST_F(ClipboardTest, TheDumpIsExactlyAsLongAsWorkedOut) {
    const struct { const char* what; uint8_t bpl, offsetMode, hexMode; int64_t first, last; } cases[] = {
        {"hex labels growing to seven digits", 16, omHex, hmHex, 0xFFFFC0, 0x1000040},
        {"an odd line length across the step", 7, omHex, hmDec, 0xFFFFF0, 0x1000005},
        {"decimal labels growing to nine digits", 3, omDec, hmBin, 99999990, 100000010},
        {"eight hex digits beyond 4 GiB", 255, omHex, hmHex, (int64_t(1) << 32) - 600, (int64_t(1) << 32) + 600},
        {"a short last line", 16, omDec, hmHex, 0x1000040, 0x1000050},
        {"one byte", 1, omHex, hmBin, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make();
        ASSERT_TRUE(Ctl->SetLargeDocuments(true));
        // Leaves three bytes behind the last selected one, so the dump has to finish its last line
        // with bytes outside the selection.
        ASSERT_TRUE(Ctl->SetDataSize(c.last + 3));
        Ctl->SetBytesPerLine(c.bpl);
        Ctl->SetOffsetMode(c.offsetMode);
        Ctl->SetHexMode(c.hexMode);
        std::vector<char> buf;
        TNoProgress none;
        // WriteTextDump asks for its whole buffer through this callback, so the size it requests
        // can be compared with the length worked out beforehand.
        const auto n = Ctl->WriteTextDump(c.first, c.last, [&](size_t size) {
            buf.resize(size);
            return buf.data();
        }, none);
        // The result must be tested before it is read; without one there is no length for the
        // checks below.
        ASSERT_TRUE(n);
        // DumpLength counts the closing zero, while the returned length leaves it out.
        EXPECT_EQ(int64_t(buf.size()), Ctl->DumpLength(c.first, c.last));
        EXPECT_EQ(*n + 1, buf.size()) << "the text and its zero fill the buffer exactly";
        // A stray zero inside the text would end strlen early. The document's own zero bytes do
        // not, since they are written as digits and dots.
        EXPECT_EQ(std::strlen(buf.data()), *n);
    }
}

}  // namespace
}  // namespace veldan::test
