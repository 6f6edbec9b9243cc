// The audit trail as ADMIN reads it through dspAuditoria: the rows of one
// day, oldest first, narrowed by user, table and key, after loans and
// deletions made by two librarians of other roles; those roles are refused
// in Portuguese, and the trail takes no save.
#include "platform/db/Statement.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untServidor.h"
#include "tests/support/Helpers.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <gtest/gtest.h>

#include <memory>

using namespace folio;
using namespace folio::data;
using folio::test::errorOf;
using folio::test::ModuleClient;
using folio::test::TestDatabase;
using folio::test::TestUser;

namespace {

const QString Auditoria = QString::fromLatin1(schema::dspAuditoria);
// Both the loan date and the day the trail rows are moved to, so the expected texts are worked out
// from it: 20/05/2024 for the loan, and seven days later, 27/05/2024, for the due date.
const QDate Day(2024, 5, 20);

// A librarian's desk in this process: the loan module on an attachment
// opened as their Firebird user with their role.
struct Desk {
    Desk(const QString& database, const QString& role) : user(database, role) {}
    // The order of these members is the order they are built in, and each needs the one before it:
    // the Firebird user gives the settings, the server object opens with them, the link wraps that
    // server, the module works on the link and the client drives the module. Destruction runs the
    // other way, so the user outlives the attachment opened in its name.
    TestUser user;
    server::Servidor servidor{user.settings()};
    server::LinkContext link{servidor};
    server::TRDMEmprestimo module{link};
    ModuleClient client{module};

    // Reading the trail takes two steps under one provider name: the packed request goes first,
    // and the fetch after it brings the rows that request selects. A refusal of the role comes out
    // of this method as an error, which the second test catches with errorOf.
    DataPacket audit(const schema::AuditRequest& request) {
        client.request(Auditoria, schema::makeAuditRequest(request));
        return client.fetch(Auditoria);
    }
};

// The database is declared before the desks because each desk is built from its name, and for the
// same reason it is destroyed after them. The three desks are separate users on one database, so
// what two of them do can be read by the third.
class AuditoriaTest : public ::testing::Test {
protected:
    TestDatabase database;
    Desk balcao{database.name(), QStringLiteral("BALCAO")};
    Desk acervo{database.name(), QStringLiteral("ACERVO")};
    Desk admin{database.name(), QStringLiteral("ADMIN")};

    // The data leaves something free to delete: publisher 2 has no title and copy 2 is never lent,
    // so the ACERVO desk can remove both while publisher 1 and copy 1 stay in use. The publisher
    // goes in before the title that names it, and the title before its copies.
    void SetUp() override {
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (2, 'ATICA')"));
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (1, 1, 'DOM CASMURRO', 2)"));
        // Both copies belong to title 1 and start with status D. CURRENT_DATE becomes
        // DATA_ENTRADA, which the expected text of the deleted copy later fills in with today's
        // date.
        for (int copy : {1, 2}) {
            database.exec(
                QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, 1, ?, 'D', CURRENT_DATE)"),
                {copy, copy});
        }
        // A generator set to 100 hands out 101 next, which fixes the keys of the loan and of its
        // line whatever values they were sent with.
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO TO 100"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO_ITEM TO 100"));
    }

    // Copy 1 lent to Ana at the counter's desk, as its loan form saves it:
    // loan 101, line 101.
    void lend() {
        // This fetch is made for its field definitions alone: the change and the delta below are
        // built on that layout, nested lines included.
        FieldDefs fields = balcao.client.fetch(QStringLiteral("dspEmprestimo")).fields;
        // The loan goes out with key 0 and its line points to the same 0, which ties the two
        // together until the save gives the real key. The trail then speaks of "empréstimo 101".
        Change loan = test::insertOf(fields, {{QStringLiteral("IDEMPRESTIMO"), 0},
                                              {QStringLiteral("IDPESSOA"), 1},
                                              {QStringLiteral("DATA_EMPRESTIMO"), Day}});
        // The line travels inside the loan's change as its first detail, so one apply saves both.
        // The due date is seven days after the loan, and the null return date means the copy is
        // still out.
        loan.details[0] = {
            test::insertOf(test::nestedFields(fields, QStringLiteral("sqlEmprestimo_Item")),
                           {{QStringLiteral("IDEMPRESTIMO_ITEM"), 1},
                            {QStringLiteral("IDEMPRESTIMO"), 0},
                            {QStringLiteral("IDLIVRO_ITEM"), 1},
                            {QStringLiteral("DATA_PREVISTA"), Day.addDays(7)},
                            {QStringLiteral("DATA_DEVOLUCAO"), Variant::null()}})};
        ApplyResult lent =
            balcao.client.apply(QStringLiteral("dspEmprestimo"), Delta{fields, {loan}});
        // A failed ASSERT leaves only this helper, not the test that called it. The server's
        // message is printed so that the later mismatches can be understood.
        ASSERT_EQ(lent.errorCount, 0) << lent.errors.value(0).message.toStdString();
    }

    // The SQL goes straight to the desk's own attachment, past its module. It therefore runs as
    // that desk's Firebird user and role, which are the names the trail rows are expected to
    // carry.
    static void run(Desk& desk, const QString& sql) {
        db::Statement(desk.servidor.sqlConexao, sql).execute({});
    }

    // Moves the trail's row of action on table to moment, as the database's
    // owner may (the desk's roles may not).
    void placeAt(const QString& action, const QString& table, const char* moment) {
        // The moment as a literal: a parameter would carry the day only.
        ASSERT_EQ(database.exec(QStringLiteral("UPDATE FOLIO_AUDITORIA SET MOMENTO = TIMESTAMP "
                                               "'%1' WHERE ACAO = ? AND TABELA = ?")
                                    .arg(QLatin1String(moment)),
                                {action, table}),
                  1)
            << action.toStdString() << " " << table.toStdString();
    }

    // Turns each row into one text, its values joined by "|" in field order, so that a whole
    // answer can be compared at once, order of rows included.
    static QStringList shown(const DataPacket& packet) {
        QStringList rows;
        for (const Row& row : packet.rows) {
            QStringList values;
            for (const Variant& value : row.values) {
                // A blank value shows as "-", so a missing one stands out in a failure instead of
                // leaving two separators side by side.
                values << (value.isBlank() ? QStringLiteral("-") : value.toString());
            }
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }
};

TEST_F(AuditoriaTest, AdminReadsADayOldestFirstByUserAndRecord) {
    lend();
    run(balcao, QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_DEVOLUCAO = DATE '2024-05-20' "
                               "WHERE IDEMPRESTIMO_ITEM = 101"));
    run(acervo, QStringLiteral("DELETE FROM EDITORA WHERE IDEDITORA = 2"));
    run(acervo, QStringLiteral("DELETE FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = 2"));
    // Written in another order than they are placed: the trail reads by moment.
    placeAt(QStringLiteral("EXCLUSAO"), QStringLiteral("EDITORA"), "2024-05-20 23:59:59.9999");
    // The return falls in the middle of the day, between the loan and the publisher's deletion,
    // though it is placed second. A listing by order of writing could not be taken for one by
    // moment.
    placeAt(QStringLiteral("DEVOLUCAO"), QStringLiteral("EMPRESTIMO_ITEM"),
            "2024-05-20 09:05:30.5000");
    // Midnight is the first instant of the day and must be counted in it.
    placeAt(QStringLiteral("EMPRESTIMO"), QStringLiteral("EMPRESTIMO_ITEM"),
            "2024-05-20 00:00:00.0000");
    // One ten-thousandth of a second before that midnight, the finest step a Firebird timestamp
    // has. This row belongs to the day before, so a day's range has to include its start and stop
    // short of the next midnight.
    placeAt(QStringLiteral("EXCLUSAO"), QStringLiteral("LIVRO_ITEM"), "2024-05-19 23:59:59.9999");

    const QString counter = balcao.user.name();
    const QString collection = acervo.user.name();
    // The columns are moment, user, role, action, table, key and detail. The moment is shown to
    // the second with the fraction cut, not rounded: 23:59:59.9999 below stays 23:59:59 of the
    // same day.
    const QString lent = QStringLiteral("20/05/2024 00:00:00|%1|BALCAO|EMPRESTIMO|EMPRESTIMO_ITEM|"
                                        "101|empréstimo 101, exemplar 1, previsto para 27/05/2024")
                             .arg(counter);
    const QString returned = QStringLiteral("20/05/2024 09:05:30|%1|BALCAO|DEVOLUCAO|"
                                            "EMPRESTIMO_ITEM|101|exemplar 1, devolvido em "
                                            "20/05/2024")
                                 .arg(counter);
    // A deletion says every field the record held.
    const QString publisher = QStringLiteral("20/05/2024 23:59:59|%1|ACERVO|EXCLUSAO|EDITORA|2|"
                                             "IDEDITORA: 2; EDITORA: ATICA")
                                  .arg(collection);
    const QString copy =
        QStringLiteral("19/05/2024 23:59:59|%1|ACERVO|EXCLUSAO|LIVRO_ITEM|2|"
                       "IDLIVRO_ITEM: 2; IDLIVRO: 1; ITEM: 2; STATUS: D; "
                       "DATA_ENTRADA: %2")
            .arg(collection, QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    struct Case {
        const char* what;
        schema::AuditRequest request;
        QStringList rows;
    };
    // A request lists day, user, table and key, and a part left empty does not narrow the answer.
    // The parts given must all hold: the counter's user with EDITORA 2 finds nothing, because
    // another user deleted that publisher. User and table match in either case of letters, and the
    // user holding a quote is compared as a plain value, so it matches no row.
    const QList<Case> cases = {
        {"the whole day", {Day, {}, {}, {}}, {lent, returned, publisher}},
        {"the day before", {Day.addDays(-1), {}, {}, {}}, {copy}},
        {"the day after", {Day.addDays(1), {}, {}, {}}, {}},
        {"one user, typed in lower case", {Day, collection.toLower(), {}, {}}, {publisher}},
        {"one record", {Day, {}, QStringLiteral("EMPRESTIMO_ITEM"), 101}, {lent, returned}},
        {"a key of any table", {Day.addDays(-1), {}, {}, 2}, {copy}},
        {"a table", {Day, {}, QStringLiteral("editora"), {}}, {publisher}},
        {"a user and a record of another", {Day, counter, QStringLiteral("EDITORA"), 2}, {}},
        {"a user that is SQL text", {Day, QStringLiteral("X' OR 'A' = 'A"), {}, {}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DataPacket packet = admin.audit(c.request);
        // The layout is checked for empty answers too: a day without rows still brings its
        // columns.
        EXPECT_EQ(packet.fields, schema::auditoriaLayout());
        EXPECT_EQ(shown(packet), c.rows);
    }
}

TEST_F(AuditoriaTest, OtherRolesAreRefusedAndNoSaveChangesTheTrail) {
    lend();
    // The trail of the loan line alone (the owner may clear it; no desk may).
    database.exec(QStringLiteral("DELETE FROM FOLIO_AUDITORIA WHERE ACAO <> 'EMPRESTIMO'"));
    // Counted on the database's own connection before any desk tries a save, to be compared again
    // at the end.
    const qint64 rows =
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA")).toInt64();
    // Nothing moves the row in this test, so its moment is the real time of the save, not the loan
    // date in Day. The day asked for is taken from the row itself.
    const QDate lentOn =
        database.scalar(QStringLiteral("SELECT CAST(MOMENTO AS DATE) FROM FOLIO_AUDITORIA"))
            .toDate();
    ASSERT_EQ(rows, 1);
    // Both roles must get the same message, which names the right that is lacking and the table.
    for (Desk* desk : {&balcao, &acervo}) {
        SCOPED_TRACE(desk->user.name().toStdString());
        EXPECT_EQ(errorOf([&] {
                      desk->audit({lentOn, {}, {}, {}});
                  }),
                  QStringLiteral("Sem permissão para consultar (SELECT) a tabela FOLIO_AUDITORIA: "
                                 "o papel deste usuário não tem esse direito."));
    }

    // Not even ADMIN, who may read it, writes through it.
    const DataPacket today = admin.audit({lentOn, {}, {}, {}});
    ASSERT_EQ(today.rows.size(), 1);
    const Row& row = today.rows[0];
    // The row is rebuilt as values by field name, pairing fields and values by index, because the
    // helpers that make changes expect them that way.
    test::Values old;
    for (qsizetype i = 0; i < today.fields.size(); ++i) {
        old[today.fields[i].name] = row.values[i];
    }
    // The three kinds of change are tried: an insertion, a deletion and an edit of USUARIO. Each
    // goes in a delta of its own, so that each has to earn its own refusal.
    for (const Change& change :
         {test::insertOf(today.fields, old), test::deleteOf(today.fields, old),
          test::modifyOf(today.fields, old, {{QStringLiteral("USUARIO"), QStringLiteral("X")}})}) {
        const ApplyResult result = admin.client.apply(Auditoria, Delta{today.fields, {change}});
        ASSERT_EQ(result.errorCount, 1);
        EXPECT_EQ(result.errors.value(0).message,
                  QStringLiteral("A auditoria só é lida: nenhuma linha dela é alterada, incluída "
                                 "ou excluída pelo balcão"));
    }
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA")).toInt64(),
              rows);
}

TEST(AuditRequest, OnlyAWholeRequestIsRead) {
    // Each entry breaks one rule: no data at all, no day, a user of 64 letters, a table of 32, a
    // key of 2 to the power 40, which does not fit in 32 bits, and a key sent as text instead of a
    // number.
    const QList<Variant> wrong = {
        Variant(),
        Variant(VariantList{Variant(), Variant(), Variant(), Variant()}),
        Variant(VariantList{Variant(Day), Variant(QString(64, QLatin1Char('A'))), Variant(),
                            Variant()}),
        Variant(VariantList{Variant(Day), Variant(), Variant(QString(32, QLatin1Char('A'))),
                            Variant()}),
        Variant(VariantList{Variant(Day), Variant(), Variant(), Variant(qint64(1) << 40)}),
        Variant(VariantList{Variant(Day), Variant(), Variant(), Variant(QStringLiteral("1"))}),
    };
    // An empty text from errorOf would mean the request was accepted.
    for (const Variant& data : wrong) {
        EXPECT_FALSE(errorOf([&] { schema::readAuditRequest(data); }).isEmpty());
    }
    // The way there and back: what makeAuditRequest packs, readAuditRequest must return field by
    // field.
    const schema::AuditRequest read = schema::readAuditRequest(
        schema::makeAuditRequest({Day, QStringLiteral("ANA"), QStringLiteral("LIVRO"), 7}));
    EXPECT_EQ(read.day, Day);
    EXPECT_EQ(read.user, QStringLiteral("ANA"));
    EXPECT_EQ(read.table, QStringLiteral("LIVRO"));
    EXPECT_EQ(read.key, 7);
}

} // namespace
