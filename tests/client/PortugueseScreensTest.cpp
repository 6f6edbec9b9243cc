// The desk in Brazilian Portuguese on a machine whose locale is C (the test
// runs with LC_ALL=C): dates as dd/mm/aaaa, numbers, and no English word of
// Qt's own on any form, box, dialog or context menu of the desk; and
// FOLIO_LOCALE choosing another language.
#include "client/DeskLocale.h"
#include "client/untAtrasos.h"
#include "client/untCadEditora.h"
#include "client/untCadEmprestimo.h"
#include "client/untCadLivro.h"
#include "client/untCadPessoa.h"
#include "client/untDevolucao.h"
#include "client/untEtiquetas.h"
#include "client/untMenu.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "platform/ui/MessageBox.h"
#include "platform/variant/Error.h"
#include "tests/client/FormFixture.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabWidget>

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

// Qt's own English words that its Portuguese translation replaces: buttons,
// dialog and menu entries, month and day names (the ones that differ in
// Portuguese: "mar", "jun", "jul" and "nov" are the same).
const QStringList English = {
    "Yes",
    "No",
    "Cancel",
    "Close",
    "Open",
    "Save",
    "Print",
    "Printer",
    "Properties",
    "Options",
    "Copies",
    "Pages",
    "Page",
    "Undo",
    "Redo",
    "Cut",
    "Copy",
    "Paste",
    "Delete",
    "Select All",
    "Apply",
    "Help",
    "Back",
    "Forward",
    "Look in",
    "File name",
    "Files of type",
    "Date Modified",
    "Orientation",
    "Portrait",
    "Landscape",
    "Margins",
    "Collate",
    "Reverse",
    "Preview",
    "Zoom",
    "Fit",
    "Next",
    "Previous",
    "First",
    "Last",
    "Jan",
    "Feb",
    "Apr",
    "May",
    "Aug",
    "Sep",
    "Oct",
    "Dec",
    "January",
    "February",
    "April",
    "August",
    "October",
    "December",
    "Mon",
    "Tue",
    "Wed",
    "Thu",
    "Fri",
    "Sat",
    "Sun",
    "Monday",
    "Sunday",
    "Today",
    // and our own data-aware controls' (the navigator's hints, the grid's box).
    "record",
    "Prior",
    "Insert",
    "Edit",
    "Post",
    "Refresh",
    "Confirm",
};

// Every text the window and its children show: captions, titles, items,
// headers, menu and tool bar entries.
QStringList shownTexts(QWidget* window) {
    QStringList texts;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren returns the descendants but not the window itself, whose title and actions
    // count as well. Hidden children are included, so pages behind other tabs are read without
    // being opened.
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        texts << widget->windowTitle() << widget->toolTip();
        for (const QAction* action : widget->actions()) {
            texts << action->text() << action->iconText();
        }
        // Each widget takes at most one branch of this chain. The date edit is tested separately
        // below, because it needs its calendar as well as its text.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts << button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            texts << group->title();
        } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                texts << tabs->tabText(i);
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // All the items are read, not just the current one, so the list need not be dropped
            // down.
            for (int i = 0; i < combo->count(); ++i) {
                texts << combo->itemText(i);
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            texts << edit->text() << edit->placeholderText();
            // The edit box's own context menu.
            std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
            // The menu is built but never shown. createStandardContextMenu hands it to the caller,
            // so the unique_ptr has to free it.
            for (const QAction* action : menu->actions()) {
                texts << action->text();
            }
        } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            if (QAbstractItemModel* model = header->model()) {
                // At most twenty headers are read, which bounds the work on a wide model.
                for (int i = 0; i < std::min(model->columnCount(), 20); ++i) {
                    texts << model->headerData(i, header->orientation()).toString();
                }
            }
        }
        if (auto* date = qobject_cast<QDateEdit*>(widget)) {
            texts << date->text();
            // Qt gives a calendar only to a date edit with the calendar popup switched on, and may
            // create it at this call. It can therefore be absent from the children collected
            // above, and is walked on its own.
            if (date->calendarWidget()) {
                texts << shownTexts(date->calendarWidget());
            }
        }
    }
    return texts;
}

// The English words found in texts, with the text each was found in.
QStringList englishIn(const QStringList& texts) {
    QStringList found;
    // Taken by value, because the next step changes the text.
    for (QString text : texts) {
        // The mnemonic mark can stand inside a word: "Pr&int" would otherwise be seen as "Pr" and
        // "int" and slip past the search.
        text.remove(QLatin1Char('&'));
        for (const QString& word : English) {
            // Only whole words in the same case match, so "Post" is not found in "Posto", nor
            // "Page" in "Pages", which has its own entry in the list.
            const QRegularExpression whole(QStringLiteral("\\b%1\\b").arg(word));
            if (whole.match(text).hasMatch()) {
                found << word + QStringLiteral(" in \"") + text + QLatin1Char('"');
            }
        }
    }
    return found;
}

// The language is installed before each test builds its first form, so that captions set during
// construction are already translated.
class PortugueseScreensTest : public FormFixture {
protected:
    std::unique_ptr<DeskLocale> language;
    void SetUp() override {
        // In a Portuguese environment the tests could pass without DeskLocale doing anything, so
        // another locale stops the test here.
        ASSERT_EQ(qgetenv("LC_ALL"), QByteArray("C")) << "the test runs in the C locale";
        // Must come before DeskLocale is created: a value left in the variable would choose the
        // language in place of the default.
        qunsetenv("FOLIO_LOCALE");
        language = std::make_unique<DeskLocale>(*qApp);
        // Without Qt's translation file every later check would fail on Qt's own words; this stops
        // with the name of the package instead.
        ASSERT_TRUE(language->translated()) << "Qt's Portuguese (qt6-translations-l10n)";
    }
    void TearDown() override { language.reset(); }

    // Builds one form, shows it so that texts set on showing are present, and frees it on return.
    // Only copied strings are left, so the forms never pile up on one another.
    template <class Form> QStringList textsOf(QWidget* owner) {
        auto form = std::make_unique<Form>(modules, owner);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return shownTexts(form.get());
    }
};

TEST_F(PortugueseScreensTest, DatesAndNumbersAreBrazilianWhateverTheMachine) {
    EXPECT_EQ(clientdataset::formatDate(QDate(2026, 12, 21)), QStringLiteral("21/12/2026"));
    // A QLocale built without arguments is the program's default, so this shows that the language
    // was set for the whole program and not just inside DeskLocale.
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1.234,5"));
    EXPECT_EQ(language->locale().name(), QStringLiteral("pt_BR"));
}

TEST_F(PortugueseScreensTest, NoEnglishWordOfQtOnAnyFormOfTheDesk) {
    TfrmMenu menu(modules);
    menu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QStringList texts = shownTexts(&menu);
    screenshot(&menu, QStringLiteral("menu"));
    // The menu is the owner of each form in turn and has to outlive them all.
    texts << textsOf<TfrmCadEditora>(&menu) << textsOf<TfrmCadLivro>(&menu)
          << textsOf<TfrmCadPessoa>(&menu) << textsOf<TfrmCadEmprestimo>(&menu)
          << textsOf<TfrmDevolucao>(&menu) << textsOf<TfrmAtrasos>(&menu)
          << textsOf<TfrmEtiquetas>(&menu);
    // Comparing with an empty list, rather than checking a size, makes a failure print each
    // English word together with the text that holds it.
    EXPECT_EQ(englishIn(texts), QStringList());
    // The check finds what it looks for.
    EXPECT_EQ(englishIn({QStringLiteral("&Yes"), QStringLiteral("21 Dec 2026")}).size(), 2);
}

TEST_F(PortugueseScreensTest, NoEnglishWordOfQtOnItsBoxesAndDialogs) {
    QStringList texts;
    // The handler has to be queued before the box is opened, because messageBox does not return
    // until a button is pressed. The texts are gathered while the box is still on screen.
    script.then([&](QWidget* box) {
        texts << shownTexts(box);
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
    });
    ui::messageBox(QStringLiteral("Deseja salvar o registro ?"), QStringLiteral("Confirmação !"),
                   ui::MessageIcon::Information, ui::MessageButtons::YesNo);
    script.then([&](QWidget* box) {
        texts << shownTexts(box);
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Cancel)->click();
    });
    ui::messageBox(QStringLiteral("Aviso"), QStringLiteral("Aviso !"), ui::MessageIcon::Warning,
                   ui::MessageButtons::OkCancel);
    // The grid's and the navigator's own question before a deletion.
    script.then([&](QWidget* box) {
        texts << shownTexts(box);
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Cancel)->click();
    });
    // Cancel was pressed by the handler above, so the deletion must count as not confirmed.
    EXPECT_FALSE(ui::confirmDelete());
    // Proves that all three handlers ran; a box that never appeared would otherwise leave its
    // texts unchecked.
    EXPECT_TRUE(script.finished());
    // An empty list would pass the search for English words without proving anything.
    ASSERT_GE(texts.size(), 2);

    // Both print dialogs keep a pointer to this printer, so it is declared outside their blocks
    // and outlives them.
    QPrinter printer;
    {
        QPrintDialog print(&printer);
        // show() returns at once, unlike exec(), so no scripted answer is needed and the dialog is
        // freed at the end of its block.
        print.show();
        texts << shownTexts(&print);
    }
    {
        QPrintPreviewDialog preview(&printer);
        preview.show();
        texts << shownTexts(&preview);
    }
    {
        QFileDialog files(nullptr, QString(), QDir::tempPath());
        // A native dialog is drawn by the platform and has no Qt widgets whose texts could be
        // read.
        files.setOption(QFileDialog::DontUseNativeDialog);
        // The dialog is put in save mode, so the caption of its accept button is the one for
        // saving.
        files.setAcceptMode(QFileDialog::AcceptSave);
        files.show();
        texts << shownTexts(&files);
    }
    EXPECT_EQ(englishIn(texts), QStringList());
}

// Each form the main window opens leaves its buttons in sight.
TEST_F(PortugueseScreensTest, TheFormsOpenBelowTheMainWindowsButtons) {
    TfrmMenu menu(modules);
    menu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // The lower edge of the button panel in screen coordinates, the same coordinates in which the
    // position of a top-level window is given.
    const int buttonsEnd = menu.pnlTopo->mapToGlobal(QPoint(0, menu.pnlTopo->height())).y();
    // The form is passed by value as a unique_ptr, so it is freed when the call ends and the next
    // form opens with only the menu on screen.
    auto opensBelow = [&](auto form) {
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        SCOPED_TRACE(form->windowTitle().toStdString());
        // The window manager's title bar (about 30 pixels) goes above the
        // client area: it, too, is below the buttons.
        EXPECT_GE(form->geometry().top() - 30, buttonsEnd);
        // Where no window manager adds a frame, this equals the top of the client area, and the
        // check above with its 30 pixels is the stricter one. With a frame, this one measures the
        // real title bar.
        EXPECT_GE(form->frameGeometry().top(), buttonsEnd);
    };
    opensBelow(std::make_unique<TfrmCadEditora>(modules, &menu));
    opensBelow(std::make_unique<TfrmCadLivro>(modules, &menu));
    opensBelow(std::make_unique<TfrmCadPessoa>(modules, &menu));
    opensBelow(std::make_unique<TfrmCadEmprestimo>(modules, &menu));
    opensBelow(std::make_unique<TfrmDevolucao>(modules, &menu));
    opensBelow(std::make_unique<TfrmAtrasos>(modules, &menu));
    opensBelow(std::make_unique<TfrmEtiquetas>(modules, &menu));
}

// chosen() reads the variable at each call, so one test can go through several values without
// building a DeskLocale.
TEST(DeskLocale, FolioLocaleChoosesAnotherAndANameItDoesNotKnowIsRefused) {
    qputenv("FOLIO_LOCALE", "en_GB");
    EXPECT_EQ(DeskLocale::chosen().name(), QStringLiteral("en_GB"));
    // A variable that is set but empty counts as not set and gives Brazilian Portuguese.
    qputenv("FOLIO_LOCALE", "");
    EXPECT_EQ(DeskLocale::chosen().name(), QStringLiteral("pt_BR"));
    qputenv("FOLIO_LOCALE", "klingon");
    EXPECT_THROW(DeskLocale::chosen(), Error);
    // The environment belongs to the whole process, so the last value must not be left for the
    // tests that run afterwards.
    qunsetenv("FOLIO_LOCALE");
}

} // namespace
