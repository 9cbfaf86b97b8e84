// What the Win32 platform's sources share: the platform's state and the service classes.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Gdi.h"
#include "Win32Platform.h"

namespace veldan::win32 {

class TWindowImpl;
class TTimerImpl;

// Runs f, turning any C++ exception into a call of onFailure (which must not throw).
// Window procedures, timer callbacks and dialog hooks all go through it.
template <class F, class G>
void Guarded(F&& f, G&& onFailure) noexcept {
    try {
        f();
    } catch (...) {
        try {
            onFailure();
        } catch (...) {
        }
    }
}

// The module whose resources and window classes are ours (the DLL when we are in one).
HINSTANCE ThisModule();

// Registers (once per process) a window class of ours with the given class styles; returns
// its atom, or 0.
ATOM ControlClass(HINSTANCE instance, UINT classStyle);

class TClipboardBlock : public IClipboardBlock {
public:
    TClipboardBlock(TGlobalBlock block, size_t size);
    ~TClipboardBlock() override;
    uint8_t* Data() override { return FData; }
    size_t Size() const override { return FSize; }
    HGLOBAL Release();  // unlocks and hands the block over

private:
    TGlobalBlock FBlock;
    uint8_t* FData = nullptr;
    size_t FSize = 0;
};

class TClipboardImpl : public IClipboard {
public:
    explicit TClipboardImpl(TWin32Platform::TImpl& core) : FCore(core) {}
    ~TClipboardImpl() override;
    uint32_t RegisterFormat(const std::string& name) override;
    bool Open() override;
    void Close() override;
    void Clear() override;
    std::unique_ptr<IClipboardBlock> AllocBlock(size_t size) override;
    bool SetBlock(uint32_t format, std::unique_ptr<IClipboardBlock> block) override;
    bool HasFormat(uint32_t format) override;
    std::optional<std::vector<uint8_t>> GetBlock(uint32_t format) override;
    int OpenLevel() const { return FLevel; }

private:
    TWin32Platform::TImpl& FCore;
    int FLevel = 0;
};

class TFilesImpl : public IFileSystem {
public:
    std::unique_ptr<IFileReader> OpenRead(const std::string& path) override;
    bool WriteReplace(const std::string& path, const uint8_t* data, size_t size) override;
    std::unique_ptr<ISourceFile> OpenSource(const std::string& path) override;
    bool WriteReplaceWith(const std::string& path, int64_t size,
                          const std::function<bool(IFileSink&)>& fill) override;
};

class TPrinterImpl : public IPrinter {
public:
    explicit TPrinterImpl(TWin32Platform::TImpl& core) : FCore(core) {}
    ~TPrinterImpl() override;
    bool BeginDoc(const std::string& title) override;
    bool NewPage() override;
    bool EndDoc() override;
    void Abort() override;
    int PageWidth() const override;
    int PageHeight() const override;
    ICanvas& Canvas() override;

    // The DC the print dialog returned: the next job goes to that printer.
    void Adopt(HDC dc);
    bool Printing() const { return FPrinting; }
    std::string Output;  // when set, the job is written to this file (DOCINFO output), UTF-8

private:
    bool EnsureDC() const;
    void Release();

    TWin32Platform::TImpl& FCore;
    mutable TOwnedDC FDC;
    mutable TGdiCanvas FCanvas;
    bool FPrinting = false;
};

struct TWin32Platform::TImpl {
    explicit TImpl(TWin32Platform& owner, HWND parent, HINSTANCE instance);
    ~TImpl();

    // A hidden top-level window that holds our windows while the host gives them no parent: the
    // one given by SetParkingWindow, else one of our own.
    HWND Parking();
    // A message-only window: clipboard owner and timer target.
    HWND Utility();
    // The window that owns modal boxes, menus and dialogs: the top-level window of our
    // focused control, else of any control of ours, else of the parent.
    HWND DialogOwner() const;
    // A window of ours that a popup menu can belong to.
    HWND MenuOwner();

    void AddWindow(TWindowImpl* w) { Windows.push_back(w); }
    void RemoveWindow(TWindowImpl* w);
    void AddTimer(UINT_PTR id, TTimerImpl* t) { Timers[id] = t; }
    void RemoveTimer(UINT_PTR id) { Timers.erase(id); }
    void Tick(UINT_PTR id);

    static LRESULT CALLBACK UtilityProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK InfoProc(HWND, UINT, WPARAM, LPARAM);

    TWin32Platform& Owner;
    HWND Parent;
    HINSTANCE Instance;
    HWND GivenParking = nullptr;
    HWND ParkingWnd = nullptr;  // made by us, only when none was given
    HWND UtilityWnd = nullptr;
    HWND InfoWnd = nullptr;
    std::string InfoText;
    std::vector<TWindowImpl*> Windows;
    std::map<UINT_PTR, TTimerImpl*> Timers;
    UINT_PTR NextTimerId = 1;
    TClipboardImpl Clip;
    TFilesImpl Files;
    TPrinterImpl Printer;
    TGlobalBlock DevMode, DevNames;  // the printer chosen last in the print dialog
    bool Busy = false;
    HCURSOR CursorBeforeBusy = nullptr;
};

// The busy cursor is application-wide: every window of ours shows it while it is set.
bool ProcessBusy();

}  // namespace veldan::win32
