// IVeldanX3: one document shown by several controls of this process.
#include <mutex>
#include <vector>

#include "VeldanImpl1.h"
#include "VeldanImplFrames.h"

namespace veldan {

namespace {

// The module's live controls and the thread each lives on. A control is an apartment object:
// only one of the calling thread's own is ever handed out, never one that a proxy stands for.
struct TLiveControl {
    TVeldanX* Object;
    DWORD Thread;
};

std::mutex& LiveLock() {
    static std::mutex m;
    return m;
}

std::vector<TLiveControl>& LiveControls() {
    static std::vector<TLiveControl> v;
    return v;
}

}  // namespace

TVeldanX::TLiveEntry::TLiveEntry(TVeldanX* self) : FSelf(self) {
    std::lock_guard<std::mutex> lock(LiveLock());
    LiveControls().push_back({self, GetCurrentThreadId()});
}

TVeldanX::TLiveEntry::~TLiveEntry() {
    std::lock_guard<std::mutex> lock(LiveLock());
    auto& v = LiveControls();
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->Object == FSelf) {
            v.erase(it);
            break;
        }
}

TVeldanX* TVeldanX::OwnObject(IUnknown* object) {
    if (!object) return nullptr;
    // COM identity: the IUnknown the object answers is the one its QueryInterface gives for
    // IID_IUnknown; ours is its IOleObject. Any object may be asked that, a proxy included.
    ole::TComPtr<IUnknown> identity;
    if (FAILED(object->QueryInterface(IID_IUnknown, identity.PutVoid())) || !identity) return nullptr;
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(LiveLock());
    for (const TLiveControl& c : LiveControls())
        if (c.Thread == thread && static_cast<IUnknown*>(static_cast<IOleObject*>(c.Object)) == identity.Get())
            return c.Object;
    return nullptr;
}

STDMETHODIMP TVeldanX::ShareDocument(IDispatch* other) {
    return Guard([&] {
        TVeldanX* o = OwnObject(other);
        if (!o)
            throw ole::EOleSysError(E_INVALIDARG, L"ShareDocument: other is not a VeldanX control of this "
                                                  L"process and thread");
        if (o == this)
            throw ole::EOleSysError(E_INVALIDARG, L"ShareDocument: other is this control, which shows its "
                                                  L"own document already");
        // The other control's handlers may run while the views change: it stays until the end.
        TKeepAlive keep(*o);
        if (!o->FEditor) throw ole::EOleSysError(E_UNEXPECTED, L"ShareDocument: other is not attached");
        if (E().Busy() || o->E().Busy()) RaiseReason(TReason::Busy, L"ShareDocument");
        if (!E().LargeDocuments() && o->E().DataSize() > TDocument::kDefaultLimit)
            RaiseReason(TReason::Limit, L"ShareDocument",
                        L"the document of other is larger than 2147483647 bytes, and LargeDocuments is False here");
        // What is left: one of the documents is in the middle of a change (a handler of its
        // events called), which must end first.
        if (!E().ShareDocument(o->E()))
            RaiseReason(TReason::Busy, L"ShareDocument", L"a document is changing; share once the change has ended");
    });
}

STDMETHODIMP TVeldanX::SharesDocument(IDispatch* other, VARIANT_BOOL* Value) {
    return Result(Value, [&] {
        TVeldanX* o = OwnObject(other);
        return VB(o && o->FEditor && E().SharesDocument(o->E()));
    });
}

}  // namespace veldan
