// The loan form at the counter, as a librarian drives it with a scanner
// (each code's keys and Enter, at once): borrowers' cards and copy labels
// told apart in both boxes; the pages following the loan selected; the
// borrower's limit met at the scan, the status line following each line;
// Enter on the questions that lend past a block, delete or drop answering
// "Não"; Esc on a loan with lines asking first. The database read back.
#include "client/DeskRole.h"
#include "client/ScanCode.h"
#include "client/untCadEditora.h"
#include "client/untCadEmprestimo.h"
#include "client/untCadLivro.h"
#include "client/untDMEmprestimo.h"
#include "client/untDMPrincipal.h"
#include "client/untParametros.h"
#include "tests/client/FormFixture.h"

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

// Builds a small library in the test database, drives the real forms over it with key presses and
// clicks, and then compares what the widgets show, what the datasets hold and what SQL reads back.
// The fixture seeds the rows before showing the loan form, so a test starts with two open loans
// and free copies. Message boxes are modal, so their answers are queued in script before the click
// or key that raises them, and takeBoxes() hands over the ones seen since. Work the form queues
// needs settle() before its labels are read. Today is read once, so seeded and expected dates
// agree.
const QDate Today = QDate::currentDate();

class LoanCounterTest : public FormFixture {
protected:
    // Held by pointer so a test can destroy the form and open a fresh one, as it must after
    // changing the desk's role or to check reopening.
    std::unique_ptr<TfrmCadEmprestimo> form;

    void SetUp() override {
        addPerson(1, QStringLiteral("ANA"));
        addPerson(2, QStringLiteral("BRUNO"));
        addBook(7, QStringLiteral("DOM CASMURRO"), {57, 58, 59, 60});
        // ANA has 57 out (loan 9), BRUNO 58, three days late (loan 10).
        lend(9, 1, 57, Today.addDays(7));
        lend(10, 2, 58, Today.addDays(-3));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO TO 20"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO_ITEM TO 200"));
        form = showForm<TfrmCadEmprestimo>();
    }

    void lend(int loan, int person, int copy, const QDate& expected) {
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (?, ?, ?)"),
                      {loan, person, Today.addDays(-10)});
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, "
                                     "IDEMPRESTIMO, IDLIVRO_ITEM, DATA_PREVISTA) "
                                     "VALUES (?, ?, ?, ?)"),
                      {loan * 10, loan, copy, expected});
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE IDLIVRO_ITEM = ?"),
                      {copy});
    }

    // What a scanner sends into box: the code's keys and Enter.
    void scan(QWidget* box, const QString& code) {
        // Key events need the active window and a focused box. ASSERT returns from this helper
        // alone, so on a failed activation the test goes on with nothing scanned.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // As Tab brings it: what the box held is selected, the scan replaces it.
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, code);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // The queued refresh of the status line and "Em aberto" done.
    static void settle() { QTest::qWait(20); }

    // Column 0 of the open copies page, top to bottom, as the text displayed, so "000057" and not
    // 57.
    QStringList pendentes() {
        QStringList copies;
        for (int row = 0; row < rowCount(form->tbsPendencias->dbPendencias); ++row) {
            copies << cell(form->tbsPendencias->dbPendencias, row, 0);
        }
        return copies;
    }

    int lines() { return rowCount(form->dbItens); }

    // The desk's role, as its login gave it; none again after the test.
    void TearDown() override { mesa::definirPapel(QString()); }
};

} // namespace

// The same loan goes through all the cases, so each starts from the borrower the one before left.
// It begins with BRUNO (2), survives two refused scans, and is changed to ANA (1) by the typed
// key, which is why the stored loan at the end belongs to 1.
TEST_F(LoanCounterTest, ACardAndALabelAreNeverTakenOneForTheOther) {
    click(form->spbIncluir);
    scan(form->DBEdit1, cardBarcode(2));
    EXPECT_EQ(dmEmprestimo.cdsEmprestimoIDPESSOA->asInteger(), 2);
    EXPECT_EQ(QApplication::focusWidget(), form->edtExemplar);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->DBEdit2->text() == QStringLiteral("BRUNO"); }));

    struct Case {
        const char* what;
        QString code;
        bool intoCopies;
        QString warning; // empty: taken
        int person;      // the loan's borrower afterwards
    };
    const QList<Case> cases = {
        {"a card into Exemplar", cardBarcode(1), true, cardInCopyBox(), 2},
        {"a label into Pessoa", copyBarcode(59), false, copyInCardBox(), 2},
        {"digits alone into Pessoa are a key typed", QStringLiteral("000001"), false, QString(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = lines();
        scan(c.intoCopies ? static_cast<QWidget*>(form->edtExemplar) : form->DBEdit1, c.code);
        // A reading problem must be told in the label on the form. A modal box would take the keys
        // of the scan that follows.
        EXPECT_TRUE(takeBoxes().isEmpty()) << "no box takes the next scan";
        // A hidden label counts as an empty warning, whatever text it still holds, so one
        // comparison covers both taken and refused codes.
        EXPECT_EQ(form->lblLeitura->isHidden() ? QString() : form->lblLeitura->text(), c.warning);
        EXPECT_EQ(lines(), before) << "no copy added";
        // Moving the focus makes DBEdit1 finish its editing, so the borrower is compared after the
        // value has had its chance to reach the dataset.
        form->edtExemplar->setFocus(Qt::TabFocusReason); // the key box left
        settle();
        EXPECT_EQ(dmEmprestimo.cdsEmprestimoIDPESSOA->asInteger(), c.person);
    }

    // A new label and an old one (digits alone) both lend their copies.
    scan(form->edtExemplar, copyBarcode(59));
    scan(form->edtExemplar, QStringLiteral("000060"));
    EXPECT_TRUE(takeBoxes().isEmpty());
    ASSERT_EQ(lines(), 2);
    // The save raises three boxes, answered in this order. The query then keeps to keys above 20,
    // leaving out seeded loans 9 and 10, and sorts by copy so the two rows come in a fixed order.
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok).answer(QMessageBox::No);
    click(form->spbSalvar);
    EXPECT_EQ(rows(QStringLiteral("SELECT E.IDPESSOA, I.IDLIVRO_ITEM FROM EMPRESTIMO E JOIN "
                                  "EMPRESTIMO_ITEM I ON I.IDEMPRESTIMO = E.IDEMPRESTIMO WHERE "
                                  "E.IDEMPRESTIMO > 20 ORDER BY 2")),
              (QList<VariantList>{{1, 59}, {1, 60}}));
}

// Both borrowers are looked up in the same form, so pages still showing the first loan would fail
// on the second. The row is clicked on the search page before the other pages are brought up,
// which ties them to the selection.
TEST_F(LoanCounterTest, EveryPageShowsTheLoanSelectedAlsoAfterReopening) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first opening" : "opened again");
        for (const auto& [person, copy, counts] :
             {std::tuple{1, "000057", "1 exemplar em aberto, nenhum em atraso."},
              std::tuple{2, "000058", "1 exemplar em aberto, 1 em atraso."}}) {
            SCOPED_TRACE(person);
            form->pclPrincipal->setCurrentWidget(form->tbsConsulta);
            pesquisar(*form, 1, QString::number(person));
            ASSERT_EQ(rowCount(form->DBGrid1), 1);
            // Its keys as the desk prints them.
            EXPECT_EQ(cell(form->DBGrid1, 0, 1),
                      QStringLiteral("%1").arg(person, 6, 10, QLatin1Char('0')));
            clickRow(form->DBGrid1, 0);
            form->pclPrincipal->setCurrentWidget(form->tbsPendencias);
            settle();
            EXPECT_EQ(pendentes(), QStringList({QString::fromLatin1(copy)}));
            form->pclPrincipal->setCurrentWidget(form->tbsCadastro);
            settle();
            EXPECT_EQ(dmEmprestimo.cdsEmprestimoIDPESSOA->asInteger(), person);
            // Just the start is compared, because the line goes on with what the borrower may
            // still take.
            EXPECT_TRUE(form->lblSituacao->text().startsWith(QString::fromUtf8(counts)))
                << form->lblSituacao->text().toStdString();
        }
        // The old form is destroyed first. Assignment alone would build the second form while the
        // first was still alive.
        form.reset();
        form = showForm<TfrmCadEmprestimo>();
    }
}

// The allowance is the limit less the copies already out and the lines on this loan. ANA has 57
// out, so with a limit of 3 she starts at 3 - 1 = 2, then 1 after copy 59 and none after copy 60.
// The limit is changed after the form was shown, so the form has to read it later than its
// opening.
TEST_F(LoanCounterTest, TheLimitIsMetAtTheScanAndTheStatusLineFollowsEachLine) {
    database.exec(QStringLiteral("UPDATE PARAMETROS SET MAX_EXEMPLARES = 3"));
    click(form->spbIncluir);
    scan(form->DBEdit1, cardBarcode(1));
    settle();
    EXPECT_TRUE(form->lblSituacao->text().endsWith(QStringLiteral("Pode emprestar mais 2 "
                                                                  "exemplares.")))
        << form->lblSituacao->text().toStdString();
    scan(form->edtExemplar, copyBarcode(59));
    settle();
    EXPECT_TRUE(
        form->lblSituacao->text().endsWith(QStringLiteral("Pode emprestar mais 1 exemplar.")))
        << form->lblSituacao->text().toStdString();
    scan(form->edtExemplar, copyBarcode(60));
    settle();
    EXPECT_TRUE(form->lblSituacao->text().endsWith(
        QStringLiteral("Não pode emprestar mais: chegou ao limite de 3 exemplares.")))
        << form->lblSituacao->text().toStdString();
    EXPECT_TRUE(takeBoxes().isEmpty());

    // One more is refused at once, in the words the save would be refused in.
    database.exec(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_DEVOLUCAO = CURRENT_DATE "
                                 "WHERE IDLIVRO_ITEM = 58"));
    // Copy 58 was out to BRUNO. Its line is closed and its status set back to 'D' so that the
    // refusal below is about the count and not about a copy already lent.
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'D' WHERE IDLIVRO_ITEM = 58"));
    scan(form->edtExemplar, copyBarcode(58));
    EXPECT_TRUE(takeBoxes().isEmpty());
    // The 4 is one copy at home, two lines on this loan and the one just scanned. The refused copy
    // must not become a line, so the loan stays at two.
    EXPECT_EQ(form->lblLeitura->text(), QStringLiteral("A pessoa 000001 ficaria com 4 exemplares "
                                                       "emprestados; o limite é 3 !"));
    EXPECT_EQ(lines(), 2);
}

// Return presses a message box's default button, so these steps check which button is the default.
// Were it "Sim", a loan would be stored, the form closed or the publisher gone.
TEST_F(LoanCounterTest, EnterOnAQuestionThatLendsPastABlockDeletesOrDropsAnswersNao) {
    auto enter = [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); };

    // Lending past the block.
    database.exec(QStringLiteral("UPDATE PARAMETROS SET BLOQUEAR_ATRASO = 'S'"));
    click(form->spbIncluir);
    scan(form->DBEdit1, cardBarcode(2));
    scan(form->edtExemplar, copyBarcode(59));
    ASSERT_EQ(lines(), 1);
    // BRUNO is three days late with copy 58, so the save asks a second question about the block.
    // Enter goes to that one; the first is answered Yes and the last box Ok.
    script.answer(QMessageBox::Yes).then(enter).answer(QMessageBox::Ok);
    click(form->spbSalvar);
    // Still the two seeded loans, and no release recorded for lending past the block.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO")), (QList<VariantList>{{2}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LIBERACAO")), (QList<VariantList>{{0}}));
    takeBoxes();

    // Dropping it with "Sair".
    script.then(enter);
    click(form->spbSair);
    EXPECT_TRUE(form->isVisible()) << "Enter kept the form and the loan";
    EXPECT_EQ(lines(), 1);
    takeBoxes();

    // Deleting a publisher.
    addPublisher(5, QStringLiteral("ÁTICA"));
    // The publisher form opens beside the loan form, whose unsaved loan is still pending.
    auto editoras = showForm<TfrmCadEditora>();
    pesquisar(*editoras, 0, QStringLiteral("5"));
    click(editoras->spbEditar);
    script.then(enter);
    click(editoras->spbExcluir);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM EDITORA WHERE IDEDITORA = 5")),
              (QList<VariantList>{{1}}));
    // Proves the queued answers were all used. Without it, a question that never came up could
    // pass for one answered "Não", since the data would be unchanged either way.
    EXPECT_TRUE(script.finished());
}

// Esc is tried three ways: answered No, answered Yes, and on a stored loan with no changes. The
// first must leave the loan intact for the second to cancel.
TEST_F(LoanCounterTest, EscOnALoanWithLinesAsksAndACancelledLoanLeavesNothingInExemplar) {
    click(form->spbIncluir);
    scan(form->DBEdit1, cardBarcode(1));
    scan(form->edtExemplar, copyBarcode(59));
    ASSERT_EQ(lines(), 1);
    form->edtExemplar->setFocus(Qt::MouseFocusReason);
    // Part of a label with no Enter, so it is never read as a copy. It stays in the box to show
    // that cancelling the loan clears it.
    QTest::keyClicks(form->edtExemplar, QStringLiteral("E0000"));

    // Text, title, icon and buttons are compared together, and the same box is expected both
    // times.
    const SeenBox question{QStringLiteral("Há alterações não salvas em: Empréstimo.\rDeseja "
                                          "cancelar assim mesmo e perdê-las ?"),
                           QStringLiteral("Confirmação !"), QMessageBox::Warning,
                           QMessageBox::Yes | QMessageBox::No};
    script.answer(QMessageBox::No);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({question}));
    EXPECT_EQ(lines(), 1) << "the loan goes on";
    EXPECT_EQ(dmEmprestimo.cdsEmprestimo.state(), clientdataset::DataSetState::Insert);

    script.answer(QMessageBox::Yes);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({question}));
    // Cancelling closes the dataset, not just the record, and the count below shows that nothing
    // reached the database.
    EXPECT_FALSE(dmEmprestimo.cdsEmprestimo.active());
    EXPECT_TRUE(form->edtExemplar->text().isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO")), (QList<VariantList>{{2}}));

    // A stored loan opened and left as it was: Esc cancels without a question.
    pesquisar(*form, 0, QStringLiteral("9"));
    click(form->spbEditar);
    // Makes sure a loan is really open for editing; otherwise Esc with no question would prove
    // nothing.
    ASSERT_EQ(dmEmprestimo.cdsEmprestimo.state(), clientdataset::DataSetState::Edit);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(takeBoxes().isEmpty());
    EXPECT_FALSE(dmEmprestimo.cdsEmprestimo.active());
}

// Checks widths with large figures and long texts, since a label or column that fits ordinary data
// may still cut these.
TEST_F(LoanCounterTest, TheStatusLineIsNeverCutAndTheLinesShowTheirDates) {
    // A borrower with the longest line the form can say.
    database.exec(QStringLiteral("UPDATE PARAMETROS SET MAX_EXEMPLARES = 999"));
    addPerson(3, QStringLiteral("MARIA DAS DORES DE ALCÂNTARA FIGUEIREDO BRAGANÇA E "
                                "VASCONCELOS DE ALBUQUERQUE"));
    QList<int> copies;
    // Copies 300 to 411 make 112. Below, odd numbers are due yesterday and even ones tomorrow, so
    // 56 are late.
    for (int copy = 300; copy < 412; ++copy) {
        copies << copy;
    }
    addBook(9, QStringLiteral("MEMÓRIAS PÓSTUMAS DE BRÁS CUBAS, EDIÇÃO COMENTADA"), copies);
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (30, 3, ?)"), {Today.addDays(-30)});
    for (int copy : copies) {
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, "
                                     "IDEMPRESTIMO, IDLIVRO_ITEM, DATA_PREVISTA) "
                                     "VALUES (?, 30, ?, ?)"),
                      {copy, copy, Today.addDays(copy % 2 ? -1 : 1)});
    }
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE IDLIVRO = 9"));
    pesquisar(*form, 0, QStringLiteral("30"));
    click(form->spbEditar);
    settle();
    // The new line is not yet saved, so the count stays at the 112 stored copies.
    scan(form->edtExemplar, copyBarcode(59));
    settle();
    const QString line = form->lblSituacao->text();
    EXPECT_TRUE(line.startsWith(QStringLiteral("112 exemplares em aberto, 56 em atraso.")))
        << line.toStdString();
    // sizeHint() is the room the label wants for its text; more than its actual width would mean a
    // cut line.
    EXPECT_LE(form->lblSituacao->sizeHint().width(), form->lblSituacao->width())
        << line.toStdString();
    // The new line's expected date in sight, beside its copy and title.
    dmEmprestimo.cdsEmprestimo_Item.first();
    // The right edge of column 2, its left position plus its width, in viewport coordinates.
    // Within the viewport's width, the date is seen without scrolling.
    const int dates = form->dbItens->columnViewportPosition(2) + form->dbItens->columnWidth(2);
    EXPECT_LE(dates, form->dbItens->viewport()->width());
    // The copy's six digits whole in their column, as on its label.
    EXPECT_EQ(cell(form->dbItens, 0, 0).size(), 6);
    // Measures the text in the grid's own font and asks for 6 pixels to spare.
    EXPECT_LE(form->dbItens->fontMetrics().horizontalAdvance(cell(form->dbItens, 0, 0)) + 6,
              form->dbItens->columnWidth(0));
    screenshot(form.get(), QStringLiteral("emprestimo-linha-de-situacao"));
}

// Same late borrower and block as in the Enter test, but here the second box is a plain warning
// with Ok in place of a question. The role is set after the form was shown, so the save has to
// look at it then.
TEST_F(LoanCounterTest, WhereOnlyAnAdminMayLendPastTheBlockTheDeskDoesNotOfferIt) {
    database.exec(QStringLiteral("UPDATE PARAMETROS SET BLOQUEAR_ATRASO = 'S', "
                                 "LIBERAR_ATRASO = 'ADMIN'"));
    mesa::definirPapel(QStringLiteral("BALCAO"));
    click(form->spbIncluir);
    scan(form->DBEdit1, cardBarcode(2));
    scan(form->edtExemplar, copyBarcode(59));
    script.answer(QMessageBox::Yes).answer(QMessageBox::Ok).answer(QMessageBox::Ok);
    click(form->spbSalvar);
    const QList<SeenBox> seen = takeBoxes();
    // Stops here if a box is missing, because the checks below index into the list.
    ASSERT_EQ(seen.size(), 3);
    // The copy and its delay come from the seeded loan 10, due three days before Today.
    EXPECT_EQ(seen[1], warningBox(QStringLiteral("A pessoa tem exemplares em atraso (000058 (3 "
                                                 "dias)). Pela regra da biblioteca, só um "
                                                 "usuário ADMIN pode emprestar mesmo assim !")));
    EXPECT_TRUE(seen[2].text.startsWith(QStringLiteral("Problemas ao salvar ! ")));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO")), (QList<VariantList>{{2}}));
}

// The role is set before the book form is created, and a new form is made for the second role, so
// each is seen as it opens under its own role.
TEST_F(LoanCounterTest, BalcaoReadsTheBooksWithoutChangingThem) {
    form.reset();
    mesa::definirPapel(QStringLiteral("BALCAO"));
    auto livros = showForm<TfrmCadLivro>();
    EXPECT_TRUE(livros->windowTitle().endsWith(QStringLiteral("(somente consulta)")));
    for (QToolButton* button : {livros->spbIncluir, livros->spbEditar, livros->spbExcluir,
                                livros->spbCancelar, livros->spbSalvar}) {
        EXPECT_FALSE(button->isVisible()) << button->text().toStdString();
    }
    pesquisar(*livros, 0, QStringLiteral("7"));
    ASSERT_EQ(rowCount(livros->DBGrid1), 1);
    // Enter on the row shows it; typing changes nothing.
    clickRow(livros->DBGrid1, 0);
    // With the edit button hidden, Enter on the row is the way to the record's page.
    QTest::keyClick(livros->DBGrid1, Qt::Key_Return);
    ASSERT_TRUE(onCadastro(*livros));
    EXPECT_EQ(livros->DBEdit1->text(), QStringLiteral("DOM CASMURRO"));
    livros->DBEdit1->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(livros->DBEdit1, QStringLiteral("X"));
    EXPECT_EQ(livros->DBEdit1->text(), QStringLiteral("DOM CASMURRO"));
    // The key press must be dropped before it starts an edit: the text is unchanged and the
    // dataset is still browsing.
    EXPECT_EQ(dmPrincipal.cdsLivro.state(), clientdataset::DataSetState::Browse);
    // Hiding a button does not by itself stop a shortcut key, so F2 is tried as well.
    QTest::keyClick(livros.get(), Qt::Key_F2);
    EXPECT_NE(dmPrincipal.cdsLivro.state(), clientdataset::DataSetState::Insert);
    EXPECT_TRUE(takeBoxes().isEmpty());

    // ACERVO keeps the books as they were.
    livros.reset();
    mesa::definirPapel(QStringLiteral("ACERVO"));
    livros = showForm<TfrmCadLivro>();
    EXPECT_FALSE(livros->windowTitle().contains(QStringLiteral("consulta")));
    EXPECT_TRUE(livros->spbIncluir->isVisible());
}

// The label is followed through its states: hidden with no loan open, shown with a link, hidden
// again once a period is set, and shown without a link to a role that cannot set it.
TEST_F(LoanCounterTest, WithNoLoanPeriodTheFormSaysSoAndAnAdminSetsItFromThere) {
    // Today's default: DIAS_EMPRESTIMO 0, said once a loan is open.
    EXPECT_TRUE(form->lblPrazo->isHidden());
    click(form->spbIncluir);
    settle();
    ASSERT_TRUE(!form->lblPrazo->isHidden());
    EXPECT_TRUE(form->lblPrazo->text().startsWith(
        QStringLiteral("A biblioteca não definiu o prazo de empréstimo")));
    EXPECT_TRUE(form->lblPrazo->text().contains(QStringLiteral("href")));
    // Whole on the page, link included.
    EXPECT_LE(form->lblPrazo->sizeHint().width(), form->lblPrazo->width());
    EXPECT_LE(form->lblPrazo->geometry().bottom(), form->tbsCadastro->height());
    // Queued ahead of the link, because the rules dialog is modal and the test gets control back
    // only when it closes. The steps run inside it, and reject() then lets the call return.
    script.then([](QWidget* window) {
        auto* rules = qobject_cast<TfrmParametros*>(window);
        ASSERT_NE(rules, nullptr);
        // It opens on the loan period.
        EXPECT_EQ(rules->focusWidget(), rules->edtDiasEmprestimo);
        // The 0 is selected, so typing replaces it. Otherwise the keys would join it and give 140
        // or 014.
        EXPECT_EQ(rules->edtDiasEmprestimo->selectedText(), QStringLiteral("0"));
        QTest::keyClicks(rules->edtDiasEmprestimo, QStringLiteral("14"));
        rules->btnSalvar->click();
        rules->reject();
    });
    // Answers the box raised by the save button inside the step above, so it must come next in the
    // queue.
    script.answer(QMessageBox::Ok);
    // The signal is emitted directly, which avoids finding the link's position in the text.
    emit form->lblPrazo->linkActivated(QStringLiteral("parametros"));
    EXPECT_EQ(rows(QStringLiteral("SELECT DIAS_EMPRESTIMO FROM PARAMETROS")),
              (QList<VariantList>{{14}}));
    // The label goes away on the loan already open, with no need to reopen the form.
    EXPECT_FALSE(!form->lblPrazo->isHidden());

    // A desk that is not ADMIN is told, with no link.
    database.exec(QStringLiteral("UPDATE PARAMETROS SET DIAS_EMPRESTIMO = 0"));
    mesa::definirPapel(QStringLiteral("BALCAO"));
    // The pending loan is cancelled before the form is destroyed, so the next form starts without
    // one.
    click(form->spbCancelar);
    form.reset();
    form = showForm<TfrmCadEmprestimo>();
    click(form->spbIncluir);
    settle();
    EXPECT_TRUE(!form->lblPrazo->isHidden());
    EXPECT_FALSE(form->lblPrazo->text().contains(QStringLiteral("href")));
}
