// The maintenance forms from the keyboard: Enter in the search text runs the
// search, typed letters become capitals there as in the record's edits, and
// the button bar's keys do what a click does, only while the button may be
// clicked.
#include "client/untCadEditora.h"
#include "client/untCadEmprestimo.h"
#include "client/untCadLivro.h"
#include "client/untCadPessoa.h"
#include "tests/client/FormFixture.h"

using namespace folio;
using namespace folio::client;
using namespace folio::test;
using clientdataset::DataSetState;

namespace {

class KeyboardTest : public FormFixture {
protected:
    void SetUp() override {
        addPublisher(1, QStringLiteral("ATICA"));
        addPerson(1, QStringLiteral("ANA"));
        addBook(7, QStringLiteral("DOM CASMURRO"), {57});
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (10, 1, CURRENT_DATE)"));
    }

    // What the search text shows after typing text, and the rows Enter finds.
    template <class Form> QPair<QString, int> enterSearch(int option, const QString& text) {
        auto form = showForm<Form>();
        form->cmbParametros->setCurrentIndex(option);
        type(form->edtPesquisar, text);
        QTest::keyClick(form->edtPesquisar, Qt::Key_Return);
        return {form->edtPesquisar->text(), rowCount(form->DBGrid1)};
    }
};

} // namespace

TEST_F(KeyboardTest, EnterInTheSearchTextSearchesInCapitalsInEveryForm) {
    EXPECT_EQ(enterSearch<TfrmCadEditora>(1, QStringLiteral("at")), qMakePair(QString("AT"), 1));
    EXPECT_EQ(enterSearch<TfrmCadPessoa>(1, QStringLiteral("an")), qMakePair(QString("AN"), 1));
    EXPECT_EQ(enterSearch<TfrmCadLivro>(1, QStringLiteral("dom c")),
              qMakePair(QString("DOM C"), 1));
    EXPECT_EQ(enterSearch<TfrmCadEmprestimo>(2, QStringLiteral("ana")),
              qMakePair(QString("ANA"), 1));
    EXPECT_TRUE(takeBoxes().isEmpty());

    // Enter on blanks is "Pesquisar" on blanks: the whole register, listed.
    auto form = showForm<TfrmCadEditora>();
    type(form->edtPesquisar, QStringLiteral("  "));
    QTest::keyClick(form->edtPesquisar, Qt::Key_Return);
    EXPECT_TRUE(takeBoxes().isEmpty());
    EXPECT_TRUE(form->lblListagem->isVisible());
}

TEST_F(KeyboardTest, TheButtonBarKeysClickTheirButtonsOnlyWhileTheyMayBeClicked) {
    auto form = showForm<TfrmCadEditora>();
    DataSet& editora = dmPrincipal.cdsEditora;
    const QList<QPair<QToolButton*, QString>> tips = {
        {form->spbIncluir, "Incluir (F2)"},   {form->spbEditar, "Editar (F3)"},
        {form->spbExcluir, "Excluir (F4)"},   {form->spbPesquisar, "Pesquisar (F5)"},
        {form->spbSalvar, "Salvar (Ctrl+S)"}, {form->spbCancelar, "Cancelar (Esc)"},
        {form->spbDevolver, "Escolher (F6)"}};
    for (const auto& [button, tip] : tips) {
        EXPECT_EQ(button->toolTip(), tip);
    }

    // F2 inserts; F4 asks before deleting, as "Excluir" does; Esc cancels.
    QTest::keyClick(form->edtPesquisar, Qt::Key_F2);
    EXPECT_EQ(editora.state(), DataSetState::Insert);
    EXPECT_TRUE(onCadastro(*form));
    script.answer(QMessageBox::No);
    QTest::keyClick(form->DBEdit1, Qt::Key_F4);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({questionBox(QStringLiteral("Deseja excluir o registro ?"))}));
    EXPECT_EQ(editora.state(), DataSetState::Insert);
    // The keys work in the active window: the form again, once the box is gone.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->DBEdit1, Qt::Key_Escape);
    EXPECT_FALSE(editora.active());
    EXPECT_FALSE(onCadastro(*form));

    // F5 searches what is typed; F3 edits the row found.
    type(form->edtPesquisar, QStringLiteral("atica"));
    form->cmbParametros->setCurrentIndex(1);
    QTest::keyClick(form->edtPesquisar, Qt::Key_F5);
    ASSERT_EQ(rowCount(form->DBGrid1), 1);
    QTest::keyClick(form->edtPesquisar, Qt::Key_F3);
    EXPECT_EQ(editora.state(), DataSetState::Edit);
    EXPECT_TRUE(onCadastro(*form));
    // While editing F2 and F3 do nothing; F6 (hidden Devolver) neither.
    for (Qt::Key key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F6}) {
        QTest::keyClick(form->DBEdit1, key);
    }
    EXPECT_EQ(editora.state(), DataSetState::Edit);
    EXPECT_TRUE(form->isVisible());

    // Ctrl+S asks, as "Salvar" does; No keeps the edit.
    QTest::keyClick(form->DBEdit1, Qt::Key_End);
    type(form->DBEdit1, QStringLiteral("s"));
    script.answer(QMessageBox::No);
    QTest::keyClick(form->DBEdit1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({questionBox(QStringLiteral("Deseja salvar o registro ?"))}));
    EXPECT_EQ(editora.state(), DataSetState::Edit);
    EXPECT_EQ(form->DBEdit1->text(), QStringLiteral("ATICAS"));

    // Esc in a box whose text was changed puts its text back first; the next
    // Esc is "Cancelar".
    QTest::keyClick(form->DBEdit1, Qt::Key_Escape);
    EXPECT_EQ(form->DBEdit1->text(), QStringLiteral("ATICA"));
    EXPECT_EQ(editora.state(), DataSetState::Edit);
    QTest::keyClick(form->DBEdit1, Qt::Key_Escape);
    EXPECT_FALSE(editora.active());
    EXPECT_FALSE(onCadastro(*form));
    EXPECT_TRUE(form->isVisible());
    // Esc with nothing being edited closes no form.
    QTest::keyClick(form->edtPesquisar, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(rows(QStringLiteral("SELECT EDITORA FROM EDITORA")),
              (QList<VariantList>{{QStringLiteral("ATICA")}}));
}

TEST_F(KeyboardTest, F6HandsBackTheChosenRowOfAPicker) {
    auto form = showForm<TfrmCadEditora>();
    // Hidden, F6 does nothing.
    QTest::keyClick(form->edtPesquisar, Qt::Key_F6);
    EXPECT_TRUE(form->isVisible());
    form->spbDevolver->setVisible(true);
    // With no row to hand back it does nothing either, as the button does.
    QTest::keyClick(form->edtPesquisar, Qt::Key_F6);
    EXPECT_TRUE(form->isVisible());
    pesquisar(*form, 1, QStringLiteral("a"));
    QTest::keyClick(form->edtPesquisar, Qt::Key_F6);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
}
