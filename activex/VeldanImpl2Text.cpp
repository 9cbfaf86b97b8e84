// IVeldanX2: the code page of the character column.
#include "VeldanImpl1.h"
#include "VeldanImplFrames.h"
#include "VeldanXDispids.h"

namespace veldan {

std::string CharText(BSTR s) {
    std::string out;
    const std::wstring_view w = s ? std::wstring_view(s, SysStringLen(s)) : std::wstring_view();
    // A lone surrogate is no character of any page: it becomes a byte that no UTF-8 text holds,
    // so that encoding fails as for any character the page lacks.
    if (!win32::WideToUtf8(w, out)) out.assign(1, char(0xFF));
    return out;
}

STDMETHODIMP TVeldanX::get_CharCodePage(LONG* Value) {
    return Result(Value, [&] { return LONG(E().CharCodePage()); });
}

STDMETHODIMP TVeldanX::put_CharCodePage(LONG Value) {
    return Put(DISPID_VX2_CharCodePage, [&] {
        if (!E().SetCharCodePage(Value))
            throw ole::EOleSysError(E_INVALIDARG, L"CharCodePage: " + std::to_wstring(Value) +
                                                      L" is not one of 0, 37, 437, 850, 1140, 1250, 1251, 1252, 20127, 65001");
    });
}

}  // namespace veldan
