// File operations: open, new, save, the save prompt, the document's name and the file menu items.
#include <algorithm>
#include <memory>
#include <utility>

#include "Veldan.h"

namespace veldan {

namespace {

// The name a document is given before it has a file of its own.
const char* const kUntitled = "Untitled";

// File names are UTF-8. A NUL inside one, or bytes that are not UTF-8, would name some other
// file once the platform cut or replaced them, so such a name is refused whole.
bool UsableName(const std::string& name) {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const auto* end = p + name.size();
    while (p < end) {
        unsigned c = *p++;
        if (c == 0) return false;
        if (c < 0x80) continue;
        int more;
        unsigned cp;
        if (c >= 0xC2 && c <= 0xDF) more = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) more = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) more = 3, cp = c & 0x07;
        else return false;
        if (end - p < more) return false;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (*p & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
    }
    return true;
}

// Hands on the steps of work whose total was taken beforehand: a file that grew since its size
// was read still reports no more than that total.
class TWithinTotal final : public IProgress {
public:
    TWithinTotal(IProgress& progress, int64_t total) : FProgress(progress), FTotal(total) {
        StepBytes = progress.StepBytes;
    }
    bool Step(int64_t done) override { return FProgress.Step(std::min(done, FTotal)); }

private:
    IProgress& FProgress;
    int64_t FTotal;
};

// The size a file has now, as the total of the work of opening it; 0 when it cannot be told
// (the open then fails on its own).
int64_t SizeOf(IFileSystem& files, const std::string& path) {
    int64_t size = 0;
    std::unique_ptr<IFileReader> reader = files.OpenRead(path);
    if (!reader || !reader->Size(size) || size < 0) return 0;
    return size;
}

}  // namespace

// Everything a freshly loaded or started document begins with: view and caret at the start, not
// modified, nothing selected, no history to undo into the previous document, and no half-typed
// byte whose first digit would combine with the new document's first byte.
void TVeldan::ResetForNewDocument() {
    ResetPlaces();
    Document().SetModified(false);
    // The highlights of the previous document went with it. SetActive announces the emptied
    // history, once; the other views of the document reset their own view after this one.
    DocumentReplaced(false);
    SetActive();
    AnnounceReplaced();
}

void TVeldan::DocumentReplaced(bool report) {
    // A history that starts over is sized as one made now: by MaxUndo's shared value, so a host
    // that set MaxUndo on any control since gets that depth however the document was replaced.
    Document().ResetHistory(UndoLimit);
    if (report) FDocument->ReportHistory();
}

TOutcome TVeldan::OpenFile(const std::string& strFName) {
    if (!UsableName(strFName)) return TReason::Failed;
    // A copy: the name given may be a reference into this control's own state.
    const std::string name = strFName;
    IFileSystem& files = FPlatform.Files();
    const int64_t size = Busy() ? 0 : SizeOf(files, name);
    TOutcome opened = TReason::Done;
    const TOutcome run = RunOperation(TOperation::Open, size, [&](IProgress& progress) {
        // While the file is read, host code that runs between the steps sees the old document
        // under its old name. A file that cannot be opened, or an open stopped part way,
        // leaves both as they were.
        TWithinTotal within(progress, size);
        TDocument& doc = Document();
        if (!(opened = doc.Open(files, name, within))) return false;
        // Name, bytes and size change together, before anything can reach host code: a handler
        // that runs later and starts a document of its own never leaves its bytes under this
        // file's name. The reset runs before the closing report, so that report sees the new
        // document whole.
        doc.SetFileName(name);
        doc.SetOnOwnFile(true);
        ResetForNewDocument();
        return true;
    });
    // The document's reason wins over the run's: a stop is Cancelled either way.
    return run.Reason() == TReason::Failed ? opened : run;
}

TOutcome TVeldan::NewFile(const std::string& strFName, int32_t iSize) {
    // The name is the one a later save writes to: one that names no file is refused now.
    if (!UsableName(strFName)) return TReason::Failed;
    if (iSize < 0) iSize = 0;
    // A view that shares its document leaves it: the others keep it, this one starts its own.
    if (FDocument->ObserverCount() > 1) return LeaveDocument(strFName, iSize);
    // No byte of the previous document survives, not even beyond the new size where growing the
    // document again would bring it back.
    TDocument& doc = Document();
    std::string previous = doc.FileName();
    doc.SetFileName(strFName);
    if (const TOutcome r = doc.New(iSize); !r) {
        doc.SetFileName(std::move(previous));
        return r;
    }
    doc.SetOnOwnFile(false);
    ResetForNewDocument();
    return TReason::Done;
}

TOutcome TVeldan::SaveFile(const std::string& strFName) {
    // A document without a file of its own is written only under a name given now: "Untitled" marks
    // one, and saving under it would make a file the user never named.
    const std::string& current = FDocument->FileName();
    if (strFName.empty() && current == kUntitled) return TReason::Failed;
    const std::string target = strFName.empty() ? current : strFName;
    if (target.empty() || !UsableName(target)) return TReason::Failed;
    TOutcome saved = TReason::Done;
    const TOutcome run = RunOperation(TOperation::Save, DataSize(), [&](IProgress& progress) {
        // A failed or stopped save keeps the old file, and with it the modified mark and the
        // name; only the document's own file may be written in place. The document is held
        // while host code runs between the steps, so the bytes saved are the bytes marked saved.
        TDocument& doc = Document();
        saved = doc.Save(FPlatform.Files(), target, doc.OnOwnFile() && target == doc.FileName(), progress);
        if (!saved) return false;
        doc.SetModified(false);
        doc.SetFileName(target);
        doc.SetOnOwnFile(true);
        return true;
    });
    return run.Reason() == TReason::Failed ? saved : run;
}

bool TVeldan::CanClose() {
    if (!FDocument->Modified()) return true;
    const std::string name = FDocument->FileName();
    int answer = FPlatform.MessageDlg("Save changes to " + name + "?", "Warning",
                                      TMsgButtons::YesNoCancel, TMsgIcon::Warning);
    if (answer == mrNo) return true;
    if (answer != mrYes) return false;
    // A document without a file of its own needs a name first, as the Save item asks for one.
    if (name == kUntitled || name.empty()) {
        std::string chosen;
        if (!FPlatform.SaveFileDialog(chosen) || chosen.empty()) return false;
        return bool(SaveFile(chosen));
    }
    // A failed save must not let the host close and drop the unsaved work.
    return bool(SaveFile(std::string()));
}

std::string TVeldan::GetFileName() const {
    const std::string& name = FDocument->FileName();
    size_t slash = name.rfind('\\');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.find('.', start);
    return name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
}

void TVeldan::SetActive() {
    UpdateLayout();
    if (FWindow->HasHandle() && FWindow->IsRunning()) {
        FWindow->BringToFront();
        FWindow->SetFocus();
    }
    FDocument->ReportHistory();
    SetSelectionState(FCaret.Selected);
}

TOutcome TVeldan::SetFileName(const std::string& v) {
    // A file that cannot be opened leaves name and document as they were.
    return !v.empty() ? OpenFile(v) : NewFile(kUntitled, 0);
}

void TVeldan::NewClick() { NewFile(kUntitled, 0); }

void TVeldan::OpenClick() {
    // The open dialog starts from the name last chosen in it (cancelling keeps that name).
    std::string name = FOpenDialogName;
    if (!FPlatform.OpenFileDialog(name)) return;
    FOpenDialogName = name;
    if (!name.empty()) OpenFile(name);
}

void TVeldan::SaveClick() {
    if (FDocument->FileName() != kUntitled) {
        SaveFile(std::string());
        return;
    }
    std::string name;
    if (FPlatform.SaveFileDialog(name) && !name.empty()) SaveFile(name);
}

void TVeldan::SaveAsClick() {
    std::string name = FDocument->FileName() == kUntitled ? std::string() : FDocument->FileName();
    if (FPlatform.SaveFileDialog(name) && !name.empty()) SaveFile(name);
}

void TVeldan::CloseClick() {
    // A host may destroy the editor in answer to Close: the handler runs from a copy of its own.
    if (TEventActivate handler = OnClose) handler();
}

}  // namespace veldan

namespace veldan {

// --- several views of one document ------------------------------------------------------------

bool TVeldan::ShareDocument(TVeldan& other) {
    if (&other == this || SharesDocument(other)) return &other != this;
    // Neither document may go from under a change, an operation or its reports: a view that
    // leaves its document drops its share of it.
    if (FRunner.Busy || other.Runner().Busy || FDocument->Held() || other.FDocument->Held() || FDocument->Changing() ||
        other.FDocument->Changing())
        return false;
    // A view held to 32-bit offsets cannot show a document beyond them.
    if (!FLargeDocuments && other.DataSize() > TDocument::kDefaultLimit) return false;
    Adopt(other.FDocument);
    return true;
}

bool TVeldan::SharesDocument(const TVeldan& other) const { return FDocument == other.FDocument; }

TOutcome TVeldan::LeaveDocument(const std::string& name, int32_t size) {
    if (FDocument->Held() || FDocument->Changing()) return TReason::Busy;
    std::shared_ptr<TDocument> doc;
    try {
        doc = std::make_shared<TDocument>(UndoLimit);
    } catch (const std::bad_alloc&) {
        return TReason::NoMemory;
    }
    doc->SetLimit(FDocument->Limit());
    doc->SetFileOptions(FDocument->FileOptions());
    if (const TOutcome r = doc->New(size); !r) return r;
    doc->SetFileName(name);
    Adopt(std::move(doc));
    return TReason::Done;
}

// This view shows doc from now on, from its start, with nothing selected; the history is the
// document's, so what Undo and Redo can do is told again.
void TVeldan::Adopt(std::shared_ptr<TDocument> doc) {
    // Kept until this view is set up again: the view's own reports may still read the old one.
    std::shared_ptr<TDocument> old = std::exchange(FDocument, std::move(doc));
    old->RemoveObserver(*this);
    FDocument->AddObserver(*this);
    // The vertical range follows the size, which is now the new document's.
    UpdateVertRange();
    ResetView();
    HandleHistoryChange(FDocument->CanUndo(), FDocument->CanRedo());
}

// The view at the document's start: caret on the first byte, nothing selected, no half-typed byte.
void TVeldan::ResetPlaces() {
    SetTopOffset(0);
    SetHorzScrollPos(0);
    FCaret.Col = 1;
    FCaret.Row = 0;
    FCaret.Digit = 0;
    FCaret.Following = false;
    FCaret.Selected = false;
    FCaret.SelStart = 0;
    FCaret.SelEnd = 0;
}

// The view of a document that was just replaced, laid out and told.
void TVeldan::ResetView() {
    ResetPlaces();
    UpdateLayout();
    SetSelectionState(false);
}

void TVeldan::DocumentRenewed() {
    // Another view opened or started a document: this one starts over on it.
    ResetView();
}

TOutcome TVeldan::SetLargeDocuments(bool v) {
    if (v == FLargeDocuments) return TReason::Done;
    if (!v && DataSize() > TDocument::kDefaultLimit) return TReason::Limit;
    FLargeDocuments = v;
    Document().SetLimit(v ? INT64_MAX : TDocument::kDefaultLimit);
    return TReason::Done;
}

}  // namespace veldan
