// The loan form: its changes to the base form, the person and book pickers,
// the copy lookup behind the book key box, "Adicionar ->" with its duplicate
// check, and the return dates typed into the lines.
#include "client/untCadEmprestimo.h"
#include "client/untCadLivro.h"
#include "client/untCadPessoa.h"
#include "client/untDMEmprestimo.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "tests/client/FormFixture.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>

using namespace folio;
using namespace folio::client;
using namespace folio::test;
using clientdataset::DataSetState;

namespace {

// The question asked before a save and the message after a successful one; salvar() expects them
// in this order.
const QString Salvar = QStringLiteral("Deseja salvar o registro ?");
const QString Salvo = QStringLiteral("Dados salvos com êxito !");
// Built with the client's own formatter, so date comparisons follow its display format and not a
// literal in the test.
const QString Today = clientdataset::formatDate(QDate::currentDate());

// Fixture with two people, one book with three copies and one with none, and the loan form shown
// on that data. The helpers act through the form's widgets, while status() reads the database, so
// a test can compare what is shown with what was stored.
class EmprestimoFormTest : public FormFixture {
protected:
    // A reference, not a copy: state checks look at the dataset itself.
    clientdataset::ClientDataSet& emprestimo = dmEmprestimo.cdsEmprestimo;
    std::unique_ptr<TfrmCadEmprestimo> form;

    // The rows go in before the form is shown. Copies 57, 58 and 59 of book 7 are items 1, 2 and 3
    // in the lookup; book 8 has no copy, which gives the tests an empty lookup.
    void SetUp() override {
        addPerson(1, QStringLiteral("ANA"));
        addPerson(2, QStringLiteral("BRUNO"));
        addBook(7, QStringLiteral("DOM CASMURRO"), {57, 58, 59});
        addBook(8, QStringLiteral("IRACEMA"), {});
        form = showForm<TfrmCadEmprestimo>();
    }

    // A failed ASSERT here returns only from this helper; the calling test still runs on.
    void incluir() {
        click(form->spbIncluir);
        ASSERT_EQ(emprestimo.state(), DataSetState::Insert);
    }
    // The book's key typed, then Enter.
    void buscar(const QString& key) {
        // The box may still hold the key of an earlier lookup, so it is emptied before the new key
        // is typed.
        form->edtPesquisaLivro->clear();
        type(form->edtPesquisaLivro, key);
        QTest::keyClick(form->edtPesquisaLivro, Qt::Key_Return);
    }
    // The lookup row of a copy chosen, then "Adicionar ->".
    void adicionar(int copy) {
        // The lookup is made anew on each call and is always for book 7, so only 57, 58 and 59 can
        // be asked for, and only while they are available.
        buscar(QStringLiteral("7"));
        // The grid shows just the item number and status, so the copy is recognised through the
        // dataset: clicking a row makes it the current record, whose IDLIVRO_ITEM is then
        // compared. With all three copies available, 59 is found at row 2.
        for (int row = 0; row < rowCount(form->DBGrid2); ++row) {
            clickRow(form->DBGrid2, row);
            if (dmEmprestimo.cdsBuscaLivros.fieldByName(QStringLiteral("IDLIVRO_ITEM"))
                    .asInteger() == copy) {
                click(form->btnAdicionar);
                return;
            }
        }
        // Reached when no row matched. The failure is recorded but does not stop the calling test.
        ADD_FAILURE() << "copy " << copy << " is not available";
    }
    // The lines as the user reads them: copy, title, due date, return date. Copy 58 lent today
    // gives "000058", "DOM CASMURRO", today's date and an empty text for the open return.
    QList<QStringList> lines() {
        QList<QStringList> shown;
        for (int row = 0; row < rowCount(form->dbItens); ++row) {
            shown << QStringList{cell(form->dbItens, row, 0), cell(form->dbItens, row, 1),
                                 cell(form->dbItens, row, 2), cell(form->dbItens, row, 3)};
        }
        return shown;
    }
    // "Salvar", and for a loan that lends copies "No" to its slip.
    void salvar(bool lending = false) {
        // The answers are queued before the click, because the boxes come up while the click is
        // still being handled. Their order must be that of the boxes: question, message, then the
        // slip.
        script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
        QList<SeenBox> expected{questionBox(Salvar), informationBox(Salvo)};
        if (lending) {
            script.answer(QMessageBox::No);
            expected << questionBox(QStringLiteral("Imprimir comprovante ?"));
        }
        click(form->spbSalvar);
        // The whole list is compared, so a missing box, an extra one or another order fails. A
        // save that only records returns must therefore not ask about the slip.
        EXPECT_EQ(takeBoxes(), expected);
    }
    // Read from the table rather than from a dataset, so it tells what was really stored. 'D' is a
    // copy the lookup offers, 'E' one that is out.
    QString status(int copy) {
        return database
            .scalar(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = ?"), {copy})
            .toString();
    }
};

TEST_F(EmprestimoFormTest, ChangesTheBaseFormAsALoanNeeds) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Empréstimos"));
    EXPECT_EQ(form->size(), QSize(621, 359));
    // The top panel and the pages share the form's height without a gap: 85 + 274 = 359. Changing
    // one of the three numbers means changing another.
    EXPECT_EQ(form->pnlTopo->geometry(), QRect(0, 0, 621, 85));
    EXPECT_EQ(form->pclPrincipal->geometry(), QRect(0, 85, 621, 274));
    EXPECT_TRUE(form->spbExcluir->isHidden());
    EXPECT_FALSE(form->spbExcluir->isEnabled());
    EXPECT_EQ(form->cmbParametros->itemText(0), QStringLiteral("1 - Empréstimo"));
    EXPECT_EQ(form->cmbParametros->itemText(1), QStringLiteral("2 - Código da Pessoa"));
    EXPECT_EQ(form->cmbParametros->itemText(2), QStringLiteral("3 - Nome da Pessoa"));
    EXPECT_EQ(form->cmbParametros->count(), 3);
    EXPECT_EQ(form->DBGrid1->columns(),
              QList<ui::GridColumn>({{"IDEMPRESTIMO", "Empréstimo", -1},
                                     {"IDPESSOA", "Código da Pessoa", 100},
                                     {"PESSOA", "Pessoa", 250}}));
    struct Placed {
        QWidget* widget;
        QRect geometry;
    };
    // The button stands between the two grids: the lookup ends at x = 12 + 213 = 225, the button
    // covers 241 to 316, and the lines begin at 322. Both grids end at y = 116 + 120 = 236.
    const QList<Placed> placed = {
        {form->DBText1, {61, 8, 65, 17}},
        {form->DBEdit1, {61, 27, 52, 21}},
        {form->DBEdit2, {119, 27, 282, 21}},
        {form->spbPessoa, {407, 27, 23, 22}},
        {form->DBEdit3, {454, 27, 121, 21}},
        {form->edtPesquisaLivro, {12, 89, 121, 21}},
        {form->btnPesquisarLivro, {139, 85, 86, 25}},
        {form->DBGrid2, {12, 116, 213, 120}},
        {form->btnAdicionar, {241, 208, 75, 25}},
        {form->dbnItens, {329, 85, 270, 25}},
        // Wider than designed, so that its dates show without scrolling.
        {form->dbItens, {322, 116, 291, 120}},
    };
    for (const Placed& p : placed) {
        EXPECT_EQ(p.widget->geometry(), p.geometry);
    }
    const QList<QPair<QLabel*, QPoint>> labels = {{form->Label1, {12, 8}},
                                                  {form->Label2, {11, 31}},
                                                  {form->Label3, {454, 8}},
                                                  {form->Label4, {12, 70}},
                                                  {form->Label5, {329, 70}}};
    for (const auto& [label, position] : labels) {
        EXPECT_EQ(label->pos(), position) << label->text().toStdString();
    }
    EXPECT_EQ(form->Label3->text(), QStringLiteral("Data do Empréstimo : "));
    EXPECT_EQ(form->btnPesquisarLivro->text(), QStringLiteral("Pesquisar Livro"));
    EXPECT_EQ(form->btnAdicionar->text(), QStringLiteral("Adicionar ->"));
    EXPECT_EQ(form->DBEdit1->dataField(), QStringLiteral("IDPESSOA"));
    EXPECT_EQ(form->DBEdit2->dataField(), QStringLiteral("PESSOA"));
    EXPECT_EQ(form->DBEdit3->dataField(), QStringLiteral("DATA_EMPRESTIMO"));
    EXPECT_EQ(form->DBGrid2->columns(),
              QList<ui::GridColumn>({{"ITEM", "Item", -1}, {"STATUS", "Status", -1}}));
    // The four widths add up to 48 + 70 + 74 + 80 = 272, which fits in the grid's 291. LIVRO alone
    // carries the extra true; TheTitleColumnTakesNoTyping checks that this column opens no editor.
    EXPECT_EQ(form->dbItens->columns(),
              QList<ui::GridColumn>({{"IDLIVRO_ITEM", "Item do Livro", 48},
                                     {"LIVRO", "Livro", 70, true},
                                     {"DATA_PREVISTA", "Data Prevista", 74},
                                     {"DATA_DEVOLUCAO", "Data de Devolução", 80}}));
    EXPECT_EQ(form->dbItens->options(), ui::DefaultGridOptions);
    EXPECT_EQ(form->DBGrid2->options(), ui::DefaultGridOptions);
    using B = ui::NavigatorButton;
    // The list has no insert button: a line comes in through "Adicionar ->", where the duplicate
    // check is made.
    EXPECT_EQ(form->dbnItens->visibleButtons(),
              QList<B>({B::First, B::Prior, B::Next, B::Last, B::Delete, B::Edit, B::Post,
                        B::Cancel, B::Refresh}));

    incluir();
    // A letter stands for an enabled button and a dot for a disabled one, in the order include,
    // edit, delete, cancel, save. During an insert the first two are off.
    EXPECT_EQ(buttons(*form), QStringLiteral("..XCS")) << "enabled, though never seen";
    EXPECT_TRUE(form->spbExcluir->isHidden());
    // A new loan starts with today as its date, without typing.
    EXPECT_EQ(form->DBEdit3->text(), Today);
    // Tab order of the page.
    form->DBEdit1->setFocus(Qt::TabFocusReason);
    // The starting widget plus seven Tab presses give the eight widgets compared below.
    QList<QWidget*> reached{form->DBEdit1};
    for (int i = 0; i < 7; ++i) {
        // Each Tab goes to whatever holds the focus now, so the walk also proves that Tab leaves
        // both grids instead of moving between their cells.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    EXPECT_EQ(reached, QList<QWidget*>({form->DBEdit1, form->DBEdit2, form->DBEdit3,
                                        form->edtPesquisaLivro, form->btnPesquisarLivro,
                                        form->DBGrid2, form->dbItens, form->btnAdicionar}));
}

TEST_F(EmprestimoFormTest, TheBookKeyTakesDigitsAndEnterLooksUpItsAvailableCopies) {
    // In any state: no loan is open.
    type(form->edtPesquisaLivro, QStringLiteral("a7 b.-"));
    EXPECT_EQ(form->edtPesquisaLivro->text(), QStringLiteral("7"));
    // Traced: "7" becomes "712", Backspace leaves "71", Left puts the cursor between the digits
    // and Delete removes the "1". The digit filter must let these editing keys through.
    QTest::keyClicks(form->edtPesquisaLivro, QStringLiteral("12"));
    QTest::keyClick(form->edtPesquisaLivro, Qt::Key_Backspace);
    QTest::keyClick(form->edtPesquisaLivro, Qt::Key_Left);
    QTest::keyClick(form->edtPesquisaLivro, Qt::Key_Delete);
    EXPECT_EQ(form->edtPesquisaLivro->text(), QStringLiteral("7"));
    QTest::keyClick(form->edtPesquisaLivro, Qt::Key_Return);
    ASSERT_EQ(rowCount(form->DBGrid2), 3);
    // The first column is the copy's number within its book, so copy 57 shows as 1.
    EXPECT_EQ(cell(form->DBGrid2, 0, 0), QStringLiteral("1"));
    EXPECT_EQ(cell(form->DBGrid2, 0, 1), QStringLiteral("D"));

    // A book without available copies, and no book at all: nothing to show,
    // and the librarian is told so; so is a key no book can have.
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE IDLIVRO_ITEM = 58"));
    buscar(QStringLiteral("7"));
    // Three copies less the one now marked 'E' leave two. As there is still something to show, no
    // box appears.
    EXPECT_EQ(rowCount(form->DBGrid2), 2);
    EXPECT_TRUE(takeBoxes().isEmpty());
    struct Case {
        QString key;
        QString said;
    };
    // Book 8 exists without copies and 99 does not exist, yet both get the same message, with the
    // key padded to six digits. The eleven-digit key is beyond a 32-bit integer and 0 is no key
    // either; these two are quoted as typed.
    const Case cases[] = {
        {QStringLiteral("8"),
         QStringLiteral("O livro 000008 não existe ou não tem exemplar disponível !")},
        {QStringLiteral("99"),
         QStringLiteral("O livro 000099 não existe ou não tem exemplar disponível !")},
        {QStringLiteral("99999999999"),
         QStringLiteral("Código do Livro: 99999999999 não é o código de um livro !")},
        {QStringLiteral("0"), QStringLiteral("Código do Livro: 0 não é o código de um livro !")},
    };
    for (const Case& c : cases) {
        script.answer(QMessageBox::Ok);
        buscar(c.key);
        EXPECT_EQ(rowCount(form->DBGrid2), 0) << c.key.toStdString();
        EXPECT_EQ(takeBoxes(), QList<SeenBox>({warningBox(c.said)})) << c.key.toStdString();
        // The focus is in the key box after the warning, so another key can be typed at once.
        EXPECT_EQ(form->focusWidget(), form->edtPesquisaLivro);
    }
    // An empty box has a message of its own, asking for a key instead of rejecting one.
    script.answer(QMessageBox::Ok);
    form->edtPesquisaLivro->clear();
    QTest::keyClick(form->edtPesquisaLivro, Qt::Key_Return);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({warningBox(QStringLiteral(
                               "Digite o código do livro em \"Código do Livro\" !"))}));
}

TEST_F(EmprestimoFormTest, ANewLoanWithItsPersonAndCopiesIsSaved) {
    // The pickers do nothing unless the loan is being edited.
    form->pclPrincipal->setCurrentWidget(form->tbsCadastro);
    click(form->spbPessoa);
    click(form->btnPesquisarLivro);
    EXPECT_TRUE(takeBoxes().isEmpty());

    incluir();
    // Queued before the click on the button, since the callback has to work the picker while that
    // click is still waiting for it. The search for "BR" finds BRUNO, and spbDevolver hands him to
    // the loan.
    script.then([&](QWidget* window) {
        auto* picker = static_cast<TfrmCadPessoa*>(window);
        EXPECT_EQ(picker, frmCadPessoa);
        EXPECT_EQ(picker->parentWidget(), form.get());
        test::pesquisar(*picker, 1, QStringLiteral("BR"));
        click(picker->spbDevolver);
    });
    click(form->spbPessoa);
    // The global pointer is set only while the picker is open; it must be null again afterwards.
    EXPECT_EQ(frmCadPessoa, nullptr);
    EXPECT_EQ(form->DBEdit1->text(), QStringLiteral("2"));
    EXPECT_EQ(form->DBEdit2->text(), QStringLiteral("BRUNO"));

    // The same steps with the book picker, except that the chosen book goes into the key box and
    // is looked up at once: three copies appear without Enter being pressed.
    script.then([&](QWidget* window) {
        auto* picker = static_cast<TfrmCadLivro*>(window);
        EXPECT_EQ(picker, frmCadLivro);
        test::pesquisar(*picker, 1, QStringLiteral("DOM"));
        click(picker->spbDevolver);
    });
    click(form->btnPesquisarLivro);
    EXPECT_EQ(frmCadLivro, nullptr);
    EXPECT_EQ(form->edtPesquisaLivro->text(), QStringLiteral("7"));
    EXPECT_EQ(rowCount(form->DBGrid2), 3);

    // Row 1 counts from zero, so this is the second copy, 58.
    clickRow(form->DBGrid2, 1);
    click(form->btnAdicionar);
    EXPECT_EQ(lines(), QList<QStringList>({{"000058", "DOM CASMURRO", Today, ""}}));
    // The same copy again: the warning, the focus in the book key, one line.
    script.answer(QMessageBox::Ok);
    // Copy 58 is still the lookup's current row, because adding a line does not take it out of the
    // lookup. The duplicate check has to stop it.
    click(form->btnAdicionar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({warningBox(QStringLiteral("Este livro já foi adicionado !"))}));
    EXPECT_EQ(form->focusWidget(), form->edtPesquisaLivro);
    EXPECT_EQ(rowCount(form->dbItens), 1);
    adicionar(59);
    EXPECT_EQ(rowCount(form->dbItens), 2);
    screenshot(form.get(), QStringLiteral("emprestimo-cadastro"));

    salvar(true);
    // The first loan in an empty table gets key 1, and BRUNO, chosen in the picker, is person 2.
    EXPECT_EQ(rows(QStringLiteral("SELECT IDEMPRESTIMO, IDPESSOA FROM EMPRESTIMO")),
              QList<VariantList>({{1, 2}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT IDLIVRO_ITEM FROM EMPRESTIMO_ITEM WHERE IDEMPRESTIMO = 1 "
                                  "ORDER BY IDLIVRO_ITEM")),
              QList<VariantList>({{58}, {59}}));
    // Copy 57 was offered by the lookup but not added, so the save must leave its status alone.
    EXPECT_EQ(status(57), QStringLiteral("D"));
    EXPECT_EQ(status(58), QStringLiteral("E"));
    EXPECT_EQ(status(59), QStringLiteral("E"));
    EXPECT_EQ(form->DBText1->text(), QStringLiteral("000001"));
}

TEST_F(EmprestimoFormTest, ARefusedLoanSaysWhyAndTheLookupShowsTheTruthAfterEverySave) {
    incluir();
    type(form->DBEdit1, QStringLiteral("1"));
    adicionar(57);
    // Another desk lends copy 57 meanwhile.
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (9, 2, CURRENT_DATE)"));
    database.exec(QStringLiteral(
        "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
        "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (200, 9, 57, CURRENT_DATE + 7, NULL)"));
    // The status is set along with the line, so the lookup sees copy 57 as lent.
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE IDLIVRO_ITEM = 57"));

    // Filled inside the callback, because a box handled there is not among those takeBoxes()
    // returns: the list below holds only the question.
    SeenBox refusal;
    script.answer(QMessageBox::Yes).then([&](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        ASSERT_NE(box, nullptr);
        refusal = ModalScript::describe(*box);
        screenshot(box, QStringLiteral("emprestimo-recusado"));
        // The callback must close the box itself, or the click on "Salvar" would not return.
        box->button(QMessageBox::Ok)->click();
    });
    click(form->spbSalvar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(Salvar)}));
    // The refusal names both the copy, 57 as 000057, and the loan that holds it, 9 as 000009.
    EXPECT_EQ(refusal, errorBox(QStringLiteral("Problemas ao salvar ! \rO exemplar 000057 já está "
                                               "emprestado (empréstimo 000009) e ainda não foi "
                                               "devolvido")));
    EXPECT_TRUE(onCadastro(*form));
    // The dataset is back in Browse although nothing was stored. The unsaved loan shows in the
    // buttons instead: all five are enabled, where a saved loan leaves only "IE...".
    EXPECT_EQ(emprestimo.state(), DataSetState::Browse);
    EXPECT_EQ(lines(), QList<QStringList>({{"000057", "DOM CASMURRO", Today, ""}}))
        << "the refused loan keeps its lines";
    EXPECT_EQ(buttons(*form), QStringLiteral("IEXCS"));
    EXPECT_EQ(rowCount(form->DBGrid2), 2) << "copy 57 is no longer offered";

    // Cancelling drops the refused loan, so only the other desk's loan 9 is in the table.
    click(form->spbCancelar);
    EXPECT_EQ(rows(QStringLiteral("SELECT IDEMPRESTIMO FROM EMPRESTIMO")),
              QList<VariantList>({{9}}));

    incluir();
    type(form->DBEdit1, QStringLiteral("1"));
    adicionar(58);
    salvar(true);
    // Copy 57 belongs to loan 9 and 58 to the loan just saved; nothing remains of the refused
    // attempt.
    EXPECT_EQ(rows(QStringLiteral("SELECT IDLIVRO_ITEM FROM EMPRESTIMO_ITEM ORDER BY 1")),
              QList<VariantList>({{57}, {58}}));
    form->pclPrincipal->setCurrentWidget(form->tbsCadastro);
    // Of the two copies offered before, 58 is now lent. The one left is 59, item 3 of its book.
    EXPECT_EQ(rowCount(form->DBGrid2), 1) << "the copy just lent is gone without a new lookup";
    EXPECT_EQ(cell(form->DBGrid2, 0, 0), QStringLiteral("3"));

    // The old form is destroyed first; with the assignment alone, the new one would be built while
    // the old still existed.
    form.reset();
    form = showForm<TfrmCadEmprestimo>();
    EXPECT_EQ(rowCount(form->DBGrid2), 0) << "a new opening starts without a lookup";
}

TEST_F(EmprestimoFormTest, AdicionarNeedsACopyFromTheLookup) {
    incluir();
    // No lookup made yet: nothing to add, and no error about it.
    click(form->btnAdicionar);
    EXPECT_TRUE(takeBoxes().isEmpty());
    // An empty lookup (said on Enter): nothing to add either.
    script.answer(QMessageBox::Ok);
    buscar(QStringLiteral("8"));
    // This also empties the list of seen boxes, so the check after the next click sees only what
    // that click brings up.
    EXPECT_EQ(takeBoxes().size(), 1);
    click(form->btnAdicionar);
    EXPECT_TRUE(takeBoxes().isEmpty());
    // A filter left on would hide lines from the grid, and the count of zero below would then
    // prove nothing.
    EXPECT_FALSE(dmEmprestimo.cdsEmprestimo_Item.filtered());
    EXPECT_EQ(rowCount(form->dbItens), 0);
}

TEST_F(EmprestimoFormTest, AReturnTypedIntoItsLineIsSaved) {
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (5, 1, DATE '2024-03-01')"));
    database.exec(QStringLiteral(
        "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
        "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (120, 5, 57, DATE '2024-03-15', NULL)"));
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE IDLIVRO_ITEM = 57"));

    // The number is the zero-based place in the search list: 2 is "3 - Nome da Pessoa". "AN" finds
    // the loan of ANA and not one of BRUNO.
    pesquisar(*form, 2, QStringLiteral("AN"));
    ASSERT_EQ(rowCount(form->DBGrid1), 1);
    EXPECT_EQ(cell(form->DBGrid1, 0, 2), QStringLiteral("ANA"));
    screenshot(form.get(), QStringLiteral("emprestimo-consulta"));
    click(form->spbEditar);
    EXPECT_EQ(lines(), QList<QStringList>({{"000057", "DOM CASMURRO",
                                            clientdataset::formatDate(QDate(2024, 3, 15)), ""}}));
    // Typed into the cell; "Salvar" with the editor still open.
    clickRow(form->dbItens, 0, 3);
    typeHere(QStringLiteral("2024-03-14"));
    // The date is still only text in the open editor, so the save has to take it over itself
    // before storing the line.
    ASSERT_NE(form->dbItens->cellEditor(), nullptr);
    // No copy is lent by this save, only returned, so no question about the slip is expected.
    salvar();
    EXPECT_EQ(rows(QStringLiteral("SELECT DATA_DEVOLUCAO FROM EMPRESTIMO_ITEM")),
              QList<VariantList>({{QDate(2024, 3, 14)}}));
    // Storing the return date makes the copy available again.
    EXPECT_EQ(status(57), QStringLiteral("D"));

    // "Adicionar ->" on the saved loan puts it into edit.
    EXPECT_EQ(buttons(*form), QStringLiteral("IE..."));
    form->pclPrincipal->setCurrentWidget(form->tbsCadastro);
    adicionar(58);
    EXPECT_EQ(emprestimo.state(), DataSetState::Edit);
    EXPECT_EQ(buttons(*form), QStringLiteral("..XCS"));
    EXPECT_EQ(rowCount(form->dbItens), 2);

    // A line is deleted through the navigator, after its confirmation.
    clickRow(form->dbItens, 1);
    // One answer for each of the two clicks below: Cancel keeps both lines, Ok removes one.
    script.answer(QMessageBox::Cancel).answer(QMessageBox::Ok);
    click(form->dbnItens->button(ui::NavigatorButton::Delete));
    EXPECT_EQ(rowCount(form->dbItens), 2);
    click(form->dbnItens->button(ui::NavigatorButton::Delete));
    EXPECT_EQ(rowCount(form->dbItens), 1);
    EXPECT_EQ(takeBoxes().size(), 2);
}

} // namespace

namespace {

// Adds a loan with every copy out and opens it for editing, so that the tests can work on three
// lines and tell the right one from its neighbours.
class EmprestimoLinesTest : public EmprestimoFormTest {
protected:
    // Loan 5 of ANA with copies 57, 58 and 59 out, lines 120 to 122.
    void SetUp() override {
        // Comes first, because the loan refers to the person and copies added there, and the
        // search below needs the form.
        EmprestimoFormTest::SetUp();
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (5, 1, DATE '2024-03-01')"));
        // The line keys follow from the copies: 57 + 63 = 120, 58 gives 121 and 59 gives 122.
        for (int copy : {57, 58, 59}) {
            database.exec(
                QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, "
                               "IDLIVRO_ITEM, DATA_PREVISTA, DATA_DEVOLUCAO) VALUES "
                               "(?, 5, ?, DATE '2024-03-15', NULL)"),
                {copy + 63, copy});
        }
        // No WHERE is needed: the only copies in the table are the three just lent.
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E'"));
        pesquisar(*form, 0, QStringLiteral("5"));
        click(form->spbEditar);
        // A fatal failure in SetUp keeps the test body from running, so the tests may count on
        // three lines.
        ASSERT_EQ(rowCount(form->dbItens), 3);
    }
    // Ordered by copy, so the result can be compared as a whole and shows that the other lines
    // were not touched.
    QList<VariantList> returns() {
        return rows(QStringLiteral(
            "SELECT IDLIVRO_ITEM, DATA_DEVOLUCAO FROM EMPRESTIMO_ITEM ORDER BY IDLIVRO_ITEM"));
    }
};

TEST_F(EmprestimoLinesTest, AReturnTypedIntoAScrolledGridLandsInTheClickedCell) {
    ui::DBGrid* grid = form->dbItens;
    // Scrolled fully to the right, the cells no longer lie where their columns would be
    // unscrolled; a click must still be matched to the right column.
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    // The return date of the last line, not the current one.
    const QRect target = grid->cellRect(2, 3);
    // The click goes to a point, not to a cell, so that point must be visible or the test would
    // click outside the grid's viewport.
    ASSERT_TRUE(grid->viewport()->rect().contains(target.center()));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, target.center());
    EXPECT_EQ(grid->currentIndex(), grid->dataModel()->index(2, 3));
    // Records count from 1 and grid rows from 0, so row 2 is record 3.
    EXPECT_EQ(dmEmprestimo.cdsEmprestimo_Item.recNo(), 3);
    typeHere(QStringLiteral("2024-03-14"));
    ASSERT_NE(grid->cellEditor(), nullptr);
    screenshot(form.get(), QStringLiteral("devolucao-na-grade-rolada"));
    salvar();
    EXPECT_EQ(returns(),
              QList<VariantList>(
                  {{57, Variant::null()}, {58, Variant::null()}, {59, QDate(2024, 3, 14)}}));
    EXPECT_EQ(status(59), QStringLiteral("D"));
    EXPECT_EQ(status(58), QStringLiteral("E"));
    // The typed date must not have ended up in the title cell of the same row.
    EXPECT_EQ(cell(grid, 2, 1), QStringLiteral("DOM CASMURRO"));
}

TEST_F(EmprestimoLinesTest, TheTitleColumnTakesNoTyping) {
    ui::DBGrid* grid = form->dbItens;
    for (int row : {0, 1}) {
        clickRow(grid, row, 1);
        typeHere(QStringLiteral("X"));
        // The key press must not even open an editor; unchanged text alone would not show that.
        EXPECT_EQ(grid->cellEditor(), nullptr);
        EXPECT_EQ(cell(grid, row, 1), QStringLiteral("DOM CASMURRO"));
    }
}

TEST_F(EmprestimoLinesTest, AnInvalidDateGivesOneBoxAndTypingGoesOnInTheCell) {
    ui::DBGrid* grid = form->dbItens;
    // Three ways of leaving the cell, each trying to post the bad date. Row 1 is the middle of
    // three lines, so both Down and Up have a line to go to.
    for (Qt::Key leaving : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}) {
        clickRow(grid, 1, 3);
        typeHere(QStringLiteral("99"));
        // Just one answer is queued, as the refused date must be reported once, not again when the
        // focus or the row changes.
        script.answer(QMessageBox::Ok);
        QTest::keyClick(QApplication::focusWidget(), leaving);
        QList<SeenBox> seen = takeBoxes();
        EXPECT_EQ(seen.size(), 1) << "leaving by key " << leaving;
        EXPECT_EQ(dmEmprestimo.cdsEmprestimo_Item.recNo(), 2) << "the line stays current";
        ASSERT_NE(grid->cellEditor(), nullptr) << "leaving by key " << leaving;
        EXPECT_EQ(form->focusWidget(), grid->cellEditor()) << "the keyboard stays in the cell";
        // Back in the form once the box is gone, what is typed goes on in the cell.
        form->activateWindow();
        // Window activation arrives asynchronously, so it is awaited; keys typed earlier could
        // miss the form.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        typeHere(QStringLiteral("/"));
        ASSERT_NE(grid->cellEditor(), nullptr);
        // "99/" shows that the slash was appended to the text already there, neither replacing it
        // nor starting a new edit.
        EXPECT_EQ(qobject_cast<QLineEdit*>(grid->cellEditor())->text(), QStringLiteral("99/"));
        EXPECT_EQ(grid->currentIndex(), grid->dataModel()->index(1, 3));
        // One Escape goes to the editor and one to the grid itself, so that the next key is tried
        // without the rejected text left in the line.
        QTest::keyClick(grid->cellEditor(), Qt::Key_Escape);
        QTest::keyClick(grid, Qt::Key_Escape);
    }
}

} // namespace
