// The font adapter between the control's font values and standard OLE font objects.
#include "FontAdapter.h"

#include <cmath>

namespace veldan::ole {

// Moves the control's font between its own TFont values and OLE font objects, with TPersistFont as
// the form in between for both directions. The free functions read an object into that description
// or build an object from it. The adapter keeps one bound font object and listens to its
// property-change notifications. A change made through the object is read back, merged over the
// current font and handed to FApply. Disconnect has to run before the owner goes away, since it
// ends both the subscription and the callbacks.
void ReadOleFont(IFont* font, TPersistFont& d) {
    TBstr name;
    if (SUCCEEDED(font->get_Name(name.Put())) && name.Get()) {
        std::wstring n = name.Str();
        d.Name.assign(n.begin(), n.end());
    }
    CY size{};
    if (SUCCEEDED(font->get_Size(&size))) d.Size = size.int64;
    BOOL b = FALSE;
    d.Bold = SUCCEEDED(font->get_Bold(&b)) && b;
    b = FALSE;
    d.Italic = SUCCEEDED(font->get_Italic(&b)) && b;
    b = FALSE;
    d.Underline = SUCCEEDED(font->get_Underline(&b)) && b;
    b = FALSE;
    d.Strikethrough = SUCCEEDED(font->get_Strikethrough(&b)) && b;
    SHORT charset = 0;
    if (SUCCEEDED(font->get_Charset(&charset))) d.Charset = uint8_t(charset);
}

HRESULT NewOleFont(const TPersistFont& d, REFIID iid, void** out) {
    std::wstring name(d.Name.begin(), d.Name.end());
    FONTDESC desc{};
    desc.cbSizeofstruct = sizeof(desc);
    // FONTDESC wants a writable, null-terminated pointer, hence the local copy. It has to live
    // until the create call returns.
    desc.lpstrName = name.data();
    desc.cySize.int64 = d.Size;
    // Weight is reduced to two values, so a semibold font comes back as either normal or bold.
    desc.sWeight = d.Bold ? FW_BOLD : FW_NORMAL;
    desc.sCharset = d.Charset;
    desc.fItalic = d.Italic;
    desc.fUnderline = d.Underline;
    desc.fStrikethrough = d.Strikethrough;
    return OleCreateFontIndirect(&desc, iid, out);
}

namespace {

TPersistFont Describe(const TFont& font) {
    TPersistFont d;
    std::wstring name = AnsiToWide(font.Name);
    d.Name.assign(name.begin(), name.end());
    // Whole points become ten-thousandths, the scale of OLE's CY: 12 points is stored as 120000.
    d.Size = int64_t(font.Size) * 10000;
    d.Bold = (font.Style & fsBold) != 0;
    d.Italic = (font.Style & fsItalic) != 0;
    d.Underline = (font.Style & fsUnderline) != 0;
    d.Strikethrough = (font.Style & fsStrikeOut) != 0;
    d.Charset = font.Charset;
    return d;
}

}  // namespace

TFont FontFromOle(IFont* font, const TFont& base) {
    // What the object does not give stays as the base has it.
    TPersistFont d = Describe(base);
    ReadOleFont(font, d);
    // Starting from base keeps whatever the description has no field for, such as the colour.
    TFont f = base;
    std::wstring name(d.Name.begin(), d.Name.end());
    f.Name = WideToAnsi(name.data(), name.size());
    // Ten-thousandths of a point, rounded to whole points.
    int64_t points = (d.Size + 5000) / 10000;
    // 82500 (8.25 pt) gives 87500 / 10000 = 8, and 85000 gives 9. Anything that rounds below 1
    // becomes 1, so 4000 ends as one point, not zero.
    f.Size = int(points < 1 ? 1 : (points > 32767 ? 32767 : points));
    // Styles are rebuilt from nothing, so one switched off in the object does not survive from
    // base.
    f.Style = 0;
    if (d.Bold) f.Style |= fsBold;
    if (d.Italic) f.Style |= fsItalic;
    if (d.Underline) f.Style |= fsUnderline;
    if (d.Strikethrough) f.Style |= fsStrikeOut;
    f.Charset = d.Charset;
    return f;
}

HRESULT NewOleFont(const TFont& font, IFont** out) {
    return NewOleFont(Describe(font), IID_IFont, reinterpret_cast<void**>(out));
}

TFontAdapter::TFontAdapter(std::function<TFont()> current, std::function<void(const TFont&)> apply)
    : FCurrent(std::move(current)), FApply(std::move(apply)) {}

TFontAdapter::~TFontAdapter() { Disconnect(); }

TComPtr<TFontAdapter> TFontAdapter::Create(std::function<TFont()> current,
                                           std::function<void(const TFont&)> apply) {
    auto* a = new TFontAdapter(std::move(current), std::move(apply));
    return TComPtr<TFontAdapter>(a, false);
}

STDMETHODIMP_(ULONG) TFontAdapter::AddRef() { return ULONG(InterlockedIncrement(&FRefs)); }

STDMETHODIMP_(ULONG) TFontAdapter::Release() {
    LONG n = InterlockedDecrement(&FRefs);
    if (n == 0) delete this;
    return ULONG(n);
}

// The adapter holds the font and the font's connection point holds the adapter. Unadvise breaks
// that cycle; waiting for the destructor would not, as the count could not reach zero. A second
// call finds everything cleared and does nothing.
void TFontAdapter::Disconnect() {
    if (FPoint && FCookie) FPoint->Unadvise(FCookie);
    FPoint.Reset();
    FCookie = 0;
    FFont.Reset();
}

HRESULT TFontAdapter::Connect(IFont* font) {
    Disconnect();
    FFont = TComPtr<IFont>(font);
    TComPtr<IConnectionPointContainer> cpc =
        FFont.As<IConnectionPointContainer>(IID_IConnectionPointContainer);
    // Notifications are optional: a font without this connection point, or one that refuses the
    // sink, stays bound and Connect still succeeds.
    if (cpc && SUCCEEDED(cpc->FindConnectionPoint(IID_IPropertyNotifySink, FPoint.Put())) && FPoint) {
        if (FAILED(FPoint->Advise(static_cast<IPropertyNotifySink*>(this), &FCookie))) {
            FPoint.Reset();
            FCookie = 0;
        }
    }
    return S_OK;
}

HRESULT TFontAdapter::GetFontDisp(IFontDisp** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Later calls return the same object, so edits a host makes through it keep reaching the
    // control.
    if (!FFont) {
        TComPtr<IFont> font;
        HRESULT hr = NewOleFont(FCurrent(), font.Put());
        if (FAILED(hr)) return hr;
        Connect(font.Get());
    }
    return FFont->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(out));
}

HRESULT TFontAdapter::SetFontDisp(IDispatch* fontDisp) {
    if (!fontDisp) return E_POINTER;
    TComPtr<IFont> font;
    // An object that is not a font is refused before the existing binding is touched.
    if (FAILED(fontDisp->QueryInterface(IID_IFont, font.PutVoid())) || !font) return E_INVALIDARG;
    // Setting the object already bound keeps its subscription, but its attributes are still copied
    // below.
    if (font.Get() != FFont.Get()) Connect(font.Get());
    FApply(FontFromOle(font.Get(), FCurrent()));
    return S_OK;
}

STDMETHODIMP TFontAdapter::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyNotifySink)) {
        *out = static_cast<IPropertyNotifySink*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP TFontAdapter::OnChanged(DISPID) {
    // Called by the font object: nothing may escape into it. The control may go away inside
    // apply (a host's handler of the repaint's events); this adapter stays until it returns.
    TComPtr<TFontAdapter> self(this);
    try {
        // The changed property's id is ignored and the whole font is read again. After Disconnect
        // FFont is null, so a late notification does nothing and still returns S_OK.
        if (FFont) FApply(FontFromOle(FFont.Get(), FCurrent()));
    } catch (...) {
        return E_UNEXPECTED;
    }
    return S_OK;
}

}  // namespace veldan::ole
