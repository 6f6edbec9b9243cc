// Every save through the desk leaves its audit row in the same
// transaction, naming the librarian logged in and their role, with the
// record's key and its fields: all of an insert, the old and new values of
// what a change changed, all the old ones of a deletion; a change of the
// rules the same. An override records the librarian and the machine, never
// the name the desk sends.
#include "platform/data/Params.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <QSysInfo>

#include <gtest/gtest.h>

using namespace folio;
using namespace folio::data;
using folio::test::ModuleClient;
using folio::test::TestDatabase;
using folio::test::TestUser;
using folio::test::Values;

namespace {

// A librarian's desk of this process, logged in.
struct Desk {
    // Creates a database user with the role and logs in through the link. The body runs after all
    // the members are built, so the modules exist before the login; they work through the same
    // link and so act as this user.
    Desk(const TestDatabase& database, const QString& role)
        : user(database.name(), role), link(database.settings()) {
        link.servidor().Entrar(user.name(), user.password());
    }
    // Declared first and so destroyed last: the link and the modules that use this login are gone
    // before the user is.
    TestUser user;
    // Shared by both modules, so a single login covers the registers and the loans.
    server::LinkContext link;
    server::TRDMPrincipal principal{link};
    server::TRDMEmprestimo loans{link};
    // The two clients reach different modules: registers asks TRDMPrincipal for publishers,
    // persons and books, and lending asks TRDMEmprestimo for loans and the rules.
    ModuleClient registers{principal};
    ModuleClient lending{loans};

    // Gives an empty string on success and the first error's message otherwise. Tests compare it
    // with QString(), so a refusal shows its reason in the failure output instead of a bare count.
    static QString firstError(const ApplyResult& result) {
        return result.errorCount == 0 ? QString() : result.errors.value(0).message;
    }
};

class AuditTrailTest : public ::testing::Test {
protected:
    void SetUp() override {
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
        // The next key issued is 11, which cannot be mistaken for the publisher 1 inserted above
        // nor for the 0 that a new record is sent with.
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEDITORA TO 10"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDPESSOA TO 10"));
        // What the set-up wrote is none of the test's.
        database.exec(QStringLiteral("DELETE FROM FOLIO_AUDITORIA"));
    }

    // The trail's rows, oldest first: who|role|action|table|key|detail.
    QStringList trail() {
        QStringList rows;
        // TRIM takes off padding blanks so that names and roles compare exactly. Rows of the same
        // moment are ordered by action and table: a book saved with its copy gives two INCLUSAO
        // rows, LIVRO before LIVRO_ITEM.
        for (const VariantList& row : database.rows(QStringLiteral(
                 "SELECT TRIM(USUARIO), TRIM(PAPEL), ACAO, TABELA, CHAVE, DETALHE FROM "
                 "FOLIO_AUDITORIA ORDER BY MOMENTO, ACAO, TABELA"))) {
            QStringList values;
            for (const Variant& value : row) {
                // A blank value becomes a dash, so an empty column stays visible between the bars.
                values << (value.isBlank() ? QStringLiteral("-") : value.toString());
            }
            rows << values.join(QLatin1Char('|'));
        }
        // Reading empties the trail, so each call returns only what was written since the one
        // before. Calling it twice for one save would give nothing the second time.
        database.exec(QStringLiteral("DELETE FROM FOLIO_AUDITORIA"));
        return rows;
    }

    // Each test's desks are locals built on this member, so they are gone before it is destroyed.
    TestDatabase database;
};

} // namespace

TEST_F(AuditTrailTest, EveryInsertChangeAndDeletionNamesTheLibrarianAndTheFields) {
    // Three logins on one database, each with a role of its own. The expected rows carry the name
    // and role of the desk that saved, so a row credited to another login would show.
    Desk acervo(database, QStringLiteral("ACERVO"));
    Desk balcao(database, QStringLiteral("BALCAO"));
    Desk admin(database, QStringLiteral("ADMIN"));
    const QString collection = acervo.user.name();
    const QString counter = balcao.user.name();
    // The field definitions come from the providers themselves, so that the changes built below
    // have the layout the server expects back.
    const FieldDefs publishers = acervo.registers.fetch(QStringLiteral("dspEditora")).fields;
    const FieldDefs persons = balcao.registers.fetch(QStringLiteral("dspPessoa")).fields;
    const FieldDefs books = acervo.registers.fetch(QStringLiteral("dspLivro")).fields;
    // Sent with key 0, which the server replaces from the generator: with GEN_IDLIVRO at 20 the
    // book is stored as 21, and the trail must show 21.
    Change book =
        test::insertOf(books, {{QStringLiteral("IDLIVRO"), 0},
                               {QStringLiteral("IDEDITORA"), 1},
                               {QStringLiteral("LIVRO"), QStringLiteral("IRACEMA")},
                               {QStringLiteral("QUANTIDADE"), 1},
                               {QStringLiteral("AUTOR"), QStringLiteral("José de Alencar")},
                               {QStringLiteral("ANO"), 1865}});
    // The copy refers to its book by the same provisional 0 and carries a provisional key 1 of its
    // own. Stored, it is copy 31 of book 21, so the audit row must be written from the final keys
    // and not from those sent.
    book.details[0] = {test::insertOf(test::nestedFields(books, QStringLiteral("sqlLivro_Item")),
                                      {{QStringLiteral("IDLIVRO_ITEM"), 1},
                                       {QStringLiteral("IDLIVRO"), 0},
                                       {QStringLiteral("ITEM"), 1},
                                       {QStringLiteral("STATUS"), QStringLiteral("D")},
                                       {QStringLiteral("DATA_ENTRADA"), QDate(2026, 12, 1)}})};
    // Book and copy keys start from different tens, so that 21 and 31 in the expected text show
    // which generator each came from.
    database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO TO 20"));
    database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO_ITEM TO 30"));
    // The same values as the person inserted in SetUp; they serve as the old side of the first
    // change to ANA.
    const Values ana = {{QStringLiteral("IDPESSOA"), 1},
                        {QStringLiteral("PESSOA"), QStringLiteral("ANA")},
                        {QStringLiteral("ENDERECO"), QStringLiteral("R")},
                        {QStringLiteral("BAIRRO"), QStringLiteral("B")},
                        {QStringLiteral("CIDADE"), QStringLiteral("C")},
                        {QStringLiteral("ESTADO"), QStringLiteral("SP")},
                        {QStringLiteral("TELEFONE"), QStringLiteral("1")}};
    // ANA as she stands after the case that changes her address and phone. AVISO_POR is 'E'
    // although no statement here sets it, so that is the value a new person gets; the later case
    // changes it to 'C'.
    Values anaMoved = ana;
    anaMoved[QStringLiteral("ENDERECO")] = QStringLiteral("RUA NOVA");
    anaMoved[QStringLiteral("TELEFONE")] = QStringLiteral("555");
    anaMoved[QStringLiteral("AVISO_POR")] = QStringLiteral("E");
    // The desk is held by pointer, so that each case saves through the login it names without
    // copying a desk.
    struct Case {
        const char* what;
        Desk* desk;
        QString provider;
        Delta delta;
        QStringList rows;
    };
    // The order matters, since the cases share one database. The publisher deleted is the 11
    // inserted by the first case, the catalogue change works on the book 21 saved just before it,
    // and the last case starts from anaMoved. An insert lists every field, with nulls written as
    // nulo, while a change lists only the fields that differ, as old -> new.
    const QList<Case> cases = {
        {"a publisher inserted",
         &acervo,
         QStringLiteral("dspEditora"),
         Delta{
             publishers,
             {test::insertOf(publishers, {{QStringLiteral("IDEDITORA"), 0},
                                          {QStringLiteral("EDITORA"), QStringLiteral("ROCCO")}})}},
         {QStringLiteral("%1|ACERVO|INCLUSAO|EDITORA|11|IDEDITORA: 11; EDITORA: ROCCO")
              .arg(collection)}},
        {"a publisher renamed",
         &acervo,
         QStringLiteral("dspEditora"),
         Delta{publishers,
               {test::modifyOf(publishers,
                               {{QStringLiteral("IDEDITORA"), 1},
                                {QStringLiteral("EDITORA"), QStringLiteral("GARNIER")}},
                               {{QStringLiteral("EDITORA"), QStringLiteral("B. L. GARNIER")}})}},
         {QStringLiteral("%1|ACERVO|ALTERACAO|EDITORA|1|EDITORA: GARNIER -> B. L. GARNIER")
              .arg(collection)}},
        {"a publisher deleted",
         &acervo,
         QStringLiteral("dspEditora"),
         Delta{
             publishers,
             {test::deleteOf(publishers, {{QStringLiteral("IDEDITORA"), 11},
                                          {QStringLiteral("EDITORA"), QStringLiteral("ROCCO")}})}},
         {QStringLiteral("%1|ACERVO|EXCLUSAO|EDITORA|11|IDEDITORA: 11; EDITORA: ROCCO")
              .arg(collection)}},
        {"a book with its copy",
         &acervo,
         QStringLiteral("dspLivro"),
         Delta{books, {book}},
         {QStringLiteral("%1|ACERVO|INCLUSAO|LIVRO|21|IDLIVRO: 21; IDEDITORA: 1; LIVRO: IRACEMA; "
                         "QUANTIDADE: 1; AUTOR: José de Alencar; ISBN: nulo; ANO: 1865; EDICAO: "
                         "nulo; ASSUNTO: nulo; CLASSIFICACAO: nulo")
              .arg(collection),
          QStringLiteral("%1|ACERVO|INCLUSAO|LIVRO_ITEM|31|IDLIVRO_ITEM: 31; IDLIVRO: 21; ITEM: 1; "
                         "STATUS: D; DATA_ENTRADA: 01/12/2026")
              .arg(collection)}},
        {"a book's catalogue fields changed",
         &acervo,
         QStringLiteral("dspLivro"),
         Delta{books,
               {test::modifyOf(books,
                               {{QStringLiteral("IDLIVRO"), 21},
                                {QStringLiteral("IDEDITORA"), 1},
                                {QStringLiteral("LIVRO"), QStringLiteral("IRACEMA")},
                                {QStringLiteral("QUANTIDADE"), 1},
                                {QStringLiteral("AUTOR"), QStringLiteral("José de Alencar")},
                                {QStringLiteral("ANO"), 1865}},
                               {{QStringLiteral("ASSUNTO"), QStringLiteral("Romance indianista")},
                                {QStringLiteral("CLASSIFICACAO"), QStringLiteral("869.3")}})}},
         {QStringLiteral("%1|ACERVO|ALTERACAO|LIVRO|21|ASSUNTO: nulo -> Romance indianista; "
                         "CLASSIFICACAO: nulo -> 869.3")
              .arg(collection)}},
        {"a person's address and phone changed",
         &balcao,
         QStringLiteral("dspPessoa"),
         Delta{persons,
               {test::modifyOf(persons, ana,
                               {{QStringLiteral("ENDERECO"), QStringLiteral("RUA NOVA")},
                                {QStringLiteral("TELEFONE"), QStringLiteral("555")}})}},
         {QStringLiteral("%1|BALCAO|ALTERACAO|PESSOA|1|ENDERECO: R -> RUA NOVA; TELEFONE: 1 -> "
                         "555")
              .arg(counter)}},
        {"a person's notices by letter, an address given",
         &balcao,
         QStringLiteral("dspPessoa"),
         Delta{persons,
               {test::modifyOf(persons, anaMoved,
                               {{QStringLiteral("EMAIL"), QStringLiteral("ana@leitores.example")},
                                {QStringLiteral("AVISO_POR"), QStringLiteral("C")}})}},
         {QStringLiteral("%1|BALCAO|ALTERACAO|PESSOA|1|EMAIL: nulo -> ana@leitores.example; "
                         "AVISO_POR: E -> C")
              .arg(counter)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Checked before the trail, so that a refused save is reported with its message and not
        // only as missing audit rows.
        EXPECT_EQ(Desk::firstError(c.desk->registers.apply(c.provider, c.delta)), QString());
        // Compares the whole list: an extra row fails as much as a missing one. It also leaves the
        // trail empty for the next case.
        EXPECT_EQ(trail(), c.rows);
    }

    // The rules, by the ADMIN: each field changed, old and new.
    const DataPacket rules = admin.lending.fetch(QString::fromLatin1(schema::dspParametros));
    // Fatal, because the loop below reads row 0.
    ASSERT_EQ(rules.rows.size(), 1);
    Values old;
    // A packet's row holds its values by position. Pairing each with its field's name gives the
    // complete old record that modifyOf is handed.
    for (qsizetype i = 0; i < rules.fields.size(); ++i) {
        old[rules.fields[i].name] = rules.rows[0].values[i];
    }
    EXPECT_EQ(Desk::firstError(admin.lending.apply(
                  QString::fromLatin1(schema::dspParametros),
                  Delta{rules.fields,
                        {test::modifyOf(
                            rules.fields, old,
                            {{QStringLiteral("MAX_EXEMPLARES"), 3},
                             {QStringLiteral("BLOQUEAR_ATRASO"), QStringLiteral("S")},
                             {QStringLiteral("AVISO_ATRASO3"), 21},
                             {QStringLiteral("BIBLIOTECA"), QStringLiteral("Biblioteca de Itu")},
                             {QStringLiteral("EMAIL_BIBLIOTECA"),
                              QStringLiteral("avisos@itu.example")}})}})),
              QString());
    // Five changed fields give a single row, with the action REGRAS where other tables have
    // ALTERACAO. The old values are the defaults, such as 0 for MAX_EXEMPLARES and 14 for
    // AVISO_ATRASO3, and fields left alone do not appear.
    EXPECT_EQ(trail(), QStringList{QStringLiteral("%1|ADMIN|REGRAS|PARAMETROS|1|MAX_EXEMPLARES: "
                                                  "0 -> 3; BLOQUEAR_ATRASO: N -> S; "
                                                  "AVISO_ATRASO3: 14 -> 21; BIBLIOTECA: "
                                                  "Biblioteca -> Biblioteca de Itu; "
                                                  "EMAIL_BIBLIOTECA: nulo -> avisos@itu.example")
                                       .arg(admin.user.name())});
}

TEST_F(AuditTrailTest, AnOverrideRecordsTheLibrarianAndTheMachineNotTheDesksWords) {
    database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                 "(1, 1, 'DOM CASMURRO', 2)"));
    // Copy 1 is the one already out, and copy 2, in state 'D', is the one the new loan takes.
    database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'E', CURRENT_DATE)"));
    database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (2, 1, 2, 'D', CURRENT_DATE)"));
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (1, 1, CURRENT_DATE - 10)"));
    // Due three days ago and without a return date, so ANA has an overdue copy when she asks for
    // another.
    database.exec(
        QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, "
                       "IDLIVRO_ITEM, DATA_PREVISTA) VALUES (1, 1, 1, CURRENT_DATE - 3)"));
    // The block is off by default. Without this line the new loan would need no override, and
    // there would be none to record.
    database.exec(QStringLiteral("UPDATE PARAMETROS SET BLOQUEAR_ATRASO = 'S'"));
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO TO 10"));
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO_ITEM TO 10"));
    Desk balcao(database, QStringLiteral("BALCAO"));
    // The local account the socket server found for the desk's connection.
    balcao.link.setPeerAccount(4321);

    FieldDefs fields = balcao.lending.fetch(QStringLiteral("dspEmprestimo")).fields;
    Change loan =
        test::insertOf(fields, {{QStringLiteral("IDEMPRESTIMO"), 0},
                                {QStringLiteral("IDPESSOA"), 1},
                                {QStringLiteral("DATA_EMPRESTIMO"), QDate::currentDate()}});
    // The line refers to its loan by the provisional key 0 and asks for copy 2, due in seven days
    // and not returned.
    loan.details[0] = {
        test::insertOf(test::nestedFields(fields, QStringLiteral("sqlEmprestimo_Item")),
                       {{QStringLiteral("IDEMPRESTIMO_ITEM"), 1},
                        {QStringLiteral("IDEMPRESTIMO"), 0},
                        {QStringLiteral("IDLIVRO_ITEM"), 2},
                        {QStringLiteral("DATA_PREVISTA"), QDate::currentDate().addDays(7)},
                        {QStringLiteral("DATA_DEVOLUCAO"), Variant::null()}})};
    // The request to override travels beside the delta as a packed parameter. Its text names
    // another user and place on purpose: it has to lift the block, but none of it may reach the
    // record.
    Variant owner =
        packParams({Param{QString::fromLatin1(schema::optionLiberar), FieldType::String,
                          ParamType::Input, Variant(QStringLiteral("SYSDBA na mesa do diretor"))}});
    // No error means that the loan was accepted in spite of the overdue copy.
    EXPECT_EQ(Desk::firstError(balcao.lending.apply(QStringLiteral("dspEmprestimo"),
                                                    Delta{fields, {loan}}, 0, owner)),
              QString());
    // The station is put together from what the server knows: the login, the host's name and the
    // account number set on the link. An exact match leaves no room for the words sent in the
    // parameter.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT ESTACAO FROM LIBERACAO")),
              (QList<VariantList>{{QStringLiteral("%1 em %2 (conta local uid 4321)")
                                       .arg(balcao.user.name(), QSysInfo::machineHostName())}}));
    // Filtered by action because the set-up's statements and the loan itself can leave audit rows
    // too.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT TRIM(USUARIO) FROM FOLIO_AUDITORIA WHERE "
                                             "ACAO = 'LIBERACAO'")),
              Variant(balcao.user.name()));
}

// No desk takes part here. The statements go straight to the database, so the audit rows must be
// written by the database itself, and a change made outside the server is recorded as well.
TEST_F(AuditTrailTest, TheHoldsOverridesAndRemoteCataloguesWriteOneRowAChange) {
    database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                 "VALUES (1, 1, 'IRACEMA', 1)"));
    // Copy 5 and loan 7 have numbers unlike the other keys, so the expected texts show which key
    // went where.
    database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (5, 1, 1, 'D', CURRENT_DATE)"));
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (7, 1, CURRENT_DATE)"));
    // Takes away what the inserts above wrote, so that the first case finds only its own row.
    database.exec(QStringLiteral("DELETE FROM FOLIO_AUDITORIA"));
    // Changed by hand, by the database's owner: the trail says so too.
    const QString who = QStringLiteral("SYSDBA|NONE|");
    struct Case {
        const char* what;
        QString sql;
        QStringList rows;
    };
    // The first four cases follow one hold from placing to deletion and must stay in this order;
    // their UPDATE and DELETE need no WHERE because RESERVA holds only that row. The override
    // comes last and refers to loan 7 of the set-up. A hold's progress is told in words, but a
    // change of its date alone is told as old -> new, and the trail writes dates with the day
    // first.
    const QList<Case> cases = {
        {"a hold placed",
         QStringLiteral("INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM) "
                        "VALUES (1, 1, 1, 1)"),
         {who + QStringLiteral("RESERVA|RESERVA|1|livro 1, pessoa 1: colocada")}},
        {"a copy set aside",
         QStringLiteral("UPDATE RESERVA SET SITUACAO = 'S', IDLIVRO_ITEM = 5, DATA_SEPARACAO = "
                        "DATE '2024-06-03', RETIRAR_ATE = DATE '2024-06-10'"),
         {who + QStringLiteral("RESERVA|RESERVA|1|livro 1, pessoa 1: exemplar 5 separado até "
                               "10/06/2024")}},
        {"the day to fetch it moved, and nothing else",
         QStringLiteral("UPDATE RESERVA SET RETIRAR_ATE = DATE '2024-06-12'"),
         {who + QStringLiteral("RESERVA|RESERVA|1|livro 1, pessoa 1: RETIRAR_ATE: 10/06/2024 -> "
                               "12/06/2024")}},
        {"a hold deleted by hand",
         QStringLiteral("DELETE FROM RESERVA"),
         {who + QStringLiteral("EXCLUSAO|RESERVA|1|IDRESERVA: 1; IDLIVRO: 1; IDPESSOA: 1; "
                               "DATA_RESERVA: ")}},
        {"the rules: one row for two fields, the holds' included",
         QStringLiteral("UPDATE PARAMETROS SET DIAS_RETIRADA = 3, LIBERAR_ATRASO = 'ADMIN'"),
         {who + QStringLiteral("REGRAS|PARAMETROS|1|LIBERAR_ATRASO: BALCAO -> ADMIN; "
                               "DIAS_RETIRADA: 7 -> 3")}},
        {"a remote catalogue",
         QStringLiteral("INSERT INTO CATALOGO_REMOTO (IDCATALOGO_REMOTO, NOME, HOST, BASE) "
                        "VALUES (1, 'Biblioteca Nacional', 'z3950.bn.br', 'BN')"),
         {who + QStringLiteral("INCLUSAO|CATALOGO_REMOTO|1|IDCATALOGO_REMOTO: 1; NOME: Biblioteca "
                               "Nacional; HOST: z3950.bn.br; PORTA: 210; BASE: BN; SINTAXE: "
                               "MARC21; PROTOCOLO: Z3950")}},
        {"an override of the overdue block",
         QStringLiteral("INSERT INTO LIBERACAO (IDLIBERACAO, IDEMPRESTIMO, IDPESSOA, ESTACAO, "
                        "DATA_HORA, ATRASOS) VALUES (1, 7, 1, 'ANA em balcao', TIMESTAMP "
                        "'2024-06-03 09:05:00', '002 (3 dias)')"),
         {who + QStringLiteral("LIBERACAO|LIBERACAO|1|empréstimo 7, pessoa 1, estação ANA em "
                               "balcao, em 03/06/2024 09:05:00; ATRASOS: 002 (3 dias)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database.exec(c.sql);
        const QStringList rows = trail();
        // Fatal, because the loop below reads both lists by the same index. The rows found are
        // printed, joined by slashes.
        ASSERT_EQ(rows.size(), c.rows.size()) << rows.join(QStringLiteral(" / ")).toStdString();
        // Compares only the start of each row. The deleted hold's text goes on with DATA_RESERVA,
        // which no statement here sets, so the expected text stops just before that value.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            EXPECT_TRUE(rows[i].startsWith(c.rows[i])) << rows[i].toStdString();
        }
    }
}
