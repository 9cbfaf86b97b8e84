// A TDocument with its observer's calls recorded, a byte-vector model beside it, and a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Sources.h"
#include "history/undoredo.h"
#include "platform/headless/Headless.h"
#include "tests/core/DocumentModel.h"

namespace veldan::test {

// The observer's calls as text: "Resized(5)", "History(1,0)", "Applied(3)"; each may run a
// handler of the test's, as host code would from the events they turn into.
struct TDocEvents : IDocumentObserver {
    std::vector<std::string> Events;
    std::function<void()> OnResized, OnHistory, OnApplied;
    TDocument* Doc = nullptr;

    void DocumentResized() override {
        Events.push_back("Resized(" + std::to_string(Doc ? Doc->Size() : -1) + ")");
        if (OnResized) OnResized();
    }
    void HistoryChanged(bool u, bool r) override {
        Events.push_back(std::string("History(") + (u ? "1" : "0") + "," + (r ? "1" : "0") + ")");
        if (OnHistory) OnHistory();
    }
    void HistoryApplied(int64_t adr) override {
        Events.push_back("Applied(" + std::to_string(adr) + ")");
        if (OnApplied) OnApplied();
    }
    std::vector<std::string> Take() { return std::exchange(Events, {}); }
};

using TBytes = std::vector<uint8_t>;

inline TBytes B(const std::string& s) { return TBytes(s.begin(), s.end()); }

// A scratch folder, removed with everything in it.
struct TScratch {
    std::filesystem::path Dir;
    // Tests run in processes of their own side by side: a folder nobody else made is taken.
    TScratch() {
        std::random_device random;
        for (;;) {
            Dir = std::filesystem::temp_directory_path() / ("veldan-doc-" + std::to_string(random()));
            if (std::filesystem::create_directory(Dir)) break;
        }
    }
    ~TScratch() {
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    std::string Path(const std::string& name) const { return (Dir / name).string(); }
    std::string Write(const std::string& name, const TBytes& bytes) const;
};

inline std::string TScratch::Write(const std::string& name, const TBytes& bytes) const {
    const std::string p = Path(name);
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (f) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return p;
}

// The headless files of a Windows build cannot replace a file while it is open (the C
// library's streams do not share it for deletion): saves that replace the document's own open
// file are the Win32 platform's tests' there.
#ifdef _WIN32
constexpr bool kReplacesOpenFiles = false;
#else
constexpr bool kReplacesOpenFiles = true;
#endif

// Bytes written into or read from a file at any 64-bit offset.
inline bool PutAt(const std::string& path, int64_t offset, const TBytes& bytes) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}
inline TBytes GetAt(const std::string& path, int64_t offset, size_t count) {
    std::ifstream f(path, std::ios::binary);
    f.seekg(std::streamoff(offset));
    TBytes b(count);
    f.read(reinterpret_cast<char*>(b.data()), std::streamsize(count));
    b.resize(size_t(f.gcount()));
    return b;
}

inline TBytes FileBytes(const std::string& path) {
    TBytes out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// Public, so that the cases' tables of lambdas can reach everything.
class DocumentTest : public ::testing::Test {
public:
    TDocEvents Events;
    std::unique_ptr<TDocument> Doc;
    TDocumentModel Model;
    headless::THeadlessFiles Files;

    void SetUp() override { Make(); }

    void Make(int32_t undoCapacity = 25) {
        Doc = std::make_unique<TDocument>(Events, undoCapacity);
        Events.Doc = Doc.get();
        Model = TDocumentModel();
        Model.Reset(size_t(undoCapacity));
        Events.Events.clear();
    }
    // A document (and model) holding bytes, with an empty history and nothing reported.
    void Load(const TBytes& bytes) {
        ASSERT_TRUE(Doc->New(int64_t(bytes.size())));
        for (size_t i = 0; i < bytes.size(); ++i) ASSERT_TRUE(Doc->SetByte(int64_t(i), bytes[i]));
        Doc->ResetHistory(int32_t(Model.Capacity));
        Model.Load(bytes);
        Events.Events.clear();
    }
    void Load(const std::string& s) { Load(B(s)); }

    TBytes Bytes() const {
        TBytes b(size_t(Doc->Size()));
        EXPECT_TRUE(Doc->Read(0, b.data(), b.size()));
        return b;
    }
    std::string Text() const {
        const TBytes b = Bytes();
        return std::string(b.begin(), b.end());
    }
    // Every cell, the ones beyond the size included.
    TBytes Cells() const {
        TBytes b(size_t(Doc->Capacity()));
        EXPECT_TRUE(Doc->Pieces().Read(0, b.data(), b.size()));
        return b;
    }
    bool Replace(int64_t adr, int64_t removed, const std::string& with,
                 const std::function<void()>& beforeApply = {}) {
        return bool(Doc->Replace(adr, removed, reinterpret_cast<const uint8_t*>(with.data()), int64_t(with.size()),
                                 beforeApply));
    }
    // The document and the model agree on the size, every cell and the history's state.
    void ExpectModel(const std::string& where) const {
        ASSERT_EQ(Doc->Size(), Model.Size) << where;
        ASSERT_EQ(Doc->Capacity(), int64_t(Model.Cells.size())) << where;
        ASSERT_EQ(Cells(), Model.Cells) << where;
        ASSERT_EQ(Doc->CanUndo(), Model.CanUndo()) << where;
        ASSERT_EQ(Doc->CanRedo(), Model.CanRedo()) << where;
    }
    void ExpectInvariants() const {
        const THistory& h = Doc->History();
        EXPECT_LE(0, h.FCount);
        EXPECT_LE(h.FCount, h.FTop);
        EXPECT_LE(h.FTop, h.FCapacity);
        EXPECT_LE(0, h.FCurrent);
        EXPECT_LT(h.FCurrent, h.FCapacity);
    }
    // Undoes everything, then redoes everything, against the model at every step.
    void ExpectUndoRedoAsModelled(const std::string& where) {
        for (int guard = 0; (Doc->CanUndo() || Model.CanUndo()) && guard < 10000; ++guard) {
            ASSERT_TRUE(Doc->Undo()) << where;
            Model.Undo();
            ExpectModel(where + ", undo " + std::to_string(guard));
        }
        for (int guard = 0; (Doc->CanRedo() || Model.CanRedo()) && guard < 10000; ++guard) {
            ASSERT_TRUE(Doc->Redo()) << where;
            Model.Redo();
            ExpectModel(where + ", redo " + std::to_string(guard));
        }
    }
};

}  // namespace veldan::test
