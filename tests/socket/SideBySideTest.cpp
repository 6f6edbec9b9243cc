// Desks that share one socket server and one ServerFolio are served side by
// side: while one desk's save waits in the database, another desk's book
// open is answered all the same.

#include "platform/db/Statement.h"
#include "platform/socket/SharedConnection.h"
#include "platform/socket/SocketConnection.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace folio;
using namespace folio::data;
using folio::test::ModuleClient;
using folio::test::RemoteDesk;
using folio::test::TestDatabase;

namespace {

const QDate Today = QDate::currentDate();

// A save of a loan of copy 1, as the loan form sends it; answers the
// refusal's reason, empty when it was stored.
QString lendCopyOne(provider::IAppServer& loans) {
    ModuleClient client(loans);
    // The delta sent below has to carry the provider's field definitions, and those of the nested
    // items are found inside them, so a fetch comes before the save.
    const FieldDefs fields = client.fetch(QStringLiteral("dspEmprestimo")).fields;
    Change loan = test::insertOf(fields, {{QStringLiteral("IDEMPRESTIMO"), 0},
                                          {QStringLiteral("IDPESSOA"), 1},
                                          {QStringLiteral("DATA_EMPRESTIMO"), Today}});
    // details[0] is the loan's first nested dataset. Its single row names copy 1 and carries the
    // same loan key 0 as the header; it is due in seven days and has a null return date.
    loan.details[0] = {
        test::insertOf(test::nestedFields(fields, QStringLiteral("sqlEmprestimo_Item")),
                       {{QStringLiteral("IDEMPRESTIMO_ITEM"), 1},
                        {QStringLiteral("IDEMPRESTIMO"), 0},
                        {QStringLiteral("IDLIVRO_ITEM"), 1},
                        {QStringLiteral("DATA_PREVISTA"), Today.addDays(7)},
                        {QStringLiteral("DATA_DEVOLUCAO"), Variant::null()}})};
    const ApplyResult result = client.apply(QStringLiteral("dspEmprestimo"), Delta{fields, {loan}});
    return result.errorCount == 0 ? QString() : result.errors.value(0).message;
}

} // namespace

// The test's own thread holds a row lock, a second thread saves into it and a third opens the
// book. The outcomes are noted while the lock is held and judged after its release.
TEST(SideBySideTest, ABookOpensWhileAnotherDesksSaveWaitsInTheDatabase) {
    TestDatabase database;
    database.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                                 "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
    database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                 "(1, 1, 'DOM CASMURRO', 2)"));
    database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'D', CURRENT_DATE)"));
    database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (2, 1, 2, 'D', CURRENT_DATE)"));

    RemoteDesk pc(database.name());
    pc.registerServer();
    pc.startSocketServer();
    std::unique_ptr<socket::SocketConnection> saving = pc.connection();
    socket::SharedConnection savingLoans;
    savingLoans.ParentConnection = saving.get();
    savingLoans.ChildName = QStringLiteral("RDMEmprestimo");
    savingLoans.open();
    std::unique_ptr<socket::SocketConnection> opening = pc.connection();
    // This first fetch gets the second desk's link served before the lock exists, so that the
    // timed open later measures a fetch and no start-up.
    ModuleClient books(opening->appServer());
    ASSERT_EQ(books.fetch(QStringLiteral("dspLivro"), {{QStringLiteral("IDLIVRO"), 1}}).rows.size(),
              1);
    ASSERT_TRUE(pc.waitForServers(1)) << "both desks are served by one ServerFolio";

    // Another program holds copy 1 locked: the save waits on it, a statement
    // that stays active in the database.
    db::Connection holder(database.settings());
    const db::TransactionDesc lock{1, db::Isolation::ReadCommitted};
    holder.startTransaction(lock);
    // The update writes the status the row already has: it is there for the row lock, which lasts
    // until the transaction is rolled back.
    db::Statement(holder,
                  QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'D' WHERE IDLIVRO_ITEM = 1"))
        .execute({});
    // From here to the rollback no ASSERT may leave the test: a future from std::async waits for
    // its thread when destroyed, and saved is destroyed before holder, whose lock that thread is
    // waiting for.
    std::future<QString> saved =
        std::async(std::launch::async, [&] { return lendCopyOne(savingLoans.appServer()); });
    db::Connection watcher(database.settings());
    // The watcher's own query is active while it runs, so its attachment is left out; otherwise
    // the count would be above zero with no save waiting.
    db::Statement waiting(watcher,
                          QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                                         "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
    const bool saveWaits = test::waitFor([&] {
        auto cursor = waiting.open({});
        VariantList row;
        const bool stalled = cursor->fetch(row) && row.value(0).toInt() > 0;
        cursor->close();
        return stalled;
    });

    std::future<qsizetype> opened = std::async(std::launch::async, [&] {
        return books.fetch(QStringLiteral("dspLivro"), {{QStringLiteral("IDLIVRO"), 1}})
            .rows.value(0)
            .details.value(0)
            .size();
    });
    const bool openAnswered =
        opened.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // A wait of zero seconds just asks for the state. It is read before the rollback, since
    // afterwards the save may finish at any moment.
    const bool saveStillWaiting =
        saved.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    // The rollback comes before the get() calls: saved.get() would otherwise wait here for a save
    // that is blocked by this thread's own lock.
    holder.rollback(lock);

    EXPECT_TRUE(saveWaits) << "the save never reached the locked copy";
    EXPECT_TRUE(openAnswered) << "the book open waited behind the other desk's save";
    EXPECT_TRUE(saveStillWaiting) << "the save did not wait for the lock";
    EXPECT_EQ(opened.get(), 2);
    EXPECT_EQ(saved.get(), QString());
    EXPECT_EQ(
        database.scalar(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = 1")),
        Variant(QStringLiteral("E")));
    savingLoans.close();
}
