// The largest document a 32-bit offset reaches, on a sparse file: opened without being read whole,
// read, searched, edited and undone at its far end; files one byte larger and more are refused.
// Beyond it, with LargeDocuments: a 5 GiB sparse file read, written, searched, selected and
// scrolled by the second interface's 64-bit offsets; the first interface's results that cannot
// hold them fail with DISP_E_OVERFLOW; the events reach the first interface's sinks with -1 and
// the second's with the offsets. And a file kept open that another program renames, deletes,
// replaces or cuts short: saved to its name, its backup gone, its lost bytes never read as 0.
#include "Common.h"
#include "SparseFile.h"
#include "TypedSink.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "activex/VeldanXDispids.h"
#include "tests/win32/FileProbes.h"

using namespace vxtest;

namespace {

constexpr int64_t kLargest = 0x7FFFFFFF;
constexpr int64_t kSize = int64_t(5) << 30;
constexpr int64_t kPastFour = (int64_t(1) << 32) + 3;
// Past the most the control reads whole: the file stays open and is read in blocks.
constexpr int64_t kKeptOpen = (int64_t(65) << 20) + 5;

// A folder of the test's own in the temporary folder, removed with whatever is left in it.
struct TFolder {
    std::wstring Leaf, Path;
    explicit TFolder(const wchar_t* stem) {
        wchar_t tmp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, tmp);
        static int counter = 0;
        Leaf = std::wstring(stem) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
        Path = std::wstring(tmp) + Leaf;
        CreateDirectoryW(Path.c_str(), nullptr);
    }
    ~TFolder() {
        for (const std::wstring& n : Names()) DeleteFileW((Path + L"\\" + n).c_str());
        RemoveDirectoryW(Path.c_str());
    }
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;
    // The names of the files in it, sorted.
    std::vector<std::wstring> Names() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((Path + L"\\*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return names;
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        std::sort(names.begin(), names.end());
        return names;
    }
};

// count bytes at offset of the file at path as another program reads them, and its length;
// "<none>" when it cannot be opened.
std::string FileBytes(const std::wstring& path, int64_t offset, size_t count, int64_t* length = nullptr) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<none>";
    std::string b(count, '\0');
    OVERLAPPED at{};
    at.Offset = DWORD(uint64_t(offset));
    at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
    DWORD got = 0;
    if (!ReadFile(h, b.data(), DWORD(count), &got, &at)) got = 0;
    b.resize(got);
    LARGE_INTEGER size{};
    GetFileSizeEx(h, &size);
    if (length) *length = size.QuadPart;
    CloseHandle(h);
    return b;
}

// Runs a program of the host system on the file at path, as another program does (a Unix
// program run through Wine, which no sharing mode of a Windows handle stops), and waits until
// done says that it has run; false where there is no such program, or it did not finish within
// a few seconds.
bool RunOnTheHostSystem(const std::wstring& program, const std::wstring& arguments, const std::wstring& path,
                        const std::function<bool()>& done) {
    using TUnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<TUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unixName ? unixName(path.c_str()) : nullptr;
    if (!name) return false;
    std::wstring command = program + L" " + arguments + L" \"";
    for (const char* c = name; *c; ++c) command += wchar_t(static_cast<unsigned char>(*c));
    command += L"\"";
    HeapFree(GetProcessHeap(), 0, name);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
    // A Unix program gives no handle to wait on: what it does to the file tells when it has run.
    for (int i = 0; i < 100; ++i) {
        if (done()) return true;
        Sleep(50);
    }
    return false;
}

bool CutByTheHostSystem(const std::wstring& path, int64_t size) {
    return RunOnTheHostSystem(L"/usr/bin/truncate", L"-s " + std::to_wstring(size), path, [&] {
        int64_t length = -1;
        FileBytes(path, 0, 0, &length);
        return length == size;
    });
}

bool DeletedByTheHostSystem(const std::wstring& path) {
    return RunOnTheHostSystem(L"/bin/rm", L"-f", path,
                              [&] { return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

void PutFile(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr);
    CloseHandle(h);
}

class LargeFileTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        if (!HasFatalFailure()) Create(X);
    }
    void TearDown() override {
        X.Reset();  // closes the document's file, so that it can be deleted
        ComTest::TearDown();
    }
    VARIANT_BOOL Open(const std::wstring& path) {
        Bstr n(path.c_str());
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(X->OpenFile(n.s, &ok), S_OK);
        return ok;
    }
    LONG Size() {
        LONG n = -1;
        EXPECT_EQ(X->get_DataSize(&n), S_OK);
        return n;
    }
    std::string Bytes(int64_t first, size_t count) {
        std::string r;
        for (size_t i = 0; i < count; ++i) {
            BYTE b = 0;
            EXPECT_EQ(ReadByte(first + int64_t(i), &b), S_OK);
            r += char(b);
        }
        return r;
    }
    virtual HRESULT ReadByte(int64_t at, BYTE* b) { return X->GetByteData(LONG(at), b); }
    std::wstring FileName() {
        Bstr b;
        EXPECT_EQ(X->get_FileName(b.Put()), S_OK);
        return b.Str();
    }
    LONG Caret() {
        LONG c = -1;
        EXPECT_EQ(X->GetCurrentAdr(&c), S_OK);
        return c;
    }
    // A key pressed and released in the control's window, as a user presses it.
    void Key(WPARAM vk) {
        HWND wnd = nullptr;
        Ptr<IOleWindow> w;
        ASSERT_EQ(X->QueryInterface(IID_IOleWindow, w.PutVoid()), S_OK);
        ASSERT_EQ(w->GetWindow(&wnd), S_OK);
        SendMessageW(wnd, WM_KEYDOWN, vk, 1);
        SendMessageW(wnd, WM_KEYUP, vk, 0xC0000001);
    }

    Ptr<IVeldanX> X;
};

TEST_F(LargeFileTest, TheLargestDocumentIsReadSearchedEditedAndUndone) {
    const TMark start{0x10, "start"}, middle{kLargest / 2, "middle"}, end{kLargest - 7, "the end"};
    TSparseFile file(L"vx-largest", kLargest, {start, middle, end});
    ASSERT_FALSE(file.Path.empty()) << "no room for a sparse file";

    ASSERT_EQ(Open(file.Path), VARIANT_TRUE);
    ASSERT_EQ(Size(), kLargest);
    EXPECT_EQ(FileName(), file.Path);
    for (const TMark& m : {start, middle, end}) {
        SCOPED_TRACE(m.Bytes);
        EXPECT_EQ(Bytes(m.Offset, m.Bytes.size()), m.Bytes);
    }
    // The holes between the marks read as the zeros they are, on either side of each mark.
    EXPECT_EQ(Bytes(middle.Offset - 2, 2), std::string(2, '\0'));
    EXPECT_EQ(Bytes(kLargest / 4 * 3, 4), std::string(4, '\0'));

    // A search from a little before the end, without regard to case, lands on the last mark.
    ASSERT_EQ(X->GotoAdr(LONG(kLargest - (1 << 20))), S_OK);
    Bstr pattern(L"THE END");
    VARIANT_BOOL found = VARIANT_FALSE;
    ASSERT_EQ(X->SearchStr(pattern.s, VARIANT_FALSE, VARIANT_TRUE, &found), S_OK);
    ASSERT_EQ(found, VARIANT_TRUE);
    EXPECT_EQ(Caret(), end.Offset);

    // The host writes over a byte of the middle; the history is not involved.
    ASSERT_EQ(X->SetByteData(LONG(middle.Offset), 'M'), S_OK);
    EXPECT_EQ(Bytes(middle.Offset, 6), "Middle");

    // Delete takes the occurrence the search selected; Undo gives it back, Redo takes it again.
    Key(VK_DELETE);
    ASSERT_EQ(Size(), kLargest - 7);
    ASSERT_EQ(X->Undo(), S_OK);
    ASSERT_EQ(Size(), kLargest);
    EXPECT_EQ(Bytes(end.Offset, 7), "the end");
    EXPECT_EQ(Bytes(middle.Offset, 6), "Middle");
    ASSERT_EQ(X->Redo(), S_OK);
    EXPECT_EQ(Size(), kLargest - 7);
    EXPECT_EQ(Bytes(start.Offset, 5), "start");
}

// Another program takes the name from the open large file after edits that only overwrote: the
// first SaveFile("") saves to the name, its bytes read from the file held, and writes nothing into
// that file; what it saved stays once the control lets go.
TEST_F(LargeFileTest, ASaveAfterAnotherProgramTookTheNameGoesToTheName) {
    // A Windows program's delete of an open file is seen only where the system tells it; where it
    // does not (Wine), the host system's own delete takes the name at once.
    enum class TWhere { Anywhere, DeletesTold, DeletesNotTold };
    const struct {
        const char* what;
        std::function<void(const std::wstring& path, const std::wstring& aside)> take;
        bool asideKept;
        TWhere where;
    } cases[] = {
        {"renamed", [](const std::wstring& path, const std::wstring& aside) {
             ASSERT_TRUE(MoveFileExW(path.c_str(), aside.c_str(), 0)) << GetLastError();
         }, true, TWhere::Anywhere},
        {"deleted", [](const std::wstring& path, const std::wstring&) {
             ASSERT_TRUE(DeleteFileW(path.c_str())) << GetLastError();
         }, false, TWhere::DeletesTold},
        {"deleted by the host system", [](const std::wstring& path, const std::wstring&) {
             ASSERT_TRUE(DeletedByTheHostSystem(path));
         }, false, TWhere::DeletesNotTold},
        {"replaced by another file", [](const std::wstring& path, const std::wstring& aside) {
             ASSERT_TRUE(MoveFileExW(path.c_str(), aside.c_str(), 0)) << GetLastError();
             PutFile(path, "another program's file");
         }, true, TWhere::Anywhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFolder dir(L"vx-taken");
        const bool told = veldan::test::DeletesOfOpenFilesAreTold(dir.Path);
        if (c.where == (told ? TWhere::DeletesNotTold : TWhere::DeletesTold)) continue;
        TSparseFile file((dir.Leaf + L"\\doc").c_str(), kKeptOpen, {{0, "first"}, {kKeptOpen - 4, "last"}});
        ASSERT_FALSE(file.Path.empty()) << "no room for a sparse file";
        const std::wstring aside = dir.Path + L"\\aside.bin";
        ASSERT_EQ(Open(file.Path), VARIANT_TRUE);
        ASSERT_EQ(X->SetByteData(0, 'F'), S_OK);
        c.take(file.Path, aside);
        Bstr current(L"");
        VARIANT_BOOL saved = 7;
        ASSERT_EQ(X->SaveFile(current.s, &saved), S_OK);
        EXPECT_EQ(saved, VARIANT_TRUE) << "at the first attempt";
        int64_t length = -1;
        EXPECT_EQ(FileBytes(file.Path, 0, 5, &length), "First");
        EXPECT_EQ(length, kKeptOpen);
        EXPECT_EQ(FileBytes(file.Path, kKeptOpen - 4, 4), "last");
        if (c.asideKept) {
            EXPECT_EQ(FileBytes(aside, 0, 5), "first") << "nothing written into the file held";
        }
        EXPECT_EQ(Bytes(0, 5), "First");
        X.Reset();
        EXPECT_EQ(FileBytes(file.Path, 0, 5), "First") << "what was saved stays once the control lets go";
        Create(X);
    }
}

// A save that replaces the file held open (the edit changed its length) moves it aside under a
// vxb….tmp name and deletes it there, while Undo still reads the bytes it needs from it. Where
// the system removes the name of an open file at once, nothing of it shows in the folder;
// elsewhere it shows until the control lets the file go. Nothing is left after.
TEST_F(LargeFileTest, TheReplacedFileLeavesNoBackupBehind) {
    TFolder dir(L"vx-backup");
    const bool namesGo = veldan::test::NamesOfOpenFilesGoAtOnce(dir.Path);
    TSparseFile file((dir.Leaf + L"\\doc").c_str(), kKeptOpen, {{0, "first"}, {1000, "middle"}, {kKeptOpen - 4, "last"}});
    ASSERT_FALSE(file.Path.empty()) << "no room for a sparse file";
    const std::wstring leaf = file.Path.substr(dir.Path.size() + 1);
    ASSERT_EQ(Open(file.Path), VARIANT_TRUE);
    ASSERT_EQ(X->SetSelection(VARIANT_TRUE, 1000, 1005), S_OK);
    ASSERT_EQ(X->Delete(), S_OK);
    Bstr current(L"");
    VARIANT_BOOL saved = 7;
    ASSERT_EQ(X->SaveFile(current.s, &saved), S_OK);
    ASSERT_EQ(saved, VARIANT_TRUE);
    int64_t length = -1;
    EXPECT_EQ(FileBytes(file.Path, 996, 8, &length), std::string(8, '\0')) << "saved without the bytes deleted";
    EXPECT_EQ(length, kKeptOpen - 6);
    EXPECT_EQ(FileBytes(file.Path, kKeptOpen - 10, 4), "last");

    const std::vector<std::wstring> names = dir.Names();
    if (namesGo) {
        EXPECT_EQ(names, std::vector<std::wstring>{leaf}) << "no backup to be seen";
    } else {
        ASSERT_EQ(names.size(), 2u);
        const std::wstring& backup = names[0] == leaf ? names[1] : names[0];
        EXPECT_EQ(backup.rfind(L"vxb", 0), 0u);
        int64_t backupLength = -1;
        FileBytes(dir.Path + L"\\" + backup, 0, 1, &backupLength);
        EXPECT_EQ(backupLength, kKeptOpen) << "the old file, whole";
    }
    // Undo reads the deleted bytes from the old file.
    ASSERT_EQ(X->Undo(), S_OK);
    EXPECT_EQ(Bytes(1000, 6), "middle");
    X.Reset();
    EXPECT_EQ(dir.Names(), std::vector<std::wstring>{leaf}) << "nothing left once the control lets go";
    Create(X);
}

// A file beyond what a 32-bit offset reaches is refused whole, however its length looks in
// 32 bits (one past the largest; all ones; the low word of a tiny file): the document, its
// bytes and its name stay as they were.
TEST_F(LargeFileTest, LargerFilesAreRefusedAndTheDocumentStays) {
    TSparseFile small(L"vx-small", 3, {{0, "abc"}});
    ASSERT_FALSE(small.Path.empty());
    ASSERT_EQ(Open(small.Path), VARIANT_TRUE);
    for (int64_t size : {kLargest + 1, int64_t(0xFFFFFFFF), (int64_t(1) << 32) + 5}) {
        SCOPED_TRACE(size);
        TSparseFile big(L"vx-toolarge", size, {{0, "xyz"}});
        ASSERT_FALSE(big.Path.empty()) << "no room for a sparse file";
        EXPECT_EQ(Open(big.Path), VARIANT_FALSE);
        EXPECT_EQ(Size(), 3);
        EXPECT_EQ(Bytes(0, 3), "abc");
        EXPECT_EQ(FileName(), small.Path);
    }
}

// Documents beyond 32 bits through the second interface.
class LargeDocumentTest : public LargeFileTest {
protected:
    void SetUp() override {
        LargeFileTest::SetUp();
        if (!HasFatalFailure()) ASSERT_EQ(X->QueryInterface(IID_IVeldanX2, X2.PutVoid()), S_OK);
    }
    void TearDown() override {
        X2.Reset();
        LargeFileTest::TearDown();
    }
    double Size64() {
        double n = -1;
        EXPECT_EQ(X2->get_DataSize64(&n), S_OK);
        return n;
    }
    double Caret64() {
        double c = -1;
        EXPECT_EQ(X2->GetCurrentAdr64(&c), S_OK);
        return c;
    }
    // Bytes reads through GetByteData64.
    HRESULT ReadByte(int64_t at, BYTE* b) override { return X2->GetByteData64(double(at), b); }
    double Search(const wchar_t* pattern, bool forward, bool ignoreCase, double start) {
        Bstr p(pattern);
        double at = -2;
        EXPECT_EQ(X2->SearchFrom(p.s, forward ? VARIANT_TRUE : VARIANT_FALSE, ignoreCase ? VARIANT_TRUE : VARIANT_FALSE,
                                 start, &at),
                  S_OK);
        return at;
    }
    struct Shown {
        VARIANT_BOOL Any;
        VARTYPE Types[2];
        double First, Last, SelStart, SelEnd;
    };
    Shown Selection() {
        Var a, b;
        Shown s{};
        EXPECT_EQ(X2->GetSelection64(&a, &b, &s.Any), S_OK);
        s.Types[0] = a.vt;
        s.Types[1] = b.vt;
        s.First = a.dblVal;
        s.Last = b.dblVal;
        EXPECT_EQ(X2->get_SelStart64(&s.SelStart), S_OK);
        EXPECT_EQ(X2->get_SelEnd64(&s.SelEnd), S_OK);
        return s;
    }
    // The description of the last failure names the member.
    static void ExpectErrorNames(const wchar_t* member) {
        const ErrorText e = LastError();
        EXPECT_TRUE(e.Present);
        EXPECT_NE(e.Description.find(member), std::wstring::npos) << std::string(member, member + wcslen(member));
    }

    Ptr<IVeldanX2> X2;
};

TEST_F(LargeDocumentTest, AFiveGigabyteFileIsOpenedReadWrittenAndSearchedByItsOffsets) {
    const TMark start{0x10, "start"}, past{kPastFour, "past four"}, end{kSize - 7, "the end"};
    TSparseFile file(L"vx-5g", kSize, {start, past, end});
    ASSERT_FALSE(file.Path.empty()) << "no room for a sparse file";

    // Without LargeDocuments the file is refused, and the empty document stays.
    EXPECT_EQ(Open(file.Path), VARIANT_FALSE);
    EXPECT_EQ(Size64(), 0.0);
    ASSERT_EQ(X2->put_LargeDocuments(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Open(file.Path), VARIANT_TRUE);
    ASSERT_EQ(Size64(), double(kSize));
    for (const TMark& m : {start, past, end}) {
        SCOPED_TRACE(m.Bytes);
        EXPECT_EQ(Bytes(m.Offset, m.Bytes.size()), m.Bytes);
    }
    EXPECT_EQ(Bytes(past.Offset - 2, 2), std::string(2, '\0'));
    // The first interface's offsets still reach the first 2^31 - 1 bytes.
    BYTE b = 0;
    ASSERT_EQ(X->GetByteData(LONG(start.Offset), &b), S_OK);
    EXPECT_EQ(b, 's');
    // And a document this large cannot go back to the 32-bit limit.
    EXPECT_EQ(X2->put_LargeDocuments(VARIANT_FALSE), E_INVALIDARG);
    ExpectErrorNames(L"LargeDocuments");
    VARIANT_BOOL large = VARIANT_FALSE;
    ASSERT_EQ(X2->get_LargeDocuments(&large), S_OK);
    EXPECT_EQ(large, VARIANT_TRUE);

    // The size and, once the caret is past 2^31 - 1, the caret do not fit the first interface.
    LONG n = 7;
    EXPECT_EQ(X->get_DataSize(&n), DISP_E_OVERFLOW);
    ExpectErrorNames(L"DataSize");
    ASSERT_EQ(X->GetCurrentAdr(&n), S_OK);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(X2->GotoAdr64(double(kSize - 3)), S_OK);
    EXPECT_EQ(Caret64(), double(kSize - 3));
    EXPECT_EQ(X->GetCurrentAdr(&n), DISP_E_OVERFLOW);
    ExpectErrorNames(L"GetCurrentAdr");
    double top = -1;
    ASSERT_EQ(X2->get_TopOffset64(&top), S_OK);
    EXPECT_LE(top, double(kSize - 3));
    EXPECT_GT(top, double(kPastFour));  // the view followed the caret
    EXPECT_EQ(std::fmod(top, 16.0), 0.0);

    // Written at the far end, outside the history; nothing past the end is read or written.
    ASSERT_EQ(X2->SetByteData64(double(end.Offset), 'T'), S_OK);
    EXPECT_EQ(Bytes(end.Offset, 7), "The end");
    EXPECT_EQ(X2->SetByteData64(double(kSize), 'x'), E_INVALIDARG);
    ExpectErrorNames(L"SetByteData64");
    EXPECT_EQ(X2->GetByteData64(double(kSize), &b), E_INVALIDARG);
    ExpectErrorNames(L"GetByteData64");
    EXPECT_EQ(Size64(), double(kSize));

    // Searches from given offsets, near the end and past 4 GiB; caret and selection stay.
    const struct { const wchar_t* pattern; bool forward, ignoreCase; int64_t start, found; } searches[] = {
        {L"THE END", true, true, kSize - (1 << 20), end.Offset},
        {L"THE END", true, false, kSize - (1 << 20), -1},
        {L"The end", true, false, end.Offset, end.Offset},
        {L"The end", true, false, end.Offset + 1, -1},
        {L"the END", false, true, kSize - 1, end.Offset},
        {L"the END", false, true, end.Offset, end.Offset},
        {L"past four", false, false, past.Offset + 100, past.Offset},
        {L"past four", true, false, kSize - 100, -1},
        {L"d", true, false, kSize, -1},
        {L"", true, false, 0, -1},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(testing::Message() << (s.forward ? "forward " : "backward ") << s.start);
        EXPECT_EQ(Search(s.pattern, s.forward, s.ignoreCase, double(s.start)), double(s.found));
    }
    EXPECT_EQ(Caret64(), double(kSize - 3));
    EXPECT_EQ(Selection().Any, VARIANT_FALSE);
}

// Another program cuts the open large file short: a byte past the cut fails to read through
// both interfaces with E_FAIL and error information, never 0 with S_OK; bytes before it read.
TEST_F(LargeDocumentTest, ABytePastACutFailsToReadAndNothingIsMadeUp) {
    TSparseFile file(L"vx-cut", kKeptOpen, {{0, "first"}, {kKeptOpen - 4, "last"}});
    ASSERT_FALSE(file.Path.empty()) << "no room for a sparse file";
    ASSERT_EQ(Open(file.Path), VARIANT_TRUE);
    if (!CutByTheHostSystem(file.Path, 1 << 20)) GTEST_SKIP() << "no other program here can cut an open file";
    BYTE b = 0x77;
    EXPECT_EQ(X->GetByteData(LONG(kKeptOpen - 4), &b), E_FAIL);
    ExpectErrorNames(L"GetByteData");
    b = 0x77;
    EXPECT_EQ(X2->GetByteData64(double(kKeptOpen - 3), &b), E_FAIL);
    ExpectErrorNames(L"GetByteData64");
    Var value;
    EXPECT_EQ(X2->ValueAt(double(kKeptOpen - 4), vkUInt32, VARIANT_FALSE, &value), E_FAIL);
    EXPECT_EQ(Bytes(0, 5), "first");
    EXPECT_EQ(Bytes((1 << 20) - 2, 2), std::string(2, '\0'));
    // Outside the document the first interface still answers 0.
    ASSERT_EQ(X->GetByteData(LONG(kKeptOpen), &b), S_OK);
    EXPECT_EQ(b, 0);
}

TEST_F(LargeDocumentTest, SelectionsAndTheViewTakeOffsetsBeyondThirtyTwoBits) {
    TSparseFile file(L"vx-5g", kSize, {{kSize - 1, "z"}});
    ASSERT_FALSE(file.Path.empty()) << "no room for a sparse file";
    ASSERT_EQ(X2->put_LargeDocuments(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Open(file.Path), VARIANT_TRUE);

    const struct { VARIANT_BOOL on; int64_t a, b; VARIANT_BOOL any; double first, last; } selections[] = {
        {VARIANT_TRUE, kPastFour, kSize - 1, VARIANT_TRUE, double(kPastFour), double(kSize - 1)},
        {VARIANT_TRUE, kSize - 1, kPastFour, VARIANT_TRUE, double(kPastFour), double(kSize - 1)},  // as shown
        {VARIANT_TRUE, kSize - 10, kSize + 50, VARIANT_TRUE, double(kSize - 10), double(kSize - 1)},
        {VARIANT_TRUE, kSize + 5, kSize + 9, VARIANT_FALSE, -1, -1},  // nothing of it in the document
        {VARIANT_FALSE, 5, 9, VARIANT_FALSE, -1, -1},
        {VARIANT_TRUE, 0, 0, VARIANT_TRUE, 0, 0},
    };
    for (const auto& c : selections) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        ASSERT_EQ(X2->SetSelection64(c.on, double(c.a), double(c.b)), S_OK);
        const Shown s = Selection();
        EXPECT_EQ(s.Any, c.any);
        EXPECT_EQ(s.Types[0], VT_R8);
        EXPECT_EQ(s.Types[1], VT_R8);
        EXPECT_EQ(s.First, c.first);
        EXPECT_EQ(s.Last, c.last);
        EXPECT_EQ(s.SelStart, c.first);
        EXPECT_EQ(s.SelEnd, c.last);
    }
    Var a;
    VARIANT_BOOL any;
    EXPECT_EQ(X2->GetSelection64(&a, nullptr, &any), E_POINTER);
    EXPECT_EQ(X2->GetSelection64(nullptr, &a, &any), E_POINTER);

    // The top row: the row holding the offset, clamped as the scroll bar clamps it, at the
    // last top the end of the document shows.
    ASSERT_EQ(X->GotoEnd(), S_OK);
    double lastTop = -1;
    ASSERT_EQ(X2->get_TopOffset64(&lastTop), S_OK);
    ASSERT_GT(lastTop, double(kSize - 16 * 100));
    const struct { double set; double top; } tops[] = {
        {double(kPastFour), double(kPastFour - 3)},
        {double(kSize / 2 + 15), double(kSize / 2)},
        {double(kSize - 1), lastTop},
        {1e15, lastTop},
        {0, 0},
    };
    for (const auto& t : tops) {
        SCOPED_TRACE(t.set);
        ASSERT_EQ(X2->put_TopOffset64(t.set), S_OK);
        double top = -1;
        ASSERT_EQ(X2->get_TopOffset64(&top), S_OK);
        EXPECT_EQ(top, t.top);
    }
}

// Every offset argument is a whole number from 0 to 2^53, refused otherwise with the member named.
TEST_F(LargeDocumentTest, OffsetArgumentsOutsideWholeNumbersAreRefused) {
    ASSERT_EQ(X->SetDataSize(99), S_OK);
    const double bad[] = {-1.0, 0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          9007199254740994.0};
    BYTE b = 0;
    double d = 0;
    Bstr p(L"x");
    const struct { const wchar_t* member; std::function<HRESULT(double)> call; } members[] = {
        {L"GotoAdr64", [&](double v) { return X2->GotoAdr64(v); }},
        {L"TopOffset64", [&](double v) { return X2->put_TopOffset64(v); }},
        {L"SetSelection64", [&](double v) { return X2->SetSelection64(VARIANT_TRUE, 1, v); }},
        {L"SetSelection64", [&](double v) { return X2->SetSelection64(VARIANT_TRUE, v, 1); }},
        {L"GetByteData64", [&](double v) { return X2->GetByteData64(v, &b); }},
        {L"SetByteData64", [&](double v) { return X2->SetByteData64(v, 1); }},
        {L"SearchFrom", [&](double v) { return X2->SearchFrom(p.s, VARIANT_TRUE, VARIANT_TRUE, v, &d); }},
    };
    for (const auto& m : members)
        for (double v : bad) {
            SCOPED_TRACE(testing::Message() << v);
            EXPECT_EQ(m.call(v), E_INVALIDARG);
            ExpectErrorNames(m.member);
        }
    EXPECT_EQ(Caret64(), 0.0);
    // Results go nowhere without a pointer.
    EXPECT_EQ(X2->get_DataSize64(nullptr), E_POINTER);
    EXPECT_EQ(X2->SearchFrom(p.s, VARIANT_TRUE, VARIANT_TRUE, 0, nullptr), E_POINTER);
    // Within 32 bits the first interface's results are as they always were.
    LONG n = 0;
    ASSERT_EQ(X->get_DataSize(&n), S_OK);
    EXPECT_EQ(n, 100);
}

// Beyond 2^31 - 1 the first interface's sinks get -1 for an offset, the second's the offset.
TEST_F(LargeDocumentTest, EventsCarryLargeOffsetsOnTheSecondInterfaceAndMinusOneOnTheFirst) {
    TSparseFile file(L"vx-5g", kSize, {{kSize - 1, "z"}});
    ASSERT_FALSE(file.Path.empty()) << "no room for a sparse file";
    ASSERT_EQ(X2->put_LargeDocuments(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Open(file.Path), VARIANT_TRUE);
    TypedSink first(DIID_IVeldanXEvents), second(DIID_IVeldanXEvents2);
    Ptr<IConnectionPoint> p1, p2;
    DWORD c1 = 0, c2 = 0;
    ASSERT_EQ(Connect(X.p, DIID_IVeldanXEvents, &first, p1, c1), S_OK);
    ASSERT_EQ(Connect(X.p, DIID_IVeldanXEvents2, &second, p2, c2), S_OK);

    using Call = TypedSink::Call;
    const struct {
        std::function<HRESULT()> action;
        Call one, two;  // the last event of that kind on each interface
    } cases[] = {
        {[&] { return X2->GotoAdr64(double(kSize - 2)); },
         {DISPID_VXEVENT_OnMoveCaret, {VT_I4}, {-1}},
         {DISPID_VXEVENT_OnMoveCaret, {VT_R8}, {double(kSize - 2)}}},
        {[&] { return X2->SetSelection64(VARIANT_TRUE, 100, double(kPastFour)); },
         {DISPID_VXEVENT_OnChangeSelection, {VT_BOOL, VT_I4, VT_I4}, {-1, 100, -1}},
         {DISPID_VXEVENT_OnChangeSelection, {VT_BOOL, VT_R8, VT_R8}, {-1, 100, double(kPastFour)}}},
        {[&] { return X2->GotoAdr64(1000); },
         {DISPID_VXEVENT_OnMoveCaret, {VT_I4}, {1000}},
         {DISPID_VXEVENT_OnMoveCaret, {VT_R8}, {1000}}},
    };
    auto last = [](const TypedSink& sink, DISPID id) {
        for (auto it = sink.Calls.rbegin(); it != sink.Calls.rend(); ++it)
            if (it->Id == id) return *it;
        return Call{0, {}, {}};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.one.Id);
        first.Calls.clear();
        second.Calls.clear();
        ASSERT_EQ(c.action(), S_OK);
        const Call one = last(first, c.one.Id), two = last(second, c.two.Id);
        EXPECT_EQ(one.Types, c.one.Types);
        EXPECT_EQ(one.Values, c.one.Values);
        EXPECT_EQ(two.Types, c.two.Types);
        EXPECT_EQ(two.Values, c.two.Values);
        EXPECT_EQ(first.Calls.size(), second.Calls.size());
    }
    EXPECT_EQ(p1->Unadvise(c1), S_OK);
    EXPECT_EQ(p2->Unadvise(c2), S_OK);
}

// Each member by name through the object's IDispatch, as a script reaches it.
TEST_F(LargeDocumentTest, EveryMemberIsReachedLateBoundByName) {
    ASSERT_EQ(X->SetDataSize(99), S_OK);
    Ptr<IDispatch> d;
    ASSERT_EQ(X->QueryInterface(IID_IDispatch, d.PutVoid()), S_OK);
    // An argument as a script passes it: a double, a long or a boolean.
    auto arg = [](VARTYPE vt, double v) {
        VARIANT r;
        VariantInit(&r);
        r.vt = vt;
        if (vt == VT_R8) r.dblVal = v;
        else if (vt == VT_I4) r.lVal = LONG(v);
        else r.boolVal = v != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return r;
    };
    auto R8 = [&](double v) { return arg(VT_R8, v); };
    auto I4 = [&](double v) { return arg(VT_I4, v); };
    auto Bool = [&](bool v) { return arg(VT_BOOL, v); };
    Bstr pattern(L"A");
    VARIANT str;
    VariantInit(&str);
    str.vt = VT_BSTR;
    str.bstrVal = pattern.s;
    Var outStart, outEnd;
    VARIANT refStart, refEnd;
    VariantInit(&refStart);
    VariantInit(&refEnd);
    refStart.vt = VT_BYREF | VT_VARIANT;
    refStart.pvarVal = &outStart;
    refEnd.vt = VT_BYREF | VT_VARIANT;
    refEnd.pvarVal = &outEnd;

    // In order: each call's arguments as a script writes them, and the result it gets.
    const struct {
        const wchar_t* name;
        DISPID id;
        WORD flags;
        std::vector<VARIANT> args;
        double result;  // NAN for none
    } calls[] = {
        {L"LargeDocuments", DISPID_VX2_LargeDocuments, DISPATCH_PROPERTYPUT, {Bool(true)}, NAN},
        {L"LargeDocuments", DISPID_VX2_LargeDocuments, DISPATCH_PROPERTYGET, {}, -1},
        {L"DataSize64", DISPID_VX2_DataSize64, DISPATCH_PROPERTYGET, {}, 100},
        {L"SetByteData64", DISPID_VX2_SetByteData64, DISPATCH_METHOD, {R8(70), I4(0x41)}, NAN},
        {L"GetByteData64", DISPID_VX2_GetByteData64, DISPATCH_METHOD, {R8(70)}, 0x41},
        {L"GetByteData64", DISPID_VX2_GetByteData64, DISPATCH_METHOD, {I4(70)}, 0x41},  // a script's integer
        {L"GotoAdr64", DISPID_VX2_GotoAdr64, DISPATCH_METHOD, {R8(55)}, NAN},
        {L"GetCurrentAdr64", DISPID_VX2_GetCurrentAdr64, DISPATCH_METHOD, {}, 55},
        {L"SearchFrom", DISPID_VX2_SearchFrom, DISPATCH_METHOD, {str, Bool(true), Bool(true), R8(0)}, 70},
        {L"SearchFrom", DISPID_VX2_SearchFrom, DISPATCH_METHOD, {str, Bool(false), Bool(false), R8(69)}, -1},
        {L"SetSelection64", DISPID_VX2_SetSelection64, DISPATCH_METHOD, {Bool(true), R8(20), R8(10)}, NAN},
        {L"GetSelection64", DISPID_VX2_GetSelection64, DISPATCH_METHOD, {refStart, refEnd}, -1},
        {L"SelStart64", DISPID_VX2_SelStart64, DISPATCH_PROPERTYGET, {}, 10},
        {L"SelEnd64", DISPID_VX2_SelEnd64, DISPATCH_PROPERTYGET, {}, 20},
        {L"TopOffset64", DISPID_VX2_TopOffset64, DISPATCH_PROPERTYPUT, {R8(0)}, NAN},
        {L"TopOffset64", DISPID_VX2_TopOffset64, DISPATCH_PROPERTYGET, {}, 0},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        ASSERT_EQ(IdOf(d.p, c.name), c.id);
        std::vector<VARIANT> reversed(c.args.rbegin(), c.args.rend());
        DISPID named = DISPID_PROPERTYPUT;
        const bool put = c.flags == DISPATCH_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), put ? &named : nullptr, UINT(reversed.size()), put ? 1u : 0u};
        Var result;
        ASSERT_EQ(d->Invoke(c.id, IID_NULL, LOCALE_USER_DEFAULT, c.flags, &params, &result, nullptr, nullptr), S_OK);
        if (std::isnan(c.result)) continue;
        Var as;
        ASSERT_EQ(VariantChangeType(&as, &result, 0, VT_R8), S_OK);
        EXPECT_EQ(as.dblVal, c.result);
    }
    EXPECT_EQ(outStart.vt, VT_R8);
    EXPECT_EQ(outStart.dblVal, 10.0);
    EXPECT_EQ(outEnd.dblVal, 20.0);
}

}  // namespace
