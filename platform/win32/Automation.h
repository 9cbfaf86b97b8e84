// The control window's UI Automation provider: a fragment root with the Value, Scroll and
// Text patterns over the control's read-only views, and the events it raises.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "../Platform.h"

struct IRawElementProviderSimple;

namespace veldan::win32 {

class TUiaProvider;

// Where raised UI Automation events go: the system's UiaRaiseAutomationEvent, or a recorder
// a test puts in its place (nullptr gives the system's back).
using TUiaRaiser = std::function<void(IRawElementProviderSimple* provider, int eventId)>;
void SetUiaRaiser(TUiaRaiser raiser);

// One per window, made on the first request; Disconnect when the window goes.
class TUiaServer {
public:
    TUiaServer(HWND wnd, IWindowHandler& handler, std::function<std::wstring()> name);
    ~TUiaServer();
    TUiaServer(const TUiaServer&) = delete;
    TUiaServer& operator=(const TUiaServer&) = delete;

    // The answer to WM_GETOBJECT for UiaRootObjectId.
    LRESULT Answer(WPARAM wp, LPARAM lp);
    // Raises the events for the ac* changes, and the focus event.
    void Notify(unsigned changes);
    void NotifyFocus();
    // The root provider (a new reference), for tests that call it in process.
    IRawElementProviderSimple* Root();

private:
    HWND FWnd;
    TUiaProvider* FProvider = nullptr;
};

}  // namespace veldan::win32
