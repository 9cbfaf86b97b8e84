// Keys from the window system: the virtual-key translation and the per-message dialog code.
#include "Host.h"

namespace veldan::test {
namespace {

TEST(Win32Keys, EveryVirtualKeyTranslatesToItsKeyOrOther) {
    const std::pair<WPARAM, TKey> named[] = {
        {VK_BACK, TKey::Backspace}, {VK_TAB, TKey::Tab},       {VK_RETURN, TKey::Enter},
        {VK_ESCAPE, TKey::Escape},  {VK_SPACE, TKey::Space},   {VK_PRIOR, TKey::PageUp},
        {VK_NEXT, TKey::PageDown},  {VK_END, TKey::End},       {VK_HOME, TKey::Home},
        {VK_LEFT, TKey::Left},      {VK_UP, TKey::Up},         {VK_RIGHT, TKey::Right},
        {VK_DOWN, TKey::Down},      {VK_INSERT, TKey::Insert}, {VK_DELETE, TKey::Delete},
    };
    for (WPARAM vk = 0; vk < 256; ++vk) {
        TKey want = TKey::Other;
        for (const auto& [code, key] : named)
            if (code == vk) want = key;
        if (vk >= '0' && vk <= '9') want = DigitKey(int(vk - '0'));
        if (vk >= 'A' && vk <= 'Z') want = LetterKey(char(vk));
        EXPECT_EQ(int(win32::KeyOfVirtualKey(vk)), int(want)) << "virtual key " << vk;
    }
    EXPECT_EQ(win32::KeyOfVirtualKey('Y'), TKey::Y);
    EXPECT_EQ(win32::KeyOfVirtualKey(VK_NUMPAD4), TKey::Other);
    EXPECT_EQ(win32::KeyOfVirtualKey(VK_F1), TKey::Other);
}

class KeyWindow : public HostedControl {
protected:
    // The modifiers the thread's key state shows, as a key message would carry them.
    void HoldModifiers(bool shift, bool ctrl, bool alt) {
        BYTE state[256] = {};
        GetKeyboardState(state);
        auto set = [&](int vk, bool down) { state[vk] = down ? 0x80 : 0; };
        set(VK_SHIFT, shift);
        set(VK_LSHIFT, shift);
        set(VK_CONTROL, ctrl);
        set(VK_LCONTROL, ctrl);
        set(VK_MENU, alt);
        set(VK_LMENU, alt);
        SetKeyboardState(state);
    }
    void TearDown() override {
        HoldModifiers(false, false, false);
        HostedControl::TearDown();
    }
    LRESULT AskAbout(UINT message, WPARAM vk) {
        MSG m{};
        m.hwnd = Hwnd();
        m.message = message;
        m.wParam = vk;
        m.lParam = message == WM_KEYUP ? LPARAM(0xC0000001) : 1;
        return SendMessageA(Hwnd(), WM_GETDLGCODE, vk, LPARAM(&m));
    }
};

// Asked about one key message, the window answers DLGC_WANTMESSAGE exactly when the control's
// key table wants the key with the modifiers held; the flags of the dialog code stay as they are.
TEST_F(KeyWindow, AKeyMessageIsTheControlsWhenItsTableWantsTheKey) {
    TVeldan& c = Make(64);
    const bool states[][3] = {{false, false, false}, {true, false, false}, {false, true, false},
                              {false, false, true},  {true, true, false},  {false, true, true}};
    for (bool wantTab : {true, false}) {
        c.SetWantTab(wantTab);
        const LRESULT base = SendMessageA(Hwnd(), WM_GETDLGCODE, 0, 0);
        EXPECT_EQ(base & DLGC_WANTMESSAGE, 0);
        for (const auto& s : states) {
            HoldModifiers(s[0], s[1], s[2]);
            ASSERT_EQ((GetKeyState(VK_CONTROL) & 0x8000) != 0, s[1]);
            for (WPARAM vk = 1; vk < 256; ++vk) {
                const bool want = c.WantsKey(win32::KeyOfVirtualKey(vk), TShiftState{s[0], s[1], s[2]});
                for (UINT message : {UINT(WM_KEYDOWN), UINT(WM_KEYUP)}) {
                    const LRESULT code = AskAbout(message, vk);
                    EXPECT_EQ((code & DLGC_WANTMESSAGE) != 0, want)
                        << "virtual key " << vk << " shift " << s[0] << " ctrl " << s[1] << " alt " << s[2];
                    EXPECT_EQ(code & ~LRESULT(DLGC_WANTMESSAGE), base) << "virtual key " << vk;
                }
            }
        }
        HoldModifiers(false, false, false);
    }
    // A character message is not a key the table is asked about.
    MSG ch{};
    ch.hwnd = Hwnd();
    ch.message = WM_CHAR;
    ch.wParam = 'a';
    EXPECT_EQ(SendMessageA(Hwnd(), WM_GETDLGCODE, 'a', LPARAM(&ch)) & DLGC_WANTMESSAGE, 0);
}

}  // namespace
}  // namespace veldan::test
