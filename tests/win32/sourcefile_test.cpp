// The Win32 file services for documents of any size: sources held open and read at 64-bit offsets,
// what they let other programs do meanwhile, in-place writes, and streamed saves over them.
#include "Host.h"

#include <winioctl.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace veldan::test {
namespace {

using TBytes = std::vector<uint8_t>;

TBytes Pattern(size_t n, uint8_t seed) {
    TBytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 13 + seed);
    return b;
}

TBytes Slice(const TBytes& b, size_t from, size_t count) {
    return TBytes(b.begin() + from, b.begin() + from + count);
}

std::wstring W(const std::string& utf8) {
    std::wstring w;
    EXPECT_TRUE(win32::Utf8ToWide(utf8, w));
    return w;
}

class Win32SourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Dir = TempDir() + "\\" + info->name();
        CreateDirectoryW(W(Dir).c_str(), nullptr);
    }
    void TearDown() override {
        for (const std::string& name : Listing()) DeleteFileW(W(Dir + "\\" + name).c_str());
        RemoveDirectoryW(W(Dir).c_str());
    }

    std::string Put(const std::string& leaf, const TBytes& bytes) const {
        std::string path = Dir + "\\" + leaf;
        HANDLE h = CreateFileW(W(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << leaf;
        DWORD put = 0;
        if (!bytes.empty()) WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr);
        CloseHandle(h);
        return path;
    }
    // The file's bytes through a handle of another program's kind, which shares everything.
    static TBytes Get(const std::string& path) {
        HANDLE h = CreateFileW(W(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return {0xDE, 0xAD};
        TBytes b(1 << 16);
        DWORD got = 0;
        ReadFile(h, b.data(), DWORD(b.size()), &got, nullptr);
        CloseHandle(h);
        b.resize(got);
        return b;
    }
    // The names in the test folder: what a save leaves behind.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(W(Dir + "\\*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return names;
        do {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            std::string n;
            EXPECT_TRUE(win32::WideToUtf8(fd.cFileName, n));
            names.push_back(n);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        std::sort(names.begin(), names.end());
        return names;
    }
    static TBytes ReadAt(ISourceFile& s, int64_t offset, size_t count) {
        TBytes b(count, 0xEE);
        b.resize(s.ReadAt(offset, b.data(), count));
        return b;
    }
    // What another program gets when it opens the file for access, sharing everything it can.
    static DWORD OpenError(const std::string& path, DWORD access) {
        HANDLE h = CreateFileW(W(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return GetLastError();
        CloseHandle(h);
        return ERROR_SUCCESS;
    }

    win32::TWin32Platform Plat;
    IFileSystem& Files = Plat.Files();
    std::string Dir;
};

TEST_F(Win32SourceTest, SourcesReadAtAnyOffsetAndShortAtTheEnd) {
    const TBytes content = Pattern(1000, 3);
    auto src = Files.OpenSource(Put("doc.bin", content));
    ASSERT_TRUE(src);
    int64_t size = -1;
    ASSERT_TRUE(src->Size(size));
    EXPECT_EQ(size, 1000);
    const struct {
        int64_t Offset;
        size_t Count, Got;
    } cases[] = {
        {0, 10, 10}, {500, 100, 100}, {990, 100, 10}, {999, 1, 1}, {1000, 5, 0},
        {5000, 5, 0}, {-1, 5, 0},     {0, 0, 0},      {0, 4000, 1000},
        {int64_t(1) << 40, 5, 0},
    };
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[pass == 0 ? i : std::size(cases) - 1 - i];
            SCOPED_TRACE(::testing::Message() << "offset " << c.Offset << " count " << c.Count);
            TBytes got = ReadAt(*src, c.Offset, c.Count);
            ASSERT_EQ(got.size(), c.Got);
            if (c.Got) {
                EXPECT_EQ(got, Slice(content, size_t(c.Offset), c.Got));
            }
        }
    // Neither a missing file nor a folder is a source.
    EXPECT_EQ(Files.OpenSource(Dir + "\\missing.bin"), nullptr);
    EXPECT_EQ(Files.OpenSource(Dir), nullptr);
    EXPECT_EQ(Files.OpenSource(""), nullptr);
}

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
    ASSERT_TRUE(src->WriteAt(0, abc, 3));
    EXPECT_EQ(OpenError(path, GENERIC_READ), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(OpenError(path, GENERIC_WRITE), DWORD(ERROR_SHARING_VIOLATION));
    src.reset();
    EXPECT_EQ(OpenError(path, GENERIC_WRITE), DWORD(ERROR_SUCCESS));
}

TEST_F(Win32SourceTest, SourcesWriteInPlaceWithinTheFileOnly) {
    const TBytes content = Pattern(100, 7);
    const std::string path = Put("place.bin", content);
    auto src = Files.OpenSource(path);
    ASSERT_TRUE(src);
    EXPECT_TRUE(src->Flush());  // nothing written yet
    const uint8_t abc[] = {'a', 'b', 'c'};
    const struct {
        const char* What;
        int64_t Offset;
        size_t Count;
    } refused[] = {
        {"across the end", 98, 3},
        {"past the end", 101, 0},
        {"far past the end", int64_t(1) << 40, 3},
        {"before the start", -1, 3},
    };
    for (const auto& c : refused) EXPECT_FALSE(src->WriteAt(c.Offset, abc, c.Count)) << c.What;
    EXPECT_EQ(Get(path), content);

    EXPECT_TRUE(src->WriteAt(100, abc, 0));
    ASSERT_TRUE(src->WriteAt(10, abc, 3));
    ASSERT_TRUE(src->WriteAt(97, abc, 3));
    EXPECT_TRUE(src->Flush());
    TBytes want = content;
    std::copy(abc, abc + 3, want.begin() + 10);
    std::copy(abc, abc + 3, want.begin() + 97);
    EXPECT_EQ(Get(path), want);
    EXPECT_EQ(ReadAt(*src, 0, 200), want);
    int64_t size = -1;
    EXPECT_TRUE(src->Size(size));
    EXPECT_EQ(size, 100);
}

TEST_F(Win32SourceTest, StreamedSavesReplaceTheTargetOnlyWhenComplete) {
    const TBytes old = Pattern(40, 1), fresh = Pattern(64, 9);
    using TFill = std::function<bool(IFileSink&)>;
    auto chunks = [&](size_t step) {
        return TFill([&fresh, step](IFileSink& s) {
            for (size_t at = 0; at < fresh.size(); at += step)
                if (!s.Write(fresh.data() + at, std::min(step, fresh.size() - at))) return false;
            return true;
        });
    };
    const struct {
        const char* What;
        int64_t Size;
        TFill Fill;
        bool Ok;
    } cases[] = {
        {"in one write", 64, chunks(64), true},
        {"in uneven chunks", 64, chunks(7), true},
        {"fill gives up after writing everything", 64, [&](IFileSink& s) { s.Write(fresh.data(), 64); return false; }, false},
        {"fewer bytes than promised", 65, chunks(64), false},
        {"more bytes than promised", 63, chunks(64), false},
        {"more bytes, fill ignoring the refusal", 63, [&](IFileSink& s) { s.Write(fresh.data(), 64); return true; }, false},
        {"a refused write then the rest", 64,
         [&](IFileSink& s) { s.Write(fresh.data(), 65); return s.Write(fresh.data(), 64); }, false},
        {"a negative size", -1, chunks(64), false},
        {"no fill", 64, TFill(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string path = Put("save.bin", old);
        EXPECT_EQ(Files.WriteReplaceWith(path, c.Size, c.Fill), c.Ok);
        EXPECT_EQ(Get(path), c.Ok ? fresh : old);
        EXPECT_EQ(Listing(), std::vector<std::string>{"save.bin"});  // no temporary file left
    }
    EXPECT_TRUE(Files.WriteReplaceWith(Dir + "\\new.bin", 64, chunks(5)));
    EXPECT_EQ(Get(Dir + "\\new.bin"), fresh);
    EXPECT_FALSE(Files.WriteReplaceWith(Dir + "\\never.bin", 0, [](IFileSink&) { return false; }));
    EXPECT_THROW(Files.WriteReplaceWith(Dir + "\\save.bin", 64,
                                        [&](IFileSink& s) -> bool {
                                            s.Write(fresh.data(), 10);
                                            throw std::runtime_error("fill");
                                        }),
                 std::runtime_error);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"new.bin", "save.bin"}));
    // A read-only target stays as it is.
    const std::string locked = Put("locked.bin", old);
    SetFileAttributesW(W(locked).c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(Files.WriteReplaceWith(locked, 64, chunks(64)));
    SetFileAttributesW(W(locked).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Get(locked), old);
}

TEST_F(Win32SourceTest, ASaveOverAnOpenSourceLeavesItReadingTheOldBytes) {
    const TBytes old = Pattern(200, 1);
    const std::string path = Put("open.bin", old);
    auto src = Files.OpenSource(path);
    ASSERT_TRUE(src);
    // The save reads its bytes from the source it replaces, as a document's save does.
    ASSERT_TRUE(Files.WriteReplaceWith(path, 120, [&](IFileSink& s) {
        TBytes b = ReadAt(*src, 0, 120);
        for (auto& x : b) x = uint8_t(x ^ 0x5A);
        return s.Write(b.data(), b.size());
    }));
    TBytes flipped = Slice(old, 0, 120);
    for (auto& x : flipped) x = uint8_t(x ^ 0x5A);
    EXPECT_EQ(Get(path), flipped);
    EXPECT_EQ(ReadAt(*src, 0, 300), old);
    int64_t size = -1;
    ASSERT_TRUE(src->Size(size));
    EXPECT_EQ(size, 200);
    // The new file is nobody's source: others may write it.
    EXPECT_EQ(OpenError(path, GENERIC_WRITE), DWORD(ERROR_SUCCESS));
    // Writing in place would reach the file that now has the name, not this one: refused, and
    // the source still reads its own file.
    const uint8_t x[] = {0};
    EXPECT_FALSE(src->WriteAt(0, x, 1));
    EXPECT_EQ(Get(path), flipped);
    EXPECT_EQ(ReadAt(*src, 150, 50), Slice(old, 150, 50));
    // Again, through the buffer's save, while the first source is still open.
    ASSERT_TRUE(Files.WriteReplace(path, old.data(), 10));
    EXPECT_EQ(Get(path), Slice(old, 0, 10));
    EXPECT_EQ(ReadAt(*src, 0, 200), old);
    src.reset();
    EXPECT_EQ(Listing(), std::vector<std::string>{"open.bin"});
    auto again = Files.OpenSource(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(ReadAt(*again, 0, 100), Slice(old, 0, 10));
}

// A file of 5 GiB that takes no space: its length is set, and only a few bytes are written.
TEST_F(Win32SourceTest, OffsetsBeyondFourGiB) {
    const int64_t four = int64_t(1) << 32, size = 5 * (int64_t(1) << 30);
    const std::string path = Dir + "\\big.bin";
    const TBytes mark = Pattern(16, 11);
    {
        HANDLE h = CreateFileW(W(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD ret = 0;
        DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ret, nullptr);  // where it means anything
        LARGE_INTEGER end{};
        end.QuadPart = size;
        bool ok = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
        for (int64_t at : {four - 8, size - 16}) {
            LARGE_INTEGER pos{};
            pos.QuadPart = at;
            DWORD put = 0;
            ok = ok && SetFilePointerEx(h, pos, nullptr, FILE_BEGIN) &&
                 WriteFile(h, mark.data(), DWORD(mark.size()), &put, nullptr) && put == mark.size();
        }
        CloseHandle(h);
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
    EXPECT_EQ(ReadAt(*src, four, 8), Slice(mark, 8, 8));
    EXPECT_EQ(ReadAt(*src, size - 16, 100), mark);             // short at the end
    EXPECT_EQ(ReadAt(*src, size, 1).size(), 0u);
    EXPECT_EQ(ReadAt(*src, four + 4096, 4), TBytes(4, 0));    // the hole reads as zeros
    // In place past 4 GiB, and never past the end.
    const uint8_t xyz[] = {'x', 'y', 'z'};
    ASSERT_TRUE(src->WriteAt(four + 1000, xyz, 3));
    EXPECT_FALSE(src->WriteAt(size - 2, xyz, 3));
    EXPECT_TRUE(src->Flush());
    EXPECT_EQ(ReadAt(*src, four + 999, 5), (TBytes{0, 'x', 'y', 'z', 0}));
    src.reset();
    {
        HANDLE h = CreateFileW(W(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        OVERLAPPED o{};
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

TEST_F(Win32SourceTest, UnicodeNamesReachExactlyTheNamedFile) {
    Put("Abc.bin", {'d', 'e', 'c', 'o', 'y'});
    const std::string leaves[] = {"\xC4\x80" "bc.bin", "sub\xEF\xBC\xBCinner.bin", "\xE6\x97\xA5\xE6\x9C\xAC.bin",
                                  "\xF0\x9F\x98\x80.bin"};
    const TBytes data = {'n', 'e', 'w'};
    auto write3 = [&](IFileSink& s) { return s.Write(data.data(), 3); };
    for (const std::string& leaf : leaves) {
        SCOPED_TRACE(leaf);
        const std::string path = Dir + "\\" + leaf;
        EXPECT_EQ(Files.OpenSource(path), nullptr);
        ASSERT_TRUE(Files.WriteReplaceWith(path, 3, write3));
        auto src = Files.OpenSource(path);
        ASSERT_TRUE(src);
        EXPECT_EQ(ReadAt(*src, 0, 10), data);
        EXPECT_TRUE(src->WriteAt(0, data.data(), 1));  // re-opened by its exact name
        ASSERT_TRUE(Files.WriteReplaceWith(path, 3, write3));  // and replaced while open
        EXPECT_EQ(ReadAt(*src, 0, 10), data);
        src.reset();
        EXPECT_TRUE(DeleteFileW(W(path).c_str()));
    }
    const std::string refused[] = {Dir + "\\Abc.bin" + std::string(1, '\0') + "x", Dir + "\\Abc.bin\xC4",
                                   Dir + "\\\xED\xA0\x80.bin"};
    for (const std::string& path : refused) {
        EXPECT_EQ(Files.OpenSource(path), nullptr);
        EXPECT_FALSE(Files.WriteReplaceWith(path, 3, write3));
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{"Abc.bin"});
    EXPECT_EQ(Get(Dir + "\\Abc.bin"), (TBytes{'d', 'e', 'c', 'o', 'y'}));
}

}  // namespace
}  // namespace veldan::test
