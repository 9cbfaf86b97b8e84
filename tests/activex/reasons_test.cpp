// The errors a refused member raises through COM: the result and a message that names the member
// and says why (an operation under way, an argument outside the document, the size limit).
#include <functional>
#include <string>

#include "Common.h"
#include "SparseFile.h"
#include "activex/VeldanXDispids.h"

using namespace vxtest;

namespace {

class ReasonsTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Create(X));
        ASSERT_EQ(X->QueryInterface(IID_IVeldanX2, X2.PutVoid()), S_OK);
    }
    void TearDown() override {
        X2.Reset();
        X.Reset();
        ComTest::TearDown();
    }
    // The call's result, and the error information it left naming member with every fragment.
    static void ExpectError(HRESULT got, HRESULT want, const std::wstring& member,
                            std::initializer_list<const wchar_t*> fragments) {
        EXPECT_EQ(got, want);
        const ErrorText e = LastError();
        EXPECT_TRUE(e.Present);
        EXPECT_EQ(e.Description.rfind(member + L": ", 0), 0u) << std::string(e.Description.begin(), e.Description.end());
        for (const wchar_t* f : fragments)
            EXPECT_NE(e.Description.find(f), std::wstring::npos) << std::string(f, f + wcslen(f));
    }
    Ptr<IVeldanX> X;
    Ptr<IVeldanX2> X2;
};

// Outside an operation: what the arguments or the document's limit refuse.
TEST_F(ReasonsTest, RefusedArgumentsNameTheMemberAndTheirReason) {
    ASSERT_EQ(X->SetDataSize(7), S_OK);
    const struct {
        const wchar_t* Member;
        HRESULT Want;
        std::initializer_list<const wchar_t*> Says;
        std::function<HRESULT()> Call;
    } cases[] = {
        {L"SetDataSize", E_INVALIDARG, {L"2147483647"}, [&] { return X->SetDataSize(-2); }},
        {L"SetDataSize", E_INVALIDARG, {L"2147483647"}, [&] { return X->SetDataSize(INT32_MAX); }},
        {L"MoveCells", E_INVALIDARG, {L"outside the document"}, [&] { return X->MoveCells(-1, 2, 0); }},
        {L"MoveCells", E_INVALIDARG, {L"outside the document"}, [&] { return X->MoveCells(0, 1, INT32_MAX - 1); }},
        {L"SetByteData64", E_INVALIDARG, {L"outside the document"}, [&] { return X2->SetByteData64(8, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Member, c.Member + wcslen(c.Member)));
        SetErrorInfo(0, nullptr);
        ExpectError(c.Call(), c.Want, c.Member, c.Says);
        LONG size = 0;
        ASSERT_EQ(X->get_DataSize(&size), S_OK);
        EXPECT_EQ(size, 8);
    }
}

// While an open is under way (its events come before it ends), the members that would start
// another operation fail with E_PENDING, each naming itself; the open completes.
TEST_F(ReasonsTest, MembersThatWouldStartAnotherOperationNameThemselvesWhileOneRuns) {
    TSparseFile file(L"vx-reasons", 64, {{0, "head"}});
    ASSERT_FALSE(file.Path.empty());
    Bstr name(file.Path.c_str()), other(L"vx-reasons-never.bin"), pat(L"head"), rep(L"HEAD");
    VARIANT_BOOL ok = 7;
    double at = 0;
    const struct {
        const wchar_t* Member;
        std::function<HRESULT()> Call;
    } calls[] = {
        {L"OpenFile", [&] { return X->OpenFile(name.s, &ok); }},
        {L"SaveFile", [&] { return X->SaveFile(other.s, &ok); }},
        {L"SearchStr", [&] { return X->SearchStr(pat.s, VARIANT_TRUE, VARIANT_TRUE, &ok); }},
        {L"ReplaceStr", [&] { return X->ReplaceStr(pat.s, VARIANT_TRUE, VARIANT_TRUE, rep.s, &ok); }},
        {L"SearchFrom", [&] { return X2->SearchFrom(pat.s, VARIANT_TRUE, VARIANT_TRUE, 0, &at); }},
        {L"PrintFile", [&] { return X->PrintFile(); }},
    };
    Sink sink;
    DWORD cookie = 0;
    Ptr<IConnectionPoint> cp;
    ASSERT_EQ(Advise(X.p, &sink, cookie, cp.Put()), S_OK);
    bool called = false;
    sink.OnEvent = [&](const Event& e) {
        VARIANT_BOOL busy = VARIANT_FALSE;
        if (called || e.Id != DISPID_VXEVENT_OnUndoRedo || X2->get_Busy(&busy) != S_OK || !busy) return;
        called = true;
        for (const auto& c : calls) {
            SCOPED_TRACE(std::string(c.Member, c.Member + wcslen(c.Member)));
            SetErrorInfo(0, nullptr);
            ExpectError(c.Call(), E_PENDING, c.Member, {L"Busy is True"});
        }
        // The history refuses these inside its own report, as it always has, without an error.
        EXPECT_EQ(X->Undo(), S_OK);
        EXPECT_EQ(X->Redo(), S_OK);
    };
    ASSERT_EQ(X->OpenFile(name.s, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_TRUE(called);
    BYTE b = 0;
    ASSERT_EQ(X->GetByteData(0, &b), S_OK);
    EXPECT_EQ(b, 'h');
    sink.OnEvent = nullptr;
    cp->Unadvise(cookie);
}

}  // namespace
