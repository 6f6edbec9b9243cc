// The registration module through its IAppServer operations, as a client
// calls them, against a real database.
#include "platform/com/Frame.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/support/LinkFaults.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace folio;
using namespace folio::data;
using folio::server::LinkContext;
using folio::server::TfrmServidor;
using folio::server::TRDMPrincipal;
using folio::test::ModuleClient;
using folio::test::TestDatabase;
using folio::test::Values;

namespace {

// The first three are provider names passed to the client. Copies is not one of them: it names the
// nested field inside a Livro packet, and the tests hand it to test::nestedFields to reach the
// copies' own field definitions.
const QString Editora = QStringLiteral("dspEditora");
const QString Pessoa = QStringLiteral("dspPessoa");
const QString Livro = QStringLiteral("dspLivro");
const QString Copies = QStringLiteral("sqlLivro_Item");

// The members build on one another: the window takes the database's settings, the link takes the
// window, the module takes the link and the client takes the module. C++ constructs them in
// declaration order and destroys them in reverse, so their order here must stay. GoogleTest makes
// a new fixture for each test, so parameter values and statements in force never pass from one
// test to the next. Tests act through the client and check the outcome through the database or the
// module's datasets and providers.
class RDMPrincipalTest : public ::testing::Test {
protected:
    TestDatabase database;
    TfrmServidor window{database.settings()};
    LinkContext link{window};
    TRDMPrincipal module{link};
    ModuleClient client{module};

    // Fetches only for the layout and drops the rows. No values are sent, so on a new module the
    // answer is empty of records, while after an earlier fetch with values the same record is read
    // again.
    FieldDefs fieldsOf(const QString& provider) { return client.fetch(provider).fields; }

    Delta deltaOf(const QString& provider, const QList<Change>& changes) {
        return Delta{fieldsOf(provider), changes};
    }

    // The texts are fixed, and tests repeat them as the old values of a change: 'SANTOS' must stay
    // equal to the CIDADE they send as stored, or the update would match no row.
    void addPerson(int key) {
        database.exec(QStringLiteral(
                          "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                          "TELEFONE) VALUES (?, 'ANA', 'RUA A', 'CENTRO', 'SANTOS', 'SP', '1332')"),
                      {key});
    }

    // The publisher key is always 1, whether or not an EDITORA row exists, and a test of a missing
    // publisher depends on that. QUANTIDADE follows the number of copies, and ITEM counts from 1:
    // addBook(7, {70, 71}) stores the copies (70, 7, 1) and (71, 7, 2), both with the status 'D'.
    void addBook(int key, const QList<int>& copies) {
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (?, 1, 'DOM CASMURRO', ?)"),
                      {key, int(copies.size())});
        int item = 1;
        for (int copy : copies) {
            database.exec(
                QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, ?, ?, 'D', CURRENT_DATE)"),
                {copy, key, item++});
        }
    }

    // The rows of a search: request, then fetch, as the client does.
    Rows search(const QString& provider, int option, const QString& text) {
        // The request puts a statement in force on the provider and the fetch then runs it. In the
        // other order the fetch would answer the previous search.
        client.request(provider, schema::makeSearchRequest(option, text));
        return client.fetch(provider).rows;
    }
};

} // namespace

// The order of fields is part of what the client relies on: the book's own layout first, then one
// more field that holds the copies. The publisher is inserted so that the joined name has
// something to show.
TEST_F(RDMPrincipalTest, PacketsCarryTheLayoutWithNestedCopies) {
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ÁTICA')"));
    addBook(7, {70, 71});
    DataPacket packet = client.fetch(Livro, {{QStringLiteral("IDLIVRO"), 7}});

    FieldDefs master = schema::livroLayout();
    // This has to be an ASSERT, because the loop and the access to packet.fields[master.size()]
    // below would read past the end of a shorter list.
    ASSERT_EQ(packet.fields.size(), master.size() + 1);
    for (int i = 0; i < master.size(); ++i) {
        EXPECT_EQ(packet.fields[i], master[i]) << master[i].name.toStdString();
    }
    const FieldDef& nested = packet.fields[master.size()];
    EXPECT_EQ(nested.name, Copies);
    EXPECT_TRUE(nested.isNested());
    // Both links name the same column: the book's IDLIVRO on the master side and the copy's
    // IDLIVRO on the detail side.
    EXPECT_EQ(nested.masterLink, QStringLiteral("IDLIVRO"));
    EXPECT_EQ(nested.detailLink, QStringLiteral("IDLIVRO"));
    EXPECT_EQ(nested.fields, schema::livroItemLayout());

    ASSERT_EQ(packet.rows.size(), 1);
    const Row& book = packet.rows[0];
    // Values are read by position in the layout, so 2 is the title and 4 the joined publisher
    // name. In details the first index picks the nested field and the second the copy, so
    // details[0][1] is copy 71.
    EXPECT_EQ(book.values[2], Variant(QStringLiteral("DOM CASMURRO")));
    EXPECT_EQ(book.values[4], Variant(QStringLiteral("ÁTICA")));
    ASSERT_EQ(book.details[0].size(), 2);
    EXPECT_EQ(book.details[0][1].values[0], Variant(71));
    EXPECT_EQ(book.details[0][1].values[3], Variant(QStringLiteral("D")));
}

// The statements a desk's work runs again and again are kept, not made anew:
// a book and its copies are read in one transaction, and a provider prepares
// each write statement once, whatever the number of saves.
TEST_F(RDMPrincipalTest, ReadsAndSavesDoNotRepeatTheirSetUp) {
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ÁTICA')"));
    // The row above took key 1 without drawing it from the generator. Setting the generator to 1
    // makes the three saves below draw 2, 3 and 4 instead of colliding with it.
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEDITORA TO 1"));
    addBook(7, {70, 71, 72});
    // The query runs on the module's own connection, and reading the transaction number itself
    // takes a transaction. If the first reading gives T, a fetch in a single transaction is T + 1
    // and the second reading is T + 2, which is why a difference of 2 is expected below.
    db::Statement now(window.sqlConexao,
                      QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE"));
    now.prepare();
    auto transactionNow = [&] { return test::firstValue(now).toInt64(); };
    const Values book{{QStringLiteral("IDLIVRO"), 7}};
    client.fetch(Livro, book); // its statements are prepared
    const qint64 before = transactionNow();
    EXPECT_EQ(client.fetch(Livro, book).rows.value(0).details.value(0).size(), 3);
    EXPECT_EQ(transactionNow() - before, 2) << "the fetch took more than one transaction";

    const FieldDefs fields = fieldsOf(Editora);
    // Three separate batches of the same shape, not one batch of three records, so that a
    // statement prepared anew for each batch would show in the count below.
    for (const char* name : {"COMPANHIA", "ROCCO", "SARAIVA"}) {
        const ApplyResult result =
            client.apply(Editora, Delta{fields,
                                        {test::insertOf(fields, {{QStringLiteral("IDEDITORA"), 0},
                                                                 {QStringLiteral("EDITORA"),
                                                                  QString::fromLatin1(name)}})}});
        ASSERT_EQ(result.errorCount, 0) << result.errors.value(0).message.toStdString();
    }
    EXPECT_EQ(module.dspEditora.lastStatements().size(), 1) << "the last batch's own statements";
    // MON$STATEMENTS lists the statements that exist on the server, narrowed here to the module's
    // connection. Three saves that each prepared and kept a statement would give 3; one prepared
    // INSERT used again gives 1.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE "
                                             "MON$ATTACHMENT_ID = ? AND MON$SQL_TEXT "
                                             "STARTING WITH 'INSERT INTO \"EDITORA\"'"),
                              {test::attachmentId(window.sqlConexao)}),
              Variant(qint64(1)));
    // The publisher stored at the start plus the three saved ones: reusing the statement still
    // wrote a row for every batch.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EDITORA")), Variant(4));
}

// The book refers to publisher 1, but no EDITORA row is stored. The book must still come back,
// with a null in the joined field, and not vanish because the join finds no partner. With no
// copies, the nested field is present and holds an empty list.
TEST_F(RDMPrincipalTest, ABookWhosePublisherIsGoneIsReadWithAnEmptyName) {
    addBook(7, {});
    Row book = client.fetch(Livro, {{QStringLiteral("IDLIVRO"), 7}}).rows.value(0);
    EXPECT_TRUE(book.values[4].isNull());
    EXPECT_TRUE(book.details[0].isEmpty());
}

TEST_F(RDMPrincipalTest, ParametersAreReportedAndKeptPerInstance) {
    // The parameter and its type come from the module, so a client can learn what to send before
    // its first fetch.
    Params params = client.params(Editora);
    ASSERT_EQ(params.size(), 1);
    EXPECT_EQ(params[0].name, QStringLiteral("IDEDITORA"));
    EXPECT_EQ(params[0].type, FieldType::Integer);

    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (3, 'ROCCO')"));
    // No value was ever given for IDEDITORA on this module, so even the stored publisher 3 does
    // not match. This must run before the fetch with the value 3, which the provider then
    // remembers.
    DataPacket none = client.fetch(Editora);
    EXPECT_EQ(none.fields.size(), 2) << "a new instance answers the field definitions";
    EXPECT_TRUE(none.rows.isEmpty()) << "and no record";

    EXPECT_EQ(client.fetch(Editora, {{QStringLiteral("IDEDITORA"), 3}}).rows.size(), 1);
    EXPECT_EQ(client.fetch(Editora).rows.size(), 1)
        << "a fetch without values reuses the last ones";

    // The second module shares the link with the first, so an empty answer shows that parameter
    // values belong to the module instance and not to the link.
    TRDMPrincipal other{link};
    ModuleClient otherClient(other);
    EXPECT_TRUE(otherClient.fetch(Editora).rows.isEmpty()) << "another instance has its own values";
}

// A key sent by the client is only a placeholder. With the generator at 10 and the key 5 in the
// change, the stored key must be 11, and the result must report it so that the client can replace
// its 5.
TEST_F(RDMPrincipalTest, ANewPublisherTakesTheNextKeyWhateverItWasSent) {
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEDITORA TO 10"));
    FieldDefs fields = fieldsOf(Editora);
    ApplyResult result =
        client.apply(Editora, Delta{fields,
                                    {test::insertOf(fields, {{QStringLiteral("IDEDITORA"), 5},
                                                             {QStringLiteral("EDITORA"),
                                                              QStringLiteral("COMPANHIA")}})}});
    EXPECT_EQ(result.errorCount, 0);
    EXPECT_EQ(test::valueSet(result, {0}, QStringLiteral("IDEDITORA")), Variant(11));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT IDEDITORA FROM EDITORA")), Variant(11));
}

// What a client sends in a save's OwnerData reaches the batch's handlers, in
// the batch's transaction, and what they leave there goes back to the client.
TEST_F(RDMPrincipalTest, ASavesOwnerDataReachesTheBatchAndGoesBack) {
    FieldDefs fields = fieldsOf(Editora);
    Variant seen;
    // The handler captures a local by reference, so no batch may run on this provider once the
    // test body has ended. It writes through ownerData() to show that the value travels in both
    // directions.
    module.dspEditora.setBeforeApplyUpdates([&seen](provider::DataSetProvider* sender) {
        seen = sender->ownerData();
        sender->ownerData() = Variant(QStringLiteral("visto"));
    });
    Variant owner(QStringLiteral("lote-7"));
    // Starts at -1 so that the 0 expected afterwards can only have been written by the call.
    int errorCount = -1;
    Delta delta{fields,
                {test::insertOf(fields, {{QStringLiteral("IDEDITORA"), 0},
                                         {QStringLiteral("EDITORA"), QStringLiteral("E")}})}};
    // Called directly and not through the client's apply, because the test needs the owner
    // argument both as input and as output.
    module.AS_ApplyUpdates(Editora, Variant(delta.encode()), 0, errorCount, owner);
    EXPECT_EQ(errorCount, 0);
    EXPECT_EQ(seen, Variant(QStringLiteral("lote-7")));
    EXPECT_EQ(owner, Variant(QStringLiteral("visto")));
    EXPECT_TRUE(module.dspEditora.ownerData().isEmpty()) << "nothing of it stays after the batch";
}

// Book and copies are sent in one change before the book has a key, so the copies carry the link
// 0. The book has to be stored first and its drawn key put into each copy, or the copies would
// point at no book.
TEST_F(RDMPrincipalTest, ANewBookWithCopiesGivesItsKeyToEveryCopy) {
    database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO TO 30"));
    database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO_ITEM TO 500"));
    FieldDefs fields = fieldsOf(Livro);
    const FieldDefs& copyFields = test::nestedFields(fields, Copies);
    Change book =
        test::insertOf(fields, {{QStringLiteral("IDLIVRO"), 0},
                                {QStringLiteral("IDEDITORA"), 1},
                                {QStringLiteral("LIVRO"), QStringLiteral("MEMÓRIAS PÓSTUMAS")},
                                {QStringLiteral("QUANTIDADE"), 3}});
    // The keys 1 to 3 sent with the copies are placeholders as well. The generator at 500 makes
    // the stored keys 501 to 503, so a placeholder that slipped through would be visible.
    for (int i = 1; i <= 3; ++i) {
        book.details[0].append(
            test::insertOf(copyFields, {{QStringLiteral("IDLIVRO_ITEM"), i},
                                        {QStringLiteral("IDLIVRO"), 0},
                                        {QStringLiteral("ITEM"), i},
                                        {QStringLiteral("STATUS"), QStringLiteral("D")},
                                        {QStringLiteral("DATA_ENTRADA"), QDate::currentDate()}}));
    }
    ApplyResult result = client.apply(Livro, Delta{fields, {book}});
    ASSERT_EQ(result.errorCount, 0) << result.errors.value(0).message.toStdString();
    EXPECT_EQ(test::valueSet(result, {0}, QStringLiteral("IDLIVRO")), Variant(31));
    // A path reads record, nested field, copy: {0, 0, 2} is the third copy of the first book. That
    // copy must come back with IDLIVRO 31 and IDLIVRO_ITEM 503.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(test::valueSet(result, {0, 0, i}, QStringLiteral("IDLIVRO")), Variant(31));
        EXPECT_EQ(test::valueSet(result, {0, 0, i}, QStringLiteral("IDLIVRO_ITEM")),
                  Variant(501 + i));
    }
    EXPECT_EQ(database.rows(
                  QStringLiteral("SELECT IDLIVRO_ITEM, IDLIVRO, ITEM FROM LIVRO_ITEM ORDER BY 1")),
              (QList<VariantList>{{501, 31, 1}, {502, 31, 2}, {503, 31, 3}}));
}

// Only the link 0 stands for a book that is being inserted. A copy that already names book 7 must
// keep that link, even when the same link object has just inserted another book.
TEST_F(RDMPrincipalTest, ACopyAddedToAStoredBookKeepsItsLink) {
    addBook(7, {70});
    ASSERT_EQ(
        client
            .apply(Livro,
                   Delta{fieldsOf(Livro),
                         {test::insertOf(fieldsOf(Livro),
                                         {{QStringLiteral("IDLIVRO"), 0},
                                          {QStringLiteral("IDEDITORA"), 1},
                                          {QStringLiteral("LIVRO"), QStringLiteral("IRACEMA")},
                                          {QStringLiteral("QUANTIDADE"), 0}})}})
            .errorCount,
        0)
        << "an earlier batch of the link inserts a book";
    FieldDefs fields = fieldsOf(Livro);
    // The book itself does not change. It is in the delta because a copy can only be sent below
    // its book, so its record is marked unmodified and carries the key alone.
    Change book = test::unmodifiedOf(fields, {{QStringLiteral("IDLIVRO"), 7}});
    book.details[0].append(test::insertOf(test::nestedFields(fields, Copies),
                                          {{QStringLiteral("IDLIVRO_ITEM"), 71},
                                           {QStringLiteral("IDLIVRO"), 7},
                                           {QStringLiteral("ITEM"), 2},
                                           {QStringLiteral("STATUS"), QStringLiteral("D")}}));
    ApplyResult result = client.apply(Livro, Delta{fields, {book}});
    ASSERT_EQ(result.errorCount, 0) << result.errors.value(0).message.toStdString();
    // The answer lists only values the server replaced. The link 7 was kept, so nothing is
    // reported for it.
    EXPECT_TRUE(test::valueSet(result, {0, 0, 0}, QStringLiteral("IDLIVRO")).isEmpty());
    // Copy 70 from the setup plus the added one.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM WHERE IDLIVRO = 7")),
              Variant(2));
}

// Every batch starts without a last book: a copy with the link 0 under a
// stored book never lands on the book an earlier batch of the link inserted.
TEST_F(RDMPrincipalTest, ACopyWithLinkZeroTakesNoBookOfAnEarlierBatch) {
    addBook(7, {});
    database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO TO 30"));
    FieldDefs fields = fieldsOf(Livro);
    Change inserted = test::insertOf(fields, {{QStringLiteral("IDLIVRO"), 0},
                                              {QStringLiteral("IDEDITORA"), 1},
                                              {QStringLiteral("LIVRO"), QStringLiteral("IRACEMA")},
                                              {QStringLiteral("QUANTIDADE"), 0}});
    // This batch stores a book with key 31. If that key were still remembered in the next batch,
    // the copy with the link 0 would be attached to book 31 without an error.
    ASSERT_EQ(client.apply(Livro, Delta{fields, {inserted}}).errorCount, 0);

    Change book = test::unmodifiedOf(fields, {{QStringLiteral("IDLIVRO"), 7}});
    book.details[0].append(test::insertOf(test::nestedFields(fields, Copies),
                                          {{QStringLiteral("IDLIVRO_ITEM"), 1},
                                           {QStringLiteral("IDLIVRO"), 0},
                                           {QStringLiteral("ITEM"), 1},
                                           {QStringLiteral("STATUS"), QStringLiteral("D")}}));
    // Book 7 is unmodified and so inserts no key to take over. The copy keeps the link 0, cannot
    // be stored, and is counted as the one error of the batch.
    EXPECT_EQ(client.apply(Livro, Delta{fields, {book}}).errorCount, 1);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM")), Variant(0));
}

TEST_F(RDMPrincipalTest, ChangingOnlyTheCityWritesOnlyTheCity) {
    addPerson(4);
    FieldDefs fields = fieldsOf(Pessoa);
    // The record as the desk read it, before the rename below. A change is built from these old
    // values and the new ones, so a stale PESSOA here is what the test needs.
    Values stored = {{QStringLiteral("IDPESSOA"), 4},
                     {QStringLiteral("PESSOA"), QStringLiteral("ANA")},
                     {QStringLiteral("ENDERECO"), QStringLiteral("RUA A")},
                     {QStringLiteral("BAIRRO"), QStringLiteral("CENTRO")},
                     {QStringLiteral("CIDADE"), QStringLiteral("SANTOS")},
                     {QStringLiteral("ESTADO"), QStringLiteral("SP")},
                     {QStringLiteral("TELEFONE"), QStringLiteral("1332")}};
    // Another desk renamed the person meanwhile: an update that compares only
    // the key and the field it changes keeps that.
    database.exec(QStringLiteral("UPDATE PESSOA SET PESSOA = 'ANA MARIA'"));
    ApplyResult result = client.apply(
        Pessoa,
        Delta{fields,
              {test::modifyOf(fields, stored,
                              {{QStringLiteral("CIDADE"), QStringLiteral("SÃO VICENTE")}})}});
    ASSERT_EQ(result.errorCount, 0) << result.errors.value(0).message.toStdString();
    // The WHERE clause holds the key and the old value of the changed field only. If it compared
    // every field, the old name 'ANA' would no longer match 'ANA MARIA' and the save would fail;
    // if SET listed every field, the rename would be undone.
    EXPECT_EQ(
        module.dspPessoa.lastStatements(),
        QStringList{QStringLiteral(
            "UPDATE \"PESSOA\" SET \"CIDADE\" = ? WHERE \"IDPESSOA\" = ? AND \"CIDADE\" = ?")});
    EXPECT_EQ(database.rows(QStringLiteral("SELECT PESSOA, CIDADE FROM PESSOA")),
              (QList<VariantList>{{QStringLiteral("ANA MARIA"), QStringLiteral("SÃO VICENTE")}}));
}

// EDITORA in a book record is the publisher's name taken from another table. A change to it leaves
// nothing to write, so the batch succeeds without sending a statement, and the publisher keeps its
// name.
TEST_F(RDMPrincipalTest, AJoinedFieldIsNeverWritten) {
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ÁTICA')"));
    addBook(7, {});
    FieldDefs fields = fieldsOf(Livro);
    ApplyResult result = client.apply(
        Livro, Delta{fields,
                     {test::modifyOf(fields,
                                     {{QStringLiteral("IDLIVRO"), 7},
                                      {QStringLiteral("EDITORA"), QStringLiteral("ÁTICA")}},
                                     {{QStringLiteral("EDITORA"), QStringLiteral("OUTRA")}})}});
    EXPECT_EQ(result.errorCount, 0);
    EXPECT_TRUE(module.dspLivro.lastStatements().isEmpty());
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT EDITORA FROM EDITORA")),
              Variant(QStringLiteral("ÁTICA")));
}

// The change names the book alone, and one DELETE is all the provider sends. The two copies have
// to be removed on the database side, so this test also depends on the schema that does it.
TEST_F(RDMPrincipalTest, DeletingABookSendsOnlyItsDeletionAndTheCopiesGoWithIt) {
    addBook(7, {70, 71});
    FieldDefs fields = fieldsOf(Livro);
    ApplyResult result = client.apply(
        Livro, Delta{fields, {test::deleteOf(fields, {{QStringLiteral("IDLIVRO"), 7}})}});
    EXPECT_EQ(result.errorCount, 0);
    EXPECT_EQ(module.dspLivro.lastStatements(),
              QStringList{QStringLiteral("DELETE FROM \"LIVRO\" WHERE \"IDLIVRO\" = ?")});
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM")), Variant(0));
}

// A batch is stored as a whole or not at all. The second record lacks the publisher's name, so the
// first, already written, is rolled back and the third is not tried.
TEST_F(RDMPrincipalTest, ABatchWhoseSecondRecordFailsStoresNothing) {
    FieldDefs fields = fieldsOf(Editora);
    ApplyResult result = client.apply(
        Editora,
        Delta{fields,
              {test::insertOf(fields, {{QStringLiteral("IDEDITORA"), 0},
                                       {QStringLiteral("EDITORA"), QStringLiteral("BOA")}}),
               test::insertOf(fields, {{QStringLiteral("IDEDITORA"), 0}}),
               test::insertOf(fields, {{QStringLiteral("IDEDITORA"), 0},
                                       {QStringLiteral("EDITORA"), QStringLiteral("NUNCA")}})}});
    EXPECT_EQ(result.errorCount, 1);
    ASSERT_EQ(result.errors.size(), 1);
    // The path is the position in the delta, counted from 0, so 1 is the record without a name.
    EXPECT_EQ(result.errors[0].path, RecordPath{1});
    EXPECT_TRUE(result.errors[0].message.contains(QStringLiteral("EDITORA")))
        << result.errors[0].message.toStdString();
    EXPECT_TRUE(result.applied.isEmpty()) << "no key of a rolled back batch goes back";
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EDITORA")), Variant(0));
    // GEN_ID with 0 reads the generator without advancing it. Generators stand outside
    // transactions, so the rollback does not return the keys: the first record drew 1, the second
    // drew 2 before it failed, and a third would have made it 3.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT GEN_ID(GEN_IDEDITORA, 0) FROM RDB$DATABASE")),
              Variant(qint64(2)))
        << "the third record was never reached";
    // A transaction left open after the failure would carry over into the next batch on this
    // connection.
    EXPECT_FALSE(window.sqlConexao.inTransaction());
}

TEST_F(RDMPrincipalTest, AChangeLogNamingAnUnknownColumnIsRefused) {
    FieldDefs fields = fieldsOf(Editora);
    // The column is declared as the client would declare it, flagged for use in updates. The
    // server must go by its own layout and not by the definitions that arrive with the delta.
    fields.append(FieldDef(QStringLiteral("RDB$DB_KEY"), FieldType::String, 8, false, pfInUpdate));
    Change change = test::insertOf(fields, {{QStringLiteral("IDEDITORA"), 0},
                                            {QStringLiteral("EDITORA"), QStringLiteral("X")}});
    // A malformed change log is refused with an exception, unlike a record that fails to be
    // stored, which is counted in the result.
    EXPECT_THROW(client.apply(Editora, Delta{fields, {change}}), Error);
    FieldDefs search = client.fetch(QStringLiteral("dspEditoraPesquisa")).fields;
    EXPECT_THROW(
        client.apply(QStringLiteral("dspEditoraPesquisa"),
                     Delta{search, {test::insertOf(search, {{QStringLiteral("IDEDITORA"), 9}})}}),
        Error)
        << "a search provider takes no changes";
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EDITORA")), Variant(0));
}

TEST_F(RDMPrincipalTest, UnknownProvidersAndStatementsFromTheClientAreRefused) {
    try {
        client.fetch(QStringLiteral("dspNada"));
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Provider not exported: dspNada"));
    }
    Variant params;
    Variant owner;
    int records = 0;
    // The fifth argument is a statement text from the client. Any statement belongs to the module,
    // so the call must throw before the text is run.
    EXPECT_THROW(module.AS_GetRecords(Editora, -1, records, 0,
                                      QStringLiteral("DELETE FROM EDITORA"), params, owner),
                 Error);
}

// Compares the text of the statements character by character, so the double blanks and the
// carriage returns in the expected strings count. Option 1 searches by the start of the name and
// option 0 by key.
TEST_F(RDMPrincipalTest, SearchStatements) {
    struct Case {
        const char* provider;
        int option;
        QString text;
        QString statement; // expected statement in force afterwards
        QString dataset;
    };
    const QString editoraByName = QStringLiteral(" SELECT \r EDITORA.IDEDITORA, \r EDITORA.EDITORA "
                                                 "\r FROM EDITORA  WHERE EDITORA.EDITORA LIKE ");
    const QString pessoaByName = QStringLiteral(
        " SELECT PESSOA.IDPESSOA,  PESSOA.PESSOA FROM PESSOA  WHERE PESSOA.PESSOA LIKE ");
    const QString livroByName =
        QStringLiteral(" SELECT LIVRO.IDLIVRO,  LIVRO.LIVRO FROM LIVRO  WHERE LIVRO.LIVRO LIKE ");
    // Name texts go into the statement as quoted literals with each quote doubled: D'ÁVILA becomes
    // 'D''ÁVILA'. A text that begins with a quote therefore stays within its literal. Trailing
    // blanks are kept, as in 'DOM '. A key is trimmed and passed as a parameter, so "  12 " never
    // appears in the statement.
    const QList<Case> cases = {
        {"dspEditoraPesquisa", 1, QStringLiteral("ÁT"),
         editoraByName + QStringLiteral("'ÁT' || '%'"), QStringLiteral("sqlEditoraPesquisa")},
        {"dspPessoaPesquisa", 1, QStringLiteral("D'ÁVILA"),
         pessoaByName + QStringLiteral("'D''ÁVILA' || '%'"), QStringLiteral("sqlPessoaPesquisa")},
        {"dspLivroPesquisa", 1, QStringLiteral("DOM "),
         livroByName + QStringLiteral("'DOM ' || '%'"), QStringLiteral("sqlLivroPesquisa")},
        {"dspLivroPesquisa", 1, QStringLiteral("' OR 1=1 --"),
         livroByName + QStringLiteral("''' OR 1=1 --' || '%'"), QStringLiteral("sqlLivroPesquisa")},
        {"dspEditoraPesquisa", 0, QStringLiteral("  12 "),
         QStringLiteral("SELECT EDITORA.IDEDITORA, EDITORA.EDITORA FROM EDITORA WHERE "
                        "EDITORA.IDEDITORA = :IDEDITORA"),
         QStringLiteral("sqlEditoraPesquisa")},
    };
    // The order of the cases matters: the key search comes last for publishers, because the check
    // after the loop reads the parameter that it leaves behind.
    for (const Case& c : cases) {
        client.request(QString::fromLatin1(c.provider),
                       schema::makeSearchRequest(c.option, c.text));
        // A name other than the two compared here falls through to the book search, so a case for
        // a new dataset needs a branch of its own.
        db::SqlDataset* dataset =
            c.dataset == QStringLiteral("sqlEditoraPesquisa")  ? &module.sqlEditoraPesquisa
            : c.dataset == QStringLiteral("sqlPessoaPesquisa") ? &module.sqlPessoaPesquisa
                                                               : &module.sqlLivroPesquisa;
        EXPECT_EQ(dataset->commandText(), c.statement) << c.text.toStdString();
        // Equal text alone does not prove valid SQL, so each statement is also run against the
        // database.
        EXPECT_NO_THROW(client.fetch(QString::fromLatin1(c.provider))) << c.text.toStdString();
    }
    EXPECT_EQ(module.sqlEditoraPesquisa.paramByName(QStringLiteral("IDEDITORA")).value,
              Variant(12));
}

// Where the statement test compares texts, this one checks the rows: a padded key finds its one
// publisher, and a quote inside a name is matched as an ordinary character.
TEST_F(RDMPrincipalTest, SearchesFindWhatTheyShould) {
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (7, 'ÁTICA')"));
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (12, 'ATLAS')"));
    addPerson(1);
    database.exec(
        QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                       "TELEFONE) VALUES (2, 'JOÃO D''ÁVILA', 'R', 'B', 'C', 'SP', '1')"));

    EXPECT_EQ(
        search(QStringLiteral("dspEditoraPesquisa"), 0, QStringLiteral("   7")).value(0).values,
        (VariantList{7, QStringLiteral("ÁTICA")}));
    EXPECT_EQ(search(QStringLiteral("dspEditoraPesquisa"), 0, QStringLiteral(" 12 ")).size(), 1);
    Rows byName = search(QStringLiteral("dspPessoaPesquisa"), 1, QStringLiteral("JOÃO D'"));
    ASSERT_EQ(byName.size(), 1);
    EXPECT_EQ(byName[0].values[0], Variant(2));
    // Option 2 is neither a key nor a name search, so the text X is ignored. The key search for 12
    // is still in force and finds its one row again.
    EXPECT_EQ(search(QStringLiteral("dspEditoraPesquisa"), 2, QStringLiteral("X")).size(), 1)
        << "option 2 runs the statement in force again";
}

// An empty search lists the whole register by key, a page at a time: pages
// follow one another without a gap or a repeat, whatever the option, and a
// request that is no listing is refused.
TEST_F(RDMPrincipalTest, AListingGoesThroughTheWholeRegisterAPageAtATime) {
    // Two full pages and a short one of 17, so the listing crosses a page border twice and ends on
    // a page that is not full.
    const int publishers = 2 * schema::ListingPage + 17;
    // Keys with gaps, inserted out of order: the pages follow the key.
    database.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE N INTEGER = %1; BEGIN "
                                 "WHILE (N > 0) DO BEGIN "
                                 "INSERT INTO EDITORA VALUES (3 * :N, 'EDITORA ' || :N); "
                                 "N = N - 1; END END")
                      .arg(publishers));
    for (int option : {0, 1, 2}) {
        QList<int> keys;
        QList<int> sizes;
        // The keys start at 3, so 0 lies below the first one and the listing begins at the start.
        qint32 after = 0;
        for (;;) {
            client.request(QStringLiteral("dspEditoraPesquisa"),
                           schema::makeListingRequest(option, after));
            const Rows page = client.fetch(QStringLiteral("dspEditoraPesquisa")).rows;
            sizes.append(int(page.size()));
            for (const auto& row : page) {
                keys.append(row.values[0].toInt());
            }
            // A short page marks the end. If the register were an exact multiple of the page size,
            // one more request would return an empty page and the loop would stop here, before
            // keys.last() is called.
            if (page.size() < schema::ListingPage) {
                break;
            }
            // The next page begins after the last key received and does not include it. Continuing
            // from a row count would give wrong pages here, since the keys have gaps.
            after = keys.last();
        }
        EXPECT_EQ(sizes, (QList<int>{schema::ListingPage, schema::ListingPage, 17}))
            << "option " << option;
        ASSERT_EQ(keys.size(), publishers);
        for (int i = 0; i < publishers; ++i) {
            // Row i must hold the key 3 * (i + 1): 3, 6, 9 and so on. A gap or a repeat at a page
            // border shifts every later key and is caught at the first wrong row.
            ASSERT_EQ(keys[i], 3 * (i + 1)) << "option " << option << ", row " << i;
        }
    }
    // The same for people and books, through their own statements.
    addPerson(5);
    client.request(QStringLiteral("dspPessoaPesquisa"), schema::makeListingRequest(1, 0));
    EXPECT_EQ(client.fetch(QStringLiteral("dspPessoaPesquisa")).rows.size(), 1);
    addBook(9, {90});
    // Starts after key 8, so book 9 is on the page. The option 5 is not used by any search here
    // and does not disturb a listing.
    client.request(QStringLiteral("dspLivroPesquisa"), schema::makeListingRequest(5, 8));
    const Rows books = client.fetch(QStringLiteral("dspLivroPesquisa")).rows;
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(books[0].values[0], Variant(9));

    // The request is put together by hand as option, empty text and last key, because
    // makeListingRequest would not produce these values. A negative key and a text in place of a
    // number must both be refused.
    for (const Variant& bad : {Variant(-1), Variant(QStringLiteral("0 OR 1=1"))}) {
        EXPECT_THROW(client.request(QStringLiteral("dspEditoraPesquisa"),
                                    Variant(VariantList{Variant(0), Variant(QString()), bad})),
                     Error);
    }
}

TEST_F(RDMPrincipalTest, KeySearchesRefuseWhatIsNotAKey) {
    // Puts a known statement in force first, so that the test can see whether a refused request
    // has touched it.
    client.request(QStringLiteral("dspLivroPesquisa"),
                   schema::makeSearchRequest(1, QStringLiteral("A")));
    const QString before = module.sqlLivroPesquisa.commandText();
    // Three ways to miss a key: a letter after the digits, a number one above the largest signed
    // 32-bit integer, and a blank between digits. Blanks around a number are accepted, so only the
    // inner one is wrong.
    for (const QString& text :
         {QStringLiteral("12a"), QStringLiteral("2147483648"), QStringLiteral("1 2")}) {
        try {
            client.request(QStringLiteral("dspLivroPesquisa"), schema::makeSearchRequest(0, text));
            ADD_FAILURE() << "accepted " << text.toStdString();
        } catch (const Error& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("\"%1\" não é um código válido: a pesquisa por código aceita "
                                     "um número inteiro")
                          .arg(text));
        }
        EXPECT_EQ(module.sqlLivroPesquisa.commandText(), before) << "the statement in force stays";
    }
}

// The limit of 100 characters applies to the text as sent, before blanks are trimmed or quotes
// doubled, and holds for key searches as well as name searches.
TEST_F(RDMPrincipalTest, SearchTextsLongerThanTheNameColumnAreRefused) {
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (7, 'ÁTICA')"));
    client.request(QStringLiteral("dspLivroPesquisa"),
                   schema::makeSearchRequest(1, QStringLiteral("A")));
    const QString before = module.sqlLivroPesquisa.commandText();
    const QString longest(100, QLatin1Char('A'));
    struct Case {
        const char* provider;
        int option;
        QString text;
    };
    // One character over the limit, a text of quotes that would double in size once quoted, and
    // 101 digits in a key search. The last must get the message about length and not the one about
    // an invalid key, so the length is checked first.
    const QList<Case> refused = {
        {"dspLivroPesquisa", 1, longest + QLatin1Char('A')},
        {"dspPessoaPesquisa", 1, QString(1000000, QLatin1Char('\''))},
        {"dspEditoraPesquisa", 0, QString(101, QLatin1Char('1'))},
    };
    for (const Case& c : refused) {
        try {
            client.request(QString::fromLatin1(c.provider),
                           schema::makeSearchRequest(c.option, c.text));
            ADD_FAILURE() << c.provider << " took a text of " << c.text.size() << " characters";
        } catch (const Error& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("O texto da pesquisa tem %1 caracteres; a pesquisa aceita "
                                     "no máximo 100, o tamanho do nome pesquisado")
                          .arg(c.text.size()))
                << c.provider;
        }
    }
    EXPECT_EQ(module.sqlLivroPesquisa.commandText(), before) << "the statement in force stays";
    EXPECT_TRUE(search(QStringLiteral("dspLivroPesquisa"), 1, longest).isEmpty())
        << "a text as long as the column is searched";
    // Exactly 100 characters: 99 blanks and a 7. It passes the length check as it stands, and
    // trimming then leaves the key 7.
    EXPECT_EQ(search(QStringLiteral("dspEditoraPesquisa"), 0,
                     QString(99, QLatin1Char(' ')) + QLatin1Char('7'))
                  .size(),
              1);
}

TEST_F(RDMPrincipalTest, AnyCountOfRecordsIsTakenWithoutReservingIt) {
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ÁTICA')"));
    addBook(7, {70, 71});
    // The count comes from the client and may be any 32-bit value, so it must not decide how much
    // memory is set aside. The smallest is written as a subtraction because 2147483648 does not
    // fit an int literal.
    for (int count : {2147483647, 1, -1, -2147483647 - 1}) {
        Variant params = packParams(
            {Param{QStringLiteral("IDLIVRO"), FieldType::Integer, ParamType::Input, Variant(7)}});
        Variant owner;
        // An impossible starting value, so that the 1 expected below must come from the call.
        int records = -5;
        const Variant packet =
            module.AS_GetRecords(Livro, count, records, 0, QString(), params, owner);
        // Only books are counted. Even a count of 1 brings the book with both its copies, since
        // nested rows belong to their record.
        EXPECT_EQ(records, 1) << count;
        EXPECT_EQ(DataPacket::decode(packet.toBytes()).rows.value(0).details.value(0).size(), 2)
            << count;
    }
}

// The largest packets a desk sends or gets: a book of 10,000 copies fetched,
// saved new (its change log and the answer with every copy's keys) and a
// name search that finds 10,000 books of 100 letters. Each keeps four times
// its size below the frame cap.
TEST_F(RDMPrincipalTest, TheLargestPacketsFitTheFrameCapFourTimes) {
    constexpr int Copies10k = 10000;
    // A derived table of the ten digits. Crossing it with itself four times below gives every
    // number from 0 to 9999, and the + 1 makes it 1 to 10000: the digits 0, 0, 4, 2 give 43.
    const QString digits = QStringLiteral(
        "(SELECT 0 D FROM RDB$DATABASE UNION ALL SELECT 1 FROM RDB$DATABASE UNION ALL SELECT 2 "
        "FROM RDB$DATABASE UNION ALL SELECT 3 FROM RDB$DATABASE UNION ALL SELECT 4 FROM "
        "RDB$DATABASE UNION ALL SELECT 5 FROM RDB$DATABASE UNION ALL SELECT 6 FROM RDB$DATABASE "
        "UNION ALL SELECT 7 FROM RDB$DATABASE UNION ALL SELECT 8 FROM RDB$DATABASE UNION ALL "
        "SELECT 9 FROM RDB$DATABASE)");
    const QString tenThousand = QStringLiteral("SELECT A.D * 1000 + B.D * 100 + C.D * 10 + E.D "
                                               "+ 1 N FROM %1 A, %1 B, %1 C, %1 E")
                                    .arg(digits);
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ÁTICA')"));
    // LPAD fills each number on the left up to 100 characters with the repeated title, so every
    // name has the full column length, is distinct, and starts with MEM. The search for MEM below
    // therefore finds all of them.
    database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                 "SELECT N, 1, LPAD(N, 100, 'MEMÓRIAS PÓSTUMAS '), 1 FROM (%1)")
                      .arg(tenThousand));
    // All 10,000 copies belong to book 1, the one fetched below.
    database.exec(
        QStringLiteral("INSERT INTO LIVRO_ITEM SELECT N, 1, N, 'D', CURRENT_DATE FROM (%1)")
            .arg(tenThousand));

    const QByteArray fetched = client.fetch(Livro, {{QStringLiteral("IDLIVRO"), 1}}).encode();
    // The comma operator runs the request first and yields the packet of the fetch, which is then
    // encoded.
    const QByteArray found = (client.request(QStringLiteral("dspLivroPesquisa"),
                                             schema::makeSearchRequest(1, QStringLiteral("MEM"))),
                              client.fetch(QStringLiteral("dspLivroPesquisa")))
                                 .encode();
    // Without this check, a search that found few books would give a small packet and the size
    // test would pass without measuring anything.
    ASSERT_EQ(DataPacket::decode(found).rows.size(), Copies10k);

    FieldDefs fields = fieldsOf(Livro);
    const FieldDefs& copyFields = test::nestedFields(fields, Copies);
    Change book = test::insertOf(fields, {{QStringLiteral("IDLIVRO"), 0},
                                          {QStringLiteral("IDEDITORA"), 1},
                                          {QStringLiteral("LIVRO"), QString(100, QChar(0xC9))},
                                          {QStringLiteral("QUANTIDADE"), Copies10k}});
    // The answer is assembled by hand in the shape a save returns, so its size can be measured
    // without storing 10,000 copies. It uses the largest keys an integer column can hold.
    ApplyResult answer;
    answer.applied.append({{0}, {{QStringLiteral("IDLIVRO"), Variant(2147483647)}}});
    for (int i = 0; i < Copies10k; ++i) {
        book.details[0].append(
            test::insertOf(copyFields, {{QStringLiteral("IDLIVRO_ITEM"), 2147483647 - i},
                                        {QStringLiteral("IDLIVRO"), 0},
                                        {QStringLiteral("ITEM"), i + 1},
                                        {QStringLiteral("STATUS"), QStringLiteral("D")},
                                        {QStringLiteral("DATA_ENTRADA"), QDate::currentDate()}}));
        answer.applied.append({{0, 0, i},
                               {{QStringLiteral("IDLIVRO_ITEM"), Variant(2147483647 - i)},
                                {QStringLiteral("IDLIVRO"), Variant(2147483647)}}});
    }
    // Encoded only and never applied: the test is about the size of the change log.
    const QByteArray saved = Delta{fields, {book}}.encode();
    const QByteArray keys = answer.encode();

    for (const auto& [what, bytes] : {std::pair{"a book of 10,000 copies", fetched},
                                      std::pair{"10,000 books found by name", found},
                                      std::pair{"10,000 new copies saved", saved},
                                      std::pair{"the keys of 10,000 new copies", keys}}) {
        std::printf("%s: %lld bytes; the frame cap is %u\n", what, qlonglong(bytes.size()),
                    com::MaxMessageSize);
        // The sum is done in 64 bits so that four times a large packet cannot overflow. The added
        // 1024 leaves some room beside the packet itself.
        EXPECT_LE(4 * qint64(bytes.size()) + 1024, qint64(com::MaxMessageSize)) << what;
    }
}

// No search has been requested yet, so each fetch runs what the dataset was declared with. The
// book search starts with a publisher statement and therefore answers publisher fields until the
// first request replaces it.
TEST_F(RDMPrincipalTest, SearchDatasetsStartAsDeclared) {
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ÁTICA')"));
    DataPacket listing = client.fetch(QStringLiteral("dspLivroPesquisa"));
    ASSERT_EQ(listing.fields.size(), 2);
    EXPECT_EQ(listing.fields[0].name, QStringLiteral("IDEDITORA"))
        << "the book search starts on the publisher listing";
    EXPECT_EQ(listing.rows.size(), 1);
    EXPECT_EQ(client.fetch(QStringLiteral("dspLivroPesquisa"), {}).rows.size(), 1)
        << "a search result can be refreshed";
    try {
        // The person search is declared without a statement. A fetch before any request must say
        // so with a clear error and not answer an empty list.
        client.fetch(QStringLiteral("dspPessoaPesquisa"));
        FAIL() << "fetched a search that has no statement";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("sqlPessoaPesquisa: nenhuma instrução SQL foi definida"));
    }
}

// Both modules share one link, so a statement kept there would show up in the other. The other
// module must still have no person search after the first has requested one, and its own request
// must not replace the first module's.
TEST_F(RDMPrincipalTest, TwoInstancesKeepSeparateStatements) {
    TRDMPrincipal other{link};
    ModuleClient otherClient(other);
    client.request(QStringLiteral("dspPessoaPesquisa"),
                   schema::makeSearchRequest(1, QStringLiteral("A")));
    EXPECT_THROW(otherClient.fetch(QStringLiteral("dspPessoaPesquisa")), Error);
    otherClient.request(QStringLiteral("dspPessoaPesquisa"),
                        schema::makeSearchRequest(0, QStringLiteral("1")));
    EXPECT_NE(module.sqlPessoaPesquisa.commandText(), other.sqlPessoaPesquisa.commandText());
}

// No person 4 is stored, so the update matches no row. That must count as an error with a message
// for the user, since a save that changed nothing would otherwise look successful.
TEST_F(RDMPrincipalTest, ChangingARecordThatIsGoneFails) {
    FieldDefs fields = fieldsOf(Pessoa);
    ApplyResult result = client.apply(
        Pessoa, Delta{fields,
                      {test::modifyOf(fields, {{QStringLiteral("IDPESSOA"), 4}},
                                      {{QStringLiteral("CIDADE"), QStringLiteral("SANTOS")}})}});
    EXPECT_EQ(result.errorCount, 1);
    EXPECT_EQ(result.errors.value(0).message,
              QStringLiteral("O registro foi alterado por outra estação. Pesquise-o de novo "
                             "antes de salvar !"));
}

// Texts are checked before a key is drawn, because a drawn key is not given back when the save
// fails. Each refusal names the field by its label and states the character or the sizes
// concerned.
TEST_F(RDMPrincipalTest, ATextTheDeskMustNotStoreIsRefusedBeforeAKeyIsDrawn) {
    struct Case {
        const char* provider;
        const char* field;
        QString text;
        QString refusal;
    };
    // The cases fall into three groups: control characters, reported by code point; characters
    // that cannot be stored, shown as they are; and texts longer than their column, reported with
    // the limit and the length sent.
    const Case cases[] = {
        {"dspPessoa", "PESSOA", QStringLiteral("ANA\tSILVA"),
         QStringLiteral("O campo Pessoa não aceita tabulações, quebras de linha nem outros "
                        "caracteres de controle (U+0009)")},
        {"dspPessoa", "ENDERECO", QStringLiteral("RUA A\n10"),
         QStringLiteral("O campo Endereço não aceita tabulações, quebras de linha nem outros "
                        "caracteres de controle (U+000A)")},
        {"dspPessoa", "PESSOA", QStringLiteral("ANA 😀"),
         QStringLiteral("O campo Pessoa não aceita o caractere 😀")},
        {"dspEditora", "EDITORA", QStringLiteral("ΩMEGA"),
         QStringLiteral("O campo Editora não aceita o caractere Ω")},
        {"dspLivro", "LIVRO", QStringLiteral("IRACEMA\x7f"),
         QStringLiteral("O campo Livro não aceita tabulações, quebras de linha nem outros "
                        "caracteres de controle (U+007F)")},
        // Longer than the column: refused whole, never cut. Sizes count
        // characters ("Ã" is one byte in Windows-1252).
        {"dspPessoa", "ESTADO", QStringLiteral("SÃO PAULO"),
         QStringLiteral("O campo Estado aceita no máximo 2 caracteres; o texto enviado tem 9")},
        {"dspPessoa", "TELEFONE", QStringLiteral("(13) 99999-0000"),
         QStringLiteral("O campo Telefone aceita no máximo 11 caracteres; o texto enviado tem "
                        "15")},
        {"dspPessoa", "PESSOA", QString(101, QChar(u'Á')),
         QStringLiteral("O campo Pessoa aceita no máximo 100 caracteres; o texto enviado tem "
                        "101")},
        {"dspEditora", "EDITORA", QString(200, QLatin1Char('A')),
         QStringLiteral("O campo Editora aceita no máximo 100 caracteres; o texto enviado tem "
                        "200")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString provider = QString::fromLatin1(c.provider);
        const FieldDefs fields = fieldsOf(provider);
        // Relies on the key being the first field of each layout and on generators being named
        // after it: IDPESSOA leads to GEN_IDPESSOA.
        const QString key = fields[0].name;
        const QString generator = QStringLiteral("GEN_") + key;
        // Reads the generator with a step of 0, so the check does not itself use up a key.
        const Variant drawn = database.scalar(
            QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(generator));
        // Only the key and the text under test are sent. Other fields are left out, yet the
        // refusal of the text must be the single error reported.
        ApplyResult result = client.apply(
            provider,
            Delta{fields,
                  {test::insertOf(fields, {{key, 0}, {QString::fromLatin1(c.field), c.text}})}});
        ASSERT_EQ(result.errors.size(), 1);
        EXPECT_EQ(result.errors[0].message, c.refusal);
        EXPECT_EQ(database.scalar(
                      QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(generator)),
                  drawn)
            << "no key drawn";
    }
    // A modification is checked on the fields it writes only.
    addPerson(4);
    // Puts a tab into the stored name, a text that a save would refuse. It stands for a record
    // that already holds such a value, and changing its city must still be possible.
    database.exec(QStringLiteral("UPDATE PESSOA SET PESSOA = 'ANA' || ASCII_CHAR(9) || 'VELHA'"));
    const FieldDefs fields = fieldsOf(Pessoa);
    ApplyResult result = client.apply(
        Pessoa,
        Delta{fields,
              {test::modifyOf(fields,
                              {{QStringLiteral("IDPESSOA"), 4},
                               {QStringLiteral("CIDADE"), QStringLiteral("SANTOS")}},
                              {{QStringLiteral("CIDADE"), QStringLiteral("SÃO VICENTE")}})}});
    EXPECT_EQ(result.errorCount, 0) << result.errors.value(0).message.toStdString();

    // What fits is stored as sent, accents and all, to the last character.
    const QString name(100, QChar(u'Ç'));
    // The old name with the tab is sent as the value to compare, which is not checked; only the
    // new values are. They fill their columns exactly, with 100, 2 and 11 characters, so a limit
    // that is one too low would refuse them.
    result = client.apply(
        Pessoa,
        Delta{fields,
              {test::modifyOf(fields,
                              {{QStringLiteral("IDPESSOA"), 4},
                               {QStringLiteral("PESSOA"), QStringLiteral("ANA\tVELHA")},
                               {QStringLiteral("ESTADO"), QStringLiteral("SP")},
                               {QStringLiteral("TELEFONE"), QStringLiteral("1332")}},
                              {{QStringLiteral("PESSOA"), name},
                               {QStringLiteral("ESTADO"), QStringLiteral("SÃ")},
                               {QStringLiteral("TELEFONE"), QStringLiteral("13999990000")}})}});
    EXPECT_EQ(result.errorCount, 0) << result.errors.value(0).message.toStdString();
    EXPECT_EQ(database.rows(QStringLiteral("SELECT PESSOA, ESTADO, TELEFONE FROM PESSOA WHERE "
                                           "IDPESSOA = 4")),
              (QList<VariantList>{{name, QStringLiteral("SÃ"), QStringLiteral("13999990000")}}));
}
