// A pane of VeldanX Pad: one VeldanX control in its container window, its event sink, and
// what its events told the status bar.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <cstdint>
#include <string>

#include "PadCom.h"
#include "PadSelection.h"
#include "VeldanXControl1_TLB.h"

namespace pad {

class TPad;
class TEventSink;

// What a pane's events said, for its menus and status bar: the control tells no getter for
// most of it.
struct TPaneStatus {
    bool CanUndo = false, CanRedo = false, Selected = false, CanPaste = false;
    TSelectionTracker Selection;
    uint64_t Caret = 0;
    std::wstring Notice;  // the status bar's last part: what the last command of the pane said
};

using AtlAxGetControlFn = HRESULT(WINAPI*)(HWND, IUnknown**);

class TPadPane {
public:
    TPadPane(TPad& pad, int index) : FPad(pad), FIndex(index) {}
    ~TPadPane() { Close(); }
    TPadPane(const TPadPane&) = delete;
    TPadPane& operator=(const TPadPane&) = delete;

    // Makes the container window (class AtlAxWin, the ProgID its text) as a child of parent and
    // takes its control; connects the sink. False when there is no control.
    bool Create(HINSTANCE instance, HWND parent, AtlAxGetControlFn getControl);
    // Disconnects the sink and lets the control go with its window.
    void Close();

    int Index() const { return FIndex; }
    IVeldanX* Hex() const { return FHex.Get(); }
    IVeldanX2* Hex2() const { return FHex2.Get(); }  // null with a control that lacks it
    IVeldanX3* Hex3() const { return FHex3.Get(); }
    HWND Container() const { return FAx; }
    HWND ControlWindow() const;
    bool Connected() const { return FCookie != 0; }
    bool Events2() const { return FEvents2; }  // the sink hears IVeldanXEvents2
    TPaneStatus& Status() { return FStatus; }
    // Where the caret is and how long the document is, through the 64-bit members when the
    // control has them.
    uint64_t Caret();
    uint64_t Size();
    // Whether this pane and other show one document.
    bool Shares(const TPadPane& other) const;

    // The sink's entry points (called from inside control operations).
    void EvUndoRedo(bool undo, bool redo);
    void EvSelection(bool sel, double start, double end);
    void EvCaret(double offset);
    void EvInputMode(bool ins);
    void EvPasteEnable();
    void EvGetFocus();
    TPad& Pad() const { return FPad; }

private:
    TPad& FPad;
    int FIndex;
    HWND FAx = nullptr;
    ComPtr<IVeldanX> FHex;
    ComPtr<IVeldanX2> FHex2;
    ComPtr<IVeldanX3> FHex3;
    ComPtr<IConnectionPoint> FPoint;
    ComPtr<TEventSink> FSink;
    DWORD FCookie = 0;
    bool FEvents2 = false;
    TPaneStatus FStatus;
};

}  // namespace pad
