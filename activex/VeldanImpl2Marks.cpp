// IVeldanX2: highlighted ranges and bookmarks.
#include "VeldanImpl1.h"
#include "VeldanImplShared.h"
#include "VeldanXDispids.h"

namespace veldan {

namespace {

[[noreturn]] void NotYet(const wchar_t* member) {
    throw ole::EOleSysError(E_NOTIMPL, std::wstring(member) + L": not available in this build");
}

}  // namespace

STDMETHODIMP TVeldanX::AddHighlight(double start, double length, OLE_COLOR foreColor, OLE_COLOR backColor, BSTR hint, LONG* Value) {
    return Guard([&] { NotYet(L"AddHighlight"); });
}

STDMETHODIMP TVeldanX::RemoveHighlight(LONG id) {
    return Guard([&] { NotYet(L"RemoveHighlight"); });
}

STDMETHODIMP TVeldanX::ClearHighlights() {
    return Guard([&] { NotYet(L"ClearHighlights"); });
}

STDMETHODIMP TVeldanX::get_HighlightCount(LONG* Value) {
    return Guard([&] { NotYet(L"HighlightCount"); });
}

STDMETHODIMP TVeldanX::HighlightAt(double offset, LONG* Value) {
    return Guard([&] { NotYet(L"HighlightAt"); });
}

STDMETHODIMP TVeldanX::HighlightRange(LONG id, VARIANT* start, VARIANT* length) {
    return Guard([&] { NotYet(L"HighlightRange"); });
}

STDMETHODIMP TVeldanX::HighlightStart(LONG id, double* Value) {
    return Guard([&] { NotYet(L"HighlightStart"); });
}

STDMETHODIMP TVeldanX::HighlightLength(LONG id, double* Value) {
    return Guard([&] { NotYet(L"HighlightLength"); });
}

STDMETHODIMP TVeldanX::HighlightHint(LONG id, BSTR* Value) {
    return Guard([&] { NotYet(L"HighlightHint"); });
}

STDMETHODIMP TVeldanX::NextHighlight(double offset, double* Value) {
    return Guard([&] { NotYet(L"NextHighlight"); });
}

STDMETHODIMP TVeldanX::PrevHighlight(double offset, double* Value) {
    return Guard([&] { NotYet(L"PrevHighlight"); });
}

}  // namespace veldan
