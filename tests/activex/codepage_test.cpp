// CharCodePage through COM: the values taken early and late bound, the ones refused, and what the
// page does to text search and to characters typed into the real window.
#include "Common.h"
#include "activex/VeldanXDispids.h"

using namespace vxtest;

namespace {

const LONG kOffered[] = {0, 37, 437, 850, 1140, 1250, 1251, 1252, 20127, 65001};
// Some of these are real Windows code pages, such as 932 and 65000, so a put has to be checked
// against the control's own list and not against what the system supports.
const LONG kRefused[] = {-1, 1, 932, 1200, 1253, 28591, 65000, 0x7FFFFFFF};

// X, X2 and D are three interfaces of one control, created anew for each test, so a page put
// through one must read back through the others.
class CodePageComTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the control is created.
        if (HasFatalFailure()) return;
        Create(X);
        ASSERT_EQ(X->QueryInterface(IID_IVeldanX2, X2.PutVoid()), S_OK);
        ASSERT_EQ(X->QueryInterface(IID_IDispatch, D.PutVoid()), S_OK);
    }
    void TearDown() override {
        // The fixture's members are destroyed only after TearDown, so they are reset here, before
        // the base class undoes its own setup.
        D.Reset();
        X2.Reset();
        X.Reset();
        ComTest::TearDown();
    }
    // Late bound, by name as a script reaches it.
    HRESULT LatePut(LONG v, EXCEPINFO& ex) {
        DISPID id = 0;
        LPOLESTR name = const_cast<LPOLESTR>(L"CharCodePage");
        HRESULT hr = D->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) return hr;
        EXPECT_EQ(id, DISPID_VX2_CharCodePage);
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_I4;
        arg.lVal = v;
        // A property put passes its value as a named argument whose dispid is DISPID_PROPERTYPUT,
        // hence one argument of which one is named.
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS dp{&arg, &put, 1, 1};
        ex = EXCEPINFO{};
        hr = D->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &dp, nullptr, &ex, nullptr);
        // The caller of Invoke owns these strings. After a success they are still null, which
        // SysFreeString accepts. On return only the plain fields of ex, such as scode, may be
        // read.
        SysFreeString(ex.bstrSource);
        SysFreeString(ex.bstrDescription);
        SysFreeString(ex.bstrHelpFile);
        return hr;
    }
    LONG LateGet() {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        Var r;
        EXPECT_EQ(D->Invoke(DISPID_VX2_CharCodePage, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &r,
                            nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(r.vt, VT_I4);
        return r.lVal;
    }
    LONG EarlyGet() {
        // -7 is no offered page, so a getter that returns S_OK without writing fails the caller's
        // comparison.
        LONG v = -7;
        EXPECT_EQ(X2->get_CharCodePage(&v), S_OK);
        return v;
    }
    void SetBytes(const std::string& bytes) {
        // SetDataSize takes the last offset, not the count: "wxyz" passes 3, and Bytes() then
        // expects get_DataSize to give 4.
        ASSERT_EQ(X->SetDataSize(LONG(bytes.size()) - 1), S_OK);
        for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(X->SetByteData(LONG(i), BYTE(bytes[i])), S_OK);
    }
    std::string Bytes() {
        LONG n = 0;
        EXPECT_EQ(X->get_DataSize(&n), S_OK);
        std::string r;
        for (LONG i = 0; i < n; ++i) {
            BYTE b = 0;
            EXPECT_EQ(X->GetByteData(i, &b), S_OK);
            r += char(b);
        }
        return r;
    }
    HWND Window() {
        HWND wnd = nullptr;
        Ptr<IOleWindow> w;
        EXPECT_EQ(X->QueryInterface(IID_IOleWindow, w.PutVoid()), S_OK);
        if (w) w->GetWindow(&wnd);
        return wnd;
    }
    Ptr<IVeldanX> X;
    Ptr<IVeldanX2> X2;
    Ptr<IDispatch> D;
};

TEST_F(CodePageComTest, OfferedPagesAreTakenEarlyAndLateBound) {
    for (LONG cp : kOffered) {
        SCOPED_TRACE(cp);
        ASSERT_EQ(X2->put_CharCodePage(cp), S_OK);
        EXPECT_EQ(EarlyGet(), cp);
        EXPECT_EQ(LateGet(), cp);
        // Going back to 0 makes the late put a real change for the other pages; otherwise the
        // early value would still be there and hide a put that did nothing.
        ASSERT_EQ(X2->put_CharCodePage(0), S_OK);
        EXCEPINFO ex;
        ASSERT_EQ(LatePut(cp, ex), S_OK);
        EXPECT_EQ(EarlyGet(), cp);
    }
}

TEST_F(CodePageComTest, OtherValuesAreRefusedWithErrorInformationAndChangeNothing) {
    ASSERT_EQ(X2->put_CharCodePage(1251), S_OK);
    for (LONG cp : kRefused) {
        SCOPED_TRACE(cp);
        // Clears the thread's error object, so that one left by the previous value can't pass for
        // this one's.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(X2->put_CharCodePage(cp), E_INVALIDARG);
        ErrorText e = LastError();
        ASSERT_TRUE(e.Present);
        EXPECT_NE(e.Description.find(L"CharCodePage"), std::wstring::npos);
        EXCEPINFO ex;
        // Invoke reports a failing member as DISP_E_EXCEPTION and carries the member's own HRESULT
        // in scode.
        EXPECT_EQ(LatePut(cp, ex), DISP_E_EXCEPTION);
        EXPECT_EQ(ex.scode, E_INVALIDARG);
        EXPECT_EQ(EarlyGet(), 1251);
    }
}

TEST_F(CodePageComTest, SearchStrTakesThePatternInThePage) {
    // In page 37 "AB" encodes to C1 C2, which stands after one byte, so it is found at 1. In 65001
    // the surrogate pair is one character of four bytes, found at 2.
    const struct {
        LONG cp;
        std::string document;
        const wchar_t* pattern;
        LONG found;  // (not found shows a message box: the core's tests have those cases)
    } cases[] = {
        {1252, "ab\x80\xE9", L"\x20AC\x00E9", 2},
        {1251, "ab\xC6", L"\x0416", 2},
        {37, "\x40\xC1\xC2", L"AB", 1},
        {65001, "ab\xF0\x9F\x98\x80", L"\xD83D\xDE00", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cp << " " << testing::PrintToString(c.document));
        SetBytes(c.document);
        ASSERT_EQ(X2->put_CharCodePage(c.cp), S_OK);
        // The last case left the caret on its occurrence, so each search starts again from 0.
        ASSERT_EQ(X->GotoAdr(0), S_OK);
        Bstr p(c.pattern);
        VARIANT_BOOL ok = 7;
        ASSERT_EQ(X->SearchStr(p.s, VARIANT_TRUE, VARIANT_TRUE, &ok), S_OK);
        EXPECT_NE(ok, VARIANT_FALSE);
        if (ok) {
            LONG s = -1;
            ASSERT_EQ(X->GetCurrentAdr(&s), S_OK);  // the caret goes to the occurrence
            EXPECT_EQ(s, c.found);
        }
    }
}

TEST_F(CodePageComTest, CharactersTypedIntoTheWindowAreEncodedInThePage) {
    // Typing overwrites as many bytes as the character encodes to: U+00E9 in 65001 is C3 A9, which
    // replaces w and x and leaves yz. The surrogate pair comes as two WM_CHAR messages but must
    // give one character, whose four bytes replace all of wxyz.
    const struct {
        LONG cp;
        std::wstring units;  // WM_CHAR units as the window gets them
        std::string after;   // from "wxyz", overwriting from w
    } cases[] = {
        {0, L"A", "Axyz"},
        {1252, L"\x20AC", "\x80xyz"},
        {1251, L"\x0416", "\xC6xyz"},
        {37, L"A", "\xC1xyz"},
        {65001, L"\x00E9", "\xC3\xA9yz"},
        {65001, L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {1252, L"\x0416", "wxyz"},  // not in the page: a beep, nothing changed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp);
        SetBytes("wxyz");
        ASSERT_EQ(X2->put_CharCodePage(c.cp), S_OK);
        ASSERT_EQ(X->GotoAdr(0), S_OK);
        HWND wnd = Window();
        ASSERT_NE(wnd, nullptr);
        // An ANSI window would get each WM_CHAR unit converted to the system's code page, and
        // characters outside it would be lost before the control saw them.
        EXPECT_TRUE(IsWindowUnicode(wnd));
        SendMessageW(wnd, WM_KEYDOWN, VK_TAB, 1);  // to the character side
        for (wchar_t u : c.units) SendMessageW(wnd, WM_CHAR, u, 1);
        // One control serves all the cases, so this Tab undoes the first one; without it the next
        // case would start on the character side and its Tab would leave it.
        SendMessageW(wnd, WM_KEYDOWN, VK_TAB, 1);
        EXPECT_EQ(Bytes(), c.after);
    }
}

}  // namespace
