// TActiveXControl: the control base of our ActiveX framework. It answers the OLE embedding,
// persistence, connection-point and class-information interfaces for a windowed control
// whose primary interface is a dual interface described by the module's type library.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <objsafe.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "../Platform.h"
#include "ComServer.h"
#include "ComUtil.h"
#include "ConnectionPoint.h"
#include "PersistFormat.h"

namespace veldan::ole {

// Removes the framework's window class when the module unloads (its classes outlive it
// otherwise, and a reloaded module could not create its parking windows).
void UnregisterParkingClass(HINSTANCE module);

class TActiveXControl : public IOleObject,
                        public IOleControl,
                        public IOleInPlaceObject,
                        public IOleInPlaceActiveObject,
                        public IViewObject2,
                        public IDataObject,
                        public IPersistStreamInit,
                        public IPersistStorage,
                        public IPersistPropertyBag,
                        public IPerPropertyBrowsing,
                        public ISpecifyPropertyPages,
                        public IQuickActivate,
                        public IObjectSafety,
                        public IProvideClassInfo2,
                        public ISupportErrorInfo,
                        public IConnectionPointContainer {
public:
    // primaryIid and eventsIid: the class's default interface and events. extendedIid, when not
    // IID_NULL: an interface derived from the default one, answered by the same dispatch
    // object, whose type information the object's IDispatch uses (so its names are reached
    // late-bound too); events2Iid: a second events interface on a connection point of its own.
    TActiveXControl(TActiveXControlFactory& factory, REFIID primaryIid, REFIID eventsIid,
                    REFIID extendedIid = IID_NULL, REFIID events2Iid = IID_NULL);
    virtual ~TActiveXControl();
    TActiveXControl(const TActiveXControl&) = delete;
    TActiveXControl& operator=(const TActiveXControl&) = delete;

    // Holds the object for one frame of control flow that enters it from outside: a window
    // message, a timer tick, a COM call, an event it raises. A host may drop its last
    // reference inside any of them; the object then goes when the outermost frame ends,
    // never under one that is still running.
    // The derived control hears where frames begin and end (FrameOpened, FrameNested,
    // FrameClosed) while the object is still held.
    class TKeepAlive {
    public:
        explicit TKeepAlive(TActiveXControl& obj) noexcept : FObj(obj) {
            obj.InnerAddRef();
            if (obj.FFrames++ == 0)
                obj.FrameOpened();
            else
                obj.FrameNested();
        }
        ~TKeepAlive() {
            if (--FObj.FFrames == 0) FObj.FrameClosed();
            FObj.InnerRelease();
        }
        TKeepAlive(const TKeepAlive&) = delete;
        TKeepAlive& operator=(const TKeepAlive&) = delete;

    private:
        TActiveXControl& FObj;
    };

    // Second construction step, run by the creator once the object is complete: connection
    // points, parking window, the window control, message routing, AttachControl.
    HRESULT Initialize();

    // The object's one IUnknown; the derived class routes its own IUnknown here.
    HRESULT InnerQueryInterface(REFIID iid, void** out);
    ULONG InnerAddRef();
    ULONG InnerRelease();

    // IDispatch of the primary interface, through the type library.
    HRESULT DispGetTypeInfoCount(UINT* count);
    HRESULT DispGetTypeInfo(UINT index, LCID lcid, ITypeInfo** info);
    HRESULT DispGetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids);
    HRESULT DispInvoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* excep, UINT* argErr);

    // Sets the thread's error information for a failure of a primary-interface member.
    HRESULT ReportError(HRESULT code, const std::wstring& description);
    // Tells property-change listeners (and the dirty flag) that a property was put.
    void PropertyChanged(DISPID id);

    // The window control's current window (it may be re-created when its frame styles
    // change); routing follows it.
    HWND ControlHandle();
    HWND ParkingWindow() const { return FParking; }
    // A timer for the window control. It ticks on the parking window, so every tick is a
    // frame of its own that holds the object, and it survives re-creation of the control's
    // window.
    std::unique_ptr<ITimer> NewControlTimer(unsigned intervalMs, std::function<void()> onTick);
    bool InPlaceActive() const { return FInPlaceActive; }
    bool UIActive() const { return FUIActive; }

    // --- IUnknown (for the interfaces of this base) ----------------------------------------
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return InnerQueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return InnerAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return InnerRelease(); }

    // --- IOleObject ---------------------------------------------------------------------------
    STDMETHODIMP SetClientSite(IOleClientSite* site) override;
    STDMETHODIMP GetClientSite(IOleClientSite** site) override;
    STDMETHODIMP SetHostNames(LPCOLESTR app, LPCOLESTR obj) override { return S_OK; }
    STDMETHODIMP Close(DWORD saveOption) override;
    STDMETHODIMP SetMoniker(DWORD which, IMoniker* mk) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** mk) override;
    STDMETHODIMP InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD reserved, IDataObject** data) override;
    STDMETHODIMP DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent,
                        LPCRECT rect) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override;
    STDMETHODIMP GetUserType(DWORD form, LPOLESTR* type) override;
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** e) override;
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE* pal) override { return E_NOTIMPL; }

    // --- IOleControl ----------------------------------------------------------------------------
    STDMETHODIMP GetControlInfo(CONTROLINFO* info) override;
    STDMETHODIMP OnMnemonic(MSG* msg) override { return E_NOTIMPL; }
    STDMETHODIMP OnAmbientPropertyChange(DISPID id) override { return S_OK; }
    STDMETHODIMP FreezeEvents(BOOL freeze) override;

    // --- IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject ---------------------------------
    STDMETHODIMP GetWindow(HWND* wnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL enter) override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() override;
    STDMETHODIMP UIDeactivate() override;
    STDMETHODIMP SetObjectRects(LPCRECT pos, LPCRECT clip) override;
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG msg) override;
    STDMETHODIMP OnFrameWindowActivate(BOOL activate) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL activate) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL enable) override { return S_OK; }

    // --- IViewObject2 ---------------------------------------------------------------------------
    STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target,
                      HDC targetDev, HDC dc, LPCRECTL bounds, LPCRECTL wbounds,
                      BOOL(STDMETHODCALLTYPE* cont)(ULONG_PTR), ULONG_PTR contArg) override;
    STDMETHODIMP GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target,
                             HDC targetDev, LOGPALETTE** colors) override { return E_NOTIMPL; }
    STDMETHODIMP Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD freeze) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* target, LPSIZEL size) override;

    // --- IDataObject: no data formats of its own; advises are kept for the container ---------
    STDMETHODIMP GetData(FORMATETC* fmt, STGMEDIUM* med) override { return DV_E_FORMATETC; }
    STDMETHODIMP GetDataHere(FORMATETC* fmt, STGMEDIUM* med) override { return DV_E_FORMATETC; }
    STDMETHODIMP QueryGetData(FORMATETC* fmt) override { return DV_E_FORMATETC; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    STDMETHODIMP SetData(FORMATETC* fmt, STGMEDIUM* med, BOOL release) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** e) override;
    STDMETHODIMP DAdvise(FORMATETC* fmt, DWORD flags, IAdviseSink* sink, DWORD* cookie) override;
    STDMETHODIMP DUnadvise(DWORD cookie) override;
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** e) override;

    // --- IPersist, IPersistStreamInit, IPersistStorage, IPersistPropertyBag --------------------
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP IsDirty() override { return FDirty ? S_OK : S_FALSE; }
    STDMETHODIMP Load(LPSTREAM stream) override;
    STDMETHODIMP Save(LPSTREAM stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
    STDMETHODIMP InitNew() override { return S_OK; }
    STDMETHODIMP InitNew(IStorage* storage) override;
    STDMETHODIMP Load(IStorage* storage) override;
    STDMETHODIMP Save(IStorage* storage, BOOL sameAsLoad) override;
    STDMETHODIMP SaveCompleted(IStorage* storage) override { return S_OK; }
    STDMETHODIMP HandsOffStorage() override { return S_OK; }
    STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
    STDMETHODIMP Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;

    // --- IPerPropertyBrowsing: no browsing helpers, no pages --------------------------------
    STDMETHODIMP GetDisplayString(DISPID id, BSTR* str) override;
    STDMETHODIMP MapPropertyToPage(DISPID id, CLSID* clsid) override;
    STDMETHODIMP GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) override;
    STDMETHODIMP GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) override;

    // --- ISpecifyPropertyPages ----------------------------------------------------------------
    STDMETHODIMP GetPages(CAUUID* pages) override;

    // --- IQuickActivate -------------------------------------------------------------------------
    STDMETHODIMP QuickActivate(QACONTAINER* container, QACONTROL* control) override;
    STDMETHODIMP SetContentExtent(LPSIZEL size) override;
    STDMETHODIMP GetContentExtent(LPSIZEL size) override;

    // --- IObjectSafety ----------------------------------------------------------------------------
    STDMETHODIMP GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override;
    STDMETHODIMP SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override;

    // --- IProvideClassInfo2, ISupportErrorInfo --------------------------------------------------
    STDMETHODIMP GetClassInfo(ITypeInfo** info) override;
    STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;

    // --- IConnectionPointContainer ---------------------------------------------------------------
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** e) override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** cp) override;

protected:
    // What the derived control supplies.
    virtual IDispatch* PrimaryDispatch() = 0;                 // its dual interface
    virtual HWND CreateControlWindow(HWND parking) = 0;        // creates the window control
    virtual HWND CurrentControlWindow() = 0;                   // its window now, or null
    virtual void SetControlParent(HWND parent) = 0;            // moves the window
    virtual void SetControlBounds(const RECT& r) = 0;
    virtual void PaintControl(HDC dc, const RECT& r) = 0;      // draws into a foreign DC
    virtual void AttachControl() = 0;                          // hooks the control's events
    virtual void SetEventSink(IDispatch* sink) = 0;            // a silenced sink, or null
    virtual void SetEventSink2(IDispatch* sink) {}             // the same for the second events
    // A persisted property that a load applies before all others, because it decides what a
    // later one does (which files a restored file name may open). One that fails then is put
    // again at the end, when what it depends on has been loaded too.
    virtual bool LoadedFirst(DISPID) { return false; }
    // Frames of control flow from outside: the outermost one opens and closes, and one opens
    // inside it when host code is about to run (an event) or the host calls in again.
    virtual void FrameOpened() noexcept {}
    virtual void FrameNested() noexcept {}
    virtual void FrameClosed() noexcept {}

    // The window control's focus arrived or left: tells the container's control site and
    // UI-activates the control when it gains the focus in place. The derived control routes its
    // window's focus messages here, from the one place that handles them.
    void ControlFocusChanged(bool gained);
    // Gives up the message routing; the derived destructor calls it before it destroys its
    // window control.
    void ReleaseControlWindow();

    // Runs an entry point's body holding the object, so that no C++ exception leaves it.
    template <class F>
    HRESULT Entry(F&& f) noexcept;
    // The name the container gives the control (its ambient DisplayName), or empty.
    std::wstring AmbientDisplayName();

private:
    // A property of the primary interface with both a get and a put, in interface order.
    struct TPropDesc {
        DISPID Id;
        std::wstring Name;
        TPersistKind Kind;
        uint16_t Since = 1;  // the stream version that first stores it
    };
    const std::vector<TPropDesc>& PersistedProperties();
    HRESULT ReadProperty(const TPropDesc& p, TPersistRecord& rec);
    HRESULT WriteProperty(const TPropDesc& p, const TPersistRecord& rec);
    HRESULT PutVariant(DISPID id, VARIANT& value);
    // The persisted properties in the order a load applies them: those LoadedFirst names, then
    // the rest in interface order.
    std::vector<const TPropDesc*> LoadOrder();
    HRESULT SaveToStream(IStream* stream);
    HRESULT LoadFromStream(IStream* stream);

    HRESULT InPlaceActivate(IOleClientSite* site, bool uiActivate);
    void ParkControl();
    friend void UnregisterParkingClass(HINSTANCE module);
    static LRESULT CALLBACK SubclassProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                         DWORD_PTR ref);
    static LRESULT CALLBACK ParkingProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
    class TParkedTimer;
    void TimerTick(UINT_PTR id);

    LONG FRefs = 1;
    TActiveXControlFactory& FFactory;
    IID FPrimaryIid;
    IID FEventsIid;
    IID FDispatchIid;  // whose type information the IDispatch uses: the extended one, if any
    IID FEvents2Iid;
    std::unique_ptr<TConnectionPoint> FEventsPoint;
    std::unique_ptr<TConnectionPoint> FEvents2Point;
    std::unique_ptr<TConnectionPoint> FPropNotifyPoint;
    HWND FParking = nullptr;
    HWND FControlWnd = nullptr;
    bool FSubclassed = false;

    TComPtr<IOleClientSite> FClientSite;
    TComPtr<IOleInPlaceSite> FInPlaceSite;
    TComPtr<IOleControlSite> FControlSite;
    TComPtr<IOleInPlaceFrame> FFrame;
    TComPtr<IOleInPlaceUIWindow> FUIWindow;
    TComPtr<IOleAdviseHolder> FOleAdvise;
    TComPtr<IDataAdviseHolder> FDataAdvise;
    TComPtr<IAdviseSink> FViewSink;
    DWORD FViewAspects = 0, FViewFlags = 0;
    bool FInPlaceActive = false;
    bool FUIActive = false;
    bool FDirty = false;
    bool FPropsRead = false;
    LONG FFreezeCount = 0;
    SIZEL FExtent{2540, 2540};  // HIMETRIC, until the container says otherwise
    std::vector<TPropDesc> FProps;
    struct TSignature {
        DISPID Id;
        WORD Kind;
        UINT Params;
        bool TakesObject;               // a put whose value is an interface pointer
        std::vector<USHORT> ParamFlags;  // PARAMFLAG_* of each parameter, in order
    };
    static bool OutParamsByReference(const TSignature& sig, const DISPPARAMS& dp, UINT& bad);
    TComPtr<ITypeInfo> FTypeInfo;  // of the primary interface, for Invoke
    // Whether iid is one the dispatch object answers: IDispatch, the primary and the extended
    // interface, or one between them (an extended interface may derive from another).
    bool ServedByDispatch(REFIID iid);
    std::vector<IID> FDispatchChain;  // the extended interface and its bases, read once
    bool FDispatchChainRead = false;
    std::vector<TSignature> FSignatures;
    std::vector<TParkedTimer*> FTimers;
    UINT_PTR FNextTimerId = 1;
    int FFrames = 0;  // TKeepAlive frames now open
};

template <class F>
HRESULT TActiveXControl::Entry(F&& f) noexcept {
    TKeepAlive keep(*this);
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace veldan::ole
