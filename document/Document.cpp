// TDocument: the cells as pieces, the capacity rule, the one edit primitive, undo, open and the save strategies.
#include "Document.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "../history/undoredo.h"
#include "Search.h"
#include "Sources.h"

namespace veldan {

namespace {

// first + count stays inside [0, size]: the checked form of first + count <= size.
bool Inside(int64_t first, int64_t count, int64_t size) {
    return first >= 0 && count >= 0 && first <= size && count <= size - first;
}

TPieces Zeros(int64_t count) { return count > 0 ? TPieces::Of(TZeroSource::Piece(count)) : TPieces(); }

TPieces Cat(const TPieces& a, const TPieces& b) { return TPieces::Concat(a, b); }

// Passes the steps on and remembers whether one said stop: a failure after it is a cancel.
class TWatchedProgress final : public IProgress {
public:
    explicit TWatchedProgress(IProgress& inner) : FInner(inner) { StepBytes = inner.StepBytes; }
    bool Step(int64_t done) override {
        if (!FInner.Step(done)) FStopped = true;
        return !FStopped;
    }
    bool Stopped() const { return FStopped; }

private:
    IProgress& FInner;
    bool FStopped = false;
};

// The most bytes a save writes in place. The file keeps every byte it overwrites in memory for
// the pieces of its earlier generations, so a save that would rewrite more (an insert near the
// start shifts everything after it) writes a new file instead.
constexpr int64_t kInPlaceLimit = int64_t(64) << 20;

// The most cells one growth adds to the tail block; a larger one is a zero piece, which costs
// nothing however long it is.
constexpr int64_t kTailStep = 64;
// A tail block folded into the tree keeps its memory for the next growth up to this much.
constexpr size_t kTailKeep = size_t(64) << 10;

}  // namespace

struct TDocument::TImpl final : IHistoryTarget {
    TImpl(TDocument& owner, int32_t undoCapacity)
        : Owner(owner), Size_(owner.FSize), Edits(owner.FEdits), Limit(owner.FLimit),
          Added(TAppendBuffer::Make()), Interim(TAppendBuffer::Make()), History(undoCapacity, *this) {
        History.OnChange = [this](bool canUndo, bool canRedo) {
            Owner.Tell([&](IDocumentObserver& o) { o.HistoryChanged(canUndo, canRedo); });
        };
    }

    TDocument& Owner;
    int64_t& Size_;
    uint64_t& Edits;
    int64_t& Limit;

    // The cells moved: the highlights follow first, then every view hears of it.
    void Edited(int64_t first, int64_t removed, int64_t inserted) {
        // The change is made by now and must not fail: out of memory halfway, the highlights go
        // rather than stand where their bytes no longer are.
        try {
            Owner.FHighlights.Edited(first, removed, inserted, Owner.FHighlightsGone);
        } catch (const std::bad_alloc&) {
            Owner.FHighlights.Clear();
        }
        Owner.Tell([&](IDocumentObserver& o) { o.DocumentEdited(first, removed, inserted); });
    }
    // The operation is over: every view settles, then hears which highlights went. Those are
    // taken first, so that what a handler's own edit removes is told by that edit's settling.
    void Settled() {
        std::vector<int32_t> gone;
        gone.swap(Owner.FHighlightsGone);
        Owner.Tell([](IDocumentObserver& o) { o.EditSettled(); });
        if (!gone.empty()) Owner.Tell([&](IDocumentObserver& o) { o.HighlightsRemoved(gone); });
    }
    // Cells [0, Capacity()) are Cells' bytes and then the tail's: the document is the first Size
    // of them. Growth at the end and bytes written there go to the tail, a plain block that
    // grows as a vector does (TailBlock, the owner's FTailCount cells of FTailRoom), so that
    // appending costs what a vector's does; the tail is the document's own, never a piece
    // anyone else holds, and goes into the tree as one piece of the append buffer before
    // anything needs the cells as pieces (Fold). Base is Cells.Size().
    mutable TPieces Cells;
    mutable std::unique_ptr<uint8_t[]> TailBlock;
    mutable int64_t Base = 0;
    TFileOptions Options;
    std::shared_ptr<TAppendBuffer> Added;
    // The bytes added as interim (see TKeep), out of the way of the lasting ones.
    std::shared_ptr<TAppendBuffer> Interim;
    // The file kept open as the document's source, when it is large: its path and a piece of
    // its newest generation, against which an in-place save finds what changed.
    std::shared_ptr<TSharedFile> File;
    TPiece FileWhole;
    std::string FilePath;
    mutable bool ReadFailed = false;
    THistory History;

    int64_t TailCount() const { return Owner.FTailCount; }
    int64_t Capacity() const { return Base + TailCount(); }

    void SetCells(TPieces cells) const {
        Cells = std::move(cells);
        Base = Cells.Size();
        Owner.FTailFirst = Base;
    }

    // count zero cells more at the end of the tail; throws std::bad_alloc with nothing changed.
    void GrowTail(int64_t count) const {
        const int64_t n = TailCount(), room = Owner.FTailRoom;
        if (count > room - n) {
            const int64_t newRoom = std::max({room * 2, n + count, int64_t(256)});
            auto block = std::make_unique_for_overwrite<uint8_t[]>(size_t(newRoom));
            if (n > 0) std::memcpy(block.get(), TailBlock.get(), size_t(n));
            TailBlock = std::move(block);
            Owner.FTail = TailBlock.get();
            Owner.FTailRoom = newRoom;
        }
        std::memset(TailBlock.get() + n, 0, size_t(count));
        Owner.FTailCount = n + count;
    }

    // An empty tail; its block is kept for the next growth unless it is large.
    void ClearTail(size_t keep) const {
        Owner.FTailCount = 0;
        if (Owner.FTailRoom > int64_t(keep)) {
            TailBlock.reset();
            Owner.FTail = nullptr;
            Owner.FTailRoom = 0;
        }
    }

    // The tail becomes the tree's last piece; each byte goes through here at most once. Throws
    // std::bad_alloc with the cells as they were. The cells' bytes stay the same, so this is no
    // change of the document and may run from a reader.
    void Fold() const {
        if (TailCount() == 0) return;
        TPieces cells = Cat(Cells, TPieces::Of(Added->Append(TailBlock.get(), size_t(TailCount()))));
        ClearTail(kTailKeep);
        SetCells(std::move(cells));
    }

    // The size becomes size (within the limit); growth beyond the capacity is to exactly the
    // size, with zeros, and a small one goes to the tail. NoMemory when memory runs out.
    TOutcome Resize(int64_t size) {
        const int64_t old = Size_;
        const int64_t grow = size - Capacity();
        try {
            if (grow > 0 && grow <= kTailStep) {
                GrowTail(grow);
            } else if (grow > 0) {
                Fold();
                SetCells(Cat(Cells, Zeros(grow)));
            }
        } catch (const std::bad_alloc&) {
            return TReason::NoMemory;
        }
        Resized(size, true);
        if (size > old) Edited(old, 0, size - old);
        else if (size < old) Edited(size, old - size, 0);
        return TReason::Done;
    }

    // Why a document of size bytes cannot be made, or Done when it can.
    TOutcome Holds(int64_t size) const {
        if (size < 0) return TReason::OutOfRange;
        return TOutcome::When(size <= Limit, TReason::Limit);
    }

    // --- IHistoryTarget ------------------------------------------------------------------------
    int64_t Size() const override { return Size_; }
    bool CanHold(int64_t size) const override { return size >= 0 && size <= Limit; }
    uint64_t EditCount() const override { return Edits; }
    bool ApplyRecord(char kind, int64_t adr, int64_t removed, const TPieces& inserted) override {
        return bool(Apply(adr, removed, inserted));
    }
    void RecordApplied(int64_t adr) override {
        Owner.Tell([&](IDocumentObserver& o) { o.HistoryApplied(adr); });
    }

    // Takes the new cells and size; the change is made by then, nothing below can fail.
    void Commit(TPieces cells, int64_t size, bool announceSize) {
        SetCells(std::move(cells));
        Resized(size, announceSize);
    }
    // The cells are changed by then: the new size, counted, and told.
    void Resized(int64_t size, bool announceSize) {
        const bool resized = size != Size_;
        Size_ = size;
        ++Edits;
        if (resized || announceSize) Owner.Tell([](IDocumentObserver& o) { o.DocumentResized(); });
    }

    // removed cells at adr give way to inserted, as memmove over the whole capacity moves them:
    // old[0, a) + inserted + old[a + r, S) + (S' < C ? old[S', C) : nothing).
    TOutcome Apply(int64_t adr, int64_t removed, const TPieces& inserted) {
        const int64_t S = Size_;
        if (!Inside(adr, removed, S)) return TReason::OutOfRange;
        const int64_t newSize = S - removed + inserted.Size();
        if (const TOutcome held = Holds(newSize); !held) return held;
        try {
            Fold();
            const int64_t C = Capacity();
            TPieces cells = Cat(Cat(Cells.Slice(0, adr), inserted), Cells.Slice(adr + removed, S - adr - removed));
            if (newSize < C) cells = Cat(cells, Cells.Slice(newSize, C - newSize));
            Commit(std::move(cells), newSize, false);
        } catch (const std::bad_alloc&) {
            return TReason::NoMemory;
        }
        Edited(adr, removed, inserted.Size());
        return TReason::Done;
    }

    // The append buffer's piece of count bytes; throws std::bad_alloc with nothing appended.
    TPieces Append(const uint8_t* bytes, int64_t count, TKeep keep = TKeep::Lasting) {
        if (count <= 0) return {};
        return TPieces::Of((keep == TKeep::Interim ? Interim : Added)->Append(bytes, size_t(count)));
    }

    // The document is replaced: a new set of cells, the history empty, the file as given.
    // Whatever may throw comes first, so that running out of memory leaves the document.
    void Replaced(TPieces cells, int64_t size, std::shared_ptr<TSharedFile> file, const std::string& path) {
        TPiece whole = file ? file->Piece() : TPiece();
        std::string name = file ? path : std::string();
        History.Init(History.FCapacity);
        Owner.FHighlights.Clear();
        Owner.FHighlightsGone.clear();
        File = std::move(file);
        FileWhole = std::move(whole);
        FilePath.swap(name);
        ClearTail(0);
        Commit(std::move(cells), size, true);
    }

    // Visit that tells a read failure (flagged) from fn stopping (not flagged). The tail's
    // bytes are handed on as they lie, without a fold.
    bool Visit(int64_t first, int64_t count, const TSpanFn& fn) const {
        if (!Inside(first, count, Size_)) return false;
        const int64_t inTree = std::clamp<int64_t>(Base - first, 0, count);
        if (inTree > 0) {
            bool stopped = false;
            const bool ok = Cells.Visit(first, inTree, [&](const uint8_t* data, size_t n) {
                if (fn(data, n)) return true;
                stopped = true;
                return false;
            });
            if (!ok && !stopped) ReadFailed = true;
            if (!ok) return false;
        }
        if (inTree == count) return true;
        return fn(TailBlock.get() + (first + inTree - Base), size_t(count - inTree));
    }

    // tried: whether it wrote (or failed to write) anything; when not, the change was too large.
    bool SaveInPlace(bool& tried, IProgress& progress);
    bool SaveReplacing(IFileSystem& files, const std::string& path, IProgress& progress);
    // The save's strategy, chosen and run; Failed for any failure (Save tells them apart).
    TOutcome SaveAs(IFileSystem& files, const std::string& path, bool ownFile, IProgress& progress);
    int64_t Find(bool forward, const uint8_t* pat, int64_t m, bool fold, int64_t from, IProgress* progress) const;

    // A file kept open, read in blocks through a cache as the options say.
    std::shared_ptr<TSharedFile> Share(std::unique_ptr<ISourceFile> source, int64_t size) const {
        TSharedFile::TOptions options;
        options.BlockSize = std::max<size_t>(Options.BlockSize, 1);
        options.CacheBytes = Options.CacheBytes;
        return TSharedFile::Make(std::move(source), size, options);
    }
};

// A change under way: the view it is made for, and a mark that one runs.
class TChange {
public:
    explicit TChange(TDocument& d) : D(d), Outer(d.FActor) {
        D.FActor = D.FNextActor;
        ++D.FChanging;
    }
    ~TChange() {
        D.FActor = Outer;
        if (--D.FChanging == 0 && !D.FPosted.empty()) D.RunPosted();
    }
    TChange(const TChange&) = delete;
    TChange& operator=(const TChange&) = delete;

private:
    TDocument& D;
    IDocumentObserver* Outer;
};

template <class F>
void TDocument::Tell(F&& fn) {
    ++FTelling;
    struct TEnd {
        TDocument& D;
        ~TEnd() {
            if (--D.FTelling == 0) std::erase(D.FObservers, nullptr);
        }
    } end{*this};
    for (size_t i = 0, n = FObservers.size(); i < n; ++i)
        if (IDocumentObserver* o = FObservers[i]) fn(*o);
}

TDocument::TDocument(int32_t undoCapacity) : FImpl(std::make_unique<TImpl>(*this, undoCapacity)) {}

TDocument::TDocument(IDocumentObserver& observer, int32_t undoCapacity) : TDocument(undoCapacity) {
    AddObserver(observer);
}

TDocument::~TDocument() = default;

void TDocument::AddObserver(IDocumentObserver& observer) {
    if (std::find(FObservers.begin(), FObservers.end(), &observer) == FObservers.end())
        FObservers.push_back(&observer);
}

void TDocument::RemoveObserver(IDocumentObserver& observer) {
    auto at = std::find(FObservers.begin(), FObservers.end(), &observer);
    if (at != FObservers.end()) {
        if (FTelling > 0) *at = nullptr;  // the loop telling the views steps over it
        else FObservers.erase(at);
    }
    auto mine = [&](const TPosted& p) { return p.By == &observer; };
    std::erase_if(FPosted, mine);
    if (FRunning)
        for (TPosted& p : *FRunning)
            if (mine(p)) p.Fn = nullptr;
    // Only ever compared, never called; cleared so that a view made later at the same address
    // is not taken for it.
    if (FActor == &observer) FActor = nullptr;
    if (FNextActor == &observer) FNextActor = nullptr;
}

size_t TDocument::ObserverCount() const {
    return size_t(std::count_if(FObservers.begin(), FObservers.end(), [](auto* o) { return o != nullptr; }));
}

void TDocument::AnnounceReplaced(IDocumentObserver* by) {
    Tell([&](IDocumentObserver& o) {
        if (&o != by) o.DocumentRenewed();
    });
}

void TDocument::Post(IDocumentObserver* by, std::function<void()> fn) {
    if (!fn) return;
    if (FChanging == 0) {
        fn();
        return;
    }
    FPosted.push_back({by, std::move(fn)});
}

// What runs may post more (it runs outside any change, so that runs at once) or remove views.
void TDocument::RunPosted() {
    // Host code may let go of the last view, and with it the document: kept until the batch is done.
    const std::shared_ptr<TDocument> keep = weak_from_this().lock();
    std::vector<TPosted> batch;
    batch.swap(FPosted);
    std::vector<TPosted>* outer = std::exchange(FRunning, &batch);
    for (TPosted& p : batch)
        if (std::function<void()> fn = std::move(p.Fn)) fn();
    FRunning = outer;
    // Its room serves the next batch: a view follows every change another makes.
    if (FPosted.empty()) {
        batch.clear();
        FPosted.swap(batch);
    }
}

void TDocument::AnnounceMarks() {
    Tell([](IDocumentObserver& o) { o.MarksChanged(); });
}

void TDocument::TellWritten(int64_t offset) {
    TChange change(*this);
    Tell([&](IDocumentObserver& o) { o.DocumentEdited(offset, 1, 1); });
}

int64_t TDocument::Capacity() const { return FImpl->Capacity(); }
// Kept far from the end of int64_t, so that a size plus an inserted count cannot overflow.
void TDocument::SetLimit(int64_t limit) { FImpl->Limit = std::clamp<int64_t>(limit, 0, INT64_MAX / 4); }
bool TDocument::CanHold(int64_t size) const { return FImpl->CanHold(size); }
const TPieces& TDocument::Pieces() const {
    FImpl->Fold();
    return FImpl->Cells;
}
int64_t TDocument::AddedBytes() const { return FImpl->Added->Size() + FImpl->Interim->Size(); }
void TDocument::SetFileOptions(const TFileOptions& options) { FImpl->Options = options; }
const TDocument::TFileOptions& TDocument::FileOptions() const { return FImpl->Options; }

// --- reading ------------------------------------------------------------------------------------

uint8_t TDocument::ByteAt(int64_t offset) const {
    uint8_t b = 0;
    if (offset < 0 || offset >= FImpl->Size_ || !Read(offset, &b, 1)) return 0;
    return b;
}

bool TDocument::Read(int64_t first, uint8_t* dest, size_t count) const {
    if (count > size_t(INT64_MAX) || !Inside(first, int64_t(count), FImpl->Size_)) return false;
    if (count == 0) return true;
    if (!dest) return false;
    uint8_t* at = dest;
    const bool ok = FImpl->Visit(first, int64_t(count), [&](const uint8_t* data, size_t n) {
        std::memcpy(at, data, n);
        at += n;
        return true;
    });
    // Nothing half read is handed on as if it were the document.
    if (!ok) std::memset(dest, 0, count);
    return ok;
}

bool TDocument::Visit(int64_t first, int64_t count, const TSpanFn& fn) const {
    if (!fn) return false;
    if (count == 0) return Inside(first, 0, FImpl->Size_);
    return FImpl->Visit(first, count, fn);
}

bool TDocument::ReadFailed() const { return FImpl->ReadFailed; }
void TDocument::ClearReadFailed() { FImpl->ReadFailed = false; }

// --- changes outside the history ------------------------------------------------------------------

TOutcome TDocument::SetSize(int64_t size) {
    if (FHeld) return Refuse();
    TChange change(*this);
    TImpl& d = *FImpl;
    TOutcome r = d.Holds(size);
    if (r) r = d.Resize(size);
    d.Settled();
    return r;
}

TOutcome TDocument::MoveCells(int64_t begAdr, int64_t endAdr, int64_t newAdr) {
    if (FHeld) return Refuse();
    TChange change(*this);
    TImpl& d = *FImpl;
    // The block must lie in the document (an empty block may start at the append position)
    // and land at a non-negative offset without taking the document past the limit.
    if (begAdr < 0 || endAdr < begAdr - 1 || endAdr >= d.Size_ || newAdr < 0) return TReason::OutOfRange;
    const int64_t count = endAdr - begAdr + 1;
    if (newAdr > d.Limit - count) return TReason::Limit;
    const int64_t newSize = newAdr + count;
    // An empty block only sets the size, as SetSize does: an open cell at the end is growth.
    if (count == 0) {
        const TOutcome r = d.Resize(newSize);
        d.Settled();
        return r;
    }
    const int64_t oldSize = d.Size_;
    try {
        d.Fold();
        // Grown first, as the block move needs the destination inside the cells; then the
        // block as it was before the move lands at newAdr.
        TPieces grown = d.Cells;
        if (newSize > d.Capacity()) grown = Cat(grown, Zeros(newSize - d.Capacity()));
        const int64_t C = grown.Size();
        TPieces cells = Cat(Cat(grown.Slice(0, newAdr), grown.Slice(begAdr, count)),
                            grown.Slice(newSize, C - newSize));
        d.Commit(std::move(cells), newSize, true);
    } catch (const std::bad_alloc&) {
        return TReason::NoMemory;
    }
    // Everything from the landing point (or the old end, when it lands beyond) is new cells.
    const int64_t from = std::min(newAdr, oldSize);
    d.Edited(from, oldSize - from, newSize - from);
    d.Settled();
    return TReason::Done;
}

TOutcome TDocument::SetTreeByte(int64_t offset, uint8_t value) {
    TImpl& d = *FImpl;
    if (offset < 0 || offset >= d.Size_) return TReason::OutOfRange;
    try {
        // Within the tree: the tail after it stays as it is.
        const TPieces b = d.Append(&value, 1);
        TPieces cells = Cat(Cat(d.Cells.Slice(0, offset), b), d.Cells.Slice(offset + 1, d.Base - offset - 1));
        d.Commit(std::move(cells), d.Size_, false);
    } catch (const std::bad_alloc&) {
        return TReason::NoMemory;
    }
    if (FObservers.size() > 1) TellWritten(offset);
    return TReason::Done;
}

// --- the one edit primitive ------------------------------------------------------------------------

namespace {

// The steps after the record: host code has run in its report; beforeApply runs more; the
// change is made only when nothing changed the document meanwhile (else Failed), and the
// record goes when it is not made.
TOutcome Carry(THistory::TPending rec, const std::function<void()>& beforeApply,
               const std::function<TOutcome()>& apply) {
    if (rec.Intact() && beforeApply) beforeApply();
    TOutcome r = TReason::Failed;
    if (rec.Intact()) r = apply();
    if (!r) rec.Withdraw();
    return r;
}

}  // namespace

TOutcome TDocument::Replace(int64_t first, int64_t removed, const uint8_t* bytes, int64_t inserted,
                            const std::function<void()>& beforeApply, TKeep keep) {
    if (FHeld) return Refuse();
    TChange change(*this);
    TImpl& d = *FImpl;
    if (!Inside(first, removed, d.Size_) || inserted < 0 || (inserted > 0 && !bytes)) return TReason::OutOfRange;
    if (inserted > d.Limit || !d.CanHold(d.Size_ - removed + inserted)) return TReason::Limit;
    TPieces oldBytes, newBytes;
    try {
        // bytes may point into what Read gave: it is copied before anything changes.
        newBytes = d.Append(bytes, inserted, keep);
        d.Fold();  // the record holds pieces of the tree, never of the tail
        oldBytes = d.Cells.Slice(first, removed);
    } catch (const std::bad_alloc&) {
        return TReason::NoMemory;
    }
    THistory::TPending rec = d.History.Add(oldBytes, newBytes, first);
    const TOutcome r = Carry(std::move(rec), beforeApply, [&] { return d.Apply(first, removed, newBytes); });
    d.Settled();
    return r;
}

TOutcome TDocument::Overwrite(int64_t offset, uint8_t value, const std::function<void()>& beforeApply, TKeep keep) {
    if (FHeld) return Refuse();
    TChange change(*this);
    TImpl& d = *FImpl;
    if (offset < 0 || offset >= d.Size_) return TReason::OutOfRange;
    TPieces oldByte, newByte;
    try {
        newByte = d.Append(&value, 1, keep);
        d.Fold();
        oldByte = d.Cells.Slice(offset, 1);
    } catch (const std::bad_alloc&) {
        return TReason::NoMemory;
    }
    THistory::TPending rec = d.History.AddOverwrite(offset, newByte, oldByte);
    const TOutcome r = Carry(std::move(rec), beforeApply, [&] { return d.Apply(offset, 1, newByte); });
    d.Settled();
    return r;
}

// --- history ------------------------------------------------------------------------------------------

// The history refuses only while a record's change is pending or a report runs.
TOutcome TDocument::Undo() {
    if (FHeld) return Refuse();
    TChange change(*this);
    const bool ok = FImpl->History.Undo();
    FImpl->Settled();
    return TOutcome::When(ok, TReason::Busy);
}
TOutcome TDocument::Redo() {
    if (FHeld) return Refuse();
    TChange change(*this);
    const bool ok = FImpl->History.Redo();
    FImpl->Settled();
    return TOutcome::When(ok, TReason::Busy);
}
bool TDocument::CanUndo() const { return FImpl->History.CanUndo; }
bool TDocument::CanRedo() const { return FImpl->History.CanRedo; }
void TDocument::ReportHistory() { FImpl->History.UpdateState(); }
TOutcome TDocument::ResetHistory(int32_t capacity) {
    if (FHeld) return Refuse();
    FImpl->History.Init(capacity);
    return TReason::Done;
}
const THistory& TDocument::History() const { return FImpl->History; }

// --- the whole document ------------------------------------------------------------------------------

TOutcome TDocument::New(int64_t size) {
    if (FHeld) return Refuse();
    TChange change(*this);
    TImpl& d = *FImpl;
    if (const TOutcome held = d.Holds(size); !held) return held;
    try {
        d.Replaced(Zeros(size), size, nullptr, std::string());
    } catch (const std::bad_alloc&) {
        return TReason::NoMemory;
    }
    return TReason::Done;
}

TOutcome TDocument::Open(IFileSystem& files, const std::string& path, IProgress& progress) {
    if (FHeld) return Refuse();
    TChange change(*this);
    TImpl& d = *FImpl;
    try {
        int64_t size = -1;
        {
            std::unique_ptr<IFileReader> reader = files.OpenRead(path);
            if (!reader || !reader->Size(size)) return TReason::Failed;
            if (const TOutcome held = d.Holds(size); !held) return held;
            if (size <= d.Options.ReadWholeLimit) {
                // Small: read whole, and the file is closed again.
                auto bytes = std::make_unique_for_overwrite<uint8_t[]>(size_t(std::max<int64_t>(size, 1)));
                TStepper stepper(progress);
                int64_t got = 0;
                while (got < size) {
                    const int64_t want = std::min(size - got, stepper.Room());
                    const size_t n = reader->Read(bytes.get() + got, size_t(want));
                    if (n == 0) return TReason::ReadFailed;  // cut short while it was read
                    got += int64_t(n);
                    // Stopped: the bytes read so far go, the document is untouched.
                    if (!stepper.Advance(int64_t(n))) return TReason::Cancelled;
                }
                reader.reset();
                TPieces cells = size > 0 ? TPieces::Of(TMemorySource::Piece(std::move(bytes), size)) : TPieces();
                d.Replaced(std::move(cells), size, nullptr, std::string());
                return TReason::Done;
            }
        }
        // Large: kept open and read in blocks as they are shown.
        std::unique_ptr<ISourceFile> source = files.OpenSource(path);
        if (!source || !source->Size(size)) return TReason::Failed;
        if (const TOutcome held = d.Holds(size); !held) return held;
        std::shared_ptr<TSharedFile> file = d.Share(std::move(source), size);
        TPieces cells = TPieces::Of(file->Piece());
        d.Replaced(std::move(cells), size, std::move(file), path);
    } catch (const std::bad_alloc&) {
        return TReason::NoMemory;
    }
    return TReason::Done;
}

// Only the ranges whose pieces are not the file's own bytes at their own offsets are written.
// A failure part way puts back what was already written, from the generations kept for it.
bool TDocument::TImpl::SaveInPlace(bool& tried, IProgress& progress) {
    struct TRange {
        int64_t First, Count;
    };
    std::vector<TRange> changed;
    int64_t total = 0;
    Cells.ForEachPiece(0, Size_, [&](const TPiece& p, int64_t at) {
        if (p.Source == FileWhole.Source && p.Start == at) return true;
        if (!changed.empty() && changed.back().First + changed.back().Count == at) changed.back().Count += p.Length;
        else changed.push_back({at, p.Length});
        total += p.Length;
        return total <= kInPlaceLimit;
    });
    if (total > kInPlaceLimit) return false;
    tried = true;
    const TPieces before = TPieces::Of(FileWhole);  // the file as it is, to put back on failure
    std::vector<uint8_t> buf;
    // The changed bytes written, shown as a part of the document's size, the operation's total.
    TProgressShare shown(progress, total, 0, Size_);
    TStepper stepper(shown);
    // stepping: the document's bytes going out, which a stop ends; putting back never stops.
    auto writeFrom = [&](const TPieces& from, const TRange& r, bool stepping) {
        constexpr int64_t kStep = int64_t(1) << 20;
        for (int64_t done = 0; done < r.Count;) {
            const int64_t n = std::min({kStep, r.Count - done, stepping ? stepper.Room() : kStep});
            buf.resize(size_t(n));
            if (!from.Read(r.First + done, buf.data(), size_t(n))) return false;
            if (!File->Overwrite(r.First + done, buf.data(), size_t(n))) return false;
            done += n;
            if (stepping && !stepper.Advance(n)) return false;
        }
        return true;
    };
    // Puts back the first n ranges, after a failure or a stop. When even that fails, the file no
    // longer is what its generation shows, so it is not written in place again: the next save
    // writes it whole.
    auto putBack = [&](size_t n) {
        bool restored = true;
        for (size_t k = 0; k < n; ++k) restored = writeFrom(before, changed[k], false) && restored;
        if (!(File->Flush() && restored)) {
            File.reset();
            FileWhole = TPiece();
            FilePath.clear();
        }
        return false;
    };
    for (size_t i = 0; i < changed.size(); ++i)
        if (!writeFrom(Cells, changed[i], true)) return putBack(i + 1);
    if (!File->Flush()) return putBack(changed.size());
    // The document now rests on the file's newest generation; the cells beyond the size stay.
    FileWhole = File->Piece();
    SetCells(Cat(TPieces::Of(FileWhole), Cells.Slice(Size_, Capacity() - Size_)));
    return true;
}

bool TDocument::TImpl::SaveReplacing(IFileSystem& files, const std::string& path, IProgress& progress) {
    TStepper stepper(progress);
    // A stop makes fill give up: the temporary file goes and path keeps its old bytes.
    const bool ok = files.WriteReplaceWith(path, Size_, [&](IFileSink& sink) {
        return Visit(0, Size_, [&](const uint8_t* data, size_t n) {
            while (n > 0) {
                const size_t k = size_t(std::min<int64_t>(int64_t(n), stepper.Room()));
                if (!sink.Write(data, k) || !stepper.Advance(int64_t(k))) return false;
                data += k;
                n -= k;
            }
            return true;
        });
    });
    if (!ok) return false;
    if (path == FilePath) {
        // The handle kept open reads the replaced file's old bytes: right for the pieces that
        // refer to it, but no longer the file at path for an in-place save.
        FilePath.clear();
        FileWhole = TPiece();
        File.reset();
    }
    if (Size_ <= Options.ReadWholeLimit) return true;  // small: the cells stay as they are
    // Large: the document rests on the saved file, so the old sources can go with the history.
    std::unique_ptr<ISourceFile> source = files.OpenSource(path);
    int64_t size = -1;
    if (!source || !source->Size(size) || size != Size_) return true;
    std::shared_ptr<TSharedFile> file = Share(std::move(source), size);
    TPiece whole = file->Piece();
    TPieces cells = Cat(TPieces::Of(whole), Cells.Slice(Size_, Capacity() - Size_));
    File = std::move(file);
    FileWhole = std::move(whole);
    FilePath = path;
    SetCells(std::move(cells));
    return true;
}

TOutcome TDocument::Save(IFileSystem& files, const std::string& path, bool ownFile, IProgress& progress) {
    if (FHeld) return Refuse();
    TChange change(*this);
    TImpl& d = *FImpl;
    // A save that failed says why: a stop, a read of the document's bytes (flagged by the
    // reads: the flag is watched from a clear start and keeps what it held before), the files.
    TWatchedProgress watched(progress);
    const bool readFailedBefore = d.ReadFailed;
    d.ReadFailed = false;
    TOutcome r = TReason::Failed;
    try {
        r = d.SaveAs(files, path, ownFile, watched);
    } catch (const std::bad_alloc&) {
        r = TReason::NoMemory;
    }
    if (r.Reason() == TReason::Failed && watched.Stopped()) r = TReason::Cancelled;
    else if (r.Reason() == TReason::Failed && d.ReadFailed) r = TReason::ReadFailed;
    d.ReadFailed = d.ReadFailed || readFailedBefore;
    return r;
}

TOutcome TDocument::TImpl::SaveAs(IFileSystem& files, const std::string& path, bool ownFile, IProgress& progress) {
    Fold();
    int64_t onDisk = -1;
    // In place only over the very file the document was opened from, when that file still
    // has the document's length (nobody cut it meanwhile) and its name still leads to it:
    // once another program has renamed, deleted or replaced it, the save goes to the name,
    // with the bytes still read from the file held.
    if (ownFile && File && path == FilePath && File->Size() == Size_ && File->File().Size(onDisk) &&
        onDisk == Size_ && File->File().AtItsName()) {
        // The length is the file's: what changed may be written over it, when that is little.
        bool tried = false;
        if (SaveInPlace(tried, progress)) return TReason::Done;
        if (tried) return TReason::Failed;
    }
    return TOutcome::When(SaveReplacing(files, path, progress), TReason::Failed);
}

// --- search -----------------------------------------------------------------------------------------

// Over the first Size() cells; a failed read ends the search as not found, and is flagged.
int64_t TDocument::TImpl::Find(bool forward, const uint8_t* pat, int64_t m, bool fold, int64_t from,
                               IProgress* progress) const {
    if (!pat || m <= 0) return -1;
    try {
        Fold();
    } catch (const std::bad_alloc&) {
        return -1;
    }
    bool failed = false;
    const int64_t at = forward ? FindFirst(Cells, Size_, pat, m, fold, from, &failed, progress)
                               : FindLast(Cells, Size_, pat, m, fold, from, &failed, progress);
    if (failed) ReadFailed = true;
    return at;
}

int64_t TDocument::FindForward(const uint8_t* pat, int64_t m, bool fold, int64_t from, IProgress* progress) const {
    return FImpl->Find(true, pat, m, fold, from, progress);
}

int64_t TDocument::FindBackward(const uint8_t* pat, int64_t m, bool fold, int64_t from, IProgress* progress) const {
    return FImpl->Find(false, pat, m, fold, from, progress);
}

}  // namespace veldan
