// Long operations: one at a time, in steps, with progress reports and cancellation between them.
#include "Veldan.h"
#include "scopes.h"

namespace veldan {

namespace {

struct THold {
    TDocument& D;
    explicit THold(TDocument& d) : D(d) { D.Hold(true); }
    ~THold() { D.Hold(false); }
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;
};

// The reporter handed to an operation's work. Its clock starts with the work, so work that is
// done within the interval reports nothing.
class TOperationRun final : public IProgress {
public:
    TOperationRun(TVeldan& v, TOperationRunner& runner, TOperation op, int64_t total)
        : FV(v), FR(runner), FOp(op), FTotal(total), FLast(v.Platform().Milliseconds()) {
        StepBytes = runner.StepBytes;
    }

    bool Step(int64_t done) override {
        FDone = done;
        if (FR.CancelRequested) return false;
        const int64_t now = FV.Platform().Milliseconds();
        if (now - FLast < TVeldan::kProgressInterval) return true;
        FLast = now;
        {
            // Host code runs here (the messages, the handler): whatever it calls may read the
            // document, never change it under the work.
            THold hold(FV.Document());
            const bool shown = FV.Window().HasHandle();
            if (FV.Window().PumpBusy()) FR.CancelRequested = true;
            if (!FR.CancelRequested && FV.OnProgress) {
                bool cancel = false;
                // A handler may replace the handler while it runs.
                TEventProgress handler = FV.OnProgress;
                FReported = true;
                handler(FOp, done, FTotal, cancel);
                if (cancel) FR.CancelRequested = true;
            }
            // A handler that destroyed the window left nothing to show the work in.
            if (shown && !FV.Window().HasHandle()) FR.CancelRequested = true;
        }
        return !FR.CancelRequested;
    }

    // The closing report, for a host that showed the earlier ones.
    void Finish(bool completed) {
        if (!FReported || !FV.OnProgress) return;
        bool ignored = false;
        TEventProgress handler = FV.OnProgress;
        handler(FOp, completed ? FTotal : FDone, FTotal, ignored);
    }

private:
    TVeldan& FV;
    TOperationRunner& FR;
    TOperation FOp;
    int64_t FTotal;
    int64_t FLast;
    int64_t FDone = 0;
    bool FReported = false;
};

}  // namespace

TOutcome TVeldan::OperationAllowed() {
    if (!Busy()) return TReason::Done;
    ++FRunner.Refusals;
    FPlatform.Beep();
    return TReason::Busy;
}

TOutcome TVeldan::RunOperation(TOperation op, int64_t total, const std::function<bool(IProgress&)>& work) {
    if (const TOutcome allowed = OperationAllowed(); !allowed) return allowed;
    TOperationRun run(*this, FRunner, op, total);
    bool ok = false;
    {
        TBusyCursor cursor(FPlatform);
        FRunner.Busy = true;
        FRunner.CancelRequested = false;
        FRunner.LastCancelled = false;
        struct TEnd {
            TVeldan& V;
            ~TEnd() {
                V.FRunner.Busy = false;
                V.FRunner.CancelRequested = false;
            }
        } end{*this};
        ok = work(run);
        FRunner.LastCancelled = FRunner.CancelRequested && !ok;
    }
    run.Finish(ok);
    if (ok) return TReason::Done;
    return FRunner.LastCancelled ? TReason::Cancelled : TReason::Failed;
}

TOutcome TVeldan::EditAllowed() {
    // Refused whole while an operation holds the document: a command that marked the document
    // modified, or took the selection to the clipboard, before its edit was refused would leave
    // half of itself done.
    if (FDocument->Held()) {
        ++FRunner.Refusals;
        return TReason::Busy;
    }
    return TOutcome::When(!FReadOnly, TReason::ReadOnly);
}

}  // namespace veldan
