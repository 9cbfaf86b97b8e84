// Registration with the system's regsvr32, machine-wide and per user: every key of the class
// table is read back, both versions of the type library are found, and after unregistering
// nothing is left; both architectures registered side by side; the control used from a
// multithreaded apartment through the system's marshaler. These tests change the prefix's
// registry; CTest runs them one at a time.
#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "VeldanXControl1_TLB.h"

namespace {

// The result keeps its trailing separator, so callers append a relative path directly:
// C:\b\tests\t.exe gives C:\b\tests\.
std::wstring ExeDir() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

std::wstring FullPath(const std::wstring& p) {
    wchar_t buf[MAX_PATH];
    DWORD n = GetFullPathNameW(p.c_str(), MAX_PATH, buf, nullptr);
    return std::wstring(buf, n);
}

// Gives the program's exit code, or DWORD(-1) if it could not be started. The wait ends after 60
// seconds; a program still running then yields STILL_ACTIVE (259), so a caller that expects 0
// fails in both cases.
DWORD RunProgram(const std::wstring& cmdline) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line it is given, so it gets a writable copy.
    std::wstring cmd = cmdline;
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return DWORD(-1);
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// False for a missing key or value, a type other than REG_SZ, or data over the buffer's 2048
// bytes; out is changed only on success.
bool ReadValue(HKEY root, const std::wstring& key, const wchar_t* name, std::wstring& out) {
    HKEY k;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    wchar_t buf[1024];
    DWORD size = sizeof(buf), type = 0;
    LONG rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
    // The size is in bytes and counts a stored terminator: "1.0" with its null is 8 bytes, so 4
    // characters, and the loop below drops the last one.
    out.assign(buf, size / sizeof(wchar_t));
    while (!out.empty() && out.back() == L'\0') out.pop_back();
    return true;
}

bool KeyExists(HKEY root, const std::wstring& key) {
    HKEY k;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

struct Entry {
    std::wstring Key;
    const wchar_t* Name;  // null: the default value
    std::wstring Data;
};

// The rows depend on where the module lies. With a space in the path, InprocServer32 is expected
// in the short form, while ToolboxBitmap32 keeps the long one. GetShortPathNameW needs the file to
// exist, so call this before a copied module is deleted.
std::vector<Entry> Expected(const std::wstring& module) {
    std::wstring server = module;
    if (module.find(L' ') != std::wstring::npos) {
        wchar_t s[MAX_PATH];
        DWORD n = GetShortPathNameW(module.c_str(), s, MAX_PATH);
        server.assign(s, n);
    }
    const std::wstring cls = L"CLSID\\{A4712C85-B06A-11D5-998C-F7B5E6530A5C}";
    return {
        {cls, nullptr, L"VeldanX Control"},
        {cls + L"\\InprocServer32", nullptr, server},
        {cls + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {cls + L"\\ProgID", nullptr, L"VeldanXControl1.VeldanX"},
        {L"VeldanXControl1.VeldanX", nullptr, L"VeldanX Control"},
        {L"VeldanXControl1.VeldanX\\Clsid", nullptr, L"{A4712C85-B06A-11D5-998C-F7B5E6530A5C}"},
        {cls + L"\\Version", nullptr, L"1.0"},
        {cls + L"\\TypeLib", nullptr, L"{A4712C80-B06A-11D5-998C-F7B5E6530A5C}"},
        {cls + L"\\MiscStatus", nullptr, L"0"},
        {cls + L"\\MiscStatus\\1", nullptr, L"131473"},
        {cls + L"\\ToolboxBitmap32", nullptr, module + L",1"},
        {cls + L"\\Control", nullptr, L""},
        {cls + L"\\Verb", nullptr, L""},
        {cls + L"\\Verb\\0", nullptr, L"Properties,0,2"},
    };
}

const wchar_t kLibKey[] = L"TypeLib\\{A4712C80-B06A-11D5-998C-F7B5E6530A5C}";

// The two versions of the library, each registered where its resource lies: the module's path
// names resource 1, "\\2" after it the newest. The interfaces name the newest, which holds them all.
void ExpectTypeLibsRegistered(HKEY root, const std::wstring& module) {
    const struct {
        WORD Minor;
        std::wstring Path;
    } versions[] = {{0, module}, {1, module + L"\\2"}};
    for (const auto& v : versions) {
        SCOPED_TRACE(v.Minor);
        EXPECT_TRUE(KeyExists(root, std::wstring(kLibKey) + L"\\1." + std::to_wstring(v.Minor)));
        BSTR path = nullptr;
        ASSERT_EQ(QueryPathOfRegTypeLib(LIBID_VeldanXControl1, 1, v.Minor, 0x409, &path), S_OK);
        std::wstring got(path ? path : L"");
        SysFreeString(path);
        // The registered path may be the short form of a long one.
        wchar_t full[MAX_PATH];
        DWORD n = GetLongPathNameW(got.substr(0, got.size() - (v.Minor ? 2 : 0)).c_str(), full, MAX_PATH);
        EXPECT_EQ(std::wstring(full, n) + (v.Minor ? L"\\2" : L""), v.Path);
    }
    for (const wchar_t* iid : {L"{A4712C81-B06A-11D5-998C-F7B5E6530A5C}", L"{A4712C93-B06A-11D5-998C-F7B5E6530A5C}",
                               L"{E801FF3B-FED5-422B-B4EF-B0BA9FCA41C6}"}) {
        std::wstring version;
        EXPECT_TRUE(ReadValue(root, L"Interface\\" + std::wstring(iid) + L"\\TypeLib", L"Version", version));
        EXPECT_EQ(version, L"1.1");
    }
}

// Name becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
struct Mode {
    const char* Name;
    bool PerUser;
    bool SpaceInPath;
};

class RegistrationTest : public ::testing::TestWithParam<Mode> {};

TEST_P(RegistrationTest, RegisterReadBackUnregister) {
    const Mode m = GetParam();
    std::wstring module = FullPath(ExeDir() + L"..\\..\\activex\\VeldanXControl1.ocx");
    std::wstring copyDir;
    if (m.SpaceInPath) {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        copyDir = std::wstring(tmp) + L"veldan reg " + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(copyDir.c_str(), nullptr);
        std::wstring target = copyDir + L"\\VeldanXControl1.ocx";
        ASSERT_TRUE(CopyFileW(module.c_str(), target.c_str(), FALSE));
        module = target;
    }
    const std::wstring flags = m.PerUser ? L" /n /i:user" : L"";
    HKEY root = HKEY_CLASSES_ROOT;
    HKEY userClasses = nullptr;
    if (m.PerUser) {
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_READ, nullptr,
                                  &userClasses, nullptr),
                  ERROR_SUCCESS);
        root = userClasses;
    }
    ASSERT_EQ(RunProgram(L"regsvr32.exe /s" + flags + L" \"" + module + L"\""), 0u);
    for (const Entry& e : Expected(module)) {
        std::wstring got;
        EXPECT_TRUE(ReadValue(root, e.Key, e.Name, got))
            << std::string(e.Key.begin(), e.Key.end()) << " missing";
        EXPECT_EQ(got, e.Data) << std::string(e.Key.begin(), e.Key.end());
    }
    // Where the per-user calls put the library is the system's business (Wine's write the
    // machine's keys): the merged classes root sees it either way.
    ExpectTypeLibsRegistered(HKEY_CLASSES_ROOT, module);

    ASSERT_EQ(RunProgram(L"regsvr32.exe /s /u" + flags + L" \"" + module + L"\""), 0u);
    for (const Entry& e : Expected(module))
        EXPECT_FALSE(KeyExists(root, e.Key)) << std::string(e.Key.begin(), e.Key.end()) << " left behind";
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\{A4712C85-B06A-11D5-998C-F7B5E6530A5C}"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kLibKey));
    EXPECT_FALSE(KeyExists(root, kLibKey));
    BSTR path = nullptr;
    EXPECT_EQ(QueryPathOfRegTypeLib(LIBID_VeldanXControl1, 1, 0, 0x409, &path), TYPE_E_LIBNOTREGISTERED);
    SysFreeString(path);
    if (userClasses) RegCloseKey(userClasses);
    if (!copyDir.empty()) {
        DeleteFileW((copyDir + L"\\VeldanXControl1.ocx").c_str());
        RemoveDirectoryW(copyDir.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RegistrationTest,
                         ::testing::Values(Mode{"Machine", false, false}, Mode{"PerUser", true, false},
                                           Mode{"PathWithSpace", false, true}),
                         [](const auto& info) { return info.param.Name; });

}  // namespace

namespace {

// With nothing in the registry, a client creates the control through the manifest beside the
// module alone.
TEST(RegistrationFreeTest, ManifestBesideTheModuleIsEnough) {
    // A registration left over would let the control be created without the manifest, so the test
    // stops here.
    ASSERT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\{A4712C85-B06A-11D5-998C-F7B5E6530A5C}"));
    ASSERT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"VeldanXControl1.VeldanX"));
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    IUnknown* none = nullptr;
    // The same call must fail before the context is active; that ties the later success to the
    // manifest.
    EXPECT_EQ(CoCreateInstance(CLSID_VeldanX, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&none)),
              REGDB_E_CLASSNOTREG);
    std::wstring dir = FullPath(ExeDir() + L"..\\..\\activex\\");
    std::wstring manifest = dir + L"VeldanXControl1.manifest";
    ACTCTXW ctx{};
    ctx.cbSize = sizeof(ctx);
    // Makes CreateActCtxW use lpAssemblyDirectory, the place where the files the manifest names
    // are looked for.
    ctx.dwFlags = ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID;
    ctx.lpSource = manifest.c_str();
    ctx.lpAssemblyDirectory = dir.c_str();
    HANDLE act = CreateActCtxW(&ctx);
    ASSERT_NE(act, INVALID_HANDLE_VALUE);
    ULONG_PTR cookie = 0;
    // Activation holds for this thread only, and the cookie is needed to undo it.
    ASSERT_TRUE(ActivateActCtx(act, &cookie));
    IVeldanX* x = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_VeldanX, nullptr, CLSCTX_INPROC_SERVER, IID_IVeldanX,
                               reinterpret_cast<void**>(&x)),
              S_OK);
    // Late-bound calls find the type library in the module.
    EXPECT_EQ(x->SetDataSize(9), S_OK);
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"DataSize");
    ASSERT_EQ(x->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    DISPPARAMS none0{};
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(x->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none0, &v, nullptr, nullptr), S_OK);
    // SetDataSize(9) reads back as 10: its argument is one less than the size the property gives.
    EXPECT_EQ(v.lVal, 10);
    // The control must go before OleUninitialize closes COM on this thread.
    x->Release();
    DeactivateActCtx(0, cookie);
    ReleaseActCtx(act);
    OleUninitialize();
}

}  // namespace

namespace {

std::wstring OwnModule() { return FullPath(ExeDir() + L"..\\..\\activex\\VeldanXControl1.ocx"); }

// Registers a module machine-wide for the length of a test, with a given regsvr32.
struct Registered {
    explicit Registered(std::wstring module, std::wstring regsvr32 = L"regsvr32.exe")
        : Module(std::move(module)), Regsvr32(std::move(regsvr32)) {
        Code = RunProgram(Regsvr32 + L" /s \"" + Module + L"\"");
    }
    ~Registered() { Unregister(); }
    DWORD Unregister() {
        if (Code != 0) return Code;
        Code = DWORD(-1);
        return RunProgram(Regsvr32 + L" /s /u \"" + Module + L"\"");
    }
    std::wstring Module, Regsvr32;
    DWORD Code;
};

// An events sink that keeps the selection events it hears (dispid 2 of IVeldanXEvents).
class SelectionSink : public IDispatch {
public:
    std::vector<std::vector<LONG>> Selections;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID_IVeldanXEvents)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&Refs)); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(InterlockedDecrement(&Refs)); }  // on the stack
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
        if (id != 2) return S_OK;
        std::vector<LONG> args;
        for (UINT i = p->cArgs; i-- > 0;) {
            VARIANT v;
            VariantInit(&v);
            if (SUCCEEDED(VariantChangeType(&v, &p->rgvarg[i], 0, VT_I4))) args.push_back(v.lVal);
        }
        Selections.push_back(args);
        return S_OK;
    }
    LONG Refs = 0;
};

// A thread of the multithreaded apartment gets the apartment-threaded control through the
// system's marshaler, as from any such control: the proxies of IVeldanX, IVeldanX2 and
// IVeldanX3 come from the registered type library, calls, early and late bound, reach the
// object, and its events come back to a sink of the thread.
TEST(MultithreadedApartmentTest, CallsTheControlAndHearsItsEventsThroughTheMarshaler) {
    Registered reg(OwnModule());
    ASSERT_EQ(reg.Code, 0u);
    std::thread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        IVeldanX* x = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_VeldanX, nullptr, CLSCTX_INPROC_SERVER, IID_IVeldanX,
                                   reinterpret_cast<void**>(&x)),
                  S_OK);
        EXPECT_EQ(x->SetDataSize(9), S_OK);
        LONG size = 0;
        EXPECT_EQ(x->get_DataSize(&size), S_OK);
        EXPECT_EQ(size, 10);
        BSTR bin = nullptr;
        EXPECT_EQ(x->IntToBin(5, &bin), S_OK);
        EXPECT_STREQ(bin, L"00000101");
        SysFreeString(bin);

        DISPID id = 0;
        LPOLESTR name = const_cast<LPOLESTR>(L"DataSize64");  // a member of the newest interface
        ASSERT_EQ(x->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
        DISPPARAMS none{};
        VARIANT v;
        VariantInit(&v);
        ASSERT_EQ(x->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr), S_OK);
        EXPECT_EQ(v.vt, VT_R8);
        EXPECT_EQ(v.dblVal, 10.0);

        IVeldanX2* x2 = nullptr;
        ASSERT_EQ(x->QueryInterface(IID_IVeldanX2, reinterpret_cast<void**>(&x2)), S_OK);
        double top = -1;
        EXPECT_EQ(x2->get_DataSize64(&top), S_OK);
        EXPECT_EQ(top, 10.0);
        x2->Release();

        // Both controls live in the apartment the system made for them: one handed to the other
        // through the marshaler arrives there as itself, and they share a document.
        IVeldanX3* x3 = nullptr;
        IVeldanX3* y3 = nullptr;
        ASSERT_EQ(x->QueryInterface(IID_IVeldanX3, reinterpret_cast<void**>(&x3)), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_VeldanX, nullptr, CLSCTX_INPROC_SERVER, IID_IVeldanX3,
                                   reinterpret_cast<void**>(&y3)),
                  S_OK);
        EXPECT_EQ(y3->ShareDocument(x3), S_OK);
        VARIANT_BOOL shared = VARIANT_FALSE;
        EXPECT_EQ(x3->SharesDocument(y3, &shared), S_OK);
        EXPECT_EQ(shared, VARIANT_TRUE);
        EXPECT_EQ(y3->get_DataSize(&size), S_OK);
        EXPECT_EQ(size, 10);
        y3->Release();
        x3->Release();

        SelectionSink sink;
        IConnectionPointContainer* cpc = nullptr;
        ASSERT_EQ(x->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)), S_OK);
        IConnectionPoint* cp = nullptr;
        ASSERT_EQ(cpc->FindConnectionPoint(DIID_IVeldanXEvents, &cp), S_OK);
        cpc->Release();
        DWORD cookie = 0;
        ASSERT_EQ(cp->Advise(&sink, &cookie), S_OK);
        EXPECT_EQ(x->SetSelection(VARIANT_TRUE, 2, 5), S_OK);
        EXPECT_EQ(sink.Selections, (std::vector<std::vector<LONG>>{{-1, 2, 5}}));
        EXPECT_EQ(cp->Unadvise(cookie), S_OK);
        cp->Release();
        x->Release();
        CoUninitialize();
    }).join();
}

}  // namespace

namespace {

// The other architecture's build of the module (./dev builds both trees side by side) and the
// system folder of the other architecture's programs.
const bool k64 = sizeof(void*) == 8;
std::wstring OtherModule() {
    return FullPath(ExeDir() + (k64 ? L"..\\..\\..\\mingw-x86" : L"..\\..\\..\\mingw-x64") +
                    L"\\activex\\VeldanXControl1.ocx");
}
std::wstring OtherSystemDir() { return k64 ? L"C:\\windows\\syswow64\\" : L"C:\\windows\\sysnative\\"; }

bool ClassKeyInView(HKEY root, REGSAM view) {
    HKEY k;
    if (RegOpenKeyExW(root, L"CLSID\\{A4712C85-B06A-11D5-998C-F7B5E6530A5C}\\InprocServer32", 0,
                      KEY_READ | view, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

// Both modules registered in one prefix: the ProgID key is shared by the two registry views,
// so unregistering this one leaves it while the other still serves the class, and the other
// architecture's script host still creates the control by name; once both are unregistered,
// nothing is left in either view. Machine-wide only: Wine keeps one view of the user's classes
// (both modules write the same CLSID key there), so the per-user case cannot be set up here.
TEST(BothArchitecturesTest, UnregisteringOneLeavesTheOtherCreatableByName) {
    const std::wstring other = OtherModule();
    if (GetFileAttributesW(other.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "the other architecture's module is not built";
    const HKEY root = HKEY_CLASSES_ROOT;
    Registered own(OwnModule());
    Registered theirs(other, OtherSystemDir() + L"regsvr32.exe");
    ASSERT_EQ(own.Code, 0u);
    ASSERT_EQ(theirs.Code, 0u);
    ASSERT_TRUE(ClassKeyInView(root, KEY_WOW64_32KEY));
    ASSERT_TRUE(ClassKeyInView(root, KEY_WOW64_64KEY));

    ASSERT_EQ(own.Unregister(), 0u);
    EXPECT_FALSE(ClassKeyInView(root, k64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY));
    std::wstring clsid;
    EXPECT_TRUE(ReadValue(root, L"VeldanXControl1.VeldanX\\Clsid", nullptr, clsid));
    EXPECT_EQ(clsid, L"{A4712C85-B06A-11D5-998C-F7B5E6530A5C}");
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::wstring script = std::wstring(tmp) + L"veldan_other_" + std::to_wstring(GetCurrentProcessId()) + L".vbs";
    {
        HANDLE f = CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        const char text[] = "On Error Resume Next\r\n"
                            "Set x = CreateObject(\"VeldanXControl1.VeldanX\")\r\n"
                            "If Err.Number <> 0 Then WScript.Quit 1\r\n"
                            "If x.IntToBin(7) = \"00000111\" Then WScript.Quit 7\r\n"
                            "WScript.Quit 2\r\n";
        DWORD written = 0;
        WriteFile(f, text, DWORD(sizeof(text) - 1), &written, nullptr);
        CloseHandle(f);
    }
    EXPECT_EQ(RunProgram(OtherSystemDir() + L"cscript.exe //nologo \"" + script + L"\""), 7u)
        << "the other architecture cannot create the control by its ProgID";
    DeleteFileW(script.c_str());

    ASSERT_EQ(theirs.Unregister(), 0u);
    EXPECT_FALSE(ClassKeyInView(root, KEY_WOW64_32KEY));
    EXPECT_FALSE(ClassKeyInView(root, KEY_WOW64_64KEY));
    EXPECT_FALSE(KeyExists(root, L"VeldanXControl1.VeldanX"));
    EXPECT_FALSE(KeyExists(root, kLibKey));
}

}  // namespace
