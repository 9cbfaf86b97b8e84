// Highlights through automation: every member early-bound and by name, the errors, the events of
// the second events interface, and the real window's pixels, tooltip and click.
#include "TypedSink.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>

using namespace vxtest;

namespace {

// The events of one dispid, their arguments as numbers; the highlight events carry only ids,
// offsets and flags.
std::vector<std::vector<double>> Of(const TypedSink& sink, DISPID id) {
    // Calls keep the order in which the sink received them, and the edit test compares by
    // position. An argument of another type is reported as a non-fatal failure, so its row is
    // still added and the row count stays right.
    std::vector<std::vector<double>> r;
    for (const TypedSink::Call& c : sink.Calls) {
        if (c.Id != id) continue;
        for (VARTYPE t : c.Types)
            if (t != VT_I4 && t != VT_R8 && t != VT_BOOL) ADD_FAILURE() << "unexpected argument type " << t;
        r.push_back(c.Values);
    }
    return r;
}

// The first carries the highlight's id alone, the second the id and then the offset clicked.
constexpr DISPID kRemoved = 10, kClick = 11;

// Callback for EnumThreadWindows; lp is the vector that receives the handles. It returns TRUE even
// after a match so that the enumeration goes on, which lets the caller prove that there is exactly
// one tooltip and not just a first one.
BOOL CALLBACK CollectTips(HWND w, LPARAM lp) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (_wcsicmp(cls, TOOLTIPS_CLASSW) == 0) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
    return TRUE;
}
// Find compares pixels for exact equality, so these must be colours that the control does not draw
// with by itself. The window test checks that for kBack before it adds a highlight.
constexpr COLORREF kBack = RGB(0, 255, 0), kFore = RGB(255, 0, 255);

// Each test gets a new control of 1000 bytes, reached through IVeldanX2, with S connected to the
// second events interface. Wnd is the control's own window, for messages and drawing.
class HighlightsTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        // An ASSERT in a called helper leaves only that helper, so SetUp has to look for the
        // failure itself before it uses what the helper should have made.
        if (HasFatalFailure()) return;
        Ptr<IVeldanX> x;
        Create(x);
        if (HasFatalFailure()) return;
        ASSERT_EQ(x->QueryInterface(IID_IVeldanX2, X.PutVoid()), S_OK);
        Ptr<IOleWindow> w;
        ASSERT_EQ(X->QueryInterface(IID_IOleWindow, w.PutVoid()), S_OK);
        ASSERT_EQ(w->GetWindow(&Wnd), S_OK);
        ASSERT_EQ(Connect(X.p, DIID_IVeldanXEvents2, &S, Point, Cookie), S_OK);
        // The argument is the last offset, not the count: 999 makes offsets 0 to 999 valid.
        ASSERT_EQ(X->SetDataSize(999), S_OK);  // 1000 bytes
    }
    void TearDown() override {
        // The window test disconnects by itself and zeroes Cookie, and a failed SetUp may never
        // have connected; both skip the Unadvise. Otherwise the sink is disconnected while the
        // control still exists.
        if (Point && Cookie) Point->Unadvise(Cookie);
        Point.Reset();
        X.Reset();
        ComTest::TearDown();
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. If the call
    // fails without setting the id, the result is 0, which HighlightAt also gives for no
    // highlight.
    LONG Add(double start, double length, const wchar_t* hint = L"") {
        Bstr h(hint);
        LONG id = 0;
        EXPECT_EQ(X->AddHighlight(start, length, kFore, kBack, h.s, &id), S_OK);
        return id;
    }
    // Late bound: the member by name, arguments in parameter order.
    HRESULT ByName(const wchar_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
        DISPID id = 0;
        LPOLESTR n = const_cast<LPOLESTR>(name);
        HRESULT hr = X->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) return hr;
        // DISPPARAMS wants the arguments last first. The vector is a copy, so the caller's order
        // is kept; the VARIANTs in it are copied flat, so a BSTR or a referenced variable still
        // belongs to the caller.
        std::reverse(args.begin(), args.end());
        DISPPARAMS dp{args.empty() ? nullptr : args.data(), nullptr, UINT(args.size()), 0};
        EXCEPINFO ex{};
        UINT argErr = 0;
        hr = X->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, result, &ex, &argErr);
        // Invoke hands the strings of a raised exception to its caller, who must free them. After
        // a success they are still null from the initialisation, which SysFreeString accepts.
        SysFreeString(ex.bstrSource);
        SysFreeString(ex.bstrDescription);
        SysFreeString(ex.bstrHelpFile);
        return hr;
    }
    static VARIANT R8(double d) {
        VARIANT v;
        v.vt = VT_R8;
        v.dblVal = d;
        return v;
    }
    static VARIANT I4(LONG n) {
        VARIANT v;
        v.vt = VT_I4;
        v.lVal = n;
        return v;
    }
    // The control's client area drawn into a bitmap through its own window.
    struct Shot {
        HDC Dc = nullptr;
        HBITMAP Bmp = nullptr;
        HGDIOBJ Old = nullptr;
        int W = 0, H = 0;
        ~Shot() {
            // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
            // first, then the DC and last the bitmap go. The comma keeps both calls under the one
            // condition.
            if (Dc) SelectObject(Dc, Old), DeleteDC(Dc);
            if (Bmp) DeleteObject(Bmp);
        }
    };
    // Needs a fresh Shot, since the handles in it are overwritten without being freed.
    void Capture(Shot& s) {
        RECT r;
        GetClientRect(Wnd, &r);
        s.W = r.right, s.H = r.bottom;
        HDC screen = GetDC(nullptr);
        s.Dc = CreateCompatibleDC(screen);
        // Made compatible with the screen and not with s.Dc: a new memory DC holds a monochrome
        // bitmap, and one made to match it would lose the colours that Find looks for.
        s.Bmp = CreateCompatibleBitmap(screen, s.W, s.H);
        ReleaseDC(nullptr, screen);
        s.Old = SelectObject(s.Dc, s.Bmp);
        SendMessageW(Wnd, WM_PRINTCLIENT, WPARAM(s.Dc), PRF_CLIENT);
    }
    // The first pixel of the colour, row by row; false when there is none.
    static bool Find(const Shot& s, COLORREF c, POINT& at, int* count = nullptr) {
        // The scan goes on after the first match because count wants the total. When nothing
        // matches, at keeps its former value.
        bool found = false;
        int n = 0;
        for (int y = 0; y < s.H; ++y)
            for (int x = 0; x < s.W; ++x)
                if (GetPixel(s.Dc, x, y) == c) {
                    if (!found) at = {x, y};
                    found = true;
                    ++n;
                }
        if (count) *count = n;
        return found;
    }

    Ptr<IVeldanX2> X;
    TypedSink S{DIID_IVeldanXEvents2};
    DWORD Cookie = 0;
    Ptr<IConnectionPoint> Point;
    HWND Wnd = nullptr;
};

TEST_F(HighlightsTest, MembersEarlyBound) {
    const LONG a = Add(10, 5, L"first \u00e9\u4e2d");
    const LONG b = Add(12, 20);
    ASSERT_NE(a, 0);
    EXPECT_GT(b, a);
    LONG n = 0, at = 0;
    ASSERT_EQ(X->get_HighlightCount(&n), S_OK);
    EXPECT_EQ(n, 2);
    // The first highlight covers 10 to 14 and the second 12 to 31, so they share 12 to 14, where
    // the later one answers. Offset 32 is just past the second, and 5000, beyond the document,
    // gives 0 and not an error.
    const struct { double offset; LONG id; } ats[] = {{9, 0}, {10, a}, {12, b}, {14, b}, {15, b}, {31, b}, {32, 0}, {5000, 0}};
    for (const auto& c : ats) {
        ASSERT_EQ(X->HighlightAt(c.offset, &at), S_OK);
        EXPECT_EQ(at, c.id) << c.offset;
    }
    Var s, l;
    ASSERT_EQ(X->HighlightRange(b, &s, &l), S_OK);
    EXPECT_EQ(s.vt, VT_R8);
    EXPECT_EQ(l.vt, VT_R8);
    EXPECT_EQ(s.dblVal, 12);
    EXPECT_EQ(l.dblVal, 20);
    double d = 0;
    ASSERT_EQ(X->HighlightStart(a, &d), S_OK);
    EXPECT_EQ(d, 10);
    ASSERT_EQ(X->HighlightLength(a, &d), S_OK);
    EXPECT_EQ(d, 5);
    Bstr hint;
    ASSERT_EQ(X->HighlightHint(a, hint.Put()), S_OK);
    EXPECT_EQ(hint.Str(), L"first \u00e9\u4e2d");
    // Both searches look at starts only and leave out the offset itself: from 10 the next is 12
    // and there is no previous, while from 11, inside the first highlight, the previous is its
    // start, 10. No result is -1.
    const struct { double offset, next, prev; } nav[] = {{0, 10, -1}, {10, 12, -1}, {11, 12, 10}, {12, -1, 10}, {500, -1, 12}};
    for (const auto& c : nav) {
        ASSERT_EQ(X->NextHighlight(c.offset, &d), S_OK);
        EXPECT_EQ(d, c.next) << c.offset;
        ASSERT_EQ(X->PrevHighlight(c.offset, &d), S_OK);
        EXPECT_EQ(d, c.prev) << c.offset;
    }
    ASSERT_EQ(X->RemoveHighlight(a), S_OK);
    ASSERT_EQ(X->get_HighlightCount(&n), S_OK);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(X->ClearHighlights(), S_OK);
    ASSERT_EQ(X->get_HighlightCount(&n), S_OK);
    EXPECT_EQ(n, 0);
    // Holds even after everything was cleared, so an id that a host has kept cannot come to mean a
    // newer highlight.
    EXPECT_GT(Add(0, 1), b);  // ids are not given twice
    EXPECT_TRUE(Of(S, kRemoved).empty());  // removing by the host raises nothing
}

TEST_F(HighlightsTest, MembersByName) {
    Bstr hint(L"by name");
    Var id;
    ASSERT_EQ(ByName(L"AddHighlight", DISPATCH_METHOD,
                     {R8(100), R8(8), I4(LONG(kFore)), I4(LONG(kBack)), [&] {
                          // The VARIANT only borrows the string; hint owns it and outlives the
                          // call, so nothing clears the VARIANT.
                          VARIANT v;
                          v.vt = VT_BSTR;
                          v.bstrVal = hint.s;
                          return v;
                      }()},
                     &id),
              S_OK);
    ASSERT_EQ(id.vt, VT_I4);
    const LONG h = id.lVal;
    // The highlight covers 100 to 107, so 107 is the last offset that still finds it. Offset 3
    // lies before its start: next gives 100, previous -1.
    const struct { const wchar_t* name; WORD flags; std::vector<VARIANT> args; VARTYPE vt; double value; } calls[] = {
        {L"HighlightCount", DISPATCH_PROPERTYGET, {}, VT_I4, 1},
        {L"HighlightAt", DISPATCH_METHOD, {R8(107)}, VT_I4, double(h)},
        {L"HighlightStart", DISPATCH_METHOD, {I4(h)}, VT_R8, 100},
        {L"HighlightLength", DISPATCH_METHOD, {I4(h)}, VT_R8, 8},
        {L"NextHighlight", DISPATCH_METHOD, {R8(3)}, VT_R8, 100},
        {L"PrevHighlight", DISPATCH_METHOD, {R8(3)}, VT_R8, -1},
    };
    for (const auto& c : calls) {
        Var r;
        ASSERT_EQ(ByName(c.name, c.flags, c.args, &r), S_OK) << c.name;
        ASSERT_EQ(r.vt, c.vt) << c.name;
        EXPECT_EQ(c.vt == VT_I4 ? double(r.lVal) : r.dblVal, c.value) << c.name;
    }
    Var text;
    ASSERT_EQ(ByName(L"HighlightHint", DISPATCH_METHOD, {I4(h)}, &text), S_OK);
    ASSERT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(std::wstring(text.bstrVal), L"by name");
    // The two results by reference, as a script's variables hand them over.
    Var s, l;
    VARIANT rs, rl;
    rs.vt = VT_BYREF | VT_VARIANT, rs.pvarVal = &s;
    rl.vt = VT_BYREF | VT_VARIANT, rl.pvarVal = &l;
    ASSERT_EQ(ByName(L"HighlightRange", DISPATCH_METHOD, {I4(h), rs, rl}, nullptr), S_OK);
    EXPECT_EQ(s.vt, VT_R8);
    EXPECT_EQ(s.dblVal, 100);
    EXPECT_EQ(l.dblVal, 8);
    ASSERT_EQ(ByName(L"RemoveHighlight", DISPATCH_METHOD, {I4(h)}, nullptr), S_OK);
    // The same failure that an early-bound caller sees as E_INVALIDARG arrives through Invoke as
    // DISP_E_EXCEPTION.
    EXPECT_EQ(ByName(L"RemoveHighlight", DISPATCH_METHOD, {I4(h)}, nullptr), DISP_E_EXCEPTION);
    ASSERT_EQ(ByName(L"ClearHighlights", DISPATCH_METHOD, {}, nullptr), S_OK);
}

TEST_F(HighlightsTest, BadArgumentsFailWithErrorInformation) {
    const LONG h = Add(0, 4);
    Bstr none(L"");
    // Half of a surrogate pair followed by a space, which is not valid UTF-16.
    Bstr lone(L"\xD800 x");
    LONG id = 0;
    double d = 0;
    Bstr b;
    Var s, l;
    const double nan = std::nan("");
    // The document has 1000 bytes, so 995 with length 6 would end at 1001, one too many. The
    // highlight h is the only one, so h + 1 and h + 100 are unknown ids.
    const struct { const char* what; std::function<HRESULT()> call; HRESULT hr; const wchar_t* member; } cases[] = {
        {"zero length", [&] { return X->AddHighlight(0, 0, 0, 0, none.s, &id); }, E_INVALIDARG, L"AddHighlight"},
        {"past the end", [&] { return X->AddHighlight(995, 6, 0, 0, none.s, &id); }, E_INVALIDARG, L"AddHighlight"},
        {"start at the end", [&] { return X->AddHighlight(1000, 1, 0, 0, none.s, &id); }, E_INVALIDARG, L"AddHighlight"},
        {"negative start", [&] { return X->AddHighlight(-1, 2, 0, 0, none.s, &id); }, E_INVALIDARG, L"AddHighlight"},
        {"fractional length", [&] { return X->AddHighlight(1, 1.5, 0, 0, none.s, &id); }, E_INVALIDARG, L"AddHighlight"},
        {"NaN start", [&] { return X->AddHighlight(nan, 1, 0, 0, none.s, &id); }, E_INVALIDARG, L"AddHighlight"},
        {"a hint that is not Unicode", [&] { return X->AddHighlight(0, 1, 0, 0, lone.s, &id); }, E_INVALIDARG, L"AddHighlight"},
        {"null result", [&] { return X->AddHighlight(0, 1, 0, 0, none.s, nullptr); }, E_POINTER, L""},
        {"remove unknown", [&] { return X->RemoveHighlight(h + 100); }, E_INVALIDARG, L"RemoveHighlight"},
        {"remove 0", [&] { return X->RemoveHighlight(0); }, E_INVALIDARG, L"RemoveHighlight"},
        {"range of unknown", [&] { return X->HighlightRange(-5, &s, &l); }, E_INVALIDARG, L"HighlightRange"},
        {"range to null", [&] { return X->HighlightRange(h, nullptr, &l); }, E_POINTER, L"HighlightRange"},
        {"start of unknown", [&] { return X->HighlightStart(h + 1, &d); }, E_INVALIDARG, L"HighlightStart"},
        {"length of unknown", [&] { return X->HighlightLength(h + 1, &d); }, E_INVALIDARG, L"HighlightLength"},
        {"hint of unknown", [&] { return X->HighlightHint(h + 1, b.Put()); }, E_INVALIDARG, L"HighlightHint"},
        {"at a negative offset", [&] { return X->HighlightAt(-1, &id); }, E_INVALIDARG, L"HighlightAt"},
        {"next from a fraction", [&] { return X->NextHighlight(0.5, &d); }, E_INVALIDARG, L"NextHighlight"},
        {"previous beyond 2^53", [&] { return X->PrevHighlight(1e300, &d); }, E_INVALIDARG, L"PrevHighlight"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Error information stays with the thread until it is fetched or replaced. Clearing it
        // makes sure that what LastError finds comes from this case's call.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(c.call(), c.hr);
        const ErrorText e = LastError();
        EXPECT_TRUE(e.Present);
        EXPECT_NE(e.Description.find(c.member), std::wstring::npos) << std::string(e.Description.begin(), e.Description.end());
    }
    EXPECT_EQ(s.vt, VT_EMPTY);
    LONG n = 0;
    X->get_HighlightCount(&n);
    // Still the one added at the start: no refused call added or removed a highlight.
    EXPECT_EQ(n, 1);
}

// An unknown id empties both results, whatever they held (a string is freed, not kept), early
// and late bound.
TEST_F(HighlightsTest, RangeOfAnUnknownIdEmptiesBothResults) {
    const LONG h = Add(5, 2);
    // Clears first because it runs twice on the same variables. The old values differ in type, so
    // a result left untouched shows up in either.
    auto fill = [](Var& s, Var& l) {
        VariantClear(&s);
        VariantClear(&l);
        s.vt = VT_BSTR;
        s.bstrVal = SysAllocString(L"held before");
        l.vt = VT_R8;
        l.dblVal = 42;
    };
    Var s, l;
    fill(s, l);
    EXPECT_EQ(X->HighlightRange(h + 1, &s, &l), E_INVALIDARG);
    EXPECT_EQ(s.vt, VT_EMPTY);
    EXPECT_EQ(l.vt, VT_EMPTY);
    // The early-bound call has emptied both, so they are filled again; otherwise the late-bound
    // check would pass without the control doing anything.
    fill(s, l);
    VARIANT rs, rl;
    rs.vt = VT_BYREF | VT_VARIANT, rs.pvarVal = &s;
    rl.vt = VT_BYREF | VT_VARIANT, rl.pvarVal = &l;
    EXPECT_EQ(ByName(L"HighlightRange", DISPATCH_METHOD, {I4(h + 1), rs, rl}, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(s.vt, VT_EMPTY);
    EXPECT_EQ(l.vt, VT_EMPTY);
    // A known id fills them again.
    ASSERT_EQ(X->HighlightRange(h, &s, &l), S_OK);
    EXPECT_EQ(s.vt, VT_R8);
    EXPECT_EQ(s.dblVal, 5);
    EXPECT_EQ(l.dblVal, 2);
}

TEST_F(HighlightsTest, EditsRaiseRemovedAfterTheChangeOnTheSecondEventsInterface) {
    // The selection from 8 to 16 holds the first two whole, at 10 to 14 and 12 to 13. The third
    // starts at 40, outside it, so the delete does not report it.
    const LONG a = Add(10, 5), b = Add(12, 2), c = Add(40, 5);
    LONG sizeSeen = -1;
    S.OnCall = [&](const TypedSink::Call& e, DISPPARAMS&) {
        // The handler acts on the first removal only: sizeSeen is no longer negative after that,
        // which keeps its own edit from running it again.
        if (e.Id != kRemoved || sizeSeen >= 0) return;
        X->get_DataSize(&sizeSeen);
        // A hostile handler: removes what is left and edits again.
        X->ClearHighlights();
        X->SetDataSize(5);
    };
    ASSERT_EQ(X->SetSelection(VARIANT_TRUE, 8, 16), S_OK);
    ASSERT_EQ(X->Delete(), S_OK);
    const auto removed = Of(S, kRemoved);
    // The second event still arrives although the handler cleared all highlights during the first,
    // and clearing adds no event for the third.
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0], std::vector<double>{double(a)});
    EXPECT_EQ(removed[1], std::vector<double>{double(b)});
    // 1000 less the 9 bytes from 8 to 16: the bytes were already gone when the event was raised.
    EXPECT_EQ(sizeSeen, 991);
    LONG n = -1;
    X->get_HighlightCount(&n);
    EXPECT_EQ(n, 0);
    double d = 0;
    // The delete spared this one, but the handler's ClearHighlights took it.
    EXPECT_EQ(X->HighlightStart(c, &d), E_INVALIDARG);
}

TEST_F(HighlightsTest, TheWindowDrawsShowsTheHintAndTellsAClick) {
    SetWindowPos(Wnd, nullptr, 0, 0, 480, 240, SWP_NOZORDER | SWP_NOACTIVATE);
    Pump(20);
    Shot plain;
    Capture(plain);
    POINT p{};
    // Without this, a match in the later pictures would prove nothing about the highlight.
    ASSERT_FALSE(Find(plain, kBack, p)) << "the colour must be the highlight's alone";
    const LONG h = Add(0, 64, L"header \u00e9");
    Pump(20);
    Shot marked;
    Capture(marked);
    int pixels = 0;
    ASSERT_TRUE(Find(marked, kBack, p, &pixels));
    EXPECT_GT(pixels, 200);  // the cells' backgrounds, not a stray pixel
    // The selection wins over it.
    X->SelectAll();
    Shot selected;
    Capture(selected);
    POINT q{};
    EXPECT_FALSE(Find(selected, kBack, q));
    X->SetSelection(VARIANT_FALSE, 0, 0);

    // Resting on a highlighted byte: the window's tooltip holds the hint.
    SendMessageW(Wnd, WM_MOUSEMOVE, 0, MAKELPARAM(p.x + 2, p.y + 2));
    // Off the bytes and back: the one tooltip is kept, not made again.
    SendMessageW(Wnd, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    // p is the first highlighted pixel from the top left, so two pixels further in each direction
    // lands inside the highlight and not on its edge.
    SendMessageW(Wnd, WM_MOUSEMOVE, 0, MAKELPARAM(p.x + 2, p.y + 2));
    std::vector<HWND> tips;
    // A tooltip is a top-level popup and not a child of the control's window, so it is looked for
    // among the thread's windows.
    EnumThreadWindows(GetCurrentThreadId(), CollectTips, LPARAM(&tips));
    ASSERT_EQ(tips.size(), 1u);
    HWND tip = tips[0];
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    wchar_t text[128] = {};
    TTTOOLINFOW tool{};
    // The size without the structure's last field, which older versions of the common controls
    // reject. The window and the id together name the tool, and here the control's window serves
    // as both.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = Wnd;
    tool.uId = UINT_PTR(Wnd);
    tool.lpszText = text;
    SendMessageW(tip, TTM_GETTEXTW, 128, LPARAM(&tool));
    EXPECT_EQ(std::wstring(text), L"header \u00e9");

    // The click that places the caret on it.
    LONG caretSeen = -1;
    // Reads the caret while the event is being raised; reading it after the click could not tell
    // which came first.
    S.OnCall = [&](const TypedSink::Call& e, DISPPARAMS&) {
        if (e.Id == kClick) X->GetCurrentAdr(&caretSeen);
    };
    SendMessageW(Wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x + 2, p.y + 2));
    SendMessageW(Wnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x + 2, p.y + 2));
    const auto clicks = Of(S, kClick);
    ASSERT_EQ(clicks.size(), 1u);
    ASSERT_EQ(clicks[0].size(), 2u);
    EXPECT_EQ(clicks[0][0], double(h));
    // Which byte lies under the point depends on the layout, so only the highlight's range, 0 to
    // 63, is required.
    EXPECT_GE(clicks[0][1], 0);
    EXPECT_LT(clicks[0][1], 64);
    EXPECT_EQ(double(caretSeen), clicks[0][1]);  // the caret was placed first

    ASSERT_EQ(X->RemoveHighlight(h), S_OK);
    Pump(20);
    Shot after;
    Capture(after);
    EXPECT_FALSE(Find(after, kBack, q));

    // The tooltip goes with the control's window.
    Point->Unadvise(Cookie);
    // TearDown must not disconnect a second time. The connection point is released before the
    // control so that the fixture holds no other reference that could keep the window alive.
    Cookie = 0;
    Point.Reset();
    X.Reset();
    EXPECT_FALSE(IsWindow(tip));
}

}  // namespace
