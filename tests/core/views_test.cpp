// Several views of one document: shared bytes, history and highlights; caret, selection and events each view's own.
#include <filesystem>
#include <fstream>

#include "Fixture.h"

namespace veldan::test {
namespace {

namespace fs = std::filesystem;

class ViewsTest : public ControlTest {
protected:
    // A second control beside the first, showing the first one's document.
    TVeldan& MakeSecond(bool share = true) {
        Second = std::make_unique<TVeldan>(Plat);
        Win2 = Plat.LastWindow();
        Win2->SetSize(600, 400);
        Second->CreateHandle();
        if (share) EXPECT_TRUE(Second->ShareDocument(*Ctl));
        Log2.Hook(*Second);
        Log2.Clear();
        Log.Clear();
        return *Second;
    }

    static std::vector<uint8_t> BytesOf(const TVeldan& v) {
        std::vector<uint8_t> b;
        for (int64_t i = 0; i < v.DataSize(); ++i) b.push_back(v.GetByteData(i));
        return b;
    }

    static void Type(TVeldan& v, const std::string& keys) {
        for (char c : keys) v.HandleKeyPress(c);
    }

    ~ViewsTest() override { Second.reset(); }

    std::unique_ptr<TVeldan> Second;
    headless::THeadlessWindow* Win2 = nullptr;
    TEventLog Log2;
};

TEST_F(ViewsTest, SharingShowsTheSameBytesAndRefusesItself) {
    TVeldan& a = Make(64);
    TVeldan& b = MakeSecond();
    EXPECT_TRUE(b.SharesDocument(a));
    EXPECT_TRUE(a.SharesDocument(b));
    EXPECT_EQ(&a.Document(), &b.Document());
    EXPECT_EQ(BytesOf(b), BytesOf(a));
    EXPECT_FALSE(a.ShareDocument(a));
    EXPECT_TRUE(b.ShareDocument(a));  // already shared: nothing to do
    EXPECT_EQ(a.Document().ObserverCount(), 2u);
}

// The joining view's scroll range is the shared document's, not that of the one it dropped.
TEST_F(ViewsTest, AJoiningViewScrollsOverTheSharedDocument) {
    TVeldan& a = Make(4000);
    TVeldan& b = MakeSecond();
    EXPECT_EQ(b.Scroll().Vert.Max, a.Scroll().Vert.Max);
    b.SetTopOffset(160);
    EXPECT_EQ(b.GetTopOffset(), 160);
    EXPECT_EQ(a.GetTopOffset(), 0);
    b.GotoAdr(3000);
    EXPECT_EQ(b.GetCurrentAdr(), 3000);
}

// The acting view places its caret as its command says; the other keeps its caret, its
// selection and its top row on the bytes they were on, and hears only that its caret moved.
TEST_F(ViewsTest, AnEditInOneViewMovesTheOthersCaretAndSelectionWithTheirBytes) {
    TVeldan& a = Make(64);
    TVeldan& b = MakeSecond();
    b.GotoAdr(40);
    b.SetSelection(true, 30, 35);
    Log2.Clear();
    TVeldan::InsertMode = true;
    a.GotoAdr(2);
    Type(a, "AB");  // inserts one byte at 2
    std::vector<uint8_t> want;
    for (int i = 0; i < 64; ++i) want.push_back(uint8_t(i));
    want.insert(want.begin() + 2, 0xAB);
    EXPECT_EQ(BytesOf(a), want);
    EXPECT_EQ(BytesOf(b), want);
    EXPECT_EQ(a.GetCurrentAdr(), 3);
    EXPECT_EQ(b.GetCurrentAdr(), 41);
    EXPECT_EQ(TVeldanProbe::Caret(b).SelStart, 31);
    EXPECT_EQ(TVeldanProbe::Caret(b).SelEnd, 36);
    EXPECT_EQ(Log2.Count("MoveCaret"), 1u) << ::testing::PrintToString(Log2.Events);
    EXPECT_EQ(Log2.Last("MoveCaret"), "MoveCaret(41)");
    EXPECT_EQ(Log2.Count("ChangeSelection"), 0u);

    // A deletion around the other view's caret takes it to where the bytes went.
    b.GotoAdr(20);
    a.SetSelection(true, 10, 29);
    a.Delete();
    EXPECT_EQ(b.DataSize(), 45);
    EXPECT_EQ(b.GetCurrentAdr(), 10);
    // A change in place moves nothing.
    Log2.Clear();
    TVeldan::InsertMode = false;
    a.GotoAdr(0);
    Type(a, "FF");
    EXPECT_EQ(b.GetByteData(0), 0xFF);
    EXPECT_EQ(b.GetCurrentAdr(), 10);
    EXPECT_EQ(Log2.Count("MoveCaret"), 0u);
}

// Bytes put in above the other view's caret move its view with them, a line at a time, so that
// its caret keeps its row and the view is never scrolled to find it.
TEST_F(ViewsTest, TheOtherViewsCaretKeepsItsRowAsBytesGoInAboveIt) {
    TVeldan& a = Make(4000);
    TVeldan& b = MakeSecond();
    b.GotoAdr(1000);
    const int row = b.Caret().Row;
    const int draws = Win2->DrawCount;
    const uint8_t one = 0xAA;
    for (int i = 1; i <= 40; ++i) {
        ASSERT_TRUE(a.Document().Replace(0, 0, &one, 1));
        EXPECT_EQ(b.GetCurrentAdr(), 1000 + i);
        EXPECT_EQ(b.Caret().Row, row) << i;
    }
    EXPECT_EQ(Win2->DrawCount, draws);
}

TEST_F(ViewsTest, UndoInOneViewTakesBackTheLastEditMadeInEither) {
    TVeldan& a = Make(32);
    TVeldan& b = MakeSecond();
    a.GotoAdr(25);
    b.GotoAdr(5);
    Type(b, "EE");
    EXPECT_EQ(a.GetByteData(5), 0xEE);
    // Both views hear of the history, each on its own handler.
    EXPECT_EQ(Log.Last("UndoRedo"), "UndoRedo(1,0)");
    EXPECT_EQ(Log2.Last("UndoRedo"), "UndoRedo(1,0)");
    EXPECT_TRUE(a.MenuItem(miUndo).Enabled);
    Log.Clear();
    Log2.Clear();
    a.Undo();  // the second digit, then the first
    a.Undo();
    EXPECT_EQ(a.GetByteData(5), 5);
    EXPECT_EQ(b.GetByteData(5), 5);
    // The view that asked for the Undo goes to the change; the other stays where it was.
    EXPECT_EQ(a.GetCurrentAdr(), 5);
    EXPECT_EQ(Log.Last("MoveCaret"), "MoveCaret(5)");
    EXPECT_EQ(b.GetCurrentAdr(), 6);
    EXPECT_EQ(Log2.Count("MoveCaret"), 0u);
    EXPECT_EQ(Log.Last("UndoRedo"), "UndoRedo(0,1)");
    EXPECT_EQ(Log2.Last("UndoRedo"), "UndoRedo(0,1)");
    b.Redo();
    b.Redo();
    EXPECT_EQ(a.GetByteData(5), 0xEE);
    EXPECT_EQ(b.GetCurrentAdr(), 5);
    EXPECT_TRUE(a.Modified() && b.Modified());
}

// The acting view's report runs inside its change, as the edit primitive lays down; another
// view tells its host once the change is over, so that host code cannot withdraw it.
TEST_F(ViewsTest, AnotherViewsHostHearsOfTheHistoryOnceTheChangeIsOver) {
    TVeldan& a = Make(8);
    TVeldan& b = MakeSecond();
    std::vector<std::string> seen;
    a.OnUndoRedo = [&](bool, bool) { seen.push_back(std::string("a changing=") + (a.Document().Changing() ? "1" : "0")); };
    b.OnUndoRedo = [&](bool u, bool) {
        seen.push_back(std::string("b changing=") + (b.Document().Changing() ? "1" : "0") + " byte=" +
                       std::to_string(b.GetByteData(2)));
        if (u) b.SetDataSize(3);  // host code of its own, on the same document
    };
    TVeldan::InsertMode = false;
    ASSERT_TRUE(a.Document().Overwrite(2, 0x99));
    EXPECT_EQ(seen, (std::vector<std::string>{"a changing=1", "b changing=0 byte=153"}));
    EXPECT_EQ(a.DataSize(), 4);  // b's host code ran after the change, which stood
    // Its caret follows its byte once the change is over, too.
    b.GotoAdr(6);
    seen.clear();
    a.OnUndoRedo = nullptr;
    b.OnUndoRedo = nullptr;
    b.OnMoveCaret = [&](int64_t at) {
        seen.push_back("b at " + std::to_string(at) + (b.Document().Changing() ? " changing" : ""));
    };
    const uint8_t two[] = {1, 2};
    ASSERT_TRUE(a.Document().Replace(0, 0, two, 2));
    EXPECT_EQ(seen, (std::vector<std::string>{"b at 6"}));  // the end of a 6-byte document
}

TEST_F(ViewsTest, HighlightsAreTheDocumentsAndTheirRemovalIsToldToEveryView) {
    TVeldan& a = Make(64);
    TVeldan& b = MakeSecond();
    std::vector<int32_t> goneA, goneB;
    a.OnHighlightRemoved = [&](int32_t id) { goneA.push_back(id); };
    b.OnHighlightRemoved = [&](int32_t id) { goneB.push_back(id); };
    const int32_t id = a.AddHighlight(8, 4, {0x0000FF, 0x00FFFF}, "h");
    ASSERT_NE(id, 0);
    EXPECT_EQ(b.Highlights().Count(), 1);
    EXPECT_EQ(b.Highlights().At(9), id);
    // Drawn in both views.
    b.DrawGrid();
    const headless::TTextOut* cell = Win2->Canvas().At(TVeldanProbe::Grid(b).ColumnX[9 + 1] - b.GetHorzScrollPos(), TVeldanProbe::Grid(b).TopMargin);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->BackColor, TColor(0x00FFFF));
    // An edit in one view moves it for both; one that takes all its bytes removes it for both.
    b.SetSelection(true, 0, 3);
    b.Delete();
    EXPECT_EQ(a.Highlights().At(5), id);
    a.SetSelection(true, 4, 7);
    a.Delete();
    EXPECT_EQ(goneA, std::vector<int32_t>{id});
    EXPECT_EQ(goneB, std::vector<int32_t>{id});
    EXPECT_EQ(b.Highlights().Count(), 0);
}

TEST_F(ViewsTest, OpenReplacesTheDocumentForEveryViewAndNewLeavesTheShare) {
    const fs::path dir = fs::temp_directory_path() / "veldan-views-open";
    fs::create_directories(dir);
    const fs::path file = dir / "v.bin";
    {
        std::ofstream(file, std::ios::binary) << std::string("0123456789");
    }
    const std::u8string u8 = file.u8string();
    const std::string name(u8.begin(), u8.end());

    TVeldan& a = Make(64);
    TVeldan& b = MakeSecond();
    b.GotoAdr(50);
    ASSERT_TRUE(a.OpenFile(name));
    EXPECT_EQ(b.DataSize(), 10);
    EXPECT_EQ(b.GetByteData(0), '0');
    EXPECT_EQ(b.FileName(), name);
    EXPECT_EQ(b.GetCurrentAdr(), 0);
    EXPECT_TRUE(b.SharesDocument(a));
    EXPECT_FALSE(b.Document().CanUndo());

    // New leaves: the other view keeps the file's document, this one starts its own.
    ASSERT_TRUE(b.NewFile("Untitled", 4));
    EXPECT_FALSE(b.SharesDocument(a));
    EXPECT_EQ(b.DataSize(), 4);
    EXPECT_EQ(a.DataSize(), 10);
    EXPECT_EQ(a.FileName(), name);
    EXPECT_EQ(a.Document().ObserverCount(), 1u);
    fs::remove_all(dir);
}

TEST_F(ViewsTest, EitherViewMayGoWhileTheOtherEdits) {
    TVeldan& a = Make(16);
    MakeSecond();
    // The first view, the document's maker, goes: the second keeps the document.
    Ctl.reset();
    TVeldan& b = *Second;
    b.GotoAdr(0);
    TVeldan::InsertMode = true;
    Type(b, "12");
    EXPECT_EQ(b.DataSize(), 17);
    EXPECT_EQ(b.GetByteData(0), 0x12);
    b.Undo();
    b.Undo();
    EXPECT_EQ(b.DataSize(), 16);
    (void)a;

    // A handler of one view destroys the other while the document tells them of a change.
    Make(16);
    MakeSecond();
    Ctl->OnUndoRedo = [&](bool, bool) { Second.reset(); };
    Ctl->GotoAdr(3);
    Type(*Ctl, "77");
    EXPECT_EQ(Second, nullptr);
    EXPECT_EQ(Ctl->GetByteData(3), 0x77);
    EXPECT_EQ(Ctl->Document().ObserverCount(), 1u);
    Ctl->Undo();
    Ctl->Undo();
    EXPECT_EQ(Ctl->GetByteData(3), 3);
}

TEST_F(ViewsTest, AViewCannotLeaveOrJoinWhileAnOperationHoldsTheDocument) {
    TVeldan& a = Make(64);
    TVeldan& b = MakeSecond(false);
    Plat.ClockStep = TVeldan::kProgressInterval;  // every step reports
    bool joined = true, left = true, edited = true;
    // The closing report comes once the operation is over, Busy false by then.
    a.OnProgress = [&](TOperation, int64_t, int64_t, bool&) {
        if (!a.Busy()) return;
        joined = b.ShareDocument(a);
        left = a.ShareDocument(b);
        edited = b.SharesDocument(a) && b.SetDataSize(3);
    };
    ASSERT_TRUE(a.RunOperation(TOperation::Search, 2, [&](IProgress& p) {
        return p.Step(1) && p.Step(2);
    }));
    EXPECT_FALSE(joined);
    EXPECT_FALSE(left);
    EXPECT_FALSE(edited);
    EXPECT_FALSE(b.SharesDocument(a));
    // Once it is over they may.
    EXPECT_TRUE(b.ShareDocument(a));
    a.OnProgress = [&](TOperation, int64_t, int64_t, bool&) {
        if (a.Busy()) edited = bool(b.SetDataSize(3));
    };
    ASSERT_TRUE(a.RunOperation(TOperation::Search, 2, [&](IProgress& p) {
        return p.Step(1) && p.Step(2);
    }));
    EXPECT_FALSE(edited);  // the other view's change is refused while the document is held
    EXPECT_EQ(a.DataSize(), 64);
}

}  // namespace
}  // namespace veldan::test
