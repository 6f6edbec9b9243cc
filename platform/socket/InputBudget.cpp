/*
 * Swaps one holder's share of a common sum for another; shrinking a share always succeeds.
 */
#include "platform/socket/InputBudget.h"

namespace folio::socket {

bool InputBudget::retake(qint64 from, qint64 to) {
    const qint64 after = taken_ - from + to;
    if (to > from && after > total_) {
        return false;
    }
    taken_ = after;
    return true;
}

} // namespace folio::socket
