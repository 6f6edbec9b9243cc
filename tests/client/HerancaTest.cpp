// The base maintenance form, through the publisher form: the search row,
// the button enabling rule across the flows, the boxes of Incluir, Salvar,
// Cancelar, Excluir, Editar and Pesquisar, picker mode, and the record's
// state outliving the form.
#include "client/untCadEditora.h"
#include "client/untDMPrincipal.h"
#include "schema/Contract.h"
#include "tests/client/FormFixture.h"

#include <QAbstractItemView>
#include <QHeaderView>

using namespace folio;
using namespace folio::client;
using namespace folio::test;
using clientdataset::DataSetState;

namespace {

// These four texts are compared whole with what the form's boxes said, so a changed blank or
// accent in a message fails the tests that use it.
const QString Salvar = QStringLiteral("Deseja salvar o registro ?");
const QString Salvo = QStringLiteral("Dados salvos com êxito !");
const QString Excluir = QStringLiteral("Deseja excluir o registro ?");
const QString Excluido = QStringLiteral("Dados excluidos !");

// Each test drives a real form and then looks in three places: the boxes the script answered, the
// state of the two shared datasets, and the rows really in the table. Boxes gather until
// takeBoxes() empties the list, so a flow takes them after each save or deletion to compare only
// its own.
class HerancaTest : public FormFixture {
protected:
    // The record shown in "Cadastro". Both datasets belong to dmPrincipal, not to a form, so a
    // test can still ask for their state after the form is freed.
    clientdataset::ClientDataSet& editora = dmPrincipal.cdsEditora;
    // The result of the last search, shown by DBGrid1; its current row is the one Editar opens and
    // Devolver hands back.
    clientdataset::ClientDataSet& pesquisa = dmPrincipal.cdsEditoraPesquisa;

    // The names are chosen for the searches: "AT" and "A" each find ATICA and ATLAS, "Z" finds
    // nothing, and ROCCO stays in the table outside those results.
    void seed() {
        addPublisher(1, QStringLiteral("ATICA"));
        addPublisher(2, QStringLiteral("ATLAS"));
        addPublisher(3, QStringLiteral("ROCCO"));
    }
    // The grid row that shows a name.
    static int rowOf(TfrmCadEditora& form, const QString& name) {
        // Column 1 holds the name, column 0 the key. The whole name must match, and -1 means that
        // no row shows it, so a test passes the result to clickRow only for names it expects in
        // the grid.
        for (int row = 0; row < rowCount(form.DBGrid1); ++row) {
            if (cell(form.DBGrid1, row, 1) == name) {
                return row;
            }
        }
        return -1;
    }
    // Publisher 3 edited, deleted behind the desk's back, then saved: refused.
    void saveAChangeToAGoneRecord(TfrmCadEditora& form) {
        // Option 0 searches by key, option 1 by name. The record has to be loaded by Editar before
        // it is deleted from the table; otherwise the form would find it missing on opening and
        // the save would never be refused.
        pesquisar(form, 0, QStringLiteral("3"));
        click(form.spbEditar);
        database.exec(QStringLiteral("DELETE FROM EDITORA WHERE IDEDITORA = 3"));
        type(form.DBEdit1, QStringLiteral("X"));
        // Both answers are queued before the click, because the click does not return until the
        // boxes are closed: Yes for the question, Ok for the error. The two boxes stay in the
        // script for the caller to take.
        script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
        click(form.spbSalvar);
    }
    QList<VariantList> stored() {
        // Reads the table itself and not the desk's dataset, so it shows what was really saved.
        // The order by key makes positions predictable: after seed(), value(1) is publisher 2.
        return rows(QStringLiteral("SELECT IDEDITORA, EDITORA FROM EDITORA ORDER BY IDEDITORA"));
    }
};

// Builds the base form itself, not the publisher form, so what is checked here is what a
// descendant starts from: no search options yet and two tabs with "Consulta" in front.
TEST_F(HerancaTest, IsLaidOutAsDesigned) {
    TfrmHeranca form(nullptr);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Formulário de Herança"));
    EXPECT_EQ(form.size(), QSize(618, 316));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "a dialog border: fixed size";
    EXPECT_FALSE(form.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    // One expected control. The geometry is relative to the control's own parent, and the caption
    // is compared for tool buttons only, so it stays empty for the others.
    struct Placed {
        QWidget* widget;
        QRect geometry;
        QString caption;
    };
    // The top panel and the page control fill the form without a gap: 85 + 231 = 316, the height
    // checked above.
    const QList<Placed> placed = {
        {form.pnlTopo, {0, 0, 618, 85}, {}},
        {form.spbIncluir, {24, 16, 57, 22}, "Incluir"},
        {form.spbEditar, {87, 16, 58, 22}, "Editar"},
        {form.spbExcluir, {152, 16, 58, 22}, "Excluir"},
        {form.spbCancelar, {216, 16, 58, 22}, "Cancelar"},
        {form.spbSalvar, {280, 16, 58, 22}, "Salvar"},
        {form.spbDevolver, {466, 16, 58, 22}, "Escolher"},
        {form.spbSair, {530, 16, 58, 22}, "Sair"},
        {form.cmbParametros, {24, 54, 145, 21}, {}},
        {form.edtPesquisar, {175, 54, 318, 21}, {}},
        {form.spbPesquisar, {499, 53, 89, 22}, "Pesquisar"},
        {form.pclPrincipal, {0, 85, 618, 231}, {}},
    };
    for (const Placed& p : placed) {
        EXPECT_EQ(p.widget->geometry(), p.geometry)
            << p.widget->objectName().toStdString() << p.caption.toStdString();
        // The cast gives null for the panel, the combo box, the edit box and the page control,
        // which skips the caption check for them.
        if (auto* button = qobject_cast<QToolButton*>(p.widget)) {
            EXPECT_EQ(button->text(), p.caption);
        }
    }
    EXPECT_EQ(form.lblPesquisa->text(), QStringLiteral("Pesquisar por ..."));
    EXPECT_EQ(form.lblPesquisa->pos(), QPoint(24, 40));
    EXPECT_EQ(form.lblTexto->text(), QStringLiteral("Texto :"));
    EXPECT_EQ(form.lblTexto->pos(), QPoint(175, 40));
    EXPECT_TRUE(form.spbDevolver->isHidden());
    EXPECT_FALSE(form.cmbParametros->isEditable());
    EXPECT_EQ(form.cmbParametros->count(), 0);
    EXPECT_EQ(form.pclPrincipal->count(), 2);
    EXPECT_EQ(form.pclPrincipal->tabText(0), QStringLiteral("Consulta"));
    EXPECT_EQ(form.pclPrincipal->tabText(1), QStringLiteral("Cadastro"));
    EXPECT_EQ(form.pclPrincipal->currentWidget(), form.tbsConsulta);
    // Search results are never typed into.
    EXPECT_EQ(form.DBGrid1->options(), ui::DefaultGridOptions &
                                           ~ui::GridOptions(ui::GridOption::Editing) &
                                           ~ui::GridOptions(ui::GridOption::CancelOnExit));
    EXPECT_EQ(form.DBGrid1->dataSource(), form.dsrPesquisa);
    // Until the first notification every button keeps its designed state.
    EXPECT_EQ(buttons(form), QStringLiteral("IEXCS"));

    // Tab order: the combo box, the edit box, then the page control.
    form.show();
    form.activateWindow();
    // Focus moves by Tab only in an active window, so without this wait the checks below could
    // fail for reasons that have nothing to do with the tab order.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.cmbParametros->setFocus();
    QTest::keyClick(form.cmbParametros, Qt::Key_Tab);
    EXPECT_EQ(form.focusWidget(), form.edtPesquisar);
    QTest::keyClick(form.edtPesquisar, Qt::Key_Tab);
    // Only containment is checked, so it does not matter which widget inside the page control
    // takes the focus.
    EXPECT_TRUE(form.pclPrincipal->isAncestorOf(form.focusWidget()));
}

// geometry() leaves out the window frame, so client areas are compared. For the main window below
// the centre is (539, 369): columns 140 to 939 and rows 90 to 649, halves rounded down.
TEST_F(HerancaTest, FormsAndPickersAreCentredOnTheMainWindowsClientArea) {
    QWidget main;
    main.setGeometry(140, 90, 800, 560);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto form = showForm<TfrmCadEditora>(&main);
    EXPECT_EQ(form->geometry().center(), main.geometry().center());
    // A picker opened from a form is centred on the main window too.
    TfrmHeranca picker(form.get());
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_EQ(picker.geometry().center(), main.geometry().center());
}

TEST_F(HerancaTest, TheSearchOptionsAreDrawnThirteenPixelsHigh) {
    auto form = showForm<TfrmCadEditora>();
    // With an empty combo box the loop would check nothing and the test would still pass.
    ASSERT_GT(form->cmbParametros->count(), 0);
    for (int row = 0; row < form->cmbParametros->count(); ++row) {
        EXPECT_EQ(form->cmbParametros->view()->sizeHintForRow(row), 13);
    }
}

// Follows one record from Incluir through a declined and an accepted save, then a second one that
// is cancelled, checking buttons, tab, dataset state and table after the steps.
TEST_F(HerancaTest, IncluirAndSalvarWithTheirQuestionAndTheButtonRule) {
    auto form = showForm<TfrmCadEditora>();
    // Opened on a closed record dataset: the buttons follow it at once, and
    // none of them leads to an error about a closed dataset.
    EXPECT_EQ(buttons(*form), QStringLiteral("IE..."));
    // These three buttons are visible but disabled in "IE...", so click() accepts them and the
    // form gets no click to act on.
    click(form->spbSalvar);
    click(form->spbExcluir);
    click(form->spbCancelar);
    EXPECT_TRUE(takeBoxes().isEmpty());

    click(form->spbIncluir);
    EXPECT_EQ(editora.state(), DataSetState::Insert);
    EXPECT_TRUE(onCadastro(*form));
    EXPECT_EQ(buttons(*form), QStringLiteral("..XCS"));
    // A new record shows key zero until it is saved; the key 1 given by the server then appears
    // here as "000001".
    EXPECT_EQ(form->DBText1->text(), QStringLiteral("000000"));
    type(form->DBEdit1, QStringLiteral("editora nova"));
    // The box turns letters into capitals while they are typed, so the capitals are also what the
    // table holds after the save.
    EXPECT_EQ(form->DBEdit1->text(), QStringLiteral("EDITORA NOVA"));
    screenshot(form.get(), QStringLiteral("editora-cadastro"));

    // No changes nothing.
    script.answer(QMessageBox::No);
    // A single answer is queued, so a second box here would be one without an answer, which
    // takeBoxes() reports as unexpected.
    click(form->spbSalvar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(Salvar)}));
    EXPECT_EQ(editora.state(), DataSetState::Insert);
    EXPECT_TRUE(onCadastro(*form));
    EXPECT_TRUE(stored().isEmpty());

    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->spbSalvar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(Salvar), informationBox(Salvo)}));
    // The key is 1 because the database is fresh and the declined save before this one stored
    // nothing.
    EXPECT_EQ(stored(), QList<VariantList>({{1, QStringLiteral("EDITORA NOVA")}}));
    EXPECT_FALSE(onCadastro(*form));
    EXPECT_EQ(buttons(*form), QStringLiteral("IE..."));
    EXPECT_EQ(editora.state(), DataSetState::Browse);
    EXPECT_EQ(form->DBText1->text(), QStringLiteral("000001")) << "the server's key";

    // A second one goes through the still open dataset.
    click(form->spbIncluir);
    EXPECT_EQ(form->DBText1->text(), QStringLiteral("000000"));
    click(form->spbCancelar);
    // Cancelar on a new record closes the record dataset instead of returning it to browsing,
    // although a record was saved through it just before.
    EXPECT_FALSE(editora.active());
    EXPECT_FALSE(onCadastro(*form));
    EXPECT_EQ(buttons(*form), QStringLiteral("IE..."));
}

// The message arrives in the program's default box, titled with the application name, and not in
// the form's own "Problemas ao salvar" box that a refusal by the server gets.
TEST_F(HerancaTest, ARequiredFieldLeftEmptyIsShownByTheDefaultErrorBox) {
    auto form = showForm<TfrmCadEditora>();
    click(form->spbIncluir);
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->spbSalvar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({questionBox(Salvar), defaultErrorBox(QStringLiteral(
                                                       "Field 'EDITORA' must have a value"))}));
    EXPECT_EQ(editora.state(), DataSetState::Insert);
    // The focus goes to the box of the empty field, and the record stays in insert, so the user
    // can type the missing name and save again.
    EXPECT_EQ(form->focusWidget(), form->DBEdit1);
    EXPECT_TRUE(onCadastro(*form));
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(HerancaTest, PesquisarSendsTheTextAsTypedAndShowsItsFailures) {
    seed();
    auto form = showForm<TfrmCadEditora>();
    EXPECT_EQ(form->cmbParametros->count(), 2);
    EXPECT_EQ(form->cmbParametros->currentIndex(), 0);

    // Matches the beginning of the name: ATICA and ATLAS are found, ROCCO is not.
    pesquisar(*form, 1, QStringLiteral("AT"));
    EXPECT_EQ(rowCount(form->DBGrid1), 2);
    screenshot(form.get(), QStringLiteral("editora-consulta"));

    // Blanks only: every publisher, by key, and the line below the grid says so.
    pesquisar(*form, 1, QStringLiteral(" \t "));
    EXPECT_TRUE(takeBoxes().isEmpty());
    ASSERT_EQ(rowCount(form->DBGrid1), 3);
    EXPECT_EQ(cell(form->DBGrid1, 2, 1), QStringLiteral("ROCCO"));
    EXPECT_TRUE(form->lblListagem->isVisible());
    EXPECT_EQ(form->lblListagem->text(),
              QStringLiteral("Todos os registros, por código: 1 a 3 (o fim da lista)."));
    EXPECT_FALSE(form->btnProximos->isVisible());

    // The blank after the name goes along: no name starts with "ATICA ".
    pesquisar(*form, 1, QStringLiteral("ATICA "));
    EXPECT_EQ(rowCount(form->DBGrid1), 0);
    EXPECT_FALSE(form->lblListagem->isVisible()) << "a search is no listing";
    // A search that finds nothing leaves the result open and empty, whereas the failed search at
    // the end of this test leaves it closed.
    EXPECT_TRUE(pesquisa.active());
    // Blanks around a key are ignored, unlike the blank after a name just above: " 3 " still finds
    // publisher 3.
    pesquisar(*form, 0, QStringLiteral(" 3 "));
    ASSERT_EQ(rowCount(form->DBGrid1), 1);
    EXPECT_EQ(cell(form->DBGrid1, 0, 0), QStringLiteral("000003"))
        << "a key in a list as records, labels and cards show it";
    EXPECT_EQ(cell(form->DBGrid1, 0, 1), QStringLiteral("ROCCO"));

    script.answer(QMessageBox::Ok);
    pesquisar(*form, 0, QStringLiteral("12a"));
    // The search text turns letters into capitals as they are typed.
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({errorBox(QStringLiteral("Problemas ao consultar dados !\rErro : "
                                                      "\"12A\" não é um código válido: a pesquisa "
                                                      "por código aceita um número inteiro"))}));
    // The row found by the previous search does not stay in the grid after a failure, so it cannot
    // be taken for the answer to the bad text.
    EXPECT_FALSE(pesquisa.active());
    EXPECT_EQ(rowCount(form->DBGrid1), 0);
}

// A register larger than a page is listed a page at a time: "Próximos"
// shows the next one, and the last says it is the end.
TEST_F(HerancaTest, AnEmptySearchListsTheRegisterPageByPage) {
    // Stores one row more than a page holds, so the second page has exactly one. The loop counts
    // down and inserts the highest key first; the ascending keys in the grid therefore do not
    // simply repeat the order of insertion.
    database.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE N INTEGER = %1; BEGIN "
                                 "WHILE (N > 0) DO BEGIN "
                                 "INSERT INTO EDITORA VALUES (:N, 'EDITORA ' || :N); "
                                 "N = N - 1; END END")
                      .arg(schema::ListingPage + 1));
    auto form = showForm<TfrmCadEditora>();
    pesquisar(*form, 0, QString());
    EXPECT_TRUE(takeBoxes().isEmpty());
    ASSERT_EQ(rowCount(form->DBGrid1), schema::ListingPage);
    EXPECT_EQ(cell(form->DBGrid1, 0, 0), QStringLiteral("000001"));
    // No "(o fim da lista)" here, since a further row exists; that and the visible btnProximos are
    // the two signs that the listing goes on.
    EXPECT_EQ(form->lblListagem->text(),
              QStringLiteral("Todos os registros, por código: 1 a %1.").arg(schema::ListingPage));
    ASSERT_TRUE(form->btnProximos->isVisible());
    screenshot(form.get(), QStringLiteral("editora-listagem"));

    click(form->btnProximos);
    // The next page replaces the one before it; with rows added to the grid instead, the count
    // would be ListingPage + 2 - 1.
    ASSERT_EQ(rowCount(form->DBGrid1), 1);
    EXPECT_EQ(cell(form->DBGrid1, 0, 1), QStringLiteral("EDITORA %1").arg(schema::ListingPage + 1));
    // One arg() fills both places marked %1, which is right because the first and the last key of
    // a page with one row are the same.
    EXPECT_EQ(form->lblListagem->text(),
              QStringLiteral("Todos os registros, por código: %1 a %1 (o fim da lista).")
                  .arg(schema::ListingPage + 1));
    EXPECT_FALSE(form->btnProximos->isVisible());

    // The row listed opens in "Cadastro" as a found one does.
    clickRow(form->DBGrid1, 0);
    click(form->spbEditar);
    EXPECT_TRUE(onCadastro(*form));
    EXPECT_EQ(editora.fieldByName(QStringLiteral("IDEDITORA")).asInteger(),
              schema::ListingPage + 1);
}

// Covers the whole life of a chosen row: edit and save, a declined deletion, an accepted one, and
// last the discarding of a record that never reached the table.
TEST_F(HerancaTest, EditarAndExcluirTheChosenRow) {
    seed();
    auto form = showForm<TfrmCadEditora>();
    // No search made: Editar does nothing.
    click(form->spbEditar);
    EXPECT_FALSE(editora.active());
    EXPECT_FALSE(onCadastro(*form));

    pesquisar(*form, 1, QStringLiteral("AT"));
    clickRow(form->DBGrid1, rowOf(*form, QStringLiteral("ATLAS")));
    click(form->spbEditar);
    EXPECT_TRUE(onCadastro(*form));
    EXPECT_EQ(editora.state(), DataSetState::Edit);
    EXPECT_EQ(form->DBText1->text(), QStringLiteral("000002"));
    EXPECT_EQ(form->DBEdit1->text(), QStringLiteral("ATLAS"));
    EXPECT_EQ(buttons(*form), QStringLiteral("..XCS"));
    // type() only sets the focus and sends keys, so the old name is selected first for the new one
    // to replace it.
    form->DBEdit1->selectAll();
    type(form->DBEdit1, QStringLiteral("atlas nova"));
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->spbSalvar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(Salvar), informationBox(Salvo)}));
    EXPECT_EQ(stored().value(1), (VariantList{2, QStringLiteral("ATLAS NOVA")}));
    // The grid shows the new values at once.
    EXPECT_EQ(rowOf(*form, QStringLiteral("ATLAS")), -1);
    // rowOf compares whole names, so "ATLAS NOVA" does not count as "ATLAS" in the check before
    // this one.
    EXPECT_NE(rowOf(*form, QStringLiteral("ATLAS NOVA")), -1);

    clickRow(form->DBGrid1, rowOf(*form, QStringLiteral("ATICA")));
    click(form->spbEditar);
    script.answer(QMessageBox::No);
    click(form->spbExcluir);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(Excluir)}));
    // A declined deletion leaves the record as it was, still in edit, so the same button can be
    // clicked again below.
    EXPECT_EQ(editora.state(), DataSetState::Edit);
    EXPECT_TRUE(onCadastro(*form));

    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->spbExcluir);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(Excluir), informationBox(Excluido)}));
    EXPECT_FALSE(onCadastro(*form));
    EXPECT_EQ(rowOf(*form, QStringLiteral("ATICA")), -1) << "the search was refreshed";
    // The refreshed search is still the one for "AT": ATICA is gone and ATLAS NOVA remains. ROCCO
    // is outside the search but in the table, hence the two stored rows in the next check.
    EXPECT_EQ(rowCount(form->DBGrid1), 1);
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(buttons(*form), QStringLiteral("IE..."));

    // A new record never saved is discarded, and that too is a deletion.
    click(form->spbIncluir);
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->spbExcluir);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(Excluir), informationBox(Excluido)}));
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(HerancaTest, WhatTheServerRefusesGetsTheErrorBoxesWithItsReason) {
    // The reason starts with its own carriage return, so the expected text is the form's lead, a
    // blank, the line break and then this sentence.
    const QString reason = QStringLiteral(
        "\rO registro foi alterado por outra estação. Pesquise-o de novo antes de salvar !");
    seed();
    auto form = showForm<TfrmCadEditora>();
    saveAChangeToAGoneRecord(*form);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({questionBox(Salvar),
                              errorBox(QStringLiteral("Problemas ao salvar ! ") + reason)}));
    EXPECT_TRUE(onCadastro(*form));
    // A refused save ends the editing state but keeps the change in the dataset, so the record is
    // browsing and unsaved at the same time.
    EXPECT_EQ(editora.state(), DataSetState::Browse);
    EXPECT_EQ(editora.changeCount(), 1) << "the change is kept, to be corrected";
    EXPECT_EQ(buttons(*form), QStringLiteral("IEXCS"));
    // Saved again without a new edit: refused again, for the same reason.
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->spbSalvar);
    // value(1) is the box after the question. If it never came, value() gives an empty box, and
    // the comparison fails instead of reading past the end of the list.
    EXPECT_EQ(takeBoxes().value(1), errorBox(QStringLiteral("Problemas ao salvar ! ") + reason));
    // Cancelar drops it.
    click(form->spbCancelar);
    EXPECT_FALSE(editora.active());
    EXPECT_FALSE(onCadastro(*form));
    EXPECT_EQ(buttons(*form), QStringLiteral("IE..."));

    pesquisar(*form, 0, QStringLiteral("2"));
    click(form->spbEditar);
    // Deleted after Editar has loaded the record, so the desk learns that it is gone only when its
    // own deletion is sent.
    database.exec(QStringLiteral("DELETE FROM EDITORA WHERE IDEDITORA = 2"));
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->spbExcluir);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>(
                  {questionBox(Excluir),
                   errorBox(QStringLiteral("Não foi possível exluir o registro ! ") + reason)}));
    // A refused deletion goes back to "Consulta", unlike a refused save, which stays in "Cadastro"
    // because there is text to correct.
    EXPECT_FALSE(onCadastro(*form));
    EXPECT_EQ(editora.state(), DataSetState::Browse);
    EXPECT_EQ(editora.changeCount(), 0) << "no refused deletion waits to be sent again";
    EXPECT_EQ(buttons(*form), QStringLiteral("IE..."));

    // Editar of a record that is gone meanwhile inserts instead.
    pesquisar(*form, 0, QStringLiteral("1"));
    // The search came first, so the grid still shows the row, but there is no record left for
    // Editar to load.
    database.exec(QStringLiteral("DELETE FROM EDITORA WHERE IDEDITORA = 1"));
    click(form->spbEditar);
    EXPECT_EQ(editora.state(), DataSetState::Insert);
    EXPECT_TRUE(onCadastro(*form));
}

TEST_F(HerancaTest, ANameTheDatabaseCannotHoldIsRefusedWithTheReason) {
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEDITORA TO 10"));
    auto form = showForm<TfrmCadEditora>();
    click(form->spbIncluir);
    // A letter beyond Latin-1, as a keyboard layout types it.
    form->DBEdit1->setFocus(Qt::MouseFocusReason);
    // QTest::keyClicks passes its characters through Latin-1, where this letter has no code. It is
    // therefore sent as a key event that carries its own text, and the rest of the name is typed
    // the ordinary way.
    QTest::sendKeyEvent(QTest::Click, form->DBEdit1, Qt::Key_unknown, QStringLiteral("Ω"),
                        Qt::NoModifier);
    QTest::keyClicks(form->DBEdit1, QStringLiteral("MEGA"));
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->spbSalvar);
    const QList<SeenBox> seen = takeBoxes();
    ASSERT_EQ(seen.size(), 2);
    // The box text must fall into exactly two parts at the carriage return, the form's lead and
    // the reason. Of the reason only the offending letter is checked, so its wording may change
    // without breaking this test.
    const QStringList lines = seen[1].text.split(QLatin1Char('\r'));
    ASSERT_EQ(lines.size(), 2) << seen[1].text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Problemas ao salvar ! "));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Ω"))) << lines[1].toStdString();
    EXPECT_TRUE(onCadastro(*form));
    EXPECT_EQ(form->DBEdit1->text(), QStringLiteral("ΩMEGA")) << "kept, to be corrected";
    EXPECT_TRUE(stored().isEmpty());
}

// The refused change to publisher 3 is still waiting in the dataset when Incluir is clicked. If it
// were sent along with the new record, it would be refused again and the new save would not end in
// the success box.
TEST_F(HerancaTest, ARefusedRecordDoesNotRideAlongWithTheNextOne) {
    seed();
    // Moves the generator past the seeded keys 1 to 3, so a key drawn from it neither meets an
    // existing one nor sorts before them; MODERNA is then the last row of stored().
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEDITORA TO 10"));
    auto form = showForm<TfrmCadEditora>();
    saveAChangeToAGoneRecord(*form);
    // Taking the question and the error here empties the list, so the comparison below sees only
    // the boxes of the second save.
    ASSERT_EQ(takeBoxes().size(), 2);

    click(form->spbIncluir);
    type(form->DBEdit1, QStringLiteral("MODERNA"));
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->spbSalvar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(Salvar), informationBox(Salvo)}));
    // Three seeded, less ROCCO, which the helper deleted, plus MODERNA.
    EXPECT_EQ(stored().size(), 3);
    EXPECT_EQ(stored().last().value(1), Variant(QStringLiteral("MODERNA")));
    EXPECT_EQ(buttons(*form), QStringLiteral("IE..."));
}

TEST_F(HerancaTest, DevolverHandsBackARowOnlyWhenThereIsOne) {
    seed();
    auto form = showForm<TfrmCadEditora>();
    // The base form hides this button, and making it visible is what puts the form into picker
    // mode.
    form->spbDevolver->setVisible(true);
    click(form->spbDevolver);
    EXPECT_TRUE(form->isVisible()) << "no search made";
    pesquisar(*form, 1, QStringLiteral("Z"));
    click(form->spbDevolver);
    EXPECT_TRUE(form->isVisible()) << "an empty result";
    EXPECT_TRUE(takeBoxes().isEmpty());

    // A record left in insert, then the user goes back to the search.
    click(form->spbIncluir);
    form->pclPrincipal->setCurrentWidget(form->tbsConsulta);
    pesquisar(*form, 1, QStringLiteral("AT"));
    clickRow(form->DBGrid1, rowOf(*form, QStringLiteral("ATLAS")));
    click(form->spbDevolver);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // Whoever opened the picker reads the choice from the current row of the search result. It has
    // to be read before the form is freed, which closes that result.
    EXPECT_EQ(pesquisa.fieldByName(QStringLiteral("IDEDITORA")).asInteger(), 2);

    // Freeing the form closes the search result, not the record.
    form.reset();
    EXPECT_FALSE(pesquisa.active());
    // The insert begun before the second search survives both the choice and the freeing of the
    // form, because the record dataset is not the form's own.
    EXPECT_EQ(editora.state(), DataSetState::Insert);
}

TEST_F(HerancaTest, LeavingWithAnEditNotStoredAsksFirstAndDropsItOnYes) {
    {
        auto form = showForm<TfrmCadEditora>();
        // The text names the record that would lose its changes, and the icon is a warning, so
        // this box is written out here instead of built with questionBox.
        const SeenBox question{QStringLiteral("Há alterações não salvas em: Editora.\rDeseja "
                                              "sair assim mesmo e perdê-las ?"),
                               QStringLiteral("Confirmação !"), QMessageBox::Warning,
                               QMessageBox::Yes | QMessageBox::No};
        click(form->spbIncluir);
        // Sair in the middle of the edit, the text still in its box: No stays.
        type(form->DBEdit1, QStringLiteral("pendente"));
        script.answer(QMessageBox::No);
        click(form->spbSair);
        EXPECT_EQ(takeBoxes(), QList<SeenBox>({question}));
        EXPECT_TRUE(form->isVisible());
        // No keeps the form open and the record in insert, so closing the window below meets the
        // same unsaved edit and has to ask again.
        EXPECT_EQ(editora.state(), DataSetState::Insert);
        // Closing the window asks the same; Yes drops the edit.
        script.answer(QMessageBox::Yes);
        form->close();
        EXPECT_EQ(takeBoxes(), QList<SeenBox>({question}));
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_FALSE(form->isVisible());
    }
    // The form was freed at the end of the block, but the record dataset outlives it; it is closed
    // here because Yes dropped the edit.
    EXPECT_FALSE(editora.active());
    {
        // Opened again: nothing of the dropped edit.
        auto form = showForm<TfrmCadEditora>();
        EXPECT_FALSE(onCadastro(*form));
        EXPECT_EQ(buttons(*form), QStringLiteral("IE..."));
        click(form->spbIncluir);
        EXPECT_EQ(form->DBEdit1->text(), QString());
        // Nothing typed: it leaves without a question.
        click(form->spbSair);
        EXPECT_TRUE(takeBoxes().isEmpty());
        EXPECT_EQ(form->result(), QDialog::Rejected);
    }
    // Neither the edit dropped on Yes nor the blank record left without a question reached the
    // table.
    EXPECT_TRUE(stored().isEmpty());
    // Left open while browsing: the browsing arrangement at once.
    auto form = showForm<TfrmCadEditora>();
    EXPECT_EQ(buttons(*form), QStringLiteral("IE..."));
}

} // namespace

TEST_F(HerancaTest, IncluirAndEditarPutTheKeyboardIntoTheRecord) {
    seed();
    auto form = showForm<TfrmCadEditora>();
    // QApplication::focusWidget() answers only for the active window, so the form must be active
    // for the checks below to mean anything.
    form->activateWindow();
    // Puts the focus on the button first, so that finding it in DBEdit1 afterwards proves that
    // Incluir moved it; Editar is checked the same way below.
    form->spbIncluir->setFocus();
    click(form->spbIncluir);
    EXPECT_EQ(QApplication::focusWidget(), form->DBEdit1)
        << "what the user types next goes into the record";

    click(form->spbCancelar);
    // The search option is left where the form opens it, at the key, so "2" finds ATLAS.
    type(form->edtPesquisar, QStringLiteral("2"));
    click(form->spbPesquisar);
    form->spbEditar->setFocus();
    click(form->spbEditar);
    EXPECT_EQ(QApplication::focusWidget(), form->DBEdit1);
}

TEST_F(HerancaTest, ASearchRowIsChosenNeverTypedInto) {
    seed();
    auto form = showForm<TfrmCadEditora>();
    // Two rows are needed, so that choosing one of them can be told from merely taking the first.
    pesquisar(*form, 1, QStringLiteral("A"));
    ASSERT_EQ(rowCount(form->DBGrid1), 2);
    // Typing into a row changes nothing.
    clickRow(form->DBGrid1, rowOf(*form, QStringLiteral("ATLAS")), 1);
    typeHere(QStringLiteral("zzz"));
    EXPECT_EQ(form->DBGrid1->cellEditor(), nullptr);
    EXPECT_EQ(cell(form->DBGrid1, rowOf(*form, QStringLiteral("ATLAS")), 1),
              QStringLiteral("ATLAS"));
    // A double click opens the row in "Cadastro", in edit.
    const int atlas = rowOf(*form, QStringLiteral("ATLAS"));
    QTest::mouseDClick(form->DBGrid1->viewport(), Qt::LeftButton, {},
                       form->DBGrid1->cellRect(atlas, 1).center());
    EXPECT_TRUE(onCadastro(*form));
    EXPECT_EQ(editora.state(), DataSetState::Edit);
    EXPECT_EQ(form->DBEdit1->text(), QStringLiteral("ATLAS"));
    // Cancelar brings "Consulta" back to the front, so the grid can be clicked again for the next
    // way of opening a row.
    click(form->spbCancelar);

    // Enter on the current row does the same.
    clickRow(form->DBGrid1, rowOf(*form, QStringLiteral("ATICA")));
    QTest::keyClick(form->DBGrid1, Qt::Key_Return);
    EXPECT_TRUE(onCadastro(*form));
    EXPECT_EQ(form->DBEdit1->text(), QStringLiteral("ATICA"));
    click(form->spbCancelar);

    // In picker mode it hands the row back, as "Devolver" does.
    form->spbDevolver->setVisible(true);
    clickRow(form->DBGrid1, rowOf(*form, QStringLiteral("ATLAS")));
    // The numeric pad's Enter is a different key code from the Return sent above; between them the
    // two checks cover both keys.
    QTest::keyClick(form->DBGrid1, Qt::Key_Enter);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(dmPrincipal.cdsEditoraPesquisa.fieldByName(QStringLiteral("EDITORA")).asString(),
              QStringLiteral("ATLAS"));
    // None of the typing, openings and cancellings above changed the table.
    EXPECT_TRUE(stored() == QList<VariantList>({{1, QStringLiteral("ATICA")},
                                                {2, QStringLiteral("ATLAS")},
                                                {3, QStringLiteral("ROCCO")}}));
}

// Entering "Cadastro" loads the record of the current search row for browsing, unless a record is
// being edited; the two halves of this test take one case each.
TEST_F(HerancaTest, CadastroFollowsTheRowOfANewSearch) {
    seed();
    auto form = showForm<TfrmCadEditora>();
    pesquisar(*form, 0, QStringLiteral("3"));
    click(form->spbEditar);
    // Leaves publisher 3 as the last record opened, so a form that kept showing it would fail the
    // check for ATICA below.
    click(form->spbCancelar);
    // A new search: "Cadastro" shows the row chosen there, not the last record.
    pesquisar(*form, 0, QStringLiteral("1"));
    form->pclPrincipal->setCurrentWidget(form->tbsCadastro);
    EXPECT_EQ(form->DBEdit1->text(), QStringLiteral("ATICA"));
    EXPECT_EQ(editora.state(), DataSetState::Browse);
    EXPECT_EQ(buttons(*form), QStringLiteral("IE..."));
    // A record being edited is never replaced.
    click(form->spbEditar);
    // Nothing selects the text here, yet the box must read just "X" below, so Editar has to leave
    // the old name ready to be typed over.
    type(form->DBEdit1, QStringLiteral("x"));
    form->pclPrincipal->setCurrentWidget(form->tbsConsulta);
    // The grid now stands on ATLAS while ATICA is still in edit; going back to "Cadastro" must
    // keep the typed text and the edit state.
    pesquisar(*form, 0, QStringLiteral("2"));
    form->pclPrincipal->setCurrentWidget(form->tbsCadastro);
    EXPECT_EQ(form->DBEdit1->text(), QStringLiteral("X"));
    EXPECT_EQ(editora.state(), DataSetState::Edit);
}
