// TVeldanProbe: how tests, fuzzers and benchmarks reach a view's parts and the few fields of its own.
#pragma once

#include "Veldan.h"

namespace veldan {

struct TVeldanProbe {
    static TViewStyle& Style(TVeldan& v) { return v.FStyle; }
    static const TViewStyle& Style(const TVeldan& v) { return v.FStyle; }
    static TGridLayout& Grid(TVeldan& v) { return v.FGrid; }
    static const TGridLayout& Grid(const TVeldan& v) { return v.FGrid; }
    static TGridLayout& PrintGrid(TVeldan& v) { return v.FPrintGrid; }
    static const TGridLayout& PrintGrid(const TVeldan& v) { return v.FPrintGrid; }
    static TCaretState& Caret(TVeldan& v) { return v.FCaret; }
    static const TCaretState& Caret(const TVeldan& v) { return v.FCaret; }
    static TScrollState& Scroll(TVeldan& v) { return v.FScroll; }
    static const TScrollState& Scroll(const TVeldan& v) { return v.FScroll; }
    static TOperationRunner& Runner(TVeldan& v) { return v.FRunner; }
    static const TOperationRunner& Runner(const TVeldan& v) { return v.FRunner; }
    static std::unique_ptr<IWindow>& Window(TVeldan& v) { return v.FWindow; }
    static std::unique_ptr<ITimer>& ScrollTimer(TVeldan& v) { return v.FScrollTimer; }
    static uint32_t ClipboardFormat(const TVeldan& v) { return v.FClipboardFormat; }
    static bool& Creating(TVeldan& v) { return v.FCreating; }
};

}  // namespace veldan

// Tests spell it without the namespace, whichever namespace they are in.
using veldan::TVeldanProbe;
