// IVeldanX2: large documents and the members with 64-bit offsets (as double).
#include "VeldanImpl1.h"
#include "VeldanImplFrames.h"
#include "VeldanXDispids.h"

namespace veldan {

namespace {

// A byte the member names must be one of the document's.
int64_t ByteOffsetArg(const TVeldan& e, double v, const wchar_t* member) {
    const int64_t offset = OffsetArg(v, member, L"offset");
    // The last byte sits at DataSize() - 1: with 10 bytes, offset 9 passes and 10 is refused.
    // Offset 0 of an empty document is refused as well.
    if (offset >= e.DataSize())
        throw ole::EOleSysError(E_INVALIDARG, std::wstring(member) + L": offset " + std::to_wstring(offset) +
                                                  L" is outside the document of " + std::to_wstring(e.DataSize()) +
                                                  L" bytes");
    return offset;
}

VARIANT R8(double v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_R8;
    r.dblVal = v;
    return r;
}

}  // namespace

STDMETHODIMP TVeldanX::get_LargeDocuments(VARIANT_BOOL* Value) {
    return Result(Value, [&] { return VB(E().LargeDocuments()); });
}

STDMETHODIMP TVeldanX::put_LargeDocuments(VARIANT_BOOL Value) {
    return Put(DISPID_VX2_LargeDocuments, [&] {
        Check(E().SetLargeDocuments(Value != VARIANT_FALSE), L"LargeDocuments",
              L"the document is larger than 2147483647 bytes");
    });
}

STDMETHODIMP TVeldanX::get_DataSize64(double* Value) {
    return Result(Value, [&] { return Double64(E().DataSize()); });
}

STDMETHODIMP TVeldanX::get_TopOffset64(double* Value) {
    return Result(Value, [&] { return Double64(E().GetTopOffset()); });
}

// A view position, not a setting: not persisted, and no property change is announced.
STDMETHODIMP TVeldanX::put_TopOffset64(double Value) {
    return Guard([&] {
        const int64_t offset = OffsetArg(Value, L"TopOffset64", L"the offset");
        // An offset beyond the allowed range is pulled back into it and not reported as an error;
        // OffsetArg still refuses a number that is no offset at all.
        E().SetTopOffset(E().ClampTopOffset(offset));
        // Comes after the new top is set, so the drawing starts from the new position.
        E().DrawGrid();
    });
}

STDMETHODIMP TVeldanX::GetCurrentAdr64(double* Value) {
    return Result(Value, [&] { return Double64(E().GetCurrentAdr()); });
}

STDMETHODIMP TVeldanX::GotoAdr64(double adr) {
    return Guard([&] { E().GotoAdr(OffsetArg(adr, L"GotoAdr64", L"adr")); });
}

STDMETHODIMP TVeldanX::SetSelection64(VARIANT_BOOL bSel, double selStart, double selEnd) {
    return Guard([&] {
        const int64_t first = OffsetArg(selStart, L"SetSelection64", L"selStart");
        // Both ends are converted before the editor is touched, so a bad selEnd leaves the current
        // selection as it was.
        const int64_t last = OffsetArg(selEnd, L"SetSelection64", L"selEnd");
        E().SetSelection(bSel != VARIANT_FALSE, first, last);
    });
}

STDMETHODIMP TVeldanX::GetSelection64(VARIANT* selStart, VARIANT* selEnd, VARIANT_BOOL* Value) {
    // Result tests Value alone, so the two VARIANT pointers need their own check before they are
    // written.
    if (!selStart || !selEnd) return ReportError(E_POINTER, L"GetSelection64: null argument pointer");
    // Treats the VARIANTs as uninitialized output: nothing they held is freed, and a call that
    // fails later leaves them empty.
    VariantInit(selStart);
    VariantInit(selEnd);
    return Result(Value, [&] {
        // The editor reports an inclusive or exclusive end as it defines it; the number is passed
        // on unaltered, with -1 in both places when nothing is shown.
        int64_t first = -1, last = -1;
        const bool shown = E().ShownSelection(first, last);
        *selStart = R8(shown ? Double64(first) : -1.0);
        *selEnd = R8(shown ? Double64(last) : -1.0);
        return VB(shown);
    });
}

STDMETHODIMP TVeldanX::get_SelStart64(double* Value) {
    return Result(Value, [&] {
        int64_t first = -1, last = -1;
        // No offset is negative, so -1 is free to mean that no selection is shown.
        return E().ShownSelection(first, last) ? Double64(first) : -1.0;
    });
}

STDMETHODIMP TVeldanX::get_SelEnd64(double* Value) {
    return Result(Value, [&] {
        int64_t first = -1, last = -1;
        return E().ShownSelection(first, last) ? Double64(last) : -1.0;
    });
}

STDMETHODIMP TVeldanX::GetByteData64(double offset, unsigned char* Value) {
    return Result(Value, [&] { return ReadByteArg(E(), ByteOffsetArg(E(), offset, L"GetByteData64"), L"GetByteData64"); });
}

STDMETHODIMP TVeldanX::SetByteData64(double offset, unsigned char Value) {
    return Guard([&] {
        const int64_t at = ByteOffsetArg(E(), offset, L"SetByteData64");
        CheckBusy(E().SetByteData(at, Value), E(), L"SetByteData64");
    });
}

STDMETHODIMP TVeldanX::SearchFrom(BSTR str, VARIANT_BOOL forward, VARIANT_BOOL ignoreCase, double start, double* Value) {
    return Result(Value, [&] {
        const int64_t from = OffsetArg(start, L"SearchFrom", L"start");
        const bool caseSens = ignoreCase == VARIANT_FALSE, fwd = forward != VARIANT_FALSE;
        CheckBusy(E().OperationAllowed(), E(), L"SearchFrom");
        if (E().CharCodePage() != 0) return Double64(E().FindTextFrom(CharText(str), caseSens, fwd, from));
        return Double64(E().FindFrom(ole::WideToAnsi(str), caseSens, fwd, from));
    });
}

}  // namespace veldan
