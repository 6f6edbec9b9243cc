#pragma once

#include "tests/support/TestDatabase.h"

#include <QStringList>

namespace folio::test {

// What keeps a loan true, read back from the database: every copy is out on
// one open line (no return date) at most, its status is "E" exactly when it
// is out, and every open line still has its copy and the person of its loan.
// Answers one text per breach, none when all holds.
QStringList loanInvariantBreaches(TestDatabase& database);

} // namespace folio::test
