// A key that cannot be drawn fails the save of the record that needed it,
// with the reason, in every handler that draws one; nothing is stored with
// the key -1 and the save is never reported as a success.
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/support/LinkFaults.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>

using namespace folio;
using namespace folio::data;
using folio::test::ModuleClient;
using folio::test::TestDatabase;

namespace {

// Drives the save handlers of the registration and loan modules over a test database while the
// generator behind a key is exhausted, dropped or cut off. book(), loan() and single() build
// deltas from field definitions the provider has just served, a ModuleClient applies them, and the
// ApplyResult carries the refusal. The exhausted-generator cases compare everything() before and
// after, so a row stored in spite of the refusal shows up. The lost-link case needs no delta: it
// draws straight from the Servidor of the same link.
class KeyDrawTest : public ::testing::Test {
public:
    // Stores a publisher, a reader, book 7 with two copies on the shelf and loan 5 without lines.
    // Two copies are needed because loan(true) lends copy 70 and loan(false) copy 71: both saves
    // succeed in the second pass of the key test, and a copy already out could not be lent again.
    void SetUp() override {
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ATICA')"));
        database.exec(QStringLiteral(
            "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, TELEFONE) "
            "VALUES (1, 'ANA', 'RUA A', 'CENTRO', 'SANTOS', 'SP', '1332')"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (7, 1, 'DOM CASMURRO', 2)"));
        database.exec(
            QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (70, 7, 1, 'D', DATE '2024-03-01')"));
        database.exec(
            QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (71, 7, 2, 'D', DATE '2024-03-01')"));
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (5, 1, CURRENT_DATE)"));
    }

    // A new book with one copy, or one copy more for the stored book 7.
    Delta book(bool newBook) {
        FieldDefs fields = principal.fetch(QStringLiteral("dspLivro")).fields;
        // The stored book goes in unmodified, as the parent that carries the copy, so no IDLIVRO
        // is drawn and a failure can come only from IDLIVRO_ITEM. A new book is sent with key 0,
        // and its copy points to it with the same 0.
        Change master =
            newBook ? test::insertOf(fields, {{QStringLiteral("IDLIVRO"), 0},
                                              {QStringLiteral("IDEDITORA"), 1},
                                              {QStringLiteral("LIVRO"), QStringLiteral("IRACEMA")},
                                              {QStringLiteral("QUANTIDADE"), 1}})
                    : test::unmodifiedOf(fields, {{QStringLiteral("IDLIVRO"), 7}});
        // ITEM is 3 because SetUp has already numbered the copies of book 7 as 1 and 2.
        master.details[0].append(
            test::insertOf(test::nestedFields(fields, QString::fromLatin1(schema::sqlLivro_Item)),
                           {{QStringLiteral("IDLIVRO_ITEM"), 1},
                            {QStringLiteral("IDLIVRO"), newBook ? 0 : 7},
                            {QStringLiteral("ITEM"), 3},
                            {QStringLiteral("STATUS"), QStringLiteral("D")},
                            {QStringLiteral("DATA_ENTRADA"), QDate::currentDate()}}));
        return Delta{fields, {master}};
    }

    // A new loan with one line, or one line more for the stored loan 5.
    Delta loan(bool newLoan) {
        FieldDefs fields = loans.fetch(QStringLiteral("dspEmprestimo")).fields;
        // As in book(), an unmodified loan 5 keeps IDEMPRESTIMO out of the draw, which leaves
        // IDEMPRESTIMO_ITEM as the key under test.
        Change master =
            newLoan ? test::insertOf(fields,
                                     {{QStringLiteral("IDEMPRESTIMO"), 0},
                                      {QStringLiteral("IDPESSOA"), 1},
                                      {QStringLiteral("DATA_EMPRESTIMO"), QDate::currentDate()}})
                    : test::unmodifiedOf(fields, {{QStringLiteral("IDEMPRESTIMO"), 5},
                                                  {QStringLiteral("IDPESSOA"), 1}});
        master.details[0].append(test::insertOf(
            test::nestedFields(fields, QString::fromLatin1(schema::sqlEmprestimo_Item)),
            {{QStringLiteral("IDEMPRESTIMO_ITEM"), 1},
             {QStringLiteral("IDEMPRESTIMO"), newLoan ? 0 : 5},
             {QStringLiteral("IDLIVRO_ITEM"), newLoan ? 70 : 71},
             {QStringLiteral("DATA_PREVISTA"), QDate::currentDate()}}));
        return Delta{fields, {master}};
    }

    // One inserted row without details, for the providers whose save draws a single key.
    Delta single(const QString& provider, const test::Values& values) {
        FieldDefs fields = principal.fetch(provider).fields;
        return Delta{fields, {test::insertOf(fields, values)}};
    }

    // The rows of every table the cases write, to see that nothing was stored.
    QList<VariantList> everything() {
        QList<VariantList> rows;
        // The rows of the six tables run on in one list, in this fixed order. Sorting by the first
        // column keeps two readings comparable, since SQL promises no order without ORDER BY.
        for (const char* table :
             {"EDITORA", "PESSOA", "LIVRO", "LIVRO_ITEM", "EMPRESTIMO", "EMPRESTIMO_ITEM"}) {
            rows << database.rows(
                QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QString::fromLatin1(table)));
        }
        return rows;
    }

    // Each member is built from one above it, so the order of declaration must stay: C++ builds
    // them from top to bottom and destroys them in reverse, the clients first and the database
    // last. They are public because the lambdas of the key cases reach them through a KeyDrawTest
    // reference.
    TestDatabase database;
    server::TfrmServidor window{database.settings()};
    server::LinkContext link{window};
    server::TRDMPrincipal principalModule{link};
    server::TRDMEmprestimo loanModule{link};
    ModuleClient principal{principalModule};
    ModuleClient loans{loanModule};
};

// Pairs a key with a save that has to draw it. The name also gives the generator, GEN_ plus key.
// save runs twice, once refused and once accepted, and builds a fresh delta on each call.
struct KeyCase {
    const char* key;
    std::function<ApplyResult(KeyDrawTest&)> save;
};

} // namespace

// Each generator at its last value: the next draw is beyond a key's 32 bits.
TEST_F(KeyDrawTest, EachKeyThatCannotBeDrawnFailsItsRecordsSave) {
    using T = KeyDrawTest;
    const QList<KeyCase> cases = {
        {"IDEDITORA",
         [](T& t) {
             return t.principal.apply(QStringLiteral("dspEditora"),
                                      t.single(QStringLiteral("dspEditora"),
                                               {{QStringLiteral("IDEDITORA"), 0},
                                                {QStringLiteral("EDITORA"), QStringLiteral("X")}}));
         }},
        {"IDPESSOA",
         [](T& t) {
             return t.principal.apply(
                 QStringLiteral("dspPessoa"),
                 t.single(QStringLiteral("dspPessoa"),
                          {{QStringLiteral("IDPESSOA"), 0},
                           {QStringLiteral("PESSOA"), QStringLiteral("RUI")},
                           {QStringLiteral("ENDERECO"), QStringLiteral("R")},
                           {QStringLiteral("BAIRRO"), QStringLiteral("B")},
                           {QStringLiteral("CIDADE"), QStringLiteral("C")},
                           {QStringLiteral("ESTADO"), QStringLiteral("SP")},
                           {QStringLiteral("TELEFONE"), QStringLiteral("1")}}));
         }},
        {"IDLIVRO",
         [](T& t) { return t.principal.apply(QStringLiteral("dspLivro"), t.book(true)); }},
        {"IDLIVRO_ITEM",
         [](T& t) { return t.principal.apply(QStringLiteral("dspLivro"), t.book(false)); }},
        {"IDEMPRESTIMO",
         [](T& t) { return t.loans.apply(QStringLiteral("dspEmprestimo"), t.loan(true)); }},
        {"IDEMPRESTIMO_ITEM",
         [](T& t) { return t.loans.apply(QStringLiteral("dspEmprestimo"), t.loan(false)); }},
    };
    // Read once, before the first case: each refused save must leave this same state, so a row
    // left behind by one case fails the cases after it too.
    const QList<VariantList> before = everything();
    for (const KeyCase& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        SCOPED_TRACE(c.key);
        // 2147483647 is the largest signed 32-bit number, so the next draw gives 2147483648, the
        // value quoted in the expected message.
        database.exec(QStringLiteral("SET GENERATOR GEN_%1 TO 2147483647").arg(key));
        const ApplyResult result = c.save(*this);
        // Put back before the assertions, because later cases draw this key as well: the new book
        // of the second pass needs IDLIVRO and IDLIVRO_ITEM. 100 lies above the keys SetUp stored,
        // of which 71 is the highest, so the accepted saves meet no duplicate.
        database.exec(QStringLiteral("SET GENERATOR GEN_%1 TO 100").arg(key));
        // Stops the test here if the save went through, since the message and the table checks
        // below would then say nothing useful.
        ASSERT_EQ(result.errorCount, 1) << "the save is refused, not reported as a success";
        EXPECT_EQ(result.errors.value(0).message,
                  QStringLiteral("Não foi possível gerar o código de %1: o gerador GEN_%1 chegou "
                                 "a 2147483648, que não é um código válido")
                      .arg(key));
        EXPECT_EQ(everything(), before) << "nothing is stored, with the key -1 or any other";
    }
    // Every key can be drawn again: the next save of each case works.
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        const ApplyResult result = c.save(*this);
        EXPECT_EQ(result.errorCount, 0) << result.errors.value(0).message.toStdString();
    }
}

// Where Firebird refuses the draw, its own message is the reason.
TEST_F(KeyDrawTest, FirebirdsReasonForAFailedDrawReachesTheSave) {
    // With the generator gone the draw itself fails in Firebird, unlike the case above, where a
    // number is drawn and then found too large.
    database.exec(QStringLiteral("DROP GENERATOR GEN_IDEDITORA"));
    const ApplyResult result = principal.apply(
        QStringLiteral("dspEditora"),
        single(QStringLiteral("dspEditora"), {{QStringLiteral("IDEDITORA"), 0},
                                              {QStringLiteral("EDITORA"), QStringLiteral("X")}}));
    ASSERT_EQ(result.errorCount, 1);
    const QString message = result.errors.value(0).message;
    // Only the opening and the generator's name are compared; the words in between are Firebird's
    // own.
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("Não foi possível gerar o código de IDEDITORA: ")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("GEN_IDEDITORA"))) << message.toStdString();
    // The one row is the publisher from SetUp, so X was not stored.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EDITORA")), Variant(1));
}

// A database link lost at the draw is said as the lost link (what happened and
// what to do), not as a fault of the key; the draw and Firebird's words stay
// in the details for the administrator.
TEST_F(KeyDrawTest, ALinkLostAtTheDrawIsSaidAsTheLostLink) {
    server::Servidor& servidor = link.servidor();
    // A first draw that works shows the link and the generator to be sound, so the failure after
    // cutLink can only come from the cut.
    ASSERT_GT(servidor.codigoNovo(QStringLiteral("IDEDITORA")), 0);
    test::cutLink(database, servidor.sqlConexao);
    // Stays empty if the draw throws nothing, which the assertion after the catch turns into a
    // failure.
    QString message;
    try {
        servidor.codigoNovo(QStringLiteral("IDEDITORA"));
    } catch (const Error& error) {
        message = error.message();
    }
    ASSERT_FALSE(message.isEmpty()) << "the draw on the cut link did not fail";
    // faceOf gives the part of the message meant for the user and detailsOf the part kept for the
    // administrator; the key may be named only in the second.
    EXPECT_TRUE(faceOf(message).startsWith(QStringLiteral("A conexão com o banco de dados caiu")))
        << message.toStdString();
    EXPECT_FALSE(faceOf(message).contains(QStringLiteral("gerar o código")))
        << message.toStdString();
    EXPECT_TRUE(detailsOf(message).startsWith(
        QStringLiteral("Não foi possível gerar o código de IDEDITORA: ")))
        << message.toStdString();
    // The next draw opens a new link and works.
    EXPECT_GT(servidor.codigoNovo(QStringLiteral("IDEDITORA")), 0);
}
