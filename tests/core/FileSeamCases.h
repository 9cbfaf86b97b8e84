// Cases every platform's file services meet over real files: sources read at offsets and written
// in place, streamed saves, a save over an open source. The headless and the Win32 tests run them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace veldan::test {

using TBytes = std::vector<uint8_t>;

inline TBytes Pattern(size_t n, uint8_t seed) {
    TBytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 13 + seed);
    return b;
}

inline TBytes Slice(const TBytes& b, size_t from, size_t count) {
    return TBytes(b.begin() + from, b.begin() + from + count);
}

inline TBytes ReadAt(ISourceFile& s, int64_t offset, size_t count) {
    TBytes b(count, 0xEE);
    b.resize(s.ReadAt(offset, b.data(), count));
    return b;
}

// A test's own folder, reached without the services under test. Names are UTF-8.
class TFileFolder {
public:
    virtual ~TFileFolder() = default;
    virtual std::string PathOf(const std::string& leaf) const = 0;
    virtual std::string Put(const std::string& leaf, const TBytes& bytes) const = 0;  // its path
    virtual TBytes Get(const std::string& path) const = 0;
    virtual std::vector<std::string> Listing() const = 0;  // the files' names, sorted
    virtual void Remove(const std::string& path) const = 0;
    virtual void Rename(const std::string& from, const std::string& to) const = 0;  // as another program would
};

inline void ExpectReadsAtAnyOffset(IFileSystem& fs, const TFileFolder& dir) {
    const TBytes content = Pattern(1000, 3);
    auto src = fs.OpenSource(dir.Put("doc.bin", content));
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
            if (c.Got) {
                EXPECT_EQ(got, Slice(content, size_t(c.Offset), c.Got));
            }
        }
    // Neither a missing file nor a folder is a source.
    EXPECT_EQ(fs.OpenSource(dir.PathOf("missing.bin")), nullptr);
    EXPECT_EQ(fs.OpenSource(dir.PathOf("")), nullptr);
    EXPECT_EQ(fs.OpenSource(""), nullptr);
}

// Leaves place.bin written at 10 and 97 with "abc".
inline void ExpectWritesInPlaceWithinTheFileOnly(IFileSystem& fs, const TFileFolder& dir) {
    const TBytes content = Pattern(100, 7);
    const std::string path = dir.Put("place.bin", content);
    auto src = fs.OpenSource(path);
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
    EXPECT_EQ(dir.Get(path), content);

    EXPECT_TRUE(src->WriteAt(100, abc, 0));  // an empty write at the end
    ASSERT_TRUE(src->WriteAt(10, abc, 3));
    ASSERT_TRUE(src->WriteAt(97, abc, 3));  // up to the end exactly
    EXPECT_TRUE(src->Flush());
    TBytes want = content;
    std::copy(abc, abc + 3, want.begin() + 10);
    std::copy(abc, abc + 3, want.begin() + 97);
    EXPECT_EQ(dir.Get(path), want);
    EXPECT_EQ(ReadAt(*src, 0, 200), want);  // the source reads what it wrote
    int64_t size = -1;
    EXPECT_TRUE(src->Size(size));
    EXPECT_EQ(size, 100);
}

// Leaves new.bin and save.bin.
inline void ExpectSavesReplaceOnlyWhenComplete(IFileSystem& fs, const TFileFolder& dir) {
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
        {"fill gives up part way (a stopped save)", 64, [&](IFileSink& s) { s.Write(fresh.data(), 20); return false; }, false},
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
        const std::string path = dir.Put("save.bin", old);
        EXPECT_EQ(fs.WriteReplaceWith(path, c.Size, c.Fill), c.Ok);
        EXPECT_EQ(dir.Get(path), c.Ok ? fresh : old);
        EXPECT_EQ(dir.Listing(), std::vector<std::string>{"save.bin"});  // no temporary file left
    }
    // A new name is created; a fill that fails creates nothing.
    EXPECT_TRUE(fs.WriteReplaceWith(dir.PathOf("new.bin"), 64, chunks(5)));
    EXPECT_EQ(dir.Get(dir.PathOf("new.bin")), fresh);
    EXPECT_FALSE(fs.WriteReplaceWith(dir.PathOf("never.bin"), 0, [](IFileSink&) { return false; }));
    // A fill that throws takes its temporary file with it.
    EXPECT_THROW(fs.WriteReplaceWith(dir.PathOf("save.bin"), 64,
                                     [&](IFileSink& s) -> bool {
                                         s.Write(fresh.data(), 10);
                                         throw std::runtime_error("fill");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(dir.Listing(), (std::vector<std::string>{"new.bin", "save.bin"}));
    EXPECT_EQ(dir.Get(dir.PathOf("save.bin")), old);
}

// The save reads its bytes from the source it replaces, as a document's save does; the source
// goes on reading the bytes it opened. The replaced file leaves no name behind, unless the
// platform cannot remove the name of a file still open (backupShows): then one backup shows
// beside it while the source is open, and nothing once it is closed. Leaves open.bin with the
// first 10 bytes of Pattern(200, 1).
inline void ExpectASaveOverAnOpenSourceLeavesItReadingTheOldBytes(IFileSystem& fs, const TFileFolder& dir,
                                                                 bool backupShows = false) {
    const TBytes old = Pattern(200, 1);
    const std::string path = dir.Put("open.bin", old);
    auto src = fs.OpenSource(path);
    ASSERT_TRUE(src);
    ASSERT_TRUE(fs.WriteReplaceWith(path, 120, [&](IFileSink& s) {
        TBytes b = ReadAt(*src, 0, 120);
        for (auto& x : b) x = uint8_t(x ^ 0x5A);
        return s.Write(b.data(), b.size());
    }));
    TBytes flipped = Slice(old, 0, 120);
    for (auto& x : flipped) x = uint8_t(x ^ 0x5A);
    EXPECT_EQ(dir.Get(path), flipped);
    EXPECT_EQ(ReadAt(*src, 0, 300), old);
    std::vector<std::string> listed = dir.Listing();
    if (backupShows) {
        ASSERT_EQ(listed.size(), 2u);
        const size_t own = listed[0] == "open.bin" ? 0 : 1;
        EXPECT_EQ(listed[own], "open.bin");
        EXPECT_EQ(listed[1 - own].rfind("vxb", 0), 0u) << listed[1 - own];
    } else {
        EXPECT_EQ(listed, std::vector<std::string>{"open.bin"}) << "the old file's name is gone while it is read";
    }
    int64_t size = -1;
    ASSERT_TRUE(src->Size(size));
    EXPECT_EQ(size, 200);
    // Writing in place would reach the file that now has the name, not this one: refused, and
    // the source still reads its own file.
    const uint8_t x[] = {0};
    EXPECT_FALSE(src->WriteAt(0, x, 1));
    EXPECT_EQ(dir.Get(path), flipped);
    EXPECT_EQ(ReadAt(*src, 150, 50), Slice(old, 150, 50));
    // Again, through the buffer's save, while the first source is still open.
    ASSERT_TRUE(fs.WriteReplace(path, old.data(), 10));
    EXPECT_EQ(dir.Get(path), Slice(old, 0, 10));
    EXPECT_EQ(ReadAt(*src, 0, 200), old);
    src.reset();
    EXPECT_EQ(dir.Listing(), std::vector<std::string>{"open.bin"});
    auto again = fs.OpenSource(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(ReadAt(*again, 0, 100), Slice(old, 0, 10));
}

// Another program renames the file of an open source away, puts it back, puts another file in
// its place, deletes it: the source tells each time whether its name still leads to it, refuses
// to write in place once it does not, and reads its own bytes throughout. A system that keeps a
// deleted open file at its name without telling anyone (deletesTold false) leaves the source
// nothing to go by after the delete. Leaves held.bin (the other file's bytes) and aside.bin.
inline void ExpectASourceTellsWhetherItsNameLeadsToIt(IFileSystem& fs, const TFileFolder& dir, bool deletesTold = true) {
    const TBytes content = Pattern(100, 4), other = Pattern(60, 5);
    const std::string path = dir.Put("held.bin", content), aside = dir.PathOf("aside.bin");
    auto src = fs.OpenSource(path);
    ASSERT_TRUE(src);
    EXPECT_TRUE(src->AtItsName());
    dir.Rename(path, aside);
    EXPECT_FALSE(src->AtItsName()) << "renamed away";
    dir.Rename(aside, path);
    EXPECT_TRUE(src->AtItsName()) << "back under its name";
    dir.Rename(path, aside);
    dir.Put("held.bin", other);
    EXPECT_FALSE(src->AtItsName()) << "another file in its place";
    const uint8_t x[] = {'x'};
    EXPECT_FALSE(src->WriteAt(0, x, 1));
    EXPECT_EQ(dir.Get(path), other);
    EXPECT_EQ(dir.Get(aside), content);
    EXPECT_EQ(ReadAt(*src, 0, 200), content);
    src.reset();

    const std::string gone = dir.Put("gone.bin", content);
    auto held = fs.OpenSource(gone);
    ASSERT_TRUE(held);
    dir.Remove(gone);
    if (deletesTold) {
        EXPECT_FALSE(held->AtItsName()) << "deleted";
        EXPECT_FALSE(held->WriteAt(0, x, 1));
    }
    EXPECT_EQ(ReadAt(*held, 0, 200), content);
    held.reset();
    EXPECT_EQ(dir.Listing(), (std::vector<std::string>{"aside.bin", "held.bin"}));
}

// Each leaf is created by a save, opened, written in place and (when the platform lets an open
// file be replaced) replaced while open; each refused name opens and writes nothing. Leaves
// only the decoy Abc.bin.
inline void ExpectNamesReachExactlyTheNamedFile(IFileSystem& fs, const TFileFolder& dir,
                                                const std::vector<std::string>& leaves,
                                                const std::vector<std::string>& refused, bool replaceWhileOpen) {
    const TBytes decoy = {'d', 'e', 'c', 'o', 'y'};
    dir.Put("Abc.bin", decoy);
    const TBytes data = {'n', 'e', 'w'};
    auto write3 = [&](IFileSink& s) { return s.Write(data.data(), 3); };
    for (const std::string& leaf : leaves) {
        SCOPED_TRACE(leaf);
        const std::string path = dir.PathOf(leaf);
        EXPECT_EQ(fs.OpenSource(path), nullptr);
        ASSERT_TRUE(fs.WriteReplaceWith(path, 3, write3));
        auto src = fs.OpenSource(path);
        ASSERT_TRUE(src);
        EXPECT_EQ(ReadAt(*src, 0, 10), data);
        EXPECT_TRUE(src->WriteAt(0, data.data(), 1));  // re-opened by its exact name
        if (replaceWhileOpen) {
            ASSERT_TRUE(fs.WriteReplaceWith(path, 3, write3));
            EXPECT_EQ(ReadAt(*src, 0, 10), data);
        }
        src.reset();
        EXPECT_EQ(dir.Listing(), (std::vector<std::string>{"Abc.bin", leaf}));
        dir.Remove(path);
    }
    for (const std::string& path : refused) {
        SCOPED_TRACE(::testing::PrintToString(path));
        EXPECT_EQ(fs.OpenSource(path), nullptr);
        EXPECT_FALSE(fs.WriteReplaceWith(path, 3, write3));
    }
    EXPECT_EQ(dir.Listing(), std::vector<std::string>{"Abc.bin"});
    EXPECT_EQ(dir.Get(dir.PathOf("Abc.bin")), decoy);
}

}  // namespace veldan::test
