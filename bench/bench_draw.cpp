// One full repaint of a 60-row, 16-byte view against formatting the same screen with snprintf,
// the repaint with the character column in UTF-8 against the one in ANSI, the repaint through
// the painter and its shaders against the single loop it replaced, and a typed byte painted as
// the window asks for it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <algorithm>
#include <string_view>

#include "control/Veldan.h"
#include "control/codepage.h"
#include "control/format.h"
#include "control/scopes.h"
#include "control/probe.h"
#include "platform/headless/Headless.h"

using namespace veldan;

namespace {

constexpr int kRows = 60;
constexpr int kBytesPerLine = 16;
constexpr int32_t kDocument = 64 * 1024;
constexpr int32_t kTop = 4096;  // the screen starts inside the document, with labels of six digits

struct TView {
    headless::THeadlessPlatform Plat;
    std::unique_ptr<TVeldan> Ctl;
    headless::THeadlessWindow* Win = nullptr;

    explicit TView(THexMode mode, int32_t codePage = 0) {
        Ctl = std::make_unique<TVeldan>(Plat);
        Win = Plat.LastWindow();
        Win->SetSize(800, 2 + kRows * 16);
        Ctl->CreateHandle();
        Ctl->SetDataSize(kDocument - 1);
        for (int32_t i = 0; i < kDocument; ++i) Ctl->SetByteData(i, uint8_t(i * 7));
        Ctl->SetHexMode(mode);
        Ctl->SetTopOffset(kTop);
        Ctl->SetCharCodePage(codePage);
        Win->Canvas().Record = false;  // count the outputs only
    }
};

void BM_DrawGrid(benchmark::State& state) {
    TView view(THexMode(state.range(0)));
    for (auto _ : state) view.Ctl->DrawGrid();
    state.counters["rows"] = double(view.Ctl->Grid().VisibleLines + 1);
    state.counters["outputs/repaint"] =
        double(view.Win->Canvas().TextOutCount) / double(state.iterations());
}

// The grid as one loop with its colour rule written in (selection over highlight over plain),
// as it was drawn before the painter and its shaders, code pages and all: the baseline of the
// shaded repaint.
struct TLoopTexts {
    char Hex[256][2];
    char Dec[256][3];
    char Bin[256][8];
    char Chr[256][1];
    TLoopTexts() {
        for (int b = 0; b < 256; ++b) {
            WriteHex2(Hex[b], uint8_t(b));
            WriteDec3(Dec[b], uint8_t(b));
            WriteBin8(Bin[b], uint8_t(b));
            Chr[b][0] = char(b);
        }
    }
};

// Its buffers, kept from one repaint to the next as the view kept them.
struct TLoopBuffers {
    std::vector<uint8_t> Bytes, Roles;
    THighlightShades Shades;
};

void DrawGridAsOneLoop(TVeldan& v, TLoopBuffers& buf) {
    static const TLoopTexts texts;
    constexpr std::string_view blankLabel = "            ", blankCell = "         ", dot = ".";
    const int B = std::max<int>(v.BytesPerLine(), 1);
    const TSize labelSize{v.Grid().OffsetCellWidth, v.Grid().LineHeight};
    const TSize hexSize{v.Grid().HexCellWidth, v.Grid().HexCellHeight};
    const TSize textSize{v.Grid().TextCellWidth, v.Grid().TextCellHeight};
    const bool focused = v.Window().Focused();
    const int64_t size = v.DataSize();
    const int64_t top = v.GetTopOffset();
    const int64_t shown = std::clamp<int64_t>(size - top, 0, int64_t(B) * (int64_t(v.Grid().VisibleLines) + 1));
    const int32_t cp = v.CharCodePage();
    const bool aroundView = cp == codepage::kUtf8 && v.TextVisible();
    const int64_t before = aroundView ? std::min<int64_t>(top, 3) : 0;
    const int64_t after = aroundView ? std::clamp<int64_t>(size - top - shown, 0, 3) : 0;
    buf.Bytes.resize(size_t(before + shown + after));
    const int64_t got = v.ReadShown(top - before, before + shown + after, buf.Bytes.data());
    v.NoteReadFailure();
    const int64_t readEnd = top + std::clamp<int64_t>(got - before, 0, shown);
    const size_t known = size_t(std::max<int64_t>(got, 0));
    const codepage::TPageCells* pageCells = codepage::PageCells(cp);
    if (aroundView) {
        buf.Roles.resize(known);
        codepage::Utf8Roles(buf.Bytes.data(), known, buf.Roles.data());
    }
    v.Highlights().Shade(top, shown, buf.Shades);
    {
        TDrawScope draw(v.Window());
        ICanvas& c = draw.Canvas();
        c.SelectFont(v.HexFont());
        c.SetOrigin(-v.GetHorzScrollPos(), 0);
        c.SetBackColor(v.BGColor());
        if (focused) v.Window().HideCaret();
        char labelBuf[kOffsetLabelCapacity];
        const bool hexLabel = v.OffsetMode() != omDec;
        int64_t offset = top;
        for (int row = 0; row <= v.Grid().VisibleLines; ++row) {
            std::string_view label =
                offset <= size ? std::string_view(labelBuf, WriteOffsetLabel(labelBuf, offset, hexLabel)) : blankLabel;
            if (v.OffsetVisible()) {
                c.SelectFont(v.OffsetFont());
                c.SetTextColor(v.OffsetFont().Color);
                c.SetBackColor(v.BGColor());
                v.DrawCell(0, row, c, label, labelSize);
            }
            for (int j = 0; j < B; ++j, ++offset) {
                std::string_view value = blankCell, chr = blankCell;
                bool chrUtf8 = false;
                if (offset >= top && offset < readEnd) {
                    const size_t at = size_t(offset - top + before);
                    const uint8_t b = buf.Bytes[at];
                    switch (v.HexMode()) {
                        case hmDec: value = std::string_view(texts.Dec[b], 3); break;
                        case hmBin: value = std::string_view(texts.Bin[b], 8); break;
                        default: value = std::string_view(texts.Hex[b], 2); break;
                    }
                    chrUtf8 = cp != 0;
                    if (pageCells) {
                        chr = pageCells->Cell(b, v.TextAllChars());
                    } else if (aroundView) {
                        chr = codepage::Utf8Cell(buf.Bytes.data(), buf.Roles[at], at, v.TextAllChars());
                    } else {
                        chr = ShowsAsDot(b) && !v.TextAllChars() ? dot : std::string_view(texts.Chr[b], 1);
                    }
                }
                const bool sel = v.IsSelectedOffset(offset);
                const THighlightLook* mark = sel ? nullptr : buf.Shades.At(offset - top);
                const TColor back = sel ? v.HighLightColor() : mark ? mark->Back : v.BGColor();
                if (v.HexVisible()) {
                    c.SelectFont(v.HexFont());
                    c.SetTextColor(sel ? v.HighLightTextColor() : mark ? mark->Fore : v.HexFont().Color);
                    c.SetBackColor(back);
                    v.DrawCell(j + 1, row, c, value, hexSize);
                }
                if (v.TextVisible()) {
                    c.SelectFont(v.TextFont());
                    c.SetTextColor(sel ? v.HighLightTextColor() : mark ? mark->Fore : v.TextFont().Color);
                    c.SetBackColor(back);
                    if (chrUtf8) v.DrawCellUtf8(B + j + 1, row, c, chr, textSize);
                    else v.DrawCell(B + j + 1, row, c, chr, textSize);
                }
                if (sel || mark) {
                    c.SetTextColor(v.TextVisible() ? v.TextFont().Color : v.HexFont().Color);
                    c.SetBackColor(v.BGColor());
                }
            }
        }
        if (focused) v.Window().ShowCaret();
    }
    v.PlaceCaret(v.Caret().Col, v.Caret().Row);
}

// A view with something for both shaders: a highlight across some rows and a selection in it.
void Shade(TView& view) {
    view.Ctl->AddHighlight(kTop + 40, 200, THighlightLook{RGBColor(200, 0, 0), RGBColor(0, 200, 0)}, "");
    view.Ctl->SetSelection(true, kTop + 100, kTop + 300);
}

void BM_DrawGridShaded(benchmark::State& state) {
    TView view(THexMode(state.range(0)));
    Shade(view);
    for (auto _ : state) view.Ctl->DrawGrid();
}

void BM_DrawGridOneLoop(benchmark::State& state) {
    TView view(THexMode(state.range(0)));
    Shade(view);
    TLoopBuffers buf;
    for (auto _ : state) DrawGridAsOneLoop(*view.Ctl, buf);
}

// One byte typed on the character side, then the paint the window runs for it (what it marked
// invalid): the caret goes back to the row's start every 16 bytes, so the view never scrolls.
void BM_TypeAByte(benchmark::State& state) {
    TView view(hmHex);
    view.Ctl->GotoAdr(kTop);
    view.Win->ProcessPaint();
    TVeldanProbe::Caret(*view.Ctl).Col += kBytesPerLine;  // the character side
    view.Ctl->GotoAdr(kTop);
    int n = 0;
    for (auto _ : state) {
        view.Ctl->HandleKeyPress(char('a' + n % 26));
        view.Win->ProcessPaint();
        if (++n % kBytesPerLine == 0) view.Ctl->GotoAdr(kTop);
    }
    state.counters["area paints"] = double(view.Win->AreaPaints);
}

// The same screen (rows, labels, value and character cells) formatted with one snprintf per
// cell into a buffer, as a printf-driven loop would: the baseline of the ratio.
void BM_SnprintfScreen(benchmark::State& state) {
    TView view(THexMode(state.range(0)));
    std::vector<uint8_t> document(static_cast<size_t>(kDocument));
    view.Ctl->Document().Read(0, document.data(), document.size());
    const uint8_t* bytes = document.data();
    const char* pattern = state.range(0) == hmDec ? "%3.3d" : "%2.2X";
    char buf[32];
    for (auto _ : state) {
        int32_t offset = kTop;
        for (int row = 0; row <= kRows; ++row) {
            std::snprintf(buf, sizeof buf, "%6.6X:", unsigned(offset));
            benchmark::DoNotOptimize(buf);
            for (int j = 0; j < kBytesPerLine; ++j, ++offset) {
                const uint8_t b = bytes[offset];
                std::snprintf(buf, sizeof buf, pattern, b);
                benchmark::DoNotOptimize(buf);
                std::snprintf(buf, sizeof buf, "%c", b < 32 ? '.' : char(b));
                benchmark::DoNotOptimize(buf);
            }
        }
        benchmark::ClobberMemory();
    }
}

// The document holds text of every UTF-8 length, so the column shows characters, the marks
// of later bytes and dots.
void BM_DrawGridCodePage(benchmark::State& state) {
    TView view(hmHex, int32_t(state.range(0)));
    const char* text = "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x80\xFF";
    for (int32_t i = 0; i < kDocument; ++i) view.Ctl->SetByteData(i, uint8_t(text[i % 14]));
    for (auto _ : state) view.Ctl->DrawGrid();
}

BENCHMARK(BM_DrawGrid)->Arg(hmHex)->Arg(hmDec)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawGridCodePage)->Arg(0)->Arg(65001)->Arg(1252)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnprintfScreen)->Arg(hmHex)->Arg(hmDec)->Unit(benchmark::kMicrosecond);
// Five runs each, the best of them compared: the two differ by less than a busy machine's noise.
BENCHMARK(BM_DrawGridShaded)->Arg(hmHex)->Arg(hmDec)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawGridOneLoop)->Arg(hmHex)->Arg(hmDec)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeAByte)->Unit(benchmark::kMicrosecond);

// Prints the usual table, then each repaint's time as a ratio to its baseline from this run.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                // The name without the repetition count, the best of the repetitions.
                const auto& n = r.run_name;
                const std::string name = n.function_name + (n.args.empty() ? "" : "/" + n.args);
                const auto it = FTimes.find(name);
                const double t = r.GetAdjustedRealTime();
                if (it == FTimes.end() || t < it->second) FTimes[name] = t;
            }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* mode : {"0", "1"}) {
            const std::string draw = std::string("BM_DrawGrid/") + mode;
            const std::string base = std::string("BM_SnprintfScreen/") + mode;
            if (!FTimes.count(draw) || !FTimes.count(base) || FTimes[base] <= 0) continue;
            std::printf("repaint %s (%d rows x %d bytes): %.1f us; ratio to snprintf per cell: %.2f\n",
                        mode[0] == '0' ? "hex" : "dec", kRows + 1, kBytesPerLine, FTimes[draw],
                        FTimes[draw] / FTimes[base]);
        }
        const double ansi = FTimes["BM_DrawGridCodePage/0"], utf8 = FTimes["BM_DrawGridCodePage/65001"];
        if (ansi > 0 && utf8 > 0) {
            const double ratio = utf8 / ansi;
            std::printf("repaint with the UTF-8 character column: %.1f us, %.2fx the ANSI one (target <= 1.30): %s\n",
                        utf8, ratio, ratio <= 1.30 ? "ok" : "OVER");
        }
        for (const char* mode : {"0", "1"}) {
            const double shaded = FTimes[std::string("BM_DrawGridShaded/") + mode];
            const double loop = FTimes[std::string("BM_DrawGridOneLoop/") + mode];
            if (shaded <= 0 || loop <= 0) continue;
            const double ratio = shaded / loop;
            std::printf("repaint %s through the shaders: %.1f us, %.2fx the one loop (target <= 1.10): %s\n",
                        mode[0] == '0' ? "hex" : "dec", shaded, ratio, ratio <= 1.10 ? "ok" : "OVER");
        }
        if (const double typed = FTimes["BM_TypeAByte"]; typed > 0)
            std::printf("a typed byte and its paint: %.2f us (target <= 3): %s\n", typed, typed <= 3.0 ? "ok" : "OVER");
    }

private:
    std::map<std::string, double> FTimes;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
