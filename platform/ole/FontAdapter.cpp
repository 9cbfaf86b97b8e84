// The font adapter between the control's font values and standard OLE font objects.
#include "FontAdapter.h"

#include <cmath>

namespace veldan::ole {

TFont FontFromOle(IFont* font, const TFont& base) {
    TFont f = base;
    TBstr name;
    if (SUCCEEDED(font->get_Name(name.Put())) && name.Get()) f.Name = WideToAnsi(name.Get());
    CY size{};
    if (SUCCEEDED(font->get_Size(&size))) {
        // Ten-thousandths of a point, rounded to whole points.
        int64_t points = (size.int64 + 5000) / 10000;
        f.Size = int(points < 1 ? 1 : (points > 32767 ? 32767 : points));
    }
    BOOL b = FALSE;
    f.Style = 0;
    if (SUCCEEDED(font->get_Bold(&b)) && b) f.Style |= fsBold;
    if (SUCCEEDED(font->get_Italic(&b)) && b) f.Style |= fsItalic;
    if (SUCCEEDED(font->get_Underline(&b)) && b) f.Style |= fsUnderline;
    if (SUCCEEDED(font->get_Strikethrough(&b)) && b) f.Style |= fsStrikeOut;
    SHORT charset = 0;
    if (SUCCEEDED(font->get_Charset(&charset))) f.Charset = uint8_t(charset);
    return f;
}

HRESULT NewOleFont(const TFont& font, IFont** out) {
    std::wstring name = AnsiToWide(font.Name);
    FONTDESC desc{};
    desc.cbSizeofstruct = sizeof(desc);
    desc.lpstrName = name.data();
    desc.cySize.int64 = int64_t(font.Size) * 10000;
    desc.sWeight = (font.Style & fsBold) ? FW_BOLD : FW_NORMAL;
    desc.sCharset = font.Charset;
    desc.fItalic = (font.Style & fsItalic) != 0;
    desc.fUnderline = (font.Style & fsUnderline) != 0;
    desc.fStrikethrough = (font.Style & fsStrikeOut) != 0;
    return OleCreateFontIndirect(&desc, IID_IFont, reinterpret_cast<void**>(out));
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
    if (FAILED(fontDisp->QueryInterface(IID_IFont, font.PutVoid())) || !font) return E_INVALIDARG;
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
        if (FFont) FApply(FontFromOle(FFont.Get(), FCurrent()));
    } catch (...) {
        return E_UNEXPECTED;
    }
    return S_OK;
}

}  // namespace veldan::ole
