// TDocument: the capacity rule, edits against a byte-vector model, the edit primitive under hostile hosts, files and search.
#include "tests/core/DocumentFixture.h"

#include <random>

namespace veldan::test {
namespace {

namespace fs = std::filesystem;

// --- the capacity rule ------------------------------------------------------------------------

// Each case runs on the document and the model alike; the model must agree on every cell, and
// the case names what the bytes and the capacity come to.
struct TBoth {
    TDocument& D;
    TDocumentModel& M;
    void SetSize(int64_t n) { EXPECT_EQ(bool(D.SetSize(n)), M.SetSize(n)) << "SetSize " << n; }
    void Move(int64_t b, int64_t e, int64_t to) {
        EXPECT_EQ(bool(D.MoveCells(b, e, to)), M.MoveCells(b, e, to)) << "MoveCells " << b << " " << e << " " << to;
    }
    void Set(int64_t at, uint8_t v) { EXPECT_EQ(bool(D.SetByte(at, v)), M.SetByte(at, v)) << "SetByte " << at; }
    void Rep(int64_t a, int64_t r, const std::string& s) {
        const bool ok = bool(D.Replace(a, r, reinterpret_cast<const uint8_t*>(s.data()), int64_t(s.size())));
        EXPECT_EQ(ok, M.Replace(a, r, B(s))) << "Replace " << a << " " << r << " " << s;
    }
    void Over(int64_t a, uint8_t v) { EXPECT_EQ(bool(D.Overwrite(a, v)), M.Overwrite(a, v)) << "Overwrite " << a; }
};

std::string Hundred() {
    std::string s;
    for (int i = 0; i < 100; ++i) s.push_back(char(i));
    return s;
}

TEST_F(DocumentTest, TheCellsMoveAsOneBlockOverTheCapacity) {
    const std::string h = Hundred();
    const struct {
        const char* what;
        std::string start;
        std::function<void(TBoth&)> ops;
        std::string bytes;  // the document afterwards
        int64_t capacity;
    } cases[] = {
        {"SetSize 0 is empty", "abc", [](TBoth& t) { t.SetSize(0); }, "", 3},
        {"SetSize 1 on an empty document is one zero", "", [](TBoth& t) { t.SetSize(1); }, std::string(1, '\0'), 1},
        {"shrinking and growing within the capacity shows the old bytes", "abcdef",
         [](TBoth& t) { t.SetSize(2), t.SetSize(5); }, "abcde", 6},
        {"growing beyond the capacity shows zeros", "abc", [](TBoth& t) { t.SetSize(1), t.SetSize(5); },
         std::string("abc\0\0", 5), 5},
        {"deleting to the end leaves the first bytes", "abcdef", [](TBoth& t) { t.Rep(2, 4, ""); }, "ab", 6},
        {"the deleted tail reappears when the size grows again", "abcdef",
         [](TBoth& t) { t.Rep(1, 2, ""), t.SetSize(6); }, "adefef", 6},
        {"a shrinking replace keeps the cells beyond the new size", "abcdefgh",
         [](TBoth& t) { t.Rep(1, 3, "X"), t.SetSize(8); }, "aXefghgh", 8},
        {"a growing replace past the capacity grows it exactly", "abc", [](TBoth& t) { t.Rep(1, 1, "XYZ"); },
         "aXYZc", 5},
        {"a growing replace within the capacity", "abcdef", [](TBoth& t) { t.SetSize(3), t.Rep(0, 0, "XY"); },
         "XYabc", 6},
        {"typing at the append position of an empty document", "", [](TBoth& t) { t.Rep(0, 0, "x"); }, "x", 1},
        {"MoveCells with an empty block sets the size to newAdr", "abcdef", [](TBoth& t) { t.Move(3, 2, 1); },
         "a", 6},
        {"MoveCells with an empty block at the append position", "abc", [](TBoth& t) { t.Move(3, 2, 5); },
         std::string("abc\0\0", 5), 5},
        {"MoveCells(30, 99, 20) removes bytes 20..29", h, [](TBoth& t) { t.Move(30, 99, 20); },
         h.substr(0, 20) + h.substr(30), 100},
        {"MoveCells(20, 99, 25) leaves bytes 20..24 as they were", h, [](TBoth& t) { t.Move(20, 99, 25); },
         h.substr(0, 25) + h.substr(20), 105},
        {"MoveCells of an inner block ends the document after it", "abcdefgh", [](TBoth& t) { t.Move(5, 6, 1); },
         "afg", 8},
        {"MoveCells beyond the capacity fills the gap with zeros", "abc", [](TBoth& t) { t.Move(0, 2, 5); },
         std::string("abc\0\0abc", 8), 8},
        {"SetByte at the append position and at -1 does nothing", "abc",
         [](TBoth& t) { t.Set(3, 'x'), t.Set(-1, 'x'), t.Set(1, 'B'); }, "aBc", 3},
        {"an overwrite keeps the size", "abc", [](TBoth& t) { t.Over(2, 'C'), t.Over(3, 'D'); }, "abC", 3},
        {"arguments outside the limits change nothing", "abcdef",
         [](TBoth& t) {
             t.SetSize(-1), t.SetSize(int64_t(0x7FFFFFFF) + 1);
             t.Move(-1, 2, 0), t.Move(2, 6, 0), t.Move(3, 1, 0), t.Move(0, 2, -1), t.Move(0, 2, 0x7FFFFFFE);
             t.Move(0, INT64_MAX, 0), t.Move(INT64_MIN, 0, 0), t.Move(0, 0, INT64_MAX);
             t.Rep(-1, 0, "x"), t.Rep(5, 2, "x"), t.Rep(7, 0, "x"), t.Rep(0, INT64_MAX, ""), t.Rep(INT64_MAX, 1, "");
         },
         "abcdef", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make();
        Load(c.start);
        TBoth both{*Doc, Model};
        c.ops(both);
        EXPECT_EQ(Text(), c.bytes);
        EXPECT_EQ(Doc->Capacity(), c.capacity);
        ExpectModel(c.what);
        ExpectUndoRedoAsModelled(c.what);
    }
}

TEST_F(DocumentTest, BadPointersAndCountsAreRefused) {
    Load("abc");
    uint8_t b[4] = {};
    EXPECT_FALSE(Doc->Replace(0, 0, nullptr, 2));
    EXPECT_FALSE(Doc->Replace(0, 0, b, -1));
    EXPECT_FALSE(Doc->Read(0, nullptr, 2));
    EXPECT_FALSE(Doc->Read(2, b, 2));
    EXPECT_FALSE(Doc->Read(-1, b, 1));
    EXPECT_FALSE(Doc->Read(0, b, SIZE_MAX));
    EXPECT_FALSE(Doc->Visit(0, 4, [](const uint8_t*, size_t) { return true; }));
    EXPECT_FALSE(Doc->Visit(0, 1, TSpanFn()));
    EXPECT_EQ(Doc->ByteAt(3), 0);
    EXPECT_EQ(Doc->ByteAt(-1), 0);
    EXPECT_EQ(Doc->ByteAt(INT64_MAX), 0);
    EXPECT_FALSE(Doc->ReadFailed()) << "a range outside the document is no read failure";
    EXPECT_TRUE(Events.Events.empty());
    EXPECT_EQ(Text(), "abc");
    EXPECT_FALSE(Doc->CanUndo());
}

TEST_F(DocumentTest, TheLimitBoundsEverySize) {
    Doc->SetLimit(8);
    Model.Limit = 8;
    Load("abcdef");
    TBoth t{*Doc, Model};
    t.Rep(0, 0, "123");  // 9 bytes: refused
    t.Rep(0, 1, "123");  // 8 bytes: fine
    t.SetSize(9);
    t.Move(0, 7, 1);
    EXPECT_TRUE(Doc->CanHold(8));
    EXPECT_FALSE(Doc->CanHold(9));
    EXPECT_FALSE(Doc->CanHold(-1));
    ExpectModel("limit");
    EXPECT_FALSE(Doc->New(9));
    EXPECT_EQ(Text(), "123bcdef") << "a refused New leaves the document";
    Doc->SetLimit(INT64_MAX);
    EXPECT_GE(Doc->Limit(), int64_t(1) << 60);
    EXPECT_FALSE(Doc->SetSize(INT64_MAX)) << "beyond any limit it keeps";
}

// --- random edits against the model ------------------------------------------------------------

TEST_F(DocumentTest, RandomEditsUndoAndRedoMatchTheModel) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        Make(int32_t(1 + seed % 7));
        Load("0123456789abcdef");
        std::mt19937 rng(seed);
        auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
        TBoth t{*Doc, Model};
        for (int step = 0; step < 400; ++step) {
            const int64_t S = Model.Size, C = int64_t(Model.Cells.size());
            switch (pick(0, 9)) {
                case 0:
                case 1: {
                    const int64_t a = pick(0, S), r = pick(0, S - a);
                    t.Rep(a, r, std::string(size_t(pick(0, 5)), char('A' + step % 26)));
                    break;
                }
                case 2: t.Over(pick(-1, S), uint8_t(step)); break;
                case 3: t.SetSize(pick(0, C + 6)); break;
                case 4: {
                    const int64_t b = pick(0, S), e = pick(b - 1, S - 1);
                    t.Move(b, e, pick(0, C + 4));
                    break;
                }
                case 5: t.Set(pick(-1, S), uint8_t(step)); break;
                case 6:
                case 7:
                case 8: {
                    const bool undo = step % 3 != 0;
                    const int64_t adr = undo ? Model.Undo() : Model.Redo();
                    Events.Events.clear();
                    EXPECT_TRUE(undo ? Doc->Undo() : Doc->Redo());
                    // The caret goes where the record changed the bytes, before the report.
                    if (adr >= 0) {
                        EXPECT_EQ(Events.Events.end()[-2], "Applied(" + std::to_string(adr) + ")");
                    }
                    break;
                }
                case 9:
                    if (pick(0, 5) == 0) {
                        const int32_t cap = int32_t(pick(1, 6));
                        Doc->ResetHistory(cap);
                        Model.Reset(size_t(cap));
                    }
                    break;
            }
            ExpectModel("step " + std::to_string(step));
            ExpectInvariants();
        }
    }
}

// --- the edit primitive ----------------------------------------------------------------------------

TEST_F(DocumentTest, AnEditIsReportedBeforeItsChangeAndResizedAfter) {
    Load("abcdef");
    std::string seen;
    Events.OnHistory = [&] { seen = Text(); };
    ASSERT_TRUE(Replace(2, 1, "XYZ"));
    EXPECT_EQ(seen, "abcdef") << "the report runs before the change";
    EXPECT_EQ(Events.Take(), (std::vector<std::string>{"History(1,0)", "Resized(8)"}));
    ASSERT_TRUE(Doc->Overwrite(0, 'Q'));
    EXPECT_EQ(Events.Take(), (std::vector<std::string>{"History(1,0)"})) << "no resize for an overwrite";
    ASSERT_TRUE(Replace(0, 1, "q"));
    EXPECT_EQ(Events.Take(), (std::vector<std::string>{"History(1,0)"})) << "nor for a replace of the same length";
    Events.OnHistory = nullptr;
    ASSERT_TRUE(Doc->Undo());
    EXPECT_EQ(Events.Take(), (std::vector<std::string>{"Applied(0)", "History(1,1)"}));
    ASSERT_TRUE(Doc->Undo());
    ASSERT_TRUE(Doc->Undo());
    EXPECT_EQ(Events.Take(), (std::vector<std::string>{"Applied(0)", "History(1,1)", "Resized(6)", "Applied(2)",
                                                       "History(0,1)"}));
    EXPECT_EQ(Text(), "abcdef");
    ASSERT_TRUE(Doc->Undo());  // nothing left: still reported
    EXPECT_EQ(Events.Take(), (std::vector<std::string>{"History(0,1)"}));
}

// A handler of the report (or of beforeApply) that changes the document: the edit's record
// goes and its change is not made, so that Undo and Redo later replay only what happened. A
// record left behind would make Undo apply a change that was never made.
TEST_F(DocumentTest, AnEditWhoseReportChangesTheDocumentIsWithdrawn) {
    const struct {
        const char* what;
        std::function<void(DocumentTest&)> host;  // runs once from the report
        bool applied;  // whether the outer edit still goes through
    } cases[] = {
        {"SetByte", [](DocumentTest& t) { t.Doc->SetByte(1, 'h'), t.Model.SetByte(1, 'h'); }, false},
        {"SetSize", [](DocumentTest& t) { t.Doc->SetSize(3), t.Model.SetSize(3); }, false},
        {"SetSize to what it is", [](DocumentTest& t) { t.Doc->SetSize(8), t.Model.SetSize(8); }, false},
        {"MoveCells", [](DocumentTest& t) { t.Doc->MoveCells(4, 7, 0), t.Model.MoveCells(4, 7, 0); }, false},
        {"a nested replace",
         [](DocumentTest& t) { t.Replace(0, 2, "nested"), t.Model.Replace(0, 2, B("nested")); }, false},
        {"a nested overwrite", [](DocumentTest& t) { t.Doc->Overwrite(7, '!'), t.Model.Overwrite(7, '!'); }, false},
        {"a new document", [](DocumentTest& t) { t.Doc->New(4), t.Model.New(4); }, false},
        {"undo, refused", [](DocumentTest& t) { EXPECT_FALSE(t.Doc->Undo()); }, true},
        {"redo, refused", [](DocumentTest& t) { EXPECT_FALSE(t.Doc->Redo()); }, true},
        {"a refused edit", [](DocumentTest& t) { EXPECT_FALSE(t.Doc->SetByte(99, 0)); }, true},
        {"reading", [](DocumentTest& t) { t.Text(); }, true},
    };
    for (bool fromBeforeApply : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (fromBeforeApply ? ", from beforeApply" : ", from the report"));
            Make(4);
            Load("abcdefgh");
            // Older records for the withdrawal to step around.
            ASSERT_TRUE(Replace(2, 1, "12"));
            Model.Replace(2, 1, B("12"));
            ASSERT_TRUE(Doc->Overwrite(0, 'Z'));
            Model.Overwrite(0, 'Z');
            bool once = true;
            auto host = [&] {
                if (once) once = false, c.host(*this);
            };
            std::function<void()> before;
            if (fromBeforeApply) before = host;
            else Events.OnHistory = host;
            const bool ok = Replace(5, 2, "outer", before);
            Events.OnHistory = nullptr;
            EXPECT_EQ(ok, c.applied);
            if (ok) Model.Replace(5, 2, B("outer"));
            ExpectModel("after the edit");
            ExpectInvariants();
            ExpectUndoRedoAsModelled("afterwards");
        }
    }
}

TEST_F(DocumentTest, UndoAndRedoAreRefusedWhileAReportRuns) {
    Load("abcd");
    ASSERT_TRUE(Doc->Overwrite(0, 'x'));
    ASSERT_TRUE(Doc->Overwrite(1, 'y'));
    // A handler that undoes from every report: its own undo's report must not undo again.
    int undos = 0;
    Events.OnHistory = [&] {
        if (Doc->Undo()) ++undos;
    };
    ASSERT_TRUE(Doc->Undo());
    Events.OnHistory = nullptr;
    EXPECT_EQ(undos, 0);
    EXPECT_EQ(Text(), "xbcd");
    // The caret event of an undo is no report: an edit from there is a new record, made.
    Events.OnApplied = [&] {
        Events.OnApplied = nullptr;
        EXPECT_TRUE(Replace(4, 0, "!"));
    };
    ASSERT_TRUE(Doc->Undo());
    EXPECT_EQ(Text(), "abcd!");
    EXPECT_TRUE(Doc->CanUndo());
    EXPECT_FALSE(Doc->CanRedo()) << "the new record dropped what could be redone";
    ASSERT_TRUE(Doc->Undo());
    EXPECT_EQ(Text(), "abcd");
    // The size announcement of a change an undo makes is no place to undo further.
    ASSERT_TRUE(Replace(0, 0, "12"));
    ASSERT_TRUE(Replace(0, 0, "34"));
    Events.OnResized = [&] {
        EXPECT_FALSE(Doc->Undo());
        EXPECT_FALSE(Doc->Redo());
    };
    ASSERT_TRUE(Doc->Undo());
    Events.OnResized = nullptr;
    EXPECT_EQ(Text(), "12abcd");
}

TEST_F(DocumentTest, ResettingTheHistoryFromTheReportKeepsTheChange) {
    Load("abcd");
    Events.OnHistory = [&] { Doc->ResetHistory(5); };
    EXPECT_TRUE(Replace(0, 1, "XY"));
    Events.OnHistory = nullptr;
    EXPECT_EQ(Text(), "XYbcd");
    EXPECT_FALSE(Doc->CanUndo());
    ExpectInvariants();
    EXPECT_EQ(Doc->History().FCapacity, 5);
}

TEST_F(DocumentTest, ReplaceCopiesBytesThatPointIntoTheDocumentsOwnReads) {
    Load("abcdef");
    TBytes mine = Bytes();
    ASSERT_TRUE(Doc->Replace(0, 3, mine.data() + 3, 3, [&] { mine.assign(mine.size(), 'z'); }));
    EXPECT_EQ(Text(), "defdef");
    ASSERT_TRUE(Doc->Undo());
    EXPECT_EQ(Text(), "abcdef");
}

// --- pieces, not copies --------------------------------------------------------------------------

TEST_F(DocumentTest, DeletingAndUndoingAGigabyteCopiesNothing) {
    const int64_t G = int64_t(1) << 30;
    Doc->SetLimit(4 * G);
    ASSERT_TRUE(Doc->New(G));
    ASSERT_TRUE(Doc->Overwrite(G / 2, 7));
    const int64_t added = Doc->AddedBytes();
    ASSERT_TRUE(Doc->Replace(1, G - 2, nullptr, 0));
    EXPECT_EQ(Doc->Size(), 2);
    ASSERT_TRUE(Doc->Undo());
    EXPECT_EQ(Doc->Size(), G);
    EXPECT_EQ(Doc->ByteAt(G / 2), 7);
    ASSERT_TRUE(Doc->Redo());
    ASSERT_TRUE(Doc->Undo());
    ASSERT_TRUE(Doc->MoveCells(0, G - 1, G));  // and the host's copy of it all
    EXPECT_EQ(Doc->Size(), 2 * G);
    EXPECT_EQ(Doc->ByteAt(G + G / 2), 7);
    EXPECT_EQ(Doc->AddedBytes(), added) << "no byte was copied into the append buffer";
    EXPECT_LE(Doc->Pieces().PieceCount(), 8u);
}

// Bytes appended one cell at a time, as a host appends them, followed by each kind of change
// while they are still the document's own (not yet pieces): the bytes, the cells beyond the
// size and the history come out as the model's, and every appended byte is copied into the
// append buffer once, however often the cells are read or changed after.
TEST_F(DocumentTest, BytesAppendedCellByCellMeetEveryOtherChange) {
    const std::string grown = "0123456789abcdefghij";
    const struct {
        const char* name;
        std::function<void(TBoth&)> then;
    } cases[] = {
        {"nothing", [](TBoth&) {}},
        {"read across the old end", [](TBoth& b) {
             uint8_t got[8];
             ASSERT_TRUE(b.D.Read(4, got, sizeof got));
             EXPECT_EQ(std::string(got, got + 8), "EF012345");
         }},
        {"found across the old end", [](TBoth& b) {
             EXPECT_EQ(b.D.FindForward(reinterpret_cast<const uint8_t*>("F01"), 3, false, 0), 5);
             EXPECT_EQ(b.D.FindBackward(reinterpret_cast<const uint8_t*>("ij"), 2, false, b.D.Size()), 24);
         }},
        {"replaced in the appended bytes", [](TBoth& b) { b.Rep(12, 3, "xy"); }},
        {"replaced across the old end", [](TBoth& b) { b.Rep(6, 6, "-"); }},
        {"overwritten at the last byte", [](TBoth& b) { b.Over(25, 'Z'); }},
        {"written before the old end", [](TBoth& b) { b.Set(3, '!'); }},
        {"cut back and grown again", [](TBoth& b) {
             b.SetSize(4);
             b.Set(1, '?');
             b.SetSize(20);
             b.SetSize(30);
         }},
        {"cut into the appended bytes and grown by one", [](TBoth& b) {
             b.SetSize(15);
             b.SetSize(16);
             b.Set(15, '#');
         }},
        {"grown by more than a few cells", [](TBoth& b) { b.SetSize(5000); }},
        {"a block moved out of them", [](TBoth& b) { b.Move(10, 19, 2); }},
        {"a block moved after them", [](TBoth& b) { b.Move(4, 13, 40); }},
        {"an empty block moved to the end", [](TBoth& b) { b.Move(26, 25, 27); }},
    };
    for (const auto& c : cases) {
        Make();
        Load("ABCDEF");
        TBoth both{*Doc, Model};
        const int64_t before = Doc->AddedBytes();
        for (size_t i = 0; i < grown.size(); ++i) {
            const int64_t at = Doc->Size();
            ASSERT_TRUE(i % 2 ? Doc->Grow() : Doc->MoveCells(at, at - 1, at + 1)) << c.name;
            ASSERT_TRUE(Model.SetSize(at + 1));
            both.Set(at, uint8_t(grown[i]));
        }
        ASSERT_EQ(Text(), "ABCDEF" + grown) << c.name;
        EXPECT_EQ(Doc->AddedBytes(), before) << c.name << ": the appended bytes wait to be copied";
        c.then(both);
        ExpectModel(c.name);
        ExpectUndoRedoAsModelled(c.name);
        const int64_t copied = Doc->AddedBytes();
        EXPECT_LE(copied - before, int64_t(grown.size()) + 16) << c.name << ": each appended byte copied once";
        ExpectModel(c.name);
        EXPECT_EQ(Doc->AddedBytes(), copied) << c.name << ": reading the cells again copies nothing";
    }
}

// Growth at the end keeps the pieces few: the cells grown one at a time go into the tree as one
// piece however often they are read, and zeros grown many cells at a time join one another.
TEST_F(DocumentTest, GrowingAtTheEndKeepsThePiecesFew) {
    const struct {
        const char* name;
        int64_t step;
        bool written;
    } cases[] = {
        {"one cell at a time, written", 1, true},
        {"one cell at a time, zeros", 1, false},
        {"a hundred cells at a time", 100, false},
    };
    for (const auto& c : cases) {
        Make();
        for (int i = 0; i < 10000 / c.step; ++i) {
            const int64_t at = Doc->Size();
            ASSERT_TRUE(c.step == 1 ? Doc->Grow() : Doc->SetSize(at + c.step)) << c.name;
            if (c.written) {
                ASSERT_TRUE(Doc->SetByte(at, uint8_t(i))) << c.name;
            }
            if (i % 1000 == 999) {
                ASSERT_EQ(Doc->Pieces().PieceCount(), 1u) << c.name << " " << i;  // folds what grew
            }
        }
        EXPECT_EQ(Doc->Size(), 10000) << c.name;
        EXPECT_EQ(Doc->Pieces().PieceCount(), 1u) << c.name;
        EXPECT_EQ(Doc->ByteAt(9999), c.written ? uint8_t(9999) : 0) << c.name;
    }
}

// A host that copies the whole document after itself again and again: the copies share their
// nodes, and the tree must stay shallow (a chain of them overflowed the stack).
TEST_F(DocumentTest, CopyingTheDocumentOntoItselfKeepsItShallow) {
    Doc->SetLimit(INT64_MAX);
    Load("0123456789");
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Doc->Overwrite(i, uint8_t('a' + i)));
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(Doc->MoveCells(0, Doc->Size() - 1, Doc->Size())) << i;
        if (i % 2) ASSERT_TRUE(Doc->SetSize(Doc->Size() / 2 + 3)) << i;
        if (Doc->Size() > (int64_t(1) << 56)) ASSERT_TRUE(Doc->SetSize(Doc->Size() >> 20));
    }
    // Every cell is a copy of one of the ten letters, wherever it is read.
    const int64_t size = Doc->Size();
    for (int64_t at : {int64_t(0), size / 3, size / 2 - 8, size - 16}) {
        uint8_t b[16];
        ASSERT_TRUE(Doc->Read(at, b, sizeof b)) << at;
        for (uint8_t c : b) EXPECT_TRUE(c >= 'a' && c <= 'j') << at;
    }
    ASSERT_TRUE(Doc->Replace(size / 3, 5, nullptr, 0));
    ASSERT_TRUE(Doc->Undo());
    EXPECT_EQ(Doc->Size(), size);
}

// --- files -------------------------------------------------------------------------------------------

class DocumentFileTest : public DocumentTest {
public:
    TScratch Scratch;
    // Small files reach the code of large ones: read whole only up to 16 bytes, blocks of 8.
    void SmallFilesKeptOpen() {
        TDocument::TFileOptions o;
        o.ReadWholeLimit = 16;
        o.BlockSize = 8;
        o.CacheBytes = 32;
        Doc->SetFileOptions(o);
    }
    void Heal() {
        Files.DiskFree = -1;
        Files.FailReadsFrom = -1;
        Files.FailWrites = false;
    }
    TBytes Pattern(size_t n, uint8_t salt = 0) {
        TBytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + salt);
        return b;
    }
};

TEST_F(DocumentFileTest, OpenReadsSmallFilesWholeAndKeepsLargeOnesOpen) {
    for (size_t n : {size_t(0), size_t(5), size_t(16), size_t(17), size_t(300)}) {
        SCOPED_TRACE(n);
        Make();
        SmallFilesKeptOpen();
        const TBytes bytes = Pattern(n);
        const std::string path = Scratch.Write(std::to_string(n) + ".bin", bytes);
        ASSERT_TRUE(Doc->Open(Files, path));
        EXPECT_EQ(Events.Take(), (std::vector<std::string>{"Resized(" + std::to_string(n) + ")"}))
            << "the history starts over without a report";
        EXPECT_EQ(Bytes(), bytes);
        EXPECT_EQ(Doc->Capacity(), int64_t(n));
        EXPECT_EQ(Files.SourcesOpen, n > 16 ? 1 : 0);
        Doc.reset();
        EXPECT_EQ(Files.SourcesOpen, 0) << "the file goes with the document";
    }
}

TEST_F(DocumentFileTest, AFailedOpenLeavesTheDocument) {
    Load("keep");
    ASSERT_TRUE(Doc->Overwrite(0, 'K'));
    Doc->SetLimit(10);
    const std::string big = Scratch.Write("big", Pattern(11));
    for (const std::string& path : {Scratch.Path("missing"), Scratch.Dir.string(), big, std::string("bad\xff")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Doc->Open(Files, path));
        EXPECT_EQ(Text(), "Keep");
        EXPECT_TRUE(Doc->CanUndo());
    }
    SmallFilesKeptOpen();
    EXPECT_FALSE(Doc->Open(Files, big)) << "kept open, still beyond the limit";
    EXPECT_EQ(Files.SourcesOpen, 0);
    EXPECT_EQ(Text(), "Keep");
}

// Edits over a file kept open, saved in place or through a new file: the file gets the
// document's bytes, and Undo afterwards still gives the bytes as they were.
TEST_F(DocumentFileTest, SavingInPlaceOrReplacingKeepsTheHistoryRight) {
    const struct {
        const char* what;
        std::function<void(DocumentFileTest&)> edit;
        int64_t inPlace;  // the bytes written in place (0: a new file replaces it)
        int sources;      // files open after the save, when kept open
    } cases[] = {
        {"overwrites", [](DocumentFileTest& t) { t.Doc->Overwrite(3, 'x'), t.Doc->Overwrite(250, 'y'); }, 2, 1},
        {"a replace of the same length", [](DocumentFileTest& t) { t.Replace(100, 20, std::string(20, 'r')); }, 20, 1},
        // The length stays: everything from the cut on is rewritten in place, from the bytes
        // the file's earlier generation keeps.
        {"a block moved within the file",
         [](DocumentFileTest& t) { t.Doc->Replace(0, 40, nullptr, 0), t.Replace(260, 0, std::string(40, 'p')); },
         300, 1},
        // The replaced file stays open while a record holds pieces of it (the deleted bytes).
        {"an insert", [](DocumentFileTest& t) { t.Replace(0, 0, "ins"); }, 0, 1},
        {"a delete", [](DocumentFileTest& t) { t.Doc->Replace(10, 5, nullptr, 0); }, 0, 2},
    };
    for (bool small : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (small ? ", read whole" : ", kept open"));
            if (!small && !c.inPlace && !kReplacesOpenFiles) continue;
            Make();
            if (!small) SmallFilesKeptOpen();
            const TBytes original = Pattern(300);
            const std::string path = Scratch.Write("doc", original);
            ASSERT_TRUE(Doc->Open(Files, path));
            c.edit(*this);
            const TBytes edited = Bytes();
            const int64_t writtenBefore = Files.BytesWrittenInPlace;
            ASSERT_TRUE(Doc->Save(Files, path, true));
            EXPECT_EQ(FileBytes(path), edited);
            EXPECT_EQ(Bytes(), edited);
            EXPECT_EQ(Files.BytesWrittenInPlace - writtenBefore, small ? 0 : c.inPlace) << "only what changed";
            EXPECT_EQ(Files.SourcesOpen, small ? 0 : c.sources);
            while (Doc->CanUndo()) ASSERT_TRUE(Doc->Undo());
            EXPECT_EQ(Bytes(), original) << "undo after the save";
            while (Doc->CanRedo()) ASSERT_TRUE(Doc->Redo());
            EXPECT_EQ(Bytes(), edited);
            // And once more, saved again and undone: the generations stack.
            ASSERT_TRUE(Doc->Overwrite(1, 'z'));
            ASSERT_TRUE(Doc->Save(Files, path, true));
            while (Doc->CanUndo()) ASSERT_TRUE(Doc->Undo());
            EXPECT_EQ(Bytes(), original);
            EXPECT_NE(FileBytes(path), original);
        }
    }
}

// Another program takes the name away from the file kept open (renames it, deletes it, or puts
// another file there) after edits that only overwrote: the save goes to the name at the first
// attempt, with the bytes read from the file kept open, and writes nothing into that file.
TEST_F(DocumentFileTest, ASaveAfterAnotherProgramTookTheNameGoesToTheName) {
    if (!kReplacesOpenFiles) GTEST_SKIP() << "an open file cannot be renamed or deleted here";
    const struct {
        const char* what;
        std::function<void(const std::string& path, const std::string& aside)> take;
        bool asideKept;  // the opened file is still to be found under the other name
    } cases[] = {
        {"renamed", [](const std::string& path, const std::string& aside) { fs::rename(path, aside); }, true},
        {"deleted", [](const std::string& path, const std::string&) { fs::remove(path); }, false},
        {"replaced by another file",
         [this](const std::string& path, const std::string& aside) {
             fs::rename(path, aside);
             Scratch.Write("doc", Pattern(300, 99));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make();
        SmallFilesKeptOpen();
        const TBytes original = Pattern(300);
        const std::string path = Scratch.Write("doc", original), aside = Scratch.Path("aside");
        ASSERT_TRUE(Doc->Open(Files, path));
        ASSERT_TRUE(Doc->Overwrite(3, 'x'));
        ASSERT_TRUE(Doc->Overwrite(250, 'y'));
        const TBytes edited = Bytes();
        c.take(path, aside);
        const int64_t writtenBefore = Files.BytesWrittenInPlace;
        ASSERT_TRUE(Doc->Save(Files, path, true));
        EXPECT_EQ(Files.BytesWrittenInPlace, writtenBefore) << "nothing written into the file kept open";
        EXPECT_EQ(FileBytes(path), edited);
        if (c.asideKept) {
            EXPECT_EQ(FileBytes(aside), original);
        }
        // The document rests on the saved file from now on: the next save writes in place.
        ASSERT_TRUE(Doc->Overwrite(4, 'z'));
        ASSERT_TRUE(Doc->Save(Files, path, true));
        EXPECT_EQ(Files.BytesWrittenInPlace, writtenBefore + 1);
        EXPECT_EQ(FileBytes(path), Bytes());
        while (Doc->CanUndo()) ASSERT_TRUE(Doc->Undo());
        EXPECT_EQ(Bytes(), original) << "undo reaches back past both saves";
        std::error_code ec;
        fs::remove(aside, ec);
    }
}

TEST_F(DocumentFileTest, SavingElsewhereLeavesTheOpenedFile) {
    SmallFilesKeptOpen();
    const TBytes original = Pattern(100);
    const std::string path = Scratch.Write("doc", original);
    ASSERT_TRUE(Doc->Open(Files, path));
    ASSERT_TRUE(Doc->Overwrite(5, 'x'));
    const std::string other = Scratch.Path("other");
    ASSERT_TRUE(Doc->Save(Files, other, false));
    EXPECT_EQ(FileBytes(other), Bytes());
    EXPECT_EQ(FileBytes(path), original);
    // ownFile for a name that is not the opened file's is no licence to write in place.
    ASSERT_TRUE(Doc->Overwrite(6, 'y'));
    ASSERT_TRUE(Doc->Save(Files, Scratch.Path("third"), true));
    EXPECT_EQ(FileBytes(path), original);
    EXPECT_EQ(FileBytes(Scratch.Path("third")), Bytes());
}

TEST_F(DocumentFileTest, AFailedSaveLeavesTheFileAndTheDocument) {
    const struct {
        const char* what;
        std::function<void(DocumentFileTest&)> edit;
        std::function<void(headless::THeadlessFiles&)> fault;
    } cases[] = {
        {"a full disk for a new file", [](DocumentFileTest& t) { t.Replace(0, 0, "ins"); },
         [](headless::THeadlessFiles& f) { f.DiskFree = 10; }},
        {"a write error in place", [](DocumentFileTest& t) { t.Doc->Overwrite(3, 'x'), t.Doc->Overwrite(90, 'y'); },
         [](headless::THeadlessFiles& f) { f.FailWrites = true; }},
        {"a write error for a new file", [](DocumentFileTest& t) { t.Replace(0, 0, "ins"); },
         [](headless::THeadlessFiles& f) { f.FailWrites = true; }},
        {"the document unreadable", [](DocumentFileTest& t) { t.Replace(0, 0, "ins"); },
         [](headless::THeadlessFiles& f) { f.FailReadsFrom = 50; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make();
        SmallFilesKeptOpen();
        const TBytes original = Pattern(100);
        const std::string path = Scratch.Write("doc", original);
        ASSERT_TRUE(Doc->Open(Files, path));
        c.edit(*this);
        const TBytes edited = Bytes();  // read before the fault: the cache keeps nothing else
        c.fault(Files);
        Doc->ClearReadFailed();
        EXPECT_FALSE(Doc->Save(Files, path, true));
        EXPECT_EQ(FileBytes(path), original);
        Heal();
        EXPECT_EQ(Bytes(), edited);
        size_t files = 0;
        for (auto& e : fs::directory_iterator(Scratch.Dir)) files += e.is_regular_file();
        EXPECT_EQ(files, 1u) << "no temporary file left behind";
        // Healed, the same save goes through. It replaces the file: also after an in-place save
        // that failed, since what it wrote might not have been put back.
        if (!kReplacesOpenFiles) continue;
        while (Doc->CanRedo()) ASSERT_TRUE(Doc->Redo());
        ASSERT_TRUE(Doc->Save(Files, path, true));
        EXPECT_EQ(FileBytes(path), edited);
        while (Doc->CanUndo()) ASSERT_TRUE(Doc->Undo());
        EXPECT_EQ(Bytes(), original);
    }
}

TEST_F(DocumentFileTest, AFileCutShortOrUnreadableGivesNoInventedBytes) {
    for (bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut by another program" : "read errors");
        Make();
        Heal();
        SmallFilesKeptOpen();
        const std::string path = Scratch.Write("doc", Pattern(100, 1));
        ASSERT_TRUE(Doc->Open(Files, path));
        if (cut) fs::resize_file(path, 40);
        else Files.FailReadsFrom = 40;
        uint8_t buf[20];
        EXPECT_TRUE(Doc->Read(0, buf, 20));
        EXPECT_FALSE(Doc->ReadFailed());
        EXPECT_FALSE(Doc->Read(30, buf, 20));
        EXPECT_TRUE(Doc->ReadFailed());
        Doc->ClearReadFailed();
        EXPECT_EQ(Doc->ByteAt(70), 0);
        EXPECT_TRUE(Doc->ReadFailed());
        Doc->ClearReadFailed();
        int spans = 0;
        EXPECT_FALSE(Doc->Visit(0, 100, [&](const uint8_t*, size_t) { return ++spans, true; }));
        EXPECT_TRUE(Doc->ReadFailed());
        Doc->ClearReadFailed();
        const uint8_t pat[] = {0xEE, 0xEE, 0xEE};
        EXPECT_EQ(Doc->FindForward(pat, 3, false, 0), -1);
        EXPECT_TRUE(Doc->ReadFailed());
        Doc->ClearReadFailed();
        EXPECT_EQ(Doc->FindBackward(pat, 3, false, 99), -1);
        EXPECT_TRUE(Doc->ReadFailed());
        Doc->ClearReadFailed();
        // A visit stopped by its receiver is not a failure.
        EXPECT_FALSE(Doc->Visit(0, 10, [](const uint8_t*, size_t) { return false; }));
        EXPECT_FALSE(Doc->ReadFailed());
        // Edits still work over the part that can be read, and saving fails cleanly.
        ASSERT_TRUE(Doc->Replace(0, 0, reinterpret_cast<const uint8_t*>("x"), 1));
        EXPECT_FALSE(Doc->Save(Files, Scratch.Path("copy"), false));
        EXPECT_FALSE(fs::exists(Scratch.Path("copy")));
    }
}

// --- search ---------------------------------------------------------------------------------------------

TEST_F(DocumentFileTest, SearchFindsMatchesAcrossPiecesInBothDirections) {
    SmallFilesKeptOpen();
    const std::string path = Scratch.Write("doc", B("..abcab..ABC.abc"));  // 16 bytes: read whole
    ASSERT_TRUE(Doc->Open(Files, path));
    ASSERT_TRUE(Replace(16, 0, "ab"));
    ASSERT_TRUE(Replace(18, 0, "c"));  // "abc" across two pieces at the end
    ASSERT_TRUE(Doc->SetSize(19));
    const std::string text = Text();
    const auto* pat = reinterpret_cast<const uint8_t*>("abc");
    for (bool fold : {false, true}) {
        for (int64_t from = -2; from <= 21; ++from) {
            SCOPED_TRACE(std::to_string(from) + (fold ? " folded" : ""));
            int64_t fwd = -1, back = -1;
            for (int64_t p = std::max<int64_t>(from, 0); p + 3 <= int64_t(text.size()) && fwd < 0; ++p) {
                std::string s = text.substr(size_t(p), 3);
                if (fold) for (char& ch : s) ch = char(std::tolower(uint8_t(ch)));
                if (s == "abc") fwd = p;
            }
            for (int64_t p = std::min<int64_t>(from, int64_t(text.size()) - 3); p >= 0 && back < 0; --p) {
                std::string s = text.substr(size_t(p), 3);
                if (fold) for (char& ch : s) ch = char(std::tolower(uint8_t(ch)));
                if (s == "abc") back = p;
            }
            EXPECT_EQ(Doc->FindForward(pat, 3, fold, from), fwd);
            EXPECT_EQ(Doc->FindBackward(pat, 3, fold, from), back);
        }
    }
    EXPECT_EQ(Doc->FindForward(nullptr, 3, false, 0), -1);
    EXPECT_EQ(Doc->FindForward(pat, 0, false, 0), -1);
    EXPECT_EQ(Doc->FindBackward(pat, -1, false, 10), -1);
    EXPECT_FALSE(Doc->ReadFailed());
}

// --- large sparse files --------------------------------------------------------------------------------

class DocumentSparseTest : public DocumentFileTest, public ::testing::WithParamInterface<int64_t> {};

// Opens at once, edits at the start, finds a pattern near the end, undoes, saves in place after
// an overwrite and, when the disk can hold the copy, with an insert.
TEST_P(DocumentSparseTest, HugeSparseFilesOpenEditSearchAndSave) {
    const int64_t size = GetParam();
    Doc->SetLimit(INT64_MAX);
    const std::string path = Scratch.Path("sparse");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    std::error_code ec;
    fs::resize_file(path, uint64_t(size), ec);
    if (ec) GTEST_SKIP() << "no sparse file of this size here: " << ec.message();
    const int64_t tagAt = size - 1000;
    const TBytes tag = B("needle in a sparse haystack");
    ASSERT_TRUE(PutAt(path, tagAt, tag));
    ASSERT_TRUE(Doc->Open(Files, path));
    EXPECT_EQ(Doc->Size(), size);
    EXPECT_EQ(Files.SourcesOpen, 1);
    ASSERT_TRUE(Replace(0, 0, "X"));
    EXPECT_EQ(Doc->ByteAt(0), 'X');
    EXPECT_EQ(Doc->ByteAt(tagAt + 1), 'n');
    // Searching the whole file would read it all: start near the end, backward from the end.
    EXPECT_EQ(Doc->FindForward(tag.data(), int64_t(tag.size()), false, tagAt - 4096), tagAt + 1);
    EXPECT_EQ(Doc->FindBackward(tag.data(), int64_t(tag.size()), false, size), tagAt + 1);
    ASSERT_TRUE(Doc->Undo());
    EXPECT_EQ(Doc->Size(), size);
    EXPECT_EQ(Doc->ByteAt(tagAt), 'n');
    // A gigabyte of the file deleted and put back: pieces of it, never a copy.
    const int64_t added = Doc->AddedBytes();
    ASSERT_TRUE(Doc->Replace(tagAt - (int64_t(1) << 30), int64_t(1) << 30, nullptr, 0));
    EXPECT_EQ(Doc->ByteAt(tagAt - (int64_t(1) << 30)), 'n');
    ASSERT_TRUE(Doc->Undo());
    EXPECT_EQ(Doc->ByteAt(tagAt), 'n');
    EXPECT_EQ(Doc->AddedBytes(), added);

    // In place: ten bytes overwritten near the end.
    ASSERT_TRUE(Replace(tagAt, 10, "0123456789"));
    ASSERT_TRUE(Doc->Save(Files, path, true));
    EXPECT_EQ(Files.BytesWrittenInPlace, 10);
    EXPECT_EQ(int64_t(fs::file_size(path)), size);
    EXPECT_EQ(GetAt(path, tagAt, 10), B("0123456789"));
    ASSERT_TRUE(Doc->Undo());
    EXPECT_EQ(Doc->ByteAt(tagAt), 'n') << "undo after an in-place save";

    // Through a new file: an insert at 0 shifts everything, so the copy takes the file's size.
    if (!kReplacesOpenFiles) GTEST_SKIP() << "the headless files here cannot replace an open file";
    const fs::space_info space = fs::space(Scratch.Dir, ec);
    if (ec || int64_t(space.available) < size + (int64_t(1) << 30))
        GTEST_SKIP() << "the disk cannot hold a copy of " << size << " bytes";
    ASSERT_TRUE(Replace(0, 0, "Y"));
    ASSERT_TRUE(Doc->Save(Files, path, true));
    EXPECT_EQ(int64_t(fs::file_size(path)), size + 1);
    EXPECT_EQ(Doc->ByteAt(tagAt + 1), 'n');
    ASSERT_TRUE(Doc->Undo());
    EXPECT_EQ(Doc->Size(), size);
    EXPECT_EQ(Doc->ByteAt(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DocumentSparseTest,
                         ::testing::Values(int64_t(5) << 30, int64_t(100) << 30),
                         [](const auto& info) { return std::to_string(info.param >> 30) + "GiB"; });

// A file opened whole: deleting and undoing it all costs no copy of it either.
TEST_F(DocumentFileTest, DeletingAndUndoingAFileRangeCopiesNothing) {
    SmallFilesKeptOpen();
    const TBytes original = Pattern(1000);
    ASSERT_TRUE(Doc->Open(Files, Scratch.Write("doc", original)));
    ASSERT_TRUE(Doc->Replace(0, 1000, nullptr, 0));
    ASSERT_TRUE(Doc->Undo());
    EXPECT_EQ(Bytes(), original);
    EXPECT_EQ(Doc->AddedBytes(), 0);
}

}  // namespace
}  // namespace veldan::test
