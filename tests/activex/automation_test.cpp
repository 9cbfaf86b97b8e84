// IVeldanX driven by an early-bound client (the generated header's vtable) and a late-bound
// one (IDispatch by name): the same scenarios give the same results on both paths; failures
// carry error information; Invoke refuses malformed calls with the standard errors.
#include "Common.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "activex/VeldanXDispids.h"

using namespace vxtest;

namespace {

// The members the scenarios use, reached either way. Each returns the HRESULT.
class Client {
public:
    // Virtual because the fixture owns the client as unique_ptr<Client> and destroys it through
    // this base; the late-bound one has strings of its own to release.
    virtual ~Client() = default;
    // n is the last offset, not a count: 99 makes a document of 100 bytes and 0 makes one of a
    // single byte. DataSize reports the count.
    virtual HRESULT SetDataSize(LONG n) = 0;
    virtual HRESULT DataSize(LONG& n) = 0;
    virtual HRESULT SetByteData(LONG at, BYTE v) = 0;
    virtual HRESULT GetByteData(LONG at, BYTE& v) = 0;
    // a and b are the first and last offset of the block, both inclusive, and c is the offset it
    // moves to.
    virtual HRESULT MoveCells(LONG a, LONG b, LONG c) = 0;
    virtual HRESULT IntToBin(LONG d, std::wstring& s) = 0;
    virtual HRESULT BinToInt(const wchar_t* s, LONG& d) = 0;
    virtual HRESULT PutHexMode(LONG v) = 0;
    virtual HRESULT HexMode(LONG& v) = 0;
    virtual HRESULT PutHexPos(SHORT v) = 0;
    virtual HRESULT HexPos(SHORT& v) = 0;
    virtual HRESULT ToggleHexMode(LONG& v) = 0;
    virtual HRESULT PutBytesPerLine(BYTE v) = 0;
    virtual HRESULT BytesPerLine(BYTE& v) = 0;
    virtual HRESULT PutMaxUndo(LONG v) = 0;
    virtual HRESULT MaxUndo(LONG& v) = 0;
    virtual HRESULT PutFileName(const wchar_t* s) = 0;
    virtual HRESULT FileName(std::wstring& s) = 0;
    virtual HRESULT GotoAdr(LONG a) = 0;
    virtual HRESULT GetCurrentAdr(LONG& a) = 0;
    virtual HRESULT PutReadOnly(bool v) = 0;
    virtual HRESULT ReadOnly(bool& v) = 0;
    virtual HRESULT ToggleTextMode(bool& v) = 0;
    virtual HRESULT Modified(bool& v) = 0;
    // The enumerated properties, by name.
    virtual HRESULT PutEnum(const std::wstring& name, LONG v) = 0;
    // Here the name is more than a label: the early client compares it with fixed strings, the
    // late one hands it to GetIDsOfNames. A new property therefore needs a branch in Early and the
    // exact member name.
    virtual HRESULT GetEnum(const std::wstring& name, LONG& v) = 0;
};

// Calls go straight to the interface, so the compiler has already fixed the argument and result
// types. What is left to do is to turn BSTR, VARIANT_BOOL and the enumerations into the plain
// types the scenarios compare.
class Early : public Client {
public:
    explicit Early(IVeldanX* x) : X(x) {}
    HRESULT SetDataSize(LONG n) override { return X->SetDataSize(n); }
    HRESULT DataSize(LONG& n) override { return X->get_DataSize(&n); }
    HRESULT SetByteData(LONG at, BYTE v) override { return X->SetByteData(at, v); }
    HRESULT GetByteData(LONG at, BYTE& v) override { return X->GetByteData(at, &v); }
    HRESULT MoveCells(LONG a, LONG b, LONG c) override { return X->MoveCells(a, b, c); }
    // The wrapper frees the string the control allocates. Put() nulls it before the call, so a
    // failure that writes nothing gives an empty s, where the late client leaves s as it was.
    HRESULT IntToBin(LONG d, std::wstring& s) override {
        Bstr b;
        HRESULT hr = X->IntToBin(d, b.Put());
        s = b.Str();
        return hr;
    }
    // A BSTR carries its length in front of the characters, so the plain literal has to be copied
    // into a real one before it can be passed.
    HRESULT BinToInt(const wchar_t* s, LONG& d) override {
        Bstr b(s);
        return X->BinToInt(b.s, &d);
    }
    // The cast does not check the range: 258 travels to the control as it is, which the test of
    // the low eight bits depends on.
    HRESULT PutHexMode(LONG v) override { return X->put_HexMode(TxHexMode(v)); }
    HRESULT HexMode(LONG& v) override {
        TxHexMode m;
        HRESULT hr = X->get_HexMode(&m);
        v = m;
        return hr;
    }
    HRESULT PutHexPos(SHORT v) override { return X->put_HexPos(v); }
    HRESULT HexPos(SHORT& v) override { return X->get_HexPos(&v); }
    HRESULT ToggleHexMode(LONG& v) override {
        TxHexMode m;
        HRESULT hr = X->ToggleHexMode(&m);
        v = m;
        return hr;
    }
    HRESULT PutBytesPerLine(BYTE v) override { return X->put_BytesPerLine(v); }
    HRESULT BytesPerLine(BYTE& v) override { return X->get_BytesPerLine(&v); }
    HRESULT PutMaxUndo(LONG v) override { return X->put_MaxUndo(v); }
    HRESULT MaxUndo(LONG& v) override { return X->get_MaxUndo(&v); }
    HRESULT PutFileName(const wchar_t* s) override {
        Bstr b(s);
        return X->put_FileName(b.s);
    }
    HRESULT FileName(std::wstring& s) override {
        Bstr b;
        HRESULT hr = X->get_FileName(b.Put());
        s = b.Str();
        return hr;
    }
    HRESULT GotoAdr(LONG a) override { return X->GotoAdr(a); }
    HRESULT GetCurrentAdr(LONG& a) override { return X->GetCurrentAdr(&a); }
    HRESULT PutReadOnly(bool v) override { return X->put_ReadOnly(v ? VARIANT_TRUE : VARIANT_FALSE); }
    // Any nonzero value counts as true here, while ToggleTextMode and Modified ask for exactly
    // VARIANT_TRUE, which is -1; a result of 1 would read as false there.
    HRESULT ReadOnly(bool& v) override {
        VARIANT_BOOL b;
        HRESULT hr = X->get_ReadOnly(&b);
        v = b != 0;
        return hr;
    }
    HRESULT ToggleTextMode(bool& v) override {
        VARIANT_BOOL b;
        HRESULT hr = X->ToggleTextMode(&b);
        v = b == VARIANT_TRUE;
        return hr;
    }
    HRESULT Modified(bool& v) override {
        VARIANT_BOOL b;
        HRESULT hr = X->get_Modified(&b);
        v = b == VARIANT_TRUE;
        return hr;
    }
    // Each property has an enumeration type of its own, hence a branch for each. An unknown name
    // gives E_NOTIMPL, so a mistyped row in a table of cases fails instead of passing unnoticed.
    HRESULT PutEnum(const std::wstring& name, LONG v) override {
        if (name == L"OffsetMode") return X->put_OffsetMode(TxOffsetMode(v));
        if (name == L"HexMode") return X->put_HexMode(TxHexMode(v));
        if (name == L"BevelInner") return X->put_BevelInner(TxBevelCut(v));
        if (name == L"BevelOuter") return X->put_BevelOuter(TxBevelCut(v));
        if (name == L"BevelKind") return X->put_BevelKind(TxBevelKind(v));
        return E_NOTIMPL;
    }
    HRESULT GetEnum(const std::wstring& name, LONG& v) override {
        HRESULT hr = E_NOTIMPL;
        if (name == L"OffsetMode") {
            TxOffsetMode m;
            hr = X->get_OffsetMode(&m);
            v = m;
        } else if (name == L"HexMode") {
            TxHexMode m;
            hr = X->get_HexMode(&m);
            v = m;
        } else if (name == L"BevelInner" || name == L"BevelOuter") {
            // Both cuts share TxBevelCut, so one branch serves them and the name is compared again
            // only to pick the getter.
            TxBevelCut m;
            hr = name == L"BevelInner" ? X->get_BevelInner(&m) : X->get_BevelOuter(&m);
            v = m;
        } else if (name == L"BevelKind") {
            TxBevelKind m;
            hr = X->get_BevelKind(&m);
            v = m;
        }
        return hr;
    }
    // Borrowed, with no AddRef: the fixture's Ptr keeps the control alive and has to outlive this
    // client.
    IVeldanX* X;
};

// Late binding: names are looked up through GetIDsOfNames, every call goes through Invoke.
class Late : public Client {
public:
    // Borrowed like the early client's pointer. It is the same control object, reached through its
    // IDispatch side, so both clients can be held to the same results.
    explicit Late(IDispatch* d) : D(d) {}
    // The one way to the control for this class. CallByName clears the arguments after Invoke, so
    // a string made by S belongs to the call and must not be freed or used again by the caller.
    HRESULT Call(const wchar_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
        return CallByName(D, name, flags, std::move(args), result, Exception, Source);
    }
    // Numbers go out as VT_I4 whatever width the parameter has, as a script would send them.
    // Narrowing to BYTE or SHORT is thus left to the control's Invoke and gets tested along the
    // way.
    static VARIANT L(LONG v) {
        VARIANT x;
        x.vt = VT_I4;
        x.lVal = v;
        return x;
    }
    static VARIANT S(const wchar_t* s) {
        VARIANT x;
        x.vt = VT_BSTR;
        x.bstrVal = SysAllocString(s);
        return x;
    }
    // Calls a member and brings its result to T in two steps: the VARIANT's type must be exactly
    // vt, then the value goes through VT_I4. A VT_UI1 of 0xAB becomes 171 and then a BYTE again; a
    // VT_BOOL that is true becomes -1, which is why callers can compare with VARIANT_TRUE. On
    // failure out keeps its value, so callers start it at something the test would notice.
    template <class T>
    HRESULT Get(const wchar_t* name, WORD flags, std::vector<VARIANT> args, VARTYPE vt, T& out) {
        Var r;
        HRESULT hr = Call(name, flags, std::move(args), &r);
        if (SUCCEEDED(hr)) {
            // The early path has the result type checked by the compiler; here only the VARIANT
            // tells it. The conversion below would hide a wrong type, so this check has to come
            // first.
            EXPECT_EQ(r.vt, vt) << "result type of " << std::string(name, name + wcslen(name));
            Var c;
            VariantChangeType(&c, &r, 0, VT_I4);
            out = T(c.lVal);
        }
        return hr;
    }
    HRESULT SetDataSize(LONG n) override { return Call(L"SetDataSize", DISPATCH_METHOD, {L(n)}, nullptr); }
    HRESULT DataSize(LONG& n) override { return Get(L"DataSize", DISPATCH_PROPERTYGET, {}, VT_I4, n); }
    HRESULT SetByteData(LONG at, BYTE v) override {
        return Call(L"SetByteData", DISPATCH_METHOD, {L(at), L(v)}, nullptr);
    }
    HRESULT GetByteData(LONG at, BYTE& v) override {
        return Get(L"GetByteData", DISPATCH_METHOD, {L(at)}, VT_UI1, v);
    }
    HRESULT MoveCells(LONG a, LONG b, LONG c) override {
        return Call(L"MoveCells", DISPATCH_METHOD, {L(a), L(b), L(c)}, nullptr);
    }
    // A result that is no string, or a null one, reads as "?". That makes this path stricter than
    // the early one, where a null BSTR reads as empty: a test expecting L"" needs a real empty
    // string from Invoke.
    HRESULT IntToBin(LONG d, std::wstring& s) override {
        Var r;
        HRESULT hr = Call(L"IntToBin", DISPATCH_METHOD, {L(d)}, &r);
        if (SUCCEEDED(hr)) s = r.vt == VT_BSTR && r.bstrVal ? r.bstrVal : L"?";
        return hr;
    }
    HRESULT BinToInt(const wchar_t* s, LONG& d) override {
        return Get(L"BinToInt", DISPATCH_METHOD, {S(s)}, VT_I4, d);
    }
    HRESULT PutHexMode(LONG v) override { return Call(L"HexMode", DISPATCH_PROPERTYPUT, {L(v)}, nullptr); }
    HRESULT HexMode(LONG& v) override { return Get(L"HexMode", DISPATCH_PROPERTYGET, {}, VT_I4, v); }
    HRESULT PutHexPos(SHORT v) override { return Call(L"HexPos", DISPATCH_PROPERTYPUT, {L(v)}, nullptr); }
    HRESULT HexPos(SHORT& v) override { return Get(L"HexPos", DISPATCH_PROPERTYGET, {}, VT_I2, v); }
    HRESULT ToggleHexMode(LONG& v) override { return Get(L"ToggleHexMode", DISPATCH_METHOD, {}, VT_I4, v); }
    HRESULT PutBytesPerLine(BYTE v) override {
        return Call(L"BytesPerLine", DISPATCH_PROPERTYPUT, {L(v)}, nullptr);
    }
    HRESULT BytesPerLine(BYTE& v) override { return Get(L"BytesPerLine", DISPATCH_PROPERTYGET, {}, VT_UI1, v); }
    HRESULT PutMaxUndo(LONG v) override { return Call(L"MaxUndo", DISPATCH_PROPERTYPUT, {L(v)}, nullptr); }
    HRESULT MaxUndo(LONG& v) override { return Get(L"MaxUndo", DISPATCH_PROPERTYGET, {}, VT_I4, v); }
    HRESULT PutFileName(const wchar_t* s) override {
        return Call(L"FileName", DISPATCH_PROPERTYPUT, {S(s)}, nullptr);
    }
    HRESULT FileName(std::wstring& s) override {
        Var r;
        HRESULT hr = Call(L"FileName", DISPATCH_PROPERTYGET, {}, &r);
        if (SUCCEEDED(hr)) s = r.vt == VT_BSTR && r.bstrVal ? r.bstrVal : L"?";
        return hr;
    }
    HRESULT GotoAdr(LONG a) override { return Call(L"GotoAdr", DISPATCH_METHOD, {L(a)}, nullptr); }
    HRESULT GetCurrentAdr(LONG& a) override { return Get(L"GetCurrentAdr", DISPATCH_METHOD, {}, VT_I4, a); }
    // Sent as a true VT_BOOL rather than through L, so the put sees the type a script's boolean
    // has.
    HRESULT PutReadOnly(bool v) override {
        VARIANT b;
        b.vt = VT_BOOL;
        b.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
        return Call(L"ReadOnly", DISPATCH_PROPERTYPUT, {b}, nullptr);
    }
    // Get wants a number to convert into, so the boolean arrives as 0 or -1 in a LONG and is
    // reduced to a bool afterwards.
    HRESULT ReadOnly(bool& v) override {
        LONG b = 0;
        HRESULT hr = Get(L"ReadOnly", DISPATCH_PROPERTYGET, {}, VT_BOOL, b);
        v = b != 0;
        return hr;
    }
    HRESULT ToggleTextMode(bool& v) override {
        LONG b = 0;
        HRESULT hr = Get(L"ToggleTextMode", DISPATCH_METHOD, {}, VT_BOOL, b);
        v = b == VARIANT_TRUE;
        return hr;
    }
    HRESULT Modified(bool& v) override {
        LONG b = 0;
        HRESULT hr = Get(L"Modified", DISPATCH_PROPERTYGET, {}, VT_BOOL, b);
        v = b == VARIANT_TRUE;
        return hr;
    }
    HRESULT PutEnum(const std::wstring& name, LONG v) override {
        return Call(name.c_str(), DISPATCH_PROPERTYPUT, {L(v)}, nullptr);
    }
    HRESULT GetEnum(const std::wstring& name, LONG& v) override {
        return Get(name.c_str(), DISPATCH_PROPERTYGET, {}, VT_I4, v);
    }
    IDispatch* D;
    // Filled by CallByName when Invoke answers DISP_E_EXCEPTION and otherwise left alone, so they
    // may still hold the text of an earlier failure. They mean something only right after a call
    // that failed that way.
    std::wstring Exception, Source;
};

// Runs each scenario twice on a fresh control, with the parameter choosing the client: true for
// late binding, false for early. The scenarios speak to C; X is for what needs the interface
// itself.
class AutomationTest : public ComTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ComTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, not this one. Without the
        // check the test would go on to create a control with no activation context to find its
        // class in.
        if (HasFatalFailure()) return;
        Create(X);
        // Create reports failure the same way and leaves X null; a client built on it would call
        // through a null pointer.
        if (HasFatalFailure()) return;
        if (GetParam()) C = std::make_unique<Late>(X.p);
        else C = std::make_unique<Early>(X.p);
    }
    void TearDown() override {
        // The order matters: the client borrows X's pointer and goes first, then the control is
        // released, and only then does the base close OLE, which must not happen while the test
        // still holds a COM object.
        C.reset();
        X.Reset();
        ComTest::TearDown();
    }
    Ptr<IVeldanX> X;
    std::unique_ptr<Client> C;
};

TEST_P(AutomationTest, DocumentBytesAndSize) {
    LONG n = -1;
    ASSERT_EQ(C->DataSize(n), S_OK);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(C->SetDataSize(0), S_OK);  // a last offset: one byte
    C->DataSize(n);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(C->SetDataSize(99), S_OK);
    C->DataSize(n);
    EXPECT_EQ(n, 100);
    ASSERT_EQ(C->SetByteData(3, 0xAB), S_OK);
    // Offset 99 is the last of the 100 bytes, so this write must land while the one at 100 below
    // must not.
    ASSERT_EQ(C->SetByteData(99, 0x5A), S_OK);
    // Outside the document: nothing changes and the call succeeds.
    EXPECT_EQ(C->SetByteData(-1, 1), S_OK);
    EXPECT_EQ(C->SetByteData(100, 1), S_OK);
    C->DataSize(n);
    EXPECT_EQ(n, 100);
    BYTE b = 0;
    ASSERT_EQ(C->GetByteData(3, b), S_OK);
    EXPECT_EQ(b, 0xAB);
    C->GetByteData(99, b);
    EXPECT_EQ(b, 0x5A);
    // SetByteData marks nothing modified.
    bool modified = true;
    // The flag starts as true, so the check passes only if the call really wrote false into it.
    ASSERT_EQ(C->Modified(modified), S_OK);
    EXPECT_FALSE(modified);
    // Moving the tail block down deletes bytes 0..2.
    ASSERT_EQ(C->MoveCells(3, 99, 0), S_OK);
    C->DataSize(n);
    // Block 3..99 is 99 - 3 + 1 = 97 bytes long. Moved to offset 0 it is all that remains, and the
    // 0xAB written at 3 is now the first byte.
    EXPECT_EQ(n, 97);
    C->GetByteData(0, b);
    EXPECT_EQ(b, 0xAB);
}

TEST_P(AutomationTest, ConversionsOfArgumentsAndResults) {
    std::wstring s;
    ASSERT_EQ(C->IntToBin(257, s), S_OK);
    EXPECT_EQ(s, L"00000001");  // only the low byte counts
    // 0xA5 is 1010 0101, so the text has its highest bit first and is filled up to eight digits.
    C->IntToBin(0xA5, s);
    EXPECT_EQ(s, L"10100101");
    LONG d = 0;
    ASSERT_EQ(C->BinToInt(L"101", d), S_OK);
    EXPECT_EQ(d, 5);

    // The rows end with 0 on purpose: the toggle steps further down count from the mode the last
    // put leaves behind.
    struct {
        LONG Put, Get;
    } hexModes[] = {{1, 1}, {2, 2}, {0, 0}};
    for (auto& c : hexModes) {
        ASSERT_EQ(C->PutHexMode(c.Put), S_OK);
        LONG m = -1;
        C->HexMode(m);
        EXPECT_EQ(m, c.Get) << "HexMode put " << c.Put;
    }
    // Toggle: hex -> dec -> bin -> hex.
    LONG m = -1;
    C->ToggleHexMode(m);
    EXPECT_EQ(m, 1);
    C->ToggleHexMode(m);
    EXPECT_EQ(m, 2);
    C->ToggleHexMode(m);
    EXPECT_EQ(m, 0);

    // 8-bit signed fields: the low 8 bits, sign-extended on the way out.
    struct {
        SHORT Put, Get;
    } positions[] = {{300, 44}, {-1, -1}, {200, -56}, {5, 5}};
    // 300 is 0x12C, whose low byte 0x2C is 44. 200 is 0xC8, which as a signed byte is 200 - 256 =
    // -56. -1 and 5 fit a signed byte and come back unchanged.
    for (auto& c : positions) {
        ASSERT_EQ(C->PutHexPos(c.Put), S_OK);
        SHORT p = 0;
        C->HexPos(p);
        EXPECT_EQ(p, c.Get) << "HexPos put " << c.Put;
    }

    BYTE bpl = 0;
    C->PutBytesPerLine(8);
    C->BytesPerLine(bpl);
    EXPECT_EQ(bpl, 8);
    C->PutBytesPerLine(0);  // ignored
    C->BytesPerLine(bpl);
    EXPECT_EQ(bpl, 8);

    bool ro = false;
    C->PutReadOnly(true);
    C->ReadOnly(ro);
    EXPECT_TRUE(ro);
    bool text = false, again = true;
    ASSERT_EQ(C->ToggleTextMode(text), S_OK);
    C->ToggleTextMode(again);
    // The two toggles are compared with each other and not with a fixed value, so the test does
    // not depend on the mode a new control starts in.
    EXPECT_NE(text, again);
}

TEST_P(AutomationTest, NavigationAndFileName) {
    // Makes 256 bytes, so that address 37 lies inside the document.
    C->SetDataSize(255);
    ASSERT_EQ(C->GotoAdr(37), S_OK);
    LONG a = -1;
    ASSERT_EQ(C->GetCurrentAdr(a), S_OK);
    EXPECT_EQ(a, 37);
    // The "?" shows whether the call wrote anything, as the expected name of a new control is
    // itself empty.
    std::wstring name = L"?";
    ASSERT_EQ(C->FileName(name), S_OK);
    EXPECT_EQ(name, L"");
    // Putting an empty name is not the same as never having put one: before it the name reads as
    // empty, after it as "Untitled".
    ASSERT_EQ(C->PutFileName(L""), S_OK);
    C->FileName(name);
    EXPECT_EQ(name, L"Untitled");
}

TEST_P(AutomationTest, UnitStateIsSharedBetweenControls) {
    // Declared in the test body, so it is released when the body ends, before TearDown closes OLE.
    Ptr<IVeldanX> other;
    Create(other);
    LONG before = 0;
    // Remembered and put back at the end, because the limit belongs to the module and not to one
    // control; controls made later in this process could otherwise start with 123.
    C->MaxUndo(before);
    ASSERT_EQ(C->PutMaxUndo(123), S_OK);
    LONG seen = 0;
    ASSERT_EQ(other->get_MaxUndo(&seen), S_OK);
    EXPECT_EQ(seen, 123);
    // ... but each has its own document.
    C->SetDataSize(9);
    LONG n = -1;
    other->get_DataSize(&n);
    EXPECT_EQ(n, 0);
    C->PutMaxUndo(before);
}

// Refused arguments: E_INVALIDARG with error information naming the control, and no change.
TEST_P(AutomationTest, RefusedArgumentsCarryErrorInformation) {
    // Ten bytes, offsets 0 to 9. The cases below and the size check after each of them are built
    // on this.
    C->SetDataSize(9);
    struct Case {
        const char* What;
        std::function<HRESULT()> Call;
    };
    // Each row breaks one rule. In "past the end" 10 is one beyond the last offset 9. A last
    // offset of 0x7FFFFFFF would need 2^31 bytes, one more than a LONG can report. In the last row
    // the ten bytes would end at 0x7FFFFFF8 + 9 = 0x80000001, beyond the largest LONG.
    const Case cases[] = {
        {"SetDataSize(-2)", [&] { return C->SetDataSize(-2); }},
        {"SetDataSize(max)", [&] { return C->SetDataSize(0x7FFFFFFF); }},
        {"MoveCells past the end", [&] { return C->MoveCells(5, 10, 0); }},
        {"MoveCells negative start", [&] { return C->MoveCells(-1, 3, 0); }},
        {"MoveCells negative destination", [&] { return C->MoveCells(0, 3, -4); }},
        {"MoveCells reversed block", [&] { return C->MoveCells(5, 2, 0); }},
        {"MoveCells beyond 2 GiB", [&] { return C->MoveCells(0, 9, 0x7FFFFFF8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The error object belongs to the thread and not to a call. Clearing it makes sure that
        // what is read below comes from this case.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(c.Call(), E_INVALIDARG);
        if (GetParam()) {
            // The cast holds because SetUp builds a Late exactly when the parameter is true.
            auto* late = static_cast<Late*>(C.get());
            EXPECT_FALSE(late->Exception.empty());
            EXPECT_EQ(late->Source, L"VeldanXControl1.VeldanX");
        } else {
            // On this path the text travels in the thread's error object, on the late one in the
            // EXCEPINFO that Invoke fills.
            ErrorText e = LastError();
            ASSERT_TRUE(e.Present);
            EXPECT_FALSE(e.Description.empty());
            EXPECT_EQ(e.Source, L"VeldanXControl1.VeldanX");
            EXPECT_TRUE(IsEqualGUID(e.Iid, IID_IVeldanX));
        }
        // Read again after each refusal, so a call that changed the size before failing is caught
        // at its own case and not at a later one.
        LONG n = -1;
        C->DataSize(n);
        EXPECT_EQ(n, 10);
    }
}

// IVeldanX's enumerated properties hand the low 8 bits of any value to the control and never
// fail: a mode the control does not know is its first, a bevel keeps the 8 bits as they are.
TEST_P(AutomationTest, EnumeratedPropertiesTakeTheLowEightBits) {
    // 258 is 0x102 and leaves 2; -255 is 0xFFFFFF01 and leaves 1; 0x10002 leaves 2. HexMode 7 and
    // -1 leave 7 and 255, which are no modes and read as 0, while a bevel given -1 keeps the 255.
    const struct {
        const wchar_t* Name;
        LONG Put, Reads;
    } cases[] = {
        {L"HexMode", 1, 1}, {L"HexMode", 258, 2}, {L"HexMode", 7, 0}, {L"HexMode", 257, 1},
        {L"HexMode", -1, 0}, {L"HexMode", LONG(0x80000002), 2},
        {L"OffsetMode", 1, 1}, {L"OffsetMode", 2, 0}, {L"OffsetMode", 257, 1}, {L"OffsetMode", -255, 1},
        {L"OffsetMode", 256, 0},
        {L"BevelInner", 3, 3}, {L"BevelInner", 300, 44}, {L"BevelOuter", -1, 255}, {L"BevelOuter", 0x10002, 2},
        {L"BevelKind", 4, 4}, {L"BevelKind", LONG(0x7FFFFFFF), 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name, c.Name + wcslen(c.Name)) + " = " + std::to_string(c.Put));
        // For HexMode 7, which must read 0, the property holds 1 beforehand; for OffsetMode 257,
        // which must read 1, it holds 0. A put that was silently ignored would therefore show.
        ASSERT_EQ(C->PutEnum(c.Name, c.Reads == 1 ? 0 : 1), S_OK);  // a value the put must change
        EXPECT_EQ(C->PutEnum(c.Name, c.Put), S_OK);
        LONG got = -1;
        ASSERT_EQ(C->GetEnum(c.Name, got), S_OK);
        EXPECT_EQ(got, c.Reads);
    }
}

// The TEST_P bodies run through this line. The generator turns the parameter into the end of the
// test's name, so a failure tells which path it was on.
INSTANTIATE_TEST_SUITE_P(BothBindings, AutomationTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Late" : "Early"; });

// For calls no well-behaved client would make: it goes to Invoke with bare dispids and argument
// lists of its own, past the name lookup and the tidy lists of CallByName.
class DispatchTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        if (HasFatalFailure()) return;
        Create(X);
        if (HasFatalFailure()) return;
    }
    void TearDown() override {
        X.Reset();
        ComTest::TearDown();
    }
    // Takes the arguments in parameter order and uses them up: they are cleared after the call, so
    // an object in them needs a reference of its own. With named set, the argument is tagged
    // DISPID_PROPERTYPUT, as a property put requires.
    HRESULT Invoke(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr,
                   bool named = false) {
        std::vector<VARIANT> rev(args.rbegin(), args.rend());
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS dp{rev.empty() ? nullptr : rev.data(), named ? &put : nullptr, UINT(rev.size()),
                      named ? 1u : 0u};
        UINT argErr = 0;
        HRESULT hr = X->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, result, nullptr, &argErr);
        // rev holds plain copies of the same VARIANTs, so just one of the two lists may be
        // cleared; doing both would free strings and release objects twice.
        for (VARIANT& v : args) VariantClear(&v);
        return hr;
    }
    Ptr<IVeldanX> X;
};

TEST_F(DispatchTest, MalformedCallsGetStandardErrors) {
    // A plain number owns nothing, so copies of it can stand in several rows and each be cleared.
    VARIANT one = Late::L(1);
    struct Case {
        const char* What;
        DISPID Id;
        WORD Flags;
        std::vector<VARIANT> Args;
        bool Named;
        HRESULT Want;
    };
    // Member 9 takes a single number, so two arguments are one too many. The string must not look
    // like a number, since the usual conversion would accept "12".
    std::vector<Case> cases = {
        {"too few arguments", 3, DISPATCH_METHOD, {one}, false, DISP_E_BADPARAMCOUNT},
        {"too many arguments", 9, DISPATCH_METHOD, {one, one}, false, DISP_E_BADPARAMCOUNT},
        {"argument of the wrong type", 9, DISPATCH_METHOD, {Late::S(L"not a number")}, false, DISP_E_TYPEMISMATCH},
        {"unknown dispid", 26, DISPATCH_METHOD, {}, false, DISP_E_MEMBERNOTFOUND},
        {"put of a read-only property", 1, DISPATCH_PROPERTYPUT, {one}, true, DISP_E_MEMBERNOTFOUND},
        {"put of DataSize", 2, DISPATCH_PROPERTYPUT, {one}, true, DISP_E_MEMBERNOTFOUND},
    };
    for (Case& c : cases) {
        // The row's arguments are moved into the call below and cleared there, so a row can be
        // used once.
        SCOPED_TRACE(c.What);
        Var r;
        EXPECT_EQ(Invoke(c.Id, c.Flags, std::move(c.Args), &r, c.Named), c.Want);
    }
    // Names that do not exist.
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"NoSuchMember");
    EXPECT_EQ(X->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
    // The control is still fine.
    EXPECT_EQ(X->SetDataSize(3), S_OK);
}

// Made through the vtable because a late-bound caller cannot bring these about: there Invoke
// supplies the storage for results.
TEST_F(DispatchTest, NullOutPointersAreRefused) {
    EXPECT_EQ(X->get_DataSize(nullptr), E_POINTER);
    EXPECT_EQ(X->GetFileName(nullptr), E_POINTER);
    EXPECT_EQ(X->get_HexFont(nullptr), E_POINTER);
    EXPECT_EQ(X->IntToBin(3, nullptr), E_POINTER);
    EXPECT_EQ(X->put_HexFont(nullptr), E_POINTER);
    EXPECT_EQ(X->GetIDsOfNames(IID_NULL, nullptr, 1, 0, nullptr), E_POINTER);
    EXPECT_EQ(X->GetTypeInfoCount(nullptr), E_POINTER);
    // Null BSTR arguments are empty strings.
    LONG d = -1;
    // COM treats a null BSTR as a string of length zero. d starts at -1, so the 0 below has to
    // come from the call.
    EXPECT_EQ(X->BinToInt(nullptr, &d), S_OK);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(X->put_FileName(nullptr), S_OK);
    Bstr name;
    X->get_FileName(name.Put());
    EXPECT_EQ(name.Str(), L"Untitled");
}

TEST_F(DispatchTest, FontPropertiesBindOleFontObjects) {
    Ptr<IFontDisp> a, b;
    ASSERT_EQ(X->get_HexFont(a.Put()), S_OK);
    ASSERT_EQ(X->get_HexFont(b.Put()), S_OK);
    EXPECT_EQ(a.p, b.p);  // the same object on every get
    // A host's font object, put and then changed: the control keeps following it.
    FONTDESC fd{sizeof(FONTDESC), const_cast<LPOLESTR>(L"Courier New"), {}, FW_BOLD, ANSI_CHARSET, FALSE, FALSE, FALSE};
    // The size is a CY, a whole number counting ten-thousandths: 14 points are stored as 140000.
    fd.cySize.int64 = 14 * 10000;
    Ptr<IFontDisp> mine;
    ASSERT_EQ(OleCreateFontIndirect(&fd, IID_IFontDisp, mine.PutVoid()), S_OK);
    ASSERT_EQ(X->put_HexFont(mine.p), S_OK);
    Ptr<IFontDisp> now;
    ASSERT_EQ(X->get_HexFont(now.Put()), S_OK);
    // Compares the pointers: the control must hold the host's own object, as a copy would not
    // follow later changes the host makes to it.
    EXPECT_EQ(now.p, mine.p);
    // Not a font: refused with an error.
    EXPECT_NE(X->put_HexFont(reinterpret_cast<IFontDisp*>(static_cast<IDispatch*>(X.p))), S_OK);
}

// Script engines assign objects by reference (VBScript's Set): the font properties take that
// as their put; other properties still have no put by reference.
TEST_F(DispatchTest, FontPropertiesTakeAssignmentByReference) {
    // The three font properties by dispid; each goes through the same steps with a font object of
    // its own.
    for (DISPID id : {84, 85, 86}) {
        SCOPED_TRACE(id);
        FONTDESC fd{sizeof(FONTDESC), const_cast<LPOLESTR>(L"Courier New"), {}, FW_BOLD, ANSI_CHARSET, FALSE, FALSE, FALSE};
        fd.cySize.int64 = 17 * 10000;
        Ptr<IFontDisp> mine;
        ASSERT_EQ(OleCreateFontIndirect(&fd, IID_IFontDisp, mine.PutVoid()), S_OK);
        VARIANT v;
        v.vt = VT_DISPATCH;
        v.pdispVal = mine.p;
        // The fixture's Invoke clears its copy of v and with that releases one reference. This one
        // is for it to use up, so that the one mine holds remains.
        mine.p->AddRef();
        ASSERT_EQ(Invoke(id, DISPATCH_PROPERTYPUTREF, {v}, nullptr, true), S_OK);
        Var now;
        ASSERT_EQ(Invoke(id, DISPATCH_PROPERTYGET, {}, &now), S_OK);
        ASSERT_EQ(now.vt, VT_DISPATCH);
        EXPECT_EQ(now.pdispVal, static_cast<IDispatch*>(mine.p)) << "bound to the assigned font";
        // Both flags at once, as some engines pass them, work the same.
        v.vt = VT_DISPATCH;
        // v still has the old pointer, but the reference behind it went with the call above, so
        // the argument is set up anew with a fresh AddRef.
        v.pdispVal = mine.p;
        mine.p->AddRef();
        EXPECT_EQ(Invoke(id, DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, {v}, nullptr, true), S_OK);
        // Something that is not a font is refused by reference as by value.
        v.vt = VT_DISPATCH;
        // The control is a valid IDispatch, so the refusal has to come from asking the object
        // whether it is a font and not from the argument's type.
        v.pdispVal = X.p;
        X.p->AddRef();
        EXPECT_TRUE(FAILED(Invoke(id, DISPATCH_PROPERTYPUTREF, {v}, nullptr, true)));
    }
    // A property whose put takes no object has no put by reference.
    VARIANT n = Late::L(1);
    // A number and a string property, each given an argument of its own kind: the answer must be
    // that no such put exists, not that the type is wrong.
    EXPECT_EQ(Invoke(75, DISPATCH_PROPERTYPUTREF, {n}, nullptr, true), DISP_E_MEMBERNOTFOUND);
    VARIANT s = Late::S(L"x");
    EXPECT_EQ(Invoke(87, DISPATCH_PROPERTYPUTREF, {s}, nullptr, true), DISP_E_MEMBERNOTFOUND);
}

// Every member with an out-parameter (one that is not its result), from the type library:
// the parameters' flags and types, in order.
struct OutMember {
    DISPID Id;
    // Copied from invkind, whose values equal the DISPATCH_ flags, so it can be handed to Invoke
    // as it is.
    WORD Kind;
    std::string Name;
    // Flags and Types run in parallel, with the parameter's position as the index.
    std::vector<USHORT> Flags;
    std::vector<VARTYPE> Types;
};

// Walks the functions in the control's type information, so a member added later is covered
// without a change to the test. Any failure gives a shorter or empty list and no error; the caller
// therefore looks for names it knows.
std::vector<OutMember> MembersWithOutParameters(IDispatch* d) {
    std::vector<OutMember> r;
    Ptr<ITypeInfo> ti;
    if (FAILED(d->GetTypeInfo(0, 0, ti.Put()))) return r;
    TYPEATTR* ta = nullptr;
    if (FAILED(ti->GetTypeAttr(&ta))) return r;
    for (UINT i = 0; i < ta->cFuncs; ++i) {
        FUNCDESC* fd = nullptr;
        if (FAILED(ti->GetFuncDesc(i, &fd))) continue;
        OutMember m{fd->memid, WORD(fd->invkind), {}, {}, {}};
        bool out = false;
        for (SHORT p = 0; p < fd->cParams; ++p) {
            const USHORT f = fd->lprgelemdescParam[p].paramdesc.wParamFlags;
            // A result is marked as an out-parameter too, so the retval flag is needed to tell the
            // two apart.
            out = out || ((f & PARAMFLAG_FOUT) && !(f & PARAMFLAG_FRETVAL));
            m.Flags.push_back(f);
            m.Types.push_back(fd->lprgelemdescParam[p].tdesc.vt);
        }
        // Restricted members are those a type library keeps away from scripts, so they are left
        // out.
        if (out && !(fd->wFuncFlags & FUNCFLAG_FRESTRICTED)) {
            Bstr name;
            ti->GetDocumentation(fd->memid, name.Put(), nullptr, nullptr, nullptr);
            const std::wstring w = name.Str();
            m.Name.assign(w.begin(), w.end());
            r.push_back(std::move(m));
        }
        // Each description got must be given back to the type information that made it, whether or
        // not the member was kept.
        ti->ReleaseFuncDesc(fd);
    }
    ti->ReleaseTypeAttr(ta);
    return r;
}

// The system's Invoke frees what an out-parameter held and writes through it: handed a value
// instead of a reference it freed the caller's string twice. Such a call is refused before it
// goes on, naming the argument, and the caller's value is left exactly as it was given; for
// every out-parameter of every member.
TEST_F(DispatchTest, OutParametersGivenByValueAreRefusedUntouched) {
    Ptr<IVeldanX2> x2;
    ASSERT_EQ(X->QueryInterface(IID_IVeldanX2, x2.PutVoid()), S_OK);
    LONG id = 0;
    ASSERT_EQ(X->SetDataSize(9), S_OK);
    // A highlight at offset 2 with length 3. Its id makes the calls below plausible, and its two
    // numbers are read back at the end.
    ASSERT_EQ(x2->AddHighlight(2, 3, 0, 0, nullptr, &id), S_OK);
    const std::vector<OutMember> members = MembersWithOutParameters(X.p);
    std::vector<std::string> names;
    for (const OutMember& m : members) names.push_back(m.Name);
    // Guards the loops below: with an empty list they would check nothing and the test would still
    // pass.
    for (const char* known : {"GetSelection64", "HighlightRange"})
        EXPECT_NE(std::find(names.begin(), names.end(), known), names.end()) << known;
    for (const OutMember& m : members) {
        const UINT n = UINT(m.Flags.size());
        // Each out-parameter in turn is the one given by value while the others get proper
        // references, so a refusal can be laid to that one argument.
        for (UINT target = 0; target < n; ++target) {
            if (!(m.Flags[target] & PARAMFLAG_FOUT)) continue;
            SCOPED_TRACE(m.Name + " parameter " + std::to_string(target));
            Bstr keep(L"the caller's own text");
            // Sized once and never grown, because the arguments keep addresses of its elements.
            std::vector<Var> outs(n);  // where the other out-parameters' references lead
            std::vector<VARIANT> args(n);
            for (UINT p = 0; p < n; ++p) {
                // DISPPARAMS holds the last parameter first: of three parameters, number 0 is at
                // index 2 and number 2 at index 0.
                VARIANT& a = args[n - 1 - p];  // in reverse order
                if (p == target) {
                    a.vt = VT_BSTR;
                    // Lent and not copied: keep frees the string at the end of the round, and
                    // args, being bare VARIANTs, frees nothing. An Invoke that released it would
                    // break that ownership.
                    a.bstrVal = keep.s;
                } else if (m.Flags[p] & PARAMFLAG_FOUT) {
                    a.vt = VT_BYREF | VT_VARIANT;
                    a.pvarVal = &outs[p];
                } else if (m.Types[p] == VT_BSTR) {
                    a.vt = VT_BSTR;
                    a.bstrVal = nullptr;
                } else {
                    a.vt = VT_I4;
                    a.lVal = p == 0 ? id : 0;  // an id where one is asked for
                }
            }
            DISPPARAMS dp{args.data(), nullptr, n, 0};
            Var result;
            UINT argErr = 0xFFFF;
            EXPECT_EQ(X->Invoke(m.Id, IID_NULL, LOCALE_USER_DEFAULT, m.Kind, &dp, &result, nullptr, &argErr),
                      DISP_E_TYPEMISMATCH);
            // The reported index counts in the reversed list: with three parameters and target 2
            // it is 0. Starting argErr at 0xFFFF shows that it was really written.
            EXPECT_EQ(argErr, n - 1 - target);
            const VARIANT& given = args[n - 1 - target];
            EXPECT_EQ(given.vt, VT_BSTR);
            EXPECT_EQ(given.bstrVal, keep.s);
            EXPECT_EQ(std::wstring(keep.s), L"the caller's own text");
            // The refusal must come before anything is written, so the valid references and the
            // result have to be empty still.
            for (const Var& o : outs) EXPECT_EQ(o.vt, VT_EMPTY);
            EXPECT_EQ(result.vt, VT_EMPTY);
        }
    }
    // Given references, the same calls go through.
    Var s, l;
    // Last parameter first again: the length, the start, then the id.
    VARIANT args[3];
    args[0].vt = VT_BYREF | VT_VARIANT, args[0].pvarVal = &l;
    args[1].vt = VT_BYREF | VT_VARIANT, args[1].pvarVal = &s;
    args[2].vt = VT_I4, args[2].lVal = id;
    DISPPARAMS dp{args, nullptr, 3, 0};
    ASSERT_EQ(X->Invoke(DISPID_VX2_HighlightRange, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr), S_OK);
    // The start comes back as a double holding 2 and the length as 3, the values given to
    // AddHighlight.
    EXPECT_EQ(s.vt, VT_R8);
    EXPECT_EQ(s.dblVal, 2);
    EXPECT_EQ(l.dblVal, 3);
}

// References that lead nowhere, and argument lists that do not hold what they claim, are
// refused before the system's Invoke reads them; named arguments are checked as the
// parameters they name.
TEST_F(DispatchTest, ArgumentsThatLeadNowhereAreRefused) {
    Bstr keep(L"kept");
    Var inner;  // a VARIANT reference leading to a null reference
    inner.vt = VT_BYREF | VT_BSTR;
    inner.pbstrVal = nullptr;
    Var out;
    // The pointers of a VARIANT share one union, so setting byref serves any type; the caller
    // gives the plain type and the flag is added here.
    auto byRef = [](VARTYPE vt, void* p) {
        VARIANT v;
        v.vt = VT_BYREF | vt;
        v.byref = p;
        return v;
    };
    auto i4 = [](LONG n) {
        VARIANT v;
        v.vt = VT_I4;
        v.lVal = n;
        return v;
    };
    // Borrows keep's string. The copies of this VARIANT in the table are never cleared, so keep
    // stays its one owner.
    VARIANT byValue;
    byValue.vt = VT_BSTR;
    byValue.bstrVal = keep.s;
    struct Case {
        const char* What;
        DISPID Id;
        std::vector<VARIANT> Args;  // as in DISPPARAMS: the last parameter first
        std::vector<DISPID> Named;
        bool NullArgs;
        HRESULT Want;
        // An index into Args as listed, without reversal; 0xFFFF means Invoke must not touch it,
        // as the fault is in the list and not in one argument.
        UINT ArgErr;
    };
    const DISPID kRange = DISPID_VX2_HighlightRange;
    // In the named row {2, 1} the first entry is parameter 2 and the second is parameter 1, while
    // the number left over is parameter 0 by position. The value is thus at index 1, the index
    // expected. In the last row two names stand against one argument.
    std::vector<Case> cases = {
        {"a null reference to a number", 9, {byRef(VT_I4, nullptr)}, {}, false, DISP_E_TYPEMISMATCH, 0},
        {"a null reference to a string", 13, {byRef(VT_BSTR, nullptr)}, {}, false, DISP_E_TYPEMISMATCH, 0},
        {"a null VARIANT reference for a result", kRange,
         {byRef(VT_VARIANT, &out), byRef(VT_VARIANT, nullptr), i4(1)}, {}, false, DISP_E_TYPEMISMATCH, 1},
        {"a VARIANT reference to a null reference", kRange,
         {byRef(VT_VARIANT, &inner), byRef(VT_VARIANT, &out), i4(1)}, {}, false, DISP_E_TYPEMISMATCH, 0},
        {"a named out-parameter by value", kRange,
         {byRef(VT_VARIANT, &out), byValue, i4(1)}, {2, 1}, false, DISP_E_TYPEMISMATCH, 1},
        {"no argument list behind a count", 9, {i4(1)}, {}, true, E_INVALIDARG, 0xFFFF},
        {"more named arguments than arguments", 9, {i4(1)}, {0, 1}, false, E_INVALIDARG, 0xFFFF},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Built here and not by the fixture's Invoke, which would reverse the list, clear the
        // borrowed string and could not give a count with no list behind it.
        DISPPARAMS dp{c.NullArgs ? nullptr : c.Args.data(), c.Named.empty() ? nullptr : c.Named.data(),
                      UINT(c.Args.size()), UINT(c.Named.size())};
        UINT argErr = 0xFFFF;
        Var result;
        EXPECT_EQ(X->Invoke(c.Id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, &result, nullptr, &argErr),
                  c.Want);
        EXPECT_EQ(argErr, c.ArgErr);
    }
    EXPECT_EQ(byValue.vt, VT_BSTR);
    // The text can still be read, so the refused call did not free the string it was lent.
    EXPECT_EQ(std::wstring(keep.s), L"kept");
    EXPECT_EQ(out.vt, VT_EMPTY);
    EXPECT_EQ(inner.vt, VT_BYREF | VT_BSTR);
    EXPECT_EQ(X->SetDataSize(3), S_OK);  // still fine
}

}  // namespace
