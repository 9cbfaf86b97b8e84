// Clipboard commands that the clipboard cannot take, through COM: selections too large for it
// refused with E_OUTOFMEMORY and a reason, a cut into a clipboard held by another program
// removing nothing; the clipboard, the document and the history as they were.
#include <atomic>
#include <thread>

#include "ClipboardMarker.h"
#include "Common.h"
#include "SparseFile.h"

using namespace vxtest;

namespace {

// The marker alone: nothing was emptied, nothing added.
bool OnlyTheMarker() {
    if (!OpenClipboard(nullptr)) return false;
    const bool marker = IsClipboardFormatAvailable(MarkerFormat()) != 0;
    const bool other = IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_UNICODETEXT) ||
                       IsClipboardFormatAvailable(RegisterClipboardFormatW(L"CF_HexText"));
    CloseClipboard();
    return marker && !other;
}

class ClipSizeTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        if (HasFatalFailure()) return;
        Create(X);
        if (!HasFatalFailure()) {
            ASSERT_EQ(X->QueryInterface(IID_IVeldanX2, X2.PutVoid()), S_OK);
        }
    }
    void TearDown() override {
        X2.Reset();
        X.Reset();  // closes the document's file, so that it can be deleted
        ComTest::TearDown();
    }
    void Open(const std::wstring& path) {
        Bstr n(path.c_str());
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(X->OpenFile(n.s, &ok), S_OK);
        ASSERT_EQ(ok, VARIANT_TRUE);
    }
    double Size64() {
        double n = -1;
        EXPECT_EQ(X2->get_DataSize64(&n), S_OK);
        return n;
    }

    Ptr<IVeldanX> X;
    Ptr<IVeldanX2> X2;
};

// 2^32 + 16 bytes: a count cut to 32 bits is 16, and the 32-bit control used to make blocks for
// that and copy the whole selection into them. Both controls refuse it whole (more than 1 GiB).
TEST_F(ClipSizeTest, CopyAndCutOfMoreThanFourGigabytesAreRefused) {
    constexpr int64_t kSize = (int64_t(1) << 32) + 16;
    TSparseFile file(L"vx-4g16", kSize, {{0, "head"}, {kSize - 4, "tail"}});
    ASSERT_FALSE(file.Path.empty()) << "no room for a sparse file";
    ASSERT_EQ(X2->put_LargeDocuments(VARIANT_TRUE), S_OK);
    Open(file.Path);
    ASSERT_EQ(X2->SetSelection64(VARIANT_TRUE, 0, double(kSize - 1)), S_OK);
    const struct { const wchar_t* member; HRESULT (STDMETHODCALLTYPE IVeldanX::*run)(); } commands[] = {
        {L"Copy", &IVeldanX::Copy},
        {L"Cut", &IVeldanX::Cut},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(std::string(c.member, c.member + wcslen(c.member)));
        PlaceMarker();
        EXPECT_EQ((X.p->*c.run)(), E_OUTOFMEMORY);
        const ErrorText e = LastError();
        EXPECT_TRUE(e.Present);
        EXPECT_EQ(e.Description.find(c.member), 0u);
        EXPECT_NE(e.Description.find(L"1 GiB"), std::wstring::npos);
        EXPECT_TRUE(OnlyTheMarker()) << "the clipboard is left as it was";
        EXPECT_EQ(Size64(), double(kSize));
        VARIANT_BOOL modified = VARIANT_TRUE;
        EXPECT_EQ(X->get_Modified(&modified), S_OK);
        EXPECT_EQ(modified, VARIANT_FALSE);
    }
    // The selection and the bytes are still there.
    double first = -1, last = -1;
    EXPECT_EQ(X2->get_SelStart64(&first), S_OK);
    EXPECT_EQ(X2->get_SelEnd64(&last), S_OK);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, double(kSize - 1));
    BYTE b = 0;
    EXPECT_EQ(X2->GetByteData64(double(kSize - 1), &b), S_OK);
    EXPECT_EQ(b, 'l');
}

// Another program holds the clipboard open: the Cut copies nothing, so it removes nothing either.
TEST_F(ClipSizeTest, ACutWhileAnotherProgramHoldsTheClipboardRemovesNothing) {
    ASSERT_EQ(X->SetDataSize(9), S_OK);
    for (LONG i = 0; i < 10; ++i) ASSERT_EQ(X->SetByteData(i, BYTE('0' + i)), S_OK);
    ASSERT_EQ(X->SetSelection(VARIANT_TRUE, 2, 5), S_OK);
    std::atomic<bool> held{false}, release{false};
    std::thread other([&] {
        HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        if (OpenClipboard(w)) {
            held = true;
            while (!release) Sleep(5);
            CloseClipboard();
        }
        release = true;
        DestroyWindow(w);
    });
    while (!held && !release) Sleep(5);
    ASSERT_TRUE(held) << "the other thread could not open the clipboard";
    EXPECT_EQ(X->Cut(), S_OK);  // silent, as a copy to a held clipboard always was
    release = true;
    other.join();
    long size = -1;
    VARIANT_BOOL modified = VARIANT_TRUE;
    BYTE b = 0;
    EXPECT_EQ(X->get_DataSize(&size), S_OK);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(X->get_Modified(&modified), S_OK);
    EXPECT_EQ(modified, VARIANT_FALSE);
    EXPECT_EQ(X->GetByteData(2, &b), S_OK);
    EXPECT_EQ(b, '2');
    // With the clipboard free the same Cut goes through.
    ASSERT_EQ(X->Cut(), S_OK);
    EXPECT_EQ(X->get_DataSize(&size), S_OK);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(X->GetByteData(2, &b), S_OK);
    EXPECT_EQ(b, '6');
}

// 187 MB shown one byte a line in binary: about 23 characters a byte, over 4 GiB of text, which
// a 32-bit length wraps. Refused by both controls, as is the same dump through CopyAs.
TEST_F(ClipSizeTest, ADumpOfMoreThanFourGigabytesIsRefused) {
    constexpr int64_t kSize = 187000000;
    TSparseFile file(L"vx-187m", kSize, {{0, "x"}});
    ASSERT_FALSE(file.Path.empty()) << "no room for a sparse file";
    Open(file.Path);
    ASSERT_EQ(X->put_BytesPerLine(1), S_OK);
    ASSERT_EQ(X->put_HexMode(hmBin), S_OK);
    ASSERT_EQ(X->SetSelection(VARIANT_TRUE, 0, LONG(kSize - 1)), S_OK);
    PlaceMarker();
    EXPECT_EQ(X->CopyToText(), E_OUTOFMEMORY);
    const ErrorText e = LastError();
    EXPECT_TRUE(e.Present);
    EXPECT_EQ(e.Description.find(L"CopyToText"), 0u);
    EXPECT_TRUE(OnlyTheMarker());

    // Within the 64 MiB that the copy formats take, and still over 1 GiB of dump.
    ASSERT_EQ(X->SetSelection(VARIANT_TRUE, 0, (64 << 20) - 1), S_OK);
    EXPECT_EQ(X2->CopyAs(cfTextDump), E_OUTOFMEMORY);
    EXPECT_NE(LastError().Description.find(L"CopyAs"), std::wstring::npos);
    EXPECT_TRUE(OnlyTheMarker());
    Bstr text;
    EXPECT_EQ(X2->FormatSelection(cfTextDump, text.Put()), E_OUTOFMEMORY);
}

}  // namespace
