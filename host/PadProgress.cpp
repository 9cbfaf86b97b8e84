// The status bar's texts for a long operation: names, positions and rates.
#include "PadProgress.h"

#include <cwchar>

namespace pad {

const wchar_t* OperationName(long op) {
    // In TxOperation order.
    static const wchar_t* const names[] = {L"Opening",  L"Saving",  L"Searching", L"Replacing",
                                           L"Printing", L"Copying", L"Formatting"};
    return op >= 0 && op < static_cast<long>(sizeof names / sizeof names[0]) ? names[op] : L"Working";
}

int ProgressPosition(double done, double total) {
    // Written so that NaN lands on 0 as well.
    if (!(total > 0) || !(done > 0)) return 0;
    if (!(done < total)) return kProgressRange;
    // Scaled before the division: done / total first loses the last step on x87 (1e6 of 1e9
    // would show nothing).
    return static_cast<int>(done * kProgressRange / total);
}

std::wstring RateText(double bytes, double milliseconds) {
    if (!(milliseconds > 0)) return L"";
    double mbs = bytes > 0 ? bytes / milliseconds / 1000.0 : 0.0;
    wchar_t buf[64];
    // Tenths while they still mean something, whole numbers beyond.
    swprintf(buf, sizeof buf / sizeof buf[0], mbs < 100 ? L"%.1f MB/s" : L"%.0f MB/s", mbs);
    return buf;
}

void TProgressMeter::Report(long op, double done, double total, uint64_t nowMs) {
    // Another operation, or the same one begun again (done went back): its own clock.
    if (!FShown || op != FOp || done < FDone || total != FTotal) {
        FShown = true;
        FOp = op;
        FTotal = total;
        FFirstDone = done;
        FFirstMs = nowMs;
    }
    FDone = done;
    FNowMs = nowMs;
    FPosition = ProgressPosition(done, total);
}

std::wstring TProgressMeter::Rate() const {
    if (!FShown || FNowMs < FFirstMs) return L"";
    return RateText(FDone - FFirstDone, static_cast<double>(FNowMs - FFirstMs));
}

}  // namespace pad
