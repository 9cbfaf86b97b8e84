// The undo/redo ring over a document: piece records, the full ring, Init, reports, records that no longer fit, withdrawal.
#include "tests/core/DocumentFixture.h"

namespace veldan::test {
namespace {

class HistoryTest : public DocumentTest {
public:
    const THistory& H() const { return Doc->History(); }
    // The history's reports since the log was last cleared.
    std::vector<std::string> Reports() const {
        std::vector<std::string> r;
        for (const auto& e : Events.Events)
            if (e.rfind("History", 0) == 0) r.push_back(e);
        return r;
    }
    // Bytes 0..n-1 holding their offsets.
    void Counting(int n) {
        TBytes b(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) b[size_t(i)] = uint8_t(i);
        Load(b);
    }
};

TEST_F(HistoryTest, UndoAndRedoReplayReplaceRecordsAndReportWhereTheyChanged) {
    Load("abcdefgh");
    const struct { const char* what; int64_t adr, oldCount; const char* with; const char* after; } cases[] = {
        {"insert", 2, 0, "XY", "abXYcdefgh"},
        {"delete", 5, 3, "", "abXYcgh"},
        {"replace longer", 0, 2, "1234", "1234XYcgh"},
        {"replace shorter at the end", 7, 2, "Z", "1234XYcZ"},
        {"append", 8, 0, "!", "1234XYcZ!"},
    };
    std::vector<std::string> states{Text()};
    for (const auto& c : cases) {
        ASSERT_TRUE(Replace(c.adr, c.oldCount, c.with)) << c.what;
        ASSERT_EQ(Text(), c.after) << c.what;
        states.push_back(Text());
    }
    for (size_t i = std::size(cases); i-- > 0;) {
        Events.Events.clear();
        ASSERT_TRUE(Doc->Undo());
        EXPECT_EQ(Text(), states[i]) << "undo " << cases[i].what;
        EXPECT_EQ(Events.Events.end()[-2], "Applied(" + std::to_string(cases[i].adr) + ")") << cases[i].what;
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        Events.Events.clear();
        ASSERT_TRUE(Doc->Redo());
        EXPECT_EQ(Text(), states[i + 1]) << "redo " << cases[i].what;
        EXPECT_EQ(Events.Events.end()[-2], "Applied(" + std::to_string(cases[i].adr) + ")") << cases[i].what;
    }
    ExpectInvariants();
}

TEST_F(HistoryTest, RecordsHoldPiecesOfWhatChanged) {
    Load("abcdef");
    ASSERT_TRUE(Replace(1, 3, "XY"));
    ASSERT_TRUE(Doc->Overwrite(0, 'Q'));
    const TURData& r = H().FRecords[0];
    EXPECT_EQ(r.Kind, 'R');
    EXPECT_EQ(r.Adr, 1);
    TBytes old(3), now(2);
    ASSERT_TRUE(r.OldData.Read(0, old.data(), 3));
    ASSERT_TRUE(r.NewData.Read(0, now.data(), 2));
    EXPECT_EQ(old, B("bcd"));
    EXPECT_EQ(now, B("XY"));
    const TURData& o = H().FRecords[1];
    EXPECT_EQ(o.Kind, 'O');
    EXPECT_EQ(o.OldCount(), 1);
    EXPECT_EQ(o.NewCount(), 1);
    EXPECT_NE(r.Serial, o.Serial);
}

TEST_F(HistoryTest, AFullRingKeepsTheNewestRecords) {
    Make(5);
    Counting(16);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(Doc->Overwrite(i, uint8_t(0xA0 + i)));  // capacity + 3 records
    EXPECT_EQ(H().FCount, 5);
    EXPECT_EQ(H().FTop, 5);
    for (int i = 0; i < 5; ++i) Doc->Undo();
    // As after the first three changes.
    EXPECT_EQ(Bytes(), (TBytes{0xA0, 0xA1, 0xA2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    Events.Events.clear();
    Doc->Undo();  // nothing left: the document stays, the state is still reported
    EXPECT_EQ(Doc->ByteAt(2), 0xA2);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"History(0,1)"}));
    for (int i = 0; i < 5; ++i) Doc->Redo();
    EXPECT_EQ(Doc->ByteAt(7), 0xA7);
    Events.Events.clear();
    Doc->Redo();
    EXPECT_EQ(Reports(), (std::vector<std::string>{"History(1,0)"}));
    ExpectInvariants();
}

TEST_F(HistoryTest, ANewRecordDropsWhatCouldBeRedone) {
    Counting(16);
    ASSERT_TRUE(Doc->Overwrite(1, 0x11));
    ASSERT_TRUE(Doc->Overwrite(2, 0x22));
    Doc->Undo();
    ASSERT_TRUE(Doc->CanRedo());
    Events.Events.clear();
    ASSERT_TRUE(Doc->Overwrite(3, 0x33));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"History(1,0)"}));
    Doc->Redo();
    EXPECT_EQ(Doc->ByteAt(2), 2);  // the undone change stays undone
    EXPECT_EQ(Doc->ByteAt(3), 0x33);
}

TEST_F(HistoryTest, ResettingEmptiesWithoutAReport) {
    Counting(16);
    ASSERT_TRUE(Doc->Overwrite(1, 0x11));
    Events.Events.clear();
    Doc->ResetHistory(10);
    EXPECT_EQ(H().FCapacity, 10);
    EXPECT_EQ(H().FCount, 0);
    EXPECT_TRUE(Events.Events.empty());
    EXPECT_FALSE(Doc->CanUndo());
    Doc->Undo();
    EXPECT_EQ(Doc->ByteAt(1), 0x11);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"History(0,0)"}));
    Events.Events.clear();
    Doc->ReportHistory();
    EXPECT_EQ(Reports(), (std::vector<std::string>{"History(0,0)"}));
}

TEST_F(HistoryTest, InitToAnyCapacityKeepsTheRingUsable) {
    Counting(16);
    for (int32_t cap : {0, -7, INT32_MIN, 1, INT32_MAX}) {
        Doc->ResetHistory(cap);
        ExpectInvariants();
        EXPECT_EQ(H().FCapacity, std::clamp(cap, 1, THistory::kMaxCapacity)) << cap;
        ASSERT_TRUE(Doc->Overwrite(0, 0x55));
        ASSERT_TRUE(Doc->Overwrite(0, 0x66));
        Doc->Undo();
        ExpectInvariants();
        EXPECT_EQ(Doc->ByteAt(0), 0x55) << cap;
        Doc->SetByte(0, 0);
    }
}

// Records made against an earlier document are dropped, never applied.
TEST_F(HistoryTest, RecordsThatNoLongerFitTheDocumentAreDropped) {
    const struct {
        const char* what;
        std::function<void(HistoryTest&)> record;
        int64_t hostSize;  // the host's SetSize before the undo
    } cases[] = {
        {"overwrite beyond the end", [](HistoryTest& t) { t.Doc->Overwrite(12, 0x99); }, 10},
        {"overwrite at the append position", [](HistoryTest& t) { t.Doc->Overwrite(12, 0x99); }, 12},
        {"insertion: more to remove than follows", [](HistoryTest& t) { t.Replace(8, 0, "WXYZ"); }, 10},
        {"deletion at an offset past the end", [](HistoryTest& t) { t.Replace(14, 2, ""); }, 10},
    };
    for (const auto& c : cases) {
        Make();
        Counting(16);
        ASSERT_TRUE(Doc->Overwrite(0, 0x77));  // an older record
        c.record(*this);
        Doc->SetSize(c.hostSize);
        for (int64_t i = 0; i < c.hostSize; ++i) Doc->SetByte(i, uint8_t(0x40 + i));
        const auto before = Bytes();
        Events.Events.clear();
        Doc->Undo();
        EXPECT_EQ(Bytes(), before) << c.what;
        EXPECT_EQ(Reports(), (std::vector<std::string>{"History(1,0)"})) << c.what;
        ExpectInvariants();
        Doc->Redo();  // nothing to redo: the dropped record is gone
        EXPECT_EQ(Bytes(), before) << c.what;
    }
}

TEST_F(HistoryTest, ARecordThatWouldPassTheLimitIsDropped) {
    Doc->SetLimit(10);
    Load("abcdefgh");
    ASSERT_TRUE(Replace(0, 4, ""));
    Doc->SetSize(9);  // the host grows it: putting four bytes back would make 13
    Events.Events.clear();
    Doc->Undo();
    EXPECT_EQ(Doc->Size(), 9);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"History(0,0)"}));
}

TEST_F(HistoryTest, ARedoThatNoLongerFitsIsDroppedWithTheRecordsAfterIt) {
    Counting(16);
    ASSERT_TRUE(Replace(10, 0, "abc"));
    ASSERT_TRUE(Replace(12, 1, ""));
    Doc->Undo();
    Doc->Undo();
    Doc->SetSize(5);  // the host cuts the document short
    const auto before = Bytes();
    Events.Events.clear();
    Doc->Redo();
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"History(0,0)"}));
    ExpectInvariants();
}

// The caret event of an undo or redo runs host code, which may change the history under it.
TEST_F(HistoryTest, AHandlerThatResetsTheHistoryMidUndoLeavesItConsistent) {
    for (bool redo : {false, true}) {
        Make();
        Counting(16);
        ASSERT_TRUE(Replace(4, 2, "xyz"));
        ASSERT_TRUE(Doc->Overwrite(1, 0x11));
        if (redo) Doc->Undo();
        bool once = true;
        Events.OnApplied = [&] {
            if (once) once = false, Doc->ResetHistory(6);
        };
        redo ? Doc->Redo() : Doc->Undo();
        Events.OnApplied = nullptr;
        ExpectInvariants();
        EXPECT_EQ(H().FCount, 0) << redo;
        EXPECT_EQ(H().FTop, 0) << redo;
        EXPECT_EQ(Doc->ByteAt(1), redo ? 0x11 : 1) << redo;
    }
}

// An edit that gives up takes its record out again, also when the host's handler made a newer
// record above it meanwhile (an edit of its own, carried out): the newer one stays to be undone,
// the older ones stay behind it, also in a full ring that has wrapped around.
TEST_F(HistoryTest, AWithdrawnRecordLeavesTheRecordsAroundIt) {
    for (int older : {0, 3, 7}) {
        SCOPED_TRACE(older);
        Make(5);
        Counting(16);
        for (int i = 0; i < older; ++i) ASSERT_TRUE(Doc->Overwrite(i, uint8_t(0xA0 + i)));
        const auto before = Bytes();
        bool once = true;
        Events.OnHistory = [&] {
            if (!once) return;
            once = false;
            EXPECT_FALSE(Doc->Undo()) << "refused while the change is pending";
            EXPECT_TRUE(Doc->Overwrite(11, 0x55));
        };
        EXPECT_FALSE(Doc->Overwrite(10, 0x99)) << "the host's edit came between";
        Events.OnHistory = nullptr;
        ExpectInvariants();
        // Five slots: the two new records took the places of the two oldest once the ring was full.
        const int kept = std::min(older, 3);
        EXPECT_EQ(H().FCount, kept + 1);
        EXPECT_FALSE(H().CanRedo);
        EXPECT_EQ(Doc->ByteAt(10), 10);
        Doc->Undo();
        EXPECT_EQ(Doc->ByteAt(11), 11);
        while (H().CanUndo) Doc->Undo();
        EXPECT_EQ(Doc->ByteAt(10), 10) << "the withdrawn record was never applied";
        // Every older record the ring still held was undone.
        for (int i = 0; i < older; ++i)
            EXPECT_EQ(Doc->ByteAt(i), i < older - kept ? uint8_t(0xA0 + i) : uint8_t(i)) << i;
        while (H().CanRedo) Doc->Redo();
        auto redone = before;
        redone[11] = 0x55;
        EXPECT_EQ(Bytes(), redone);
    }
}

// The history by itself, over a target of the test's: arguments that cannot describe a change of
// that document record nothing.
TEST(HistoryRecords, BadRecordArgumentsAreNotRecorded) {
    struct TTarget : IHistoryTarget {
        int64_t Size() const override { return 8; }
        bool CanHold(int64_t s) const override { return s >= 0 && s <= 100; }
        uint64_t EditCount() const override { return 0; }
        bool ApplyRecord(char, int64_t, int64_t, const TPieces&) override { return true; }
        void RecordApplied(int64_t) override {}
    } target;
    THistory h(5, target);
    const TPieces one = TPieces::Of(TZeroSource::Piece(1)), four = TPieces::Of(TZeroSource::Piece(4));
    EXPECT_FALSE(h.Add(four, one, 6).Intact());       // old bytes past the document's end
    EXPECT_FALSE(h.Add(one, one, -2).Intact());       // negative offset
    EXPECT_FALSE(h.Add(TPieces(), one, 9).Intact());  // beyond the append position
    EXPECT_FALSE(h.AddOverwrite(8, one, one).Intact());    // at the append position
    EXPECT_FALSE(h.AddOverwrite(0, four, one).Intact());   // not one byte
    EXPECT_FALSE(h.AddOverwrite(0, one, TPieces()).Intact());
    EXPECT_EQ(h.FCount, 0);
    EXPECT_EQ(h.FCurrent, 0);
    EXPECT_TRUE(h.Add(TPieces(), one, 8).Intact());  // an append is fine
    EXPECT_EQ(h.FCount, 1);
}

}  // namespace
}  // namespace veldan::test
