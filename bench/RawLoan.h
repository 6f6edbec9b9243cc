#pragma once

#include "bench/RawFirebird.h"

#include <memory>

namespace folio::bench::raw {

// A new loan saved as a careful program of the OO API saves it, with the
// statements the loan module runs, each prepared once: a key for the loan
// and for each line, drawn in a transaction of its own; in the batch's
// transaction the inserts, the check that the person exists, the dates of
// the loan's lines, and for each copy in key order its lock, its open lines
// and its status.
class LoanSave {
public:
    explicit LoanSave(Firebird::IAttachment* attachment);

    // Lends copies firstCopy, firstCopy + 1, ... (lines of them) to person
    // (1 unless said), today, due in 14 days, locking the person as the loan
    // module does; throws folio::Error when a copy is out.
    void save(int firstCopy, int lines, int person = 1);

private:
    Firebird::IAttachment* attachment_;
    KeyDraw loanKey_, lineKey_;
    std::unique_ptr<Prepared> insertLoan_, insertLine_, personExists_, datesOfLoan_, lockCopy_,
        openLines_, status_;
};

} // namespace folio::bench::raw
