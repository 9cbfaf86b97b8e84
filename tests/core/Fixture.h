// A control on the headless platform, with its window created and the events recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/Veldan.h"
#include "control/probe.h"
#include "control/probe.h"
#include "history/undoredo.h"
#include "platform/headless/Headless.h"

namespace veldan::test {

// One fired event, as text: "MoveCaret(5)", "ChangeSelection(1,3,9)", "UndoRedo(1,0)",
// "GetFocus", "KillFocus", "Activate", "PasteEnable", "Close", "ChangeInputMode(1)".
struct TEventLog {
    std::vector<std::string> Events;
    void Hook(TVeldan& v);
    void Clear() { Events.clear(); }
    size_t Count(const std::string& prefix) const;
    std::string Last(const std::string& prefix) const;  // "" when none
};

inline void TEventLog::Hook(TVeldan& v) {
    auto b = [](bool x) { return std::string(x ? "1" : "0"); };
    v.OnUndoRedo = [this, b](bool u, bool r) { Events.push_back("UndoRedo(" + b(u) + "," + b(r) + ")"); };
    v.OnChangeSelection = [this, b](bool s, int32_t a, int32_t e) {
        Events.push_back("ChangeSelection(" + b(s) + "," + std::to_string(a) + "," + std::to_string(e) + ")");
    };
    v.OnMoveCaret = [this](int32_t o) { Events.push_back("MoveCaret(" + std::to_string(o) + ")"); };
    v.OnChangeInputMode = [this, b](bool i) { Events.push_back("ChangeInputMode(" + b(i) + ")"); };
    v.OnGetFocus = [this] { Events.push_back("GetFocus"); };
    v.OnKillFocus = [this] { Events.push_back("KillFocus"); };
    v.OnActivate = [this] { Events.push_back("Activate"); };
    v.OnPasteEnable = [this] { Events.push_back("PasteEnable"); };
    v.OnClose = [this] { Events.push_back("Close"); };
}

inline size_t TEventLog::Count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& e : Events)
        if (e.rfind(prefix, 0) == 0) ++n;
    return n;
}

inline std::string TEventLog::Last(const std::string& prefix) const {
    for (auto it = Events.rbegin(); it != Events.rend(); ++it)
        if (it->rfind(prefix, 0) == 0) return *it;
    return {};
}

// The usual set-up: a window of the given client size, created, with a document of `size`
// bytes holding i & 0xFF at offset i. The shared unit-level state is reset for every test.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        TVeldan::Settings.Reset();
        headless::ProcessClipboard().Reset();
    }

    static void ResetDigits() { TVeldan::DigitChars = TSettings().DigitChars; }

    // Client area 600 x 400 by default: 24 whole rows of 16 pixels below the 2-pixel margin.
    TVeldan& Make(int32_t size = 0, int width = 600, int height = 400) {
        Ctl = std::make_unique<TVeldan>(Plat);
        Win = Plat.LastWindow();
        Win->SetSize(width, height);
        Ctl->CreateHandle();
        if (size > 0) {
            Ctl->SetDataSize(size - 1);
            for (int32_t i = 0; i < size; ++i) Ctl->SetByteData(i, uint8_t(i & 0xFF));
        }
        Log.Hook(*Ctl);
        Log.Clear();
        return *Ctl;
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b;
        for (int32_t i = 0; i < Ctl->DataSize(); ++i) b.push_back(Ctl->GetByteData(i));
        return b;
    }

    void SetBytes(const std::string& s) {
        Ctl->SetDataSize(int32_t(s.size()) - 1);
        for (size_t i = 0; i < s.size(); ++i) Ctl->SetByteData(int32_t(i), uint8_t(s[i]));
    }

    std::string Text() const {
        std::string s;
        for (int32_t i = 0; i < Ctl->DataSize(); ++i) s.push_back(char(Ctl->GetByteData(i)));
        return s;
    }

    // The last text drawn into the cell of column slot `slot` on screen row `row`, found by
    // its rectangle's top-left corner under the current layout and horizontal position.
    const headless::TTextOut* CellAt(int slot, int row) const {
        int x = TVeldanProbe::Grid(*Ctl).ColumnX[size_t(slot)] - Ctl->GetHorzScrollPos();
        int y = TVeldanProbe::Grid(*Ctl).TopMargin + row * TVeldanProbe::Grid(*Ctl).LineHeight;
        return Win->Canvas().At(x, y);
    }

    // The control goes first: destroying its window fires its last events into Log.
    ~ControlTest() override { Ctl.reset(); }

    headless::THeadlessPlatform Plat;
    std::unique_ptr<TVeldan> Ctl;
    headless::THeadlessWindow* Win = nullptr;
    TEventLog Log;
};

}  // namespace veldan::test
