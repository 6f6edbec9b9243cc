// The form "Avisos" driven as the desk drives it: the dry run of a day, the
// run made now (a letter recorded, the e-mail held back without a mail
// server, which the form says), the ledger of the day, its letters written to
// a PDF; the templates edited with their preview, saved by an ADMIN, refused
// to a counter's user, and brought back to the texts of the factory.
#include "client/DeskModules.h"
#include "client/untAvisos.h"
#include "client/untDMEmprestimo.h"
#include "client/untDMPrincipal.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/client/FormDriving.h"
#include "tests/support/PdfReader.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

// One desk from the Firebird user to the client's modules, joined by local connections instead of
// a network. Each field is built from those above it, so their order must stay. The anonymous
// namespace keeps this type apart from the Desk of AuditoriaFormTest.cpp.
struct Desk {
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
};

// Starts each test with two overdue loans whose readers differ in the way they are notified and in
// how late they are, so one day yields two unlike notices.
class AvisosFormTest : public ::testing::Test {
protected:
    TestDatabase database;
    Desk balcao{database.name(), QStringLiteral("BALCAO")};
    Desk admin{database.name(), QStringLiteral("ADMIN")};
    ModalScript script;
    // Read once, so that the due dates in SetUp and the texts expected later are reckoned from the
    // same day.
    const QDate today = QDate::currentDate();

    void SetUp() override {
        // Without this, a mail server set in the environment of the machine could let the e-mail
        // go out, and the run would no longer hold it back.
        qunsetenv("FOLIO_SMTP_HOST");
        // The library's name heads the text of each notice, where the first test looks for it.
        database.exec(QStringLiteral("UPDATE PARAMETROS SET BIBLIOTECA = 'Biblioteca do Bairro', "
                                     "EMAIL_BIBLIOTECA = 'bairro@biblioteca.example'"));
        // ANA has no e-mail address and 'C' in AVISO_POR, which the form shows as "Carta", with
        // her postal address as the destination.
        database.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, "
                                     "CIDADE, ESTADO, TELEFONE, EMAIL, AVISO_POR) VALUES (1, "
                                     "'ANA', 'Rua A, 1', 'Centro', 'Santos', 'SP', '1', NULL, "
                                     "'C')"));
        // BIA has 'E', shown as "E-mail", so her notice needs the mail server that SetUp takes
        // away.
        database.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, "
                                     "CIDADE, ESTADO, TELEFONE, EMAIL, AVISO_POR) VALUES (2, "
                                     "'BIA', 'R', 'B', 'C', 'SP', '1', 'bia@leitores.example', "
                                     "'E')"));
        // One number serves as reader, book, copy, loan and loan item, so everything numbered 1
        // belongs to ANA and everything numbered 2 to BIA.
        for (int key : {1, 2}) {
            database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, "
                                         "QUANTIDADE) VALUES (?, 1, ?, 1)"),
                          {key, QStringLiteral("LIVRO %1").arg(key)});
            database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, ?, 1, 'E', ?)"),
                          {key, key, today.addDays(-20)});
            database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (?, ?, ?)"),
                          {key, key, today.addDays(-20)});
            // The due date decides which notice is made: ANA is 1 day late and gets the first, BIA
            // is 8 days late and gets the second.
            database.exec(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, "
                                         "IDEMPRESTIMO, IDLIVRO_ITEM, DATA_PREVISTA) VALUES (?, ?, "
                                         "?, ?)"),
                          {key, key, key, today.addDays(key == 1 ? -1 : -8)});
        }
    }

    std::unique_ptr<TfrmAvisos> showForm(Desk& desk) {
        auto form = std::make_unique<TfrmAvisos>(desk.modules, nullptr);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }

    // Empties the list of boxes as it returns them, so a count after a click covers that click
    // alone. Any box without a scripted answer fails the test here.
    QList<SeenBox> takeBoxes() {
        EXPECT_TRUE(script.unexpected.isEmpty()) << script.unexpected.join("; ").toStdString();
        QList<SeenBox> seen = script.boxes;
        script.boxes.clear();
        return seen;
    }

    // The row must exist and each of its cells must be filled, since item() gives null for a cell
    // never set. The callers assert the number of rows first.
    static QStringList row(const TfrmAvisos& form, int row) {
        QStringList cells;
        for (int column = 0; column < form.grdAvisos->columnCount(); ++column) {
            cells << form.grdAvisos->item(row, column)->text();
        }
        return cells;
    }

    // Counts in the database itself, so what was recorded is checked independently of what the
    // form shows.
    int ledger() {
        return database.rows(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AVISO"))[0][0].toInt();
    }
};

// The steps build on each other: a dry run that records nothing, a run refused, a run confirmed
// that records only the letter, and then the ledger and the PDF made from that one row.
TEST_F(AvisosFormTest, TheDryRunTheRunNowTheLedgerAndTheLettersOfTheDay) {
    auto form = showForm(balcao);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Avisos"));
    EXPECT_EQ(form->edtDia->date(), today);
    click(form->btnPrevia);
    ASSERT_EQ(form->grdAvisos->rowCount(), 2);
    EXPECT_EQ(row(*form, 0), (QStringList{"000001", "ANA", "1º aviso de atraso", "Carta",
                                          "Rua A, 1, Centro, Santos - SP", "1", "A enviar"}));
    EXPECT_EQ(row(*form, 1), (QStringList{"000002", "BIA", "2º aviso de atraso", "E-mail",
                                          "bia@leitores.example", "1", "A enviar"}));
    // The first notice is displayed without a click on its row.
    EXPECT_TRUE(form->txtAviso->toPlainText().startsWith(
        QStringLiteral("Biblioteca do Bairro: 1º aviso de atraso\n\nOlá, ANA.")));
    // Moving to another row is enough to change the text displayed.
    form->grdAvisos->setCurrentCell(1, 0);
    EXPECT_TRUE(form->txtAviso->toPlainText().contains(QStringLiteral("Olá, BIA.")));
    EXPECT_EQ(form->lblTotal->text(),
              QStringLiteral("2 aviso(s) seriam enviados em %1; nada foi gravado.")
                  .arg(today.toString(QStringLiteral("dd/MM/yyyy"))));
    EXPECT_EQ(ledger(), 0);

    // Refused: nothing is sent.
    script.answer(QMessageBox::No);
    click(form->btnEnviar);
    // The only box is the question itself; after "No" nothing follows it.
    EXPECT_EQ(takeBoxes().size(), 1);
    EXPECT_EQ(ledger(), 0);
    // No mail server on this machine: the letter is recorded, the e-mail waits.
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->btnEnviar);
    const QList<SeenBox> boxes = takeBoxes();
    // The question comes first and the remark about the missing mail server second, so boxes[1]
    // below depends on this assertion.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].text.startsWith(
        QStringLiteral("Nenhum servidor de e-mail foi definido para este ServerFolio")))
        << boxes[1].text.toStdString();
    // After the run the grid lists only what was recorded, so BIA's notice, which was held back,
    // is absent.
    ASSERT_EQ(form->grdAvisos->rowCount(), 1);
    EXPECT_EQ(form->grdAvisos->item(0, 6)->text(), QStringLiteral("Carta gravada"));
    EXPECT_EQ(ledger(), 1);
    // Written by ServerFolio's own user for the librarian at the desk.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT TRIM(USUARIO) FROM FOLIO_AVISO")),
              (QList<VariantList>{{balcao.user.name()}}));

    // A second dry run leaves out ANA, who is already in the ledger, and still offers the notice
    // that waits.
    click(form->btnPrevia);
    EXPECT_EQ(form->grdAvisos->rowCount(), 1) << "the letter is not made twice";
    click(form->btnRegistro);
    ASSERT_EQ(form->grdAvisos->rowCount(), 1);
    EXPECT_EQ(form->grdAvisos->item(0, 1)->text(), QStringLiteral("ANA"));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("cartas.pdf"));
    // The path is passed directly, so no dialog asks for a file name. The assertion stops the test
    // before a PDF that was not written is opened.
    ASSERT_TRUE(form->cartasDoDia(path));
    const PdfReader pdf(path);
    // One page for one recorded letter; the notice held back adds none.
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_TRUE(pdf.pageText(1).contains(QStringLiteral("LIVRO 1")));
    EXPECT_TRUE(pdf.pageText(1).contains(QStringLiteral("Rua A, 1")));
}

// The administrator's form stays open throughout: it saves a template, a counter's form then reads
// it and fails to change it, and the first form finally removes it.
TEST_F(AvisosFormTest, AnAdminWritesATemplateWithItsPreviewACounterUserIsRefused) {
    auto form = showForm(admin);
    form->pclAvisos->setCurrentIndex(1);
    form->cmbTipo->setCurrentIndex(1); // Atraso
    EXPECT_EQ(form->lblPadrao->text(), QStringLiteral("(texto de fábrica)"));
    // The preview is filled with sample values: it reads "Biblioteca" although SetUp named the
    // library "Biblioteca do Bairro".
    EXPECT_TRUE(form->txtPrevia->toPlainText().startsWith(
        QStringLiteral("Biblioteca: 2º aviso de atraso")));
    // The preview follows the edit before anything is saved. With the sample values, {nome}
    // becomes MARIA DA SILVA and {quantidade} becomes 2.
    form->edtAssunto->setText(QStringLiteral("{nome}, {quantidade} exemplar(es) em atraso"));
    EXPECT_TRUE(form->txtPrevia->toPlainText().startsWith(
        QStringLiteral("MARIA DA SILVA, 2 exemplar(es) em atraso")))
        << form->txtPrevia->toPlainText().toStdString();
    script.answer(QMessageBox::Ok);
    click(form->btnGravarModelo);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({informationBox(QStringLiteral("Modelo salvo com êxito !"))}));
    EXPECT_EQ(form->lblPadrao->text(), QStringLiteral("(texto da biblioteca)"));
    // Only the template that was changed has a row, under TIPO 'A'; the other types still use the
    // factory's text and are not stored.
    EXPECT_EQ(
        database.rows(QStringLiteral("SELECT TIPO, ASSUNTO FROM FOLIO_MODELO_AVISO")),
        (QList<VariantList>{
            {QStringLiteral("A"), QStringLiteral("{nome}, {quantidade} exemplar(es) em atraso")}}));
    // One row of the trail, naming the ADMIN with their role.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT TRIM(USUARIO), TRIM(PAPEL), ACAO FROM "
                                           "FOLIO_AUDITORIA WHERE TABELA = 'FOLIO_MODELO_AVISO'")),
              (QList<VariantList>{
                  {admin.user.name(), QStringLiteral("ADMIN"), QStringLiteral("INCLUSAO")}}));

    // This form is opened after the save, so the subject it shows comes from the database and not
    // from the other form.
    auto counter = showForm(balcao);
    counter->pclAvisos->setCurrentIndex(1);
    counter->cmbTipo->setCurrentIndex(1);
    EXPECT_EQ(counter->edtAssunto->text(),
              QStringLiteral("{nome}, {quantidade} exemplar(es) em atraso"));
    counter->edtAssunto->setText(QStringLiteral("outro"));
    script.answer(QMessageBox::Ok);
    click(counter->btnGravarModelo);
    // One box reports the refusal, and the query after it shows that the stored subject did not
    // become "outro".
    EXPECT_EQ(takeBoxes().size(), 1);
    EXPECT_EQ(
        database.rows(QStringLiteral("SELECT ASSUNTO FROM FOLIO_MODELO_AVISO")),
        (QList<VariantList>{{QStringLiteral("{nome}, {quantidade} exemplar(es) em atraso")}}));

    // Going back to the factory's text deletes the stored row instead of overwriting it, so an
    // empty table means that no template was changed.
    click(form->btnModeloPadrao);
    EXPECT_EQ(
        database.rows(QStringLiteral("SELECT COUNT(*) FROM FOLIO_MODELO_AVISO"))[0][0].toInt(), 0);
    EXPECT_EQ(form->lblPadrao->text(), QStringLiteral("(texto de fábrica)"));
    EXPECT_EQ(form->edtAssunto->text(), QStringLiteral("{biblioteca}: {aviso} aviso de atraso"));
}

} // namespace
