// A pane of VeldanX Pad: its control's container window, the sink and the status its events keep.
#include "Pad.h"

namespace pad {

namespace {

bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The tracker is for a control that cannot tell its selection: its offsets are long, so
// offsets beyond that reach it as -1 (as the first events interface gives them).
long TrackerOffset(double v) { return v >= 0 && v <= 2147483647.0 ? static_cast<long>(v) : -1; }

}  // namespace

bool TPadPane::Create(HINSTANCE instance, HWND parent, AtlAxGetControlFn getControl) {
    FAx = CreateWindowExW(0, L"AtlAxWin", kProgId, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP,
                          0, 0, 100, 100, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1 + FIndex)),
                          instance, nullptr);
    if (!FAx) return false;
    ComPtr<IUnknown> unk;
    if (FAILED(getControl(FAx, unk.Put())) || !unk) return false;
    FHex = unk.As<IVeldanX>(IID_IVeldanX);
    if (!FHex) return false;
    FHex2 = unk.As<IVeldanX2>(IID_IVeldanX2);
    FHex3 = unk.As<IVeldanX3>(IID_IVeldanX3);

    // Hear the control's events through its connection point: the second events interface
    // carries 64-bit offsets and the highlights' events; an older control has only the first.
    auto container = unk.As<IConnectionPointContainer>(IID_IConnectionPointContainer);
    for (const IID* events : {&DIID_IVeldanXEvents2, &DIID_IVeldanXEvents}) {
        if (FCookie || !container || FAILED(container->FindConnectionPoint(*events, FPoint.Put()))) continue;
        FSink = ComPtr<TEventSink>(new TEventSink(*this, *events), false);  // NOLINT: COM object, released by refcount
        if (FAILED(FPoint->Advise(FSink.Get(), &FCookie))) FCookie = 0;
        FEvents2 = FCookie && events == &DIID_IVeldanXEvents2;
    }
    return true;
}

void TPadPane::Close() {
    if (FPoint && FCookie) FPoint->Unadvise(FCookie);
    FCookie = 0;
    if (FSink) FSink->Detach();
    FPoint.Reset();
    FSink.Reset();
    FHex3.Reset();
    FHex2.Reset();
    FHex.Reset();
    // The container's window holds the control's last reference.
    if (FAx && IsWindow(FAx)) DestroyWindow(FAx);
    FAx = nullptr;
}

HWND TPadPane::ControlWindow() const {
    if (!FHex) return nullptr;
    HWND h = nullptr;
    auto ow = FHex.As<IOleWindow>(IID_IOleWindow);
    if (ow) ow->GetWindow(&h);
    if (!h && FAx) h = GetWindow(FAx, GW_CHILD);
    return h;
}

uint64_t TPadPane::Caret() {
    double d = 0;
    if (FHex2 && SUCCEEDED(FHex2->GetCurrentAdr64(&d)) && d >= 0) return static_cast<uint64_t>(d);
    long caret = 0;
    if (FHex && SUCCEEDED(FHex->GetCurrentAdr(&caret)) && caret >= 0) return static_cast<uint64_t>(caret);
    return FStatus.Caret;
}

uint64_t TPadPane::Size() {
    double d = 0;
    if (FHex2 && SUCCEEDED(FHex2->get_DataSize64(&d)) && d >= 0) return static_cast<uint64_t>(d);
    long size = 0;
    if (FHex && SUCCEEDED(FHex->get_DataSize(&size)) && size >= 0) return static_cast<uint64_t>(size);
    return 0;
}

bool TPadPane::Shares(const TPadPane& other) const {
    if (&other == this) return true;
    VARIANT_BOOL shared = VARIANT_FALSE;
    return FHex3 && other.FHex3 && SUCCEEDED(FHex3->SharesDocument(other.FHex3.Get(), &shared)) &&
           shared != VARIANT_FALSE;
}

void TPadPane::EvUndoRedo(bool undo, bool redo) {
    FStatus.CanUndo = undo;
    FStatus.CanRedo = redo;
    FPad.EvAny();
}

void TPadPane::EvSelection(bool sel, double start, double end) {
    FStatus.Selected = sel;
    // The handler sees the control as it is at the event.
    const uint64_t caret = Caret();
    FStatus.Selection.Change(sel, TrackerOffset(start), TrackerOffset(end), TrackerOffset(static_cast<double>(caret)),
                             KeyDown(VK_LBUTTON), KeyDown(VK_SHIFT));
    FPad.EvAny();
}

void TPadPane::EvCaret(double offset) {
    const uint64_t at = offset >= 0 ? static_cast<uint64_t>(offset) : FStatus.Caret;
    if (at != FStatus.Caret) FStatus.Notice.clear();  // a notice is about where the caret was
    FStatus.Caret = at;
    FStatus.Selection.Caret(TrackerOffset(offset), KeyDown(VK_LBUTTON), KeyDown(VK_SHIFT));
    FPad.EvAny();
}

void TPadPane::EvInputMode(bool ins) { FPad.EvInputMode(ins); }

void TPadPane::EvPasteEnable() { FStatus.CanPaste = true; }

// The pane the user works in is the one whose control has the focus.
void TPadPane::EvGetFocus() { FPad.PaneFocused(*this); }

}  // namespace pad
