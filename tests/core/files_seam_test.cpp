// The headless file services over real files: sources read at offsets and written in place,
// streamed saves that replace a file in one step or leave it as it was, and the faults tests inject.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "FileSeamCases.h"
#include "platform/headless/Headless.h"

namespace fs = std::filesystem;
using veldan::IFileSink;
using veldan::ISourceFile;
using veldan::headless::THeadlessFiles;
using namespace veldan::test;

namespace {

// Runs the headless file services on real files in a temporary folder. The fixture implements
// TFileFolder with the standard library, so the shared cases can prepare and inspect files without
// going through the services under test. Tests open sources or save through Files, then compare
// what is on disk. Faults are injected by setting fields on Files: DiskFree, FailWrites and
// FailReadsFrom, where -1 lifts a limit on space or reads. Files is held by pointer so that a test
// can destroy it while a source is still open.
class FilesSeamTest : public ::testing::Test, public TFileFolder {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Dir = fs::temp_directory_path() / (std::string("veldan-seam-") + info->name());
        // Clears what an interrupted earlier run may have left, since the folder name depends only
        // on the test's name and Listing would show the leftovers.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override {
        Files.reset();
        std::error_code ec;
        // The error code overload does not throw, so a folder that cannot be removed does not fail
        // the test.
        fs::remove_all(Dir, ec);
    }

    // Going through u8string tells the path that the bytes are UTF-8; a plain std::string would be
    // read in the platform's own narrow encoding.
    static fs::path Native(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
    // A UTF-8 name in the test folder, byte for byte.
    std::string PathOf(const std::string& leaf) const override {
        const std::u8string dir = Dir.u8string();
        // Joined as strings, not with the path's own operator, so that an empty leaf or one
        // holding a NUL reaches the services unchanged.
        return std::string(dir.begin(), dir.end()) + char(fs::path::preferred_separator) + leaf;
    }
    std::string Put(const std::string& leaf, const TBytes& bytes) const override {
        std::string p = PathOf(leaf);
        std::ofstream f(Native(p), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // The stream is closed as the function returns, so the caller finds the complete file on
        // disk.
        return p;
    }
    TBytes Get(const std::string& path) const override {
        std::ifstream f(Native(path), std::ios::binary);
        return TBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> Listing() const override {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir)) {
            const std::u8string n = e.path().filename().u8string();
            names.emplace_back(n.begin(), n.end());
        }
        // Directory iteration has no guaranteed order, so the names are sorted to be comparable
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    void Remove(const std::string& path) const override { fs::remove(Native(path)); }
    void Rename(const std::string& from, const std::string& to) const override { fs::rename(Native(from), Native(to)); }

    std::unique_ptr<THeadlessFiles> Files = std::make_unique<THeadlessFiles>();
    fs::path Dir;
};

TEST_F(FilesSeamTest, SourcesReadAtAnyOffsetAndShortAtTheEnd) { ExpectReadsAtAnyOffset(*Files, *this); }

TEST_F(FilesSeamTest, AFileCutByAnotherProgramReadsShortAtOnce) {
    const TBytes content = Pattern(1000, 5);
    const std::string path = Put("cut.bin", content);
    auto src = Files->OpenSource(path);
    ASSERT_TRUE(src);
    ASSERT_EQ(ReadAt(*src, 900, 100), Slice(content, 900, 100));  // the tail has been read once
    fs::resize_file(Native(path), 950);
    int64_t size = -1;
    ASSERT_TRUE(src->Size(size));
    EXPECT_EQ(size, 950);
    // The same request as before the cut now yields bytes 900 to 949 only; a length or data
    // remembered from the first read would show up here.
    EXPECT_EQ(ReadAt(*src, 900, 100), Slice(content, 900, 50));
    EXPECT_EQ(ReadAt(*src, 960, 10).size(), 0u);
    EXPECT_EQ(ReadAt(*src, 0, 10), Slice(content, 0, 10));
    // In-place writes follow the length it has now.
    const uint8_t two[] = {1, 2};
    // Two bytes at 949 would end at 951, past the 950 bytes left, so nothing is written; at 948
    // they end exactly on the limit.
    EXPECT_FALSE(src->WriteAt(949, two, 2));
    EXPECT_TRUE(src->WriteAt(948, two, 2));
    EXPECT_EQ(Get(path).size(), 950u);
}

TEST_F(FilesSeamTest, SourcesWriteInPlaceWithinTheFileOnly) {
    ExpectWritesInPlaceWithinTheFileOnly(*Files, *this);
    EXPECT_EQ(Files->BytesWrittenInPlace, 6);  // the refused writes count nothing
    auto src = Files->OpenSource(PathOf("place.bin"));
    ASSERT_TRUE(src);
    const TBytes before = Get(PathOf("place.bin"));
    // The write that follows lies within the file, so only the injected fault can make it fail,
    // and neither the content nor the counter may change.
    Files->FailWrites = true;
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_FALSE(src->WriteAt(0, abc, 3));
    EXPECT_EQ(Get(PathOf("place.bin")), before);
    EXPECT_EQ(Files->BytesWrittenInPlace, 6);
}

TEST_F(FilesSeamTest, StreamedSavesReplaceTheTargetOnlyWhenComplete) {
    ExpectSavesReplaceOnlyWhenComplete(*Files, *this);
    // An empty document makes an empty file.
    EXPECT_TRUE(Files->WriteReplaceWith(PathOf("empty.bin"), 0, [](IFileSink&) { return true; }));
    EXPECT_TRUE(fs::exists(Dir / "empty.bin"));
    EXPECT_EQ(Get(PathOf("empty.bin")).size(), 0u);
}

TEST_F(FilesSeamTest, AFullDiskOrAFailingDeviceFailsTheSaveAndKeepsTheTarget) {
    const TBytes old = Pattern(8, 2), fresh = Pattern(16, 4);
    const std::string path = Put("full.bin", old);
    auto save = [&] { return Files->WriteReplace(path, fresh.data(), fresh.size()); };

    Files->DiskFree = 15;
    EXPECT_FALSE(save());
    EXPECT_EQ(Get(path), old);
    EXPECT_EQ(Files->DiskFree, 15);  // the removed temporary gave its space back
    // Streamed in pieces, the part that fitted is given back as well.
    EXPECT_FALSE(Files->WriteReplaceWith(path, 16, [&](IFileSink& s) {
        // The first 10 bytes leave room for 5, so the second write of 6 fails and the callback
        // returns false. Those 10 must be returned for DiskFree to read 15 again.
        return s.Write(fresh.data(), 10) && s.Write(fresh.data() + 10, 6);
    }));
    EXPECT_EQ(Files->DiskFree, 15);
    EXPECT_EQ(Get(path), old);

    Files->DiskFree = 20;
    EXPECT_TRUE(save());
    EXPECT_EQ(Get(path), fresh);
    // 20 less the 16 new bytes; the 8 bytes of the replaced file are not credited.
    EXPECT_EQ(Files->DiskFree, 4);
    EXPECT_FALSE(save());  // what is left does not hold it again
    EXPECT_EQ(Get(path), fresh);

    // Lifts the space limit so that the next save can fail only through FailWrites.
    Files->DiskFree = -1;
    Files->FailWrites = true;
    EXPECT_FALSE(Files->WriteReplace(path, old.data(), old.size()));
    EXPECT_EQ(Get(path), fresh);
    // No failed save may leave its temporary file beside the target.
    EXPECT_EQ(Listing(), std::vector<std::string>{"full.bin"});
}

TEST_F(FilesSeamTest, ReadsFailFromTheInjectedOffset) {
    const TBytes content = Pattern(300, 6);
    auto a = Files->OpenSource(Put("a.bin", content));
    auto b = Files->OpenSource(Put("b.bin", content));
    ASSERT_TRUE(a && b);
    // The offset counts from the start of each file and holds for sources that are already open. A
    // read of 100 bytes at 50 crosses it and returns the 50 before it; one starting at 100 returns
    // nothing.
    Files->FailReadsFrom = 100;
    for (ISourceFile* s : {a.get(), b.get()}) {
        EXPECT_EQ(ReadAt(*s, 0, 10), Slice(content, 0, 10));
        EXPECT_EQ(ReadAt(*s, 50, 100), Slice(content, 50, 50));
        EXPECT_EQ(ReadAt(*s, 100, 10).size(), 0u);
        EXPECT_EQ(ReadAt(*s, 250, 10).size(), 0u);
    }
    Files->FailReadsFrom = -1;
    // The source was opened before the fault and works again once it is lifted, so a failed read
    // leaves no lasting mark on it.
    EXPECT_EQ(ReadAt(*a, 250, 10), Slice(content, 250, 10));
}

TEST_F(FilesSeamTest, ASaveOverAnOpenSourceLeavesItReadingTheOldBytes) {
#ifdef _WIN32
    GTEST_SKIP() << "the C library's streams do not let an open file be replaced; the Win32 platform's own "
                    "sources do, and its tests cover them";
#endif
    ExpectASaveOverAnOpenSourceLeavesItReadingTheOldBytes(*Files, *this);
    EXPECT_EQ(Files->SourcesOpen, 0);
}

TEST_F(FilesSeamTest, ASourceTellsWhetherItsNameLeadsToIt) {
#ifdef _WIN32
    GTEST_SKIP() << "the C library's streams let nobody rename or delete an open file; the Win32 platform's own "
                    "sources do, and its tests cover them";
#endif
    ExpectASourceTellsWhetherItsNameLeadsToIt(*Files, *this);
}

TEST_F(FilesSeamTest, OpenSourcesAreCounted) {
    const std::string path = Put("count.bin", Pattern(10, 0));
    EXPECT_EQ(Files->SourcesOpen, 0);
    auto a = Files->OpenSource(path);
    {
        auto b = Files->OpenSource(path);
        EXPECT_EQ(Files->SourcesOpen, 2);
        // A failed open returns null and must not raise the count.
        EXPECT_EQ(Files->OpenSource(PathOf("missing.bin")), nullptr);
        EXPECT_EQ(Files->SourcesOpen, 2);
    }
    EXPECT_EQ(Files->SourcesOpen, 1);
    a.reset();
    EXPECT_EQ(Files->SourcesOpen, 0);
}

TEST_F(FilesSeamTest, ASourceOutlivingItsFileSystemStillReads) {
    const TBytes content = Pattern(50, 3);
    auto src = Files->OpenSource(Put("late.bin", content));
    ASSERT_TRUE(src);
    // With this set, no byte could be read while Files exists. The full read after the reset shows
    // that the source no longer consults the destroyed object, neither for its faults nor for its
    // data.
    Files->FailReadsFrom = 0;
    Files.reset();
    EXPECT_EQ(ReadAt(*src, 0, 50), content);
}

TEST_F(FilesSeamTest, UnicodeNamesReachExactlyTheNamedFile) {
    // Bytes that are not UTF-8 are the control's to refuse: a POSIX file system takes any bytes
    // but NUL, so only the names no platform can have are refused here.
#ifdef _WIN32
    const bool replaceWhileOpen = false;
#else
    // The shared case is told whether a file may be replaced while a source has it open, which the
    // C library's streams do not allow on Windows.
    const bool replaceWhileOpen = true;
#endif
    // The first list holds names that must work, the second names that must be refused. A C call
    // would stop at the NUL and reach Abc.bin instead, and PathOf("") names the folder itself. One
    // literal is split after its escape because the letters b and c would otherwise be read as
    // more hex digits.
    ExpectNamesReachExactlyTheNamedFile(*Files, *this,
                                        {"\xC4\x80" "bc.bin", "\xE6\x97\xA5\xE6\x9C\xAC.bin", "\xF0\x9F\x98\x80.bin"},
                                        {"", PathOf("Abc.bin") + std::string(1, '\0') + "x",
                                         PathOf("Abc.bin") + std::string(1, '\0'), PathOf("")},
                                        replaceWhileOpen);
    EXPECT_EQ(Files->SourcesOpen, 0);
}

}  // namespace
