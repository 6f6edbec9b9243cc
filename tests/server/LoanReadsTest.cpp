// What the counter's calls read of a library: a loan save, a return and a
// renewal, with the rules on, and the checks that refuse to delete a person,
// a copy or a book with open lines, read the rows of their borrower, loan
// and copies, not the open lines of the whole library; so do a return that
// sets its copy aside for a reader waiting, and a new copy set aside as it
// is stored. Each call is made in a
// library whose other borrowers hold 20,000 open lines and again once they
// hold 40,000; the server's attachment must read no more lines, and fetch
// hardly more pages, in the larger library.
//
// The database is new, so its index statistics were never computed: the
// case in which Firebird's optimizer, left alone, walked every open line
// for the return date's IS NULL.
#include "platform/db/Statement.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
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
using folio::server::TRDMPrincipal;
using folio::test::ModuleClient;
using folio::test::TestDatabase;
using folio::test::Values;

namespace {

constexpr int Ana = 1;
const QDate Today = QDate::currentDate();

// What an attachment has read so far.
struct Reads {
    qint64 lines = 0; // records of EMPRESTIMO_ITEM, through an index or not
    qint64 loans = 0; // records of EMPRESTIMO
    qint64 pages = 0; // page fetches, all tables and indexes
};

class LoanReadsTest : public ::testing::Test {
protected:
    TestDatabase database;
    TfrmServidor window{database.settings()};
    LinkContext link{window};
    TRDMEmprestimo module{link};
    ModuleClient client{module};
    TRDMPrincipal registration{link};
    ModuleClient registry{registration};
    FieldDefs fields = client.fetch(QString::fromLatin1(schema::dspEmprestimo)).fields;
    FieldDefs lineFields = test::nestedFields(fields, QStringLiteral("sqlEmprestimo_Item"));
    qint64 attachment = 0;

    void SetUp() override {
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (1, 1, 'DOM CASMURRO', 20)"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (2, 1, 'QUINCAS BORBA', 0)"));
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', "
                           "'1')"));
        // Copies 1 to 30. Ana holds copies 1 to 8 (loan 1, due in a week)
        // and returns and renews among them. Each round lends one more copy
        // (9, 10, 11) to a borrower of its own (11, 12, 13), who holds two
        // already (loans 2 to 4, copies 21 to 26): every round's borrowers
        // stand as the others did in theirs.
        database.exec(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 30) DO BEGIN "
            "INSERT INTO LIVRO_ITEM VALUES (:I, 1, :I, IIF(:I <= 8 OR :I > 20, 'E', 'D'), "
            "CURRENT_DATE); I = I + 1; END "
            "INSERT INTO EMPRESTIMO VALUES (1, 1, CURRENT_DATE); "
            "I = 1; WHILE (I <= 8) DO BEGIN "
            "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
            "DATA_PREVISTA) VALUES (:I, 1, :I, CURRENT_DATE + 7); I = I + 1; END "
            "I = 0; WHILE (I < 3) DO BEGIN "
            "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, TELEFONE) "
            "VALUES (11 + :I, 'BIA', 'R', 'B', 'C', 'SP', '1'); "
            "INSERT INTO EMPRESTIMO VALUES (2 + :I, 11 + :I, CURRENT_DATE); "
            "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
            "DATA_PREVISTA) VALUES (21 + 2 * :I, 2 + :I, 21 + 2 * :I, CURRENT_DATE + 7); "
            "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
            "DATA_PREVISTA) VALUES (22 + 2 * :I, 2 + :I, 22 + 2 * :I, CURRENT_DATE + 7); "
            "I = I + 1; END END"));
        // Book 3 has no copy yet, book 4 three, lent to Ana in loan 1
        // (copies and lines 31 to 33); borrowers 11 to 13 wait for each, in
        // that order.
        database.exec(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
            "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
            "VALUES (3, 1, 'MEMORIAL DE AIRES', 0); "
            "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
            "VALUES (4, 1, 'ESAU E JACO', 3); "
            "WHILE (I < 3) DO BEGIN "
            "INSERT INTO LIVRO_ITEM VALUES (31 + :I, 4, 1 + :I, 'E', CURRENT_DATE); "
            "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
            "DATA_PREVISTA) VALUES (31 + :I, 1, 31 + :I, CURRENT_DATE + 7); "
            "INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM) "
            "VALUES (1 + :I, 3, 11 + :I, 1 + :I); "
            "INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM) "
            "VALUES (4 + :I, 4, 11 + :I, 4 + :I); "
            "I = I + 1; END END"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDRESERVA TO 6"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO_ITEM TO 50"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO TO 1000000"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO_ITEM TO 1000000"));
        database.exec(QStringLiteral("UPDATE PARAMETROS SET MAX_EXEMPLARES = 50, "
                                     "BLOQUEAR_ATRASO = 'S', MAX_RENOVACOES = 50"));
        db::Statement self(window.sqlConexao,
                           QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
        auto cursor = self.open({});
        VariantList row;
        ASSERT_TRUE(cursor->fetch(row));
        attachment = row[0].toInt64();
        cursor->close();
    }

    // Other borrowers (from first on, one line each; keys of their copies,
    // loans and lines 100 above) with open lines of copies of book 2,
    // lent a month ago and due between a month ago and a month ahead: most
    // of the library's open lines are theirs, half of them overdue.
    void lendToOthers(int first, int count) {
        database.exec(
            QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER; BEGIN I = %1; WHILE (I < %1 + %2) DO BEGIN "
                "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, TELEFONE) "
                "VALUES (:I, 'BENTO', 'R', 'B', 'C', 'SP', '1'); "
                "INSERT INTO LIVRO_ITEM VALUES (100 + :I, 2, :I, 'E', CURRENT_DATE); "
                "INSERT INTO EMPRESTIMO VALUES (100 + :I, :I, CURRENT_DATE - 30); "
                "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
                "DATA_PREVISTA) VALUES (100 + :I, 100 + :I, 100 + :I, "
                "CURRENT_DATE - 30 + MOD(:I, 60)); "
                "I = I + 1; END END")
                .arg(first)
                .arg(count));
    }

    Reads reads() {
        const QList<VariantList> rows = database.rows(
            QStringLiteral("SELECT COALESCE(SUM(IIF(T.MON$TABLE_NAME = 'EMPRESTIMO_ITEM', "
                           "R.MON$RECORD_IDX_READS + R.MON$RECORD_SEQ_READS, 0)), 0), "
                           "COALESCE(SUM(IIF(T.MON$TABLE_NAME = 'EMPRESTIMO', "
                           "R.MON$RECORD_IDX_READS + R.MON$RECORD_SEQ_READS, 0)), 0), "
                           "(SELECT IO.MON$PAGE_FETCHES FROM MON$ATTACHMENTS A "
                           "JOIN MON$IO_STATS IO ON IO.MON$STAT_ID = A.MON$STAT_ID "
                           "WHERE A.MON$ATTACHMENT_ID = ?) "
                           "FROM MON$ATTACHMENTS A "
                           "JOIN MON$TABLE_STATS T ON T.MON$STAT_ID = A.MON$STAT_ID "
                           "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = T.MON$RECORD_STAT_ID "
                           "WHERE A.MON$ATTACHMENT_ID = ?"),
            {attachment, attachment});
        return {rows[0][0].toInt64(), rows[0][1].toInt64(), rows[0][2].toInt64()};
    }

    void lend(int copy, int person) {
        Change loan = test::insertOf(fields, {{QStringLiteral("IDEMPRESTIMO"), 0},
                                              {QStringLiteral("IDPESSOA"), person},
                                              {QStringLiteral("DATA_EMPRESTIMO"), Today}});
        loan.details[0].append(
            test::insertOf(lineFields, {{QStringLiteral("IDEMPRESTIMO_ITEM"), 1},
                                        {QStringLiteral("IDEMPRESTIMO"), 0},
                                        {QStringLiteral("IDLIVRO_ITEM"), copy},
                                        {QStringLiteral("DATA_PREVISTA"), Today.addDays(7)}}));
        expectApplied(
            client.apply(QString::fromLatin1(schema::dspEmprestimo), Delta{fields, {loan}}));
    }

    // As the return desk does it: the copy's open line, its loan, the save.
    void giveBack(int copy) {
        client.request(QString::fromLatin1(schema::dspDevolucao), schema::makeKeyRequest(copy));
        const DataPacket line = client.fetch(QString::fromLatin1(schema::dspDevolucao));
        ASSERT_EQ(line.rows.size(), 1) << "copy " << copy;
        const int loanKey = line.rows[0].values[1].toInt();
        const DataPacket loan = client.fetch(QString::fromLatin1(schema::dspEmprestimo),
                                             {{QStringLiteral("IDEMPRESTIMO"), loanKey}});
        ASSERT_EQ(loan.rows.size(), 1);
        Change master = test::unmodifiedOf(
            fields, {{QStringLiteral("IDEMPRESTIMO"), loanKey}, {QStringLiteral("IDPESSOA"), Ana}});
        for (const Row& row : loan.rows[0].details.value(0)) {
            if (row.values[2].toInt() != copy) {
                continue;
            }
            Values old;
            for (int f = 0; f < lineFields.size(); ++f) {
                old[lineFields[f].name] = row.values.value(f);
            }
            master.details[0].append(
                test::modifyOf(lineFields, old, {{QStringLiteral("DATA_DEVOLUCAO"), Today}}));
        }
        ASSERT_EQ(master.details[0].size(), 1) << "copy " << copy;
        expectApplied(
            client.apply(QString::fromLatin1(schema::dspEmprestimo), Delta{fields, {master}}));
    }

    // As the renewal does it: the borrower's open lines, one renewed.
    void renew(int copy) {
        const DataPacket open = client.fetch(QString::fromLatin1(schema::dspRenovacao),
                                             {{QStringLiteral("IDPESSOA"), Ana}});
        QList<Change> changes;
        for (const Row& row : open.rows) {
            Values old;
            for (int f = 0; f < open.fields.size(); ++f) {
                old[open.fields[f].name] = row.values[f];
            }
            if (old[QStringLiteral("IDLIVRO_ITEM")].toInt() == copy) {
                changes.append(test::modifyOf(open.fields, old,
                                              {{QStringLiteral("RENOVACOES"),
                                                old[QStringLiteral("RENOVACOES")].toInt() + 1}}));
            }
        }
        ASSERT_EQ(changes.size(), 1) << "copy " << copy;
        expectApplied(
            client.apply(QString::fromLatin1(schema::dspRenovacao), Delta{open.fields, changes}));
    }

    // A new copy of book 3 saved in "Livros": set aside, as it is stored, for
    // the first reader waiting (its open lines are read to be sure it has
    // none).
    void addHeldCopy(int round) {
        const FieldDefs defs = registry.fetch(QString::fromLatin1(schema::dspLivro)).fields;
        Change book = test::unmodifiedOf(defs, {{QStringLiteral("IDLIVRO"), 3}});
        book.details[0] = {test::insertOf(test::nestedFields(defs, QStringLiteral("sqlLivro_Item")),
                                          {{QStringLiteral("IDLIVRO_ITEM"), 1},
                                           {QStringLiteral("IDLIVRO"), 3},
                                           {QStringLiteral("ITEM"), 1 + round},
                                           {QStringLiteral("STATUS"), QStringLiteral("D")},
                                           {QStringLiteral("DATA_ENTRADA"), Today}})};
        expectApplied(registry.apply(QString::fromLatin1(schema::dspLivro), Delta{defs, {book}}));
        ASSERT_EQ(
            database.scalar(QStringLiteral("SELECT SITUACAO FROM RESERVA WHERE IDRESERVA = ?"),
                            {1 + round}),
            Variant(QStringLiteral("S")))
            << "round " << round;
    }

    // A deletion that an open line refuses, through the registration module.
    void refuseDeletion(const char* provider, const std::function<Change(const FieldDefs&)>& of) {
        const FieldDefs defs = registry.fetch(QString::fromLatin1(provider)).fields;
        const ApplyResult result =
            registry.apply(QString::fromLatin1(provider), Delta{defs, {of(defs)}});
        ASSERT_EQ(result.errorCount, 1) << "an open line refuses it";
    }

    static void expectApplied(const ApplyResult& result) {
        ASSERT_EQ(result.errorCount, 0)
            << (result.errors.isEmpty() ? QString() : result.errors[0].message).toStdString();
    }
};

TEST_F(LoanReadsTest, SavesReturnsAndRenewalsReadTheBorrowersRowsWhateverTheLibraryHolds) {
    struct Case {
        const char* what;
        std::function<void(int round)> call; // round 0: warm-up, 1: small, 2: large library
    };
    const QList<Case> cases{
        {"a loan save of one copy", [&](int round) { lend(9 + round, 11 + round); }},
        {"a return", [&](int round) { giveBack(1 + round); }},
        {"a renewal", [&](int round) { renew(4 + round); }},
        // The checks of a deletion read the same open lines.
        {"a refused deletion of a person",
         [&](int round) {
             refuseDeletion("dspPessoa", [&](const FieldDefs& f) {
                 return test::deleteOf(f, {{QStringLiteral("IDPESSOA"), 11 + round}});
             });
         }},
        {"a refused deletion of a copy",
         [&](int round) {
             refuseDeletion("dspLivro", [&](const FieldDefs& f) {
                 Change book = test::unmodifiedOf(f, {{QStringLiteral("IDLIVRO"), 1}});
                 book.details[0] = {
                     test::deleteOf(test::nestedFields(f, QStringLiteral("sqlLivro_Item")),
                                    {{QStringLiteral("IDLIVRO_ITEM"), 21 + 2 * round},
                                     {QStringLiteral("IDLIVRO"), 1}})};
                 return book;
             });
         }},
        {"a refused deletion of a book",
         [&](int) {
             refuseDeletion("dspLivro", [&](const FieldDefs& f) {
                 return test::deleteOf(f, {{QStringLiteral("IDLIVRO"), 1}});
             });
         }},
        // The holds.
        {"a return that sets the copy aside for a reader waiting",
         [&](int round) {
             giveBack(31 + round);
             ASSERT_EQ(
                 database.scalar(QStringLiteral("SELECT SITUACAO FROM RESERVA WHERE IDRESERVA = ?"),
                                 {4 + round}),
                 Variant(QStringLiteral("S")))
                 << "round " << round;
         }},
        {"a new copy set aside for a reader waiting", [&](int round) { addHeldCopy(round); }},
    };
    lendToOthers(100, 20);
    // The statements prepared, the server's caches warm.
    for (const Case& c : cases) {
        c.call(0);
    }
    auto measure = [&](int round) {
        QList<Reads> all;
        for (const Case& c : cases) {
            const Reads before = reads();
            c.call(round);
            const Reads after = reads();
            all.append({after.lines - before.lines, after.loans - before.loans,
                        after.pages - before.pages});
        }
        return all;
    };
    // Both libraries large enough that their indexes are as deep: what grows
    // from one to the other is what a call walks.
    lendToOthers(120, 20000);
    const QList<Reads> small = measure(1);
    lendToOthers(20120, 20000);
    const QList<Reads> large = measure(2);

    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_LE(large[i].lines, small[i].lines)
            << "lines read, 20,000 other open lines: " << small[i].lines;
        EXPECT_LE(large[i].loans, small[i].loans)
            << "loans read, 20,000 other open lines: " << small[i].loans;
        // Writing into larger tables and indexes costs a few fetches more; a
        // walk of the library's open lines, or of every line's key, fetches
        // a page per few hundred lines (40 and more here), a record per line.
        EXPECT_LE(large[i].pages, small[i].pages + 20)
            << "pages fetched, 20,000 other open lines: " << small[i].pages;
    }
}

} // namespace
