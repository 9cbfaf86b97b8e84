// The Win32 file services for documents of any size: sources held open and read at 64-bit offsets,
// what they let other programs do meanwhile, in-place writes, and streamed saves over them.
#include "Host.h"

#include <winioctl.h>

#include "tests/core/FileSeamCases.h"
#include "tests/win32/FileProbes.h"

namespace veldan::test {
namespace {

// The fixture is also the folder that the shared file cases work in, which is why the tests pass
// *this to them. Its helpers call Win32 directly, so the services under test are not used to check
// their own results.
class Win32SourceTest : public ::testing::Test, public TFileFolder {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test gets a folder named after itself, so the listings of one test cannot show
        // files of another.
        Dir = TempDir() + "\\" + info->name();
        CreateDirectoryW(W(Dir).c_str(), nullptr);
    }
    void TearDown() override {
        // A folder can only be removed when it is empty, so its files go first. Sources held in a
        // test's local variables are closed by then.
        for (const std::string& name : Listing()) DeleteFileW(W(Dir + "\\" + name).c_str());
        RemoveDirectoryW(W(Dir).c_str());
    }

    std::string PathOf(const std::string& leaf) const override { return Dir + "\\" + leaf; }
    std::string Put(const std::string& leaf, const TBytes& bytes) const override {
        std::string path = PathOf(leaf);
        // An existing file is emptied first, so Put also replaces content. The handle is closed
        // before the path is returned, and nothing here stands in the way of the next open.
        HANDLE h = CreateFileW(W(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << leaf;
        DWORD put = 0;
        if (!bytes.empty()) WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr);
        CloseHandle(h);
        return path;
    }
    // The file's bytes through a handle of another program's kind, which shares everything.
    TBytes Get(const std::string& path) const override {
        HANDLE h = CreateFileW(W(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        // A file that cannot be opened gives two marker bytes, so a test expecting an empty file
        // does not pass by mistake.
        if (h == INVALID_HANDLE_VALUE) return {0xDE, 0xAD};
        // One read of at most 65536 bytes: enough for small test files, while anything longer
        // would come back cut off.
        TBytes b(1 << 16);
        DWORD got = 0;
        ReadFile(h, b.data(), DWORD(b.size()), &got, nullptr);
        CloseHandle(h);
        b.resize(got);
        return b;
    }
    std::vector<std::string> Listing() const override {
        std::vector<std::string> names;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(W(Dir + "\\*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return names;
        do {
            // This also leaves out the entries for the folder itself and its parent.
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            std::string n;
            EXPECT_TRUE(win32::WideToUtf8(fd.cFileName, n));
            names.push_back(n);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        // The order of enumeration depends on the file system, so names are sorted to compare
        // equal everywhere.
        std::sort(names.begin(), names.end());
        return names;
    }
    void Remove(const std::string& path) const override { EXPECT_TRUE(DeleteFileW(W(path).c_str())) << path; }
    void Rename(const std::string& from, const std::string& to) const override {
        // With no flags the move fails when the new name is already taken, so a rename cannot
        // silently replace a file.
        EXPECT_TRUE(MoveFileExW(W(from).c_str(), W(to).c_str(), 0)) << from << " " << GetLastError();
    }
    // What another program gets when it opens the file for access, sharing everything it can.
    static DWORD OpenError(const std::string& path, DWORD access) {
        // As this open shares everything, a sharing violation can only come from what the other
        // handle holds or refuses to share.
        HANDLE h = CreateFileW(W(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return GetLastError();
        CloseHandle(h);
        return ERROR_SUCCESS;
    }

    // Plat must stay declared before Files, which is initialised from it and refers to its file
    // system.
    win32::TWin32Platform Plat;
    IFileSystem& Files = Plat.Files();
    std::string Dir;
};

TEST_F(Win32SourceTest, SourcesReadAtAnyOffsetAndShortAtTheEnd) { ExpectReadsAtAnyOffset(Files, *this); }

TEST_F(Win32SourceTest, OthersMayReadAnOpenSourceButNobodyMayWriteIt) {
    const TBytes content = Pattern(100, 1);
    const std::string path = Put("shared.bin", content);
    auto src = Files.OpenSource(path);
    ASSERT_TRUE(src);
    EXPECT_EQ(OpenError(path, GENERIC_READ), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(OpenError(path, GENERIC_WRITE), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(OpenError(path, GENERIC_READ | GENERIC_WRITE), DWORD(ERROR_SHARING_VIOLATION));

    // Write access gained for the source's own in-place writes is its alone.
    const uint8_t abc[] = {'a', 'b', 'c'};
    // The first write may change how the source holds the file, so the same questions are put
    // again afterwards: reading stays open to others, writing stays closed.
    ASSERT_TRUE(src->WriteAt(0, abc, 3));
    EXPECT_EQ(OpenError(path, GENERIC_READ), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(OpenError(path, GENERIC_WRITE), DWORD(ERROR_SHARING_VIOLATION));
    // Once the source is gone a writer gets in, which shows that the refusals came from the source
    // and not from the file.
    src.reset();
    EXPECT_EQ(OpenError(path, GENERIC_WRITE), DWORD(ERROR_SUCCESS));
}

TEST_F(Win32SourceTest, SourcesWriteInPlaceWithinTheFileOnly) { ExpectWritesInPlaceWithinTheFileOnly(Files, *this); }

TEST_F(Win32SourceTest, StreamedSavesReplaceTheTargetOnlyWhenComplete) {
    ExpectSavesReplaceOnlyWhenComplete(Files, *this);
    // A read-only target stays as it is.
    const TBytes old = Pattern(40, 1);
    const std::string locked = Put("locked.bin", old);
    SetFileAttributesW(W(locked).c_str(), FILE_ATTRIBUTE_READONLY);
    // The callback itself would succeed with its three bytes, so the failure can only come from
    // the target.
    EXPECT_FALSE(Files.WriteReplaceWith(locked, 3, [](IFileSink& s) { return s.Write(reinterpret_cast<const uint8_t*>("abc"), 3); }));
    // TearDown could not delete the file while it is read-only.
    SetFileAttributesW(W(locked).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Get(locked), old);
}

TEST_F(Win32SourceTest, ASaveOverAnOpenSourceLeavesItReadingTheOldBytes) {
    // What happens to the name of a file deleted while open differs between systems, so the test
    // folder is probed and the expectation follows the answer.
    ExpectASaveOverAnOpenSourceLeavesItReadingTheOldBytes(Files, *this, !NamesOfOpenFilesGoAtOnce(W(Dir)));
    // The new file is nobody's source: others may write it.
    EXPECT_EQ(OpenError(PathOf("open.bin"), GENERIC_WRITE), DWORD(ERROR_SUCCESS));
}

TEST_F(Win32SourceTest, ASourceTellsWhetherItsNameLeadsToIt) {
    // Here too a probe of the folder decides what can be expected once an open file is deleted.
    ExpectASourceTellsWhetherItsNameLeadsToIt(Files, *this, DeletesOfOpenFilesAreTold(W(Dir)));
}

TEST_F(Win32SourceTest, OffsetsBeyondFourGiB) {
    // The boundary is at 4294967296 and the file is 5368709120 bytes long, so neither number fits
    // in 32 bits.
    const int64_t four = int64_t(1) << 32, size = 5 * (int64_t(1) << 30);
    const std::string path = Dir + "\\big.bin";
    const TBytes mark = Pattern(16, 11);
    {
        HANDLE h = CreateFileW(W(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD ret = 0;
        // A sparse file takes up little disk space despite its length. The result is ignored,
        // since a file system without sparse files can still hold the file if there is room.
        DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ret, nullptr);  // where it means anything
        LARGE_INTEGER end{};
        end.QuadPart = size;
        bool ok = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
        // The first mark has 8 bytes on each side of the boundary, and the second ends exactly at
        // the end of the file.
        for (int64_t at : {four - 8, size - 16}) {
            LARGE_INTEGER pos{};
            pos.QuadPart = at;
            DWORD put = 0;
            ok = ok && SetFilePointerEx(h, pos, nullptr, FILE_BEGIN) &&
                 WriteFile(h, mark.data(), DWORD(mark.size()), &put, nullptr) && put == mark.size();
        }
        CloseHandle(h);
        // The handle is closed by now, so the partial file can be deleted. Lack of space skips the
        // test instead of failing it.
        if (!ok) {
            DeleteFileW(W(path).c_str());
            GTEST_SKIP() << "no room for a 5 GiB file here";
        }
    }
    auto src = Files.OpenSource(path);
    ASSERT_TRUE(src);
    int64_t got = 0;
    ASSERT_TRUE(src->Size(got));
    EXPECT_EQ(got, size);
    EXPECT_EQ(ReadAt(*src, four - 8, 16), mark);               // across the 32-bit boundary
    // An offset cut to 32 bits would read at 0, where the file holds zeros, and not the second
    // half of the mark.
    EXPECT_EQ(ReadAt(*src, four, 8), Slice(mark, 8, 8));
    EXPECT_EQ(ReadAt(*src, size - 16, 100), mark);             // short at the end
    EXPECT_EQ(ReadAt(*src, size, 1).size(), 0u);
    EXPECT_EQ(ReadAt(*src, four + 4096, 4), TBytes(4, 0));    // the hole reads as zeros
    // In place past 4 GiB, and never past the end.
    const uint8_t xyz[] = {'x', 'y', 'z'};
    ASSERT_TRUE(src->WriteAt(four + 1000, xyz, 3));
    // Three bytes from size - 2 would end one byte past the end. The write is refused, and the
    // length checked below shows that the file did not grow.
    EXPECT_FALSE(src->WriteAt(size - 2, xyz, 3));
    EXPECT_TRUE(src->Flush());
    // The zeros on either side show that the write touched its three bytes and no more.
    EXPECT_EQ(ReadAt(*src, four + 999, 5), (TBytes{0, 'x', 'y', 'z', 0}));
    // The next open does not share writing, so it would fail while a source with write access
    // still held the file.
    src.reset();
    {
        HANDLE h = CreateFileW(W(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        OVERLAPPED o{};
        // The offset is split into two halves: 1 in the high part stands for 4 GiB, which with
        // 1000 is the place written above. It is read through a fresh handle, independently of the
        // source.
        o.Offset = 1000;
        o.OffsetHigh = 1;
        uint8_t back[3] = {};
        DWORD n = 0;
        EXPECT_TRUE(ReadFile(h, back, 3, &n, &o));
        EXPECT_EQ(TBytes(back, back + n), (TBytes{'x', 'y', 'z'}));
        LARGE_INTEGER len{};
        GetFileSizeEx(h, &len);
        EXPECT_EQ(len.QuadPart, size);
        CloseHandle(h);
    }
    EXPECT_TRUE(DeleteFileW(W(path).c_str()));
}

// The first list holds names that must each reach their own file, the second names that must be
// refused: the empty one, one with a zero byte inside, two that are not valid UTF-8, and the
// folder itself. Cut at its zero byte, the second name would wrongly lead to Abc.bin.
TEST_F(Win32SourceTest, UnicodeNamesReachExactlyTheNamedFile) {
    ExpectNamesReachExactlyTheNamedFile(
        Files, *this,
        {"\xC4\x80" "bc.bin", "sub\xEF\xBC\xBCinner.bin", "\xE6\x97\xA5\xE6\x9C\xAC.bin", "\xF0\x9F\x98\x80.bin"},
        {"", PathOf("Abc.bin") + std::string(1, '\0') + "x", PathOf("Abc.bin\xC4"), PathOf("\xED\xA0\x80.bin"), Dir},
        true);
}

}  // namespace
}  // namespace veldan::test
