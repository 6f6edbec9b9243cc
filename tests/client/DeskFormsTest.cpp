// The desk's own forms, driven as a librarian drives them: the return by
// copy key, with the copy's status in the database afterwards and the
// warnings of a bad key; the overdue list, its order, count, CSV and print;
// the loan period of new loan lines; the loan form's borrower by key with
// the copies still out; the book form's copies in number order and its
// "Salvar" of a quantity never generated.
#include "client/LoanPeriod.h"
#include "client/untAtrasos.h"
#include "client/untCadEmprestimo.h"
#include "client/untCadLivro.h"
#include "client/untDMEmprestimo.h"
#include "client/untDMPrincipal.h"
#include "client/untDevolucao.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "tests/client/FormFixture.h"
#include "tests/support/PdfReader.h"

#include <QPrinter>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

// Read once when the program starts. The tests store and expect dates as offsets from it, while
// parts of the SQL use the database's CURRENT_DATE, so the two must name the same day for the
// comparisons to hold.
const QDate Today = QDate::currentDate();

// Formats through the client's own formatDate, so an expected cell follows the display format of
// the forms instead of a second pattern kept here.
QString shown(const QDate& date) {
    return clientdataset::formatDate(date);
}

// Stored loans for the desk's forms: ANA has copies 57 (six days late) and
// 61 (due in a week) out; BRUNO has copy 58, ten days late, and returned 59.
class DeskFormsTest : public FormFixture {
protected:
    // The persons and books go in before the loans, because loan() marks a copy as out with an
    // UPDATE that would touch no row if the copy were not stored yet. Copy 60 is never lent, which
    // gives the tests an available one.
    void SetUp() override {
        addPerson(1, QStringLiteral("ANA"));
        // The comma and the quotes in the name are deliberate test data: the CSV test needs a cell
        // that has to be quoted and have its own quotes doubled.
        addPerson(2, QStringLiteral("BRUNO, O \"MOÇO\""));
        addBook(7, QStringLiteral("DOM CASMURRO"), {57, 58, 59, 60});
        addBook(8, QStringLiteral("IRACEMA"), {61});
        loan(10, 1, Today.addDays(-20), {{57, Today.addDays(-6)}, {61, Today.addDays(7)}});
        loan(11, 2, Today.addDays(-30), {{58, Today.addDays(-10)}});
        // Written directly and not through loan(), which stores open lines and sets the status to
        // 'E'. Copy 59 thus keeps the 'D' from addBook and has a return date. Key 113 stays clear
        // of 111, the key loan() gave to this loan's line.
        database.exec(
            QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, "
                           "IDLIVRO_ITEM, DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (113, 11, 59, "
                           "CURRENT_DATE - 25, CURRENT_DATE - 24)"));
    }

    // Stores a loan with its open lines and marks the copies as out, as two separate writes per
    // copy: the line without a return date and the status 'E'. The forms and the checks look at
    // both, so a test that writes a line by hand has to think of the status too.
    void loan(int key, int person, const QDate& lent, const QList<QPair<int, QDate>>& lines) {
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (?, ?, ?)"),
                      {key, person, lent});
        // Line keys derive from the loan key: loan 10 gets 101 and 102, loan 11 gets 111. Ten
        // lines fit, since loan 20 then ends at 210 and loan 21 would start at 211; an eleventh
        // would take a key of the next loan. Tests name these keys in their own SQL.
        int line = key * 10;
        for (const auto& [copy, expected] : lines) {
            database.exec(
                QStringLiteral(
                    "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
                    "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (?, ?, ?, ?, NULL)"),
                {++line, key, copy, expected});
            database.exec(
                QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE IDLIVRO_ITEM = ?"),
                {copy});
        }
    }

    // The stored letter, read straight from the database and not from a form: 'E' while the copy
    // is out, 'D' while it is available.
    QString status(int copy) {
        return database
            .scalar(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = ?"), {copy})
            .toString();
    }
    // The latest return date over the copy's loan lines. MAX skips nulls, so the result is null
    // only when none of its lines has a return date, which is how a test sees that a return was
    // undone.
    Variant returned(int copy) {
        return database.scalar(
            QStringLiteral(
                "SELECT MAX(DATA_DEVOLUCAO) FROM EMPRESTIMO_ITEM WHERE IDLIVRO_ITEM = ?"),
            {copy});
    }
    // The keys of the lines still out, in key order. After SetUp they are 101, 102 and 111;
    // comparing the list before and after shows whether a scan returned anything at all.
    QList<VariantList> openLines() {
        return rows(QStringLiteral("SELECT IDEMPRESTIMO_ITEM FROM EMPRESTIMO_ITEM "
                                   "WHERE DATA_DEVOLUCAO IS NULL ORDER BY 1"));
    }
};

// Runs the return form over the stored loans. A test scans codes into the form, then compares
// three places: the labels of the last line, the grid of this visit's scans and the rows in the
// database.
class DevolucaoTest : public DeskFormsTest {
protected:
    // A member of the derived class, so it is destroyed before the data modules of the base
    // fixture that the form works on.
    std::unique_ptr<TfrmDevolucao> form;

    // The base SetUp has to be called by hand, since this one overrides it, and it comes first so
    // that the loans are stored before the form opens.
    void SetUp() override {
        DeskFormsTest::SetUp();
        form = showForm<TfrmDevolucao>();
    }

    // The key as a scanner gives it: the digits, then Enter.
    void scan(const QString& key) {
        // Starts from an empty box, so what is read is the given key alone. With an empty key this
        // leaves a bare Enter, which one test uses on purpose.
        form->edtExemplar->clear();
        type(form->edtExemplar, key);
        QTest::keyClick(form->edtExemplar, Qt::Key_Return);
    }
    // What the form shows of the last copy returned, in the order copy, book, person, loan, loan
    // date, expected date and days late.
    QStringList line() {
        return {form->DBText1->text(),  form->DBText2->text(), form->DBText3->text(),
                form->DBText4->text(),  form->DBText5->text(), form->DBText6->text(),
                form->lblAtraso->text()};
    }
    // The texts of one grid row, with row 0 the newest scan. The item pointers are used unchecked,
    // so the row must exist; assert the row count first where that is in doubt.
    QStringList returnedRow(int row) {
        QStringList cells;
        for (int column = 0; column < form->grdDevolvidos->columnCount(); ++column) {
            cells << form->grdDevolvidos->item(row, column)->text();
        }
        return cells;
    }
};

} // namespace

// Follows two returns from the key typed to the stored rows: the first with today's date, the
// second with a date set in the form. Both must reach the status, the return date and the grid
// without a box or a further click.
TEST_F(DevolucaoTest, EachScanIsOneReturnRecordedAtOnceAndListed) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Devolução"));
    EXPECT_EQ(form->focusWidget(), form->edtExemplar);

    // An old label (digits alone): one Enter returns it.
    scan(QStringLiteral("000057"));
    EXPECT_TRUE(takeBoxes().isEmpty());
    EXPECT_EQ(status(57), QStringLiteral("D"));
    EXPECT_EQ(returned(57), Variant(Today));
    // The copy was expected at Today - 6 and comes back today, hence "6 dias".
    EXPECT_EQ(line(), QStringList({"000057", "DOM CASMURRO", "ANA", "000010",
                                   shown(Today.addDays(-20)), shown(Today.addDays(-6)), "6 dias"}))
        << "the line returned stays shown";
    EXPECT_TRUE(form->edtExemplar->text().isEmpty());
    EXPECT_EQ(form->focusWidget(), form->edtExemplar);
    EXPECT_EQ(form->lblResultado->text(),
              QStringLiteral("Exemplar 000057 (DOM CASMURRO): Devolvido"));

    // A new label, returned the day before: newest first.
    form->edtDataDevolucao->setDate(Today.addDays(-1));
    scan(QStringLiteral("E000058"));
    // The form's date and not today's is recorded, and the lateness counts up to it: expected at
    // Today - 10, returned at Today - 1, so the row says 9 days and not 10.
    EXPECT_EQ(status(58), QStringLiteral("D"));
    EXPECT_EQ(returned(58), Variant(Today.addDays(-1)));
    // An ASSERT, because returnedRow below would read a row that is not there.
    ASSERT_EQ(form->grdDevolvidos->rowCount(), 2);
    EXPECT_EQ(returnedRow(0),
              QStringList({"000058", "DOM CASMURRO", "BRUNO, O \"MOÇO\"", shown(Today.addDays(-10)),
                           shown(Today.addDays(-1)), "9 dias", "Devolvido"}));
    EXPECT_EQ(returnedRow(1),
              QStringList({"000057", "DOM CASMURRO", "ANA", shown(Today.addDays(-6)), shown(Today),
                           "6 dias", "Devolvido"}));
    EXPECT_EQ(openLines(), (QList<VariantList>{{102}}));
}

TEST_F(DevolucaoTest, ScansFastOneAfterTheOtherAreEachReturnedNoneDropped) {
    // Twenty copies out with the two borrowers, scanned without a pause:
    // every Enter is handled before the next code's keys.
    QList<int> copies;
    // Keys 200 to 219 lie outside the fixture's copies, so the counts by key range further down
    // see these twenty alone.
    for (int copy = 200; copy < 220; ++copy) {
        copies << copy;
    }
    addBook(9, QStringLiteral("O GUARANI, EDIÇÃO ILUSTRADA E COMENTADA"), copies);
    QList<QPair<int, QDate>> ana, bruno;
    // Even keys go to ANA and odd ones to BRUNO, ten each, so the borrower changes at every scan.
    // The expected date runs from two days ago to two days ahead: copy 200 gives 0 - 2 = -2, copy
    // 204 gives 4 - 2 = 2. Late and timely copies are thus mixed.
    for (int copy : copies) {
        (copy % 2 ? bruno : ana) << QPair<int, QDate>{copy, Today.addDays(copy % 5 - 2)};
    }
    loan(20, 1, Today.addDays(-10), ana);
    loan(30, 2, Today.addDays(-10), bruno);
    form->edtExemplar->setFocus(Qt::MouseFocusReason);
    for (int copy : copies) {
        // Mixes both label kinds: 200 leaves a remainder of 2 and is typed as "E000200", while 201
        // divides by three and is typed as "201". The box is not cleared here as scan() does, so
        // the form itself must empty it after each Enter or the codes would run together.
        QTest::keyClicks(form->edtExemplar,
                         copy % 3 ? QStringLiteral("E%1").arg(copy, 6, 10, QLatin1Char('0'))
                                  : QString::number(copy));
        QTest::keyClick(form->edtExemplar, Qt::Key_Return);
    }
    EXPECT_TRUE(takeBoxes().isEmpty()) << "no box stops the scanner";
    ASSERT_EQ(form->grdDevolvidos->rowCount(), 20);
    EXPECT_EQ(form->lblDevolvidos->text(),
              QStringLiteral("Lidos nesta visita : 20 (devolvidos : 20)"));
    // The newest scan is on top, so row 0 holds 219 and row 19 holds 200. Checking the key of each
    // row also shows that no scan was listed twice in place of another.
    for (int row = 0; row < 20; ++row) {
        EXPECT_EQ(returnedRow(row)[TfrmDevolucao::Exemplar],
                  QStringLiteral("%1").arg(219 - row, 6, 10, QLatin1Char('0')));
        EXPECT_EQ(returnedRow(row)[TfrmDevolucao::Situacao], QStringLiteral("Devolvido"));
    }
    // The grid alone could claim too much, so the lines and the statuses are counted in the
    // database as well. The date box was left alone, so the returns must carry the current date.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM WHERE IDLIVRO_ITEM "
                                  "BETWEEN 200 AND 219 AND DATA_DEVOLUCAO = CURRENT_DATE")),
              (QList<VariantList>{{20}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM WHERE IDLIVRO_ITEM "
                                  "BETWEEN 200 AND 219 AND STATUS = 'D'")),
              (QList<VariantList>{{20}}));
    screenshot(form.get(), QStringLiteral("devolucao-20-leituras"));
}

TEST_F(DevolucaoTest, AScanThatReturnsNothingIsListedWithWhyAndStopsNoScan) {
    struct Case {
        QString typed;
        QString why;
    };
    // The cases go from codes that cannot name a copy to copies that cannot be returned. "-57"
    // must not pass as 57, a copy that is out, and the eleven digits exceed a 32-bit integer.
    // "999" is well formed but matches no copy, and "60" was never lent.
    const QList<Case> cases = {
        {QStringLiteral("L000001"),
         QStringLiteral("Este é o cartão de um leitor, não um exemplar !")},
        {QStringLiteral("5A7"), QStringLiteral("\"5A7\" não é um código de exemplar !")},
        {QStringLiteral("-57"), QStringLiteral("\"-57\" não é um código de exemplar !")},
        {QStringLiteral("99999999999"),
         QStringLiteral("\"99999999999\" não é um código de exemplar !")},
        {QStringLiteral("999"), QStringLiteral("Não há exemplar com o código 000999 !")},
        {QStringLiteral("60"),
         QStringLiteral("O exemplar 000060 (DOM CASMURRO) não está emprestado !")},
        // Returned earlier: its only line has a return date.
        {QStringLiteral("E000059"),
         QStringLiteral("O exemplar 000059 (DOM CASMURRO) não está emprestado !")},
    };
    // Taken before the scans and compared after them, to show that no refused scan closed a loan
    // line.
    const QList<VariantList> open = openLines();
    int listed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        scan(c.typed);
        // A box would take the keys of the scanner's next code, so a refusal may appear only in
        // the list and in the result label.
        EXPECT_TRUE(takeBoxes().isEmpty());
        // The count goes up by one per case, so a refused scan gets a row of its own, and row 0
        // below is the one just added.
        ASSERT_EQ(form->grdDevolvidos->rowCount(), ++listed);
        EXPECT_EQ(returnedRow(0)[TfrmDevolucao::Situacao], c.why);
        EXPECT_EQ(form->lblResultado->text(), c.why);
        EXPECT_EQ(form->focusWidget(), form->edtExemplar);
        EXPECT_TRUE(form->edtExemplar->text().isEmpty()) << "ready for the next scan";
        EXPECT_EQ(form->DBText2->text(), QString());
    }
    // A stray Enter is said, and listed as nothing.
    scan(QString());
    EXPECT_EQ(form->lblResultado->text(), QStringLiteral("Nada foi digitado !"));
    EXPECT_EQ(form->grdDevolvidos->rowCount(), listed);
    EXPECT_EQ(openLines(), open);
    EXPECT_EQ(status(57), QStringLiteral("E"));
}

TEST_F(DevolucaoTest, TheServersRefusalIsListedAndALineDatedBeforeItsLoanStillComesBack) {
    // A return date before the loan's is the server's to refuse.
    form->edtDataDevolucao->setDate(Today.addDays(-21));
    scan(QStringLiteral("57"));
    EXPECT_TRUE(takeBoxes().isEmpty());
    // Loan 10 is dated Today - 20 and the return Today - 21, one day before it. The server's
    // message is shown behind "Não devolvido: ", and the copy stays out.
    EXPECT_EQ(returnedRow(0)[TfrmDevolucao::Situacao],
              QStringLiteral("Não devolvido: A data de devolução do exemplar 000057 (empréstimo "
                             "000010) é anterior à data do empréstimo"));
    EXPECT_EQ(status(57), QStringLiteral("E"));

    // A line made by hand whose expected date is before its loan's.
    database.exec(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_PREVISTA = CURRENT_DATE - 40 "
                                 "WHERE IDEMPRESTIMO_ITEM = 101"));
    form->edtDataDevolucao->setDate(Today);
    scan(QStringLiteral("57"));
    // The expected date is now Today - 40, earlier than the loan's Today - 20. The return passes
    // all the same, because the return date is held against the loan date and not against the
    // expected one.
    EXPECT_EQ(returnedRow(0)[TfrmDevolucao::Situacao], QStringLiteral("Devolvido"));
    EXPECT_EQ(status(57), QStringLiteral("D"));
    EXPECT_EQ(returned(57), Variant(Today));
}

TEST_F(DevolucaoTest, DesfazerPutsTheCopyOutAgainAfterAskingWithNaoAsTheDefault) {
    // 000057 is six days late: undoing its return is no new loan, and the
    // overdue block does not stop it.
    database.exec(QStringLiteral("UPDATE PARAMETROS SET BLOQUEAR_ATRASO = 'S'"));
    // The later scan goes on top, so copy 58 is row 0 and copy 57 is row 1; the row numbers chosen
    // below rest on this order.
    scan(QStringLiteral("57"));
    scan(QStringLiteral("58"));
    ASSERT_EQ(status(57), QStringLiteral("D"));
    // Nothing chosen: said so.
    script.answer(QMessageBox::Ok);
    click(form->btnDesfazer);
    EXPECT_EQ(
        takeBoxes(),
        QList<SeenBox>({warningBox(QStringLiteral("Escolha na lista a devolução a desfazer !"))}));

    // 000057's row; Enter on the question (a scanner's) answers "Não".
    form->grdDevolvidos->selectRow(1);
    const QString question =
        QStringLiteral("Desfazer a devolução do exemplar 000057 (DOM CASMURRO) "
                       "? O exemplar volta a constar como emprestado.");
    // Presses Enter on the box instead of choosing a button, so the default button decides. The
    // status still being 'D' afterwards proves that the default is "Não".
    script.then([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    click(form->btnDesfazer);
    EXPECT_EQ(status(57), QStringLiteral("D"));
    // Drops the box just answered, so that the next takeBoxes holds the second question alone.
    script.boxes.clear();

    script.answer(QMessageBox::Yes);
    click(form->btnDesfazer);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({SeenBox{question, QStringLiteral("Confirmação !"),
                                      QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No}}));
    // Undoing must reverse both writes of the return, the status and the date, while the row stays
    // in the list with a new text as a trace of what was done.
    EXPECT_EQ(status(57), QStringLiteral("E"));
    EXPECT_TRUE(returned(57).isNull());
    EXPECT_EQ(returnedRow(1)[TfrmDevolucao::Situacao], QStringLiteral("Devolução desfeita"));
    EXPECT_EQ(status(58), QStringLiteral("D")) << "the other return stays";

    // Undone once: the row is no return to undo any more.
    script.answer(QMessageBox::Ok);
    // Row 1 is still selected, so the single box is the refusal. If the row still counted as a
    // return, the question would come up instead.
    click(form->btnDesfazer);
    EXPECT_EQ(takeBoxes().size(), 1);

    // A return another desk changed meanwhile is not undone.
    database.exec(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_DEVOLUCAO = CURRENT_DATE - 2 "
                                 "WHERE IDEMPRESTIMO_ITEM = 111"));
    form->grdDevolvidos->selectRow(0);
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->btnDesfazer);
    const QList<SeenBox> seen = takeBoxes();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1],
              defaultErrorBox(QStringLiteral("A devolução do exemplar 000058 já foi mudada "
                                             "por outra estação; nada foi desfeito !")));
    EXPECT_EQ(returned(58), Variant(Today.addDays(-2)));
}

namespace {

class AtrasosTest : public DeskFormsTest {
protected:
    std::unique_ptr<TfrmAtrasos> form;
    // Removes itself and the exported files when the fixture goes, so a test can reuse a file name
    // without meeting another test's output.
    QTemporaryDir folder;

    void SetUp() override {
        DeskFormsTest::SetUp();
        form = showForm<TfrmAtrasos>();
    }
};

} // namespace

// Two of the stored lines qualify. Copy 61 is due only in a week and copy 59 has a return date, so
// neither may appear; BRUNO with 10 days comes before ANA with 6.
TEST_F(AtrasosTest, ListsTheOverdueLinesMostOverdueFirstWithTheirCount) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Empréstimos em atraso"));
    ui::DBGrid* grid = form->dbAtrasos;
    ASSERT_EQ(rowCount(grid), 2);
    const QList<QStringList> expected = {
        {"000011", "BRUNO, O \"MOÇO\"", "1332", "DOM CASMURRO", "000058", shown(Today.addDays(-30)),
         shown(Today.addDays(-10)), "10"},
        {"000010", "ANA", "1332", "DOM CASMURRO", "000057", shown(Today.addDays(-20)),
         shown(Today.addDays(-6)), "6"},
    };
    for (int row = 0; row < 2; ++row) {
        QStringList cells;
        for (int column = 0; column < 8; ++column) {
            cells << cell(grid, row, column);
        }
        EXPECT_EQ(cells, expected[row]);
    }
    EXPECT_EQ(form->lblTotal->text(), QStringLiteral("2 exemplares em atraso"));
    screenshot(form.get(), QStringLiteral("atrasos"));

    // Once returned, a line leaves the list the next time it is opened.
    database.exec(QStringLiteral(
        "UPDATE EMPRESTIMO_ITEM SET DATA_DEVOLUCAO = CURRENT_DATE WHERE IDEMPRESTIMO_ITEM = 111"));
    // The old form is destroyed before the new one is made, so the list is opened again and not
    // carried over. With a single line left, the count must also switch to the singular.
    form.reset();
    form = showForm<TfrmAtrasos>();
    EXPECT_EQ(rowCount(form->dbAtrasos), 1);
    EXPECT_EQ(form->lblTotal->text(), QStringLiteral("1 exemplar em atraso"));
}

TEST_F(AtrasosTest, ExportsCsvToTheFileChosen) {
    const QString path = folder.filePath(QStringLiteral("atrasos.csv"));
    // Takes the place of the file dialog. The lambda holds path by reference, so it may run only
    // while this test body does.
    form->ChooseExportFile = [&] { return path; };
    script.answer(QMessageBox::Ok);
    click(form->btnExportar);
    EXPECT_EQ(
        takeBoxes(),
        QList<SeenBox>({informationBox(QStringLiteral("Lista exportada para %1 !").arg(path))}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Spells out the day pattern instead of using shown(), so the file's date format is checked on
    // its own and not against the form's formatter.
    const auto day = [](int days) {
        return Today.addDays(days).toString(QStringLiteral("dd/MM/yyyy"));
    };
    // For a Brazilian spreadsheet: ";" between cells, UTF-8 said by its BOM.
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF"));
    // Skips the three bytes of the BOM checked above and compares the whole file, line ends
    // included. BRUNO's name comes out quoted with its inner quotes doubled, as CSV requires.
    EXPECT_EQ(
        QString::fromUtf8(written.mid(3)).toStdString(),
        (QStringLiteral("Empréstimo;Pessoa;Telefone;Livro;Exemplar;Data do Empréstimo;"
                        "Data Prevista;Dias de Atraso\r\n") +
         QStringLiteral("000011;\"BRUNO, O \"\"MOÇO\"\"\";1332;DOM CASMURRO;000058;%1;%2;10\r\n")
             .arg(day(-30), day(-10)) +
         QStringLiteral("000010;ANA;1332;DOM CASMURRO;000057;%1;%2;6\r\n").arg(day(-20), day(-6)))
            .toStdString());

    // Cancelling the file dialog writes nothing; a folder that is not there says so.
    form->ChooseExportFile = [] { return QString(); };
    // An empty path stands for a cancelled dialog. No answer is queued, because no box may follow.
    click(form->btnExportar);
    EXPECT_TRUE(takeBoxes().isEmpty());
    const QString nowhere = folder.filePath(QStringLiteral("no/such/folder/atrasos.csv"));
    form->ChooseExportFile = [&] { return nowhere; };
    script.answer(QMessageBox::Ok);
    click(form->btnExportar);
    const QList<SeenBox> boxes = takeBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Erro !"));
    // Compares the beginning only, up to the path; any text after it is left open.
    EXPECT_TRUE(
        boxes[0].text.startsWith(QStringLiteral("Não foi possível gravar o arquivo ") + nowhere))
        << boxes[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));
}

// Checks the text of a single cell. A spreadsheet may take a cell that begins with "=", "+", "-",
// "@", a tab or a carriage return as a formula, so such a cell gets an apostrophe in front, unless
// it reads as a telephone number.
TEST(OverdueCsvTest, ACellNeverBecomesAFormulaAndTelephonesStayAsTyped) {
    struct Case {
        QString cell;
        QString written;
    };
    // The position and the rest of the text decide. "A=B" stays as it is, while "=1+1" gets the
    // apostrophe. "+55 (13) 99999-0000" has only telephone characters and stays; the letter in
    // "+55 13 A1" ends that exception. The apostrophe goes on before the quoting, so it stands
    // inside the quotes in "'=SOMA(A1,A2)".
    const Case cases[] = {
        {QStringLiteral("ANA"), QStringLiteral("ANA")},
        {QString(), QString()},
        {QStringLiteral("A=B"), QStringLiteral("A=B")},
        {QStringLiteral("=1+1"), QStringLiteral("'=1+1")},
        {QStringLiteral("=SOMA(A1,A2)"), QStringLiteral("\"'=SOMA(A1,A2)\"")},
        {QStringLiteral("+1+cmd|' /C calc'!A0"), QStringLiteral("'+1+cmd|' /C calc'!A0")},
        {QStringLiteral("-2+3"), QStringLiteral("'-2+3")},
        {QStringLiteral("@SOMA(A1)"), QStringLiteral("'@SOMA(A1)")},
        {QStringLiteral("\tX"), QStringLiteral("'\tX")},
        {QStringLiteral("\rX"), QStringLiteral("\"'\rX\"")},
        {QStringLiteral("+5513999990"), QStringLiteral("+5513999990")},
        {QStringLiteral("+55 (13) 99999-0000"), QStringLiteral("+55 (13) 99999-0000")},
        {QStringLiteral("+55 13 A1"), QStringLiteral("'+55 13 A1")},
        {QStringLiteral("BRUNO, O \"MOÇO\""), QStringLiteral("\"BRUNO, O \"\"MOÇO\"\"\"")},
        // The separator inside a cell.
        {QStringLiteral("RUA A; 10"), QStringLiteral("\"RUA A; 10\"")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OverdueReport::csvField(c.cell), c.written) << c.cell.toStdString();
    }
}

TEST_F(AtrasosTest, TheExportIsTheOwnersOnlyWhateverTheUmask) {
    const QString path = folder.filePath(QStringLiteral("atrasos.csv"));
    form->ChooseExportFile = [&] { return path; };
    // The first pass creates the file. The second finds it under the same path and opens its
    // permissions wide, since writing over a file normally keeps the mode it already had.
    for (const bool existed : {false, true}) {
        if (existed) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            // Qt keeps one hex digit per class, with 4 for read and 2 for write, so 0x0666 lets
            // user, group and others read and write.
            old.setPermissions(QFileDevice::Permissions(0x0666));
        }
        // With a mask of 0 the system takes nothing away, so narrow permissions can come only from
        // the export itself. The mask belongs to the whole process, so the old value is kept and
        // put back after the click.
        const mode_t umask = ::umask(0);
        script.answer(QMessageBox::Ok);
        click(form->btnExportar);
        ::umask(umask);
        EXPECT_EQ(takeBoxes().size(), 1);
        // The mask 0x0FFF drops Qt's separate owner digit and keeps user, group and others; the
        // last two must be empty.
        EXPECT_EQ(QFile::permissions(path) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser)
            << (existed ? "over a file anyone could read" : "a new file");
    }
}

TEST_F(AtrasosTest, PrintsThroughThePrinterChosenAlsoToPdf) {
    const QString pdf = folder.filePath(QStringLiteral("atrasos.pdf"));
    // Stands in for the print dialog: it sets up the printer it is handed, and true means go on.
    // Choosing the PDF format lets the test read the result back.
    form->ChoosePrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    // Whatever the umask, the PDF is the owner's only.
    const mode_t umask = ::umask(0);
    click(form->btnImprimir);
    ::umask(umask);
    EXPECT_EQ(QFile::permissions(pdf) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    file.close();
    // What the page holds, read back from the PDF.
    test::PdfReader printed(pdf);
    // An ASSERT, because the text of page 1 is read next.
    ASSERT_EQ(printed.pageCount(), 1);
    const QString text = printed.pageText(1);
    EXPECT_TRUE(text.contains(QStringLiteral("BRUNO, O \"MOÇO\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2 exemplares em atraso")));
    EXPECT_TRUE(text.contains(QStringLiteral("Página 1 de 1")));
    // The printed order follows the list: copy 58, ten days late, comes before copy 57, six days
    // late.
    EXPECT_LT(text.indexOf(QStringLiteral("000058")), text.indexOf(QStringLiteral("000057")));

    // A cancelled print dialog prints nothing.
    QFile::remove(pdf);
    // The earlier PDF was removed first, so a file found now could only come from the cancelled
    // print.
    form->ChoosePrinter = [](QPrinter&) { return false; };
    click(form->btnImprimir);
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(AtrasosTest, ThePrintIsReadableOnEveryPageAtTenAndAThousandRows) {
    struct Case {
        int rows;
        bool portrait;
    };
    // The row counts must not fall from one case to the next: rows are added and never taken away,
    // so a smaller case after a larger one would fail the grid count. The portrait case reuses the
    // rows of the landscape one.
    const Case cases[] = {{10, false}, {10, true}, {1000, false}, {1000, true}};
    int stored = 2; // the fixture's two overdue lines
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << (c.portrait ? " portrait" : " landscape"));
        if (stored < c.rows) {
            database.exec(
                QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN WHILE (I < %2) DO "
                               "BEGIN INSERT INTO EMPRESTIMO VALUES (1000 + :I, 1, CURRENT_DATE - "
                               "40); INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, "
                               "IDLIVRO_ITEM, DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (5000 + :I, "
                               "1000 + :I, 60, "
                               "CURRENT_DATE - 3, NULL); I = I + 1; END END")
                    .arg(stored)
                    .arg(c.rows));
            stored = c.rows;
            form.reset();
            form = showForm<TfrmAtrasos>();
        }
        ASSERT_EQ(rowCount(form->dbAtrasos), c.rows);
        const QString pdf = folder.filePath(QStringLiteral("atrasos-%1-%2.pdf")
                                                .arg(c.rows)
                                                .arg(c.portrait ? "retrato" : "paisagem"));
        QString reason;
        // Calls the report directly instead of through the button, so the orientation can be
        // chosen. A failure prints the reason it gave.
        ASSERT_TRUE(form->report().writePdf(pdf, c.portrait, &reason)) << reason.toStdString();
        EXPECT_EQ(QFile::permissions(pdf), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadUser | QFileDevice::WriteUser);

        test::PdfReader printed(pdf);
        const int pages = printed.pageCount();
        ASSERT_GE(pages, 1);
        // Collects the text of the pages, because a given loan may be printed on any of them.
        QString all;
        for (int page = 1; page <= pages; ++page) {
            const QString text = printed.pageText(page);
            all += text;
            // The title with the date, the column headings and the page number must be repeated on
            // each page, so a sheet taken out of the pile can still be read.
            for (const QString& heading :
                 {QStringLiteral("Empréstimos em atraso em %1")
                      .arg(Today.toString(QStringLiteral("dd/MM/yyyy"))),
                  QStringLiteral("Empréstimo"), QStringLiteral("Exemplar"),
                  QStringLiteral("Página %1 de %2").arg(page).arg(pages)}) {
                EXPECT_TRUE(text.contains(heading))
                    << "page " << page << " lacks " << heading.toStdString();
            }
            // Words of a readable size, in points.
            for (const test::PdfWord& word : printed.words(page)) {
                EXPECT_GE(word.box.height(), 6.0) << word.text.toStdString();
            }
        }
        for (int key : {10, 11}) {
            EXPECT_TRUE(all.contains(QStringLiteral("%1").arg(key, 6, 10, QLatin1Char('0'))));
        }
        // Starts at 2 because the first two rows are the fixture's own loans, checked above. A
        // count of exactly 1 catches both a row lost at a page break and one printed on two pages.
        for (int i = 2; i < c.rows; ++i) {
            EXPECT_EQ(all.count(QStringLiteral("%1").arg(1000 + i, 6, 10, QLatin1Char('0'))), 1)
                << "loan " << 1000 + i;
        }
        EXPECT_TRUE(all.contains(OverdueReport::countText(c.rows)));
        // The table fills the page's width, not a strip of it.
        const QImage first = printed.render(1, 40);
        // The bounds of what is really drawn on the first page, so a table squeezed into a corner
        // is noticed even though its text is complete.
        const QRect ink = test::inkBounds(first);
        EXPECT_GT(ink.width(), first.width() * 8 / 10);
        // Ten rows need not reach the foot of the page, so the height and the number of pages are
        // checked for the long list alone.
        if (c.rows == 1000) {
            EXPECT_GT(ink.height(), first.height() * 8 / 10);
            EXPECT_GT(pages, 10);
        }
    }
}

namespace {

// Needs no form: it works on the loan module's datasets directly and reads the date that a new
// line is given.
class LoanPeriodTest : public DeskFixture {
protected:
    // The environment belongs to the whole process, so the variable is cleared here, which also
    // happens when an assertion ended the test early.
    void TearDown() override { qunsetenv("FOLIO_LOAN_DAYS"); }

    // A new loan dated lent, with one line added.
    QDate expectedOfNewLine(const QDate& lent) {
        // The loan of the previous case may still be open and unsaved, so it is cancelled first.
        // The loan date must be set before the line is appended, because the expected date is
        // already in the line right after the append.
        DataSet& loan = dmEmprestimo.cdsEmprestimo;
        if (loan.active()) {
            cancelar(loan);
        }
        incluir(loan);
        dmEmprestimo.cdsEmprestimoDATA_EMPRESTIMO->setAsDate(lent);
        dmEmprestimo.cdsEmprestimo_Item.append();
        return dmEmprestimo.cdsEmprestimo_ItemDATA_PREVISTA->asDate();
    }
};

} // namespace

// The loan period is the library's rule, read at each new line: a change
// made at another desk (here by SQL) holds at the next line, and the old
// desk setting FOLIO_LOAN_DAYS no longer moves it.
TEST_F(LoanPeriodTest, ANewLineIsExpectedBackTheLibrarysLoanPeriodAfterTheLoanDate) {
    const QDate lent = Today.addDays(-3);
    struct Case {
        int days;
        const char* setting; // FOLIO_LOAN_DAYS; nullptr: not set
        QDate expected;
    };
    // With a loan dated Today - 3, a period of 14 gives Today + 11, and 7 gives Today + 4 although
    // the environment says 30. With 0 the line is expected today, not on the loan date three days
    // back.
    const QList<Case> cases = {{0, nullptr, Today},
                               {0, "14", Today},
                               {14, nullptr, lent.addDays(14)},
                               {7, "30", lent.addDays(7)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        database.exec(QStringLiteral("UPDATE PARAMETROS SET DIAS_EMPRESTIMO = ?"), {c.days});
        if (c.setting) {
            qputenv("FOLIO_LOAN_DAYS", c.setting);
        } else {
            qunsetenv("FOLIO_LOAN_DAYS");
        }
        EXPECT_EQ(expectedOfNewLine(lent), c.expected);
    }
    // A loan not yet dated counts from today.
    EXPECT_EQ(expectedReturn(QDate(), Today, 7), Today.addDays(7));
}

namespace {

// Runs the book form over a book whose copy keys and copy numbers disagree, so sorting by the
// wrong one of the two shows at once.
class LivroTest : public FormFixture {
protected:
    std::unique_ptr<TfrmCadLivro> form;

    void SetUp() override {
        addPublisher(1, QStringLiteral("ATICA"));
        // Copies stored out of their number order: keys 57, 58, 59 hold the
        // numbers 3, 1, 2.
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (7, 1, 'DOM CASMURRO', 3)"));
        for (auto [copy, item] : {std::pair{57, 3}, {58, 1}, {59, 2}}) {
            database.exec(
                QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, 7, ?, 'D', DATE '2024-03-01')"),
                {copy, item});
        }
        form = showForm<TfrmCadLivro>();
    }
    // The copy numbers as the grid shows them from top to bottom, taken from its first column.
    QStringList items() {
        QStringList shown;
        for (int row = 0; row < rowCount(form->DBGrid2); ++row) {
            shown << cell(form->DBGrid2, row, 0);
        }
        return shown;
    }
};

} // namespace

TEST_F(LivroTest, TheCopiesShowInCopyNumberOrder) {
    pesquisar(*form, 0, QStringLiteral("7"));
    click(form->spbEditar);
    EXPECT_EQ(items(), QStringList({"1", "2", "3"}));
    // Key 58 holds number 1, so the dataset stands on the first copy shown. Sorted by key, it
    // would be 57 with number 3.
    EXPECT_EQ(dmPrincipal.cdsLivroItemIDLIVRO_ITEM->asInteger(), 58);
    // Generated copies (up to the quantity) follow, and keep the order once
    // saved and fetched again.
    form->DBEdit3->setFocus();
    form->DBEdit3->selectAll();
    QTest::keyClicks(form->DBEdit3, QStringLiteral("5"));
    click(form->spbGerar);
    // The quantity goes from 3 to 5 and only the numbers 4 and 5 are added; the three copies
    // already there count towards it.
    EXPECT_EQ(items(), QStringList({"1", "2", "3", "4", "5"}));
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->spbSalvar);
    EXPECT_EQ(takeBoxes().size(), 2);
    click(form->spbEditar);
    EXPECT_EQ(items(), QStringList({"1", "2", "3", "4", "5"}));
    // The statement itself is the book's copies as stored.
    EXPECT_EQ(schema::sqlLivro_ItemText().contains(QStringLiteral("ORDER")), false);
}

TEST_F(LivroTest, SalvarWithAQuantityNeverGeneratedSaysSoAndKeepsTheBookInEdit) {
    const QString warning =
        QStringLiteral("A quantidade 3 ainda não foi gerada: clique em \"Gerar\" para criar os "
                       "exemplares !");
    click(form->spbIncluir);
    type(form->DBEdit1, QStringLiteral("iracema"));
    // Sets the publisher on the field itself, which spares the test the form's own way of choosing
    // one.
    dmPrincipal.cdsLivroIDEDITORA->setAsInteger(1);
    type(form->DBEdit3, QStringLiteral("3"));
    script.answer(QMessageBox::Ok);
    click(form->spbSalvar);
    // A single box means that the save stopped at the warning, before its usual question was
    // asked.
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({warningBox(warning)}));
    EXPECT_EQ(dmPrincipal.cdsLivro.state(), clientdataset::DataSetState::Insert);
    EXPECT_TRUE(onCadastro(*form));
    // The focus lands on the quantity box, where the correction is made. The record is still in
    // Insert and the count below still finds just the book from SetUp, so nothing typed was lost
    // or half saved.
    EXPECT_EQ(form->focusWidget(), form->DBEdit3);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO")), Variant(qint64(1)));

    // Once generated, the book saves with its three copies.
    click(form->spbGerar);
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->spbSalvar);
    EXPECT_EQ(takeBoxes().size(), 2);
    // Joins the book with its copies, so the stored quantity and the number of copy rows are
    // compared in one result. The title was typed as "iracema" and is found as 'IRACEMA', so it is
    // stored in capitals.
    EXPECT_EQ(rows(QStringLiteral("SELECT L.QUANTIDADE, COUNT(*) FROM LIVRO L JOIN LIVRO_ITEM I "
                                  "ON I.IDLIVRO = L.IDLIVRO WHERE L.LIVRO = 'IRACEMA' "
                                  "GROUP BY L.QUANTIDADE")),
              (QList<VariantList>{{3, qint64(3)}}));
}

namespace {

class BorrowerTest : public DeskFormsTest {
protected:
    std::unique_ptr<TfrmCadEmprestimo> form;

    void SetUp() override {
        DeskFormsTest::SetUp();
        form = showForm<TfrmCadEmprestimo>();
        // Starts a new loan, because the key box looks up a borrower only while a loan is being
        // edited.
        click(form->spbIncluir);
    }
    // The key typed into "Pessoa : ", then Tab to the next box.
    void leaveWithKey(const QString& key) {
        // Selects what is there so that a second key replaces the first. The lookup belongs to
        // leaving the box, hence the Tab, and the pending events are run so that the checks see
        // the form after it has settled.
        form->DBEdit1->setFocus();
        form->DBEdit1->selectAll();
        QTest::keyClicks(form->DBEdit1, key);
        QTest::keyClick(form->DBEdit1, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
};

} // namespace

// Both ways of showing the borrower are checked: the name filled in beside the key, and the tab
// with the copies still out.
TEST_F(BorrowerTest, AKeyTypedFillsTheNameAndTheBorrowersCopiesOutAreListed) {
    leaveWithKey(QStringLiteral("1"));
    EXPECT_TRUE(takeBoxes().isEmpty());
    EXPECT_EQ(form->DBEdit2->text(), QStringLiteral("ANA"));
    EXPECT_EQ(dmEmprestimo.cdsEmprestimoPESSOA->asString(), QStringLiteral("ANA"));

    form->pclPrincipal->setCurrentWidget(form->tbsPendencias);
    EXPECT_EQ(form->tbsPendencias->lblPessoa->text(),
              QStringLiteral("ANA : 2 exemplares em aberto, 1 em atraso."));
    ui::DBGrid* grid = form->tbsPendencias->dbPendencias;
    ASSERT_EQ(rowCount(grid), 2);
    // Copy 61 is due only in a week and shows "0" days late, not a negative number. It counts
    // among the 2 copies out but not as the 1 overdue.
    const QList<QStringList> expected = {
        {"000057", "DOM CASMURRO", "000010", shown(Today.addDays(-20)), shown(Today.addDays(-6)),
         "6"},
        {"000061", "IRACEMA", "000010", shown(Today.addDays(-20)), shown(Today.addDays(7)), "0"}};
    for (int row = 0; row < 2; ++row) {
        QStringList cells;
        for (int column = 0; column < 6; ++column) {
            cells << cell(grid, row, column);
        }
        EXPECT_EQ(cells, expected[row]);
    }
    screenshot(form.get(), QStringLiteral("emprestimo-em-aberto"));

    // Another borrower, then one who has nothing out.
    form->pclPrincipal->setCurrentWidget(form->tbsCadastro);
    leaveWithKey(QStringLiteral("2"));
    EXPECT_EQ(form->DBEdit2->text(), QStringLiteral("BRUNO, O \"MOÇO\""));
    // Stored while the form is already open, so finding her shows that the lookup asks the
    // database and does not rely on a list read earlier.
    addPerson(3, QStringLiteral("CARLA"));
    leaveWithKey(QStringLiteral("3"));
    form->pclPrincipal->setCurrentWidget(form->tbsPendencias);
    EXPECT_EQ(form->tbsPendencias->lblPessoa->text(),
              QStringLiteral("CARLA : nenhum exemplar em aberto."));
    EXPECT_EQ(rowCount(grid), 0);
}

TEST_F(BorrowerTest, AnUnknownKeySaysSoAndTheFocusGoesBack) {
    // Fills in a valid borrower first, so that the checks below prove the unknown key clears ANA's
    // name instead of leaving it beside the wrong key.
    leaveWithKey(QStringLiteral("1"));
    script.answer(QMessageBox::Ok);
    leaveWithKey(QStringLiteral("77"));
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({warningBox(QStringLiteral("Não há pessoa com o código 77 !"))}));
    EXPECT_EQ(form->focusWidget(), form->DBEdit1);
    EXPECT_EQ(form->DBEdit2->text(), QString());
    EXPECT_TRUE(dmEmprestimo.cdsEmprestimoPESSOA->isNull());
    // Nothing is asked of a loan that is not being edited.
    cancelar(dmEmprestimo.cdsEmprestimo);
    QTest::keyClick(form->DBEdit1, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(takeBoxes().isEmpty());
}
