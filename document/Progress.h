// How a long operation reports how far it got, between its steps, and hears that it should stop.
#pragma once

#include <algorithm>
#include <cstdint>

namespace veldan {

class IProgress {
public:
    virtual ~IProgress() = default;
    // About how many bytes of work go between two steps: little enough that a cancel is heard
    // within the reporting interval at the slowest speed expected (a cold disk), much enough that
    // stepping costs nothing measurable. Tests make it small, to step through small documents.
    int64_t StepBytes = int64_t(1) << 20;
    // done of the operation's units (bytes) so far. False: stop now; the operation then gives up
    // and leaves everything as it was before it began. Cheap enough to call every megabyte.
    virtual bool Step(int64_t done) = 0;
};

// Goes on whatever it is told: what runs without a reporter.
class TNoProgress final : public IProgress {
public:
    bool Step(int64_t) override { return true; }
};

// Counts the bytes of one pass of work and calls Step whenever another StepBytes of them are
// done. Work goes in pieces of at most Room() bytes, so that one large block still steps through.
class TStepper {
public:
    explicit TStepper(IProgress& progress) : FProgress(progress), FSize(std::max<int64_t>(progress.StepBytes, 1)) {}

    // How many bytes may be done before the next step is due.
    int64_t Room() const { return FSize - (FDone - FStepped); }
    // n more bytes done; false: stop.
    bool Advance(int64_t n) {
        FDone += n;
        if (FDone - FStepped < FSize) return true;
        FStepped = FDone;
        return FProgress.Step(FDone);
    }
    // A step at the pass's end, unless one was just made: a cancel is heard until the pass's
    // result is handed on.
    bool Finish() { return FDone == FStepped && FStepped > 0 ? true : FProgress.Step(FDone); }

private:
    IProgress& FProgress;
    int64_t FSize;
    int64_t FDone = 0, FStepped = 0;
};

// One pass of an operation counted in other units than the operation's: the pass's done of its
// own total, reported as the part from..to of the operation's (a pass of the whole total, from
// 0, as it is).
class TProgressShare final : public IProgress {
public:
    TProgressShare(IProgress& whole, int64_t passTotal, int64_t from, int64_t to)
        : FWhole(whole), FTotal(passTotal), FFrom(from), FTo(to) {
        StepBytes = whole.StepBytes;
    }
    bool Step(int64_t done) override {
        done = std::clamp<int64_t>(done, 0, std::max<int64_t>(FTotal, 0));
        if (FTotal == FTo - FFrom) return FWhole.Step(FFrom + done);
        // In double: the product of two sizes may leave 64 bits.
        const double part = FTotal > 0 ? double(done) / double(FTotal) : 1.0;
        return FWhole.Step(std::clamp<int64_t>(FFrom + int64_t(double(FTo - FFrom) * part), FFrom, FTo));
    }

private:
    IProgress& FWhole;
    int64_t FTotal, FFrom, FTo;
};

}  // namespace veldan
