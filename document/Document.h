// TDocument: the bytes of one document, their size and capacity, their history, and the one edit primitive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../platform/Platform.h"
#include "Highlights.h"
#include "PieceTree.h"
#include "Progress.h"
#include "Result.h"

namespace veldan {

class THistory;
class TAppendBuffer;
class TSharedFile;

// What the document tells every view that shows it. Each is told in the order the views were
// added; a view added while the others are told hears from the next change on, and one removed
// while they are told hears no more.
class IDocumentObserver {
public:
    virtual ~IDocumentObserver() = default;
    // The size changed. Runs right after the change, before anything can reach host code.
    virtual void DocumentResized() = 0;
    // The history's state was reported: after every record, Undo and Redo (host code may run).
    virtual void HistoryChanged(bool canUndo, bool canRedo) = 0;
    // Undo or Redo changed the bytes at adr (the caret goes there); runs before the report.
    virtual void HistoryApplied(int64_t adr) = 0;
    // The cells moved: removed cells at first gave way to inserted ones (removed == inserted for
    // a change in place). Runs inside the change, before anything can reach host code: marks
    // over the bytes follow it here and keep what they have to say for EditSettled.
    virtual void DocumentEdited(int64_t first, int64_t removed, int64_t inserted) {
        (void)first, (void)removed, (void)inserted;
    }
    // An operation that may have moved cells has finished (its change applied, its reports
    // made); host code may run here.
    virtual void EditSettled() {}
    // Right after EditSettled: the highlights whose bytes all went in that operation (host code
    // may run here).
    virtual void HighlightsRemoved(const std::vector<int32_t>& ids) { (void)ids; }
    // Open or New replaced the whole document: its bytes, history and highlights are new.
    virtual void DocumentRenewed() {}
    // Highlights were added or removed: what they colour is drawn anew.
    virtual void MarksChanged() {}
};

// The document's bytes are the first Size() cells of Capacity() cells. The capacity only grows,
// and only when a size beyond it is asked for, and then exactly to that size, with zeros; cells
// between the size and the capacity keep what they last held, so bytes cut off by a shrinking
// size reappear when it grows again within the capacity. Every operation that changes the bytes
// treats the cells as one block that moves as memmove moves it.
class TDocument : public std::enable_shared_from_this<TDocument> {
public:
    // Files up to this size are read whole at open and not kept open; larger ones stay open for
    // reading (others may read them, nobody may write them) while they are the document.
    static constexpr int64_t kReadWholeLimit = int64_t(64) << 20;
    // The largest size by default: what a signed 32-bit offset reaches.
    static constexpr int64_t kDefaultLimit = 0x7FFFFFFF;

    // How files are read: the size up to which a file is read whole at open, and the block
    // cache of the larger ones kept open. Tests and the fuzzer make them small, so that small
    // files reach the code of large ones.
    struct TFileOptions {
        int64_t ReadWholeLimit = kReadWholeLimit;
        size_t BlockSize = 4 << 10;
        size_t CacheBytes = 16 << 20;
    };

    explicit TDocument(int32_t undoCapacity);
    // The same, with a first observer added.
    TDocument(IDocumentObserver& observer, int32_t undoCapacity);
    ~TDocument();
    TDocument(const TDocument&) = delete;
    TDocument& operator=(const TDocument&) = delete;

    // --- the views that show it ---------------------------------------------------------------
    // Several views may show one document; each is told of every change (IDocumentObserver).
    // Removing one while the others are told is safe.
    void AddObserver(IDocumentObserver& observer);
    void RemoveObserver(IDocumentObserver& observer);
    size_t ObserverCount() const;
    // A view names itself before each change it asks for, and the change keeps that name while
    // it runs (nested changes made by host code meanwhile have their own): its observers tell
    // by Actor() whether the change is their view's own, whose caret its own command places,
    // or another view's, under which they only keep their caret on its byte.
    void ActFor(IDocumentObserver* view) { FNextActor = view; }
    IDocumentObserver* Actor() const { return FActor; }
    // Whether a change or one of its reports is under way: a view may not swap the document out
    // from under it then.
    bool Changing() const { return FChanging > 0; }
    // The view that replaced the document (Open, New) tells the other views once its own reset
    // is done, so that their host code sees the new document whole.
    void AnnounceReplaced(IDocumentObserver* by);
    // Highlights were added or removed outside an edit: every view shows them anew.
    void AnnounceMarks();
    // Host code at known points: what a view has to tell its host while a change is under way
    // and is not that change's own report (another view's change moved its caret, changed the
    // history it shows) waits here and runs, in the order posted, once the outermost change
    // has ended; at once when no change is under way. What a view posted goes with the view
    // when it is removed first.
    void Post(IDocumentObserver* by, std::function<void()> fn);

    // --- what belongs to the bytes and so is the same in every view -----------------------------
    // The highlights follow every edit; the ids of those whose bytes all go are told with the
    // change's settling (HighlightsRemoved). Open and New drop them all, silently.
    THighlights& Highlights() { return FHighlights; }
    const THighlights& Highlights() const { return FHighlights; }
    // The document's file name, whether it rests on that file (so a save there may write in
    // place), and whether its bytes may differ from that file's.
    const std::string& FileName() const { return FFileName; }
    void SetFileName(std::string name) { FFileName = std::move(name); }
    bool OnOwnFile() const { return FOnOwnFile; }
    void SetOnOwnFile(bool v) { FOnOwnFile = v; }
    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }

    int64_t Size() const { return FSize; }
    int64_t Capacity() const;
    // Counts every change of the bytes or the size: an edit compares it across host code.
    uint64_t EditCount() const { return FEdits; }
    // The largest size the document may take (SetLimit: tests and the large-document mode).
    int64_t Limit() const { return FLimit; }
    void SetLimit(int64_t limit);
    // Whether the document may become size bytes long.
    bool CanHold(int64_t size) const;

    // While held, every change is refused (Busy, nothing changed, counted): a long operation
    // holds the document while host code runs between its steps, so that nothing that code
    // calls changes the bytes, the size, the history or the file under the work.
    void Hold(bool held) { FHeld += held ? 1 : -1; }
    bool Held() const { return FHeld > 0; }
    // Counts the changes refused so (tests look at it).
    uint64_t Refusals() const { return FRefusals; }

    // --- reading ----------------------------------------------------------------------------
    // The byte at offset; 0 outside the document or when it cannot be read.
    uint8_t ByteAt(int64_t offset) const;
    // count bytes from first; false when the range is not inside the document or a read failed
    // (a file cut short or unreadable): then ReadFailed() is set and nothing is invented.
    bool Read(int64_t first, uint8_t* dest, size_t count) const;
    // The spans stay valid while fn runs, as long as fn changes nothing of the document.
    bool Visit(int64_t first, int64_t count, const TSpanFn& fn) const;
    // Set by the first read that failed since the last ClearReadFailed(): the editor beeps.
    bool ReadFailed() const;
    void ClearReadFailed();

    // --- changes outside the history (the host's own reshaping) ------------------------------
    // Each refuses arguments outside the document (OutOfRange) or beyond Limit() (Limit), with
    // nothing changed; NoMemory when memory runs out.
    TOutcome SetSize(int64_t size);
    // Copies the block begAdr..endAdr (inclusive) to newAdr and makes the document end after it.
    TOutcome MoveCells(int64_t begAdr, int64_t endAdr, int64_t newAdr);
    // One cell more at the end, as SetSize(Size() + 1): a host appending byte by byte calls it
    // for every byte, so the common case, a free cell in the tail block, is made here.
    TOutcome Grow() {
        if (FHeld) return Refuse();
        if (FSize == FTailFirst + FTailCount && FTailCount < FTailRoom && FSize < FLimit) {
            FTail[FTailCount++] = 0;
            ++FSize;
            ++FEdits;
            for (size_t i = 0, n = FObservers.size(); i < n; ++i)
                if (IDocumentObserver* o = FObservers[i]) o->DocumentResized();
            return TReason::Done;
        }
        return SetSize(FSize + 1);
    }
    TOutcome SetByte(int64_t offset, uint8_t value) {
        if (FHeld) return Refuse();
        // A cell of the tail block at the end (see TImpl) is written where it lies: appending
        // byte by byte comes here for every byte.
        if (offset >= FTailFirst && offset < FSize) {
            FTail[offset - FTailFirst] = value;
            ++FEdits;
            // One view needs no word of it: the byte was its own command's.
            if (FObservers.size() > 1) TellWritten(offset);
            return TReason::Done;
        }
        return SetTreeByte(offset, value);
    }

    // --- the one edit primitive --------------------------------------------------------------
    // `removed` bytes at first give way to `inserted` bytes copied from bytes (which may point
    // anywhere, even into what Read gave). The steps: check and reserve; make the record; report
    // it (host code runs); run beforeApply (host code may run there too); then, unless the
    // document changed meanwhile, make exactly the change recorded. When it did change, the
    // record is withdrawn and nothing is changed. While a record's change is pending (and while
    // any report runs) Undo and Redo do nothing. Done when the change was made; Failed when the
    // record was withdrawn because the document changed meanwhile.
    //
    // Interim bytes are ones the next edit is expected to write over (the first digit of a byte
    // being typed). They are kept apart from the rest of the added bytes, so that the byte that
    // replaces them lies next to the bytes typed before it and joins their piece: a run of typed
    // bytes stays one piece instead of one piece per byte. The bytes are the same either way.
    enum class TKeep { Lasting, Interim };
    TOutcome Replace(int64_t first, int64_t removed, const uint8_t* bytes, int64_t inserted,
                 const std::function<void()>& beforeApply = {}, TKeep keep = TKeep::Lasting);
    // The same for one byte written over the byte at offset (its own kind of record).
    TOutcome Overwrite(int64_t offset, uint8_t value, const std::function<void()>& beforeApply = {},
                   TKeep keep = TKeep::Lasting);

    // --- history -----------------------------------------------------------------------------
    // Busy when refused (held, a record's change pending, or a report running); Done otherwise,
    // also when there was nothing to undo or redo.
    TOutcome Undo();
    TOutcome Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    // Reports the history's state (HistoryChanged) as it stands.
    void ReportHistory();
    // Empties the history and gives it capacity slots; reports nothing. Refused while held.
    TOutcome ResetHistory(int32_t capacity);
    const THistory& History() const;

    // --- the whole document ------------------------------------------------------------------
    // Opens path as the document (read whole up to kReadWholeLimit, else kept open); with the
    // document as it was, Failed when it cannot be opened, Limit when it is larger than Limit(),
    // ReadFailed when it was cut short while it was read, NoMemory. The history
    // starts over (not reported). A file read whole steps with done = the bytes read so far of
    // the file's size; a stop there (Cancelled) leaves the document. One kept open is
    // opened at once and does not step.
    TOutcome Open(IFileSystem& files, const std::string& path, IProgress& progress);
    TOutcome Open(IFileSystem& files, const std::string& path) {
        TNoProgress progress;
        return Open(files, path, progress);
    }
    // size zero bytes, a capacity of exactly size, nothing of the previous document left; the
    // history starts over (not reported). OutOfRange, Limit or NoMemory when it cannot be made.
    TOutcome New(int64_t size);
    // Writes the document to path. In place when path is the document's own file (ownFile), the
    // document rests on it (a large file, kept open), the length is unchanged and little changed (up to 64 MiB of bytes
    // that are not the file's own at their own offsets): only the changed ranges are written,
    // then flushed. Otherwise through a temporary file beside path that replaces it in one step
    // (always for a file that was read whole). With the old file and the document untouched when
    // anything fails: Failed (a full disk), ReadFailed (the document's own file would not give its
    // bytes), NoMemory. After a save the document rests on the saved file; Undo still gives the right bytes.
    // It steps with done of Size(): the bytes written so far, or in place the part of the changed
    // bytes written, scaled onto Size(). A stop (Cancelled): the temporary file goes, or what
    // was written in place is put back, and everything stays as it was.
    TOutcome Save(IFileSystem& files, const std::string& path, bool ownFile, IProgress& progress);
    TOutcome Save(IFileSystem& files, const std::string& path, bool ownFile) {
        TNoProgress progress;
        return Save(files, path, ownFile, progress);
    }

    // --- search ------------------------------------------------------------------------------
    // pat holds m > 0 bytes, already folded (see scan::Fold) when fold is true. The smallest
    // start p >= from with p + m <= Size() at which pat occurs, or -1.
    // With a reporter the search runs in its steps (see FindFirst); one that says stop gives -1.
    int64_t FindForward(const uint8_t* pat, int64_t m, bool fold, int64_t from, IProgress* progress = nullptr) const;
    // The largest start p <= from with p + m <= Size() at which pat occurs, or -1.
    int64_t FindBackward(const uint8_t* pat, int64_t m, bool fold, int64_t from, IProgress* progress = nullptr) const;

    // The pieces themselves, for tests and benchmarks that look at the layout.
    const TPieces& Pieces() const;
    // The bytes editing has added to the document's append buffers so far (they are never freed
    // while the document lives): what an edit or an undo cost in memory.
    int64_t AddedBytes() const;
    // Applies to the files opened from now on.
    void SetFileOptions(const TFileOptions& options);
    const TFileOptions& FileOptions() const;

private:
    friend class TChange;
    TOutcome SetTreeByte(int64_t offset, uint8_t value);
    // A byte written in place, told to every view as a change of one cell.
    void TellWritten(int64_t offset);
    // Calls fn for every observer there was when it began and that is still there.
    template <class F>
    void Tell(F&& fn);
    TOutcome Refuse() {
        ++FRefusals;
        return TReason::Busy;
    }

    // Kept by TImpl, read and written inline: the size, the edit counter, the limit, and the
    // tail block of cells after the tree's: FTailCount cells of room for FTailRoom, whose first
    // FTail is the cell at FTailFirst (the tree's size).
    // FSize and FEdits are not neighbours: the compiler would add one to both in one wide
    // store, and its load stalls behind the single stores of the previous byte's writes.
    int64_t FSize = 0;
    int64_t FLimit = kDefaultLimit;
    // Removed entries stay as null until nobody is told any more.
    std::vector<IDocumentObserver*> FObservers;
    int FTelling = 0;
    IDocumentObserver* FActor = nullptr;
    IDocumentObserver* FNextActor = nullptr;
    int FChanging = 0;
    struct TPosted {
        IDocumentObserver* By;
        std::function<void()> Fn;
    };
    std::vector<TPosted> FPosted;
    std::vector<TPosted>* FRunning = nullptr;  // the batch being run, so that a removal reaches it
    void RunPosted();
    THighlights FHighlights;
    std::vector<int32_t> FHighlightsGone;  // removed by the change under way, told as it settles
    std::string FFileName;
    bool FOnOwnFile = false;
    bool FModified = false;
    uint8_t* FTail = nullptr;
    int64_t FTailFirst = 0, FTailCount = 0, FTailRoom = 0;
    uint64_t FEdits = 0;
    int FHeld = 0;
    uint64_t FRefusals = 0;
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}  // namespace veldan
