// TVeldanX: the ActiveX wrapper around one TVeldan, implementing IVeldanX, IVeldanX2 and IVeldanX3 by delegation.
#pragma once

#include <memory>
#include <string>

#include "VeldanXControl1_TLB.h"
#include "control/Veldan.h"
#include "platform/ole/ActiveXControl.h"
#include "platform/ole/FontAdapter.h"
#include "platform/win32/Win32Platform.h"

namespace veldan {

class TVeldanX : public IVeldanX3, public ole::TActiveXControl {
public:
    // FEditor is still null until CreateControlWindow fills it, and Editor() and E() dereference
    // it without a test, so code run during construction must not use them.
    explicit TVeldanX(ole::TActiveXControlFactory& factory);
    ~TVeldanX() override;

    // Creates a control object for the class factory.
    static HRESULT Create(REFIID iid, void** out);
    static ole::TActiveXControlFactory& Factory();

    // The wrapped control, for the framework and for tests inside the module.
    TVeldan& Editor() { return *FEditor; }

    // --- IUnknown, one for the whole object ---------------------------------------------------
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return InnerQueryInterface(iid, out); }
    // One counter serves the object whichever interface pointer the host holds. A second counter
    // here would let a release through one pointer free the object while another pointer is still
    // in use.
    STDMETHODIMP_(ULONG) AddRef() override { return InnerAddRef(); }
    // By the COM contract the last release destroys the object, so code that holds no reference of
    // its own must not touch a member after this returns.
    STDMETHODIMP_(ULONG) Release() override { return InnerRelease(); }

    // --- IDispatch, through the type library ------------------------------------------------
    STDMETHODIMP GetTypeInfoCount(UINT* count) override { return DispGetTypeInfoCount(count); }
    // On success the host receives a reference of its own in info and has to release it.
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
        return DispGetTypeInfo(index, lcid, info);
    }
    // The first name is the member and the names after it are its named arguments, so count is 1
    // for a plain lookup.
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
        return DispGetIDsOfNames(iid, names, count, lcid, ids);
    }
    // Late-bound callers such as scripts arrive here with a DISPID and packed arguments, which
    // DISPPARAMS holds in reverse order. The type library maps the id to a member, so a script's
    // call ends in the same overrides as a vtable call and gets the same error handling.
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
        return DispInvoke(id, iid, lcid, flags, params, result, excep, argErr);
    }

    // --- IVeldanX, in slot order -------------------------------------------------------------
    STDMETHODIMP get_Modified(VARIANT_BOOL* Value) override;
    // LONG ends at 2147483647, so a larger size has no value here; get_DataSize64 carries it as a
    // double. The same bound holds for the other LONG addresses of this interface, which is why
    // several have a twin ending in 64.
    STDMETHODIMP get_DataSize(LONG* Value) override;
    STDMETHODIMP SetByteData(LONG offset, unsigned char Value) override;
    STDMETHODIMP GetByteData(LONG offset, unsigned char* Value) override;
    // A VARIANT_BOOL is -1 for true and 0 for false, so results should be tested against
    // VARIANT_FALSE and not compared with 1. Incoming flags get the same treatment in the
    // IVeldanX2 sources, where a host's 1 therefore counts as true.
    STDMETHODIMP CanClose(VARIANT_BOOL* Value) override;
    STDMETHODIMP GotoCurrent() override;
    STDMETHODIMP GotoEnd() override;
    STDMETHODIMP GotoBegin() override;
    STDMETHODIMP GotoAdr(LONG adr) override;
    STDMETHODIMP MoveCells(LONG begAdr, LONG endAdr, LONG newAdr) override;
    // The outcome has two parts: the HRESULT tells whether the call itself failed, and Value
    // carries the boolean answer. The caller keeps ownership of strFName, so it must not be freed
    // here, and a null BSTR has to be read as an empty string.
    STDMETHODIMP OpenFile(BSTR strFName, VARIANT_BOOL* Value) override;
    STDMETHODIMP NewFile(BSTR strFName, LONG iSize, VARIANT_BOOL* Value) override;
    STDMETHODIMP SaveFile(BSTR strFName, VARIANT_BOOL* Value) override;
    STDMETHODIMP Undo() override;
    STDMETHODIMP Redo() override;
    STDMETHODIMP Cut() override;
    STDMETHODIMP CopyToText() override;
    STDMETHODIMP Copy() override;
    STDMETHODIMP Paste() override;
    STDMETHODIMP Delete() override;
    STDMETHODIMP SelectAll() override;
    STDMETHODIMP ToggleOffsetMode(TxOffsetMode* Value) override;
    STDMETHODIMP ToggleHexMode(TxHexMode* Value) override;
    STDMETHODIMP ToggleTextMode(VARIANT_BOOL* Value) override;
    STDMETHODIMP SetActive() override;
    STDMETHODIMP ReplaceStr(BSTR pat, VARIANT_BOOL caseSens, VARIANT_BOOL bForward, BSTR rep, VARIANT_BOOL* Value) override;
    // The flags differ from SearchFrom in both order and sense: here caseSens comes before
    // bForward, there forward comes before ignoreCase. Code that moves from one to the other has
    // to swap the two and negate the case flag.
    STDMETHODIMP SearchStr(BSTR pat, VARIANT_BOOL caseSens, VARIANT_BOOL bForward, VARIANT_BOOL* Value) override;
    STDMETHODIMP NextCell() override;
    STDMETHODIMP PrevCell() override;
    STDMETHODIMP ScrollLineNext() override;
    STDMETHODIMP ScrollLinePrev() override;
    // The returned BSTR belongs to the host, which frees it with SysFreeString, so it must be a
    // fresh allocation and not a pointer into the editor's own text.
    STDMETHODIMP GetFileName(BSTR* Value) override;
    STDMETHODIMP PrintFile() override;
    STDMETHODIMP ToggleBytesPerLine(unsigned char* Value) override;
    STDMETHODIMP GetCurrentAdr(LONG* Value) override;
    STDMETHODIMP IntToBin(LONG d, BSTR* Value) override;
    STDMETHODIMP BinToInt(BSTR s, LONG* Value) override;
    STDMETHODIMP SetSelection(VARIANT_BOOL bSel, LONG selStart, LONG selEnd) override;
    STDMETHODIMP ClearSelection() override;
    STDMETHODIMP DrawGrid() override;
    // The size is a 32-bit LONG and IVeldanX2 adds a 64-bit reader but no 64-bit setter, so this
    // route cannot ask for more than 2147483647 bytes.
    STDMETHODIMP SetDataSize(LONG newAdr) override;
    STDMETHODIMP get_BevelInner(TxBevelCut* Value) override;
    // A put and its get share one DISPID, and Invoke tells them apart by its flags. The put hands
    // that id to the Put frame, so the change notification names the right property; a wrong id
    // would make the host refresh another one.
    STDMETHODIMP put_BevelInner(TxBevelCut Value) override;
    STDMETHODIMP get_BevelOuter(TxBevelCut* Value) override;
    STDMETHODIMP put_BevelOuter(TxBevelCut Value) override;
    STDMETHODIMP get_BevelKind(TxBevelKind* Value) override;
    STDMETHODIMP put_BevelKind(TxBevelKind Value) override;
    STDMETHODIMP get_Ctl3D(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_Ctl3D(VARIANT_BOOL Value) override;
    STDMETHODIMP get_MaxUndo(LONG* Value) override;
    STDMETHODIMP put_MaxUndo(LONG Value) override;
    STDMETHODIMP get_WantTab(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_WantTab(VARIANT_BOOL Value) override;
    STDMETHODIMP get_HighLightColor(OLE_COLOR* Value) override;
    // An OLE_COLOR is either an RGB value with red in the low byte, so 0x000000FF is pure red, or
    // a system color index marked by the high byte 0x80, as in 0x80000005 for the window
    // background. Code that needs actual RGB has to translate the second form first.
    STDMETHODIMP put_HighLightColor(OLE_COLOR Value) override;
    STDMETHODIMP get_HighLightTextColor(OLE_COLOR* Value) override;
    STDMETHODIMP put_HighLightTextColor(OLE_COLOR Value) override;
    STDMETHODIMP get_Border(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_Border(VARIANT_BOOL Value) override;
    STDMETHODIMP get_ClientEdge(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_ClientEdge(VARIANT_BOOL Value) override;
    STDMETHODIMP get_BGColor(OLE_COLOR* Value) override;
    STDMETHODIMP put_BGColor(OLE_COLOR Value) override;
    STDMETHODIMP get_VertScrollBar(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_VertScrollBar(VARIANT_BOOL Value) override;
    STDMETHODIMP get_HorzScrollBar(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_HorzScrollBar(VARIANT_BOOL Value) override;
    STDMETHODIMP get_MenuUndoRedo(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_MenuUndoRedo(VARIANT_BOOL Value) override;
    STDMETHODIMP get_MenuCutCopyPaste(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_MenuCutCopyPaste(VARIANT_BOOL Value) override;
    STDMETHODIMP get_MenuDelete(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_MenuDelete(VARIANT_BOOL Value) override;
    STDMETHODIMP get_MenuBytesPerLine(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_MenuBytesPerLine(VARIANT_BOOL Value) override;
    STDMETHODIMP get_MenuNew(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_MenuNew(VARIANT_BOOL Value) override;
    STDMETHODIMP get_MenuOpen(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_MenuOpen(VARIANT_BOOL Value) override;
    STDMETHODIMP get_MenuSave(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_MenuSave(VARIANT_BOOL Value) override;
    STDMETHODIMP get_MenuSaveAs(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_MenuSaveAs(VARIANT_BOOL Value) override;
    STDMETHODIMP get_MenuPrint(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_MenuPrint(VARIANT_BOOL Value) override;
    STDMETHODIMP get_MenuClose(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_MenuClose(VARIANT_BOOL Value) override;
    STDMETHODIMP get_HexColor(OLE_COLOR* Value) override;
    STDMETHODIMP put_HexColor(OLE_COLOR Value) override;
    STDMETHODIMP get_OffsetColor(OLE_COLOR* Value) override;
    STDMETHODIMP put_OffsetColor(OLE_COLOR Value) override;
    STDMETHODIMP get_TextColor(OLE_COLOR* Value) override;
    STDMETHODIMP put_TextColor(OLE_COLOR Value) override;
    STDMETHODIMP get_ReadOnly(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_ReadOnly(VARIANT_BOOL Value) override;
    STDMETHODIMP get_OffsetMode(TxOffsetMode* Value) override;
    STDMETHODIMP put_OffsetMode(TxOffsetMode Value) override;
    STDMETHODIMP get_HexMode(TxHexMode* Value) override;
    STDMETHODIMP put_HexMode(TxHexMode Value) override;
    STDMETHODIMP get_TextAllChars(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_TextAllChars(VARIANT_BOOL Value) override;
    STDMETHODIMP get_HexPos(SHORT* Value) override;
    // SHORT admits -32768 to 32767, so the type alone does not keep negative positions out.
    STDMETHODIMP put_HexPos(SHORT Value) override;
    STDMETHODIMP get_TextPos(SHORT* Value) override;
    STDMETHODIMP put_TextPos(SHORT Value) override;
    STDMETHODIMP get_HexGroup(unsigned char* Value) override;
    STDMETHODIMP put_HexGroup(unsigned char Value) override;
    STDMETHODIMP get_HexGap(SHORT* Value) override;
    STDMETHODIMP put_HexGap(SHORT Value) override;
    STDMETHODIMP get_OffsetVisible(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_OffsetVisible(VARIANT_BOOL Value) override;
    STDMETHODIMP get_HexVisible(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_HexVisible(VARIANT_BOOL Value) override;
    STDMETHODIMP get_TextVisible(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_TextVisible(VARIANT_BOOL Value) override;
    // The interface returned carries a reference for the host, which releases it when done.
    STDMETHODIMP get_HexFont(IFontDisp** Value) override;
    STDMETHODIMP put_HexFont(IFontDisp* Value) override;
    STDMETHODIMP get_TextFont(IFontDisp** Value) override;
    STDMETHODIMP put_TextFont(IFontDisp* Value) override;
    STDMETHODIMP get_OffsetFont(IFontDisp** Value) override;
    STDMETHODIMP put_OffsetFont(IFontDisp* Value) override;
    STDMETHODIMP get_FileName(BSTR* Value) override;
    STDMETHODIMP put_FileName(BSTR Value) override;
    STDMETHODIMP get_BytesPerLine(unsigned char* Value) override;
    // One byte carries the width, so 255 is the largest value that can arrive, and 0 is
    // representable too.
    STDMETHODIMP put_BytesPerLine(unsigned char Value) override;
    STDMETHODIMP get_DoubleBuffered(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_DoubleBuffered(VARIANT_BOOL Value) override;
    // There is no matching put, so the property is read-only to a host.
    STDMETHODIMP get_VisibleDockClientCount(LONG* Value) override;
    STDMETHODIMP DrawTextBiDiModeFlagsReadingOnly(LONG* Value) override;
    STDMETHODIMP get_Enabled(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_Enabled(VARIANT_BOOL Value) override;
    STDMETHODIMP InitiateAction() override;
    STDMETHODIMP IsRightToLeft(VARIANT_BOOL* Value) override;
    STDMETHODIMP UseRightToLeftReading(VARIANT_BOOL* Value) override;
    STDMETHODIMP UseRightToLeftScrollBar(VARIANT_BOOL* Value) override;
    STDMETHODIMP get_Visible(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_Visible(VARIANT_BOOL Value) override;
    STDMETHODIMP get_Cursor(SHORT* Value) override;
    STDMETHODIMP put_Cursor(SHORT Value) override;

    // --- IVeldanX2 ------------------------------------------------------------------------
    // Large documents and 64-bit offsets (VeldanImpl2Large.cpp)
    STDMETHODIMP get_LargeDocuments(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_LargeDocuments(VARIANT_BOOL Value) override;
    // A double holds integers exactly up to 2^53 = 9007199254740992, which is why 64-bit sizes and
    // offsets can travel in this type without rounding below that bound.
    STDMETHODIMP get_DataSize64(double* Value) override;
    STDMETHODIMP get_TopOffset64(double* Value) override;
    STDMETHODIMP put_TopOffset64(double Value) override;
    STDMETHODIMP GetCurrentAdr64(double* Value) override;
    STDMETHODIMP GotoAdr64(double adr) override;
    STDMETHODIMP SetSelection64(VARIANT_BOOL bSel, double selStart, double selEnd) override;
    // The two ends come back in VARIANTs, the form in which a script passes a variable by
    // reference. When no selection is shown both receive -1 and Value is false; SelStart64 and
    // SelEnd64 give the same numbers one at a time.
    STDMETHODIMP GetSelection64(VARIANT* selStart, VARIANT* selEnd, VARIANT_BOOL* Value) override;
    STDMETHODIMP get_SelStart64(double* Value) override;
    STDMETHODIMP get_SelEnd64(double* Value) override;
    STDMETHODIMP GetByteData64(double offset, unsigned char* Value) override;
    STDMETHODIMP SetByteData64(double offset, unsigned char Value) override;
    STDMETHODIMP SearchFrom(BSTR str, VARIANT_BOOL forward, VARIANT_BOOL ignoreCase, double start,
                            double* Value) override;
    // Character column code page (VeldanImpl2Text.cpp)
    STDMETHODIMP get_CharCodePage(LONG* Value) override;
    // The code page also steers SearchFrom: with 0 the search text is converted to ANSI bytes,
    // with another value it goes through CharText.
    STDMETHODIMP put_CharCodePage(LONG Value) override;
    // Highlights and bookmarks (VeldanImpl2Marks.cpp)
    STDMETHODIMP AddHighlight(double start, double length, OLE_COLOR foreColor, OLE_COLOR backColor,
                              BSTR hint, LONG* Value) override;
    // Expects an id that AddHighlight returned. Zero is not one of them, because AddHighlight
    // turns a zero id into an error.
    STDMETHODIMP RemoveHighlight(LONG id) override;
    STDMETHODIMP ClearHighlights() override;
    STDMETHODIMP get_HighlightCount(LONG* Value) override;
    STDMETHODIMP HighlightAt(double offset, LONG* Value) override;
    STDMETHODIMP HighlightRange(LONG id, VARIANT* start, VARIANT* length) override;
    STDMETHODIMP HighlightStart(LONG id, double* Value) override;
    STDMETHODIMP HighlightLength(LONG id, double* Value) override;
    STDMETHODIMP HighlightHint(LONG id, BSTR* Value) override;
    STDMETHODIMP NextHighlight(double offset, double* Value) override;
    STDMETHODIMP PrevHighlight(double offset, double* Value) override;
    // Data inspector and copy formats (VeldanImpl2Data.cpp)
    STDMETHODIMP ValueAt(double offset, TxValueKind kind, VARIANT_BOOL bigEndian, VARIANT* Value) override;
    // The VARIANT is passed by value but its contents still belong to the caller, so it must not
    // be cleared here; ValueOf works on a copy of its own.
    STDMETHODIMP SetValueAt(double offset, TxValueKind kind, VARIANT_BOOL bigEndian, VARIANT value) override;
    STDMETHODIMP FormatSelection(TxCopyFormat format, BSTR* Value) override;
    // Shares its formats and error handling with FormatSelection, but the text goes to the
    // clipboard and not back to the host.
    STDMETHODIMP CopyAs(TxCopyFormat format) override;
    // Long operations (VeldanImpl2Work.cpp)
    STDMETHODIMP CancelOperation() override;
    // While an operation is under way FormatSelection and CopyAs can be refused with E_PENDING, so
    // a host can look here before it calls them.
    STDMETHODIMP get_Busy(VARIANT_BOOL* Value) override;
    // A cancelled FormatSelection or CopyAs returns without an error, so this property is where a
    // host learns that it was stopped.
    STDMETHODIMP get_LastOperationCancelled(VARIANT_BOOL* Value) override;

    // --- IVeldanX3 ------------------------------------------------------------------------
    // One document in several views (VeldanImpl3Share.cpp)
    STDMETHODIMP ShareDocument(IDispatch* other) override;
    STDMETHODIMP SharesDocument(IDispatch* other, VARIANT_BOOL* Value) override;
    // The live control of this module and thread that object is (by COM identity), or null:
    // a proxy, another module's control or any other object is none.
    static TVeldanX* OwnObject(IUnknown* object);

    // The events only the second events interface carries (VeldanImpl2Marks.cpp hooks them).
    void DoHighlightRemoved(int32_t id);
    void DoHighlightClick(int32_t id, int64_t offset);
    // OnProgress, on the second events interface alone (VeldanImpl2Work.cpp's members go with it).
    void DoProgress(TOperation op, int64_t done, int64_t total, bool& cancel);

    // The delegation frames (defined in VeldanImplFrames.h, used by every source of the class).
    // Runs a delegation, turning any failure into an error HRESULT with error information.
    // Every member goes through it: it holds the object for the call, so a host that
    // releases the control from inside an event the call raised does not free it under
    // the call.
    template <class F>
    HRESULT Guard(F&& f) noexcept;
    // A member with a result: null out-pointer gives E_POINTER; pointer results (BSTR,
    // interfaces) are set to null first, so a failing call leaves null there.
    template <class T, class F>
    HRESULT Result(T* out, F&& f) noexcept;
    // A property put: the delegation, then the property-change notification.
    template <class F>
    HRESULT Put(DISPID id, F&& f) noexcept;
    // Constness of the wrapper does not extend to the editor, since a const unique_ptr still
    // yields a mutable object. The pointer is not tested, so call this inside a frame, as the
    // delegating members do.
    TVeldan& E() const { return *FEditor; }

protected:
    IDispatch* PrimaryDispatch() override { return static_cast<IVeldanX3*>(this); }
    HWND CreateControlWindow(HWND parking) override;
    HWND CurrentControlWindow() override {
        return FWindow && FWindow->HasHandle() ? FWindow->Handle() : nullptr;
    }
    void SetControlParent(HWND parent) override;
    void SetControlBounds(const RECT& r) override;
    void PaintControl(HDC dc, const RECT& r) override;
    void AttachControl() override;
    // LargeDocuments decides whether a restored FileName of more than 2 GiB opens.
    bool LoadedFirst(DISPID id) override;
    // The editor holds its view's pushes to the window for the length of one entry and hands
    // them over before host code runs and when the entry ends.
    void FrameOpened() noexcept override;
    void FrameNested() noexcept override;
    void FrameClosed() noexcept override;
    void SetEventSink(IDispatch* sink) override;
    void SetEventSink2(IDispatch* sink) override;

private:
    // The pointers to members let one body serve all three fonts. The slot, get, set and id passed
    // together must belong to the same font, or a change made through one font object would reach
    // another font or announce the wrong property.
    ole::TFontAdapter& Adapter(ole::TComPtr<ole::TFontAdapter>& slot,
                               const TFont& (TVeldan::*get)() const,
                               void (TVeldan::*set)(const TFont&), DISPID id);
    HRESULT GetFont(ole::TComPtr<ole::TFontAdapter>& slot, const TFont& (TVeldan::*get)() const,
                    void (TVeldan::*set)(const TFont&), DISPID id, IFontDisp** Value);
    // Takes the same four selectors as GetFont, so a font's get and put must be given identical
    // ones to work on the same adapter.
    HRESULT PutFont(ole::TComPtr<ole::TFontAdapter>& slot, const TFont& (TVeldan::*get)() const,
                    void (TVeldan::*set)(const TFont&), DISPID id, IFontDisp* Value);
    // Raises an event on one of the two events interfaces (args in parameter order).
    void Fire(IDispatch* sink, DISPID id, VARIANT* args, UINT count);
    // FSink is null when no host listens on the first interface, and it is passed on untested, so
    // the overload taking a sink has to accept null.
    void Fire(DISPID id, VARIANT* args, UINT count) { Fire(FSink.Get(), id, args, count); }
    // Meant for events that the first interface does not declare; sent through FSink they would
    // carry a DISPID its listeners do not know.
    void Fire2(DISPID id, VARIANT* args, UINT count) { Fire(FSink2.Get(), id, args, count); }
    // One id and one argument list go to both sinks, so an event raised this way needs the same
    // DISPID and parameters in both interfaces.
    void FireBoth(DISPID id, VARIANT* args, UINT count);

    // The nine forwarders of the control's events, each raised on both events interfaces.
    void DoUndoRedo(bool bEnableUndo, bool bEnableRedo);
    void DoChangeSelection(bool Sel, int64_t StartSel, int64_t EndSel);
    void DoMoveCaret(int64_t offset);
    void DoChangeInputMode(bool bIns);
    void DoGetFocus();
    void DoKillFocus();
    void DoActivate();
    void DoPasteEnable();
    void DoClose();

    std::unique_ptr<win32::TWin32Platform> FPlatform;
    // The control, made with its window by CreateControlWindow and destroyed with the wrapper;
    // null before and while it goes, which members report as not attached.
    std::unique_ptr<TVeldan> FEditor;
    win32::TWin32Window* FWindow = nullptr;
    ole::TComPtr<IDispatch> FSink;       // the silenced sink of IVeldanXEvents, or null
    ole::TComPtr<IDispatch> FSink2;      // the silenced sink of IVeldanXEvents2, or null
    ole::TComPtr<ole::TFontAdapter> FHexFontAdapter, FTextFontAdapter, FOffsetFontAdapter;
    // Its place in the module's list of live controls, which OwnObject looks in.
    class TLiveEntry {
    public:
        explicit TLiveEntry(TVeldanX* self);
        ~TLiveEntry();
        TLiveEntry(const TLiveEntry&) = delete;
        TLiveEntry& operator=(const TLiveEntry&) = delete;
    private:
        TVeldanX* FSelf;
    };
    TLiveEntry FLive{this};
};

}  // namespace veldan
