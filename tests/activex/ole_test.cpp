// The OLE side of the control object: the interfaces a container asks for, class
// information, verbs and status, safety options, property pages, quick activation, and the
// module's class factory and unload rule.
#include "Common.h"

#include <objsafe.h>
#include <ocidl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

using namespace vxtest;

namespace {

// Creates one control per test and asks it for the interface under test, so each test sees a
// control no other test has touched. The tests then make the calls a container would make and
// check both the result code and the out values, often filling those with junk first so that a
// call that writes nothing is noticed. The structure-size test makes its own control for each
// case, and the two module tests use no fixture because they load the module themselves. Event
// sinks live on the stack, so a test disconnects its sink before leaving the scope.
class OleTest : public ComTest {
protected:
    // A fatal assertion in the base set-up or in Create returns only from that function, so the
    // flag is checked before going on. Without the check, Create would run on a half-prepared
    // environment.
    void SetUp() override {
        ComTest::SetUp();
        if (HasFatalFailure()) return;
        Create(X);
    }
    // The control is released first, so that it is gone before the base class undoes its own
    // set-up.
    void TearDown() override {
        X.Reset();
        ComTest::TearDown();
    }
    Ptr<IVeldanX> X;
};

TEST_F(OleTest, AnswersEveryListedInterface) {
    const IID* iids[] = {
        &IID_IUnknown, &IID_IDispatch, &IID_IVeldanX, &IID_ISupportErrorInfo, &IID_IProvideClassInfo,
        &IID_IProvideClassInfo2, &IID_IConnectionPointContainer, &IID_IOleObject, &IID_IOleControl,
        &IID_IOleInPlaceObject, &IID_IOleInPlaceActiveObject, &IID_IViewObject, &IID_IViewObject2,
        &IID_IDataObject, &IID_IPersistStreamInit, &IID_IPersistStorage, &IID_IPersistPropertyBag,
        &IID_IPerPropertyBrowsing, &IID_ISpecifyPropertyPages, &IID_IQuickActivate, &IID_IObjectSafety,
    };
    // COM compares objects by their IUnknown pointer, so this one pointer is the reference for the
    // whole loop.
    Ptr<IUnknown> identity;
    ASSERT_EQ(X->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    for (const IID* iid : iids) {
        Ptr<IUnknown> p;
        ASSERT_EQ(X->QueryInterface(*iid, p.PutVoid()), S_OK) << "interface " << iid->Data1;
        Ptr<IUnknown> back;
        // The way back starts from the interface just obtained, not from X. An interface
        // implemented by a separate helper object with its own IUnknown would return a different
        // pointer here and fail the comparison.
        p->QueryInterface(IID_IUnknown, back.PutVoid());
        EXPECT_EQ(back.p, identity.p) << "one identity for " << iid->Data1;
    }
    Ptr<IUnknown> none;
    // IOleLink belongs to linked objects, which this control is not. COM also requires a refused
    // query to set the out pointer to null, since callers may test the pointer instead of the
    // result.
    EXPECT_EQ(X->QueryInterface(IID_IOleLink, none.PutVoid()), E_NOINTERFACE);
    EXPECT_EQ(none.p, nullptr);
}

TEST_F(OleTest, ClassInformationAndErrorSupport) {
    Ptr<IProvideClassInfo2> pci;
    ASSERT_EQ(X->QueryInterface(IID_IProvideClassInfo2, pci.PutVoid()), S_OK);
    GUID g{};
    // A container uses this GUID to find out which interface its event sink has to implement, so
    // it must be the dispatch events interface and not the control's own.
    ASSERT_EQ(pci->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &g), S_OK);
    EXPECT_TRUE(IsEqualGUID(g, DIID_IVeldanXEvents));
    // 99 is not a kind the control knows, and it must be refused rather than answered with the
    // default source interface.
    EXPECT_EQ(pci->GetGUID(99, &g), E_INVALIDARG);
    Ptr<ITypeInfo> cls;
    ASSERT_EQ(pci->GetClassInfo(cls.Put()), S_OK);
    Bstr name;
    // MEMBERID_NIL asks for the documentation of the type itself instead of one of its members,
    // which here gives the name of the class.
    cls->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
    EXPECT_EQ(name.Str(), L"VeldanX");

    Ptr<ISupportErrorInfo> sei;
    ASSERT_EQ(X->QueryInterface(IID_ISupportErrorInfo, sei.PutVoid()), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IVeldanX), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IVeldanX2), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IVeldanX3), S_OK);
    // S_FALSE is a success code meaning no, so the exact value is compared. Answering yes for
    // IOleObject would make callers fetch an error object that its methods did not set.
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IOleObject), S_FALSE);

    UINT n = 0;
    ASSERT_EQ(X->GetTypeInfoCount(&n), S_OK);
    // A count of one makes 0 the only valid index, which is why index 1 is refused below with
    // DISP_E_BADINDEX.
    EXPECT_EQ(n, 1u);
    Ptr<ITypeInfo> ti;
    ASSERT_EQ(X->GetTypeInfo(0, 0, ti.Put()), S_OK);
    TYPEATTR* ta = nullptr;
    ti->GetTypeAttr(&ta);
    // The object's IDispatch describes the newest interface, which carries every member.
    EXPECT_TRUE(IsEqualGUID(ta->guid, IID_IVeldanX3));
    // The attributes belong to the type information and have to be handed back to it, so the GUID
    // is compared before this call and not after.
    ti->ReleaseTypeAttr(ta);
    EXPECT_EQ(X->GetTypeInfo(1, 0, ti.Put()), DISP_E_BADINDEX);
}

TEST_F(OleTest, MiscStatusVerbsAndUserType) {
    Ptr<IOleObject> ole;
    ASSERT_EQ(X->QueryInterface(IID_IOleObject, ole.PutVoid()), S_OK);
    DWORD status = 0;
    ASSERT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(status, 131473u);
    Ptr<IEnumOLEVERB> verbs;
    ASSERT_EQ(ole->EnumVerbs(verbs.Put()), S_OK);
    OLEVERB v[2] = {};
    ULONG got = 0;
    // Two verbs are requested and one exists. S_FALSE with a count of 1 shows that the list ends
    // there, whereas asking for a single verb could not tell one from many.
    EXPECT_EQ(verbs->Next(2, v, &got), S_FALSE);
    ASSERT_EQ(got, 1u);
    EXPECT_EQ(v[0].lVerb, 0);
    EXPECT_STREQ(v[0].lpszVerbName, L"Properties");
    // The strings an enumerator or GetUserType returns are allocated for the caller, who frees
    // them with the COM task allocator.
    CoTaskMemFree(v[0].lpszVerbName);
    CLSID clsid{};
    ASSERT_EQ(ole->GetUserClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_VeldanX));
    LPOLESTR type = nullptr;
    ASSERT_EQ(ole->GetUserType(USERCLASSTYPE_FULL, &type), S_OK);
    EXPECT_STREQ(type, L"VeldanX Control");
    CoTaskMemFree(type);
    // Verb 7 is not in the enumerated list. OLEOBJ_S_INVALIDVERB is a success code, so a check
    // with FAILED would miss it and the value is compared directly.
    EXPECT_EQ(ole->DoVerb(7, nullptr, nullptr, 0, nullptr, nullptr), OLEOBJ_S_INVALIDVERB);
    // Without a site the control cannot activate in place, and says so.
    EXPECT_TRUE(FAILED(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr)));
}

// Not safe for untrusted callers or data: nothing is reported, nothing can be enabled.
TEST_F(OleTest, ObjectSafetyRefusesUntrustedUse) {
    Ptr<IObjectSafety> safety;
    ASSERT_EQ(X->QueryInterface(IID_IObjectSafety, safety.PutVoid()), S_OK);
    for (const IID* iid : {&IID_IDispatch, &IID_IPersistPropertyBag, &IID_IPersistStreamInit}) {
        // Both start as 0xFF so that the zeros expected below must have been written by the call.
        DWORD supported = 0xFF, enabled = 0xFF;
        ASSERT_EQ(safety->GetInterfaceSafetyOptions(*iid, &supported, &enabled), S_OK);
        EXPECT_EQ(supported, 0u);
        EXPECT_EQ(enabled, 0u);
        const DWORD caller = INTERFACESAFE_FOR_UNTRUSTED_CALLER, data = INTERFACESAFE_FOR_UNTRUSTED_DATA;
        // The first argument after the interface is the mask of options to change and the second
        // their new values. Passing the same bit in both asks to switch that option on.
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(*iid, caller, caller), E_FAIL);
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(*iid, data, data), E_FAIL);
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(*iid, caller | data, caller | data), E_FAIL);
        // The mask names both options but the values are 0, which asks for the state the control
        // is already in, so it succeeds.
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(*iid, caller | data, 0), S_OK);  // turning off
    }
    DWORD s, e;
    // An interface the control does not implement is told apart from one without safety options:
    // the first gives E_NOINTERFACE, the second S_OK with zeros.
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IOleLink, &s, &e), E_NOINTERFACE);
}

TEST_F(OleTest, NoPropertyPagesAndQuickActivation) {
    Ptr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(X->QueryInterface(IID_ISpecifyPropertyPages, pages.PutVoid()), S_OK);
    // The list starts with a count of 5 and a pointer that is not null, so an implementation that
    // returns S_OK without filling it in fails the two checks below.
    CAUUID list{5, reinterpret_cast<GUID*>(1)};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    EXPECT_EQ(list.cElems, 0u);
    EXPECT_EQ(list.pElems, nullptr);

    // Quick activation connects the container's event sink in one step.
    Ptr<IQuickActivate> qa;
    ASSERT_EQ(X->QueryInterface(IID_IQuickActivate, qa.PutVoid()), S_OK);
    Sink sink;
    QACONTAINER c{};
    c.cbSize = sizeof(c);
    c.pUnkEventSink = &sink;
    QACONTROL q{};
    q.cbSize = sizeof(q);
    ASSERT_EQ(qa->QuickActivate(&c, &q), S_OK);
    // The container gets its status from this structure instead of calling GetMiscStatus, so both
    // must give the same number as in MiscStatusVerbsAndUserType.
    EXPECT_EQ(q.dwMiscStatus, 131473u);
    EXPECT_NE(q.dwEventCookie, 0u);
    // Drawing the grid raises at least one event, which is how the test sees that the sink is
    // really connected and not merely given a cookie.
    X->DrawGrid();
    EXPECT_FALSE(sink.Events.empty());
    Ptr<IConnectionPointContainer> cpc;
    X->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid());
    Ptr<IConnectionPoint> cp;
    ASSERT_EQ(cpc->FindConnectionPoint(DIID_IVeldanXEvents, cp.Put()), S_OK);
    // The cookie from quick activation has to work with the ordinary connection point.
    // Disconnecting is also needed here, because the sink dies with this function while X lives
    // until TearDown.
    EXPECT_EQ(cp->Unadvise(q.dwEventCookie), S_OK);
    // The three points are listed: both events interfaces and the property notifications.
    Ptr<IEnumConnectionPoints> e;
    ASSERT_EQ(cpc->EnumConnectionPoints(e.Put()), S_OK);
    // There is room for four, so a count of 3 proves that no fourth point is listed. Each pointer
    // returned carries a reference, released in the loop below.
    IConnectionPoint* pts[4] = {};
    ULONG got = 0;
    e->Next(4, pts, &got);
    EXPECT_EQ(got, 3u);
    for (ULONG i = 0; i < got; ++i) pts[i]->Release();
    Ptr<IConnectionPoint> notify;
    EXPECT_EQ(cpc->FindConnectionPoint(IID_IPropertyNotifySink, notify.Put()), S_OK);
    EXPECT_EQ(cpc->FindConnectionPoint(IID_IOleLink, notify.Put()), CONNECT_E_NOCONNECTION);
}

// A container says with cbSize which layout of QACONTAINER it passes, and how large its
// QACONTROL is. Whatever lies past cbSize is the container's (here: junk that faults when
// called through). A structure smaller than the first published layout is refused before
// anything is connected; the first layout is read and nothing after it; the control's
// answer stays inside its QACONTROL.
TEST_F(OleTest, QuickActivationHonoursTheStructureSizes) {
    const ULONG firstLayout = ULONG(offsetof(QACONTAINER, pBindHost));  // ends with hpal
    struct Case {
        const char* What;
        ULONG ContainerSize, ControlSize;
        HRESULT Want;
    };
    // The sizes come from offsetof and sizeof, so they follow the pointer size of the build. On
    // each side of the accepted range there is a near miss: one byte less than the first layout,
    // and a QACONTROL lacking only its last member.
    const Case cases[] = {
        {"cbSize 8", 8, sizeof(QACONTROL), E_INVALIDARG},
        {"cbSize 0", 0, sizeof(QACONTROL), E_INVALIDARG},
        {"one byte short of the first layout", firstLayout - 1, sizeof(QACONTROL), E_INVALIDARG},
        {"up to the sinks only", ULONG(offsetof(QACONTAINER, dwAmbientFlags)), sizeof(QACONTROL), E_INVALIDARG},
        {"the first layout", firstLayout, sizeof(QACONTROL), S_OK},
        {"the first layout and the bind host", ULONG(offsetof(QACONTAINER, pOleControlSite)), sizeof(QACONTROL), S_OK},
        {"the whole structure", sizeof(QACONTAINER), sizeof(QACONTROL), S_OK},
        {"a larger structure of a later layout", sizeof(QACONTAINER) + 16, sizeof(QACONTROL), S_OK},
        {"a short QACONTROL", sizeof(QACONTAINER), 8, E_INVALIDARG},
        {"a QACONTROL without its last member", sizeof(QACONTAINER), ULONG(offsetof(QACONTROL, dwPointerActivationPolicy)), E_INVALIDARG},
        {"a larger QACONTROL", sizeof(QACONTAINER), sizeof(QACONTROL) + 8, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Ptr<IVeldanX> x;
        Create(x);
        Ptr<IQuickActivate> q;
        ASSERT_EQ(x->QueryInterface(IID_IQuickActivate, q.PutVoid()), S_OK);
        // Junk everywhere, then the members the container's layout covers.
        alignas(QACONTAINER) unsigned char container[sizeof(QACONTAINER) + 32];
        memset(container, 0x41, sizeof container);
        auto* qc = reinterpret_cast<QACONTAINER*>(container);
        qc->cbSize = c.ContainerSize;
        Sink sink;
        // With cbSize 0 this is 4, the size of cbSize itself. Every put below ends beyond that, so
        // all the pointers stay junk and the control must refuse before using one.
        const size_t covered = std::max<size_t>(c.ContainerSize, sizeof(ULONG));
        auto put = [&](size_t offset, const void* value, size_t size) {
            // A member is written only if it lies wholly inside cbSize. In the case one byte short
            // of the first layout, hpal does not fit and keeps its junk, while the members before
            // it are set.
            if (offset + size <= covered) memcpy(container + offset, value, size);
        };
        const void* null = nullptr;
        IUnknown* events = &sink;
        put(offsetof(QACONTAINER, pClientSite), &null, sizeof(void*));
        put(offsetof(QACONTAINER, pAdviseSink), &null, sizeof(void*));
        put(offsetof(QACONTAINER, pPropertyNotifySink), &null, sizeof(void*));
        // This is the only pointer that is not null. The members without a put, such as pBindHost
        // and pOleControlSite, keep their junk even where cbSize covers them, so a successful
        // activation must not call through them.
        put(offsetof(QACONTAINER, pUnkEventSink), &events, sizeof(void*));
        const DWORD none = 0;
        put(offsetof(QACONTAINER, dwAmbientFlags), &none, sizeof(DWORD));
        put(offsetof(QACONTAINER, pFont), &null, sizeof(void*));
        put(offsetof(QACONTAINER, pUndoMgr), &null, sizeof(void*));
        put(offsetof(QACONTAINER, hpal), &null, sizeof(void*));
        alignas(QACONTROL) unsigned char control[sizeof(QACONTROL) + 16];
        memset(control, 0x5A, sizeof control);
        auto* qr = reinterpret_cast<QACONTROL*>(control);
        qr->cbSize = c.ControlSize;
        EXPECT_EQ(q->QuickActivate(qc, qr), c.Want);
        // Nothing past the control's structure is written, nor past a short one.
        const size_t end = c.Want == S_OK ? sizeof(QACONTROL) : sizeof(ULONG);
        for (size_t i = end; i < sizeof control; ++i) ASSERT_EQ(control[i], 0x5A) << "byte " << i;
        // Drawing also after a refusal shows that the control still works, and it would raise
        // events if the sink had been connected before the size was checked.
        x->DrawGrid();
        if (c.Want == S_OK) {
            EXPECT_EQ(qr->dwMiscStatus, 131473u);
            EXPECT_NE(qr->dwEventCookie, 0u);
            EXPECT_FALSE(sink.Events.empty()) << "the event sink is connected";
            Ptr<IConnectionPointContainer> cpc;
            x->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid());
            Ptr<IConnectionPoint> cp;
            cpc->FindConnectionPoint(DIID_IVeldanXEvents, cp.Put());
            // The sink is declared after x and so is destroyed before it. Without this the control
            // would be left with a pointer to a dead sink.
            EXPECT_EQ(cp->Unadvise(qr->dwEventCookie), S_OK);
        } else {
            EXPECT_TRUE(sink.Events.empty()) << "a refused activation connects nothing";
        }
    }
}

// The module itself, loaded directly: one class, and unloading only when nothing is left.
TEST(ModuleTest, FactoryAndUnloadRule) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    HMODULE m = LoadLibraryW(ModulePath().c_str());
    ASSERT_NE(m, nullptr);
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();
    // The cast goes through void* because compilers may warn about a direct conversion between
    // unrelated function types.
    auto getClass = reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(m, "DllGetClassObject")));
    auto canUnload = reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(GetProcAddress(m, "DllCanUnloadNow")));
    ASSERT_TRUE(getClass && canUnload);
    Ptr<IClassFactory> f;
    // An interface identifier is passed where a class identifier belongs, so the module must look
    // at the value and not hand out its factory for anything.
    EXPECT_EQ(getClass(IID_IVeldanX, IID_IClassFactory, f.PutVoid()), CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(getClass(CLSID_VeldanX, IID_IClassFactory, f.PutVoid()), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);  // a factory reference counts as a lock
    Ptr<IVeldanX> a, b;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IVeldanX, a.PutVoid()), S_OK);
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IVeldanX, b.PutVoid()), S_OK);
    EXPECT_NE(a.p, b.p);
    Ptr<IUnknown> agg;
    // A non-null outer object asks for aggregation, which the class refuses. The refusal must not
    // leave an object counted, or the last unload check would fail.
    EXPECT_EQ(f->CreateInstance(a.p, IID_IUnknown, agg.PutVoid()), CLASS_E_NOAGGREGATION);
    // The factory goes before the objects, so the next S_FALSE can only come from the two
    // controls.
    f.Reset();
    EXPECT_EQ(canUnload(), S_FALSE);  // objects live
    a.Reset();
    b.Reset();
    // Every interface pointer has to be released before FreeLibrary, because the code behind its
    // methods leaves memory with the module.
    EXPECT_EQ(canUnload(), S_OK);
    FreeLibrary(m);
    OleUninitialize();
}

}  // namespace

namespace {

// The module's resources: the type library, the 16 x 15, 16-colour toolbox image and a
// version resource that announces self-registration.
TEST(ModuleTest, ResourcesOfTheModule) {
    // Loading as a data file gives access to the resources without running the module's entry
    // point, so this test needs no OLE initialisation.
    HMODULE m = LoadLibraryExW(ModulePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(1), L"TYPELIB"), nullptr);
    HRSRC bmp = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(2));  // RT_BITMAP
    ASSERT_NE(bmp, nullptr);
    // A bitmap resource has no file header and begins directly with the BITMAPINFOHEADER. The
    // pointer leads into the mapped module, so it is read before FreeLibrary.
    auto* info = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(m, bmp)));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->biWidth, 16);
    EXPECT_EQ(info->biHeight, 15);
    EXPECT_EQ(info->biBitCount, 4);
    FreeLibrary(m);

    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(ModulePath().c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(ModulePath().c_str(), 0, size, data.data()));
    void* value = nullptr;
    UINT len = 0;
    EXPECT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904E4\\OLESelfRegister", &value, &len));
    EXPECT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904E4\\OriginalFilename", &value, &len));
    // VerQueryValueW returns a pointer into data rather than a copy, so the name is valid for as
    // long as the vector is.
    EXPECT_STREQ(static_cast<const wchar_t*>(value), L"VeldanXControl1.ocx");
}

}  // namespace
