// One document in several views: the stand-in until the shared document arrives.
#include "Veldan.h"

namespace veldan {

// Each view holds a document of its own for now, so only a view shares with itself and no
// share can be made.
bool TVeldan::ShareDocument(TVeldan&) { return false; }

bool TVeldan::SharesDocument(const TVeldan& other) const { return this == &other; }

}  // namespace veldan
