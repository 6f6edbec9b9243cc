/*
 * Runs the connection layer against a real Firebird server: opening, transactions, parameter
 * binding, lock waits and recovery after a cut link. The fixture's tests mostly write through a
 * Connection and then ask the TestDatabase helper what is stored, so a row that was never
 * committed does not count. A Statement is bound to its Connection when built, and gives a Cursor
 * from open or a row count from execute. Several tests keep their statements over a failure to
 * show that the same objects work again afterwards. The tests outside the fixture create and drop
 * a database of their own, because they need one that does not exist yet or that nobody has open.
 */
#include "platform/db/Connection.h"
#include "platform/db/Script.h"
#include "platform/db/SqlDataset.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "schema/SchemaScript.h"
#include "tests/support/Helpers.h"
#include "tests/support/LinkFaults.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <QThread>

#include <atomic>
#include <functional>
#include <thread>

using namespace folio;
using namespace folio::db;
using folio::test::cutLink;
using folio::test::errorOf;
using folio::test::RowLockHolder;
using folio::test::TestDatabase;

namespace {

class ConnectionTest : public ::testing::Test {
protected:
    // Must stay ahead of connection, whose initializer reads database.settings(). Destruction runs
    // the other way round, so the connection is gone before its database is.
    TestDatabase database;
    Connection connection{database.settings()};
};

} // namespace

TEST_F(ConnectionTest, OpensOnFirstUse) {
    // Building the Connection alone must not attach. The open state is checked only after a row
    // has come back, so the test does not fix which call in between opens it.
    EXPECT_FALSE(connection.isOpen());
    Statement statement(connection, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    auto cursor = statement.open({});
    VariantList row;
    ASSERT_TRUE(cursor->fetch(row));
    EXPECT_EQ(row[0], Variant(1));
    EXPECT_TRUE(connection.isOpen());
}

TEST_F(ConnectionTest, TransactionsByDescriptorRunSideBySide) {
    // The first field is the transaction's id. Two different ids may be active on one connection
    // at the same time.
    const TransactionDesc batch{0};
    const TransactionDesc own{1};
    connection.startTransaction(batch);
    Statement insert(connection,
                     QStringLiteral("INSERT INTO EDITORA (IDEDITORA, EDITORA) VALUES (?, ?)"));
    // Only batch is active here, so row 1 belongs to it.
    insert.execute({1, QStringLiteral("DA BATCH")});

    connection.startTransaction(own);
    // The refused second start must leave the first one usable: the insert and the commit below
    // still depend on it.
    EXPECT_THROW(connection.startTransaction(own), Error) << "an id is active once";
    // The same prepared statement now works in own, the transaction started last. That is why the
    // commit of own makes row 2 visible while row 1 stays hidden with batch.
    insert.execute({2, QStringLiteral("DA PRÓPRIA")});
    connection.commit(own);

    EXPECT_TRUE(connection.isActive(batch.id));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EDITORA")), Variant(1))
        << "the own transaction is committed, the batch is not";
    connection.rollback(batch);
    EXPECT_FALSE(connection.inTransaction());
    // Needs no WHERE: with row 1 rolled back, row 2 is the only one left to read.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT EDITORA FROM EDITORA")),
              Variant(QStringLiteral("DA PRÓPRIA")));
}

TEST_F(ConnectionTest, GuardRollsBackWhatItLeftActive) {
    {
        // The inner block sets the guard's lifetime. Nothing calls commit, so leaving the block
        // has to end transaction 5 with a rollback, and the row that was inserted without an error
        // is gone.
        TransactionGuard guard(connection, TransactionDesc{5});
        Statement(connection, QStringLiteral("INSERT INTO EDITORA VALUES (1, 'X')")).execute({});
    }
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EDITORA")), Variant(0));
}

TEST_F(ConnectionTest, ParametersAndValuesOfEveryType) {
    Statement insert(
        connection,
        QStringLiteral(
            "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, TELEFONE) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    // The apostrophe needs no doubling because the text travels as a parameter, not as part of the
    // SQL. The accented letters and the euro sign lie outside ASCII but have a WIN1252 code, so
    // they must come back unchanged.
    insert.execute({7, QStringLiteral("JOÃO D'ÁVILA"), QStringLiteral("RUA €"), QStringLiteral("B"),
                    QStringLiteral("C"), QStringLiteral("S"), QStringLiteral("1")});
    database.exec(QStringLiteral(
        "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (1, 1, 'L', 0)"));
    Statement copy(connection, QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, ?, ?, ?, ?)"));
    copy.execute({1, 1, 1, QStringLiteral("D"), QDate(2026, 12, 21)});
    // The same prepared statement took a date in this place one run earlier. A null must replace
    // it, not leave the old value standing.
    copy.execute({2, 1, 2, QStringLiteral("D"), Variant::null()});

    // There is no join condition on purpose: the one person with id 7 pairs with both items, which
    // gives two rows. The ORDER BY puts the dated item first and the one without a date second.
    Statement select(
        connection,
        QStringLiteral(
            "SELECT P.PESSOA, P.ESTADO, I.DATA_ENTRADA, I.IDLIVRO_ITEM FROM PESSOA P, LIVRO_ITEM I "
            "WHERE P.IDPESSOA = ? ORDER BY I.IDLIVRO_ITEM"));
    auto cursor = select.open({7});
    // The columns are described before the first fetch. This is a reference, so the cursor has to
    // stay alive while it is used.
    const QList<Column>& columns = cursor->columns();
    EXPECT_EQ(columns[0].def.type, data::FieldType::String);
    EXPECT_EQ(columns[0].def.size, 100);
    // ESTADO is CHAR(2), unlike PESSOA, whose text varies in length. The type tells them apart,
    // and the "S" stored above therefore comes back as "S " with two characters.
    EXPECT_EQ(columns[1].def.type, data::FieldType::FixedString);
    EXPECT_EQ(columns[1].def.size, 2);
    // The flag follows whether the column takes null: DATA_ENTRADA accepted one above and is not
    // required.
    EXPECT_TRUE(columns[0].def.required);
    EXPECT_FALSE(columns[2].def.required);
    VariantList row;
    ASSERT_TRUE(cursor->fetch(row));
    EXPECT_EQ(row[0], Variant(QStringLiteral("JOÃO D'ÁVILA")));
    EXPECT_EQ(row[1], Variant(QStringLiteral("S "))) << "fixed text keeps its blanks";
    EXPECT_EQ(row[2], Variant(QDate(2026, 12, 21)));
    ASSERT_TRUE(cursor->fetch(row));
    EXPECT_TRUE(row[2].isNull());
    // The end of the rows is reported as false, not as an error.
    EXPECT_FALSE(cursor->fetch(row));
}

TEST_F(ConnectionTest, RefusesTextWithoutAWin1252Form) {
    Statement insert(connection, QStringLiteral("INSERT INTO EDITORA VALUES (?, ?)"));
    try {
        // The last character has no WIN1252 code. The call must throw and not store a substitute
        // for it; the count at the end shows that no altered row went in.
        insert.execute({1, QStringLiteral("EDITORA 书")});
        // FAIL returns from the test at once, so the lines after the try block run only when the
        // error was caught.
        FAIL() << "stored text it cannot store";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("WIN1252")))
            << error.message().toStdString();
    }
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EDITORA")), Variant(0));
}

TEST_F(ConnectionTest, TextLongerThanItsColumnIsFirebirdsToRefuse) {
    Statement insert(
        connection,
        QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                       "TELEFONE) VALUES (1, 'P', 'E', 'B', 'C', ?, '1')"));
    try {
        // One character more than CHAR(2) holds. The value is handed on at full length, and
        // "truncation" is a word from Firebird's own message, which shows who refused it.
        insert.execute({QStringLiteral("SPX")});
        FAIL() << "three characters went into CHAR(2)";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("truncation")))
            << error.message().toStdString();
    }
}

TEST_F(ConnectionTest, NamedParametersBecomeMarkers) {
    QStringList names;
    // A colon counts as a parameter only in plain SQL text. The ones in the string literal, in the
    // quoted name "B:C" and in both kinds of comment stay as they are. So :IDLIVRO and :X become
    // markers, and names lists them in the order of those markers, which is the order their values
    // must be given in.
    QString sql = convertNamedParameters(
        QStringLiteral(
            "SELECT ':NOT' FROM T /* :NOR */ WHERE A = :IDLIVRO AND \"B:C\" = :X -- :Y\n"),
        &names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("IDLIVRO"), QStringLiteral("X")}));
    EXPECT_EQ(
        sql, QStringLiteral("SELECT ':NOT' FROM T /* :NOR */ WHERE A = ? AND \"B:C\" = ? -- :Y\n"));
}

TEST_F(ConnectionTest, ValuesMustMatchTheMarkers) {
    // markers is the count the statement must report before it is opened; accepted tells whether
    // opening with these values may succeed.
    struct Case {
        const char* sql;
        int markers;
        VariantList values;
        bool accepted;
    };
    // Both directions are refused: one value for no marker, and no value for one marker. A missing
    // value is not taken as null.
    const Case cases[] = {
        {"SELECT 1 FROM RDB$DATABASE", 0, {}, true},
        {"SELECT 1 FROM RDB$DATABASE", 0, {Variant(1)}, false},
        {"SELECT '?' FROM RDB$DATABASE", 0, {}, true}, // a '?' in a literal is text
        {"SELECT 1 FROM RDB$DATABASE WHERE 1 = ?", 1, {Variant(1)}, true},
        {"SELECT 1 FROM RDB$DATABASE WHERE 1 = ?", 1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Statement statement(connection, QString::fromLatin1(c.sql));
        EXPECT_EQ(statement.parameterCount(), c.markers);
        if (c.accepted) {
            VariantList row;
            // The temporary cursor lives until the end of the whole expression, so fetching from
            // it here is valid. RDB$DATABASE holds one row, and 1 = ? with 1 bound keeps it, so
            // each accepted case yields a row.
            EXPECT_TRUE(statement.open(c.values)->fetch(row));
        } else {
            EXPECT_THROW(statement.open(c.values), Error);
        }
    }
}

TEST_F(ConnectionTest, DatasetWithoutStatementFailsClearly) {
    // The name given here opens the expected message, which is how a reader learns which dataset
    // has no SQL.
    SqlDataset dataset(&connection, QStringLiteral("sqlPessoaPesquisa"));
    try {
        dataset.open();
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("sqlPessoaPesquisa: nenhuma instrução SQL foi definida"));
    }
}

TEST(ConnectionRetry, AFailedOpenLeavesItClosedAndTheNextCallTriesAgain) {
    // The path names a database that does not exist yet. Building the connection and the statement
    // on it still succeeds; the failure comes with execute.
    db::ConnectionSettings settings =
        TestDatabase::serverSettings(TestDatabase::scratchPath(QStringLiteral("folio-later")));
    Connection connection(settings);
    Statement statement(connection, QStringLiteral("SELECT COUNT(*) FROM EDITORA"));
    EXPECT_THROW(statement.execute({}), Error);
    EXPECT_FALSE(connection.isOpen());

    // Uses the same settings, so the connection and the statement that failed above now find their
    // database without being built again.
    Connection::createDatabase(settings, QStringLiteral("WIN1252"), false);
    {
        // The block closes creator before the test goes on. Firebird does not drop a database that
        // another connection still has open.
        Connection creator(settings);
        runScript(creator, schema::schemaScript());
    }
    // This is the statement whose execute failed; it needs no reset by the caller.
    auto cursor = statement.open({});
    VariantList row;
    ASSERT_TRUE(cursor->fetch(row));
    EXPECT_EQ(row[0], Variant(qint64(0)));
    // Let the cursor go first, so that no result is still open on the attachment that the drop
    // ends.
    cursor.reset();
    connection.dropDatabase();
}

// A lost link: whatever call meets it fails with Firebird's message, the
// connection lets the attachment go, and the call after it opens a new one,
// with every statement prepared again there.
TEST_F(ConnectionTest, TheCallThatMeetsALostLinkFailsAndTheNextOpensItAgain) {
    Statement count(connection, QStringLiteral("SELECT COUNT(*) FROM EDITORA"));
    Statement insert(connection, QStringLiteral("INSERT INTO EDITORA VALUES (?, 'E')"));
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    // Key 100 lies outside the running keys, so a row of the failed insert would not clash with
    // them but would show up in the count.
    const Case cases[] = {
        {"execute a prepared statement", [&] { insert.execute({100}); }},
        {"open a prepared select", [&] { count.open({}); }},
        {"prepare a new statement",
         [&] { Statement(connection, QStringLiteral("SELECT 2 FROM RDB$DATABASE")).prepare(); }},
        {"start a transaction", [&] { connection.startTransaction(TransactionDesc{3}); }},
    };
    // Serves as the last key used and as the number of rows stored. Each pass adds two, so the
    // counts expected are 2, 4, 6 and 8; a stray row 100 would turn the first into 3.
    int key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        insert.execute({++key}); // both statements prepared on the attachment about to go
        VariantList row;
        ASSERT_TRUE(count.open({})->fetch(row));
        // Keeps the id of the attachment that was cut, to be compared with the one in use at the
        // end of the pass.
        const qint64 cut = cutLink(database, connection);

        QString message = errorOf(c.call);
        EXPECT_FALSE(message.isEmpty()) << "the call that met the lost link succeeded";
        EXPECT_FALSE(connection.isOpen()) << "the dead attachment is kept";
        // Matters most for the last case: a transaction whose start failed must not stay listed as
        // active.
        EXPECT_FALSE(connection.inTransaction());

        insert.execute({++key});
        auto cursor = count.open({});
        ASSERT_TRUE(cursor->fetch(row));
        EXPECT_EQ(row[0], Variant(qint64(key)))
            << "every committed row, nothing of the failed call";
        cursor->close();
        // A different id proves that the connection really attached anew.
        EXPECT_NE(folio::test::attachmentId(connection), cut);
    }
}

// Work of a transaction that was active on the lost link is gone on the
// server; its owner learns it, and nothing after it runs in a transaction of
// its own as if the batch were still there.
TEST_F(ConnectionTest, ATransactionLostWithItsLinkStoresNothingAndSaysSo) {
    const TransactionDesc batch{0};
    connection.startTransaction(batch);
    Statement insert(connection, QStringLiteral("INSERT INTO EDITORA VALUES (?, 'E')"));
    // The keys mark the stages: 1 is lost with the link, 2 meets the cut, 3 is refused because
    // batch is lost, and 4 is written once batch has ended. Only 4 may be stored.
    insert.execute({1});
    cutLink(database, connection);

    EXPECT_FALSE(errorOf([&] { insert.execute({2}); }).isEmpty());
    EXPECT_TRUE(connection.isActive(batch.id)) << "its owner has not ended it yet";
    QString later = errorOf([&] { insert.execute({3}); });
    EXPECT_TRUE(later.contains(QStringLiteral("lost"))) << later.toStdString();
    // The commit throws, yet it also ends the transaction. Until then the connection refuses
    // further work, as the insert of row 3 showed.
    QString commit = errorOf([&] { connection.commit(batch); });
    EXPECT_TRUE(commit.contains(QStringLiteral("lost"))) << commit.toStdString();
    EXPECT_FALSE(connection.inTransaction());

    insert.execute({4});
    QList<VariantList> stored = database.rows(QStringLiteral("SELECT IDEDITORA FROM EDITORA"));
    ASSERT_EQ(stored.size(), 1) << "only the row written after the loss, on its own";
    EXPECT_EQ(stored[0][0], Variant(4));
}

TEST_F(ConnectionTest, AGuardEndsALostTransactionQuietly) {
    Statement insert(connection, QStringLiteral("INSERT INTO EDITORA VALUES (?, 'E')"));
    QString first;
    try {
        // Row 2 throws while the guard is alive, so its destructor has to end a transaction whose
        // link is gone, during stack unwinding. An exception escaping from there would terminate
        // the program.
        TransactionGuard guard(connection, TransactionDesc{5});
        insert.execute({1});
        cutLink(database, connection);
        insert.execute({2});
    } catch (const Error& error) {
        first = error.message();
    }
    EXPECT_FALSE(first.isEmpty());
    // The error that arrives must be that of the lost link, not a complaint from the guard's own
    // rollback.
    EXPECT_FALSE(first.contains(QStringLiteral("not active"))) << first.toStdString();
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EDITORA")), Variant(qint64(0)));
}

// A cursor keeps what it reads with: it outlives its statement, and one left
// open over a lost link is let go without harm.
TEST_F(ConnectionTest, CursorsOutliveTheirStatementAndALostLink) {
    // More rows than one answer of the server carries, so that fetching
    // meets the lost link.
    database.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                                 "WHILE (I <= 5000) DO BEGIN "
                                 "INSERT INTO EDITORA VALUES (:I, 'EDITORA ' || :I); I = I + 1; "
                                 "END END"));
    // Declared outside the block so that it is still there when the statement that opened it has
    // been destroyed.
    std::unique_ptr<Cursor> cursor;
    {
        Statement select(connection, QStringLiteral("SELECT IDEDITORA FROM EDITORA ORDER BY 1"));
        cursor = select.open({});
    }
    VariantList row;
    ASSERT_TRUE(cursor->fetch(row));
    EXPECT_EQ(row[0], Variant(1));

    Statement select(connection, QStringLiteral("SELECT IDEDITORA FROM EDITORA ORDER BY 1"));
    auto open = select.open({});
    ASSERT_TRUE(open->fetch(row));
    // Let go while the link still works; the second cursor, open, is the one that meets the loss.
    cursor.reset();
    cutLink(database, connection);
    // Rows that had already arrived may still be delivered. The error comes when fetch has to ask
    // the server for more, hence the loop; one fetch might succeed.
    EXPECT_THROW(
        {
            while (open->fetch(row)) {
            }
        },
        Error);
    // Closing and destroying a cursor whose attachment is gone must not throw.
    open->close();
    open.reset();
    EXPECT_EQ(select.columns().size(), 1) << "prepared again on a new attachment";
    EXPECT_TRUE(select.open({})->fetch(row));
}

// Waits on a row that another transaction holds end after the lock timeout
// with a refusal a desk can show; once the row is free the same change goes in.
TEST_F(ConnectionTest, ALockWaitEndsAfterTheLockTimeout) {
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ANTES')"));
    ConnectionSettings settings = database.settings();
    // Shortens the wait well below the default ten seconds. The fixture's connection keeps that
    // default, so the test needs a connection of its own.
    settings.lockTimeout = 1;
    Connection desk(settings);
    Statement update(desk, QStringLiteral("UPDATE EDITORA SET EDITORA = ? WHERE IDEDITORA = 1"));

    RowLockHolder holder(
        database, QStringLiteral("UPDATE EDITORA SET EDITORA = 'OUTRA' WHERE IDEDITORA = 1"));
    try {
        update.execute({QStringLiteral("DEPOIS")});
        FAIL() << "changed a row another transaction holds";
    } catch (const Error& error) {
        // The message is meant for the user, while the code lets a caller recognise the conflict
        // without reading the text.
        EXPECT_EQ(error.code(), isc_deadlock) << "Firebird's code is kept";
        EXPECT_EQ(error.message(),
                  QStringLiteral("O registro está em uso por outra estação. Tente novamente em "
                                 "instantes !"));
    }
    // The update ran without a transaction started by the caller, so the refusal must not leave
    // one behind.
    EXPECT_FALSE(desk.inTransaction());
    EXPECT_TRUE(desk.isOpen()) << "a refusal is no lost link";

    holder.release();
    // execute returns the number of rows changed. The same statement is used again after its
    // refusal.
    EXPECT_EQ(update.execute({QStringLiteral("DEPOIS")}), 1);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT EDITORA FROM EDITORA")),
              Variant(QStringLiteral("DEPOIS")));
}

TEST_F(ConnectionTest, ALockWaitGoesOnOnceTheRowIsFree) {
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ANTES')"));
    RowLockHolder holder(
        database, QStringLiteral("UPDATE EDITORA SET EDITORA = 'OUTRA' WHERE IDEDITORA = 1"));
    // The holder gives up its change once this connection waits (up to the
    // default ten seconds) for the row.
    // It looks from an attachment of its own, each time in a new transaction
    // (a transaction sees the monitoring tables as they were at its first look).
    bool waited = false;
    // A jthread joins when destroyed. It is declared after holder and waited, so it finishes
    // before they go, even if the update below throws.
    std::jthread freer([&] {
        Connection watcher(database.settings());
        // Looks for a running statement whose text contains DEPOIS. This query contains the word
        // itself, so its own attachment has to be left out, or it would count itself.
        Statement waiting(watcher,
                          QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                                         "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                         "AND MON$SQL_TEXT CONTAINING 'DEPOIS'"));
        waited = test::waitFor([&] {
            TransactionGuard look(watcher, TransactionDesc{1, Isolation::ReadCommitted});
            const bool seen = test::firstValue(waiting).toInt() == 1;
            look.commit();
            return seen;
        });
        // Runs also when the wait was never seen. The update can then finish, and waited stays
        // false for the check below.
        holder.release();
    });
    // DEPOIS is written into the SQL and not bound as a parameter, because the watcher finds this
    // statement by its text.
    Statement update(connection,
                     QStringLiteral("UPDATE EDITORA SET EDITORA = 'DEPOIS' WHERE IDEDITORA = 1"));
    EXPECT_EQ(update.execute({}), 1);
    // The thread writes waited, so it has to be joined before the value is read; that makes a
    // plain bool enough.
    freer.join();
    EXPECT_TRUE(waited) << "the update did not wait for the row";
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT EDITORA FROM EDITORA")),
              Variant(QStringLiteral("DEPOIS")));
}

// Connections of several threads opening one database that nobody has open:
// the first opens it alone and the others follow; all of them work, also
// after a first one that failed (a wrong password), and again once every
// one of them has closed.
TEST(ConnectionsOpeningTogether, EveryOneOpensAlsoAfterAFirstThatFailed) {
    db::ConnectionSettings settings =
        TestDatabase::serverSettings(TestDatabase::scratchPath(QStringLiteral("folio-together")));
    Connection::createDatabase(settings, QStringLiteral("WIN1252"), false);
    // Each thread has its own connection, which closes when the thread's block ends. After the
    // joins none of them is attached, so the next round again opens a database that these threads
    // have closed.
    auto together = [&] {
        std::vector<std::thread> threads;
        std::atomic<int> answered{0};
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&] {
                // An exception leaving a thread's function would terminate the whole program, so a
                // failure is caught here and shows only as a lower count.
                try {
                    Connection connection(settings);
                    Statement statement(connection, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
                    VariantList row;
                    if (statement.open({})->fetch(row)) {
                        ++answered;
                    }
                } catch (const Error&) {
                    // Counted as not answered.
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        return answered.load();
    };
    EXPECT_EQ(together(), 8);
    db::ConnectionSettings wrong = settings;
    wrong.password += QStringLiteral("x");
    // Fails between the two rounds and stays alive during the second, which must still reach 8.
    Connection refused(wrong);
    EXPECT_THROW(refused.open(), Error);
    EXPECT_EQ(together(), 8);
    // A fresh connection drops the database, after the threads of both rounds have closed theirs.
    Connection(settings).dropDatabase();
}
