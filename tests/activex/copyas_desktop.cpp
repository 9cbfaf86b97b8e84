// CopyAs through COM, early and late bound: the system clipboard then holds exactly the text
// FormatSelection gives, and nothing of what was there before.
#include "ClipboardMarker.h"
#include "DataClient.h"

using namespace vxtest;

namespace {

// The clipboard's Unicode text, and whether the marker format placed before is still there.
struct ClipboardState {
    std::wstring Text;
    bool HasText = false, HasMarker = false;
};

ClipboardState ReadClipboard() {
    ClipboardState s;
    if (!OpenClipboard(nullptr)) return s;
    s.HasMarker = IsClipboardFormatAvailable(MarkerFormat()) != 0;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            s.HasText = true;
            s.Text = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return s;
}

class CopyAsTest : public DataTest {};

TEST_P(CopyAsTest, TheClipboardHoldsTheFormattedTextAlone) {
    Fill(40);
    ASSERT_EQ(X->SetSelection(VARIANT_TRUE, 3, 20), S_OK);
    for (LONG f : {cfHexSpaced, cfHexPlain, cfCArray, cfPythonBytes, cfBase64, cfTextDump}) {
        SCOPED_TRACE(f);
        std::wstring want;
        ASSERT_EQ(C->FormatSelection(f, want), S_OK);
        ASSERT_FALSE(want.empty());
        PlaceMarker();
        ASSERT_EQ(C->CopyAs(f), S_OK);
        const ClipboardState s = ReadClipboard();
        EXPECT_TRUE(s.HasText);
        EXPECT_EQ(s.Text, want);
        EXPECT_FALSE(s.HasMarker) << "CopyAs replaces what was there";
    }
    // The dump is CopyToText's text.
    std::wstring dump;
    ASSERT_EQ(C->FormatSelection(cfTextDump, dump), S_OK);
    ASSERT_EQ(X->CopyToText(), S_OK);
    EXPECT_EQ(ReadClipboard().Text, dump);
}

TEST_P(CopyAsTest, ARefusedCopyLeavesTheClipboardAlone) {
    Fill(4);
    PlaceMarker();
    EXPECT_EQ(C->CopyAs(42), E_INVALIDARG);
    EXPECT_FALSE(C->LastDescription().empty());
    EXPECT_TRUE(ReadClipboard().HasMarker);
}

INSTANTIATE_TEST_SUITE_P(Paths, CopyAsTest, ::testing::Bool(), PathName);

}  // namespace
