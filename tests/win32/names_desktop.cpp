// Unicode names in the Win32 platform's modal boxes: the save prompt shows the document's name
// with its real characters, and the file dialogs hand back the chosen name unchanged.
#include "Host.h"

namespace veldan::test {
namespace {

// Drives the save prompt and the file dialogs for real and compares names as wide text, so a lossy
// conversion shows up. Each test creates a TWindowAnswerer before the call that opens a modal box,
// because that call does not return until the box is answered. The answerer's callback reads the
// box's child windows through an enumeration callback, whose LPARAM points at the caller's result,
// and then presses a button. The checks run once the modal call has returned.
BOOL CALLBACK AddChildTextW(HWND c, LPARAM lp) {
    wchar_t buf[512] = {};
    GetWindowTextW(c, buf, 512);
    *reinterpret_cast<std::wstring*>(lp) += std::wstring(buf) + L"|";
    return TRUE;
}

// Returning FALSE stops the enumeration at the first visible edit. With no match the caller's
// handle keeps its initial null.
BOOL CALLBACK FindEdit(HWND c, LPARAM lp) {
    char cls[32] = {};
    GetClassNameA(c, cls, sizeof cls);
    if (_stricmp(cls, "Edit") == 0 && IsWindowVisible(c)) {
        *reinterpret_cast<HWND*>(lp) = c;
        return FALSE;
    }
    return TRUE;
}

class NamesHosted : public HostedControl {};

TEST_F(NamesHosted, SavePromptShowsTheNameWithItsRealCharacters) {
    TVeldan& v = Make(8);
    const std::string name = "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\\xF0\x9F\x98\x80 \xC4\x80.bin";
    v.Document().SetFileName(name);
    v.Document().SetModified(true);
    std::wstring texts;
    // The texts are gathered before IDNO is pressed, since the press closes the box and its
    // children go with it.
    TWindowAnswerer answer("#32770", "Warning", [&](HWND w) {
        EnumChildWindows(w, &AddChildTextW, LPARAM(&texts));
        PressButton(w, IDNO);
    });
    EXPECT_TRUE(v.CanClose());
    EXPECT_TRUE(answer.Answered);
    EXPECT_NE(texts.find(L"Save changes to " + W(name) + L"?"), std::wstring::npos);
}

TEST(Win32NameDialogs, FileDialogsCarryUnicodeNamesBothWays) {
    THostWindow host;
    win32::TWin32Platform plat(host.Wnd);
    const std::string dir = TempDir();
    const struct {
        bool Save;
        std::string Initial, Typed;  // Typed empty: confirm the initial name as shown
    } cases[] = {
        {false, "", dir + "\\\xE6\x97\xA5\xE6\x9C\xAC.bin"},
        {true, "", dir + "\\\xF0\x9F\x98\x80.bin"},
        {true, dir + "\\sub\xEF\xBC\xBCinner \xC4\x80.bin", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed + c.Initial);
        std::wstring shown;
        TWindowAnswerer answer("#32770", "", [&](HWND w) {
            HWND edit = nullptr;
            EnumChildWindows(w, &FindEdit, LPARAM(&edit));
            if (edit) {
                wchar_t buf[1024] = {};
                GetWindowTextW(edit, buf, 1024);
                shown = buf;
                // With Typed empty the field is left alone, so OK confirms the name the dialog was
                // given.
                if (!c.Typed.empty()) SendMessageW(edit, WM_SETTEXT, 0, LPARAM(W(c.Typed).c_str()));
            }
            PressButton(w, IDOK);
        });
        std::string name = c.Initial;
        bool ok = c.Save ? plat.SaveFileDialog(name) : plat.OpenFileDialog(name);
        EXPECT_TRUE(answer.Answered);
        ASSERT_TRUE(ok);
        if (!c.Initial.empty()) {
            // The field may show only part of the initial path, so the shown text is looked up
            // inside it. An empty string would be found too, hence the next check.
            EXPECT_NE(W(c.Initial).find(shown), std::wstring::npos);
            EXPECT_FALSE(shown.empty());
        }
        EXPECT_EQ(name, c.Typed.empty() ? c.Initial : c.Typed);
    }
}

}  // namespace
}  // namespace veldan::test
