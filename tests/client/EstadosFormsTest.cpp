// The life of a copy and of a reader at the desk, driving the real forms:
// a copy taken out of circulation from the book form and its history; a
// copy lost at the counter in Devolução and found again; a reader's card
// renewed, and a reader with history anonymised instead of deleted; the
// loan form's "Pessoa :" taking a name, and lending past an expired card.
// The database read back.
#include "client/EstadoExemplarForm.h"
#include "client/HistoricoEmprestimos.h"
#include "client/untCadEmprestimo.h"
#include "client/untCadLivro.h"
#include "client/untCadPessoa.h"
#include "client/untDMEmprestimo.h"
#include "client/untDMPrincipal.h"
#include "client/untDevolucao.h"
#include "tests/client/FormFixture.h"

#include <QTableWidget>

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

const QDate Today = QDate::currentDate();

class EstadosFormsTest : public FormFixture {
protected:
    void SetUp() override {
        addPerson(1, QStringLiteral("ANA"));
        addPerson(2, QStringLiteral("BRUNO"));
        addPerson(3, QStringLiteral("BEATRIZ"));
        addBook(7, QStringLiteral("DOM CASMURRO"), {57, 58});
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO TO 20"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO_ITEM TO 200"));
    }

    // A loan of copy to person, lent days ago and returned (or not: an
    // invalid date).
    void lent(int loan, int person, int copy, int days, const QDate& returned = {}) {
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (?, ?, ?)"),
                      {loan, person, Today.addDays(-days)});
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, "
                                     "IDEMPRESTIMO, IDLIVRO_ITEM, DATA_PREVISTA, DATA_DEVOLUCAO) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      {loan * 10, loan, copy, Today.addDays(-days + 7),
                       returned.isValid() ? Variant(returned) : Variant::null()});
        if (!returned.isValid()) {
            database.exec(
                QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE IDLIVRO_ITEM = ?"),
                {copy});
        }
    }

    QString status(int copy) {
        return rows(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = ?"), {copy})
            .value(0)
            .value(0)
            .toString();
    }
};

} // namespace

TEST_F(EstadosFormsTest, TheBookFormPutsACopyInRepairAndShowsItsLoans) {
    lent(9, 1, 58, 30, Today.addDays(-20));
    lent(10, 2, 58, 10, Today.addDays(-1));
    auto form = showForm<TfrmCadLivro>();
    pesquisar(*form, 0, QStringLiteral("7"));
    click(form->spbEditar);
    ASSERT_EQ(rowCount(form->DBGrid2), 2);
    clickRow(form->DBGrid2, 1);
    ASSERT_EQ(dmPrincipal.cdsLivroItemIDLIVRO_ITEM->asInteger(), 58);

    QString shown;
    script
        .then([&](QWidget* window) {
            auto* dialog = qobject_cast<TfrmEstadoExemplar*>(window);
            ASSERT_NE(dialog, nullptr);
            shown = dialog->lblAtual->text();
            dialog->cmbEstado->setCurrentIndex(dialog->cmbEstado->findText("Em reparo"));
            // No reason: refused, and the dialog stays for one.
            click(dialog->btnGravar);
            ASSERT_TRUE(dialog->isVisible());
            type(dialog->edtMotivo, QStringLiteral("lombada solta"));
            click(dialog->btnGravar);
        })
        .answer(QMessageBox::Ok)
        .answer(QMessageBox::Ok);
    click(form->spbEstado);
    EXPECT_EQ(shown, QStringLiteral("Exemplar 000058 (DOM CASMURRO): na estante"));
    const QList<SeenBox> boxes = takeBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Informe o motivo")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(
        boxes[1].text.startsWith(QStringLiteral("Exemplar 000058 (DOM CASMURRO) em reparo")))
        << boxes[1].text.toStdString();
    EXPECT_EQ(status(58), QStringLiteral("C"));
    EXPECT_EQ(rows(QStringLiteral("SELECT MOTIVO FROM LIVRO_ITEM_ESTADO")),
              (QList<VariantList>{{QStringLiteral("lombada solta")}}));
    // The grid shows it as stored, the same copy chosen.
    EXPECT_EQ(cell(form->DBGrid2, 1, 1), QStringLiteral("C"));
    EXPECT_EQ(dmPrincipal.cdsLivroItemIDLIVRO_ITEM->asInteger(), 58);

    QStringList readers;
    QString page;
    script.then([&](QWidget* window) {
        auto* history = qobject_cast<TfrmHistorico*>(window);
        ASSERT_NE(history, nullptr);
        for (int row = 0; row < rowCount(history->grdHistorico); ++row) {
            readers << cell(history->grdHistorico, row, 0);
        }
        page = history->lblPagina->text();
        EXPECT_FALSE(history->btnAnteriores->isEnabled());
        click(history->btnFechar);
    });
    click(form->spbHistorico);
    EXPECT_EQ(readers, (QStringList{QStringLiteral("BRUNO"), QStringLiteral("ANA")}));
    EXPECT_TRUE(page.startsWith(QStringLiteral("Página 1 de 1 (2 empréstimos")))
        << page.toStdString();
    EXPECT_TRUE(script.finished());
}

TEST_F(EstadosFormsTest, DevolucaoRecordsACopyLostAndBringsItBackWhenFound) {
    lent(9, 1, 57, 10);
    auto form = std::make_unique<TfrmDevolucao>(modules, nullptr);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    type(form->edtExemplar, QStringLiteral("57"));
    script.answer(QMessageBox::Yes);
    click(form->btnExtraviado);
    ASSERT_EQ(takeBoxes().size(), 1);
    EXPECT_EQ(status(57), QStringLiteral("P"));
    EXPECT_EQ(rows(QStringLiteral("SELECT EXTRAVIADO, DATA_DEVOLUCAO FROM EMPRESTIMO_ITEM")),
              (QList<VariantList>{{QStringLiteral("S"), Today}}));
    EXPECT_EQ(form->grdDevolvidos->item(0, TfrmDevolucao::Situacao)->text(),
              QStringLiteral("Extraviado: o empréstimo foi encerrado"));

    // Read again at the counter: it says it is lost, and "Encontrado" brings it back.
    type(form->edtExemplar, QStringLiteral("57"));
    QTest::keyClick(form->edtExemplar, Qt::Key_Return);
    EXPECT_TRUE(form->grdDevolvidos->item(0, TfrmDevolucao::Situacao)
                    ->text()
                    .contains(QStringLiteral("está extraviado desde")));
    EXPECT_EQ(status(57), QStringLiteral("P"));
    click(form->btnEncontrado);
    EXPECT_EQ(form->grdDevolvidos->item(0, TfrmDevolucao::Situacao)->text(),
              QStringLiteral("Encontrado: volta à estante"));
    EXPECT_EQ(status(57), QStringLiteral("D"));
    EXPECT_EQ(rows(QStringLiteral("SELECT ANTERIOR, ESTADO FROM LIVRO_ITEM_ESTADO ORDER BY 1")),
              (QList<VariantList>{{QStringLiteral("E"), QStringLiteral("P")},
                                  {QStringLiteral("P"), QStringLiteral("D")}}));
    EXPECT_TRUE(script.finished());
}

TEST_F(EstadosFormsTest, APersonWithHistoryIsAnonymisedInsteadOfDeletedAndTheCardRenewed) {
    lent(9, 1, 57, 30, Today.addDays(-20));
    database.exec(QStringLiteral("UPDATE PARAMETROS SET MESES_CARTAO = 12"));
    database.exec(QStringLiteral("UPDATE PESSOA SET EMAIL = 'leitor' || IDPESSOA || "
                                 "'@exemplo.com.br'"));
    const int readers = database.scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA")).toInt();
    auto form = showForm<TfrmCadPessoa>();
    pesquisar(*form, 0, QStringLiteral("1"));
    click(form->spbEditar);
    // The card's row, the group "Avisos" and the buttons beside the address
    // each have a place of their own.
    ASSERT_TRUE(form->tbsCadastro->isVisible());
    for (QWidget* parent :
         {static_cast<QWidget*>(form->tbsCadastro), static_cast<QWidget*>(form->grpAvisos)}) {
        SCOPED_TRACE(parent->objectName().toStdString());
        expectNoControlOverAnother(parent);
    }
    script.answer(QMessageBox::Ok);
    click(form->spbRenovarCartao);
    ASSERT_EQ(takeBoxes().size(), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT VALIDADE_CARTAO FROM PESSOA WHERE IDPESSOA = 1")),
              (QList<VariantList>{{Today.addMonths(12)}}));
    EXPECT_EQ(form->DBTextValidade->text(),
              Today.addMonths(12).toString(QLocale().dateFormat(QLocale::ShortFormat)));

    // "Excluir" says the history would be lost and offers "Anonimizar".
    script.answer(QMessageBox::Yes).answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->spbExcluir);
    const QList<SeenBox> boxes = takeBoxes();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("ANA tem 1 empréstimo(s) no histórico")))
        << boxes[0].text.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT PESSOA, TELEFONE FROM PESSOA WHERE IDPESSOA = 1")),
              (QList<VariantList>{{QStringLiteral("ANONIMIZADO"), QStringLiteral("-")}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO WHERE IDPESSOA = 1")),
              (QList<VariantList>{{1}}));

    // The search by telephone finds the readers, no longer the one erased.
    pesquisar(*form, 2, QStringLiteral("1332"));
    EXPECT_EQ(rowCount(form->DBGrid1), 2);
    // And by e-mail: the erased reader has none any more.
    pesquisar(*form, 3, QStringLiteral("leitor2@exemplo"));
    ASSERT_EQ(rowCount(form->DBGrid1), 1);
    EXPECT_EQ(cell(form->DBGrid1, 0, 0), QStringLiteral("000002"));
    pesquisar(*form, 3, QStringLiteral("@exemplo.com.br"));
    EXPECT_EQ(rowCount(form->DBGrid1), readers - 1);
    EXPECT_TRUE(script.finished());
}

TEST_F(EstadosFormsTest, TheLoanFormTakesANameAndAsksBeforeLendingPastAnExpiredCard) {
    database.exec(QStringLiteral("UPDATE PESSOA SET VALIDADE_CARTAO = ? WHERE IDPESSOA = 2"),
                  {Today.addDays(-3)});
    auto form = showForm<TfrmCadEmprestimo>();
    click(form->spbIncluir);
    // A name typed into "Pessoa : " goes on in the name beside it.
    type(form->DBEdit1, QStringLiteral("B"));
    typeHere(QStringLiteral("EA"));
    EXPECT_EQ(QApplication::focusWidget(), form->DBEdit2);
    EXPECT_EQ(form->DBEdit2->text(), QStringLiteral("BEA"));
    QTest::keyClick(form->DBEdit2, Qt::Key_Return);
    EXPECT_EQ(dmEmprestimo.cdsEmprestimoIDPESSOA->asInteger(), 3);
    // "BR" is BRUNO alone: taken at once.
    form->DBEdit2->selectAll();
    type(form->DBEdit2, QStringLiteral("BR"));
    QTest::keyClick(form->DBEdit2, Qt::Key_Return);
    EXPECT_EQ(dmEmprestimo.cdsEmprestimoIDPESSOA->asInteger(), 2);
    EXPECT_EQ(dmEmprestimo.cdsEmprestimoPESSOA->asString(), QStringLiteral("BRUNO"));
    // Several: the person form offers them, and the one handed back is taken.
    form->DBEdit2->selectAll();
    type(form->DBEdit2, QStringLiteral("B"));
    script.then([&](QWidget* window) {
        auto* picker = qobject_cast<TfrmCadPessoa*>(window);
        ASSERT_NE(picker, nullptr);
        ASSERT_EQ(rowCount(picker->DBGrid1), 2);
        const int bruno = cell(picker->DBGrid1, 0, 1) == QLatin1String("BRUNO") ? 0 : 1;
        clickRow(picker->DBGrid1, bruno);
        click(picker->spbDevolver);
    });
    QTest::keyClick(form->DBEdit2, Qt::Key_Return);
    EXPECT_EQ(dmEmprestimo.cdsEmprestimoPESSOA->asString(), QStringLiteral("BRUNO"));
    EXPECT_TRUE(script.finished());
    // Nobody by that name: said, and the reader chosen stays.
    form->DBEdit2->selectAll();
    type(form->DBEdit2, QStringLiteral("ZE"));
    QTest::keyClick(form->DBEdit2, Qt::Key_Return);
    EXPECT_TRUE(form->lblLeitura->text().contains(QStringLiteral("Nenhuma pessoa")));
    EXPECT_EQ(dmEmprestimo.cdsEmprestimoIDPESSOA->asInteger(), 2);

    type(form->edtExemplar, QStringLiteral("57"));
    QTest::keyClick(form->edtExemplar, Qt::Key_Return);
    // Salvar's question, the card's question (Sim), then the saved box and
    // the receipt's offer.
    script.answer(QMessageBox::Yes)
        .answer(QMessageBox::Yes)
        .answer(QMessageBox::Ok)
        .answer(QMessageBox::No);
    click(form->spbSalvar);
    const QList<SeenBox> boxes = takeBoxes();
    ASSERT_GE(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].text.contains(QStringLiteral("cartão da pessoa está vencido")))
        << boxes[1].text.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LIBERACAO WHERE TIPO = 'C'")),
              (QList<VariantList>{{1}}));
    EXPECT_EQ(status(57), QStringLiteral("E"));
}

TEST_F(EstadosFormsTest, DevolucaoRenewsPastAnExpiredCardOnlyWhenAsked) {
    lent(9, 1, 57, 3);
    database.exec(QStringLiteral("UPDATE PARAMETROS SET DIAS_RENOVACAO = 7"));
    database.exec(QStringLiteral("UPDATE PESSOA SET VALIDADE_CARTAO = ? WHERE IDPESSOA = 1"),
                  {Today.addDays(-1)});
    auto form = std::make_unique<TfrmDevolucao>(modules, nullptr);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // "Não": not renewed, and the reason is on the list.
    type(form->edtExemplar, QStringLiteral("57"));
    script.answer(QMessageBox::No);
    click(form->btnRenovar);
    ASSERT_EQ(takeBoxes().size(), 1);
    EXPECT_TRUE(form->grdDevolvidos->item(0, TfrmDevolucao::Situacao)
                    ->text()
                    .contains(QStringLiteral("venceu em")));
    EXPECT_EQ(rows(QStringLiteral("SELECT RENOVACOES FROM EMPRESTIMO_ITEM")),
              (QList<VariantList>{{0}}));
    // "Sim": renewed past it, and recorded.
    type(form->edtExemplar, QStringLiteral("57"));
    script.answer(QMessageBox::Yes);
    click(form->btnRenovar);
    const QList<SeenBox> boxes = takeBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("cartão da pessoa está vencido")));
    EXPECT_EQ(rows(QStringLiteral("SELECT RENOVACOES FROM EMPRESTIMO_ITEM")),
              (QList<VariantList>{{1}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LIBERACAO WHERE TIPO = 'C'")),
              (QList<VariantList>{{1}}));
}
