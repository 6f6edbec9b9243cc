#pragma once

#include "tests/support/TestDatabase.h"

#include <QStringList>

namespace folio::test {

// What keeps a loan true, read back from the database: every copy is out on
// one open line (no return date) at most and set aside for one hold at most,
// never both; its status is "E" exactly when it is out, "R" exactly when a
// hold sets it aside, "D" (or lost "P", withdrawn "B", in repair "C")
// otherwise; every open line still has its copy and
// the person of its loan; a borrower holds a title once, and every hold met
// names a line of its borrower's loan that lent a copy of its title, which
// met no other hold.
// Answers one text per breach, none when all holds.
QStringList loanInvariantBreaches(TestDatabase& database);

} // namespace folio::test
