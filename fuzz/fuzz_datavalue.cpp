// Fuzz target: the data inspector's decoders and the texts hosts hand it.
//
// The first byte picks the kind and the byte order. Bytes that decode to a value encode back to
// themselves (FILETIME to within the half millisecond a date keeps); the rest of the input, as
// a host's string, either encodes or is refused with a reason and nothing written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "control/datavalue.h"

using namespace veldan;
using datavalue::TKind;
using datavalue::TValue;

namespace {
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

uint64_t Ticks(const uint8_t* b, bool bigEndian) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(b[bigEndian ? 7 - i : i]) << (8 * i);
    return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TByteStream in(data, size);
    const uint8_t pick = in.Byte();
    const TKind kind = TKind(pick % datavalue::kKindCount);
    const bool be = (pick & 0x80) != 0;
    const size_t n = datavalue::KindSize(kind);
    uint8_t bytes[16];
    for (size_t i = 0; i < n; ++i) bytes[i] = in.Byte();

    const TValue v = datavalue::Decode(kind, bytes, be);
    if (v.Type == TValue::TType::Empty) Fail("whole bytes decode to something");
    if (v.Type != TValue::TType::Invalid) {
        uint8_t back[16];
        std::string why;
        if (!datavalue::Encode(kind, be, v, back, why)) Fail("a decoded value encodes");
        if (kind == TKind::FileTime) {
            const uint64_t a = Ticks(bytes, be), b = Ticks(back, be);
            if ((a > b ? a - b : b - a) > 5500) Fail("FILETIME round trip");
        } else if (std::memcmp(bytes, back, n) != 0) {
            Fail("round trip");
        }
    }

    std::string text;
    while (in.More()) text.push_back(char(in.Byte()));
    uint8_t out[16];
    std::memset(out, 0xA5, sizeof out);
    std::string why;
    if (!datavalue::Encode(kind, be, TValue::Text(text), out, why)) {
        if (why.empty()) Fail("a refusal says why");
        for (uint8_t b : out)
            if (b != 0xA5) Fail("a refused value writes nothing");
    }
    double date = 0;
    if (datavalue::ParseIsoDate(text, date)) {
        int64_t day = 0, ms = 0;
        if (!datavalue::SplitOleDate(date, day, ms)) Fail("a parsed date is a date");
    }
    return 0;
}
