// Host handlers that call back into the control while an edit stands between its record and
// its change: the edit carries out exactly what it recorded or gives up, and no document that
// undo and redo reach afterwards holds bytes the document never held.
#include <functional>
#include <set>
#include <utility>

#include "Fixture.h"

namespace veldan::test {
namespace {

const std::string kDoc = "ABCDEFGH";

// One edit that records: how the control is set up for it, the edit, and the document right
// before and after it (before differs from kDoc when the set-up itself edits).
struct TEditCase {
    const char* what;
    std::function<void(TVeldan&)> setup;
    std::function<void(TVeldan&)> edit;
    std::string before, after;
};

void TextSide(TVeldan& v, int32_t at) {
    v.GotoAdr(at);
    TVeldanProbe::Caret(v).Col += TVeldanProbe::Style(v).BytesPerLine;
}

const TEditCase kEdits[] = {
    {"a character in overwrite mode", [](TVeldan& v) { TextSide(v, 2); },
     [](TVeldan& v) { v.HandleKeyPress('x'); }, kDoc, "ABxDEFGH"},
    {"a character in insert mode", [](TVeldan& v) { TVeldan::InsertMode = true; TextSide(v, 2); },
     [](TVeldan& v) { v.HandleKeyPress('x'); }, kDoc, "ABxCDEFGH"},
    {"a character over a selection", [](TVeldan& v) { TextSide(v, 2); v.SetSelection(true, 2, 3); },
     [](TVeldan& v) { v.HandleKeyPress('x'); }, kDoc, "ABxEFGH"},
    {"a first digit in overwrite mode", [](TVeldan& v) { v.GotoAdr(2); },
     [](TVeldan& v) { v.HandleKeyPress('4'); }, kDoc, "AB\x04" "DEFGH"},
    {"a first digit in insert mode", [](TVeldan& v) { TVeldan::InsertMode = true; v.GotoAdr(2); },
     [](TVeldan& v) { v.HandleKeyPress('4'); }, kDoc, "AB\x04" "CDEFGH"},
    {"a digit over a selection", [](TVeldan& v) { v.GotoAdr(2); v.SetSelection(true, 2, 3); },
     [](TVeldan& v) { v.HandleKeyPress('4'); }, kDoc, "AB\x04" "EFGH"},
    {"a further digit in one cell", [](TVeldan& v) { v.GotoAdr(2); v.HandleKeyPress('4'); },
     [](TVeldan& v) { v.HandleKeyPress('1'); }, "AB\x04" "DEFGH", "ABADEFGH"},
    {"cut", [](TVeldan& v) { v.SetSelection(true, 2, 3); },
     [](TVeldan& v) { v.Cut(); }, kDoc, "ABEFGH"},
    {"delete with a selection", [](TVeldan& v) { v.SetSelection(true, 2, 3); },
     [](TVeldan& v) { v.Delete(); }, kDoc, "ABEFGH"},
    {"delete at the caret", [](TVeldan& v) { v.GotoAdr(2); },
     [](TVeldan& v) { v.Delete(); }, kDoc, "ABDEFGH"},
    {"paste at the caret", [](TVeldan& v) { v.GotoAdr(2); },
     [](TVeldan& v) { v.Paste(); }, kDoc, "ABXYCDEFGH"},
    {"paste over a selection", [](TVeldan& v) { v.SetSelection(true, 2, 3); },
     [](TVeldan& v) { v.Paste(); }, kDoc, "ABXYEFGH"},
    {"replace", [](TVeldan& v) { v.GotoAdr(0); },
     [](TVeldan& v) { v.ReplaceStr("CD", true, true, "XYZ"); }, kDoc, "ABXYZEFGH"},
};

class ReentryTest : public ControlTest {
protected:
    // The document kDoc, "XY" on the clipboard, and the case's set-up done with no handler.
    void Start(const TEditCase& e) {
        TVeldan::InsertMode = false;
        Make();
        SetBytes(kDoc);
        headless::THeadlessClipboard& clip = headless::ProcessClipboard();
        clip.Data.clear();
        clip.Data[TVeldanProbe::ClipboardFormat(*Ctl)] = {2, 0, 0, 0, 'X', 'Y'};
        e.setup(*Ctl);
        ASSERT_EQ(Text(), e.before) << e.what;
    }

    void Unhook() {
        Ctl->OnUndoRedo = nullptr;
        Ctl->OnChangeSelection = nullptr;
        Ctl->OnMoveCaret = nullptr;
        Ctl->OnPasteEnable = nullptr;
    }

    // Every document that undo and redo reach from here, in the order reached: back to the
    // oldest record, then forward to the newest. Ends on the newest.
    std::vector<std::string> Walk() {
        Unhook();
        std::vector<std::string> seen{Text()};
        while (Ctl->Document().CanUndo()) {
            Ctl->Undo();
            seen.push_back(Text());
        }
        while (Ctl->Document().CanRedo()) {
            Ctl->Redo();
            seen.push_back(Text());
        }
        return seen;
    }

    static std::string Show(const std::string& s) {
        std::string r;
        for (unsigned char c : s) {
            if (c >= 32 && c < 127) {
                r += char(c);
            } else {
                r += "\\x";
                r += "0123456789ABCDEF"[c >> 4];
                r += "0123456789ABCDEF"[c & 15];
            }
        }
        return r;
    }
};

// Undo and Redo from the record's own report do nothing: the edit goes on as if they had not
// been called, and the history walks between exactly the documents the edits made.
TEST_F(ReentryTest, UndoAndRedoFromTheReportOfARecordDoNothing) {
    const struct { const char* what; std::function<void(TVeldan&)> call; } handlers[] = {
        {"undo", [](TVeldan& v) { v.Undo(); }},
        {"redo", [](TVeldan& v) { v.Redo(); }},
        {"undo and redo", [](TVeldan& v) { v.Undo(); v.Redo(); }},
        {"undo twice", [](TVeldan& v) { v.Undo(); v.Undo(); }},
    };
    for (const auto& e : kEdits) {
        for (const auto& h : handlers) {
            SCOPED_TRACE(std::string(e.what) + ", a handler that calls " + h.what);
            Start(e);
            int reports = 0;
            Ctl->OnUndoRedo = [&](bool, bool) {
                if (reports++ == 0) h.call(*Ctl);
            };
            e.edit(*Ctl);
            EXPECT_GE(reports, 1);
            EXPECT_EQ(Show(Text()), Show(e.after));
            const std::set<std::string> made{kDoc, e.before, e.after};
            const auto walk = Walk();
            for (const auto& d : walk) EXPECT_TRUE(made.count(d)) << "undo or redo reached " << Show(d);
            EXPECT_EQ(Show(walk.back()), Show(e.after));
        }
    }
}

// A host that changes the document between an edit's record and its change (from the record's
// report, or from the selection and paste events that come before the bytes change) makes the
// edit give up: its record is taken out again and the document stays as the host left it. A
// host that only moves the caret or the selection, or asks for undo or redo there, does not
// stop the edit.
TEST_F(ReentryTest, AHostChangeBetweenRecordAndChangeMakesTheEditGiveUp) {
    const struct { const char* what; bool changes; std::function<void(TVeldan&)> meddle; } meddlers[] = {
        {"writes a byte of the range", true, [](TVeldan& v) { v.SetByteData(2, 'Q'); }},
        {"writes a byte elsewhere", true, [](TVeldan& v) { v.SetByteData(6, 'Q'); }},
        {"moves the document down", true, [](TVeldan& v) { v.MoveCells(1, v.DataSize() - 1, 0); }},
        {"shrinks and regrows it", true, [](TVeldan& v) { int32_t n = v.DataSize(); v.SetDataSize(0); v.SetDataSize(n - 1); }},
        {"starts a new document", true, [](TVeldan& v) { v.NewFile("new", 4); }},
        {"pastes", true, [](TVeldan& v) { v.Paste(); }},
        {"undoes", false, [](TVeldan& v) { v.Undo(); }},
        {"redoes", false, [](TVeldan& v) { v.Redo(); }},
        {"moves the caret", false, [](TVeldan& v) { v.GotoAdr(6); }},
        {"moves the selection", false, [](TVeldan& v) { v.SetSelection(true, 5, 6); }},
    };
    enum { evUndoRedo, evChangeSelection, evPasteEnable, evMoveCaret, evCount };
    for (const auto& e : kEdits) {
        for (const auto& m : meddlers) {
            for (int ev = 0; ev < evCount; ++ev) {
                SCOPED_TRACE(std::string(e.what) + ", event " + std::to_string(ev) + ", a handler that " + m.what);
                Start(e);
                bool ran = false, inSpan = false;
                std::string meddled;
                auto once = [&] {
                    if (std::exchange(ran, true)) return;
                    // Only where the bytes are still the ones before the edit does the rule
                    // apply; later the host changes a document the history already matches.
                    inSpan = Text() == e.before;
                    m.meddle(*Ctl);
                    meddled = Text();
                };
                switch (ev) {
                    case evUndoRedo: Ctl->OnUndoRedo = [&](bool, bool) { once(); }; break;
                    case evChangeSelection: Ctl->OnChangeSelection = [&](bool, int32_t, int32_t) { once(); }; break;
                    case evPasteEnable: Ctl->OnPasteEnable = [&] { once(); }; break;
                    case evMoveCaret: Ctl->OnMoveCaret = [&](int32_t) { once(); }; break;
                }
                e.edit(*Ctl);
                EXPECT_LE(Ctl->DataSize(), Ctl->Document().Capacity());
                const std::string final = Text();
                const auto walk = Walk();
                if (!ran || !inSpan) continue;
                if (m.changes) {
                    EXPECT_EQ(Show(final), Show(meddled)) << "the edit went on after the host's change";
                    // Older records (the first digit's) meet the host's change as any record
                    // meets a host's direct change; only the edit's own record is at stake.
                    if (e.before != kDoc) continue;
                } else {
                    EXPECT_EQ(Show(final), Show(e.after));
                }
                const std::set<std::string> made{kDoc, e.before, e.after, meddled};
                for (const auto& d : walk) EXPECT_TRUE(made.count(d)) << "undo or redo reached " << Show(d);
                EXPECT_EQ(Show(walk.back()), Show(final));
            }
        }
    }
}

// A handler that undoes from every report it gets, also from the reports of undo itself, takes
// the history back one step per undo asked for from outside, not all the way down and on.
TEST_F(ReentryTest, AHandlerThatUndoesFromEveryReportUndoesOneStepAtATime) {
    Start(kEdits[0]);
    for (char c : std::string("xyz")) Ctl->HandleKeyPress(c);
    ASSERT_EQ(Text(), "ABxyzFGH");
    int depth = 0, deepest = 0;
    Ctl->OnUndoRedo = [&](bool, bool) {
        deepest = std::max(deepest, ++depth);
        if (depth < 8) Ctl->Undo();
        --depth;
    };
    Ctl->Undo();
    EXPECT_EQ(Text(), "ABxyEFGH");
    EXPECT_EQ(deepest, 1);
    Ctl->Undo();
    EXPECT_EQ(Text(), "ABxDEFGH");
    EXPECT_EQ(deepest, 1);
}

}  // namespace
}  // namespace veldan::test
