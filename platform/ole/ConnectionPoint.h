// Connection points: one template for the event source (single sink) and the property-change
// notification source (many sinks), and the dispatch silencer that shields the control from
// what a host's event handler returns.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <functional>
#include <vector>

#include "ComUtil.h"

namespace veldan::ole {

// Passes every call on to the wrapped sink and reports success whatever the sink answered,
// so no event handler can make a control operation fail.
class TDispatchSilencer : public IDispatch {
public:
    static TComPtr<IDispatch> Wrap(IDispatch* sink);

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                               DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* excep, UINT* argErr) override;

private:
    explicit TDispatchSilencer(IDispatch* sink) : FSink(sink) {}
    virtual ~TDispatchSilencer() = default;
    LONG FRefs = 1;
    TComPtr<IDispatch> FSink;
};

// A connection point for one outgoing interface. With maxSinks 1, a second Advise is refused
// with CONNECT_E_ADVISELIMIT. onChange hears every connect and disconnect (the current first
// sink, or null), which is how the control learns its event sink.
class TConnectionPoint : public IConnectionPoint {
public:
    TConnectionPoint(IConnectionPointContainer& container, REFIID iid, size_t maxSinks,
                     std::function<void(IUnknown* sink)> onChange = {});
    ~TConnectionPoint();

    REFIID Iid() const { return FIid; }
    // The connected sinks, in connection order (for firing).
    std::vector<TComPtr<IUnknown>> Sinks() const;
    void UnadviseAll();

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** out) override;

private:
    struct TConnection {
        DWORD Cookie;
        TComPtr<IUnknown> Sink;
    };
    IConnectionPointContainer& FContainer;  // owns this point; its lifetime covers ours
    IID FIid;
    size_t FMaxSinks;
    std::function<void(IUnknown*)> FOnChange;
    std::vector<TConnection> FConnections;
    DWORD FNextCookie = 1;
};

// Enumerates the points of a container.
HRESULT NewConnectionPointEnum(const std::vector<IConnectionPoint*>& points,
                               IEnumConnectionPoints** out);

}  // namespace veldan::ole
