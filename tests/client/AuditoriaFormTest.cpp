// The form "Auditoria" driven as an ADMIN drives it: the boxes filled,
// "Pesquisar" clicked, the grid and its count read; a key that is no key
// is refused naming the box; a day fuller than the server delivers says
// so; a counter's desk is refused in Portuguese.
#include "client/DeskModules.h"
#include "client/untAuditoria.h"
#include "client/untDMEmprestimo.h"
#include "client/untDMPrincipal.h"
#include "platform/db/Statement.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/client/FormDriving.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <QTest>

#include <memory>

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

// The tests move trail rows to this past day by updating MOMENTO. The form opens on the current
// date, so a test must set edtDia to Day before it searches, and rows that keep the moment of the
// run stay out of the results.
const QDate Day(2024, 5, 20);

// A librarian's desk in this process: both modules on an attachment opened
// as their Firebird user with their role, and the client's modules over them.
struct Desk {
    // Only the user is built from the arguments. Every other field starts from fields declared
    // above it, so the order of declaration is the order of start-up: the user, the server on
    // their settings, its modules, the local connections, then the client's modules. Moving a
    // field up would hand it a reference to something not yet built; destruction runs the other
    // way round.
    Desk(const QString& database, const QString& role) : user(database, role) {}
    TestUser user;
    server::Servidor servidor{user.settings()};
    server::LinkContext link{servidor};
    server::TRDMPrincipal rdmPrincipal{link};
    server::TRDMEmprestimo rdmEmprestimo{link};
    provider::LocalConnection principalLink{rdmPrincipal};
    provider::LocalConnection emprestimoLink{rdmEmprestimo};
    TDMPrincipal dmPrincipal{&principalLink};
    TDMEmprestimo dmEmprestimo{dmPrincipal, &emprestimoLink};
    DeskModules modules{&dmPrincipal, &dmEmprestimo};

    // Runs on the connection of this desk's own server, past the form and the client's modules, so
    // the trail records the statement under this desk's user and role. TestDatabase::exec is used
    // where the trail must not name a desk.
    void run(const QString& sql) { db::Statement(servidor.sqlConexao, sql).execute({}); }
};

// Two desks with different roles work on one database, so a trail written by both can be read
// through the form of either. The database is declared first and therefore outlives both desks and
// their connections. GoogleTest builds a new fixture for each test, so no rows or scripted answers
// carry over.
class AuditoriaFormTest : public ::testing::Test {
protected:
    TestDatabase database;
    Desk balcao{database.name(), QStringLiteral("BALCAO")};
    Desk admin{database.name(), QStringLiteral("ADMIN")};
    ModalScript script;

    // Parents go in before children: publisher 1, then its book, then the copy of that book.
    // Publisher 2 has no book, which leaves it free to be deleted in one test and renamed in
    // another.
    void SetUp() override {
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (2, 'ATICA')"));
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (1, 1, 'DOM CASMURRO', 1)"));
        database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'D', CURRENT_DATE)"));
    }

    // The caller owns the form, which has no parent, and the desk must outlive it. The wait is
    // there because keyboard focus belongs to the active window. It is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    std::unique_ptr<TfrmAuditoria> showForm(Desk& desk) {
        auto form = std::make_unique<TfrmAuditoria>(desk.modules, nullptr);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }

    // Every row's cells, joined by "|".
    static QStringList grid(const TfrmAuditoria& form) {
        // Rows are kept in the grid's order, so a comparison with an expected list checks the
        // sorting as well as the contents. An empty grid gives an empty list.
        QStringList rows;
        for (int row = 0; row < rowCount(form.dbAuditoria); ++row) {
            QStringList cells;
            for (int column = 0; column < TfrmAuditoria::columns().size(); ++column) {
                cells << cell(form.dbAuditoria, row, column);
            }
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    // Hands over the boxes seen since the last call and empties the list, so each check sees only
    // its own. The unexpected ones are not cleared: a single one fails every later call in the
    // same test too.
    QList<SeenBox> takeBoxes() {
        EXPECT_TRUE(script.unexpected.isEmpty()) << script.unexpected.join("; ").toStdString();
        QList<SeenBox> seen = script.boxes;
        script.boxes.clear();
        return seen;
    }
};

// Two desks each leave one trail row, the rows are moved to Day at known times, and a single form
// then runs all the searches. The refused keys at the end depend on the rows left by the last
// accepted search.
TEST_F(AuditoriaFormTest, AnAdminReadsTheDayOfOneUserOrRecordAndBadKeysAreRefused) {
    // A loan at the counter, a publisher deleted by the administrator; then
    // placed on a day of their own by the database's owner.
    balcao.run(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (101, 1, CURRENT_DATE)"));
    balcao.run(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, "
                              "IDLIVRO_ITEM, DATA_PREVISTA) VALUES (101, 101, 1, "
                              "DATE '2024-05-27')"));
    // The administrator's own connection makes this deletion, so its row carries another user and
    // another role than the loan, which the cases below need to tell the filters apart.
    admin.run(QStringLiteral("DELETE FROM EDITORA WHERE IDEDITORA = 2"));
    // The expected lines name an exact second, so the moment of the run has to be replaced. The
    // loan gets 10:00:05 and the deletion 17:30:00, which also fixes their order in the grid.
    database.exec(QStringLiteral("UPDATE FOLIO_AUDITORIA SET MOMENTO = TIMESTAMP '2024-05-20 "
                                 "10:00:05' WHERE TABELA = 'EMPRESTIMO_ITEM'"));
    // The condition on ACAO matters: another row for EDITORA, such as one left by SetUp's inserts,
    // would otherwise move to Day as well and upset the counts.
    database.exec(QStringLiteral("UPDATE FOLIO_AUDITORIA SET MOMENTO = TIMESTAMP '2024-05-20 "
                                 "17:30:00' WHERE TABELA = 'EDITORA' AND ACAO = 'EXCLUSAO'"));
    const QString lent = QStringLiteral("20/05/2024 10:00:05|%1|BALCAO|EMPRESTIMO|EMPRESTIMO_ITEM|"
                                        "101|empréstimo 101, exemplar 1, previsto para 27/05/2024")
                             .arg(balcao.user.name());
    // The detail carries the values of the deleted row, so the publisher's name can still be read
    // after the row is gone.
    const QString deleted = QStringLiteral("20/05/2024 17:30:00|%1|ADMIN|EXCLUSAO|EDITORA|2|"
                                           "IDEDITORA: 2; EDITORA: ATICA")
                                .arg(admin.user.name());

    auto form = showForm(admin);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Auditoria"));
    EXPECT_EQ(form->edtDia->date(), QDate::currentDate());
    QStringList tables;
    for (int i = 0; i < form->cmbTabela->count(); ++i) {
        tables << form->cmbTabela->itemText(i);
    }
    // The blank first entry stands for no table filter; the cases below select it by searching for
    // an empty text.
    EXPECT_EQ(tables, QStringList{QString()} + schema::auditedTables());
    QStringList titles;
    for (int column = 0; column < form->dbAuditoria->dataModel()->columnCount(); ++column) {
        titles << form->dbAuditoria->dataModel()->headerData(column, Qt::Horizontal).toString();
    }
    EXPECT_EQ(titles,
              QStringList({"Momento", "Usuário", "Papel", "Ação", "Tabela", "Chave", "Detalhe"}));
    // Opening the form does not search: the grid stays empty until "Pesquisar" is clicked.
    EXPECT_EQ(rowCount(form->dbAuditoria), 0);

    // An empty user, table or key leaves that filter blank. An empty count means the label is not
    // compared for that case, not that it should be blank.
    struct Case {
        const char* what;
        QString user;
        QString table;
        QString key;
        QStringList rows;
        QString count;
    };
    // The cases cover the three wordings of the count (none, one, several), a user name in the
    // wrong case and a key with blanks around it: " 2 " must find the record 2. A key without a
    // table is looked for in all tables, and 101 matches only the loan.
    const QList<Case> cases = {
        {"the whole day", {}, {}, {}, {lent, deleted}, QStringLiteral("2 ações registradas")},
        {"one user, typed in lower case",
         balcao.user.name().toLower(),
         {},
         {},
         {lent},
         QStringLiteral("1 ação registrada")},
        {"one record", {}, QStringLiteral("EDITORA"), QStringLiteral(" 2 "), {deleted}, {}},
        {"a user and another's record",
         admin.user.name(),
         QStringLiteral("EMPRESTIMO_ITEM"),
         {},
         {},
         QStringLiteral("Nenhuma ação registrada")},
        {"a key alone", {}, {}, QStringLiteral("101"), {lent}, {}},
    };
    // Set once for all the cases, which change only the other three filters.
    form->edtDia->setDate(Day);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one form, so the text of the case before has to go before the new one is
        // typed.
        form->edtUsuario->clear();
        type(form->edtUsuario, c.user);
        form->cmbTabela->setCurrentIndex(form->cmbTabela->findText(c.table));
        form->edtChave->clear();
        type(form->edtChave, c.key);
        click(form->btnPesquisar);
        EXPECT_EQ(grid(*form), c.rows);
        if (!c.count.isEmpty()) {
            EXPECT_EQ(form->lblTotal->text(), c.count);
        }
    }
    // None of the accepted searches may have opened a box, not even the one that found nothing.
    EXPECT_TRUE(takeBoxes().isEmpty());
    screenshot(form.get(), QStringLiteral("auditoria"));

    // A key that is no key: the box is named, the rows shown stay.
    for (const char* typed : {"12a", "-1", "2147483648", "1.5"}) {
        // The four texts fail in different ways: a letter after digits, a number below 0, one
        // above the highest 32-bit integer 2147483647, and a fraction.
        SCOPED_TRACE(typed);
        form->edtChave->clear();
        type(form->edtChave, QString::fromLatin1(typed));
        // The answer is queued before the click, because the warning is modal and the click does
        // not return until it is closed.
        script.answer(QMessageBox::Ok);
        click(form->btnPesquisar);
        EXPECT_EQ(takeBoxes(), QList<SeenBox>({warningBox(QStringLiteral(
                                   "\"Chave\" deve ser um número inteiro de 0 a 2147483647 !"))}));
        EXPECT_EQ(form->focusWidget(), form->edtChave);
        // The row of the last case, "a key alone", is still there, so the refused search neither
        // ran nor cleared the grid. Reordering the cases would change what is expected here.
        EXPECT_EQ(grid(*form), QStringList{lent});
    }
}

TEST_F(AuditoriaFormTest, TheTrailShowsTheDeskRoleDatesAsTheDeskWritesThemAndAccents) {
    // A loan renewed and returned at the counter, a publisher renamed by the
    // administrator: each one row, in Portuguese, with the desk's dates.
    database.exec(QStringLiteral("DELETE FROM FOLIO_AUDITORIA"));
    balcao.run(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (101, 1, DATE '2024-05-13')"));
    balcao.run(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, "
                              "IDLIVRO_ITEM, DATA_PREVISTA) VALUES (101, 101, 1, "
                              "DATE '2024-05-20')"));
    // The limit comes back in the renewal's detail as "renovação 1 de 2", so it must be in place
    // before the renewal is made.
    database.exec(QStringLiteral("UPDATE PARAMETROS SET MAX_RENOVACOES = 2"));
    // The later due date together with the higher RENOVACOES is what the trail shows as RENOVACAO,
    // with both the new and the former date.
    balcao.run(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_PREVISTA = DATE '2024-05-27', "
                              "RENOVACOES = 1 WHERE IDEMPRESTIMO_ITEM = 101"));
    balcao.run(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_DEVOLUCAO = DATE '2024-05-24' "
                              "WHERE IDEMPRESTIMO_ITEM = 101"));
    admin.run(QStringLiteral("UPDATE EDITORA SET EDITORA = 'Ática' WHERE IDEDITORA = 2"));
    // This picks rows by table alone, which is why the trail was emptied at the start: rows left
    // from SetUp for EDITORA would have come along.
    database.exec(QStringLiteral("UPDATE FOLIO_AUDITORIA SET MOMENTO = TIMESTAMP '2024-05-20 "
                                 "10:00:00' WHERE TABELA IN ('EMPRESTIMO_ITEM', 'EDITORA')"));
    const QString counter = balcao.user.name();
    // All four rows share one moment, so the time cannot order them. They were made as loan,
    // renewal, return and rename, but are expected by table and then by action: ALTERACAO,
    // DEVOLUCAO, EMPRESTIMO, RENOVACAO.
    const QStringList expected = {
        QStringLiteral("20/05/2024 10:00:00|%1|ADMIN|ALTERACAO|EDITORA|2|EDITORA: ATICA -> Ática")
            .arg(admin.user.name()),
        QStringLiteral("20/05/2024 10:00:00|%1|BALCAO|DEVOLUCAO|EMPRESTIMO_ITEM|101|exemplar 1, "
                       "devolvido em 24/05/2024")
            .arg(counter),
        QStringLiteral("20/05/2024 10:00:00|%1|BALCAO|EMPRESTIMO|EMPRESTIMO_ITEM|101|empréstimo "
                       "101, exemplar 1, previsto para 20/05/2024")
            .arg(counter),
        QStringLiteral(
            "20/05/2024 10:00:00|%1|BALCAO|RENOVACAO|EMPRESTIMO_ITEM|101|exemplar 000001, "
            "empréstimo 000101: renovação 1 de 2, devolver até 27/05/2024 (antes "
            "20/05/2024)")
            .arg(counter),
    };
    auto form = showForm(admin);
    form->edtDia->setDate(Day);
    click(form->btnPesquisar);
    EXPECT_EQ(grid(*form), expected);
    EXPECT_EQ(form->lblTotal->text(), QStringLiteral("4 ações registradas"));
    EXPECT_TRUE(takeBoxes().isEmpty());
    screenshot(form.get(), QStringLiteral("auditoria-detalhes"));
}

TEST_F(AuditoriaFormTest, ADayFullerThanTheServerDeliversSaysSo) {
    // The loop writes 5002 rows with the keys 0 to 5001, one more than the 5001 the grid is
    // expected to hold.
    database.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5002) "
                                 "DO BEGIN INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, CHAVE) "
                                 "VALUES ('EXCLUSAO', 'PESSOA', :I); I = I + 1; END END"));
    // Each key becomes a number of seconds after midnight: key 0 falls at 00:00:00 and key 5001 at
    // 01:23:21, so all of them stay within Day and have a known order.
    database.exec(QStringLiteral(
        "UPDATE FOLIO_AUDITORIA SET MOMENTO = DATEADD(CHAVE SECOND TO TIMESTAMP '2024-05-20 "
        "00:00:00')"));
    auto form = showForm(admin);
    form->edtDia->setDate(Day);
    click(form->btnPesquisar);
    // One row past the limit is delivered, and not the whole day.
    EXPECT_EQ(rowCount(form->dbAuditoria), schema::AuditMost + 1);
    // The first row is key 0, so the rows left out are the latest of the day.
    EXPECT_EQ(cell(form->dbAuditoria, 0, 0), QStringLiteral("20/05/2024 00:00:00"));
    EXPECT_EQ(form->lblTotal->text(),
              QStringLiteral("Mais de 5000 ações: aparecem só as primeiras; escolha um usuário, "
                             "uma tabela ou uma chave para ver as demais"));
    EXPECT_TRUE(takeBoxes().isEmpty());
}

// The form opens for a BALCAO user as for an ADMIN; it is the search that fails, for want of the
// SELECT right on the trail's table.
TEST_F(AuditoriaFormTest, ACounterDeskIsRefusedInPortuguese) {
    auto form = showForm(balcao);
    script.answer(QMessageBox::Ok);
    click(form->btnPesquisar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({defaultErrorBox(QStringLiteral(
                  "Sem permissão para consultar (SELECT) a tabela FOLIO_AUDITORIA: o papel "
                  "deste usuário não tem esse direito."))}));
    EXPECT_EQ(rowCount(form->dbAuditoria), 0);
    // The label stays blank instead of reading "Nenhuma ação registrada", which would claim that
    // the day had been searched.
    EXPECT_EQ(form->lblTotal->text(), QString());
}

} // namespace
