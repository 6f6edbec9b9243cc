// Deletions through the registration module against a real database: a
// person, copy or book that an open loan line still names is not deleted,
// the refusal says why and nothing of the batch is stored; records whose
// loans are all returned are deleted as before.
#include "server/LinkContext.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/support/LoanInvariant.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>

using namespace folio;
using namespace folio::data;
using folio::server::LinkContext;
using folio::server::TfrmServidor;
using folio::server::TRDMPrincipal;
using folio::test::ModuleClient;
using folio::test::TestDatabase;

namespace {

// These hold the names that the helpers and the later tests share; the case table spells the
// provider names out as plain text because its fields are const char*.
const QString Pessoa = QStringLiteral("dspPessoa");
const QString Livro = QStringLiteral("dspLivro");
// Names the nested field inside the book provider's records, used to find the field definitions of
// the copies. Nothing here fetches it as a provider of its own.
const QString Copies = QStringLiteral("sqlLivro_Item");

// Rows are planted with plain SQL, while the deletions go through the client, so each refusal or
// acceptance comes from the module and the database and not from how the data was set up. Each
// TEST_F gets a new fixture object and runs SetUp again, but the cases looped over inside one test
// share the same rows.
class DeletionTest : public ::testing::Test {
protected:
    // Person 2 has copies 7 and 10 out on loan 1; person 3 returned copy 11
    // (loan 2); person 4 never borrowed. Book 1 holds copies 7 and 10, book 2
    // copy 11, book 3 copy 12.
    void SetUp() override {
        // The persons go in before the loans that name them. All three are called ANA, so a
        // refusal tells them apart by key; the refusal for a copy set aside quotes the name
        // itself.
        for (int person : {2, 3, 4}) {
            database.exec(
                QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                               "ESTADO, TELEFONE) VALUES (?, 'ANA', 'R', 'B', 'C', "
                               "'SP', '1')"),
                {person});
        }
        // QUANTIDADE is taken from the length of the copy list, so it agrees with the LIVRO_ITEM
        // rows inserted below it: 2 for book 1, and 1 for books 2 and 3.
        const QList<QPair<int, QList<int>>> books = {{1, {7, 10}}, {2, {11}}, {3, {12}}};
        for (const auto& [book, copies] : books) {
            database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, "
                                         "QUANTIDADE) VALUES (?, 1, 'DOM CASMURRO', ?)"),
                          {book, int(copies.size())});
            for (int copy : copies) {
                database.exec(
                    QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, ?, 1, 'D', CURRENT_DATE)"),
                    {copy, book});
            }
        }
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (1, 2, CURRENT_DATE)"));
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (2, 3, CURRENT_DATE)"));
        // A line is open while DATA_DEVOLUCAO is NULL. This one and the next belong to loan 1, so
        // person 2 and book 1 each have two open lines.
        database.exec(QStringLiteral(
            "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
            "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (101, 1, 7, CURRENT_DATE + 7, NULL)"));
        database.exec(QStringLiteral(
            "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
            "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (102, 1, 10, CURRENT_DATE + 7, NULL)"));
        // The return date closes this line, so neither person 3, copy 11 nor book 2 is held by a
        // loan, although all of them still appear in the history.
        database.exec(QStringLiteral(
            "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
            "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (201, 2, 11, CURRENT_DATE, CURRENT_DATE)"));
        // The copies were inserted with status 'D'. The two with an open line are set to 'E' here,
        // so that status and lines tell the same story before a test begins.
        database.exec(
            QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE IDLIVRO_ITEM IN (7, 10)"));
    }

    // Every row of every table, to tell that a refused batch stored nothing.
    QList<VariantList> everything() {
        QList<VariantList> rows;
        for (const char* table :
             {"PESSOA", "LIVRO", "LIVRO_ITEM", "EMPRESTIMO", "EMPRESTIMO_ITEM"}) {
            // Sorting by the first column gives two snapshots the same row order, which SQL does
            // not promise without ORDER BY. The rows are joined into one list, so a single ==
            // finds a lost, added or changed row.
            rows += database.rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
        }
        return rows;
    }

    // Members are built in this order and destroyed in reverse: the window needs the database's
    // settings, the link needs the window, the module needs the link and the client needs the
    // module. Moving a declaration would hand a constructor an object that does not exist yet.
    TestDatabase database;
    TfrmServidor window{database.settings()};
    LinkContext link{window};
    TRDMPrincipal module{link};
    ModuleClient client{module};
};

// One row of the table below. In each row exactly one of refusal and gone is set, and refusal
// decides which branch of the test runs. The change is a function and not a value because it is
// built over field definitions that are known only after the provider has been fetched.
struct DeletionCase {
    const char* name;
    const char* provider;
    // The change log, over the provider's fields.
    std::function<Change(const FieldDefs&)> change;
    const char* refusal; // nullptr: deleted
    const char* gone;    // when deleted: a count that becomes 0
};

// Only the key is given as the old value of the deleted record; loans are not mentioned, so it is
// for the server to find the open lines.
Change deletePerson(const FieldDefs& fields, int person) {
    return test::deleteOf(fields, {{QStringLiteral("IDPESSOA"), person}});
}

// Book 'book' with copy deleted from it; renamed too when rename.
Change deleteCopy(const FieldDefs& fields, int book, int copy, bool rename = false) {
    // A copy is nested in its book, so its deletion has to travel under a record of that book even
    // when the book itself does not change. With rename, the old values also carry the title, so
    // that the change from DOM CASMURRO to OUTRO has something to start from.
    Change master =
        rename ? test::modifyOf(fields,
                                {{QStringLiteral("IDLIVRO"), book},
                                 {QStringLiteral("LIVRO"), QStringLiteral("DOM CASMURRO")}},
                                {{QStringLiteral("LIVRO"), QStringLiteral("OUTRO")}})
               : test::unmodifiedOf(fields, {{QStringLiteral("IDLIVRO"), book}});
    // Replaces the first nested change list with a single deletion. For deleteCopy(f, 1, 10, true)
    // the batch is book 1 renamed to OUTRO with copy 10 deleted beneath it, so a refusal of the
    // copy must also undo the rename.
    master.details[0] = {
        test::deleteOf(test::nestedFields(fields, Copies), {{QStringLiteral("IDLIVRO_ITEM"), copy},
                                                            {QStringLiteral("IDLIVRO"), book}})};
    return master;
}

// Names the book alone. Its copies are not listed in the change, so a refusal that counts them
// rests on what the database holds.
Change deleteBook(const FieldDefs& fields, int book) {
    return test::deleteOf(fields, {{QStringLiteral("IDLIVRO"), book}});
}

// The cases run in this order on one database, and an accepted deletion stays in force for those
// after it. The refused ones touch only person 2 and book 1, which no accepted case deletes.
// Messages are compared whole, so the wording, the keys padded to six digits and their order all
// count.
const DeletionCase Cases[] = {
    {"a person with two copies out", "dspPessoa", [](auto& f) { return deletePerson(f, 2); },
     "A pessoa 000002 tem 2 exemplares emprestados (000007, 000010); registre a devolução antes de "
     "excluir",
     nullptr},
    {"a person whose loans are returned", "dspPessoa", [](auto& f) { return deletePerson(f, 3); },
     nullptr, "SELECT COUNT(*) FROM PESSOA WHERE IDPESSOA = 3"},
    {"a person who never borrowed", "dspPessoa", [](auto& f) { return deletePerson(f, 4); },
     nullptr, "SELECT COUNT(*) FROM PESSOA WHERE IDPESSOA = 4"},
    {"a copy that is out", "dspLivro", [](auto& f) { return deleteCopy(f, 1, 7); },
     "O exemplar 000007 está emprestado (empréstimo 000001); registre a devolução antes de excluir",
     nullptr},
    {"a copy that is out, in a batch that renames its book", "dspLivro",
     [](auto& f) { return deleteCopy(f, 1, 10, true); },
     "O exemplar 000010 está emprestado (empréstimo 000001); registre a devolução antes de excluir",
     nullptr},
    {"a copy that was returned", "dspLivro", [](auto& f) { return deleteCopy(f, 2, 11); }, nullptr,
     "SELECT COUNT(*) FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = 11"},
    {"a book with two copies out", "dspLivro", [](auto& f) { return deleteBook(f, 1); },
     "O livro 000001 tem 2 exemplares emprestados (000007, 000010); registre a devolução antes de "
     "excluir",
     nullptr},
    {"a book whose copies were returned", "dspLivro", [](auto& f) { return deleteBook(f, 2); },
     nullptr, "SELECT COUNT(*) FROM LIVRO_ITEM WHERE IDLIVRO = 2"},
    {"a book never lent", "dspLivro", [](auto& f) { return deleteBook(f, 3); }, nullptr,
     "SELECT COUNT(*) FROM LIVRO WHERE IDLIVRO = 3"},
};

} // namespace

TEST_F(DeletionTest, ARecordAnOpenLoanNamesIsNotDeletedAndTheReasonIsGiven) {
    for (const DeletionCase& deletion : Cases) {
        SCOPED_TRACE(deletion.name);
        const QString provider = QString::fromLatin1(deletion.provider);
        const FieldDefs fields = client.fetch(provider).fields;
        // Taken before the batch is applied, since a refused batch has to leave exactly these
        // rows.
        const QList<VariantList> before = everything();
        const ApplyResult result = client.apply(provider, Delta{fields, {deletion.change(fields)}});
        if (deletion.refusal) {
            // The two ASSERT checks stop the test before errors[0] is read from an empty list.
            ASSERT_EQ(result.errorCount, 1);
            ASSERT_EQ(result.errors.size(), 1);
            // The expected text has accented letters in UTF-8, which fromLatin1 would turn into
            // other characters; it is enough for the plain ASCII provider names and queries.
            EXPECT_EQ(result.errors[0].message, QString::fromUtf8(deletion.refusal));
            EXPECT_EQ(everything(), before) << "nothing of the batch is stored";
        } else {
            // value(0) yields a default entry when the list is empty, where errors[0] would not be
            // allowed, so the failure message can be built even if the count and the list
            // disagree.
            ASSERT_EQ(result.errorCount, 0) << result.errors.value(0).message.toStdString();
            EXPECT_EQ(database.scalar(QString::fromLatin1(deletion.gone)), Variant(0));
            EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM")),
                      Variant(3))
                << "the history stays";
        }
        // Checked after each case, refused or accepted, so a breach is reported under the name of
        // the case that caused it.
        EXPECT_EQ(test::loanInvariantBreaches(database), QStringList());
    }
}

// Deletes the same person twice around the returns: with one of the two copies back the deletion
// is still refused, and with both back it goes through.
TEST_F(DeletionTest, APersonIsDeletedOnceTheLastCopyComesBack) {
    const FieldDefs fields = client.fetch(Pessoa).fields;
    database.exec(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_DEVOLUCAO = CURRENT_DATE "
                                 "WHERE IDEMPRESTIMO_ITEM = 101"));
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'D' WHERE IDLIVRO_ITEM = 7"));
    ApplyResult result = client.apply(Pessoa, Delta{fields, {deletePerson(fields, 2)}});
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_EQ(result.errors[0].message,
              QStringLiteral("A pessoa 000002 tem 1 exemplar emprestado (000010); registre a "
                             "devolução antes de excluir"));

    database.exec(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_DEVOLUCAO = CURRENT_DATE"));
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'D'"));
    result = client.apply(Pessoa, Delta{fields, {deletePerson(fields, 2)}});
    EXPECT_EQ(result.errorCount, 0);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA WHERE IDPESSOA = 2")),
              Variant(0));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO WHERE IDPESSOA = 2")),
              Variant(1))
        << "the loan stays in the history, with an empty name";
}

TEST_F(DeletionTest, AnActiveHoldKeepsItsReaderItsCopySetAsideAndItsBook) {
    // Copy 12 (book 3) is set aside for person 4; person 3 waits for book 2.
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'R' WHERE IDLIVRO_ITEM = 12"));
    database.exec(QStringLiteral(
        "INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM, SITUACAO, IDLIVRO_ITEM, "
        "DATA_SEPARACAO, RETIRAR_ATE) VALUES (1, 3, 4, 1, 'S', 12, CURRENT_DATE, CURRENT_DATE + "
        "7)"));
    // Names no copy, dates or SITUACAO, so the table fills those columns itself; the last case
    // expects the hold to count as active all the same.
    database.exec(QStringLiteral("INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM) "
                                 "VALUES (2, 2, 3, 2)"));
    // In each case only a hold can be the reason: person 4 and copy 12 have no loan line, and the
    // one line of book 2's copy 11 is returned. The provider is a reference to a constant of this
    // file, which outlives the array.
    const struct {
        const char* name;
        const QString& provider;
        std::function<Change(const FieldDefs&)> change;
        QString refusal;
    } cases[] = {
        {"the reader", Pessoa, [](auto& f) { return deletePerson(f, 4); },
         QStringLiteral("A pessoa 000004 tem 1 reserva ativa (000001); cancele-a antes de "
                        "excluir")},
        {"the copy set aside", Livro, [](auto& f) { return deleteCopy(f, 3, 12); },
         QStringLiteral("O exemplar 000012 está separado para a reserva 000001 de ANA; cancele a "
                        "reserva antes de excluir")},
        {"the book waited for", Livro, [](auto& f) { return deleteBook(f, 2); },
         QStringLiteral("O livro 000002 tem 1 reserva ativa (000002); cancele-a antes de "
                        "excluir")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldDefs fields = client.fetch(c.provider).fields;
        const QList<VariantList> before = everything();
        const ApplyResult result = client.apply(c.provider, Delta{fields, {c.change(fields)}});
        ASSERT_EQ(result.errors.size(), 1);
        EXPECT_EQ(result.errors[0].message, c.refusal);
        EXPECT_EQ(everything(), before);
    }
    // Once cancelled, the hold keeps nothing.
    database.exec(QStringLiteral("UPDATE RESERVA SET SITUACAO = 'C' WHERE IDRESERVA = 2"));
    const FieldDefs fields = client.fetch(Livro).fields;
    EXPECT_EQ(client.apply(Livro, Delta{fields, {deleteBook(fields, 2)}}).errorCount, 0);
    EXPECT_EQ(test::loanInvariantBreaches(database), QStringList());
}
