// Services that use the desktop's shared state (clipboard, focus, foreground, modal windows):
// clipboard with another program, message box, file dialogs, popup menu, info window, cursor.
// They run one at a time (see CMakeLists.txt).
#include "Host.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace veldan::test {
namespace {

// ---------------------------------------------------------------------------------------
TEST(Win32Clipboard, PrivateFormatAndTextRoundTripWithNestedOpens) {
    win32::TWin32Platform plat;
    IClipboard& clip = plat.Clipboard();
    uint32_t fmt = clip.RegisterFormat("CF_HexText");
    // Registering a name again yields the identifier it already has.
    EXPECT_EQ(fmt, clip.RegisterFormat("CF_HexText"));
    // Windows gives registered formats identifiers from 0xC000 up, apart from the predefined ones
    // such as CF_TEXT.
    EXPECT_GE(fmt, 0xC000u);

    // The zero bytes in the middle would cut the data short if any step treated it as a C string.
    const uint8_t payload[] = {2, 0, 0, 0, 0x00, 0x41};
    clip.Clear();
    ASSERT_TRUE(clip.Open());
    ASSERT_TRUE(clip.Open());  // nested
    // Six bytes: the five characters of "00 41" and the terminating zero that the string
    // comparison below relies on.
    auto text = clip.AllocBlock(6);
    std::memcpy(text->Data(), "00 41", 6);
    EXPECT_TRUE(clip.SetBlock(cfText, std::move(text)));
    auto block = clip.AllocBlock(sizeof payload);
    ASSERT_EQ(block->Size(), sizeof payload);
    std::memcpy(block->Data(), payload, sizeof payload);
    // The second block is set within the same outer open, so both formats must be present side by
    // side afterwards.
    EXPECT_TRUE(clip.SetBlock(fmt, std::move(block)));
    clip.Close();
    clip.Close();
    clip.Close();  // one too many does no harm

    EXPECT_TRUE(clip.HasFormat(fmt));
    EXPECT_TRUE(clip.HasFormat(cfText));
    // GetBlock is called here with no Open around it, after the nested opens have been closed.
    auto got = clip.GetBlock(fmt);
    ASSERT_TRUE(got);
    // A global memory block may be larger than the size asked for, so the result may carry extra
    // bytes and only the payload's length is compared.
    ASSERT_GE(got->size(), sizeof payload);
    EXPECT_TRUE(std::equal(payload, payload + sizeof payload, got->begin()));
    auto t = clip.GetBlock(cfText);
    ASSERT_TRUE(t);
    EXPECT_STREQ(reinterpret_cast<const char*>(t->data()), "00 41");

    clip.Clear();
    EXPECT_FALSE(clip.HasFormat(fmt));
    EXPECT_FALSE(clip.GetBlock(fmt));
}

// A second thread holds the clipboard open between two flags: held tells this thread that the text
// is in place, release lets the other one close. Everything between them runs against a busy
// clipboard.
TEST(Win32Clipboard, AClipboardHeldByAnotherThreadReadsAsEmpty) {
    win32::TWin32Platform plat;
    IClipboard& clip = plat.Clipboard();
    std::atomic<bool> held{false}, release{false};
    std::thread other([&] {
        HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        if (OpenClipboard(w)) {
            // Emptying makes w the clipboard's owner, which SetClipboardData needs.
            EmptyClipboard();
            HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 3);
            std::memcpy(GlobalLock(g), "hi", 3);
            GlobalUnlock(g);
            // On success the system owns the memory, so the thread does not free g.
            SetClipboardData(CF_TEXT, g);
            held = true;
            while (!release) Sleep(5);
            CloseClipboard();
        }
        DestroyWindow(w);
    });
    while (!held) Sleep(5);
    EXPECT_FALSE(clip.Open());
    EXPECT_FALSE(clip.GetBlock(cfText));
    auto b = clip.AllocBlock(2);
    EXPECT_FALSE(clip.SetBlock(cfText, std::move(b)));  // the block is freed, not leaked
    // This must come before the join, as the other thread closes the clipboard only after seeing
    // the flag.
    release = true;
    other.join();
    // The same read that came back empty above now succeeds, so the earlier failure came from the
    // clipboard being held and left nothing stuck.
    auto t = clip.GetBlock(cfText);
    ASSERT_TRUE(t);
    EXPECT_STREQ(reinterpret_cast<const char*>(t->data()), "hi");
}

// Crosses a process boundary in both directions, with the helper's exit code 0 as the sign that
// its half worked.
TEST(Win32Clipboard, RoundTripWithAnotherProgram) {
    win32::TWin32Platform plat;
    IClipboard& clip = plat.Clipboard();
    uint32_t fmt = clip.RegisterFormat("CF_HexText");

    // Text put by another program reads back here as its bytes.
    ASSERT_EQ(RunHelper("put-text \"Hello 00 zz\""), 0);
    ASSERT_TRUE(clip.HasFormat(cfText));
    auto t = clip.GetBlock(cfText);
    ASSERT_TRUE(t);
    EXPECT_STREQ(reinterpret_cast<const char*>(t->data()), "Hello 00 zz");

    // The private format put here is read by the other program.
    const uint8_t payload[] = {3, 0, 0, 0, 0x00, 0xFF, 0x41};
    ASSERT_TRUE(clip.Open());
    // Drops the helper's text, so the private format is put on an empty clipboard.
    EmptyClipboard();
    auto b = clip.AllocBlock(sizeof payload);
    std::memcpy(b->Data(), payload, sizeof payload);
    ASSERT_TRUE(clip.SetBlock(fmt, std::move(b)));
    // The clipboard has to be closed before the helper runs: it tries to open it 50 times, 20 ms
    // apart, and exits with 1 after about a second.
    clip.Close();
    std::string out = TempDir() + "\\clip.out";
    // The helper registers the format by name on its own. Identifiers are shared across the
    // session, so both programs mean the same format.
    ASSERT_EQ(RunHelper("get CF_HexText \"" + out + "\""), 0);
    std::string got = ReadAll(out);
    ASSERT_GE(got.size(), sizeof payload);
    // The length is passed explicitly because the payload has a zero at index 1, where a plain C
    // string would end.
    EXPECT_EQ(got.substr(0, sizeof payload), std::string(reinterpret_cast<const char*>(payload), sizeof payload));
}

// ---------------------------------------------------------------------------------------
TEST(Win32System, BusyCursorIsSetAndRestored) {
    THostWindow host;
    win32::TWin32Platform plat(host.Wnd);
    // Loading a system cursor gives a shared handle, so comparing handles is enough to recognise
    // it.
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    ::SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    plat.SetBusyCursor(true);
    EXPECT_EQ(GetCursor(), wait);
    plat.SetBusyCursor(false);
    EXPECT_NE(GetCursor(), wait);
}

// ---------------------------------------------------------------------------------------
TEST(Win32Dialogs, MessageBoxShowsTheWarningAndReturnsTheButton) {
    THostWindow host;
    win32::TWin32Platform plat(host.Wnd);
    // Each row pairs the button pressed in the box with the platform-neutral result expected from
    // MessageDlg.
    struct TCase {
        int Button;
        int Expected;
    } cases[] = {{IDYES, mrYes}, {IDNO, mrNo}, {IDCANCEL, mrCancel}};
    for (const auto& c : cases) {
        std::string texts;
        // Set up before MessageDlg, which blocks until a button is pressed. The texts are read
        // first because the press closes the box.
        TWindowAnswerer answer("#32770", "Warning", [&](HWND w) {
            texts = ChildTexts(w);
            PressButton(w, c.Button);
        });
        int r = plat.MessageDlg("Save changes to Untitled?", "Warning", TMsgButtons::YesNoCancel, TMsgIcon::Warning);
        EXPECT_EQ(r, c.Expected);
        EXPECT_TRUE(answer.Answered);
        EXPECT_NE(texts.find("Save changes to Untitled?"), std::string::npos) << texts;
        // The ampersand marks the access key and is part of the button's window text.
        EXPECT_NE(texts.find("&Yes"), std::string::npos) << texts;
    }
    TWindowAnswerer answer("#32770", "Warning", [](HWND w) { PressButton(w, IDOK); });
    EXPECT_EQ(plat.MessageDlg("String or Hex Data not Found", "Warning", TMsgButtons::OK, TMsgIcon::Warning), mrOk);
}

// Types a name into a file dialog and confirms it.
BOOL CALLBACK FindVisibleEdit(HWND c, LPARAM lp) {
    char cls[32] = {};
    GetClassNameA(c, cls, sizeof cls);
    // File dialogs can contain hidden edits as well; the first visible one is taken as the name
    // field.
    if (_stricmp(cls, "Edit") == 0 && IsWindowVisible(c)) {
        *reinterpret_cast<HWND*>(lp) = c;
        return FALSE;
    }
    return TRUE;
}

void AnswerFileDialog(HWND dlg, const std::string& name) {
    HWND edit = nullptr;
    EnumChildWindows(dlg, &FindVisibleEdit, LPARAM(&edit));
    // SendMessage returns only after the text is set, so the press of OK below acts on the new
    // name.
    if (edit) SendMessageA(edit, WM_SETTEXT, 0, LPARAM(name.c_str()));
    PressButton(dlg, IDOK);
}

TEST(Win32Dialogs, FileDialogsReturnTheChosenNameOrCancel) {
    THostWindow host;
    win32::TWin32Platform plat(host.Wnd);
    std::string dir = TempDir();
    // The open dialog does not insist that the file exist; the save dialog does not ask
    // before replacing one (a question box would keep the dialog open and fail the wait).
    std::string existing = dir + "\\exists.bin";
    WriteFileBytes(existing, "x");
    struct TCase {
        bool Save;
        std::string Typed;
    } cases[] = {{false, dir + "\\not-there.bin"}, {true, existing}};
    for (const auto& c : cases) {
        TWindowAnswerer answer("#32770", "", [&](HWND w) { AnswerFileDialog(w, c.Typed); });
        std::string name;
        bool ok = c.Save ? plat.SaveFileDialog(name) : plat.OpenFileDialog(name);
        EXPECT_TRUE(answer.Answered);
        ASSERT_TRUE(ok) << c.Typed;
        // Windows file names ignore case, so a dialog that returns another casing of the same path
        // still passes.
        EXPECT_EQ(_stricmp(name.c_str(), c.Typed.c_str()), 0) << name;
    }
    TWindowAnswerer cancel("#32770", "", [](HWND w) { PressButton(w, IDCANCEL); });
    // A non-empty start value shows that cancelling leaves the caller's name untouched.
    std::string name = "kept";
    EXPECT_FALSE(plat.OpenFileDialog(name));
    EXPECT_EQ(name, "kept");
}

// ---------------------------------------------------------------------------------------
TEST(Win32Menu, ShowsVisibleItemsAndReturnsTheModelIndex) {
    THostWindow host;
    win32::TWin32Platform plat(host.Wnd);
    std::vector<TMenuItemView> items = {
        {"Undo", false, true}, {"Redo", false, true}, {"-", true, true},
        {"Cut", true, false},  {"Copy", true, true},  {"Paste", true, true},
    };
    // Visible: separator, Cut (disabled), Copy, Paste. Down from nothing: Cut, then Copy,
    // then Paste; Enter picks Paste, which is item 5 of the model.
    int menuItems = -1;
    // "#32768" is the window class Windows uses for popup menus. The answerer works on that window
    // while TrackPopupMenu blocks below.
    TWindowAnswerer answer("#32768", "", [&](HWND m) {
        // The menu window itself is asked for its HMENU, so the count is taken from what is really
        // displayed.
        HMENU h = HMENU(SendMessageA(m, MN_GETHMENU, 0, 0));
        menuItems = h ? GetMenuItemCount(h) : -1;
        for (int i = 0; i < 3; ++i) {
            // Keys are posted, not sent, so that they pass through the menu's own message loop.
            // The pause spaces them out.
            PostMessageA(m, WM_KEYDOWN, VK_DOWN, 0);
            Sleep(30);
        }
        PostMessageA(m, WM_KEYDOWN, VK_RETURN, 0);
    });
    int chosen = plat.TrackPopupMenu(items, 50, 50);
    EXPECT_TRUE(answer.Answered);
    // Six items in the model less the hidden Undo and Redo leave four, the separator included.
    EXPECT_EQ(menuItems, 4);
    // Paste sits at position 3 of the shown menu, but the result counts hidden items too and is
    // therefore 5.
    EXPECT_EQ(chosen, 5);

    // Escape closes the menu without a choice, which is reported as -1 because 0 is a valid index.
    TWindowAnswerer dismiss("#32768", "", [](HWND m) { PostMessageA(m, WM_KEYDOWN, VK_ESCAPE, 0); });
    EXPECT_EQ(plat.TrackPopupMenu(items, 50, 50), -1);

    std::vector<TMenuItemView> hidden = {{"Undo", false, true}};
    EXPECT_EQ(plat.TrackPopupMenu(hidden, 50, 50), -1);  // nothing to show, nothing shown
}

TEST(Win32InfoWindow, ShownTopMostCentredAndRaisedAgain) {
    THostWindow host(600, 400);
    win32::TWin32Platform plat(host.Wnd);
    plat.ShowInfoWindow("About", "VeldanX hex editor", 247, 150);
    Pump(50);
    HWND info = FindOwnWindow("VeldanX.Info", "About");
    ASSERT_TRUE(info);
    EXPECT_TRUE(IsWindowVisible(info));
    EXPECT_TRUE(GetWindowLongA(info, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT r{}, m{};
    GetWindowRect(info, &r);
    GetWindowRect(host.Wnd, &m);
    EXPECT_EQ(r.right - r.left, 247);
    EXPECT_EQ(r.bottom - r.top, 150);
    // Midpoints are compared with a tolerance of 2 pixels, since halving odd sizes rounds. The
    // reference is the host's whole window, not its client area.
    EXPECT_NEAR((r.left + r.right) / 2, (m.left + m.right) / 2, 2);
    EXPECT_NEAR((r.top + r.bottom) / 2, (m.top + m.bottom) / 2, 2);

    // Closing hides it; showing again brings back the same window.
    SendMessageA(info, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(info));
    plat.ShowInfoWindow("About", "VeldanX hex editor", 247, 150);
    Pump(20);
    // The same handle proves that closing hid the window and did not destroy it.
    EXPECT_EQ(FindOwnWindow("VeldanX.Info", "About"), info);
    EXPECT_TRUE(IsWindowVisible(info));
    plat.ShowInfoWindow("About", "VeldanX hex editor", 247, 150);  // already shown: raised
    EXPECT_TRUE(IsWindowVisible(info));
}

TEST(Win32InfoWindow, ItsOkButtonHoldsTheFocusAndItEnterAndEscCloseIt) {
    THostWindow host(600, 400);
    win32::TWin32Platform plat(host.Wnd);
    // The keys go where the thread's focus is, as the host's message loop would send them.
    const struct {
        const char* way;
        // The lambdas below capture nothing, so they convert to this plain function pointer; the
        // button arrives as the argument.
        void (*close)(HWND ok);
    } ways[] = {
        {"click", [](HWND ok) { PostMessageA(ok, BM_CLICK, 0, 0); }},
        {"Enter", [](HWND) { PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 0); }},
        {"Esc", [](HWND) { PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        // Shown anew in each round, because the previous way of closing has hidden it.
        plat.ShowInfoWindow("About", "VeldanX\nVersion 1.0\nA hex editor control for ActiveX hosts.", 247, 150);
        Pump(30);
        HWND info = FindOwnWindow("VeldanX.Info", "About");
        ASSERT_TRUE(info);
        HWND ok = FindWindowExA(info, nullptr, "Button", "OK");
        ASSERT_TRUE(ok);
        EXPECT_TRUE(IsWindowVisible(ok));
        // The Enter and Esc rounds depend on this, as they post their key to whatever window has
        // the focus.
        EXPECT_EQ(GetFocus(), ok);
        w.close(ok);
        // The click or key was only posted, so messages must be pumped before the window can react
        // and hide.
        Pump(30);
        EXPECT_FALSE(IsWindowVisible(info));
    }
}

}  // namespace
}  // namespace veldan::test
