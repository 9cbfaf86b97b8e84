// The COM server object, the class factory, the registration table and the COM helpers.
#include "ComServer.h"

#include <cwchar>
#include <iterator>

namespace veldan::ole {

// --- helpers -------------------------------------------------------------------------------

std::string WideToAnsi(const wchar_t* s, size_t len) {
    // Returns an empty string for a null pointer, a zero length or a failed conversion. The
    // explicit length means the input needs no terminator and may hold embedded nulls.
    if (!s || len == 0) return {};
    // The first call only measures: with no output buffer it returns the byte count, which can
    // differ from len on a multi-byte code page. The second call fills a string of exactly that
    // size.
    int n = WideCharToMultiByte(CP_ACP, 0, s, int(len), nullptr, 0, nullptr, nullptr);
    std::string r(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, s, int(len), r.data(), n, nullptr, nullptr);
    return r;
}

// Mirror of WideToAnsi with the same measure-then-fill pair. The empty case returns early because
// the API treats a zero length as an error.
std::wstring AnsiToWide(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring r(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), r.data(), n);
    return r;
}

std::wstring GuidToString(REFGUID g) {
    wchar_t buf[64];
    // The text form takes 39 characters including the terminator, so 64 is enough.
    StringFromGUID2(g, buf, 64);  // braces and upper-case digits
    return buf;
}

// Always returns code, even when the error object can't be created, so a caller can write return
// SetOleError(...) and the failure still reaches its own caller.
HRESULT SetOleError(HRESULT code, const std::wstring& description, const std::wstring& source,
                    REFGUID iid) {
    TComPtr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.Put()))) {
        create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
        create->SetSource(const_cast<LPOLESTR>(source.c_str()));
        create->SetGUID(iid);
        TComPtr<IErrorInfo> info = create.As<IErrorInfo>(IID_IErrorInfo);
        // Error information belongs to the calling thread. SetErrorInfo takes its own reference,
        // so both local pointers can release theirs on return.
        SetErrorInfo(0, info.Get());
    }
    return code;
}

// --- registration table ----------------------------------------------------------------------

HRESULT RegisterTable(HKEY root, const std::vector<TRegEntry>& table) {
    // Stops at the first failure and leaves the entries already written in place. RegCreateKeyExW
    // opens a key that exists, so registering again overwrites the values.
    for (const TRegEntry& e : table) {
        HKEY key = nullptr;
        LONG rc = RegCreateKeyExW(root, e.Key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr);
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
        // A null name addresses the key's default value. The size is in bytes and counts the
        // terminator: the text "0" is written as (1 + 1) * 2 = 4 bytes.
        rc = RegSetValueExW(key, e.Name.empty() ? nullptr : e.Name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(e.Data.c_str()),
                            DWORD((e.Data.size() + 1) * sizeof(wchar_t)));
        // Closed before rc is tested, so a failed write doesn't leak the handle.
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    }
    return S_OK;
}

HRESULT UnregisterTable(HKEY root, const std::vector<TRegEntry>& table) {
    // Keys appear after their parents in the table, so reverse order deletes children first.
    // A key that is already gone is not an error; a key holding foreign subkeys stays.
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, it->Key.c_str(), 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, it->Name.empty() ? nullptr : it->Name.c_str());
            RegCloseKey(key);
        }
        // A key may appear once for each of its values, and it can go only after the last of them
        // is handled. InprocServer32 has two entries: in reverse order ThreadingModel comes first,
        // finds the default-value entry still ahead and keeps the key; the default-value entry
        // finds no other and deletes it.
        bool lastUse = true;
        for (auto earlier = std::next(it); earlier != table.rend(); ++earlier)
            if (earlier->Key == it->Key) lastUse = false;
        if (lastUse) RegDeleteKeyW(root, it->Key.c_str());
    }
    return S_OK;
}

// --- server ----------------------------------------------------------------------------------

TComServer& TComServer::Instance() {
    // Built on the first call, so code that runs during static initialization can already use it.
    static TComServer server;
    return server;
}

// Returns an empty string when the module name can't be read.
std::wstring TComServer::ModulePath() const {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(FModule, path.data(), DWORD(path.size()));
        if (n == 0) return {};
        // The API returns the length without the terminator when the path fits, and the full
        // buffer size when it was cut off. A result equal to the size therefore means retry with
        // twice the room: 260, 520, 1040 and so on.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

ITypeLib* TComServer::TypeLib(int resource) {
    if (resource < 1 || resource > int(std::size(FTypeLibs))) return nullptr;
    TComPtr<ITypeLib>& lib = FTypeLibs[resource - 1];
    if (!lib) LoadTypeLibEx(TypeLibPath(resource).c_str(), REGKIND_NONE, lib.Put());
    return lib.Get();
}

std::wstring TComServer::TypeLibPath(int resource) const {
    // A module path alone names its first TYPELIB resource; "\\N" after it names resource N.
    std::wstring path = ModulePath();
    return resource == kPublishedTypeLib ? path : path + L"\\" + std::to_wstring(resource);
}

std::wstring TComServer::LibraryName() {
    TBstr name;
    // Index -1 asks for the documentation of the library itself rather than one of its types. The
    // name stays empty if the library can't be loaded.
    if (ITypeLib* lib = TypeLib()) lib->GetDocumentation(-1, name.Put(), nullptr, nullptr, nullptr);
    return name.Str();
}

HRESULT TComServer::TypeInfoOf(REFGUID guid, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    ITypeLib* lib = TypeLib();
    if (!lib) return TYPE_E_CANTLOADLIBRARY;
    return lib->GetTypeInfoOfGuid(guid, info);
}

HRESULT TComServer::GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // QueryInterface on the factory takes a server lock through AddRef, so a client that holds the
    // class object also keeps CanUnloadNow at S_FALSE.
    for (TActiveXControlFactory* f : FFactories)
        if (IsEqualCLSID(f->ClassID(), clsid)) return f->QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT TComServer::CanUnloadNow() const {
    // Both counts must be zero: FObjects tracks live objects, while FLocks combines LockServer
    // calls with references to the factories.
    return (FObjects == 0 && FLocks == 0) ? S_OK : S_FALSE;
}

// The per-user type-library calls are looked up at run time: older import libraries lack them.
static HRESULT RegisterTypeLibUser(ITypeLib* lib, std::wstring& path) {
    using TFn = HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*);
    auto fn = reinterpret_cast<TFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"oleaut32.dll"), "RegisterTypeLibForUser")));
    // Gives E_NOTIMPL when the export isn't found, which makes per-user registration fail before
    // any class keys are written. The path is taken by non-const reference because the API wants a
    // writable OLECHAR pointer.
    return fn ? fn(lib, path.data(), nullptr) : E_NOTIMPL;
}

static HRESULT UnRegisterTypeLibUser(const TLIBATTR& a) {
    using TFn = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
    auto fn = reinterpret_cast<TFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"oleaut32.dll"), "UnRegisterTypeLibForUser")));
    return fn ? fn(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind) : E_NOTIMPL;
}

// The key under which the registry lists a library of this version at the neutral locale:
// TypeLib\{libid}\major.minor\0\win32 (or win64), the major and minor in hexadecimal.
static std::wstring NeutralLocaleKey(const TLIBATTR& a) {
    wchar_t version[16];
    swprintf(version, 16, L"%x.%x", a.wMajorVerNum, a.wMinorVerNum);
    return L"TypeLib\\" + GuidToString(a.guid) + L"\\" + version + L"\\0\\" +
           (a.syskind == SYS_WIN64 ? L"win64" : L"win32");
}

// Returns the root to write under and sets opened only when a real handle was opened. The caller
// closes opened, not the returned root, because HKEY_CLASSES_ROOT is a predefined key. A null
// return means the per-user root couldn't be opened.
static HKEY ClassesRoot(bool perUser, HKEY& opened) {
    opened = nullptr;
    if (!perUser) return HKEY_CLASSES_ROOT;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0,
                        KEY_WRITE | KEY_READ, nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return opened;
}

HRESULT TComServer::RegisterServer(bool perUser) {
    // Both versions of the library; the newest last, so that the interface keys they share
    // name the version that describes every interface.
    HKEY opened;
    HKEY root = ClassesRoot(perUser, opened);
    if (!root) return SELFREG_E_CLASS;
    HRESULT hr = S_OK;
    for (int resource : {kPublishedTypeLib, kNewestTypeLib}) {
        ITypeLib* lib = TypeLib(resource);
        if (!lib) {
            hr = TYPE_E_CANTLOADLIBRARY;
            break;
        }
        std::wstring path = TypeLibPath(resource);
        hr = perUser ? RegisterTypeLibUser(lib, path) : RegisterTypeLib(lib, path.data(), nullptr);
        // The registration lists the library under its own locale, 0x409. The system's
        // marshaler, which a host in the multithreaded apartment needs for this apartment-
        // threaded control, asks for the neutral locale, and a lookup falls back from a
        // language to neutral but not the other way: the library is listed there as well.
        TLIBATTR* attr = nullptr;
        if (SUCCEEDED(hr) && SUCCEEDED(hr = lib->GetLibAttr(&attr))) {
            hr = RegisterTable(root, {{NeutralLocaleKey(*attr), L"", path}});
            lib->ReleaseTLibAttr(attr);
        }
        if (FAILED(hr)) break;
    }
    if (FAILED(hr)) {
        if (opened) RegCloseKey(opened);
        return hr;
    }
    for (TActiveXControlFactory* f : FFactories) {
        std::vector<TRegEntry> table = f->RegistryTable();
        if (table.empty()) hr = SELFREG_E_CLASS;
        else hr = RegisterTable(root, table);
        if (FAILED(hr)) break;
    }
    if (opened) RegCloseKey(opened);
    return FAILED(hr) ? SELFREG_E_CLASS : S_OK;
}

// Whether the other registry view (the 32-bit one seen from a 64-bit module, and the other
// way round) still registers the class, in the same hive: the ProgID key is shared by both
// views, so it stays while the other module still serves the class under it. On a system
// with one view the flag names the only view, whose class entries are already gone.
static bool OtherViewRegistersClass(bool perUser, REFCLSID clsid) {
    const REGSAM otherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    // The whole path from the hive: a view flag chooses the view as the path is resolved.
    std::wstring key = L"Software\\Classes\\CLSID\\" + GuidToString(clsid) + L"\\InprocServer32";
    HKEY found = nullptr;
    if (RegOpenKeyExW(perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, key.c_str(), 0,
                      KEY_QUERY_VALUE | otherView, &found) != ERROR_SUCCESS)
        return false;
    RegCloseKey(found);
    return true;
}

HRESULT TComServer::UnregisterServer(bool perUser) {
    HKEY opened;
    HKEY root = ClassesRoot(perUser, opened);
    if (root) {
        for (TActiveXControlFactory* f : FFactories) {
            // The class's own keys first, then the ProgID's unless the other view needs it.
            std::vector<TRegEntry> own, progId;
            for (TRegEntry& e : f->RegistryTable())
                (e.Key.rfind(L"CLSID\\", 0) == 0 ? own : progId).push_back(std::move(e));
            UnregisterTable(root, own);
            if (!OtherViewRegistersClass(perUser, f->ClassID())) UnregisterTable(root, progId);
        }
        if (opened) RegCloseKey(opened);
    }
    for (int resource : {kNewestTypeLib, kPublishedTypeLib}) {
        ITypeLib* lib = TypeLib(resource);
        TLIBATTR* attr = nullptr;
        if (!lib || FAILED(lib->GetLibAttr(&attr))) continue;
        // The neutral locale's entry first, so that the version's key holds nothing of ours
        // when the system removes it; each key above it, up to the library's, goes once it
        // is empty (a key with subkeys, another architecture's or the system's, stays).
        if (HKEY opened; HKEY root = ClassesRoot(perUser, opened)) {
            std::wstring key = NeutralLocaleKey(*attr);
            const size_t libKey = key.find(L'\\', key.find(L'\\') + 1);
            while (key.size() >= libKey && RegDeleteKeyW(root, key.c_str()) == ERROR_SUCCESS)
                key.resize(key.rfind(L'\\'));
            if (opened) RegCloseKey(opened);
        }
        if (perUser)
            UnRegisterTypeLibUser(*attr);
        else
            UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid,
                              attr->syskind);
        lib->ReleaseTLibAttr(attr);
    }
    return S_OK;
}

// --- factory ---------------------------------------------------------------------------------

TActiveXControlFactory::TActiveXControlFactory(TComServer& server, TCreateInstanceFn create,
                                               REFCLSID clsid, int toolboxBitmapId,
                                               DWORD miscStatus, const wchar_t* threadingModel)
    : FServer(server), FCreate(create), FClassID(clsid), FBitmapId(toolboxBitmapId),
      FMiscStatus(miscStatus), FThreadingModel(threadingModel) {
    // The server keeps a bare pointer and has no call to remove it, so the factory must live for
    // as long as the server may use its list.
    server.AddFactory(this);
}

HRESULT TActiveXControlFactory::ClassInfo(std::wstring& className, std::wstring& description) {
    TComPtr<ITypeInfo> info;
    HRESULT hr = FServer.TypeInfoOf(FClassID, info.Put());
    if (FAILED(hr)) {
        // Leaves readable error information for the client and passes on the original code. The
        // source is the library name, which is empty if the library itself failed to load.
        return SetOleError(hr, L"Type information missing for class " + GuidToString(FClassID),
                           FServer.LibraryName(), IID_IClassFactory);
    }
    TBstr name, doc;
    // MEMBERID_NIL asks for the name and description of the class itself, not of a member.
    info->GetDocumentation(MEMBERID_NIL, name.Put(), doc.Put(), nullptr, nullptr);
    className = name.Str();
    description = doc.Str();
    return S_OK;
}

std::wstring TActiveXControlFactory::ProgID() {
    std::wstring name, desc;
    if (FAILED(ClassInfo(name, desc))) return {};
    // Must stay the same composition as progId in RegistryTable, or callers get a name that isn't
    // the registered one.
    return FServer.LibraryName() + L"." + name;
}

std::vector<TRegEntry> TActiveXControlFactory::RegistryTable() {
    std::wstring name, desc;
    if (FAILED(ClassInfo(name, desc))) return {};
    // The class's Version names the published library.
    ITypeLib* lib = FServer.TypeLib(TComServer::kPublishedTypeLib);
    TLIBATTR* attr = nullptr;
    if (!lib || FAILED(lib->GetLibAttr(&attr))) return {};
    std::wstring libid = GuidToString(attr->guid);
    std::wstring version = std::to_wstring(attr->wMajorVerNum) + L"." +
                           std::to_wstring(attr->wMinorVerNum);
    lib->ReleaseTLibAttr(attr);

    std::wstring path = FServer.ModulePath();
    std::wstring serverPath = path;
    if (path.find(L' ') != std::wstring::npos) {
        std::wstring shortPath(MAX_PATH, L'\0');
        DWORD n = GetShortPathNameW(path.c_str(), shortPath.data(), DWORD(shortPath.size()));
        if (n > 0 && n < shortPath.size()) serverPath = shortPath.substr(0, n);
    }
    std::wstring progId = FServer.LibraryName() + L"." + name;
    std::wstring cls = L"CLSID\\" + GuidToString(FClassID);
    return {
        {cls, L"", desc},
        {cls + L"\\InprocServer32", L"", serverPath},
        {cls + L"\\InprocServer32", L"ThreadingModel", FThreadingModel},
        {cls + L"\\ProgID", L"", progId},
        {progId, L"", desc},
        {progId + L"\\Clsid", L"", GuidToString(FClassID)},
        {cls + L"\\Version", L"", version},
        {cls + L"\\TypeLib", L"", libid},
        {cls + L"\\MiscStatus", L"", L"0"},
        {cls + L"\\MiscStatus\\1", L"", std::to_wstring(MiscStatus())},
        {cls + L"\\ToolboxBitmap32", L"", path + L"," + std::to_wstring(FBitmapId)},
        {cls + L"\\Control", L"", L""},
        {cls + L"\\Verb", L"", L""},
        {cls + L"\\Verb\\0", L"", std::wstring(VerbName()) + L",0,2"},
    };
}

STDMETHODIMP TActiveXControlFactory::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TActiveXControlFactory::AddRef() {
    // The factory has no count of its own: each reference is one server lock. The returned 2 and 1
    // are fixed values, and Release never deletes the object. An unbalanced AddRef keeps the
    // module loaded.
    FServer.Lock();
    return 2;
}

STDMETHODIMP_(ULONG) TActiveXControlFactory::Release() {
    FServer.Unlock();
    return 1;
}

STDMETHODIMP TActiveXControlFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    std::wstring name, desc;
    HRESULT hr = ClassInfo(name, desc);
    // The names aren't used here. The lookup makes creation fail early, with error information
    // set, when the coclass is absent from the type library.
    if (FAILED(hr)) return hr;
    return FCreate(iid, out);
}

STDMETHODIMP TActiveXControlFactory::LockServer(BOOL lock) {
    // Uses the same counter as AddRef and Release, so explicit locks and held references add up.
    if (lock) FServer.Lock();
    else FServer.Unlock();
    return S_OK;
}

}  // namespace veldan::ole
