// Highlights: the set against a plain model under random edits, edits through the editor's own
// operations, removal events and hostile handlers, drawing on screen and in print, hints, clicks.
#include <algorithm>
#include <fstream>
#include <map>
#include <random>

#include "Fixture.h"

namespace veldan::test {
namespace {

// --- the set alone, against a list of ranges ---------------------------------------------------

struct TModelRange {
    // Ids grow in order of adding, so where ranges overlap, the largest id marks the one added
    // last.
    int32_t Id;
    // Half-open, [Start, End): the byte at End is outside. The set reports a start and a length,
    // so the checks compare that length with End - Start.
    int64_t Start, End;
};

// Where a point goes when removed bytes at first give way to inserted ones: a start moves with
// an insert at it, an end does not; a point inside deleted bytes lands where they were.
int64_t MapPoint(int64_t p, bool isStart, int64_t first, int64_t removed, int64_t inserted) {
    // Only the difference of the two counts moves a point. The common part is taken as overwritten
    // in place, and the insertion or deletion happens after it, at `at`. Replacing 2 bytes by 5 at
    // 12 is thus an insertion of 3 at 14.
    const int64_t same = std::min(removed, inserted), at = first + same;
    if (inserted > removed) {
        const int64_t k = inserted - removed;
        // The tie at p == at keeps inserted bytes out of a range on both sides: 4 bytes inserted
        // at 10 move the start of [10, 20) to 14, while 4 inserted at 20 leave its end at 20.
        return (isStart ? p >= at : p > at) ? p + k : p;
    }
    // With equal counts k is 0, and both outer branches below give p back, so an overwrite moves
    // nothing.
    const int64_t k = removed - inserted;
    if (p <= at) return p;
    // Replacing 6 bytes by 1 at 8 deletes [9, 14): a start at 10 lands on 9, an end at 20 goes to
    // 15. If both ends of a range land on one point, the range is empty and the callers drop it
    // from the model.
    return p >= at + k ? p - k : at;
}

// Checks the answers of the set against plain scans of the model. It relies on each highlight
// carrying its own id as back colour. A failed ASSERT leaves only this function, so the caller
// must look at HasFailure() to stop its own loop.
void CheckAgainst(const THighlights& set, const std::vector<TModelRange>& model, int64_t size) {
    ASSERT_EQ(set.Count(), int64_t(model.size()));
    for (const TModelRange& m : model) {
        THighlight h;
        ASSERT_TRUE(set.Get(m.Id, h)) << m.Id;
        EXPECT_EQ(h.Start, m.Start) << m.Id;
        EXPECT_EQ(h.Length, m.End - m.Start) << m.Id;
    }
    // The offsets begin one before the document and go past its end, so the answers for "nothing
    // here" are checked too: At gives 0, NextStart and PrevStart give -1.
    for (int64_t o = -1; o <= size + 1; ++o) {
        int32_t at = 0;
        int64_t next = -1, prev = -1;
        for (const TModelRange& m : model) {
            // The largest id covering the offset is the highlight added last, which is the one
            // that must win.
            if (m.Start <= o && o < m.End) at = std::max(at, m.Id);
            if (m.Start > o && (next < 0 || m.Start < next)) next = m.Start;
            if (m.Start < o) prev = std::max(prev, m.Start);
        }
        EXPECT_EQ(set.At(o), at) << o;
        EXPECT_EQ(set.NextStart(o), next) << o;
        EXPECT_EQ(set.PrevStart(o), prev) << o;
    }
    // A window of cells: every overlapping range is found once, and the shades pick the last added.
    for (int64_t first = 0; first < size; first += 7) {
        // Wider than the step of 7, so neighbouring windows share 4 cells and ranges get cut by
        // window edges on either side. The last windows may also reach past the end of the
        // document, where cells must come out plain.
        const int64_t count = 11;
        std::map<int32_t, int> seen;
        set.Overlapping(first, count, [&](const THighlight& h) { ++seen[h.Id]; });
        size_t expected = 0;
        for (const TModelRange& m : model)
            if (m.Start < first + count && m.End > first) {
                ++expected;
                // Indexing makes a zero entry for a range the set missed, so a miss fails here as
                // 0 against 1. The size check below catches the opposite: ranges reported without
                // overlapping the window.
                EXPECT_EQ(seen[m.Id], 1) << m.Id;
            }
        EXPECT_EQ(seen.size(), expected);
        THighlightShades shades;
        set.Shade(first, count, shades);
        for (int64_t i = 0; i < count; ++i) {
            const int32_t id = set.At(first + i);
            const THighlightLook* look = shades.At(i);
            // A cell under no highlight has a null look, so this must hold before the look is
            // read.
            ASSERT_EQ(look != nullptr, id != 0) << first + i;
            if (look) EXPECT_EQ(look->Back, TColor(id)) << first + i;
        }
    }
}

// The seed fixes the whole run, so a failure repeats with the seed and step that gave it. Each
// step does the same thing to the set and to the model, and the two are compared along the way.
TEST(HighlightSet, FollowsRandomEditsAsThePlainModelDoes) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rnd(seed);
        auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rnd); };
        THighlights set;
        std::vector<TModelRange> model;
        int64_t size = 60;
        for (int step = 0; step < 120; ++step) {
            const int64_t op = pick(0, 9);
            // Four steps in ten add a range, one removes one, the rest edit. Adding to an empty
            // document or removing from an empty model turns into an edit, so no step is idle.
            if (op <= 3 && size > 0) {
                const int64_t s = pick(0, size - 1), len = pick(1, std::min<int64_t>(size - s, 12));
                // The back colour carries the id, so that the shades can be checked by it.
                const int32_t id = set.Add(s, len, {0, TColor(set.Count() + 1000)}, "");
                ASSERT_NE(id, 0);
                // The colour has to be given before the id is known. The first Add finds out the
                // current id, and the next one is then coloured id + 1. This works only while ids
                // go up by exactly one per Add; the colour check at the end of the step fails
                // otherwise.
                set.Remove(id);
                const int32_t again = set.Add(s, len, {0, TColor(id + 1)}, "");
                EXPECT_GT(again, id);  // ids are not reused, even for a range removed at once
                model.push_back({again, s, s + len});
            } else if (op == 4 && !model.empty()) {
                const size_t i = size_t(pick(0, int64_t(model.size()) - 1));
                EXPECT_TRUE(set.Remove(model[i].Id));
                // A second removal of the same id must report that there was nothing to remove.
                EXPECT_FALSE(set.Remove(model[i].Id));
                model.erase(model.begin() + std::ptrdiff_t(i));
            } else {
                // The removed count is held to the bytes left after first, so the edit stays
                // inside the document. With first == size it is a plain append.
                const int64_t first = pick(0, size), removed = pick(0, std::min<int64_t>(size - first, 9));
                const int64_t inserted = pick(0, 9);
                std::vector<int32_t> gone, expectGone;
                set.Edited(first, removed, inserted, gone);
                std::vector<TModelRange> next;
                for (TModelRange m : model) {
                    // Start and end are mapped on their own, with different rules for an insertion
                    // exactly at the point; a range that ends up empty is expected among the
                    // removed ids.
                    m.Start = MapPoint(m.Start, true, first, removed, inserted);
                    m.End = MapPoint(m.End, false, first, removed, inserted);
                    if (m.End > m.Start) next.push_back(m);
                    else expectGone.push_back(m.Id);
                }
                model = std::move(next);
                size += inserted - removed;
                // Both lists are sorted because only which ids went is compared here, not their
                // order.
                std::sort(gone.begin(), gone.end());
                std::sort(expectGone.begin(), expectGone.end());
                EXPECT_EQ(gone, expectGone);
            }
            // The shades' colour is by id: keep the model's colours in step with how they were added.
            for (TModelRange& m : model) {
                THighlight h;
                ASSERT_TRUE(set.Get(m.Id, h));
                ASSERT_EQ(h.Look.Back, TColor(m.Id));
            }
            // The full comparison goes over every offset and window, so it runs at every tenth
            // step; the cheap id and colour check above runs at each one.
            if (step % 10 == 9) CheckAgainst(set, model, size);
            // After the first mismatch the set and the model have parted, and later steps would
            // only report the same trouble again.
            if (HasFailure()) return;
        }
        CheckAgainst(set, model, size);
    }
}

TEST(HighlightSet, EditRulesAtTheEdgesOfARange) {
    // One range [10, 20): what an edit makes of it.
    const struct {
        const char* what;
        int64_t first, removed, inserted;
        // Worked through for "delete over its start": 5 bytes at 8 delete [8, 13), so the start 10
        // lands on 8, the end 20 moves to 15, and 7 bytes are left.
        int64_t start, length;  // length 0: removed
    } cases[] = {
        {"insert before", 3, 0, 4, 14, 10},
        {"insert at its start: the new bytes are not its own", 10, 0, 4, 14, 10},
        {"insert strictly inside grows it", 15, 0, 4, 10, 14},
        {"insert at its end does not grow it", 20, 0, 4, 10, 10},
        {"insert after", 25, 0, 4, 10, 10},
        {"overwrite inside keeps it", 12, 5, 5, 10, 10},
        {"delete before shifts it", 2, 5, 0, 5, 10},
        {"delete over its start", 8, 5, 0, 8, 7},
        {"delete over its end", 18, 5, 0, 10, 8},
        {"delete inside shrinks it", 12, 3, 0, 10, 7},
        {"delete of exactly its bytes", 10, 10, 0, 0, 0},
        {"delete around it", 5, 20, 0, 0, 0},
        {"replace by a longer run inserts after the common part", 12, 2, 5, 10, 13},
        {"replace by a shorter run deletes after the common part", 8, 6, 1, 9, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        THighlights set;
        const int32_t id = set.Add(10, 10, {}, "hint");
        std::vector<int32_t> gone;
        set.Edited(c.first, c.removed, c.inserted, gone);
        THighlight h;
        if (c.length == 0) {
            EXPECT_FALSE(set.Get(id, h));
            EXPECT_EQ(gone, std::vector<int32_t>{id});
            EXPECT_EQ(set.Count(), 0);
        } else {
            ASSERT_TRUE(set.Get(id, h));
            EXPECT_EQ(h.Start, c.start);
            EXPECT_EQ(h.Length, c.length);
            // An edit moves the range but must leave what was attached to it as it was.
            EXPECT_EQ(h.Hint, "hint");
            EXPECT_TRUE(gone.empty());
        }
    }
}

// --- through the editor -----------------------------------------------------------------------

class HighlightTest : public ControlTest {
public:
    // Public, so that the edit lambdas in the tables can reach the window through a
    // HighlightTest&.
    headless::THeadlessWindow& Window() { return *Win; }

protected:
    // Both lists are filled by the handlers MakeMarked sets. It does not clear them, so in a test
    // that calls it in a loop they collect over all rounds.
    std::vector<std::string> Removed;
    std::vector<std::string> Clicks;

    TVeldan& MakeMarked(int32_t size = 100) {
        TVeldan& v = Make(size);
        // A test that needs to do more on an event assigns its own handler after MakeMarked, which
        // replaces this one.
        v.OnHighlightRemoved = [this](int32_t id) { Removed.push_back(std::to_string(id)); };
        v.OnHighlightClick = [this](int32_t id, int64_t o) {
            Clicks.push_back(std::to_string(id) + "@" + std::to_string(o));
        };
        return v;
    }
    // Gives start and length, or {-1, -1} for a highlight that is gone, so a comparison with a
    // real range fails instead of reading an unset value.
    std::pair<int64_t, int64_t> RangeOf(int32_t id) const {
        THighlight h;
        if (!Ctl->Highlights().Get(id, h)) return {-1, -1};
        return {h.Start, h.Length};
    }
    // Column 0 comes before the byte cells, hence the + 1 in the index; the + 1 outside moves the
    // point a pixel into the cell, off its edge. The offset needs no scrolling sideways, only its
    // place within the line.
    int X(int64_t offset) const { return TVeldanProbe::Grid(*Ctl).ColumnX[size_t(offset % Ctl->BytesPerLine() + 1)] + 1; }
    int TextX(int64_t offset) const {
        // The character cells follow the byte cells, so the index is a whole line of bytes further
        // on.
        return TVeldanProbe::Grid(*Ctl).ColumnX[size_t(Ctl->BytesPerLine() + offset % Ctl->BytesPerLine() + 1)] + 1;
    }
    int Y(int64_t offset) const {
        // The division must come before the multiplication: it drops the place within the line and
        // leaves the row. With 16 bytes per line and the view at 0, offset 41 is in row 2.
        return int(TVeldanProbe::Grid(*Ctl).TopMargin + (offset - Ctl->GetTopOffset()) / Ctl->BytesPerLine() * TVeldanProbe::Grid(*Ctl).LineHeight + 1);
    }
};

TEST_F(HighlightTest, AddRefusesRangesOutsideTheDocument) {
    TVeldan& v = MakeMarked(100);
    const struct { int64_t start, length; bool ok; } cases[] = {
        {0, 1, true}, {99, 1, true}, {0, 100, true}, {0, 0, false}, {5, -1, false},
        {-1, 2, false}, {99, 2, false}, {100, 1, false}, {INT64_MAX, INT64_MAX, false},
    };
    int32_t last = 0;
    for (const auto& c : cases) {
        // A refused range gives id 0. The last case must be refused without adding start and
        // length, since their sum does not fit in an int64_t; {99, 1} is the last byte and still
        // fits, {99, 2} does not.
        const int32_t id = v.AddHighlight(c.start, c.length, {}, "");
        EXPECT_EQ(id != 0, c.ok) << c.start << "+" << c.length;
        if (id != 0) {
            // Starting from 0, this also requires the first id to be positive, so that it cannot
            // be taken for a refusal.
            EXPECT_GT(id, last);
            last = id;
        }
    }
    EXPECT_EQ(v.Highlights().Count(), 3);
}

TEST_F(HighlightTest, EveryKindOfEditMovesThem) {
    // A highlight on [20, 30) and what each of the editor's operations makes of it.
    const struct {
        const char* what;
        std::function<void(HighlightTest&, TVeldan&)> edit;
        int64_t start, length;
    } cases[] = {
        {"typing in insert mode before it",
         [](HighlightTest& t, TVeldan& v) {
             TVeldan::InsertMode = true;
             v.GotoAdr(5);
             // Two hex digits make one byte, so "AB" inserts a single byte and the range goes from
             // 20 to 21.
             headless::TUser(t.Window()).Type("AB");
         },
         21, 10},
        {"typing in insert mode inside it",
         [](HighlightTest& t, TVeldan& v) {
             TVeldan::InsertMode = true;
             v.GotoAdr(25);
             headless::TUser(t.Window()).Type("AB");
         },
         20, 11},
        {"typing over it", [](HighlightTest& t, TVeldan& v) {
             v.GotoAdr(25);
             // With insert mode off, four digits overwrite two bytes, and an overwrite leaves the
             // range alone.
             headless::TUser(t.Window()).Type("ABCD");
         }, 20, 10},
        {"deleting a selection over its start",
         [](HighlightTest&, TVeldan& v) {
             // Both ends of a selection belong to it: 15 to 24 is 10 bytes. The start 20 falls to
             // 15 and the end 30 to 20, which leaves 5.
             v.SetSelection(true, 15, 24);
             v.Delete();
         },
         15, 5},
        {"cut and paste back", [](HighlightTest&, TVeldan& v) {
             v.SetSelection(true, 0, 9);
             // The cut takes 10 bytes and brings the range to 10; pasting them at 0 in insert mode
             // must push it back to 20, while an overwriting paste would leave it at 10.
             v.Cut();
             v.GotoAdr(0);
             TVeldan::InsertMode = true;
             v.Paste();
         }, 20, 10},
        {"undo of inserts before it",
         [](HighlightTest& t, TVeldan& v) {
             TVeldan::InsertMode = true;
             v.GotoAdr(0);
             headless::TUser(t.Window()).Type("ABCDEF");  // three bytes in, the range at 23
             while (v.Document().CanUndo()) v.Undo();
         },
         20, 10},
        {"undo of inserts before it, then redo",
         [](HighlightTest& t, TVeldan& v) {
             TVeldan::InsertMode = true;
             v.GotoAdr(0);
             headless::TUser(t.Window()).Type("ABCDEF");
             while (v.Document().CanUndo()) v.Undo();
             while (v.Document().CanRedo()) v.Redo();
         },
         23, 10},
        {"replacing a text before it by a longer one",
         [](HighlightTest&, TVeldan& v) {
             v.GotoAdr(0);
             // Two bytes give way to four, which is an insertion of 2 after the common part, so
             // the range moves from 20 to 22.
             v.ReplaceStr(std::string("\x02\x03", 2), true, true, "wxyz");
         },
         22, 10},
        {"the size cut inside it", [](HighlightTest&, TVeldan& v) { v.SetDataSize(24); }, 20, 5},
        {"cells moved in, the document ending inside it", [](HighlightTest&, TVeldan& v) { v.MoveCells(0, 1, 25); }, 20, 7},
        {"growth at the end", [](HighlightTest&, TVeldan& v) { v.OpenGap(v.DataSize()); }, 20, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Insert mode is static, shared by all editors, so a case that turned it on would leak
        // into the next one. "Typing over it" needs it off.
        TVeldan::InsertMode = false;
        TVeldan& v = MakeMarked(100);
        const int32_t id = v.AddHighlight(20, 10, {1, 2}, "");
        c.edit(*this, v);
        EXPECT_EQ(RangeOf(id), std::make_pair(c.start, c.length));
        EXPECT_TRUE(Removed.empty());
    }
}

TEST_F(HighlightTest, RandomDocumentEditsUndoAndRedoMoveThemAsThePlainModelDoes) {
    struct TStep {
        // One edit in the terms MapPoint takes. Keeping it lets the test work out what an undo or
        // redo does to the model.
        int64_t First, Removed, Inserted;
    };
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rnd(seed);
        auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rnd); };
        TVeldan& v = MakeMarked(80);
        std::vector<int32_t> told;
        v.OnHighlightRemoved = [&](int32_t id) { told.push_back(id); };
        std::vector<TModelRange> model;
        std::vector<TStep> undo, redo;
        // Moves the model through one edit and returns the ids of the ranges it emptied, which are
        // the removals the editor must tell.
        auto apply = [&](TStep e) {
            std::vector<int32_t> expect;
            std::vector<TModelRange> next;
            for (TModelRange m : model) {
                m.Start = MapPoint(m.Start, true, e.First, e.Removed, e.Inserted);
                m.End = MapPoint(m.End, false, e.First, e.Removed, e.Inserted);
                if (m.End > m.Start) next.push_back(m);
                else expect.push_back(m.Id);
            }
            model = std::move(next);
            return expect;
        };
        for (int step = 0; step < 150; ++step) {
            const int64_t size = v.DataSize();
            std::vector<int32_t> expect;
            // Cleared at each step, so that a removal told at a step that should cause none is
            // seen as a mismatch.
            told.clear();
            const int64_t op = pick(0, 9);
            if (op <= 2 && size > 0) {
                const int64_t s = pick(0, size - 1), len = pick(1, std::min<int64_t>(size - s, 10));
                model.push_back({v.AddHighlight(s, len, {}, ""), s, s + len});
            } else if (op <= 5) {
                const TStep e{pick(0, size), 0, pick(0, 6)};
                // The removed count can be drawn only once First is known, as it must not reach
                // past the end. That is why the step is built in two parts; e supplies just First
                // and Inserted.
                const TStep r{e.First, pick(0, std::min<int64_t>(size - e.First, 6)), e.Inserted};
                const std::vector<uint8_t> bytes(size_t(r.Inserted), 0x5A);
                ASSERT_TRUE(v.Document().Replace(r.First, r.Removed, bytes.data(), r.Inserted));
                expect = apply(r);
                undo.push_back(r);
                redo.clear();
            } else if (op == 6 && !undo.empty() && v.Document().CanUndo()) {
                const TStep r = undo.back();
                undo.pop_back();
                ASSERT_TRUE(v.Document().Undo());
                // An undo is the same edit with the counts swapped: a replacement of 2 bytes by 5
                // goes back as 5 by 2. Ranges that the edit emptied are not in the model any more,
                // so the undo does not bring them back.
                expect = apply({r.First, r.Inserted, r.Removed});
                redo.push_back(r);
            } else if (op == 7 && !redo.empty() && v.Document().CanRedo()) {
                const TStep r = redo.back();
                redo.pop_back();
                ASSERT_TRUE(v.Document().Redo());
                expect = apply(r);
                undo.push_back(r);
            } else if (op == 8) {
                const int64_t n = pick(std::max<int64_t>(size - 10, 0), size + 10);
                // SetDataSize takes the last offset, not the size, so n bytes are asked for as n -
                // 1, and an empty document as -1.
                ASSERT_TRUE(v.SetDataSize(n - 1));
                // Growth is an insertion at the old end and moves nothing; a cut is a deletion of
                // the tail, which shortens or removes the ranges reaching into it.
                expect = apply(n >= size ? TStep{size, 0, n - size} : TStep{n, size - n, 0});
                v.DocumentReplaced();
                // Both lists of steps are emptied together, so no later undo or redo in this test
                // reaches back across this change.
                undo.clear();
                redo.clear();
            } else if (size > 2) {
                const int64_t beg = pick(0, size - 1), end = pick(beg, std::min(size - 1, beg + 8));
                // The moved bytes land at `to` and the document ends right after them. Of 80
                // bytes, moving 4 to 50 gives size 54: 30 bytes from 50 on give way to 4. Moving
                // them to 84, past the end, removes nothing and inserts 8 at 80, the gap of 4
                // included.
                const int64_t to = pick(0, size + 4), newSize = to + end - beg + 1, from = std::min(to, size);
                ASSERT_TRUE(v.MoveCells(beg, end, to));
                expect = apply({from, size - from, newSize - from});
                v.DocumentReplaced();
                undo.clear();
                redo.clear();
            }
            std::sort(told.begin(), told.end());  // told by offset; the model lists them as added
            std::sort(expect.begin(), expect.end());
            EXPECT_EQ(told, expect) << step;
            for (const TModelRange& m : model) ASSERT_EQ(RangeOf(m.Id), std::make_pair(m.Start, m.End - m.Start)) << step;
            ASSERT_EQ(v.Highlights().Count(), int64_t(model.size()));
        }
    }
}

TEST_F(HighlightTest, RemovalIsToldAfterTheChangeAndUndoBringsBytesNotHighlights) {
    TVeldan& v = MakeMarked(100);
    const int32_t a = v.AddHighlight(10, 5, {}, "");
    // Lies inside the first one, so a single deletion empties both. They are told in order of
    // offset.
    const int32_t b = v.AddHighlight(12, 2, {}, "");
    const int32_t c = v.AddHighlight(40, 5, {}, "");
    int64_t sizeSeen = -1;
    v.OnHighlightRemoved = [&](int32_t id) {
        Removed.push_back(std::to_string(id));
        sizeSeen = v.DataSize();  // the change is applied by then
    };
    v.SetSelection(true, 8, 16);
    v.Delete();
    EXPECT_EQ(Removed, (std::vector<std::string>{std::to_string(a), std::to_string(b)}));
    // The selection 8 to 16 is 9 bytes, so the handler must already see 91, not 100.
    EXPECT_EQ(sizeSeen, 91);
    EXPECT_EQ(v.Highlights().Count(), 1);
    v.Undo();
    EXPECT_EQ(v.DataSize(), 100);
    EXPECT_EQ(v.Highlights().Count(), 1);
    // The highlight left over went to 31 with the deletion and comes back to 40 with the undo.
    EXPECT_EQ(RangeOf(c), std::make_pair(int64_t(40), int64_t(5)));
}

TEST_F(HighlightTest, OpeningOrStartingADocumentDropsThemSilently) {
    for (bool open : {false, true}) {
        SCOPED_TRACE(open);
        TVeldan& v = MakeMarked(100);
        const std::string path = ::testing::TempDir() + "highlights-open.bin";
        // The stream is a temporary and closes at the end of this statement, so the whole file is
        // on disk before it is opened.
        std::ofstream(path, std::ios::binary) << std::string(200, '\x07');
        const int32_t id = v.AddHighlight(0, 50, {}, "");
        ASSERT_TRUE(open ? v.OpenFile(path) : v.NewFile("new.bin", 200));
        EXPECT_EQ(v.Highlights().Count(), 0);
        EXPECT_TRUE(Removed.empty());
        // Ids go on across documents, so a host that still holds an old id cannot hit a new
        // highlight with it.
        EXPECT_GT(v.AddHighlight(0, 1, {}, ""), id);
    }
}

TEST_F(HighlightTest, HostileRemovalHandlers) {
    // Whatever the handler does, every removal is told once and the set stays consistent.
    const struct {
        const char* what;
        // Gets the editor and the id being told, and is called in the middle of the editor's own
        // round of removals.
        std::function<void(TVeldan&, int32_t)> handler;
    } cases[] = {
        {"removes the others", [](TVeldan& v, int32_t) {
             while (int32_t id = v.Highlights().At(v.Highlights().NextStart(-1))) v.RemoveHighlight(id);
         }},
        {"clears them", [](TVeldan& v, int32_t) { v.ClearHighlights(); }},
        {"deletes more bytes", [](TVeldan& v, int32_t) { v.DeleteRange(0, std::min<int64_t>(v.DataSize(), 20) - 1); }},
        {"undoes", [](TVeldan& v, int32_t) { v.Undo(); }},
        {"adds one over the bytes just deleted", [](TVeldan& v, int32_t) { v.AddHighlight(0, 1, {}, ""); }},
        {"starts a new document", [](TVeldan& v, int32_t) { v.NewFile("x.bin", 10); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TVeldan& v = MakeMarked(100);
        // Ten ranges, [0, 5), [10, 15) and so on to [90, 95). Deleting 35 bytes empties the first
        // four, so the handler runs while more removals may still wait to be told.
        for (int i = 0; i < 10; ++i) v.AddHighlight(i * 10, 5, {}, "");
        std::map<int32_t, int> told;
        int depth = 0;
        v.OnHighlightRemoved = [&](int32_t id) {
            ++told[id];
            // A handler that edits can cause further removals and be called again from inside
            // itself. It acts in the first three levels only; deeper calls are just counted, which
            // bounds the recursion.
            if (++depth < 4) c.handler(v, id);
            --depth;
        };
        v.SetSelection(true, 0, 34);
        v.Delete();
        for (const auto& [id, n] : told) {
            EXPECT_EQ(n, 1) << id;
            THighlight h;
            EXPECT_FALSE(v.Highlights().Get(id, h)) << id;
        }
        // What is left still answers as a set of ranges inside the document.
        for (int64_t o = v.Highlights().NextStart(-1); o >= 0; o = v.Highlights().NextStart(o)) {
            const int32_t id = v.Highlights().At(o);
            ASSERT_NE(id, 0);
            const auto [s, len] = RangeOf(id);
            EXPECT_LE(s + len, v.DataSize());
        }
    }
}

TEST_F(HighlightTest, CellsAreDrawnInTheirColoursAndTheSelectionWins) {
    TVeldan& v = MakeMarked(100);
    const TColor fore1 = 0x000011, back1 = 0x0000EE, fore2 = 0x002200, back2 = 0x00DD00;
    v.AddHighlight(3, 6, {fore1, back1}, "");
    v.AddHighlight(6, 4, {fore2, back2}, "");  // added last: wins over the first on 6..8
    v.SetSelection(true, 8, 8);
    v.UpdateLayout();
    v.DrawGrid();
    const int B = v.BytesPerLine();
    for (int64_t o = 0; o < 12; ++o) {
        SCOPED_TRACE(o);
        // The plain case, changed below by whatever lies on top: selection before the highlight
        // added last, that one before the earlier one. Value and character have fonts of their
        // own, so their plain text colours can differ; a highlight gives both the same colour.
        TColor fore = v.HexFont().Color, back = v.BGColor(), textFore = v.TextFont().Color;
        if (o == 8) fore = textFore = v.HighLightTextColor(), back = v.HighLightColor();
        else if (o >= 6 && o < 10) fore = textFore = fore2, back = back2;
        else if (o >= 3 && o < 6) fore = textFore = fore1, back = back1;
        const headless::TTextOut* hex = CellAt(int(o) + 1, 0);
        const headless::TTextOut* chr = CellAt(B + int(o) + 1, 0);
        ASSERT_TRUE(hex && chr);
        EXPECT_EQ(hex->TextColor, fore);
        EXPECT_EQ(hex->BackColor, back);
        EXPECT_EQ(chr->TextColor, textFore);
        EXPECT_EQ(chr->BackColor, back);
    }
    // Removing it repaints the cells plain.
    v.RemoveHighlight(1);
    // The two highlights have ids 1 and 2, the first ones this editor gave out.
    v.RemoveHighlight(2);
    Win->ProcessPaint();
    // Column 4 is offset 3, which only the first highlight covered.
    EXPECT_EQ(CellAt(4, 0)->BackColor, v.BGColor());
}

TEST_F(HighlightTest, PrintedCellsTakeTheirColours) {
    TVeldan& v = MakeMarked(100);
    v.AddHighlight(17, 3, {0x000011, 0x0000EE}, "");
    // Answers the print dialog in advance, so that PrintFile goes through with the whole document.
    Plat.PrintAnswers = {TPrintRange::All};
    v.PrintFile();
    const auto& printer = Plat.RecordingPrinter();
    ASSERT_FALSE(printer.Pages.empty());
    const int B = v.BytesPerLine();
    int marked = 0;
    for (const auto& o : printer.Pages[0].Outputs) {
        if (o.BackColor == 0x0000EE) {
            ++marked;
            EXPECT_EQ(o.TextColor, TColor(0x000011)) << o.Text;
            // The bytes at 17 to 19 hold 0x11 to 0x13. The character side may print them as they
            // are or as a dot, so both are accepted.
            EXPECT_TRUE(o.Text == "11" || o.Text == "12" || o.Text == "13" || o.Text == "\x11" ||
                        o.Text == "\x12" || o.Text == "\x13" || o.Text == ".")
                << o.Text;
        }
    }
    EXPECT_EQ(marked, 6) << B;  // three bytes, value and character each
}

TEST_F(HighlightTest, HintShowsWhileThePointerRestsOnAHighlightedByte) {
    TVeldan& v = MakeMarked(100);
    // The hint holds a two-byte UTF-8 character, which must reach the tip unchanged.
    v.AddHighlight(4, 3, {}, "caf\xC3\xA9 header");
    v.AddHighlight(40, 2, {}, "second");
    headless::TUser user(*Win);
    const struct { int x, y; const char* tip; } moves[] = {
        {X(1), Y(1), ""},           // nothing yet: the tip is not touched
        {X(5), Y(5), "caf\xC3\xA9 header"},
        {TextX(6), Y(6), "caf\xC3\xA9 header"},  // the character column too
        {X(7), Y(7), ""},
        {X(41), Y(41), "second"},
    };
    int changes = 0;
    for (const auto& m : moves) {
        user.Move(m.x, m.y);
        EXPECT_EQ(Win->Tip, m.tip) << m.x << "," << m.y;
        // A first move over a plain byte must not even set an empty tip, which the comparison of
        // texts alone would not show.
        if (m.x == X(1)) EXPECT_EQ(Win->TipChanges, 0);
        changes = Win->TipChanges;
    }
    // Set on entering the first highlight, emptied on leaving it and set again on the second. The
    // move from byte 5 to the character of byte 6 stays on one highlight and adds nothing.
    EXPECT_EQ(changes, 3);  // set only when the highlight under the pointer changes
}

TEST_F(HighlightTest, ClickingAHighlightedByteTellsTheHostAfterPlacingTheCaret) {
    TVeldan& v = MakeMarked(100);
    const int32_t a = v.AddHighlight(4, 10, {}, "");
    const int32_t b = v.AddHighlight(8, 2, {}, "");
    int64_t caretSeen = -1;
    v.OnHighlightClick = [&](int32_t id, int64_t o) {
        Clicks.push_back(std::to_string(id) + "@" + std::to_string(o));
        // Read inside the handler, because only there does it show that the caret was placed
        // before the host was told.
        caretSeen = v.GetCurrentAdr();
        v.RemoveHighlight(id);  // a hostile host: gone before the click is over
    };
    headless::TUser user(*Win);
    // A click on a plain byte, which must tell nothing.
    user.Click(X(2), Y(2));
    user.Click(X(9), Y(9));
    EXPECT_EQ(caretSeen, 9);
    // The same byte again, this time by its character. The later highlight was removed by the
    // first click, so the one below it answers now.
    user.Click(TextX(9), Y(9));
    user.Click(X(5), Y(5), TMouseButton::Right);
    EXPECT_EQ(Clicks, (std::vector<std::string>{std::to_string(b) + "@9", std::to_string(a) + "@9"}));
}

}  // namespace
}  // namespace veldan::test
