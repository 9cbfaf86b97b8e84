// The grid painter and its shaders: one drawing for screen and paper, shader order, frames and underlines.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fixture.h"

using namespace veldan;
using veldan::test::ControlTest;

namespace {

constexpr TColor kInk = RGBColor(10, 20, 30);
constexpr TColor kPaper = 0xFFFFFF;  // the printer canvas's own background
constexpr TColor kSelFore = RGBColor(255, 255, 0), kSelBack = RGBColor(0, 0, 128);
constexpr THighlightLook kMark{RGBColor(200, 0, 0), RGBColor(0, 200, 0)};

// A shader of the test's own: colours, frames and underlines the offsets it is given.
class TTestShader : public ICellShader {
public:
    std::vector<int64_t> Coloured, Framed, Underlined;
    TCellLook Look{true, false, false, RGBColor(1, 2, 3), RGBColor(4, 5, 6), RGBColor(7, 8, 9), RGBColor(11, 12, 13)};
    int Calls = 0;
    int64_t LastFirst = -1, LastCount = -1;
    void Shade(int64_t first, int64_t count, TCellLooks& looks) override {
        ++Calls;
        LastFirst = first;
        LastCount = count;
        for (int64_t o : Coloured) looks.Colour(o, Look.Fore, Look.Back);
        for (int64_t o : Framed) looks.Frame(o, Look.Frame);
        for (int64_t o : Underlined) looks.Underline(o, Look.Underline);
    }
};

// One cell as drawn: its text and its colours.
struct TCell {
    std::string Text;
    TColor Fore = 0, Back = 0;
    bool operator==(const TCell&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TCell& c) {
    return os << '"' << c.Text << "\" " << std::hex << c.Fore << '/' << c.Back << std::dec;
}

std::optional<TCell> Found(const std::vector<headless::TTextOut>& outputs, int left, int top) {
    for (auto it = outputs.rbegin(); it != outputs.rend(); ++it)
        if (it->Rect.Left == left && it->Rect.Top == top) return TCell{it->Text, it->TextColor, it->BackColor};
    return std::nullopt;
}

class PainterTest : public ControlTest {
protected:
    // A document whose plain cells look the same on screen and on paper: one ink for every
    // column, the paper's white behind.
    TVeldan& MakePlain(int32_t size) {
        TVeldan& v = Make(size);
        v.SetHexColor(kInk);
        v.SetTextColor(kInk);
        v.SetOffsetColor(kInk);
        v.SetBGColor(kPaper);
        v.SetHighLightColor(kSelBack);
        v.SetHighLightTextColor(kSelFore);
        return v;
    }
    std::optional<TCell> ScreenCell(int slot, int row) {
        const headless::TTextOut* t = CellAt(slot, row);
        if (!t) return std::nullopt;
        return TCell{t->Text, t->TextColor, t->BackColor};
    }
    std::optional<TCell> PrintedCell(const headless::TPrintedPage& page, int slot, int row, int height) {
        return Found(page.Outputs, Ctl->PrintGrid().ColumnX[size_t(slot)] + Ctl->Style().PrintMarginX,
                     Ctl->Grid().TopMargin + row * height + Ctl->Style().PrintMarginY);
    }
    std::shared_ptr<TTestShader> AddTestShader(size_t at) {
        auto s = std::make_shared<TTestShader>();
        Ctl->InsertShader(at, s);
        return s;
    }
};

TEST_F(PainterTest, APrintedPageShowsTheCellsTheScreenShows) {
    // A highlight that the selection partly covers: the selection's colours win on both.
    TVeldan& v = MakePlain(48);
    ASSERT_NE(v.AddHighlight(4, 8, kMark, "mark"), 0);
    v.SetSelection(true, 9, 19);
    v.DrawGrid();
    Plat.PrintAnswers = {TPrintRange::All};
    v.PrintFile();
    ASSERT_EQ(Plat.RecordingPrinter().Pages.size(), 1u);
    const auto& page = Plat.RecordingPrinter().Pages[0];
    for (int64_t o = 0; o < 48; ++o) {
        SCOPED_TRACE(o);
        const int row = int(o / 16), j = int(o % 16);
        const auto hex = ScreenCell(j + 1, row), chr = ScreenCell(16 + j + 1, row);
        ASSERT_TRUE(hex && chr);
        EXPECT_EQ(PrintedCell(page, j + 1, row, v.PrintGrid().HexCellHeight), hex);
        EXPECT_EQ(PrintedCell(page, 16 + j + 1, row, v.PrintGrid().TextCellHeight), chr);
        const TColor back = o >= 9 && o <= 19 ? kSelBack : o >= 4 && o < 12 ? kMark.Back : kPaper;
        EXPECT_EQ(hex->Back, back);
    }
    for (int row = 0; row < 3; ++row) EXPECT_EQ(PrintedCell(page, 0, row, v.PrintGrid().LineHeight), ScreenCell(0, row));
}

TEST_F(PainterTest, LaterShadersAreDrawnOverEarlierOnes) {
    TVeldan& v = MakePlain(32);
    ASSERT_EQ(v.Shaders().size(), 2u);  // the highlights', then the selection's
    ASSERT_NE(v.AddHighlight(2, 4, kMark, ""), 0);  // 2..5
    v.SetSelection(true, 5, 7);
    auto under = AddTestShader(0);  // below the highlights
    under->Coloured = {1, 2};
    auto over = AddTestShader(99);  // past the end: the top of the list, over the selection
    over->Coloured = {7, 8};
    over->Look.Fore = RGBColor(90, 91, 92);
    over->Look.Back = RGBColor(93, 94, 95);
    v.DrawGrid();
    const struct {
        int64_t Offset;
        TColor Fore, Back;
    } cases[] = {
        {0, kInk, kPaper},
        {1, under->Look.Fore, under->Look.Back},
        {2, kMark.Fore, kMark.Back},  // the highlight over the first test shader
        {5, kSelFore, kSelBack},      // the selection over the highlight
        {7, over->Look.Fore, over->Look.Back},
        {8, over->Look.Fore, over->Look.Back},
        {9, kInk, kPaper},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Offset);
        for (int slot : {int(c.Offset) + 1, 16 + int(c.Offset) + 1}) {
            const auto cell = ScreenCell(slot, 0);
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->Fore, c.Fore);
            EXPECT_EQ(cell->Back, c.Back);
        }
    }
    // Each shader is asked once per paint, for all the rows at once.
    EXPECT_EQ(over->Calls, 1);
    EXPECT_EQ(over->LastFirst, 0);
    EXPECT_EQ(over->LastCount, 16 * (v.Grid().VisibleLines + 1));

    EXPECT_TRUE(v.RemoveShader(over.get()));
    EXPECT_FALSE(v.RemoveShader(over.get()));
    v.DrawGrid();
    EXPECT_EQ(ScreenCell(8 + 1, 0)->Back, kPaper);
    EXPECT_EQ(over->Calls, 1);
}

TEST_F(PainterTest, AShaderFramesAndUnderlinesCellsOnScreenAndOnPaper) {
    TVeldan& v = MakePlain(40);
    auto s = AddTestShader(v.Shaders().size());
    s->Framed = {17};
    s->Underlined = {18, 5000};  // 5000 lies outside the rows painted: nothing there
    v.SetSelection(true, 17, 17);  // a frame keeps the colours a shader below it chose
    v.DrawGrid();

    using headless::TShapeOut;
    const int y = v.Grid().TopMargin + v.Grid().LineHeight;  // row 1
    const int hx = v.Grid().ColumnX[2], tx = v.Grid().ColumnX[16 + 2];
    const std::vector<TShapeOut> screen = {
        {TShapeOut::Frame, TRect{hx, y, hx + v.Grid().HexCellWidth, y + v.Grid().HexCellHeight}, s->Look.Frame},
        {TShapeOut::Frame, TRect{tx, y, tx + v.Grid().TextCellWidth, y + v.Grid().TextCellHeight}, s->Look.Frame},
        {TShapeOut::Line, TRect{v.Grid().ColumnX[3], y + v.Grid().HexCellHeight - 1, v.Grid().ColumnX[3] + v.Grid().HexCellWidth,
                                y + v.Grid().HexCellHeight - 1}, s->Look.Underline},
        {TShapeOut::Line, TRect{v.Grid().ColumnX[19], y + v.Grid().TextCellHeight - 1, v.Grid().ColumnX[19] + v.Grid().TextCellWidth,
                                y + v.Grid().TextCellHeight - 1}, s->Look.Underline},
    };
    const auto& shapes = Win->Canvas().Shapes;
    ASSERT_EQ(shapes.size(), screen.size());
    for (size_t i = 0; i < screen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shapes[i].Kind, screen[i].Kind);
        EXPECT_EQ(shapes[i].Rect, screen[i].Rect);
        EXPECT_EQ(shapes[i].Color, screen[i].Color);
    }
    EXPECT_EQ(ScreenCell(2, 1)->Back, kSelBack);

    // The printed page has them too, on its own cells.
    Plat.PrintAnswers = {TPrintRange::All};
    v.PrintFile();
    const auto& page = Plat.RecordingPrinter().Pages.at(0);
    ASSERT_EQ(page.Shapes.size(), 4u);
    const int px = v.PrintGrid().ColumnX[2] + v.Style().PrintMarginX, py = v.Grid().TopMargin + v.PrintGrid().HexCellHeight + v.Style().PrintMarginY;
    EXPECT_EQ(page.Shapes[0].Kind, TShapeOut::Frame);
    EXPECT_EQ(page.Shapes[0].Rect, (TRect{px, py, px + v.PrintGrid().HexCellWidth, py + v.PrintGrid().HexCellHeight}));
    EXPECT_EQ(page.Shapes[2].Kind, TShapeOut::Line);
}

TEST(CellLooks, AMarkLastsOneRunAndSpansAreClippedToTheRun) {
    TCellLooks looks;
    looks.Reset(100, 4);
    EXPECT_EQ(looks.At(101), nullptr);
    looks.Frame(101, 5);
    looks.Underline(99, 6);  // outside the run: nothing
    looks.ColourSpan(INT64_MIN, 100, 1, 2);  // a span from far before the run to its first cell
    looks.ColourSpan(103, INT64_MAX, 3, 4);  // and one to the end of 64 bits
    ASSERT_NE(looks.At(101), nullptr);
    EXPECT_TRUE(looks.At(101)->Framed);
    EXPECT_FALSE(looks.At(101)->Coloured);
    EXPECT_EQ(looks.At(100)->Back, 2u);
    EXPECT_EQ(looks.At(102), nullptr);
    EXPECT_EQ(looks.At(103)->Fore, 3u);
    EXPECT_EQ(looks.At(99), nullptr);
    EXPECT_EQ(looks.At(104), nullptr);
    // The next run starts clean: a cell marked again keeps nothing of the last run's look.
    looks.Reset(100, 4);
    EXPECT_EQ(looks.At(101), nullptr);
    EXPECT_EQ(looks.At(100), nullptr);
    looks.Colour(101, 7, 8);
    EXPECT_FALSE(looks.At(101)->Framed);
    EXPECT_EQ(looks.At(101)->Fore, 7u);
}

TEST(HeadlessCanvas, ShapesAreRecordedThroughTheOriginAndForgottenWithTheirArea) {
    headless::TMetricFn metric = headless::DefaultMetric;
    headless::THeadlessCanvas c(&metric);
    c.SetTextColor(1);
    c.SetBackColor(2);
    c.SetOrigin(-5, 10);
    c.FillRect(TRect{10, 0, 20, 4}, 7);
    c.FrameRect(TRect{30, 0, 40, 4}, 8);
    c.Line(0, 50, 9, 50, 9);
    // The shapes' colours are their own: the text colours stay.
    EXPECT_EQ(c.TextColor(), 1u);
    EXPECT_EQ(c.BackColor(), 2u);
    using headless::TShapeOut;
    ASSERT_EQ(c.Shapes.size(), 3u);
    EXPECT_EQ(c.Shapes[0].Kind, TShapeOut::Fill);
    EXPECT_EQ(c.Shapes[0].Rect, (TRect{5, 10, 15, 14}));
    EXPECT_EQ(c.Shapes[1].Kind, TShapeOut::Frame);
    EXPECT_EQ(c.Shapes[1].Color, 8u);
    EXPECT_EQ(c.Shapes[2].Rect, (TRect{-5, 60, 4, 60}));

    // What a paint of an area draws again: what reaches into it, the line by its pixels.
    c.TextRectOpaque(TRect{0, 0, 10, 4}, 0, 0, "A");  // on the device: -5..5 x 10..14
    c.Forget(TRect{0, 59, 1, 61});
    EXPECT_EQ(c.Shapes.size(), 2u);
    EXPECT_EQ(c.Outputs.size(), 1u);
    c.Forget(TRect{4, 10, 6, 11});
    EXPECT_EQ(c.Shapes.size(), 1u);  // the fill went, the frame stays
    EXPECT_TRUE(c.Outputs.empty());  // and the text went
}


// Typing marks the rows it changed and the window paints them once, later, together.
class InvalidationTest : public ControlTest {
protected:
    TVeldan& MakeSettled(int32_t size) {
        TVeldan& v = Make(size);
        Win->ProcessPaint();  // the paint the new window asked for
        Win->Canvas().TextOutCount = 0;
        Draws = Win->DrawCount;
        AreaPaints = Win->AreaPaints;
        Log.Clear();
        return v;
    }
    void Type(const std::string& s) { headless::TUser(*Win).Type(s); }
    // The client rows a view row spans.
    int RowTop(int row) const { return Ctl->Grid().TopMargin + row * Ctl->Grid().LineHeight; }
    std::string TextAt(int slot, int row) {
        const headless::TTextOut* t = CellAt(slot, row);
        return t ? t->Text : "<none>";
    }
    int Draws = 0, AreaPaints = 0;
};

TEST_F(InvalidationTest, BytesTypedIntoOneRowArePaintedOnceWithThatRowAlone) {
    TVeldan& v = MakeSettled(64);
    Type("4142");
    // Nothing drawn while typing; the caret was placed after every byte as a repaint placed it.
    EXPECT_EQ(Win->DrawCount, Draws);
    std::vector<std::string> moves;
    for (const auto& e : Log.Events)
        if (e.rfind("MoveCaret", 0) == 0) moves.push_back(e);
    EXPECT_EQ(moves, (std::vector<std::string>{"MoveCaret(0)", "MoveCaret(1)", "MoveCaret(1)", "MoveCaret(1)",
                                               "MoveCaret(2)", "MoveCaret(2)"}));
    ASSERT_TRUE(Win->AreaPending);
    EXPECT_EQ(Win->InvalidArea, (TRect{0, RowTop(0), Win->ClientWidth(), RowTop(1)}));
    Log.Clear();
    Win->ProcessPaint();
    EXPECT_EQ(Win->AreaPaints, AreaPaints + 1);
    EXPECT_EQ(Win->DrawCount, Draws + 1);
    EXPECT_EQ(Win->Canvas().TextOutCount, 33u);  // one row: its label, 16 values, 16 characters
    EXPECT_TRUE(Log.Events.empty());             // a paint that catches up places no caret
    EXPECT_EQ(TextAt(1, 0), "41");
    EXPECT_EQ(TextAt(2, 0), "42");
    EXPECT_EQ(TextAt(16 + 1, 0), "A");
    EXPECT_EQ(TextAt(1, 1), "10");  // the rows not painted again still show what they showed
    EXPECT_EQ(v.GetByteData(1), 0x42);
}

TEST_F(InvalidationTest, EditsInSeveralRowsComeToOnePaintAndAnInsertMarksTheRowsAfterIt) {
    const struct {
        const char* What;
        bool Insert;
        int64_t At[2];
        int FirstRow, LastRow;  // the rows the one paint covers
        int32_t CodePage = 0;   // typed on the character side in this code page, when not 0
    } cases[] = {
        {"written over in rows 0 and 3", false, {3, 50}, 0, 3},
        {"written over in row 2 twice", false, {33, 40}, 2, 2},
        {"put in at row 1: every row after it moves", true, {20, 20}, 1, -1},
        {"a character of two bytes in UTF-8, written over in row 4", false, {64, 64}, 4, 4, 65001},
        {"a character of two bytes put in at row 5", true, {81, 81}, 5, -1, 65001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TVeldan& v = MakeSettled(100);
        TVeldan::InsertMode = c.Insert;
        if (c.CodePage) {
            ASSERT_TRUE(v.SetCharCodePage(c.CodePage));
            v.SetWantTab(true);
            headless::TUser(*Win).Key(TKey::Tab);  // to the character side
            ASSERT_FALSE(v.IsHexSide());
            Win->ProcessPaint();
            Draws = Win->DrawCount;
            AreaPaints = Win->AreaPaints;
        }
        for (int64_t at : c.At) {
            v.GotoAdr(at);  // within the view: no repaint
            if (c.CodePage) headless::TUser(*Win).TypeUnicode(U"\u00E9");
            else Type("7");
            TVeldanProbe::Caret(v).Digit = 0;
        }
        EXPECT_EQ(Win->DrawCount, Draws);
        const int bottom = c.LastRow < 0 ? Win->ClientHeight() : RowTop(c.LastRow + 1);
        EXPECT_EQ(Win->InvalidArea, (TRect{0, RowTop(c.FirstRow), Win->ClientWidth(), bottom}));
        const size_t before = Win->Canvas().TextOutCount;  // looking runs the paint
        EXPECT_EQ(Win->AreaPaints, AreaPaints + 1);
        EXPECT_EQ(Win->DrawCount, Draws + 1);
        EXPECT_GT(before, 0u);
        const int col = int(c.At[1] % 16) + 1, row = int(c.At[1] / 16);
        if (c.CodePage) {
            EXPECT_EQ(TextAt(col, row), "C3");
            EXPECT_EQ(TextAt(16 + col, row), "\u00E9");
        } else {
            EXPECT_EQ(TextAt(col, row), "07");
        }
        TVeldan::InsertMode = false;
    }
}


TEST_F(InvalidationTest, AnotherViewsEditMarksTheRowsItChangedInThisView) {
    const struct {
        const char* What;
        bool Insert;
        int64_t At;
        int FirstRow, LastRow;  // in the second view, whose top row shows 16..31
    } cases[] = {
        {"written over in its row 2", false, 50, 2, 2},
        {"put in before its top row: every row", true, 3, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TVeldan& a = MakeSettled(2000);
        auto second = std::make_unique<TVeldan>(Plat);
        headless::THeadlessWindow* win2 = Plat.LastWindow();
        win2->SetSize(600, 400);
        second->CreateHandle();
        ASSERT_TRUE(second->ShareDocument(a));
        second->SetTopOffset(16);
        ASSERT_EQ(second->GetTopOffset(), 16);
        second->DrawGrid();
        win2->ProcessPaint();
        const int draws = win2->DrawCount, paints = win2->AreaPaints;
        int moves = 0;
        second->OnMoveCaret = [&](int64_t) { ++moves; };
        TVeldan::InsertMode = c.Insert;
        a.GotoAdr(c.At);
        Type("5");
        TVeldan::InsertMode = false;
        EXPECT_EQ(win2->DrawCount, draws);
        const int bottom = c.LastRow < 0 ? win2->ClientHeight() : RowTop(c.LastRow + 1);
        EXPECT_EQ(win2->InvalidArea, (TRect{0, RowTop(c.FirstRow), win2->ClientWidth(), bottom}));
        win2->ProcessPaint();
        EXPECT_EQ(win2->AreaPaints, paints + 1);
        if (!c.Insert) {
            EXPECT_EQ(moves, 0);  // a change in place moves nothing, and the paint places no caret
            const headless::TTextOut* t = win2->Canvas().At(second->Grid().ColumnX[3], RowTop(2));
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->Text, "05");  // byte 50 written over by its first digit
        }
        second.reset();
    }
}

}  // namespace
