// Two counter desks (BALCAO), each with its own socket server and ServerFolio
// process, on one Firebird server, meeting on a held title at the same
// moment: two copies returned at once go, one to the waiting reader and one
// to the shelf; a copy set aside lent at once to its reader and to someone
// else goes to its reader only.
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
#include <iostream>
#include <thread>

using namespace folio;
using namespace folio::data;
using folio::test::RemoteDesk;
using folio::test::TestDatabase;

namespace {

// Fetch and apply must name the same provider, because the delta is laid out on the fields that
// the fetch returns.
const QString Emprestimo = QStringLiteral("dspEmprestimo");

// A change the server refuses is counted in result.errors; failure is filled only when the call
// throws. race() rejects the second and leaves the first to each test.
struct Outcome {
    ApplyResult result;
    QString failure; // an error of the call itself
};

// Runs build's change on the desk's loan module.
void onDesk(const RemoteDesk& desk, const std::function<Change(const FieldDefs&)>& build,
            Outcome& outcome) {
    // This runs as the body of a std::thread, where an escaping exception would end the whole
    // process. The message is kept instead, and race() checks it after the join.
    try {
        // Declared first so that it is destroyed last: shared holds only a raw pointer to it, and
        // loans works through shared.
        std::unique_ptr<socket::SocketConnection> connection = desk.connection();
        socket::SharedConnection shared;
        shared.ParentConnection = connection.get();
        shared.ChildName = QStringLiteral("RDMEmprestimo");
        test::ModuleClient loans(shared.appServer());
        // The fetch serves only to get the field layout that build needs; its rows are not used.
        FieldDefs fields = loans.fetch(Emprestimo).fields;
        // The delta holds a single change, so errorCount tells directly whether that loan or
        // return was accepted.
        outcome.result = loans.apply(Emprestimo, Delta{fields, {build(fields)}});
    } catch (const Error& error) {
        outcome.failure = error.message();
    }
}

// Builds the return of a copy on loan. The open line is read here, on the caller's thread and
// before the race; the function handed back captures plain values and never touches database.
std::function<Change(const FieldDefs&)> returning(TestDatabase& database, int copy) {
    // A null DATA_DEVOLUCAO marks the line still open. The column order matters, as the values are
    // picked by index below: 0 line, 1 loan, 2 person, 3 due date.
    const QList<VariantList> open = database.rows(
        QStringLiteral("SELECT I.IDEMPRESTIMO_ITEM, I.IDEMPRESTIMO, E.IDPESSOA, I.DATA_PREVISTA "
                       "FROM EMPRESTIMO_ITEM I JOIN EMPRESTIMO E ON E.IDEMPRESTIMO = "
                       "I.IDEMPRESTIMO WHERE I.IDLIVRO_ITEM = ? AND I.DATA_DEVOLUCAO IS NULL"),
        {copy});
    const VariantList line = open.value(0);
    return [line, copy](const FieldDefs& fields) {
        Change master = test::unmodifiedOf(fields, {{QStringLiteral("IDEMPRESTIMO"), line.value(1)},
                                                    {QStringLiteral("IDPESSOA"), line.value(2)}});
        // The first list gives the line's old values, the second what changes: DATA_DEVOLUCAO
        // alone, from null to today.
        master.details[0] = {
            test::modifyOf(test::nestedFields(fields, QStringLiteral("sqlEmprestimo_Item")),
                           {{QStringLiteral("IDEMPRESTIMO_ITEM"), line.value(0)},
                            {QStringLiteral("IDEMPRESTIMO"), line.value(1)},
                            {QStringLiteral("IDLIVRO_ITEM"), copy},
                            {QStringLiteral("DATA_PREVISTA"), line.value(3)},
                            {QStringLiteral("DATA_DEVOLUCAO"), Variant::null()}},
                           {{QStringLiteral("DATA_DEVOLUCAO"), QDate::currentDate()}})};
        return master;
    };
}

// Builds a new loan of one copy to one person, as a master with a single line.
std::function<Change(const FieldDefs&)> lending(int person, int copy) {
    return [person, copy](const FieldDefs& fields) {
        // Key 0 is repeated as IDEMPRESTIMO in the line below, which ties the line to this loan.
        Change loan =
            test::insertOf(fields, {{QStringLiteral("IDEMPRESTIMO"), 0},
                                    {QStringLiteral("IDPESSOA"), person},
                                    {QStringLiteral("DATA_EMPRESTIMO"), QDate::currentDate()}});
        // The line goes in open, with a null return date, the same mark that returning() searches
        // for.
        loan.details[0] = {
            test::insertOf(test::nestedFields(fields, QStringLiteral("sqlEmprestimo_Item")),
                           {{QStringLiteral("IDEMPRESTIMO_ITEM"), 1},
                            {QStringLiteral("IDEMPRESTIMO"), 0},
                            {QStringLiteral("IDLIVRO_ITEM"), copy},
                            {QStringLiteral("DATA_PREVISTA"), QDate::currentDate().addDays(7)},
                            {QStringLiteral("DATA_DEVOLUCAO"), Variant::null()}})};
        return loan;
    };
}

// Waits until count statements of other attachments whose text contains
// what are active (waiting for the row held).
bool waitForLockWaiters(TestDatabase& database, int count, const QString& what) {
    // State 1 is an active statement. The query's own text contains the words it looks for, so
    // without the attachment test it would count itself. The text is pasted between quotes and
    // must not contain a single quote.
    const QString waiting =
        QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                       "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                       "AND MON$SQL_TEXT CONTAINING '%1'")
            .arg(what);
    // 600 tries with 50 ms between them give up after about 30 seconds, plus the time of the
    // queries.
    for (int tries = 0; tries < 600; ++tries) {
        // Firebird keeps its MON$ snapshot for a whole transaction, so the polling relies on each
        // query seeing a fresh one.
        if (database.scalar(waiting).toInt() == count) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

// GoogleTest builds a new fixture for each test, so each starts from its own TestDatabase and this
// seed.
class HoldsRaceTest : public ::testing::Test {
protected:
    TestDatabase database;

    void SetUp() override {
        for (auto [key, name] : {std::pair{1, "ANA"}, {2, "BRUNO"}, {3, "CAIO"}}) {
            database.exec(
                QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                               "ESTADO, TELEFONE) VALUES (?, ?, 'R', 'B', 'C', 'SP', '11')"),
                {key, QString::fromLatin1(name)});
        }
        // QUANTIDADE 2 agrees with the two copies inserted next, both starting as 'D'.
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (1, 1, 'DOM CASMURRO', 2)"));
        for (int copy : {1, 2}) {
            database.exec(
                QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, 1, ?, 'D', CURRENT_DATE)"),
                {copy, copy});
        }
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO TO 100"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO_ITEM TO 1000"));
    }

    // Runs both changes at once on two desks of their own, each waiting on
    // the row that held locks (a third attachment) until both wait.
    void race(const QString& held, const QString& waitingOn,
              const std::function<Change(const FieldDefs&)>& first,
              const std::function<Change(const FieldDefs&)>& second, Outcome (&outcomes)[2]) {
        // Both desks are up before the row is locked, so their start does not eat into the time
        // allowed for the wait.
        RemoteDesk one{database.name(), QStringLiteral("BALCAO")};
        RemoteDesk other{database.name(), QStringLiteral("BALCAO")};
        for (RemoteDesk* desk : {&one, &other}) {
            desk->registerServer();
            desk->startSocketServer();
        }
        db::Connection holder(database.settings());
        // The row lock lives as long as this transaction, from the execute below until
        // guard.commit().
        db::TransactionGuard guard(holder, db::TransactionDesc{1, db::Isolation::ReadCommitted});
        // Both tests pass an UPDATE that sets a column to itself: the data stays the same, but the
        // row is locked. It must run before the threads start, or a batch could slip through
        // without waiting.
        db::Statement(holder, held).execute({});
        std::thread a([&] { onDesk(one, first, outcomes[0]); });
        std::thread b([&] { onDesk(other, second, outcomes[1]); });
        // The result is only kept here, since leaving now would destroy joinable threads and end
        // the process. It is checked after the joins.
        const bool bothWaited = waitForLockWaiters(database, 2, waitingOn);
        // Must come before the joins: the batches wait for this lock, and join would wait for them
        // forever.
        guard.commit();
        a.join();
        b.join();
        EXPECT_TRUE(bothWaited) << "the two batches did not meet";
        // Each thread wrote only its own element, and the joins make both safe to read here.
        for (const Outcome& outcome : outcomes) {
            EXPECT_TRUE(outcome.failure.isEmpty()) << outcome.failure.toStdString();
            // Refusals are printed, not failed, because the lending test expects one.
            for (const FailedRecord& error : outcome.result.errors) {
                std::cout << "refused: " << error.message.toStdString() << std::endl;
            }
        }
    }
};

} // namespace

TEST_F(HoldsRaceTest, TwoCopiesOfAHeldTitleReturnedAtOnceSetOneAside) {
    // Copy 1 is out to ANA and copy 2 to BRUNO, leaving CAIO as the one who waits.
    for (auto [copy, person] : {std::pair{1, 1}, {2, 2}}) {
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (?, ?, CURRENT_DATE)"),
                      {copy, person});
        // Line keys are ten times the copy: 10 and 20.
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, "
                                     "IDEMPRESTIMO, IDLIVRO_ITEM, DATA_PREVISTA) VALUES (?, ?, ?, "
                                     "CURRENT_DATE)"),
                      {copy * 10, copy, copy});
    }
    // No WHERE, as both copies are on loan and must agree with the open lines just inserted.
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E'"));
    database.exec(QStringLiteral("INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM) "
                                 "VALUES (1, 1, 3, 1)"));

    // The text waited for, "UPDATE RESERVA SET SITUACAO", differs from the holder's "SET ORDEM",
    // so only the two batches can match it.
    Outcome outcomes[2];
    // Both batches meet on the title's queue.
    race(QStringLiteral("UPDATE RESERVA SET ORDEM = ORDEM WHERE IDRESERVA = 1"),
         QStringLiteral("UPDATE RESERVA SET SITUACAO"), returning(database, 1),
         returning(database, 2), outcomes);
    EXPECT_EQ(outcomes[0].result.errorCount, 0);
    EXPECT_EQ(outcomes[1].result.errorCount, 0);
    // Counted by status and not by copy, because either return may get the lock first. Had both
    // batches served the same hold, this would show two copies in 'R'.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT STATUS, COUNT(*) FROM LIVRO_ITEM GROUP BY "
                                           "STATUS ORDER BY STATUS")),
              (QList<VariantList>{{QStringLiteral("D"), 1}, {QStringLiteral("R"), 1}}));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT SITUACAO FROM RESERVA")),
              Variant(QStringLiteral("S")));
    EXPECT_EQ(test::loanInvariantBreaches(database), QStringList());
}

TEST_F(HoldsRaceTest, TheCopySetAsideLentAtOnceToItsReaderAndAnotherGoesToItsReader) {
    // Copy 1 and the hold below have to agree: 'R' on the copy, 'S' on the hold naming it. Copy 2
    // stays 'D' and takes no part.
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'R' WHERE IDLIVRO_ITEM = 1"));
    database.exec(QStringLiteral("INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM, "
                                 "SITUACAO, IDLIVRO_ITEM, DATA_SEPARACAO, RETIRAR_ATE) VALUES "
                                 "(1, 1, 3, 1, 'S', 1, CURRENT_DATE, CURRENT_DATE + 7)"));
    // Element 0 is ANA's attempt and element 1 CAIO's, in the order the changes are passed to
    // race().
    Outcome outcomes[2];
    // Both batches meet on the copy.
    race(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = STATUS WHERE IDLIVRO_ITEM = 1"),
         QStringLiteral("WITH LOCK"), lending(1, 1), lending(3, 1), outcomes);
    // The outcome may not depend on who gets the lock first: ANA is refused either way, whether
    // the copy is still set aside for CAIO or already lent to him.
    EXPECT_NE(outcomes[0].result.errorCount, 0) << "ANA's loan is refused";
    EXPECT_EQ(outcomes[1].result.errorCount, 0) << "CAIO's loan stands";
    // A single row also shows that ANA's refused batch left no loan without lines behind.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT IDPESSOA FROM EMPRESTIMO")),
              (QList<VariantList>{{3}}));
    // The hold ends as 'T' and keeps the number of the copy that fulfilled it.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT SITUACAO, IDLIVRO_ITEM FROM RESERVA")),
              (QList<VariantList>{{QStringLiteral("T"), 1}}));
    EXPECT_EQ(test::loanInvariantBreaches(database), QStringList());
}
