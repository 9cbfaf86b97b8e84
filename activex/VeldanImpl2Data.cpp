// IVeldanX2: the data inspector and the copy formats.
#include "VeldanImpl1.h"
#include "VeldanImplShared.h"
#include "VeldanXDispids.h"

namespace veldan {

namespace {

[[noreturn]] void NotYet(const wchar_t* member) {
    throw ole::EOleSysError(E_NOTIMPL, std::wstring(member) + L": not available in this build");
}

}  // namespace

STDMETHODIMP TVeldanX::ValueAt(double offset, TxValueKind kind, VARIANT_BOOL bigEndian, VARIANT* Value) {
    return Guard([&] { NotYet(L"ValueAt"); });
}

STDMETHODIMP TVeldanX::SetValueAt(double offset, TxValueKind kind, VARIANT_BOOL bigEndian, VARIANT value) {
    return Guard([&] { NotYet(L"SetValueAt"); });
}

STDMETHODIMP TVeldanX::FormatSelection(TxCopyFormat format, BSTR* Value) {
    return Guard([&] { NotYet(L"FormatSelection"); });
}

STDMETHODIMP TVeldanX::CopyAs(TxCopyFormat format) {
    return Guard([&] { NotYet(L"CopyAs"); });
}

}  // namespace veldan
