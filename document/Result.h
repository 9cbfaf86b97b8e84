// TOutcome: what a change of the document (or a command of the editor) did, and when it did nothing, why.
#pragma once

#include <cstdint>

namespace veldan {

enum class TReason : uint8_t {
    Done,        // the change was made
    Busy,        // the document is held by a long operation, or (Undo, Redo) a record's change
                 // is pending or a report is running; or another operation is under way
    OutOfRange,  // an offset, range or size outside the document or its arguments' bounds
    ReadOnly,    // the editor is read-only
    NoMemory,    // memory ran out; nothing was changed
    ReadFailed,  // the bytes could not be read (a file cut short or unreadable)
    Limit,       // the result would be larger than the document may become (Limit())
    Cancelled,   // a long operation was stopped before it ended
    Failed,      // a file could not be opened or written, or nothing was there to do (Undo
                 // with no record), or a handler changed the document meanwhile
};

// Tests as true exactly when the change was made, so that a caller that only asks whether it
// worked reads it as the bool it used to be.
class TOutcome {
public:
    constexpr TOutcome(TReason reason = TReason::Done) : FReason(reason) {}
    constexpr explicit operator bool() const { return FReason == TReason::Done; }
    constexpr TReason Reason() const { return FReason; }
    constexpr bool operator==(const TOutcome&) const = default;
    // Done when ok, else why: for a check that gives a bool.
    static constexpr TOutcome When(bool ok, TReason why) { return ok ? TReason::Done : why; }

private:
    TReason FReason;
};

// The reason's name as written above, for messages and test output.
constexpr const char* ReasonName(TReason r) {
    switch (r) {
        case TReason::Done: return "Done";
        case TReason::Busy: return "Busy";
        case TReason::OutOfRange: return "OutOfRange";
        case TReason::ReadOnly: return "ReadOnly";
        case TReason::NoMemory: return "NoMemory";
        case TReason::ReadFailed: return "ReadFailed";
        case TReason::Limit: return "Limit";
        case TReason::Cancelled: return "Cancelled";
        case TReason::Failed: return "Failed";
    }
    return "?";
}

}  // namespace veldan
