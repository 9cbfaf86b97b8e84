// What the status bar shows while a long operation of the control runs: its name, how far it
// is and how fast it goes. No window code here, so that it can be tested alone.
#pragma once

#include <cstdint>
#include <string>

namespace pad {

// The progress bar's range: fine enough for a smooth bar, small enough for any control.
constexpr int kProgressRange = 1000;

// "Searching", "Saving", ... for a TxOperation; "Working" for one this Pad does not know.
const wchar_t* OperationName(long op);

// done of total as a position from 0 to kProgressRange; nothing done when the total is unknown.
int ProgressPosition(double done, double total);

// A rate as the status bar shows it, in MB/s (10^6 bytes); empty when no time has passed yet.
std::wstring RateText(double bytes, double milliseconds);

// Follows the reports of one operation after another. The rate counts from the first report
// of an operation: work done before it had no clock to measure it against.
class TProgressMeter {
public:
    void Report(long op, double done, double total, uint64_t nowMs);
    void End() { FShown = false; }

    bool Shown() const { return FShown; }
    long Operation() const { return FOp; }
    const wchar_t* Name() const { return OperationName(FOp); }
    int Position() const { return FPosition; }
    std::wstring Rate() const;

private:
    bool FShown = false;
    long FOp = -1;
    double FTotal = 0, FFirstDone = 0, FDone = 0;
    uint64_t FFirstMs = 0, FNowMs = 0;
    int FPosition = 0;
};

}  // namespace pad
