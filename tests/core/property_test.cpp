// Undo and redo as a property: any run of at most MaxUndo edits, fully undone, gives back the
// original bytes, and fully redone, the final bytes.
#include <random>

#include "Fixture.h"

namespace veldan::test {
namespace {

class UndoPropertyTest : public ControlTest {};

TEST_F(UndoPropertyTest, UndoingEverythingRestoresAndRedoingEverythingReplays) {
    // The fixed seed lets a failing round come back when the same build runs again.
    std::mt19937 rng(2024);
    // Gives 0 to n - 1 and needs n above zero, since the remainder by zero is undefined. Positions
    // therefore use pick(n + 1), which also allows the end of the data, and selections are guarded
    // by n > 0.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const std::string alphabet = "abAB\x00\xFF";
    for (int round = 0; round < 100; ++round) {
        const int32_t limit = 5 + pick(40);
        TVeldan::UndoLimit = limit;
        Make();
        Win->Canvas().Record = false;  // the drawing is not what this test looks at
        std::string doc(size_t(pick(60)), 'a');
        for (char& c : doc) c = alphabet[size_t(pick(int(alphabet.size())))];
        SetBytes(doc);
        // Taken after SetBytes, as this content is what undoing must return to.
        const std::vector<uint8_t> original = Bytes();
        headless::TUser user(*Win);
        std::vector<std::string> done;

        // Stop before the ring is full (an op makes at most two records), so that every record
        // made is still undoable.
        for (int op = 0; op < 80 && Ctl->Document().History().FCount + 2 <= limit; ++op) {
            TVeldan::InsertMode = pick(2) == 0;
            // Read again for each operation, because the one before may have changed the size.
            const int32_t n = Ctl->DataSize();
            switch (pick(9)) {
                // Col 1 puts the caret among the hex values, where a key is a digit; Col 17 in the
                // next case puts it among the characters.
                case 0: TVeldanProbe::Caret(*Ctl).Col = 1; Ctl->GotoAdr(pick(n + 1)); user.Type(std::string(1, "0123456789abcdef"[pick(16)])); done.push_back("digit"); break;
                case 1: TVeldanProbe::Caret(*Ctl).Col = 17; Ctl->GotoAdr(pick(n + 1)); user.Type(std::string(1, alphabet[size_t(pick(4))])); done.push_back("char"); break;
                case 2: {
                    std::string clip(size_t(pick(6)), 'x');
                    for (char& c : clip) c = alphabet[size_t(pick(int(alphabet.size())))];
                    // The clipboard block is a four-byte length, lowest byte first, followed by
                    // the data. A clip has at most 5 bytes, so the first length byte is enough.
                    std::vector<uint8_t> block{uint8_t(clip.size()), 0, 0, 0};
                    block.insert(block.end(), clip.begin(), clip.end());
                    headless::ProcessClipboard().Data[TVeldanProbe::ClipboardFormat(*Ctl)] = block;
                    Ctl->ClearSelection();
                    Ctl->GotoAdr(pick(n + 1));
                    if (pick(2) && n > 0) Ctl->SetSelection(true, pick(n), pick(n));
                    Ctl->Paste();
                    done.push_back("paste");
                    break;
                }
                case 3: Ctl->ClearSelection(); Ctl->GotoAdr(pick(n + 1)); Ctl->Delete(); done.push_back("delete"); break;
                case 4: if (n > 0) { Ctl->SetSelection(true, pick(n), pick(n)); Ctl->Cut(); done.push_back("cut"); } break;
                case 5: Ctl->ClearSelection(); Ctl->GotoAdr(pick(n + 1)); user.Key(TKey::Backspace); done.push_back("backspace"); break;
                case 6: Ctl->GotoAdr(pick(n + 1)); Ctl->ReplaceStr(std::string(1, alphabet[size_t(pick(4))]), pick(2) == 0, pick(2) == 0, pick(2) ? "Z" : "zz"); done.push_back("replace"); break;
                case 7: if (n > 0) { TVeldanProbe::Caret(*Ctl).Col = 1; Ctl->SetSelection(true, pick(n), pick(n)); Ctl->EnterValue(uint8_t(pick(16)), true); done.push_back("replace selection"); } break;
                default: TVeldanProbe::Caret(*Ctl).Col = 1; Ctl->GotoAdr(pick(n + 1)); user.Type("7f"); done.push_back("two digits"); break;
            }
        }
        const std::vector<uint8_t> final = Bytes();
        std::string trail;
        for (const auto& d : done) trail += d + ", ";
        // Set up before the assertions, so a failure reports the round and the operations that led
        // to it.
        SCOPED_TRACE("round " + std::to_string(round) + ": " + trail);
        int undone = 0;
        // The bound on `undone` ends the loop even if CanUndo never turns false.
        while (Ctl->Document().CanUndo() && undone <= limit) { Ctl->Undo(); ++undone; }
        ASSERT_EQ(Bytes(), original);
        while (Ctl->Document().CanRedo() && undone-- > 0) Ctl->Redo();
        ASSERT_EQ(Bytes(), final);
        // Redo ran at most as often as Undo did, so anything still left to redo here means the two
        // do not match.
        EXPECT_FALSE(Ctl->Document().CanRedo());
    }
}

}  // namespace
}  // namespace veldan::test
