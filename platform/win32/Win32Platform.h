// The real platform: the services seam implemented on the Win32 API.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "../Platform.h"

namespace veldan::win32 {

// File names and the other Unicode text of the seam are UTF-8; the system's are UTF-16. Both
// conversions are exact or fail: a broken UTF-8 sequence or a lone surrogate gives false rather
// than a replacement character, which would name another file.
bool Utf8ToWide(std::string_view s, std::wstring& out);
bool WideToUtf8(std::wstring_view s, std::string& out);

// The window system's virtual-key code as the key the control knows; the one place the
// codes are read.
TKey KeyOfVirtualKey(WPARAM vk);

class TWin32Window;

// One per control (or per process; it is cheap). Windows it creates are children of the
// parent given here, or of whatever SetParentWindow gave last.
class TWin32Platform : public IPlatform {
public:
    explicit TWin32Platform(HWND parent = nullptr, HINSTANCE instance = nullptr);
    ~TWin32Platform() override;

    void SetParentWindow(HWND parent);
    HWND ParentWindow() const;
    // Where windows without a parent of their own wait: a window of whoever embeds the control
    // (the ActiveX framework's, which also carries its timer). Without one the platform makes a
    // hidden window of its own when first needed.
    void SetParkingWindow(HWND parking);
    HINSTANCE Instance() const;

    std::unique_ptr<IWindow> NewWindow(IWindowHandler& handler) override;
    std::unique_ptr<ITimer> NewTimer(unsigned intervalMs, std::function<void()> onTick) override;
    IClipboard& Clipboard() override;
    IFileSystem& Files() override;
    IPrinter& Printer() override;
    int TrackPopupMenu(const std::vector<TMenuItemView>& items, int x, int y) override;
    int MessageDlg(const std::string& text, const std::string& title, TMsgButtons buttons,
                   TMsgIcon icon) override;
    void Beep() override;
    void SetBusyCursor(bool busy) override;
    int64_t Milliseconds() override;
    bool OpenFileDialog(std::string& name) override;
    bool SaveFileDialog(std::string& name) override;
    bool PrintDialog(TPrintRange& range) override;
    void ShowInfoWindow(const std::string& caption, const std::string& text, int width,
                        int height) override;
    TColor SysColor(TSysColor which) override;
    TFont DefaultFont() override;

    // The platform's state, shared by its own sources (and its tests).
    struct TImpl;
    TImpl& Impl() { return *FImpl; }

private:
    std::unique_ptr<TImpl> FImpl;
};

// The control's window. The ActiveX layer reaches the HWND through it.
class TWin32Window : public IWindow {
public:
    virtual HWND Handle() const = 0;
    virtual void SetParent(HWND parent) = 0;                 // move the window into another parent
    virtual void SetBounds(int x, int y, int width, int height) = 0;
    // Draws the control as it paints itself into a foreign device context (printing a form,
    // a container's IViewObject::Draw), scaled into the rectangle.
    virtual void PaintTo(HDC dc, const RECT& bounds) = 0;
    // Whether the control is in its ordinary running state (IsRunning): the ActiveX layer
    // clears it while the control is streamed or shown in a designer. True by default.
    virtual void SetRunning(bool running) = 0;
    // Who embeds the window hears its focus arrive and leave here, just before the control does:
    // the window's focus messages have this one route.
    virtual void SetFocusListener(std::function<void(bool gained)> listener) = 0;
    // Where assistive technologies get the control's name from (the container's name for it);
    // empty or unset: a generic one.
    virtual void SetAccessibleName(std::function<std::wstring()> name) = 0;
    // The tooltip control that shows SetTip's text, once one was made (for tests).
    virtual HWND TipWindow() const = 0;
};

}  // namespace veldan::win32
