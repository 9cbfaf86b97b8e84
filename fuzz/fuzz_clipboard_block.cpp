// Fuzz target: the private clipboard format's decoder, alone and through Paste.
//
// The input is a clipboard block as any program may have put it there. Paste must insert
// exactly the bytes the block really holds (its count, cut to the bytes that follow it; nothing
// for a block shorter than the count field) and nothing else, and never read past the block.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/Veldan.h"
#include "control/probe.h"
#include "control/clipformat.h"
#include "platform/headless/Headless.h"

using namespace veldan;

namespace {
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The decoder on an exactly sized copy: the sanitizer sees any read past its end.
    std::vector<uint8_t> block(data, data + size);
    const hexblock::TSpan span = hexblock::Decode(block.data(), block.size());
    size_t expect = 0;
    if (size >= 4) {
        const uint32_t count = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
        expect = std::min<size_t>(count, size - 4);
        if (span.Data != block.data() + 4) Fail("span starts after the count");
    }
    if (span.Count != expect) Fail("span length");

    // Through Paste, at a caret or over a selection picked by the first byte.
    TVeldan::InsertMode = false;
    headless::ProcessClipboard().Reset();
    headless::THeadlessPlatform plat;
    TVeldan v(plat);
    plat.LastWindow()->SetSize(600, 400);
    v.CreateHandle();
    const std::string doc = "0123456789";
    v.SetDataSize(int32_t(doc.size()) - 1);
    for (size_t i = 0; i < doc.size(); ++i) v.SetByteData(int32_t(i), uint8_t(doc[i]));
    const uint8_t pick = size > 0 ? data[0] : 0;
    const int32_t at = pick % 11;
    int32_t removed = 0;
    if (pick & 0x80) {
        v.SetSelection(true, at, at + 2);
        removed = std::min<int32_t>(3, int32_t(doc.size()) - at);
    } else {
        v.GotoAdr(at);
    }
    headless::ProcessClipboard().Data[TVeldanProbe::ClipboardFormat(v)] = block;
    v.Paste();

    std::string want = doc.substr(0, size_t(at));
    want.append(reinterpret_cast<const char*>(span.Data ? span.Data : data), span.Count);
    want.append(doc.substr(size_t(at + removed)));
    std::string got;
    for (int32_t i = 0; i < v.DataSize(); ++i) got.push_back(char(v.GetByteData(i)));
    if (got != want) Fail("pasted bytes");
    if (removed == 0 && v.GetCurrentAdr() != at + int32_t(span.Count)) Fail("caret after the pasted bytes");
    v.Undo();
    got.clear();
    for (int32_t i = 0; i < v.DataSize(); ++i) got.push_back(char(v.GetByteData(i)));
    if (got != doc) Fail("undo of the paste");
    headless::ProcessClipboard().Reset();
    return 0;
}
