// Go to targets and inspector values: parsing what is typed, showing what ValueAt gives.
#include "PadValues.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>

namespace pad {

// Turns typed text into offsets and VARIANT values, and values back into text, keeping no state
// between calls. ParseGoto and ParseValue both strip outer white space and share one strict digit
// reader; a refusal comes back as a false result with a message for the user. The kind number
// indexes a single table of names and integer ranges, so the order of that table ties parsing and
// display together. Integers too large for an exact double travel as decimal strings, which
// ValueText passes through unchanged.
std::wstring Trim(const std::wstring& s) {
    size_t a = 0, b = s.size();
    while (a < b && iswspace(s[a])) ++a;
    while (b > a && iswspace(s[b - 1])) --b;
    return s.substr(a, b - a);
}

namespace {

// Digits only (decimal, or hex after 0x); no sign, no spaces inside.
bool ParseUnsigned(const std::wstring& s, uint64_t& out) {
    if (s.empty()) return false;
    const bool hex = s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X');
    for (size_t i = hex ? 2 : 0; i < s.size(); ++i)
        if (!(hex ? iswxdigit(s[i]) : iswdigit(s[i]))) return false;
    if (hex && s.size() == 2) return false;
    // On overflow wcstoull returns the largest value, which is also a legal result, so errno has
    // to tell the two apart. It is cleared first because a successful call leaves an old ERANGE
    // standing.
    errno = 0;
    wchar_t* end = nullptr;
    out = wcstoull(s.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    return errno != ERANGE && end && !*end;
}

struct TKind {
    const wchar_t* name;
    bool integer, isSigned;
    int bits;
};

// A row's position is its kind number. The literal tests elsewhere (8 and 9 for the floats, 10 to
// 13 for the times, whatever is left for the GUID) depend on this order; bits and isSigned are
// read for integer rows alone.
constexpr TKind kKinds[kValueKinds] = {
    {L"Int8", true, true, 8},       {L"UInt8", true, false, 8},      {L"Int16", true, true, 16},
    {L"UInt16", true, false, 16},   {L"Int32", true, true, 32},      {L"UInt32", true, false, 32},
    {L"Int64", true, true, 64},     {L"UInt64", true, false, 64},    {L"Float32", false, false, 32},
    {L"Float64", false, false, 64}, {L"DOS date", false, false, 32}, {L"FILETIME", false, false, 64},
    {L"Unix time32", false, false, 32}, {L"Unix time64", false, false, 64}, {L"GUID", false, false, 128},
};

bool IsTime(int kind) { return kind >= 10 && kind <= 13; }

// The shortest of the usual precisions that reads back as the same number.
std::wstring ShortestReal(double v, bool single) {
    wchar_t buf[64];
    // Tries 7, 8, 9 digits for a float and 15, 16, 17 for a double. 0.1 + 0.2 comes out as 0.3
    // with 15 and 16 digits, which reads back as another number, so 17 digits give
    // 0.30000000000000004. The last try is kept without needing to match.
    for (int step = 0; step < 3; ++step) {
        const int digits = (single ? 7 : 15) + step;
        swprintf(buf, 64, L"%.*g", digits, v);
        const double back = wcstod(buf, nullptr);
        if (single ? static_cast<float>(back) == static_cast<float>(v) : back == v) break;
    }
    return buf;
}

bool ParseDate(const std::wstring& s, DATE& out) {
    SYSTEMTIME st{};
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    wchar_t tail = 0;
    // The count tells which parts were present: 3 is a date, 5 adds hours and minutes, 6 adds
    // seconds. The seventh field catches a character left after the seconds, so such text gives 7
    // and is refused.
    const int n = swscanf(s.c_str(), L"%4u-%2u-%2u %2u:%2u:%2u%lc", &y, &mo, &d, &h, &mi, &sec, &tail);
    if (n != 3 && n != 5 && n != 6) return false;
    if (n == 3 && s.size() > 10) return false;  // something after the date that is no time
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 59) return false;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(sec);
    SYSTEMTIME check{};
    // The system accepts 31 February by moving on to March: refuse what does not come back.
    if (!SystemTimeToVariantTime(&st, &out) || !VariantTimeToSystemTime(out, &check)) return false;
    return check.wYear == st.wYear && check.wMonth == st.wMonth && check.wDay == st.wDay;
}

}  // namespace

std::wstring HexOffset(uint64_t v) {
    wchar_t buf[24];
    swprintf(buf, 24, L"0x%08llX", static_cast<unsigned long long>(v));
    return buf;
}

TGotoTarget ParseGoto(const std::wstring& raw, uint64_t caret, uint64_t size) {
    TGotoTarget t;
    const std::wstring s = Trim(raw);
    if (s.empty()) {
        t.error = L"Type an offset: 1234, 0x4D2, or +N / -N from the caret.";
        return t;
    }
    const wchar_t sign = (s[0] == L'+' || s[0] == L'-') ? s[0] : 0;
    uint64_t n = 0;
    // Trimming again after the sign lets "+ 10" pass. With the caret at 100, "-0x10" gives n = 16
    // and a target of 84.
    if (!ParseUnsigned(Trim(sign ? s.substr(1) : s), n) || n > kMaxOffset) {
        t.error = L"\"" + s + L"\" is not an offset: type 1234, 0x4D2, or +N / -N from the caret.";
        return t;
    }
    if (sign == L'-' && n > caret) {
        t.error = L"That is before the start of the document.";
        return t;
    }
    const uint64_t target = sign == L'-' ? caret - n : sign == L'+' ? caret + n : n;
    // A target equal to size is allowed: it is the caret position after the last byte. The second
    // test catches a sum that wrapped round past the top of uint64_t.
    if (target > size || (sign == L'+' && target < caret)) {
        t.error = L"That is beyond the end of the document (" + std::to_wstring(size) + L" bytes).";
        return t;
    }
    t.ok = true;
    t.offset = target;
    return t;
}

const wchar_t* KindName(int kind) { return kind >= 0 && kind < kValueKinds ? kKinds[kind].name : L"?"; }

std::wstring ValueText(int kind, const VARIANT& given) {
    const VARIANT* v = &given;
    while (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    if (v->vt == VT_EMPTY || v->vt == VT_NULL || kind < 0 || kind >= kValueKinds) return L"\u2014";
    if (v->vt == VT_BSTR) return v->bstrVal ? std::wstring(v->bstrVal, SysStringLen(v->bstrVal)) : L"";
    wchar_t buf[64];
    if (v->vt == VT_DATE) {
        SYSTEMTIME st{};
        if (!VariantTimeToSystemTime(v->date, &st)) return L"?";
        swprintf(buf, 64, L"%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                 st.wSecond);
        return buf;
    }
    VARIANT r;
    VariantInit(&r);
    // The conversion gives a plain double, which owns no memory, so r needs no VariantClear.
    if (FAILED(VariantChangeType(&r, const_cast<VARIANT*>(v), 0, VT_R8))) return L"?";
    const double d = r.dblVal;
    if (kKinds[kind].integer && std::isfinite(d) && std::floor(d) == d) {
        swprintf(buf, 64, L"%.0f", d);  // integral doubles print exactly
        return buf;
    }
    // A float widened to double would show 0.1 as 0.100000001490116 at 15 digits; treating it as
    // single starts at 7 digits and shows 0.1.
    return ShortestReal(d, kind == 8 || v->vt == VT_R4);
}

bool ParseValue(int kind, const std::wstring& raw, VARIANT& out, std::wstring& error) {
    // VariantInit does not free earlier contents, so the caller passes an empty variant, and
    // clears it afterwards because it may hold a BSTR.
    VariantInit(&out);
    const std::wstring s = Trim(raw);
    if (kind < 0 || kind >= kValueKinds) {
        error = L"Unknown value kind.";
        return false;
    }
    const TKind& k = kKinds[kind];
    if (s.empty()) {
        error = std::wstring(k.name) + L": type a value.";
        return false;
    }
    if (k.integer) {
        const bool negative = s[0] == L'-';
        uint64_t magnitude = 0;
        // Int8 gives 127 here and 128 for the negative side; UInt8 gives 255 and 0. UInt64 is set
        // apart because shifting a 64-bit one by 64 is undefined. Hex is read as a magnitude, so
        // 0xFF is refused for Int8.
        const uint64_t maxPositive = k.bits == 64 ? (k.isSigned ? 0x7FFFFFFFFFFFFFFFull : ~0ull)
                                                  : (1ull << (k.bits - (k.isSigned ? 1 : 0))) - 1;
        const uint64_t maxNegative = k.isSigned ? maxPositive + 1 : 0;
        if (!ParseUnsigned(negative || s[0] == L'+' ? s.substr(1) : s, magnitude) ||
            magnitude > (negative ? maxNegative : maxPositive)) {
            error = std::wstring(k.name) + L" takes a whole number from " +
                    (k.isSigned ? L"-" + std::to_wstring(maxNegative) : std::wstring(L"0")) + L" to " +
                    std::to_wstring(maxPositive) + L" (decimal or 0x hex).";
            return false;
        }
        if (negative) {
            // 2^63 does not fit a positive long long, so Int64's lowest value cannot be reached by
            // negating and is named directly.
            const long long value = magnitude == (1ull << 63) ? INT64_MIN : -static_cast<long long>(magnitude);
            if (value >= INT32_MIN) {
                out.vt = VT_I4;
                out.lVal = static_cast<LONG>(value);
                return true;
            }
            out.vt = VT_BSTR;
            out.bstrVal = SysAllocString(std::to_wstring(value).c_str());
            return true;
        }
        if (magnitude <= 0x7FFFFFFFull) {
            out.vt = VT_I4;
            out.lVal = static_cast<LONG>(magnitude);
        } else if (magnitude <= kMaxOffset) {
            out.vt = VT_R8;
            out.dblVal = static_cast<double>(magnitude);
        } else {  // beyond what a double holds exactly: the documented decimal string
            out.vt = VT_BSTR;
            out.bstrVal = SysAllocString(std::to_wstring(magnitude).c_str());
        }
        return true;
    }
    if (kind == 8 || kind == 9) {
        errno = 0;
        wchar_t* end = nullptr;
        const double d = wcstod(s.c_str(), &end);
        if (!end || *end || end == s.c_str()) {
            error = std::wstring(k.name) + L" takes a number such as 1.5 or -2e10.";
            return false;
        }
        out.vt = VT_R8;
        out.dblVal = d;
        return true;
    }
    if (IsTime(kind)) {
        DATE d = 0;
        if (!ParseDate(s, d)) {
            error = std::wstring(k.name) + L" takes a time such as 2024-02-29 13:45:00.";
            return false;
        }
        out.vt = VT_DATE;
        out.date = d;
        return true;
    }
    // GUID
    std::wstring g = s;
    if (g.front() != L'{') g = L"{" + g + L"}";
    GUID parsed;
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters; IIDFromString then checks the
    // layout.
    if (g.size() != 38 || FAILED(IIDFromString(g.c_str(), &parsed))) {
        error = L"GUID takes the form {00112233-4455-6677-8899-AABBCCDDEEFF}.";
        return false;
    }
    out.vt = VT_BSTR;
    out.bstrVal = SysAllocString(g.c_str());
    return true;
}

}  // namespace pad
