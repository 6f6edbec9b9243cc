// The book form's catalogue: its boxes below the copies, a book saved with it,
// a wrong ISBN refused at the desk, the searches by word and by a scanned ISBN.
#include "client/untCadLivro.h"
#include "client/untDMPrincipal.h"
#include "schema/Contract.h"
#include "tests/client/FormFixture.h"

using namespace folio;
using namespace folio::client;
using namespace folio::test;
using clientdataset::DataSetState;
using schema::LivroPesquisa;

namespace {

const QString Salvar = QStringLiteral("Deseja salvar o registro ?");
const QString Salvo = QStringLiteral("Dados salvos com êxito !");

class CatalogueFormTest : public FormFixture {
protected:
    void SetUp() override {
        addPublisher(1, QStringLiteral("COMPANHIA DAS LETRAS"));
        database.exec(QStringLiteral(
            "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE, AUTOR, ISBN, ASSUNTO) "
            "VALUES (7, 1, 'O EVANGELHO SEGUNDO JESUS CRISTO', 0, 'SARAMAGO, JOSÉ', "
            "'9788571645202', 'ROMANCE PORTUGUÊS')"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (8, 1, 'IRACEMA', 0)"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO TO 10"));
    }

    QList<int> shownKeys(TfrmCadLivro& form) {
        QList<int> keys;
        for (int row = 0; row < rowCount(form.DBGrid1); ++row) {
            keys.append(cell(form.DBGrid1, row, 0).toInt());
        }
        return keys;
    }

    // A new book with its title and publisher, in insert.
    void startBook(TfrmCadLivro& form) {
        click(form.spbIncluir);
        type(form.DBEdit1, QStringLiteral("ensaio sobre a cegueira"));
        dmPrincipal.cdsLivroIDEDITORA->setAsInteger(1);
        dmPrincipal.cdsLivroEDITORA->setAsString(QStringLiteral("COMPANHIA DAS LETRAS"));
    }
};

} // namespace

TEST_F(CatalogueFormTest, TheCatalogueIsTypedSavedAndShown) {
    auto livro = showForm<TfrmCadLivro>();
    livro->pclPrincipal->setCurrentWidget(livro->tbsCadastro);
    const QList<std::tuple<QLabel*, QString, ui::DBEdit*, QString, QRect>> boxes = {
        {livro->lblAutor, "Autor : ", livro->DBEditAutor, "AUTOR", {76, 203, 300, 21}},
        {livro->lblAno, "Ano : ", livro->DBEditAno, "ANO", {418, 203, 45, 21}},
        {livro->lblEdicao, "Edição : ", livro->DBEditEdicao, "EDICAO", {520, 203, 76, 21}},
        {livro->lblIsbn, "ISBN : ", livro->DBEditIsbn, "ISBN", {76, 230, 130, 21}},
        {livro->lblClassificacao,
         "Classificação : ",
         livro->DBEditClassificacao,
         "CLASSIFICACAO",
         {380, 230, 216, 21}},
        {livro->lblAssunto, "Assunto : ", livro->DBEditAssunto, "ASSUNTO", {76, 257, 520, 21}},
    };
    for (const auto& [label, caption, edit, field, geometry] : boxes) {
        SCOPED_TRACE(field.toStdString());
        EXPECT_EQ(label->text(), caption);
        EXPECT_EQ(edit->dataField(), field);
        EXPECT_EQ(edit->geometry(), geometry);
        EXPECT_TRUE(edit->isVisible());
        // The whole box is on the page, below the copies' navigator.
        EXPECT_TRUE(livro->tbsCadastro->rect().contains(edit->geometry())) << field.toStdString();
        EXPECT_GE(edit->y(), livro->DBNavigator1->geometry().bottom());
    }

    startBook(*livro);
    // After the copies' navigator the keyboard goes through the catalogue.
    livro->DBNavigator1->setFocus(Qt::TabFocusReason);
    QList<QWidget*> reached;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    EXPECT_EQ(reached, (QList<QWidget*>{livro->DBEditAutor, livro->DBEditAno, livro->DBEditEdicao,
                                        livro->DBEditIsbn, livro->DBEditClassificacao,
                                        livro->DBEditAssunto}));

    type(livro->DBEditAutor, QStringLiteral("saramago, jose"));
    type(livro->DBEditAno, QStringLiteral("1995"));
    type(livro->DBEditEdicao, QStringLiteral("1. ed."));
    type(livro->DBEditIsbn, QStringLiteral("85-359-0277-5"));
    type(livro->DBEditClassificacao, QStringLiteral("869.3 s243e"));
    type(livro->DBEditAssunto, QStringLiteral("romance portugues"));
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(livro->spbSalvar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(Salvar), informationBox(Salvo)}));
    EXPECT_EQ(rows(QStringLiteral("SELECT IDLIVRO, LIVRO, AUTOR, ANO, EDICAO, ISBN, "
                                  "CLASSIFICACAO, ASSUNTO FROM LIVRO WHERE IDLIVRO = 11")),
              QList<VariantList>({{11, "ENSAIO SOBRE A CEGUEIRA", "SARAMAGO, JOSE", 1995, "1. ED.",
                                   "9788535902778", "869.3 S243E", "ROMANCE PORTUGUES"}}));
    EXPECT_EQ(livro->DBEditIsbn->text(), QStringLiteral("9788535902778"))
        << "the box shows the digits stored";
}

TEST_F(CatalogueFormTest, AWrongIsbnIsRefusedAtTheDeskAndTheBookStaysInInsert) {
    auto livro = showForm<TfrmCadLivro>();
    livro->pclPrincipal->setCurrentWidget(livro->tbsCadastro);
    startBook(*livro);
    type(livro->DBEditIsbn, QStringLiteral("978-85-359-0277-9"));
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(livro->spbSalvar);
    const QList<SeenBox> seen = takeBoxes();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], questionBox(Salvar));
    EXPECT_TRUE(seen[1].text.contains(QStringLiteral("O ISBN \"978-85-359-0277-9\" não é válido: "
                                                     "o dígito verificador do ISBN-13 é 8, não 9")))
        << seen[1].text.toStdString();
    EXPECT_EQ(dmPrincipal.cdsLivro.state(), DataSetState::Insert);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO")), Variant(2));

    // Mended, it is stored.
    livro->DBEditIsbn->selectAll();
    type(livro->DBEditIsbn, QStringLiteral("978-85-359-0277-8"));
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(livro->spbSalvar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(Salvar), informationBox(Salvo)}));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT ISBN FROM LIVRO WHERE IDLIVRO = 11")),
              Variant(QStringLiteral("9788535902778")));
}

TEST_F(CatalogueFormTest, AScannedIsbnAndAWordFindTheBook) {
    auto livro = showForm<TfrmCadLivro>();
    // A barcode reader: the 13 digits, then Enter, whatever option was chosen.
    for (int option : {int(LivroPesquisa::Codigo), int(LivroPesquisa::Livro)}) {
        livro->cmbParametros->setCurrentIndex(option);
        livro->edtPesquisar->clear();
        type(livro->edtPesquisar, QStringLiteral("9788571645202"));
        EXPECT_EQ(livro->cmbParametros->currentText(), QStringLiteral("4 - ISBN"));
        QTest::keyClick(livro->edtPesquisar, Qt::Key_Return);
        EXPECT_EQ(shownKeys(*livro), QList<int>{7}) << option;
    }
    EXPECT_TRUE(takeBoxes().isEmpty());
    // Typed digits that are no ISBN leave the option chosen.
    livro->cmbParametros->setCurrentIndex(int(LivroPesquisa::Codigo));
    livro->edtPesquisar->clear();
    type(livro->edtPesquisar, QStringLiteral("8"));
    EXPECT_EQ(livro->cmbParametros->currentIndex(), int(LivroPesquisa::Codigo));
    QTest::keyClick(livro->edtPesquisar, Qt::Key_Return);
    EXPECT_EQ(shownKeys(*livro), QList<int>{8});

    // Any word, typed without its accent.
    pesquisar(*livro, int(LivroPesquisa::Palavra), QStringLiteral("jose"));
    EXPECT_EQ(shownKeys(*livro), QList<int>{7});
    pesquisar(*livro, int(LivroPesquisa::Autor), QStringLiteral("sara"));
    EXPECT_EQ(shownKeys(*livro), QList<int>{7});
    pesquisar(*livro, int(LivroPesquisa::Assunto), QStringLiteral("romance"));
    EXPECT_EQ(shownKeys(*livro), QList<int>{7});
    // A wrong ISBN typed is refused with the reason.
    script.answer(QMessageBox::Ok);
    pesquisar(*livro, int(LivroPesquisa::Isbn), QStringLiteral("9788571645203"));
    const QList<SeenBox> seen = takeBoxes();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].text.contains(QStringLiteral("o dígito verificador do ISBN-13 é 2, não 3")))
        << seen[0].text.toStdString();
}
