// The desk under the library's rules: the form "Parâmetros", the loan form's
// borrower situation and its override of an overdue block, and "Renovar"
// in "Devolução".
#include "client/untCadEmprestimo.h"
#include "client/untDMEmprestimo.h"
#include "client/untDevolucao.h"
#include "client/untParametros.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "tests/client/FormFixture.h"

#include <QLabel>
#include <QSysInfo>

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

// Due dates in these tests are offsets from this one value, so "five days late" holds on whatever
// day they run.
const QDate Today = QDate::currentDate();
// The expected rows follow this column order: {14, 7, 2, 3, "S"} means 14 loan days, 7 renewal
// days, 2 renewals, 3 copies and blocking switched on.
const QString Rules = QStringLiteral("SELECT DIAS_EMPRESTIMO, DIAS_RENOVACAO, MAX_RENOVACOES, "
                                     "MAX_EXEMPLARES, BLOQUEAR_ATRASO FROM PARAMETROS");

// Gives each test the same starting point: one borrower, one book with three copies, and a loan
// whose only line is overdue. The tests then change the rules with UPDATE PARAMETROS and act
// through the forms, reading results back both from the boxes shown and from the tables.
class RegrasFormsTest : public FormFixture {
protected:
    void SetUp() override {
        addPerson(1, QStringLiteral("ANA"));
        addBook(7, QStringLiteral("DOM CASMURRO"), {57, 58, 59});
        // Ana holds copy 57, five days late.
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (9, 1, ?)"),
                      {Today.addDays(-20)});
        // Only the keys and the due date are given. The tests read RENOVACOES of this line as 0
        // and DATA_DEVOLUCAO as null until something changes them.
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, "
                                     "IDEMPRESTIMO, IDLIVRO_ITEM, DATA_PREVISTA) "
                                     "VALUES (90, 9, 57, ?)"),
                      {Today.addDays(-5)});
        // The loan is inserted straight into its tables, so the copy's status has to be set by
        // hand to agree with it. 'E' is also what a loan saved through the form leaves on its
        // copy.
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE IDLIVRO_ITEM = 57"));
        // Keys 9 and 90 above were chosen by hand. Moving the generators past them, and past the
        // 91 used further down, keeps a loan saved by a form from drawing a key already taken.
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO TO 20"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO_ITEM TO 200"));
    }
};

// Builds the question expected when a loan is saved for a borrower with overdue copies. The
// argument is the list of late copies as the form words it, such as "000057 (5 dias)".
SeenBox lendAnyway(const QString& late) {
    return {
        QStringLiteral("A pessoa tem exemplares em atraso (%1). Emprestar mesmo assim ?").arg(late),
        QStringLiteral("Confirmação !"), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No};
}

} // namespace

// Runs in three stages on one open form: refused entries, a good save, then a save that clashes
// with another desk. The last stage depends on the rules the second one stored.
TEST_F(RegrasFormsTest, ParametrosRefusesBadNumbersAndSavesGoodOnes) {
    auto form = showForm<TfrmParametros>();
    EXPECT_EQ(form->edtDiasEmprestimo->text(), QStringLiteral("0"));
    EXPECT_EQ(form->edtMaxRenovacoes->text(), QStringLiteral("2"));
    EXPECT_FALSE(form->chkBloquearAtraso->isChecked());
    // Kept so that each refused save can be shown to have left the whole row as it was.
    const QList<VariantList> before = rows(Rules);
    struct Case {
        // A pointer to member lets the table name an edit box without a form instance; the loop
        // applies it to the open form.
        QLineEdit* TfrmParametros::*box;
        const char* typed;
        QString warning;
    };
    // One case for each kind of bad entry: below the range, above it, not a number, and empty. The
    // empty box has its own wording and does not get the range message.
    const QList<Case> cases = {
        {&TfrmParametros::edtDiasEmprestimo, "-3",
         QStringLiteral("\"Dias de empréstimo\" deve ser um número inteiro de 0 a 3650 !")},
        {&TfrmParametros::edtMaxExemplares, "100000",
         QStringLiteral("\"Máximo de exemplares\" deve ser um número inteiro de 0 a 999 !")},
        {&TfrmParametros::edtDiasRenovacao, "sete",
         QStringLiteral("\"Dias de renovação\" deve ser um número inteiro de 0 a 3650 !")},
        {&TfrmParametros::edtMaxRenovacoes, "",
         QStringLiteral("Preencha \"Máximo de renovações\" !")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Reloads the stored rules so the bad text of the case before is gone. Otherwise "-3"
        // would still be in the first box while the second case expects a warning about another
        // one.
        form->carregar();
        (form.get()->*c.box)->setText(QString::fromUtf8(c.typed));
        // The answer is queued before the click because the box opens, and has to be answered,
        // while the click is being handled.
        script.answer(QMessageBox::Ok);
        click(form->btnSalvar);
        EXPECT_EQ(takeBoxes(), QList<SeenBox>({warningBox(c.warning)}));
        // The box at fault must hold the focus, so the user can correct it at once.
        EXPECT_EQ(form->focusWidget(), form.get()->*c.box);
        EXPECT_EQ(rows(Rules), before);
    }
    form->carregar();
    form->edtDiasEmprestimo->setText(QStringLiteral("14"));
    // The blanks are deliberate: " 3 " must be accepted and stored as 3.
    form->edtMaxExemplares->setText(QStringLiteral(" 3 "));
    form->chkBloquearAtraso->setChecked(true);
    script.answer(QMessageBox::Ok);
    click(form->btnSalvar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({informationBox(QStringLiteral("Dados salvos com êxito !"))}));
    // The two boxes left alone keep their stored values, 7 renewal days and 2 renewals.
    EXPECT_EQ(rows(Rules), (QList<VariantList>{{14, 7, 2, 3, QStringLiteral("S")}}));

    // Another desk changes the rules meanwhile: this save is refused whole
    // and the form shows the rules as stored.
    database.exec(QStringLiteral("UPDATE PARAMETROS SET MAX_EXEMPLARES = 5"));
    // The edit touches a different column from the one the other desk changed. The save must still
    // be refused, since the form was loaded when MAX_EXEMPLARES was 3 and the table now holds 5.
    form->edtDiasRenovacao->setText(QStringLiteral("1"));
    script.answer(QMessageBox::Ok);
    click(form->btnSalvar);
    const QList<SeenBox> refused = takeBoxes();
    // Stops here if there is no box, because the next line indexes the list.
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].text.startsWith(QStringLiteral("Problemas ao salvar ! ")));
    EXPECT_EQ(rows(Rules), (QList<VariantList>{{14, 7, 2, 5, QStringLiteral("S")}}));
    EXPECT_EQ(form->edtDiasRenovacao->text(), QStringLiteral("7"));
    EXPECT_EQ(form->edtMaxExemplares->text(), QStringLiteral("5"));
}

// Every control of "Parâmetros" is whole and drawn over no other: the rules,
// their checkboxes, the notices' group and the buttons below them.
TEST_F(RegrasFormsTest, ParametrosDrawsNoControlOverAnother) {
    auto form = showForm<TfrmParametros>();
    screenshot(form.get(), QStringLiteral("parametros"));
    // A widget's geometry is relative to its parent, so only siblings can be compared. The form
    // and the group are therefore checked in separate passes.
    for (QWidget* parent :
         {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->grpAvisos)}) {
        QList<QWidget*> shown;
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Hidden children take up no visible room, and a child that is a window has its
            // geometry in screen coordinates, so neither can be compared here.
            if (child->isVisible() && !child->isWindow()) {
                shown.append(child);
            }
        }
        for (qsizetype a = 0; a < shown.size(); ++a) {
            const QRect one = shown[a]->geometry();
            const QString name =
                shown[a]->objectName() + QLatin1Char(' ') + shown[a]->property("text").toString();
            EXPECT_TRUE(parent->rect().contains(one)) << name.toStdString() << " leaves its box";
            if (auto* label = qobject_cast<QLabel*>(shown[a])) {
                // A label narrower than its size hint would show its text cut off.
                EXPECT_GE(one.width(), label->sizeHint().width())
                    << name.toStdString() << " is cut";
            }
            // Starting after a compares each pair once. Controls that merely touch pass: one
            // covering x 0 to 9 does not intersect one that starts at 10.
            for (qsizetype b = a + 1; b < shown.size(); ++b) {
                EXPECT_FALSE(one.intersects(shown[b]->geometry()))
                    << name.toStdString() << " / " << shown[b]->objectName().toStdString() << ' '
                    << shown[b]->property("text").toString().toStdString();
            }
        }
    }
}

// Saves the same loan twice, first answering No to the override and then Yes. The loan must
// survive the refusal in the form, since nothing is entered again before the second save.
TEST_F(RegrasFormsTest, ALoanToABlockedBorrowerAsksAndIsRecordedWhenLentAnyway) {
    database.exec(QStringLiteral("UPDATE PARAMETROS SET BLOQUEAR_ATRASO = 'S'"));
    auto form = showForm<TfrmCadEmprestimo>();
    click(form->spbIncluir);
    // The borrower is set in the dataset and not through a control, so the next line asks the tab
    // explicitly to show that person's situation.
    dmEmprestimo.cdsEmprestimoIDPESSOA->setAsInteger(1);
    form->tbsPendencias->mostrarPessoa();
    EXPECT_EQ(form->lblSituacao->text(),
              QStringLiteral("1 exemplar em aberto, 1 em atraso. Não pode emprestar: tem "
                             "exemplar em atraso."));
    dmEmprestimo.cdsEmprestimo_Item.append();
    dmEmprestimo.cdsEmprestimo_ItemIDLIVRO_ITEM->setAsInteger(58);
    dmEmprestimo.cdsEmprestimo_Item.post();

    const QString refusal = QStringLiteral("Problemas ao salvar ! \rA pessoa 000001 tem exemplares "
                                           "em atraso: 000057 (5 dias); não pode levar outros "
                                           "enquanto não os devolver");
    // The answers are used in the order the boxes open: save, do not lend anyway, then acknowledge
    // the refusal.
    script.answer(QMessageBox::Yes).answer(QMessageBox::No).answer(QMessageBox::Ok);
    click(form->spbSalvar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({questionBox(QStringLiteral("Deseja salvar o registro ?")),
                              lendAnyway(QStringLiteral("000057 (5 dias)")), errorBox(refusal)}));
    // The one loan counted is the fixture's, so the refused save stored none.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO")), QList<VariantList>{{1}});

    script.answer(QMessageBox::Yes).answer(QMessageBox::Yes).answer(QMessageBox::Ok);
    click(form->spbSalvar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({questionBox(QStringLiteral("Deseja salvar o registro ?")),
                              lendAnyway(QStringLiteral("000057 (5 dias)")),
                              informationBox(QStringLiteral("Dados salvos com êxito !"))}));
    // The override leaves one row holding the new loan's key, the borrower, this machine's name
    // and the late copies as listed in the question. A single row also shows that the attempt
    // answered No recorded nothing.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT IDEMPRESTIMO, IDPESSOA, ESTACAO, ATRASOS FROM LIBERACAO")),
        (QList<VariantList>{{dmEmprestimo.cdsEmprestimoIDEMPRESTIMO->asInteger(), 1,
                             QSysInfo::machineHostName(), QStringLiteral("000057 (5 dias)")}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = 58")),
              QList<VariantList>{{QStringLiteral("E")}});
}

// Renews the same copy twice under a limit of one. The first renewal succeeds, the second is
// refused, and both results appear in the grid without opening a box.
TEST_F(RegrasFormsTest, DevolucaoRenewsTheCopyOfTheKeyInTheBoxWithinTheLimit) {
    database.exec(QStringLiteral("UPDATE PARAMETROS SET DIAS_RENOVACAO = 10, MAX_RENOVACOES = 1"));
    auto form = showForm<TfrmDevolucao>();
    // Overdue: renewed from today.
    const QString until = clientdataset::formatDate(Today.addDays(10));
    type(form->edtExemplar, QStringLiteral("E000057"));
    click(form->btnRenovar);
    EXPECT_TRUE(takeBoxes().isEmpty());
    EXPECT_EQ(form->grdDevolvidos->item(0, TfrmDevolucao::Situacao)->text(),
              QStringLiteral("Exemplar 000057 renovado: devolver até %1").arg(until));
    EXPECT_EQ(form->DBText6->text(), until);
    EXPECT_TRUE(form->edtExemplar->text().isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT DATA_PREVISTA, RENOVACOES, DATA_DEVOLUCAO FROM "
                                  "EMPRESTIMO_ITEM")),
              (QList<VariantList>{{Today.addDays(10), 1, Variant::null()}}))
        << "renewed, not returned";

    // The bare number finds the same copy as "E000057" did. RENOVACOES is now 1 and the limit is
    // 1, so the line keeps its date and count.
    type(form->edtExemplar, QStringLiteral("57"));
    click(form->btnRenovar);
    EXPECT_TRUE(takeBoxes().isEmpty());
    EXPECT_EQ(form->grdDevolvidos->item(0, TfrmDevolucao::Situacao)->text(),
              QStringLiteral("Não renovado: O exemplar 000057 já foi renovado 1 vez(es); o limite "
                             "é 1"));
    EXPECT_EQ(rows(QStringLiteral("SELECT DATA_PREVISTA, RENOVACOES FROM EMPRESTIMO_ITEM")),
              (QList<VariantList>{{Today.addDays(10), 1}}));
}

// Presses the same button three times under changing rules: all lines refused, one renewed and one
// refused, then both renewed. Each stage starts from the dates and counts the one before left.
TEST_F(RegrasFormsTest, EmAbertoRenewsEveryLineItMayAndListsTheOthersWithTheReason) {
    // A second copy out, not late; the first is five days late.
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, "
                                 "IDLIVRO_ITEM, DATA_PREVISTA) VALUES (91, 9, 58, ?)"),
                  {Today.addDays(2)});
    auto form = showForm<TfrmCadEmprestimo>();
    test::pesquisar(*form, 0, QStringLiteral("9"));
    click(form->spbEditar);
    form->pclPrincipal->setCurrentWidget(form->tbsPendencias);
    ASSERT_EQ(rowCount(form->tbsPendencias->dbPendencias), 2);

    // Blocked by the late copy: neither line is renewed.
    database.exec(QStringLiteral("UPDATE PARAMETROS SET BLOQUEAR_ATRASO = 'S'"));
    // The block applies to the borrower and not to the copy, so the same reason is expected for
    // copy 58, which is not late.
    const QString blocked = QStringLiteral("A pessoa 000001 tem exemplares em atraso: 000057 (5 "
                                           "dias); não pode renovar enquanto não os devolver");
    script.answer(QMessageBox::Ok);
    click(form->tbsPendencias->btnRenovarTodos);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({errorBox(QStringLiteral("Não foi possível renovar ! "
                                                      "\r000057: ") +
                                       blocked + QStringLiteral("\r000058: ") + blocked)}));
    const QString lines =
        QStringLiteral("SELECT IDLIVRO_ITEM, DATA_PREVISTA, RENOVACOES FROM EMPRESTIMO_ITEM "
                       "ORDER BY IDLIVRO_ITEM");
    EXPECT_EQ(rows(lines),
              (QList<VariantList>{{57, Today.addDays(-5), 0}, {58, Today.addDays(2), 0}}));

    // One line at its limit: the other is renewed all the same.
    database.exec(
        QStringLiteral("UPDATE PARAMETROS SET BLOQUEAR_ATRASO = 'N', MAX_RENOVACOES = 1"));
    // Written to the table while the form is open; the refusal expected below shows that the
    // stored count decides.
    database.exec(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET RENOVACOES = 1 WHERE "
                                 "IDLIVRO_ITEM = 58"));
    script.answer(QMessageBox::Ok);
    click(form->tbsPendencias->btnRenovarTodos);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({errorBox(QStringLiteral(
                  "1 exemplar renovado; não foi possível renovar os outros ! \r000058: "
                  "O exemplar 000058 já foi renovado 1 vez(es); o limite é 1"))}));
    // Copy 57 was overdue, so its 7 days run from today and not from the old due date. Copy 58
    // keeps its date and count.
    EXPECT_EQ(rows(lines),
              (QList<VariantList>{{57, Today.addDays(7), 1}, {58, Today.addDays(2), 1}}));

    // Both lines have one renewal, so a limit of 2 allows one more. With 7 renewal days, copy 57
    // goes from today + 7 to today + 14, and copy 58 from today + 2 to today + 9.
    database.exec(QStringLiteral("UPDATE PARAMETROS SET MAX_RENOVACOES = 2"));
    script.answer(QMessageBox::Ok);
    click(form->tbsPendencias->btnRenovarTodos);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({informationBox(QStringLiteral("2 exemplares renovados !"))}));
    // Each from its due date, the first one renewed today already.
    EXPECT_EQ(rows(lines),
              (QList<VariantList>{{57, Today.addDays(14), 2}, {58, Today.addDays(9), 2}}));
    // With copy 57 no longer late, the label must have been refreshed by the renewal itself.
    EXPECT_EQ(form->tbsPendencias->lblSituacao->text(), QStringLiteral("Pode emprestar."));
}
