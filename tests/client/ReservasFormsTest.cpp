// Holds at the desk, driven as a librarian drives the forms: placing one in
// "Reservas" by reading the reader's card, the box and slip of a return that
// sets the copy aside, the loan form's holds waiting for pickup and its
// refusal (and override) of a copy set aside for another reader, and the
// queue's cancel, move down and suspension.
#include "client/DeskPrint.h"
#include "client/DeskReservas.h"
#include "client/DeskSettings.h"
#include "client/untCadEmprestimo.h"
#include "client/untCadLivro.h"
#include "client/untCadPessoa.h"
#include "client/untDMEmprestimo.h"
#include "client/untDevolucao.h"
#include "client/untParametros.h"
#include "client/untReservas.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "tests/client/FormFixture.h"
#include "tests/client/PrintedPdf.h"
#include "tests/support/LoanInvariant.h"

#include <QPrinter>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

// Drives the desk's forms against a test database where the one copy of a book, 57, is out on
// ANA's loan 10 and two days late. Each test brings a hold into being, through a form or by SQL,
// or works on the rule for its pick-up days, then compares the boxes shown, the lists and the rows
// stored. Answers to boxes are queued in the script before the click or key that raises them,
// because the box comes up while that action is still running. Slips go to a PDF in a scratch
// folder and are counted, and the teardown checks that loans and copies still agree.
const QDate Today = QDate::currentDate();

// Formats a date with the data sets' own formatter, so that expected texts follow the same display
// format as the forms.
QString shown(const QDate& date) {
    return clientdataset::formatDate(date);
}

// Gives each test three readers, one book with a single copy, and that copy lent. The SQL in the
// tests leans on this: updates of LIVRO_ITEM or EMPRESTIMO_ITEM without a WHERE touch one row, and
// would change more if copies or loans were added here.
class ReservasFormsTest : public FormFixture {
protected:
    // Must stay declared before pdf, whose initializer asks it for a path; members are built in
    // the order of their declaration. The folder and its contents go when the fixture is
    // destroyed.
    QTemporaryDir scratch;
    QString pdf = scratch.filePath(QStringLiteral("slip.pdf"));
    // Counts calls of the print chooser, so a test can tell one slip from none or two; the PDF
    // itself can't show that, since each print goes to the same file name.
    int printed = 0;

    void SetUp() override {
        // The settings path has to be redirected before setLibraryName: Qt applies it to QSettings
        // objects made afterwards, and the name should land in the scratch folder and not among
        // the user's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           scratch.filePath(QStringLiteral("settings")));
        deskSettings::setLibraryName(QStringLiteral("Biblioteca Municipal de Santos"));
        // Stands in for choosing a printer: it counts the job, sends it to the PDF and returns
        // true so that printing goes ahead without a dialog.
        deskPrint::setChooser([this](QPrinter& printer) {
            ++printed;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        addPerson(1, QStringLiteral("ANA"));
        addPerson(2, QStringLiteral("BRUNO"));
        addPerson(3, QStringLiteral("CAIO"));
        addBook(7, QStringLiteral("DOM CASMURRO"), {57});
        // The loan and its line are stored by hand, so the copy's status must be set to 'E' by
        // hand as well; an open line beside a copy not marked as lent would leave the two tables
        // in disagreement.
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (10, 1, CURRENT_DATE - 9)"));
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, "
                                     "IDEMPRESTIMO, IDLIVRO_ITEM, DATA_PREVISTA) VALUES (101, 10, "
                                     "57, CURRENT_DATE - 2)"));
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E'"));
    }
    // The chooser holds this fixture's address, so it is taken out before the fixture dies. The
    // invariant is checked after each test, which is why a test that marks the loan line returned
    // by SQL also updates the copy's status.
    void TearDown() override {
        deskPrint::setChooser({});
        EXPECT_EQ(loanInvariantBreaches(database), QStringList());
    }

    // Reads copy 57 from the database and not from a form, so it shows what was really stored. The
    // tests meet 'E' while it is lent, 'R' while it is set aside and 'D' when it is on the shelf.
    QString status() {
        return database
            .scalar(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = 57"))
            .toString();
    }
    // Reduces the grid to title, place in the queue, reader, situation and copy key, in that
    // order. Columns 0, 4 and 7 are left out, so index 3 of a returned row is grid column 5. Each
    // cell read must have an item, since item() gives null for a cell never filled and the text is
    // taken without a check.
    QList<QStringList> queue(TfrmReservas& form) {
        QList<QStringList> rows;
        for (int row = 0; row < form.grdReservas->rowCount(); ++row) {
            QStringList cells;
            for (int column : {1, 2, 3, 5, 6}) {
                cells << form.grdReservas->item(row, column)->text();
            }
            rows << cells;
        }
        return rows;
    }
    // Acts as a card or label reader does: digits, then Enter. The Enter is what sets the form
    // going; type() followed by a click is used where a button should do it instead.
    static void scan(QWidget* box, const QString& key) {
        box->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(box, key);
        QTest::keyClick(box, Qt::Key_Return);
    }
};

} // namespace

TEST_F(ReservasFormsTest, AHoldPlacedByCardSetsTheReturnedCopyAsideWithABoxAndASlip) {
    {
        // The inner block closes this form before the return form is opened, so the hold has to
        // reach the return through the database.
        auto form = showForm<TfrmReservas>();
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Reservas"));
        scan(form->edtPessoa, QStringLiteral("000003"));
        EXPECT_EQ(QApplication::focusWidget(), form->edtLivro) << "the card moves on to the book";
        script.answer(QMessageBox::Ok);
        // The key is read as a number: "7" here and "000003" for the card are both accepted, with
        // or without leading zeros.
        scan(form->edtLivro, QStringLiteral("7"));
        EXPECT_EQ(takeBoxes(), QList<SeenBox>({informationBox(
                                   QStringLiteral("Reserva 000001 de DOM CASMURRO para CAIO !"))}));
        // The empty last cell means that no copy is bound to the hold yet, as 57 is still with
        // ANA.
        EXPECT_EQ(queue(*form), QList<QStringList>({{"DOM CASMURRO", "1", "CAIO", "Na fila", ""}}));
        EXPECT_TRUE(form->edtPessoa->text().isEmpty());

        // A second hold of the same reader is refused, naming it.
        type(form->edtPessoa, QStringLiteral("3"));
        type(form->edtLivro, QStringLiteral("7"));
        script.answer(QMessageBox::Ok);
        click(form->btnReservar);
        const QList<SeenBox> boxes = takeBoxes();
        // An ASSERT, because the next line indexes the list and would read past its end if no box
        // had come.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text,
                  QStringLiteral("CAIO já tem uma reserva de DOM CASMURRO (reserva 000001)"));
    }

    auto form = showForm<TfrmDevolucao>();
    // One scan is the return: the box comes at its Enter.
    type(form->edtExemplar, QStringLiteral("57"));
    const QString box = QStringLiteral("O exemplar 000057 (DOM CASMURRO) fica separado para CAIO, "
                                       "telefone 1332: guarde-o para retirada até %1 !")
                            .arg(shown(Today.addDays(7)));
    // A callback is used in place of a plain answer so that the box can be photographed while it
    // is open; it must press Ok itself, or the key press below would not return.
    script.then([](QWidget* shownBox) {
        screenshot(shownBox, QStringLiteral("devolucao-reserva"));
        static_cast<QMessageBox*>(shownBox)->button(QMessageBox::Ok)->click();
    });
    QTest::keyClick(form->edtExemplar, Qt::Key_Return);
    // finished() tells that the queued step was used up, so a box did come; an empty unexpected
    // list tells that no further one came.
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(script.unexpected.isEmpty()) << script.unexpected.join("; ").toStdString();
    // The copy goes from 'E' to 'R', not to 'D': with a hold waiting it does not return to the
    // shelf.
    EXPECT_EQ(status(), QStringLiteral("R"));
    EXPECT_EQ(printed, 1) << "one slip, to put with the copy";
    // The final "-" makes pdftotext write to its standard output, which is what runTool hands
    // back. The pieces are then looked for one by one, so the slip's layout may change without
    // breaking the test.
    const QString slip = QString::fromUtf8(runTool(
        QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
    for (const QString& expected :
         {QStringLiteral("Exemplar reservado"), QStringLiteral("Para: CAIO"),
          QStringLiteral("Telefone: 1332"), QStringLiteral("DOM CASMURRO"),
          QStringLiteral("Retirar até ") + shown(Today.addDays(7))}) {
        EXPECT_TRUE(slip.contains(expected)) << expected.toStdString() << "\n"
                                             << slip.toStdString();
    }
    Q_UNUSED(box);
}

TEST_F(ReservasFormsTest, TheLoanFormShowsTheHoldsWaitingAndLendsACopySetAsideOnlyToItsReader) {
    // Builds by SQL what a return with a hold leaves behind: line returned, copy 'R', hold 'S'
    // naming copy 57. The pick-up limit is three days off, not the usual seven, so the texts below
    // must come from the hold's own date.
    database.exec(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_DEVOLUCAO = CURRENT_DATE"));
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'R'"));
    database.exec(QStringLiteral(
        "INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM, SITUACAO, IDLIVRO_ITEM, "
        "DATA_SEPARACAO, RETIRAR_ATE) VALUES (4, 7, 3, 4, 'S', 57, CURRENT_DATE, CURRENT_DATE + "
        "3)"));
    auto form = showForm<TfrmCadEmprestimo>();

    // BRUNO scans the copy set aside for CAIO: the save is refused with
    // CAIO's name, and the librarian declines to lend it past the hold.
    click(form->spbIncluir);
    scan(form->DBEdit1, QStringLiteral("2"));
    // The name is filled in by a later event, so the test keeps the event loop running until it
    // appears; a direct comparison could come too early.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->DBEdit2->text() == QStringLiteral("BRUNO"); }));
    // BRUNO has no hold waiting, so the label stays empty although a copy is set aside for someone
    // else.
    EXPECT_EQ(form->lblReservas->text(), QString());
    scan(form->edtExemplar, QStringLiteral("57"));
    // Kept without its ending because it is used twice: with ". Emprestar mesmo assim ?" in the
    // question, and bare in the failure box.
    const QString refusal =
        QStringLiteral("O exemplar 000057 (DOM CASMURRO) está separado para CAIO (reserva 000004, "
                       "retirar até %1) e não pode ser emprestado a BRUNO")
            .arg(Today.addDays(3).toString(QStringLiteral("dd/MM/yyyy")));
    // In order: yes to saving, no to lending past the hold, and Ok to the failure box that the
    // refusal leads to.
    script.answer(QMessageBox::Yes).answer(QMessageBox::No).answer(QMessageBox::Ok);
    click(form->spbSalvar);
    QList<SeenBox> boxes = takeBoxes();
    // Guards boxes[1] below. The third box is read with value(2), which gives an empty box if
    // there is none, so that case fails the comparison and doesn't crash.
    ASSERT_GE(boxes.size(), 2);
    EXPECT_EQ(boxes[1].text, refusal + QStringLiteral(". Emprestar mesmo assim ?"));
    EXPECT_EQ(status(), QStringLiteral("R"));
    // The one loan is ANA's number 10: the declined save left no loan header behind.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO")), Variant(1));
    click(form->spbCancelar);
    // The base form's failure box, its reason on a line of its own.
    EXPECT_EQ(boxes.value(2),
              errorBox(QStringLiteral("Problemas ao salvar ! ") + QLatin1Char('\r') + refusal));
    // The boxes took the focus: the form is the active window again.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    // CAIO: the copy waiting for him is shown as soon as he is chosen, and
    // his loan of it meets the hold.
    click(form->spbIncluir);
    scan(form->DBEdit1, QStringLiteral("3"));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return form->lblReservas->text() ==
               QStringLiteral("Reservas para retirar: 000057 DOM CASMURRO (até %1)")
                   .arg(shown(Today.addDays(3)));
    })) << form->lblReservas->text().toStdString();
    screenshot(form.get(), QStringLiteral("emprestimo-reservas"));
    scan(form->edtExemplar, QStringLiteral("57"));
    // For CAIO there is no question about the hold: yes to saving, Ok to the success box, no to
    // the receipt.
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok).answer(QMessageBox::No);
    click(form->spbSalvar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({questionBox(QStringLiteral("Deseja salvar o registro ?")),
                              informationBox(QStringLiteral("Dados salvos com êxito !")),
                              questionBox(QStringLiteral("Imprimir comprovante ?"))}));
    // One save closes both sides: the copy becomes 'E' and the hold passes from 'S' to 'T'.
    EXPECT_EQ(status(), QStringLiteral("E"));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT SITUACAO FROM RESERVA")),
              Variant(QStringLiteral("T")));
}

TEST_F(ReservasFormsTest, TheQueueIsCancelledMovedDownAndSuspendedFromTheList) {
    // Stores hold 1 for CAIO and hold 2 for BRUNO, with the key doubling as ORDEM, so CAIO comes
    // first. SITUACAO is left to its default, which the list shows as "Na fila".
    for (auto [key, person] : {std::pair{1, 3}, {2, 2}}) {
        database.exec(QStringLiteral("INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM) "
                                     "VALUES (?, 7, ?, ?)"),
                      {key, person, key});
    }
    auto form = showForm<TfrmReservas>();
    EXPECT_EQ(queue(*form), QList<QStringList>({{"DOM CASMURRO", "1", "CAIO", "Na fila", ""},
                                                {"DOM CASMURRO", "2", "BRUNO", "Na fila", ""}}));
    // Nothing chosen: a warning.
    script.answer(QMessageBox::Ok);
    click(form->btnDescer);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({warningBox(QStringLiteral("Escolha uma reserva na lista !"))}));

    form->grdReservas->selectRow(0);
    // The two readers change places while the numbers 1 and 2 stay with the rows: the number shown
    // is the place in the queue.
    click(form->btnDescer);
    EXPECT_EQ(queue(*form), QList<QStringList>({{"DOM CASMURRO", "1", "BRUNO", "Na fila", ""},
                                                {"DOM CASMURRO", "2", "CAIO", "Na fila", ""}}));
    EXPECT_EQ(form->grdReservas->currentRow(), 1) << "CAIO stays chosen";

    // No row is selected again here. The suspension reaches CAIO because the selection followed
    // him to row 1 when he was moved down.
    form->edtSuspensaAte->setDate(Today.addDays(10));
    click(form->btnSuspender);
    EXPECT_EQ(queue(*form)[1][3], QStringLiteral("Suspensa até %1").arg(shown(Today.addDays(10))));
    // Resuming needs no date: the same row goes back to "Na fila" and keeps its place.
    click(form->btnRetomar);
    EXPECT_EQ(queue(*form)[1][3], QStringLiteral("Na fila"));

    // The copy comes back: BRUNO, first now, has it set aside.
    database.exec(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_DEVOLUCAO = CURRENT_DATE"));
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'R'"));
    database.exec(QStringLiteral("UPDATE RESERVA SET SITUACAO = 'S', IDLIVRO_ITEM = 57, "
                                 "DATA_SEPARACAO = CURRENT_DATE, RETIRAR_ATE = CURRENT_DATE + 7 "
                                 "WHERE IDPESSOA = 2"));
    // The SQL above went past the form, so its list has to be read again before it can show the
    // copy as set aside.
    form->atualizar();
    EXPECT_EQ(queue(*form)[0], QStringList({"DOM CASMURRO", "1", "BRUNO", "Separado", "000057"}));
    EXPECT_EQ(form->grdReservas->item(0, 7)->text(), QStringLiteral("7"));
    EXPECT_EQ(form->grdReservas->item(0, 4)->text(), QStringLiteral("1332"));
    screenshot(form.get(), QStringLiteral("reservas"));

    // Cancelling BRUNO's hold passes the copy to CAIO: the box and the slip.
    form->grdReservas->selectRow(0);
    // Yes confirms the cancelling; the Ok is for the box about the next reader, which comes up
    // within the same click.
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->btnCancelar);
    EXPECT_EQ(
        takeBoxes(),
        QList<SeenBox>(
            {questionBox(QStringLiteral("Cancelar a reserva 000002 de BRUNO (DOM CASMURRO) ?")),
             warningBox(QStringLiteral("O exemplar 000057 (DOM CASMURRO) fica separado "
                                       "para CAIO, telefone 1332: guarde-o para "
                                       "retirada até %1 !")
                            .arg(shown(Today.addDays(7))))}));
    EXPECT_EQ(printed, 1);
    // The cancelled hold leaves the list, and CAIO, second until now, is shown as number 1 with
    // the copy bound to him.
    EXPECT_EQ(queue(*form),
              QList<QStringList>({{"DOM CASMURRO", "1", "CAIO", "Separado", "000057"}}));
}

TEST_F(ReservasFormsTest, TheDaysToPickUpAreARuleOfParametros) {
    auto form = showForm<TfrmParametros>();
    EXPECT_EQ(form->edtDiasRetirada->text(), QStringLiteral("7"));
    // Zero lies just below the permitted range of 1 to 365, so the save must stop at the warning.
    form->edtDiasRetirada->setText(QStringLiteral("0"));
    script.answer(QMessageBox::Ok);
    click(form->btnSalvar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({warningBox(QStringLiteral(
                  "\"Dias para retirar reserva\" deve ser um número inteiro de 1 a 365 !"))}));
    form->edtDiasRetirada->setText(QStringLiteral("3"));
    script.answer(QMessageBox::Ok);
    click(form->btnSalvar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({informationBox(QStringLiteral("Dados salvos com êxito !"))}));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT DIAS_RETIRADA FROM PARAMETROS")), Variant(3));
    // The old value in the audit text is 7, which also proves that the refused 0 was not stored:
    // otherwise the entry would read "0 -> 3".
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA WHERE DETALHE = "
                                             "'DIAS_RETIRADA: 7 -> 3'")),
              Variant(1));
}

TEST_F(ReservasFormsTest, TheBookFormPlacesAHoldForAReaderPickedFromThePersons) {
    auto form = showForm<TfrmCadLivro>();
    // The button is looked up by its object name, so renaming it breaks the test here; the ASSERT
    // stops the test before a null button is clicked.
    auto* reservar = form->pnlTopo->findChild<QToolButton*>(QStringLiteral("spbReservar"));
    ASSERT_NE(reservar, nullptr);
    // No book open: a warning.
    script.answer(QMessageBox::Ok);
    click(reservar);
    EXPECT_EQ(
        takeBoxes(),
        QList<SeenBox>({warningBox(QStringLiteral("Abra um livro já gravado para reservá-lo !"))}));

    pesquisar(*form, 0, QStringLiteral("7"));
    click(form->spbEditar);
    // The first step handles the person picker that the button opens, the second the box that
    // follows. The cast is unchecked and relies on the picker being the next window to appear.
    script
        .then([&](QWidget* window) {
            auto* picker = static_cast<TfrmCadPessoa*>(window);
            // Searches by the second search field; among ANA, BRUNO and CAIO the letters "CA" fit
            // CAIO alone, so he is the record handed back.
            test::pesquisar(*picker, 1, QStringLiteral("CA"));
            click(picker->spbDevolver);
        })
        .answer(QMessageBox::Ok);
    click(reservar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({informationBox(
                               QStringLiteral("Reserva 000001 de DOM CASMURRO para CAIO !"))}));
    // A fresh hold is stored as 'A', waiting, with the book's key and the reader picked.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT IDLIVRO, IDPESSOA, SITUACAO FROM RESERVA")),
              (QList<VariantList>{{7, 3, QStringLiteral("A")}}));
    screenshot(form.get(), QStringLiteral("livro-reservar"));

    // With the copy back on the shelf the librarian is asked, and may decline.
    database.exec(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_DEVOLUCAO = CURRENT_DATE"));
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'D'"));
    // CAIO's hold is closed as well, so that nobody is waiting for the copy now on the shelf and
    // the question is about BRUNO alone.
    database.exec(QStringLiteral("UPDATE RESERVA SET SITUACAO = 'C'"));
    script
        .then([&](QWidget* window) {
            auto* picker = static_cast<TfrmCadPessoa*>(window);
            test::pesquisar(*picker, 1, QStringLiteral("BR"));
            click(picker->spbDevolver);
        })
        .answer(QMessageBox::No);
    click(reservar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({SeenBox{
                  QStringLiteral("DOM CASMURRO tem um exemplar na estante (exemplar 000057): "
                                 "empreste-o a BRUNO em vez de reservar. Reservar mesmo assim ?"),
                  QStringLiteral("Confirmação !"), QMessageBox::Warning,
                  QMessageBox::Yes | QMessageBox::No}}));
    // The one row is CAIO's cancelled hold: answering No stored nothing for BRUNO.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM RESERVA")), Variant(1));
}

TEST_F(ReservasFormsTest, TheLoanFormPlacesAHoldAndAReturnInItsLinesSetsTheCopyAside) {
    auto form = showForm<TfrmCadEmprestimo>();
    // A hold for the borrower chosen on the book typed.
    click(form->spbIncluir);
    scan(form->DBEdit1, QStringLiteral("3"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->DBEdit2->text() == QStringLiteral("CAIO"); }));
    // Typed without Enter: the button takes the book from this box and the borrower from the loan
    // being entered.
    type(form->edtPesquisaLivro, QStringLiteral("7"));
    script.answer(QMessageBox::Ok);
    click(form->btnReservar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({informationBox(
                               QStringLiteral("Reserva 000001 de DOM CASMURRO para CAIO !"))}));
    // Dropping the unsaved loan does not drop the hold. It was stored at once, and the return
    // further down finds it.
    click(form->spbCancelar);

    // ANA's loan opened, its line given a return date and saved: the copy
    // is set aside for CAIO, with the box and the slip.
    pesquisar(*form, 0, QStringLiteral("10"));
    click(form->spbEditar);
    // The return date is put in through the data set behind the form. Loan 10 has a single line,
    // so the current record is the one for copy 57, and post() must come before saving for the
    // change to be part of it.
    dmEmprestimo.cdsEmprestimo_Item.edit();
    dmEmprestimo.cdsEmprestimo_ItemDATA_DEVOLUCAO->setAsDate(Today);
    dmEmprestimo.cdsEmprestimo_Item.post();
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok).answer(QMessageBox::Ok);
    click(form->spbSalvar);
    // The success box comes before the one about the copy set aside; the book form shows these two
    // the other way round. No receipt is offered here.
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({questionBox(QStringLiteral("Deseja salvar o registro ?")),
                              informationBox(QStringLiteral("Dados salvos com êxito !")),
                              warningBox(QStringLiteral("O exemplar 000057 (DOM CASMURRO) fica "
                                                        "separado para CAIO, telefone 1332: "
                                                        "guarde-o para retirada até %1 !")
                                             .arg(shown(Today.addDays(7))))}));
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(status(), QStringLiteral("R"));
}

TEST_F(ReservasFormsTest, EmAbertoAsksBeforeRenewingACopyAReaderWaitsFor) {
    database.exec(QStringLiteral("INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM) "
                                 "VALUES (5, 7, 3, 5)"));
    auto form = showForm<TfrmCadEmprestimo>();
    pesquisar(*form, 0, QStringLiteral("10"));
    click(form->spbEditar);
    form->pclPrincipal->setCurrentWidget(form->tbsPendencias);
    ASSERT_EQ(rowCount(form->tbsPendencias->dbPendencias), 1);
    const QString refusal =
        QStringLiteral("O exemplar 000057 (DOM CASMURRO) não pode ser renovado: "
                       "CAIO espera por este livro (reserva 000005)");
    // Declined: nothing renewed, the refusal shown.
    script.answer(QMessageBox::No).answer(QMessageBox::Ok);
    click(form->tbsPendencias->btnRenovarTodos);
    QList<SeenBox> boxes = takeBoxes();
    // Both boxes are indexed below, so the count is settled first.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].text, refusal + QStringLiteral(". Renovar mesmo assim ?"));
    // "Renovar todos" names each copy it could not renew.
    EXPECT_EQ(boxes[1],
              errorBox(QStringLiteral("Não foi possível renovar ! \r000057: ") + refusal));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT RENOVACOES FROM EMPRESTIMO_ITEM")),
              Variant(0));
    // Accepted: renewed past the hold, and recorded.
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->tbsPendencias->btnRenovarTodos);
    boxes = takeBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1], informationBox(QStringLiteral("Exemplar renovado !")));
    // The count goes from 0 to 1: the declined attempt added nothing and the accepted one exactly
    // one renewal.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT RENOVACOES FROM EMPRESTIMO_ITEM")),
              Variant(1));
    // One row after two attempts: an override is recorded when it is accepted, and the declined
    // one left no trace.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIBERACAO_RESERVA")),
              Variant(1));
}

TEST_F(ReservasFormsTest, ACopyAddedInLivrosGoesToTheReaderWaitingWithTheBoxAndTheSlip) {
    database.exec(QStringLiteral("INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM) "
                                 "VALUES (6, 7, 3, 6)"));
    // Fixes the key of the next copy: the generator stands at 100, so the first new copy gets 101,
    // which the box must show as 000101.
    database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO_ITEM TO 100"));
    auto form = showForm<TfrmCadLivro>();
    pesquisar(*form, 0, QStringLiteral("7"));
    click(form->spbEditar);
    // Selecting the contents first makes the typed 2 replace the number in the box and not join
    // it.
    form->DBEdit3->selectAll();
    type(form->DBEdit3, QStringLiteral("2"));
    click(form->spbGerar);
    // Yes to saving, then Ok twice: the copy set aside is announced before the success box, so the
    // order of the expected list matters.
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok).answer(QMessageBox::Ok);
    click(form->spbSalvar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({questionBox(QStringLiteral("Deseja salvar o registro ?")),
                              warningBox(QStringLiteral("O exemplar 000101 (DOM CASMURRO) fica "
                                                        "separado para CAIO, telefone 1332: "
                                                        "guarde-o para retirada até %1 !")
                                             .arg(shown(Today.addDays(7)))),
                              informationBox(QStringLiteral("Dados salvos com êxito !"))}));
    EXPECT_EQ(printed, 1);
    // Asked by key, because status() looks at copy 57, which is still out with ANA.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = "
                                             "101")),
              Variant(QStringLiteral("R")));
}
