// The UI Automation provider's contract, called in process (Wine's automation client has
// node lookup and simple properties only; those are read from another process by the
// accessibility test): properties, the Value, Scroll and Text patterns, text ranges over a
// large document, hostile arguments, the raised events, and the provider once its window is
// gone.
#include "Host.h"

#include <oleauto.h>
#include <psapi.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <map>

#include "platform/win32/Automation.h"
#include "platform/win32/UiaInterfaces.h"
#include "platform/win32/Window.h"

namespace veldan::test {
namespace {

using namespace win32::uia;

// A reference that releases itself.
template <class T>
struct TRef {
    T* P = nullptr;
    TRef() = default;
    // Takes over a reference that already carries its count: nothing is added here, and the
    // destructor gives that one back.
    explicit TRef(T* p) : P(p) {}
    ~TRef() {
        if (P) P->Release();
    }
    // A copy would hold the same pointer without a count of its own, and the second destructor
    // would release it once too often.
    TRef(const TRef&) = delete;
    TRef& operator=(const TRef&) = delete;
    T* operator->() const { return P; }
    // Gives the address for an out parameter. The old reference is released and nulled first, so a
    // call that fails without writing leaves null, not the previous object. TearDown calls it for
    // that release alone.
    T** Put() {
        if (P) P->Release();
        P = nullptr;
        return &P;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
};

// Reads a range's text and frees the string. A max of -1 sets no limit of the caller's own. A null
// BSTR comes back as "<null>", so it can't pass for the empty text that some tests expect.
std::wstring Text(ITextRangeProvider* r, int max = -1) {
    BSTR b = nullptr;
    EXPECT_EQ(r->GetText(max, &b), S_OK);
    // The length comes from the BSTR itself, so a zero character inside the text would not cut the
    // comparison short.
    std::wstring s = b ? std::wstring(b, SysStringLen(b)) : L"<null>";
    SysFreeString(b);
    return s;
}

// The single range of a SAFEARRAY the text pattern returns.
ITextRangeProvider* OnlyRange(SAFEARRAY* a) {
    // Takes ownership of the array and destroys it. The range returned carries its own reference,
    // which the caller must release; the tests hand it straight to a TRef.
    EXPECT_NE(a, nullptr);
    if (!a) return nullptr;
    // Bounds that can't be read leave hi - lo at -1, which fails the check below; one element
    // gives 0.
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(a, 1, &lo);
    SafeArrayGetUBound(a, 1, &hi);
    EXPECT_EQ(hi - lo, 0);
    IUnknown* u = nullptr;
    // The element is copied out with a reference of its own, so it outlives the array destroyed on
    // the next line.
    SafeArrayGetElement(a, &lo, &u);
    SafeArrayDestroy(a);
    ITextRangeProvider* r = nullptr;
    if (u) {
        // The array holds plain IUnknown pointers. Asking for the interface, not casting, gives
        // the right pointer and a second reference, so the first one is released right after.
        u->QueryInterface(kITextRangeProvider, reinterpret_cast<void**>(&r));
        u->Release();
    }
    return r;
}

// Copies an array of doubles into a vector and destroys it. A null array gives an empty vector,
// which the size check in the caller then reports.
std::vector<double> Doubles(SAFEARRAY* a) {
    std::vector<double> v;
    if (!a) return v;
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(a, 1, &lo);
    SafeArrayGetUBound(a, 1, &hi);
    for (LONG i = lo; i <= hi; ++i) {
        double d = 0;
        SafeArrayGetElement(a, &i, &d);
        v.push_back(d);
    }
    SafeArrayDestroy(a);
    return v;
}

// A range provider of someone else's: ours must refuse to compare with it.
struct TForeignRange : ITextRangeProvider {
    // Supports no interface at all, so a provider that asks it for something private to tell its
    // own ranges apart gets nothing.
    STDMETHODIMP QueryInterface(REFIID, void** o) override { *o = nullptr; return E_NOINTERFACE; }
    // The counts are constants and nothing is deleted: the object lives on a test's stack.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Clone(ITextRangeProvider**) override { return E_FAIL; }
    // Fails with E_FAIL, as do the methods below, while the test expects E_INVALIDARG. A result
    // merely passed on from the foreign range would therefore show up as the wrong code.
    STDMETHODIMP Compare(ITextRangeProvider*, BOOL*) override { return E_FAIL; }
    STDMETHODIMP CompareEndpoints(TextPatternRangeEndpoint, ITextRangeProvider*, TextPatternRangeEndpoint, int*) override { return E_FAIL; }
    STDMETHODIMP ExpandToEnclosingUnit(TextUnit) override { return E_FAIL; }
    STDMETHODIMP FindAttribute(TEXTATTRIBUTEID, VARIANT, BOOL, ITextRangeProvider**) override { return E_FAIL; }
    STDMETHODIMP FindText(BSTR, BOOL, BOOL, ITextRangeProvider**) override { return E_FAIL; }
    STDMETHODIMP GetAttributeValue(TEXTATTRIBUTEID, VARIANT*) override { return E_FAIL; }
    STDMETHODIMP GetBoundingRectangles(SAFEARRAY**) override { return E_FAIL; }
    STDMETHODIMP GetEnclosingElement(IRawElementProviderSimple**) override { return E_FAIL; }
    STDMETHODIMP GetText(int, BSTR*) override { return E_FAIL; }
    STDMETHODIMP Move(TextUnit, int, int*) override { return E_FAIL; }
    STDMETHODIMP MoveEndpointByUnit(TextPatternRangeEndpoint, TextUnit, int, int*) override { return E_FAIL; }
    STDMETHODIMP MoveEndpointByRange(TextPatternRangeEndpoint, ITextRangeProvider*, TextPatternRangeEndpoint) override { return E_FAIL; }
    STDMETHODIMP Select() override { return E_FAIL; }
    STDMETHODIMP AddToSelection() override { return E_FAIL; }
    STDMETHODIMP RemoveFromSelection() override { return E_FAIL; }
    STDMETHODIMP ScrollIntoView(BOOL) override { return E_FAIL; }
    STDMETHODIMP GetChildren(SAFEARRAY**) override { return E_FAIL; }
};

// Hosts the control in a real window and counts the raised automation events by id. A test calls
// MakeFocused first, which fills Root and TextP; these stay valid as objects until TearDown, even
// when the test destroys the window.
class Automation : public HostedControl {
protected:
    void SetUp() override {
        HostedControl::SetUp();
        // COM is set up for this thread before a provider is asked for, and the matching
        // OleUninitialize is the last step of TearDown.
        OleInitialize(nullptr);
        // The lambda captures the fixture, so it must be taken out again before the fixture goes.
        win32::SetUiaRaiser([this](IRawElementProviderSimple*, int id) { ++Raised[id]; });
    }
    void TearDown() override {
        // Taken out first, so that events raised while the window is torn down no longer reach the
        // counter.
        win32::SetUiaRaiser(nullptr);
        // Both references are released while COM is still up. The members' own destructors run
        // after TearDown and then find null.
        TextP.Put();
        Root.Put();
        HostedControl::TearDown();
        OleUninitialize();
    }

    // 2000 bytes of i & 0xFF, 16 per row: each row "000000: 00 01 .. 0F ................\n"
    // is 8 + 48 + 16 + 1 = 73 characters.
    void MakeFocused(int32_t size = 2000) {
        // Builds the control, gives it the keyboard focus and fetches the root provider and its
        // text pattern. The focus matters: the property test expects kHasKeyboardFocusProperty to
        // be true.
        Make(size);
        SetForegroundWindow(Host->Wnd);
        SetFocus(Hwnd());
        Pump(20);
        // Assigned without adding a count, so the reference that AutomationRoot returns is the one
        // TearDown gives back.
        Root.P = dynamic_cast<win32::TWindowImpl&>(Ctl->Window()).AutomationRoot();
        ASSERT_NE(Root.P, nullptr);
        ASSERT_EQ(Root->GetPatternProvider(kTextPattern, reinterpret_cast<IUnknown**>(TextP.Put())), S_OK);
        ASSERT_NE(TextP.P, nullptr);
    }

    // Reads a property and expects success, also for an id the provider doesn't know. The caller
    // owns the VARIANT and must clear it when it holds a string.
    VARIANT Prop(int id) {
        VARIANT v;
        VariantInit(&v);
        EXPECT_EQ(Root->GetPropertyValue(id, &v), S_OK);
        return v;
    }

    // The selection as one range, with a reference the caller must release. Without selected bytes
    // it is the empty range at the caret, so the result is still expected to hold exactly one
    // element.
    ITextRangeProvider* Selection() {
        SAFEARRAY* a = nullptr;
        EXPECT_EQ(TextP->GetSelection(&a), S_OK);
        return OnlyRange(a);
    }

    static constexpr int kRow = 73;
    // Counts by event id. Looking up an id that was not raised gives 0, so tests can compare
    // without checking for presence.
    std::map<int, int> Raised;
    TRef<IRawElementProviderSimple> Root;
    TRef<ITextProvider> TextP;
};

TEST_F(Automation, PropertiesAndTheValuePattern) {
    MakeFocused();
    struct {
        int Id;
        VARTYPE Type;
        long Value;
    } cases[] = {
        {kControlTypeProperty, VT_I4, kDocumentControlType},
        {kIsKeyboardFocusableProperty, VT_BOOL, VARIANT_TRUE},
        {kHasKeyboardFocusProperty, VT_BOOL, VARIANT_TRUE},
        {kIsEnabledProperty, VT_BOOL, VARIANT_TRUE},
        {kValueIsReadOnlyProperty, VT_BOOL, VARIANT_FALSE},
    };
    for (const auto& c : cases) {
        VARIANT v = Prop(c.Id);
        EXPECT_EQ(v.vt, c.Type) << c.Id;
        // VARIANT_TRUE is -1 in a 16-bit field. Widening boolVal to long keeps the sign, so it
        // matches the table's value; the other 16 bits of the union are left out of the
        // comparison.
        EXPECT_EQ(c.Type == VT_BOOL ? long(v.boolVal) : long(v.lVal), c.Value) << c.Id;
    }
    VARIANT name = Prop(kNameProperty);
    ASSERT_EQ(name.vt, VT_BSTR);
    EXPECT_STREQ(name.bstrVal, L"Hex editor");
    VariantClear(&name);
    VARIANT unknown = Prop(12345);
    // An unknown property is no error: the call succeeds, as Prop checks, and the VARIANT stays
    // empty.
    EXPECT_EQ(unknown.vt, VT_EMPTY);

    TRef<IValueProvider> value;
    ASSERT_EQ(Root->GetPatternProvider(kValuePattern, reinterpret_cast<IUnknown**>(value.Put())), S_OK);
    BSTR b = nullptr;
    ASSERT_EQ(value->get_Value(&b), S_OK);
    // The value is the text of the rows: eight characters of label and two cells of three make the
    // 14 compared.
    EXPECT_EQ(std::wstring(b).substr(0, 14), L"000000: 00 01 ");
    SysFreeString(b);
    BOOL ro = TRUE;
    EXPECT_EQ(value->get_IsReadOnly(&ro), S_OK);
    EXPECT_FALSE(ro);
    // Setting the value fails either way, but the code tells the cases apart: kInvalidOperation
    // while the control can be edited, E_ACCESSDENIED once it is read-only.
    EXPECT_EQ(value->SetValue(L"x"), kInvalidOperation);
    Ctl->SetReadOnly(true);
    EXPECT_EQ(value->get_IsReadOnly(&ro), S_OK);
    EXPECT_TRUE(ro);
    EXPECT_EQ(value->SetValue(L"x"), E_ACCESSDENIED);
    // Starts as a non-null dummy, so the check below passes only if the provider itself writes
    // null for a pattern it doesn't have.
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(Root->GetPatternProvider(10000 /* Invoke */, &none), S_OK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Root->GetPropertyValue(kNameProperty, nullptr), E_POINTER);
}

TEST_F(Automation, ScrollPatternMovesTheViewByLineAndPage) {
    MakeFocused();
    TRef<IScrollProvider> scroll;
    ASSERT_EQ(Root->GetPatternProvider(kScrollPattern, reinterpret_cast<IUnknown**>(scroll.Put())), S_OK);
    BOOL can = FALSE;
    EXPECT_EQ(scroll->get_VerticallyScrollable(&can), S_OK);
    EXPECT_TRUE(can);
    // Starts outside the range of percentages, so a getter that returns S_OK without writing can't
    // pass.
    double pct = -5;
    EXPECT_EQ(scroll->get_VerticalScrollPercent(&pct), S_OK);
    EXPECT_EQ(pct, 0.0);
    EXPECT_EQ(scroll->Scroll(NoAmount, SmallIncrement), S_OK);
    // The top offset counts bytes, so one line down is 16.
    EXPECT_EQ(Ctl->GetTopOffset(), 16);
    TScrollInfo vert;
    // The page size is read from the control, since it depends on the window and font. A large
    // step from 16 must then land at 16 + Page, limited to the last allowed top.
    Ctl->GetVertScrollInfo(vert);
    EXPECT_EQ(scroll->Scroll(NoAmount, LargeIncrement), S_OK);
    EXPECT_EQ(Ctl->GetTopOffset(), Ctl->ClampTopOffset(16 + vert.Page));
    EXPECT_EQ(scroll->SetScrollPercent(kNoScroll, 100), S_OK);
    // At 100 percent the top is the last one the control allows, not the end of the data; clamping
    // 2000 gives that offset. kNoScroll leaves the horizontal axis alone.
    EXPECT_EQ(Ctl->GetTopOffset(), Ctl->ClampTopOffset(2000));
    EXPECT_EQ(scroll->get_VerticalScrollPercent(&pct), S_OK);
    EXPECT_NEAR(pct, 100.0, 1.0);
    double size = 0;
    EXPECT_EQ(scroll->get_VerticalViewSize(&size), S_OK);
    EXPECT_GT(size, 0.0);
    EXPECT_LT(size, 100.0);
    // Back to the top, so the offset of 0 checked after the hostile calls shows that none of them
    // moved the view.
    EXPECT_EQ(scroll->SetScrollPercent(kNoScroll, 0), S_OK);
    EXPECT_EQ(Ctl->GetTopOffset(), 0);
    // Hostile arguments change nothing.
    EXPECT_EQ(scroll->SetScrollPercent(kNoScroll, 150), E_INVALIDARG);
    EXPECT_EQ(scroll->Scroll(ScrollAmount(9), NoAmount), E_INVALIDARG);
    EXPECT_EQ(scroll->get_VerticalScrollPercent(nullptr), E_POINTER);
    EXPECT_EQ(Ctl->GetTopOffset(), 0);
}

TEST_F(Automation, TextRangesOverTheRowsAsShown) {
    MakeFocused();
    // Byte 18 is 0x12: the third cell of the second row. That is why the word below reads "12 "
    // and the line starts at 000010.
    Ctl->GotoAdr(18);
    // No selection: an empty range at the caret's cell.
    TRef<ITextRangeProvider> caret(Selection());
    ASSERT_NE(caret.P, nullptr);
    EXPECT_EQ(Text(caret.P), L"");
    ASSERT_EQ(caret->ExpandToEnclosingUnit(UnitWord), S_OK);
    // A word is a hex cell together with the space after it.
    EXPECT_EQ(Text(caret.P), L"12 ");
    ASSERT_EQ(caret->ExpandToEnclosingUnit(UnitLine), S_OK);
    EXPECT_EQ(Text(caret.P, 20), L"000010: 10 11 12 13 ");
    int moved = 0;
    // Two lines on from 000010 is 000030; the range stays one whole line.
    ASSERT_EQ(caret->Move(UnitLine, 2, &moved), S_OK);
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(Text(caret.P, 8), L"000030: ");
    // The line has 73 characters. Moving its end back by 65 leaves the eight of the label.
    ASSERT_EQ(caret->MoveEndpointByUnit(EndpointEnd, UnitCharacter, -kRow + 8, &moved), S_OK);
    EXPECT_EQ(Text(caret.P), L"000030: ");

    // The selection's bytes, and comparing ranges.
    Ctl->SetSelection(true, 33, 35);
    TRef<ITextRangeProvider> sel(Selection());
    EXPECT_EQ(Text(sel.P), L"21 22 23");
    TRef<ITextRangeProvider> copy;
    ASSERT_EQ(sel->Clone(copy.Put()), S_OK);
    BOOL same = FALSE;
    EXPECT_EQ(sel->Compare(copy.P, &same), S_OK);
    EXPECT_TRUE(same);
    // The start of the copy goes from cell 21 to cell 22, so the original's start now lies before
    // it and the comparison gives -1.
    ASSERT_EQ(copy->MoveEndpointByUnit(EndpointStart, UnitWord, 1, &moved), S_OK);
    int order = 0;
    EXPECT_EQ(sel->CompareEndpoints(EndpointStart, copy.P, EndpointStart, &order), S_OK);
    EXPECT_EQ(order, -1);
    // The caret range starts at row 000030, so the copy now runs from cell 22 through the
    // character column and line feed of row 000020. The two spaces after 2F are the cell's own and
    // the character 0x20.
    EXPECT_EQ(copy->MoveEndpointByRange(EndpointEnd, caret.P, EndpointStart), S_OK);
    EXPECT_EQ(Text(copy.P), L"22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F  !\"#$%&'()*+,-./\n");

    // Bounding rectangles: screen pixels of the cells in view, one per row.
    SAFEARRAY* a = nullptr;
    ASSERT_EQ(sel->GetBoundingRectangles(&a), S_OK);
    std::vector<double> r = Doubles(a);
    // Four numbers describe a rectangle: left, top, width and height. The three cells share a row,
    // so there is one rectangle.
    ASSERT_EQ(r.size(), 4u);
    // Column 0 is the label, so byte 33, the second of its row, is in column 2, and 33 / 16 puts
    // it in row 2 of a view that starts at 0.
    POINT tl{TVeldanProbe::Grid(*Ctl).ColumnX[2], TVeldanProbe::Grid(*Ctl).TopMargin + 2 * TVeldanProbe::Grid(*Ctl).LineHeight};
    ClientToScreen(Hwnd(), &tl);
    EXPECT_EQ(r[0], tl.x);
    EXPECT_EQ(r[1], tl.y);
    // Measured to the start of column 5, the cell after byte 35, so the gap behind the last cell
    // is included.
    EXPECT_EQ(r[2], TVeldanProbe::Grid(*Ctl).ColumnX[5] - TVeldanProbe::Grid(*Ctl).ColumnX[2]);
    EXPECT_EQ(r[3], TVeldanProbe::Grid(*Ctl).LineHeight);

    // Finding text, both ways; a point gives the cell under it.
    TRef<ITextRangeProvider> doc, found;
    ASSERT_EQ(TextP->get_DocumentRange(doc.Put()), S_OK);
    BSTR what = SysAllocString(L"000100: 00 01");
    ASSERT_EQ(doc->FindText(what, FALSE, FALSE, found.Put()), S_OK);
    ASSERT_NE(found.P, nullptr);
    EXPECT_EQ(Text(found.P), L"000100: 00 01");
    SysFreeString(what);
    what = SysAllocString(L"7f ");
    // Searches backward and ignores case, so "7f " matches the cell "7F ". The last such byte
    // below 2000 is 0x77F, as the next, 0x87F, is 2175.
    ASSERT_EQ(doc->FindText(what, TRUE, TRUE, found.Put()), S_OK);
    ASSERT_NE(found.P, nullptr);
    ASSERT_EQ(found->ExpandToEnclosingUnit(UnitLine), S_OK);
    EXPECT_EQ(Text(found.P, 8), L"000770: ");  // the last row holding 7F
    SysFreeString(what);
    // Three pixels inside column 4 of the second row: the fourth byte there, 0x13.
    POINT p{TVeldanProbe::Grid(*Ctl).ColumnX[4] + 3, TVeldanProbe::Grid(*Ctl).TopMargin + TVeldanProbe::Grid(*Ctl).LineHeight + 3};
    ClientToScreen(Hwnd(), &p);
    TRef<ITextRangeProvider> at;
    ASSERT_EQ(TextP->RangeFromPoint(Point{double(p.x), double(p.y)}, at.Put()), S_OK);
    ASSERT_EQ(at->ExpandToEnclosingUnit(UnitWord), S_OK);
    EXPECT_EQ(Text(at.P), L"13 ");

    // ScrollIntoView brings a far row to the top.
    ASSERT_EQ(found->ScrollIntoView(TRUE), S_OK);
    // The row is close to the end of the data, so the expected top goes through the same clamp as
    // the control's own scrolling.
    EXPECT_EQ(Ctl->GetTopOffset(), Ctl->ClampTopOffset(0x770));

    // Hostile calls.
    TForeignRange foreign;
    EXPECT_EQ(sel->Compare(&foreign, &same), E_INVALIDARG);
    EXPECT_EQ(sel->Compare(nullptr, &same), E_INVALIDARG);
    EXPECT_EQ(sel->CompareEndpoints(EndpointStart, &foreign, EndpointEnd, &order), E_INVALIDARG);
    EXPECT_EQ(sel->MoveEndpointByRange(TextPatternRangeEndpoint(7), copy.P, EndpointEnd), E_INVALIDARG);
    EXPECT_EQ(sel->ExpandToEnclosingUnit(TextUnit(42)), E_INVALIDARG);
    EXPECT_EQ(sel->Move(UnitLine, 1, nullptr), E_POINTER);
    // Both arguments are bad here; the null pointer is reported first. With a valid pointer, the
    // line after next gets E_INVALIDARG for the same -7.
    EXPECT_EQ(sel->GetText(-7, nullptr), E_POINTER);
    BSTR b = nullptr;
    EXPECT_EQ(sel->GetText(-7, &b), E_INVALIDARG);
    EXPECT_EQ(sel->Select(), kInvalidOperation);
    // The root stands for the whole control and is not a child within its text, so it gives no
    // range.
    EXPECT_EQ(TextP->RangeFromChild(Root.P, at.Put()), E_INVALIDARG);
}

TEST_F(Automation, ALargeDocumentIsReadInPiecesWithoutCopyingIt) {
    MakeFocused(1);
    ASSERT_TRUE(Ctl->SetDataSize(64 * 1024 * 1024 - 1));  // 64 MiB: labels of seven digits
    TRef<ITextRangeProvider> doc;
    ASSERT_EQ(TextP->get_DocumentRange(doc.Put()), S_OK);
    EXPECT_EQ(Text(doc.P, 9), L"0000000: ");
    int moved = 0;
    // Shrinks the range from the whole document to its first character, so the move by lines
    // starts in the first row.
    ASSERT_EQ(doc->ExpandToEnclosingUnit(UnitCharacter), S_OK);
    // 4 Mi - 1 rows of 16 bytes lead to 0x3FFFFF0, the row checked below.
    ASSERT_EQ(doc->Move(UnitLine, 4 * 1024 * 1024 - 1, &moved), S_OK);
    EXPECT_EQ(moved, 4 * 1024 * 1024 - 1);
    ASSERT_EQ(doc->ExpandToEnclosingUnit(UnitLine), S_OK);
    EXPECT_EQ(Text(doc.P, 9), L"3FFFFF0: ");
    ASSERT_EQ(doc->Move(UnitLine, 5, &moved), S_OK);
    EXPECT_EQ(moved, 1);  // the append position's row, then the end
    // Moving by the document: the range becomes the one document unit, with nowhere to go.
    ASSERT_EQ(doc->Move(UnitDocument, -1, &moved), S_OK);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(Text(doc.P, 9), L"0000000: ");
}

// The commit charge (Wine fills PagefileUsage only) at its peak so far, and now.
struct TCommit {
    SIZE_T Peak = 0, Now = 0;
};
TCommit Commit() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof(c);
    // Zeros on failure; the caller sees Now at 0 and skips its memory check.
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c))) return {};
    return TCommit{c.PeakPagefileUsage, c.PagefileUsage};
}

// All of a 5 GiB document's text is asked for: the answer is its first million characters,
// made without the rest (which alone would be over 10 GB as UTF-16).
TEST_F(Automation, AllOfAHugeDocumentIsItsFirstMillionCharacters) {
    MakeFocused(1);
    ASSERT_TRUE(Ctl->SetLargeDocuments(true));
    // Computed in 64 bits, as 5 GiB doesn't fit an int. Offsets up to 0x140000000 need nine hex
    // digits, which sets the width of the labels.
    ASSERT_TRUE(Ctl->SetDataSize((int64_t(5) << 30) - 1));  // zeros
    TRef<ITextRangeProvider> doc;
    ASSERT_EQ(TextP->get_DocumentRange(doc.Put()), S_OK);
    // Every row: nine label digits, ": ", sixteen "00 ", sixteen dots, a line feed.
    constexpr size_t kBigRow = 9 + 2 + 48 + 16 + 1;
    // Builds the expected text of a full row of zero bytes at an offset, independently of the
    // provider.
    auto row = [](int64_t offset) {
        wchar_t label[16];
        swprintf(label, 16, L"%09llX: ", static_cast<unsigned long long>(offset));
        std::wstring r = label;
        for (int i = 0; i < 16; ++i) r += L"00 ";
        return r + std::wstring(16, L'.') + L"\n";
    };
    const TCommit before = Commit();
    // No limit and the largest limit must give the same million characters: the provider's own
    // bound applies to both.
    for (int max : {-1, INT_MAX}) {
        SCOPED_TRACE(max);
        const std::wstring all = Text(doc.P, max);
        ASSERT_EQ(all.size(), 1000000u);
        std::wstring want;
        // Whole rows are added until there are enough, then the surplus is cut: 13,158 rows of 76
        // make 1,000,008 characters, so the last eight go.
        for (int64_t at = 0; want.size() < all.size(); at += 16) want += row(at);
        want.resize(all.size());
        // Compared as a bool, since EXPECT_EQ would print both strings in full on a mismatch.
        EXPECT_TRUE(all == want) << "the first million characters of the rows";
    }
    // A sanity guard, far above the few megabytes the answer takes.
    const TCommit after = Commit();
    if (before.Now > 0) {
        // The peak doesn't fall when memory is freed, so it also catches a large buffer that
        // existed only during the calls. The limit is 300 MiB.
        EXPECT_LT(std::max(after.Peak, after.Now) - before.Now, SIZE_T(300) << 20);
    }
    EXPECT_EQ(Text(doc.P, 5), L"00000");
    EXPECT_EQ(Text(doc.P, 0), L"");

    // Deep in the document, beyond 4 GiB, the same bound from the range's own start: from the
    // caret's cell (after the label) to the end.
    Ctl->GotoAdr(int64_t(4) << 30);
    TRef<ITextRangeProvider> caret(Selection());
    ASSERT_NE(caret.P, nullptr);
    int moved = 0;
    // The end goes to the end of the document while the start stays at the caret's cell, 11
    // characters into its row.
    ASSERT_EQ(caret->MoveEndpointByUnit(EndpointEnd, UnitDocument, 1, &moved), S_OK);
    const std::wstring deep = Text(caret.P);
    ASSERT_EQ(deep.size(), 1000000u);
    // Two rows less the label are 2 * 76 - 11 = 141 characters: 65 left of the first row and all
    // 76 of the next.
    EXPECT_EQ(deep.substr(0, 2 * kBigRow - 11), row(int64_t(4) << 30).substr(11) + row((int64_t(4) << 30) + 16));
}

// A client moving a range by INT_MAX characters or lines through a 5 GiB document has its answer
// at once, with the count the range really moved: the host's UI thread is never held up.
TEST_F(Automation, MovesAcrossAHugeDocumentAnswerAtOnce) {
    MakeFocused(1);
    ASSERT_TRUE(Ctl->SetLargeDocuments(true));
    ASSERT_TRUE(Ctl->SetDataSize((int64_t(5) << 30) - 1));
    // 5 GiB / 16 is 335,544,320 rows, plus one. That last row has the label 140000000 in the table
    // below.
    constexpr int kBigRows = (5 << 26) + 1;  // 16 bytes a row, and the append position's
    TRef<ITextRangeProvider> r;
    ASSERT_EQ(TextP->get_DocumentRange(r.Put()), S_OK);
    int moved = 0;
    ASSERT_EQ(r->MoveEndpointByUnit(EndpointEnd, UnitDocument, -1, &moved), S_OK);  // empty, at 0
    EXPECT_EQ(moved, -1);
    const struct {
        TextUnit Unit;
        int Count, Moved;
        const wchar_t* Label;  // of the row the range stands in afterwards
    } moves[] = {
        {UnitCharacter, INT_MAX, INT_MAX, L"01AF286B0: "},  // row (2^31 - 1) / 76, of 76 characters each
        {UnitCharacter, -INT_MAX, -INT_MAX, L"000000000: "},
        {UnitLine, INT_MAX, kBigRows - 1, L"140000000: "},
        {UnitLine, -INT_MAX, -(kBigRows - 1), L"000000000: "},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.Count);
        ASSERT_EQ(r->Move(m.Unit, m.Count, &moved), S_OK);
        EXPECT_EQ(moved, m.Moved);
        TRef<ITextRangeProvider> line;
        // A clone is expanded to read the label, so the range itself stays where the move left it.
        ASSERT_EQ(r->Clone(line.Put()), S_OK);
        ASSERT_EQ(line->ExpandToEnclosingUnit(UnitLine), S_OK);
        EXPECT_EQ(Text(line.P, 11), m.Label);
    }
    // An endpoint to the end by lines, and back by characters.
    ASSERT_EQ(r->MoveEndpointByUnit(EndpointEnd, UnitLine, INT_MAX, &moved), S_OK);
    // One more than Move reports: an endpoint can go past the last row to the end of the text,
    // while a moved range stops at that row's start.
    EXPECT_EQ(moved, kBigRows);
    ASSERT_EQ(r->MoveEndpointByUnit(EndpointEnd, UnitCharacter, -INT_MAX, &moved), S_OK);
    // The text has over 25 billion characters, so the full count fits between its end and its
    // start.
    EXPECT_EQ(moved, -INT_MAX);
}

TEST_F(Automation, EventsGoThroughTheSeamAndAGoneWindowAnswersWithErrors) {
    MakeFocused();
    // The focus first goes to the host, so that giving it back is a real change. The counts are
    // cleared in between to leave just the control's own event.
    SetFocus(Host->Wnd);
    Pump(10);
    Raised.clear();
    SetFocus(Hwnd());
    Pump(10);
    EXPECT_EQ(Raised[kAutomationFocusChangedEvent], 1);
    Raised.clear();
    // Sent, not posted, so the key is handled before the counts are read. Moving the caret must
    // report a new selection but no change of text; the digit typed below does change it.
    SendMessageA(Hwnd(), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_GE(Raised[kTextSelectionChangedEvent], 1);
    EXPECT_EQ(Raised[kTextChangedEvent], 0);
    Raised.clear();
    SendMessageA(Hwnd(), WM_CHAR, '7', 0);
    EXPECT_GE(Raised[kTextChangedEvent], 1);

    // Taken while the window still exists. The root, the text pattern and this range are then kept
    // past its destruction by their references, as a client would keep them, and must answer with
    // kElementNotAvailable.
    TRef<ITextRangeProvider> sel(Selection());
    Ctl->Window().Destroy();
    Pump(10);
    VARIANT v;
    VariantInit(&v);
    BSTR b = nullptr;
    int moved = 0;
    TRef<ITextRangeProvider> doc;
    EXPECT_EQ(Root->GetPropertyValue(kNameProperty, &v), kElementNotAvailable);
    EXPECT_EQ(TextP->get_DocumentRange(doc.Put()), kElementNotAvailable);
    EXPECT_EQ(sel->GetText(-1, &b), kElementNotAvailable);
    EXPECT_EQ(sel->Move(UnitLine, 1, &moved), kElementNotAvailable);
    EXPECT_EQ(sel->ScrollIntoView(TRUE), kElementNotAvailable);
}

}  // namespace
}  // namespace veldan::test
