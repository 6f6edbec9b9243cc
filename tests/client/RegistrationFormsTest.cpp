// The publisher, person and book forms: what each adds to the base form, the
// book form's copies ("Gerar", the navigator) and its publisher picker.
#include "client/untCadEditora.h"
#include "client/untCadLivro.h"
#include "client/untCadPessoa.h"
#include "client/untDMPrincipal.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "tests/client/FormFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>

using namespace folio;
using namespace folio::client;
using namespace folio::test;
using clientdataset::DataSetState;

namespace {

// Checks the publisher, person and book forms against a test database, from the layout of their
// pages to the rows they store. The usual path of a test is to type with real key events, queue
// the answers to the boxes that will come, click save, then compare the boxes seen and the rows
// read back by SQL. The answers must be queued before the click, because the boxes open and close
// inside it. The forms work on the data sets of the shared dmPrincipal, so the tests also look
// there for the state a form leaves behind.
const QString Salvar = QStringLiteral("Deseja salvar o registro ?");
const QString Salvo = QStringLiteral("Dados salvos com êxito !");
const QString Today = clientdataset::formatDate(QDate::currentDate());

// Holds what the form tests share: a table-driven check of a page's controls, and readers for a
// form's search options, its tab order and the rows of the book's copies.
class RegistrationFormsTest : public FormFixture {
protected:
    // The page "Cadastro" of a form, control by control: position, width and
    // what it shows.
    struct Control {
        QWidget* widget;
        QPoint position;
        int width;    // -1: sized to its caption
        QString text; // a label's caption, or a data control's field
    };
    // Checks position and width for all the controls, then what fits the kind of widget: the field
    // for data controls, the caption for plain labels. Buttons, grids and navigators match none of
    // the casts, so their text is left empty in the lists and their captions are checked apart.
    static void expectPage(const QList<Control>& controls) {
        for (const Control& c : controls) {
            SCOPED_TRACE(c.text.toStdString());
            EXPECT_EQ(c.widget->pos(), c.position);
            if (c.width >= 0) {
                EXPECT_EQ(c.widget->width(), c.width);
            }
            // Tried before the plain QLabel, so that a data label is compared by its field and not
            // by the text it happens to show.
            if (auto* label = qobject_cast<ui::DBText*>(c.widget)) {
                EXPECT_EQ(label->dataField(), c.text);
            } else if (auto* edit = qobject_cast<ui::DBEdit*>(c.widget)) {
                EXPECT_EQ(edit->dataField(), c.text);
                // Holds for the edits in the page lists of all the forms; it is why names typed in
                // small letters are expected in capitals throughout.
                EXPECT_TRUE(edit->upperCase());
                EXPECT_EQ(edit->height(), 21);
            } else if (auto* label = qobject_cast<QLabel*>(c.widget)) {
                EXPECT_EQ(label->text(), c.text);
            }
        }
    }
    static QList<ui::GridColumn> columns(ui::DBGrid* grid) { return grid->columns(); }
    // The captions in the order of the list, whose index is what pesquisar takes: 0 is "1 -
    // Código".
    static QStringList options(const TfrmHeranca& form) {
        QStringList shown;
        for (int i = 0; i < form.cmbParametros->count(); ++i) {
            shown << form.cmbParametros->itemText(i);
        }
        return shown;
    }
    // Tab from the first edit of the page on: the widgets reached in turn.
    static QList<QWidget*> tabChain(QWidget* first, int steps) {
        // The list starts with the first widget itself, so 5 steps give 6 entries. The form has to
        // be in the active window, since the focus widget is asked of the application.
        QList<QWidget*> reached{first};
        first->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < steps; ++i) {
            // The key goes to whatever has the focus now, not to the first widget; that is how the
            // walk moves on.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget();
        }
        return reached;
    }
    // Reads the number, status and entry date of each row. The fourth column, the copy's key, is
    // left out because it changes with the save and is checked separately.
    QList<VariantList> copiesShown(ui::DBGrid* grid) {
        QList<VariantList> shown;
        for (int row = 0; row < rowCount(grid); ++row) {
            shown << VariantList{cell(grid, row, 0), cell(grid, row, 1), cell(grid, row, 2)};
        }
        return shown;
    }
};

TEST_F(RegistrationFormsTest, EachFormKeepsItsRegister) {
    struct Case {
        // A function and not a form, so that a form is made when its turn comes in the loop and
        // destroyed before the next one.
        std::function<std::unique_ptr<TfrmHeranca>()> make;
        QString caption;
        clientdataset::ClientDataSet* record;
        clientdataset::ClientDataSet* search;
        QStringList options;
        QList<ui::GridColumn> columns;
        // The publisher's size, which its case leaves as it is; the person and the book give their
        // own, taller ones.
        QSize size = QSize(618, 316);
    };
    const QList<Case> cases = {
        {[this] { return showForm<TfrmCadEditora>(); },
         QStringLiteral("Cadastro de Editoras"),
         &dmPrincipal.cdsEditora,
         &dmPrincipal.cdsEditoraPesquisa,
         {QStringLiteral("1 - Código"), QStringLiteral("2 - Editora")},
         {{"IDEDITORA", "Código", -1}, {"EDITORA", "Editora", 300}}},
        {[this] { return showForm<TfrmCadPessoa>(); },
         QStringLiteral("Cadastro de Pessoas"),
         &dmPrincipal.cdsPessoa,
         &dmPrincipal.cdsPessoaPesquisa,
         {QStringLiteral("1 - Código"), QStringLiteral("2 - Pessoa")},
         {{"IDPESSOA", "Código", -1}, {"PESSOA", "Pessoa", 300}},
         QSize(618, 400)},
        {[this] { return showForm<TfrmCadLivro>(); },
         QStringLiteral("Cadastro de Livros"),
         &dmPrincipal.cdsLivro,
         &dmPrincipal.cdsLivroPesquisa,
         {QStringLiteral("1 - Código"), QStringLiteral("2 - Livro"), QStringLiteral("3 - Autor"),
          QStringLiteral("4 - ISBN"), QStringLiteral("5 - Assunto"), QStringLiteral("6 - Palavra")},
         {{"IDLIVRO", "Código", -1}, {"LIVRO", "Livro", 300}},
         QSize(618, 396)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        std::unique_ptr<TfrmHeranca> form = c.make();
        EXPECT_EQ(form->windowTitle(), c.caption);
        EXPECT_EQ(form->size(), c.size);
        // Compares addresses: the form must work on the shared module's own data set, not on one
        // with the same contents.
        EXPECT_EQ(form->dsrCadastro->dataSet(), c.record);
        EXPECT_EQ(form->dsrPesquisa->dataSet(), c.search);
        EXPECT_EQ(options(*form), c.options);
        EXPECT_EQ(form->cmbParametros->currentIndex(), 0);
        EXPECT_EQ(columns(form->DBGrid1), c.columns);
        // Column 1 is the name. The width is asked of the grid as well, to see that the 300 of the
        // column's description was really applied.
        EXPECT_EQ(form->DBGrid1->columnWidth(1), 300);
    }
}

TEST_F(RegistrationFormsTest, PublisherAndPersonPages) {
    auto editora = showForm<TfrmCadEditora>();
    expectPage({{editora->Label1, {20, 16}, -1, "Código : "},
                {editora->DBText1, {69, 16}, 65, "IDEDITORA"},
                {editora->Label2, {19, 47}, -1, "Editora : "},
                {editora->DBEdit1, {69, 39}, 356, "EDITORA"}});
    // Destroys the publisher form before the person form is made, so the two are never open
    // together.
    editora.reset();

    auto pessoa = showForm<TfrmCadPessoa>();
    expectPage({{pessoa->Label1, {20, 8}, -1, "Código : "},
                {pessoa->DBText1, {83, 8}, 65, "IDPESSOA"},
                {pessoa->Label2, {20, 34}, -1, "Pessoa : "},
                {pessoa->DBEdit1, {83, 31}, 296, "PESSOA"},
                {pessoa->Label3, {20, 61}, -1, "Endereço : "},
                {pessoa->DBEdit2, {83, 58}, 296, "ENDERECO"},
                {pessoa->Label4, {20, 88}, -1, "Bairro : "},
                {pessoa->DBEdit3, {83, 85}, 296, "BAIRRO"},
                {pessoa->Label5, {20, 115}, -1, "Cidade : "},
                {pessoa->DBEdit4, {83, 112}, 296, "CIDADE"},
                {pessoa->Label6, {20, 142}, -1, "Estado : "},
                {pessoa->DBEdit5, {83, 139}, 82, "ESTADO"},
                {pessoa->Label7, {183, 142}, -1, "Telefone : "},
                {pessoa->DBEdit6, {246, 139}, 133, "TELEFONE"}});

    // A new person typed in, in tab order; each edit holds at most its field.
    click(pessoa->spbIncluir);
    EXPECT_EQ(tabChain(pessoa->DBEdit1, 5),
              QList<QWidget*>({pessoa->DBEdit1, pessoa->DBEdit2, pessoa->DBEdit3, pessoa->DBEdit4,
                               pessoa->DBEdit5, pessoa->DBEdit6}));
    // These limits matter below: "spx" is typed into the state and only "SP" is stored, and the
    // telephone of 11 digits just fits.
    EXPECT_EQ(pessoa->DBEdit5->maxLength(), 2);
    EXPECT_EQ(pessoa->DBEdit6->maxLength(), 11);
    // The telephone is missing from this list on purpose, so that the first save is refused for
    // it.
    const QList<QPair<ui::DBEdit*, QString>> typed = {{pessoa->DBEdit1, "ana souza"},
                                                      {pessoa->DBEdit2, "rua a, 10"},
                                                      {pessoa->DBEdit3, "centro"},
                                                      {pessoa->DBEdit4, "santos"},
                                                      {pessoa->DBEdit5, "spx"}};
    for (const auto& [edit, text] : typed) {
        type(edit, text);
    }
    screenshot(pessoa.get(), QStringLiteral("pessoa-cadastro"));
    // The telephone is required.
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(pessoa->spbSalvar);
    // value(0) is the question whether to save; value(1) is the outcome, here the refusal.
    EXPECT_EQ(takeBoxes().value(1),
              defaultErrorBox(QStringLiteral("Field 'TELEFONE' must have a value")));
    // The refusal puts the focus on the box at fault, and the digits typed next rely on it: no
    // setFocus comes before them.
    EXPECT_EQ(pessoa->focusWidget(), pessoa->DBEdit6);
    QTest::keyClicks(pessoa->DBEdit6, QStringLiteral("13999990000"));
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(pessoa->spbSalvar);
    EXPECT_EQ(takeBoxes().value(1), informationBox(Salvo));
    // The last two columns were not typed: a person saved without touching the group "Avisos" has
    // no e-mail and the value E.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM PESSOA")),
              QList<VariantList>({{1, "ANA SOUZA", "RUA A, 10", "CENTRO", "SANTOS", "SP",
                                   "13999990000", Variant::null(), "E"}}));
    EXPECT_EQ(pessoa->DBText1->text(), QStringLiteral("000001"));

    // The group "Avisos": an address that is none is refused by the server
    // naming the field, and the person stays as stored.
    EXPECT_EQ(pessoa->grpAvisos->title(), QStringLiteral("Avisos"));
    EXPECT_EQ(pessoa->edtAvisoPor->text(), QStringLiteral("E"));
    click(pessoa->spbEditar);
    type(pessoa->edtEmail, QStringLiteral("ana.souza@"));
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(pessoa->spbSalvar);
    EXPECT_EQ(takeBoxes().value(1),
              errorBox(QStringLiteral("Problemas ao salvar ! \rE-mail: \"ana.souza@\" não é um "
                                      "endereço de e-mail (como nome@exemplo.com.br)")));
    // Asked of the table and not of the form, which still shows the bad address.
    EXPECT_EQ(rows(QStringLiteral("SELECT EMAIL FROM PESSOA")),
              QList<VariantList>({{Variant::null()}}));
    // No click on spbEditar is needed: after the refusal the record is still being edited. The
    // pair also shows that the e-mail keeps its small and capital letters while the c is stored as
    // C.
    for (auto [edit, text] : {std::pair{pessoa->edtEmail, "Ana.Souza@exemplo.com.br"},
                              std::pair{pessoa->edtAvisoPor, "c"}}) {
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(pessoa->spbSalvar);
    EXPECT_EQ(takeBoxes().value(1), informationBox(Salvo));
    EXPECT_EQ(rows(QStringLiteral("SELECT EMAIL, AVISO_POR FROM PESSOA")),
              QList<VariantList>({{"Ana.Souza@exemplo.com.br", "C"}}));
}

TEST_F(RegistrationFormsTest, BookPageWithItsCopies) {
    auto livro = showForm<TfrmCadLivro>();
    expectPage({{livro->Label1, {20, 16}, -1, "Código : "},
                {livro->DBText1, {69, 16}, 65, "IDLIVRO"},
                {livro->Label2, {140, 16}, -1, "Livro : "},
                {livro->DBEdit1, {179, 13}, 356, "LIVRO"},
                {livro->Label3, {20, 51}, -1, "Editora : "},
                {livro->DBEdit2, {76, 48}, 243, "EDITORA"},
                {livro->spbEditora, {325, 48}, 23, {}},
                {livro->Label4, {361, 51}, -1, "Quantidade : "},
                {livro->DBEdit3, {436, 49}, 37, "QUANTIDADE"},
                {livro->spbGerar, {479, 48}, 50, {}},
                {livro->DBGrid2, {17, 76}, 579, {}},
                {livro->DBNavigator1, {17, 168}, 585, {}}});
    // The publisher's name is shown here but not typed; it changes through the "..." button beside
    // it.
    EXPECT_TRUE(livro->DBEdit2->isReadOnly());
    EXPECT_EQ(livro->spbEditora->text(), QStringLiteral("..."));
    EXPECT_EQ(livro->spbGerar->text(), QStringLiteral("Gerar"));
    EXPECT_EQ(livro->DBGrid2->height(), 86);
    EXPECT_EQ(livro->DBNavigator1->height(), 25);
    EXPECT_EQ(livro->dsrItem->dataSet(), &dmPrincipal.cdsLivroItem);
    EXPECT_EQ(columns(livro->DBGrid2),
              QList<ui::GridColumn>({{"ITEM", "Item", -1},
                                     {"STATUS", "Status", -1},
                                     {"DATA_ENTRADA", "Data de Entrada", 150},
                                     {"IDLIVRO_ITEM", "Exemplar", 70, true, true}}));
    // With editing off, typing in the grid cannot change a copy; the navigator and "Gerar" are the
    // ways to add one.
    EXPECT_FALSE(livro->DBGrid2->options() & ui::GridOption::Editing);
    EXPECT_FALSE(livro->DBGrid2->options() & ui::GridOption::ConfirmDelete);
    EXPECT_TRUE(livro->DBGrid2->options() & ui::GridOption::CancelOnExit);
    using B = ui::NavigatorButton;
    EXPECT_EQ(livro->DBNavigator1->visibleButtons(),
              QList<B>({B::First, B::Prior, B::Next, B::Last, B::Insert, B::Delete, B::Edit,
                        B::Post, B::Cancel}));
    click(livro->spbIncluir);
    // The publisher's "..." on the way: it is chosen by keyboard too.
    EXPECT_EQ(tabChain(livro->DBEdit1, 4),
              QList<QWidget*>({livro->DBEdit1, livro->DBEdit2, livro->spbEditora, livro->DBEdit3,
                               livro->DBGrid2}));
}

TEST_F(RegistrationFormsTest, GerarAddsTheCopiesThatTheQuantitySays) {
    // Two publishers, so that finding the second one in the book proves the choice, and not just
    // that some publisher was taken.
    addPublisher(1, QStringLiteral("ATICA"));
    addPublisher(2, QStringLiteral("ROCCO"));
    auto livro = showForm<TfrmCadLivro>();
    // Nothing to generate for: no record.
    livro->pclPrincipal->setCurrentWidget(livro->tbsCadastro);
    click(livro->spbGerar);
    click(livro->spbIncluir);
    // A new record shows zeros until the save, when the server's key, 000001, takes their place.
    EXPECT_EQ(livro->DBText1->text(), QStringLiteral("000000"));
    type(livro->DBEdit1, QStringLiteral("iracema"));
    for (const QString& quantity :
         {QStringLiteral("0"), QStringLiteral(""), QStringLiteral("-2")}) {
        livro->DBEdit3->selectAll();
        // An empty text would send no key and leave the old quantity, so a backspace is typed to
        // erase the selection.
        type(livro->DBEdit3, quantity.isEmpty() ? QStringLiteral("\b") : quantity);
        click(livro->spbGerar);
        // Zero, empty and negative quantities add no copies and bring up no box: no answer is
        // queued for one here.
        EXPECT_EQ(rowCount(livro->DBGrid2), 0) << quantity.toStdString();
    }
    // Typed and "Gerar" at once, the focus still in the quantity.
    livro->DBEdit3->selectAll();
    type(livro->DBEdit3, QStringLiteral("3"));
    click(livro->spbGerar);
    // The copies are numbered from 1, with status D and today as their date of entry.
    EXPECT_EQ(copiesShown(livro->DBGrid2),
              QList<VariantList>({{"1", "D", Today}, {"2", "D", Today}, {"3", "D", Today}}));
    // No key before the save: the server gives it then, and nothing shown
    // may pass for a label's key meanwhile.
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(cell(livro->DBGrid2, row, 3), QStringLiteral("(novo)"));
    }
    // Again, or a double click, with the same quantity: nothing more.
    click(livro->spbGerar);
    // The quantity is the total wanted, not a number to add: 3 asked for and 3 there leaves
    // nothing to do.
    EXPECT_EQ(rowCount(livro->DBGrid2), 3);
    QTest::mouseDClick(livro->spbGerar, Qt::LeftButton);
    EXPECT_EQ(rowCount(livro->DBGrid2), 3);
    // No copy is typed into.
    clickRow(livro->DBGrid2, 1);
    typeHere(QStringLiteral("9"));
    // The 9 went to the row clicked, whose number is still 2.
    EXPECT_EQ(cell(livro->DBGrid2, 1, 0), QStringLiteral("2"));

    // A larger quantity adds the difference; a copy started with the
    // navigator is the first of them.
    click(livro->DBNavigator1->button(ui::NavigatorButton::Insert));
    // The navigator has started a fourth copy, which is not posted yet when the quantity is typed.
    EXPECT_EQ(dmPrincipal.cdsLivroItem.state(), DataSetState::Insert);
    livro->DBEdit3->selectAll();
    type(livro->DBEdit3, QStringLiteral("5"));
    click(livro->spbGerar);
    // From 3 copies to 5 makes two more: the one already started becomes item 4, and one is added
    // as item 5. Counting the started one apart would have given 6.
    ASSERT_EQ(rowCount(livro->DBGrid2), 5);
    EXPECT_EQ(cell(livro->DBGrid2, 4, 0), QStringLiteral("5"));
    // A smaller one takes nothing away and says how to.
    livro->DBEdit3->selectAll();
    type(livro->DBEdit3, QStringLiteral("2"));
    script.answer(QMessageBox::Ok);
    click(livro->spbGerar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({warningBox(QStringLiteral(
                  "O livro já tem 5 exemplares: para ficar com 2, exclua os que sobram com o "
                  "navegador !"))}));
    // The warning is all that happened: which copies to give up is left to the user.
    EXPECT_EQ(rowCount(livro->DBGrid2), 5);

    // The publisher through the picker, which is a full publisher form.
    script.then([&](QWidget* window) {
        // The cast is not checked at run time, so the next line compares the window with the
        // global picker before it is used.
        auto* picker = static_cast<TfrmCadEditora*>(window);
        EXPECT_EQ(picker, frmCadEditora);
        EXPECT_EQ(picker->parentWidget(), livro.get());
        EXPECT_TRUE(picker->spbDevolver->isVisible());
        test::pesquisar(*picker, 0, QStringLiteral("2"));
        screenshot(picker, QStringLiteral("editora-picker"));
        // Closes the picker and hands over the record found; without a button that closes it, the
        // click that opened the picker would not return.
        click(picker->spbDevolver);
    });
    click(livro->spbEditora);
    // Back from the click, the picker is gone: its global pointer is null again and the search
    // data set it used is closed, ready for the next opening.
    EXPECT_EQ(frmCadEditora, nullptr);
    EXPECT_FALSE(dmPrincipal.cdsEditoraPesquisa.active());
    // The key is what the book stores, and the name in the edit has to follow it.
    EXPECT_EQ(dmPrincipal.cdsLivroIDEDITORA->asInteger(), 2);
    EXPECT_EQ(livro->DBEdit2->text(), QStringLiteral("ROCCO"));
    screenshot(livro.get(), QStringLiteral("livro-cadastro"));

    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(livro->spbSalvar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(Salvar), informationBox(Salvo)}));
    // QUANTIDADE is stored as 5, the number of copies, although 2 was the last quantity typed.
    EXPECT_EQ(rows(QStringLiteral("SELECT IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE FROM LIVRO")),
              QList<VariantList>({{1, 2, "IRACEMA", 5}}));
    // Five rows running from 1 to 5, so the copy started by hand and the generated ones share one
    // numbering.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*), MIN(ITEM), MAX(ITEM) FROM LIVRO_ITEM "
                                  "WHERE IDLIVRO = 1 AND STATUS = 'D'")),
              QList<VariantList>({{5, 1, 5}}));
    EXPECT_EQ(livro->DBText1->text(), QStringLiteral("000001"));
    EXPECT_EQ(livro->DBEdit3->text(), QStringLiteral("5"));
    // Saved, each copy shows its key as its label prints it.
    QStringList keys;
    for (int row = 0; row < rowCount(livro->DBGrid2); ++row) {
        keys << cell(livro->DBGrid2, row, 3);
    }
    QStringList stored;
    for (const VariantList& row :
         rows(QStringLiteral("SELECT IDLIVRO_ITEM FROM LIVRO_ITEM ORDER BY IDLIVRO_ITEM"))) {
        // Fills the key with zeros to six digits, 1 becoming 000001, which is the form the grid
        // shows.
        stored << QStringLiteral("%1").arg(row.value(0).toInt(), 6, 10, QLatin1Char('0'));
    }
    // Both lists are sorted as text. With the same number of digits in all of them, that is also
    // the order of the numbers, so the order of the grid's rows does not matter.
    keys.sort();
    EXPECT_EQ(keys, stored);
    // Two empty lists would be equal too; this makes sure that there was something to compare.
    EXPECT_EQ(keys.size(), 5);

    // Browsing now: neither "Gerar" nor "..." does anything.
    livro->pclPrincipal->setCurrentWidget(livro->tbsCadastro);
    click(livro->spbGerar);
    click(livro->spbEditora);
    EXPECT_EQ(rowCount(livro->DBGrid2), 5);
    EXPECT_TRUE(takeBoxes().isEmpty());
}

TEST_F(RegistrationFormsTest, APublisherPickerLeftWithoutAChoiceChangesNothing) {
    addPublisher(1, QStringLiteral("ATICA"));
    auto livro = showForm<TfrmCadLivro>();
    click(livro->spbIncluir);
    type(livro->DBEdit1, QStringLiteral("sem editora"));
    // Two ways out without choosing: the form's own exit button, then the close of its window.
    for (bool closeBox : {false, true}) {
        script.then([&](QWidget* window) {
            auto* picker = static_cast<TfrmCadEditora*>(window);
            // A publisher is found and current in the picker when it is left, so the test shows
            // that finding one is not choosing it: it takes spbDevolver to hand it over.
            test::pesquisar(*picker, 0, QStringLiteral("1"));
            if (closeBox) {
                picker->close();
            } else {
                click(picker->spbSair);
            }
        });
        click(livro->spbEditora);
        EXPECT_TRUE(dmPrincipal.cdsLivroIDEDITORA->isNull());
        EXPECT_EQ(livro->DBEdit2->text(), QString());
    }
    // Saved so, the book is refused for its missing publisher.
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(livro->spbSalvar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({questionBox(Salvar), defaultErrorBox(QStringLiteral(
                                                       "Field 'IDEDITORA' must have a value"))}));
    // The refused book is still being inserted, so what was typed is kept and can be completed.
    EXPECT_EQ(dmPrincipal.cdsLivro.state(), DataSetState::Insert);
}

} // namespace

TEST_F(RegistrationFormsTest, WhatIsPastedOrTypedIsStoredAsTheBoxShowedIt) {
    struct Case {
        const char* what;
        QString pasted;  // into the name
        QString shown;   // the box afterwards
        QString refusal; // "" when stored
    };
    // In the first text the tab becomes a space, the line break \r\n becomes a single space and
    // not two, and the control character at the end disappears. In the second the box accepts and
    // shows the character, and it is the save that refuses it.
    const Case cases[] = {
        {"tabs and line breaks", QStringLiteral("ana\tmaria\r\nsilva\x01"),
         QStringLiteral("ANA MARIA SILVA"), QString()},
        {"a character Windows-1252 cannot hold", QStringLiteral("ana 😀"), QStringLiteral("ANA 😀"),
         QStringLiteral("O campo Pessoa não aceita o caractere 😀")},
    };
    auto pessoa = showForm<TfrmCadPessoa>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty table with the generator at a known value, so the first
        // key drawn is 21 and a generator still at 20 means that none was drawn.
        database.exec(QStringLiteral("DELETE FROM PESSOA"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDPESSOA TO 20"));
        click(pessoa->spbIncluir);
        pessoa->DBEdit1->setFocus(Qt::MouseFocusReason);
        QGuiApplication::clipboard()->setText(c.pasted);
        // Goes through the clipboard and the paste shortcut, as a user does; setting the text
        // directly would not show what the box does with pasted text.
        QTest::keySequence(pessoa->DBEdit1, QKeySequence::Paste);
        EXPECT_EQ(pessoa->DBEdit1->text(), c.shown);
        // The other boxes get values that can be stored, so the name is the one thing the save may
        // refuse.
        const QList<QPair<ui::DBEdit*, QString>> typed = {{pessoa->DBEdit2, "rua a"},
                                                          {pessoa->DBEdit3, "centro"},
                                                          {pessoa->DBEdit4, "santos"},
                                                          {pessoa->DBEdit5, "sp"},
                                                          {pessoa->DBEdit6, "1332"}};
        for (const auto& [edit, text] : typed) {
            type(edit, text);
        }
        script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
        click(pessoa->spbSalvar);
        const QList<SeenBox> seen = takeBoxes();
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(seen.value(1), informationBox(Salvo));
            // Compared with what the box showed, not with what was pasted: the text must not
            // change again on its way to the table.
            EXPECT_EQ(rows(QStringLiteral("SELECT IDPESSOA, PESSOA FROM PESSOA")),
                      QList<VariantList>({{21, c.shown}}));
        } else {
            EXPECT_EQ(seen.value(1),
                      errorBox(QStringLiteral("Problemas ao salvar ! \r") + c.refusal));
            EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM PESSOA")).isEmpty());
            // A step of 0 reads the generator without moving it, and RDB$DATABASE is Firebird's
            // table of one row, handy for selecting a single value.
            EXPECT_EQ(
                database.scalar(QStringLiteral("SELECT GEN_ID(GEN_IDPESSOA, 0) FROM RDB$DATABASE")),
                Variant(qint64(20)))
                << "no key drawn for a record that cannot be stored";
            // Gives up the record that was refused, so that the form is not left in the middle of
            // an insert.
            click(pessoa->spbCancelar);
        }
    }
}

TEST_F(RegistrationFormsTest, ABoxTakesWhatFitsAndSaysWhenATextWasCut) {
    auto pessoa = showForm<TfrmCadPessoa>();
    click(pessoa->spbIncluir);
    QStringList said;
    // The form is the context object, so the connections end with it. The messages of the six
    // boxes go to one list, which the loop empties before each case.
    for (ui::DBEdit* edit : {pessoa->DBEdit1, pessoa->DBEdit2, pessoa->DBEdit3, pessoa->DBEdit4,
                             pessoa->DBEdit5, pessoa->DBEdit6}) {
        QObject::connect(edit, &ui::DBEdit::textCut, pessoa.get(),
                         [&said](const QString& message) { said << message; });
    }
    struct Case {
        const char* what;
        ui::DBEdit* edit;
        QString text;
        bool pasted;
        QString shown;   // the box afterwards
        QString message; // empty: nothing was cut
    };
    // 60 plain letters and 140 accented ones, 200 in all. The box keeps 100, so 60 and 40 remain;
    // counted in UTF-8 bytes the cut would fall earlier, since ç takes two.
    const QString longName = QString(60, QLatin1Char('a')) + QString(140, QChar(u'ç'));
    // The telephone shows where the cut falls: "(13) 99999-0000" has 15 characters and the first
    // 11 end at the hyphen. The address is one character over the limit, the smallest excess there
    // is. The name box is used twice, and its second text, the cut one, is what the save at the
    // end must store.
    const Case cases[] = {
        {"a name that fits", pessoa->DBEdit1, QStringLiteral("josé"), false, QStringLiteral("JOSÉ"),
         QString()},
        {"a pasted name of 200", pessoa->DBEdit1, longName, true,
         (QString(60, QLatin1Char('a')) + QString(40, QChar(u'ç'))).toUpper(),
         QStringLiteral("O campo Pessoa aceita no máximo 100 caracteres; o que passou disso ficou "
                        "de fora !")},
        {"a state typed whole", pessoa->DBEdit5, QStringLiteral("São Paulo"), false,
         QStringLiteral("SÃ"),
         QStringLiteral("O campo Estado aceita no máximo 2 caracteres; o que passou disso ficou "
                        "de fora !")},
        {"a telephone", pessoa->DBEdit6, QStringLiteral("(13) 99999-0000"), false,
         QStringLiteral("(13) 99999-"),
         QStringLiteral("O campo Telefone aceita no máximo 11 caracteres; o que passou disso "
                        "ficou de fora !")},
        {"an address pasted", pessoa->DBEdit2, QString(101, QLatin1Char('r')), true,
         QString(100, QLatin1Char('R')),
         QStringLiteral("O campo Endereço aceita no máximo 100 caracteres; o que passou disso "
                        "ficou de fora !")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        said.clear();
        c.edit->setFocus(Qt::MouseFocusReason);
        // Selected so that the new text replaces what an earlier case left in the same box;
        // otherwise the room left would be smaller than the limit.
        c.edit->selectAll();
        if (c.pasted) {
            QGuiApplication::clipboard()->setText(c.text);
            QTest::keySequence(c.edit, QKeySequence::Paste);
        } else {
            // Key by key, accented letters too (keyClicks knows ASCII only).
            for (QChar ch : c.text) {
                // The character travels as the text of the event under an unknown key code, so the
                // box sees one key press for each letter, as with a real keyboard.
                QTest::sendKeyEvent(QTest::Click, c.edit, Qt::Key_unknown, QString(ch),
                                    Qt::NoModifier);
            }
        }
        EXPECT_EQ(c.edit->text(), c.shown);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        } else {
            // Said once a key that did not fit, however many there were.
            ASSERT_FALSE(said.isEmpty());
            EXPECT_EQ(said.first(), c.message);
        }
    }
    // These two boxes had no case of their own and are filled in before the save.
    type(pessoa->DBEdit3, QStringLiteral("centro"));
    type(pessoa->DBEdit4, QStringLiteral("santos"));
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(pessoa->spbSalvar);
    EXPECT_EQ(takeBoxes().value(1), informationBox(Salvo));
    // Stored as the boxes showed it, accents whole.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT PESSOA, ESTADO, TELEFONE FROM PESSOA")),
        (QList<VariantList>{{(QString(60, QLatin1Char('a')) + QString(40, QChar(u'ç'))).toUpper(),
                             QStringLiteral("SÃ"), QStringLiteral("(13) 99999-")}}));
}

TEST_F(RegistrationFormsTest, AfterASaveTheNextNewRecordStartsInTheFirstBox) {
    auto pessoa = showForm<TfrmCadPessoa>();
    click(pessoa->spbIncluir);
    const QList<QPair<ui::DBEdit*, QString>> typed = {
        {pessoa->DBEdit1, "ana"},    {pessoa->DBEdit2, "rua a"}, {pessoa->DBEdit3, "centro"},
        {pessoa->DBEdit4, "santos"}, {pessoa->DBEdit5, "sp"},    {pessoa->DBEdit6, "1332"}};
    for (const auto& [edit, text] : typed) {
        type(edit, text);
    }
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(pessoa->spbSalvar);
    // The question and the notice of success: a refused save would leave the form in another state
    // and make the rest meaningless.
    ASSERT_EQ(takeBoxes().size(), 2);
    pessoa->activateWindow();
    // The application has a focus widget only while one of its windows is active, so the checks of
    // the focus below have to wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pessoa.get()));
    // Back on the record, the caret in the last box.
    pessoa->pclPrincipal->setCurrentWidget(pessoa->tbsCadastro);
    pessoa->DBEdit6->setFocus();
    // Makes sure that the focus really starts in the last box; if it were already in the first,
    // the end of the test would prove nothing.
    ASSERT_EQ(QApplication::focusWidget(), pessoa->DBEdit6);
    // F2, as the librarian does.
    QTest::keyClick(pessoa.get(), Qt::Key_F2);
    // The key was sent to the form and not to a box, and it began a new record just as spbIncluir
    // does.
    EXPECT_EQ(dmPrincipal.cdsPessoa.state(), DataSetState::Insert);
    EXPECT_EQ(QApplication::focusWidget(), pessoa->DBEdit1);
}
