// Connection points, their enumerators and the dispatch silencer.
#include "ConnectionPoint.h"

#include <algorithm>
#include <memory>

namespace veldan::ole {

// --- silencer ------------------------------------------------------------------------------

TComPtr<IDispatch> TDispatchSilencer::Wrap(IDispatch* sink) {
    // The pointer adopts the new object without an AddRef (the false argument). If the allocation
    // fails it is simply empty, so callers must test it.
    return TComPtr<IDispatch>(new (std::nothrow) TDispatchSilencer(sink), false);
}

STDMETHODIMP TDispatchSilencer::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    // Only these two interfaces are answered, by the wrapper itself. Passing other requests to the
    // sink would hand out pointers that bypass the silencing.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TDispatchSilencer::AddRef() { return ULONG(InterlockedIncrement(&FRefs)); }

STDMETHODIMP_(ULONG) TDispatchSilencer::Release() {
    // The result is kept in a local because FRefs can't be read once the object has deleted
    // itself.
    LONG n = InterlockedDecrement(&FRefs);
    if (n == 0) delete this;
    return ULONG(n);
}

// The type information and name lookups go straight to the sink with their results intact; only
// Invoke hides failures.
STDMETHODIMP TDispatchSilencer::GetTypeInfoCount(UINT* count) {
    return FSink->GetTypeInfoCount(count);
}

STDMETHODIMP TDispatchSilencer::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) {
    return FSink->GetTypeInfo(index, lcid, info);
}

STDMETHODIMP TDispatchSilencer::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                              DISPID* ids) {
    return FSink->GetIDsOfNames(iid, names, count, lcid, ids);
}

STDMETHODIMP TDispatchSilencer::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags,
                                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                                       UINT* argErr) {
    // The sink gets this zeroed record instead of the caller's excep, which is left untouched. The
    // strings a sink puts there belong to the receiver, so they are freed here; fields it didn't
    // set are null, which SysFreeString accepts. The sink's return code is dropped and S_OK
    // returned, while result and argErr still go directly to the caller.
    EXCEPINFO ignored{};
    FSink->Invoke(id, iid, lcid, flags, params, result, &ignored, argErr);
    SysFreeString(ignored.bstrSource);
    SysFreeString(ignored.bstrDescription);
    SysFreeString(ignored.bstrHelpFile);
    return S_OK;
}

// --- connection point ------------------------------------------------------------------------

TConnectionPoint::TConnectionPoint(IConnectionPointContainer& container, REFIID iid,
                                   size_t maxSinks, std::function<void(IUnknown*)> onChange)
    : FContainer(container), FIid(iid), FMaxSinks(maxSinks), FOnChange(std::move(onChange)) {}

// Destroying the connections releases the sinks but doesn't call FOnChange; UnadviseAll is the way
// to drop them with a notification.
TConnectionPoint::~TConnectionPoint() = default;

std::vector<TComPtr<IUnknown>> TConnectionPoint::Sinks() const {
    // Each copy holds its own reference, so a caller can walk the list and call sinks even if one
    // of them unadvises meanwhile.
    std::vector<TComPtr<IUnknown>> r;
    for (const TConnection& c : FConnections) r.push_back(c.Sink);
    return r;
}

void TConnectionPoint::UnadviseAll() {
    // With nothing connected there is no change to report, so repeated calls don't trigger the
    // callback again.
    if (FConnections.empty()) return;
    FConnections.clear();
    if (FOnChange) FOnChange(nullptr);
}

// The point's references count on its container, which owns it.
STDMETHODIMP TConnectionPoint::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Holding the point keeps the whole container alive, and releasing the last such reference may
// destroy the container.
STDMETHODIMP_(ULONG) TConnectionPoint::AddRef() { return FContainer.AddRef(); }
STDMETHODIMP_(ULONG) TConnectionPoint::Release() { return FContainer.Release(); }

STDMETHODIMP TConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = FIid;
    return S_OK;
}

STDMETHODIMP TConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    *out = &FContainer;
    // The returned pointer carries a reference that the caller must release.
    FContainer.AddRef();
    return S_OK;
}

STDMETHODIMP TConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    // Checked before the sink is queried. With FMaxSinks of 1, a second Advise fails here until
    // the first connection is removed.
    if (FConnections.size() >= FMaxSinks) return CONNECT_E_ADVISELIMIT;
    TComPtr<IUnknown> asked;
    // The stored pointer is typed IUnknown but is the one the sink returned for FIid, so code that
    // fires events can cast it to that interface. A sink without the interface is refused.
    if (FAILED(sink->QueryInterface(FIid, asked.PutVoid())) || !asked)
        return CONNECT_E_CANNOTCONNECT;
    FConnections.push_back({FNextCookie, asked});
    *cookie = FNextCookie++;
    // The callback receives the oldest connection, not the one just added: a second sink leaves
    // the reported one unchanged.
    if (FOnChange) FOnChange(FConnections.front().Sink.Get());
    return S_OK;
}

STDMETHODIMP TConnectionPoint::Unadvise(DWORD cookie) {
    auto it = std::find_if(FConnections.begin(), FConnections.end(),
                           [&](const TConnection& c) { return c.Cookie == cookie; });
    // Also covers a cookie that was valid once but has already been removed.
    if (it == FConnections.end()) return CONNECT_E_NOCONNECTION;
    TComPtr<IUnknown> keep = it->Sink;  // released after the bookkeeping is done
    FConnections.erase(it);
    // If A and B are connected in that order, removing A reports B, removing B reports A again,
    // and removing the last one reports null.
    if (FOnChange) FOnChange(FConnections.empty() ? nullptr : FConnections.front().Sink.Get());
    return S_OK;
}

namespace {

// A snapshot enumerator over a vector of interface pointers or connection records.
template <class TItf, class TEnumItf, class TItem, const IID* kIid>
class TEnum : public TEnumItf {
public:
    // Takes its own list, whose smart pointers keep the items alive while the enumerator exists.
    // Later changes to the source don't show up in it.
    explicit TEnum(std::vector<TItem> items, size_t pos = 0) : FItems(std::move(items)), FPos(pos) {}
    virtual ~TEnum() = default;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, *kIid)) {
            *out = static_cast<TEnumItf*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&FRefs)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&FRefs);
        if (n == 0) delete this;
        return ULONG(n);
    }
    STDMETHODIMP Next(ULONG count, TItf* out, ULONG* fetched) override {
        // Without fetched the caller couldn't tell how many items arrived, so it may be null only
        // when at most one is asked for.
        if (!out || (count > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        // Copies up to count items and advances. With three items and FPos at 2, Next(2) writes
        // one, sets fetched to 1, leaves FPos at 3 and returns S_FALSE.
        for (; n < count && FPos < FItems.size(); ++n, ++FPos) out[n] = Copy(FItems[FPos]);
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        FPos = std::min<size_t>(FItems.size(), FPos + size_t(count));
        return FPos < FItems.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        FPos = 0;
        return S_OK;
    }
    // The clone copies the items and the current position, then moves independently.
    STDMETHODIMP Clone(TEnumItf** out) override {
        if (!out) return E_POINTER;
        *out = new (std::nothrow) TEnum(FItems, FPos);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    // The item type selects the overload. Each adds a reference because the caller of Next owns
    // what it receives and must release it.
    static IConnectionPoint* Copy(const TComPtr<IConnectionPoint>& p) {
        p->AddRef();
        return p.Get();
    }
    static CONNECTDATA Copy(const std::pair<TComPtr<IUnknown>, DWORD>& c) {
        c.first->AddRef();
        return CONNECTDATA{c.first.Get(), c.second};
    }
    // Starts at 1: the code that creates the enumerator hands this first reference to its caller
    // without another AddRef.
    LONG FRefs = 1;
    std::vector<TItem> FItems;
    size_t FPos;
};

using TPointEnum = TEnum<IConnectionPoint*, IEnumConnectionPoints, TComPtr<IConnectionPoint>,
                         &IID_IEnumConnectionPoints>;
using TConnectionEnum = TEnum<CONNECTDATA, IEnumConnections,
                              std::pair<TComPtr<IUnknown>, DWORD>, &IID_IEnumConnections>;

}  // namespace

STDMETHODIMP TConnectionPoint::EnumConnections(IEnumConnections** out) {
    if (!out) return E_POINTER;
    std::vector<std::pair<TComPtr<IUnknown>, DWORD>> items;
    // Pairs each sink with its cookie, so a client can pass the cookie from the enumeration to
    // Unadvise.
    for (const TConnection& c : FConnections) items.emplace_back(c.Sink, c.Cookie);
    *out = new (std::nothrow) TConnectionEnum(std::move(items));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT NewConnectionPointEnum(const std::vector<IConnectionPoint*>& points,
                               IEnumConnectionPoints** out) {
    if (!out) return E_POINTER;
    std::vector<TComPtr<IConnectionPoint>> items;
    // The pointer constructor adds a reference by default, so the caller's raw pointers stay
    // borrowed. For a TConnectionPoint that reference counts on its container, which thus outlives
    // the enumerator.
    for (IConnectionPoint* p : points) items.emplace_back(p);
    *out = new (std::nothrow) TPointEnum(std::move(items));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace veldan::ole
