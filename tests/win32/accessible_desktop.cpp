// The control as assistive technologies see it: another process reads it through the
// system's oleacc and hears its WinEvents while the keyboard moves, selects and types; and
// the object answers hostile calls with errors, also once its window is gone.
#include <oleacc.h>

#include <map>
#include <sstream>

#include "Host.h"

namespace veldan::test {
namespace {

// One "read" line of the client: its fields by name.
using TReading = std::map<std::string, std::string>;

TReading Parse(const std::string& line) {
    TReading r;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '|')) {
        size_t eq = field.find('=');
        if (eq != std::string::npos) r[field.substr(0, eq)] = field.substr(eq + 1);
    }
    return r;
}

// The event counters of a reading: focus, value, name, caret location, selection.
std::vector<int> Events(const TReading& r) {
    std::vector<int> n;
    std::stringstream ss(r.at("ev"));
    std::string x;
    while (std::getline(ss, x, ',')) n.push_back(std::atoi(x.c_str()));
    return n;
}

class Accessible : public HostedControl {
protected:
    void SetUp() override {
        HostedControl::SetUp();
        OleInitialize(nullptr);
    }
    void TearDown() override {
        HostedControl::TearDown();
        OleUninitialize();
    }

    TVeldan& MakeLetters(int32_t size) {
        TVeldan& c = Make(size);
        for (int32_t i = 0; i < size; ++i) c.SetByteData(i, uint8_t('A' + i % 26));
        c.DrawGrid();
        SetForegroundWindow(Host->Wnd);
        SetFocus(Hwnd());
        Pump(30);
        return c;
    }

    // Runs the client on our window with the steps; the sync steps run the actions here
    // while the client waits. Returns the client's output lines.
    std::vector<std::string> RunClient(const std::string& steps, const std::map<std::string, std::function<void()>>& syncs = {}) {
        std::string out = TempDir() + "\\acc-" + std::to_string(GetTickCount()) + ".txt";
        std::string prefix = "veldan-acc-" + std::to_string(GetCurrentProcessId());
        std::string args;
        std::stringstream ss(steps);
        std::string s;
        while (ss >> s) args += " " + (s.rfind("sync:", 0) == 0 ? "sync:" + prefix + s.substr(5) : s);
        std::string cmd = "\"" + ExeDir() + "acc_client.exe\" " + std::to_string(reinterpret_cast<INT_PTR>(Hwnd())) +
                          " \"" + out + "\"" + args;
        std::map<std::string, std::pair<HANDLE, HANDLE>> events;
        for (auto& [name, action] : syncs)
            events[name] = {CreateEventA(nullptr, TRUE, FALSE, (prefix + name + "-go").c_str()),
                            CreateEventA(nullptr, TRUE, FALSE, (prefix + name + "-done").c_str())};
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        EXPECT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        // Our messages run all the while: the client's calls reach the object through them.
        auto end = GetTickCount() + 60000;
        while (pi.hProcess && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT && LONG(end - GetTickCount()) > 0) {
            Pump(10);
            for (auto& [name, ev] : events)
                if (WaitForSingleObject(ev.first, 0) == WAIT_OBJECT_0) {
                    ResetEvent(ev.first);
                    syncs.at(name)();
                    Pump(50);
                    SetEvent(ev.second);
                }
        }
        DWORD code = 99;
        if (pi.hProcess) {
            GetExitCodeProcess(pi.hProcess, &code);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        for (auto& [name, ev] : events) {
            CloseHandle(ev.first);
            CloseHandle(ev.second);
        }
        EXPECT_EQ(code, 0u);
        std::vector<std::string> lines;
        std::stringstream text(ReadAll(out));
        for (std::string l; std::getline(text, l);) lines.push_back(l);
        DeleteFileA(out.c_str());
        return lines;
    }

    IAccessible* InProcess() {
        IAccessible* acc = nullptr;
        EXPECT_EQ(AccessibleObjectFromWindow(Hwnd(), DWORD(OBJID_CLIENT), __uuidof(IAccessible),
                                             reinterpret_cast<void**>(&acc)), S_OK);
        return acc;
    }
};

VARIANT Child(LONG id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

std::wstring Get(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*), IAccessible* acc) {
    BSTR b = nullptr;
    EXPECT_EQ((acc->*get)(Child(CHILDID_SELF), &b), S_OK);
    std::wstring s = b ? std::wstring(b, SysStringLen(b)) : L"";
    SysFreeString(b);
    return s;
}

// ---------------------------------------------------------------------------------------
TEST_F(Accessible, AnotherProcessReadsCaretAndSelectionAndHearsTheChanges) {
    MakeLetters(100);
    RECT wr{};
    GetWindowRect(Hwnd(), &wr);
    auto lines = RunClient(
        "read key:39 read key:40 read shift:39 shift:39 read key:39 read key:52 read sync:focus read "
        "sync:readonly read bad sync:destroy read",
        {{"focus", [&] { SetFocus(Host->Wnd); Pump(30); SetFocus(Hwnd()); }},
         {"readonly", [&] { Ctl->SetReadOnly(true); }},
         {"destroy", [&] { Ctl->Window().Destroy(); }}});
    ASSERT_GE(lines.size(), 11u) << (lines.empty() ? "" : lines.back());
    EXPECT_EQ(lines[0], "hook 1");
    std::vector<TReading> r;
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].rfind("name=", 0) == 0) r.push_back(Parse(lines[i]));
    ASSERT_EQ(r.size(), 9u);

    // What a screen reader hears at the start: the row, the caret's cell, the state.
    EXPECT_EQ(r[0]["name"], "Hex editor");
    EXPECT_EQ(r[0]["value"], "000000: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP");
    EXPECT_EQ(r[0]["desc"], "Offset 0x0 (0), value 0x41 (65), values, overwrite, no selection");
    EXPECT_EQ(r[0]["role"], std::to_string(ROLE_SYSTEM_TEXT));
    const long state0 = std::strtol(r[0]["state"].c_str(), nullptr, 16);
    EXPECT_EQ(state0 & (STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED | STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_READONLY),
              STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED | STATE_SYSTEM_SELECTABLE);
    EXPECT_EQ(r[0]["loc"], "0," + std::to_string(wr.left) + "," + std::to_string(wr.top) + "," +
                               std::to_string(wr.right - wr.left) + "," + std::to_string(wr.bottom - wr.top));

    // Right: the same row, so neither a name nor a caret-line event; nothing changed bytes.
    EXPECT_EQ(r[1]["desc"], "Offset 0x1 (1), value 0x42 (66), values, overwrite, no selection");
    auto e0 = Events(r[0]), e1 = Events(r[1]), e2 = Events(r[2]), e3 = Events(r[3]), e4 = Events(r[4]),
         e5 = Events(r[5]), e6 = Events(r[6]);
    EXPECT_EQ(e1[2], e0[2]);
    EXPECT_EQ(e1[1], e0[1]);
    // Down: the next row is read, and the line change is heard.
    EXPECT_EQ(r[2]["value"], "000010: 51 52 53 54 55 56 57 58 59 5A 41 42 43 44 45 46 QRSTUVWXYZABCDEF");
    EXPECT_EQ(r[2]["desc"], "Offset 0x11 (17), value 0x52 (82), values, overwrite, no selection");
    EXPECT_GT(e2[2], e1[2]);
    EXPECT_GT(e2[3], e1[3]);
    EXPECT_EQ(e2[4], e1[4]);
    // Shift+Right twice: two bytes selected, selection events, no value events.
    EXPECT_EQ(r[3]["desc"], "Offset 0x13 (19), value 0x54 (84), values, overwrite, selection 0x11 to 0x12, 2 bytes");
    EXPECT_GT(e3[4], e2[4]);
    EXPECT_EQ(e3[1], e2[1]);
    // Right alone ends the selection: heard as a selection change.
    EXPECT_EQ(r[4]["desc"], "Offset 0x14 (20), value 0x55 (85), values, overwrite, no selection");
    EXPECT_GT(e4[4], e3[4]);
    // A typed digit changes the byte under the caret: a value event.
    EXPECT_EQ(r[5]["desc"], "Offset 0x14 (20), value 0x4 (4), values, overwrite, no selection");
    EXPECT_GT(e5[1], e4[1]);
    EXPECT_NE(r[5]["value"].find(" 04 "), std::string::npos) << r[5]["value"];
    // Focus coming back is heard.
    EXPECT_GT(e6[0], e5[0]);
    // Read-only shows in the state and the description.
    EXPECT_NE(std::strtol(r[7]["state"].c_str(), nullptr, 16) & STATE_SYSTEM_READONLY, 0);
    EXPECT_NE(r[7]["desc"].find(", read-only"), std::string::npos);
    // Hostile calls: bad child ids are refused, there is no default action.
    auto bad = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("bad=", 0) == 0; });
    ASSERT_NE(bad, lines.end());
    EXPECT_EQ(*bad, "bad=" + std::to_string(long(E_INVALIDARG)) + "," + std::to_string(long(E_INVALIDARG)) + ",1,null");
    // After the window went, the client's calls fail and nothing crashed.
    EXPECT_EQ(r[8]["name"].rfind("<hr -", 0), 0u) << r[8]["name"];
    EXPECT_EQ(r[8]["value"].rfind("<hr -", 0), 0u) << r[8]["value"];
}

TEST_F(Accessible, AnotherProcessFindsTheAutomationElementAndItsProperties) {
    MakeLetters(100);
    auto lines = RunClient("uia sync:blur uia", {{"blur", [&] {
                                                   SetFocus(Host->Wnd);
                                                   Ctl->SetEnabled(false);
                                               }}});
    std::vector<std::string> uia;
    for (auto& l : lines)
        if (l.rfind("uia=", 0) == 0) uia.push_back(l);
    ASSERT_EQ(uia.size(), 2u);
    EXPECT_EQ(uia[0], "uia=0|Hex editor|50030|true|true|true");
    EXPECT_EQ(uia[1], "uia=0|Hex editor|50030|true|false|false");
}

TEST_F(Accessible, HostileCallsInProcessGetErrorCodes) {
    MakeLetters(40);
    IAccessible* acc = InProcess();
    ASSERT_NE(acc, nullptr);
    VARIANT self = Child(CHILDID_SELF), seven = Child(7);
    VARIANT out;
    VariantInit(&out);
    LONG l, t, w, h;
    struct {
        const char* What;
        HRESULT Got, Want;
    } cases[] = {
        {"name null", acc->get_accName(self, nullptr), E_POINTER},
        {"value null", acc->get_accValue(self, nullptr), E_POINTER},
        {"role null", acc->get_accRole(self, nullptr), E_POINTER},
        {"state of child 7", acc->get_accState(seven, &out), E_INVALIDARG},
        {"location null", acc->accLocation(nullptr, &t, &w, &h, self), E_POINTER},
        {"location of child 7", acc->accLocation(&l, &t, &w, &h, seven), E_INVALIDARG},
        {"navigate bad direction", acc->accNavigate(99, self, &out), E_INVALIDARG},
        {"select unknown flags", acc->accSelect(0x40, self), E_INVALIDARG},
        {"default action", acc->accDoDefaultAction(self), DISP_E_MEMBERNOTFOUND},
        {"child", acc->get_accChild(self, nullptr), E_POINTER},
        {"put name", acc->put_accName(self, nullptr), E_NOTIMPL},
    };
    for (auto& c : cases) EXPECT_EQ(c.Got, c.Want) << c.What;
    LONG children = -1;
    EXPECT_EQ(acc->get_accChildCount(&children), S_OK);
    EXPECT_EQ(children, 0);
    EXPECT_EQ(Get(&IAccessible::get_accName, acc), L"Hex editor");

    // A re-created window answers with a new object; the old one is disconnected.
    Ctl->RecreateWnd();
    Pump(30);
    BSTR b = nullptr;
    EXPECT_EQ(acc->get_accName(self, &b), RPC_E_DISCONNECTED);
    EXPECT_EQ(b, nullptr);
    IAccessible* fresh = InProcess();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Get(&IAccessible::get_accValue, fresh).substr(0, 7), L"000000:");

    // The control goes away entirely while both are held.
    Ctl.reset();
    Pump(30);
    for (IAccessible* a : {acc, fresh}) {
        EXPECT_EQ(a->get_accValue(self, &b), RPC_E_DISCONNECTED);
        EXPECT_EQ(a->get_accState(self, &out), RPC_E_DISCONNECTED);
        EXPECT_EQ(a->accLocation(&l, &t, &w, &h, self), RPC_E_DISCONNECTED);
        EXPECT_EQ(a->get_accFocus(&out), RPC_E_DISCONNECTED);
        a->Release();
    }
}

}  // namespace
}  // namespace veldan::test
