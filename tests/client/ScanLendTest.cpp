// Lending by scanning: a borrower's card and copy labels read by a scanner,
// which types each key's digits and Enter at once, into "Pessoa : " and
// "Exemplar :"; the lines shown and the loan in the database afterwards;
// each refusal with its message and nothing added; the old way beside it.
#include "client/LoanPeriod.h"
#include "client/untCadEmprestimo.h"
#include "client/untDMEmprestimo.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "tests/client/FormFixture.h"

using namespace folio;
using namespace folio::client;
using namespace folio::test;
using clientdataset::DataSetState;

namespace {

// Plays a scanner at the loan form: keys are typed with Enter wherever the focus is, and the tests
// check the lines, the notice on the form and the stored rows. The setup fills the database first
// and then shows the form, which each test starts from. A borrower comes first, then copies, and
// the focus must move between the two boxes by itself for the scans to land. Refusals are expected
// on a label and not in a box, since a box would swallow the next code.
const QString Today = clientdataset::formatDate(QDate::currentDate());

class ScanLendTest : public FormFixture {
protected:
    clientdataset::ClientDataSet& emprestimo = dmEmprestimo.cdsEmprestimo;
    // Held by the fixture so that lines() can read the same form the test drives.
    std::unique_ptr<TfrmCadEmprestimo> form;

    // Copy 59 needs both an open line, with no return date, and the status 'E' to count as lent.
    // That leaves 57, 58 and 61 free to be scanned.
    void SetUp() override {
        addPerson(1, QStringLiteral("ANA"));
        addPerson(2, QStringLiteral("BRUNO"));
        addBook(7, QStringLiteral("DOM CASMURRO"), {57, 58, 59});
        addBook(8, QStringLiteral("IRACEMA"), {61});
        // Copy 59 is out with BRUNO.
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (9, 2, CURRENT_DATE)"));
        database.exec(QStringLiteral(
            "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
            "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (90, 9, 59, CURRENT_DATE + 7, NULL)"));
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE IDLIVRO_ITEM = 59"));
        form = showForm<TfrmCadEmprestimo>();
    }

    // What a scanner sends where the focus is: the digits and Enter, as
    // fast as the events come.
    static void scan(const QString& key) {
        // The focus is asked for, not given, so a scan also proves that the form moved it to the
        // right box. If there is none, the ASSERT leaves this helper but not the test that called
        // it.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, key);
        QTest::keyClick(focus, Qt::Key_Return);
    }

    // Returns the lines as the grid displays them: copy key, title and expected date.
    QList<QStringList> lines() {
        QList<QStringList> shown;
        for (int row = 0; row < rowCount(form->dbItens); ++row) {
            shown << QStringList{cell(form->dbItens, row, 0), cell(form->dbItens, row, 1),
                                 cell(form->dbItens, row, 2)};
        }
        return shown;
    }
};

TEST_F(ScanLendTest, ACardThenLabelsMakeTheLoanLineByLineAndItIsSaved) {
    click(form->spbIncluir);
    form->DBEdit1->setFocus(Qt::MouseFocusReason);
    scan(QStringLiteral("000001"));
    EXPECT_EQ(QApplication::focusWidget(), form->edtExemplar) << "the card moves on to the copies";
    EXPECT_EQ(dmEmprestimo.cdsEmprestimoIDPESSOA->asInteger(), 1);
    // The name comes once the key box is left (a queued event).
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->DBEdit2->text() == QStringLiteral("ANA"); }));

    scan(QStringLiteral("000057"));
    scan(QStringLiteral("000061"));
    EXPECT_EQ(form->edtExemplar->text(), QString()) << "emptied for the next copy";
    EXPECT_EQ(QApplication::focusWidget(), form->edtExemplar);
    QStringList keys;
    for (const QStringList& line : lines()) {
        keys << line[0] + QLatin1Char(' ') + line[1] + QLatin1Char(' ') + line[2];
    }
    // Sorted so that the test does not depend on the grid's row order; the keys have a fixed
    // width, so text order is also number order.
    keys.sort();
    // The expected date is today because the loan period is left untouched here; the next test
    // sets it to 14 days.
    EXPECT_EQ(keys, QStringList({"000057 DOM CASMURRO " + Today, "000061 IRACEMA " + Today}));
    EXPECT_TRUE(takeBoxes().isEmpty());

    // Yes to saving, Ok to the success box, no to the receipt.
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok).answer(QMessageBox::No);
    click(form->spbSalvar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({questionBox(QStringLiteral("Deseja salvar o registro ?")),
                              informationBox(QStringLiteral("Dados salvos com êxito !")),
                              questionBox(QStringLiteral("Imprimir comprovante ?"))}));
    // The new loan is found as the one that isn't 9, BRUNO's, so its generated key need not be
    // known. ORDER BY 2 sorts by copy, giving 57 before 61.
    EXPECT_EQ(rows(QStringLiteral("SELECT E.IDPESSOA, I.IDLIVRO_ITEM, I.DATA_PREVISTA FROM "
                                  "EMPRESTIMO E JOIN EMPRESTIMO_ITEM I ON I.IDEMPRESTIMO = "
                                  "E.IDEMPRESTIMO WHERE E.IDEMPRESTIMO <> 9 ORDER BY 2")),
              QList<VariantList>({{1, 57, QDate::currentDate()}, {1, 61, QDate::currentDate()}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO_ITEM IN (57, 61)")),
              QList<VariantList>({{QStringLiteral("E")}, {QStringLiteral("E")}}));
}

TEST_F(ScanLendTest, TheExpectedDateFollowsTheLoanPeriod) {
    // The library's loan period ("Parâmetros").
    database.exec(QStringLiteral("UPDATE PARAMETROS SET DIAS_EMPRESTIMO = 14"));
    click(form->spbIncluir);
    type(form->DBEdit1, QStringLiteral("1"));
    form->edtExemplar->setFocus(Qt::MouseFocusReason);
    scan(QStringLiteral("58"));
    ASSERT_EQ(rowCount(form->dbItens), 1);
    EXPECT_EQ(cell(form->dbItens, 0, 2),
              clientdataset::formatDate(QDate::currentDate().addDays(14)));
}

TEST_F(ScanLendTest, ACopyOutUnknownAlreadyInTheLoanOrNotAKeyIsRefusedNamingItAndNothingIsAdded) {
    click(form->spbIncluir);
    type(form->DBEdit1, QStringLiteral("1"));
    form->edtExemplar->setFocus(Qt::MouseFocusReason);
    // A good scan first: this line is what makes 000057 a duplicate in the cases below, and the
    // count of 1 is the mark that nothing was added.
    scan(QStringLiteral("000057"));
    ASSERT_EQ(rowCount(form->dbItens), 1);
    takeBoxes();

    // One case for each refusal: 59 is out with BRUNO, 404 is not in the database, 57 is already a
    // line of this unsaved loan, and "57A" is not a number.
    const struct {
        const char* key;
        const char* message;
    } cases[] = {
        {"000059", "O exemplar 000059 (DOM CASMURRO) está emprestado a BRUNO !"},
        {"000404", "O exemplar 000404 não existe !"},
        {"000057", "O exemplar 000057 já está neste empréstimo !"},
        {"57A", "O código de exemplar \"57A\" não é válido !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A refused key stays in the box, so each case starts by emptying it.
        form->edtExemplar->clear();
        form->edtExemplar->setFocus(Qt::MouseFocusReason);
        scan(QString::fromLatin1(c.key));
        // Said on the form: no box takes the scanner's next code.
        EXPECT_TRUE(takeBoxes().isEmpty());
        EXPECT_EQ(form->lblLeitura->text(), QString::fromUtf8(c.message));
        EXPECT_FALSE(form->lblLeitura->isHidden());
        EXPECT_EQ(rowCount(form->dbItens), 1) << "nothing added";
        EXPECT_EQ(form->edtExemplar->selectedText(), QString::fromLatin1(c.key))
            << "selected, so that the next scan replaces it";
    }
    // A good code next clears the notice.
    form->edtExemplar->clear();
    scan(QStringLiteral("000058"));
    // The first 57 and now 58: the refusals in between left the loan usable.
    EXPECT_EQ(rowCount(form->dbItens), 2);
    EXPECT_TRUE(form->lblLeitura->isHidden());
    // Without a loan open nothing can be added either.
    click(form->spbCancelar);
    // The page with the copy box is brought forward again, as a hidden box could not take the
    // focus.
    form->pclPrincipal->setCurrentWidget(form->tbsCadastro);
    form->edtExemplar->clear();
    form->edtExemplar->setFocus(Qt::MouseFocusReason);
    scan(QStringLiteral("000058"));
    EXPECT_TRUE(takeBoxes().isEmpty());
    EXPECT_EQ(form->lblLeitura->text(),
              QStringLiteral("Inclua ou abra um empréstimo antes de ler o exemplar !"));
    // The one line left is BRUNO's, for copy 59: the cancelled loan's two lines were not stored.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM")),
              QList<VariantList>({{1}}));
}

TEST_F(ScanLendTest, TheOldWayStillWorksBesideTheScanner) {
    click(form->spbIncluir);
    type(form->DBEdit1, QStringLiteral("1"));
    form->edtExemplar->setFocus(Qt::MouseFocusReason);
    scan(QStringLiteral("57"));
    type(form->edtPesquisaLivro, QStringLiteral("7"));
    QTest::keyClick(form->edtPesquisaLivro, Qt::Key_Return);
    // Book 7 has three copies, but 59 is lent, so 57 and 58 are listed.
    ASSERT_EQ(rowCount(form->DBGrid2), 2);
    // 57 is offered still (it is not saved yet): the other one is added.
    clickRow(form->DBGrid2, 1);
    click(form->btnAdicionar);
    // The scanned copy and the one picked from the grid end up as lines of the same loan.
    EXPECT_EQ(rowCount(form->dbItens), 2);
    EXPECT_TRUE(takeBoxes().isEmpty());
}

} // namespace
