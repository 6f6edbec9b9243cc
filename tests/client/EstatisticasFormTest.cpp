// The form "Estatísticas" driven as a librarian drives it, over the server's
// modules in this process: each report's chart and table; "Imprimir" to a
// PDF read back with poppler (its words, and the chart's bars in ink);
// "Exportar" to CSV; a period that is none refused naming the boxes; the
// menu's button by role, and the server's refusal of the collections' role.
#include "client/DeskModules.h"
#include "client/DeskSettings.h"
#include "client/untDMEmprestimo.h"
#include "client/untDMPrincipal.h"
#include "client/untEstatisticas.h"
#include "client/untMenu.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/client/FormDriving.h"
#include "tests/client/PrintedPdf.h"
#include "tests/support/PdfReader.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

// A desk in this process: both modules on an attachment, the client's
// modules over them; logged in with role where one is given.
struct Desk {
    // The default member initialisers below run before this body, so all the modules and links
    // exist by the time the login is made. Nothing built there can count on being logged in. An
    // empty role leaves user null: no TestUser is made and no login is demanded of the server.
    Desk(TestDatabase& database, const QString& role)
        : user(role.isEmpty() ? nullptr : std::make_unique<TestUser>(database.name(), role)),
          servidor(database.settings()) {
        // The demand for a login is switched on just before Entrar, and only for a desk with a
        // role. A desk without one works as the embedded engine does, with no login asked.
        if (user) {
            servidor.marcarExigeEntrada(true);
            servidor.Entrar(user->name(), user->password());
        }
    }
    // Declaration order matters here. The TestUser comes before the server, and each later member
    // holds a reference or pointer to one above it: link to servidor, the remote modules to link,
    // the connections to those, the client's modules to the connections. Destruction runs the
    // other way, so nothing outlives what it points at. Reordering these lines would hand out
    // members not yet built.
    std::unique_ptr<TestUser> user;
    server::Servidor servidor;
    server::LinkContext link{servidor};
    server::TRDMPrincipal rdmPrincipal{link};
    server::TRDMEmprestimo rdmEmprestimo{link};
    provider::LocalConnection principalLink{rdmPrincipal};
    provider::LocalConnection emprestimoLink{rdmEmprestimo};
    TDMPrincipal dmPrincipal{&principalLink};
    TDMEmprestimo dmEmprestimo{dmPrincipal, &emprestimoLink};
    DeskModules modules{&dmPrincipal, &dmEmprestimo};
};

// The rows of a table, their cells joined by "|".
QStringList rows(const QTableWidget* table) {
    QStringList shown;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            // A cell with no item counts as an empty string instead of being skipped, so the
            // separators keep every later cell in its own column.
            cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
        }
        shown << cells.join(QLatin1Char('|'));
    }
    return shown;
}

// The chart's bars: "category: name=value name=value", in the categories'
// order on the axis.
QStringList bars(const QChartView* view) {
    QStringList shown;
    const QList<QAbstractSeries*> series = view->chart()->series();
    // A cleared chart has no series and gives an empty list, which is how a test sees that nothing
    // is drawn.
    if (series.isEmpty()) {
        return shown;
    }
    // Just the first series is read, and it must be one of bars. Charts drawn as lines are not for
    // this helper; the test of the ten years looks at the printed words instead.
    auto* bars = qobject_cast<QAbstractBarSeries*>(series.first());
    const QList<QAbstractAxis*> axes = view->chart()->axes();
    QStringList categories;
    // The category axis is found by its type and not by its side, so the same code reads upright
    // bars, with the names along the bottom, and horizontal ones, with the names up the left.
    for (QAbstractAxis* axis : axes) {
        if (auto* names = qobject_cast<QBarCategoryAxis*>(axis)) {
            categories = names->categories();
        }
    }
    // Each set holds one value per category, at the category's index. With the sets Emprestados
    // (1, 0, 2) and Devolvidos (1, 0, 1), c = 2 gives "mar/2024: Emprestados=2 Devolvidos=1".
    for (int c = 0; c < categories.size(); ++c) {
        QString line = categories[c] + QLatin1Char(':');
        for (QBarSet* set : bars->barSets()) {
            line += QStringLiteral(" %1=%2").arg(set->label()).arg(set->at(c));
        }
        shown << line;
    }
    return shown;
}

// Ana borrowed in January and March, Beto in March; in February nobody.
// Beto's copy of IRACEMA, due on 12 March, is still out.
class EstatisticasFormTest : public ::testing::Test {
protected:
    TestDatabase database;
    ModalScript script;

    void SetUp() override {
        // The rows are chosen to tell the reports apart. Copy 1 came in 2023, before the period,
        // and copy 2 in February 2024, within it. Copy 1 is lent twice and returned twice, the
        // second time a week late; copy 2 has no return date. Beto's telephone is "=2+2" so that
        // the export has a cell which a spreadsheet would take for a formula. The expected tables
        // below are all counted from these rows, so a change here changes them too.
        for (const char* sql : {
                 "INSERT INTO EDITORA VALUES (1, 'GARNIER')",
                 "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                 "TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')",
                 "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                 "TELEFONE) VALUES (2, 'BETO', 'R', 'B', 'C', 'SP', '=2+2')",
                 "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (1, 1, 'DOM "
                 "CASMURRO', 1)",
                 "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (2, 1, "
                 "'IRACEMA', 1)",
                 "INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'D', '2023-06-01')",
                 "INSERT INTO LIVRO_ITEM VALUES (2, 2, 1, 'E', '2024-02-01')",
                 "INSERT INTO EMPRESTIMO VALUES (1, 1, '2024-01-10')",
                 "INSERT INTO EMPRESTIMO VALUES (2, 2, '2024-03-05')",
                 "INSERT INTO EMPRESTIMO VALUES (3, 1, '2024-03-06')",
                 "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
                 "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (1, 1, 1, '2024-01-17', '2024-01-15')",
                 "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
                 "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (2, 2, 2, '2024-03-12', NULL)",
                 "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
                 "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (3, 3, 1, '2024-03-13', '2024-03-20')",
             }) {
            database.exec(QString::fromLatin1(sql));
        }
    }

    std::unique_ptr<TfrmEstatisticas> showForm(Desk& desk) {
        auto form = std::make_unique<TfrmEstatisticas>(desk.modules, nullptr);
        form->show();
        form->activateWindow();
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. The
        // form has to be the active window before keys and focus can be tested.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }

    // Shows report over the first quarter of 2024.
    static void choose(TfrmEstatisticas& form, schema::StatsReport report) {
        // The dates are set before the report is chosen, because choosing it already shows it and
        // would otherwise do so over the old period.
        form.edtDe->setDate(QDate(2024, 1, 1));
        form.edtAte->setDate(QDate(2024, 3, 31));
        int index = 0;
        // The rows of the combo box are taken to be in the order of statsReports(), so the
        // position found here serves as its index. The report must be in that list, since finding
        // it is what ends the loop.
        while (schema::statsReports()[index].report != report) {
            ++index;
        }
        // Setting a combo box to the index it already has emits no change, so the report would
        // stay as it was with the old dates. In that case the button is clicked to show it again.
        if (form.cmbRelatorio->currentIndex() != index) {
            form.cmbRelatorio->setCurrentIndex(index);
        } else {
            click(form.btnMostrar);
        }
    }

    QList<SeenBox> takeBoxes() {
        // A box that no step of the script expected fails the test here, with its text.
        EXPECT_TRUE(script.unexpected.isEmpty()) << script.unexpected.join("; ").toStdString();
        QList<SeenBox> seen = script.boxes;
        // The list is emptied as it is handed over, so each call gives just the boxes shown since
        // the last one. A test that skips a call finds the older boxes mixed into the next.
        script.boxes.clear();
        return seen;
    }
};

TEST_F(EstatisticasFormTest, EachReportShowsItsChartBesideItsTable) {
    // Logged in with the counter's role, so this test also shows that the server lets BALCAO have
    // all six reports.
    Desk desk(database, QStringLiteral("BALCAO"));
    auto form = showForm(desk);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Estatísticas"));
    EXPECT_EQ(form->edtDe->date(), QDate(QDate::currentDate().year(), 1, 1));
    EXPECT_EQ(form->edtAte->date(), QDate::currentDate());
    ASSERT_TRUE(form->documento().has_value()) << "the first report shows when the form opens";

    struct Case {
        schema::StatsReport report;
        // Rows as rows() joins them. In Loans, March has two lent (the 5th and the 6th) and one
        // returned (the 20th). In Readers the last row is no sum: the months have 1, 0 and 2
        // readers, but Ana is in two of them, so the period has 2.
        QStringList table;
        // Bars as bars() writes them, in the axis's order. For Titles this is the table's order
        // reversed, because a vertical axis starts at the bottom.
        QStringList chart;
        // For Overdue, the days run to the end of the period and not to today: from 12 March to 31
        // March is 19, which falls in "8 a 30 dias". The expected row therefore holds whenever the
        // test runs.
        QStringList lines; // the second table, where the report has one
        // The Collection's summary carries today's date, as the period limits just its entries;
        // the others are fixed text.
        QString summary;
    };
    const QList<Case> cases = {
        {schema::StatsReport::Loans,
         {"jan/2024|1|1", "fev/2024|0|0", "mar/2024|2|1", "Total|3|2"},
         {"jan/2024: Emprestados=1 Devolvidos=1", "fev/2024: Emprestados=0 Devolvidos=0",
          "mar/2024: Emprestados=2 Devolvidos=1"},
         {},
         "de 01/01/2024 a 31/03/2024 — 3 exemplares emprestados e 2 devolvidos no período"},
        // Horizontal bars: the most lent at the top, which is the axis's end.
        {schema::StatsReport::Titles,
         {"1|000001|DOM CASMURRO|2", "2|000002|IRACEMA|1"},
         {"IRACEMA: Empréstimos=1", "DOM CASMURRO: Empréstimos=2"},
         {},
         "de 01/01/2024 a 31/03/2024 — 2 títulos"},
        {schema::StatsReport::Publishers,
         {"GARNIER|3|2"},
         {"GARNIER: Empréstimos=3"},
         {},
         "de 01/01/2024 a 31/03/2024 — 3 empréstimos de 1 editora"},
        {schema::StatsReport::Readers,
         {"jan/2024|1|1", "fev/2024|0|0", "mar/2024|2|1", "Todo o período|2|2"},
         {"jan/2024: Leitores=1 Novos leitores=1", "fev/2024: Leitores=0 Novos leitores=0",
          "mar/2024: Leitores=2 Novos leitores=1"},
         {},
         "de 01/01/2024 a 31/03/2024 — 2 leitores no período, 2 novos (o primeiro empréstimo de "
         "cada um caiu no período)"},
        {schema::StatsReport::Overdue,
         {"1 a 7 dias|0", "8 a 30 dias|1", "31 a 90 dias|0", "Mais de 90 dias|0", "Total|1"},
         {"1–7 dias: Exemplares em atraso=0", "8–30 dias: Exemplares em atraso=1",
          "31–90 dias: Exemplares em atraso=0", "> 90 dias: Exemplares em atraso=0"},
         {"000002|BETO|=2+2|IRACEMA|000002|05/03/2024|12/03/2024|19|8 a 30 dias"},
         "em 31/03/2024 — 1 exemplar em atraso"},
        {schema::StatsReport::Collection,
         {"Títulos|2", "Exemplares|2", "Exemplares entrados no período|1", "Na estante (D)|1",
          "Emprestados (E)|1"},
         {"Na estante (D): Exemplares=1", "Emprestados (E): Exemplares=1"},
         {},
         QStringLiteral("em %1 (entradas de 01/01/2024 a 31/03/2024) — 2 títulos, 2 exemplares")
             .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")))},
    };
    // One form goes through all the reports in turn, so what one leaves behind would show in the
    // next. Collection comes right after Overdue, the one report with a second table, and so
    // checks that this table is hidden again.
    for (const Case& c : cases) {
        SCOPED_TRACE(schema::statsReportInfo(c.report).name);
        choose(*form, c.report);
        EXPECT_EQ(rows(form->tblTabela), c.table);
        EXPECT_EQ(bars(form->chtGrafico), c.chart);
        EXPECT_EQ(form->tblLinhas->isVisible(), !c.lines.isEmpty());
        // The tables share their pane: the lines get room when shown, and
        // give it back when not.
        QApplication::processEvents();
        const int pane = form->tblTabela->parentWidget()->height();
        if (!c.lines.isEmpty()) {
            EXPECT_EQ(rows(form->tblLinhas), c.lines);
            EXPECT_GT(form->tblLinhas->height(), pane / 2);
        } else {
            EXPECT_GT(form->tblTabela->height(), pane * 9 / 10);
        }
        EXPECT_EQ(form->lblResumo->text(), c.summary);
        EXPECT_TRUE(form->btnImprimir->isEnabled());
        const QString name = QLatin1String(schema::statsReportInfo(c.report).name);
        screenshot(form.get(), QStringLiteral("estatisticas-%1").arg(name));

        // Printed, the page holds the chart's words and every table's.
        QTemporaryDir folder;
        // The folder lasts for one pass of the loop, so each report is read from a file of its own
        // and never from the one printed before.
        const QString pdf = folder.filePath(name + QStringLiteral(".pdf"));
        // This takes the place of the print dialog: true means that a printer was chosen. It holds
        // pdf by reference, so it is valid just within this pass and is set anew in the next.
        form->ChoosePrinter = [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        click(form->btnImprimir);
        keepPdf(pdf, QStringLiteral("estatisticas-%1").arg(name));
        // Line breaks and runs of spaces become single spaces, so a title or cell wrapped over two
        // lines on the page still matches.
        const QString text = PdfReader(pdf).pageText(1).simplified();
        // The words sought are the report's title, the name of the first bar ("jan/2024" out of
        // "jan/2024: Emprestados=1 Devolvidos=1") and the cells of each table's first row.
        QStringList expected = {schema::statsReportInfo(c.report).title,
                                c.chart.value(0).section(QLatin1Char(':'), 0, 0)};
        // Where a report has no second table, value(0) gives an empty string, and skipping empty
        // parts keeps it from adding a word to look for.
        for (const QString& row : QStringList{c.table.first(), c.lines.value(0)}) {
            for (const QString& cell : row.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
                expected << cell;
            }
        }
        for (const QString& words : expected) {
            EXPECT_TRUE(text.contains(words)) << words.toStdString() << "\n" << text.toStdString();
        }
    }
    EXPECT_TRUE(takeBoxes().isEmpty());
}

TEST_F(EstatisticasFormTest, PrintsTheChartAndTheTableAndExportsTheTable) {
    Desk desk(database, QString());
    auto form = showForm(desk);
    choose(*form, schema::StatsReport::Loans);
    // "Imprimir" asks through the system's print dialog; closed, nothing is
    // printed.
    script.then([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Imprimir"));
        EXPECT_NE(qobject_cast<QDialog*>(dialog), nullptr);
        dialog->close();
    });
    click(form->btnImprimir);
    EXPECT_TRUE(script.finished());

    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("emprestimos.pdf"));
    form->ChoosePrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    click(form->btnImprimir);
    keepPdf(pdf, QStringLiteral("estatisticas-emprestimos"));
    const PdfInfo info = pdfInfo(pdf);
    ASSERT_EQ(info.pages, 1);
    // A4 is 210 by 297 mm, which at 72 points to the inch comes to 595.3 by 841.9. The tolerance
    // of one point allows for rounding.
    EXPECT_NEAR(info.pagePoints.width(), 595, 1) << "A4, portrait";
    EXPECT_NEAR(info.pagePoints.height(), 842, 1);
    PdfReader printed(pdf);
    const QString text = printed.pageText(1);
    for (const QString& expected :
         {QStringLiteral("Empréstimos e devoluções por mês"),
          deskSettings::libraryName() + QStringLiteral(" — de 01/01/2024 a 31/03/2024"),
          // The chart's words: its months, its legend, its scale.
          QStringLiteral("jan/2024"), QStringLiteral("fev/2024"), QStringLiteral("Emprestados"),
          QStringLiteral("Devolvidos"),
          // The table's.
          QStringLiteral("Exemplares emprestados"), QStringLiteral("Total"),
          QStringLiteral("3 exemplares emprestados e 2 devolvidos no período"),
          QStringLiteral("Página 1 de 1")}) {
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();
    }
    // The chart stands above the table, its bars in the colours of its
    // series: blue for the copies lent, orange for those returned.
    const QImage page = printed.render(1, 100);
    const QList<PdfWord> words = printed.words(1);
    // Stays 0 if the word is not found, which the assertion after the loop turns into a failure.
    qreal tableTop = 0;
    for (const PdfWord& word : words) {
        // The first word with a capital E is in the table's column titles; the summary's
        // "exemplares" is in small letters and does not match.
        if (word.text == QLatin1String("Exemplares")) {
            // Words are placed in points, 72 to the inch, while the page was rendered at 100 dots
            // to the inch: 360 points down is row 500 of the image.
            tableTop = word.box.top() * 100 / 72;
            break;
        }
    }
    ASSERT_GT(tableTop, page.height() / 4);
    // Counts the pixels above the table that are within 30 of the colour in each channel, which
    // takes in small shifts from rendering. Below the table's top nothing is counted, so ink there
    // cannot pass for a bar.
    auto inkOf = [&](const QColor& colour) {
        int found = 0;
        for (int y = 0; y < int(tableTop); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const QColor seen = page.pixelColor(x, y);
                found += std::abs(seen.red() - colour.red()) < 30 &&
                         std::abs(seen.green() - colour.green()) < 30 &&
                         std::abs(seen.blue() - colour.blue()) < 30;
            }
        }
        return found;
    };
    // At 100 dots to the inch, 200 pixels are a patch of about 10 by 20, or 2.5 by 5 mm: more than
    // stray pixels at the edges of letters would give.
    EXPECT_GT(inkOf(QColor(60, 110, 170)), 200) << "no bar of the copies lent";
    EXPECT_GT(inkOf(QColor(200, 120, 50)), 200) << "no bar of the copies returned";

    // Ten years of months run over pages: each has the title, the period,
    // the column titles and its number; the total comes last.
    form->edtDe->setDate(QDate(2015, 1, 1));
    form->edtAte->setDate(QDate(2024, 12, 31));
    click(form->btnMostrar);
    // Ten years of twelve months and the row of the total: 120 + 1.
    ASSERT_EQ(form->tblTabela->rowCount(), 121);
    const QString decade = folder.filePath(QStringLiteral("decada.pdf"));
    form->ChoosePrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(decade);
        return true;
    };
    click(form->btnImprimir);
    keepPdf(decade, QStringLiteral("estatisticas-decada"));
    PdfReader pages(decade);
    const int count = pages.pageCount();
    // With a single page the checks of repeated titles would prove little, so the test insists on
    // several.
    ASSERT_GE(count, 3);
    QString all;
    for (int p = 1; p <= count; ++p) {
        SCOPED_TRACE(p);
        const QString text = pages.pageText(p);
        all += text;
        for (const QString& expected :
             {QStringLiteral("Empréstimos e devoluções por mês"),
              QStringLiteral("de 01/01/2015 a 31/12/2024"), QStringLiteral("Mês"),
              QStringLiteral("Página %1 de %2").arg(p).arg(count)}) {
            EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
        }
    }
    // Exactly once means that no row is lost or printed twice where a page ends. It also holds the
    // chart to its own way of writing months, as a "jan/2015" on its scale would make two.
    for (const char* month : {"jan/2015", "dez/2019", "mar/2024", "dez/2024"}) {
        EXPECT_EQ(all.count(QLatin1String(month)), 1) << month << ": in the table";
    }
    // Bars for 120 months would leave no room for their names: the chart
    // draws lines over a scale of months and years.
    EXPECT_TRUE(all.contains(QStringLiteral("01/2015"))) << all.toStdString();
    // Neither the period, which ends on 31/12/2024, nor the table has this month, so it tells of
    // the scale, which runs on to the start of the next year.
    EXPECT_TRUE(all.contains(QStringLiteral("01/2025"))) << all.toStdString();
    EXPECT_TRUE(pages.pageText(count).contains(QStringLiteral("Total")));

    // Cancelling the print dialog prints nothing.
    QFile::remove(pdf);
    form->ChoosePrinter = [](QPrinter&) { return false; };
    click(form->btnImprimir);
    EXPECT_FALSE(QFile::exists(pdf));

    // The overdue report's CSV holds its lines, each cell kept from a
    // spreadsheet's formulas.
    choose(*form, schema::StatsReport::Overdue);
    const QString csv = folder.filePath(QStringLiteral("atrasos.csv"));
    // Stands in for the dialog that asks for the file's name.
    form->ChooseExportFile = [&] { return csv; };
    script.answer(QMessageBox::Ok);
    click(form->btnExportar);
    EXPECT_EQ(
        takeBoxes(),
        QList<SeenBox>({informationBox(QStringLiteral("Relatório exportado para %1 !").arg(csv))}));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared whole, so the order of the columns, the CRLF line ends and the lack of a total are
    // all fixed here. The telephone "=2+2" comes out as "'=2+2": the apostrophe makes a
    // spreadsheet read it as text. The counts by range, the form's first table, are not exported.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("Empréstimo,Pessoa,Telefone,Livro,Exemplar,Data do Empréstimo,"
                             "Data Prevista,Dias de Atraso,Faixa\r\n"
                             "000002,BETO,'=2+2,IRACEMA,000002,05/03/2024,12/03/2024,19,8 a 30 "
                             "dias\r\n"));
    // Qt reports the owner's permissions twice, as owner and as current user. The mask drops the
    // owner's bits and keeps those of user, group and others, so equality means that nobody but
    // the user can read these names and telephones.
    EXPECT_EQ(QFile::permissions(csv) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST_F(EstatisticasFormTest, APeriodThatIsNoneIsRefusedNamingTheBoxes) {
    Desk desk(database, QString());
    auto form = showForm(desk);
    choose(*form, schema::StatsReport::Titles);
    // Makes sure that a report is on show first; otherwise the checks that it was cleared would
    // pass on a form that had never shown one.
    ASSERT_EQ(rows(form->tblTabela).size(), 2);
    form->edtDe->setDate(QDate(2024, 4, 1));
    form->edtAte->setDate(QDate(2024, 3, 31));
    script.answer(QMessageBox::Ok);
    click(form->btnMostrar);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({warningBox(QStringLiteral(
                               "\"De\" e \"Até\": O período termina (31/03/2024) antes de "
                               "começar (01/04/2024) !"))}));
    // Nothing of the report shown before stays in sight.
    EXPECT_EQ(rows(form->tblTabela), QStringList());
    EXPECT_EQ(bars(form->chtGrafico), QStringList());
    EXPECT_FALSE(form->documento().has_value());
    EXPECT_FALSE(form->btnImprimir->isEnabled());
    EXPECT_FALSE(form->btnExportar->isEnabled());
    // The focus goes to the end of the period, ready to be corrected.
    EXPECT_EQ(form->focusWidget(), form->edtAte);
}

TEST_F(EstatisticasFormTest, TheMenuOpensItForAdminAndTheCounterOnly) {
    // The login stays that of ACERVO for the whole test. The calls of permitirPapel below change
    // what the menu allows, not who the server thinks is asking.
    Desk desk(database, QStringLiteral("ACERVO"));
    TfrmMenu menu(desk.modules);
    menu.show();
    EXPECT_EQ(menu.spbEstatisticas->text(), QStringLiteral("Estatísticas"));
    EXPECT_EQ(menu.spbEstatisticas->geometry(), QRect(759, 0, 70, 64));
    // QRect's right() is the last column inside, 759 + 70 - 1 = 828, so the menu has to be at
    // least 829 wide.
    EXPECT_GE(menu.width(), menu.spbEstatisticas->geometry().right() + 1)
        << "every button in sight";
    EXPECT_FALSE(menu.spbEstatisticas->icon().isNull());
    const QList<QPair<QString, bool>> roles = {
        {QStringLiteral("ADMIN"), true},
        {QStringLiteral("BALCAO"), true},
        {QStringLiteral("ACERVO"), false},
        {QString(), true}, // no login asked: the embedded engine
    };
    for (const auto& [role, enabled] : roles) {
        SCOPED_TRACE(role.toStdString());
        menu.permitirPapel(role);
        EXPECT_EQ(menu.spbEstatisticas->isEnabled(), enabled);
    }

    // Opened all the same (the button greyed out is the desk's courtesy),
    // the server refuses the collections' role before counting anything.
    menu.permitirPapel(QString());
    // A QPointer becomes null when its widget is destroyed, so it can be asked afterwards whether
    // the form was freed; a plain pointer could not tell.
    QPointer<QWidget> shown;
    // The steps are taken in this order: the form asks for its first report as it opens, so the
    // box with the refusal comes before the form itself is handed to the script. Both have to be
    // set before the click, which does not return until the form is closed.
    script.answer(QMessageBox::Ok).then([&](QWidget* window) {
        shown = window;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Estatísticas"));
        // The global pointer is set while the form is open and must be null again once it is gone.
        EXPECT_EQ(frmEstatisticas, window);
        auto* form = static_cast<TfrmEstatisticas*>(window);
        EXPECT_FALSE(form->documento().has_value());
        EXPECT_EQ(rows(form->tblTabela), QStringList());
        // Without this the form would stay open and the click on the menu would not come back.
        click(form->btnSair);
    });
    click(menu.spbEstatisticas);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(shown.isNull()) << "the form was not freed";
    EXPECT_EQ(frmEstatisticas, nullptr);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({defaultErrorBox(QStringLiteral(
                               "Sem permissão para ver as estatísticas: só os papéis ADMIN e "
                               "BALCAO têm esse direito."))}));
}

} // namespace
