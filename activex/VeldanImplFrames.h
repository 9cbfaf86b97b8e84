// What every source of TVeldanX shares: the delegation frames and the conversions of automation
// arguments and results.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "VeldanImpl1.h"

namespace veldan {

inline VARIANT_BOOL VB(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

inline BSTR NewBstr(const std::string& s) {
    std::wstring w = ole::AnsiToWide(s);
    BSTR b = SysAllocStringLen(w.data(), UINT(w.size()));
    if (!b) throw std::bad_alloc();
    return b;
}

inline BSTR NewBstr(const std::wstring& w) {
    BSTR b = SysAllocStringLen(w.data(), UINT(w.size()));
    if (!b) throw std::bad_alloc();
    return b;
}

// Text for the character column's own code page (not 0), as UTF-8 (VeldanImpl2Text.cpp).
std::string CharText(BSTR s);

// An offset or size as a result of IVeldanX: one that its 32 bits cannot hold (a large
// document's) fails with DISP_E_OVERFLOW naming the member, never a wrong number.
inline LONG Offset32(int64_t v, const wchar_t* member) {
    if (v < INT32_MIN || v > INT32_MAX)
        throw ole::EOleSysError(DISP_E_OVERFLOW, std::wstring(member) + L": " + std::to_wstring(v) +
                                                     L" does not fit in 32 bits; the second interface gives it");
    return LONG(v);
}

// The largest integer a double holds exactly, with every integer below it: the bound of the
// offsets and sizes of the second interface.
constexpr double kExactDoubleLimit = 9007199254740992.0;  // 2^53

// An offset or size given as a double: a whole number from 0 to 2^53. Anything else (negative,
// fractional, NaN, infinite, too large) is refused with E_INVALIDARG naming the member.
inline int64_t OffsetArg(double v, const wchar_t* member, const wchar_t* argument) {
    if (!(v >= 0.0 && v <= kExactDoubleLimit) || std::floor(v) != v)
        throw ole::EOleSysError(E_INVALIDARG, std::wstring(member) + L": " + argument +
                                                  L" must be a whole number from 0 to 2^53");
    return int64_t(v);
}

// Why a member that reads bytes failed when its file would not give them.
inline constexpr const wchar_t* kUnreadable = L"the bytes could not be read (the file was cut short or is unreadable)";

// The byte at offset, for GetByteData and GetByteData64: a byte that cannot be read fails with
// E_FAIL naming the member, never a made-up 0.
inline uint8_t ReadByteArg(TVeldan& e, int64_t offset, const wchar_t* member) {
    uint8_t b = 0;
    if (!e.ReadByteData(offset, b)) throw ole::EOleSysError(E_FAIL, std::wstring(member) + L": " + kUnreadable);
    return b;
}

// An offset or size for a double result; the document never reaches 2^53 bytes.
inline double Double64(int64_t v) { return double(v); }

// --- why a member failed: the one place a reason becomes an error result ---------------------
// The error result and message for reason (not Done), naming member; detail, when given, says
// what the reason means for this member in place of the general text.
[[noreturn]] void RaiseReason(TReason reason, const wchar_t* member, const wchar_t* detail = nullptr);

// Every failure raises: for the members whose every failure is an error.
inline void Check(TOutcome r, const wchar_t* member, const wchar_t* detail = nullptr) {
    if (!r) RaiseReason(r.Reason(), member, detail);
}

// Only a refusal because an operation is under way raises (Busy is True): for the members
// whose other failures are published as a False result or as nothing at all. The result as
// the member's bool.
inline bool CheckBusy(TOutcome r, TVeldan& editor, const wchar_t* member) {
    if (r.Reason() == TReason::Busy && editor.Busy()) RaiseReason(TReason::Busy, member);
    return bool(r);
}

// Undo and Redo say Busy also when the history refuses them from inside an edit's report (an
// OnUndoRedo handler), which they have always passed over: only a refusal because an operation
// holds the document raises.
inline void CheckHistoryBusy(TOutcome r, TVeldan& editor, const wchar_t* member) {
    if (std::as_const(editor).Document().Held()) CheckBusy(r, editor, member);
}

template <class F>
HRESULT TVeldanX::Guard(F&& f) noexcept {
    TKeepAlive keep(*this);
    try {
        if (!FEditor) return ReportError(E_UNEXPECTED, L"The control is not attached");
        f();
        ControlHandle();  // a put that re-created the window: routing follows the new one
        return S_OK;
    } catch (const ole::EOleSysError& e) {
        return ReportError(e.Code() < 0 ? e.Code() : E_UNEXPECTED, e.Message());
    } catch (const std::bad_alloc&) {
        return ReportError(E_OUTOFMEMORY, L"Out of memory");
    } catch (const std::exception& e) {
        return ReportError(E_UNEXPECTED, ole::AnsiToWide(e.what()));
    } catch (...) {
        try {
            return ReportError(E_UNEXPECTED, L"Unexpected failure");
        } catch (...) {
            return E_UNEXPECTED;
        }
    }
}

template <class T, class F>
HRESULT TVeldanX::Result(T* out, F&& f) noexcept {
    if (!out) return ReportError(E_POINTER, L"Null result pointer");
    if constexpr (std::is_pointer_v<T>) *out = nullptr;
    return Guard([&] { *out = f(); });
}

template <class F>
HRESULT TVeldanX::Put(DISPID id, F&& f) noexcept {
    return Guard([&] {
        f();
        PropertyChanged(id);
    });
}

}  // namespace veldan
