// The Win32 services without a window of their own: clipboard, files and the printer.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "Internal.h"

#include <commdlg.h>

namespace veldan::win32 {

// ---------------------------------------------------------------------------------------
// Clipboard.

TClipboardBlock::TClipboardBlock(TGlobalBlock block, size_t size) : FBlock(std::move(block)), FSize(size) {
    FData = static_cast<uint8_t*>(GlobalLock(FBlock.Get()));
    if (!FData) throw std::bad_alloc();
}

TClipboardBlock::~TClipboardBlock() {
    if (FData && FBlock.Get()) GlobalUnlock(FBlock.Get());
}

HGLOBAL TClipboardBlock::Release() {
    if (FData) GlobalUnlock(FBlock.Get());
    FData = nullptr;
    return FBlock.Release();
}

TClipboardImpl::~TClipboardImpl() {
    if (FLevel > 0) CloseClipboard();
}

uint32_t TClipboardImpl::RegisterFormat(const std::string& name) {
    return RegisterClipboardFormatA(name.c_str());
}

bool TClipboardImpl::Open() {
    if (FLevel > 0) {
        ++FLevel;
        return true;
    }
    // Another program may hold the clipboard for a moment: try a few times before giving up.
    HWND owner = FCore.Utility();
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (OpenClipboard(owner)) {
            FLevel = 1;
            return true;
        }
        Sleep(10);
    }
    return false;
}

void TClipboardImpl::Close() {
    if (FLevel == 0) return;
    if (--FLevel == 0) CloseClipboard();
}

void TClipboardImpl::Clear() {
    if (!Open()) return;
    EmptyClipboard();
    Close();
}

std::unique_ptr<IClipboardBlock> TClipboardImpl::AllocBlock(size_t size) {
    // A zero-byte movable block cannot be locked; one spare byte keeps it an ordinary block.
    TGlobalBlock g(GlobalAlloc(GMEM_MOVEABLE, std::max<size_t>(size, 1)));
    if (!g.Get()) throw std::bad_alloc();
    return std::make_unique<TClipboardBlock>(std::move(g), size);
}

bool TClipboardImpl::SetBlock(uint32_t format, std::unique_ptr<IClipboardBlock> block) {
    auto* b = dynamic_cast<TClipboardBlock*>(block.get());
    if (!b || format == 0) return false;
    if (!Open()) return false;
    TGlobalBlock h(b->Release());
    bool ok = SetClipboardData(format, h.Get()) != nullptr;
    if (ok) h.Release();  // the clipboard owns it now
    Close();
    return ok;
}

bool TClipboardImpl::HasFormat(uint32_t format) {
    return format != 0 && IsClipboardFormatAvailable(format) != FALSE;
}

std::optional<std::vector<uint8_t>> TClipboardImpl::GetBlock(uint32_t format) {
    if (format == 0 || !Open()) return std::nullopt;
    std::optional<std::vector<uint8_t>> result;
    if (HANDLE h = GetClipboardData(format)) {
        SIZE_T n = GlobalSize(h);
        if (const void* p = GlobalLock(h)) {
            const auto* bytes = static_cast<const uint8_t*>(p);
            result.emplace(bytes, bytes + n);
            GlobalUnlock(h);
        } else if (n == 0) {
            result.emplace();
        }
    }
    Close();
    return result;
}

// ---------------------------------------------------------------------------------------
// Files.

namespace {

class TFileReader : public IFileReader {
public:
    explicit TFileReader(TKernelHandle h) : FFile(std::move(h)) {}
    bool Size(int64_t& size) override {
        LARGE_INTEGER li{};
        if (!GetFileSizeEx(FFile.Get(), &li)) return false;
        size = li.QuadPart;
        return true;
    }
    size_t Read(uint8_t* dest, size_t count) override {
        size_t done = 0;
        while (done < count) {
            DWORD chunk = DWORD(std::min<size_t>(count - done, 1u << 30));
            DWORD got = 0;
            if (!ReadFile(FFile.Get(), dest + done, chunk, &got, nullptr) || got == 0) break;
            done += got;
        }
        return done;
    }

private:
    TKernelHandle FFile;
};

std::wstring FolderOf(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return L".";
    if (cut == 0 || (cut == 2 && path[1] == L':')) return path.substr(0, cut + 1);
    return path.substr(0, cut);
}

// The system's form of a seam file name; false for one that names no file (empty, a NUL inside,
// not UTF-8), which must not reach a call that would cut or replace characters.
bool WidePath(const std::string& path, std::wstring& out) {
    return !path.empty() && path.find('\0') == std::string::npos && Utf8ToWide(path, out);
}

// Reads and writes go in pieces a DWORD can count.
constexpr DWORD kChunk = 1u << 30;

bool WriteAll(HANDLE f, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        DWORD chunk = DWORD(std::min<size_t>(size - done, kChunk));
        DWORD put = 0;
        if (!WriteFile(f, data + done, chunk, &put, nullptr) || put != chunk) return false;
        done += put;
    }
    return true;
}

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = DWORD(offset);
    o.OffsetHigh = DWORD(offset >> 32);
    return o;
}

// A file whatever name it has now.
struct TFileId {
    DWORD Volume = 0, High = 0, Low = 0;
    bool operator==(const TFileId&) const = default;
};

bool IdOf(HANDLE h, TFileId& id, DWORD* attributes = nullptr) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h || !GetFileInformationByHandle(h, &info)) return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    if (attributes) *attributes = info.dwFileAttributes;
    return true;
}

// A source's handles: others may read the file, rename it or delete it, and nobody may write.
TKernelHandle OpenSourceHandle(const std::wstring& name, DWORD access) {
    return TKernelHandle(CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr));
}

class TSourceFile : public ISourceFile {
public:
    TSourceFile(TKernelHandle h, std::wstring name, TFileId id)
        : FFile(std::move(h)), FName(std::move(name)), FId(id) {}

    bool Size(int64_t& size) override {
        LARGE_INTEGER li{};
        if (!FFile || !GetFileSizeEx(FFile.Get(), &li)) return false;
        size = li.QuadPart;
        return true;
    }

    size_t ReadAt(int64_t offset, uint8_t* dest, size_t count) override {
        if (!FFile || offset < 0 || !dest) return 0;
        size_t done = 0;
        while (done < count) {
            DWORD chunk = DWORD(std::min<size_t>(count - done, kChunk));
            OVERLAPPED o = At(uint64_t(offset) + done);
            DWORD got = 0;
            // At the end of the file the read fails with ERROR_HANDLE_EOF or reads nothing.
            if (!ReadFile(FFile.Get(), dest + done, chunk, &got, &o) || got == 0) break;
            done += got;
        }
        return done;
    }

    bool WriteAt(int64_t offset, const uint8_t* src, size_t count) override {
        int64_t size = 0;
        if (offset < 0 || (count > 0 && !src) || !Size(size) || offset > size ||
            uint64_t(count) > uint64_t(size - offset))
            return false;
        if (count == 0) return true;
        if (!FWritable && !GainWrite()) return false;
        size_t done = 0;
        while (done < count) {
            DWORD chunk = DWORD(std::min<size_t>(count - done, kChunk));
            OVERLAPPED o = At(uint64_t(offset) + done);
            DWORD put = 0;
            if (!WriteFile(FFile.Get(), src + done, chunk, &put, &o) || put != chunk) return false;
            done += put;
        }
        return true;
    }

    // A handle that never wrote has nothing to flush (and no right to).
    bool Flush() override { return FFile && (!FWritable || FlushFileBuffers(FFile.Get())); }

    bool AtItsName() override { return LeadsHere(Probe()); }

private:
    // The file the name leads to now, opened for no access so that it disturbs nobody.
    TKernelHandle Probe() const {
        return TKernelHandle(CreateFileW(FName.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
    }

    // Whether now (what the name opens) is this source's own file, and not one on its way out.
    bool LeadsHere(const TKernelHandle& now) const {
        TFileId id;
        if (!FFile || !IdOf(now.Get(), id) || !(id == FId)) return false;
        // Deleted by another program while we hold it, the file may keep its name until our
        // handle closes: the name then leads to a file that goes with it.
        FILE_STANDARD_INFO info{};
        return !GetFileInformationByHandleEx(FFile.Get(), FileStandardInfo, &info, sizeof info) || !info.DeletePending;
    }

    // Our own handle shares no write access, so no second handle could get it: the handle is
    // closed and the file opened again for reading and writing, with the same sharing. The name
    // must still lead to the file this source opened; when it leads elsewhere nothing is opened
    // through it, and a source that cannot have its file back reads nothing from then on.
    bool GainWrite() {
        // Held across the swap of handles (it asks for no access, so it stands in nobody's
        // way): closing ours must not be the last close of the file, which would let a delete
        // that another program left pending take the file and its bytes with it.
        TKernelHandle keeper = Probe();
        if (!LeadsHere(keeper)) return false;
        TFileId id;
        FFile.Reset();
        FFile = OpenSourceHandle(FName, GENERIC_READ | GENERIC_WRITE);
        if (IdOf(FFile.Get(), id) && id == FId) {
            FWritable = true;
            return true;
        }
        FFile = OpenSourceHandle(FName, GENERIC_READ);
        if (!IdOf(FFile.Get(), id) || !(id == FId)) FFile.Reset();
        return false;
    }

    TKernelHandle FFile;
    std::wstring FName;  // full path, as at opening
    TFileId FId;
    bool FWritable = false;
};

// The bytes of a streamed save, checked against the count promised.
class TFileSink : public IFileSink {
public:
    TFileSink(HANDLE f, int64_t size) : FFile(f), FSize(size) {}
    bool Write(const uint8_t* data, size_t count) override {
        if (count == 0) return !FFailed;
        FFailed = FFailed || !data || uint64_t(count) > uint64_t(FSize - FWritten) || !WriteAll(FFile, data, count);
        if (FFailed) return false;
        FWritten += int64_t(count);
        return true;
    }
    bool Complete() const { return !FFailed && FWritten == FSize; }

private:
    HANDLE FFile;
    int64_t FSize;
    int64_t FWritten = 0;
    bool FFailed = false;
};

// The documented values of the POSIX-style delete (Windows 10 1607 on), which the headers
// declare only for builds aimed at that version.
constexpr auto kFileDispositionInfoEx = FILE_INFO_BY_HANDLE_CLASS(21);
constexpr DWORD kDispositionDelete = 0x1, kDispositionPosix = 0x2;
struct TDispositionInfoEx {
    DWORD Flags;
};

// Deletes a file that may still be open (a backup our own source holds). Where the system can,
// the name goes at once and the bytes when the last handle closes; elsewhere (older systems,
// file systems without it, Wine) the delete waits for the last handle, under the file's name.
void RemoveName(const wchar_t* path) {
    TKernelHandle h(CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    if (h) {
        TDispositionInfoEx posix{kDispositionDelete | kDispositionPosix};
        if (SetFileInformationByHandle(h.Get(), kFileDispositionInfoEx, &posix, sizeof posix)) return;
        FILE_DISPOSITION_INFO pending{TRUE};
        if (SetFileInformationByHandle(h.Get(), FileDispositionInfo, &pending, sizeof pending)) return;
    }
    DeleteFileW(path);
}

// A temporary file of ours, deleted when it goes unless it was moved into place.
struct TTempFile {
    wchar_t Path[MAX_PATH + 16] = {};
    bool Placed = false;
    ~TTempFile() {
        if (Path[0] && !Placed) RemoveName(Path);
    }
};

// Moves the finished temporary file over the target. A target held open as a document's source
// (shared for deletion, not for writing) may refuse to be replaced where it is, but it can be
// renamed: it steps aside under a backup name, the new file takes its place, and the backup is
// deleted (RemoveName). The open handles go on reading the old bytes.
bool PutInPlace(const wchar_t* tmp, const std::wstring& target, const std::wstring& folder) {
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(tmp, target.c_str(), flags)) return true;
    DWORD err = GetLastError();
    if (err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED && err != ERROR_LOCK_VIOLATION) return false;
    TTempFile backup;
    if (!GetTempFileNameW(folder.c_str(), L"vxb", 0, backup.Path)) return false;
    if (!MoveFileExW(target.c_str(), backup.Path, flags)) return false;
    if (!MoveFileExW(tmp, target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        backup.Placed = MoveFileExW(backup.Path, target.c_str(), MOVEFILE_WRITE_THROUGH) == FALSE;
        return false;
    }
    return true;  // the backup goes with its guard
}

}  // namespace

std::unique_ptr<IFileReader> TFilesImpl::OpenRead(const std::string& path) {
    std::wstring name;
    if (!WidePath(path, name)) return nullptr;
    TKernelHandle h(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h) return nullptr;
    return std::make_unique<TFileReader>(std::move(h));
}

std::unique_ptr<ISourceFile> TFilesImpl::OpenSource(const std::string& path) {
    std::wstring name;
    if (!WidePath(path, name)) return nullptr;
    // The full path, so that a later re-open for writing does not depend on the current folder.
    DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (n == 0) return nullptr;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(name.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return nullptr;
    full.resize(n);
    TKernelHandle h = OpenSourceHandle(full, GENERIC_READ);
    TFileId id;
    DWORD attributes = 0;
    if (!IdOf(h.Get(), id, &attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    return std::make_unique<TSourceFile>(std::move(h), std::move(full), id);
}

bool TFilesImpl::WriteReplace(const std::string& path, const uint8_t* data, size_t size) {
    if (size > 0 && !data) return false;
    return WriteReplaceWith(path, int64_t(size), [&](IFileSink& sink) { return sink.Write(data, size); });
}

bool TFilesImpl::WriteReplaceWith(const std::string& path, int64_t size,
                                  const std::function<bool(IFileSink&)>& fill) {
    std::wstring target;
    if (size < 0 || !fill || !WidePath(path, target)) return false;
    DWORD attrs = GetFileAttributesW(target.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // A read-only file is the user's protection; the system refuses to replace it, and so do we
    // where it would not (some file systems let a rename replace it).
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY)) return false;

    // The new content goes to a temporary file beside the target and replaces it in one
    // step, so a failure at any point leaves the old file as it was.
    std::wstring folder = FolderOf(target);
    TTempFile tmp;
    if (folder.size() > MAX_PATH - 14 || !GetTempFileNameW(folder.c_str(), L"vx", 0, tmp.Path)) return false;
    bool ok = false;
    {
        TKernelHandle f(CreateFileW(tmp.Path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (f) {
            TFileSink sink(f.Get(), size);
            ok = fill(sink) && sink.Complete() && FlushFileBuffers(f.Get());
        }
        if (!f.Close()) ok = false;
    }
    tmp.Placed = ok && PutInPlace(tmp.Path, target, folder);
    return tmp.Placed;
}

// ---------------------------------------------------------------------------------------
// Printer.

TPrinterImpl::~TPrinterImpl() {
    if (FPrinting) Abort();
    FCanvas.Detach();
}

void TPrinterImpl::Adopt(HDC dc) {
    if (FPrinting) {
        if (dc) DeleteDC(dc);
        return;
    }
    FCanvas.Detach();
    FDC.Reset(dc);
    if (FDC) FCanvas.Attach(FDC.Get());
}

bool TPrinterImpl::EnsureDC() const {
    if (FDC) return true;
    // No printer chosen in a dialog: the system's default printer.
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    if (!PrintDlgA(&pd)) return false;
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    if (!pd.hDC) return false;
    FDC.Reset(pd.hDC);
    FCanvas.Attach(FDC.Get());
    return true;
}

void TPrinterImpl::Release() {
    FCanvas.Detach();
    FDC.Reset();
}

bool TPrinterImpl::BeginDoc(const std::string& title) {
    if (FPrinting || !EnsureDC()) return false;
    // The job is named after the document, with every character of its name.
    std::wstring name, output;
    if (title.empty() || !Utf8ToWide(title, name)) name = L"VeldanX";
    if (!Output.empty() && !WidePath(Output, output)) {
        Release();
        return false;
    }
    DOCINFOW di{};
    di.cbSize = sizeof di;
    di.lpszDocName = name.c_str();
    di.lpszOutput = output.empty() ? nullptr : output.c_str();
    if (StartDocW(FDC.Get(), &di) <= 0) {
        Release();
        return false;
    }
    if (StartPage(FDC.Get()) <= 0) {
        AbortDoc(FDC.Get());
        Release();
        return false;
    }
    FPrinting = true;
    FCanvas.SetOrigin(0, 0);
    FCanvas.SetBackColor(0xFFFFFF);
    FCanvas.Reapply();
    return true;
}

bool TPrinterImpl::NewPage() {
    if (!FPrinting) return false;
    FCanvas.Flush();
    if (EndPage(FDC.Get()) <= 0 || StartPage(FDC.Get()) <= 0) return false;
    // A new page may come with a fresh DC state: origin back to the corner, font again.
    FCanvas.SetOrigin(0, 0);
    FCanvas.Reapply();
    return true;
}

bool TPrinterImpl::EndDoc() {
    if (!FPrinting) return false;
    FPrinting = false;
    FCanvas.Flush();
    bool ok = EndPage(FDC.Get()) > 0;
    ok = (::EndDoc(FDC.Get()) > 0) && ok;
    Release();  // the next job asks its printer again
    return ok;
}

void TPrinterImpl::Abort() {
    if (!FPrinting) return;
    FPrinting = false;
    FCanvas.Flush();
    AbortDoc(FDC.Get());
    Release();
}

int TPrinterImpl::PageWidth() const { return EnsureDC() ? GetDeviceCaps(FDC.Get(), HORZRES) : 0; }

int TPrinterImpl::PageHeight() const { return EnsureDC() ? GetDeviceCaps(FDC.Get(), VERTRES) : 0; }

ICanvas& TPrinterImpl::Canvas() {
    EnsureDC();
    return FCanvas;
}

}  // namespace veldan::win32
