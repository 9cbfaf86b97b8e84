// The type libraries carried by the module, checked member by member against the interface
// tables: names, dispids, slot order, flags, parameter names and types; events, enumerations,
// the class and the library attributes. Resource 1 is the published version 1.0, exactly as
// it was; resource 2 the newest, 1.1, with every type.
#include "Common.h"
#include "../../activex/VeldanXDispids.h"

#include <initializer_list>

using namespace vxtest;

namespace {

// One expected parameter. Type is the text that TypeLibTest::TypeName builds from a TYPEDESC, so a
// row has to use exactly that spelling: "VARIANT*" for a pointer to VARIANT, or the bare alias or
// enumeration name for a user-defined type.
struct Param {
    // Empty for the value of most property puts. ExpectMembers compares this text for INVOKE_FUNC
    // rows only, so what a put row holds here is documentation; the events test compares it for
    // each parameter.
    const wchar_t* Name;
    const char* Type;
    bool Out = false;  // an [out] parameter other than the result
};
// One row stands for one vtable slot, not for one property. A property that can be read and
// written takes two neighbouring rows with the same Id and Name, told apart by Kind: WantTab has
// an INVOKE_PROPERTYGET row and then an INVOKE_PROPERTYPUT row. A read-only property such as
// DataSize has one. The position of a row in its table decides which slot it is checked against,
// so rows cannot be reordered or grouped for readability.
struct Member {
    DISPID Id;
    const wchar_t* Name;
    INVOKEKIND Kind;
    // Compared in both directions with FUNCFLAG_FHIDDEN: a member that loses the flag fails, and
    // so does one that gains it. For a property with get and put, each accessor carries its own
    // flag and is checked by itself.
    bool Hidden;
    // The declared parameters without the result. A row with a Result therefore describes one
    // parameter fewer than the FUNCDESC reports, because the vtable view passes the result as a
    // trailing [out, retval] parameter.
    std::vector<Param> Params;
    const char* Result;  // the [out, retval] type, or null
};

// IVeldanX in slot order (the seven IDispatch slots come first). The dispids are the names
// the module fires and notifies by, so a member compiled under another member's name fails
// here; their published numbers are pinned by host.reference against docs/reference.md.
const std::vector<Member> kIVeldanX = {
    {DISPID_VX_Modified, L"Modified", INVOKE_PROPERTYGET, true, {}, "VARIANT_BOOL"},
    {DISPID_VX_DataSize, L"DataSize", INVOKE_PROPERTYGET, true, {}, "long"},
    {DISPID_VX_SetByteData, L"SetByteData", INVOKE_FUNC, false, {{L"offset", "long"}, {L"Value", "unsigned char"}}, nullptr},
    {DISPID_VX_GetByteData, L"GetByteData", INVOKE_FUNC, false, {{L"offset", "long"}}, "unsigned char"},
    {DISPID_VX_CanClose, L"CanClose", INVOKE_FUNC, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_GotoCurrent, L"GotoCurrent", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_GotoEnd, L"GotoEnd", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_GotoBegin, L"GotoBegin", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_GotoAdr, L"GotoAdr", INVOKE_FUNC, false, {{L"adr", "long"}}, nullptr},
    {DISPID_VX_MoveCells, L"MoveCells", INVOKE_FUNC, false, {{L"begAdr", "long"}, {L"endAdr", "long"}, {L"newAdr", "long"}}, nullptr},
    {DISPID_VX_OpenFile, L"OpenFile", INVOKE_FUNC, false, {{L"strFName", "BSTR"}}, "VARIANT_BOOL"},
    {DISPID_VX_NewFile, L"NewFile", INVOKE_FUNC, false, {{L"strFName", "BSTR"}, {L"iSize", "long"}}, "VARIANT_BOOL"},
    {DISPID_VX_SaveFile, L"SaveFile", INVOKE_FUNC, false, {{L"strFName", "BSTR"}}, "VARIANT_BOOL"},
    {DISPID_VX_Undo, L"Undo", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_Redo, L"Redo", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_Cut, L"Cut", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_CopyToText, L"CopyToText", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_Copy, L"Copy", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_Paste, L"Paste", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_Delete, L"Delete", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_SelectAll, L"SelectAll", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_ToggleOffsetMode, L"ToggleOffsetMode", INVOKE_FUNC, false, {}, "TxOffsetMode"},
    {DISPID_VX_ToggleHexMode, L"ToggleHexMode", INVOKE_FUNC, false, {}, "TxHexMode"},
    {DISPID_VX_ToggleTextMode, L"ToggleTextMode", INVOKE_FUNC, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_SetActive, L"SetActive", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_ReplaceStr, L"ReplaceStr", INVOKE_FUNC, false, {{L"pat", "BSTR"}, {L"caseSens", "VARIANT_BOOL"}, {L"bForward", "VARIANT_BOOL"}, {L"rep", "BSTR"}}, "VARIANT_BOOL"},
    {DISPID_VX_SearchStr, L"SearchStr", INVOKE_FUNC, false, {{L"pat", "BSTR"}, {L"caseSens", "VARIANT_BOOL"}, {L"bForward", "VARIANT_BOOL"}}, "VARIANT_BOOL"},
    {DISPID_VX_NextCell, L"NextCell", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_PrevCell, L"PrevCell", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_ScrollLineNext, L"ScrollLineNext", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_ScrollLinePrev, L"ScrollLinePrev", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_GetFileName, L"GetFileName", INVOKE_FUNC, false, {}, "BSTR"},
    {DISPID_VX_PrintFile, L"PrintFile", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_ToggleBytesPerLine, L"ToggleBytesPerLine", INVOKE_FUNC, false, {}, "unsigned char"},
    {DISPID_VX_GetCurrentAdr, L"GetCurrentAdr", INVOKE_FUNC, false, {}, "long"},
    {DISPID_VX_IntToBin, L"IntToBin", INVOKE_FUNC, false, {{L"d", "long"}}, "BSTR"},
    {DISPID_VX_BinToInt, L"BinToInt", INVOKE_FUNC, false, {{L"s", "BSTR"}}, "long"},
    {DISPID_VX_SetSelection, L"SetSelection", INVOKE_FUNC, false, {{L"bSel", "VARIANT_BOOL"}, {L"selStart", "long"}, {L"selEnd", "long"}}, nullptr},
    {DISPID_VX_ClearSelection, L"ClearSelection", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_DrawGrid, L"DrawGrid", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_SetDataSize, L"SetDataSize", INVOKE_FUNC, false, {{L"newAdr", "long"}}, nullptr},
    {DISPID_VX_BevelInner, L"BevelInner", INVOKE_PROPERTYGET, false, {}, "TxBevelCut"},
    {DISPID_VX_BevelInner, L"BevelInner", INVOKE_PROPERTYPUT, false, {{L"", "TxBevelCut"}}, nullptr},
    {DISPID_VX_BevelOuter, L"BevelOuter", INVOKE_PROPERTYGET, false, {}, "TxBevelCut"},
    {DISPID_VX_BevelOuter, L"BevelOuter", INVOKE_PROPERTYPUT, false, {{L"", "TxBevelCut"}}, nullptr},
    {DISPID_VX_BevelKind, L"BevelKind", INVOKE_PROPERTYGET, false, {}, "TxBevelKind"},
    {DISPID_VX_BevelKind, L"BevelKind", INVOKE_PROPERTYPUT, false, {{L"", "TxBevelKind"}}, nullptr},
    {DISPID_VX_Ctl3D, L"Ctl3D", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_Ctl3D, L"Ctl3D", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_MaxUndo, L"MaxUndo", INVOKE_PROPERTYGET, false, {}, "long"},
    {DISPID_VX_MaxUndo, L"MaxUndo", INVOKE_PROPERTYPUT, false, {{L"", "long"}}, nullptr},
    {DISPID_VX_WantTab, L"WantTab", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_WantTab, L"WantTab", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_HighLightColor, L"HighLightColor", INVOKE_PROPERTYGET, false, {}, "OLE_COLOR"},
    {DISPID_VX_HighLightColor, L"HighLightColor", INVOKE_PROPERTYPUT, false, {{L"", "OLE_COLOR"}}, nullptr},
    {DISPID_VX_HighLightTextColor, L"HighLightTextColor", INVOKE_PROPERTYGET, false, {}, "OLE_COLOR"},
    {DISPID_VX_HighLightTextColor, L"HighLightTextColor", INVOKE_PROPERTYPUT, false, {{L"", "OLE_COLOR"}}, nullptr},
    {DISPID_VX_Border, L"Border", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_Border, L"Border", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_ClientEdge, L"ClientEdge", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_ClientEdge, L"ClientEdge", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_BGColor, L"BGColor", INVOKE_PROPERTYGET, false, {}, "OLE_COLOR"},
    {DISPID_VX_BGColor, L"BGColor", INVOKE_PROPERTYPUT, false, {{L"", "OLE_COLOR"}}, nullptr},
    {DISPID_VX_VertScrollBar, L"VertScrollBar", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_VertScrollBar, L"VertScrollBar", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_HorzScrollBar, L"HorzScrollBar", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_HorzScrollBar, L"HorzScrollBar", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_MenuUndoRedo, L"MenuUndoRedo", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_MenuUndoRedo, L"MenuUndoRedo", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_MenuCutCopyPaste, L"MenuCutCopyPaste", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_MenuCutCopyPaste, L"MenuCutCopyPaste", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_MenuDelete, L"MenuDelete", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_MenuDelete, L"MenuDelete", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_MenuBytesPerLine, L"MenuBytesPerLine", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_MenuBytesPerLine, L"MenuBytesPerLine", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_MenuNew, L"MenuNew", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_MenuNew, L"MenuNew", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_MenuOpen, L"MenuOpen", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_MenuOpen, L"MenuOpen", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_MenuSave, L"MenuSave", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_MenuSave, L"MenuSave", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_MenuSaveAs, L"MenuSaveAs", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_MenuSaveAs, L"MenuSaveAs", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_MenuPrint, L"MenuPrint", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_MenuPrint, L"MenuPrint", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_MenuClose, L"MenuClose", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_MenuClose, L"MenuClose", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_HexColor, L"HexColor", INVOKE_PROPERTYGET, false, {}, "OLE_COLOR"},
    {DISPID_VX_HexColor, L"HexColor", INVOKE_PROPERTYPUT, false, {{L"", "OLE_COLOR"}}, nullptr},
    {DISPID_VX_OffsetColor, L"OffsetColor", INVOKE_PROPERTYGET, false, {}, "OLE_COLOR"},
    {DISPID_VX_OffsetColor, L"OffsetColor", INVOKE_PROPERTYPUT, false, {{L"", "OLE_COLOR"}}, nullptr},
    {DISPID_VX_TextColor, L"TextColor", INVOKE_PROPERTYGET, false, {}, "OLE_COLOR"},
    {DISPID_VX_TextColor, L"TextColor", INVOKE_PROPERTYPUT, false, {{L"", "OLE_COLOR"}}, nullptr},
    {DISPID_VX_ReadOnly, L"ReadOnly", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_ReadOnly, L"ReadOnly", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_OffsetMode, L"OffsetMode", INVOKE_PROPERTYGET, false, {}, "TxOffsetMode"},
    {DISPID_VX_OffsetMode, L"OffsetMode", INVOKE_PROPERTYPUT, false, {{L"", "TxOffsetMode"}}, nullptr},
    {DISPID_VX_HexMode, L"HexMode", INVOKE_PROPERTYGET, false, {}, "TxHexMode"},
    {DISPID_VX_HexMode, L"HexMode", INVOKE_PROPERTYPUT, false, {{L"", "TxHexMode"}}, nullptr},
    {DISPID_VX_TextAllChars, L"TextAllChars", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_TextAllChars, L"TextAllChars", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_HexPos, L"HexPos", INVOKE_PROPERTYGET, false, {}, "short"},
    {DISPID_VX_HexPos, L"HexPos", INVOKE_PROPERTYPUT, false, {{L"", "short"}}, nullptr},
    {DISPID_VX_TextPos, L"TextPos", INVOKE_PROPERTYGET, false, {}, "short"},
    {DISPID_VX_TextPos, L"TextPos", INVOKE_PROPERTYPUT, false, {{L"", "short"}}, nullptr},
    {DISPID_VX_HexGroup, L"HexGroup", INVOKE_PROPERTYGET, false, {}, "unsigned char"},
    {DISPID_VX_HexGroup, L"HexGroup", INVOKE_PROPERTYPUT, false, {{L"", "unsigned char"}}, nullptr},
    {DISPID_VX_HexGap, L"HexGap", INVOKE_PROPERTYGET, false, {}, "short"},
    {DISPID_VX_HexGap, L"HexGap", INVOKE_PROPERTYPUT, false, {{L"", "short"}}, nullptr},
    {DISPID_VX_OffsetVisible, L"OffsetVisible", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_OffsetVisible, L"OffsetVisible", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_HexVisible, L"HexVisible", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_HexVisible, L"HexVisible", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_TextVisible, L"TextVisible", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_TextVisible, L"TextVisible", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_HexFont, L"HexFont", INVOKE_PROPERTYGET, false, {}, "IFontDisp*"},
    {DISPID_VX_HexFont, L"HexFont", INVOKE_PROPERTYPUT, false, {{L"", "IFontDisp*"}}, nullptr},
    {DISPID_VX_TextFont, L"TextFont", INVOKE_PROPERTYGET, false, {}, "IFontDisp*"},
    {DISPID_VX_TextFont, L"TextFont", INVOKE_PROPERTYPUT, false, {{L"", "IFontDisp*"}}, nullptr},
    {DISPID_VX_OffsetFont, L"OffsetFont", INVOKE_PROPERTYGET, false, {}, "IFontDisp*"},
    {DISPID_VX_OffsetFont, L"OffsetFont", INVOKE_PROPERTYPUT, false, {{L"", "IFontDisp*"}}, nullptr},
    {DISPID_VX_FileName, L"FileName", INVOKE_PROPERTYGET, false, {}, "BSTR"},
    {DISPID_VX_FileName, L"FileName", INVOKE_PROPERTYPUT, false, {{L"", "BSTR"}}, nullptr},
    {DISPID_VX_BytesPerLine, L"BytesPerLine", INVOKE_PROPERTYGET, false, {}, "unsigned char"},
    {DISPID_VX_BytesPerLine, L"BytesPerLine", INVOKE_PROPERTYPUT, false, {{L"", "unsigned char"}}, nullptr},
    {DISPID_VX_DoubleBuffered, L"DoubleBuffered", INVOKE_PROPERTYGET, true, {}, "VARIANT_BOOL"},
    {DISPID_VX_DoubleBuffered, L"DoubleBuffered", INVOKE_PROPERTYPUT, true, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_VisibleDockClientCount, L"VisibleDockClientCount", INVOKE_PROPERTYGET, true, {}, "long"},
    {DISPID_VX_DrawTextBiDiModeFlagsReadingOnly, L"DrawTextBiDiModeFlagsReadingOnly", INVOKE_FUNC, false, {}, "long"},
    {DISPID_VX_Enabled, L"Enabled", INVOKE_PROPERTYGET, true, {}, "VARIANT_BOOL"},
    {DISPID_VX_Enabled, L"Enabled", INVOKE_PROPERTYPUT, true, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_InitiateAction, L"InitiateAction", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX_IsRightToLeft, L"IsRightToLeft", INVOKE_FUNC, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_UseRightToLeftReading, L"UseRightToLeftReading", INVOKE_FUNC, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_UseRightToLeftScrollBar, L"UseRightToLeftScrollBar", INVOKE_FUNC, false, {}, "VARIANT_BOOL"},
    {DISPID_VX_Visible, L"Visible", INVOKE_PROPERTYGET, true, {}, "VARIANT_BOOL"},
    {DISPID_VX_Visible, L"Visible", INVOKE_PROPERTYPUT, true, {{L"", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX_Cursor, L"Cursor", INVOKE_PROPERTYGET, false, {}, "short"},
    {DISPID_VX_Cursor, L"Cursor", INVOKE_PROPERTYPUT, false, {{L"", "short"}}, nullptr},
};

// IVeldanX2's own members in slot order, after IVeldanX's 139.
const std::vector<Member> kIVeldanX2 = {
    {DISPID_VX2_LargeDocuments, L"LargeDocuments", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX2_LargeDocuments, L"LargeDocuments", INVOKE_PROPERTYPUT, false, {{L"Value", "VARIANT_BOOL"}}, nullptr},
    {DISPID_VX2_CharCodePage, L"CharCodePage", INVOKE_PROPERTYGET, false, {}, "long"},
    {DISPID_VX2_CharCodePage, L"CharCodePage", INVOKE_PROPERTYPUT, false, {{L"Value", "long"}}, nullptr},
    {DISPID_VX2_DataSize64, L"DataSize64", INVOKE_PROPERTYGET, false, {}, "double"},
    {DISPID_VX2_TopOffset64, L"TopOffset64", INVOKE_PROPERTYGET, false, {}, "double"},
    {DISPID_VX2_TopOffset64, L"TopOffset64", INVOKE_PROPERTYPUT, false, {{L"Value", "double"}}, nullptr},
    {DISPID_VX2_GetCurrentAdr64, L"GetCurrentAdr64", INVOKE_FUNC, false, {}, "double"},
    {DISPID_VX2_GotoAdr64, L"GotoAdr64", INVOKE_FUNC, false, {{L"adr", "double"}}, nullptr},
    {DISPID_VX2_SetSelection64, L"SetSelection64", INVOKE_FUNC, false, {{L"bSel", "VARIANT_BOOL"}, {L"selStart", "double"}, {L"selEnd", "double"}}, nullptr},
    {DISPID_VX2_GetSelection64, L"GetSelection64", INVOKE_FUNC, false, {{L"selStart", "VARIANT*", true}, {L"selEnd", "VARIANT*", true}}, "VARIANT_BOOL"},
    {DISPID_VX2_SelStart64, L"SelStart64", INVOKE_PROPERTYGET, false, {}, "double"},
    {DISPID_VX2_SelEnd64, L"SelEnd64", INVOKE_PROPERTYGET, false, {}, "double"},
    {DISPID_VX2_GetByteData64, L"GetByteData64", INVOKE_FUNC, false, {{L"offset", "double"}}, "unsigned char"},
    {DISPID_VX2_SetByteData64, L"SetByteData64", INVOKE_FUNC, false, {{L"offset", "double"}, {L"Value", "unsigned char"}}, nullptr},
    {DISPID_VX2_SearchFrom, L"SearchFrom", INVOKE_FUNC, false, {{L"str", "BSTR"}, {L"forward", "VARIANT_BOOL"}, {L"ignoreCase", "VARIANT_BOOL"}, {L"start", "double"}}, "double"},
    {DISPID_VX2_AddHighlight, L"AddHighlight", INVOKE_FUNC, false, {{L"start", "double"}, {L"length", "double"}, {L"foreColor", "OLE_COLOR"}, {L"backColor", "OLE_COLOR"}, {L"hint", "BSTR"}}, "long"},
    {DISPID_VX2_RemoveHighlight, L"RemoveHighlight", INVOKE_FUNC, false, {{L"id", "long"}}, nullptr},
    {DISPID_VX2_ClearHighlights, L"ClearHighlights", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX2_HighlightCount, L"HighlightCount", INVOKE_PROPERTYGET, false, {}, "long"},
    {DISPID_VX2_HighlightAt, L"HighlightAt", INVOKE_FUNC, false, {{L"offset", "double"}}, "long"},
    {DISPID_VX2_HighlightRange, L"HighlightRange", INVOKE_FUNC, false, {{L"id", "long"}, {L"start", "VARIANT*", true}, {L"length", "VARIANT*", true}}, nullptr},
    {DISPID_VX2_HighlightStart, L"HighlightStart", INVOKE_FUNC, false, {{L"id", "long"}}, "double"},
    {DISPID_VX2_HighlightLength, L"HighlightLength", INVOKE_FUNC, false, {{L"id", "long"}}, "double"},
    {DISPID_VX2_HighlightHint, L"HighlightHint", INVOKE_FUNC, false, {{L"id", "long"}}, "BSTR"},
    {DISPID_VX2_NextHighlight, L"NextHighlight", INVOKE_FUNC, false, {{L"offset", "double"}}, "double"},
    {DISPID_VX2_PrevHighlight, L"PrevHighlight", INVOKE_FUNC, false, {{L"offset", "double"}}, "double"},
    {DISPID_VX2_ValueAt, L"ValueAt", INVOKE_FUNC, false, {{L"offset", "double"}, {L"kind", "TxValueKind"}, {L"bigEndian", "VARIANT_BOOL"}}, "VARIANT"},
    {DISPID_VX2_SetValueAt, L"SetValueAt", INVOKE_FUNC, false, {{L"offset", "double"}, {L"kind", "TxValueKind"}, {L"bigEndian", "VARIANT_BOOL"}, {L"Value", "VARIANT"}}, nullptr},  // the library keeps one spelling of a name
    {DISPID_VX2_FormatSelection, L"FormatSelection", INVOKE_FUNC, false, {{L"format", "TxCopyFormat"}}, "BSTR"},
    {DISPID_VX2_CopyAs, L"CopyAs", INVOKE_FUNC, false, {{L"format", "TxCopyFormat"}}, nullptr},
    {DISPID_VX2_CancelOperation, L"CancelOperation", INVOKE_FUNC, false, {}, nullptr},
    {DISPID_VX2_Busy, L"Busy", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {DISPID_VX2_LastOperationCancelled, L"LastOperationCancelled", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
};

// IVeldanX3's own members in slot order, after IVeldanX2's.
const std::vector<Member> kIVeldanX3 = {
    {DISPID_VX3_ShareDocument, L"ShareDocument", INVOKE_FUNC, false, {{L"other", "IDispatch*"}}, nullptr},
    {DISPID_VX3_SharesDocument, L"SharesDocument", INVOKE_FUNC, false, {{L"other", "IDispatch*"}}, "VARIANT_BOOL"},
};

// Each type description with its identifier, kind and help string: the published seven in
// their order, then the extension's.
struct TypeRow {
    // Compared with the name GetDocumentation gives for the type, including its letter case.
    const wchar_t* Name;
    GUID Guid;
    // The dual interfaces are listed as TKIND_DISPATCH because a library hands out their dispatch
    // half first. The TKIND_INTERFACE half is reached from there through reference -1, as
    // ExpectMembers does.
    TYPEKIND Kind;
    const wchar_t* Help;
};
// The enumerations' identifiers differ from the library's only in their first field.
GUID EnumGuid(unsigned long first) { return {first, 0xB06A, 0x11D5, {0x99, 0x8C, 0xF7, 0xB5, 0xE6, 0x53, 0x0A, 0x5C}}; }
// The expected types of the newest library, thirteen in all. The order of the first seven is part
// of the contract: ExpectPublishedOrder compares row i with type i of both libraries, so a new
// type goes after them, at the end. The same rows are looked up by identifier in
// NewestLibraryHoldsEveryType.
const std::vector<TypeRow>& TypeRows() {
    // A function-local static is built on the first call, so the identifiers are copied when a
    // test asks for them and not while the globals of this file are being initialised.
    static const std::vector<TypeRow> rows = {
        {L"IVeldanX", IID_IVeldanX, TKIND_DISPATCH, L"Dispatch interface for VeldanX Control"},
        {L"IVeldanXEvents", DIID_IVeldanXEvents, TKIND_DISPATCH, L"Events interface for VeldanX Control"},
        {L"VeldanX", CLSID_VeldanX, TKIND_COCLASS, L"VeldanX Control"},
        {L"TxOffsetMode", EnumGuid(0xA4712C87), TKIND_ENUM, L""},
        {L"TxHexMode", EnumGuid(0xA4712C88), TKIND_ENUM, L""},
        {L"TxBevelCut", EnumGuid(0xA4712C89), TKIND_ENUM, L""},
        {L"TxBevelKind", EnumGuid(0xA4712C8A), TKIND_ENUM, L""},
        {L"IVeldanX2", IID_IVeldanX2, TKIND_DISPATCH, L"Dispatch interface for VeldanX Control, second version"},
        {L"IVeldanXEvents2", DIID_IVeldanXEvents2, TKIND_DISPATCH, L"Events interface for VeldanX Control, with 64-bit offsets"},
        {L"TxValueKind", EnumGuid(0xA4712C90), TKIND_ENUM, L""},
        {L"TxCopyFormat", EnumGuid(0xA4712C91), TKIND_ENUM, L""},
        {L"TxOperation", EnumGuid(0xA4712C94), TKIND_ENUM, L""},
        {L"IVeldanX3", IID_IVeldanX3, TKIND_DISPATCH, L"Dispatch interface for VeldanX Control, third version (preview)"},
    };
    return rows;
}

// Checks one type's attributes and documentation against its row. A failed ASSERT here returns
// from this helper only, so a caller that loops over several types goes on to the next one; the
// trace names the type that failed.
void ExpectType(ITypeInfo* ti, const TypeRow& row) {
    // The name is narrowed character by character, which is enough for the ASCII names in the
    // tables.
    SCOPED_TRACE(::testing::Message() << "type " << std::string(row.Name, row.Name + wcslen(row.Name)));
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(ti->GetTypeAttr(&ta), S_OK);
    EXPECT_TRUE(IsEqualGUID(ta->guid, row.Guid));
    EXPECT_EQ(ta->typekind, row.Kind);
    // This is the version of the type itself, not of the library. It stays 1.0 for each row, also
    // for the types that appear only in library version 1.1.
    EXPECT_EQ(ta->wMajorVerNum, 1);
    EXPECT_EQ(ta->wMinorVerNum, 0);
    // The TYPEATTR belongs to the type information that returned it and has to be given back to
    // the same object. Nothing may read ta after this line.
    ti->ReleaseTypeAttr(ta);
    Bstr name, doc;
    // MEMBERID_NIL asks for the name and help string of the type as a whole instead of one of its
    // members.
    ti->GetDocumentation(MEMBERID_NIL, name.Put(), doc.Put(), nullptr, nullptr);
    EXPECT_EQ(name.Str(), row.Name);
    EXPECT_EQ(doc.Str(), row.Help);
}

// Opens both type libraries of the module for each test and holds the checks that the two versions
// share. GoogleTest makes a new fixture object per test, so no test sees another's state. The
// static helpers take the library as an argument; Info falls back to the newest one. TypeName is
// the link between the tables and the libraries: it turns a type description into the text that
// the rows contain.
class TypeLibTest : public ::testing::Test {
protected:
    // REGKIND_NONE loads a library without registering it, so a test run leaves the registry as it
    // was. The asserts are fatal: when either library fails to load, GoogleTest skips the test
    // body, and no test runs with an unset library pointer.
    void SetUp() override {
        // The module's path names its first type library, "\\2" after it the second.
        ASSERT_EQ(LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, Published.Put()), S_OK);
        ASSERT_EQ(LoadTypeLibEx((ModulePath() + L"\\2").c_str(), REGKIND_NONE, Lib.Put()), S_OK);
    }
    // The text of a type as the tables write it.
    static std::string TypeName(ITypeInfo* ti, const TYPEDESC& td) {
        // Works recursively: a pointer is the text of what it points to plus "*". A font
        // property's get, for instance, returns through a pointer to a pointer to a user-defined
        // type and comes out as "IFontDisp**". The tables depend on these strings, so changing one
        // here means changing each row that uses it.
        switch (td.vt) {
        case VT_BOOL: return "VARIANT_BOOL";
        case VT_I4: return "long";
        case VT_UI1: return "unsigned char";
        case VT_I2: return "short";
        case VT_R8: return "double";
        case VT_VARIANT: return "VARIANT";
        case VT_BSTR: return "BSTR";
        // VT_DISPATCH already means a pointer to IDispatch, so the star is part of this text and
        // no VT_PTR level is involved. The other automation types in this list are named without a
        // star.
        case VT_DISPATCH: return "IDispatch*";
        case VT_HRESULT: return "HRESULT";
        case VT_VOID: return "void";
        // lptdesc is the valid member of the union only for VT_PTR here, which is why it is read
        // in this case alone.
        case VT_PTR: return TypeName(ti, *td.lptdesc) + "*";
        // An alias, an enumeration or an interface is known only by a reference handle. The handle
        // has meaning just for the type information that issued it, so ti must be the one the
        // TYPEDESC came from. The result is the name of the referenced type, such as "OLE_COLOR"
        // or "TxHexMode"; the alias is not resolved to its base type.
        case VT_USERDEFINED: {
            Ptr<ITypeInfo> ref;
            // "?" occurs in no table, so a reference that cannot be resolved shows up as a
            // mismatch in the caller's comparison.
            if (FAILED(ti->GetRefTypeInfo(td.hreftype, ref.Put()))) return "?";
            Bstr name;
            ref->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
            std::wstring w = name.Str();
            return std::string(w.begin(), w.end());
        }
        // A type the tables do not use keeps its number in the text, which makes the failure
        // message useful. A colour declared as plain VT_UI4 would give "vt19" and so differ from
        // the expected "OLE_COLOR".
        default: return "vt" + std::to_string(td.vt);
        }
    }
    // Finds a type by identifier, in the newest library unless another is given. GoogleTest's
    // ASSERT macros need a function that returns void, so a failed lookup is recorded with EXPECT
    // and the pointer is returned as it is. A caller that wants to stop there tests the result
    // itself.
    Ptr<ITypeInfo> Info(const GUID& g, ITypeLib* lib = nullptr) {
        Ptr<ITypeInfo> ti;
        EXPECT_EQ((lib ? lib : Lib.p)->GetTypeInfoOfGuid(g, ti.Put()), S_OK);
        return ti;
    }
    // The attributes both versions share: identifier, locale, a control library, no help file.
    static void ExpectLibrary(ITypeLib* lib, WORD minor) {
        // Both versions carry the same library identifier and major version, so the minor number
        // passed in is what tells them apart: 0 for the published library and 1 for the newest.
        TLIBATTR* a = nullptr;
        ASSERT_EQ(lib->GetLibAttr(&a), S_OK);
        EXPECT_TRUE(IsEqualGUID(a->guid, LIBID_VeldanXControl1));
        EXPECT_EQ(a->lcid, 0x409u);
        EXPECT_EQ(a->wMajorVerNum, 1);
        EXPECT_EQ(a->wMinorVerNum, minor);
        // Only this bit is tested. The loader may set further library flags, so the whole word is
        // not compared.
        EXPECT_TRUE(a->wLibFlags & LIBFLAG_FCONTROL);
        lib->ReleaseTLibAttr(a);
        Bstr name, doc, help;
        // Index -1 asks for the documentation of the library itself; 0 and up would name one of
        // its types.
        ASSERT_EQ(lib->GetDocumentation(-1, name.Put(), doc.Put(), nullptr, help.Put()), S_OK);
        EXPECT_EQ(name.Str(), L"VeldanXControl1");
        EXPECT_EQ(doc.Str(), L"VeldanXControl1 Library");
        EXPECT_EQ(help.Str(), L"");
    }
    // The interface, its events, the class and the enumerations of the published library, in
    // its order: the first seven types of both versions.
    static void ExpectPublishedOrder(ITypeLib* lib) {
        // At least seven and not exactly seven, because the newest library goes through this check
        // as well. The exact counts, 7 and 13, are checked by the tests. The assert keeps the loop
        // from asking for a type that does not exist.
        ASSERT_GE(lib->GetTypeInfoCount(), 7u);
        for (UINT i = 0; i < 7; ++i) {
            Ptr<ITypeInfo> ti;
            ASSERT_EQ(lib->GetTypeInfo(i, ti.Put()), S_OK);
            ExpectType(ti.p, TypeRows()[i]);
        }
    }
    // The class in a library: creatable, a control, with these interfaces in this order.
    void ExpectClass(ITypeLib* lib, const std::vector<std::pair<const GUID*, INT>>& impls) {
        // The lookup is by class identifier in the library passed in, because the two versions
        // describe the same class with different interface lists.
        Ptr<ITypeInfo> cls = Info(CLSID_VeldanX, lib);
        ASSERT_TRUE(cls);
        TYPEATTR* ta = nullptr;
        ASSERT_EQ(cls->GetTypeAttr(&ta), S_OK);
        EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FCANCREATE);
        EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FCONTROL);
        // The count has to match before the loop, which then compares position by position. An
        // interface missing from the class or added to it fails here.
        ASSERT_EQ(size_t(ta->cImplTypes), impls.size());
        cls->ReleaseTypeAttr(ta);
        // The flags are compared as a whole, so an interface that should have none is checked for
        // that too. IMPLTYPEFLAG_FDEFAULT is 1 and IMPLTYPEFLAG_FSOURCE is 2: the published class
        // gives 1 and 3, the newest one 1, 0, 0, 3 and 2. The default marks tell a host which
        // interface and which event source to take when it names none.
        for (UINT i = 0; i < impls.size(); ++i) {
            SCOPED_TRACE(i);
            INT flags = 0;
            ASSERT_EQ(cls->GetImplTypeFlags(i, &flags), S_OK);
            EXPECT_EQ(flags, impls[i].second);
            HREFTYPE ref;
            // Two steps lead to the interface: the class gives a reference handle for position i,
            // and the same class turns the handle into type information. The handle cannot be
            // resolved through another type information object.
            ASSERT_EQ(cls->GetRefTypeOfImplType(i, &ref), S_OK);
            Ptr<ITypeInfo> itf;
            ASSERT_EQ(cls->GetRefTypeInfo(ref, itf.Put()), S_OK);
            ASSERT_EQ(itf->GetTypeAttr(&ta), S_OK);
            EXPECT_TRUE(IsEqualGUID(ta->guid, *impls[i].first));
            itf->ReleaseTypeAttr(ta);
        }
    }
    Ptr<ITypeLib> Published;  // resource 1, version 1.0
    Ptr<ITypeLib> Lib;        // resource 2, the newest
};

// Version 1.0 is the published library as it stands: its seven types in their order, each
// with its identifier, kind, version and help string, and nothing added later.
TEST_F(TypeLibTest, PublishedLibraryHoldsExactlyItsSevenTypesInOrder) {
    // The count is asserted before the order is compared. With exactly seven types and each of the
    // seven checked, there is no room for an unexpected one.
    ExpectLibrary(Published.p, 0);
    ASSERT_EQ(Published->GetTypeInfoCount(), 7u);
    ExpectPublishedOrder(Published.p);
    // The class: the published interface and events, both default.
    ExpectClass(Published.p, {{&IID_IVeldanX, IMPLTYPEFLAG_FDEFAULT},
                              {&DIID_IVeldanXEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}});
    // Nothing of the extension, by identifier or by name.
    Ptr<ITypeInfo> none;
    // The lookup by identifier has to fail with this particular code. Any other error would mean
    // the library could not be searched, which says nothing about the type being absent.
    EXPECT_EQ(Published->GetTypeInfoOfGuid(IID_IVeldanX2, none.Put()), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(Published->GetTypeInfoOfGuid(IID_IVeldanX3, none.Put()), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(Published->GetTypeInfoOfGuid(DIID_IVeldanXEvents2, none.Put()), TYPE_E_ELEMENTNOTFOUND);
    // The enumerations are looked up by name. OLE_COLOR is in the list because the colour
    // properties have to refer to the definition in stdole, which
    // ColourPropertiesUseTheStandardOleColour follows up; a definition of its own would make the
    // name known in this library.
    for (const wchar_t* name : {L"TxValueKind", L"TxCopyFormat", L"TxOperation", L"OLE_COLOR"}) {
        // IsName takes a writable buffer and may rewrite it in the library's own letter case, so
        // it gets a copy and not the literal.
        std::wstring n = name;
        // Starts as TRUE, so a call that leaves it untouched cannot pass for a name that was not
        // found.
        BOOL found = TRUE;
        EXPECT_EQ(Published->IsName(n.data(), 0, &found), S_OK);
        EXPECT_FALSE(found) << std::string(n.begin(), n.end());
    }
}

// The newest library: the same identifier at version 1.1, the published types first in their
// order, then the extension's.
TEST_F(TypeLibTest, NewestLibraryHoldsEveryType) {
    ExpectLibrary(Lib.p, 1);
    ExpectPublishedOrder(Lib.p);
    // The seven published types plus the six that version 1.1 adds. A new type needs a row in
    // TypeRows and a higher number here.
    EXPECT_EQ(Lib->GetTypeInfoCount(), 13u);

    // This pass goes by identifier where ExpectPublishedOrder goes by position. The first seven
    // types are therefore found both ways, and the later six are tied to their identifiers.
    for (const TypeRow& row : TypeRows()) {
        Ptr<ITypeInfo> ti = Info(row.Guid);
        ASSERT_TRUE(ti);
        ExpectType(ti.p, row);
    }
}

// The vtable view of a dual interface, checked slot by slot from `firstSlot` on against a table.
void ExpectMembers(ITypeInfo* disp, const std::vector<Member>& table, UINT firstSlot, std::string (*typeName)(ITypeInfo*, const TYPEDESC&)) {
    // A failed ASSERT leaves this function but not the test that called it. The type names come in
    // through a function pointer because TypeName is a protected static member of the fixture,
    // which a free function cannot name; the test bodies can, since they belong to classes derived
    // from it.
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(disp->GetTypeAttr(&ta), S_OK);
    // Without FDUAL there is no vtable half, and the step through reference -1 below would have
    // nothing to return.
    EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FDUAL);
    EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FDISPATCHABLE);
    disp->ReleaseTypeAttr(ta);
    HREFTYPE ref = 0;
    // Reference -1 is the documented way from the dispatch half of a dual interface to its vtable
    // half. The slots, the HRESULT returns and the [out, retval] parameters are visible only on
    // that side.
    ASSERT_EQ(disp->GetRefTypeOfImplType(-1, &ref), S_OK);
    Ptr<ITypeInfo> vt;
    ASSERT_EQ(disp->GetRefTypeInfo(ref, vt.Put()), S_OK);
    ASSERT_EQ(vt->GetTypeAttr(&ta), S_OK);
    EXPECT_EQ(ta->typekind, TKIND_INTERFACE);
    EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
    // cFuncs counts the interface's own functions without the inherited ones, so it equals the
    // table size even for the derived interfaces. It is fatal because the loop uses the table
    // index as the function index.
    ASSERT_EQ(ta->cFuncs, table.size());
    // The vtable size, in contrast, includes the inherited slots. With 8-byte pointers IVeldanX
    // takes (7 + 139) * 8 = 1168 bytes and IVeldanX2 takes (146 + 34) * 8 = 1440. A member slipped
    // into a base interface would show here and in the offsets below.
    EXPECT_EQ(ta->cbSizeVft, (firstSlot + table.size()) * sizeof(void*));
    vt->ReleaseTypeAttr(ta);

    for (UINT i = 0; i < table.size(); ++i) {
        const Member& m = table[i];
        SCOPED_TRACE(::testing::Message() << "slot " << (firstSlot + i) << " "
                                          << std::string(m.Name, m.Name + wcslen(m.Name)));
        FUNCDESC* fd = nullptr;
        // Function i of the type information is the i-th own member in declaration order, which
        // ties the row's position to the slot.
        ASSERT_EQ(vt->GetFuncDesc(i, &fd), S_OK);
        EXPECT_EQ(fd->memid, m.Id);
        EXPECT_EQ(fd->invkind, m.Kind);
        // The byte offset a compiled client calls through, so it must stay put once an interface
        // is published. The first IVeldanX member is at slot 7, which is offset 56 with 8-byte
        // pointers. The cast matches the type of oVft.
        EXPECT_EQ(fd->oVft, SHORT((firstSlot + i) * sizeof(void*)));
        EXPECT_EQ((fd->wFuncFlags & FUNCFLAG_FHIDDEN) != 0, m.Hidden);
        // In the vtable view a function returns HRESULT and hands its result back through the last
        // parameter. The dispatch view would show the result as the return type instead.
        EXPECT_EQ(typeName(vt.p, fd->elemdescFunc.tdesc), "HRESULT");
        // The result counts as a parameter. GetSelection64 has two [out] parameters and a
        // VARIANT_BOOL result, so three are expected; a property put has one and no result.
        size_t want = m.Params.size() + (m.Result ? 1 : 0);
        ASSERT_EQ(size_t(fd->cParams), want);
        // One entry for the member's own name and one for each parameter. The null initial values
        // matter for the clean-up below, because GetNames may fill fewer entries than there is
        // room for.
        std::vector<BSTR> names(want + 1, nullptr);
        UINT got = 0;
        vt->GetNames(fd->memid, names.data(), UINT(names.size()), &got);
        Bstr member;
        // The member name is read separately, so that it is checked for property accessors as well
        // as for methods.
        vt->GetDocumentation(fd->memid, member.Put(), nullptr, nullptr, nullptr);
        EXPECT_EQ(member.Str(), m.Name);
        for (size_t p = 0; p < m.Params.size(); ++p) {
            // The loop stops before the result, which sits behind the declared parameters and is
            // checked after it.
            const ELEMDESC& ed = fd->lprgelemdescParam[p];
            EXPECT_EQ(typeName(vt.p, ed.tdesc), m.Params[p].Type) << "parameter " << p;
            // The mask leaves out flags such as optional or default value. Within it the match is
            // exact: an [in, out] parameter would fail against either expectation, and so would an
            // [out] one that was also marked as the result.
            EXPECT_EQ(ed.paramdesc.wParamFlags & (PARAMFLAG_FIN | PARAMFLAG_FOUT | PARAMFLAG_FRETVAL),
                      m.Params[p].Out ? PARAMFLAG_FOUT : PARAMFLAG_FIN);
            // Methods carry their parameter names; a put's value is unnamed in the first version.
            if (m.Kind == INVOKE_FUNC && got == want + 1)
                EXPECT_STREQ(names[p + 1], m.Params[p].Name) << "parameter " << p;
        }
        // The member's name and a name for each declared parameter must be there. The result's own
        // name is not required, hence at least and not equal: for GetByteData that is 2, with or
        // without a name for its result.
        if (m.Kind == INVOKE_FUNC) EXPECT_GE(got, 1u + m.Params.size());
        if (m.Result) {
            // The result is the last parameter, at index want - 1. For AddHighlight, with five
            // declared parameters, that is index 5 of six, and its type is "long*" because the
            // value is written through a pointer.
            const ELEMDESC& ed = fd->lprgelemdescParam[want - 1];
            EXPECT_EQ(typeName(vt.p, ed.tdesc), std::string(m.Result) + "*");
            EXPECT_EQ(ed.paramdesc.wParamFlags & (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL),
                      PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
        }
        // The caller owns the strings GetNames returns. SysFreeString accepts null, so entries
        // that were not filled need no test.
        for (BSTR b : names) SysFreeString(b);
        vt->ReleaseFuncDesc(fd);
    }
}

// The interface the vtable view of a dual interface derives from.
void ExpectBase(ITypeInfo* disp, const GUID& baseIid) {
    // Only the vtable half shows the real parent. The dispatch half reports IDispatch as its base,
    // whatever the interface was derived from, so the route goes through reference -1 first and
    // then to implemented type 0 of the vtable half.
    HREFTYPE ref = 0;
    ASSERT_EQ(disp->GetRefTypeOfImplType(-1, &ref), S_OK);
    Ptr<ITypeInfo> vt, base;
    ASSERT_EQ(disp->GetRefTypeInfo(ref, vt.Put()), S_OK);
    ASSERT_EQ(vt->GetRefTypeOfImplType(0, &ref), S_OK);
    // ref now holds the handle of the base, issued by vt, and so has to be resolved by vt and not
    // by disp.
    ASSERT_EQ(vt->GetRefTypeInfo(ref, base.Put()), S_OK);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(base->GetTypeAttr(&ta), S_OK);
    EXPECT_TRUE(IsEqualGUID(ta->guid, baseIid));
    base->ReleaseTypeAttr(ta);
}

TEST_F(TypeLibTest, IVeldanXMembersInSlotOrder) {
    // The slot arithmetic of the later interfaces uses 139 as a literal. Pinning the table's size
    // here makes an added or lost row fail at its source and not only as shifted offsets in the
    // tests for IVeldanX2 and IVeldanX3.
    ASSERT_EQ(kIVeldanX.size(), 139u);
    // The same table is applied to both libraries: the interface in version 1.1 has to be
    // identical to the published one, slot for slot.
    for (ITypeLib* lib : {Published.p, Lib.p}) {
        SCOPED_TRACE(lib == Published.p ? "version 1.0" : "newest");
        // The temporary returned by Info lives until the end of this full expression, so the raw
        // pointer stays usable for the whole call. The first slot is 7, after the three of
        // IUnknown and the four of IDispatch.
        ExpectMembers(Info(IID_IVeldanX, lib).p, kIVeldanX, 7, &TypeName);
    }
}

// The second interface derives from the first and adds its members after the first's slots.
TEST_F(TypeLibTest, IVeldanX2DerivesFromIVeldanXAndAddsItsMembers) {
    Ptr<ITypeInfo> disp = Info(IID_IVeldanX2);
    ASSERT_TRUE(disp);
    // The first own slot is 146: seven for IDispatch and 139 for IVeldanX. ExpectMembers sees only
    // the interface's own members, so the inherited ones enter through this number and the vtable
    // size.
    ExpectMembers(disp.p, kIVeldanX2, 7 + 139, &TypeName);
    ExpectBase(disp.p, IID_IVeldanX);
    // Dispids of the second version never reuse the first's.
    for (const Member& m : kIVeldanX2)
        for (const Member& old : kIVeldanX) EXPECT_NE(m.Id, old.Id);
}

// The third interface derives from the second and adds its members after the second's slots,
// under numbers of its own.
TEST_F(TypeLibTest, IVeldanX3DerivesFromIVeldanX2AndAddsItsMembers) {
    Ptr<ITypeInfo> disp = Info(IID_IVeldanX3);
    ASSERT_TRUE(disp);
    // The start follows from the size of the previous table: 7 + 139 + 34 = 180. A member added to
    // kIVeldanX2 moves the expected slots of this interface along with it.
    ExpectMembers(disp.p, kIVeldanX3, UINT(7 + 139 + kIVeldanX2.size()), &TypeName);
    ExpectBase(disp.p, IID_IVeldanX2);
    // A dispatch call picks its member by number, and a derived interface also answers for its
    // bases. A number used twice along the chain would make such a call ambiguous, so each new id
    // is compared with those of both earlier interfaces.
    for (const Member& m : kIVeldanX3) {
        for (const Member& old : kIVeldanX) EXPECT_NE(m.Id, old.Id);
        for (const Member& old : kIVeldanX2) EXPECT_NE(m.Id, old.Id);
    }
}

// Both versions reference stdole's alias (its GUID, in stdole2.tlb) rather than hold a copy.
TEST_F(TypeLibTest, ColourPropertiesUseTheStandardOleColour) {
    // The member tables compare the type by name only, and a private alias also called OLE_COLOR
    // would satisfy them. This test follows the reference to the definition itself and checks its
    // identifier, its base type and the library it lives in.
    for (ITypeLib* lib : {Published.p, Lib.p}) {
        SCOPED_TRACE(lib == Published.p ? "version 1.0" : "newest");
        Ptr<ITypeInfo> disp = Info(IID_IVeldanX, lib);
        HREFTYPE ref = 0;
        ASSERT_EQ(disp->GetRefTypeOfImplType(-1, &ref), S_OK);
        Ptr<ITypeInfo> vt;
        ASSERT_EQ(disp->GetRefTypeInfo(ref, vt.Put()), S_OK);
        FUNCDESC* fd = nullptr;
        // Slot of HighLightColor's get: table 1 (41), the four bevel properties (8), MaxUndo and
        // WantTab (4).
        ASSERT_EQ(vt->GetFuncDesc(41 + 8 + 4, &fd), S_OK);
        // Confirms that the counted index, 53, still lands on the intended property. When members
        // have moved, the failure is reported here and the later checks are not mistaken for a
        // fault of the colour type.
        EXPECT_EQ(fd->memid, DISPID_VX_HighLightColor);
        // The get has no declared parameters, so parameter 0 is its [out, retval] result, a
        // pointer. lptdesc steps over the pointer to the type it points to. td refers into memory
        // owned by fd, so fd may be released only after the last use of td.
        const TYPEDESC& td = *fd->lprgelemdescParam[0].tdesc.lptdesc;
        ASSERT_EQ(td.vt, VT_USERDEFINED);
        Ptr<ITypeInfo> alias;
        ASSERT_EQ(vt->GetRefTypeInfo(td.hreftype, alias.Put()), S_OK);
        TYPEATTR* ta = nullptr;
        ASSERT_EQ(alias->GetTypeAttr(&ta), S_OK);
        static const GUID kOleColor = {0x66504301, 0xBE0F, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
        EXPECT_TRUE(IsEqualGUID(ta->guid, kOleColor));
        EXPECT_EQ(ta->typekind, TKIND_ALIAS);
        // What the alias stands for: a 32-bit unsigned integer, which is how the value travels in
        // a call.
        EXPECT_EQ(ta->tdescAlias.vt, VT_UI4);
        alias->ReleaseTypeAttr(ta);
        Ptr<ITypeLib> home;
        UINT index = 0;
        // The library that holds the definition. For a copied alias this would be the module's own
        // library and not stdole.
        ASSERT_EQ(alias->GetContainingTypeLib(home.Put(), &index), S_OK);
        Bstr homeName;
        home->GetDocumentation(-1, homeName.Put(), nullptr, nullptr, nullptr);
        EXPECT_EQ(homeName.Str(), L"stdole");
        vt->ReleaseFuncDesc(fd);
    }
}

// Covers what the interface tables leave out: both event interfaces, the values of the
// enumerations and the newest class. The enumerations and the class are checked in the newest
// library only, as the published library has the class checked in its own test.
TEST_F(TypeLibTest, EventsEnumerationsAndClass) {
    struct Ev {
        DISPID Id;
        const wchar_t* Name;
        std::vector<Param> Params;
    };
    // In the order of the functions in the interface, since the index of a row is used as the
    // function index below.
    const std::vector<Ev> events = {
        {DISPID_VXEVENT_OnUndoRedo, L"OnUndoRedo", {{L"bEnableUndo", "VARIANT_BOOL"}, {L"bEnableRedo", "VARIANT_BOOL"}}},
        {DISPID_VXEVENT_OnChangeSelection, L"OnChangeSelection", {{L"Sel", "VARIANT_BOOL"}, {L"StartSel", "long"}, {L"EndSel", "long"}}},
        {DISPID_VXEVENT_OnMoveCaret, L"OnMoveCaret", {{L"offset", "long"}}},
        {DISPID_VXEVENT_OnChangeInputMode, L"OnChangeInputMode", {{L"bIns", "VARIANT_BOOL"}}},
        {DISPID_VXEVENT_OnGetFocus, L"OnGetFocus", {}}, {DISPID_VXEVENT_OnKillFocus, L"OnKillFocus", {}}, {DISPID_VXEVENT_OnActivate, L"OnActivate", {}},
        {DISPID_VXEVENT_OnPasteEnable, L"OnPasteEnable", {}}, {DISPID_VXEVENT_OnClose, L"OnClose", {}},
    };
    // The second events interface: the same nine with offsets as double, then its own.
    std::vector<Ev> events2 = events;
    // Positions 1 and 2 are OnChangeSelection and OnMoveCaret, the two events that carry offsets.
    // An event inserted before them in the first table would make these two lines change the wrong
    // rows. The copied rows keep the dispids and names, so an event has the same number in both
    // interfaces.
    events2[1].Params = {{L"Sel", "VARIANT_BOOL"}, {L"StartSel", "double"}, {L"EndSel", "double"}};
    events2[2].Params = {{L"offset", "double"}};
    events2.push_back({DISPID_VXEVENT2_OnHighlightRemoved, L"OnHighlightRemoved", {{L"id", "long"}}});
    events2.push_back({DISPID_VXEVENT2_OnHighlightClick, L"OnHighlightClick", {{L"id", "long"}, {L"offset", "double"}}});
    events2.push_back({DISPID_VXEVENT2_OnProgress, L"OnProgress",
                       {{L"operation", "TxOperation"}, {L"done", "double"}, {L"total", "double"}, {L"cancel", "VARIANT_BOOL*"}}});
    // Shared by the events and the enumerations below. Each use fetches the attributes and
    // releases them through the same object before the next one overwrites the pointer.
    TYPEATTR* ta = nullptr;
    using Table = std::pair<const GUID*, const std::vector<Ev>*>;
    for (const auto& [iid, table] : {Table{&DIID_IVeldanXEvents, &events}, Table{&DIID_IVeldanXEvents2, &events2}}) {
        Ptr<ITypeInfo> ev = Info(*iid);
        ASSERT_TRUE(ev);
        ASSERT_EQ(ev->GetTypeAttr(&ta), S_OK);
        ASSERT_EQ(ta->cFuncs, table->size());
        ev->ReleaseTypeAttr(ta);
        for (UINT i = 0; i < table->size(); ++i) {
            const Ev& want = (*table)[i];
            FUNCDESC* fd = nullptr;
            ASSERT_EQ(ev->GetFuncDesc(i, &fd), S_OK);
            EXPECT_EQ(fd->memid, want.Id);
            EXPECT_EQ(fd->invkind, INVOKE_FUNC);
            // The events are a pure dispatch interface, called through IDispatch::Invoke on the
            // host's sink. There is no vtable half to go to, and the functions return void instead
            // of HRESULT, so ExpectMembers does not fit them.
            EXPECT_EQ(fd->funckind, FUNC_DISPATCH);
            EXPECT_EQ(TypeName(ev.p, fd->elemdescFunc.tdesc), "void");
            ASSERT_EQ(size_t(fd->cParams), want.Params.size());
            // Room for the event's name and four parameters, which OnProgress fills completely. An
            // event with five parameters needs a larger array, and the 5 in the GetNames call has
            // to follow; otherwise the count check below fails.
            BSTR names[5] = {};
            UINT got = 0;
            ev->GetNames(fd->memid, names, 5, &got);
            // Fatal, because the loop reads names[p + 1] for each expected parameter. Unlike the
            // methods above, an event has no result, so the number of names is exact: 4 for
            // OnChangeSelection.
            ASSERT_EQ(got, 1 + want.Params.size());
            EXPECT_STREQ(names[0], want.Name);
            for (size_t p = 0; p < want.Params.size(); ++p) {
                EXPECT_STREQ(names[p + 1], want.Params[p].Name);
                EXPECT_EQ(TypeName(ev.p, fd->lprgelemdescParam[p].tdesc), want.Params[p].Type);
            }
            for (BSTR b : names) SysFreeString(b);
            ev->ReleaseFuncDesc(fd);
        }
    }

    // Enumerations: names and values.
    struct En {
        const wchar_t* Type;
        std::vector<std::pair<const wchar_t*, LONG>> Values;
    };
    // The position of a pair is the constant's place in the enumeration, and the number beside it
    // is its value. Both are checked, so constants that swapped places fail even if each kept its
    // value.
    const std::vector<En> enums = {
        {L"TxOffsetMode", {{L"omHex", 0}, {L"omDec", 1}}},
        {L"TxHexMode", {{L"hmHex", 0}, {L"hmDec", 1}, {L"hmBin", 2}}},
        {L"TxBevelCut", {{L"bvNone", 0}, {L"bvLowered", 1}, {L"bvRaised", 2}, {L"bvSpace", 3}}},
        {L"TxBevelKind", {{L"bkNone", 0}, {L"bkTile", 1}, {L"bkSoft", 2}, {L"bkFlat", 3}}},
        {L"TxValueKind", {{L"vkInt8", 0}, {L"vkUInt8", 1}, {L"vkInt16", 2}, {L"vkUInt16", 3}, {L"vkInt32", 4},
                          {L"vkUInt32", 5}, {L"vkInt64", 6}, {L"vkUInt64", 7}, {L"vkFloat32", 8}, {L"vkFloat64", 9},
                          {L"vkDosDateTime", 10}, {L"vkFileTime", 11}, {L"vkUnixTime32", 12}, {L"vkUnixTime64", 13},
                          {L"vkGuid", 14}}},
        {L"TxCopyFormat", {{L"cfHexSpaced", 0}, {L"cfHexPlain", 1}, {L"cfCArray", 2}, {L"cfPythonBytes", 3},
                           {L"cfBase64", 4}, {L"cfTextDump", 5}}},
        {L"TxOperation", {{L"opOpen", 0}, {L"opSave", 1}, {L"opSearch", 2}, {L"opReplace", 3}, {L"opPrint", 4},
                          {L"opCopyToText", 5}, {L"opFormat", 6}}},
    };
    for (const En& e : enums) {
        ITypeInfo* found[1] = {};
        MEMBERID ids[1];
        // On entry the most matches wanted, on return the number found. It must not exceed the
        // length of the two arrays.
        USHORT n = 1;
        // As with IsName, FindName may write the library's spelling into the buffer, so it works
        // on a copy.
        std::wstring name = e.Type;
        ASSERT_EQ(Lib->FindName(name.data(), 0, found, ids, &n), S_OK);
        ASSERT_EQ(n, 1);
        Ptr<ITypeInfo> ti;
        // FindName returns a reference that the caller has to release. Assigning the raw member
        // passes that reference on without adding another.
        ti.p = found[0];
        ASSERT_EQ(ti->GetTypeAttr(&ta), S_OK);
        ASSERT_EQ(ta->cVars, e.Values.size());
        ti->ReleaseTypeAttr(ta);
        for (UINT v = 0; v < e.Values.size(); ++v) {
            VARDESC* vd = nullptr;
            ASSERT_EQ(ti->GetVarDesc(v, &vd), S_OK);
            Bstr vn;
            ti->GetDocumentation(vd->memid, vn.Put(), nullptr, nullptr, nullptr);
            EXPECT_EQ(vn.Str(), e.Values[v].first);
            // The constant inside the VARDESC belongs to the type information, so the conversion
            // is done on a copy. Bringing it to VT_I4 first makes lVal the valid member whatever
            // integer type the library stores.
            Var value;
            VariantCopy(&value, vd->lpvarValue);
            VariantChangeType(&value, &value, 0, VT_I4);
            EXPECT_EQ(value.lVal, e.Values[v].second);
            // The copy in value is independent of vd, so the description can go back at the end of
            // each round.
            ti->ReleaseVarDesc(vd);
        }
    }

    // The class: IVeldanX default beside IVeldanX2 and IVeldanX3, IVeldanXEvents default source
    // beside IVeldanXEvents2.
    ExpectClass(Lib.p, {{&IID_IVeldanX, IMPLTYPEFLAG_FDEFAULT},
                        {&IID_IVeldanX2, 0},
                        {&IID_IVeldanX3, 0},
                        {&DIID_IVeldanXEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                        {&DIID_IVeldanXEvents2, IMPLTYPEFLAG_FSOURCE}});
}

}  // namespace
