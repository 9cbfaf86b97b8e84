// Differential fuzzing of TDocument against a byte-vector model: every edit, undo and redo, host
// code that edits from inside a report, saves and re-opens through headless files, with small
// read-whole limits and cache blocks so that small files are read as large ones are.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "document/Document.h"
#include "history/undoredo.h"
#include "platform/headless/Headless.h"
#include "tests/core/DocumentModel.h"

using namespace veldan;
using veldan::test::TDocumentModel;
using TBytes = std::vector<uint8_t>;

namespace {

class TInput : public fuzz::TByteStream {
public:
    using TByteStream::TByteStream;
    // Mostly offsets in and around the cells, now and then far outside.
    int64_t Offset(int64_t size, int64_t capacity) {
        switch (Byte() % 8) {
            case 0: return int64_t(int32_t(Raw()));
            case 1: return size;
            case 2: return size - 1;
            case 3: return -1 - int64_t(Byte() % 4);
            case 4: return capacity + int64_t(Byte() % 8);
            default: return size > 0 ? int64_t(Byte() | (Byte() << 8)) % (size + 1) : 0;
        }
    }
};

[[noreturn]] void Fail(const char* what, int step) {
    std::fprintf(stderr, "the document and its model disagree: %s (step %d)\n", what, step);
    std::abort();
}

struct TObserver : IDocumentObserver {
    std::function<void()> OnReport;
    void DocumentResized() override {}
    void HistoryChanged(bool, bool) override {
        if (OnReport) {
            // Once: the host's edit from a report reports too.
            auto f = std::move(OnReport);
            OnReport = nullptr;
            f();
        }
    }
    void HistoryApplied(int64_t) override {}
};

class TRun {
public:
    explicit TRun(TInput& in) : In(in) {
        TDocument::TFileOptions o;
        o.ReadWholeLimit = In.Byte() % 48;
        o.BlockSize = 1 + In.Byte() % 32;
        o.CacheBytes = size_t(In.Byte() % 4) * o.BlockSize * 2;
        const int32_t undo = 1 + In.Byte() % 8;
        Doc = std::make_unique<TDocument>(Obs, undo);
        Doc->SetFileOptions(o);
        // The model is a byte vector: sizes stay small, and the limit is reached often.
        const int64_t limit = In.Byte() % 4 == 0 ? 64 : int64_t(1) << 16;
        Doc->SetLimit(limit);
        Model.Limit = limit;
        Model.Reset(size_t(undo));
        // A folder of this run's own, gone with it: libFuzzer ends a process without its
        // atexit handlers.
        static int runs = 0;
        Dir = std::filesystem::temp_directory_path() /
              ("veldan-fuzz-document-" + std::to_string(::getpid()) + "-" + std::to_string(++runs));
        std::error_code ec;
        std::filesystem::create_directories(Dir, ec);
        for (const char* name : {"a", "b"}) Paths.push_back((Dir / name).string());
        const int64_t n = In.Byte() % 40;
        Check(Doc->New(n) && (Model.New(n), true), "New");
    }

    ~TRun() {
        Doc.reset();  // closes what it kept open, before the files go
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }

    void Run() {
        for (Step = 0; Step < 200 && In.More(); ++Step) {
            Op(In.Byte(), true);
            Compare();
        }
    }

private:
    TInput& In;
    TObserver Obs;
    headless::THeadlessFiles Files;  // outlives the document's open files
    std::unique_ptr<TDocument> Doc;
    TDocumentModel Model;
    std::filesystem::path Dir;
    std::vector<std::string> Paths;
    std::map<std::string, TBytes> Saved;  // what each file holds
    std::string Own;  // the document's own file, when it was opened or saved as one
    int Step = 0;

    void Check(bool ok, const char* what) const {
        if (!ok) Fail(what, Step);
    }
    void Compare() const {
        Check(Doc->Size() == Model.Size, "size");
        Check(Doc->Capacity() == int64_t(Model.Cells.size()), "capacity");
        TBytes cells(Model.Cells.size());
        Check(Doc->Pieces().Read(0, cells.data(), cells.size()), "cells readable");
        Check(cells == Model.Cells, "cells");
        Check(Doc->CanUndo() == Model.CanUndo() && Doc->CanRedo() == Model.CanRedo(), "history state");
        Check(!Doc->ReadFailed(), "no read failure");
        const THistory& h = Doc->History();
        Check(0 <= h.FCount && h.FCount <= h.FTop && h.FTop <= h.FCapacity && 0 <= h.FCurrent &&
                  h.FCurrent < h.FCapacity,
              "ring invariants");
    }

    // A recorded edit; outer edits may let host code run a nested operation from their report
    // or from beforeApply, which withdraws the edit when it changed the document.
    template <typename TRecordFn, typename TApplyFn, typename TEditFn>
    void Edit(bool outer, bool valid, TRecordFn record, TApplyFn applyModel, TEditFn edit) {
        const uint8_t how = outer ? In.Byte() % 8 : 0;
        uint8_t nestedOp = how >= 5 ? In.Byte() : 0;
        bool changed = false;
        uint64_t serial = 0;
        auto host = [&] { changed = Op(nestedOp, false); };
        std::function<void()> before;
        if (how == 5 || how == 6) Obs.OnReport = [&] {
            // The model records where the document does: before the host's operation.
            host();
        };
        if (how == 7) before = host;
        if (valid) serial = record();
        const bool ok = edit(before);
        Obs.OnReport = nullptr;
        if (!valid) return Check(!ok, "an invalid edit refused");
        if (changed) {
            Model.Withdraw(serial);
            return Check(!ok, "an edit withdrawn when host code changed the document");
        }
        Check(ok, "an edit made");
        applyModel();
    }

    // One operation; true when it changed the document (for the edit it may be nested in).
    bool Op(uint8_t code, bool outer) {
        const int64_t S = Model.Size, C = int64_t(Model.Cells.size());
        switch (code % 14) {
            case 0:
            case 1: {  // Replace
                const int64_t a = In.Offset(S, C);
                const int64_t r = In.Byte() % 8 == 0 ? In.Offset(S, C) : In.Byte() % 6;
                TBytes with(In.Byte() % 9);
                for (auto& b : with) b = In.Byte();
                const bool valid = Model.Fits(a, r, int64_t(with.size()));
                Edit(outer, valid, [&] { return Model.RecordReplace(a, r, with); },
                     [&] { Model.Apply(a, r, with); },
                     [&](const std::function<void()>& before) {
                         return bool(Doc->Replace(a, r, with.data(), int64_t(with.size()), before));
                     });
                return valid;
            }
            case 2: {  // Overwrite
                const int64_t a = In.Offset(S, C);
                const uint8_t v = In.Byte();
                const bool valid = a >= 0 && a < S;
                Edit(outer, valid, [&] { return Model.RecordOverwrite(a, v); },
                     [&] { Model.Cells[size_t(a)] = v; },
                     [&](const std::function<void()>& before) { return bool(Doc->Overwrite(a, v, before)); });
                return valid;
            }
            case 3: {  // SetSize, shrinking or growing, within the capacity or beyond
                const int64_t n = In.Byte() % 4 == 0 ? In.Offset(S, C) : C - 8 + In.Byte() % 24;
                const bool ok = Model.SetSize(n);
                Check(bool(Doc->SetSize(n)) == ok, "SetSize");
                return ok;
            }
            case 4: {  // MoveCells
                const int64_t b = In.Offset(S, C), e = In.Byte() % 4 == 0 ? b - 1 : In.Offset(S, C);
                const int64_t to = In.Offset(S, C);
                const bool ok = Model.MoveCells(b, e, to);
                Check(bool(Doc->MoveCells(b, e, to)) == ok, "MoveCells");
                return ok;
            }
            case 5: {  // SetByte
                const int64_t a = In.Offset(S, C);
                const uint8_t v = In.Byte();
                const bool ok = Model.SetByte(a, v);
                Check(bool(Doc->SetByte(a, v)) == ok, "SetByte");
                return ok;
            }
            case 6:
            case 7: {
                const bool done = bool(Doc->Undo());
                Check(done == outer, "Undo refused exactly inside a report");
                return done && Model.Undo() >= 0;
            }
            case 8: {
                const bool done = bool(Doc->Redo());
                Check(done == outer, "Redo refused exactly inside a report");
                return done && Model.Redo() >= 0;
            }
            case 9: {
                const int32_t cap = int32_t(In.Byte() % 9) - 1;
                Doc->ResetHistory(cap);
                Model.Reset(size_t(std::max(cap, 1)));
                return false;
            }
            case 10: {  // Save, to the document's own file or the other one, perhaps on a full disk
                if (!outer) return false;
                const std::string& path = Paths[In.Byte() % 2];
                const uint8_t disk = In.Byte();
                Files.DiskFree = disk < 32 ? int64_t(disk) : -1;
                const bool ok = bool(Doc->Save(Files, path, path == Own));
                Files.DiskFree = -1;
                const bool mustFit = disk >= 32 || Model.Size <= int64_t(disk);
                if (mustFit) Check(ok, "a save with room");
                if (ok) Saved[path] = Model.Bytes(), Own = path;
                std::error_code ec;
                if (Saved.count(path)) {
                    TBytes onDisk(size_t(std::filesystem::file_size(path, ec)));
                    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
                        const size_t got = onDisk.empty() ? 0 : std::fread(onDisk.data(), 1, onDisk.size(), f);
                        std::fclose(f);
                        Check(got == onDisk.size() && onDisk == Saved[path], "the file holds what was saved");
                    }
                }
                return false;  // the bytes stay what they were
            }
            case 11: {  // Open a file saved before
                if (!outer) return false;
                const std::string& path = Paths[In.Byte() % 2];
                const bool exists = Saved.count(path) > 0;
                const bool ok = bool(Doc->Open(Files, path));
                Check(ok == exists, "Open");
                if (ok) Model.Load(Saved[path]), Own = path;
                return ok;
            }
            case 12: {  // New
                const int64_t n = In.Byte() % 32;
                Check(bool(Doc->New(n)), "New");
                Model.New(n);
                return true;
            }
            case 13: {  // A host appending byte by byte: a cell opened at the end, then written,
                        // read back as it grows, and now and then any other operation between.
                if (!outer) return false;
                bool changed = false;
                for (int i = 1 + In.Byte() % 64; i > 0 && In.More(); --i) {
                    const uint8_t how = In.Byte();
                    if (how % 16 == 15) {
                        changed = Op(In.Byte() % 13, true) || changed;
                        continue;
                    }
                    const int64_t at = Model.Size;
                    const bool ok = Model.MoveCells(at, at - 1, at + 1);
                    // As the editor opens it, as SetSize does, and as a block move of nothing does.
                    const bool grown = bool(how & 16    ? Doc->MoveCells(at, at - 1, at + 1)
                                            : how & 128 ? Doc->SetSize(at + 1)
                                                        : Doc->Grow());
                    Check(grown == ok, "a cell opened at the end");
                    changed = changed || ok;
                    if (ok && !(how & 32)) {
                        const uint8_t v = In.Byte();
                        Check(bool(Doc->SetByte(at, v)) == Model.SetByte(at, v), "SetByte at the end");
                    }
                    if (how & 64) {
                        const TBytes want = Model.Bytes();
                        TBytes got(want.size());
                        Check(Doc->Read(0, got.data(), got.size()) && got == want, "bytes read while growing");
                        Check(Doc->Capacity() == int64_t(Model.Cells.size()), "capacity while growing");
                    }
                }
                return changed;
            }
        }
        return false;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TInput in(data, size);
    TRun run(in);
    run.Run();
    return 0;
}
