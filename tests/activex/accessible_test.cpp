// The control's accessible name comes from its container: the ambient DisplayName of the
// client site, read when a client asks, with a generic name when the site has none.
#include <oleacc.h>
#include <olectl.h>

#include "Common.h"

using namespace vxtest;

namespace {

// A client site whose ambient DisplayName is Name; Fail makes every ambient read fail.
class NamingSite : public IOleClientSite, public IDispatch {
public:
    // Copied into a fresh string at each ambient read, so the test can change it between reads.
    std::wstring Name;
    bool Fail = false;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Both bases bring their own IUnknown. IID_IUnknown has to give the same pointer each
        // time, because COM compares objects by it, so the site's base serves for both of the
        // first two interfaces.
        if (iid == IID_IUnknown || iid == IID_IOleClientSite) *out = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IDispatch) *out = static_cast<IDispatch*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++FRefs; }
    STDMETHODIMP_(ULONG) Release() override { return --FRefs; }  // lives on the test's stack

    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** m) override {
        if (m) *m = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** c) override {
        if (c) *c = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        if (n) *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        // Fail gives the same answer as a property the site does not know, so a refusing site
        // looks to the control like one without a DisplayName.
        if (Fail || id != DISPID_AMBIENT_DISPLAYNAME || !result) return DISP_E_MEMBERNOTFOUND;
        VariantInit(result);
        result->vt = VT_BSTR;
        // An empty Name still gives a non-null string of length zero and S_OK, so that row tests
        // an empty answer and not a failed read. The caller frees the string.
        result->bstrVal = SysAllocString(Name.c_str());
        return S_OK;
    }

private:
    ULONG FRefs = 1;
};

class AccessibleNameTest : public ComTest {};

TEST_F(AccessibleNameTest, NameIsTheContainersDisplayNameOrGeneric) {
    Ptr<IVeldanX> x;
    Create(x);
    Ptr<IOleObject> ole;
    ASSERT_EQ(x->QueryInterface(IID_IOleObject, ole.PutVoid()), S_OK);
    Ptr<IOleWindow> w;
    ASSERT_EQ(x->QueryInterface(IID_IOleWindow, w.PutVoid()), S_OK);
    HWND wnd = nullptr;
    ASSERT_EQ(w->GetWindow(&wnd), S_OK);
    Ptr<IAccessible> acc;
    // Asked for once, before there is any site. The rows share this object, so a name fixed at its
    // creation would fail from the second row on.
    ASSERT_EQ(AccessibleObjectFromWindow(wnd, DWORD(OBJID_CLIENT), __uuidof(IAccessible), acc.PutVoid()), S_OK);
    auto name = [&] {
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR b = nullptr;
        EXPECT_EQ(acc->get_accName(self, &b), S_OK);
        std::wstring s = b ? b : L"<null>";
        SysFreeString(b);
        return s;
    };

    // Declared after ole and x, so it is destroyed before they let go of the control. The last row
    // must therefore pass a null site, or the control would keep a pointer into a dead stack
    // object.
    NamingSite site;
    struct {
        const char* What;
        bool Sited, Fail;
        std::wstring Name, Heard;
    } cases[] = {
        {"no site", false, false, L"", L"Hex editor"},
        {"a named form control", true, false, L"HexView1", L"HexView1"},
        {"renamed", true, false, L"Dump of COM1", L"Dump of COM1"},
        {"an empty name", true, false, L"", L"Hex editor"},
        {"a site that refuses", true, true, L"x", L"Hex editor"},
        {"site taken away", false, false, L"HexView1", L"Hex editor"},
    };
    for (const auto& c : cases) {
        // Set before the site is handed over, in case the control reads the name during
        // SetClientSite. In the last row Name is still filled in, so a control that held on to the
        // old site would be caught.
        site.Name = c.Name;
        site.Fail = c.Fail;
        ASSERT_EQ(ole->SetClientSite(c.Sited ? static_cast<IOleClientSite*>(&site) : nullptr), S_OK) << c.What;
        EXPECT_EQ(name(), c.Heard) << c.What;
    }
}

}  // namespace
