// The control window's MSAA provider: the IAccessible answered to WM_GETOBJECT, and the
// WinEvents that tell assistive technologies what changed.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "../Platform.h"

namespace veldan::win32 {

class TAccessibleObject;

// One per window, made on the first request. The COM object it hands out may outlive the
// window (a client holds it): Disconnect leaves it answering every call with an error.
class TAccessibleServer {
public:
    TAccessibleServer(HWND wnd, const IWindowHandler& handler, std::function<std::wstring()> name);
    ~TAccessibleServer();
    TAccessibleServer(const TAccessibleServer&) = delete;
    TAccessibleServer& operator=(const TAccessibleServer&) = delete;

    // The answer to WM_GETOBJECT for OBJID_CLIENT.
    LRESULT Answer(WPARAM wp);

private:
    TAccessibleObject* FObject = nullptr;
};

// Raises the WinEvents for the ac* changes the control reported.
void RaiseAccessibleEvents(HWND wnd, unsigned changes);
// The focus event, once the window has the keyboard focus.
void RaiseFocusEvent(HWND wnd);

// The text a screen reader hears as the object's description.
std::wstring DescribeAccessible(const TAccessibleView& v);

}  // namespace veldan::win32
