#pragma once

// Putting the rows of one level in the order of some of their fields, for a
// client dataset's index. Internal to the engine.

#include "platform/clientdataset/RowSet.h"

#include <vector>

namespace folio::clientdataset::detail {

// Sorts the live rows of set by the values at fieldIndexes (the first field
// first), keeping the order of rows whose values are equal, and numbers
// their order keys afresh.
void sortRows(RowSet& set, const std::vector<int>& fieldIndexes);

} // namespace folio::clientdataset::detail
