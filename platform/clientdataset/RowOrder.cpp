/*
 * Sorts the row pointers of a set by field values, then rewrites the order keys to match the new
 * positions; the rows themselves stay where they are in memory.
 */
#include "platform/clientdataset/RowOrder.h"

#include <algorithm>

namespace folio::clientdataset::detail {

void sortRows(RowSet& set, const std::vector<int>& fieldIndexes) {
    if (fieldIndexes.empty()) {
        return;
    }
    const ValueLess less;
    std::stable_sort(set.rows.begin(), set.rows.end(), [&](const RowPtr& a, const RowPtr& b) {
        for (int field : fieldIndexes) {
            const Variant& left = a->values.at(field);
            const Variant& right = b->values.at(field);
            if (less(left, right)) {
                return true;
            }
            // Neither value being less means they are equal, and the next field decides.
            if (less(right, left)) {
                return false;
            }
        }
        return false;
    });
    quint64 order = 0;
    for (const auto& row : set.rows) {
        row->order = order += OrderGap;
    }
}

} // namespace folio::clientdataset::detail
