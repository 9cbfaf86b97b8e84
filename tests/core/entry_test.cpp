// Byte entry: digits per mode, characters, insert, append, replacing a selection, refusals.
#include "Fixture.h"

namespace veldan::test {
namespace {

// Each test puts a fresh control in a known state with Start, types into it with Type, and then
// compares the text, caret, beeps, undo history and modified flag. Start sets the document, mode,
// insert flag and caret, and only then clears the event log and beep count, so setup leaves no
// trace in them. InsertMode belongs to the class TVeldan, not to one control, which is why Start
// sets it anew each time. The caret's Digit holds how many digits the current cell has taken, and
// tests set Col to 17 to type on the character side.
class EntryTest : public ControlTest {
protected:
    void Type(const std::string& s) { headless::TUser(*Win).Type(s); }
    void Start(const std::string& doc, int32_t caret, uint8_t mode = hmHex, bool insert = false) {
        Make();
        SetBytes(doc);
        Ctl->SetHexMode(mode);
        TVeldan::InsertMode = insert;
        Ctl->GotoAdr(caret);
        Log.Clear();
        Plat.Beeps = 0;
    }
};

TEST_F(EntryTest, DigitsPerMode) {
    // The decimal case 256 runs 2, then 25 (0x19), then 256, which exceeds 255: the third digit is
    // refused and 0x19 stays with the caret still on 0. In the last case the 9 after such a
    // refusal starts a new cell, so insert mode puts 0x09 in front of 0x19. Documents with NUL
    // bytes give their length, since a plain literal would end at the first one.
    const struct {
        const char* what; uint8_t mode; bool insert; std::string doc; int32_t caret; const char* typed;
        std::string after; int32_t caretAfter; int beeps;
    } cases[] = {
        {"hex: first digit is the whole value", hmHex, false, std::string("\0\0", 2), 0, "4", std::string("\x04\0", 2), 0, 0},
        {"hex: second digit completes the cell", hmHex, false, std::string("\0\0", 2), 0, "41", std::string("\x41\0", 2), 1, 0},
        {"hex: small letters", hmHex, false, std::string("\0\0", 2), 0, "af", std::string("\xAF\0", 2), 1, 0},
        {"hex: not a digit", hmHex, false, std::string("\0\0", 2), 0, "g", std::string("\0\0", 2), 0, 1},
        {"hex: over an old value", hmHex, false, "\x3C\x3C", 0, "7A", "\x7A\x3C", 1, 0},
        {"dec: 255", hmDec, false, "xx", 0, "255", "\xFFx", 1, 0},
        {"dec: 256 refused at the third digit", hmDec, false, "xx", 0, "256", "\x19x", 0, 1},
        {"dec: 999 refused at the third digit", hmDec, false, "xx", 0, "999", "\x63x", 0, 1},
        {"dec: a hex letter is not a digit", hmDec, false, "xx", 0, "a", "xx", 0, 1},
        {"bin: eight ones", hmBin, false, "xx", 0, "11111111", "\xFFx", 1, 0},
        {"bin: two is not a digit", hmBin, false, "xx", 0, "2", "xx", 0, 1},
        {"insert: the first digit inserts", hmHex, true, "ABCDEFG", 5, "7", "ABCDE\x07" "FG", 5, 0},
        {"insert: the second digit completes it", hmHex, true, "ABCDEFG", 5, "7F", "ABCDE\x7F" "FG", 6, 0},
        {"overwrite on the append position appends", hmHex, false, "AB", 2, "5", "AB\x05", 2, 0},
        {"a refused digit starts the cell afresh", hmDec, true, "xx", 0, "2569", "\x09\x19xx", 0, 1},
    };
    for (const auto& c : cases) {
        Start(c.doc, c.caret, c.mode, c.insert);
        Type(c.typed);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Text(), c.after);
        EXPECT_EQ(Ctl->GetCurrentAdr(), c.caretAfter);
        EXPECT_EQ(Plat.Beeps, c.beeps);
        // Only a single refused key leaves the document unmodified. With 256 there is a beep too,
        // but the digits 2 and 5 were already written.
        EXPECT_EQ(Ctl->Modified(), !(c.beeps == 1 && std::string(c.typed).size() == 1)) << "a refused digit counts too";
    }
}

TEST_F(EntryTest, EveryDigitIsOneUndoStep) {
    // The states are the text before typing, after the 4 and after the 1. In insert mode only the
    // first digit lengthens the document; the second changes the inserted 0x04 to 0x41.
    const struct { const char* what; bool insert; std::vector<std::string> states; } cases[] = {
        {"overwrite", false, {std::string("\0\0", 2), std::string("\x04\0", 2), std::string("\x41\0", 2)}},
        {"insert", true, {std::string("\0\0", 2), std::string("\x04\0\0", 3), std::string("\x41\0\0", 3)}},
    };
    for (const auto& c : cases) {
        Start(c.states[0], 0, hmHex, c.insert);
        Type("41");
        EXPECT_EQ(Text(), c.states[2]) << c.what;
        EXPECT_EQ(Log.Count("UndoRedo"), 2u) << c.what;
        Ctl->Undo();
        EXPECT_EQ(Text(), c.states[1]) << c.what;
        Ctl->Undo();
        EXPECT_EQ(Text(), c.states[0]) << c.what;
    }
}

TEST_F(EntryTest, TheHistoryHearsOfTheByteBeforeItIsWritten) {
    Start("AB", 0);
    std::vector<int> seen;
    // The handler reads byte 0 at the moment the event fires. Seeing 'A' once proves that the
    // event comes before the write and comes a single time for one digit.
    Ctl->OnUndoRedo = [&](bool, bool) { seen.push_back(Ctl->GetByteData(0)); };
    Type("5");
    EXPECT_EQ(seen, std::vector<int>{'A'});
    EXPECT_EQ(Ctl->GetByteData(0), 5);
}

TEST_F(EntryTest, ADigitReplacesTheSelection) {
    Start("0123456", 0);
    // The ends are given backwards and both belong to the selection, so bytes 2 to 4 go and "01"
    // and "56" remain.
    Ctl->SetSelection(true, 4, 2);
    Type("A");
    EXPECT_EQ(Text(), "01\x0A" "56");
    EXPECT_EQ(Ctl->GetCurrentAdr(), 2);
    EXPECT_FALSE(TVeldanProbe::Caret(*Ctl).Selected);
    Type("B");
    EXPECT_EQ(Text(), "01\xAB" "56");
    EXPECT_EQ(Ctl->GetCurrentAdr(), 3);
    Ctl->Undo();
    EXPECT_EQ(Text(), "01\x0A" "56");
    // Removing the selection and writing the first digit are one step, so this single Undo brings
    // back all three bytes.
    Ctl->Undo();
    EXPECT_EQ(Text(), "0123456");
}

TEST_F(EntryTest, ACharacterReplacesTheSelectionWhateverTheMode) {
    for (bool insert : {false, true}) {
        Start("0123456", 0, hmHex, insert);
        // Column 17 puts the caret on the character side, so z is taken as a character although
        // the mode is hex, where it is no digit.
        TVeldanProbe::Caret(*Ctl).Col = 17;
        Ctl->SetSelection(true, 1, 5);
        Type("z");
        EXPECT_EQ(Text(), "0z6") << insert;
        EXPECT_EQ(Ctl->GetCurrentAdr(), 2) << insert;
    }
}

TEST_F(EntryTest, CharacterSide) {
    // Nothing on this side beeps or counts digits. A read-only document keeps its bytes while the
    // caret still advances, unlike the value side, where a digit leaves the caret in place.
    const struct { const char* what; bool insert, readOnly; const char* typed; std::string after; int32_t caretAfter; } cases[] = {
        {"overwrite", false, false, "Az", "Az23", 2},
        {"insert", true, false, "Az", "Az0123", 2},
        {"control characters are ignored", false, false, "\b\t\r\x1b", "0123", 0},
        {"read-only still moves on", false, true, "xy", "0123", 2},
        {"characters above 127", false, false, "\xE9", "\xE9" "123", 1},
    };
    for (const auto& c : cases) {
        Start("0123", 0, hmHex, c.insert);
        TVeldanProbe::Caret(*Ctl).Col = 17;
        Ctl->SetReadOnly(c.readOnly);
        // A plain char may be signed, so 0xE9 can arrive as a negative value and must still be
        // stored as the same byte.
        for (char ch : std::string(c.typed)) Ctl->HandleKeyPress(ch);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Text(), c.after);
        EXPECT_EQ(Ctl->GetCurrentAdr(), c.caretAfter);
        EXPECT_EQ(Plat.Beeps, 0);
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).Digit, 0);
    }
}

TEST_F(EntryTest, ReadOnlyValueSide) {
    Start("0123", 1);
    Ctl->SetReadOnly(true);
    Type("5g");
    EXPECT_EQ(Text(), "0123");
    EXPECT_EQ(Ctl->GetCurrentAdr(), 1);
    EXPECT_EQ(Plat.Beeps, 1) << "only the non-digit beeps";
    EXPECT_FALSE(Ctl->Modified());
    EXPECT_FALSE(Ctl->Document().CanUndo());
}

TEST_F(EntryTest, ARefusedDigitStillMarksTheDocumentModified) {
    Start("xx", 0, hmDec);
    Type("26");
    // The digits 2 and 6 have already marked the document, so the flag is cleared here; otherwise
    // the check below could not tell that the refused digit set it again.
    Ctl->Document().SetModified(false);
    const bool couldUndo = Ctl->Document().CanUndo();
    Log.Clear();
    Type("0");  // 260 > 255
    EXPECT_TRUE(Ctl->Modified());
    EXPECT_EQ(Log.Count("UndoRedo"), 0u) << "nothing recorded";
    EXPECT_EQ(Ctl->Document().CanUndo(), couldUndo);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).Digit, 0);
}

TEST_F(EntryTest, ADigitAfterACaretMoveCombinesWithTheNewByte) {
    // Ctrl+Home leaves Digit at 1, so the 5 counts as a second digit and joins the byte now under
    // the caret. 0x03 gives 3 * 16 + 5 = 0x35 and completes the cell; 0x30 gives 48 * 16 + 5 =
    // 773, which is refused.
    const struct { const char* what; uint8_t byte0; std::string after0; int32_t caretAfter; int beeps; } cases[] = {
        {"fits", 0x03, "\x35", 1, 0},
        {"too large", 0x30, "\x30", 0, 1},
    };
    for (const auto& c : cases) {
        Start("xyz", 2);
        Ctl->SetByteData(0, c.byte0);
        Type("1");
        headless::TUser(*Win).Key(TKey::Home, TShiftState{false, true, false});  // Ctrl+Home keeps the count
        Type("5");
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Text().substr(0, 1), c.after0);
        EXPECT_EQ(Ctl->GetCurrentAdr(), c.caretAfter);
        EXPECT_EQ(Plat.Beeps, c.beeps);
    }
}

TEST_F(EntryTest, AFurtherDigitOnTheAppendPositionAppendsANewByte) {
    Start("AB", 0);
    Type("1");
    headless::TUser(*Win).Key(TKey::End, TShiftState{false, true, false});  // Ctrl+End: caret on 2
    ASSERT_EQ(TVeldanProbe::Caret(*Ctl).Digit, 1);
    // The count is still 1, but there is no byte at position 2 to combine with. The 7 therefore
    // becomes the first digit of a new byte, and Digit ends at 1 again.
    Type("7");
    EXPECT_EQ(Text(), "\x01" "B\x07");
    EXPECT_EQ(Ctl->GetCurrentAdr(), 2);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).Digit, 1);
    EXPECT_EQ(Plat.Beeps, 0);
}

TEST_F(EntryTest, DigitCharsAreSharedButEachControlKeepsItsBase) {
    Start("\x01\x01", 0, hmHex);
    headless::THeadlessPlatform plat2;
    TVeldan other(plat2);
    other.CreateHandle();
    // This must come after Start, because the mode set last decides which digits both controls
    // accept. The second control has its own platform, so the beep counted below comes from Ctl.
    other.SetHexMode(hmBin);
    Type("A");
    EXPECT_EQ(Plat.Beeps, 1) << "the other control's binary digits are in force";
    Type("11");
    EXPECT_EQ(Ctl->GetByteData(0), 0x11) << "still computed in base 16";
}

// A run of typed bytes stays a piece or two however long it is, and every digit stays its own
// Undo step that gives back exactly the bytes before it.
TEST_F(EntryTest, ARunOfTypedBytesStaysFewPiecesAndEachDigitUndoes) {
    const struct { const char* what; uint8_t mode; bool insert; const char* digits; } cases[] = {
        {"hex, insert", hmHex, true, "7E"},
        {"hex, overwrite", hmHex, false, "c3"},
        {"dec, insert", hmDec, true, "201"},
        {"dec, overwrite", hmDec, false, "099"},
        {"bin, overwrite", hmBin, false, "10110010"},
    };
    constexpr int kBytes = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(std::string(100, 'x'), 20, c.mode, c.insert);
        // The limit has to exceed the longest run: 60 bytes of eight binary digits make 480 steps,
        // and all of them are undone below.
        Ctl->SetMaxUndo(1000);
        const size_t before = Ctl->Document().Pieces().PieceCount();
        std::vector<std::string> states{Text()};
        for (int i = 0; i < kBytes; ++i)
            for (const char* d = c.digits; *d; ++d) {
                // Digits go in one at a time so that states[k] is the text after k digits, which
                // the Undo and Redo loops rely on.
                Type(std::string(1, *d));
                states.push_back(Text());
            }
        const std::string value = states.back().substr(20, 1);
        EXPECT_EQ(states.back().substr(20, kBytes), std::string(kBytes, value[0]));
        EXPECT_EQ(Ctl->GetCurrentAdr(), 20 + kBytes);
        // Typing inside a piece can split it into a head and a tail around the new bytes. The
        // small allowance covers that, while 60 separate pieces would exceed it.
        EXPECT_LE(Ctl->Document().Pieces().PieceCount(), before + 3) << "typed bytes join into one piece";
        for (size_t k = states.size() - 1; k > 0; --k) {
            Ctl->Undo();
            ASSERT_EQ(Text(), states[k - 1]) << "after undoing digit " << k;
        }
        for (size_t k = 1; k < states.size(); ++k) {
            Ctl->Redo();
            ASSERT_EQ(Text(), states[k]) << "after redoing digit " << k;
        }
    }
}

TEST_F(EntryTest, HandlersThatShrinkTheDocumentCannotMakeEntryWriteOutside) {
    // Every event of an entry runs host code; whichever of them empties most of the document,
    // entry writes nothing outside it (the sanitizer watches).
    for (int hook = 0; hook < 3; ++hook) {
        // Picks which call of the chosen event does the shrinking, as one entry can raise an event
        // more than once.
        for (int when = 0; when < 3; ++when) {
            for (bool insert : {false, true}) {
                for (bool sel : {false, true}) {
                    // The caret on 9 and a selection of 7 to 9 both lie outside the document once
                    // it is cut to one byte, so any position kept from before the event would be
                    // stale.
                    Start("0123456789", 9, hmHex, insert);
                    if (sel) Ctl->SetSelection(true, 7, 9);
                    int calls = 0;
                    auto meddle = [&, when] {
                        // The counter moves on before SetDataSize runs, so events raised by the
                        // shrinking itself cannot trigger it a second time.
                        if (calls++ == when) Ctl->SetDataSize(1);
                    };
                    // Handlers are attached after the selection is set, so calls counts only what
                    // typing raises.
                    if (hook == 0) Ctl->OnUndoRedo = [&](bool, bool) { meddle(); };
                    if (hook == 1) Ctl->OnChangeSelection = [&](bool, int32_t, int32_t) { meddle(); };
                    if (hook == 2) Ctl->OnMoveCaret = [&](int32_t) { meddle(); };
                    Type("4");
                    Type("2");
                    EXPECT_LE(Ctl->DataSize(), Ctl->Document().Capacity());
                }
            }
        }
    }
}

}  // namespace
}  // namespace veldan::test
