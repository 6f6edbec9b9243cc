// The desk's providers of the loan module against a real database: the open
// line of a copy (returning by copy key), the overdue lines of a day and the
// open lines of a borrower; none of them lists a returned line.
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untServidor.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace folio;
using folio::server::LinkContext;
using folio::server::TfrmServidor;
using folio::server::TRDMEmprestimo;
using folio::test::ModuleClient;
using folio::test::TestDatabase;

namespace {

// A fixed day, so that the expected delays are constants: from April 8 it is 42 days, from May 10
// ten and from May 17 three.
const QDate Day(2024, 5, 20);

// A test first sends a request, which tells the module which copy, day or person is meant, and
// then fetches the same provider with no further argument. The module keeps the request in
// between, so a fetch answers the latest one and the order of the two calls matters.
class DeskProvidersTest : public ::testing::Test {
protected:
    // Built from top to bottom, each from the one before it, and destroyed in reverse, so the
    // database outlives the window, link, module and client that depend on it.
    TestDatabase database;
    TfrmServidor window{database.settings()};
    LinkContext link{window};
    TRDMEmprestimo module{link};
    ModuleClient client{module};

    void SetUp() override {
        database.exec(QStringLiteral(
            "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, TELEFONE) "
            "VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '13991234567')"));
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (2, 'BRUNO', 'R', 'B', 'C', 'SP', '1332')"));
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (3, 'CARLA', 'R', 'B', 'C', 'SP', '1333')"));
        // The publisher goes in before the two books that name it with key 1.
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ATICA')"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (1, 1, 'DOM CASMURRO', 3)"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (2, 1, 'IRACEMA', 2)"));
        for (int copy : {1, 2, 3}) {
            database.exec(
                QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, 1, ?, 'D', DATE '2024-01-01')"),
                {copy, copy});
        }
        // The third value starts again at 1 for the second book: copy 4 gets 1 and copy 5 gets 2.
        for (int copy : {4, 5}) {
            database.exec(
                QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, 2, ?, 'D', DATE '2024-01-01')"),
                {copy, copy - 3});
        }
        // Loan 10 of ANA, lent on May 1st: copy 1 expected May 10 (ten days
        // late on the 20th), copy 4 expected May 17 (three), copy 2 returned
        // late. Loan 11 of BRUNO: copy 5 expected on the 20th itself (not
        // late), copy 3 long overdue.
        loan(10, 1, QDate(2024, 5, 1),
             {{1, QDate(2024, 5, 10), QDate()},
              {4, QDate(2024, 5, 17), QDate()},
              {2, QDate(2024, 5, 3), QDate(2024, 5, 15)}});
        loan(11, 2, QDate(2024, 4, 1), {{5, Day, QDate()}, {3, QDate(2024, 4, 8), QDate()}});
    }

    // An invalid QDate in returned means that the copy is still out.
    struct Line {
        int copy;
        QDate expected;
        QDate returned;
    };
    // Line keys are derived from the loan key: loan 10 gets 101, 102 and 103, loan 11 gets 111 and
    // 112. A loan can have at most ten lines this way, because an eleventh of loan 10 would be
    // 111, the first key of loan 11.
    void loan(int key, int person, const QDate& lent, const QList<Line>& lines) {
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (?, ?, ?)"),
                      {key, person, lent});
        int line = key * 10;
        for (const Line& l : lines) {
            // An invalid return date is stored as NULL, which is what marks the line as open.
            database.exec(
                QStringLiteral(
                    "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
                    "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (?, ?, ?, ?, ?)"),
                {++line, key, l.copy, l.expected,
                 l.returned.isValid() ? Variant(l.returned) : Variant::null()});
        }
    }

    // Calls the module directly and not through the client. The answer is a text to show beside
    // the rows, the book's title or the person's name, or null when the key is unknown.
    Variant request(const QString& provider, const Variant& data) {
        return module.AS_DataRequest(provider, data);
    }
    // Keeps only the values of each row, in column order, so that whole results can be compared
    // with literal lists.
    QList<VariantList> fetch(const QString& provider) {
        QList<VariantList> rows;
        for (const data::Row& row : client.fetch(provider).rows) {
            rows << row.values;
        }
        return rows;
    }
    // Gives the names in the order the provider sends them; the comparisons depend on that order,
    // as do the tests that read a value by its index.
    QStringList columns(const QString& provider) {
        QStringList names;
        for (const data::FieldDef& def : client.fetch(provider).fields) {
            names << def.name;
        }
        return names;
    }
};

} // namespace

TEST_F(DeskProvidersTest, TheOpenLineOfACopyComesWithWhatTheReturnShows) {
    EXPECT_EQ(request(QStringLiteral("dspDevolucao"), schema::makeKeyRequest(4)),
              Variant(QStringLiteral("IRACEMA")));
    EXPECT_EQ(columns(QStringLiteral("dspDevolucao")),
              QStringList({"IDEMPRESTIMO_ITEM", "IDEMPRESTIMO", "IDLIVRO_ITEM", "LIVRO", "IDPESSOA",
                           "PESSOA", "DATA_EMPRESTIMO", "DATA_PREVISTA"}));
    // Copy 4 is the second line given to loan 10, hence key 102. The title and the name come along
    // in the row, so the return can be shown without another query.
    EXPECT_EQ(fetch(QStringLiteral("dspDevolucao")),
              (QList<VariantList>{{102, 10, 4, QStringLiteral("IRACEMA"), 1, QStringLiteral("ANA"),
                                   QDate(2024, 5, 1), QDate(2024, 5, 17)}}));
    // The copy key shows with six digits, as on its label.
    EXPECT_EQ(client.fetch(QStringLiteral("dspDevolucao")).fields[2].displayFormat,
              QStringLiteral("000000"));
}

TEST_F(DeskProvidersTest, ACopyThatIsNotOutHasNoLineAndAnUnknownCopyNoTitle) {
    // Copy 2 came back (its one line has a return date); no copy 99 exists.
    const QList<QPair<int, Variant>> cases = {{2, Variant(QStringLiteral("DOM CASMURRO"))},
                                              {99, Variant::null()}};
    for (const auto& [copy, title] : cases) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(request(QStringLiteral("dspDevolucao"), schema::makeKeyRequest(copy)), title);
        EXPECT_TRUE(fetch(QStringLiteral("dspDevolucao")).isEmpty());
    }
    // Lent again after its return: the open line is the one found.
    loan(12, 3, QDate(2024, 5, 16), {{2, QDate(2024, 5, 30), QDate()}});
    // The last request in the loop was for copy 99, so copy 2 has to be asked for again. It now
    // has two lines, 103 returned and 121 open, and only the open one may come back.
    request(QStringLiteral("dspDevolucao"), schema::makeKeyRequest(2));
    const QList<VariantList> rows = fetch(QStringLiteral("dspDevolucao"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], Variant(121));
    EXPECT_EQ(rows[0][5], Variant(QStringLiteral("CARLA")));
}

// Rows come with the longest delay first: 42, 10 and 3 days for copies 3, 1 and 4. Copy 5 is
// expected on May 20 itself, a delay of zero, and is left out.
TEST_F(DeskProvidersTest, OverdueLinesOfADayMostOverdueFirst) {
    request(QStringLiteral("dspAtrasos"), schema::makeOverdueRequest(Day));
    EXPECT_EQ(columns(QStringLiteral("dspAtrasos")),
              QStringList({"IDEMPRESTIMO", "PESSOA", "TELEFONE", "LIVRO", "IDLIVRO_ITEM",
                           "DATA_EMPRESTIMO", "DATA_PREVISTA", "DIAS_ATRASO"}));
    // Neither the returned line nor the one expected on the day itself.
    EXPECT_EQ(fetch(QStringLiteral("dspAtrasos")),
              (QList<VariantList>{
                  {11, QStringLiteral("BRUNO"), QStringLiteral("1332"),
                   QStringLiteral("DOM CASMURRO"), 3, QDate(2024, 4, 1), QDate(2024, 4, 8), 42},
                  {10, QStringLiteral("ANA"), QStringLiteral("13991234567"),
                   QStringLiteral("DOM CASMURRO"), 1, QDate(2024, 5, 1), QDate(2024, 5, 10), 10},
                  {10, QStringLiteral("ANA"), QStringLiteral("13991234567"),
                   QStringLiteral("IRACEMA"), 4, QDate(2024, 5, 1), QDate(2024, 5, 17), 3}}));

    // The day decides: on May 11th only two lines are late, by fewer days.
    request(QStringLiteral("dspAtrasos"), schema::makeOverdueRequest(QDate(2024, 5, 11)));
    QList<VariantList> rows = fetch(QStringLiteral("dspAtrasos"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][4], Variant(3));
    EXPECT_EQ(rows[0][7], Variant(33));
    EXPECT_EQ(rows[1][4], Variant(1));
    EXPECT_EQ(rows[1][7], Variant(1));
}

TEST_F(DeskProvidersTest, EmptyMeansTodayForTheOverdueList) {
    const QDate today = QDate::currentDate();
    // The dates are relative to today, so the test does not age. Of the three lines only copy 2's
    // is overdue: copy 4 is expected today and copy 5 is already back. The open lines of 2024 are
    // overdue too, but by far longer, which puts CARLA's last.
    loan(13, 3, today.addDays(-9),
         {{2, today.addDays(-2), QDate()}, {4, today, QDate()}, {5, today.addDays(-5), today}});
    request(QStringLiteral("dspAtrasos"), schema::makeOverdueRequest());
    const QList<VariantList> rows = fetch(QStringLiteral("dspAtrasos"));
    // last() may not be called on an empty list, so the test stops here if nothing came.
    ASSERT_FALSE(rows.isEmpty());
    // Today's newest overdue line is CARLA's, two days late.
    EXPECT_EQ(rows.last()[1], Variant(QStringLiteral("CARLA")));
    EXPECT_EQ(rows.last()[7], Variant(2));
    for (const VariantList& row : rows) {
        EXPECT_NE(row[6], Variant(today)) << "expected back today is not late";
    }
}

TEST_F(DeskProvidersTest, TheOpenLinesOfABorrowerWithItsName) {
    EXPECT_EQ(request(QStringLiteral("dspPendentes"), schema::makeKeyRequest(1)),
              Variant(QStringLiteral("ANA")));
    const QList<VariantList> rows = fetch(QStringLiteral("dspPendentes"));
    ASSERT_EQ(rows.size(), 2); // the returned copy 2 is not among them
    // Only the first five columns are compared: copy, title, loan, day lent and day expected. The
    // line expected on May 10 comes before copy 4's, expected on May 17.
    EXPECT_EQ(rows[0].mid(0, 5), (VariantList{1, QStringLiteral("DOM CASMURRO"), 10,
                                              QDate(2024, 5, 1), QDate(2024, 5, 10)}));
    EXPECT_EQ(rows[1][0], Variant(4));

    // A person with nothing out, and a key that is no person's.
    EXPECT_EQ(request(QStringLiteral("dspPendentes"), schema::makeKeyRequest(3)),
              Variant(QStringLiteral("CARLA")));
    EXPECT_TRUE(fetch(QStringLiteral("dspPendentes")).isEmpty());
    EXPECT_EQ(request(QStringLiteral("dspPendentes"), schema::makeKeyRequest(77)), Variant::null());
    EXPECT_TRUE(fetch(QStringLiteral("dspPendentes")).isEmpty());
}

// The error must come from the request itself, so a malformed one is stopped before any fetch.
TEST_F(DeskProvidersTest, RequestsOfAnotherShapeAreRefused) {
    struct Case {
        const char* provider;
        Variant data;
    };
    // In order: a key sent as text, a list with no key, a number too large for 32 bits, a bare
    // value where a list is expected, and a date sent as text. The cast to qint64 comes before the
    // shift because shifting a 32-bit int by 40 is undefined.
    const QList<Case> cases = {
        {"dspDevolucao", Variant(VariantList{Variant(QStringLiteral("12"))})},
        {"dspDevolucao", Variant(VariantList{})},
        {"dspDevolucao", Variant(VariantList{Variant(qint64(1) << 40)})},
        {"dspPendentes", Variant(QStringLiteral("1"))},
        {"dspAtrasos", Variant(VariantList{Variant(QStringLiteral("2024-05-20"))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        EXPECT_THROW(request(QString::fromLatin1(c.provider), c.data), Error);
    }
}
