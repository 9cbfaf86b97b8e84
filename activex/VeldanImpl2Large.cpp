// IVeldanX2: large documents and the members with 64-bit offsets (as double).
#include "VeldanImpl1.h"
#include "VeldanImplShared.h"
#include "VeldanXDispids.h"

namespace veldan {

namespace {

[[noreturn]] void NotYet(const wchar_t* member) {
    throw ole::EOleSysError(E_NOTIMPL, std::wstring(member) + L": not available in this build");
}

}  // namespace

STDMETHODIMP TVeldanX::get_LargeDocuments(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().LargeDocuments()); });
}

STDMETHODIMP TVeldanX::put_LargeDocuments(VARIANT_BOOL Value) {
    return Put(DISPID_VX2_LargeDocuments, [&] {
        if (!E().SetLargeDocuments(Value != VARIANT_FALSE))
            throw ole::EOleSysError(E_INVALIDARG, L"LargeDocuments: the document is larger than 2147483647 bytes");
    });
}

STDMETHODIMP TVeldanX::get_DataSize64(double* Value) {
    return Guard([&] { NotYet(L"DataSize64"); });
}

STDMETHODIMP TVeldanX::get_TopOffset64(double* Value) {
    return Guard([&] { NotYet(L"TopOffset64"); });
}

STDMETHODIMP TVeldanX::put_TopOffset64(double Value) {
    return Guard([&] { NotYet(L"TopOffset64"); });
}

STDMETHODIMP TVeldanX::GetCurrentAdr64(double* Value) {
    return Guard([&] { NotYet(L"GetCurrentAdr64"); });
}

STDMETHODIMP TVeldanX::GotoAdr64(double adr) {
    return Guard([&] { NotYet(L"GotoAdr64"); });
}

STDMETHODIMP TVeldanX::SetSelection64(VARIANT_BOOL bSel, double selStart, double selEnd) {
    return Guard([&] { NotYet(L"SetSelection64"); });
}

STDMETHODIMP TVeldanX::GetSelection64(VARIANT* selStart, VARIANT* selEnd, VARIANT_BOOL* Value) {
    return Guard([&] { NotYet(L"GetSelection64"); });
}

STDMETHODIMP TVeldanX::get_SelStart64(double* Value) {
    return Guard([&] { NotYet(L"SelStart64"); });
}

STDMETHODIMP TVeldanX::get_SelEnd64(double* Value) {
    return Guard([&] { NotYet(L"SelEnd64"); });
}

STDMETHODIMP TVeldanX::GetByteData64(double offset, unsigned char* Value) {
    return Guard([&] { NotYet(L"GetByteData64"); });
}

STDMETHODIMP TVeldanX::SetByteData64(double offset, unsigned char Value) {
    return Guard([&] { NotYet(L"SetByteData64"); });
}

STDMETHODIMP TVeldanX::SearchFrom(BSTR str, VARIANT_BOOL forward, VARIANT_BOOL ignoreCase, double start, double* Value) {
    return Guard([&] { NotYet(L"SearchFrom"); });
}

}  // namespace veldan
