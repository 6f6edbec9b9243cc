#pragma once

#include "bench/RawFirebird.h"

#include <memory>

namespace folio::bench::raw {

// A new loan saved as a careful program of the OO API saves it, with the
// statements the loan module runs, each prepared once: a key for the loan
// and for each line, drawn in a transaction of its own; in the batch's
// transaction the inserts, the library's rules, the lock of the person, the
// rules' look-ups that are on (the borrower's open copies for a limit, their
// overdue lines for the block), the dates of the loan's lines, for each copy
// its title and the copies set aside for that title's holds, then for each
// copy in key order its lock, its open lines and its status, and for each
// title its holds set aside and first waiting.
class LoanSave {
public:
    // The circulation rules that are on in the database, as the loan module
    // finds them in PARAMETROS: a limit of copies, the overdue block.
    struct Rules {
        bool limit = false;
        bool block = false;
    };
    LoanSave(Firebird::IAttachment* attachment, Rules rules);

    // Lends copies firstCopy, firstCopy + 1, ... (lines of them) to person
    // (1 unless said), today, due in 14 days, locking the person as the loan
    // module does; throws folio::Error when a copy is out.
    void save(int firstCopy, int lines, int person = 1);

private:
    Firebird::IAttachment* attachment_;
    Rules rules_;
    KeyDraw loanKey_, lineKey_;
    std::unique_ptr<Prepared> insertLoan_, insertLine_, personExists_, datesOfLoan_, lockCopy_,
        openLines_, status_, readRules_, openCopies_, overdue_, titleAndAside_, holds_;
};

} // namespace folio::bench::raw
