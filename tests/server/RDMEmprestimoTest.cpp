// The loan module through its IAppServer operations, against a real
// database: keys of loans and lines, copy statuses kept in step, the loan
// search and the copy lookup.
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untServidor.h"
#include "tests/support/Helpers.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>

using namespace folio;
using namespace folio::data;
using folio::server::LinkContext;
using folio::server::TfrmServidor;
using folio::server::TRDMEmprestimo;
using folio::test::ModuleClient;
using folio::test::TestDatabase;
using folio::test::Values;

namespace {

// Sends batches of loan changes to a loan module over a real database and compares the result, its
// keys and messages, with what the tables then hold. A line is open while its DATA_DEVOLUCAO is
// null; a copy with an open line has status 'E', one without has 'D'. The fixture fetches the
// field definitions first and SetUp then stores people, books and copies. Tests write earlier
// loans directly with storeLoan and send changes through the client, often by applyToLoan. Tests
// that loop over cases share one database, so they clear loans or lines and set statuses again
// before each case.
const QString Emprestimo = QStringLiteral("dspEmprestimo");
const QString Lines = QStringLiteral("sqlEmprestimo_Item");
// Used as the old value of dates that the database stored as CURRENT_DATE, so both must name the
// same day.
const QDate Today = QDate::currentDate();

class RDMEmprestimoTest : public ::testing::Test {
protected:
    // Members are built in this order and each needs the one before it: settings, window, link,
    // module, client. The fetch for 'fields' therefore runs before SetUp, when only the
    // definitions matter, and lineFields is taken from the nested set inside them.
    TestDatabase database;
    TfrmServidor window{database.settings()};
    LinkContext link{window};
    TRDMEmprestimo module{link};
    ModuleClient client{module};
    FieldDefs fields = client.fetch(Emprestimo).fields;
    FieldDefs lineFields = test::nestedFields(fields, Lines);

    void SetUp() override {
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (2, 'BRUNO', 'R', 'B', 'C', 'SP', '1')"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (1, 1, 'DOM CASMURRO', 3)"));
        // Copies 1 to 3 of book 1 start available, and each one's key equals its number within the
        // book, so tests can use one number for both.
        for (int copy = 1; copy <= 3; ++copy) {
            database.exec(
                QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, 1, ?, 'D', CURRENT_DATE)"),
                {copy, copy});
        }
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (2, 1, 'SEM EXEMPLARES LIVRES', 1)"));
        // Copy 9 is marked out although no loan line holds it. The lookup must leave it out on the
        // strength of its stored status.
        database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (9, 2, 1, 'E', CURRENT_DATE)"));
    }

    QString status(int copy) {
        return database
            .scalar(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = ?"), {copy})
            .toString();
    }

    // A stored loan with one line per copy; dates of return as given (null: out).
    void storeLoan(int loan, int person, const QList<QPair<int, Variant>>& lines) {
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (?, ?, CURRENT_DATE)"),
                      {loan, person});
        // Line keys follow from the loan: loan 5 gets 501, 502 and so on, loan 6 gets 601. Tests
        // name stored lines by these keys.
        int key = loan * 100;
        for (const auto& [copy, returned] : lines) {
            database.exec(
                QStringLiteral(
                    "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
                    "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (?, ?, ?, CURRENT_DATE, ?)"),
                {++key, loan, copy, returned});
            // These rows do not pass through the module, so the status is written here. The last
            // write wins: with copy 1 returned on loan 5 and then open on loan 6, storing 5 before
            // 6 leaves it 'E'.
            database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = ? WHERE IDLIVRO_ITEM = ?"),
                          {returned.isNull() ? QStringLiteral("E") : QStringLiteral("D"), copy});
        }
    }

    // The key is only provisional, as the module draws the real one from the generator. The loan
    // is 0 when the loan itself is new in the same batch, otherwise the stored loan's key. The
    // title goes along although storeLoan writes no such column, and the batch must still apply.
    Change newLine(int key, int loan, int copy, const Variant& returned = Variant::null()) {
        return test::insertOf(lineFields,
                              {{QStringLiteral("IDEMPRESTIMO_ITEM"), key},
                               {QStringLiteral("IDEMPRESTIMO"), loan},
                               {QStringLiteral("IDLIVRO_ITEM"), copy},
                               {QStringLiteral("DATA_PREVISTA"), Today.addDays(7)},
                               {QStringLiteral("DATA_DEVOLUCAO"), returned},
                               {QStringLiteral("LIVRO"), QStringLiteral("DOM CASMURRO")}});
    }

    // The old values of a line as storeLoan wrote it. The expected date is Today here, not the
    // seven days later that newLine gives.
    Values storedLine(int key, int loan, int copy, const Variant& returned = Variant::null()) {
        return {{QStringLiteral("IDEMPRESTIMO_ITEM"), key},
                {QStringLiteral("IDEMPRESTIMO"), loan},
                {QStringLiteral("IDLIVRO_ITEM"), copy},
                {QStringLiteral("DATA_PREVISTA"), Today},
                {QStringLiteral("DATA_DEVOLUCAO"), returned}};
    }

    // A batch on stored loan 'loan' with the given line changes.
    ApplyResult applyToLoan(int loan, const QList<Change>& lineChanges) {
        // The loan row is unmodified and serves only to carry its lines. Its person is always 1,
        // even for loan 6, which tests store for person 2, and batches on that loan still go
        // through.
        Change master = test::unmodifiedOf(
            fields, {{QStringLiteral("IDEMPRESTIMO"), loan}, {QStringLiteral("IDPESSOA"), 1}});
        master.details[0] = lineChanges;
        return client.apply(Emprestimo, Delta{fields, {master}});
    }

    // A lookup takes two steps: the request sets the book, then the fetch reads the rows. The
    // first column is the copy's key.
    QStringList copiesAvailable(int book) {
        client.request(QStringLiteral("dspBuscaLivro"),
                       schema::makeCopyLookupRequest(QString::number(book)));
        QStringList copies;
        for (const Row& row : client.fetch(QStringLiteral("dspBuscaLivro")).rows) {
            copies << row.values[0].toString();
        }
        return copies;
    }
};

} // namespace

TEST_F(RDMEmprestimoTest, ANewLoanWithTwoLinesGivesItsKeyToBothAndLendsBothCopies) {
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO TO 40"));
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO_ITEM TO 70"));
    Change loan = test::insertOf(fields, {{QStringLiteral("IDEMPRESTIMO"), 0},
                                          {QStringLiteral("IDPESSOA"), 1},
                                          {QStringLiteral("DATA_EMPRESTIMO"), Today},
                                          {QStringLiteral("PESSOA"), QStringLiteral("ANA")}});
    // Both lines point to loan 0, the provisional key of the loan above, and must receive 41 when
    // it is stored.
    loan.details[0] = {newLine(1, 0, 1), newLine(2, 0, 2)};
    ApplyResult result = client.apply(Emprestimo, Delta{fields, {loan}});
    ASSERT_EQ(result.errorCount, 0) << result.errors.value(0).message.toStdString();

    EXPECT_EQ(test::valueSet(result, {0}, QStringLiteral("IDEMPRESTIMO")), Variant(41));
    // A path runs from record to nested set to line: {0, 0, 1} is the second line in the first set
    // of the first loan.
    EXPECT_EQ(test::valueSet(result, {0, 0, 0}, QStringLiteral("IDEMPRESTIMO_ITEM")), Variant(71));
    EXPECT_EQ(test::valueSet(result, {0, 0, 1}, QStringLiteral("IDEMPRESTIMO_ITEM")), Variant(72));
    EXPECT_EQ(database.rows(QStringLiteral("SELECT IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM "
                                           "FROM EMPRESTIMO_ITEM ORDER BY 1")),
              (QList<VariantList>{{71, 41, 1}, {72, 41, 2}}));
    EXPECT_EQ(status(1), QStringLiteral("E"));
    EXPECT_EQ(status(2), QStringLiteral("E"));
    // Copy 3 is in no line and must keep its status.
    EXPECT_EQ(status(3), QStringLiteral("D"));
}

TEST_F(RDMEmprestimoTest, InsertedLinesSetTheirCopysStatus) {
    storeLoan(5, 1, {});
    // The loan is not new here, so the lines' own loan key 5 has to survive; no key is handed down
    // from the loan row.
    ApplyResult result = applyToLoan(5, {newLine(1, 5, 1), newLine(2, 5, 2, Today)});
    ASSERT_EQ(result.errorCount, 0) << result.errors.value(0).message.toStdString();
    EXPECT_EQ(database.scalar(
                  QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM WHERE IDEMPRESTIMO = 5")),
              Variant(2))
        << "a line added to a stored loan keeps its link";
    EXPECT_EQ(status(1), QStringLiteral("E")) << "without a return date: on loan";
    EXPECT_EQ(status(2), QStringLiteral("D")) << "with a return date: available";
}

TEST_F(RDMEmprestimoTest, ModifiedLinesSetTheStatusOfTheCopyTheyHeld) {
    struct Case {
        const char* what;
        Variant storedReturn;
        Values changed;
        QString storedStatus; // set on the copy before the batch, to see it rewritten
        QString expected;
    };
    // The first two cases change the return date. The last two change only the expected date and
    // start from a status that contradicts the line, so they pass only if the status is worked out
    // again from the line's stored return date.
    const QList<Case> cases = {
        {"a return date entered",
         Variant::null(),
         {{QStringLiteral("DATA_DEVOLUCAO"), Today}},
         QStringLiteral("E"),
         QStringLiteral("D")},
        {"the return date cleared",
         Today,
         {{QStringLiteral("DATA_DEVOLUCAO"), Variant::null()}},
         QStringLiteral("D"),
         QStringLiteral("E")},
        {"only the expected date, line out",
         Variant::null(),
         {{QStringLiteral("DATA_PREVISTA"), Today.addDays(3)}},
         QStringLiteral("D"),
         QStringLiteral("E")},
        {"only the expected date, line returned",
         Today,
         {{QStringLiteral("DATA_PREVISTA"), Today.addDays(3)}},
         QStringLiteral("E"),
         QStringLiteral("D")},
    };
    int loan = 10;
    for (const Case& c : cases) {
        // Each case has its own loan, 11 to 14, so its line key is 1101 to 1401.
        ++loan;
        database.exec(QStringLiteral("DELETE FROM EMPRESTIMO"));
        storeLoan(loan, 1, {{1, c.storedReturn}});
        // Must follow storeLoan, which sets the status itself and would overwrite this one.
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = ? WHERE IDLIVRO_ITEM = 1"),
                      {c.storedStatus});
        ApplyResult result = applyToLoan(
            loan, {test::modifyOf(lineFields, storedLine(loan * 100 + 1, loan, 1, c.storedReturn),
                                  c.changed)});
        ASSERT_EQ(result.errorCount, 0)
            << c.what << ": " << result.errors.value(0).message.toStdString();
        EXPECT_EQ(status(1), c.expected) << c.what;
    }
}

// The status of a copy comes from all its lines as they stand after the batch, not from the line
// just written. The cases set a returned line beside an open one, remove lines, and move lines
// between copies.
TEST_F(RDMEmprestimoTest, ACopysStatusIsDecidedFromItsLinesWhateverTheBatchDid) {
    const Variant out = Variant::null();
    struct Case {
        const char* what;
        // Stored before the batch: loan 5 (person 1) and loan 6 (person 2),
        // one line per copy with its return date (null: out).
        QList<QPair<int, Variant>> loan5;
        QList<QPair<int, Variant>> loan6;
        // A function and not a ready result, because the batch may run only after the loop has
        // stored this case's loans.
        std::function<ApplyResult()> batch;
        QString copy1;
        QString copy2;
    };
    const QList<Case> cases = {
        {"an old returned line edited while the copy is out on another loan",
         {{1, Today}},
         {{1, out}},
         [&] {
             // Taken alone, this returned line would make copy 1 available. The open line on loan
             // 6 decides, so it stays 'E'.
             return applyToLoan(5, {test::modifyOf(lineFields, storedLine(501, 5, 1, Today),
                                                   {{QStringLiteral("DATA_PREVISTA"), Today}})});
         },
         QStringLiteral("E"),
         QStringLiteral("D")},
        {"a returned line recorded while the copy is out on another loan",
         {},
         {{1, out}},
         [&] { return applyToLoan(5, {newLine(1, 5, 1, Today)}); },
         QStringLiteral("E"),
         QStringLiteral("D")},
        {"the only open line deleted",
         {{1, out}, {2, out}},
         {},
         [&] { return applyToLoan(5, {test::deleteOf(lineFields, storedLine(501, 5, 1))}); },
         QStringLiteral("D"),
         QStringLiteral("E")},
        {"a line deleted while another loan has the copy out",
         {{1, Today}},
         {{1, out}},
         [&] { return applyToLoan(5, {test::deleteOf(lineFields, storedLine(501, 5, 1, Today))}); },
         QStringLiteral("E"),
         QStringLiteral("D")},
        {"a whole loan with open lines deleted, its lines going with it",
         {{1, out}, {2, out}},
         {},
         [&] {
             // The batch names only the loan and none of its lines, yet both copies must become
             // available. The module has to find out which copies the loan held.
             return client.apply(
                 Emprestimo, Delta{fields,
                                   {test::deleteOf(fields, {{QStringLiteral("IDEMPRESTIMO"), 5},
                                                            {QStringLiteral("IDPESSOA"), 1}})}});
         },
         QStringLiteral("D"),
         QStringLiteral("D")},
        {"an open line moved to another copy",
         {{1, out}},
         {},
         [&] {
             // A move touches two copies: copy 1 loses its only open line and becomes 'D', copy 2
             // gains one and becomes 'E'.
             return applyToLoan(5, {test::modifyOf(lineFields, storedLine(501, 5, 1),
                                                   {{QStringLiteral("IDLIVRO_ITEM"), 2}})});
         },
         QStringLiteral("D"),
         QStringLiteral("E")},
        {"two open lines exchanging their copies in one batch",
         {{1, out}},
         {{2, out}},
         [&] {
             Change loan5 = test::unmodifiedOf(
                 fields, {{QStringLiteral("IDEMPRESTIMO"), 5}, {QStringLiteral("IDPESSOA"), 1}});
             loan5.details[0] = {test::modifyOf(lineFields, storedLine(501, 5, 1),
                                                {{QStringLiteral("IDLIVRO_ITEM"), 2}})};
             Change loan6 = test::unmodifiedOf(
                 fields, {{QStringLiteral("IDEMPRESTIMO"), 6}, {QStringLiteral("IDPESSOA"), 2}});
             loan6.details[0] = {test::modifyOf(lineFields, storedLine(601, 6, 2),
                                                {{QStringLiteral("IDLIVRO_ITEM"), 1}})};
             // Both loans go in one delta; sent apart, the first would leave copy 2 on two open
             // lines.
             return client.apply(Emprestimo, Delta{fields, {loan5, loan6}});
         },
         QStringLiteral("E"),
         QStringLiteral("E")},
    };
    for (const Case& c : cases) {
        // The lines must go with their loans, since storeLoan uses keys 501 and 601 again in the
        // next case.
        database.exec(QStringLiteral("DELETE FROM EMPRESTIMO"));
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'D'"));
        storeLoan(5, 1, c.loan5);
        storeLoan(6, 2, c.loan6);
        ApplyResult result = c.batch();
        ASSERT_EQ(result.errorCount, 0)
            << c.what << ": " << result.errors.value(0).message.toStdString();
        EXPECT_EQ(status(1), c.copy1) << c.what;
        EXPECT_EQ(status(2), c.copy2) << c.what;
    }
}

TEST_F(RDMEmprestimoTest, ChangingOnlyTheBorrowerWritesOnlyTheLoan) {
    // Copy 2 is out on this loan, and its 'E' must be untouched by a change that concerns only the
    // borrower.
    storeLoan(5, 1, {{2, Variant::null()}});
    Values loan = {{QStringLiteral("IDEMPRESTIMO"), 5},
                   {QStringLiteral("IDPESSOA"), 1},
                   {QStringLiteral("DATA_EMPRESTIMO"), Today}};
    ApplyResult changed = client.apply(
        Emprestimo,
        Delta{fields, {test::modifyOf(fields, loan, {{QStringLiteral("IDPESSOA"), 2}})}});
    ASSERT_EQ(changed.errorCount, 0);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT IDPESSOA FROM EMPRESTIMO")), Variant(2));
    EXPECT_EQ(status(2), QStringLiteral("E"));
    // One UPDATE and nothing more. The WHERE holds the key and the old value of the changed field;
    // DATA_EMPRESTIMO was sent but did not change, so it appears in neither part.
    EXPECT_EQ(module.dspEmprestimo.lastStatements(),
              QStringList{QStringLiteral(
                  "UPDATE \"EMPRESTIMO\" SET \"IDPESSOA\" = ? WHERE \"IDEMPRESTIMO\" = ? "
                  "AND \"IDPESSOA\" = ?")});
}

TEST_F(RDMEmprestimoTest, WhatCannotBeTrueIsRefusedWithItsReasonAndNothingIsStored) {
    const QDate lent = QDate::currentDate();
    // The loan is sent with key 0 and takes the next generator value. Each case sets the generator
    // to 40, which is why the messages about new loans name 000041.
    auto newLoan = [&](int person, const QList<Change>& lines) {
        Change loan = test::insertOf(fields, {{QStringLiteral("IDEMPRESTIMO"), 0},
                                              {QStringLiteral("IDPESSOA"), person},
                                              {QStringLiteral("DATA_EMPRESTIMO"), lent}});
        loan.details[0] = lines;
        return client.apply(Emprestimo, Delta{fields, {loan}});
    };
    // Like newLine, but with both dates free, so that a case can put either one before the loan's
    // date.
    auto lineWith = [&](int copy, const Variant& expected, const Variant& returned) {
        return test::insertOf(lineFields, {{QStringLiteral("IDEMPRESTIMO_ITEM"), 1},
                                           {QStringLiteral("IDEMPRESTIMO"), 0},
                                           {QStringLiteral("IDLIVRO_ITEM"), copy},
                                           {QStringLiteral("DATA_PREVISTA"), expected},
                                           {QStringLiteral("DATA_DEVOLUCAO"), returned}});
    };
    struct Case {
        const char* what;
        std::function<ApplyResult()> batch;
        QString message;
    };
    const QList<Case> cases = {
        {"a new line naming a copy that does not exist",
         [&] {
             // The first line is good and only the second is wrong. Copy 2 must not be lent
             // either, because the batch is refused as a whole.
             return applyToLoan(5, {newLine(1, 5, 2), newLine(2, 5, 999)});
         },
         QStringLiteral("O exemplar 000999 não existe")},
        {"a line moved to a copy that does not exist",
         [&] {
             // The line stays open and copy 1 exists; only the copy it moves to is missing, so a
             // modified line must be checked as a new one is.
             return applyToLoan(5, {test::modifyOf(lineFields, storedLine(501, 5, 1),
                                                   {{QStringLiteral("IDLIVRO_ITEM"), 998}})});
         },
         QStringLiteral("O exemplar 000998 não existe")},
        {"a new loan for a person who does not exist",
         [&] { return newLoan(999, {newLine(1, 0, 2)}); },
         QStringLiteral("A pessoa 000999 não existe (empréstimo 000041)")},
        {"a loan given to a person who does not exist",
         [&] {
             // The stored loan 5 is changed from person 1 to 77. SetUp stores only persons 1 and
             // 2.
             return client.apply(Emprestimo,
                                 Delta{fields,
                                       {test::modifyOf(fields,
                                                       {{QStringLiteral("IDEMPRESTIMO"), 5},
                                                        {QStringLiteral("IDPESSOA"), 1},
                                                        {QStringLiteral("DATA_EMPRESTIMO"), lent}},
                                                       {{QStringLiteral("IDPESSOA"), 77}})}});
         },
         QStringLiteral("A pessoa 000077 não existe (empréstimo 000005)")},
        {"a return date before the loan's date",
         [&] { return newLoan(1, {lineWith(2, lent, lent.addDays(-1))}); },
         QStringLiteral(
             "A data de devolução do exemplar 000002 (empréstimo 000041) é anterior à data do "
             "empréstimo")},
        {"an expected date before the loan's date",
         [&] { return newLoan(1, {lineWith(2, lent.addDays(-3), Variant::null())}); },
         QStringLiteral("A data prevista do exemplar 000002 (empréstimo 000041) é anterior à data "
                        "do empréstimo")},
        {"a return entered before the loan's date on a stored line",
         [&] {
             // The batch brings no loan date, so the return date has to be compared with the one
             // stored for loan 5, which is today.
             return applyToLoan(
                 5, {test::modifyOf(lineFields, storedLine(501, 5, 1),
                                    {{QStringLiteral("DATA_DEVOLUCAO"), lent.addDays(-1)}})});
         },
         QStringLiteral(
             "A data de devolução do exemplar 000001 (empréstimo 000005) é anterior à data do "
             "empréstimo")},
        {"the loan's date moved after the expected date of its line",
         [&] {
             // No line is in this batch. Loan 5's line is expected back today and the loan's date
             // would become tomorrow, so the stored lines must be checked when the loan's date
             // moves.
             return client.apply(
                 Emprestimo,
                 Delta{fields,
                       {test::modifyOf(fields,
                                       {{QStringLiteral("IDEMPRESTIMO"), 5},
                                        {QStringLiteral("IDPESSOA"), 1},
                                        {QStringLiteral("DATA_EMPRESTIMO"), lent}},
                                       {{QStringLiteral("DATA_EMPRESTIMO"), lent.addDays(1)}})}});
         },
         QStringLiteral("A data prevista do exemplar 000001 (empréstimo 000005) é anterior à data "
                        "do empréstimo")},
    };
    // The left joins keep loans without lines in the result, and the fixed order lets two readings
    // be compared row by row.
    const QString everything =
        QStringLiteral("SELECT E.IDEMPRESTIMO, E.IDPESSOA, E.DATA_EMPRESTIMO, I.IDEMPRESTIMO_ITEM, "
                       "I.IDLIVRO_ITEM, I.DATA_PREVISTA, I.DATA_DEVOLUCAO, L.STATUS "
                       "FROM EMPRESTIMO E LEFT JOIN EMPRESTIMO_ITEM I ON I.IDEMPRESTIMO = "
                       "E.IDEMPRESTIMO LEFT JOIN LIVRO_ITEM L ON L.IDLIVRO_ITEM = I.IDLIVRO_ITEM "
                       "ORDER BY 1, 4");
    for (const Case& c : cases) {
        database.exec(QStringLiteral("DELETE FROM EMPRESTIMO"));
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'D'"));
        // Set again for each case, because a number once drawn is not given back when the batch is
        // undone.
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO TO 40"));
        // Loan 5 has copy 1 out since today, expected back today.
        storeLoan(5, 1, {{1, Variant::null()}});
        const QList<VariantList> before = database.rows(everything);
        // Copy 2 is on no stored line, so the query above does not show it and its status is
        // compared separately.
        const QString copy2 = status(2);

        ApplyResult result = c.batch();
        // Each case must give exactly one error, also where good lines stand beside the bad one.
        EXPECT_EQ(result.errorCount, 1) << c.what;
        EXPECT_EQ(result.errors.value(0).message, c.message) << c.what;
        EXPECT_TRUE(result.applied.isEmpty()) << c.what << ": no key stands";
        EXPECT_EQ(database.rows(everything), before) << c.what;
        EXPECT_EQ(status(2), copy2) << c.what;
    }
}

TEST_F(RDMEmprestimoTest, AFailedBatchUndoesTheStatusItWrote) {
    storeLoan(5, 1, {});
    // The second line names a key that the first one also gets: refused.
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO_ITEM TO 0"));
    // With the generator at 0 the new lines draw keys 1 and 2. This row already holds key 2, so
    // the first line is stored with its status and the second then fails on its key.
    database.exec(QStringLiteral(
        "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
        "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (2, 5, 3, CURRENT_DATE, CURRENT_DATE)"));
    ApplyResult result = applyToLoan(5, {newLine(1, 5, 1), newLine(2, 5, 2)});
    EXPECT_EQ(result.errorCount, 1);
    // The error belongs to the second line, at index 1 of the loan's lines.
    EXPECT_EQ(result.errors.value(0).path, (RecordPath{0, 0, 1}));
    EXPECT_EQ(status(1), QStringLiteral("D")) << "the first line's status went with the batch";
    EXPECT_EQ(status(2), QStringLiteral("D"));
    // The one row left is the one inserted directly above; the first new line has been undone.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM")), Variant(1));
}

TEST_F(RDMEmprestimoTest, ACopyIsNeverOnTwoOpenLoans) {
    storeLoan(5, 1, {{1, Variant::null()}});
    storeLoan(6, 2, {});
    // Copy 2 is free and copy 1 is out on loan 5. The good line comes first, so that its undoing
    // can be seen as well.
    ApplyResult result = applyToLoan(6, {newLine(1, 6, 2), newLine(2, 6, 1)});
    EXPECT_EQ(result.errorCount, 1);
    EXPECT_EQ(
        result.errors.value(0).message,
        QStringLiteral(
            "O exemplar 000001 já está emprestado (empréstimo 000005) e ainda não foi devolvido"));
    EXPECT_EQ(database.scalar(
                  QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM WHERE IDEMPRESTIMO = 6")),
              Variant(0));
    EXPECT_EQ(status(2), QStringLiteral("D")) << "nothing of the refused batch is stored";

    // The same copy twice in one new batch is refused as well.
    ApplyResult twice = applyToLoan(6, {newLine(1, 6, 3), newLine(2, 6, 3)});
    // Neither line is stored beforehand, so the check must also see lines that arrive in the same
    // batch.
    EXPECT_EQ(twice.errorCount, 1);

    // Once returned, it can be lent again; a line saved with a return date is never refused.
    ApplyResult returned =
        applyToLoan(5, {test::modifyOf(lineFields, storedLine(501, 5, 1),
                                       {{QStringLiteral("DATA_DEVOLUCAO"), Today}})});
    // The rest depends on copy 1 being free again, so the test stops here if the return was not
    // stored.
    ASSERT_EQ(returned.errorCount, 0);
    // Copy 1 now has a returned line on loan 5 and an open one on loan 6, which is allowed: only
    // open lines compete.
    ApplyResult again = applyToLoan(6, {newLine(1, 6, 1)});
    EXPECT_EQ(again.errorCount, 0) << again.errors.value(0).message.toStdString();
    EXPECT_EQ(status(1), QStringLiteral("E"));

    // Clearing the return date of the old line now would put the copy on two loans.
    ApplyResult reopened =
        applyToLoan(5, {test::modifyOf(lineFields, storedLine(501, 5, 1, Today),
                                       {{QStringLiteral("DATA_DEVOLUCAO"), Variant::null()}})});
    EXPECT_EQ(reopened.errorCount, 1);
}

TEST_F(RDMEmprestimoTest, ARefusedBatchStoresNothingWhateverErrorsItAllows) {
    storeLoan(5, 1, {{1, Variant::null()}});
    storeLoan(6, 2, {});
    // A limit of 5 would leave room for one error and -1 also lets good lines stand when a single
    // line fails, as the next test shows. Double lending is not that kind of error: it refuses the
    // batch under every limit.
    for (int maxErrors : {-1, 0, 5}) {
        Change master = test::unmodifiedOf(
            fields, {{QStringLiteral("IDEMPRESTIMO"), 6}, {QStringLiteral("IDPESSOA"), 2}});
        master.details[0] = {newLine(1, 6, 2), newLine(2, 6, 1)};
        ApplyResult result = client.apply(Emprestimo, Delta{fields, {master}}, maxErrors);
        EXPECT_EQ(result.errorCount, 1) << maxErrors;
        // An empty path names no record, unlike the failure of a single line, which gives {0, 0,
        // 1}.
        EXPECT_TRUE(result.errors.value(0).path.isEmpty()) << "the batch as a whole";
        EXPECT_TRUE(result.applied.isEmpty()) << maxErrors;
        EXPECT_EQ(database.scalar(QStringLiteral(
                      "SELECT COUNT(*) FROM EMPRESTIMO_ITEM WHERE IDEMPRESTIMO = 6")),
                  Variant(0))
            << maxErrors;
        EXPECT_EQ(status(2), QStringLiteral("D")) << maxErrors;
    }
}

// A line that fails alone (its loan does not exist) leaves nothing of
// itself, neither rows nor what the batch noted of it: the copy it named,
// which exists nowhere, is not held against the batch's other lines when
// the batch may keep them.
TEST_F(RDMEmprestimoTest, ALineThatFailsAloneTakesWhatItNotedWithIt) {
    // Stored once, outside the loop: each case removes only the lines, and loan 6 stays for the
    // next one.
    storeLoan(6, 2, {});
    struct Case {
        int maxErrors;
        bool kept;
    };
    // One line fails. With a limit of 0 that is one error too many and everything is undone; with
    // 1 or -1 the two good lines stay.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{-1, true}}) {
        SCOPED_TRACE(c.maxErrors);
        database.exec(QStringLiteral("DELETE FROM EMPRESTIMO_ITEM"));
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'D'"));
        Change master = test::unmodifiedOf(
            fields, {{QStringLiteral("IDEMPRESTIMO"), 6}, {QStringLiteral("IDPESSOA"), 2}});
        // The failing line is in the middle, so there is a good line both before it and after it.
        // Copies 1 and 2 must then be treated alike, both kept or both undone.
        master.details[0] = {newLine(1, 6, 1), newLine(2, 999, 999), newLine(3, 6, 2)};
        ApplyResult result = client.apply(Emprestimo, Delta{fields, {master}}, c.maxErrors);
        ASSERT_EQ(result.errorCount, 1);
        // The only error is the line's own. A second one about copy 999 would mean that the failed
        // line was still being counted when the batch was checked.
        EXPECT_EQ(result.errors.value(0).path, (RecordPath{0, 0, 1}))
            << result.errors.value(0).message.toStdString();
        EXPECT_EQ(database.rows(QStringLiteral("SELECT IDLIVRO_ITEM FROM EMPRESTIMO_ITEM "
                                               "ORDER BY IDLIVRO_ITEM")),
                  c.kept ? (QList<VariantList>{{1}, {2}}) : QList<VariantList>{});
        const QString status = c.kept ? QStringLiteral("E") : QStringLiteral("D");
        // The local name hides the fixture's method, so the method is called through 'this'.
        EXPECT_EQ(this->status(1), status);
        EXPECT_EQ(this->status(2), status);
    }
}

TEST_F(RDMEmprestimoTest, TheCopyLookupListsOnlyAvailableCopies) {
    EXPECT_EQ(copiesAvailable(1),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    storeLoan(5, 1, {});
    // An ASSERT, because the lookups that follow mean nothing if copy 2 was not lent.
    ASSERT_EQ(applyToLoan(5, {newLine(1, 5, 2)}).errorCount, 0);
    EXPECT_EQ(copiesAvailable(1), (QStringList{QStringLiteral("1"), QStringLiteral("3")}))
        << "not while it is out";
    // The line's key came from the generator, so it is read back. It is the only line in the
    // table, and one value is enough.
    int line =
        database.scalar(QStringLiteral("SELECT IDEMPRESTIMO_ITEM FROM EMPRESTIMO_ITEM")).toInt();
    // The line was stored with an expected date seven days ahead, while storedLine gives Today.
    // The update is still expected to go through, since only the return date changes.
    ASSERT_EQ(applyToLoan(5, {test::modifyOf(lineFields, storedLine(line, 5, 2),
                                             {{QStringLiteral("DATA_DEVOLUCAO"), Today}})})
                  .errorCount,
              0);
    EXPECT_EQ(copiesAvailable(1).size(), 3) << "and again once returned";

    // Book 2 has only copy 9, whose status is 'E'.
    EXPECT_TRUE(copiesAvailable(2).isEmpty()) << "a book whose copies are all out";
    EXPECT_TRUE(copiesAvailable(99).isEmpty()) << "a book that does not exist";

    // Blanks around the book's key are accepted; this finds the same copies as "1".
    client.request(QStringLiteral("dspBuscaLivro"),
                   schema::makeCopyLookupRequest(QStringLiteral(" 1 ")));
    DataPacket packet = client.fetch(QStringLiteral("dspBuscaLivro"));
    QStringList names;
    for (const FieldDef& field : packet.fields) {
        names << field.name;
    }
    // The order of the columns counts, since rows are read by position: the copy's key is at 0 and
    // the title at 4.
    EXPECT_EQ(names, (QStringList{QStringLiteral("IDLIVRO_ITEM"), QStringLiteral("IDLIVRO"),
                                  QStringLiteral("ITEM"), QStringLiteral("STATUS"),
                                  QStringLiteral("LIVRO")}));
    EXPECT_EQ(packet.rows.value(0).values.value(4), Variant(QStringLiteral("DOM CASMURRO")));
    // A lookup without a book is refused at the request, before any fetch.
    EXPECT_THROW(
        client.request(QStringLiteral("dspBuscaLivro"), schema::makeCopyLookupRequest(QString())),
        Error);
}

TEST_F(RDMEmprestimoTest, LoanSearches) {
    storeLoan(5, 1, {});
    storeLoan(6, 1, {});
    storeLoan(7, 2, {});
    // Person 99 is not stored. The loan is there to show that the searches keep loans whose person
    // is missing.
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (8, 99, CURRENT_DATE)"));
    // Option 0 searches by the loan's key, 1 by the person's key and 2 by the beginning of the
    // person's name. The request sets the statement and the fetch runs it.
    auto search = [&](int option, const QString& text) {
        client.request(QStringLiteral("dspEmprestimoPesquisa"),
                       schema::makeSearchRequest(option, text));
        return client.fetch(QStringLiteral("dspEmprestimoPesquisa")).rows;
    };

    // Must come before any call of 'search', because the statement stays in force once it is set.
    EXPECT_THROW(client.fetch(QStringLiteral("dspEmprestimoPesquisa")), Error)
        << "no statement before the first search";
    Rows ofAna = search(1, QStringLiteral(" 1 "));
    // Loans 5 and 6 belong to person 1. The blanks around the text do not matter.
    ASSERT_EQ(ofAna.size(), 2);
    for (const Row& row : ofAna) {
        EXPECT_EQ(row.values[1], Variant(1));
        EXPECT_EQ(row.values[3], Variant(QStringLiteral("ANA")));
    }
    EXPECT_EQ(search(0, QStringLiteral("7")).value(0).values.value(3),
              Variant(QStringLiteral("BRUNO")));
    EXPECT_TRUE(search(0, QStringLiteral("8")).value(0).values.value(3).isNull())
        << "a loan whose person is missing";
    // Only loan 7 matches: BRUNO begins with BRU, and loan 8 has no name to compare.
    EXPECT_EQ(search(2, QStringLiteral("BRU")).size(), 1);
    EXPECT_EQ(
        module.sqlEmprestimoPesquisa.commandText(),
        QStringLiteral(
            " SELECT  EMPRESTIMO.IDEMPRESTIMO,  EMPRESTIMO.IDPESSOA,  EMPRESTIMO.DATA_EMPRESTIMO,  "
            "PESSOA.PESSOA  FROM EMPRESTIMO  LEFT JOIN PESSOA ON EMPRESTIMO.IDPESSOA = "
            "PESSOA.IDPESSOA  WHERE PESSOA.PESSOA LIKE 'BRU' || '%'"));
    // The one row is again BRUNO's loan from the search before, as the text "ignored" is not used.
    EXPECT_EQ(search(3, QStringLiteral("ignored")).size(), 1)
        << "another option leaves the statement in force";
    // A key must be a number throughout; "5x" is refused and not read as 5.
    EXPECT_THROW(search(0, QStringLiteral("5x")), Error);

    // An empty search lists every loan by key, from the one after the key given.
    client.request(QStringLiteral("dspEmprestimoPesquisa"), schema::makeListingRequest(2, 5));
    const Rows listed = client.fetch(QStringLiteral("dspEmprestimoPesquisa")).rows;
    // After key 5 come loans 6, 7 and 8. Loan 8 is listed although its person is missing, and loan
    // 5 itself is left out.
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].values[0], Variant(6));
    EXPECT_EQ(listed[1].values[3], Variant(QStringLiteral("BRUNO")));
    EXPECT_EQ(listed[2].values[0], Variant(8));

    const QString before = module.sqlEmprestimoPesquisa.commandText();
    // One character over the limit of 100, the smallest length that is refused.
    const QString tooLong = QString(101, QLatin1Char('B'));
    const QString refusal = QStringLiteral("O texto da pesquisa tem 101 caracteres; a pesquisa "
                                           "aceita no máximo 100, o tamanho do nome pesquisado");
    // For options 0 and 1 this text is not a number either, yet the message is about its length,
    // so the length is checked first.
    for (int option : {0, 1, 2}) {
        EXPECT_EQ(test::errorOf([&] { search(option, tooLong); }), refusal) << option;
    }
    // The copy lookup has the same limit and gives the same message.
    EXPECT_EQ(test::errorOf([&] {
                  client.request(QStringLiteral("dspBuscaLivro"),
                                 schema::makeCopyLookupRequest(tooLong));
              }),
              refusal);
    // A refused search must not disturb the one in force: the text is checked before the statement
    // is replaced.
    EXPECT_EQ(module.sqlEmprestimoPesquisa.commandText(), before) << "the statement stays";
}
