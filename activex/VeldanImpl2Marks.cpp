// IVeldanX2: highlighted ranges and bookmarks.
#include "VeldanImpl1.h"
#include "VeldanImplFrames.h"
#include "VeldanXDispids.h"

namespace veldan {

namespace {

// Turns an unknown id into one exception, which Guard reports as E_INVALIDARG. member only
// prefixes the message, so each caller passes its own published name. The highlight comes back by
// value, so callers read Start, Length or Hint from their own copy.
THighlight Known(const TVeldan& v, LONG id, const wchar_t* member) {
    THighlight h;
    if (!v.Highlights().Get(int32_t(id), h))
        throw ole::EOleSysError(E_INVALIDARG, std::wstring(member) + L": no highlight has this id");
    return h;
}

// VariantClear has to come first: it reads the old vt to release a string or object, which would
// leak if vt were overwritten before. v must therefore be an initialised VARIANT.
void SetDouble(VARIANT* v, double d) {
    VariantClear(v);
    v->vt = VT_R8;
    v->dblVal = d;
}

}  // namespace

STDMETHODIMP TVeldanX::AddHighlight(double start, double length, OLE_COLOR foreColor, OLE_COLOR backColor, BSTR hint, LONG* Value) {
    return Result(Value, [&] {
        const int64_t s = OffsetArg(start, L"AddHighlight", L"start");
        const int64_t n = OffsetArg(length, L"AddHighlight", L"length");
        // OffsetArg lets 0 through, so the empty range is refused here.
        if (n < 1) throw ole::EOleSysError(E_INVALIDARG, L"AddHighlight: length must be at least 1");
        // Compares n with the room left instead of adding s + n; the first test keeps that room
        // from going negative. In a document of 100 bytes, start 90 takes length 10 but not 11,
        // and start 100 takes none.
        if (s > E().DataSize() || n > E().DataSize() - s)
            throw ole::EOleSysError(E_INVALIDARG, L"AddHighlight: the range must lie inside the document");
        std::string text;
        if (!win32::WideToUtf8(std::wstring_view(hint ? hint : L"", hint ? SysStringLen(hint) : 0), text))
            throw ole::EOleSysError(E_INVALIDARG, L"AddHighlight: hint is not valid Unicode text");
        const int32_t id = E().AddHighlight(s, n, {TColor(foreColor), TColor(backColor)}, std::move(text));
        if (id == 0) throw ole::EOleSysError(E_FAIL, L"AddHighlight: no highlight ids are left");
        return LONG(id);
    });
}

STDMETHODIMP TVeldanX::RemoveHighlight(LONG id) {
    return Guard([&] {
        if (!E().RemoveHighlight(int32_t(id)))
            throw ole::EOleSysError(E_INVALIDARG, L"RemoveHighlight: no highlight has this id");
    });
}

STDMETHODIMP TVeldanX::ClearHighlights() {
    return Guard([&] { E().ClearHighlights(); });
}

STDMETHODIMP TVeldanX::get_HighlightCount(LONG* Value) {
    return Result(Value, [&] { return Offset32(int64_t(E().Highlights().Count()), L"HighlightCount"); });
}

STDMETHODIMP TVeldanX::HighlightAt(double offset, LONG* Value) {
    return Result(Value, [&] { return LONG(E().Highlights().At(OffsetArg(offset, L"HighlightAt", L"offset"))); });
}

STDMETHODIMP TVeldanX::HighlightRange(LONG id, VARIANT* start, VARIANT* length) {
    if (!start || !length) return ReportError(E_POINTER, L"HighlightRange: null result pointer");
    // An unknown id leaves both empty, not holding what the caller had in them.
    VariantClear(start);
    VariantClear(length);
    return Guard([&] {
        // The lookup comes before both stores, so a failure never leaves just one of the two
        // filled.
        const THighlight h = Known(E(), id, L"HighlightRange");
        SetDouble(start, Double64(h.Start));
        SetDouble(length, Double64(h.Length));
    });
}

STDMETHODIMP TVeldanX::HighlightStart(LONG id, double* Value) {
    // Result presets only pointer results, so after an unknown id *Value still holds what the
    // caller had there.
    return Result(Value, [&] { return Double64(Known(E(), id, L"HighlightStart").Start); });
}

STDMETHODIMP TVeldanX::HighlightLength(LONG id, double* Value) {
    return Result(Value, [&] { return Double64(Known(E(), id, L"HighlightLength").Length); });
}

STDMETHODIMP TVeldanX::HighlightHint(LONG id, BSTR* Value) {
    return Result(Value, [&] {
        std::wstring w;
        if (!win32::Utf8ToWide(Known(E(), id, L"HighlightHint").Hint, w)) w.clear();  // kept well-formed on the way in
        return NewBstr(w);
    });
}

// An offset such as -1 or 2.5 fails in OffsetArg before the lookup; one past the document's end is
// not refused here.
STDMETHODIMP TVeldanX::NextHighlight(double offset, double* Value) {
    return Result(Value, [&] {
        return Double64(E().Highlights().NextStart(OffsetArg(offset, L"NextHighlight", L"offset")));
    });
}

STDMETHODIMP TVeldanX::PrevHighlight(double offset, double* Value) {
    return Result(Value, [&] {
        return Double64(E().Highlights().PrevStart(OffsetArg(offset, L"PrevHighlight", L"offset")));
    });
}

}  // namespace veldan
