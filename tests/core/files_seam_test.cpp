// The headless file services over real files: sources read at offsets and written in place,
// streamed saves that replace a file in one step or leave it as it was, and the faults tests inject.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/headless/Headless.h"

namespace fs = std::filesystem;
using veldan::IFileSink;
using veldan::ISourceFile;
using veldan::headless::THeadlessFiles;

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

class FilesSeamTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Dir = fs::temp_directory_path() / (std::string("veldan-seam-") + info->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override {
        Files.reset();
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    // A UTF-8 name in the test folder, byte for byte.
    std::string PathOf(const std::string& name) const {
        const std::u8string dir = Dir.u8string();
        return std::string(dir.begin(), dir.end()) + char(fs::path::preferred_separator) + name;
    }
    static fs::path Native(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

    std::string Put(const std::string& name, const TBytes& bytes) const {
        std::string p = PathOf(name);
        std::ofstream f(Native(p), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }
    static TBytes Get(const std::string& path) {
        std::ifstream f(Native(path), std::ios::binary);
        return TBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // The names in the test folder: what a save leaves behind.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir)) {
            const std::u8string n = e.path().filename().u8string();
            names.emplace_back(n.begin(), n.end());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static TBytes ReadAt(ISourceFile& s, int64_t offset, size_t count) {
        TBytes b(count, 0xEE);
        b.resize(s.ReadAt(offset, b.data(), count));
        return b;
    }

    std::unique_ptr<THeadlessFiles> Files = std::make_unique<THeadlessFiles>();
    fs::path Dir;
};

TEST_F(FilesSeamTest, SourcesReadAtAnyOffsetAndShortAtTheEnd) {
    const TBytes content = Pattern(1000, 3);
    auto src = Files->OpenSource(Put("doc.bin", content));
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
        {int64_t(1) << 40, 5, 0},  // far past the end, beyond 32 bits
    };
    // Backwards as well as forwards: a read must not depend on where the last one ended.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[pass == 0 ? i : std::size(cases) - 1 - i];
            SCOPED_TRACE(::testing::Message() << "offset " << c.Offset << " count " << c.Count);
            TBytes got = ReadAt(*src, c.Offset, c.Count);
            ASSERT_EQ(got.size(), c.Got);
            if (c.Got) EXPECT_EQ(got, Slice(content, size_t(c.Offset), c.Got));
        }
}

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
    EXPECT_EQ(ReadAt(*src, 900, 100), Slice(content, 900, 50));
    EXPECT_EQ(ReadAt(*src, 960, 10).size(), 0u);
    EXPECT_EQ(ReadAt(*src, 0, 10), Slice(content, 0, 10));
    // In-place writes follow the length it has now.
    const uint8_t two[] = {1, 2};
    EXPECT_FALSE(src->WriteAt(949, two, 2));
    EXPECT_TRUE(src->WriteAt(948, two, 2));
    EXPECT_EQ(Get(path).size(), 950u);
}

TEST_F(FilesSeamTest, SourcesWriteInPlaceWithinTheFileOnly) {
    const TBytes content = Pattern(100, 7);
    const std::string path = Put("place.bin", content);
    auto src = Files->OpenSource(path);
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
    EXPECT_EQ(Files->BytesWrittenInPlace, 0);

    EXPECT_TRUE(src->WriteAt(100, abc, 0));  // an empty write at the end
    ASSERT_TRUE(src->WriteAt(10, abc, 3));
    ASSERT_TRUE(src->WriteAt(97, abc, 3));  // up to the end exactly
    EXPECT_TRUE(src->Flush());
    TBytes want = content;
    std::copy(abc, abc + 3, want.begin() + 10);
    std::copy(abc, abc + 3, want.begin() + 97);
    EXPECT_EQ(Get(path), want);
    EXPECT_EQ(ReadAt(*src, 0, 200), want);  // the source reads what it wrote
    EXPECT_EQ(Files->BytesWrittenInPlace, 6);

    Files->FailWrites = true;
    EXPECT_FALSE(src->WriteAt(0, abc, 3));
    EXPECT_EQ(Get(path), want);
    EXPECT_EQ(Files->BytesWrittenInPlace, 6);
}

TEST_F(FilesSeamTest, StreamedSavesReplaceTheTargetOnlyWhenComplete) {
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
        EXPECT_EQ(Files->WriteReplaceWith(path, c.Size, c.Fill), c.Ok);
        EXPECT_EQ(Get(path), c.Ok ? fresh : old);
        EXPECT_EQ(Listing(), std::vector<std::string>{"save.bin"});  // no temporary file left
    }
    // A new name is created, and an empty document makes an empty file.
    EXPECT_TRUE(Files->WriteReplaceWith(PathOf("new.bin"), 64, chunks(5)));
    EXPECT_EQ(Get(PathOf("new.bin")), fresh);
    EXPECT_TRUE(Files->WriteReplaceWith(PathOf("empty.bin"), 0, [](IFileSink&) { return true; }));
    EXPECT_TRUE(fs::exists(Dir / "empty.bin"));
    EXPECT_EQ(Get(PathOf("empty.bin")).size(), 0u);
    // A fill that fails creates nothing.
    EXPECT_FALSE(Files->WriteReplaceWith(PathOf("never.bin"), 0, [](IFileSink&) { return false; }));
    EXPECT_FALSE(fs::exists(Dir / "never.bin"));
    // A fill that throws takes its temporary file with it.
    EXPECT_THROW(Files->WriteReplaceWith(PathOf("save.bin"), 64,
                                         [&](IFileSink& s) -> bool {
                                             s.Write(fresh.data(), 10);
                                             throw std::runtime_error("fill");
                                         }),
                 std::runtime_error);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"empty.bin", "new.bin", "save.bin"}));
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
        return s.Write(fresh.data(), 10) && s.Write(fresh.data() + 10, 6);
    }));
    EXPECT_EQ(Files->DiskFree, 15);
    EXPECT_EQ(Get(path), old);

    Files->DiskFree = 20;
    EXPECT_TRUE(save());
    EXPECT_EQ(Get(path), fresh);
    EXPECT_EQ(Files->DiskFree, 4);
    EXPECT_FALSE(save());  // what is left does not hold it again
    EXPECT_EQ(Get(path), fresh);

    Files->DiskFree = -1;
    Files->FailWrites = true;
    EXPECT_FALSE(Files->WriteReplace(path, old.data(), old.size()));
    EXPECT_EQ(Get(path), fresh);
    EXPECT_EQ(Listing(), std::vector<std::string>{"full.bin"});
}

TEST_F(FilesSeamTest, ReadsFailFromTheInjectedOffset) {
    const TBytes content = Pattern(300, 6);
    auto a = Files->OpenSource(Put("a.bin", content));
    auto b = Files->OpenSource(Put("b.bin", content));
    ASSERT_TRUE(a && b);
    Files->FailReadsFrom = 100;
    for (ISourceFile* s : {a.get(), b.get()}) {
        EXPECT_EQ(ReadAt(*s, 0, 10), Slice(content, 0, 10));
        EXPECT_EQ(ReadAt(*s, 50, 100), Slice(content, 50, 50));
        EXPECT_EQ(ReadAt(*s, 100, 10).size(), 0u);
        EXPECT_EQ(ReadAt(*s, 250, 10).size(), 0u);
    }
    Files->FailReadsFrom = -1;
    EXPECT_EQ(ReadAt(*a, 250, 10), Slice(content, 250, 10));
}

TEST_F(FilesSeamTest, ASaveOverAnOpenSourceLeavesItReadingTheOldBytes) {
#ifdef _WIN32
    GTEST_SKIP() << "the C library's streams do not let an open file be replaced; the Win32 platform's own "
                    "sources do, and its tests cover them";
#endif
    const TBytes old = Pattern(200, 1), fresh = Pattern(120, 8);
    const std::string path = Put("open.bin", old);
    EXPECT_EQ(Files->SourcesOpen, 0);
    auto src = Files->OpenSource(path);
    ASSERT_TRUE(src);
    {
        auto second = Files->OpenSource(path);
        EXPECT_EQ(Files->SourcesOpen, 2);
    }
    EXPECT_EQ(Files->SourcesOpen, 1);
    // The save reads its bytes from the source it replaces, as a document's save does.
    ASSERT_TRUE(Files->WriteReplaceWith(path, 120, [&](IFileSink& s) {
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
    // Writing in place would reach the file that now has the name, not this one: refused.
    const uint8_t x[] = {0};
    EXPECT_FALSE(src->WriteAt(0, x, 1));
    EXPECT_EQ(Get(path), flipped);
    ASSERT_TRUE(Files->WriteReplace(path, fresh.data(), fresh.size()));
    EXPECT_EQ(ReadAt(*src, 150, 50), Slice(old, 150, 50));
    src.reset();
    EXPECT_EQ(Files->SourcesOpen, 0);
    EXPECT_EQ(Listing(), std::vector<std::string>{"open.bin"});
}

TEST_F(FilesSeamTest, ASourceOutlivingItsFileSystemStillReads) {
    const TBytes content = Pattern(50, 3);
    auto src = Files->OpenSource(Put("late.bin", content));
    ASSERT_TRUE(src);
    Files->FailReadsFrom = 0;
    Files.reset();
    EXPECT_EQ(ReadAt(*src, 0, 50), content);
}

TEST_F(FilesSeamTest, UnicodeNamesReachExactlyTheNamedFile) {
    Put("Abc.bin", {'d', 'e', 'c', 'o', 'y'});
    const std::string leaves[] = {"\xC4\x80" "bc.bin", "\xE6\x97\xA5\xE6\x9C\xAC.bin", "\xF0\x9F\x98\x80.bin"};
    const TBytes data = {'n', 'e', 'w'};
    for (const std::string& leaf : leaves) {
        SCOPED_TRACE(leaf);
        const std::string path = PathOf(leaf);
        EXPECT_EQ(Files->OpenSource(path), nullptr);
        ASSERT_TRUE(Files->WriteReplaceWith(path, 3, [&](IFileSink& s) { return s.Write(data.data(), 3); }));
        auto src = Files->OpenSource(path);
        ASSERT_TRUE(src);
        EXPECT_EQ(ReadAt(*src, 0, 10), data);
        EXPECT_TRUE(src->WriteAt(0, data.data(), 1));
        src.reset();
        fs::remove(Native(path));
    }
    // Names no file can have, and a folder: nothing opened, nothing written. (Bytes that are not
    // UTF-8 are the control's to refuse: a POSIX file system takes any bytes but NUL.)
    const std::string refused[] = {"", PathOf("Abc.bin") + std::string(1, '\0') + "x",
                                   PathOf("Abc.bin") + std::string(1, '\0')};
    for (const std::string& path : refused) {
        EXPECT_EQ(Files->OpenSource(path), nullptr);
        EXPECT_FALSE(Files->WriteReplaceWith(path, 3, [&](IFileSink& s) { return s.Write(data.data(), 3); }));
    }
    EXPECT_EQ(Files->OpenSource(PathOf("")), nullptr);  // the folder itself
    EXPECT_FALSE(Files->WriteReplaceWith(PathOf(""), 0, [](IFileSink&) { return true; }));
    EXPECT_EQ(Files->SourcesOpen, 0);
    EXPECT_EQ(Listing(), std::vector<std::string>{"Abc.bin"});
    EXPECT_EQ(Get(PathOf("Abc.bin")), (TBytes{'d', 'e', 'c', 'o', 'y'}));
}

}  // namespace
