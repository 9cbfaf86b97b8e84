// How a long operation reports how far it got, between its steps, and hears that it should stop.
#pragma once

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

}  // namespace veldan
