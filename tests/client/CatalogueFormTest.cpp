// The book form's catalogue: its boxes below the copies, a book saved with it,
// a wrong ISBN refused at the desk, the searches by word and by a scanned ISBN.
#include "client/untCadLivro.h"
#include "client/untCatalogos.h"
#include "client/untDMPrincipal.h"
#include "client/untImportar.h"
#include "client/untParametros.h"
#include "schema/Contract.h"
#include "tests/client/FormFixture.h"
#include "tests/support/ZebraServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace folio;
using namespace folio::client;
using namespace folio::test;
using clientdataset::DataSetState;
using schema::LivroPesquisa;
using test::ZebraServer;

namespace {

// The question before a book is saved and the notice after it. A good save of a book raises both,
// so the script needs a Yes and then an Ok for it.
const QString Salvar = QStringLiteral("Deseja salvar o registro ?");
const QString Salvo = QStringLiteral("Dados salvos com êxito !");

// Shows the forms over a small known stock: publisher 1 and books 7 and 8. The tests below count
// on exactly these rows, on a book count of 2 and on the generator values set here, so a change to
// the stock moves their expected numbers too.
class CatalogueFormTest : public FormFixture {
protected:
    void SetUp() override {
        // Both books name this publisher by key 1, and its stored name is in capitals, which is
        // what a fetched or imported "Companhia das Letras" must be matched to.
        addPublisher(1, QStringLiteral("COMPANHIA DAS LETRAS"));
        database.exec(QStringLiteral(
            "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE, AUTOR, ISBN, ASSUNTO) "
            "VALUES (7, 1, 'O EVANGELHO SEGUNDO JESUS CRISTO', 0, 'SARAMAGO, JOSÉ', "
            "'9788571645202', 'ROMANCE PORTUGUÊS')"));
        // Book 8 has no author, ISBN or subject, so the searches on those fields have a row they
        // must leave out.
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (8, 1, 'IRACEMA', 0)"));
        // The rows above carry fixed keys, so the generator is moved past them. The next book
        // stored gets 11, the key by which the tests read it back.
        database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO TO 10"));
        // Publisher 1 was also stored with a fixed key; a publisher stored later must draw a
        // number above it.
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEDITORA TO 1"));
    }

    // Reads column 0 of the result grid from top to bottom as book keys. The list keeps the grid's
    // order, so a comparison checks which books were found and also how they are sorted.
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
        // Typed in small letters on purpose: the stored title is expected in capitals.
        type(form.DBEdit1, QStringLiteral("ensaio sobre a cegueira"));
        // The publisher is put straight into the dataset, key and name together, without going
        // through the form's way of choosing one. This needs the record already in insert, so it
        // comes after the click on spbIncluir.
        dmPrincipal.cdsLivroIDEDITORA->setAsInteger(1);
        dmPrincipal.cdsLivroEDITORA->setAsString(QStringLiteral("COMPANHIA DAS LETRAS"));
    }
};

} // namespace

TEST_F(CatalogueFormTest, TheCatalogueIsTypedSavedAndShown) {
    auto livro = showForm<TfrmCadLivro>();
    // A widget on a page that is not current is not visible in Qt, so the page is brought forward
    // before the boxes are checked.
    livro->pclPrincipal->setCurrentWidget(livro->tbsCadastro);
    // Each row gives a label, its caption, the box, its field and the box's x, y, width and
    // height. The rows of boxes lie 27 pixels apart (203, 230, 257) and share one right edge at
    // 596: 520 + 76, 380 + 216 and 76 + 520.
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

    // The new record is begun before the keyboard walk, and the typing further down goes into that
    // same record.
    startBook(*livro);
    // After the copies' navigator the keyboard goes through the catalogue.
    livro->DBNavigator1->setFocus(Qt::TabFocusReason);
    // Each Tab is sent to whatever widget has the focus at that moment, and the widget it lands on
    // is noted. A box out of order therefore shows in the list at its place. The order wanted is
    // row by row, left to right.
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
    // An ISBN-10 with hyphens. It is stored as an ISBN-13: the hyphens and the old check digit 5
    // go, 978 is put in front, and 978853590277 gets a new check digit. With weights 1 and 3 in
    // turn the digits sum to 142, so the digit is 8 and the result 9788535902778.
    type(livro->DBEditIsbn, QStringLiteral("85-359-0277-5"));
    type(livro->DBEditClassificacao, QStringLiteral("869.3 s243e"));
    type(livro->DBEditAssunto, QStringLiteral("romance portugues"));
    // The answers are queued before the click because the boxes open while the click is still
    // being handled; it does not return until they are answered. They are used in order: Yes for
    // the question, Ok for the notice.
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(livro->spbSalvar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(Salvar), informationBox(Salvo)}));
    // Key 11 is the first number after the generator's 10. The text fields come back in capitals
    // and the year as a number.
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
    // The digits before the last sum to 142 with weights 1 and 3, which calls for 8, so the 9 is
    // wrong.
    type(livro->DBEditIsbn, QStringLiteral("978-85-359-0277-9"));
    // The question is asked before the ISBN is refused, so a failed save also takes two answers:
    // Yes, then Ok on the refusal.
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(livro->spbSalvar);
    const QList<SeenBox> seen = takeBoxes();
    // ASSERT and not EXPECT, since the lines below index into the list and must not run on a
    // shorter one.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], questionBox(Salvar));
    EXPECT_TRUE(seen[1].text.contains(QStringLiteral("O ISBN \"978-85-359-0277-9\" não é válido: "
                                                     "o dígito verificador do ISBN-13 é 8, não 9")))
        << seen[1].text.toStdString();
    // The refused record is still in insert, so the librarian can mend it and save again without
    // typing the book anew.
    EXPECT_EQ(dmPrincipal.cdsLivro.state(), DataSetState::Insert);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO")), Variant(2));

    // Mended, it is stored.
    livro->DBEditIsbn->selectAll();
    // The refused text was selected just before, so the typing replaces it; otherwise the new
    // digits would be added to the old ones.
    type(livro->DBEditIsbn, QStringLiteral("978-85-359-0277-8"));
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(livro->spbSalvar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(Salvar), informationBox(Salvo)}));
    // The mended book is still number 11: the refused attempt did not cost it a second key.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT ISBN FROM LIVRO WHERE IDLIVRO = 11")),
              Variant(QStringLiteral("9788535902778")));
}

TEST_F(CatalogueFormTest, AScannedIsbnAndAWordFindTheBook) {
    auto livro = showForm<TfrmCadLivro>();
    // A barcode reader: the 13 digits, then Enter, whatever option was chosen.
    for (int option : {int(LivroPesquisa::Codigo), int(LivroPesquisa::Livro)}) {
        // The option is set afresh on each turn, because typing the 13 digits moves it to ISBN and
        // the next turn would otherwise start there.
        livro->cmbParametros->setCurrentIndex(option);
        livro->edtPesquisar->clear();
        type(livro->edtPesquisar, QStringLiteral("9788571645202"));
        // Checked before Enter is sent: the switch to ISBN happens while the digits are typed, not
        // when the search runs.
        EXPECT_EQ(livro->cmbParametros->currentText(), QStringLiteral("4 - ISBN"));
        QTest::keyClick(livro->edtPesquisar, Qt::Key_Return);
        EXPECT_EQ(shownKeys(*livro), QList<int>{7}) << option;
    }
    // Neither scanned search put a question or a message in the reader's way.
    EXPECT_TRUE(takeBoxes().isEmpty());
    // Typed digits that are no ISBN leave the option chosen.
    livro->cmbParametros->setCurrentIndex(int(LivroPesquisa::Codigo));
    livro->edtPesquisar->clear();
    // A single digit is a book code here. The option stays on the code and Enter finds book 8 by
    // its key.
    type(livro->edtPesquisar, QStringLiteral("8"));
    EXPECT_EQ(livro->cmbParametros->currentIndex(), int(LivroPesquisa::Codigo));
    QTest::keyClick(livro->edtPesquisar, Qt::Key_Return);
    EXPECT_EQ(shownKeys(*livro), QList<int>{8});

    // Any word, typed without its accent.
    pesquisar(*livro, int(LivroPesquisa::Palavra), QStringLiteral("jose"));
    // "jose" has to match the JOSÉ in book 7's author, with neither the accent nor the capitals
    // typed.
    EXPECT_EQ(shownKeys(*livro), QList<int>{7});
    // Part of a name is enough: "sara" finds SARAMAGO.
    pesquisar(*livro, int(LivroPesquisa::Autor), QStringLiteral("sara"));
    EXPECT_EQ(shownKeys(*livro), QList<int>{7});
    pesquisar(*livro, int(LivroPesquisa::Assunto), QStringLiteral("romance"));
    EXPECT_EQ(shownKeys(*livro), QList<int>{7});
    // A wrong ISBN typed is refused with the reason.
    script.answer(QMessageBox::Ok);
    // The first twelve digits, 978857164520, sum to 128 with weights 1 and 3, so the check digit
    // must be 2. The 3 typed here is refused with a message in place of an empty result.
    pesquisar(*livro, int(LivroPesquisa::Isbn), QStringLiteral("9788571645203"));
    const QList<SeenBox> seen = takeBoxes();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].text.contains(QStringLiteral("o dígito verificador do ISBN-13 é 2, não 3")))
        << seen[0].text.toStdString();
}

namespace {

// The book form's "Buscar" against a real Zebra: the record of Ensaio sobre a
// cegueira, and two of O evangelho segundo Jesus Cristo.
class BuscarFormTest : public CatalogueFormTest {
protected:
    // GoogleTest builds a new fixture for each test, so each one gets its own server with these
    // three records. In each field's text the two indicators come first and "$" opens a subfield.
    // Record 1 alone has an ISBN (020), so an ISBN search can find no other. Record 3 has its
    // publisher and year in 264 where the others use 260, so both places must be read.
    ZebraServer zebra{
        {ZebraServer::marc21({{QStringLiteral("001"), QStringLiteral("1")},
                              {QStringLiteral("020"), QStringLiteral("  $a9788535902778")},
                              {QStringLiteral("090"), QStringLiteral("  $a869.3$bS243e")},
                              {QStringLiteral("100"), QStringLiteral("1 $aSaramago, José,")},
                              {QStringLiteral("245"),
                               QStringLiteral("10$aEnsaio sobre a cegueira /$cJosé Saramago.")},
                              {QStringLiteral("250"), QStringLiteral("  $a1. ed.")},
                              {QStringLiteral("260"),
                               QStringLiteral("  $aSão Paulo :$bCompanhia das Letras,$c1995.")},
                              {QStringLiteral("650"), QStringLiteral(" 4$aRomance português.")}}),
         ZebraServer::marc21(
             {{QStringLiteral("001"), QStringLiteral("2")},
              {QStringLiteral("100"), QStringLiteral("1 $aSaramago, José.")},
              {QStringLiteral("245"), QStringLiteral("13$aO evangelho segundo Jesus Cristo.")},
              {QStringLiteral("260"),
               QStringLiteral("  $aSão Paulo :$bCompanhia das Letras,$c1991.")}}),
         ZebraServer::marc21(
             {{QStringLiteral("001"), QStringLiteral("3")},
              {QStringLiteral("100"), QStringLiteral("1 $aSaramago, José.")},
              {QStringLiteral("245"), QStringLiteral("13$aO evangelho segundo Jesus Cristo.")},
              {QStringLiteral("250"), QStringLiteral("  $a2. ed.")},
              {QStringLiteral("264"), QStringLiteral(" 1$aLisboa :$bCaminho,$c2005.")}})}};

    // Registers a server on this machine under the name the messages will show. The port is free
    // to choose, so a test can point it at the running Zebra, at a closed port or at a server that
    // stays silent.
    void addTarget(const QString& name, int port) {
        database.exec(QStringLiteral("INSERT INTO CATALOGO_REMOTO (IDCATALOGO_REMOTO, NOME, HOST, "
                                     "PORTA, BASE, SINTAXE) VALUES (GEN_ID(GEN_IDCATALOGO_REMOTO, "
                                     "1), ?, '127.0.0.1', ?, ?, 'MARC21')"),
                      {name, port, ZebraServer::database()});
    }

    // What the book's boxes hold, by field.
    QStringList shown(TfrmCadLivro& form) {
        // The order is title, publisher, author, ISBN, year, edition, subject, classification. The
        // expected lists must follow it, as they are compared by position.
        return {form.DBEdit1->text(),       form.DBEdit2->text(),
                form.DBEditAutor->text(),   form.DBEditIsbn->text(),
                form.DBEditAno->text(),     form.DBEditEdicao->text(),
                form.DBEditAssunto->text(), form.DBEditClassificacao->text()};
    }
};

} // namespace

TEST_F(BuscarFormTest, AnIsbnFillsTheBookForTheLibrarianToCheck) {
    auto livro = showForm<TfrmCadLivro>();
    livro->pclPrincipal->setCurrentWidget(livro->tbsCadastro);
    click(livro->spbIncluir);
    type(livro->DBEditIsbn, QStringLiteral("9788535902778"));
    // No server to ask yet.
    script.answer(QMessageBox::Ok);
    // With no server registered the desk says where to add one and leaves the new book open; the
    // same record is used for the next search.
    click(livro->spbBuscar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({warningBox(QStringLiteral(
                  "Nenhum servidor de catálogo está cadastrado: um ADMIN os cadastra em "
                  "\"Parâmetros\", \"Catálogos...\" !"))}));

    // The server that cannot be reached is registered before the good one. The fetch must still
    // bring the record, and without a box about the failure.
    addTarget(QStringLiteral("Fora do ar"), test::closedPort());
    addTarget(QStringLiteral("Biblioteca local"), zebra.port());
    click(livro->spbBuscar);
    EXPECT_TRUE(takeBoxes().isEmpty()) << "the publisher is matched to the stored one";
    // The values are cleaned on the way from the record: "Ensaio sobre a cegueira /" loses its
    // slash, "Saramago, José," its last comma, "1995." and "Romance português." their full stops,
    // while "1. ed." keeps its own. The two parts of field 090, 869.3 and S243e, are joined with a
    // space, and the text is put in capitals.
    EXPECT_EQ(shown(*livro),
              (QStringList{"ENSAIO SOBRE A CEGUEIRA", "COMPANHIA DAS LETRAS", "SARAMAGO, JOSÉ",
                           "9788535902778", "1995", "1. ED.", "ROMANCE PORTUGUÊS", "869.3 S243E"}));
    // "Companhia das Letras," in the record is recognised as the stored publisher in capitals, so
    // the book gets key 1 and no new publisher is offered.
    EXPECT_EQ(dmPrincipal.cdsLivroIDEDITORA->asInteger(), 1);
    EXPECT_EQ(dmPrincipal.cdsLivro.state(), DataSetState::Insert) << "nothing is saved yet";
    // Still the two books of the stock: fetching fills the boxes, and the row is written by the
    // save below.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO")), Variant(2));

    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(livro->spbSalvar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(Salvar), informationBox(Salvo)}));
    EXPECT_EQ(rows(QStringLiteral("SELECT LIVRO, IDEDITORA, AUTOR, ISBN, ANO FROM LIVRO WHERE "
                                  "IDLIVRO = 11")),
              QList<VariantList>(
                  {{"ENSAIO SOBRE A CEGUEIRA", 1, "SARAMAGO, JOSÉ", "9788535902778", 1995}}));

    // An ISBN no server has: nothing is filled.
    click(livro->spbIncluir);
    // A title typed by hand before the search, to show that a fetch without a result does not wipe
    // what was there.
    type(livro->DBEdit1, QStringLiteral("iracema"));
    // No record of the test server has this ISBN, while the other server is still unreachable.
    type(livro->DBEditIsbn, QStringLiteral("9791090636071"));
    script.answer(QMessageBox::Ok);
    click(livro->spbBuscar);
    const QList<SeenBox> seen = takeBoxes();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].title, QStringLiteral("Erro !"));
    // The message begins with the outcome and goes on after "\r" with the servers' troubles. The
    // start alone is compared, as what follows the first server's name is not fixed here.
    EXPECT_TRUE(seen[0].text.startsWith(QStringLiteral(
        "Nenhum registro foi buscado para o ISBN 9791090636071: nada foi preenchido !\r"
        "Não foi possível conectar ao servidor de catálogo Fora do ar")))
        << seen[0].text.toStdString();
    EXPECT_EQ(livro->DBEdit1->text(), QStringLiteral("IRACEMA"));
    EXPECT_TRUE(livro->DBEditAutor->text().isEmpty());
}

TEST_F(BuscarFormTest, SeveralRecordsAreChosenFromAndANewPublisherIsOffered) {
    addTarget(QStringLiteral("Biblioteca local"), zebra.port());
    auto livro = showForm<TfrmCadLivro>();
    livro->pclPrincipal->setCurrentWidget(livro->tbsCadastro);
    click(livro->spbIncluir);
    type(livro->DBEdit1, QStringLiteral("evangelho segundo"));
    // With the ISBN box left empty, the search goes by title and author. Both editions of O
    // evangelho match, so the desk must let the librarian choose.
    type(livro->DBEditAutor, QStringLiteral("saramago"));
    QStringList listed;
    // The steps are queued for the windows the click on spbBuscar opens: first the list of
    // records, then the question about the publisher. The first step runs while that click is
    // still in progress, so what it gathers in "listed" can be read once the click returns.
    script
        .then([&](QWidget* window) {
            auto* rows = window->findChild<QListWidget*>(QStringLiteral("lstRegistros"));
            // Inside a lambda ASSERT leaves the lambda alone and not the test; it keeps the lines
            // below from using a null pointer.
            ASSERT_TRUE(rows);
            for (int i = 0; i < rows->count(); ++i) {
                listed << rows->item(i)->text();
            }
            // indexOf with a regular expression must match the whole string, hence the ".*" at
            // both ends. The position found is also the row in the list, as long as "listed" keeps
            // the order in which it was read.
            rows->setCurrentRow(listed.indexOf(QRegularExpression(QStringLiteral(".*CAMINHO.*"))));
            click(window->findChild<QPushButton*>(QStringLiteral("btnEscolher")));
        })
        .answer(QMessageBox::Yes);
    click(livro->spbBuscar);
    // Sorted after the choice is made, so that the check does not depend on the order in which the
    // server returns the records.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"O EVANGELHO SEGUNDO JESUS CRISTO — SARAMAGO, JOSÉ — CAMINHO, "
                                   "2005, 2. ED. (Biblioteca local)",
                                   "O EVANGELHO SEGUNDO JESUS CRISTO — SARAMAGO, JOSÉ — "
                                   "COMPANHIA DAS LETRAS, 1991 (Biblioteca local)"}));
    // The list window is not counted among the boxes seen; the question is the one box.
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(QStringLiteral(
                               "A editora CAMINHO não está cadastrada. Deseja cadastrá-la ?"))}));
    // The publisher is stored as soon as the question is answered, before the book itself is
    // saved.
    const Variant caminho =
        database.scalar(QStringLiteral("SELECT IDEDITORA FROM EDITORA WHERE EDITORA = 'CAMINHO'"));
    ASSERT_FALSE(caminho.isBlank()) << "the new publisher is stored";
    // The open book already points at the new publisher's key, and its name shows in the box.
    EXPECT_EQ(dmPrincipal.cdsLivroIDEDITORA->asInteger(), caminho.toInt());
    EXPECT_EQ(livro->DBEdit2->text(), QStringLiteral("CAMINHO"));
    EXPECT_EQ(livro->DBEditEdicao->text(), QStringLiteral("2. ED."));
    // The year comes from field 264 of the chosen record, "2005." without its full stop.
    EXPECT_EQ(livro->DBEditAno->text(), QStringLiteral("2005"));
}

// A server that never answers: the desk waits with a box that "Cancelar"
// closes at once, or says, after the time-out, which server did not answer.
TEST_F(BuscarFormTest, ASilentServerNeitherFreezesTheDeskNorFillsAnything) {
    test::SilentServer silent;
    addTarget(QStringLiteral("Mudo"), silent.port());
    // The variable belongs to the whole process, so the old value is kept and put back at the end
    // for the tests that run later.
    const QByteArray saved = qgetenv("FOLIO_CATALOGO_TIMEOUT");
    // Two seconds keep the test short and still leave room to tell a cancelled wait (under 1900
    // ms) from one that ran its full time.
    qputenv("FOLIO_CATALOGO_TIMEOUT", "2");
    auto livro = showForm<TfrmCadLivro>();
    livro->pclPrincipal->setCurrentWidget(livro->tbsCadastro);
    click(livro->spbIncluir);
    type(livro->DBEditIsbn, QStringLiteral("9788535902778"));

    QString waitText;
    QElapsedTimer clock;
    clock.start();
    // This runs while the wait box is open. The text is copied out because the box is about to be
    // closed and is checked only afterwards.
    script.then([&](QWidget* window) {
        EXPECT_EQ(window->objectName(), QStringLiteral("frmBuscando"));
        waitText = window->findChild<QLabel*>()->text();
        click(window->findChild<QPushButton*>(QStringLiteral("btnCancelar")));
    });
    click(livro->spbBuscar);
    // The clock covers the whole click on Buscar. Staying under 1900 ms shows that the desk
    // returned before the two seconds were up.
    EXPECT_LT(clock.elapsed(), 1900) << "Cancelar waited for the time-out";
    EXPECT_EQ(waitText, QStringLiteral("Buscando o registro em 1 servidor(es) de catálogo (até 2 "
                                       "segundos cada)..."));
    // Cancelling is the librarian's own choice, so no error box follows it.
    EXPECT_TRUE(takeBoxes().isEmpty());
    EXPECT_TRUE(livro->DBEdit1->text().isEmpty());

    // Left to wait, the box goes and the reason comes.
    script.then([](QWidget*) {}).answer(QMessageBox::Ok);
    // The empty step queued above takes the wait box and leaves it open, so this click lasts until
    // the time-out. The Ok after it is for the error box that comes then.
    click(livro->spbBuscar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({errorBox(
                  QStringLiteral("Nenhum registro foi buscado para o ISBN 9788535902778: nada foi "
                                 "preenchido !\rO servidor de catálogo Mudo (127.0.0.1:%1) não "
                                 "respondeu em 2 segundos")
                      .arg(silent.port()))}));
    EXPECT_TRUE(livro->DBEdit1->text().isEmpty());
    // qgetenv gives a null array for a variable that was not set and an empty one for a variable
    // set to nothing; isNull tells them apart. The test uses EXPECT throughout up to here, because
    // a failing ASSERT would return early and skip this.
    if (saved.isNull()) {
        qunsetenv("FOLIO_CATALOGO_TIMEOUT");
    } else {
        qputenv("FOLIO_CATALOGO_TIMEOUT", saved);
    }
}

// A barcode read into the ISBN box of a new book ends with Enter: the desk
// offers to fetch its record.
TEST_F(BuscarFormTest, AnIsbnScannedIntoANewBookOffersTheFetch) {
    addTarget(QStringLiteral("Biblioteca local"), zebra.port());
    auto livro = showForm<TfrmCadLivro>();
    livro->pclPrincipal->setCurrentWidget(livro->tbsCadastro);
    click(livro->spbIncluir);
    type(livro->DBEditIsbn, QStringLiteral("9788535902778"));
    // One answer is enough: the publisher of the record is already stored, so no second question
    // follows.
    script.answer(QMessageBox::Yes);
    // The Enter that a barcode reader sends after the digits. It sets off the offer by itself;
    // spbBuscar is not clicked.
    QTest::keyClick(livro->DBEditIsbn, Qt::Key_Return);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(QStringLiteral(
                               "Deseja buscar o registro do ISBN 9788535902778 nos servidores de "
                               "catálogo ?"))}));
    EXPECT_EQ(livro->DBEdit1->text(), QStringLiteral("ENSAIO SOBRE A CEGUEIRA"));
}

// "Catálogos", from "Parâmetros": the servers in the grid are stored
// at once; one the server refuses says why and stays to be mended.
TEST_F(CatalogueFormTest, TheServersAreKeptInTheirFormAndSaved) {
    TfrmCatalogos form(modules, nullptr);
    form.show();
    form.activateWindow();
    // Waits until the window system has made the form active, so that the focus is in place before
    // it is used.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Catálogos"));
    // A new server starts with the usual port and MARC 21; the grid's cells
    // are the dataset's fields (typing into a grid is the grid's own test).
    click(form.DBNavigator1->button(ui::NavigatorButton::Insert));
    // The form edits this shared dataset, so setting its fields has the same effect as filling the
    // grid's current row.
    clientdataset::ClientDataSet& catalogos = dmPrincipal.cdsCatalogos;
    EXPECT_EQ(catalogos.fieldByName(QStringLiteral("PORTA")).asInteger(), 210);
    EXPECT_EQ(catalogos.fieldByName(QStringLiteral("SINTAXE")).asString(),
              QStringLiteral("MARC21"));
    catalogos.fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("LOCAL"));
    catalogos.fieldByName(QStringLiteral("HOST")).setAsString(QStringLiteral("127.0.0.1"));
    // One value out of range: the dataset takes 70000, and the limit of 65535 is enforced when the
    // row is saved.
    catalogos.fieldByName(QStringLiteral("PORTA")).setAsInteger(70000);
    catalogos.fieldByName(QStringLiteral("BASE")).setAsString(QStringLiteral("LIVROS"));
    script.answer(QMessageBox::Ok);
    click(form.btnSalvar);
    const QList<SeenBox> seen = takeBoxes();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0],
              errorBox(QStringLiteral("Problemas ao salvar ! \rA porta 70000 do servidor "
                                      "de catálogo LOCAL não é válida: vai de 1 a 65535")));
    // The refused row has not reached the table, though it is still in the grid.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM CATALOGO_REMOTO")), Variant(0));
    // Column 2 is the port, after name and address. The refused value is kept there so it can be
    // corrected.
    EXPECT_EQ(cell(form.DBGrid1, 0, 2), QStringLiteral("70000")) << "what was typed stays";

    // Mended, it is stored.
    catalogos.edit();
    catalogos.fieldByName(QStringLiteral("PORTA")).setAsInteger(2100);
    // One answer, unlike the book form: here a save asks no question first and shows the notice
    // alone.
    script.answer(QMessageBox::Ok);
    click(form.btnSalvar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({informationBox(Salvo)}));
    EXPECT_EQ(rows(QStringLiteral("SELECT NOME, HOST, PORTA, BASE, SINTAXE FROM CATALOGO_REMOTO")),
              QList<VariantList>({{"LOCAL", "127.0.0.1", 2100, "LIVROS", "MARC21"}}));
}

// "Parâmetros" -> "Catálogos...": a server typed into the grid cell by cell,
// as the librarian does, and saved; its protocol is SRU.
TEST_F(CatalogueFormTest, CatalogosIsOpenedFromParametrosAndTypedIntoItsGrid) {
    auto parametros = showForm<TfrmParametros>();
    // Set inside the step below once the right form has been recognised. Without it the test could
    // not tell a form that never opened from one that did.
    bool seen = false;
    script
        .then([&](QWidget* window) {
            auto* form = qobject_cast<TfrmCatalogos*>(window);
            // On a window of another type this leaves the step before the pointer is used, and
            // "seen" stays false.
            ASSERT_NE(form, nullptr);
            seen = true;
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Catálogos"));
            click(form->DBNavigator1->button(ui::NavigatorButton::Insert));
            // The typing has to start in the first cell of the new row, since the texts below go
            // in by position: name, address, port, base, syntax, protocol.
            clickRow(form->DBGrid1, 0, 0);
            form->DBGrid1->setFocus();
            // Each cell typed, Tab to the next; the port's 210 is typed over.
            for (const QString& text :
                 {QStringLiteral("sru local"), QStringLiteral("127.0.0.1"), QStringLiteral("2100"),
                  QStringLiteral("LIVROS"), QStringLiteral("MARC21"), QStringLiteral("SRU")}) {
                typeHere(text);
                // The key goes to the widget with the focus, since that changes from cell to cell.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            // The notice of this save opens while the step is still running and is answered by the
            // Ok queued after it.
            click(form->btnSalvar);
            // The form is closed here; until then the click on btnCatalogos below does not return.
            click(form->btnSair);
        })
        .answer(QMessageBox::Ok);
    click(parametros->btnCatalogos);
    EXPECT_TRUE(seen);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({informationBox(Salvo)}));
    // The name comes back as typed, in small letters: this grid does not turn text into capitals
    // as the book's boxes do.
    EXPECT_EQ(rows(QStringLiteral("SELECT NOME, HOST, PORTA, BASE, SINTAXE, PROTOCOLO FROM "
                                  "CATALOGO_REMOTO")),
              QList<VariantList>({{"sru local", "127.0.0.1", 2100, "LIVROS", "MARC21", "SRU"}}));
}

// A protocol neither Z39.50 nor SRU is refused by the server, naming it.
TEST_F(CatalogueFormTest, AProtocolTheDeskDoesNotSpeakIsRefused) {
    TfrmCatalogos form(modules, nullptr);
    form.show();
    click(form.DBNavigator1->button(ui::NavigatorButton::Insert));
    clientdataset::ClientDataSet& catalogos = dmPrincipal.cdsCatalogos;
    // A new server starts as Z3950. The port is not set in this test and stays at the one offered,
    // so the protocol is the one wrong value.
    EXPECT_EQ(catalogos.fieldByName(QStringLiteral("PROTOCOLO")).asString(),
              QStringLiteral("Z3950"));
    catalogos.fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("LOCAL"));
    catalogos.fieldByName(QStringLiteral("HOST")).setAsString(QStringLiteral("127.0.0.1"));
    catalogos.fieldByName(QStringLiteral("BASE")).setAsString(QStringLiteral("LIVROS"));
    catalogos.fieldByName(QStringLiteral("PROTOCOLO")).setAsString(QStringLiteral("HTTP"));
    script.answer(QMessageBox::Ok);
    click(form.btnSalvar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({errorBox(QStringLiteral(
                               "Problemas ao salvar ! \rO protocolo \"HTTP\" do servidor de "
                               "catálogo LOCAL não é válido: use Z3950 ou SRU"))}));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM CATALOGO_REMOTO")), Variant(0));
}

namespace {

// Adds an import file to the same stock. The preview's results depend on both: one line of the
// file is already book 7, and another names a publisher that is not stored.
class ImportarFormTest : public CatalogueFormTest {
protected:
    QTemporaryDir scratch;

    // Writes the bytes under one fixed name and returns the path. A second call in the same test
    // replaces the first file. QFile closes and flushes when it goes out of scope, so the content
    // is on disk before the form reads it. The folder is removed with the fixture.
    QString writeFile(const QByteArray& bytes) {
        const QString path = scratch.filePath(QStringLiteral("acervo.csv"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // Lines 2 and 6 are one book (found across two parts of the preview),
    // line 4 has a wrong check digit, line 5 is book 7 of the catalogue.
    QString catalogue() {
        return writeFile("titulo;autor;isbn;editora;exemplares\n"
                         "Ensaio sobre a cegueira;Saramago, José;9788535902778;Companhia das "
                         "Letras;2\n"
                         "Iracema 2;Alencar, José de;;Ática;1\n"
                         "Dom Casmurro;Assis, Machado de;9788535902779;Ática;1\n"
                         "O evangelho segundo Jesus Cristo;;978-85-7164-520-2;Companhia das "
                         "Letras;1\n"
                         "Ensaio sobre a cegueira (outra);Saramago;85-359-0277-5;Companhia das "
                         "Letras;3\n");
    }

    QStringList situations(TfrmImportar& form) {
        QStringList shown;
        for (int row = 0; row < form.grdPrevia->rowCount(); ++row) {
            shown << form.grdPrevia->item(row, TfrmImportar::Situacao)->text();
        }
        return shown;
    }

    Variant books() { return database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO")); }
};

} // namespace

TEST_F(ImportarFormTest, ThePreviewStoresNothingAndImportarStoresTheGoodLinesOnYes) {
    auto form = showForm<TfrmImportar>();
    form->linhasPorParte = 2;
    QList<int> parts;
    // Called after each part with the number of lines checked so far. Five lines in parts of two
    // give 2, 4 and 5; the last part is a short one.
    form->onParte = [&](int checked, int total) {
        parts << checked;
        EXPECT_EQ(total, 5);
        EXPECT_EQ(form->pbrProgresso->value(), checked);
    };
    // Nothing can be imported before a file has been checked.
    EXPECT_FALSE(form->btnImportar->isEnabled());
    type(form->edtArquivo, catalogue());
    click(form->btnVerificar);
    EXPECT_EQ(parts, QList<int>({2, 4, 5}));
    EXPECT_EQ(situations(*form),
              QStringList({QStringLiteral("a gravar"), QStringLiteral("a gravar"),
                           QStringLiteral("O ISBN \"9788535902779\" não é válido: o dígito "
                                          "verificador do ISBN-13 é 8, não 9"),
                           QStringLiteral("ignorada: já está no catálogo: livro 000007"),
                           QStringLiteral("ignorada: é o mesmo livro da linha 2")}));
    EXPECT_EQ(form->grdPrevia->item(0, TfrmImportar::Titulo)->text(),
              QStringLiteral("Ensaio sobre a cegueira"));
    EXPECT_TRUE(form->lblResumo->text().contains(QStringLiteral("2 livros e 3 exemplares novos")))
        << form->lblResumo->text().toStdString();
    // All or nothing, with a line wrong: nothing may be stored.
    EXPECT_FALSE(form->btnImportar->isEnabled());
    EXPECT_EQ(books(), Variant(2));

    // The good lines alone: asked first, "Não" stores nothing.
    form->chkTudoOuNada->setChecked(false);
    ASSERT_TRUE(form->btnImportar->isEnabled());
    script.answer(QMessageBox::No);
    click(form->btnImportar);
    // One line is counted as a problem, the one with the wrong check digit. The two ignored lines,
    // already stored or repeated, are not among them.
    const QString question =
        QStringLiteral("Gravar 2 livros e 3 exemplares do arquivo, tudo de uma "
                       "vez ? As 1 linhas com problemas ficam de fora.");
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({questionBox(question)}));
    EXPECT_EQ(books(), Variant(2));
    // Answering "Não" leaves the preview as it was, so the same click asks the same question
    // again.
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->btnImportar);
    // One new publisher, ÁTICA; COMPANHIA DAS LETRAS is matched to the stored one.
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({questionBox(question),
                              informationBox(QStringLiteral(
                                  "2 livros e 3 exemplares gravados (1 editoras novas) !"))}));
    // Keys above 8 leave out the two books of the stock. The last two columns must agree: the
    // quantity on the book and the number of its rows in LIVRO_ITEM. An empty ISBN is stored as
    // null.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT L.LIVRO, L.AUTOR, L.ISBN, E.EDITORA, L.QUANTIDADE, "
                            "(SELECT COUNT(*) FROM LIVRO_ITEM I WHERE I.IDLIVRO = L.IDLIVRO) "
                            "FROM LIVRO L JOIN EDITORA E ON E.IDEDITORA = L.IDEDITORA "
                            "WHERE L.IDLIVRO > 8 ORDER BY L.IDLIVRO")),
        QList<VariantList>({{"ENSAIO SOBRE A CEGUEIRA", "SARAMAGO, JOSÉ", "9788535902778",
                             "COMPANHIA DAS LETRAS", 2, 2},
                            {"IRACEMA 2", "ALENCAR, JOSÉ DE", Variant::null(), "ÁTICA", 1, 1}}));
    EXPECT_EQ(situations(*form)[0], QStringLiteral("gravada"));
    // The button goes off after the import, so a second click cannot store the same lines again.
    EXPECT_FALSE(form->btnImportar->isEnabled()) << "stored once";
}

TEST_F(ImportarFormTest, CancelarDuringTheCheckStopsItAndNothingIsStored) {
    auto form = showForm<TfrmImportar>();
    // One line a part gives a call after each line, so the check can be stopped at an exact point.
    form->linhasPorParte = 1;
    QList<int> parts;
    form->onParte = [&](int checked, int) {
        parts << checked;
        if (checked == 2) {
            EXPECT_TRUE(form->btnCancelar->isEnabled());
            EXPECT_FALSE(form->btnImportar->isEnabled());
            // The click comes from within the running check, as a librarian's would while the
            // progress is shown.
            click(form->btnCancelar);
        }
    };
    type(form->edtArquivo, catalogue());
    // The handler is called directly for its result: false when the check did not reach its end.
    EXPECT_FALSE(form->btnVerificarClick());
    // No third call: the check stops at the part in which it was cancelled.
    EXPECT_EQ(parts, QList<int>({1, 2}));
    // The two lines already checked are not left in the preview, so a partial result cannot be
    // taken for a whole one.
    EXPECT_EQ(form->grdPrevia->rowCount(), 0);
    EXPECT_EQ(form->lblResumo->text(), QStringLiteral("Verificação cancelada: nada foi gravado."));
    EXPECT_FALSE(form->btnImportar->isEnabled());
    EXPECT_EQ(books(), Variant(2));
    EXPECT_TRUE(takeBoxes().isEmpty());

    // A file with a header that names no title says so, and nothing more.
    type(form->edtArquivo, writeFile("autor;isbn\nSaramago;\n"));
    script.answer(QMessageBox::Ok);
    EXPECT_FALSE(form->btnVerificarClick());
    const QList<SeenBox> boxes = takeBoxes();
    ASSERT_EQ(boxes.size(), 1);
    // The message goes on with the path of the file, which is in a temporary folder and differs
    // from run to run, so the start alone is compared.
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("O arquivo ")))
        << boxes[0].text.toStdString();
    EXPECT_EQ(form->grdPrevia->rowCount(), 0);
}
