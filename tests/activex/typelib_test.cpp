// The type library carried by the module, checked member by member against the interface
// tables: names, dispids, slot order, flags, parameter names and types; events, enumerations,
// the class and the library attributes.
#include "Common.h"

#include <initializer_list>

using namespace vxtest;

namespace {

struct Param {
    const wchar_t* Name;
    const char* Type;
};
struct Member {
    DISPID Id;
    const wchar_t* Name;
    INVOKEKIND Kind;
    bool Hidden;
    std::vector<Param> Params;
    const char* Result;  // the [out, retval] type, or null
};

// IVeldanX in slot order (the seven IDispatch slots come first).
const std::vector<Member> kIVeldanX = {
    {1, L"Modified", INVOKE_PROPERTYGET, true, {}, "VARIANT_BOOL"},
    {2, L"DataSize", INVOKE_PROPERTYGET, true, {}, "long"},
    {3, L"SetByteData", INVOKE_FUNC, false, {{L"offset", "long"}, {L"Value", "unsigned char"}}, nullptr},
    {4, L"GetByteData", INVOKE_FUNC, false, {{L"offset", "long"}}, "unsigned char"},
    {5, L"CanClose", INVOKE_FUNC, false, {}, "VARIANT_BOOL"},
    {6, L"GotoCurrent", INVOKE_FUNC, false, {}, nullptr},
    {7, L"GotoEnd", INVOKE_FUNC, false, {}, nullptr},
    {8, L"GotoBegin", INVOKE_FUNC, false, {}, nullptr},
    {9, L"GotoAdr", INVOKE_FUNC, false, {{L"adr", "long"}}, nullptr},
    {10, L"MoveCells", INVOKE_FUNC, false, {{L"begAdr", "long"}, {L"endAdr", "long"}, {L"newAdr", "long"}}, nullptr},
    {11, L"OpenFile", INVOKE_FUNC, false, {{L"strFName", "BSTR"}}, "VARIANT_BOOL"},
    {12, L"NewFile", INVOKE_FUNC, false, {{L"strFName", "BSTR"}, {L"iSize", "long"}}, "VARIANT_BOOL"},
    {13, L"SaveFile", INVOKE_FUNC, false, {{L"strFName", "BSTR"}}, "VARIANT_BOOL"},
    {14, L"Undo", INVOKE_FUNC, false, {}, nullptr},
    {15, L"Redo", INVOKE_FUNC, false, {}, nullptr},
    {16, L"Cut", INVOKE_FUNC, false, {}, nullptr},
    {17, L"CopyToText", INVOKE_FUNC, false, {}, nullptr},
    {18, L"Copy", INVOKE_FUNC, false, {}, nullptr},
    {19, L"Paste", INVOKE_FUNC, false, {}, nullptr},
    {20, L"Delete", INVOKE_FUNC, false, {}, nullptr},
    {21, L"SelectAll", INVOKE_FUNC, false, {}, nullptr},
    {22, L"ToggleOffsetMode", INVOKE_FUNC, false, {}, "TxOffsetMode"},
    {23, L"ToggleHexMode", INVOKE_FUNC, false, {}, "TxHexMode"},
    {24, L"ToggleTextMode", INVOKE_FUNC, false, {}, "VARIANT_BOOL"},
    {25, L"SetActive", INVOKE_FUNC, false, {}, nullptr},
    {27, L"ReplaceStr", INVOKE_FUNC, false, {{L"pat", "BSTR"}, {L"caseSens", "VARIANT_BOOL"}, {L"bForward", "VARIANT_BOOL"}, {L"rep", "BSTR"}}, "VARIANT_BOOL"},
    {28, L"SearchStr", INVOKE_FUNC, false, {{L"pat", "BSTR"}, {L"caseSens", "VARIANT_BOOL"}, {L"bForward", "VARIANT_BOOL"}}, "VARIANT_BOOL"},
    {30, L"NextCell", INVOKE_FUNC, false, {}, nullptr},
    {31, L"PrevCell", INVOKE_FUNC, false, {}, nullptr},
    {32, L"ScrollLineNext", INVOKE_FUNC, false, {}, nullptr},
    {33, L"ScrollLinePrev", INVOKE_FUNC, false, {}, nullptr},
    {34, L"GetFileName", INVOKE_FUNC, false, {}, "BSTR"},
    {35, L"PrintFile", INVOKE_FUNC, false, {}, nullptr},
    {36, L"ToggleBytesPerLine", INVOKE_FUNC, false, {}, "unsigned char"},
    {37, L"GetCurrentAdr", INVOKE_FUNC, false, {}, "long"},
    {38, L"IntToBin", INVOKE_FUNC, false, {{L"d", "long"}}, "BSTR"},
    {39, L"BinToInt", INVOKE_FUNC, false, {{L"s", "BSTR"}}, "long"},
    {40, L"SetSelection", INVOKE_FUNC, false, {{L"bSel", "VARIANT_BOOL"}, {L"selStart", "long"}, {L"selEnd", "long"}}, nullptr},
    {41, L"ClearSelection", INVOKE_FUNC, false, {}, nullptr},
    {42, L"DrawGrid", INVOKE_FUNC, false, {}, nullptr},
    {44, L"SetDataSize", INVOKE_FUNC, false, {{L"newAdr", "long"}}, nullptr},
    {47, L"BevelInner", INVOKE_PROPERTYGET, false, {}, "TxBevelCut"},
    {47, L"BevelInner", INVOKE_PROPERTYPUT, false, {{L"", "TxBevelCut"}}, nullptr},
    {48, L"BevelOuter", INVOKE_PROPERTYGET, false, {}, "TxBevelCut"},
    {48, L"BevelOuter", INVOKE_PROPERTYPUT, false, {{L"", "TxBevelCut"}}, nullptr},
    {49, L"BevelKind", INVOKE_PROPERTYGET, false, {}, "TxBevelKind"},
    {49, L"BevelKind", INVOKE_PROPERTYPUT, false, {{L"", "TxBevelKind"}}, nullptr},
    {50, L"Ctl3D", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {50, L"Ctl3D", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {51, L"MaxUndo", INVOKE_PROPERTYGET, false, {}, "long"},
    {51, L"MaxUndo", INVOKE_PROPERTYPUT, false, {{L"", "long"}}, nullptr},
    {52, L"WantTab", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {52, L"WantTab", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {53, L"HighLightColor", INVOKE_PROPERTYGET, false, {}, "OLE_COLOR"},
    {53, L"HighLightColor", INVOKE_PROPERTYPUT, false, {{L"", "OLE_COLOR"}}, nullptr},
    {54, L"HighLightTextColor", INVOKE_PROPERTYGET, false, {}, "OLE_COLOR"},
    {54, L"HighLightTextColor", INVOKE_PROPERTYPUT, false, {{L"", "OLE_COLOR"}}, nullptr},
    {55, L"Border", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {55, L"Border", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {56, L"ClientEdge", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {56, L"ClientEdge", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {57, L"BGColor", INVOKE_PROPERTYGET, false, {}, "OLE_COLOR"},
    {57, L"BGColor", INVOKE_PROPERTYPUT, false, {{L"", "OLE_COLOR"}}, nullptr},
    {58, L"VertScrollBar", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {58, L"VertScrollBar", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {59, L"HorzScrollBar", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {59, L"HorzScrollBar", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {60, L"MenuUndoRedo", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {60, L"MenuUndoRedo", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {61, L"MenuCutCopyPaste", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {61, L"MenuCutCopyPaste", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {62, L"MenuDelete", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {62, L"MenuDelete", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {63, L"MenuBytesPerLine", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {63, L"MenuBytesPerLine", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {64, L"MenuNew", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {64, L"MenuNew", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {65, L"MenuOpen", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {65, L"MenuOpen", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {66, L"MenuSave", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {66, L"MenuSave", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {67, L"MenuSaveAs", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {67, L"MenuSaveAs", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {68, L"MenuPrint", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {68, L"MenuPrint", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {69, L"MenuClose", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {69, L"MenuClose", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {70, L"HexColor", INVOKE_PROPERTYGET, false, {}, "OLE_COLOR"},
    {70, L"HexColor", INVOKE_PROPERTYPUT, false, {{L"", "OLE_COLOR"}}, nullptr},
    {71, L"OffsetColor", INVOKE_PROPERTYGET, false, {}, "OLE_COLOR"},
    {71, L"OffsetColor", INVOKE_PROPERTYPUT, false, {{L"", "OLE_COLOR"}}, nullptr},
    {72, L"TextColor", INVOKE_PROPERTYGET, false, {}, "OLE_COLOR"},
    {72, L"TextColor", INVOKE_PROPERTYPUT, false, {{L"", "OLE_COLOR"}}, nullptr},
    {73, L"ReadOnly", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {73, L"ReadOnly", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {74, L"OffsetMode", INVOKE_PROPERTYGET, false, {}, "TxOffsetMode"},
    {74, L"OffsetMode", INVOKE_PROPERTYPUT, false, {{L"", "TxOffsetMode"}}, nullptr},
    {75, L"HexMode", INVOKE_PROPERTYGET, false, {}, "TxHexMode"},
    {75, L"HexMode", INVOKE_PROPERTYPUT, false, {{L"", "TxHexMode"}}, nullptr},
    {76, L"TextAllChars", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {76, L"TextAllChars", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {77, L"HexPos", INVOKE_PROPERTYGET, false, {}, "short"},
    {77, L"HexPos", INVOKE_PROPERTYPUT, false, {{L"", "short"}}, nullptr},
    {78, L"TextPos", INVOKE_PROPERTYGET, false, {}, "short"},
    {78, L"TextPos", INVOKE_PROPERTYPUT, false, {{L"", "short"}}, nullptr},
    {79, L"HexGroup", INVOKE_PROPERTYGET, false, {}, "unsigned char"},
    {79, L"HexGroup", INVOKE_PROPERTYPUT, false, {{L"", "unsigned char"}}, nullptr},
    {80, L"HexGap", INVOKE_PROPERTYGET, false, {}, "short"},
    {80, L"HexGap", INVOKE_PROPERTYPUT, false, {{L"", "short"}}, nullptr},
    {81, L"OffsetVisible", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {81, L"OffsetVisible", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {82, L"HexVisible", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {82, L"HexVisible", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {83, L"TextVisible", INVOKE_PROPERTYGET, false, {}, "VARIANT_BOOL"},
    {83, L"TextVisible", INVOKE_PROPERTYPUT, false, {{L"", "VARIANT_BOOL"}}, nullptr},
    {84, L"HexFont", INVOKE_PROPERTYGET, false, {}, "IFontDisp*"},
    {84, L"HexFont", INVOKE_PROPERTYPUT, false, {{L"", "IFontDisp*"}}, nullptr},
    {85, L"TextFont", INVOKE_PROPERTYGET, false, {}, "IFontDisp*"},
    {85, L"TextFont", INVOKE_PROPERTYPUT, false, {{L"", "IFontDisp*"}}, nullptr},
    {86, L"OffsetFont", INVOKE_PROPERTYGET, false, {}, "IFontDisp*"},
    {86, L"OffsetFont", INVOKE_PROPERTYPUT, false, {{L"", "IFontDisp*"}}, nullptr},
    {87, L"FileName", INVOKE_PROPERTYGET, false, {}, "BSTR"},
    {87, L"FileName", INVOKE_PROPERTYPUT, false, {{L"", "BSTR"}}, nullptr},
    {88, L"BytesPerLine", INVOKE_PROPERTYGET, false, {}, "unsigned char"},
    {88, L"BytesPerLine", INVOKE_PROPERTYPUT, false, {{L"", "unsigned char"}}, nullptr},
    {89, L"DoubleBuffered", INVOKE_PROPERTYGET, true, {}, "VARIANT_BOOL"},
    {89, L"DoubleBuffered", INVOKE_PROPERTYPUT, true, {{L"", "VARIANT_BOOL"}}, nullptr},
    {90, L"VisibleDockClientCount", INVOKE_PROPERTYGET, true, {}, "long"},
    {92, L"DrawTextBiDiModeFlagsReadingOnly", INVOKE_FUNC, false, {}, "long"},
    {-514, L"Enabled", INVOKE_PROPERTYGET, true, {}, "VARIANT_BOOL"},
    {-514, L"Enabled", INVOKE_PROPERTYPUT, true, {{L"", "VARIANT_BOOL"}}, nullptr},
    {93, L"InitiateAction", INVOKE_FUNC, false, {}, nullptr},
    {94, L"IsRightToLeft", INVOKE_FUNC, false, {}, "VARIANT_BOOL"},
    {97, L"UseRightToLeftReading", INVOKE_FUNC, false, {}, "VARIANT_BOOL"},
    {98, L"UseRightToLeftScrollBar", INVOKE_FUNC, false, {}, "VARIANT_BOOL"},
    {99, L"Visible", INVOKE_PROPERTYGET, true, {}, "VARIANT_BOOL"},
    {99, L"Visible", INVOKE_PROPERTYPUT, true, {{L"", "VARIANT_BOOL"}}, nullptr},
    {100, L"Cursor", INVOKE_PROPERTYGET, false, {}, "short"},
    {100, L"Cursor", INVOKE_PROPERTYPUT, false, {{L"", "short"}}, nullptr},
};

class TypeLibTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, Lib.Put()), S_OK);
    }
    // The text of a type as the tables write it.
    static std::string TypeName(ITypeInfo* ti, const TYPEDESC& td) {
        switch (td.vt) {
        case VT_BOOL: return "VARIANT_BOOL";
        case VT_I4: return "long";
        case VT_UI1: return "unsigned char";
        case VT_I2: return "short";
        case VT_BSTR: return "BSTR";
        case VT_HRESULT: return "HRESULT";
        case VT_VOID: return "void";
        case VT_PTR: return TypeName(ti, *td.lptdesc) + "*";
        case VT_USERDEFINED: {
            Ptr<ITypeInfo> ref;
            if (FAILED(ti->GetRefTypeInfo(td.hreftype, ref.Put()))) return "?";
            Bstr name;
            ref->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
            std::wstring w = name.Str();
            return std::string(w.begin(), w.end());
        }
        default: return "vt" + std::to_string(td.vt);
        }
    }
    Ptr<ITypeInfo> Info(const GUID& g) {
        Ptr<ITypeInfo> ti;
        EXPECT_EQ(Lib->GetTypeInfoOfGuid(g, ti.Put()), S_OK);
        return ti;
    }
    Ptr<ITypeLib> Lib;
};

TEST_F(TypeLibTest, LibraryAttributesAndTypeDescriptions) {
    TLIBATTR* a = nullptr;
    ASSERT_EQ(Lib->GetLibAttr(&a), S_OK);
    EXPECT_TRUE(IsEqualGUID(a->guid, LIBID_VeldanXControl1));
    EXPECT_EQ(a->lcid, 0x409u);
    EXPECT_EQ(a->wMajorVerNum, 1);
    EXPECT_EQ(a->wMinorVerNum, 0);
    EXPECT_TRUE(a->wLibFlags & LIBFLAG_FCONTROL);
    Lib->ReleaseTLibAttr(a);
    Bstr name, doc, help;
    ASSERT_EQ(Lib->GetDocumentation(-1, name.Put(), doc.Put(), nullptr, help.Put()), S_OK);
    EXPECT_EQ(name.Str(), L"VeldanXControl1");
    EXPECT_EQ(doc.Str(), L"VeldanXControl1 Library");
    EXPECT_EQ(help.Str(), L"");

    // Each type description with its identifier, kind, version and help string.
    struct Expect {
        const wchar_t* Name;
        const GUID* Guid;
        TYPEKIND Kind;
        const wchar_t* Help;
    };
    static const GUID kOffsetMode = {0xA4712C87, 0xB06A, 0x11D5, {0x99, 0x8C, 0xF7, 0xB5, 0xE6, 0x53, 0x0A, 0x5C}};
    static const GUID kHexMode = {0xA4712C88, 0xB06A, 0x11D5, {0x99, 0x8C, 0xF7, 0xB5, 0xE6, 0x53, 0x0A, 0x5C}};
    static const GUID kBevelCut = {0xA4712C89, 0xB06A, 0x11D5, {0x99, 0x8C, 0xF7, 0xB5, 0xE6, 0x53, 0x0A, 0x5C}};
    static const GUID kBevelKind = {0xA4712C8A, 0xB06A, 0x11D5, {0x99, 0x8C, 0xF7, 0xB5, 0xE6, 0x53, 0x0A, 0x5C}};
    const Expect types[] = {
        {L"IVeldanX", &IID_IVeldanX, TKIND_DISPATCH, L"Dispatch interface for VeldanX Control"},
        {L"IVeldanXEvents", &DIID_IVeldanXEvents, TKIND_DISPATCH, L"Events interface for VeldanX Control"},
        {L"VeldanX", &CLSID_VeldanX, TKIND_COCLASS, L"VeldanX Control"},
        {L"TxOffsetMode", &kOffsetMode, TKIND_ENUM, L""},
        {L"TxHexMode", &kHexMode, TKIND_ENUM, L""},
        {L"TxBevelCut", &kBevelCut, TKIND_ENUM, L""},
        {L"TxBevelKind", &kBevelKind, TKIND_ENUM, L""},
    };
    for (const Expect& e : types) {
        SCOPED_TRACE(::testing::Message() << "type " << std::string(e.Name, e.Name + wcslen(e.Name)));
        Ptr<ITypeInfo> ti = Info(*e.Guid);
        ASSERT_TRUE(ti);
        TYPEATTR* ta = nullptr;
        ASSERT_EQ(ti->GetTypeAttr(&ta), S_OK);
        EXPECT_EQ(ta->typekind, e.Kind);
        if (e.Kind != TKIND_DISPATCH || IsEqualGUID(*e.Guid, IID_IVeldanX)) {
            EXPECT_EQ(ta->wMajorVerNum, 1);
            EXPECT_EQ(ta->wMinorVerNum, 0);
        }
        ti->ReleaseTypeAttr(ta);
        Bstr tn, td;
        ti->GetDocumentation(MEMBERID_NIL, tn.Put(), td.Put(), nullptr, nullptr);
        EXPECT_EQ(tn.Str(), e.Name);
        EXPECT_EQ(td.Str(), e.Help);
    }
}

TEST_F(TypeLibTest, IVeldanXMembersInSlotOrder) {
    Ptr<ITypeInfo> disp = Info(IID_IVeldanX);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(disp->GetTypeAttr(&ta), S_OK);
    EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FDUAL);
    EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FDISPATCHABLE);
    disp->ReleaseTypeAttr(ta);
    // The vtable view of the dual interface.
    HREFTYPE ref = 0;
    ASSERT_EQ(disp->GetRefTypeOfImplType(-1, &ref), S_OK);
    Ptr<ITypeInfo> vt;
    ASSERT_EQ(disp->GetRefTypeInfo(ref, vt.Put()), S_OK);
    ASSERT_EQ(vt->GetTypeAttr(&ta), S_OK);
    EXPECT_EQ(ta->typekind, TKIND_INTERFACE);
    EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
    ASSERT_EQ(ta->cFuncs, kIVeldanX.size());
    EXPECT_EQ(ta->cbSizeVft, (7 + kIVeldanX.size()) * sizeof(void*));
    vt->ReleaseTypeAttr(ta);
    ASSERT_EQ(kIVeldanX.size(), 139u);

    for (UINT i = 0; i < kIVeldanX.size(); ++i) {
        const Member& m = kIVeldanX[i];
        SCOPED_TRACE(::testing::Message() << "slot " << (7 + i) << " "
                                          << std::string(m.Name, m.Name + wcslen(m.Name)));
        FUNCDESC* fd = nullptr;
        ASSERT_EQ(vt->GetFuncDesc(i, &fd), S_OK);
        EXPECT_EQ(fd->memid, m.Id);
        EXPECT_EQ(fd->invkind, m.Kind);
        EXPECT_EQ(fd->oVft, SHORT((7 + i) * sizeof(void*)));
        EXPECT_EQ((fd->wFuncFlags & FUNCFLAG_FHIDDEN) != 0, m.Hidden);
        EXPECT_EQ(TypeName(vt.p, fd->elemdescFunc.tdesc), "HRESULT");
        size_t want = m.Params.size() + (m.Result ? 1 : 0);
        ASSERT_EQ(size_t(fd->cParams), want);
        std::vector<BSTR> names(want + 1, nullptr);
        UINT got = 0;
        vt->GetNames(fd->memid, names.data(), UINT(names.size()), &got);
        Bstr member;
        vt->GetDocumentation(fd->memid, member.Put(), nullptr, nullptr, nullptr);
        EXPECT_EQ(member.Str(), m.Name);
        for (size_t p = 0; p < m.Params.size(); ++p) {
            const ELEMDESC& ed = fd->lprgelemdescParam[p];
            EXPECT_EQ(TypeName(vt.p, ed.tdesc), m.Params[p].Type) << "parameter " << p;
            EXPECT_EQ(ed.paramdesc.wParamFlags & (PARAMFLAG_FIN | PARAMFLAG_FOUT | PARAMFLAG_FRETVAL),
                      PARAMFLAG_FIN);
            // Methods carry their parameter names; a put's value is unnamed.
            if (m.Kind == INVOKE_FUNC && got == want + 1)
                EXPECT_STREQ(names[p + 1], m.Params[p].Name) << "parameter " << p;
        }
        if (m.Kind == INVOKE_FUNC) EXPECT_GE(got, 1u + m.Params.size());
        if (m.Result) {
            const ELEMDESC& ed = fd->lprgelemdescParam[want - 1];
            EXPECT_EQ(TypeName(vt.p, ed.tdesc), std::string(m.Result) + "*");
            EXPECT_EQ(ed.paramdesc.wParamFlags & (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL),
                      PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
        }
        for (BSTR b : names) SysFreeString(b);
        vt->ReleaseFuncDesc(fd);
    }
}

TEST_F(TypeLibTest, ColourPropertiesUseTheStandardOleColour) {
    Ptr<ITypeInfo> disp = Info(IID_IVeldanX);
    HREFTYPE ref = 0;
    ASSERT_EQ(disp->GetRefTypeOfImplType(-1, &ref), S_OK);
    Ptr<ITypeInfo> vt;
    ASSERT_EQ(disp->GetRefTypeInfo(ref, vt.Put()), S_OK);
    FUNCDESC* fd = nullptr;
    // Slot of HighLightColor's get: table 1 (41), the four bevel properties (8), MaxUndo and
    // WantTab (4).
    ASSERT_EQ(vt->GetFuncDesc(41 + 8 + 4, &fd), S_OK);
    EXPECT_EQ(fd->memid, 53);
    const TYPEDESC& td = *fd->lprgelemdescParam[0].tdesc.lptdesc;
    ASSERT_EQ(td.vt, VT_USERDEFINED);
    Ptr<ITypeInfo> alias;
    ASSERT_EQ(vt->GetRefTypeInfo(td.hreftype, alias.Put()), S_OK);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(alias->GetTypeAttr(&ta), S_OK);
    static const GUID kOleColor = {0x66504301, 0xBE0F, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
    EXPECT_TRUE(IsEqualGUID(ta->guid, kOleColor));
    EXPECT_EQ(ta->typekind, TKIND_ALIAS);
    EXPECT_EQ(ta->tdescAlias.vt, VT_UI4);
    alias->ReleaseTypeAttr(ta);
    vt->ReleaseFuncDesc(fd);
}

TEST_F(TypeLibTest, EventsEnumerationsAndClass) {
    struct Ev {
        DISPID Id;
        const wchar_t* Name;
        std::vector<Param> Params;
    };
    const std::vector<Ev> events = {
        {1, L"OnUndoRedo", {{L"bEnableUndo", "VARIANT_BOOL"}, {L"bEnableRedo", "VARIANT_BOOL"}}},
        {2, L"OnChangeSelection", {{L"Sel", "VARIANT_BOOL"}, {L"StartSel", "long"}, {L"EndSel", "long"}}},
        {3, L"OnMoveCaret", {{L"offset", "long"}}},
        {4, L"OnChangeInputMode", {{L"bIns", "VARIANT_BOOL"}}},
        {5, L"OnGetFocus", {}}, {6, L"OnKillFocus", {}}, {7, L"OnActivate", {}},
        {8, L"OnPasteEnable", {}}, {9, L"OnClose", {}},
    };
    Ptr<ITypeInfo> ev = Info(DIID_IVeldanXEvents);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(ev->GetTypeAttr(&ta), S_OK);
    ASSERT_EQ(ta->cFuncs, events.size());
    ev->ReleaseTypeAttr(ta);
    for (UINT i = 0; i < events.size(); ++i) {
        FUNCDESC* fd = nullptr;
        ASSERT_EQ(ev->GetFuncDesc(i, &fd), S_OK);
        EXPECT_EQ(fd->memid, events[i].Id);
        EXPECT_EQ(fd->invkind, INVOKE_FUNC);
        EXPECT_EQ(fd->funckind, FUNC_DISPATCH);
        EXPECT_EQ(TypeName(ev.p, fd->elemdescFunc.tdesc), "void");
        ASSERT_EQ(size_t(fd->cParams), events[i].Params.size());
        BSTR names[4] = {};
        UINT got = 0;
        ev->GetNames(fd->memid, names, 4, &got);
        ASSERT_EQ(got, 1 + events[i].Params.size());
        EXPECT_STREQ(names[0], events[i].Name);
        for (size_t p = 0; p < events[i].Params.size(); ++p) {
            EXPECT_STREQ(names[p + 1], events[i].Params[p].Name);
            EXPECT_EQ(TypeName(ev.p, fd->lprgelemdescParam[p].tdesc), events[i].Params[p].Type);
        }
        for (BSTR b : names) SysFreeString(b);
        ev->ReleaseFuncDesc(fd);
    }

    // Enumerations: names and values.
    struct En {
        const wchar_t* Type;
        std::vector<std::pair<const wchar_t*, LONG>> Values;
    };
    const std::vector<En> enums = {
        {L"TxOffsetMode", {{L"omHex", 0}, {L"omDec", 1}}},
        {L"TxHexMode", {{L"hmHex", 0}, {L"hmDec", 1}, {L"hmBin", 2}}},
        {L"TxBevelCut", {{L"bvNone", 0}, {L"bvLowered", 1}, {L"bvRaised", 2}, {L"bvSpace", 3}}},
        {L"TxBevelKind", {{L"bkNone", 0}, {L"bkTile", 1}, {L"bkSoft", 2}, {L"bkFlat", 3}}},
    };
    for (const En& e : enums) {
        ITypeInfo* found[1] = {};
        MEMBERID ids[1];
        USHORT n = 1;
        std::wstring name = e.Type;
        ASSERT_EQ(Lib->FindName(name.data(), 0, found, ids, &n), S_OK);
        ASSERT_EQ(n, 1);
        Ptr<ITypeInfo> ti;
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
            Var value;
            VariantCopy(&value, vd->lpvarValue);
            VariantChangeType(&value, &value, 0, VT_I4);
            EXPECT_EQ(value.lVal, e.Values[v].second);
            ti->ReleaseVarDesc(vd);
        }
    }

    // The class: creatable, a control, IVeldanX default, IVeldanXEvents default source.
    Ptr<ITypeInfo> cls = Info(CLSID_VeldanX);
    ASSERT_EQ(cls->GetTypeAttr(&ta), S_OK);
    EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FCANCREATE);
    EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FCONTROL);
    ASSERT_EQ(ta->cImplTypes, 2);
    cls->ReleaseTypeAttr(ta);
    for (UINT i = 0; i < 2; ++i) {
        INT flags = 0;
        ASSERT_EQ(cls->GetImplTypeFlags(i, &flags), S_OK);
        HREFTYPE ref;
        ASSERT_EQ(cls->GetRefTypeOfImplType(i, &ref), S_OK);
        Ptr<ITypeInfo> itf;
        ASSERT_EQ(cls->GetRefTypeInfo(ref, itf.Put()), S_OK);
        ASSERT_EQ(itf->GetTypeAttr(&ta), S_OK);
        if (i == 0) {
            EXPECT_TRUE(IsEqualGUID(ta->guid, IID_IVeldanX));
            EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
        } else {
            EXPECT_TRUE(IsEqualGUID(ta->guid, DIID_IVeldanXEvents));
            EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
        }
        itf->ReleaseTypeAttr(ta);
    }
}

}  // namespace
