// Construction, window creation and the published property setters.
#include "Fixture.h"

namespace veldan::test {
namespace {

using StateTest = ControlTest;

TEST_F(StateTest, ConstructionSetsEveryInitialValue) {
    // These platform values must be in place before v is built, since construction reads them. The
    // font's colour is not 0, which lets the checks below tell the font's own colour from a colour
    // property that reads 0.
    Plat.FontDefault = TFont{"Courier New", 10, fsBold, 0, RGBColor(1, 2, 3)};
    Plat.Highlight = 0x00112233;
    Plat.HighlightText = 0x80000005;  // a system colour reference is stored as plain RGB
    TVeldan v(Plat);

    // Creating stays true until CreateHandle has run; the next test sees it turn false.
    EXPECT_TRUE(TVeldanProbe::Creating(v));
    EXPECT_FALSE(TVeldanProbe::Scroll(v).Updating);
    EXPECT_TRUE(v.OffsetVisible() && v.HexVisible() && v.TextVisible());
    EXPECT_EQ(v.HexGroup(), 1);
    EXPECT_EQ(v.HexPos(), -1);
    EXPECT_EQ(v.TextPos(), -1);
    EXPECT_EQ(v.HexGap(), 4);
    EXPECT_EQ(v.BytesPerLine(), 16);
    EXPECT_EQ(TVeldanProbe::Caret(v).Col, 1);
    EXPECT_EQ(TVeldanProbe::Caret(v).Row, 0);
    EXPECT_EQ(TVeldanProbe::Grid(v).LeftMargin, 3);
    EXPECT_EQ(TVeldanProbe::Grid(v).TopMargin, 2);
    EXPECT_EQ(TVeldanProbe::Grid(v).VisibleLines, 16);
    EXPECT_EQ(v.OffsetMode(), omHex);
    EXPECT_EQ(v.HexMode(), hmHex);
    EXPECT_FALSE(v.Border() || v.ClientEdge() || v.TextAllChars() || v.ReadOnly() || v.Modified());
    EXPECT_TRUE(v.VertScrollBar() && v.HorzScrollBar() && v.WantTab());
    EXPECT_EQ(v.DataSize(), 0);
    EXPECT_EQ(v.Document().Capacity(), 0);
    EXPECT_EQ(v.BGColor(), 0xFFFFFFu);
    EXPECT_EQ(v.HighLightColor(), 0x00112233u);
    EXPECT_EQ(v.HighLightTextColor(), 0x00000005u);
    Plat.Highlight = 0x00445566;  // later changes of the system colours do not reach the control
    EXPECT_EQ(v.HighLightColor(), 0x00112233u);

    // The fonts carry the platform font, colour included, while the colour properties read 0.
    EXPECT_EQ(v.HexFont(), Plat.FontDefault);
    EXPECT_EQ(v.TextFont(), Plat.FontDefault);
    EXPECT_EQ(v.OffsetFont(), Plat.FontDefault);
    // The two part ways at the start only: setting a colour property writes the font's colour as
    // well, as the colour rows of the setter table further down show.
    EXPECT_EQ(v.HexColor(), 0u);
    EXPECT_EQ(v.OffsetColor(), 0u);
    EXPECT_EQ(v.TextColor(), 0u);
    // Every menu item is visible, yet the Menu… properties read False.
    EXPECT_TRUE(v.MenuItem(miUndo).Visible && v.MenuItem(miAbout).Visible);
    EXPECT_EQ(v.MenuItem(miUndo).Caption, "Undo");
    EXPECT_FALSE(v.MenuUndoRedo() || v.MenuCutCopyPaste() || v.MenuDelete() || v.MenuBytesPerLine() ||
                 v.MenuNew() || v.MenuOpen() || v.MenuSave() || v.MenuSaveAs() || v.MenuPrint() ||
                 v.MenuClose());

    // The name is registered here a second time, so the check rests on the clipboard giving the
    // same id for the same name.
    EXPECT_EQ(TVeldanProbe::ClipboardFormat(v), Plat.Clipboard().RegisterFormat("CF_HexText"));
    EXPECT_EQ(v.Document().History().FCapacity, 25);
    // An assertion that ends the test, because the lines after it dereference the timer.
    ASSERT_TRUE(TVeldanProbe::ScrollTimer(v));
    EXPECT_EQ(TVeldanProbe::ScrollTimer(v)->Interval(), 50u);
    EXPECT_TRUE(TVeldanProbe::ScrollTimer(v)->Enabled());
    EXPECT_EQ(Plat.LastWindow()->Background, 0xFFFFFFu);
    EXPECT_FALSE(Plat.LastWindow()->HasHandle());
}

TEST_F(StateTest, WindowCreationAnnouncesCaretThenUndoThenSelection) {
    TVeldan v(Plat);
    // The log is hooked before CreateHandle because the events under test are raised during that
    // call.
    Log.Hook(v);
    Plat.LastWindow()->SetSize(600, 400);
    v.CreateHandle();
    EXPECT_FALSE(TVeldanProbe::Creating(v));
    ASSERT_FALSE(Log.Events.empty());
    // OnMoveCaret from the layout (once or more), then the history's and the selection's state.
    size_t i = 0;
    while (i < Log.Events.size() && Log.Events[i] == "MoveCaret(0)") ++i;
    EXPECT_GE(i, 1u);
    // The rest of the log is compared as a whole, so an extra event, a missing one or another
    // order fails. The parentheses around the expected list keep the preprocessor from splitting
    // it at the commas inside the braces.
    EXPECT_EQ(std::vector<std::string>(Log.Events.begin() + long(i), Log.Events.end()),
              (std::vector<std::string>{"UndoRedo(0,0)", "ChangeSelection(0,0,0)"}));
    EXPECT_FALSE(v.MenuItem(miUndo).Enabled);
    EXPECT_FALSE(v.MenuItem(miRedo).Enabled);
}

TEST_F(StateTest, PropertiesSetBeforeTheWindowAreLaidOutWhenItIsCreated) {
    TVeldan v(Plat);
    v.SetHexPos(10);
    v.SetBytesPerLine(8);
    v.SetOffsetVisible(true);
    EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[1], 0);  // no layout without a window
    Plat.LastWindow()->SetSize(600, 400);
    v.CreateHandle();
    // The first value column starts at 62: the left margin of 3, 49 for the offset column, and the
    // 10 given to SetHexPos.
    EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[1], 3 + 49 + 10);
    // Columns are numbered through the whole row: with 8 bytes a line the value cells are 1 to 8
    // and the characters begin at 9. Its place is 62 + 144 + 4 = 210.
    EXPECT_EQ(TVeldanProbe::Grid(v).ColumnX[9], 62 + 8 * 18 + 4);  // the character column after 8 value cells
    EXPECT_EQ(TVeldanProbe::Grid(v).VisibleLines, 24);
}

TEST_F(StateTest, SettersStoreOrIgnoreByTheirRules) {
    // Some rows store another value first, so that an ignored value and a replaced one look
    // different. HexGroup goes to 4 before the 0, so a fall back to the initial 1 would fail;
    // HexMode goes to 2 before the 3, so reading hmHex proves that the 3 was taken as hmHex and
    // not ignored. For BytesPerLine, 1 and 254 are the ends of the accepted range.
    const struct { const char* what; std::function<void(TVeldan&)> set; std::function<bool(TVeldan&)> holds; } cases[] = {
        {"BytesPerLine 0 ignored", [&](TVeldan& v) { v.SetBytesPerLine(0); }, [&](TVeldan& v) { return v.BytesPerLine() == 16; }},
        {"BytesPerLine 255 ignored", [&](TVeldan& v) { v.SetBytesPerLine(255); }, [&](TVeldan& v) { return v.BytesPerLine() == 16; }},
        {"BytesPerLine 254", [&](TVeldan& v) { v.SetBytesPerLine(254); }, [&](TVeldan& v) { return v.BytesPerLine() == 254; }},
        {"BytesPerLine 1", [&](TVeldan& v) { v.SetBytesPerLine(1); }, [&](TVeldan& v) { return v.BytesPerLine() == 1; }},
        {"HexGroup 0 ignored", [&](TVeldan& v) { v.SetHexGroup(4); v.SetHexGroup(0); }, [&](TVeldan& v) { return v.HexGroup() == 4; }},
        {"OffsetMode 1", [&](TVeldan& v) { v.SetOffsetMode(1); }, [&](TVeldan& v) { return v.OffsetMode() == omDec; }},
        {"OffsetMode 2 is omHex", [&](TVeldan& v) { v.SetOffsetMode(1); v.SetOffsetMode(2); }, [&](TVeldan& v) { return v.OffsetMode() == omHex; }},
        {"HexMode 3 is hmHex", [&](TVeldan& v) { v.SetHexMode(2); v.SetHexMode(3); }, [&](TVeldan& v) { return v.HexMode() == hmHex; }},
        {"HexMode 255 is hmHex", [&](TVeldan& v) { v.SetHexMode(1); v.SetHexMode(255); }, [&](TVeldan& v) { return v.HexMode() == hmHex; }},
        {"HexGap -1 becomes half an M", [&](TVeldan& v) { v.SetHexGap(-1); }, [&](TVeldan& v) { return v.HexGap() == 4; }},
        {"ReadOnly", [&](TVeldan& v) { v.SetReadOnly(true); }, [&](TVeldan& v) { return v.ReadOnly(); }},
        {"HexColor colours the font", [&](TVeldan& v) { v.SetHexColor(0x123456); },
         [&](TVeldan& v) { return v.HexColor() == 0x123456 && v.HexFont().Color == 0x123456; }},
        {"OffsetColor colours the font", [&](TVeldan& v) { v.SetOffsetColor(7); },
         [&](TVeldan& v) { return v.OffsetColor() == 7 && v.OffsetFont().Color == 7; }},
        {"TextColor colours the font", [&](TVeldan& v) { v.SetTextColor(9); },
         [&](TVeldan& v) { return v.TextColor() == 9 && v.TextFont().Color == 9; }},
        {"BGColor reaches the window", [&](TVeldan& v) { v.SetBGColor(0x00FF00); },
         [&](TVeldan& v) { return v.BGColor() == 0x00FF00 && Win->Background == 0x00FF00; }},
        {"a font property copies the font", [&](TVeldan& v) { v.SetTextFont(TFont{"Arial", 16, 0, 0, 5}); },
         [&](TVeldan& v) { return v.TextFont().Name == "Arial" && TVeldanProbe::Grid(v).TextCellWidth == 16 && TVeldanProbe::Grid(v).LineHeight == 32; }},
    };
    // Make runs before the row's lambdas, and a lambda that uses Win looks it up when it is
    // called, so it sees the window of that row. A failing row is named and the others still run.
    for (const auto& c : cases) {
        Make(100);
        c.set(*Ctl);
        EXPECT_TRUE(c.holds(*Ctl)) << c.what;
    }
}

TEST_F(StateTest, HexModeReplacesTheDigitsOfEveryControl) {
    auto& v = Make(16);
    TVeldan other(Plat);
    // Gathers the accepted characters in rising character code, which is why the expected strings
    // list digits, then capitals, then small letters.
    auto digits = [] {
        std::string s;
        for (int c = 0; c < 256; ++c)
            if (TVeldan::DigitChars[size_t(c)]) s.push_back(char(c));
        return s;
    };
    v.SetHexMode(hmDec);
    EXPECT_EQ(digits(), "0123456789");
    // DigitChars is a static table, so the control that set its mode last decides the digits for
    // all of them, v included.
    other.SetHexMode(hmBin);
    EXPECT_EQ(digits(), "01");
    // A mode out of range counts as hmHex. Being the last call, it also leaves the shared table
    // with the hex digits for whatever runs next in this process.
    v.SetHexMode(7);
    EXPECT_EQ(digits(), "0123456789ABCDEFabcdef");
}

TEST_F(StateTest, TheValueAndCharacterColumnsAreNeverHiddenTogether) {
    auto& v = Make(16);
    v.SetTextVisible(false);
    EXPECT_TRUE(v.HexVisible());
    // Hiding the last visible column is not refused: the column goes and the other one comes back.
    v.SetHexVisible(false);
    EXPECT_FALSE(v.HexVisible());
    EXPECT_TRUE(v.TextVisible());
    v.SetTextVisible(false);
    EXPECT_TRUE(v.HexVisible());
    EXPECT_FALSE(v.TextVisible());
}

TEST_F(StateTest, BytesPerLineKeepsTheCaretOnItsByteAndItsSide) {
    auto& v = Make(1000);
    for (bool hexSide : {true, false}) {
        for (uint8_t bpl : {10, 1, 254, 32, 16, 8, 16}) {
            // Character column 25 of a 16-byte row is a value column of a 32-byte row.
            TVeldanProbe::Caret(v).Col = hexSide ? 1 : v.BytesPerLine() + 1;
            // The column set above picks the side, and GotoAdr must keep that side while it moves
            // to the byte.
            v.GotoAdr(537);
            // The column has to be worked out anew from the byte and the side. Going from 8 to 16
            // on the character side, byte 537 is 67 * 8 + 1, in column 9 + 1 = 10. In a 16-byte
            // row column 10 holds a value, so the caret must go to column 17 + 9 = 26, as 537 is
            // 33 * 16 + 9.
            v.SetBytesPerLine(bpl);
            EXPECT_EQ(v.GetCurrentAdr(), 537) << int(bpl);
            EXPECT_EQ(v.IsHexSide(), hexSide) << int(bpl);
            // The view must start at the beginning of a row of the new width, so the old top
            // offset cannot simply be kept.
            EXPECT_EQ(v.GetTopOffset() % bpl, 0) << int(bpl);
        }
    }
    // Ignored values leave row width and caret alone.
    v.GotoAdr(537);
    // The width is 16 here because that is the last one in the list above.
    for (uint8_t bad : {0, 255}) {
        v.SetBytesPerLine(bad);
        EXPECT_EQ(v.BytesPerLine(), 16);
        EXPECT_EQ(v.GetCurrentAdr(), 537);
    }
}

TEST_F(StateTest, BorderAndClientEdgeRecreateTheWindowAtTheTopWithItsRange) {
    auto& v = Make(10000);
    v.GotoAdr(5000);
    // Without a scrolled view, the later check for a top offset of 0 would prove nothing.
    ASSERT_GT(v.GetTopOffset(), 0);
    const int created = Win->CreateCount;
    v.SetBorder(true);
    EXPECT_EQ(Win->CreateCount, created + 1);
    EXPECT_TRUE(Win->Params.Style & wsBorder);
    EXPECT_EQ(v.GetTopOffset(), 0);
    TScrollInfo si;
    v.GetVertScrollInfo(si);
    // The scroll range counts bytes, not rows: the maximum is the document's size, and a page is
    // 23 rows of 16, or 368 bytes.
    EXPECT_EQ(si.Max, 10000);  // the view can scroll again at once
    EXPECT_EQ(si.Page, 16 * 23);
    // Paging down also moves the top away from 0, so the check after SetClientEdge sees a real
    // return to the top.
    v.ScrollPageNext(true);
    EXPECT_GT(v.GetTopOffset(), 0);

    v.SetClientEdge(true);
    EXPECT_EQ(Win->CreateCount, created + 2);
    EXPECT_TRUE(Win->Params.ExStyle & wsExClientEdge);
    EXPECT_EQ(v.GetTopOffset(), 0);
    EXPECT_EQ(Log.Last("UndoRedo"), "UndoRedo(0,0)");  // every creation announces again
}

TEST_F(StateTest, StandardAttributesAndNotificationsGoThroughTheWindow) {
    auto& v = Make(16);
    v.SetEnabled(false);
    EXPECT_FALSE(v.Enabled());
    EXPECT_FALSE(Win->Enabled());
    v.SetCursor(-11);
    EXPECT_EQ(Win->CursorId, -11);
    EXPECT_EQ(v.Cursor(), -11);

    v.SetVisible(false);
    EXPECT_FALSE(Win->Visible());
    // Activation shows the hidden control again, besides raising its event.
    v.HandleChildActivate();
    EXPECT_TRUE(v.Visible());
    // The whole log is compared, so SetEnabled, SetCursor and SetVisible must not have raised any
    // logged event.
    EXPECT_EQ(Log.Events, (std::vector<std::string>{"Activate"}));

    const int beeps = Plat.Beeps;
    v.HandleFailure();
    EXPECT_EQ(Plat.Beeps, beeps + 1);

    v.SetTextAllChars(true);
    EXPECT_TRUE(Win->Invalid);
}

}  // namespace
}  // namespace veldan::test
