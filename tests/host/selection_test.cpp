// VeldanX Pad's selection tracker against the control's rules for growing selections.
#include <gtest/gtest.h>

#include <vector>

#include "PadSelection.h"

namespace {

using pad::TSelectionTracker;

// One event as the pad receives it: a selection change (with the caret read during it)
// or a caret move, with the mouse button and Shift as they are at that moment.
struct Ev {
    enum { Change, Caret } kind;
    bool sel;
    long start, end, caret;
    bool mouse, shift;
};

Ev Sel(bool sel, long s, long e, long caret, bool mouse, bool shift) { return {Ev::Change, sel, s, e, caret, mouse, shift}; }
Ev Move(long caret, bool mouse, bool shift) { return {Ev::Caret, false, 0, 0, caret, mouse, shift}; }

struct Case {
    const char* name;
    std::vector<Ev> events;
    bool selected;
    long low, high;
};

TEST(PadSelection, FollowsTheControlsRules) {
    const long size = 100;
    const Case cases[] = {
        // Press on 10, drag to 13: the first move reports (True, 10, 10) with the caret on 13.
        {"drag forward", {Sel(false, 10, 10, 10, true, false), Sel(true, 10, 10, 13, true, false), Move(13, true, false)},
         true, 10, 12},
        {"drag forward then further", {Sel(true, 10, 10, 13, true, false), Move(15, true, false), Move(16, true, false)},
         true, 10, 15},
        // Press on 10, drag back to 7: the control stores start 9, end 7.
        {"drag backward", {Sel(true, 10, 10, 7, true, false), Move(7, true, false)}, true, 7, 9},
        // Forward first, then back past the anchor: the start stays where the first move put it.
        {"drag forward then back", {Sel(true, 10, 10, 13, true, false), Move(7, true, false)}, true, 7, 10},
        // Shift+Right from 5: the event comes before the step, with the old end (here 0).
        {"shift right twice", {Sel(true, 5, 0, 5, false, true), Move(6, false, true), Move(7, false, true)}, true, 5, 6},
        {"shift left", {Sel(true, 4, 0, 5, false, true), Move(4, false, true)}, true, 4, 4},
        {"shift left three", {Sel(true, 4, 0, 5, false, true), Move(4, false, true), Move(3, false, true), Move(2, false, true)},
         true, 2, 4},
        // Selections made whole (SetSelection, SelectAll, a search) are exact; the repaint's
        // caret event after them changes nothing.
        {"set selection reversed", {Sel(true, 10, 5, 0, false, false), Move(0, false, false)}, true, 5, 10},
        {"select all", {Sel(true, 0, 99, 99, false, false), Move(99, false, false)}, true, 0, 99},
        // A caret move without Shift or the button does not grow a selection.
        {"plain move after growth", {Sel(true, 5, 0, 5, false, true), Move(8, false, true), Move(20, false, false)}, true, 5, 7},
        // A drag onto the append position ends on the last byte.
        {"drag to the end", {Sel(true, 90, 90, 100, true, false), Move(100, true, false)}, true, 90, 99},
        {"switched off", {Sel(true, 3, 9, 3, false, false), Sel(false, 3, 9, 3, false, false)}, false, 3, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSelectionTracker t;
        for (const auto& e : c.events) {
            if (e.kind == Ev::Change) t.Change(e.sel, e.start, e.end, e.caret, e.mouse, e.shift);
            else t.Caret(e.caret, e.mouse, e.shift);
        }
        EXPECT_EQ(t.Selected(), c.selected);
        EXPECT_EQ(t.Low(size), c.low);
        EXPECT_EQ(t.High(size), c.high);
    }
}

TEST(PadSelection, StaysInsideTinyDocuments) {
    TSelectionTracker t;
    t.Change(true, 0, 5, 0, false, false);
    EXPECT_EQ(t.Low(1), 0);
    EXPECT_EQ(t.High(1), 0);
    t.Change(true, -3, 2, 0, false, false);  // nothing below offset 0 is reported
    EXPECT_EQ(t.Low(10), 0);
    EXPECT_EQ(t.High(10), 2);
}

}  // namespace
