// Work over the document's bytes in steps of the reporter's size, and the share of a whole
// operation that one pass of it makes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "../document/Document.h"
#include "../document/Progress.h"

namespace veldan {

// Counts the bytes of one pass and calls Step whenever another StepBytes of them are done, and
// once more at the end: a cancel is heard until the pass's result is handed on.
class TStepper {
public:
    explicit TStepper(IProgress& progress) : FProgress(progress), FSize(std::max<int64_t>(progress.StepBytes, 1)) {}

    // How many of n bytes to take before the next step is due.
    size_t Room(size_t n) const { return size_t(std::min<int64_t>(int64_t(n), FSize - (FDone - FStepped))); }
    // n more bytes done; false: stop.
    bool Advance(int64_t n) {
        FDone += n;
        if (FDone - FStepped < FSize) return true;
        FStepped = FDone;
        return FProgress.Step(FDone);
    }
    bool Finish() { return FDone == FStepped && FStepped > 0 ? true : FProgress.Step(FDone); }

private:
    IProgress& FProgress;
    int64_t FSize;
    int64_t FDone = 0, FStepped = 0;
};

enum class TPassEnd : uint8_t { Done, Stopped, ReadFailed };

// Hands fn count bytes from first, in spans that never reach past the next step, stepping
// between them; the document's own spans may be far larger than a step.
template <class F>
TPassEnd VisitInSteps(const TDocument& doc, int64_t first, int64_t count, TStepper& steps, F&& fn) {
    bool stopped = false;
    const bool read = count == 0 || doc.Visit(first, count, [&](const uint8_t* p, size_t n) {
        while (n > 0) {
            const size_t k = steps.Room(n);
            fn(p, k);
            p += k;
            n -= k;
            if (!steps.Advance(int64_t(k))) {
                stopped = true;
                return false;
            }
        }
        return true;
    });
    if (stopped) return TPassEnd::Stopped;
    return read ? TPassEnd::Done : TPassEnd::ReadFailed;
}

// One pass of an operation made of several: the pass's done of its own total, reported as the
// part from..to of the operation's.
class TProgressShare final : public IProgress {
public:
    TProgressShare(IProgress& whole, int64_t passTotal, int64_t from, int64_t to)
        : FWhole(whole), FTotal(passTotal), FFrom(from), FTo(to) {
        StepBytes = whole.StepBytes;
    }
    bool Step(int64_t done) override {
        // In double: the product of two sizes may leave 64 bits.
        const double part = FTotal > 0 ? double(std::clamp<int64_t>(done, 0, FTotal)) / double(FTotal) : 1.0;
        return FWhole.Step(std::clamp<int64_t>(FFrom + int64_t(double(FTo - FFrom) * part), FFrom, FTo));
    }

private:
    IProgress& FWhole;
    int64_t FTotal, FFrom, FTo;
};

}  // namespace veldan
