// TFontAdapter: binds one of the control's fonts to a standard OLE font object and follows
// the changes a host makes through that object.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <functional>

#include "../Platform.h"
#include "ComUtil.h"
#include "PersistFormat.h"

namespace veldan::ole {

// The one conversion between standard font objects and values. A font object's attributes are
// described as the persisted stream keeps them (UTF-16 name, size in ten-thousandths of a
// point, four styles, character set); the control's font values go through that description.

// Reads the object's attributes into `d`. A name, size or character set the object does not give
// leaves that field as it was; a style it does not give is off.
void ReadOleFont(IFont* font, TPersistFont& d);
// A new standard font object with the attributes of `d`, asked for interface iid.
HRESULT NewOleFont(const TPersistFont& d, REFIID iid, void** out);

// Copies the object's attributes into a font value (name, size rounded to whole points, bold,
// italic, underline, strikethrough, character set); the colour of `base` is kept.
TFont FontFromOle(IFont* font, const TFont& base);
// A new standard font object with the attributes of `font`.
HRESULT NewOleFont(const TFont& font, IFont** out);

class TFontAdapter : public IPropertyNotifySink {
public:
    // current reads the control's font; apply stores a font into the control (which lays out
    // and repaints as its font setter does).
    static TComPtr<TFontAdapter> Create(std::function<TFont()> current,
                                        std::function<void(const TFont&)> apply);
    TFontAdapter(const TFontAdapter&) = delete;
    TFontAdapter& operator=(const TFontAdapter&) = delete;

    // The bound font object; created from the control's font on first use.
    HRESULT GetFontDisp(IFontDisp** out);
    // Binds to the host's font object and copies its attributes into the control's font.
    HRESULT SetFontDisp(IDispatch* font);
    // Drops the binding (the control is going away); current and apply are not called after.
    void Disconnect();

    // IPropertyNotifySink. Counted references: the control holds one, the font object it
    // listens to another, so a notification under way outlives the control it reaches.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP OnChanged(DISPID id) override;
    STDMETHODIMP OnRequestEdit(DISPID id) override { return S_OK; }

private:
    TFontAdapter(std::function<TFont()> current, std::function<void(const TFont&)> apply);
    virtual ~TFontAdapter();
    HRESULT Connect(IFont* font);

    LONG FRefs = 1;

    std::function<TFont()> FCurrent;
    std::function<void(const TFont&)> FApply;
    TComPtr<IFont> FFont;
    TComPtr<IConnectionPoint> FPoint;
    DWORD FCookie = 0;
};

}  // namespace veldan::ole
