// Two desks, each with its own socket server and ServerFolio process, on one
// Firebird server, lending the same copy at the same moment: the rule that a
// copy is on one open loan at most holds across the processes; so does the
// borrower's limit of copies when both lend the last one allowed.
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/socket/SharedConnection.h"
#include "platform/socket/SocketConnection.h"
#include "platform/variant/Error.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/LoanInvariant.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace folio;
using namespace folio::data;
using folio::test::RemoteDesk;
using folio::test::TestDatabase;

namespace {

// Provider name used both to fetch the field layout and to apply the loan, so both calls reach the
// same dataset.
const QString Emprestimo = QStringLiteral("dspEmprestimo");

// What one desk got back from lending copy 1 to a new loan.
struct Lending {
    // Assigned only when apply returns. After a call that threw it still has its initial value, so
    // the tests assert that failure is empty before they read errorCount.
    ApplyResult result;
    // A loan refused by a lending rule is not expected here: it comes back in result.errors, and
    // the call itself succeeds.
    QString failure; // an error of the call itself
};

// Runs as the body of a std::thread, where an escaping exception would end the process, so an
// Error is kept as text for the test to assert on. It writes only to lending, which the caller
// must keep alive and must not read before joining the thread.
void lendCopy(const RemoteDesk& desk, int person, int copy, Lending& lending) {
    try {
        // Declared first so that it is destroyed last: shared holds a raw pointer to it, and loans
        // works through shared.
        std::unique_ptr<socket::SocketConnection> connection = desk.connection();
        socket::SharedConnection shared;
        shared.ParentConnection = connection.get();
        shared.ChildName = QStringLiteral("RDMEmprestimo");
        test::ModuleClient loans(shared.appServer());
        // The delta has to be built on the provider's own fields, nested item fields included, so
        // they are fetched before any change is made.
        FieldDefs fields = loans.fetch(Emprestimo).fields;
        Change loan =
            test::insertOf(fields, {{QStringLiteral("IDEMPRESTIMO"), 0},
                                    {QStringLiteral("IDPESSOA"), person},
                                    {QStringLiteral("DATA_EMPRESTIMO"), QDate::currentDate()}});
        // The item repeats the loan's key, 0, to belong to it. The null DATA_DEVOLUCAO makes it an
        // open line, which is what the later counts select on.
        loan.details[0] = {
            test::insertOf(test::nestedFields(fields, QStringLiteral("sqlEmprestimo_Item")),
                           {{QStringLiteral("IDEMPRESTIMO_ITEM"), 1},
                            {QStringLiteral("IDEMPRESTIMO"), 0},
                            {QStringLiteral("IDLIVRO_ITEM"), copy},
                            {QStringLiteral("DATA_PREVISTA"), QDate::currentDate().addDays(7)},
                            {QStringLiteral("DATA_DEVOLUCAO"), Variant::null()}})};
        lending.result = loans.apply(Emprestimo, Delta{fields, {loan}});
    } catch (const Error& error) {
        lending.failure = error.message();
    }
}

// Fixes the copy at 1, so that callers with different borrowers still compete for the same
// LIVRO_ITEM row.
void lendCopyOne(const RemoteDesk& desk, int person, Lending& lending) {
    lendCopy(desk, person, 1, lending);
}

// Waits until count statements of other attachments are active on a lock.
bool waitForLockWaiters(TestDatabase& database, int count) {
    // The query's own text contains 'WITH LOCK', so without the CURRENT_CONNECTION condition it
    // would count itself. The holder's plain UPDATE lacks those words and is not counted either.
    const QString waiting =
        QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                       "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                       "AND MON$SQL_TEXT CONTAINING 'WITH LOCK'");
    // 600 tries with 50 ms between them give the batches at least 30 seconds to arrive.
    for (int tries = 0; tries < 600; ++tries) {
        // Firebird freezes the monitoring tables at their first read in a transaction, so the
        // polling only sees progress if each scalar call reads in a new one.
        if (database.scalar(waiting).toInt() == count) {
            return true;
        }
        QThread::msleep(50);
    }
    // A timeout is returned, not asserted, so that the caller can still release the row and join
    // its threads.
    return false;
}

} // namespace

// The copy's row is locked first, then both desks start lending it, and only when both are seen
// waiting is the lock released. That makes the overlap certain instead of leaving it to thread
// timing.
TEST(LendingRaceTest, TwoServersLendingOneCopyAtOnceStoreOneLoanAndRefuseTheOther) {
    TestDatabase database;
    database.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                                 "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
    // A second borrower, so that the two loans have nothing but the copy in common and a limit per
    // borrower cannot be what refuses one.
    database.exec(
        QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                       "TELEFONE) VALUES (2, 'BRUNO', 'R', 'B', 'C', 'SP', '1')"));
    database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                 "(1, 1, 'DOM CASMURRO', 1)"));
    // The copy starts with status 'D'; the winning loan has to turn it into 'E'.
    database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'D', CURRENT_DATE)"));
    RemoteDesk first{database.name()};
    RemoteDesk second{database.name()};
    for (RemoteDesk* desk : {&first, &second}) {
        desk->registerServer();
        desk->startSocketServer();
    }

    // A third attachment holds the copy's row, so that both batches are
    // written and wait for it together before either goes on.
    db::Connection holder(database.settings());
    const db::TransactionDesc held{1, db::Isolation::ReadCommitted};
    // Declared after holder, so it is destroyed before the connection it works on. Its transaction
    // keeps the row locked until the commit below.
    db::TransactionGuard guard(holder, held);
    // Setting STATUS to itself changes no data, but Firebird still writes a new record version,
    // and that blocks other writers and lockers of the row until this transaction ends.
    db::Statement(holder, QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = STATUS "
                                         "WHERE IDLIVRO_ITEM = 1"))
        .execute({});

    // Each thread fills its own element, so no mutex is needed; the joins make the results visible
    // to this thread.
    Lending lendings[2];
    // Started only after the row is held. Otherwise the first desk could finish its loan before
    // the second one began, and nothing would be raced.
    std::thread one([&] { lendCopyOne(first, 1, lendings[0]); });
    std::thread other([&] { lendCopyOne(second, 2, lendings[1]); });

    // Both batches waiting on the copy's row: their statements are active.
    const QString waiting =
        QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                       "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                       "AND MON$SQL_TEXT CONTAINING 'WITH LOCK'");
    bool bothWaited = false;
    for (int tries = 0; tries < 600 && !bothWaited; ++tries) {
        bothWaited = database.scalar(waiting).toInt() == 2;
        if (!bothWaited) {
            QThread::msleep(50);
        }
    }
    // Must come before the joins: both threads are waiting for this row, so joining first would
    // wait on threads that cannot go on. It is also done after a timeout, for the same reason.
    guard.commit();
    one.join();
    other.join();
    // Checked only after the joins, since leaving the test with a joinable std::thread would
    // terminate the process.
    EXPECT_TRUE(bothWaited) << "the two batches did not meet on the copy";

    ASSERT_TRUE(lendings[0].failure.isEmpty()) << lendings[0].failure.toStdString();
    ASSERT_TRUE(lendings[1].failure.isEmpty()) << lendings[1].failure.toStdString();
    // Adds two booleans: 2 would mean that the copy was lent twice, 0 that the desks refused each
    // other.
    const int stored = (lendings[0].result.errorCount == 0) + (lendings[1].result.errorCount == 0);
    EXPECT_EQ(stored, 1) << "one loan stored, one refused";
    // If both loans were stored this picks the second, whose error list should then be empty; the
    // size assertion stops the test before errors[0] is read.
    const ApplyResult& refused =
        lendings[0].result.errorCount == 0 ? lendings[1].result : lendings[0].result;
    ASSERT_EQ(refused.errors.size(), 1);
    // Only the start is compared, because the number of the winning loan follows and either desk
    // may win. Copy 1 appears padded to six digits.
    EXPECT_TRUE(refused.errors[0].message.startsWith(
        QStringLiteral("O exemplar 000001 já está emprestado (empréstimo ")))
        << refused.errors[0].message.toStdString();

    EXPECT_EQ(
        database.scalar(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = 1"))
            .toString(),
        QStringLiteral("E"));
    // Checks the lines themselves besides the status, since a copy lent twice would also show 'E'.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM "
                                             "WHERE IDLIVRO_ITEM = 1 AND DATA_DEVOLUCAO IS NULL")),
              Variant(1));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO")), Variant(1))
        << "nothing of the refused batch is stored";
}

// Same arrangement as the race for one copy, but the desks lend different copies to one borrower,
// so the borrower's row is the only place where they can meet.
TEST(LendingRaceTest, TwoServersLendingTheLastAllowedCopyToOneBorrowerStoreOne) {
    TestDatabase database;
    database.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                                 "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
    database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                 "(1, 1, 'DOM CASMURRO', 2)"));
    database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'D', CURRENT_DATE)"));
    database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (2, 1, 2, 'D', CURRENT_DATE)"));
    // With a limit of 1 and no open loans, either loan alone is allowed (0 + 1 = 1); only the two
    // together break the rule (1 + 1 = 2).
    database.exec(QStringLiteral("UPDATE PARAMETROS SET MAX_EXEMPLARES = 1"));
    RemoteDesk first{database.name()};
    RemoteDesk second{database.name()};
    for (RemoteDesk* desk : {&first, &second}) {
        desk->registerServer();
        desk->startSocketServer();
    }

    // A third attachment holds the borrower's row, so that both batches are
    // written and wait for it together before either counts her copies.
    db::Connection holder(database.settings());
    db::TransactionGuard guard(holder, db::TransactionDesc{1, db::Isolation::ReadCommitted});
    // The same unchanging update as a lock, this time on the borrower; holding a copy's row would
    // stop just one of the two desks.
    db::Statement(holder, QStringLiteral("UPDATE PESSOA SET PESSOA = PESSOA WHERE IDPESSOA = 1"))
        .execute({});

    Lending lendings[2];
    // Both pass borrower 1, while the copies are 1 and 2.
    std::thread one([&] { lendCopy(first, 1, 1, lendings[0]); });
    std::thread other([&] { lendCopy(second, 1, 2, lendings[1]); });
    const bool bothWaited = waitForLockWaiters(database, 2);
    guard.commit();
    one.join();
    other.join();
    EXPECT_TRUE(bothWaited) << "the two batches did not meet on the borrower";

    ASSERT_TRUE(lendings[0].failure.isEmpty()) << lendings[0].failure.toStdString();
    ASSERT_TRUE(lendings[1].failure.isEmpty()) << lendings[1].failure.toStdString();
    const int stored = (lendings[0].result.errorCount == 0) + (lendings[1].result.errorCount == 0);
    EXPECT_EQ(stored, 1) << "one loan stored, one refused";
    const ApplyResult& refused =
        lendings[0].result.errorCount == 0 ? lendings[1].result : lendings[0].result;
    ASSERT_EQ(refused.errors.size(), 1);
    // The 2 is the refused copy plus the winner's open one, so this text also shows that the loser
    // counted after the winner's commit had become visible to it.
    EXPECT_EQ(refused.errors[0].message,
              QStringLiteral("A pessoa 000001 ficaria com 2 exemplares emprestados; o limite é 1"));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM "
                                             "WHERE DATA_DEVOLUCAO IS NULL")),
              Variant(1));
    // The refused desk's copy must be left as it was: one 'E' among the two copies, whichever desk
    // won.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM WHERE STATUS = 'E'")),
              Variant(1));
}

namespace {

// What one desk got back from a deletion.
void deleteOnDesk(const RemoteDesk& desk, const QString& provider,
                  const std::function<Change(const FieldDefs&)>& change, Lending& deletion) {
    // Same contract as lendCopy: errors are kept as text because this too runs on a thread, and
    // deletion is read only after the join. The connection's main module is used, with no child
    // module.
    try {
        std::unique_ptr<socket::SocketConnection> connection = desk.connection();
        test::ModuleClient registers(connection->appServer());
        FieldDefs fields = registers.fetch(provider).fields;
        deletion.result = registers.apply(provider, Delta{fields, {change(fields)}});
    } catch (const Error& error) {
        deletion.failure = error.message();
    }
}

// One round of the deletion test: which row to hold, which provider to call and which change to
// send against a loan of copy 1 to borrower 1.
struct DeletionRace {
    const char* what;
    const char* held; // the row both batches meet on, held by a third attachment
    const char* provider;
    // A function and not a ready Change, because the fields it is built on are known only once the
    // desk has fetched them.
    std::function<Change(const FieldDefs&)> change;
};

const DeletionRace DeletionRaces[] = {
    {"the copy deleted from its book",
     "UPDATE LIVRO_ITEM SET STATUS = STATUS WHERE IDLIVRO_ITEM = 1", "dspLivro",
     [](const FieldDefs& fields) {
         // The book row itself is unmodified and is sent only to carry the deletion of its copy as
         // a nested change.
         Change book = test::unmodifiedOf(fields, {{QStringLiteral("IDLIVRO"), 1}});
         book.details[0] = {
             test::deleteOf(test::nestedFields(fields, QStringLiteral("sqlLivro_Item")),
                            {{QStringLiteral("IDLIVRO_ITEM"), 1}, {QStringLiteral("IDLIVRO"), 1}})};
         return book;
     }},
    {"the book deleted", "UPDATE LIVRO_ITEM SET STATUS = STATUS WHERE IDLIVRO_ITEM = 1", "dspLivro",
     [](const FieldDefs& fields) {
         // Only the book's key is sent and no nested copies, yet this round still holds the copy's
         // row, as the deletion is expected to wait there like the loan.
         return test::deleteOf(fields, {{QStringLiteral("IDLIVRO"), 1}});
     }},
    {"the borrower deleted", "UPDATE PESSOA SET PESSOA = PESSOA WHERE IDPESSOA = 1", "dspPessoa",
     [](const FieldDefs& fields) {
         // The meeting point moves to the borrower's row, which the loan has to lock as well.
         return test::deleteOf(fields, {{QStringLiteral("IDPESSOA"), 1}});
     }},
};

} // namespace

TEST(LendingRaceTest, ADeletionAndALoanOfItsRowsAtOnceStoreOneAndStrandNoLine) {
    // Each round builds its own database and servers, so one outcome cannot affect the next.
    for (const DeletionRace& race : DeletionRaces) {
        SCOPED_TRACE(race.what);
        TestDatabase database;
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (1, 1, 'DOM CASMURRO', 1)"));
        database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'D', CURRENT_DATE)"));
        RemoteDesk deleting{database.name()};
        RemoteDesk lending{database.name()};
        for (RemoteDesk* desk : {&deleting, &lending}) {
            desk->registerServer();
            desk->startSocketServer();
        }

        db::Connection holder(database.settings());
        db::TransactionGuard guard(holder, db::TransactionDesc{1, db::Isolation::ReadCommitted});
        db::Statement(holder, QString::fromLatin1(race.held)).execute({});

        // Element 0 is the deletion and element 1 the loan; the checks below rely on that order.
        Lending outcomes[2];
        std::thread one([&] {
            deleteOnDesk(deleting, QString::fromLatin1(race.provider), race.change, outcomes[0]);
        });
        std::thread other([&] { lendCopyOne(lending, 1, outcomes[1]); });
        const QString waiting =
            QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                           "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                           "AND MON$SQL_TEXT CONTAINING 'WITH LOCK'");
        bool bothWaited = false;
        for (int tries = 0; tries < 600 && !bothWaited; ++tries) {
            bothWaited = database.scalar(waiting).toInt() == 2;
            if (!bothWaited) {
                QThread::msleep(50);
            }
        }
        guard.commit();
        one.join();
        other.join();
        EXPECT_TRUE(bothWaited) << "the two batches did not meet on the row";

        // A failed assertion here leaves the whole test, so the remaining rounds do not run.
        ASSERT_TRUE(outcomes[0].failure.isEmpty()) << outcomes[0].failure.toStdString();
        ASSERT_TRUE(outcomes[1].failure.isEmpty()) << outcomes[1].failure.toStdString();
        const bool deleted = outcomes[0].result.errorCount == 0;
        const bool lent = outcomes[1].result.errorCount == 0;
        // Either may win, depending on who gets the row first. Equal values would mean that both
        // were stored or both refused.
        EXPECT_NE(deleted, lent) << "one of them stored, the other refused";
        EXPECT_EQ(test::loanInvariantBreaches(database), QStringList());
        // The expected count follows the winner: 1 loan when the lending was stored, 0 when the
        // deletion was.
        EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO")),
                  Variant(lent ? 1 : 0));
    }
}
