// IVeldanX2: the host's handles on long operations.
#include "VeldanImpl1.h"
#include "VeldanImplFrames.h"

namespace veldan {

STDMETHODIMP TVeldanX::CancelOperation() {
    // Guard answers E_PENDING only if the editor's refusal count moved during this call, so a busy
    // editor does not by itself block cancelling.
    return Guard([&] { E().CancelOperation(); });
}

STDMETHODIMP TVeldanX::get_Busy(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().Busy()); });
}

STDMETHODIMP TVeldanX::get_LastOperationCancelled(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().LastOperationCancelled()); });
}

}  // namespace veldan
