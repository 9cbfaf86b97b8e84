// Embedding in a container we did not write: atl.dll's AtlAxWin window class hosts the
// control; keys typed into it edit the document, the control paints what it should, and
// IViewObject::Draw renders the same picture into a foreign device context.
#include "Common.h"

#include <fstream>

using namespace vxtest;

namespace {

using AtlAxWinInitFn = BOOL(WINAPI*)();
using AtlAxGetControlFn = HRESULT(WINAPI*)(HWND, IUnknown**);

// The pixels of a window's client area, or of a memory DC, as 32-bit RGB.
struct Picture {
    // Rows run from the top down without padding, so the pixel at x, y is Px[y * W + x].
    int W = 0, H = 0;
    std::vector<DWORD> Px;  // 0x00RRGGBB
    size_t Count(COLORREF c) const {
        // A COLORREF keeps red in its low byte while a pixel here keeps blue there, so the two are
        // swapped: RGB(255, 255, 0) is 0x0000FFFF as a COLORREF and 0x00FFFF00 as a pixel. Only
        // exact matches count; a smoothed glyph edge of a mixed colour does not.
        DWORD want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        return size_t(std::count(Px.begin(), Px.end(), want));
    }
    void SaveBmp(const std::wstring& path) const {
        BITMAPFILEHEADER fh{};
        BITMAPINFOHEADER ih{};
        ih.biSize = sizeof(ih);
        ih.biWidth = W;
        // A negative height marks the rows as top-down, which is the order Px has them in.
        ih.biHeight = -H;
        ih.biPlanes = 1;
        ih.biBitCount = 32;
        ih.biCompression = BI_RGB;
        fh.bfType = 0x4D42;
        // At 32 bits per pixel with BI_RGB there is no colour table, so the pixels follow the two
        // headers directly and the rows need no padding.
        fh.bfOffBits = sizeof(fh) + sizeof(ih);
        fh.bfSize = DWORD(fh.bfOffBits + Px.size() * 4);
        std::ofstream f(std::string(path.begin(), path.end()), std::ios::binary);
        f.write(reinterpret_cast<const char*>(&fh), sizeof(fh));
        f.write(reinterpret_cast<const char*>(&ih), sizeof(ih));
        f.write(reinterpret_cast<const char*>(Px.data()), std::streamsize(Px.size() * 4));
    }
};

// Copies w by h pixels from the source's origin into a bitmap whose memory can be read directly.
// The source stays the caller's, and everything made here is released before returning.
Picture Capture(HDC src, int w, int h) {
    Picture p;
    p.W = w;
    p.H = h;
    p.Px.resize(size_t(w) * h);
    HDC mem = CreateCompatibleDC(src);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // Top-down again, so that one memcpy brings the rows over in Picture's order.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(src, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, src, 0, 0, SRCCOPY);
    // GDI may batch drawing calls; without the flush the memory could be read before BitBlt has
    // written it.
    GdiFlush();
    // The memory belongs to the bitmap and goes away with DeleteObject, so the pixels are copied
    // out first.
    memcpy(p.Px.data(), bits, p.Px.size() * 4);
    // GDI does not define the high byte of such a pixel, and Count compares the whole DWORD, so it
    // is set to zero.
    for (DWORD& d : p.Px) d &= 0xFFFFFF;
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    return p;
}

// Every test gets a fresh chain of windows: Frame is the top-level window, Host the ATL window in
// it, and Wnd the control's own window inside Host. X is a second reference to the control, next
// to the ones the host holds.
class EmbedTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        // A failed ASSERT in the base only returns from the base's SetUp, so it has to be asked
        // for here.
        if (HasFatalFailure()) return;
        // The library stays loaded after the test, because the window class registered below has
        // its window procedure in it.
        Atl = LoadLibraryW(L"atl.dll");
        ASSERT_NE(Atl, nullptr);
        auto init = reinterpret_cast<AtlAxWinInitFn>(reinterpret_cast<void*>(GetProcAddress(Atl, "AtlAxWinInit")));
        auto get = reinterpret_cast<AtlAxGetControlFn>(reinterpret_cast<void*>(GetProcAddress(Atl, "AtlAxGetControl")));
        ASSERT_TRUE(init && get);
        static const BOOL registered = init();  // the window class stays for the process
        ASSERT_TRUE(registered);
        Frame = CreateWindowExW(0, L"STATIC", L"container", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                                10, 10, 640, 420, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(Frame, nullptr);
        // AtlAxWin reads its window text as the name of what to host; given a CLSID it creates
        // that control and activates it in place.
        Host = CreateWindowExW(0, L"AtlAxWin", L"{A4712C85-B06A-11D5-998C-F7B5E6530A5C}",
                               WS_CHILD | WS_VISIBLE, 10, 10, 600, 360, Frame, nullptr, nullptr, nullptr);
        ASSERT_NE(Host, nullptr);
        Pump(200);
        Ptr<IUnknown> unk;
        ASSERT_EQ(get(Host, unk.Put()), S_OK);
        ASSERT_EQ(unk->QueryInterface(IID_IVeldanX, X.PutVoid()), S_OK);
        Ptr<IOleWindow> w;
        // The messages and captures of the tests need the control's own window, and IOleWindow is
        // how a container asks for it.
        ASSERT_EQ(X->QueryInterface(IID_IOleWindow, w.PutVoid()), S_OK);
        ASSERT_EQ(w->GetWindow(&Wnd), S_OK);
    }
    // The test's reference goes first, so that destroying Frame, which takes Host with it, lets
    // the host drop the control while COM is still up. Frame is null when SetUp stopped early or
    // the test closed the container itself.
    void TearDown() override {
        X.Reset();
        if (Frame) DestroyWindow(Frame);
        Pump(50);
        ComTest::TearDown();
    }
    void Type(const wchar_t* text) {
        for (const wchar_t* c = text; *c; ++c) {
            // Posted and not sent, so each character goes through the message queue as typed ones
            // do. Starting at WM_CHAR keeps the keyboard layout out of it.
            PostMessageW(Wnd, WM_CHAR, *c, 1);
            Pump(10);
        }
    }
    HMODULE Atl = nullptr;
    HWND Frame = nullptr, Host = nullptr, Wnd = nullptr;
    Ptr<IVeldanX> X;
};

TEST_F(EmbedTest, ControlLivesInTheContainersWindow) {
    EXPECT_EQ(GetParent(Wnd), Host);
    EXPECT_TRUE(IsWindowVisible(Wnd));
    RECT host, ctl;
    // A client rectangle starts at 0, 0, so its right and bottom are the size. The window
    // rectangle is in screen coordinates, so there only the differences can be compared.
    GetClientRect(Host, &host);
    GetWindowRect(Wnd, &ctl);
    EXPECT_EQ(ctl.right - ctl.left, host.right);
    EXPECT_EQ(ctl.bottom - ctl.top, host.bottom);
}

TEST_F(EmbedTest, KeysTypedIntoTheContainerEditTheDocument) {
    ASSERT_EQ(X->SetDataSize(31), S_OK);
    X->GotoBegin();
    SetFocus(Wnd);
    Pump(50);
    EXPECT_EQ(GetFocus(), Wnd);
    // Two hex digits fill one byte: 4 and 1 make 0x41 at address 0, then 4 and 2 make 0x42 at
    // address 1, which works only if the caret moves on after the second digit.
    Type(L"4142");
    BYTE b0 = 0, b1 = 0;
    X->GetByteData(0, &b0);
    X->GetByteData(1, &b1);
    EXPECT_EQ(b0, 0x41);
    EXPECT_EQ(b1, 0x42);
    VARIANT_BOOL modified = 0;
    X->get_Modified(&modified);
    EXPECT_EQ(modified, VARIANT_TRUE);

    // The container's message loop offers keys to the active object first: navigation keys
    // are the control's, other keys are not.
    Ptr<IOleInPlaceActiveObject> active;
    ASSERT_EQ(X->QueryInterface(IID_IOleInPlaceActiveObject, active.PutVoid()), S_OK);
    // The typing above has moved the caret, so the step is measured from where it stands and not
    // from the beginning.
    LONG before = -1, after = -1;
    X->GetCurrentAdr(&before);
    MSG right{};
    right.hwnd = Wnd;
    right.message = WM_KEYDOWN;
    right.wParam = VK_RIGHT;
    right.lParam = 1;
    // S_OK tells the container that the key has been used up; S_FALSE leaves it to the container's
    // own message loop.
    EXPECT_EQ(active->TranslateAccelerator(&right), S_OK);
    Pump(20);
    X->GetCurrentAdr(&after);
    EXPECT_EQ(after, before + 1);
    MSG letter = right;
    letter.wParam = 'Q';
    EXPECT_EQ(active->TranslateAccelerator(&letter), S_FALSE);
    EXPECT_EQ(active->TranslateAccelerator(nullptr), E_POINTER);
}

// The whole set of keys the container's accelerator step hands to the control, for every
// virtual key under each modifier state, with WantTab on and off: navigation, paging and the
// editing keys (Backspace, Insert, Delete) under any modifiers; Tab while WantTab; with Ctrl
// every key but Enter, Escape and Tab; Enter and Escape never. Key-ups are offered, so that
// what is handed on runs no command.
TEST_F(EmbedTest, TheContainersAcceleratorStepHandsTheControlItsKeys) {
    Ptr<IOleInPlaceActiveObject> active;
    ASSERT_EQ(X->QueryInterface(IID_IOleInPlaceActiveObject, active.PutVoid()), S_OK);
    // Writes the key table of this thread, which GetKeyState reads; 0x80 is the bit for a key held
    // down. The generic and the left-hand code are set together, so a query for either agrees. The
    // state stays until the next call.
    auto hold = [](bool shift, bool ctrl, bool alt) {
        BYTE state[256] = {};
        GetKeyboardState(state);
        state[VK_SHIFT] = state[VK_LSHIFT] = shift ? 0x80 : 0;
        state[VK_CONTROL] = state[VK_LCONTROL] = ctrl ? 0x80 : 0;
        state[VK_MENU] = state[VK_LMENU] = alt ? 0x80 : 0;
        SetKeyboardState(state);
    };
    // The columns are shift, ctrl and alt, in hold's order.
    const bool states[][3] = {{false, false, false}, {true, false, false}, {false, true, false},
                              {false, false, true},  {true, true, false},  {false, true, true}};
    int handed = 0;
    for (bool wantTab : {true, false}) {
        ASSERT_EQ(X->put_WantTab(wantTab ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        for (const auto& s : states) {
            hold(s[0], s[1], s[2]);
            for (WPARAM vk = 1; vk < 256; ++vk) {
                // The named keys are decided before Ctrl is looked at, so Ctrl changes nothing for
                // Tab, Enter and Escape. For the rest Ctrl alone decides: Ctrl+Q is the control's,
                // while Q, Shift+Q and Alt+Q are the container's.
                bool want;
                switch (vk) {
                    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
                    case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
                    case VK_BACK: case VK_INSERT: case VK_DELETE: want = true; break;
                    case VK_TAB: want = wantTab; break;
                    case VK_RETURN: case VK_ESCAPE: want = false; break;
                    default: want = s[1]; break;
                }
                MSG up{};
                up.hwnd = Wnd;
                up.message = WM_KEYUP;
                up.wParam = vk;
                // The two top bits are those of a released key, was down and is going up, with a
                // repeat count of one.
                up.lParam = LPARAM(0xC0000001);
                const HRESULT hr = active->TranslateAccelerator(&up);
                EXPECT_EQ(hr, want ? S_OK : S_FALSE)
                    << "virtual key " << vk << " shift " << s[0] << " ctrl " << s[1] << " alt " << s[2]
                    << " WantTab " << wantTab;
                handed += hr == S_OK;
            }
        }
    }
    hold(false, false, false);
    EXPECT_GT(handed, 0);
    // Key-downs follow the same table; the ones handed on run their command.
    hold(false, true, false);
    MSG end{};
    end.hwnd = Wnd;
    end.message = WM_KEYDOWN;
    end.wParam = VK_END;
    end.lParam = 1;
    ASSERT_EQ(X->SetDataSize(31), S_OK);
    // The caret starts at the other end, so finding it at the end afterwards shows that the
    // command ran and not merely that the key was accepted.
    X->GotoBegin();
    EXPECT_EQ(active->TranslateAccelerator(&end), S_OK);
    Pump(20);
    LONG at = -1, size = -1;
    X->GetCurrentAdr(&at);
    X->get_DataSize(&size);
    EXPECT_EQ(at, size) << "Ctrl+End went to the control";
    // Ctrl is still held here, so this also covers Ctrl+Enter, which the rule for Ctrl leaves out.
    MSG enter = end;
    enter.wParam = VK_RETURN;
    EXPECT_EQ(active->TranslateAccelerator(&enter), S_FALSE);
    // The key table outlives the test, and a Ctrl left down would change what later keys mean.
    hold(false, false, false);
}

TEST_F(EmbedTest, PaintsItsColoursOnScreenAndThroughIViewObject) {
    // Two pure colours that differ in every channel, so text and background cannot be mistaken for
    // each other when counted.
    const COLORREF back = RGB(255, 255, 0), hex = RGB(0, 0, 255);
    X->SetDataSize(63);
    X->put_BGColor(back);
    X->put_HexColor(hex);
    X->DrawGrid();
    Pump(100);
    RECT rc;
    GetClientRect(Wnd, &rc);
    HDC dc = GetDC(Wnd);
    Picture screen = Capture(dc, rc.right, rc.bottom);
    ReleaseDC(Wnd, dc);
    // The pictures are written next to the test program, so that a failed count can be looked at.
    screen.SaveBmp(ExeDir() + L"embed_screen.bmp");
    size_t all = screen.Px.size();
    // Mostly background, with hex digits drawn in their colour.
    EXPECT_GT(screen.Count(back), all / 3);
    EXPECT_GT(screen.Count(hex), 200u);

    // The same picture drawn into a memory DC by the container's route.
    Ptr<IViewObject> view;
    ASSERT_EQ(X->QueryInterface(IID_IViewObject, view.PutVoid()), S_OK);
    HDC screenDc = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screenDc);
    // Compatible with the screen and not with the new memory DC: that one holds a monochrome
    // bitmap at first, and a bitmap made to match it would have no colours.
    HBITMAP bmp = CreateCompatibleBitmap(screenDc, rc.right, rc.bottom);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECTL bounds{0, 0, rc.right, rc.bottom};
    ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, mem, &bounds, nullptr, nullptr, 0), S_OK);
    // Without a rectangle there is nowhere to draw, and the control has to refuse it.
    EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, mem, nullptr, nullptr, nullptr, 0), E_INVALIDARG);
    // Capture reads what is selected into the DC, so it has to come before the bitmap is taken
    // out.
    Picture drawn = Capture(mem, rc.right, rc.bottom);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screenDc);
    drawn.SaveBmp(ExeDir() + L"embed_draw.bmp");
    EXPECT_GT(drawn.Count(back), all / 3);
    EXPECT_GT(drawn.Count(hex), 200u);
    // Within a tenth of each other (the caret and scroll bars may differ).
    double ratio = double(drawn.Count(hex)) / double(screen.Count(hex));
    EXPECT_GT(ratio, 0.9);
    EXPECT_LT(ratio, 1.1);

    // A larger hex font, changed through the font object the control handed out, shows at once.
    Ptr<IFontDisp> fontDisp;
    ASSERT_EQ(X->get_HexFont(fontDisp.Put()), S_OK);
    Ptr<IFont> font;
    ASSERT_EQ(fontDisp->QueryInterface(IID_IFont, font.PutVoid()), S_OK);
    CY big{};
    // A CY is scaled by 10000, so this is a size of 20 points.
    big.int64 = 20 * 10000;
    // The size is set on the font object alone and no property of the control is put, so the
    // control has to notice the change by itself.
    ASSERT_EQ(font->put_Size(big), S_OK);
    Pump(100);
    X->DrawGrid();
    Pump(50);
    dc = GetDC(Wnd);
    Picture larger = Capture(dc, rc.right, rc.bottom);
    ReleaseDC(Wnd, dc);
    // At least half as many again: with 1000 pixels before, more than 1500 are needed. Multiplying
    // first keeps the integer division from rounding early.
    EXPECT_GT(larger.Count(hex), screen.Count(hex) * 3 / 2) << "larger digits cover more pixels";
}

TEST_F(EmbedTest, ClosingTheContainerReleasesTheControl) {
    X->SetDataSize(7);
    // The test's own reference has to go first; otherwise it would keep the control alive whatever
    // the container does.
    X.Reset();
    DestroyWindow(Frame);
    // Keeps TearDown from destroying the same window a second time.
    Frame = nullptr;
    Pump(50);
    EXPECT_FALSE(IsWindow(Wnd));
}

// A container of our own that counts what the control tells its site, in one log with the
// control's focus events.
class CountingSite : public IOleClientSite, public IOleInPlaceSite, public IOleControlSite {
public:
    explicit CountingSite(HWND wnd) : Wnd(wnd) {}
    std::vector<std::string>* Log = nullptr;
    HWND Wnd;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        // Each of the three bases brings its own IUnknown, so the casts pick one. IUnknown is
        // answered with the same pointer each time, as COM identity demands, and IOleWindow
        // through IOleInPlaceSite, which derives from it.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) *out = static_cast<IOleClientSite*>(this);
        else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite)) *out = static_cast<IOleInPlaceSite*>(this);
        else if (IsEqualIID(iid, IID_IOleControlSite)) *out = static_cast<IOleControlSite*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // The counts are constants and nothing is ever deleted, so the test must make the control let
    // go of the site before it leaves scope.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives on the test's stack
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** c) override {
        *c = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
    // IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* w) override {
        *w = Wnd;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // Anything but S_OK here would tell the control not to activate in place.
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override {
        // The log is optional; without one the site answers just the same but records nothing.
        if (Log) Log->push_back("UIActivate");
        return S_OK;
    }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO) override {
        *frame = nullptr;
        *doc = nullptr;
        // The same 400 by 300 that the test passes to DoVerb, so the control gets one answer about
        // its place from both sides. There is no frame or document window to offer, hence the null
        // pointers.
        SetRect(pos, 0, 0, 400, 300);
        SetRect(clip, 0, 0, 400, 300);
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }
    // IOleControlSite
    STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
    STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
    STDMETHODIMP GetExtendedControl(IDispatch** d) override {
        *d = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
    // The site takes no keys for itself, so the control goes on handling them.
    STDMETHODIMP TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
    STDMETHODIMP OnFocus(BOOL gained) override {
        if (Log) Log->push_back(gained ? "SiteFocus(1)" : "SiteFocus(0)");
        return S_OK;
    }
    STDMETHODIMP ShowPropertyFrame() override { return E_NOTIMPL; }
};

// The control's focus reaches the container's site and the host's events once each, the site
// first (it UI-activates the control on the first focus), whichever way the focus moves.
class EmbedFocusTest : public ComTest {};

TEST_F(EmbedFocusTest, FocusReachesTheSiteAndTheEventsOncePerChange) {
    // A frame class of the test's own: a system class such as STATIC is looked up through the
    // control's activation context here, and creating one failed once on a fresh x86 prefix.
    static const ATOM frameClass = [] {
        // Registered once per process through the static, since registering the same name again
        // would fail. CreateWindowExW must pass the same module handle for the class to be found.
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = L"VeldanFocusTestFrame";
        return RegisterClassW(&wc);
    }();
    ASSERT_NE(frameClass, 0);
    HWND frame = CreateWindowExW(0, L"VeldanFocusTestFrame", L"site",
                                 WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10, 500, 400,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(frame, nullptr) << "CreateWindowExW failed: " << GetLastError();
    // Declared outside the block because the site and the sink both write to it until they are
    // gone; one shared list is what makes the order between them visible.
    std::vector<std::string> log;
    {
        Ptr<IVeldanX> x;
        Create(x);
        ASSERT_TRUE(x);
        CountingSite site(frame);
        site.Log = &log;
        Sink sink;
        // 5 and 6 are the ids of the two focus events; other events are left out, so that the
        // exact comparisons below hold.
        sink.OnEvent = [&](const Event& e) {
            if (e.Id == 5) log.push_back("OnGetFocus");
            if (e.Id == 6) log.push_back("OnKillFocus");
        };
        DWORD cookie = 0;
        Ptr<IConnectionPoint> point;
        ASSERT_EQ(Advise(x.p, &sink, cookie, point.Put()), S_OK);
        Ptr<IOleObject> ole;
        ASSERT_EQ(x->QueryInterface(IID_IOleObject, ole.PutVoid()), S_OK);
        // The control must know its site before the verb, as activation asks the site for its
        // window and position.
        ASSERT_EQ(ole->SetClientSite(&site), S_OK);
        RECT r{0, 0, 400, 300};
        ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, frame, &r), S_OK);
        Ptr<IOleWindow> w;
        HWND wnd = nullptr;
        ASSERT_EQ(x->QueryInterface(IID_IOleWindow, w.PutVoid()), S_OK);
        w->GetWindow(&wnd);
        ASSERT_EQ(GetParent(wnd), frame);
        SetForegroundWindow(frame);
        // Starts with the focus outside the control, and whatever activation logged is dropped
        // below, so the first comparison sees one change only.
        SetFocus(frame);
        Pump(50);
        log.clear();

        SetFocus(wnd);
        Pump(30);
        EXPECT_EQ(log, (std::vector<std::string>{"SiteFocus(1)", "UIActivate", "OnGetFocus"}));
        log.clear();
        SetFocus(frame);
        Pump(30);
        EXPECT_EQ(log, (std::vector<std::string>{"SiteFocus(0)", "OnKillFocus"}));
        log.clear();
        // Already UI-active: the second focus only tells.
        SetFocus(wnd);
        Pump(30);
        // UIActivate is missing because losing the focus did not end the UI-active state.
        EXPECT_EQ(log, (std::vector<std::string>{"SiteFocus(1)", "OnGetFocus"}));
        log.clear();
        SetFocus(frame);
        Pump(30);

        // The order matters: x was declared before the site and the sink and is destroyed after
        // them, so the sink is disconnected, the control closed and its site pointer cleared while
        // both still exist.
        point->Unadvise(cookie);
        ole->Close(OLECLOSE_NOSAVE);
        ole->SetClientSite(nullptr);
        // Calls that arrive from here on are no longer recorded.
        site.Log = nullptr;
    }
    DestroyWindow(frame);
    Pump(30);
}

}  // namespace
