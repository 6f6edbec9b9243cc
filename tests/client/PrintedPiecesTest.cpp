// The pieces the desk prints through the print dialog, with the dialog
// answered by a PDF file: the borrower's card (its size, its barcode read
// back), the loan slip offered after a loan is saved, the slip of the
// returns of a visit to "Devolução", and the labels form and the book
// form's labels; printing cancelled prints nothing and says nothing; the
// format and position remembered per desk.
#include "client/BorrowerCard.h"
#include "client/DeskPrint.h"
#include "client/DeskSettings.h"
#include "client/untCadEmprestimo.h"
#include "client/untCadLivro.h"
#include "client/untCadPessoa.h"
#include "client/untDevolucao.h"
#include "client/untEtiquetas.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "tests/client/FormFixture.h"
#include "tests/client/PrintedPdf.h"

#include <QPrinter>
#include <QRegularExpression>
#include <QSettings>

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

// Drives the desk's printing forms with the print dialog replaced by a function that turns the
// printer into a PDF file, then reads that file back as text, as page sizes and as decoded
// barcodes. The path of the PDF is shared by the prints of a test, so a test that prints again
// removes the file first wherever stale content could pass for new. A count of dialogs tells a
// print refused beforehand from one cancelled in the dialog. The borrower's card and the slips go
// through the chooser set in deskPrint; the labels form has a printer hook of its own, which a
// derived fixture and the book form's test fill in.
const QString Today = clientdataset::formatDate(QDate::currentDate());

class PrintedPiecesTest : public FormFixture {
protected:
    // Declared before pdf, whose initializer asks it for a path: members are built in the order of
    // declaration. The directory goes with the fixture, and with it the PDFs, the rendered pages
    // and the settings.
    QTemporaryDir scratch;
    QString pdf = scratch.filePath(QStringLiteral("printed.pdf"));
    // Goes up in toPdf and in the choosers that cancel, so 0 means that no printer was ever asked
    // for.
    int dialogs = 0;

    void SetUp() override {
        // This desk's settings, apart from the machine's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           scratch.filePath(QStringLiteral("settings")));
        // Comes after setPath, so the name is written to the scratch settings; the card's test
        // looks for it in the printed text.
        deskSettings::setLibraryName(QStringLiteral("Biblioteca Municipal de Santos"));
        // The chooser outlives the fixture unless it is taken back, and it captures this; TearDown
        // therefore sets an empty one.
        deskPrint::setChooser([this](QPrinter& printer) { return toPdf(printer); });
        addPerson(1, QStringLiteral("ANA"));
        // The numbers in braces are the keys of the copies. 60 is left free on purpose: the labels
        // tests use it as a copy that does not exist and as a gap inside a range.
        addBook(7, QStringLiteral("DOM CASMURRO"), {57, 58, 59});
        addBook(8, QStringLiteral("IRACEMA"), {61});
        // One title catalogued with its author and call number, one not.
        database.exec(QStringLiteral("UPDATE LIVRO SET AUTOR = 'MACHADO DE ASSIS', "
                                     "CLASSIFICACAO = '869.3 A848D' WHERE IDLIVRO = 7"));
    }
    void TearDown() override { deskPrint::setChooser({}); }

    // The print dialog, answered with the PDF file as its printer.
    bool toPdf(QPrinter& printer) {
        ++dialogs;
        // The printer handed in is the one the caller goes on to paint on, so changing it here is
        // enough to send the output to the file. Returning true stands for the dialog accepted,
        // false for it cancelled.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    }
    // The final "-" makes pdftotext write to standard output, which is what runTool returns. With
    // -layout, what stands side by side on paper stays on one line, and the patterns that look for
    // a key followed by its title rely on that.
    QString pdfText() {
        return QString::fromUtf8(runTool(QStringLiteral("pdftotext"),
                                         {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
    }
};

TEST_F(PrintedPiecesTest, TheBorrowersCardIsCardSizedAndItsBarcodeReadsTheKey) {
    auto form = showForm<TfrmCadPessoa>();
    // The 0 is the index of the search option, here the one by code, so this finds the person
    // whose key is 1.
    pesquisar(*form, 0, QStringLiteral("1"));
    click(form->spbEditar);
    click(form->spbCartao);
    EXPECT_TRUE(takeBoxes().isEmpty());
    ASSERT_EQ(dialogs, 1);
    // The PDF the dialog printed to is the owner's only.
    EXPECT_EQ(QFile::permissions(pdf) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
    const PdfInfo info = pdfInfo(pdf);
    EXPECT_EQ(info.pages, 1);
    // pdfinfo gives points, 72 to the inch of 25.4 mm: a card 85.6 mm wide is about 242.6 points,
    // and 242.6 * 25.4 / 72 comes back to 85.6. The 0.3 mm leaves room for rounding.
    EXPECT_NEAR(info.pagePoints.width() * 25.4 / 72, 85.6, 0.3);
    EXPECT_NEAR(info.pagePoints.height() * 25.4 / 72, 54.0, 0.3);
    // With no page rendered, value(0) gives a null image, and the save inside readBarcodes then
    // fails the test without an index out of range.
    const QImage card = renderPages(pdf, scratch).value(0);
    // The whole card is scanned and the whole list compared, so a second barcode on it would fail
    // too. Key 1 is encoded as L and six digits.
    EXPECT_EQ(readBarcodes(card, scratch), QStringList({"CODE-128:L000001"}));
    const QString text = pdfText();
    EXPECT_TRUE(text.contains(QStringLiteral("Biblioteca Municipal de Santos")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ANA")));
    keepPdf(pdf, QStringLiteral("cartao"));

    // A person being typed in has no card yet.
    click(form->spbCancelar);
    click(form->spbIncluir);
    type(form->DBEdit1, QStringLiteral("CARLA"));
    script.answer(QMessageBox::Ok);
    click(form->spbCartao);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({warningBox(QStringLiteral(
                               "Abra uma pessoa já salva para imprimir o seu cartão !"))}));
    // Still the one dialog of the card printed above: the warning came in place of a second one.
    EXPECT_EQ(dialogs, 1);
    // Closed as the desk closes it, before it is freed.
    form->hide();
}

TEST_F(PrintedPiecesTest, TheLoanSlipIsOfferedOnceTheLoanIsSavedOn80mmOrA4) {
    for (const QString& paper : {QStringLiteral("80mm"), QStringLiteral("a4")}) {
        SCOPED_TRACE(paper.toStdString());
        // Set before the form is made and the loan saved, so that the slip of this pass comes out
        // on this paper.
        deskSettings::setReceiptPaper(paper);
        auto form = showForm<TfrmCadEmprestimo>();
        click(form->spbIncluir);
        type(form->DBEdit1, QStringLiteral("1"));
        form->DBEdit2->setFocus();
        // The borrower's name appears after the focus leaves the key's box, perhaps not at once,
        // so events are processed until it is there or the wait runs out.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return form->DBEdit2->text() == QStringLiteral("ANA"); }));
        // The copies lent in the first pass are still out in the second, so each pass takes its
        // own: 57 and 61, one of each title, on 80mm, then 58 and 59, both of book 7, on A4.
        type(form->edtExemplar,
             paper == QStringLiteral("a4") ? QStringLiteral("58") : QStringLiteral("57"));
        QTest::keyClick(form->edtExemplar, Qt::Key_Return);
        type(form->edtExemplar,
             paper == QStringLiteral("a4") ? QStringLiteral("59") : QStringLiteral("61"));
        QTest::keyClick(form->edtExemplar, Qt::Key_Return);
        // Three boxes follow one another in this order: the question whether to save, the notice
        // after it, and the offer of the slip, read below as value(2). The answers are queued
        // first because the click does not return until the boxes are closed.
        script.answer(QMessageBox::Yes).answer(QMessageBox::Ok).answer(QMessageBox::Yes);
        click(form->spbSalvar);
        EXPECT_EQ(takeBoxes().value(2), questionBox(QStringLiteral("Imprimir comprovante ?")));
        const PdfInfo info = pdfInfo(pdf);
        EXPECT_EQ(info.pages, 1);
        EXPECT_NEAR(info.pagePoints.width() * 25.4 / 72, paper == QStringLiteral("a4") ? 210 : 80,
                    0.3);
        const QString text = pdfText();
        EXPECT_TRUE(text.contains(QStringLiteral("Comprovante de Empréstimo")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("ANA")));
        EXPECT_TRUE(text.contains(
            QStringLiteral("Empréstimo : %1 de %2").arg(form->DBText1->text(), Today)))
            << text.toStdString();
        // One line per copy, and both copies of the loan are due today.
        EXPECT_EQ(text.count(QStringLiteral("Devolver até ") + Today), 2);
        EXPECT_TRUE(text.contains(QRegularExpression(paper == QStringLiteral("a4")
                                                         ? QStringLiteral("000058\\s+DOM CASMURRO")
                                                         : QStringLiteral("000061\\s+IRACEMA"))))
            << text.toStdString();
        // Each copy with its author and call number, as its label prints
        // them; a title without them has no such line.
        EXPECT_EQ(text.count(QStringLiteral("MACHADO DE ASSIS · 869.3 A848D")),
                  paper == QStringLiteral("a4") ? 2 : 1)
            << text.toStdString();
        keepPdf(pdf, QStringLiteral("comprovante-") + paper);
        // Without this, a second pass that printed nothing would read the slip of the first and
        // fail in a confusing place.
        QFile::remove(pdf);
    }
    EXPECT_EQ(dialogs, 2);
}

TEST_F(PrintedPiecesTest, TheSlipOfTheReturnsOfAVisitAndACancelledPrintSaysNothing) {
    // The loan is written straight to the tables, already late: lent 20 days ago and due 6 days
    // ago, so a return today is 6 days late, as the slip must say further down.
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (10, 1, CURRENT_DATE - 20)"));
    database.exec(QStringLiteral(
        "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
        "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (101, 10, 57, CURRENT_DATE - 6, NULL)"));
    // The copy's own status has to agree with the open loan item, as the desk would have left it.
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE IDLIVRO_ITEM = 57"));
    auto form = showForm<TfrmDevolucao>();
    script.answer(QMessageBox::Ok);
    click(form->btnComprovante);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({warningBox(
                               QStringLiteral("Nenhum exemplar foi devolvido nesta visita !"))}));
    type(form->edtExemplar, QStringLiteral("57"));
    QTest::keyClick(form->edtExemplar, Qt::Key_Return);
    QTest::keyClick(form->edtExemplar, Qt::Key_Return);
    ASSERT_EQ(form->grdDevolvidos->rowCount(), 1);

    // Cancelled in the dialog: nothing printed, nothing said.
    deskPrint::setChooser([this](QPrinter&) {
        // Counted even though it is refused, so the check below proves that the dialog was
        // reached.
        ++dialogs;
        return false;
    });
    click(form->btnComprovante);
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(takeBoxes().isEmpty());

    deskPrint::setChooser([this](QPrinter& printer) { return toPdf(printer); });
    // The cancelled print did not use up the list of returns: the same visit can still be printed.
    click(form->btnComprovante);
    const QString text = pdfText();
    EXPECT_TRUE(text.contains(QStringLiteral("Comprovante de Devolução"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("000057\\s+DOM CASMURRO"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Devolvido em %1 (atraso : 6 dias)").arg(Today)));
    EXPECT_TRUE(text.contains(QStringLiteral("MACHADO DE ASSIS · 869.3 A848D")))
        << text.toStdString();
    EXPECT_TRUE(takeBoxes().isEmpty());

    // Another borrower comes to the desk: the slip is hers alone, and ANA's
    // row chosen gives ANA's.
    addPerson(2, QStringLiteral("BRUNO"));
    // This loan is not late, being due in 4 days, and belongs to the other borrower, which gives
    // the slip two people to keep apart.
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (11, 2, CURRENT_DATE - 3)"));
    database.exec(QStringLiteral(
        "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
        "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (111, 11, 58, CURRENT_DATE + 4, NULL)"));
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE IDLIVRO_ITEM = 58"));
    type(form->edtExemplar, QStringLiteral("E000058"));
    QTest::keyClick(form->edtExemplar, Qt::Key_Return);
    ASSERT_EQ(form->grdDevolvidos->rowCount(), 2);
    // Row -1 means that no row is chosen, and the slip is then that of the borrower who returned
    // last, BRUNO. ANA's return has moved down to row 1, since the newer one stands above it.
    for (const auto& [row, mine, other] :
         {std::tuple{-1, "BRUNO", "ANA"}, std::tuple{1, "ANA", "BRUNO"}}) {
        QFile::remove(pdf);
        // The selection decides whose slip is printed, so each pass starts with none.
        form->grdDevolvidos->clearSelection();
        if (row >= 0) {
            form->grdDevolvidos->selectRow(row);
        }
        click(form->btnComprovante);
        const QString slip = pdfText();
        EXPECT_TRUE(slip.contains(QStringLiteral("Leitor : ") + QLatin1String(mine)))
            << slip.toStdString();
        EXPECT_FALSE(slip.contains(QLatin1String(other))) << slip.toStdString();
    }
}

// Adds the labels form to the fixture. It is made after the base SetUp, when the books and the
// scratch settings are in place, and its own hook is tied to toPdf, so dialogs counts its prints
// as well.
class LabelsFormTest : public PrintedPiecesTest {
protected:
    std::unique_ptr<TfrmEtiquetas> form;
    void SetUp() override {
        PrintedPiecesTest::SetUp();
        form = showForm<TfrmEtiquetas>();
        form->ChoosePrinter = [this](QPrinter& printer) { return toPdf(printer); };
    }
    QStringList codesRead() {
        QStringList codes;
        for (const QImage& page : renderPages(pdf, scratch)) {
            codes += readBarcodes(page, scratch);
        }
        // The decoder's order need not be that of the labels on the sheet, so the codes are
        // sorted. Duplicates are kept, and a label printed twice would show.
        codes.sort();
        return codes;
    }
};

TEST_F(LabelsFormTest, ARangePrintsItsCopiesAndTheFormatAndPositionAreRemembered) {
    type(form->edtDe, QStringLiteral("58"));
    type(form->edtAte, QStringLiteral("61"));
    form->cmbFormato->setCurrentIndex(form->cmbFormato->findData(QStringLiteral("a4-2x7")));
    // The format's 2 columns of 7 labels make 14 positions, the highest the first label can start
    // at.
    EXPECT_EQ(form->spnPosicao->maximum(), 14);
    form->spnPosicao->setValue(13);
    click(form->btnImprimir);
    EXPECT_TRUE(takeBoxes().isEmpty());
    EXPECT_EQ(codesRead(),
              QStringList({"CODE-128:E000058", "CODE-128:E000059", "CODE-128:E000061"}));
    EXPECT_EQ(pdfInfo(pdf).pages, 2) << "positions 13 and 14, then a new sheet";

    // The first form is destroyed before the next is made, so what the new one shows can come only
    // from the settings stored by the print.
    form.reset();
    form = showForm<TfrmEtiquetas>();
    EXPECT_EQ(form->cmbFormato->currentData().toString(), QStringLiteral("a4-2x7"));
    EXPECT_EQ(form->spnPosicao->value(), 13);
    screenshot(form.get(), QStringLiteral("etiquetas"));
}

TEST_F(LabelsFormTest, BadInputIsAWarningAndACancelledPrintSaysNothing) {
    // In order: nothing filled in, the first code above the last, a range in which no copy exists,
    // and a single code, taken as that one copy, which does not exist.
    const struct {
        const char* from;
        const char* to;
        const char* message;
    } cases[] = {
        {"", "",
         "Informe os códigos do primeiro e do último exemplar, o primeiro menor ou igual "
         "ao último !"},
        {"61", "58",
         "Informe os códigos do primeiro e do último exemplar, o primeiro menor ou "
         "igual ao último !"},
        {"100", "200", "Nenhum exemplar com código de 000100 a 000200 !"},
        {"60", "", "O exemplar 000060 não existe !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        form->edtDe->setText(QString::fromLatin1(c.from));
        form->edtAte->setText(QString::fromLatin1(c.to));
        script.answer(QMessageBox::Ok);
        click(form->btnImprimir);
        EXPECT_EQ(takeBoxes(), QList<SeenBox>({warningBox(QString::fromUtf8(c.message))}));
    }
    EXPECT_EQ(dialogs, 0) << "nothing printed";

    form->edtDe->setText(QStringLiteral("57"));
    form->edtAte->setText(QStringLiteral("57"));
    // Something other than the 1 expected below, so that a position stored in spite of the
    // cancelling would be noticed.
    form->spnPosicao->setValue(4);
    form->ChoosePrinter = [this](QPrinter&) {
        ++dialogs;
        return false;
    };
    click(form->btnImprimir);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(takeBoxes().isEmpty());
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(deskSettings::labelPosition(), 1) << "a cancelled print is not remembered";
}

TEST_F(LabelsFormTest, TheCopiesAddedSinceADay) {
    database.exec(QStringLiteral(
        "UPDATE LIVRO_ITEM SET DATA_ENTRADA = CURRENT_DATE WHERE IDLIVRO_ITEM IN (59, 61)"));
    form->edtDesde->setDate(QDate::currentDate().addDays(-1));
    EXPECT_TRUE(form->rbDesde->isChecked()) << "choosing a day chooses the copies since it";
    // The chosen day itself counts: copies 59 and 61 entered today, and a start of today prints
    // both.
    form->edtDesde->setDate(QDate::currentDate());
    click(form->btnImprimir);
    EXPECT_EQ(codesRead(), QStringList({"CODE-128:E000059", "CODE-128:E000061"}));
}

TEST_F(PrintedPiecesTest, TheBookFormPrintsTheLabelsOfItsCopiesAllOrTheOnesLeftChecked) {
    auto form = showForm<TfrmCadLivro>();
    pesquisar(*form, 0, QStringLiteral("7"));
    click(form->spbEditar);
    ASSERT_EQ(rowCount(form->DBGrid2), 3);
    // Opens the labels form from the book form, lets choose change it, prints, and returns the
    // sorted codes. The form runs inside the click on spbEtiquetas, so its handler is queued
    // before that click and has to end by pressing btnSair, or the click would not return.
    auto labelsOf = [&](const std::function<void(TfrmEtiquetas&)>& choose) {
        QStringList codes;
        script.then([&](QWidget* window) {
            auto* labels = qobject_cast<TfrmEtiquetas*>(window);
            ASSERT_NE(labels, nullptr);
            EXPECT_FALSE(labels->edtDe->isVisible());
            labels->ChoosePrinter = [this](QPrinter& printer) { return toPdf(printer); };
            EXPECT_EQ(labels->lstCopias->count(), 3);
            screenshot(labels, QStringLiteral("etiquetas-do-livro"));
            choose(*labels);
            click(labels->btnImprimir);
            click(labels->btnSair);
        });
        click(form->spbEtiquetas);
        for (const QImage& page : renderPages(pdf, scratch)) {
            codes += readBarcodes(page, scratch);
        }
        // The next call prints to the same path and must not find this file there.
        QFile::remove(pdf);
        codes.sort();
        return codes;
    };
    EXPECT_EQ(labelsOf([](TfrmEtiquetas&) {}),
              QStringList({"CODE-128:E000057", "CODE-128:E000058", "CODE-128:E000059"}));
    // Item 1 is the second copy in the list, 58; with it unchecked, 57 and 59 remain.
    EXPECT_EQ(labelsOf([](TfrmEtiquetas& labels) {
                  labels.lstCopias->item(1)->setCheckState(Qt::Unchecked);
              }),
              QStringList({"CODE-128:E000057", "CODE-128:E000059"}));
    EXPECT_TRUE(takeBoxes().isEmpty());

    // Copies just generated have no keys yet.
    type(form->DBEdit3, QStringLiteral("2"));
    click(form->spbGerar);
    // The labels form does not open this time: the click brings a warning, so a plain answer is
    // queued and no handler.
    script.answer(QMessageBox::Ok);
    click(form->spbEtiquetas);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({warningBox(QStringLiteral(
                  "Salve o livro antes de imprimir as etiquetas dos seus exemplares !"))}));
    form->hide();
}

} // namespace
