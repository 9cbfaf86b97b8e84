// Fuzz target: the decoder of the control's persisted property stream. Any input either
// fails with a reason or decodes to records that encode back, in the stream's version, to
// exactly the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ole/PersistFormat.h"

using namespace veldan::ole;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<TPersistRecord> records;
    std::string error;
    uint16_t version = 0;
    if (!DecodePersist(data, size, records, error, &version)) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    if (records.size() > kPersistMaxRecords) std::abort();
    if (version < kPersistFirstVersion || version > kPersistVersion) std::abort();
    std::vector<uint8_t> again = EncodePersist(records, version);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
    std::vector<TPersistRecord> twice;
    if (!DecodePersist(again.data(), again.size(), twice, error) || twice != records) std::abort();
    return 0;
}
