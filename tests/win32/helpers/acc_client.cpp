// The other program of the accessibility tests: an assistive technology in miniature. It
// reads the control through the system's oleacc and counts the control's WinEvents with an
// out-of-context hook, while it drives the keyboard.
//   acc_client HWND OUTFILE STEP...
// Steps: read (one line of what it reads and the events so far), key:VK, shift:VK (with Shift
// held), sync:NAME (sets event NAME-go, waits for NAME-done while its messages run), bad (the
// answers to hostile calls), uia (what UI Automation's client reads: node lookup and simple
// properties). Exit code 0 when the object was reached, 1 when not.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

HWND gTarget = nullptr;
// Running totals since the hook was set. No step resets them, so the effect of a key is the
// difference between two read lines. Only OnEvent changes them, and it runs on this same thread,
// so they need no lock.
int gFocus = 0, gValue = 0, gName = 0, gCaretLoc = 0, gSel = 0;

// Windows calls this on the thread that set the hook, and only while that thread fetches messages.
// A wait that doesn't pump would leave events undelivered and the counts behind.
void CALLBACK OnEvent(HWINEVENTHOOK, DWORD ev, HWND wnd, LONG obj, LONG, DWORD, DWORD) {
    // The hook covers the target's whole process, so events from its other windows are dropped
    // here.
    if (wnd != gTarget) return;
    if (ev == EVENT_OBJECT_FOCUS && obj == OBJID_CLIENT) ++gFocus;
    if (ev == EVENT_OBJECT_VALUECHANGE && obj == OBJID_CLIENT) ++gValue;
    if (ev == EVENT_OBJECT_NAMECHANGE && obj == OBJID_CLIENT) ++gName;
    // Caret moves are reported under the caret's own object id, not the client area's.
    if (ev == EVENT_OBJECT_LOCATIONCHANGE && obj == OBJID_CARET) ++gCaretLoc;
    if (ev == EVENT_OBJECT_TEXTSELECTIONCHANGED && obj == OBJID_CLIENT) ++gSel;
}

void Pump(int ms) {
    // The tick count can wrap, so the loop tests the signed difference and not the order of the
    // two values. Starting at 0xFFFFFFF0 with 250 ms, end becomes 0xEA, yet the difference is
    // still 250. The test comes last, so Pump(0) still empties the queue once.
    DWORD end = GetTickCount() + DWORD(ms);
    do {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (LONG(end - GetTickCount()) > 0);
}

std::string Narrow(BSTR b) {
    if (!b) return "<null>";
    // The length is passed explicitly, so n counts no terminator. An empty string gives n = 0 and
    // an empty result, which stays distinct from the "<null>" of a missing one.
    int n = WideCharToMultiByte(CP_UTF8, 0, b, int(SysStringLen(b)), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, b, int(SysStringLen(b)), s.data(), n, nullptr, nullptr);
    return s;
}

// A text property read, or the error it gave.
std::string Text(IAccessible* acc, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*), VARIANT self) {
    BSTR b = nullptr;
    // Only S_OK counts as text. S_FALSE, a success code that means there is nothing to return, is
    // written as "<hr 1>".
    HRESULT hr = (acc->*get)(self, &b);
    std::string s = hr == S_OK ? Narrow(b) : "<hr " + std::to_string(long(hr)) + ">";
    SysFreeString(b);
    return s;
}

void Key(WORD vk, bool shift) {
    // Room for the longest sequence: Shift down, key down, key up, Shift up.
    INPUT in[4] = {};
    int n = 0;
    auto add = [&](WORD k, bool up) {
        in[n].type = INPUT_KEYBOARD;
        in[n].ki.wVk = k;
        in[n].ki.wScan = WORD(MapVirtualKeyA(k, MAPVK_VK_TO_VSC));
        // VK_PRIOR to VK_DOWN covers Page Up, Page Down, End, Home and the arrows. Without the
        // extended flag they would arrive as the numeric keypad's keys.
        in[n].ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | ((k >= VK_PRIOR && k <= VK_DOWN) ? KEYEVENTF_EXTENDEDKEY : 0);
        ++n;
    };
    if (shift) add(VK_SHIFT, false);
    add(vk, false);
    add(vk, true);
    if (shift) add(VK_SHIFT, true);
    // Input goes to whichever window has the keyboard focus, not to gTarget, so the control must
    // be focused before a key step.
    SendInput(UINT(n), in, sizeof(INPUT));
    // Gives the other process time to handle the key and its events time to come back before the
    // next step reads.
    Pump(250);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    gTarget = HWND(static_cast<INT_PTR>(std::strtoll(argv[1], nullptr, 0)));
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) return 2;
    CoInitialize(nullptr);
    DWORD pid = 0;
    GetWindowThreadProcessId(gTarget, &pid);
    // Out of context, so no DLL is needed and events are queued to this thread. Thread 0 means
    // every thread of the target's process.
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, OnEvent, pid, 0, WINEVENT_OUTOFCONTEXT);
    std::fprintf(out, "hook %d\n", hook ? 1 : 0);

    IAccessible* acc = nullptr;
    HRESULT hr = AccessibleObjectFromWindow(gTarget, DWORD(OBJID_CLIENT), __uuidof(IAccessible), reinterpret_cast<void**>(&acc));
    if (FAILED(hr) || !acc) {
        std::fprintf(out, "object %ld\n", long(hr));
        std::fclose(out);
        return 1;
    }
    VARIANT self;
    VariantInit(&self);
    // CHILDID_SELF asks about the object itself and not one of its children.
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;

    for (int i = 3; i < argc; ++i) {
        std::string step = argv[i];
        if (step == "read") {
            std::string name = Text(acc, &IAccessible::get_accName, self);
            std::string value = Text(acc, &IAccessible::get_accValue, self);
            std::string desc = Text(acc, &IAccessible::get_accDescription, self);
            VARIANT role, state;
            // Both start empty, so a call that fills in no integer shows up below as -1.
            VariantInit(&role);
            VariantInit(&state);
            acc->get_accRole(self, &role);
            acc->get_accState(self, &state);
            LONG l = 0, t = 0, w = 0, h = 0;
            HRESULT lhr = acc->accLocation(&l, &t, &w, &h, self);
            // loc starts with the call's result code, then left, top, width and height. ev lists
            // focus, value, name, caret and selection counts.
            std::fprintf(out, "name=%s|value=%s|desc=%s|role=%ld|state=0x%lx|loc=%ld,%ld,%ld,%ld,%ld|ev=%d,%d,%d,%d,%d\n",
                         name.c_str(), value.c_str(), desc.c_str(), role.vt == VT_I4 ? long(role.lVal) : -1L,
                         state.vt == VT_I4 ? long(state.lVal) : -1L, long(lhr), long(l), long(t), long(w), long(h),
                         gFocus, gValue, gName, gCaretLoc, gSel);
        } else if (step.rfind("key:", 0) == 0) {
            // The key code is read as decimal: key:39 is the right arrow, while key:0x27 would
            // give 0.
            Key(WORD(std::atoi(step.c_str() + 4)), false);
        } else if (step.rfind("shift:", 0) == 0) {
            Key(WORD(std::atoi(step.c_str() + 6)), true);
        } else if (step.rfind("sync:", 0) == 0) {
            std::string n = step.substr(5);
            // Whichever program comes first creates the event and the other opens it. Manual reset
            // keeps it signalled, so a signal set before the wait is not lost.
            HANDLE go = CreateEventA(nullptr, TRUE, FALSE, (n + "-go").c_str());
            HANDLE done = CreateEventA(nullptr, TRUE, FALSE, (n + "-done").c_str());
            SetEvent(go);
            while (MsgWaitForMultipleObjects(1, &done, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) Pump(0);
            // Reached once done is set, or after 10 seconds in which neither it nor a message
            // arrived.
            Pump(250);
            CloseHandle(go);
            CloseHandle(done);
        } else if (step == "uia") {
            // Wine's automation client has node lookup and simple properties.
            HMODULE core = LoadLibraryA("uiautomationcore.dll");
            using TNode = HRESULT(WINAPI*)(HWND, void**);
            using TProp = HRESULT(WINAPI*)(void*, int, VARIANT*);
            using TRelease = BOOL(WINAPI*)(void*);
            auto node = reinterpret_cast<TNode>(reinterpret_cast<void*>(GetProcAddress(core, "UiaNodeFromHandle")));
            auto prop = reinterpret_cast<TProp>(reinterpret_cast<void*>(GetProcAddress(core, "UiaGetPropertyValue")));
            auto release = reinterpret_cast<TRelease>(reinterpret_cast<void*>(GetProcAddress(core, "UiaNodeRelease")));
            void* n = nullptr;
            // A missing export leaves its pointer null and is reported as an error code instead of
            // being called.
            HRESULT nhr = node ? node(gTarget, &n) : E_NOTIMPL;
            std::string line = "uia=" + std::to_string(long(nhr));
            // Name, control type, keyboard focusable, keyboard focus, enabled.
            for (int id : {30005, 30003, 30009, 30008, 30010}) {
                VARIANT v;
                VariantInit(&v);
                HRESULT phr = (n && prop) ? prop(n, id, &v) : E_FAIL;
                line += "|";
                if (FAILED(phr)) line += "<hr " + std::to_string(long(phr)) + ">";
                else if (v.vt == VT_BSTR) line += Narrow(v.bstrVal);
                else if (v.vt == VT_I4) line += std::to_string(long(v.lVal));
                else if (v.vt == VT_BOOL) line += v.boolVal ? "true" : "false";
                else line += "<vt " + std::to_string(int(v.vt)) + ">";
                // Frees the string when the property was one.
                VariantClear(&v);
            }
            if (n && release) release(n);
            std::fprintf(out, "%s\n", line.c_str());
        } else if (step == "bad") {
            VARIANT child;
            VariantInit(&child);
            child.vt = VT_I4;
            child.lVal = 7;
            BSTR b = nullptr;
            HRESULT h1 = acc->get_accName(child, &b);
            SysFreeString(b);
            child.vt = VT_BSTR;
            child.bstrVal = SysAllocString(L"x");
            VARIANT role;
            VariantInit(&role);
            HRESULT h2 = acc->get_accRole(child, &role);
            VariantClear(&child);
            b = nullptr;
            HRESULT h3 = acc->get_accDefaultAction(self, &b);
            // The answers are only recorded here; they don't affect the exit code.
            std::fprintf(out, "bad=%ld,%ld,%ld,%s\n", long(h1), long(h2), long(h3), b ? "text" : "null");
            SysFreeString(b);
        }
        // Lets the other program read this step's line while a later sync step is still waiting.
        std::fflush(out);
    }
    acc->Release();
    if (hook) UnhookWinEvent(hook);
    std::fclose(out);
    CoUninitialize();
    return 0;
}
