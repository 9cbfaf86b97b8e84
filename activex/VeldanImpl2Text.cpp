// IVeldanX2: the code page of the character column.
#include "VeldanImpl1.h"
#include "VeldanImplShared.h"
#include "VeldanXDispids.h"

namespace veldan {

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
