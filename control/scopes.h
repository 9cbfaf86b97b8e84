// Brackets over the platform's services that close on every way out: the busy cursor of one
// command and a drawing bracket of the window.
#pragma once

#include "../platform/Platform.h"

namespace veldan {

// Shows the busy cursor for as long as it lives.
class TBusyCursor {
public:
    explicit TBusyCursor(IPlatform& p) : FPlatform(p) { FPlatform.SetBusyCursor(true); }
    ~TBusyCursor() { FPlatform.SetBusyCursor(false); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    IPlatform& FPlatform;
};

// Draws into the window outside a paint request; the window shows the result when it ends.
class TDrawScope {
public:
    explicit TDrawScope(IWindow& w) : FWindow(w), FCanvas(w.BeginDraw()) {}
    ~TDrawScope() { FWindow.EndDraw(); }
    TDrawScope(const TDrawScope&) = delete;
    TDrawScope& operator=(const TDrawScope&) = delete;
    ICanvas& Canvas() { return FCanvas; }

private:
    IWindow& FWindow;
    ICanvas& FCanvas;
};

}  // namespace veldan
