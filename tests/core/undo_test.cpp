// Undo and redo as the editor drives them: the caret goes to the change, the selection and the
// typing state stay, MaxUndo is shared, the reports reach the event and the menu items.
#include "Fixture.h"

namespace veldan::test {
namespace {

class UndoTest : public ControlTest {
public:
    const THistory& H() const { return Ctl->Document().History(); }

    // Edits as the editing operations make them, through the document's edit primitive.
    void Overwrite(int32_t adr, uint8_t b) { EXPECT_TRUE(Ctl->Document().Overwrite(adr, b)) << adr; }
    void Replace(int32_t adr, int32_t oldCount, const std::string& with) {
        const auto* nb = reinterpret_cast<const uint8_t*>(with.data());
        EXPECT_TRUE(Ctl->Document().Replace(adr, oldCount, nb, int64_t(with.size()))) << adr;
    }
    // The history's reports since the log was last cleared.
    std::vector<std::string> Reports() const {
        std::vector<std::string> r;
        for (const auto& e : Log.Events)
            if (e.rfind("UndoRedo", 0) == 0) r.push_back(e);
        return r;
    }
    void ExpectInvariants() {
        EXPECT_LE(0, H().FCount);
        EXPECT_LE(H().FCount, H().FTop);
        EXPECT_LE(H().FTop, H().FCapacity);
        EXPECT_LE(0, H().FCurrent);
        EXPECT_LT(H().FCurrent, H().FCapacity);
    }
};

// Each undo and redo takes the caret to the change, scrolling the view to it when it lies outside.
TEST_F(UndoTest, UndoAndRedoTakeTheCaretToTheChange) {
    Make(2000);
    Replace(1500, 2, "XYZ");
    Overwrite(10, 0xAB);
    Ctl->GotoAdr(700);
    const struct { bool undo; int64_t adr; } steps[] = {{true, 10}, {true, 1500}, {false, 1500}, {false, 10}};
    for (const auto& s : steps) {
        s.undo ? Ctl->Undo() : Ctl->Redo();
        EXPECT_EQ(Ctl->GetCurrentAdr(), s.adr) << (s.undo ? "undo " : "redo ") << s.adr;
        EXPECT_LE(Ctl->GetTopOffset(), s.adr);
        EXPECT_GT(Ctl->GetTopOffset() + 16 * TVeldanProbe::Grid(*Ctl).VisibleLines, s.adr);
    }
    EXPECT_EQ(Ctl->GetByteData(10), 0xAB);
    EXPECT_EQ(Ctl->GetByteData(1502), 'Z');
    ExpectInvariants();
}

TEST_F(UndoTest, UndoLeavesSelectionAndDigitPosAloneAndTheModifiedMarkSet) {
    Make(16);
    Ctl->Document().SetModified(true);
    TVeldanProbe::Caret(*Ctl).Digit = 1;
    Ctl->SetSelection(true, 3, 6);
    Overwrite(10, 0xAB);
    Log.Clear();
    Ctl->Undo();
    EXPECT_EQ(Ctl->GetByteData(10), 10);
    EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, 3);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, 6);
    EXPECT_EQ(TVeldanProbe::Caret(*Ctl).Digit, 1);
    EXPECT_TRUE(Ctl->Modified());
    EXPECT_EQ(Log.Count("ChangeSelection"), 0u);
}

TEST_F(UndoTest, ReportsReachTheMenuItemsAndTheEvent) {
    Make(16);
    Overwrite(1, 0x11);
    EXPECT_TRUE(Ctl->MenuItem(miUndo).Enabled);
    EXPECT_FALSE(Ctl->MenuItem(miRedo).Enabled);
    Ctl->Undo();
    EXPECT_FALSE(Ctl->MenuItem(miUndo).Enabled);
    EXPECT_TRUE(Ctl->MenuItem(miRedo).Enabled);
    EXPECT_EQ(Log.Events.front(), "UndoRedo(1,0)");
    EXPECT_EQ(Log.Last("UndoRedo"), "UndoRedo(0,1)");
}

TEST_F(UndoTest, MaxUndoIsSharedAndReinitialisesWithoutAReport) {
    auto& a = Make(16);
    Overwrite(1, 0x11);
    Log.Clear();
    for (int32_t bad : {4, 5000, 0, -1}) {
        a.SetMaxUndo(bad);
        EXPECT_EQ(a.MaxUndo(), 25) << bad;
    }
    EXPECT_TRUE(H().CanUndo);  // the ignored values kept the record

    a.SetMaxUndo(10);
    EXPECT_EQ(H().FCapacity, 10);
    EXPECT_EQ(H().FCount, 0);
    EXPECT_TRUE(Log.Events.empty());
    EXPECT_TRUE(a.MenuItem(miUndo).Enabled);  // stays until the next report
    a.Undo();
    EXPECT_EQ(a.GetByteData(1), 0x11);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"UndoRedo(0,0)"}));
    EXPECT_FALSE(a.MenuItem(miUndo).Enabled);

    for (int32_t edge : {5, 4999}) {
        a.SetMaxUndo(edge);
        EXPECT_EQ(a.MaxUndo(), edge);
        EXPECT_EQ(H().FCapacity, edge);
    }
    a.SetMaxUndo(100);
    TVeldan b(Plat);
    EXPECT_EQ(b.MaxUndo(), 100);
    EXPECT_EQ(b.Document().History().FCapacity, 100);
    b.SetMaxUndo(7);
    EXPECT_EQ(a.MaxUndo(), 7);
    EXPECT_EQ(H().FCapacity, 100);  // an existing history keeps its capacity
}

// The caret event of an undo or redo runs host code, which may change the history under it.
TEST_F(UndoTest, AHandlerThatResetsTheHistoryMidUndoLeavesItConsistent) {
    for (bool redo : {false, true}) {
        Make(16);
        Replace(4, 2, "xyz");
        Overwrite(1, 0x11);
        if (redo) Ctl->Undo();
        bool once = true;
        Ctl->OnMoveCaret = [&](int32_t) {
            if (once) once = false, Ctl->SetMaxUndo(6);
        };
        redo ? Ctl->Redo() : Ctl->Undo();
        ExpectInvariants();
        EXPECT_EQ(H().FCount, 0) << redo;
        EXPECT_EQ(H().FTop, 0) << redo;
        EXPECT_EQ(Ctl->GetByteData(1), redo ? 0x11 : 1) << redo;
    }
}

TEST_F(UndoTest, BadRecordArgumentsAreNotRecorded) {
    Make(8);
    const auto before = Bytes();
    const uint8_t b = 1;
    TDocument& d = Ctl->Document();
    EXPECT_FALSE(d.Replace(6, 4, &b, 1));      // removed bytes past the document's end
    EXPECT_FALSE(d.Replace(0, 0, &b, -1));     // negative count
    EXPECT_FALSE(d.Replace(0, -1, &b, 1));     // negative count removed
    EXPECT_FALSE(d.Replace(0, 0, nullptr, 3)); // no bytes to take
    EXPECT_FALSE(d.Replace(-2, 0, &b, 1));     // negative offset
    EXPECT_FALSE(d.Overwrite(8, b));           // no byte to overwrite
    EXPECT_EQ(H().FCount, 0);
    EXPECT_EQ(H().FCurrent, 0);
    EXPECT_EQ(Bytes(), before);
}

}  // namespace
}  // namespace veldan::test
