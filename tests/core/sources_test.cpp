// The sources: the append buffer's fixed chunks, zeros, memory blocks, and the shared file's
// cache bound, its reads in any order, its refusal of short or failed reads, and the generations
// an overwrite leaves.
#include "Pieces.h"

namespace veldan::test {
namespace {

// Gathers the spans that Visit hands out, in order. ok takes Visit's result, and after a failure
// the returned bytes are whatever was handed out before it, which the cut-file test checks.
std::vector<uint8_t> Bytes(const TSource& s, int64_t offset, int64_t count, bool& ok) {
    std::vector<uint8_t> out;
    ok = s.Visit(offset, count, [&](const uint8_t* d, size_t n) {
        out.insert(out.end(), d, d + n);
        return true;
    });
    return out;
}

// Reads a whole piece and fails the test itself if the source gives false, so callers can compare
// the bytes directly.
std::vector<uint8_t> Bytes(const TPiece& p) {
    bool ok = false;
    std::vector<uint8_t> out = Bytes(*p.Source, p.Start, p.Length, ok);
    EXPECT_TRUE(ok);
    return out;
}

// strlen ends the text at its first zero byte, so the terminator is not included and text with
// embedded zeros would be cut.
std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

// The address of byte 0 is noted after the first append and compared after each later one. A
// buffer that grew by reallocating would change it, and pieces handed out earlier would point at
// freed memory.
TEST(SourcesTest, TheAppendBufferNeverMovesWhatItHandedOut) {
    auto buffer = TAppendBuffer::Make();
    std::mt19937 rng(5);
    std::vector<uint8_t> model;
    const uint8_t* firstSpan = nullptr;
    // Appends of every size, some larger than the chunk that comes next, crossing chunk ends.
    for (size_t n : {size_t(1), size_t(70000), size_t(3), size_t(300000), size_t(0), size_t(1) << 20, size_t(9)}) {
        const std::vector<uint8_t> bytes = RandomBytes(rng, n);
        const TPiece p = buffer->Append(bytes.data(), n);
        // The model is extended only after this check, so its size is the end of the buffer before
        // the append. The starts run 0, 1, 70001, 70004, 370004, 370004, 1418580; the empty append
        // still gets a piece at the current end.
        EXPECT_EQ(p.Start, int64_t(model.size()));
        EXPECT_EQ(p.Length, int64_t(n));
        EXPECT_EQ(p.Source.get(), buffer.get());
        model.insert(model.end(), bytes.begin(), bytes.end());
        EXPECT_TRUE(buffer->Visit(0, 1, [&](const uint8_t* d, size_t) {
            if (!firstSpan) firstSpan = d;
            EXPECT_EQ(d, firstSpan);
            return true;
        }));
    }
    EXPECT_EQ(buffer->Size(), int64_t(model.size()));
    bool ok = false;
    EXPECT_EQ(Bytes(*buffer, 0, buffer->Size(), ok), model);
    EXPECT_TRUE(ok);
    for (int i = 0; i < 50; ++i) {
        // at is initialized before n uses it. n is at most size - at - 1, so the range is valid,
        // may be empty and never reaches the last byte; the whole read above covers that one.
        const int64_t at = int64_t(rng() % model.size()), n = int64_t(rng() % (model.size() - size_t(at)));
        ASSERT_EQ(Bytes(*buffer, at, n, ok), std::vector<uint8_t>(model.begin() + at, model.begin() + at + n));
    }
    // Starts on the last byte and asks for two, so the range ends one past the buffer and has to
    // be refused.
    EXPECT_FALSE(buffer->Visit(buffer->Size() - 1, 2, [](const uint8_t*, size_t) { return true; }));
    // A count beyond any size throws and appends nothing.
    EXPECT_THROW(buffer->Append(model.data(), SIZE_MAX), std::bad_alloc);
    EXPECT_EQ(buffer->Size(), int64_t(model.size()));
}

TEST(SourcesTest, ZerosAndMemoryBlocks) {
    bool ok = false;
    // The piece is one byte long, yet its source is read at 2^40. The source itself has no end;
    // only the piece carries a length.
    const std::vector<uint8_t> zeros = Bytes(*TZeroSource::Piece(1).Source, int64_t(1) << 40, 300000, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(zeros, std::vector<uint8_t>(300000, 0));
    // A negative length becomes an empty piece.
    EXPECT_EQ(TZeroSource::Piece(-4).Length, 0);
    EXPECT_EQ(TZeroSource::Piece(5).Source, TZeroSource::Piece(6).Source);  // one shared source

    auto block = std::make_unique<uint8_t[]>(4);
    std::memcpy(block.get(), "wxyz", 4);
    const TPiece p = TMemorySource::Piece(std::move(block), 4);
    EXPECT_EQ(Bytes(p), Text("wxyz"));
    // A range has to lie within the 4 bytes, even an empty one: offset 4 with count 0 is the end
    // and is accepted, offset 5 with count 0 is refused. Offset 3 with count 2 would need byte 4.
    const struct {
        int64_t offset, count;
        bool ok;
    } cases[] = {{0, 4, true}, {4, 0, true}, {3, 2, false}, {-1, 1, false}, {5, 0, false}};
    for (const auto& c : cases) {
        Bytes(*p.Source, c.offset, c.count, ok);
        EXPECT_EQ(ok, c.ok) << c.offset << " " << c.count;
    }
}

TEST(SourcesTest, TheFileCacheHoldsAtMostItsBoundAndEvictsTheLeastRecentlyUsed) {
    // Blocks of 16 bytes, room for three.
    TFakeShared f(std::vector<uint8_t>(160, 7), 16, 48);
    const TPiece p = f.File->Piece();
    // Two bytes at offset 3 stay inside one 16-byte block, so a touch needs exactly one block and
    // costs at most one block load.
    auto touch = [&](int block) {
        EXPECT_TRUE(p.Source->Visit(block * 16 + 3, 2, [](const uint8_t*, size_t) { return true; }));
    };
    // The third sequence tells use from age. Blocks 0, 1 and 2 cost three reads, 0 is a hit, and
    // loading 3 drops 1, so 0 and 2 still hit: four reads. Dropping the block loaded first would
    // lose 0 and cost a fifth.
    const struct {
        std::vector<int> blocks;
        size_t reads;  // file reads for that sequence, from an empty cache
    } cases[] = {
        {{0, 1, 2, 0, 1, 2}, 3},        // all three stay
        {{0, 1, 2, 3, 0}, 5},           // 3 pushed 0 out
        {{0, 1, 2, 0, 3, 0, 2}, 4},     // 0 was used again, so 1 went
        {{0, 1, 2, 3, 4, 5, 0, 1}, 8},  // a sweep wider than the cache
    };
    for (const auto& c : cases) {
        // A new file and cache for each sequence, so Reads counts that sequence alone.
        TFakeShared g(std::vector<uint8_t>(160, 7), 16, 48);
        const TPiece q = g.File->Piece();
        for (int b : c.blocks)
            EXPECT_TRUE(q.Source->Visit(b * 16 + 3, 2, [](const uint8_t*, size_t) { return true; }));
        // The sequences have different lengths, so the length names the failing case.
        EXPECT_EQ(g.State->Reads, c.reads) << c.blocks.size();
    }
    touch(0);
    // A read larger than the cache goes to the file and leaves the cached block where it was.
    const size_t before = f.State->Reads;
    EXPECT_TRUE(p.Source->Visit(0, 100, [](const uint8_t*, size_t) { return true; }));
    EXPECT_GT(f.State->Reads, before);
    const size_t after = f.State->Reads;
    // Reads must not rise here: block 0 is still cached although the large read covered its range
    // too.
    touch(0);
    EXPECT_EQ(f.State->Reads, after);
}

TEST(SourcesTest, AFileCutShortOrUnreadableGivesFalseAndNoInventedBytes) {
    std::mt19937 rng(3);
    // No cache, room for two blocks of 32, and room for the whole file, so the same failures are
    // met on each read path.
    for (const size_t cache : {size_t(0), size_t(64), size_t(4096)}) {
        TFakeShared f(RandomBytes(rng, 1000), 32, cache);
        const std::vector<uint8_t> original = f.State->Bytes;
        const TPiece p = f.File->Piece();
        // The cut comes after the piece was made, so the piece still promises 1000 bytes that the
        // file can no longer deliver.
        f.State->CutAt = 500;
        // Bytes up to 499 remain readable. 470 + 30 ends exactly at the cut and must succeed,
        // although the block from 480 to 511 crosses it; 490 + 20 needs bytes up to 509 and must
        // fail.
        const struct {
            int64_t offset, count;
            bool ok;
        } cases[] = {{0, 480, true}, {470, 30, true}, {490, 20, false}, {600, 10, false}, {0, 1000, false}};
        for (const auto& c : cases) {
            bool ok = false;
            const std::vector<uint8_t> got = Bytes(*p.Source, c.offset, c.count, ok);
            EXPECT_EQ(ok, c.ok) << cache << ": " << c.offset << " " << c.count;
            // What was handed out is a true prefix of the range.
            ASSERT_LE(got.size(), size_t(c.count));
            EXPECT_TRUE(std::equal(got.begin(), got.end(), original.begin() + c.offset)) << c.offset;
        }
        f.State->CutAt = -1;
        // Bytes 900 to 949 lie past the former cut, so the cases above cannot have left them in
        // the cache to hide this failure.
        f.State->FailReads = true;
        bool ok = true;
        Bytes(*p.Source, 900, 50, ok);
        EXPECT_FALSE(ok);
        // Nothing of the failure stays in the cache.
        f.State->FailReads = false;
        EXPECT_EQ(Bytes(*p.Source, 900, 50, ok), std::vector<uint8_t>(original.begin() + 900, original.begin() + 950));
        EXPECT_TRUE(ok);
    }
}

// The cache reads several blocks at once (what a read spans, and more ahead of a scan): whatever
// the order of the reads, they show the file as a plain read would.
TEST(SourcesTest, ReadsInAnyOrderShowTheFileAsAPlainReadDoes) {
    const int64_t kSize = 3001;  // no whole number of blocks
    using TOrder = std::vector<std::pair<int64_t, int64_t>> (*)(std::mt19937&);
    const struct {
        const char* name;
        TOrder order;  // (offset, count) of each read
    } orders[] = {
        {"forward in small steps", [](std::mt19937&) {
             std::vector<std::pair<int64_t, int64_t>> r;
             for (int64_t at = 0; at < kSize; at += 3) r.push_back({at, std::min<int64_t>(5, kSize - at)});
             return r;
         }},
        {"backward in small steps", [](std::mt19937&) {
             std::vector<std::pair<int64_t, int64_t>> r;
             for (int64_t at = kSize - 7; at >= 0; at -= 7) r.push_back({at, 7});
             return r;
         }},
        {"jumps of every length", [](std::mt19937& rng) {
             std::vector<std::pair<int64_t, int64_t>> r;
             for (int i = 0; i < 300; ++i) {
                 const int64_t at = int64_t(rng() % kSize);
                 r.push_back({at, int64_t(rng() % uint32_t(std::min<int64_t>(400, kSize - at) + 1))});
             }
             return r;
         }},
        {"scans broken by jumps", [](std::mt19937& rng) {
             std::vector<std::pair<int64_t, int64_t>> r;
             for (int i = 0; i < 20; ++i)
                 for (int64_t at = int64_t(rng() % kSize), k = 0; k < 40 && at < kSize; ++k, at += 11)
                     r.push_back({at, std::min<int64_t>(11, kSize - at)});
             return r;
         }},
    };
    const std::pair<size_t, size_t> caches[] = {{4, 64}, {7, 70}, {16, 256}, {16, 4096}, {64, 1 << 20}, {1, 8}};
    for (const auto& [block, cache] : caches) {
        for (const auto& o : orders) {
            SCOPED_TRACE(std::string(o.name) + ", block " + std::to_string(block) + ", cache " + std::to_string(cache));
            std::mt19937 rng(uint32_t(block * 31 + cache));
            TFakeShared f(RandomBytes(rng, size_t(kSize)), block, cache);
            const TPiece p = f.File->Piece();
            for (const auto& [at, count] : o.order(rng)) {
                bool ok = false;
                ASSERT_EQ(Bytes(*p.Source, at, count, ok),
                          std::vector<uint8_t>(f.State->Bytes.begin() + at, f.State->Bytes.begin() + at + count))
                    << at << " " << count;
                ASSERT_TRUE(ok);
            }
        }
    }
}

TEST(SourcesTest, LongReadsPassTheCacheByAndShowEveryGenerationAsItWas) {
    // Reads of 64 KiB and more go straight to the file, through one lent buffer; short ones
    // through the cache. By turns, across an overwrite and from inside one another's callback.
    std::mt19937 rng(17);
    const size_t kSize = 300 << 10;
    TFakeShared f(RandomBytes(rng, kSize), 4096, 1 << 20);
    const TPiece old = f.File->Piece();
    const std::vector<uint8_t> before = f.State->Bytes;
    const std::vector<uint8_t> data = RandomBytes(rng, 70000);
    ASSERT_TRUE(f.File->Overwrite(100000, data.data(), data.size()));
    const TPiece now = f.File->Piece();
    const std::vector<uint8_t> after = f.State->Bytes;
    for (int i = 0; i < 60; ++i) {
        const bool longRead = i % 2 == 0;
        const int64_t count = longRead ? int64_t(65536 + rng() % 100000) : int64_t(1 + rng() % 5000);
        const int64_t at = int64_t(rng() % (kSize - size_t(count)));
        const bool ofOld = i % 3 == 0;
        const std::vector<uint8_t>& model = ofOld ? before : after;
        std::vector<uint8_t> got, inner;
        const bool ok = (ofOld ? old : now).Source->Visit(at, count, [&](const uint8_t* d, size_t n) {
            if (got.empty()) {
                bool innerOk = false;
                inner = Bytes(*now.Source, int64_t(kSize) - 80000, 80000, innerOk);
                EXPECT_TRUE(innerOk);
            }
            got.insert(got.end(), d, d + n);
            return true;
        });
        ASSERT_TRUE(ok) << at << " " << count;
        ASSERT_EQ(got, std::vector<uint8_t>(model.begin() + at, model.begin() + at + count)) << at << " " << count;
        ASSERT_EQ(inner, std::vector<uint8_t>(after.end() - 80000, after.end()));
    }
}

TEST(SourcesTest, AScanReadsAheadWhileAJumpReadsOnlyTheBlocksItSpans) {
    // Blocks of 16 bytes, room for 256.
    std::mt19937 rng(11);
    TFakeShared scan(RandomBytes(rng, 4096), 16, 4096);
    const TPiece p = scan.File->Piece();
    for (int64_t at = 0; at < 4096; at += 2)
        ASSERT_TRUE(p.Source->Visit(at, 2, [](const uint8_t*, size_t) { return true; }));
    EXPECT_LT(scan.State->Reads, size_t(256 / 8)) << "a scan reads far fewer times than it crosses blocks";
    EXPECT_EQ(scan.State->BytesRead, size_t(4096)) << "and each byte once";

    // Jumps to blocks far apart: one read for each, of the blocks the jump spans and no more.
    TFakeShared jump(RandomBytes(rng, 4096), 16, 4096);
    const TPiece q = jump.File->Piece();
    const struct {
        int64_t offset, count, bytes;  // the range read, and what the file must be asked for
    } cases[] = {{1000, 4, 16}, {20, 20, 32}, {3000, 1, 16}, {2000, 40, 48}, {512, 16, 16}};
    for (const auto& c : cases) {
        const size_t reads = jump.State->Reads, bytes = jump.State->BytesRead;
        ASSERT_TRUE(q.Source->Visit(c.offset, c.count, [](const uint8_t*, size_t) { return true; }));
        EXPECT_EQ(jump.State->Reads - reads, size_t(1)) << c.offset;
        EXPECT_EQ(jump.State->BytesRead - bytes, size_t(c.bytes)) << c.offset;
    }
}

TEST(SourcesTest, AFileCutInsideAReadAheadKeepsOnlyTheBlocksItBrought) {
    std::mt19937 rng(13);
    for (const int64_t cut : {int64_t(130), int64_t(128), int64_t(200), int64_t(97)}) {
        SCOPED_TRACE(cut);
        TFakeShared f(RandomBytes(rng, 1024), 16, 4096);
        const std::vector<uint8_t> original = f.State->Bytes;
        const TPiece p = f.File->Piece();
        // A scan that reaches the cut, past it, and then the file whole again.
        f.State->CutAt = cut;
        int64_t at = 0;
        for (; at < 1024; at += 4) {
            bool ok = false;
            const std::vector<uint8_t> got = Bytes(*p.Source, at, 4, ok);
            ASSERT_LE(got.size(), size_t(4));
            EXPECT_TRUE(std::equal(got.begin(), got.end(), original.begin() + at)) << at;
            EXPECT_EQ(ok, at + 4 <= cut) << at;
        }
        f.State->CutAt = -1;
        bool ok = false;
        EXPECT_EQ(Bytes(*p.Source, 0, 1024, ok), original);
        EXPECT_TRUE(ok);
        for (at = 0; at < 1024; at += 5) {
            const int64_t n = std::min<int64_t>(5, 1024 - at);
            ASSERT_EQ(Bytes(*p.Source, at, n, ok), std::vector<uint8_t>(original.begin() + at, original.begin() + at + n));
        }
    }
}

TEST(SourcesTest, EveryGenerationShowsTheBytesItShowedWhenItWasMade) {
    // A cache of two blocks, no cache at all, and one larger than the 600-byte file.
    for (const auto& [block, cache] : {std::pair<size_t, size_t>{8, 16}, {4, 0}, {64, 1 << 20}}) {
        SCOPED_TRACE(block);
        std::mt19937 rng(uint32_t(block + cache));
        TFakeShared f(RandomBytes(rng, 600), block, cache);
        // Holding each piece keeps its source alive next to the bytes it has to go on showing.
        std::vector<std::pair<TPiece, std::vector<uint8_t>>> generations{{f.File->Piece(), f.State->Bytes}};
        EXPECT_EQ(f.File->Piece().Source, generations[0].first.Source);  // one source per generation
        for (int i = 0; i < 40; ++i) {
            // n is 1 to 40 and at is at most 599 - n, so each overwrite is non-empty and stays
            // inside the file.
            const size_t n = 1 + rng() % 40, at = rng() % (600 - n);
            const std::vector<uint8_t> data = RandomBytes(rng, n);
            ASSERT_TRUE(f.File->Overwrite(int64_t(at), data.data(), n));
            // The expected bytes come from the previous generation with the new data laid over
            // them, not from the file, so the next check tests the file independently.
            std::vector<uint8_t> now = generations.back().second;
            std::copy(data.begin(), data.end(), now.begin() + long(at));
            ASSERT_EQ(f.State->Bytes, now);
            generations.push_back({f.File->Piece(), now});
            // Every generation, read whole and in random ranges (through the cache and past it).
            for (const auto& [piece, bytes] : generations) {
                // After overwrite i there are i + 2 generations to read. The older ones cannot
                // come from the file alone, since later overwrites have replaced some of their
                // bytes there.
                ASSERT_EQ(Bytes(piece), bytes);
                const int64_t from = int64_t(rng() % 600), count = int64_t(rng() % (600 - size_t(from)));
                bool ok = false;
                ASSERT_EQ(Bytes(*piece.Source, from, count, ok),
                          std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + count));
            }
        }
        EXPECT_NE(generations[0].first.Source, generations[1].first.Source);
    }
}

TEST(SourcesTest, AFailedOverwriteLeavesEverySourceAsItWas) {
    const struct {
        const char* name;
        bool failReads;
        // How many writes fail: with 1 the overwrite itself fails and the restoring write
        // succeeds, with 2 both fail. In the latter case A and B have replaced 3 and 4, and they
        // stay in the file.
        int failingWrites;
        const char* file;    // the file afterwards
        bool newGeneration;  // the file changed after all, so Piece() shows it anew
    } cases[] = {
        {"the old bytes cannot be read", true, 0, "0123456789", false},
        {"the write fails and the old bytes go back", false, 1, "0123456789", false},
        {"the write fails and so does putting back", false, 2, "012AB56789", true},
    };
    for (const auto& c : cases) {
        TFakeShared f(Text("0123456789"), 4, 8);
        const TPiece before = f.File->Piece();
        f.State->FailReads = c.failReads;
        f.State->FailingWrites = c.failingWrites;
        EXPECT_FALSE(f.File->Overwrite(3, (const uint8_t*)"ABCD", 4)) << c.name;
        // Reading has to work again before the pieces are compared, or the comparison would fail
        // for the wrong reason.
        f.State->FailReads = false;
        EXPECT_EQ(f.State->Bytes, Text(c.file)) << c.name;
        // Holds in the third case too, where the file no longer has 3 and 4: the old piece must
        // still give them.
        EXPECT_EQ(Bytes(before), Text("0123456789")) << c.name;
        const TPiece now = f.File->Piece();
        EXPECT_EQ(now.Source != before.Source, c.newGeneration) << c.name;
        EXPECT_EQ(Bytes(now), Text(c.file)) << c.name;
    }
    TFakeShared f(Text("0123456789"), 4, 8);
    // Bytes 8 and 9 would fit but 10 would not. The overwrite is refused whole, not clipped, as
    // the file check below shows.
    EXPECT_FALSE(f.File->Overwrite(8, (const uint8_t*)"xyz", 3));  // past the end
    EXPECT_FALSE(f.File->Overwrite(-1, (const uint8_t*)"x", 1));
    EXPECT_EQ(f.State->Bytes, Text("0123456789"));
}

TEST(SourcesTest, AnOverwriteFromInsideAVisitLeavesTheVisitOnItsGeneration) {
    // A callback that saves while it reads: the rest of the visit still shows what it started on.
    for (const size_t cache : {size_t(0), size_t(64)}) {
        TFakeShared f(Text("abcdefghijklmnopqrstuvwxyz"), 4, cache);
        const TPiece p = f.File->Piece();
        std::vector<uint8_t> seen;
        bool wrote = false;
        // The first span triggers an overwrite of all 20 bytes, including those the visit has not
        // reached. With 4-byte blocks and no cache, the later ones would come from the changed
        // file if the visit did not keep to its generation.
        EXPECT_TRUE(p.Source->Visit(0, 20, [&](const uint8_t* d, size_t n) {
            // The span is copied out before the overwrite, so the test does not depend on d
            // staying valid after it.
            seen.insert(seen.end(), d, d + n);
            if (!wrote) wrote = f.File->Overwrite(0, (const uint8_t*)"ZZZZZZZZZZZZZZZZZZZZ", 20);
            return true;
        }));
        EXPECT_TRUE(wrote);
        EXPECT_EQ(seen, Text("abcdefghijklmnopqrst")) << cache;
        // A piece taken afterwards shows the new bytes, with the last six letters untouched.
        EXPECT_EQ(Bytes(f.File->Piece()), Text("ZZZZZZZZZZZZZZZZZZZZuvwxyz"));
    }
}

}  // namespace
}  // namespace veldan::test
