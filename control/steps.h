// Work over the document's bytes in steps of the reporter's size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "../document/Document.h"
#include "../document/Progress.h"

namespace veldan {

enum class TPassEnd : uint8_t { Done, Stopped, ReadFailed };

// Hands fn count bytes from first, in spans that never reach past the next step, stepping
// between them; the document's own spans may be far larger than a step.
template <class F>
TPassEnd VisitInSteps(const TDocument& doc, int64_t first, int64_t count, TStepper& steps, F&& fn) {
    bool stopped = false;
    const bool read = count == 0 || doc.Visit(first, count, [&](const uint8_t* p, size_t n) {
        while (n > 0) {
            const size_t k = size_t(std::min<int64_t>(int64_t(n), steps.Room()));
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

}  // namespace veldan
