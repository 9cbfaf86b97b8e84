// The second interface on the same object: identity, late binding of old and new names through
// one IDispatch, and the second events interface beside the first.
#include "Common.h"
#include "TypedSink.h"

#include "activex/VeldanXDispids.h"

using namespace vxtest;

namespace {

class SecondInterfaceTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        if (HasFatalFailure()) return;
        Create(X);
        if (HasFatalFailure()) return;
        ASSERT_EQ(X->QueryInterface(IID_IVeldanX2, X2.PutVoid()), S_OK);
    }
    void TearDown() override {
        X2.Reset();
        X.Reset();
        ComTest::TearDown();
    }
    Ptr<IVeldanX> X;
    Ptr<IVeldanX2> X2;
};

TEST_F(SecondInterfaceTest, OneObjectAnswersBothInterfaces) {
    Ptr<IUnknown> u1, u2;
    X->QueryInterface(IID_IUnknown, u1.PutVoid());
    X2->QueryInterface(IID_IUnknown, u2.PutVoid());
    EXPECT_EQ(u1.p, u2.p);
    // The first interface's slots work through the second.
    ASSERT_EQ(X2->SetDataSize(40), S_OK);  // the last offset: 41 bytes
    LONG size = 0;
    ASSERT_EQ(X->get_DataSize(&size), S_OK);
    EXPECT_EQ(size, 41);

    // Names of both versions resolve through the one IDispatch, to their fixed numbers.
    Ptr<IDispatch> d;
    ASSERT_EQ(X->QueryInterface(IID_IDispatch, d.PutVoid()), S_OK);
    const struct {
        const wchar_t* Name;
        DISPID Id;
    } names[] = {
        {L"DataSize", DISPID_VX_DataSize},         {L"GotoAdr", DISPID_VX_GotoAdr},
        {L"Cursor", DISPID_VX_Cursor},             {L"LargeDocuments", DISPID_VX2_LargeDocuments},
        {L"CharCodePage", DISPID_VX2_CharCodePage}, {L"CopyAs", DISPID_VX2_CopyAs},
    };
    for (const auto& n : names) EXPECT_EQ(IdOf(d.p, n.Name), n.Id) << std::string(n.Name, n.Name + wcslen(n.Name));

    // A late-bound put and get of a new property, with the argument count checked as for the old ones.
    Var v;
    v.vt = VT_I4;
    v.lVal = 1252;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&v, &named, 1, 1};
    EXPECT_EQ(d->Invoke(DISPID_VX2_CharCodePage, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
    LONG cp = 0;
    ASSERT_EQ(X2->get_CharCodePage(&cp), S_OK);
    EXPECT_EQ(cp, 1252);
    Var args[2];
    DISPPARAMS two{args, nullptr, 2, 0};
    EXPECT_EQ(d->Invoke(DISPID_VX2_CharCodePage, IID_NULL, 0, DISPATCH_PROPERTYGET, &two, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
}

// No operation is ever under way when a host asks from outside it: nothing to cancel.
TEST_F(SecondInterfaceTest, NoOperationIsUnderWayBetweenCalls) {
    ASSERT_EQ(X2->SetDataSize(99), S_OK);
    VARIANT_BOOL busy = VARIANT_TRUE, cancelled = VARIANT_TRUE;
    ASSERT_EQ(X2->get_Busy(&busy), S_OK);
    EXPECT_EQ(busy, VARIANT_FALSE);
    EXPECT_EQ(X2->CancelOperation(), S_OK);
    Bstr pat(L"zz");
    VARIANT_BOOL found = VARIANT_TRUE;
    ASSERT_EQ(X2->SetByteData(50, 'z'), S_OK);
    ASSERT_EQ(X2->SetByteData(51, 'z'), S_OK);
    ASSERT_EQ(X2->SearchStr(pat.s, VARIANT_TRUE, VARIANT_TRUE, &found), S_OK);
    EXPECT_EQ(found, VARIANT_TRUE) << "a cancel asked for between calls stops nothing later";
    ASSERT_EQ(X2->get_LastOperationCancelled(&cancelled), S_OK);
    EXPECT_EQ(cancelled, VARIANT_FALSE);
    EXPECT_EQ(X2->get_Busy(nullptr), E_POINTER);
}

// Each event reaches the first interface's sink with long offsets and the second's with doubles.
TEST_F(SecondInterfaceTest, EventsGoToBothInterfacesWithTheirTypes) {
    TypedSink first(DIID_IVeldanXEvents), second(DIID_IVeldanXEvents2);
    Ptr<IConnectionPoint> p1, p2;
    DWORD c1 = 0, c2 = 0;
    ASSERT_EQ(Connect(X.p, DIID_IVeldanXEvents, &first, p1, c1), S_OK);
    ASSERT_EQ(Connect(X.p, DIID_IVeldanXEvents2, &second, p2, c2), S_OK);
    // One sink per point, as for the first.
    TypedSink extra(DIID_IVeldanXEvents2);
    DWORD c3 = 0;
    EXPECT_EQ(p2->Advise(&extra, &c3), CONNECT_E_ADVISELIMIT);

    ASSERT_EQ(X->SetDataSize(100), S_OK);
    first.Calls.clear();
    second.Calls.clear();
    ASSERT_EQ(X->SetSelection(VARIANT_TRUE, 10, 20), S_OK);
    ASSERT_EQ(X->GotoAdr(33), S_OK);
    ASSERT_EQ(X->Undo(), S_OK);
    ASSERT_EQ(first.Calls.size(), second.Calls.size());
    ASSERT_FALSE(first.Calls.empty());
    bool sawOffsets = false;
    for (size_t i = 0; i < first.Calls.size(); ++i) {
        const auto& a = first.Calls[i];
        const auto& b = second.Calls[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(a.Id, b.Id);
        EXPECT_EQ(a.Values, b.Values);
        ASSERT_EQ(a.Types.size(), b.Types.size());
        for (size_t k = 0; k < a.Types.size(); ++k) {
            if (a.Types[k] == VT_BOOL) {
                EXPECT_EQ(b.Types[k], VT_BOOL);
            } else {
                EXPECT_EQ(a.Types[k], VT_I4);
                EXPECT_EQ(b.Types[k], VT_R8);
                sawOffsets = true;
            }
        }
    }
    EXPECT_TRUE(sawOffsets);
    EXPECT_EQ(second.Calls.front(), (TypedSink::Call{DISPID_VXEVENT_OnChangeSelection, {VT_BOOL, VT_R8, VT_R8}, {-1, 10, 20}}));

    // Disconnecting the first leaves the second connected.
    ASSERT_EQ(p1->Unadvise(c1), S_OK);
    first.Calls.clear();
    second.Calls.clear();
    ASSERT_EQ(X->GotoAdr(5), S_OK);
    EXPECT_TRUE(first.Calls.empty());
    EXPECT_FALSE(second.Calls.empty());
    EXPECT_EQ(p2->Unadvise(c2), S_OK);
}

}  // namespace
