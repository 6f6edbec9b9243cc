// The loan data module as the loan form uses it, against the real loan
// module and database in the same process.
#include "platform/clientdataset/FieldError.h"
#include "platform/variant/Error.h"
#include "tests/client/DeskFixture.h"
#include "tests/support/Printers.h"

using namespace folio;
using namespace folio::clientdataset;
using folio::test::DeskFixture;

namespace {

const QDate Today = QDate::currentDate();

// The tests follow the form's course: incluir() or editar() opens a loan, lend() adds lines,
// salvar() posts and sends it. New rows carry provisional keys until the save brings back those of
// the server.
class DMEmprestimoTest : public DeskFixture {
protected:
    ClientDataSet& loan = dmEmprestimo.cdsEmprestimo;
    ClientDataSet& lines = dmEmprestimo.cdsEmprestimo_Item;

    void SetUp() override {
        // Person 1 and copies 57 to 59 of book 7 are there at the start of each test; addLoan()
        // and lend() rely on them.
        addPerson(1, QStringLiteral("ANA"));
        addBook(7, QStringLiteral("DOM CASMURRO"), {57, 58, 59});
    }

    // A loan in the database, its lines with the given keys and copies, none returned.
    void addLoan(int key, const QList<QPair<int, int>>& keysAndCopies) {
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (?, 1, DATE '2024-03-01')"),
                      {key});
        for (const auto& [line, copy] : keysAndCopies) {
            database.exec(
                QStringLiteral(
                    "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
                    "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (?, ?, ?, DATE '2024-03-15', NULL)"),
                {line, key, copy});
            // The rows are written without the client, so the copy is marked 'E' here, the status
            // a saved loan leaves behind.
            database.exec(
                QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE IDLIVRO_ITEM = ?"),
                {copy});
        }
    }

    // "Adicionar ->" for the available copy of book 7 whose key is copy.
    bool lend(int copy) {
        // The search is made anew on each call, so copies lent by an earlier save are no longer
        // listed, while copies added to an unsaved loan still are.
        buscarLivro(QStringLiteral("7"));
        ClientDataSet& lookup = dmEmprestimo.cdsBuscaLivros;
        for (lookup.first(); !lookup.eof(); lookup.next()) {
            if (lookup.fieldByName(QStringLiteral("IDLIVRO_ITEM")).asInteger() == copy) {
                // adicionar() takes the lookup's current row, so the loop returns before next()
                // can move on.
                return adicionar();
            }
        }
        // Tells a copy missing from the lookup apart from one that adicionar() refused, since both
        // give false.
        ADD_FAILURE() << "copy " << copy << " is not available";
        return false;
    }

    QList<VariantList> lineValues() {
        QList<VariantList> seen;
        // The walk moves the cursor and leaves the last line current. The values are the line's
        // key, copy, due date and loan key.
        for (lines.first(); !lines.eof(); lines.next()) {
            seen << VariantList{dmEmprestimo.cdsEmprestimo_ItemIDEMPRESTIMO_ITEM->value(),
                                dmEmprestimo.cdsEmprestimo_ItemIDLIVRO_ITEM->value(),
                                dmEmprestimo.cdsEmprestimo_ItemDATA_PREVISTA->value(),
                                dmEmprestimo.cdsEmprestimo_ItemIDEMPRESTIMO->value()};
        }
        return seen;
    }

    QString status(int copy) {
        return database
            .scalar(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = ?"), {copy})
            .toString();
    }
};

} // namespace

// Follows the keys through a save: the loan goes from 0 to 41, and its lines from 1 and 2 to 71
// and 72.
TEST_F(DMEmprestimoTest, ANewLoanIsDatedTodayAndItsLinesNumberedFromOne) {
    // The generators are set far from the provisional keys, so a key that was not replaced cannot
    // pass for one from the server.
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO TO 40"));
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO_ITEM TO 70"));
    incluir(loan);
    EXPECT_EQ(dmEmprestimo.cdsEmprestimoDATA_EMPRESTIMO->value(), Variant(Today));
    EXPECT_EQ(dmEmprestimo.cdsEmprestimoIDEMPRESTIMO->displayText(), QStringLiteral("000000"));
    dmEmprestimo.cdsEmprestimoIDPESSOA->setAsInteger(1);
    dmEmprestimo.cdsEmprestimoPESSOA->setAsString(QStringLiteral("ANA"));

    lines.insert();
    EXPECT_EQ(dmEmprestimo.cdsEmprestimo_ItemIDLIVRO_ITEM->displayText(), QStringLiteral("000000"))
        << "no copy chosen yet";
    // The trial line is dropped, so the first real line still gets key 1.
    lines.cancel();

    ASSERT_TRUE(lend(57));
    EXPECT_EQ(dmEmprestimo.cdsEmprestimo_ItemLIVRO->asString(), QStringLiteral("DOM CASMURRO"));
    EXPECT_EQ(dmEmprestimo.cdsEmprestimo_ItemIDLIVRO_ITEM->displayText(), QStringLiteral("000057"));
    ASSERT_TRUE(lend(58));
    // Copy 57 came first and got key 1; copy 58 got 1 + 1 = 2 and stands above it. Both point to
    // loan 0, the key of a loan not yet saved.
    EXPECT_EQ(lineValues(), QList<VariantList>({{2, 58, Today, 0}, {1, 57, Today, 0}}))
        << "each line is inserted before the current one";

    ASSERT_EQ(salvar(loan), 0);
    EXPECT_EQ(dmEmprestimo.cdsEmprestimoIDEMPRESTIMO->value(), Variant(41));
    // Keys in the order the lines were added; the client holds the server's.
    EXPECT_EQ(lineValues(), QList<VariantList>({{72, 58, Today, 41}, {71, 57, Today, 41}}));
    EXPECT_EQ(rows(QStringLiteral(
                  "SELECT IDEMPRESTIMO_ITEM, IDLIVRO_ITEM, IDEMPRESTIMO FROM EMPRESTIMO_ITEM "
                  "ORDER BY IDEMPRESTIMO_ITEM")),
              QList<VariantList>({{71, 57, 41}, {72, 58, 41}}));
    EXPECT_EQ(status(57), QStringLiteral("E"));
    EXPECT_EQ(status(58), QStringLiteral("E"));

    // Adding to the saved loan, which browses, puts it into edit.
    ASSERT_EQ(loan.state(), DataSetState::Browse);
    ASSERT_TRUE(lend(59));
    EXPECT_EQ(loan.state(), DataSetState::Edit);
    // The highest key the client holds is now 72, so the new line gets 73 until it is saved.
    EXPECT_EQ(dmEmprestimo.cdsEmprestimo_ItemIDEMPRESTIMO_ITEM->value(), Variant(73));
}

// The fetched lines have keys 120 and 121, so the added one takes 121 + 1 = 122 and the key of its
// loan, 40.
TEST_F(DMEmprestimoTest, ALineAddedToAFetchedLoanFollowsItsHighestLineKey) {
    addLoan(40, {{120, 57}, {121, 58}});
    pesquisar(dmEmprestimo.cdsEmprestimoPesquisa, 0, QStringLiteral("40"));
    // Opens the loan on which the search stands; index 0 above searched by key, so that is loan
    // 40.
    editar(loan, dmEmprestimo.cdsEmprestimoPesquisa);
    ASSERT_EQ(loan.state(), DataSetState::Edit);
    EXPECT_EQ(dmEmprestimo.cdsEmprestimoPESSOA->asString(), QStringLiteral("ANA"));

    ASSERT_TRUE(lend(59));
    EXPECT_EQ(dmEmprestimo.cdsEmprestimo_ItemIDEMPRESTIMO_ITEM->value(), Variant(122));
    EXPECT_EQ(dmEmprestimo.cdsEmprestimo_ItemIDEMPRESTIMO->value(), Variant(40));
    ASSERT_EQ(salvar(loan), 0);
    EXPECT_EQ(status(59), QStringLiteral("E"));
    EXPECT_EQ(database.scalar(
                  QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM WHERE IDEMPRESTIMO = 40")),
              Variant(qint64(3)));
}

TEST_F(DMEmprestimoTest, TheDuplicateCheckOfAdicionarWorksThroughTheFilter) {
    incluir(loan);
    dmEmprestimo.cdsEmprestimoIDPESSOA->setAsInteger(1);
    ASSERT_TRUE(lend(57));
    ASSERT_TRUE(lend(58));

    // A pending change of a line is posted by the check, and the copy
    // already lent is not added again.
    lines.last();
    // New lines go on top, so the last one is copy 57's. Its edit is left open on purpose: the new
    // due date must survive the check.
    lines.edit();
    dmEmprestimo.cdsEmprestimo_ItemDATA_PREVISTA->setAsDate(Today.addDays(14));
    // Nothing has been saved, so the database still lists copy 57 as available. The refusal can
    // only come from the loan's own lines.
    EXPECT_FALSE(lend(57));
    EXPECT_EQ(lines.state(), DataSetState::Browse);
    // A filter left on would hide lines from the form; both must be visible again after a refusal.
    EXPECT_FALSE(lines.filtered());
    EXPECT_EQ(lines.recordCount(), 2);
    EXPECT_EQ(lines.recNo(), 1) << "the check leaves the first line current";
    lines.last();
    EXPECT_EQ(dmEmprestimo.cdsEmprestimo_ItemDATA_PREVISTA->value(), Variant(Today.addDays(14)));

    // The check needs a lookup row: with an empty lookup the filter has no
    // value and is refused.
    buscarLivro(QStringLiteral("999"));
    EXPECT_THROW(adicionar(), Error);
    // The filter must be off even when adicionar() ends with an exception.
    EXPECT_FALSE(lines.filtered());
    EXPECT_EQ(lines.recordCount(), 2);
}

TEST_F(DMEmprestimoTest, AReturnIsSavedAsAChangeOfItsLine) {
    addLoan(40, {{120, 57}, {121, 58}});
    pesquisar(dmEmprestimo.cdsEmprestimoPesquisa, 0, QStringLiteral("40"));
    editar(loan, dmEmprestimo.cdsEmprestimoPesquisa);
    for (lines.first(); dmEmprestimo.cdsEmprestimo_ItemIDEMPRESTIMO_ITEM->asInteger() != 121;
         lines.next()) {
    }
    lines.edit();
    dmEmprestimo.cdsEmprestimo_ItemDATA_DEVOLUCAO->setAsDate(Today);
    ASSERT_EQ(salvar(loan), 0); // saving posts the pending line first
    EXPECT_EQ(status(58), QStringLiteral("D"));
    EXPECT_EQ(status(57), QStringLiteral("E"));
    EXPECT_EQ(database.scalar(QStringLiteral(
                  "SELECT DATA_DEVOLUCAO FROM EMPRESTIMO_ITEM WHERE IDEMPRESTIMO_ITEM = 121")),
              Variant(Today));
}

TEST_F(DMEmprestimoTest, ARefusedSaveAnswersOneAndKeepsTheLoan) {
    incluir(loan);
    dmEmprestimo.cdsEmprestimoIDPESSOA->setAsInteger(1);
    ASSERT_TRUE(lend(57));
    buscarLivro(QStringLiteral("7")); // the lookup as it stands now, before the save
    ASSERT_EQ(salvar(loan), 0);

    // A second loan of the same copy, from a lookup made before the first was saved.
    incluir(loan);
    dmEmprestimo.cdsEmprestimoIDPESSOA->setAsInteger(1);
    // adicionar() is called directly because lend() would search again, and the saved copy would
    // no longer be offered. The old lookup still has it.
    ASSERT_TRUE(adicionar());
    // salvar() returns the number of refused records. The loan is posted on the client, hence
    // Browse below, but the server does not take it.
    EXPECT_EQ(salvar(loan), 1);
    EXPECT_EQ(loan.state(), DataSetState::Browse);
    EXPECT_EQ(dmEmprestimo.cdsEmprestimoIDEMPRESTIMO->value(), Variant(0)) << "no key came back";
    EXPECT_EQ(loan.changeCount(), 2) << "the loan and its line stay in the log";
    // Only the first loan is stored: the refused one left no header behind without its line.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO")),
              Variant(qint64(1)));
}
