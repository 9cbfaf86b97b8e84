// IVeldanX2: the data inspector and the copy formats.
#include <string>

#include "VeldanImpl1.h"
#include "VeldanImplFrames.h"
#include "VeldanXDispids.h"
#include "control/copyformat.h"
#include "control/datavalue.h"

namespace veldan {

namespace {

using datavalue::TKind;
using datavalue::TValue;

// Reads and writes typed values at a document offset for a host, and delivers the selection as
// formatted text or to the clipboard. Host arguments are vetted first, then datavalue or
// copyformat does the work on the editor, and VariantOf or ValueOf converts between the
// inspector's values and VARIANTs. Errors leave the helpers as exceptions whose text starts with
// the member's name, so the helpers have to be called inside a Guard or Result body, which turns
// the exception into an HRESULT.
[[noreturn]] void Fail(HRESULT code, const wchar_t* member, const std::wstring& what) {
    throw ole::EOleSysError(code, std::wstring(member) + L": " + what);
}

// A host can pass any integer as the enum, so the number is checked before the cast. The cast
// relies on TxValueKind and TKind using the same numbers: 14 passes, 15 is refused.
TKind KindArg(TxValueKind kind, const wchar_t* member) {
    if (!datavalue::IsKind(int32_t(kind))) Fail(E_INVALIDARG, member, L"kind must be a TxValueKind from vkInt8 (0) to vkGuid (14)");
    return TKind(kind);
}

// The texts here are ASCII, so they widen character by character.
BSTR AsciiBstr(const std::string& s) {
    // With a null source this allocates the characters uninitialized, plus a terminator, and the
    // loop fills them. An empty string still yields a real, empty BSTR, so null here means that
    // memory ran out.
    BSTR b = SysAllocStringLen(nullptr, UINT(s.size()));
    if (!b) throw std::bad_alloc();
    // The step through uint8_t stops a negative char from being sign-extended: 0xE9 becomes 0x00E9
    // and not 0xFFE9.
    for (size_t i = 0; i < s.size(); ++i) b[i] = wchar_t(uint8_t(s[i]));
    return b;
}

// Works by length, so embedded zeros are kept, and a null pointer is fine when n is 0, as for a
// null BSTR.
std::string AsciiOf(const wchar_t* s, size_t n) {
    std::string r(n, '?');  // nothing outside ASCII parses as any kind
    for (size_t i = 0; i < n; ++i)
        if (s[i] < 128) r[i] = char(s[i]);
    return r;
}

// 64-bit integers: a double while every integer up to them is one, else the decimal text.
constexpr uint64_t kExact = uint64_t(1) << 53;

// Picks the narrowest type of those used here that holds the whole range of the kind. The caller
// owns the result, including the BSTR it may contain.
VARIANT VariantOf(TKind kind, const TValue& value) {
    VARIANT v;
    VariantInit(&v);
    const auto i2 = [&](int64_t x) { V_VT(&v) = VT_I2, V_I2(&v) = SHORT(x); };
    const auto i4 = [&](int64_t x) { V_VT(&v) = VT_I4, V_I4(&v) = LONG(x); };
    const auto r8 = [&](double x) { V_VT(&v) = VT_R8, V_R8(&v) = x; };
    const auto text = [&](const std::string& x) { V_VT(&v) = VT_BSTR, V_BSTR(&v) = AsciiBstr(x); };
    using T = TValue::TType;
    switch (value.Type) {
        // VariantInit has already set VT_EMPTY, so a host can tell this case from Invalid, which
        // becomes VT_NULL.
        case T::Empty: break;
        case T::Invalid: V_VT(&v) = VT_NULL; break;
        case T::Signed:
            if (kind == TKind::Int64) {
                // The bound is 9007199254740992 in either direction. One more, 9007199254740993,
                // would round back to it as a double, so it goes out as text.
                if (value.I >= -int64_t(kExact) && value.I <= int64_t(kExact)) r8(double(value.I));
                else text(std::to_string(value.I));
            } else if (kind == TKind::Int32) {
                i4(value.I);
            } else {
                // The cast to SHORT keeps the value for kinds of 16 bits or fewer; a wider signed
                // kind would need a branch of its own above.
                i2(value.I);
            }
            break;
        case T::Unsigned:
            if (kind == TKind::UInt8) V_VT(&v) = VT_UI1, V_UI1(&v) = BYTE(value.U);
            else if (kind == TKind::UInt16) i4(int64_t(value.U));
            else if (kind == TKind::UInt32 || value.U <= kExact) r8(double(value.U));
            else text(std::to_string(value.U));
            break;
        case T::Single: V_VT(&v) = VT_R4, V_R4(&v) = value.F; break;
        case T::Double: r8(value.D); break;
        case T::Date: V_VT(&v) = VT_DATE, V_DATE(&v) = value.D; break;
        case T::Text: text(value.S); break;
    }
    return v;
}

// What a host hands SetValueAt, as the inspector's value.
TValue ValueOf(TKind kind, const VARIANT& arg) {
    // VariantCopyInd follows VT_BYREF, so a script variable passed by reference is read as its
    // value, and the caller's VARIANT stays untouched. The const_cast is there because the API
    // takes a non-const source.
    ole::TVariant v;
    if (FAILED(VariantCopyInd(&v, const_cast<VARIANT*>(&arg)))) Fail(E_INVALIDARG, L"SetValueAt", L"value cannot be read");
    switch (V_VT(&v)) {
        // The type of the argument picks the TValue here, not the kind asked for. Whether the
        // value fits the kind is left to Encode, which can refuse it with a reason.
        case VT_I1: return TValue::Signed(V_I1(&v));
        case VT_I2: return TValue::Signed(V_I2(&v));
        case VT_I4: return TValue::Signed(V_I4(&v));
        case VT_INT: return TValue::Signed(V_INT(&v));
        case VT_I8: return TValue::Signed(V_I8(&v));
        case VT_UI1: return TValue::Unsigned(V_UI1(&v));
        case VT_UI2: return TValue::Unsigned(V_UI2(&v));
        case VT_UI4: return TValue::Unsigned(V_UI4(&v));
        case VT_UINT: return TValue::Unsigned(V_UINT(&v));
        case VT_UI8: return TValue::Unsigned(V_UI8(&v));
        case VT_R4: return TValue::Single(V_R4(&v));
        case VT_R8: return TValue::Double(V_R8(&v));
        case VT_DATE: return TValue::Date(V_DATE(&v));
        case VT_CY:
        case VT_DECIMAL: {
            // Exact as text: the inspector refuses a fraction instead of rounding it away.
            ole::TVariant text;
            // The invariant locale fixes the decimal separator as a point, so 1.5 becomes "1.5"
            // even where the user's settings would write "1,5".
            if (FAILED(VariantChangeTypeEx(&text, &v, LOCALE_INVARIANT, 0, VT_BSTR)))
                Fail(E_INVALIDARG, L"SetValueAt", L"value cannot be read as a number");
            return TValue::Text(AsciiOf(V_BSTR(&text), SysStringLen(V_BSTR(&text))));
        }
        case VT_BSTR: {
            TValue t = TValue::Text(AsciiOf(V_BSTR(&v), SysStringLen(V_BSTR(&v))));
            // Receives the result of the ISO check and is then dropped: text in ISO form travels
            // on as text.
            double date = 0;
            // A time's text: the ISO form everywhere, else as the system reads dates.
            if (datavalue::IsTimeKind(kind) && !datavalue::ParseIsoDate(t.S, date)) {
                ole::TVariant d;
                if (SUCCEEDED(VariantChangeType(&d, &v, 0, VT_DATE))) return TValue::Date(V_DATE(&d));
            }
            // Text that the system could not read as a date arrives here unchanged too, which
            // leaves the refusal to Encode.
            return t;
        }
        default:
            // Empty, Null and Boolean land here as well, so a Null obtained from ValueAt cannot be
            // written back.
            Fail(E_INVALIDARG, L"SetValueAt", L"value must be a number, a date or a string");
    }
}

copyformat::TFormat FormatArg(TxCopyFormat format, const wchar_t* member) {
    if (!copyformat::IsFormat(int32_t(format)))
        Fail(E_INVALIDARG, member, L"format must be a TxCopyFormat from cfHexSpaced (0) to cfTextDump (5)");
    return copyformat::TFormat(format);
}

void Check(copyformat::TResult r, const wchar_t* member) {
    switch (r) {
        case copyformat::TResult::Done: return;
        // The host stopped it: no text and no error. LastOperationCancelled says so.
        case copyformat::TResult::Cancelled: return;
        case copyformat::TResult::Refused: RaiseReason(TReason::Busy, member);
        case copyformat::TResult::TooLarge:
            Fail(E_INVALIDARG, member, L"the selection is larger than 64 MiB (67108864 bytes)");
        case copyformat::TResult::TextTooLarge:
            Fail(E_OUTOFMEMORY, member, L"the text dump would be longer than 1 GiB (1073741824 characters)");
        case copyformat::TResult::ReadFailed:
            Fail(E_FAIL, member, kUnreadable);
        case copyformat::TResult::ClipboardFailed: Fail(E_FAIL, member, L"the clipboard could not be opened");
        case copyformat::TResult::NoMemory: throw std::bad_alloc();
    }
}

}  // namespace

STDMETHODIMP TVeldanX::ValueAt(double offset, TxValueKind kind, VARIANT_BOOL bigEndian, VARIANT* Value) {
    if (Value) VariantInit(Value);
    return Result(Value, [&] {
        const TKind k = KindArg(kind, L"ValueAt");
        const int64_t at = OffsetArg(offset, L"ValueAt", L"offset");
        TValue value;
        if (datavalue::ReadValue(E(), at, k, bigEndian != VARIANT_FALSE, value) == datavalue::TAccess::ReadFailed)
            Fail(E_FAIL, L"ValueAt", kUnreadable);
        return VariantOf(k, value);
    });
}

STDMETHODIMP TVeldanX::SetValueAt(double offset, TxValueKind kind, VARIANT_BOOL bigEndian, VARIANT value) {
    return Guard([&] {
        const TKind k = KindArg(kind, L"SetValueAt");
        const int64_t at = OffsetArg(offset, L"SetValueAt", L"offset");
        uint8_t bytes[16];
        std::string why;
        if (!datavalue::Encode(k, bigEndian != VARIANT_FALSE, ValueOf(k, value), bytes, why))
            Fail(E_INVALIDARG, L"SetValueAt", ole::AnsiToWide(why));
        switch (datavalue::WriteBytes(E(), at, bytes, datavalue::KindSize(k))) {
            case datavalue::TAccess::Done: return;
            case datavalue::TAccess::OutOfRange:
                Fail(E_INVALIDARG, L"SetValueAt", L"the value's bytes must lie inside the document (offset + size <= DataSize)");
            case datavalue::TAccess::ReadOnly: Fail(E_ACCESSDENIED, L"SetValueAt", L"the control is read-only");
            case datavalue::TAccess::Busy: RaiseReason(TReason::Busy, L"SetValueAt");
            default:
                Fail(E_FAIL, L"SetValueAt", L"another change was in progress or a handler changed the document meanwhile; nothing was written");
        }
    });
}

STDMETHODIMP TVeldanX::FormatSelection(TxCopyFormat format, BSTR* Value) {
    return Result(Value, [&] {
        const copyformat::TFormat f = FormatArg(format, L"FormatSelection");
        std::string text;
        Check(copyformat::SelectionText(E(), f, text), L"FormatSelection");
        // The dump shows bytes as characters of the ANSI code page; the other formats are ASCII.
        return f == copyformat::TFormat::TextDump ? NewBstr(text) : AsciiBstr(text);
    });
}

STDMETHODIMP TVeldanX::CopyAs(TxCopyFormat format) {
    return Guard([&] {
        // FormatArg is evaluated as an argument, so a bad format throws before the clipboard is
        // involved.
        Check(copyformat::CopySelectionAs(E(), FormatArg(format, L"CopyAs")), L"CopyAs");
    });
}

}  // namespace veldan
