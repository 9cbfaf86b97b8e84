// Editing speed: Paste and its Undo against one memmove of the tail; the CopyToText dump against
// xxd; the copy formats of the same selection.
//
// Every figure is the best of several runs on this machine, and every ratio is against a
// baseline measured in the same run on a buffer of the same size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Timing.h"
#include "control/Veldan.h"
#include "control/probe.h"
#include "control/copyformat.h"
#include "platform/headless/Headless.h"

using namespace veldan;

namespace {

constexpr int32_t kDoc = 64 << 20;
constexpr int32_t kPaste = 1 << 20;
constexpr int32_t kDump = 16 << 20;
constexpr int kRuns = 7;

using bench::Seconds;

double Best(const std::function<void()>& setup, const std::function<void()>& f) {
    return bench::Best(kRuns, setup, f);
}

void FillRandom(uint8_t* p, size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t(rng());
}

}  // namespace

int main() {
    headless::THeadlessPlatform plat;
    TVeldan v(plat);
    plat.LastWindow()->SetSize(600, 400);
    v.CreateHandle();
    {
        // The document's bytes in one edit, then a history that starts over as after an open.
        std::vector<uint8_t> doc(static_cast<size_t>(kDoc));
        FillRandom(doc.data(), doc.size(), 1);
        if (!v.Document().Replace(0, 0, doc.data(), kDoc)) return 1;
        v.DocumentReplaced();
    }

    // The clipboard holds 1 MiB in the private format.
    auto& clip = headless::ProcessClipboard();
    std::vector<uint8_t> block(size_t(kPaste) + 4);
    block[0] = 0, block[1] = 0, block[2] = 0x10, block[3] = 0;  // 0x00100000
    FillRandom(block.data() + 4, size_t(kPaste), 2);
    clip.Data[TVeldanProbe::ClipboardFormat(v)] = block;

    // Baseline: one memmove of the tail (32 MiB) by 1 MiB, in a buffer of the grown size.
    std::vector<uint8_t> raw(size_t(kDoc) + size_t(kPaste));
    FillRandom(raw.data(), raw.size(), 3);
    const size_t mid = size_t(kDoc) / 2, tail = size_t(kDoc) - mid;
    const double tMove = Best([] {}, [&] { std::memmove(raw.data() + mid + kPaste, raw.data() + mid, tail); });

    auto prepare = [&] {
        v.ClearSelection();
        v.GotoAdr(int32_t(mid));
    };
    prepare();
    const double tFirst = Seconds([&] { v.Paste(); });  // includes growing the buffer
    if (v.DataSize() != kDoc + kPaste) return 1;
    v.Undo();
    if (v.DataSize() != kDoc) return 1;

    double tPaste = 1e30, tUndo = 1e30;
    for (int r = 0; r < kRuns; ++r) {
        prepare();
        tPaste = std::min(tPaste, Seconds([&] { v.Paste(); }));
        tUndo = std::min(tUndo, Seconds([&] { v.Undo(); }));
    }
    if (v.DataSize() != kDoc) return 1;

    std::printf("bench_edit (64 MiB document, 1 MiB pasted into the middle)\n");
    std::printf("  memmove of the 32 MiB tail: %8.2f ms (baseline)\n", tMove * 1e3);
    std::printf("  Paste:                      %8.2f ms  %.2fx the memmove  (goal <= 1.3x) %s\n", tPaste * 1e3,
                tPaste / tMove, tPaste / tMove <= 1.3 ? "ok" : "OVER");
    std::printf("  its Undo:                   %8.2f ms  %.2fx the memmove  (goal <= 2.5x) %s\n", tUndo * 1e3,
                tUndo / tMove, tUndo / tMove <= 2.5 ? "ok" : "OVER");
    std::printf("  first Paste, growing the buffer: %.2f ms (%.2fx)\n", tFirst * 1e3, tFirst / tMove);

    // CopyToText of a 16 MiB selection of random bytes.
    v.SetSelection(true, 0, kDump - 1);
    size_t dumpLen = 0;
    // The clipboard is emptied before each run: freeing the previous run's 76 MiB dump is not
    // what a user's CopyToText pays for.
    const double tDump = Best([&] { clip.Data.clear(); }, [&] { v.CopyToText(); });
    if (auto t = clip.Text()) dumpLen = t->size();
    const double gbs = double(kDump) / tDump / 1e9;
    std::printf("\nCopyToText of a 16 MiB selection: %.2f ms, %.2f GB/s of input (goal >= 0.5) %s, %zu MiB of text\n",
                tDump * 1e3, gbs, gbs >= 0.5 ? "ok" : "OVER", dumpLen >> 20);
    // Part of that is the platform's: a clipboard block of the dump's size, allocated by the
    // headless clipboard and written once (fresh pages, so page faults too).
    const double tAlloc = Best([&] { clip.Data.clear(); }, [&] {
        auto b = clip.AllocBlock(dumpLen + 1);
        std::memset(b->Data(), 'x', b->Size());
        clip.SetBlock(cfText, std::move(b));
    });
    std::printf("  of which the clipboard block alone: %.2f ms; the formatting itself: %.2f GB/s of input\n",
                tAlloc * 1e3, double(kDump) / std::max(1e-9, tDump - tAlloc) / 1e9);

    // The copy formats of the same selection, made as FormatSelection makes them (the text
    // alone, no clipboard), against its text dump made the same way: the dump writes more text
    // a byte than any format but the C array, through its SIMD path.
    const struct {
        const char* name;
        copyformat::TFormat format;
    } formats[] = {{"text dump", copyformat::TFormat::TextDump}, {"hex spaced", copyformat::TFormat::HexSpaced},
                   {"hex plain", copyformat::TFormat::HexPlain}, {"C array", copyformat::TFormat::CArray},
                   {"Python bytes", copyformat::TFormat::PythonBytes}, {"Base64", copyformat::TFormat::Base64}};
    double tTextDump = 0;
    for (const auto& f : formats) {
        std::string text;
        const double t = Best([&] { text = std::string(); }, [&] { copyformat::SelectionText(v, f.format, text); });
        if (f.format == copyformat::TFormat::TextDump) {
            tTextDump = t;
            std::printf("  FormatSelection, %-12s %8.2f ms, %3zu MiB of text (baseline)\n", f.name, t * 1e3, text.size() >> 20);
            continue;
        }
        std::printf("  FormatSelection, %-12s %8.2f ms, %3zu MiB of text: %.2fx the dump (goal <= 2) %s\n", f.name,
                    t * 1e3, text.size() >> 20, t / tTextDump, t / tTextDump <= 2 ? "ok" : "OVER");
    }

    if (std::system("command -v xxd >/dev/null 2>&1") == 0) {
        const std::string path = "bench_edit_dump.bin";
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::vector<uint8_t> bytes(static_cast<size_t>(kDump));
            if (v.Document().Read(0, bytes.data(), bytes.size())) std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            const std::string cmd = "xxd " + path + " >/dev/null";
            double tXxd = 1e30;
            for (int r = 0; r < 3; ++r) tXxd = std::min(tXxd, Seconds([&] { (void)std::system(cmd.c_str()); }));
            std::printf("  xxd on the same bytes:       %.2f ms; CopyToText is %.1fx as fast\n", tXxd * 1e3, tXxd / tDump);
            std::remove(path.c_str());
        }
    } else {
        std::printf("  (xxd not installed: no comparison)\n");
    }

    // Typing and pasting with a second view on the document, against the same with one view.
    // The second view's caret and top row lie after the edits, so that every insert moves them.
    v.ClearSelection();
    constexpr int kTyped = 2000;
    auto typing = [&] {
        for (int i = 0; i < kTyped; ++i) {
            v.HandleKeyPress('A');
            v.HandleKeyPress('B');
        }
    };
    auto undoAll = [&] {
        while (v.Document().CanUndo()) v.Undo();
    };
    TVeldan::InsertMode = true;
    auto measure = [&](double& tType, double& tPasteN) {
        tType = Best([&] { undoAll(); v.GotoAdr(int32_t(mid)); }, typing);
        // The copies above left their text on the clipboard: the 1 MiB block goes back first.
        tPasteN = Best(
            [&] {
                undoAll();
                prepare();
                clip.Data.clear();
                clip.Data[TVeldanProbe::ClipboardFormat(v)] = block;
            },
            [&] { v.Paste(); });
        undoAll();
    };
    double tType1 = 0, tPaste1 = 0, tType2 = 0, tPaste2 = 0;
    measure(tType1, tPaste1);
    TVeldan w(plat);
    plat.LastWindow()->SetSize(600, 400);
    w.CreateHandle();
    if (!w.ShareDocument(v)) return 1;
    w.GotoAdr(kDoc - 1000);
    measure(tType2, tPaste2);
    if (w.GetCurrentAdr() != kDoc - 1000) std::printf("  (the second view is at %lld)\n", (long long)w.GetCurrentAdr());
    TVeldan::InsertMode = false;
    std::printf("\nTwo views of the document against one (64 MiB, inserts in the middle)\n");
    std::printf("  typing %d bytes: one view %.2f us a byte, two %.2f us: %.2fx (goal <= 1.2x) %s\n", kTyped,
                tType1 / kTyped * 1e6, tType2 / kTyped * 1e6, tType2 / tType1, tType2 / tType1 <= 1.2 ? "ok" : "OVER");
    std::printf("  Paste of 1 MiB:   one view %.2f ms, two %.2f ms: %.2fx (goal <= 1.2x) %s\n", tPaste1 * 1e3,
                tPaste2 * 1e3, tPaste2 / tPaste1, tPaste2 / tPaste1 <= 1.2 ? "ok" : "OVER");
    return 0;
}
