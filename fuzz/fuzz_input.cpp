// Fuzz target: random user input and public operations, with handlers that re-enter the control.
//
// Keys with every modifier state, characters, clicks, drags, timer ticks and paint requests
// arrive through the headless platform as a user gives them; public operations get random and
// out-of-range arguments; event handlers sometimes run further operations in the middle of an
// edit. After every step the control's invariants are checked; the sanitizers watch every
// memory access.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/Veldan.h"
#include "control/probe.h"
#include "platform/headless/Headless.h"

using namespace veldan;

namespace {

// Draws everything it does from one input and holds only references, so the provider, platform,
// control and window must outlive it. Main loop and event handlers share the same object, so a
// nested step eats input the outer step would otherwise have drawn.
struct TRun {
    FuzzedDataProvider& In;
    headless::THeadlessPlatform& Plat;
    TVeldan& V;
    headless::THeadlessWindow& Win;
    // How many handler steps are running inside the outer one: 0 in the main loop's own step, at
    // most 2.
    int Depth = 0;

    // An offset argument: mostly near the document, sometimes far outside it.
    int32_t Offset() {
        switch (In.ConsumeIntegralInRange(0, 7)) {
            case 0: return In.ConsumeIntegral<int32_t>();
            case 1: return -In.ConsumeIntegralInRange<int32_t>(1, 40);
            // The sum is made in 64 bits so that adding 40 cannot overflow, and the mask keeps the
            // result a non-negative int32_t. A 600-byte document gives 0 to 640, so addresses just
            // past the end are common.
            default: return int32_t(In.ConsumeIntegralInRange<int64_t>(0, int64_t(V.DataSize()) + 40) & INT32_MAX);
        }
    }
    // A destination for MoveCells: small, or refused for being negative. (INT32_MAX would be a
    // valid destination for an empty block and ask for a 2 GiB document.)
    int32_t Dest() {
        if (In.ConsumeIntegralInRange(0, 9) == 0) return In.ConsumeIntegralInRange<int32_t>(INT32_MIN, -1);
        return In.ConsumeIntegralInRange<int32_t>(0, 3000);
    }
    // A size argument that never asks for a huge (valid) allocation.
    int32_t Size() {
        switch (In.ConsumeIntegralInRange(0, 9)) {
            case 0: return INT32_MAX;
            case 1: return In.ConsumeIntegralInRange<int32_t>(INT32_MIN, -2);
            // The argument is the last address, not a count: -1 is the size of an empty document
            // and 3000 asks for 3001 bytes.
            default: return In.ConsumeIntegralInRange<int32_t>(-1, 3000);
        }
    }
    std::string Bytes(size_t max) {
        std::string s = In.ConsumeRandomLengthString(max);
        // Small alphabets make searches find something.
        if (In.ConsumeBool())
            for (char& c : s) c = "abAB\0\xFF"[uint8_t(c) % 6];
        return s;
    }
    TShiftState Shift() {
        // One byte supplies all three flags from its low bits; 5 sets the first and the third.
        const uint8_t m = In.ConsumeIntegral<uint8_t>();
        return TShiftState{(m & 1) != 0, (m & 2) != 0, (m & 4) != 0};
    }

    // Runs one action picked from the input. It is also entered from handlers while another action
    // is unfinished, so nothing here may assume the control is between edits. Once the input is
    // used up the provider returns the low end of each range, which makes this case 0 with key
    // number 0 and no modifiers.
    void Step() {
        static const TKey keys[] = {TKey::Backspace, TKey::Tab, TKey::Enter, TKey::Escape, TKey::Space,
                                    TKey::PageUp, TKey::PageDown, TKey::End, TKey::Home, TKey::Left,
                                    TKey::Up, TKey::Right, TKey::Down, TKey::Insert, TKey::Delete,
                                    TKey::D0, TKey::D7, TKey::A, TKey::C, TKey::F, TKey::V, TKey::X,
                                    TKey::Y, TKey::Z, TKey::Other};
        headless::TUser user(Win);
        // Each call draws a new coordinate. The window is at most 700 by 500, so points fall left
        // of it and above it, and also beyond the other edges when it is smaller.
        auto x = [&] { return In.ConsumeIntegralInRange(-60, 700); };
        auto y = [&] { return In.ConsumeIntegralInRange(-60, 500); };
        auto& clip = headless::ProcessClipboard();
        switch (In.ConsumeIntegralInRange(0, 44)) {
            case 0: case 1: case 2: case 3:
                // Half the draws come from the table; the others take any key number below
                // kKeyCount, so keys missing from the table are pressed too.
                user.Key(In.ConsumeBool() ? keys[In.ConsumeIntegralInRange<size_t>(0, std::size(keys) - 1)]
                                          : TKey(In.ConsumeIntegralInRange(0, kKeyCount - 1)),
                         Shift());
                break;
            case 4: case 5: V.HandleKeyPress(char(In.ConsumeIntegral<uint8_t>())); break;
            case 6: user.Type(Bytes(8)); break;
            case 7: user.Press(x(), y(), TMouseButton(In.ConsumeIntegralInRange(0, 2)), Shift()); break;
            case 8: case 9: user.Move(x(), y(), Shift()); break;
            case 10: user.Release(x(), y(), TMouseButton(In.ConsumeIntegralInRange(0, 2)), Shift()); break;
            case 11: case 12: Plat.Tick(); break;
            case 13: V.Copy(); break;
            case 14: V.Cut(); break;
            case 15: V.Paste(); break;
            case 16: V.Delete(); break;
            case 17: V.CopyToText(); break;
            case 18: { std::string p = Bytes(6); V.SearchStr(p, In.ConsumeBool(), In.ConsumeBool()); break; }
            case 19: {
                std::string p = Bytes(4), r = Bytes(6);
                V.ReplaceStr(p, In.ConsumeBool(), In.ConsumeBool(), r);
                break;
            }
            case 20: V.Undo(); break;
            case 21: V.Redo(); break;
            case 22: V.GotoAdr(Offset()); break;
            case 23: V.SetSelection(In.ConsumeBool(), Offset(), Offset()); break;
            case 24: V.SelectAll(); break;
            case 25: V.SetDataSize(Size()); break;
            case 26: { int32_t a = Offset(), b = Offset(); V.MoveCells(a, b, Dest()); break; }
            case 27: V.SetByteData(Offset(), In.ConsumeIntegral<uint8_t>()); break;
            case 28: V.SetHexMode(In.ConsumeIntegralInRange<uint8_t>(0, 3)); break;
            // Any byte is passed, 0 and 255 included, while Check accepts only 1 to 254
            // afterwards.
            case 29: V.SetBytesPerLine(In.ConsumeIntegral<uint8_t>()); break;
            case 30: V.SetReadOnly(In.ConsumeBool()); break;
            case 31: V.SetMaxUndo(In.ConsumeIntegralInRange<int32_t>(0, 60)); break;
            case 32: {
                std::string b = In.ConsumeRandomLengthString(24);
                // Puts a block of up to 24 bytes under the private format for a later Paste: a
                // four-byte count that may claim more than follows, or too few bytes to hold a
                // count at all.
                clip.Data[TVeldanProbe::ClipboardFormat(V)] = std::vector<uint8_t>(b.begin(), b.end());
                break;
            }
            case 33: clip.PutText(Bytes(12)); break;
            // The flag outlives this step, so later copies and pastes meet it until this case is
            // drawn again.
            case 34: clip.FailOpen = In.ConsumeBool(); break;
            case 35:
                switch (In.ConsumeIntegralInRange(0, 3)) {
                    case 0: V.ScrollLineNext(); break;
                    case 1: V.ScrollLinePrev(); break;
                    case 2: V.ScrollPageNext(In.ConsumeBool()); break;
                    default: V.ScrollPagePrev(In.ConsumeBool()); break;
                }
                break;
            case 36: Win.SetSize(In.ConsumeIntegralInRange(0, 700), In.ConsumeIntegralInRange(0, 500)); break;
            case 37: if (In.ConsumeBool()) Win.KillFocus(); else Win.SetFocus(); break;
            // Two such steps can ask for both columns to be hidden; Check still demands that one
            // stays visible.
            case 38: if (In.ConsumeBool()) V.SetHexVisible(In.ConsumeBool()); else V.SetTextVisible(In.ConsumeBool()); break;
            case 39:
                switch (In.ConsumeIntegralInRange(0, 3)) {
                    case 0: V.EnterValue(In.ConsumeIntegral<uint8_t>(), In.ConsumeBool()); break;
                    case 1: {
                        static const int32_t pages[] = {0, 37, 437, 850, 1140, 1250, 1251, 1252, 20127, 65001};
                        V.SetCharCodePage(pages[In.ConsumeIntegralInRange<size_t>(0, std::size(pages) - 1)]);
                        break;
                    }
                    // The range includes the surrogates 0xD800 to 0xDFFF, which are not characters
                    // by themselves.
                    case 2: user.TypeUnicode(std::u32string(1, In.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF))); break;
                    default: {
                        // Text, well-formed or not, for the page.
                        std::string p = Bytes(6), r = Bytes(6);
                        if (In.ConsumeBool()) V.SearchText(p, In.ConsumeBool(), In.ConsumeBool());
                        else V.ReplaceText(p, In.ConsumeBool(), In.ConsumeBool(), r);
                        break;
                    }
                }
                break;
            case 40: case 41: {
                const int64_t start = Offset();
                // Lengths of -1 and 0 and starts outside the document are passed on purpose. A
                // start of 595 with length 40 runs past the end of 600 bytes; whatever is kept
                // must still satisfy Check.
                V.AddHighlight(start, In.ConsumeIntegralInRange<int64_t>(-1, 40), {0, 0x00FF00}, Bytes(4));
                break;
            }
            case 42:
                // Clearing is only one draw in six, so that highlights can pile up between clears.
                if (In.ConsumeIntegralInRange(0, 5) == 0) V.ClearHighlights();
                else V.RemoveHighlight(In.ConsumeIntegralInRange<int32_t>(-1, 60));
                break;
            // The paint request the window would run now: the whole window, or the rows marked.
            case 44: Win.ProcessPaint(); break;
            // Reached by 43 alone, the one value in the range without a case. InsertMode is
            // static, so the entry point sets it again for each input.
            default: TVeldan::InsertMode = In.ConsumeBool(); break;
        }
    }

    // A handler runs a further step now and then, but never nests deeply.
    void MaybeReenter() {
        // The depth and the remaining input are tested before anything is drawn, so a refused call
        // consumes nothing. Without the second test an exhausted provider would return 0 each
        // time, pass the one-in-eight draw and nest at every event.
        if (Depth >= 2 || In.remaining_bytes() == 0 || In.ConsumeIntegralInRange(0, 7) != 0) return;
        ++Depth;
        // Runs in the middle of whatever raised the event. No check follows here, because the
        // invariants need to hold only once the outer step has returned.
        Step();
        --Depth;
    }

    // Draws no input, so a new check can be added without changing which steps a saved input leads
    // to. The first broken rule aborts.
    void Check() const {
        auto fail = [](const char* what) {
            std::fprintf(stderr, "invariant broken: %s\n", what);
            std::abort();
        };
        const TDocument& d = V.Document();
        if (d.Size() < 0 || d.Size() > d.Capacity() || d.Size() > d.Limit()) fail("size within capacity");
        if (V.BytesPerLine() < 1 || V.BytesPerLine() > 254) fail("bytes per line");
        if (!V.HexVisible() && !V.TextVisible()) fail("a visible column");
        if (TVeldanProbe::Caret(V).Digit < 0 || TVeldanProbe::Caret(V).Digit > 8) fail("digit count");
        // Columns count from 1, two for each byte: 16 bytes per line allow 1 to 32.
        if (TVeldanProbe::Caret(V).Col < 1 || TVeldanProbe::Caret(V).Col > 2 * V.BytesPerLine()) fail("caret column");
        // Rows count from 0. The upper bound applies only when some line is visible, since a
        // window of height 0 may leave no row that could satisfy it.
        if (TVeldanProbe::Caret(V).Row < 0 || (TVeldanProbe::Grid(V).VisibleLines > 0 && TVeldanProbe::Caret(V).Row >= TVeldanProbe::Grid(V).VisibleLines)) fail("caret row");
        // Each open must be matched by a close before the outer step ends, also when the operation
        // failed or was re-entered.
        if (headless::ProcessClipboard().OpenLevel != 0) fail("clipboard left open");
        // Every highlight lies inside the document and is found where it starts.
        int64_t seen = 0;
        // Starting from -1 lets a highlight at address 0 be found; a negative result ends the
        // walk.
        for (int64_t o = V.Highlights().NextStart(-1); o >= 0; o = V.Highlights().NextStart(o)) {
            THighlight h;
            if (!V.Highlights().Get(V.Highlights().At(o), h)) fail("a highlight at its start");
            // In 600 bytes a highlight at 590 may be 10 long but not 11, so edits that shrink the
            // document must cut or drop those at its end.
            if (h.Length < 1 || h.Start + h.Length > d.Size()) fail("highlight inside the document");
            ++seen;
        }
        // Only an upper bound, because the walk counts starting addresses rather than highlights.
        if (seen > V.Highlights().Count()) fail("highlight count");
    }
};

}  // namespace

// Plays one input against a fresh control. The static settings and the process clipboard survive
// from input to input, so they are set first; otherwise a failure could depend on earlier inputs
// and not replay alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    TVeldan::InsertMode = false;
    TVeldan::UndoLimit = 5 + in.ConsumeIntegralInRange<int32_t>(0, 20);
    TVeldan::DigitChars.fill(false);
    for (const char* c = "0123456789ABCDEFabcdef"; *c; ++c) TVeldan::DigitChars[uint8_t(*c)] = true;
    headless::ProcessClipboard().Reset();

    headless::THeadlessPlatform plat;
    TVeldan v(plat);
    headless::THeadlessWindow& win = *plat.LastWindow();
    win.Canvas().Record = false;  // drawing runs in full, only its outputs are not kept
    win.SetSize(in.ConsumeIntegralInRange(0, 700), in.ConsumeIntegralInRange(0, 500));
    v.CreateHandle();
    const int32_t n = in.ConsumeIntegralInRange<int32_t>(0, 600);
    // For n of 1 the last address is 0; for 0 the new control is left as it is.
    if (n > 0) v.SetDataSize(n - 1);
    // The fill takes no input and repeats every 256 bytes, with no value twice within a period:
    // address 0 holds 11, address 7 holds 14.
    for (int32_t i = 0; i < n; ++i) v.SetByteData(i, uint8_t(i * 37 + 11));

    TRun run{in, plat, v, win};
    // Handlers are attached after the fill, so setup cannot re-enter. They capture run by
    // reference and share its Depth.
    v.OnUndoRedo = [&](bool, bool) { run.MaybeReenter(); };
    v.OnChangeSelection = [&](bool, int64_t, int64_t) { run.MaybeReenter(); };
    v.OnMoveCaret = [&](int64_t) { run.MaybeReenter(); };
    v.OnPasteEnable = [&] { run.MaybeReenter(); };
    v.OnChangeInputMode = [&](bool) { run.MaybeReenter(); };
    v.OnHighlightRemoved = [&](int32_t) { run.MaybeReenter(); };
    v.OnHighlightClick = [&](int32_t, int64_t) { run.MaybeReenter(); };

    // The limit counts outer steps only; steps run by handlers come on top of it.
    for (int steps = 0; steps < 400 && in.remaining_bytes() > 0; ++steps) {
        run.Step();
        run.Check();
    }
    headless::ProcessClipboard().Reset();
    return 0;
}
