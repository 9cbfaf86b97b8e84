// The in-process COM server: module state, type library, class factories and registration.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "ComUtil.h"

namespace veldan::ole {

class TActiveXControlFactory;

// One registry value: the key (relative to the classes root), the value name ("" is the
// default value) and its text.
struct TRegEntry {
    std::wstring Key;
    std::wstring Name;
    std::wstring Data;
};

// Writes a table in order; removes it in reverse order (values, then the keys the table
// names, deepest first). The same table serves both directions so nothing is left behind.
HRESULT RegisterTable(HKEY root, const std::vector<TRegEntry>& table);
HRESULT UnregisterTable(HKEY root, const std::vector<TRegEntry>& table);

class TComServer {
public:
    static TComServer& Instance();

    void SetModule(HINSTANCE module) { FModule = module; }
    HINSTANCE Module() const { return FModule; }
    std::wstring ModulePath() const;

    // The module carries two versions of its type library under one identifier: resource
    // TYPELIB 1 is the published version, 2 the newest, which holds every type. The objects
    // describe themselves from the newest; registration writes both. Loaded on first use.
    static constexpr int kPublishedTypeLib = 1;
    static constexpr int kNewestTypeLib = 2;
    ITypeLib* TypeLib() { return TypeLib(kNewestTypeLib); }
    ITypeLib* TypeLib(int resource);
    std::wstring TypeLibPath(int resource) const;  // what LoadTypeLib takes for a resource
    std::wstring LibraryName();                 // e.g. "VeldanXControl1"
    HRESULT TypeInfoOf(REFGUID guid, ITypeInfo** info);

    void AddFactory(TActiveXControlFactory* factory) { FFactories.push_back(factory); }
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out);
    HRESULT CanUnloadNow() const;
    HRESULT RegisterServer(bool perUser);
    HRESULT UnregisterServer(bool perUser);

    // Live objects and factory locks keep the module loaded.
    void ObjectCreated() { InterlockedIncrement(&FObjects); }
    void ObjectDestroyed() { InterlockedDecrement(&FObjects); }
    void Lock() { InterlockedIncrement(&FLocks); }
    void Unlock() { InterlockedDecrement(&FLocks); }

private:
    HINSTANCE FModule = nullptr;
    TComPtr<ITypeLib> FTypeLibs[2];  // by resource number, from 1
    std::vector<TActiveXControlFactory*> FFactories;
    LONG FObjects = 0;
    LONG FLocks = 0;
};

// Creates one object for the factory; the object's reference is handed out through iid.
using TCreateInstanceFn = HRESULT (*)(REFIID iid, void** out);

// The class factory of one control class. Names and the description come from the coclass
// in the type library; registration writes the class's entries from the table it builds.
class TActiveXControlFactory : public IClassFactory {
public:
    TActiveXControlFactory(TComServer& server, TCreateInstanceFn create, REFCLSID clsid,
                           int toolboxBitmapId, DWORD miscStatus, const wchar_t* threadingModel);

    REFCLSID ClassID() const { return FClassID; }
    // Flags every control of ours carries on top of the given ones.
    static constexpr DWORD kFixedMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE |
                                              OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE |
                                              OLEMISC_SETCLIENTSITEFIRST;
    DWORD MiscStatus() const { return FMiscStatus | kFixedMiscStatus; }
    const wchar_t* VerbName() const { return L"Properties"; }

    // From the type library; fail with "Type information missing for class ..." when the
    // coclass is absent.
    HRESULT ClassInfo(std::wstring& className, std::wstring& description);
    std::wstring ProgID();
    std::vector<TRegEntry> RegistryTable();

    // IUnknown: the factory lives as long as the module.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IClassFactory
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    TComServer& FServer;
    TCreateInstanceFn FCreate;
    CLSID FClassID;
    int FBitmapId;
    DWORD FMiscStatus;
    std::wstring FThreadingModel;
};

}  // namespace veldan::ole
