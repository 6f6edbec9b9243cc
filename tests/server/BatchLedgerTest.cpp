// A save is applied at most once: a batch sent again with the identity of one
// stored before is answered as it was then, keys included, and stores nothing.
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/support/Helpers.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace folio;
using namespace folio::data;
using folio::server::TfrmServidor;
using folio::server::TRDMPrincipal;
using folio::test::TestDatabase;

namespace {

const QString Editora = QStringLiteral("dspEditora");
const QString Livro = QStringLiteral("dspLivro");
const QString Copies = QStringLiteral("sqlLivro_Item");

// Pairs the decoded answer with whether the server marked it as a replay. The answer alone cannot
// tell, since a replay must equal the first one.
struct Save {
    ApplyResult result;
    bool replayed = false;
};

// One save as a desk sends it: the change log with its identity.
Save saveOn(provider::IAppServer& module, const QString& provider, const Delta& delta,
            const Variant& identity) {
    // Used in both directions: it carries the identity to the server and brings back the replay
    // mark. An empty identity is left out entirely, which is how a save without one is sent.
    Variant owner;
    if (!identity.isEmpty()) {
        setOption(owner, BatchOption, identity);
    }
    // Starts at a value no count can have, so the comparison below fails if the call leaves it
    // unset. The count must also agree with the one inside the encoded answer.
    int errorCount = -1;
    Variant answer =
        module.AS_ApplyUpdates(provider, Variant(delta.encode()), 0, errorCount, owner);
    Save save{ApplyResult::decode(answer.toBytes())};
    EXPECT_EQ(errorCount, save.result.errorCount);
    save.replayed = optionOf(owner, ReplayOption) == Variant(true);
    return save;
}

class BatchLedgerTest : public ::testing::Test {
protected:
    TestDatabase database;
    // The server is built on the database, the link on the server, the module on the link and the
    // client on the module, so this order of declarations has to stay. The tests below also reach
    // the server's connection through window.
    TfrmServidor window{database.settings()};
    server::LinkContext link{window};
    TRDMPrincipal module{link};
    test::ModuleClient client{module};

    Save save(const QString& provider, const Delta& delta, const Variant& identity) {
        return saveOn(module, provider, delta, identity);
    }

    Delta newPublisher(const QString& name) {
        FieldDefs fields = client.fetch(Editora).fields;
        return Delta{fields,
                     {test::insertOf(fields, {{QStringLiteral("IDEDITORA"), 0},
                                              {QStringLiteral("EDITORA"), name}})}};
    }

    // A new book with copies copies, as "Gerar" makes them.
    Delta newBook(int copies) {
        FieldDefs fields = client.fetch(Livro).fields;
        const FieldDefs& copyFields = test::nestedFields(fields, Copies);
        // The book's key 0 is provisional and every copy repeats it as its parent. The copies
        // number themselves from 1, so newBook(3) gives copies 1, 2 and 3, all under book 0.
        // Publisher 1 is never inserted by the test that saves this book, so the save relies on
        // the schema taking a book without its publisher.
        Change book = test::insertOf(fields, {{QStringLiteral("IDLIVRO"), 0},
                                              {QStringLiteral("IDEDITORA"), 1},
                                              {QStringLiteral("LIVRO"), QStringLiteral("IRACEMA")},
                                              {QStringLiteral("QUANTIDADE"), copies}});
        for (int i = 1; i <= copies; ++i) {
            book.details[0].append(test::insertOf(
                copyFields, {{QStringLiteral("IDLIVRO_ITEM"), i},
                             {QStringLiteral("IDLIVRO"), 0},
                             {QStringLiteral("ITEM"), i},
                             {QStringLiteral("STATUS"), QStringLiteral("D")},
                             {QStringLiteral("DATA_ENTRADA"), QDate::currentDate()}}));
        }
        return Delta{fields, {book}};
    }

    Variant count(const QString& table) {
        return database.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    }
};

// A book of 300 copies: its answer (every copy's key) takes several rows of
// the ledger, and comes back whole.
TEST_F(BatchLedgerTest, ABatchSentAgainIsAnsweredAsStoredWithItsKeysAndStoresNothing) {
    const Delta book = newBook(300);
    Save first = save(Livro, book, QStringLiteral("lote-livro"));
    ASSERT_EQ(first.result.errorCount, 0) << first.result.errors.value(0).message.toStdString();
    EXPECT_FALSE(first.replayed);
    // One applied entry for the book and one for each of its 300 copies.
    ASSERT_EQ(first.result.applied.size(), 301);
    // A step of 0 reads the generator without moving it. The same read after the replay can then
    // show whether a key was drawn in between.
    const Variant bookKeys = database.scalar(QStringLiteral("SELECT GEN_ID(GEN_IDLIVRO, 0) FROM "
                                                            "RDB$DATABASE"));
    EXPECT_GT(database.scalar(QStringLiteral("SELECT COUNT(*) FROM FOLIO_LOTE_RESPOSTA")).toInt(),
              1)
        << "the answer fits one row: the test no longer shows that parts come back in order";

    Save again = save(Livro, book, QStringLiteral("lote-livro"));
    EXPECT_TRUE(again.replayed);
    EXPECT_EQ(again.result, first.result) << "the first answer, keys included";
    EXPECT_EQ(count(QStringLiteral("LIVRO")), Variant(1));
    EXPECT_EQ(count(QStringLiteral("LIVRO_ITEM")), Variant(300));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT GEN_ID(GEN_IDLIVRO, 0) FROM RDB$DATABASE")),
              bookKeys)
        << "no key was drawn for the batch sent again";

    // Another identity, or none (a client of before), is another batch.
    EXPECT_FALSE(save(Livro, book, QStringLiteral("lote-outro")).replayed);
    // The same book is stored again by both calls, since the ledger goes by identity and not by
    // content. That makes 3 books with the first save, but only 2 ledger rows, because the save
    // without an identity leaves none.
    EXPECT_FALSE(save(Livro, book, Variant()).replayed);
    EXPECT_EQ(count(QStringLiteral("LIVRO")), Variant(3));
    EXPECT_EQ(count(QStringLiteral("FOLIO_LOTE")), Variant(2));
}

// An identity is the batch's that took it: another change log, another
// provider or another librarian sending it gets a refusal, never that
// batch's answer, and nothing of theirs is stored.
TEST_F(BatchLedgerTest, AnIdentityAnswersOnlyTheBatchThatTookIt) {
    const Delta publisher = newPublisher(QStringLiteral("ROCCO"));
    ASSERT_EQ(save(Editora, publisher, QStringLiteral("lote-1")).result.errorCount, 0);
    // Another librarian's desk on the same database.
    db::ConnectionSettings otherSettings = database.settings();
    otherSettings.userSession = {{QStringLiteral("FOLIO_USUARIO"), QStringLiteral("OUTRA")}};
    server::Servidor otherServidor{otherSettings};
    server::LinkContext otherLink{otherServidor};
    TRDMPrincipal otherModule{otherLink};

    const QString refusal = QStringLiteral("A identidade de lote (LOTE) \"lote-1\" já foi usada "
                                           "por outro salvamento: nada deste foi gravado. Salve "
                                           "de novo.");
    struct Case {
        const char* what;
        provider::IAppServer* module;
        QString provider;
        Delta delta;
    };
    const QList<Case> cases = {
        {"another change log", &module, Editora, newPublisher(QStringLiteral("SALAMANDRA"))},
        {"another provider", &module, Livro, newBook(1)},
        {"another librarian", &otherModule, Editora, publisher},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::errorOf(
                      [&] { saveOn(*c.module, c.provider, c.delta, QStringLiteral("lote-1")); }),
                  refusal);
    }
    EXPECT_EQ(count(QStringLiteral("EDITORA")), Variant(1));
    EXPECT_EQ(count(QStringLiteral("LIVRO")), Variant(0));
    EXPECT_EQ(count(QStringLiteral("FOLIO_LOTE")), Variant(1));
    // The batch itself, sent again, is answered as stored.
    EXPECT_TRUE(save(Editora, publisher, QStringLiteral("lote-1")).replayed);
    EXPECT_EQ(count(QStringLiteral("EDITORA")), Variant(1));
}

// A refused batch stores nothing, its identity neither: sent again once the
// cause is gone, it is applied.
TEST_F(BatchLedgerTest, ARefusedBatchLeavesNoIdentityBehind) {
    FieldDefs fields = client.fetch(Editora).fields;
    // Renames publisher 5 from A to B. The table is still empty, so the old values match no row
    // and the first save ends with one error.
    const Delta rename{fields,
                       {test::modifyOf(fields,
                                       {{QStringLiteral("IDEDITORA"), 5},
                                        {QStringLiteral("EDITORA"), QStringLiteral("A")}},
                                       {{QStringLiteral("EDITORA"), QStringLiteral("B")}})}};
    EXPECT_EQ(save(Editora, rename, QStringLiteral("lote-r")).result.errorCount, 1);
    EXPECT_EQ(count(QStringLiteral("FOLIO_LOTE")), Variant(0));

    // Now a row matches the old values. The same delta under the same identity must be applied as
    // new; had the refusal been recorded, the old error would come back here.
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (5, 'A')"));
    Save stored = save(Editora, rename, QStringLiteral("lote-r"));
    EXPECT_EQ(stored.result.errorCount, 0);
    EXPECT_FALSE(stored.replayed);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT EDITORA FROM EDITORA")), Variant("B"));
    EXPECT_EQ(count(QStringLiteral("FOLIO_LOTE")), Variant(1));
}

TEST_F(BatchLedgerTest, AnIdentityThatIsNoneIsRefusedAndNothingIsStored) {
    const Delta publisher = newPublisher(QStringLiteral("ÁTICA"));
    // An empty text, a text of 65 characters, one with a blank in it, and a number.
    const QList<Variant> refused{Variant(QString()), Variant(QString(65, QLatin1Char('x'))),
                                 Variant(QStringLiteral("com espaço")), Variant(42)};
    for (const Variant& identity : refused) {
        Variant owner;
        setOption(owner, BatchOption, identity);
        int errorCount = 0;
        // A bad identity makes the call itself throw instead of being counted in errorCount. This
        // is why the module is called directly here and not through save, which would go on to
        // decode an answer.
        EXPECT_THROW(
            module.AS_ApplyUpdates(Editora, Variant(publisher.encode()), 0, errorCount, owner),
            Error)
            << identity.toString().toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("EDITORA")), Variant(0));
    EXPECT_EQ(count(QStringLiteral("FOLIO_LOTE")), Variant(0));
    // The longest identity taken, and one other option beside it.
    Variant owner;
    setOption(owner, QStringLiteral("LIBERAR"), true);
    setOption(owner, BatchOption, QString(64, QLatin1Char('x')));
    int errorCount = -1;
    // Accepting 64 characters here, with 65 refused above, fixes the limit from both sides.
    module.AS_ApplyUpdates(Editora, Variant(publisher.encode()), 0, errorCount, owner);
    EXPECT_EQ(errorCount, 0);
    EXPECT_EQ(count(QStringLiteral("FOLIO_LOTE")), Variant(1));
}

// Identities are kept for a set time, then removed with their answers.
TEST_F(BatchLedgerTest, OldIdentitiesAreForgotten) {
    save(Editora, newPublisher(QStringLiteral("VELHA")), QStringLiteral("lote-velho"));
    save(Editora, newPublisher(QStringLiteral("NOVA")), QStringLiteral("lote-novo"));
    // Moves the first batch 8 days back, past the 7 days given to forget below. The second batch
    // keeps its recent time and must stay.
    database.exec(QStringLiteral("UPDATE FOLIO_LOTE SET GRAVADO = DATEADD(DAY, -8, GRAVADO) "
                                 "WHERE LOTE = 'lote-velho'"));
    provider::BatchLedger ledger(window.sqlConexao);
    // The result counts the identities removed, not the rows of their answers, which are looked up
    // separately at the end.
    EXPECT_EQ(ledger.forget(7), 1);
    EXPECT_EQ(database.rows(QStringLiteral("SELECT LOTE FROM FOLIO_LOTE")),
              (QList<VariantList>{{Variant("lote-novo")}}));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM FOLIO_LOTE_RESPOSTA WHERE "
                                             "LOTE = 'lote-velho'")),
              Variant(0));
}

// Two servers given the same identity at once: the second waits on the
// identity's key while the first batch is open, and once it is committed
// answers it as stored.
TEST_F(BatchLedgerTest, TwoServersWithTheSameIdentityStoreItOnce) {
    const Delta publisher = newPublisher(QStringLiteral("ÁTICA"));
    window.sqlConexao.startTransaction(db::TransactionDesc{3});
    Save first = save(Editora, publisher, QStringLiteral("lote-duplo")); // in transaction 3
    ASSERT_EQ(first.result.errorCount, 0);

    Save second;
    // An error escaping a thread would end the whole program: it is kept
    // and told once the thread is joined.
    QString otherFailed;
    std::thread other([&] {
        try {
            server::Servidor otherServidor(database.settings());
            server::LinkContext otherLink(otherServidor);
            TRDMPrincipal otherModule{otherLink};
            second = saveOn(otherModule, Editora, publisher, QStringLiteral("lote-duplo"));
        } catch (const Error& error) {
            otherFailed = error.message();
        } catch (const std::exception& error) {
            otherFailed = QString::fromLocal8Bit(error.what());
        }
    });
    // Wait until the other server's claim waits on the key.
    QDeadlineTimer deadline(30000);
    while (database.scalar(QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = "
                                          "1 AND MON$SQL_TEXT CONTAINING 'INTO FOLIO_LOTE'"))
                   .toInt() == 0 &&
           !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    EXPECT_FALSE(deadline.hasExpired()) << "the second server never waited on the identity";
    window.sqlConexao.commit(db::TransactionDesc{3});
    other.join();
    ASSERT_EQ(otherFailed, QString()) << "the second server's save failed";
    EXPECT_TRUE(second.replayed);
    EXPECT_EQ(second.result, first.result);
    EXPECT_EQ(count(QStringLiteral("EDITORA")), Variant(1));
}

} // namespace
