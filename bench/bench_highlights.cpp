// Highlights: adding a million, a repaint among a million against one with none, and an insert at
// the start of a document that carries a million. Each figure prints its target and "ok" or "OVER".
#include <cstdio>

#include "Timing.h"
#include "control/Veldan.h"
#include "platform/headless/Headless.h"

using namespace veldan;

namespace {

constexpr int64_t kCount = 1000000;
constexpr int64_t kDoc = 4 * kCount;  // a highlight of two bytes every four
constexpr int kRuns = 5;

double Best(const std::function<void()>& setup, const std::function<void()>& f) {
    return bench::Best(kRuns, setup, f);
}

void AddAll(TVeldan& v) {
    for (int64_t i = 0; i < kCount; ++i)
        v.AddHighlight(i * 4, 2, {TColor(0x0000FF), TColor(uint32_t(0x00FF00 + i % 7))}, "");
}

const char* Verdict(bool ok) { return ok ? "ok" : "OVER"; }

}  // namespace

int main() {
    headless::THeadlessPlatform plat;
    TVeldan v(plat);
    headless::THeadlessWindow* win = plat.LastWindow();
    win->SetSize(800, 2 + 60 * 16);
    v.CreateHandle();
    v.SetDataSize(kDoc - 1);
    v.SetTopOffset(kDoc / 2);
    win->Canvas().Record = false;

    const double tAdd = Best([&] { v.ClearHighlights(); }, [&] { AddAll(v); });
    if (v.Highlights().Count() != kCount) return 1;

    // A repaint is short: each figure is the best of batches of them.
    constexpr int kBatch = 200;
    auto repaints = [&] {
        for (int i = 0; i < kBatch; ++i) v.DrawGrid();
    };
    const double tMarked = Best([] {}, repaints) / kBatch;
    const uint8_t b = 0xAB;
    const double tInsertMarked = Best([] {}, [&] { v.Document().Replace(0, 0, &b, 1); });
    v.ClearHighlights();
    const double tPlain = Best([] {}, repaints) / kBatch;
    const double tInsertPlain = Best([] {}, [&] { v.Document().Replace(0, 0, &b, 1); });

    std::printf("bench_highlights (%lld highlights over a document of %lld bytes, 61 rows of 16 shown)\n",
                (long long)kCount, (long long)kDoc);
    std::printf("  adding them:                  %8.1f ms              (goal <= 1000 ms) %s\n", tAdd * 1e3,
                Verdict(tAdd <= 1.0));
    std::printf("  repaint without highlights:   %8.1f us (baseline)\n", tPlain * 1e6);
    std::printf("  repaint among them:           %8.1f us  %.2fx        (goal <= 1.2x) %s\n", tMarked * 1e6,
                tMarked / tPlain, Verdict(tMarked <= 1.2 * tPlain));
    std::printf("  insert at offset 0 among them: %7.1f us  (%.1f us without) (goal <= 1 ms) %s\n",
                tInsertMarked * 1e6, tInsertPlain * 1e6, Verdict(tInsertMarked <= 1e-3));
    return 0;
}
