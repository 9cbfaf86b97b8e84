// Unicode file names on the Win32 platform: exact conversions and the file services, which reach
// the named file with every character and refuse names no file can have.
#include "Host.h"

namespace veldan::test {
namespace {

std::string ReadWide(const std::wstring& path) {
    std::ifstream f(path.c_str(), std::ios::binary);  // the wide-name overload of this library
    if (!f) return "<none>";
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(Win32Names, ConversionsAreExactOrFail) {
    const struct {
        std::string Utf8;
        std::wstring Wide;
    } same[] = {
        {"", L""},
        {"Abc.bin", L"Abc.bin"},
        {"\xC4\x80" "bc", L"\x0100" L"bc"},
        {"sub\xEF\xBC\xBCinner", L"sub\xFF3Cinner"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", L"\x65E5\x672C"},
        {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},  // kept; the file services refuse it
    };
    // Each pair is converted in both directions, so a lossy step on either side shows up as a
    // mismatch.
    for (const auto& c : same) {
        std::wstring w;
        std::string u;
        EXPECT_TRUE(win32::Utf8ToWide(c.Utf8, w)) << c.Utf8;
        EXPECT_EQ(w, c.Wide);
        EXPECT_TRUE(win32::WideToUtf8(c.Wide, u)) << c.Utf8;
        EXPECT_EQ(u, c.Utf8);
    }
    // A high surrogate alone, a low one between letters, a pair in the wrong order and a high one
    // at the end. The output starts as "kept?" to prove that a failed conversion clears it.
    const std::wstring loneSurrogates[] = {L"\xD800", L"x\xDC00y", L"\xDE00\xD83D", L"end\xD83D"};
    for (const auto& s : loneSurrogates) {
        std::string u = "kept?";
        EXPECT_FALSE(win32::WideToUtf8(s, u));
        EXPECT_EQ(u, "");
    }
    // In order: a lead byte with nothing after it, an encoded surrogate (U+D800), an overlong
    // form, a byte UTF-8 never uses, and a stray continuation byte. The overlong C1 81 would give
    // (1 << 6) | 1 = 0x41, a plain "A", if it were let through.
    const std::string brokenUtf8[] = {"\xC4", "\xED\xA0\x80", "\xC1\x81", "\xFF", "a\x80"};
    for (const auto& s : brokenUtf8) {
        std::wstring w = L"kept?";
        EXPECT_FALSE(win32::Utf8ToWide(s, w));
        EXPECT_EQ(w, L"");
    }
}

TEST(Win32Names, FilesReachExactlyTheNamedFile) {
    win32::TWin32Platform plat;
    IFileSystem& fs = plat.Files();
    const std::string dir = TempDir() + "\\names";
    CreateDirectoryW(W(dir).c_str(), nullptr);
    CreateDirectoryW(W(dir + "\\sub").c_str(), nullptr);
    // The decoys sit where a best-fit code page conversion would land: U+0100 can turn into "A",
    // and the full-width backslash U+FF3C into a real one, which leads into the folder "sub".
    WriteFileBytes(dir + "\\Abc.bin", "decoy A");
    WriteFileBytes(dir + "\\sub\\inner.bin", "decoy sub");
    const std::string leaves[] = {"\xC4\x80" "bc.bin", "sub\xEF\xBC\xBCinner.bin", "\xE6\x97\xA5\xE6\x9C\xAC.bin",
                                  "\xF0\x9F\x98\x80.bin"};
    const uint8_t data[] = {'n', 'e', 'w'};
    for (const std::string& leaf : leaves) {
        SCOPED_TRACE(leaf);
        const std::string path = dir + "\\" + leaf;
        // Removes what an earlier run may have left, so the null from OpenRead below means the
        // name is really new.
        DeleteFileW(W(path).c_str());
        EXPECT_EQ(fs.OpenRead(path), nullptr);
        ASSERT_TRUE(fs.WriteReplace(path, data, 3));
        EXPECT_EQ(ReadWide(W(path)), "new");
        auto r = fs.OpenRead(path);
        ASSERT_TRUE(r);
        int64_t size = 0;
        EXPECT_TRUE(r->Size(size));
        EXPECT_EQ(size, 3);
        // The reader is let go first, since an open handle can keep the file from being deleted.
        r.reset();
        DeleteFileW(W(path).c_str());
    }
    // Names no file can have: nothing opened, nothing written, nothing left behind.
    const std::string refused[] = {dir + "\\Abc.bin" + std::string(1, '\0') + "x", dir + "\\Abc.bin\xC4",
                                   dir + "\\\xED\xA0\x80.bin"};
    for (const std::string& path : refused) {
        EXPECT_EQ(fs.OpenRead(path), nullptr);
        EXPECT_FALSE(fs.WriteReplace(path, data, 3));
    }
    // A conversion that stopped at the embedded zero would have turned the first refused name into
    // Abc.bin and overwritten it.
    EXPECT_EQ(ReadAll(dir + "\\Abc.bin"), "decoy A");
    EXPECT_EQ(ReadAll(dir + "\\sub\\inner.bin"), "decoy sub");
    WIN32_FIND_DATAW fd;
    int files = 0;
    // The pattern also returns ".", ".." and "sub"; they are directories and count as 0. If the
    // search fails, the count stays 0 and the check below fails too.
    HANDLE h = FindFirstFileW(W(dir + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do files += (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
        while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    EXPECT_EQ(files, 1);  // Abc.bin alone
}

}  // namespace
}  // namespace veldan::test
