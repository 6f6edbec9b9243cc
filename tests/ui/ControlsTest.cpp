// The data-aware controls against datasets of a fake module: what a user
// sees and what typing, clicking and the keys do to the dataset.
#include "platform/clientdataset/ClientDataSet.h"
#include "platform/clientdataset/FieldError.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DBText.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UpperCase.h"
#include "tests/clientdataset/FakeAppServer.h"
#include "tests/clientdataset/Packets.h"
#include "tests/support/Printers.h"
#include "tests/ui/ModalScript.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace folio;
using namespace folio::clientdataset;
using namespace folio::ui;
using folio::test::ModalScript;
using folio::test::SeenBox;

namespace {

using State = DataSetState;

// Publishers declared as the desk declares them, on a window of their own.
class ControlsTest : public ::testing::Test {
protected:
    // The order of these members matters. They are destroyed from last to first, so source goes
    // before window, its parent, which would otherwise try to delete a member; and both go before
    // the dataset, the connection and the server they depend on.
    test::FakeAppServer server;
    provider::LocalConnection connection{server};
    ClientDataSet cds{QStringLiteral("cdsEditora")};
    // Fields of cds, read and written at its current record, so their values change as the dataset
    // moves.
    Field* key = nullptr;
    Field* name = nullptr;
    QWidget window;
    DataSource source{&window};

    // Leaves cds bound but closed, so that a test chooses when it opens, before or after the
    // controls are linked. The rows that the tests count on are 1 ATICA, 2 SARAIVA and 3 ROCCO,
    // and the 10 is the size of EDITORA.
    ControlsTest() {
        server.packets[QStringLiteral("dspEditora")] = test::threePublishers();
        test::bindToPublishers(cds, connection);
        auto declared = test::declarePublisherFields(cds, 10);
        key = declared.key;
        name = declared.name;
        window.resize(400, 300);
    }

    void showWindow() {
        window.show();
        window.activateWindow();
        // Focus needs an active window. A failed ASSERT here leaves only this helper; the calling
        // test goes on and fails at its own checks.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The window owns the control. One added after the window is shown stays hidden until its
    // show() is called, as the grid tests do.
    DBEdit* edit(const QString& field, int top) {
        auto* control = new DBEdit(&window);
        control->setGeometry(10, top, 150, 21);
        control->setDataSource(&source);
        control->setDataField(field);
        return control;
    }
};

TEST_F(ControlsTest, DataSourceReportsChangesAndLinkingAnOpenDatasetReportsAtOnce) {
    QStringList seen;
    // Each event becomes a line of text: "data 2 EDITORA" is a change of that one field in state
    // 2, and a null field, meaning the whole record, is written as *.
    source.OnDataChange = [&](DataSource& s, const Field* field) {
        seen << QStringLiteral("data %1 %2")
                    .arg(int(s.state()))
                    .arg(field ? field->fieldName() : QStringLiteral("*"));
    };
    source.OnStateChange = [&](DataSource& s) {
        seen << QStringLiteral("state %1").arg(int(s.state()));
    };
    // The dataset is opened before it is linked, so both lines come from the linking itself, the
    // state ahead of the data.
    cds.open();
    source.setDataSet(&cds);
    EXPECT_EQ(seen, QStringList({"state 1", "data 1 *"}));

    seen.clear();
    cds.next();
    cds.edit();
    name->setAsString(QStringLiteral("ABRIL"));
    cds.post();
    // Traced: next() gives "data 1 *"; edit() gives "state 2" and "data 2 *"; the assignment names
    // its field; post() gives "state 1" and "data 1 *".
    EXPECT_EQ(seen, QStringList({"data 1 *", "state 2", "data 2 *", "data 2 EDITORA", "state 1",
                                 "data 1 *"}));

    // Closing sends the state change alone.
    seen.clear();
    cds.close();
    EXPECT_EQ(seen, QStringList({"state 0"}));

    // Disabled: inactive, and silent until enabled again.
    cds.open();
    seen.clear();
    source.setEnabled(false);
    EXPECT_EQ(source.state(), State::Inactive);
    // The move happens in the dataset, but the disabled source passes nothing on.
    cds.next();
    EXPECT_EQ(seen, QStringList({"state 0"}));
    source.setEnabled(true);
    // The list was not cleared, so the state 0 of the disabling still leads it. Enabling then
    // reports state and data as linking did.
    EXPECT_EQ(seen, QStringList({"state 0", "state 1", "data 1 *"}));
}

TEST_F(ControlsTest, TypingIntoAnEditOfABrowsingRecordPutsItIntoEdit) {
    cds.open();
    source.setDataSet(&cds);
    DBEdit* editora = edit(QStringLiteral("EDITORA"), 10);
    editora->setUpperCase(true);
    DBEdit* codigo = edit(QStringLiteral("IDEDITORA"), 40);
    showWindow();

    // Unfocused, the key shows its display format; the name its field size as limit.
    EXPECT_EQ(codigo->text(), QStringLiteral("000001"));
    EXPECT_EQ(editora->text(), QStringLiteral("ATICA"));
    EXPECT_EQ(editora->maxLength(), 10);

    editora->setFocus();
    editora->selectAll();
    QTest::keyClicks(editora, QStringLiteral("nova editora abc"));
    EXPECT_EQ(cds.state(), State::Edit);
    // The limit cuts the 16 characters typed to the first 10, "NOVA EDITO", and the letters are
    // already capitals on the screen.
    EXPECT_EQ(editora->text(), QStringLiteral("NOVA EDITO"));
    // Nothing reaches the field until the post asks for it.
    EXPECT_EQ(name->asString(), QStringLiteral("ATICA"));
    // The edit still has the focus, so its text has not been handed over by leaving it; the post
    // itself collects it.
    cds.post();
    EXPECT_EQ(name->asString(), QStringLiteral("NOVA EDITO"));

    // A whole number takes no letters; the focus shows the plain number.
    codigo->setFocus();
    EXPECT_EQ(codigo->text(), QStringLiteral("1"));
    // The caret stands after the 1. The x and the y are refused and the 2 is taken, which makes
    // 12.
    QTest::keyClicks(codigo, QStringLiteral("x2y"));
    EXPECT_EQ(codigo->text(), QStringLiteral("12"));
    // Leaving the box puts the text into the field.
    editora->setFocus();
    EXPECT_EQ(key->asInteger(), 12);
    EXPECT_EQ(codigo->text(), QStringLiteral("000012"));

    // Escape puts the field's text back.
    QTest::keyClicks(editora, QStringLiteral("Z"));
    QTest::keyClick(editora, Qt::Key_Escape);
    EXPECT_EQ(editora->text(), QStringLiteral("NOVA EDITO"));
    EXPECT_FALSE(editora->isModified());
}

// Each expected text is as long as its input, even for ß. The edit can therefore replace its text
// while typing goes on without moving the caret, which the next test checks.
TEST(UpperCaseTest, LettersBecomeCapitalsOnlyWhereTheCapitalIsOneWindows1252Character) {
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("nova editora"), QStringLiteral("NOVA EDITORA")},
        {QStringLiteral("àéîõüçñ"), QStringLiteral("ÀÉÎÕÜÇÑ")},
        {QStringLiteral("šžœÿ"), QStringLiteral("ŠŽŒŸ")},
        // "SS" is two characters; Greek capital mu and capital hooked f have no form.
        {QStringLiteral("straße"), QStringLiteral("STRAßE")},
        {QStringLiteral("µm"), QStringLiteral("µM")},
        {QStringLiteral("ƒ"), QStringLiteral("ƒ")},
        {QStringLiteral("123-/,"), QStringLiteral("123-/,")},
    };
    for (const auto& [typed, shown] : cases) {
        // The input is added to a failure's message, since the cases share this one line.
        EXPECT_EQ(upperCased(typed), shown) << typed.toStdString();
    }
}

TEST_F(ControlsTest, UpperCaseKeepsTheTextWholeAndTheCaretAfterWhatWasTyped) {
    cds.open();
    source.setDataSet(&cds);
    DBEdit* editora = edit(QStringLiteral("EDITORA"), 10);
    editora->setUpperCase(true);
    showWindow();
    editora->setFocus();
    editora->selectAll();
    // One key at a time, so that the caret is checked after each. A plain conversion would turn ß
    // into SS, adding a character and leaving the caret one short.
    for (QChar c : QStringLiteral("straße")) {
        QTest::keyClicks(editora, QString(c));
        EXPECT_EQ(editora->cursorPosition(), editora->text().size());
    }
    EXPECT_EQ(editora->text(), QStringLiteral("STRAßE"));
    // Typed in the middle: the caret stays right after it.
    QTest::keyClick(editora, Qt::Key_Home);
    QTest::keyClick(editora, Qt::Key_Right);
    // Home and Right put the caret at 1, after the S, so the µ goes in there and the caret ends at
    // 2. The µ stays small because its capital is no Windows-1252 character.
    QTest::keyClicks(editora, QStringLiteral("µ"));
    EXPECT_EQ(editora->text(), QStringLiteral("SµTRAßE"));
    EXPECT_EQ(editora->cursorPosition(), 2);
    cds.post();
    EXPECT_EQ(name->asString(), QStringLiteral("SµTRAßE"));
}

TEST_F(ControlsTest, NoTypingWithoutAutomaticEditOrIntoAReadOnlyEditOrAClosedDataset) {
    DBEdit* editora = edit(QStringLiteral("EDITORA"), 10);
    source.setDataSet(&cds);
    showWindow();
    editora->setFocus();
    // The source is linked but the dataset is closed, so there is no record that the key could put
    // into edit.
    QTest::keyClicks(editora, QStringLiteral("X"));
    EXPECT_EQ(editora->text(), QString());

    cds.open();
    // With the dataset open, automatic edit is the one thing missing: the text stays and the
    // record keeps browsing.
    source.setAutoEdit(false);
    QTest::keyClicks(editora, QStringLiteral("X"));
    EXPECT_EQ(cds.state(), State::Browse);
    EXPECT_EQ(editora->text(), QStringLiteral("ATICA"));

    // Automatic edit is on again, so the refusal that follows comes from the edit's own read-only
    // setting.
    source.setAutoEdit(true);
    editora->setReadOnly(true);
    QTest::keyClicks(editora, QStringLiteral("X"));
    EXPECT_EQ(cds.state(), State::Browse);
    EXPECT_EQ(editora->text(), QStringLiteral("ATICA"));
}

TEST_F(ControlsTest, ARefusedRequiredFieldTakesTheFocusToItsEdit) {
    cds.open();
    source.setDataSet(&cds);
    DBEdit* codigo = edit(QStringLiteral("IDEDITORA"), 10);
    DBEdit* editora = edit(QStringLiteral("EDITORA"), 40);
    showWindow();
    // The focus starts on the other edit, so finding it on EDITORA afterwards shows that the
    // refusal moved it.
    codigo->setFocus();
    cds.append();
    try {
        cds.post();
        FAIL() << "the post was not refused";
    } catch (const FieldError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Field 'EDITORA' must have a value"));
    }
    EXPECT_TRUE(editora->hasFocus());
    // The refused post leaves the new row pending, so the user can fill in the field and post
    // again.
    EXPECT_EQ(cds.state(), State::Insert);
}

TEST_F(ControlsTest, ATextTheFieldRefusesIsShownAndTheEditKeepsTheFocus) {
    // A server, connection and dataset separate from the fixture's, because this test needs a date
    // field, and that is in the copies nested in a book.
    test::FakeAppServer books;
    provider::LocalConnection link{books};
    data::DataPacket packet = test::booksPacket({{7, QStringLiteral("IRACEMA"), {{1, 1}}}});
    books.packets[QStringLiteral("dspLivro")] = packet;
    ClientDataSet livro(QStringLiteral("cdsLivro"));
    test::declareLayout(livro, test::bookFields());
    ClientDataSet item(QStringLiteral("cdsLivroItem"));
    // The copies take their rows from a field of the book's dataset. They have no provider of
    // their own, and opening livro is enough to fill them.
    item.setDataSetField(livro.findField(QStringLiteral("sqlLivro_Item")));
    test::declareLayout(item, schema::livroItemLayout());
    livro.setConnection(&link);
    livro.setProviderName(QStringLiteral("dspLivro"));
    livro.open();
    DataSource copies;
    copies.setDataSet(&item);
    auto* date = new DBEdit(&window);
    date->setDataSource(&copies);
    date->setDataField(QStringLiteral("DATA_ENTRADA"));
    DBEdit* other = edit(QStringLiteral("EDITORA"), 40);
    showWindow();

    date->setFocus();
    date->selectAll();
    // Typing does not judge the text; "32/13" is refused only when the edit tries to hand it to
    // the field.
    QTest::keyClicks(date, QStringLiteral("32/13"));
    ModalScript script;
    // The box opens inside setFocus() and blocks there, so its answer has to be queued beforehand.
    script.answer(QMessageBox::Ok);
    other->setFocus();
    EXPECT_EQ(script.boxes,
              QList<SeenBox>(
                  {{QStringLiteral("\"32/13\" não é uma data válida para o "
                                   "campo DATA_ENTRADA (dd/mm/aaaa)"),
                    QCoreApplication::applicationName(), QMessageBox::Critical, QMessageBox::Ok}}));
    // This asks which widget holds the focus within the window, which does not depend on the
    // window being active again after the box.
    EXPECT_EQ(window.focusWidget(), date);
    EXPECT_EQ(item.state(), State::Edit);
    // The post stops at the same refusal, with the error to its caller.
    EXPECT_THROW(livro.post(), Error);
    // Emptied first, so that the new date does not join the refused text. The year-first form is
    // taken as well as the dd/mm/aaaa of the message.
    date->setText(QString());
    QTest::keyClicks(date, QStringLiteral("2024-05-02"));
    // Posting the book also posts the pending copy, whose edit still has the focus and the typed
    // text.
    livro.post();
    EXPECT_EQ(item.fieldByName(QStringLiteral("DATA_ENTRADA")).asDate(), QDate(2024, 5, 2));
    // The date edit belongs to window and outlives the local source and datasets, so the link is
    // cut while they all still exist.
    copies.setDataSet(nullptr);
}

TEST_F(ControlsTest, TextShowsTheDisplayFormat) {
    auto* text = new DBText(&window);
    text->setDataSource(&source);
    text->setDataField(QStringLiteral("IDEDITORA"));
    source.setDataSet(&cds);
    // Linked to a closed dataset, the label is empty rather than a formatted zero.
    EXPECT_EQ(text->text(), QString());
    cds.open();
    EXPECT_EQ(text->text(), QStringLiteral("000001"));
    cds.append();
    // The new row's key goes through the same six-digit format, so it reads as zeros. After the
    // cancel and last() the label shows the third record.
    EXPECT_EQ(text->text(), QStringLiteral("000000"));
    cds.cancel();
    cds.last();
    EXPECT_EQ(text->text(), QStringLiteral("000003"));
}

class GridTest : public ControlsTest {
protected:
    DBGrid* grid = nullptr;

    // Runs after the base constructor, with cds still closed, so a test can look at the empty grid
    // before it opens the dataset.
    void SetUp() override {
        grid = new DBGrid(&window);
        grid->setGeometry(0, 0, 400, 200);
        grid->setColumns({{QStringLiteral("IDEDITORA"), QStringLiteral("Código"), -1},
                          {QStringLiteral("EDITORA"), QStringLiteral("Editora"), 200}});
        grid->setDataSource(&source);
        source.setDataSet(&cds);
        showWindow();
    }

    QString cell(int row, int column) {
        // Reads the text from the grid's data model, so it shows what a cell would display, format
        // included, without depending on painting.
        return grid->dataModel()->index(row, column).data().toString();
    }
    // Keys go where the focus is, as the user's do: into the cell editor once it is open.
    static void type(const QString& keys) {
        for (QChar c : keys) {
            // The focus is looked up anew for each key: the first one opens the editor and the
            // rest must go into it. Keys are limited to Latin-1 characters.
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        }
    }
    void clickCell(int row, int column) {
        // The click goes to the viewport, the child widget that shows the cells and receives the
        // mouse.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->cellRect(row, column).center());
    }
};

TEST_F(GridTest, ShowsTheRowsAndMovesWithTheDataset) {
    EXPECT_EQ(grid->dataModel()->columnCount(), 2);
    // The columns come from setColumns() and are there without data; the rows wait for the dataset
    // to open.
    EXPECT_EQ(grid->dataModel()->rowCount(), 0);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Editora"));
    EXPECT_EQ(grid->columnWidth(1), 200);
    cds.open();
    ASSERT_EQ(grid->dataModel()->rowCount(), 3);
    EXPECT_EQ(cell(1, 0), QStringLiteral("000002"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("ROCCO"));

    clickCell(2, 1);
    // Record numbers count from 1 and grid rows from 0, so row 2 is record 3.
    EXPECT_EQ(cds.recNo(), 3);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(cds.recNo(), 2);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    cds.first();
    EXPECT_EQ(grid->currentIndex().row(), 0);

    // A new row shows its pending values; cancelling takes it away.
    cds.append();
    EXPECT_EQ(grid->dataModel()->rowCount(), 4);
    EXPECT_EQ(cell(3, 0), QStringLiteral("000000"));
    EXPECT_EQ(grid->currentIndex().row(), 3);
    cds.cancel();
    EXPECT_EQ(grid->dataModel()->rowCount(), 3);

    // Clicking a row below an untouched new one lands on the row clicked,
    // though the new row goes away on the way.
    cds.first();
    // The blank row goes in at the top and pushes SARAIVA from row 1 to row 2. The click cancels
    // the blank row, everything moves up, and the current row must be 1 again, still on SARAIVA.
    cds.insert();
    ASSERT_EQ(cell(2, 1), QStringLiteral("SARAIVA"));
    clickCell(2, 1);
    EXPECT_EQ(cds.recordCount(), 3);
    EXPECT_EQ(name->asString(), QStringLiteral("SARAIVA"));
    EXPECT_EQ(grid->currentIndex().row(), 1);
    cds.close();
    EXPECT_EQ(grid->dataModel()->rowCount(), 0);
}

TEST_F(GridTest, TypingIntoACellEditsTheRecordAndMovingAwayPostsIt) {
    cds.open();
    clickCell(1, 1);
    grid->setFocus();
    // The A opens the editor and puts the record into edit; BRIL then goes into the editor.
    type(QStringLiteral("ABRIL"));
    EXPECT_EQ(cds.state(), State::Edit);
    ASSERT_NE(grid->cellEditor(), nullptr);
    QTest::keyClick(grid->cellEditor(), Qt::Key_Return);
    // The editor commits once the key is handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->cellEditor() == nullptr; }));
    EXPECT_EQ(name->asString(), QStringLiteral("ABRIL"));
    // Return has only written the text to the field. Moving to the next row posts the record,
    // which counts as one change.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(cds.state(), State::Browse);
    EXPECT_EQ(cds.recNo(), 3);
    EXPECT_EQ(cds.changeCount(), 1);
    EXPECT_EQ(cell(1, 1), QStringLiteral("ABRIL"));

    // A post from elsewhere takes the text of the open editor.
    type(QStringLiteral("XYZ"));
    cds.post();
    EXPECT_EQ(cell(2, 1), QStringLiteral("XYZ"));
    // Checked without waiting: the post closes the editor itself, unlike the Return above.
    EXPECT_EQ(grid->cellEditor(), nullptr);

    // Escape cancels the pending edit; no editing at all with the option off.
    type(QStringLiteral("Q"));
    // Two Escapes are needed: the first closes the cell editor, and the second, sent to the grid,
    // cancels the record's edit.
    QTest::keyClick(grid->cellEditor(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->cellEditor() == nullptr; }));
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(cds.state(), State::Browse);
    EXPECT_EQ(cell(2, 1), QStringLiteral("XYZ"));
    // Takes one flag out of the defaults and leaves the others as they are.
    grid->setOptions(DefaultGridOptions & ~GridOptions(GridOption::Editing));
    QTest::keyClicks(grid, QStringLiteral("Q"));
    EXPECT_EQ(cds.state(), State::Browse);
}

TEST_F(GridTest, TabGoesFromCellToCellAndLeavesPastTheLast) {
    DBEdit* other = edit(QStringLiteral("EDITORA"), 220);
    other->show();
    cds.open();
    // The path from here: Tab to (1,1), Tab to (2,0), which moves the dataset to record 3, Backtab
    // to (1,1), then Tab twice to (2,1), the last cell. One more Tab has nowhere to go in the grid
    // and passes the focus on.
    clickCell(1, 0);
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->currentIndex(), grid->dataModel()->index(1, 1));
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(cds.recNo(), 3);
    EXPECT_EQ(grid->currentIndex(), grid->dataModel()->index(2, 0));
    QTest::keyClick(grid, Qt::Key_Backtab);
    EXPECT_EQ(grid->currentIndex(), grid->dataModel()->index(1, 1));
    QTest::keyClick(grid, Qt::Key_Tab);
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_TRUE(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus()) << "past the last cell";
}

TEST_F(GridTest, CtrlDeleteAsksThePlatformsConfirmationUnlessTheOptionIsOff) {
    cds.open();
    clickCell(1, 0);
    const SeenBox confirm{QStringLiteral("Excluir o registro ?"), QStringLiteral("Confirmação !"),
                          QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel};
    {
        ModalScript script;
        // The key press blocks until the box is answered, so each answer is queued before its key.
        // Cancel keeps three rows and Ok leaves two.
        script.answer(QMessageBox::Cancel);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(script.boxes, QList<SeenBox>({confirm}));
        EXPECT_EQ(cds.recordCount(), 3);
        script.answer(QMessageBox::Ok);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(script.boxes, QList<SeenBox>({confirm, confirm}));
        EXPECT_EQ(cds.recordCount(), 2);
        EXPECT_TRUE(script.unexpected.isEmpty()) << script.unexpected.join(", ").toStdString();
    }
    grid->setOptions(DefaultGridOptions & ~GridOptions(GridOption::ConfirmDelete));
    // No answer is queued: with the option off the row has to go at once, leaving one, and a box
    // would show up in unexpected.
    ModalScript none;
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(cds.recordCount(), 1);
    EXPECT_TRUE(none.unexpected.isEmpty());
}

TEST_F(GridTest, LeavingTheGridCancelsAnUntouchedInsertedRow) {
    DBEdit* other = edit(QStringLiteral("EDITORA"), 220);
    other->show();
    cds.open();
    grid->setFocus();
    cds.append();
    // Nothing was entered in the new row, so losing the focus cancels it and the three records
    // remain.
    other->setFocus();
    EXPECT_EQ(cds.state(), State::Browse);
    EXPECT_EQ(cds.recordCount(), 3);

    // A touched one stays.
    grid->setFocus();
    cds.append();
    // One assigned field is enough to make the row count as touched; leaving the grid then neither
    // cancels nor posts it.
    name->setAsString(QStringLiteral("NOVA"));
    other->setFocus();
    EXPECT_EQ(cds.state(), State::Insert);
}

// The model raises no box: a text its field refuses answers false and
// changes nothing; the grid, committing its editor, shows the error.
TEST_F(GridTest, ARefusedCellTextIsShownByTheGridNotByItsModel) {
    cds.open();
    // The model is called directly, without the grid's help, so the test puts the record into edit
    // itself.
    cds.edit();
    const QModelIndex keyCell = grid->dataModel()->index(0, 0);
    {
        ModalScript none;
        // Eleven digits do not fit a 32-bit integer, whose largest value is 2147483647. The 42
        // below shows that the same cell takes a number that does fit.
        EXPECT_FALSE(grid->dataModel()->setData(keyCell, QStringLiteral("99999999999")));
        EXPECT_TRUE(none.boxes.isEmpty());
        EXPECT_TRUE(none.unexpected.isEmpty()) << none.unexpected.join(", ").toStdString();
        EXPECT_EQ(key->asInteger(), 1);
        EXPECT_TRUE(grid->dataModel()->setData(keyCell, QStringLiteral("42")));
        EXPECT_EQ(key->asInteger(), 42);
    }
    // Brings the key back to 1, the value that the second half starts from and must still find at
    // its end.
    cds.cancel();

    clickCell(0, 0);
    grid->setFocus();
    type(QStringLiteral("99999999999"));
    ASSERT_NE(grid->cellEditor(), nullptr);
    ModalScript script;
    script.answer(QMessageBox::Ok);
    QTest::keyClick(grid->cellEditor(), Qt::Key_Return);
    // The editor commits after the key has been handled, so the box may come later than keyClick()
    // returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !script.boxes.isEmpty(); }));
    EXPECT_EQ(script.boxes,
              QList<SeenBox>(
                  {{QStringLiteral("\"99999999999\" não é um número inteiro válido para o campo "
                                   "IDEDITORA"),
                    QCoreApplication::applicationName(), QMessageBox::Critical, QMessageBox::Ok}}));
    EXPECT_EQ(key->asInteger(), 1);
}

// A data source and its controls may outlive their dataset: they see it
// closed, and touch nothing of it afterwards.
TEST_F(ControlsTest, ControlsOutlivingTheirDatasetSeeItClosed) {
    // Held by a pointer so that the test can destroy it halfway, while the source and the controls
    // live on.
    auto publishers = std::make_unique<ClientDataSet>(QStringLiteral("cdsOutra"));
    test::bindToPublishers(*publishers, connection);
    test::declarePublisherFields(*publishers);
    DataSource outer(&window);
    auto* grid = new DBGrid(&window);
    grid->setGeometry(0, 40, 400, 150);
    grid->setDataSource(&outer);
    auto* text = new DBEdit(&window);
    text->setGeometry(10, 200, 150, 21);
    text->setDataSource(&outer);
    text->setDataField(QStringLiteral("EDITORA"));
    outer.setDataSet(publishers.get());
    publishers->open();
    showWindow();
    ASSERT_EQ(grid->dataModel()->rowCount(), 3);
    ASSERT_EQ(text->text(), QStringLiteral("ATICA"));
    int stateChanges = 0;
    QObject::connect(&outer, &DataSource::stateChanged, [&] { ++stateChanges; });

    // The dataset is destroyed while open, without a close() before it. The source must let go of
    // it and report one single change of state.
    publishers.reset();
    EXPECT_EQ(outer.dataSet(), nullptr);
    EXPECT_EQ(outer.state(), State::Inactive);
    EXPECT_EQ(stateChanges, 1);
    EXPECT_EQ(grid->dataModel()->rowCount(), 0);
    EXPECT_EQ(text->text(), QString());
    // Painting, keys and typing reach nothing of the dataset that went.
    window.repaint();
    // The grid and the edit are still linked to the source. With its dataset gone, the Down key
    // has no record to move to and the X no field to go into.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("X"));
    EXPECT_EQ(outer.state(), State::Inactive);
}

TEST_F(ControlsTest, NavigatorFollowsTheDatasetAndAsksBeforeDeleting) {
    auto* navigator = new DBNavigator(&window);
    navigator->setGeometry(0, 0, 300, 25);
    navigator->setVisibleButtons({NavigatorButton::First, NavigatorButton::Prior,
                                  NavigatorButton::Next, NavigatorButton::Last,
                                  NavigatorButton::Delete, NavigatorButton::Edit,
                                  NavigatorButton::Post, NavigatorButton::Cancel});
    navigator->setDataSource(&source);
    source.setDataSet(&cds);
    showWindow();
    auto enabled = [&] {
        // Ten flags in the order of the list below: First, Prior, Next, Last, Insert, Delete,
        // Edit, Post, Cancel, Refresh. Hidden buttons are included, since they are enabled and
        // disabled as well.
        QString flags;
        for (NavigatorButton which :
             {NavigatorButton::First, NavigatorButton::Prior, NavigatorButton::Next,
              NavigatorButton::Last, NavigatorButton::Insert, NavigatorButton::Delete,
              NavigatorButton::Edit, NavigatorButton::Post, NavigatorButton::Cancel,
              NavigatorButton::Refresh}) {
            flags += navigator->button(which)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        }
        return flags;
    };
    auto click = [&](NavigatorButton which) {
        QTest::mouseClick(navigator->button(which), Qt::LeftButton);
    };
    EXPECT_EQ(enabled(), QStringLiteral("0000000000"));
    cds.open();
    // On the first record First and Prior are off, as are Post and Cancel with nothing pending. On
    // the last record, below, Next and Last are off instead.
    EXPECT_EQ(enabled(), QStringLiteral("0011111001"));
    click(NavigatorButton::Last);
    EXPECT_EQ(cds.recNo(), 3);
    EXPECT_EQ(enabled(), QStringLiteral("1100111001"));
    click(NavigatorButton::Edit);
    // While editing, Post and Cancel come on, and Edit and Refresh go off; the buttons for moving
    // still follow the position.
    EXPECT_EQ(enabled(), QStringLiteral("1100110110"));
    click(NavigatorButton::Cancel);
    EXPECT_EQ(cds.state(), State::Browse);
    // Hidden buttons take no room: the eight shown share the width.
    EXPECT_TRUE(navigator->button(NavigatorButton::Insert)->isHidden());
    // 300 pixels over eight buttons are 37 each with 4 left over. First gets one of those, and
    // Cancel ends on pixel 299, so the row fills the whole width.
    EXPECT_EQ(navigator->button(NavigatorButton::First)->width(), 300 / 8 + 1);
    EXPECT_EQ(navigator->button(NavigatorButton::Cancel)->geometry().right(), 299);

    ModalScript script;
    // Two answers in order: the first click on Delete is cancelled and keeps three rows, the
    // second is confirmed and leaves two. finished() then checks that both were used.
    script.answer(QMessageBox::Cancel).answer(QMessageBox::Ok);
    click(NavigatorButton::Delete);
    EXPECT_EQ(cds.recordCount(), 3);
    click(NavigatorButton::Delete);
    EXPECT_EQ(cds.recordCount(), 2);
    EXPECT_EQ(script.boxes.size(), 2);
    EXPECT_TRUE(script.finished());
}

TEST(MessageBoxTest, ShowsTextTitleIconAndButtonsAndAnswersTheButtonClicked) {
    struct Case {
        MessageIcon icon;
        MessageButtons buttons;
        QMessageBox::StandardButton click;
        QMessageBox::Icon shownIcon;
        QMessageBox::StandardButtons shownButtons;
        MessageAnswer answer;
    };
    // The first two cases differ only in the button clicked, so the answer must come from the
    // click and not from the icon or the set of buttons.
    const QList<Case> cases = {
        {MessageIcon::Information, MessageButtons::YesNo, QMessageBox::Yes,
         QMessageBox::Information, QMessageBox::Yes | QMessageBox::No, MessageAnswer::Yes},
        {MessageIcon::Information, MessageButtons::YesNo, QMessageBox::No, QMessageBox::Information,
         QMessageBox::Yes | QMessageBox::No, MessageAnswer::No},
        {MessageIcon::Error, MessageButtons::Ok, QMessageBox::Ok, QMessageBox::Critical,
         QMessageBox::Ok, MessageAnswer::Ok},
        {MessageIcon::Warning, MessageButtons::OkCancel, QMessageBox::Cancel, QMessageBox::Warning,
         QMessageBox::Ok | QMessageBox::Cancel, MessageAnswer::Cancel},
    };
    for (const Case& c : cases) {
        ModalScript script;
        script.answer(c.click);
        const QString text = QStringLiteral("Problemas ao consultar dados !\rErro : <b>x</b>");
        EXPECT_EQ(messageBox(text, QStringLiteral("Erro !"), c.icon, c.buttons), c.answer);
        EXPECT_EQ(script.boxes,
                  QList<SeenBox>({{text, QStringLiteral("Erro !"), c.shownIcon, c.shownButtons}}));
    }

    // Shown as plain text, the carriage return breaking the line.
    ModalScript script;
    QString shown;
    // Gives the open box to the test itself, to look at what a recorded box does not hold. The
    // function has to click a button, or messageBox() would not return.
    script.then([&](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        shown = box->text();
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->button(QMessageBox::Ok)->click();
    });
    messageBox(QStringLiteral("A\rB"), QStringLiteral("T"), MessageIcon::Error, MessageButtons::Ok);
    EXPECT_EQ(shown, QStringLiteral("A\nB"));
}

TEST(MessageBoxTest, EnterAnswersTheSafeButtonAndTheTitleIsNeverCut) {
    struct Case {
        MessageButtons buttons;
        MessageAnswer enter; // what Enter answers
    };
    const QList<Case> cases = {
        {MessageButtons::YesNo, MessageAnswer::Yes},
        {MessageButtons::YesNoDefaultNo, MessageAnswer::No},
        {MessageButtons::OkCancel, MessageAnswer::Ok},
        {MessageButtons::OkCancelDefaultCancel, MessageAnswer::Cancel},
        {MessageButtons::Ok, MessageAnswer::Ok},
    };
    // Longer than the text "Sim ?", so a box sized by its text alone would be too narrow for it.
    const QString title = QStringLiteral("Confirmação !");
    for (const Case& c : cases) {
        ModalScript script;
        int wide = 0;
        script.then([&](QWidget* window) {
            // The width is taken while the box is still open; the Enter after it closes the box
            // and gives the answer under test.
            wide = window->sizeHint().width();
            QTest::keyClick(window, Qt::Key_Return);
        });
        EXPECT_EQ(messageBox(QStringLiteral("Sim ?"), title, MessageIcon::Warning, c.buttons),
                  c.enter);
        // A short text still leaves room for the whole title in the title bar.
        const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
        // The title is measured in the font of a title bar, which may differ from the box's own,
        // and 150 pixels are added to it.
        EXPECT_GE(wide, metrics.horizontalAdvance(title) + 150);
    }
    // The platform's question before a row is deleted: Enter keeps the row.
    ModalScript script;
    script.then([](QWidget* window) { QTest::keyClick(window, Qt::Key_Return); });
    // False means that the row stays: Enter must land on Cancel, although the box also offers Ok.
    EXPECT_FALSE(confirmDelete());
}

TEST(ErrorBoxTest, AnErrorOfAHandlerIsShownWithItsMessageAndTheProgramsName) {
    QToolButton button;
    int runs = 0;
    // onClick() puts the error handling around the function, so the exception ends in a box and
    // click() returns normally instead of throwing through Qt's event code.
    onClick(&button, [&] {
        ++runs;
        throw Error(
            QStringLiteral("Windows socket error: Connection refused (111), on API 'connect'"));
    });
    ModalScript script;
    script.answer(QMessageBox::Ok);
    button.click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(
        script.boxes,
        QList<SeenBox>(
            {{QStringLiteral("Windows socket error: Connection refused (111), on API 'connect'"),
              QCoreApplication::applicationName(), QMessageBox::Critical, QMessageBox::Ok}}));
    script.answer(QMessageBox::Ok);
    // handled() answers false when the function threw and true when it ran to its end. An
    // exception of the standard library is shown by its what() text.
    EXPECT_FALSE(handled([] { throw std::runtime_error("plain"); }));
    // The script keeps the box of the click above too, so the newest one is the last.
    EXPECT_EQ(script.boxes.last().text, QStringLiteral("plain"));
    EXPECT_TRUE(handled([] {}));
}

} // namespace
