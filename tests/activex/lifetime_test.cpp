// A hostile host: event handlers that drop the last reference to the control, or call back
// into it, from inside events raised by window input, timer ticks, font notifications and
// automation calls. The object must outlive every frame it is running in and go away when
// the outermost one returns. These tests run with Wine's heap checking, which fills freed
// memory, so running on after the object was freed faults instead of passing by luck.
#include "Common.h"

#include <functional>

using namespace vxtest;

namespace {

enum EventId : DISPID { evUndoRedo = 1, evChangeSelection = 2, evMoveCaret = 3 };

const char* EventName(DISPID id) {
    switch (id) {
    case evUndoRedo: return "OnUndoRedo";
    case evChangeSelection: return "OnChangeSelection";
    case evMoveCaret: return "OnMoveCaret";
    default: return "?";
    }
}

class LifetimeTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        if (HasFatalFailure()) return;
        Ptr<IVeldanX> x;
        Create(x);
        if (HasFatalFailure()) return;
        Armed = false;
        Obj = x.p;  // the host's only reference
        x.p = nullptr;
        Wnd = Window();
        ASSERT_NE(Wnd, nullptr);
        Parking = GetParent(Wnd);
        DWORD cookie = 0;
        ASSERT_EQ(Advise(Obj, &S, cookie), S_OK);  // no connection point kept: it would hold the object
        S.OnEvent = [this](const Event& e) {
            if (Armed && e.Id == ReleaseIn && Obj) ReleaseNow();
        };
        Obj->SetDataSize(4095);
        Obj->GotoAdr(40);
    }
    void TearDown() override {
        if (Obj) ReleaseNow();
        ComTest::TearDown();
    }
    HWND Window() {
        Ptr<IOleWindow> w;
        HWND h = nullptr;
        if (SUCCEEDED(Obj->QueryInterface(IID_IOleWindow, w.PutVoid()))) w->GetWindow(&h);
        return h;
    }
    void ReleaseNow() {
        IVeldanX* o = Obj;
        Obj = nullptr;
        o->Release();
    }
    // After the frame that raised the event: the event came, the control is gone and has let
    // go of the host's sink.
    void ExpectDestroyed(HWND wnd) {
        ASSERT_EQ(Obj, nullptr) << "the event to release in never came";
        EXPECT_FALSE(IsWindow(wnd));
        EXPECT_FALSE(IsWindow(Parking));
        EXPECT_EQ(S.Refs, 1u);
        EXPECT_FALSE(ModuleHasObjects());
    }
    void Key(HWND wnd, WPARAM vk, bool post) {
        if (post) {
            PostMessageW(wnd, WM_KEYDOWN, vk, 1);
            PostMessageW(wnd, WM_KEYUP, vk, 0xC0000001);
            Pump(30);
        } else {
            SendMessageW(wnd, WM_KEYDOWN, vk, 1);
            if (IsWindow(wnd)) SendMessageW(wnd, WM_KEYUP, vk, 0xC0000001);
        }
    }
    void Char(HWND wnd, wchar_t c, bool post) {
        if (post) {
            PostMessageW(wnd, WM_CHAR, c, 1);
            Pump(30);
        } else {
            SendMessageW(wnd, WM_CHAR, c, 1);
        }
    }
    void Arm(DISPID id) {
        ReleaseIn = id;
        Armed = true;
    }

    IVeldanX* Obj = nullptr;
    HWND Wnd = nullptr, Parking = nullptr;
    Sink S;
    bool Armed = false;
    DISPID ReleaseIn = 0;
};

// Keys and characters, sent and posted to the control's window; the handler of one event
// releases the last reference while the window is inside that message.
TEST_F(LifetimeTest, ReleaseInsideEventsOfWindowInput) {
    struct Case {
        const char* What;
        bool Selected;  // a selection before the input
        std::function<void(bool post)> Input;
        DISPID ReleaseIn;
    };
    auto key = [this](WPARAM vk) { return [this, vk](bool post) { Key(Wnd, vk, post); }; };
    auto chr = [this](wchar_t c) { return [this, c](bool post) { Char(Wnd, c, post); }; };
    const Case cases[] = {
        {"Delete key", false, key(VK_DELETE), evUndoRedo},
        {"Delete key", false, key(VK_DELETE), evMoveCaret},
        {"Delete key on a selection", true, key(VK_DELETE), evChangeSelection},
        {"Delete key on a selection", true, key(VK_DELETE), evUndoRedo},
        {"typed digit", false, chr(L'4'), evUndoRedo},
        {"typed digit", false, chr(L'4'), evMoveCaret},
        {"arrow key", false, key(VK_RIGHT), evMoveCaret},
        {"arrow key ending a selection", true, key(VK_DOWN), evChangeSelection},
        {"Backspace", false, key(VK_BACK), evUndoRedo},
    };
    for (bool post : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.What) + ", released in " + EventName(c.ReleaseIn) +
                         (post ? ", posted" : ", sent"));
            TearDown();
            SetUp();
            ASSERT_FALSE(HasFatalFailure());
            if (c.Selected) {
                Obj->SetSelection(VARIANT_TRUE, 40, 60);
                Obj->DrawGrid();
            }
            Arm(c.ReleaseIn);
            c.Input(post);
            ExpectDestroyed(Wnd);
        }
    }
}

// Automation calls, early and late bound, whose events release the control.
TEST_F(LifetimeTest, ReleaseInsideEventsOfAutomationCalls) {
    struct Case {
        const char* What;
        std::function<void(IVeldanX*)> Prepare;
        std::function<HRESULT(IVeldanX*)> Call;
        DISPID ReleaseIn;
    };
    auto invoke = [](IVeldanX* x, const wchar_t* name, std::vector<LONG> args) {
        DISPID id = 0;
        LPOLESTR n = const_cast<LPOLESTR>(name);
        HRESULT hr = x->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) return hr;
        std::vector<VARIANT> rev;
        for (auto it = args.rbegin(); it != args.rend(); ++it) {
            VARIANT v;
            v.vt = VT_I4;
            v.lVal = *it;
            rev.push_back(v);
        }
        DISPPARAMS dp{rev.empty() ? nullptr : rev.data(), nullptr, UINT(rev.size()), 0};
        return x->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr);
    };
    auto copySome = [](IVeldanX* x) {
        x->SetSelection(VARIANT_TRUE, 10, 19);
        x->Copy();
        x->ClearSelection();
    };
    auto typeOne = [](IVeldanX* x) {
        Ptr<IOleWindow> w;
        HWND h = nullptr;
        x->QueryInterface(IID_IOleWindow, w.PutVoid());
        w->GetWindow(&h);
        SendMessageW(h, WM_CHAR, L'7', 1);
    };
    const Case cases[] = {
        {"GotoAdr", nullptr, [](IVeldanX* x) { return x->GotoAdr(100); }, evMoveCaret},
        {"Paste", copySome, [](IVeldanX* x) { return x->Paste(); }, evMoveCaret},
        {"Paste", copySome, [](IVeldanX* x) { return x->Paste(); }, evUndoRedo},
        {"Undo", typeOne, [](IVeldanX* x) { return x->Undo(); }, evUndoRedo},
        {"SetActive", nullptr, [](IVeldanX* x) { return x->SetActive(); }, evChangeSelection},
        {"SetDataSize", nullptr, [](IVeldanX* x) { return x->SetDataSize(10); }, evUndoRedo},
        {"SelectAll", nullptr, [](IVeldanX* x) { return x->SelectAll(); }, evChangeSelection},
        {"BytesPerLine put", nullptr, [](IVeldanX* x) { return x->put_BytesPerLine(8); }, evMoveCaret},
        {"Border put (re-creates the window)", nullptr,
         [](IVeldanX* x) { return x->put_Border(VARIANT_TRUE); }, evUndoRedo},
        {"GotoAdr, late bound", nullptr, [&](IVeldanX* x) { return invoke(x, L"GotoAdr", {100}); }, evMoveCaret},
        {"DrawGrid, late bound", nullptr, [&](IVeldanX* x) { return invoke(x, L"DrawGrid", {}); }, evMoveCaret},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.What) + ", released in " + EventName(c.ReleaseIn));
        TearDown();
        SetUp();
        ASSERT_FALSE(HasFatalFailure());
        if (c.Prepare) c.Prepare(Obj);
        Arm(c.ReleaseIn);
        IVeldanX* x = Obj;
        EXPECT_EQ(c.Call(x), S_OK);
        ExpectDestroyed(Wnd);
    }
}

// A timer tick of the mouse selection's autoscroll raises the events.
TEST_F(LifetimeTest, ReleaseInsideAnAutoscrollTick) {
    RECT r{};
    GetClientRect(Wnd, &r);
    Obj->GotoBegin();
    SendMessageW(Wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right / 2, 20));
    SendMessageW(Wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.right / 2, r.bottom + 30));
    Arm(evMoveCaret);  // from here on only ticks raise events
    for (int i = 0; i < 40 && Obj; ++i) Pump(25);
    ExpectDestroyed(Wnd);
}

// The host changes the font object bound to the control: the notification lays out and
// repaints, and the repaint's caret event releases.
TEST_F(LifetimeTest, ReleaseInsideAFontNotification) {
    Ptr<IFontDisp> disp;
    ASSERT_EQ(Obj->get_HexFont(disp.Put()), S_OK);
    Ptr<IFont> font;
    ASSERT_EQ(disp->QueryInterface(IID_IFont, font.PutVoid()), S_OK);
    Arm(evMoveCaret);
    CY size{};
    size.int64 = 20 * 10000;
    font->put_Size(size);
    ExpectDestroyed(Wnd);
    size.int64 = 9 * 10000;
    EXPECT_EQ(font->put_Size(size), S_OK);  // the font outlives the control, unbound
}

// The window is re-created by a frame-style put; input to the new window is just as safe.
TEST_F(LifetimeTest, ReleaseInsideInputToAReCreatedWindow) {
    ASSERT_EQ(Obj->put_ClientEdge(VARIANT_FALSE), S_OK);
    HWND fresh = FindWindowExW(Parking, nullptr, nullptr, nullptr);
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh, Wnd);
    Arm(evMoveCaret);
    Key(fresh, VK_RIGHT, true);
    ExpectDestroyed(fresh);
}

// Handlers that call other members from inside the events: editing, reshaping and replacing
// the document, undoing, moving, re-creating the window. Every call returns, the control is
// consistent afterwards, and a last release from inside an event still ends it cleanly.
TEST_F(LifetimeTest, HandlersCallingMembersRecursively) {
    int depth = 0, calls = 0;
    const std::function<void(IVeldanX*)> members[] = {
        [](IVeldanX* x) { x->SetDataSize(7); },
        [](IVeldanX* x) { x->Undo(); },
        [](IVeldanX* x) { x->GotoAdr(3000); },
        [](IVeldanX* x) {
            VARIANT_BOOL ok;
            Bstr none(L"C:\\no such folder\\no such file.bin");
            x->OpenFile(none.s, &ok);
        },
        [](IVeldanX* x) { x->SelectAll(); },
        [](IVeldanX* x) { x->Redo(); },
        [](IVeldanX* x) {
            VARIANT_BOOL ok;
            Bstr name(L"Untitled");
            x->NewFile(name.s, 300, &ok);
        },
        [](IVeldanX* x) { x->Delete(); },
        [](IVeldanX* x) { x->SetSelection(VARIANT_TRUE, 2, 5000); },
        [](IVeldanX* x) { x->put_BytesPerLine(4); },
        [](IVeldanX* x) { x->Paste(); },
        [](IVeldanX* x) { x->put_Border(VARIANT_TRUE); },
        [](IVeldanX* x) { x->SetDataSize(2047); },
        [](IVeldanX* x) { x->Cut(); },
        [](IVeldanX* x) { x->put_Border(VARIANT_FALSE); },
        [](IVeldanX* x) { x->DrawGrid(); },
    };
    const size_t count = sizeof(members) / sizeof(members[0]);
    S.OnEvent = [&](const Event&) {
        if (!Obj || depth > 1) return;
        ++depth;
        members[calls++ % count](Obj);
        --depth;
    };
    // The current window, wherever re-creation has put it.
    auto wnd = [&] { return FindWindowExW(Parking, nullptr, nullptr, nullptr); };
    Obj->SetSelection(VARIANT_TRUE, 0, 9);
    Obj->Copy();
    for (int round = 0; round < 3; ++round) {
        Key(wnd(), VK_DELETE, round % 2 == 0);
        Char(wnd(), L'5', round % 2 == 1);
        Char(wnd(), L'a', true);
        Key(wnd(), VK_BACK, false);
        Key(wnd(), VK_RIGHT, true);
        EXPECT_EQ(Obj->Paste(), S_OK);
        EXPECT_EQ(Obj->GotoAdr(5), S_OK);
        EXPECT_EQ(Obj->Undo(), S_OK);
        EXPECT_EQ(Obj->SetDataSize(99), S_OK);
        EXPECT_EQ(Obj->SelectAll(), S_OK);
        EXPECT_EQ(Obj->Delete(), S_OK);
    }
    EXPECT_GT(calls, int(count));
    // Consistent: every byte reads back, the caret is inside the document.
    LONG size = -1, at = -1;
    ASSERT_EQ(Obj->get_DataSize(&size), S_OK);
    ASSERT_GE(size, 0);
    for (LONG i = 0; i < size; ++i) {
        BYTE b;
        ASSERT_EQ(Obj->GetByteData(i, &b), S_OK);
    }
    ASSERT_EQ(Obj->GetCurrentAdr(&at), S_OK);
    EXPECT_GE(at, 0);
    EXPECT_LE(at, size);
    // And the last word: released from inside a key's event.
    S.OnEvent = [this](const Event& e) {
        if (e.Id == evMoveCaret && Obj) ReleaseNow();
    };
    HWND last = wnd();
    Key(last, VK_LEFT, true);
    ExpectDestroyed(last);
}

}  // namespace
