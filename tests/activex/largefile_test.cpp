// The largest document a 32-bit offset reaches, on a sparse file: opened without being read whole,
// read, searched, edited and undone at its far end; files one byte larger and more are refused.
#include "Common.h"
#include "SparseFile.h"

using namespace vxtest;

namespace {

constexpr int64_t kLargest = 0x7FFFFFFF;

class LargeFileTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        if (!HasFatalFailure()) Create(X);
    }
    void TearDown() override {
        X.Reset();  // closes the document's file, so that it can be deleted
        ComTest::TearDown();
    }
    VARIANT_BOOL Open(const std::wstring& path) {
        Bstr n(path.c_str());
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(X->OpenFile(n.s, &ok), S_OK);
        return ok;
    }
    LONG Size() {
        LONG n = -1;
        EXPECT_EQ(X->get_DataSize(&n), S_OK);
        return n;
    }
    std::string Bytes(int64_t first, size_t count) {
        std::string r;
        for (size_t i = 0; i < count; ++i) {
            BYTE b = 0;
            EXPECT_EQ(X->GetByteData(LONG(first + int64_t(i)), &b), S_OK);
            r += char(b);
        }
        return r;
    }
    std::wstring FileName() {
        Bstr b;
        EXPECT_EQ(X->get_FileName(b.Put()), S_OK);
        return b.Str();
    }
    LONG Caret() {
        LONG c = -1;
        EXPECT_EQ(X->GetCurrentAdr(&c), S_OK);
        return c;
    }
    // A key pressed and released in the control's window, as a user presses it.
    void Key(WPARAM vk) {
        HWND wnd = nullptr;
        Ptr<IOleWindow> w;
        ASSERT_EQ(X->QueryInterface(IID_IOleWindow, w.PutVoid()), S_OK);
        ASSERT_EQ(w->GetWindow(&wnd), S_OK);
        SendMessageW(wnd, WM_KEYDOWN, vk, 1);
        SendMessageW(wnd, WM_KEYUP, vk, 0xC0000001);
    }

    Ptr<IVeldanX> X;
};

TEST_F(LargeFileTest, TheLargestDocumentIsReadSearchedEditedAndUndone) {
    const TMark start{0x10, "start"}, middle{kLargest / 2, "middle"}, end{kLargest - 7, "the end"};
    TSparseFile file(L"vx-largest", kLargest, {start, middle, end});
    ASSERT_FALSE(file.Path.empty()) << "no room for a sparse file";

    ASSERT_EQ(Open(file.Path), VARIANT_TRUE);
    ASSERT_EQ(Size(), kLargest);
    EXPECT_EQ(FileName(), file.Path);
    for (const TMark& m : {start, middle, end}) {
        SCOPED_TRACE(m.Bytes);
        EXPECT_EQ(Bytes(m.Offset, m.Bytes.size()), m.Bytes);
    }
    // The holes between the marks read as the zeros they are, on either side of each mark.
    EXPECT_EQ(Bytes(middle.Offset - 2, 2), std::string(2, '\0'));
    EXPECT_EQ(Bytes(kLargest / 4 * 3, 4), std::string(4, '\0'));

    // A search from a little before the end, without regard to case, lands on the last mark.
    ASSERT_EQ(X->GotoAdr(LONG(kLargest - (1 << 20))), S_OK);
    Bstr pattern(L"THE END");
    VARIANT_BOOL found = VARIANT_FALSE;
    ASSERT_EQ(X->SearchStr(pattern.s, VARIANT_FALSE, VARIANT_TRUE, &found), S_OK);
    ASSERT_EQ(found, VARIANT_TRUE);
    EXPECT_EQ(Caret(), end.Offset);

    // The host writes over a byte of the middle; the history is not involved.
    ASSERT_EQ(X->SetByteData(LONG(middle.Offset), 'M'), S_OK);
    EXPECT_EQ(Bytes(middle.Offset, 6), "Middle");

    // Delete takes the occurrence the search selected; Undo gives it back, Redo takes it again.
    Key(VK_DELETE);
    ASSERT_EQ(Size(), kLargest - 7);
    ASSERT_EQ(X->Undo(), S_OK);
    ASSERT_EQ(Size(), kLargest);
    EXPECT_EQ(Bytes(end.Offset, 7), "the end");
    EXPECT_EQ(Bytes(middle.Offset, 6), "Middle");
    ASSERT_EQ(X->Redo(), S_OK);
    EXPECT_EQ(Size(), kLargest - 7);
    EXPECT_EQ(Bytes(start.Offset, 5), "start");
}

// A file beyond what a 32-bit offset reaches is refused whole, however its length looks in
// 32 bits (one past the largest; all ones; the low word of a tiny file): the document, its
// bytes and its name stay as they were.
TEST_F(LargeFileTest, LargerFilesAreRefusedAndTheDocumentStays) {
    TSparseFile small(L"vx-small", 3, {{0, "abc"}});
    ASSERT_FALSE(small.Path.empty());
    ASSERT_EQ(Open(small.Path), VARIANT_TRUE);
    for (int64_t size : {kLargest + 1, int64_t(0xFFFFFFFF), (int64_t(1) << 32) + 5}) {
        SCOPED_TRACE(size);
        TSparseFile big(L"vx-toolarge", size, {{0, "xyz"}});
        ASSERT_FALSE(big.Path.empty()) << "no room for a sparse file";
        EXPECT_EQ(Open(big.Path), VARIANT_FALSE);
        EXPECT_EQ(Size(), 3);
        EXPECT_EQ(Bytes(0, 3), "abc");
        EXPECT_EQ(FileName(), small.Path);
    }
}

}  // namespace
