// The data inspector and the copy formats through COM, early and late bound: the VARIANT types
// ValueAt gives, what SetValueAt takes and writes in one step, the texts of FormatSelection,
// and refusals with error information that leave the document as it was.
#include "DataClient.h"

#include <cmath>
#include <cstdio>

using namespace vxtest;

namespace {

// A received value as "type:text", numbers to full precision.
std::wstring Show(const VARIANT& v) {
    // The longest text made here is the prefix plus a 17-digit double such as
    // -4.9406564584124654e-324, about 30 characters, so 64 leaves room.
    wchar_t buf[64];
    switch (v.vt) {
        case VT_EMPTY: return L"empty";
        case VT_NULL: return L"null";
        case VT_UI1: swprintf(buf, 64, L"ui1:%u", unsigned(v.bVal)); break;
        case VT_I2: swprintf(buf, 64, L"i2:%d", int(v.iVal)); break;
        case VT_I4: swprintf(buf, 64, L"i4:%ld", long(v.lVal)); break;
        // Nine significant digits tell any two finite floats apart and seventeen any two doubles,
        // so comparing the texts is as strict as comparing the values.
        case VT_R4: swprintf(buf, 64, L"r4:%.9g", double(v.fltVal)); break;
        case VT_R8: swprintf(buf, 64, L"r8:%.17g", v.dblVal); break;
        case VT_DATE: swprintf(buf, 64, L"date:%.17g", v.date); break;
        // The length comes from the BSTR itself and not from a terminator, so an embedded null
        // would show up as a difference.
        case VT_BSTR: return L"bstr:" + std::wstring(v.bstrVal, SysStringLen(v.bstrVal));
        // An unexpected type comes out as its number, so a failed comparison says which type
        // arrived.
        default: swprintf(buf, 64, L"vt%u", unsigned(v.vt)); break;
    }
    return buf;
}

class DataAutomationTest : public DataTest {
protected:
    // bytes written from offset 0 of a 16-byte document.
    void Put(const std::vector<BYTE>& bytes) {
        // Refilling gives every case the same ground: the bytes after the written ones are not
        // zero but count up, so a read wider than the kind's size changes the value. A failed
        // ASSERT leaves only Put, not the test that called it.
        Fill(16);
        for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(X->SetByteData(LONG(i), bytes[i]), S_OK);
    }
    // The caller owns the BSTR in the result. It is assigned over a VARIANT as a plain structure
    // copy that frees nothing, so the target must be empty, as a new Var is here.
    static VARIANT Str(const wchar_t* s) {
        VARIANT v;
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(s);
        return v;
    }
};

TEST_P(DataAutomationTest, ValueAtGivesTypesEveryScriptEngineHandles) {
    // Integers widen to the next type that holds them all: uint16 65535 needs a Long, uint32
    // 4294967295 a Double. A Double is exact up to 2^53, so 9007199254740992 stays a number and
    // 9007199254740993 becomes text. Dates count days from 1899-12-30: 1970-01-01 is 25569, and
    // the 86400 seconds in 80 51 01 00 make it 25570. All-zero DOS fields have month 0 and day 0,
    // hence Null.
    const struct {
        const char* what; LONG kind; bool be; std::vector<BYTE> bytes; std::wstring want;
    } cases[] = {
        {"int8 as an Integer", vkInt8, false, {0xFF}, L"i2:-1"},
        {"uint8 as a Byte", vkUInt8, false, {0xFF}, L"ui1:255"},
        {"int16", vkInt16, true, {0x80, 0x00}, L"i2:-32768"},
        {"uint16 as a Long", vkUInt16, false, {0xFF, 0xFF}, L"i4:65535"},
        {"int32", vkInt32, false, {0x00, 0x00, 0x00, 0x80}, L"i4:-2147483648"},
        {"uint32 as a Double", vkUInt32, false, {0xFF, 0xFF, 0xFF, 0xFF}, L"r8:4294967295"},
        {"int64 up to 2^53 as a Double", vkInt64, false, {0, 0, 0, 0, 0, 0, 0x20, 0}, L"r8:9007199254740992"},
        {"int64 beyond as text", vkInt64, false, {1, 0, 0, 0, 0, 0, 0x20, 0}, L"bstr:9007199254740993"},
        {"int64 minimum as text", vkInt64, true, {0x80, 0, 0, 0, 0, 0, 0, 0}, L"bstr:-9223372036854775808"},
        {"uint64 maximum as text", vkUInt64, false, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, L"bstr:18446744073709551615"},
        {"float32 as a Single", vkFloat32, true, {0x3F, 0xC0, 0, 0}, L"r4:1.5"},
        {"float32 infinity", vkFloat32, false, {0, 0, 0x80, 0xFF}, L"r4:-inf"},
        {"float64 denormal", vkFloat64, false, {1, 0, 0, 0, 0, 0, 0, 0}, L"r8:4.9406564584124654e-324"},
        {"FILETIME 1970-01-01 as a Date", vkFileTime, false, {0x00, 0x80, 0x3E, 0xD5, 0xDE, 0xB1, 0x9D, 0x01}, L"date:25569"},
        {"unix32 as a Date", vkUnixTime32, false, {0x80, 0x51, 0x01, 0x00}, L"date:25570"},
        {"DOS time that is no time: Null", vkDosDateTime, false, {0, 0, 0, 0}, L"null"},
        {"GUID as its registry string", vkGuid, false, {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
         L"bstr:{00112233-4455-6677-8899-AABBCCDDEEFF}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.bytes);
        Var v;
        ASSERT_EQ(C->ValueAt(0, c.kind, c.be, v), S_OK);
        EXPECT_EQ(Show(v), c.want);
    }
    // Past the end: nothing, and no error.
    Fill(16);
    // Three ways of having too few bytes: 13 + 4 is 17, one more than the 16 there are; 16 is the
    // end itself; 1e15 does not even fit a LONG, so an offset cut to 32 bits on the way would be
    // noticed.
    for (double at : {13.0, 16.0, 1e15}) {
        Var v;
        EXPECT_EQ(C->ValueAt(at, vkUInt32, false, v), S_OK);
        EXPECT_EQ(v.vt, VT_EMPTY) << at;
    }
    // Bytes 0 to 5 still hold 00 to 05 from Fill, so with F8 and 7F on top the little-endian value
    // is 0x7FF8050403020100, a quiet NaN. It compares unequal to itself and its text depends on
    // the runtime, hence isnan and not Show.
    Var nan;
    ASSERT_EQ(X->SetByteData(6, 0xF8), S_OK);
    ASSERT_EQ(X->SetByteData(7, 0x7F), S_OK);
    ASSERT_EQ(C->ValueAt(0, vkFloat64, false, nan), S_OK);
    EXPECT_EQ(nan.vt, VT_R8);
    EXPECT_TRUE(std::isnan(nan.dblVal));
}

TEST_P(DataAutomationTest, SetValueAtWritesOneUndoableStep) {
    // The value is a function and not a stored VARIANT, so a BSTR is allocated only when its case
    // runs and goes straight into that case's Var.
    struct Case {
        const char* what; LONG kind; bool be; std::function<void(VARIANT&)> value; std::vector<BYTE> bytes;
    };
    // The expected bytes follow from the values: 513 is 0x0201, big-endian 02 01. A Currency is an
    // integer scaled by 10000, so -50000 means -5, which is FB as an int8. 1.5 as a float is
    // 0x3FC00000, stored from its low byte up.
    const Case cases[] = {
        {"int32 from a Long", vkInt32, false, [](VARIANT& v) { v.vt = VT_I4; v.lVal = -2; }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"uint16 big-endian from a Double", vkUInt16, true, [](VARIANT& v) { v.vt = VT_R8; v.dblVal = 513; }, {0x02, 0x01}},
        {"uint64 from a decimal string", vkUInt64, false, [](VARIANT& v) { v = Str(L"18446744073709551615"); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"int64 from a 64-bit integer", vkInt64, true, [](VARIANT& v) { v.vt = VT_I8; v.llVal = -2; },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"int8 from a Currency", vkInt8, false, [](VARIANT& v) { v.vt = VT_CY; v.cyVal.int64 = -50000; }, {0xFB}},
        {"float32 from a Double", vkFloat32, false, [](VARIANT& v) { v.vt = VT_R8; v.dblVal = 1.5; }, {0, 0, 0xC0, 0x3F}},
        {"float64 from text", vkFloat64, true, [](VARIANT& v) { v = Str(L"-2"); }, {0xC0, 0, 0, 0, 0, 0, 0, 0}},
        {"FILETIME from a Date", vkFileTime, false, [](VARIANT& v) { v.vt = VT_DATE; v.date = 25569.0; },
         {0x00, 0x80, 0x3E, 0xD5, 0xDE, 0xB1, 0x9D, 0x01}},
        {"unix32 from an ISO string", vkUnixTime32, false, [](VARIANT& v) { v = Str(L"1970-01-02T00:00:00Z"); }, {0x80, 0x51, 0x01, 0x00}},
        {"GUID from its string", vkGuid, true, [](VARIANT& v) { v = Str(L"{00112233-4455-6677-8899-AABBCCDDEEFF}"); },
         {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Twenty bytes hold the widest value, a GUID at offsets 2 to 17, with untouched bytes on
        // both sides of it.
        Fill(20);
        const std::vector<BYTE> before = Bytes();
        Var v;
        c.value(v);
        ASSERT_EQ(C->SetValueAt(2, c.kind, c.be, v), S_OK) << std::string(C->LastDescription().begin(), C->LastDescription().end());
        // The expectation is the old document with just the value's bytes replaced, so a write
        // that is too wide or lands at the wrong offset fails too.
        std::vector<BYTE> want = before;
        std::copy(c.bytes.begin(), c.bytes.end(), want.begin() + 2);
        EXPECT_EQ(Bytes(), want);
        // A value written byte by byte as separate records would need several of these; after a
        // single one the rest would still differ.
        ASSERT_EQ(X->Undo(), S_OK);
        EXPECT_EQ(Bytes(), before) << "one Undo restores every byte";
    }
}

TEST_P(DataAutomationTest, RefusalsCarryErrorInformationAndChangeNothing) {
    struct Case {
        const char* what; HRESULT want; std::function<HRESULT()> call;
    };
    // Each call makes its own Var, so nothing carries over from case to case. The case with the
    // empty lambda depends on that: it passes the Var just as it was constructed.
    const auto set = [this](double at, LONG kind, std::function<void(VARIANT&)> make) {
        Var v;
        make(v);
        return C->SetValueAt(at, kind, false, v);
    };
    // The number is captured by value because the inner lambda outlives this call. The string
    // version below keeps only the pointer, which is enough for literals.
    const auto i4 = [](LONG x) { return [x](VARIANT& v) { v.vt = VT_I4; v.lVal = x; }; };
    const auto str = [](const wchar_t* s) { return [s](VARIANT& v) { v = Str(s); }; };
    // Every case runs on the eight bytes 00 to 07. Offset 7 is inside them, but an int16 there
    // would end at 9. 256 is one above the largest uint8, and the Currency 15000 stands for 1.5,
    // which no int32 can hold.
    const Case cases[] = {
        {"ValueAt with a bad kind", E_INVALIDARG, [this] { Var v; return C->ValueAt(0, 15, false, v); }},
        {"ValueAt at a negative offset", E_INVALIDARG, [this] { Var v; return C->ValueAt(-1, vkInt8, false, v); }},
        {"ValueAt at a fractional offset", E_INVALIDARG, [this] { Var v; return C->ValueAt(0.5, vkInt8, false, v); }},
        {"SetValueAt with a bad kind", E_INVALIDARG, [&] { return set(0, -1, i4(1)); }},
        {"SetValueAt past the end", E_INVALIDARG, [&] { return set(7, vkInt16, i4(1)); }},
        {"SetValueAt out of range", E_INVALIDARG, [&] { return set(0, vkUInt8, i4(256)); }},
        {"SetValueAt fractional", E_INVALIDARG, [&] { return set(0, vkInt32, [](VARIANT& v) { v.vt = VT_R8; v.dblVal = 0.5; }); }},
        {"SetValueAt a fractional Currency", E_INVALIDARG, [&] { return set(0, vkInt32, [](VARIANT& v) { v.vt = VT_CY; v.cyVal.int64 = 15000; }); }},
        {"SetValueAt an unparsable string", E_INVALIDARG, [&] { return set(0, vkInt64, str(L"12x")); }},
        {"SetValueAt a Boolean", E_INVALIDARG, [&] { return set(0, vkInt8, [](VARIANT& v) { v.vt = VT_BOOL; v.boolVal = VARIANT_TRUE; }); }},
        {"SetValueAt nothing", E_INVALIDARG, [&] { return set(0, vkInt8, [](VARIANT&) {}); }},
        {"SetValueAt a bad GUID", E_INVALIDARG, [&] { return set(0, vkGuid, str(L"{not a guid}")); }},
        {"SetValueAt a number for a time", E_INVALIDARG, [&] { return set(0, vkUnixTime32, i4(5)); }},
        {"SetValueAt a date text nobody reads", E_INVALIDARG, [&] { return set(0, vkFileTime, str(L"no date at all")); }},
        {"FormatSelection with a bad format", E_INVALIDARG, [this] { std::wstring s; return C->FormatSelection(6, s); }},
        {"CopyAs with a bad format", E_INVALIDARG, [this] { return C->CopyAs(-1); }},
        {"SetValueAt read-only", E_ACCESSDENIED, [&] {
             // Read-only is lifted again inside the case, so the state does not outlast it; the
             // result is kept first, as it is what the case returns.
             X->put_ReadOnly(VARIANT_TRUE);
             const HRESULT hr = set(0, vkInt8, i4(1));
             X->put_ReadOnly(VARIANT_FALSE);
             return hr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(8);
        // Clears the thread's error object, so a description left by the case before cannot pass
        // for this one's.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(c.call(), c.want);
        const std::wstring d = C->LastDescription();
        EXPECT_FALSE(d.empty());
        EXPECT_EQ(Bytes(), (std::vector<BYTE>{0, 1, 2, 3, 4, 5, 6, 7}));
    }
}

TEST_P(DataAutomationTest, FormatSelectionOfTheSelectionOrTheCaretByte) {
    // The bytes equal their offsets, so a result shows directly which ones were taken: 1 to 3 with
    // both ends included. The dump is the exception among the formats: it gives the whole row of
    // sixteen that the selection touches.
    Fill(20);
    ASSERT_EQ(X->SetSelection(VARIANT_TRUE, 1, 3), S_OK);
    const struct {
        LONG format; std::wstring text;
    } cases[] = {
        {cfHexSpaced, L"01 02 03"},
        {cfHexPlain, L"010203"},
        {cfCArray, L"{ 0x01, 0x02, 0x03 }"},
        {cfPythonBytes, L"b'\\x01\\x02\\x03'"},
        {cfBase64, L"AQID"},
        {cfTextDump, L"000000:  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  ................\r\n"},
    };
    for (const auto& c : cases) {
        std::wstring s;
        EXPECT_EQ(C->FormatSelection(c.format, s), S_OK);
        EXPECT_EQ(s, c.text) << c.format;
    }
    // With the selection off, the byte at the caret is formatted: offset 19 holds 19, which is 13
    // in hex.
    ASSERT_EQ(X->SetSelection(VARIANT_FALSE, 0, 0), S_OK);
    ASSERT_EQ(X->GotoAdr(19), S_OK);
    std::wstring s;
    EXPECT_EQ(C->FormatSelection(cfHexPlain, s), S_OK);
    EXPECT_EQ(s, L"13");
    // Offset 20 equals the size, so no byte is there. The string still holds 13 from the call
    // before, so the check also shows that it is emptied.
    ASSERT_EQ(X->GotoAdr(20), S_OK);
    EXPECT_EQ(C->FormatSelection(cfBase64, s), S_OK);
    EXPECT_EQ(s, L"") << "nothing at the append position";
}

// Bool runs every test twice, once with each parameter value, and PathName labels the two runs.
INSTANTIATE_TEST_SUITE_P(Paths, DataAutomationTest, ::testing::Bool(), PathName);

}  // namespace
