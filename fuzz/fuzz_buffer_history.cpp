// Random sequences of buffer primitives and history operations, with any arguments, on a
// control on the headless platform; the buffer and ring invariants are checked after each step.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "control/Veldan.h"
#include "platform/headless/Headless.h"

using namespace veldan;

namespace {

// Reads the input as a stream of operation codes and arguments; past its end, zeros.
class TInput {
public:
    TInput(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    bool More() const { return FPos < FSize; }
    uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    // Mostly small offsets near the document, now and then anything at all.
    int32_t Offset(int32_t size) {
        uint8_t kind = Byte();
        switch (kind % 8) {
            case 0: return int32_t(Raw());
            case 1: return size;
            case 2: return size - 1;
            case 3: return -1 - int32_t(Byte() % 4);
            case 4: return size + int32_t(Byte() % 8);
            default: return int32_t(Byte()) | (int32_t(Byte() % 16) << 8);
        }
    }
    uint32_t Raw() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return v;
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void CheckInvariants(const TVeldan& v) {
    Check(v.FDataSize >= 0, "size >= 0");
    Check(v.FDataSize <= v.FData.capacity(), "size <= capacity");
    const THistory& h = *v.FHistory;
    Check(0 <= h.FCount && h.FCount <= h.FTop && h.FTop <= h.FCapacity, "0 <= FCount <= FTop <= FCapacity");
    Check(0 <= h.FCurrent && h.FCurrent < h.FCapacity, "0 <= FCurrent < FCapacity");
    Check(h.FRecords.size() == size_t(h.FCapacity), "one slot per capacity");
    Check(h.CanUndo == (h.FCount >= 1) && h.CanRedo == (h.FCount < h.FTop), "reported state");
    for (const TURData& r : h.FRecords) Check(!r.OldData.empty() && !r.NewData.empty(), "slot buffers hold a byte");
}

// Documents stay small so that a run covers many operations. Only calls that would be
// honoured with a big document are held back; every refusable argument reaches the control.
constexpr int64_t kSizeCap = 1 << 16;

bool BigButValidSize(int64_t newSize) { return newSize >= kSizeCap && newSize <= kMaxDocumentSize; }

bool BigButValidMove(const TVeldan& v, int32_t b, int32_t e, int32_t to) {
    int64_t count = int64_t(e) - b + 1;
    bool valid = b >= 0 && count >= 0 && e < v.FDataSize && to >= 0;
    return valid && BigButValidSize(int64_t(to) + count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TVeldan::UndoLimit = 25;
    headless::THeadlessPlatform plat;
    TVeldan v(plat);
    plat.LastWindow()->SetSize(300, 200);
    v.CreateHandle();
    TInput in(data, size);
    uint8_t scratch[64];

    for (int step = 0; step < 400 && in.More(); ++step) {
        const int32_t n = v.FDataSize;
        switch (in.Byte() % 14) {
            case 0: {
                int32_t a = in.Offset(n);
                if (!BigButValidSize(int64_t(a) + 1)) v.SetDataSize(a);
                break;
            }
            case 1: {
                int32_t b = in.Offset(n), e = in.Offset(n), to = in.Offset(n);
                if (!BigButValidMove(v, b, e, to)) v.MoveCells(b, e, to);
                break;
            }
            case 2: v.DeleteRange(in.Offset(n), in.Offset(n)); break;
            case 3: v.OpenGap(in.Offset(n)); break;
            case 4: v.SetByteData(in.Offset(n), in.Byte()); break;
            case 5: (void)v.GetByteData(in.Offset(n)); break;
            case 6: {  // an overwrite as typing records it
                int32_t a = in.Offset(n);
                uint8_t b = in.Byte();
                v.FHistory->AddOverwrite(a, b, v.GetByteData(a));
                v.SetByteData(a, b);
                break;
            }
            case 7: {  // a replace as paste records it, then carried out
                int32_t a = in.Offset(n);
                int32_t oldCount = in.Byte() % 8, newCount = in.Byte() % 32;
                for (int32_t i = 0; i < newCount; ++i) scratch[i] = in.Byte();
                v.FHistory->Add(scratch, v.FData.data(), newCount, oldCount, 0, a);
                if (oldCount > 0) v.DeleteRange(a, a + oldCount - 1);
                for (int32_t i = 0; i < newCount; ++i)
                    if (v.OpenGap(a + i)) v.SetByteData(a + i, scratch[i]);
                break;
            }
            case 8: {  // a record with any arguments at all
                int32_t newCount = int32_t(in.Raw() % 64) - 8, oldCount = int32_t(in.Raw() % 64) - 8;
                int32_t index = int32_t(in.Byte() % 40) - 4;
                if (newCount + std::max(index, 0) > int32_t(sizeof scratch)) newCount = 0;
                const uint8_t* from = index >= 0 ? scratch : nullptr;
                v.FHistory->Add(from, v.FData.data(), newCount, oldCount, std::max(index, 0), in.Offset(n));
                break;
            }
            case 9: v.Undo(); break;
            case 10: v.Redo(); break;
            case 11: v.FHistory->Init(int32_t(in.Raw()) % 6000); break;
            case 12: v.SetMaxUndo(int32_t(in.Raw() % 6000) - 100); break;
            case 13: v.SetBytesPerLine(in.Byte()); break;
        }
        CheckInvariants(v);
    }
    return 0;
}
