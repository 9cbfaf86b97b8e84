// File names through IVeldanX: every character reaches exactly the named file, never a neighbour
// that a code page would fold it into; names no file can have are refused; saved properties
// bring the name back with all its characters.
#include "Common.h"

#include <map>

using namespace vxtest;

namespace {

BSTR NewBstr(const std::wstring& s) { return SysAllocStringLen(s.data(), UINT(s.size())); }

struct Name {
    BSTR s;
    explicit Name(const std::wstring& w) : s(NewBstr(w)) {}
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;
    ~Name() { SysFreeString(s); }
};

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr);
    CloseHandle(h);
}

// The file's bytes, or "<none>" when there is no such file.
std::string ReadBytes(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<none>";
    std::string r;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) r.append(buf, got);
    CloseHandle(h);
    return r;
}

// Every file under dir, relative, in order.
void ListFiles(const std::wstring& dir, const std::wstring& prefix, std::vector<std::wstring>& out) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring n = fd.cFileName;
        if (n == L"." || n == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListFiles(dir + L"\\" + n, prefix + n + L"\\", out);
        else
            out.push_back(prefix + n);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring n = fd.cFileName;
            if (n == L"." || n == L"..") continue;
            std::wstring p = dir + L"\\" + n;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(p);
            else DeleteFileW(p.c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}

std::string Narrow(const std::wstring& w) {
    std::string r;
    for (wchar_t c : w) {
        char b[8];
        snprintf(b, sizeof b, c < 0x80 ? "%c" : "\\u%04X", unsigned(c));
        r += b;
    }
    return r;
}

// The neighbours: what U+0100 and the fullwidth backslash fold into through a code page.
const char kDecoyA[] = "decoy Abc";
const char kDecoySub[] = "decoy sub\\inner";

class NamesTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        if (HasFatalFailure()) return;
        Create(X);
        if (HasFatalFailure()) return;
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        static int counter = 0;
        Dir = std::wstring(tmp) + L"vx-names-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(counter++);
        RemoveTree(Dir);
        ASSERT_TRUE(CreateDirectoryW(Dir.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((Dir + L"\\sub").c_str(), nullptr));
        WriteBytes(Dir + L"\\Abc.bin", kDecoyA);
        WriteBytes(Dir + L"\\sub\\inner.bin", kDecoySub);
    }
    void TearDown() override {
        X.Reset();
        if (!Dir.empty()) RemoveTree(Dir);
        ComTest::TearDown();
    }
    void ExpectDecoysUntouched() {
        EXPECT_EQ(ReadBytes(Dir + L"\\Abc.bin"), kDecoyA);
        EXPECT_EQ(ReadBytes(Dir + L"\\sub\\inner.bin"), kDecoySub);
    }
    std::wstring FileName() {
        Bstr b;
        EXPECT_EQ(X->get_FileName(b.Put()), S_OK);
        return b.Str();
    }
    std::string Document() {
        LONG n = 0;
        X->get_DataSize(&n);
        std::string r;
        for (LONG i = 0; i < n; ++i) {
            BYTE b = 0;
            X->GetByteData(i, &b);
            r += char(b);
        }
        return r;
    }
    void SetDocument(const std::string& bytes) {
        X->SetDataSize(LONG(bytes.size()) - 1);
        for (size_t i = 0; i < bytes.size(); ++i) X->SetByteData(LONG(i), BYTE(bytes[i]));
    }
    VARIANT_BOOL Open(const std::wstring& n) {
        Name b(n);
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(X->OpenFile(b.s, &ok), S_OK);
        return ok;
    }
    VARIANT_BOOL Save(const std::wstring& n) {
        Name b(n);
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(X->SaveFile(b.s, &ok), S_OK);
        return ok;
    }

    Ptr<IVeldanX> X;
    std::wstring Dir;
};

// The names of the table, each beside the neighbour a code page would make of it (or, outside
// the code page, no file at all): open and save reach that file and no other.
TEST_F(NamesTest, OpenAndSaveReachExactlyTheNamedFile) {
    const struct {
        std::wstring Leaf, Base;
    } cases[] = {
        {L"\x0100" L"bc.bin", L"\x0100" L"bc"},
        {L"sub\xFF3Cinner.bin", L"sub\xFF3Cinner"},
        {L"\x65E5\x672C.bin", L"\x65E5\x672C"},
        {L"\xD83D\xDE00.bin", L"\xD83D\xDE00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.Leaf));
        const std::wstring path = Dir + L"\\" + c.Leaf;
        SetDocument("mine");
        EXPECT_EQ(Open(path), VARIANT_FALSE);  // not there yet
        EXPECT_EQ(Document(), "mine");

        EXPECT_EQ(Save(path), VARIANT_TRUE);
        EXPECT_EQ(ReadBytes(path), "mine");
        ExpectDecoysUntouched();

        WriteBytes(path, "target content");
        ASSERT_EQ(Open(path), VARIANT_TRUE);
        EXPECT_EQ(Document(), "target content");
        EXPECT_EQ(FileName(), path);
        Bstr base;
        ASSERT_EQ(X->GetFileName(base.Put()), S_OK);
        EXPECT_EQ(base.Str(), c.Base);

        X->SetByteData(0, 'T');
        EXPECT_EQ(Save(L""), VARIANT_TRUE);  // under its own name
        EXPECT_EQ(ReadBytes(path), "Target content");
        ExpectDecoysUntouched();

        // The property opens it the same way; NewFile keeps the name a later save writes to.
        X->put_FileName(Name(Dir + L"\\Abc.bin").s);
        ASSERT_EQ(Document(), kDecoyA);
        ASSERT_EQ(X->put_FileName(Name(path).s), S_OK);
        EXPECT_EQ(FileName(), path);
        EXPECT_EQ(Document(), "Target content");
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(X->NewFile(Name(path).s, 3, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        EXPECT_EQ(FileName(), path);
        EXPECT_EQ(Save(L""), VARIANT_TRUE);
        EXPECT_EQ(ReadBytes(path), std::string(3, '\0'));
        ExpectDecoysUntouched();
    }
    std::vector<std::wstring> files;
    ListFiles(Dir, L"", files);
    EXPECT_EQ(files.size(), 6u);  // the two neighbours and the four named files, nothing else
}

// A NUL inside a name, or a lone surrogate, names no file: every member refuses it whole, the
// document, its name and its undo history stay, and nothing is written anywhere.
TEST_F(NamesTest, NamesNoFileCanHaveAreRefused) {
    const std::wstring abc = Dir + L"\\Abc.bin";
    const std::wstring bad[] = {
        abc + std::wstring(1, L'\0') + L"x",
        abc + std::wstring(1, L'\0'),
        Dir + L"\\\xD800.bin",
        Dir + L"\\x\xDC00.bin",
        Dir + L"\\x\xDE00\xD83D.bin",  // a pair in the wrong order
        Dir + L"\\x.bin\xD83D",
    };
    WriteBytes(Dir + L"\\own.bin", "own");
    ASSERT_EQ(Open(Dir + L"\\own.bin"), VARIANT_TRUE);
    // One undo step, to see that a refused name keeps the history.
    ASSERT_EQ(X->SetSelection(VARIANT_TRUE, 0, 0), S_OK);
    ASSERT_EQ(X->Delete(), S_OK);
    ASSERT_EQ(Document(), "wn");
    for (const std::wstring& n : bad) {
        SCOPED_TRACE(Narrow(n));
        EXPECT_EQ(Open(n), VARIANT_FALSE);
        EXPECT_EQ(Save(n), VARIANT_FALSE);
        VARIANT_BOOL ok = VARIANT_TRUE;
        EXPECT_EQ(X->NewFile(Name(n).s, 5, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_FALSE);
        EXPECT_EQ(X->put_FileName(Name(n).s), S_OK);
        EXPECT_EQ(FileName(), Dir + L"\\own.bin");
        EXPECT_EQ(Document(), "wn");
    }
    ASSERT_EQ(X->Undo(), S_OK);
    EXPECT_EQ(Document(), "own");
    ExpectDecoysUntouched();
    std::vector<std::wstring> files;
    ListFiles(Dir, L"", files);
    EXPECT_EQ(files, (std::vector<std::wstring>{L"Abc.bin", L"own.bin", L"sub\\inner.bin"}));
}

// An untitled document has no file: saving it without a name writes nothing, not even a file
// called "Untitled" in the current folder.
TEST_F(NamesTest, UntitledDocumentIsNotSavedWithoutAName) {
    wchar_t old[MAX_PATH * 2] = {};
    GetCurrentDirectoryW(MAX_PATH * 2, old);
    ASSERT_TRUE(SetCurrentDirectoryW(Dir.c_str()));
    ASSERT_EQ(X->put_FileName(Name(L"").s), S_OK);
    ASSERT_EQ(FileName(), L"Untitled");
    SetDocument("unsaved");
    EXPECT_EQ(Save(L""), VARIANT_FALSE);
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(X->NewFile(Name(L"Untitled").s, 4, &ok), S_OK);
    EXPECT_EQ(Save(L""), VARIANT_FALSE);
    SetCurrentDirectoryW(old);
    EXPECT_EQ(ReadBytes(Dir + L"\\Untitled"), "<none>");
    std::vector<std::wstring> files;
    ListFiles(Dir, L"", files);
    EXPECT_EQ(files, (std::vector<std::wstring>{L"Abc.bin", L"sub\\inner.bin"}));
}

// A container's property bag, in memory.
class Bag : public IPropertyBag {
public:
    std::map<std::wstring, VARIANT> Values;
    ~Bag() {
        for (auto& [k, v] : Values) VariantClear(&v);
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyBag)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Read(LPCOLESTR name, VARIANT* v, IErrorLog*) override {
        auto it = Values.find(name);
        if (it == Values.end()) return E_INVALIDARG;
        return VariantCopy(v, &it->second);
    }
    STDMETHODIMP Write(LPCOLESTR name, VARIANT* v) override {
        VARIANT& slot = Values[name];
        VariantClear(&slot);
        return VariantCopy(&slot, v);
    }
};

TEST_F(NamesTest, SavedPropertiesKeepEveryCharacterOfTheName) {
    const std::wstring folder = Dir + L"\\\x65E5\x672C";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring path = folder + L"\\\xD83D\xDE00.bin";
    WriteBytes(path, "persisted");
    ASSERT_EQ(X->put_FileName(Name(path).s), S_OK);
    ASSERT_EQ(FileName(), path);

    // Through a property bag.
    Bag bag;
    Ptr<IPersistPropertyBag> save;
    ASSERT_EQ(X->QueryInterface(IID_IPersistPropertyBag, save.PutVoid()), S_OK);
    ASSERT_EQ(save->Save(&bag, TRUE, TRUE), S_OK);
    ASSERT_EQ(bag.Values.count(L"FileName"), 1u);
    EXPECT_EQ(std::wstring(bag.Values[L"FileName"].bstrVal), path);
    Ptr<IVeldanX> b;
    Create(b);
    Ptr<IPersistPropertyBag> load;
    ASSERT_EQ(b->QueryInterface(IID_IPersistPropertyBag, load.PutVoid()), S_OK);
    ASSERT_EQ(load->Load(&bag, nullptr), S_OK);
    Bstr name;
    b->get_FileName(name.Put());
    EXPECT_EQ(name.Str(), path);
    LONG size = 0;
    b->get_DataSize(&size);
    EXPECT_EQ(size, 9);

    // Through a stream.
    Ptr<IPersistStreamInit> ps;
    ASSERT_EQ(X->QueryInterface(IID_IPersistStreamInit, ps.PutVoid()), S_OK);
    Ptr<IStream> s;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.Put()), S_OK);
    ASSERT_EQ(ps->Save(s.p, TRUE), S_OK);
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    Ptr<IVeldanX> c;
    Create(c);
    Ptr<IPersistStreamInit> pc;
    ASSERT_EQ(c->QueryInterface(IID_IPersistStreamInit, pc.PutVoid()), S_OK);
    ASSERT_EQ(pc->Load(s.p), S_OK);
    c->get_FileName(name.Put());
    EXPECT_EQ(name.Str(), path);
    c->get_DataSize(&size);
    EXPECT_EQ(size, 9);
}

}  // namespace
