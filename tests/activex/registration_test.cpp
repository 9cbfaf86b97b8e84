// Registration with the system's regsvr32, machine-wide and per user: every key of the class
// table is read back, the type library is found, and after unregistering nothing is left.
// These tests change the prefix's registry; CTest runs them one at a time.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <string>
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

// Asks for version 1.0 in language 0x409. Only the success of the lookup counts; the path is freed
// unread, and SysFreeString accepts null.
bool TypeLibRegistered() {
    BSTR path = nullptr;
    HRESULT hr = QueryPathOfRegTypeLib(LIBID_VeldanXControl1, 1, 0, 0x409, &path);
    SysFreeString(path);
    return hr == S_OK;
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
        // The spaces lead Expected into its short path branch; the process id keeps runs apart.
        copyDir = std::wstring(tmp) + L"veldan reg " + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(copyDir.c_str(), nullptr);
        std::wstring target = copyDir + L"\\VeldanXControl1.ocx";
        ASSERT_TRUE(CopyFileW(module.c_str(), target.c_str(), FALSE));
        module = target;
    }
    // With /n /i:user, regsvr32 calls the module's DllInstall with "user" in place of
    // DllRegisterServer.
    const std::wstring flags = m.PerUser ? L" /n /i:user" : L"";
    HKEY root = HKEY_CLASSES_ROOT;
    HKEY userClasses = nullptr;
    if (m.PerUser) {
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_READ, nullptr,
                                  &userClasses, nullptr),
                  ERROR_SUCCESS);
        // Reads the user's own branch, since HKEY_CLASSES_ROOT merges in the machine's classes and
        // could not show where a key was written.
        root = userClasses;
    }
    // The quotes keep a path with spaces one argument, and /s stops regsvr32 from waiting on a
    // message box.
    ASSERT_EQ(RunProgram(L"regsvr32.exe /s" + flags + L" \"" + module + L"\""), 0u);
    for (const Entry& e : Expected(module)) {
        std::wstring got;
        EXPECT_TRUE(ReadValue(root, e.Key, e.Name, got))
            << std::string(e.Key.begin(), e.Key.end()) << " missing";
        EXPECT_EQ(got, e.Data) << std::string(e.Key.begin(), e.Key.end());
    }
    EXPECT_TRUE(TypeLibRegistered());

    ASSERT_EQ(RunProgram(L"regsvr32.exe /s /u" + flags + L" \"" + module + L"\""), 0u);
    for (const Entry& e : Expected(module))
        EXPECT_FALSE(KeyExists(root, e.Key)) << std::string(e.Key.begin(), e.Key.end()) << " left behind";
    // The merged view shows a class left in either the machine's or the user's branch, whichever
    // mode ran.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\{A4712C85-B06A-11D5-998C-F7B5E6530A5C}"));
    EXPECT_FALSE(TypeLibRegistered());
    if (userClasses) RegCloseKey(userClasses);
    if (!copyDir.empty()) {
        // RemoveDirectoryW takes only an empty directory, so the copy goes first.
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
