/*
 * Turns the server's statistics rows into a document of tables, a chart and a summary line, and
 * writes it as CSV or as printed pages. fetch() copies the rows out of the shared cdsEstatisticas
 * dataset, and the constructor passes them to build(), which fills tables_, chart_ and summary_
 * according to the report. The output methods then read those members without changing them, so
 * one document can be written several times with the same figures. writePdf() sets up a printer
 * and calls print(), which draws the chart from makeChart() above the tables.
 */
#include "client/StatsDocument.h"

#include "client/DeclaredField.h"
#include "client/OverdueReport.h"
#include "client/PrintedPage.h"
#include "client/untDMEmprestimo.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "schema/KeyFormat.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCoreApplication>
#include <QDateTimeAxis>
#include <QFile>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPrinter>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace folio::client {

using schema::StatsReport;

namespace {

const QString DayFormat = QStringLiteral("dd/MM/yyyy");

// A blank date becomes an empty cell, not the text of an invalid date.
QString dayText(const Variant& value) {
    return value.isBlank() ? QString() : value.toDate().toString(DayFormat);
}

// "jan/2024": the months as the desk names them, whatever the machine's
// language.
QString monthText(const QDate& month) {
    // March 2024 gives "mar/2024". The month has to be a valid date: QDate answers month 0 for an
    // invalid one, which has no place in this array.
    static const char* const names[] = {"jan", "fev", "mar", "abr", "mai", "jun",
                                        "jul", "ago", "set", "out", "nov", "dez"};
    return QStringLiteral("%1/%2").arg(QLatin1String(names[month.month() - 1])).arg(month.year());
}

// A blank figure counts as zero, so it can be added up and charted like the others.
qint64 count(const Variant& value) {
    return value.isBlank() ? 0 : value.toInt64();
}

// Unlike count(), a blank key gives empty text, so that no record number 0 is shown.
QString key(const Variant& value) {
    return value.isBlank() ? QString() : clientdataset::formatNumber(value.toInt64(), SixDigits);
}

// Only 1 takes the singular; 0 takes the plural. The words are read as UTF-8 because some of them
// carry accents.
QString plural(qint64 n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

// A copy status as the desk names it; one it does not know by its letter.
QString statusText(const QString& status) {
    static const QMap<QString, QString> names = {
        {QStringLiteral("D"), QStringLiteral("Na estante (D)")},
        {QStringLiteral("E"), QStringLiteral("Emprestados (E)")},
        {QStringLiteral("R"), QStringLiteral("Separados para reservas (R)")},
        {QStringLiteral("P"), QStringLiteral("Perdidos (P)")},
        {QStringLiteral("B"), QStringLiteral("Baixados (B)")},
        {QStringLiteral("C"), QStringLiteral("Em reparo (C)")},
    };
    // Trimmed so that a letter padded with blanks still finds its name.
    const QString trimmed = status.trimmed();
    return names.value(trimmed, QStringLiteral("Situação \"%1\"").arg(trimmed));
}

// The server numbers the bands from 1, so band 1 is at index 0. This list and BandsCharted have to
// keep the same order and length.
const QStringList Bands = {QStringLiteral("1 a 7 dias"), QStringLiteral("8 a 30 dias"),
                           QStringLiteral("31 a 90 dias"), QStringLiteral("Mais de 90 dias")};
// The same, short enough for the chart's axis.
const QStringList BandsCharted = {QStringLiteral("1–7 dias"), QStringLiteral("8–30 dias"),
                                  QStringLiteral("31–90 dias"), QStringLiteral("> 90 dias")};

// A name short enough for the chart's axis; the table has it whole.
QString axisName(const QString& name) {
    constexpr int Most = 28;
    // A name of 28 characters stays whole; one of 40 is cut to its first 27 and the ellipsis.
    // Trimming drops a blank left just before the ellipsis.
    return name.size() <= Most ? name : name.left(Most - 1).trimmed() + QStringLiteral("…");
}

// The publishers the chart names; the rest are summed as "Outras".
constexpr int ChartedPublishers = 10;

} // namespace

// Makes one request per part of the report, in order, since build() finds the parts by their
// position. The dataset is left closed after the last one.
StatsDocument StatsDocument::fetch(TDMEmprestimo& modules, StatsReport report, const QDate& first,
                                   const QDate& last, const QString& library) {
    clientdataset::ClientDataSet& estatisticas = modules.cdsEstatisticas;
    QList<Rows> parts;
    for (int part = 0; part < schema::statsReportInfo(report).parts; ++part) {
        // Closed first, so that the open below answers the new request and does not keep rows of
        // an earlier one.
        estatisticas.close();
        estatisticas.dataRequest(schema::makeStatsRequest({report, first, last, part}));
        estatisticas.open();
        Rows rows;
        // Collected anew for each part, because the parts can have different columns: the overdue
        // report counts by band in the first and lists lines in the second.
        QList<const clientdataset::Field*> fields;
        for (int f = 0; f < estatisticas.fieldCount(); ++f) {
            fields << estatisticas.field(f);
        }
        for (int row = 0; row < estatisticas.recordCount(); ++row) {
            // Values are copied under their field names, since the dataset is reused for the next
            // part and the document outlives it.
            QMap<QString, Variant> values;
            for (const clientdataset::Field* field : fields) {
                values.insert(field->fieldName(), estatisticas.valueInRow(row, *field));
            }
            rows << values;
        }
        estatisticas.close();
        parts << rows;
    }
    return StatsDocument(report, first, last, library, parts);
}

StatsDocument::StatsDocument(StatsReport report, const QDate& first, const QDate& last,
                             const QString& library, const QList<Rows>& parts)
    : report_(report), first_(first), last_(last), library_(library) {
    // build() chooses its branch by report_, so it runs after the members are initialised.
    build(parts);
}

QString StatsDocument::title() const {
    return schema::statsReportInfo(report_).title;
}

QString StatsDocument::periodText() const {
    if (report_ == StatsReport::Overdue) {
        // Lateness is not counted beyond today: with a period ending on 31/12 and today 10/05, the
        // text says 10/05. A period already over shows its own last day.
        return QStringLiteral("em %1").arg(
            std::min(last_, QDate::currentDate()).toString(DayFormat));
    }
    if (report_ == StatsReport::Collection) {
        // The collection as it stands; only its entries are the period's.
        return QStringLiteral("em %1 (entradas de %2 a %3)")
            .arg(QDate::currentDate().toString(DayFormat), first_.toString(DayFormat),
                 last_.toString(DayFormat));
    }
    return QStringLiteral("de %1 a %2").arg(first_.toString(DayFormat), last_.toString(DayFormat));
}

void StatsDocument::build(const QList<Rows>& parts) {
    // value() gives an empty list when there is no such part, so the branches below run over no
    // rows.
    const Rows rows = parts.value(0);
    Table table;
    switch (report_) {
    // Each row goes to the table and to the chart at once, which keeps the categories, the months
    // and both series in step by index.
    case StatsReport::Loans: {
        table.titles = {QStringLiteral("Mês"), QStringLiteral("Exemplares emprestados"),
                        QStringLiteral("Exemplares devolvidos")};
        table.numeric = {false, true, true};
        Series lent{QStringLiteral("Emprestados"), {}};
        Series returned{QStringLiteral("Devolvidos"), {}};
        qint64 lentAll = 0;
        qint64 returnedAll = 0;
        for (const auto& row : rows) {
            const QString month = monthText(row.value(QStringLiteral("MES")).toDate());
            const qint64 out = count(row.value(QStringLiteral("EMPRESTADOS")));
            const qint64 back = count(row.value(QStringLiteral("DEVOLVIDOS")));
            table.rows << QStringList{month, QString::number(out), QString::number(back)};
            chart_.categories << month;
            // Kept as dates beside their names, because makeChart() needs them when it draws a
            // long period on a time scale.
            chart_.months << row.value(QStringLiteral("MES")).toDate();
            lent.values << double(out);
            returned.values << double(back);
            lentAll += out;
            returnedAll += back;
        }
        // The total goes to the table alone; in the chart it would dwarf the months.
        table.rows << QStringList{QStringLiteral("Total"), QString::number(lentAll),
                                  QString::number(returnedAll)};
        chart_.series = {lent, returned};
        summary_ = QStringLiteral("%1 e %2 no período")
                       .arg(plural(lentAll, "exemplar emprestado", "exemplares emprestados"),
                            plural(returnedAll, "devolvido", "devolvidos"));
        break;
    }
    case StatsReport::Titles: {
        table.titles = {QStringLiteral("Posição"), QStringLiteral("Código"),
                        QStringLiteral("Título"), QStringLiteral("Empréstimos")};
        table.numeric = {true, false, false, true};
        Series lent{QStringLiteral("Empréstimos"), {}};
        // Places are numbered in the order the rows arrive, and equal figures still get different
        // places.
        int place = 0;
        for (const auto& row : rows) {
            const QString name = row.value(QStringLiteral("LIVRO")).toString();
            const qint64 n = count(row.value(QStringLiteral("EMPRESTADOS")));
            table.rows << QStringList{QString::number(++place),
                                      key(row.value(QStringLiteral("IDLIVRO"))), name,
                                      QString::number(n)};
            chart_.categories << axisName(name);
            lent.values << double(n);
        }
        chart_.series = {lent};
        chart_.horizontal = true;
        summary_ = rows.isEmpty() ? QStringLiteral("Nenhum título emprestado no período")
                                  : plural(rows.size(), "título", "títulos");
        break;
    }
    case StatsReport::Publishers: {
        table.titles = {QStringLiteral("Editora"), QStringLiteral("Empréstimos"),
                        QStringLiteral("Títulos emprestados")};
        table.numeric = {false, true, true};
        Series lent{QStringLiteral("Empréstimos"), {}};
        double others = 0;
        qint64 all = 0;
        for (const auto& row : rows) {
            const Variant name = row.value(QStringLiteral("EDITORA"));
            // A loan's publisher may have lost its record; the row then shows the key, so that its
            // loans still appear and count in the total.
            const QString shown = name.isBlank()
                                      ? QStringLiteral("(editora %1 excluída)")
                                            .arg(key(row.value(QStringLiteral("IDEDITORA"))))
                                      : name.toString();
            const qint64 n = count(row.value(QStringLiteral("EMPRESTADOS")));
            table.rows << QStringList{shown, QString::number(n),
                                      QString::number(count(row.value(QStringLiteral("TITULOS"))))};
            all += n;
            // The first ten rows get bars of their own and the later ones are added together. With
            // 13 publishers the chart has 11 bars, the last summing three, while the table lists
            // all 13.
            if (chart_.categories.size() < ChartedPublishers) {
                chart_.categories << axisName(shown);
                lent.values << double(n);
            } else {
                others += double(n);
            }
        }
        // With ten publishers or fewer there is no rest, and so no empty "Outras" bar.
        if (others > 0) {
            chart_.categories << QStringLiteral("Outras");
            lent.values << others;
        }
        chart_.series = {lent};
        chart_.horizontal = true;
        summary_ = rows.isEmpty() ? QStringLiteral("Nenhum empréstimo no período")
                                  : QStringLiteral("%1 de %2")
                                        .arg(plural(all, "empréstimo", "empréstimos"),
                                             plural(rows.size(), "editora", "editoras"));
        break;
    }
    case StatsReport::Readers: {
        table.titles = {QStringLiteral("Mês"), QStringLiteral("Leitores"),
                        QStringLiteral("Novos leitores")};
        table.numeric = {false, true, true};
        Series readers{QStringLiteral("Leitores"), {}};
        Series newcomers{QStringLiteral("Novos leitores"), {}};
        for (const auto& row : rows) {
            const Variant month = row.value(QStringLiteral("MES"));
            const qint64 read = count(row.value(QStringLiteral("LEITORES")));
            const qint64 fresh = count(row.value(QStringLiteral("NOVOS")));
            // The row without a month holds the figures of the whole period. It goes to the table
            // and the summary but not to the chart, and the months are not added up here to get
            // it.
            if (month.isBlank()) {
                table.rows << QStringList{QStringLiteral("Todo o período"), QString::number(read),
                                          QString::number(fresh)};
                summary_ =
                    QStringLiteral("%1 no período, %2 (o primeiro empréstimo de cada um "
                                   "caiu no período)")
                        .arg(plural(read, "leitor", "leitores"), plural(fresh, "novo", "novos"));
                continue;
            }
            const QString shown = monthText(month.toDate());
            table.rows << QStringList{shown, QString::number(read), QString::number(fresh)};
            chart_.categories << shown;
            chart_.months << month.toDate();
            readers.values << double(read);
            newcomers.values << double(fresh);
        }
        chart_.series = {readers, newcomers};
        break;
    }
    case StatsReport::Overdue: {
        table.titles = {QStringLiteral("Atraso"), QStringLiteral("Exemplares")};
        table.numeric = {false, true};
        Series late{QStringLiteral("Exemplares em atraso"), {}};
        qint64 all = 0;
        for (const auto& row : rows) {
            const int band = int(count(row.value(QStringLiteral("FAIXA"))));
            const qint64 n = count(row.value(QStringLiteral("EXEMPLARES")));
            // value() gives empty text for a band outside 1 to 4, so such a row keeps its figure
            // without a name.
            table.rows << QStringList{Bands.value(band - 1), QString::number(n)};
            chart_.categories << BandsCharted.value(band - 1);
            late.values << double(n);
            all += n;
        }
        table.rows << QStringList{QStringLiteral("Total"), QString::number(all)};
        chart_.series = {late};
        summary_ = all == 0 ? QStringLiteral("Nenhum exemplar em atraso")
                            : plural(all, "exemplar em atraso", "exemplares em atraso");
        // The bands go in first and the lines last. csv() takes the last table, so this order
        // decides what the overdue report exports.
        tables_ << table;
        // The lines, as the overdue list shows them, with their band.
        Table lines;
        // The headings come from the overdue list's columns, but the cells below are written out
        // by hand. A column added, removed or moved there needs the same change in the cells, or
        // they stand under the wrong headings.
        for (const ui::GridColumn& column : OverdueReport::columns()) {
            lines.titles << column.title;
            lines.numeric << (column.fieldName == QLatin1String("DIAS_ATRASO"));
        }
        lines.titles << QStringLiteral("Faixa");
        lines.numeric << false;
        for (const auto& row : parts.value(1)) {
            lines.rows << QStringList{
                key(row.value(QStringLiteral("IDEMPRESTIMO"))),
                row.value(QStringLiteral("PESSOA")).toString(),
                row.value(QStringLiteral("TELEFONE")).toString(),
                row.value(QStringLiteral("LIVRO")).toString(),
                clientdataset::formatNumber(count(row.value(QStringLiteral("IDLIVRO_ITEM"))),
                                            SixDigits),
                dayText(row.value(QStringLiteral("DATA_EMPRESTIMO"))),
                dayText(row.value(QStringLiteral("DATA_PREVISTA"))),
                QString::number(count(row.value(QStringLiteral("DIAS_ATRASO")))),
                Bands.value(int(count(row.value(QStringLiteral("FAIXA")))) - 1)};
        }
        tables_ << lines;
        // Returns past the common append at the end of build(), which would add the bands a second
        // time.
        return;
    }
    case StatsReport::Collection: {
        table.titles = {QStringLiteral("Acervo"), QStringLiteral("Quantidade")};
        table.numeric = {false, true};
        Series copies{QStringLiteral("Exemplares"), {}};
        for (const auto& row : rows) {
            const QString item = row.value(QStringLiteral("ITEM")).toString().trimmed();
            const qint64 n = count(row.value(QStringLiteral("QUANTIDADE")));
            QString shown;
            if (item == QLatin1String("TITULOS")) {
                shown = QStringLiteral("Títulos");
                // Starts the summary, while the branch for copies appends to it, so the titles'
                // row has to come first: "120 títulos, 300 exemplares".
                summary_ = plural(n, "título", "títulos");
            } else if (item == QLatin1String("EXEMPLARES")) {
                shown = QStringLiteral("Exemplares");
                summary_ += QStringLiteral(", ") + plural(n, "exemplar", "exemplares");
            } else if (item == QLatin1String("ENTRADAS")) {
                shown = QStringLiteral("Exemplares entrados no período");
            } else {
                shown = statusText(row.value(QStringLiteral("SITUACAO")).toString());
                // Only the rows by status are charted. The totals and the period's entries stay in
                // the table, as they are not shares of the same whole.
                chart_.categories << shown;
                copies.values << double(n);
            }
            table.rows << QStringList{shown, QString::number(n)};
        }
        chart_.series = {copies};
        break;
    }
    }
    tables_ << table;
}

namespace {

// Whole numbers on the scale, with room above the highest figure for its label.
QValueAxis* figuresAxis(double highest) {
    auto* figures = new QValueAxis;
    // A highest figure of 50 gives a top of 58 and, below, ticks every 12. With no figures at all
    // the scale still runs from 0 to 4 with ticks every 1, so that the range is not empty.
    const double top = std::max(4.0, std::ceil(highest * 1.15));
    figures->setRange(0, top);
    figures->setTickType(QValueAxis::TicksDynamic);
    figures->setTickAnchor(0);
    // At least 1, because labels are printed as whole numbers and a smaller step would repeat
    // them.
    figures->setTickInterval(std::max(1.0, std::ceil(top / 5)));
    figures->setLabelFormat(QStringLiteral("%d"));
    figures->setLabelsFont(PrintedPage::font(8));
    return figures;
}

const QList<QColor> SeriesColours = {QColor(60, 110, 170), QColor(200, 120, 50)};

} // namespace

// Makes a new chart at each call, and the caller takes ownership. Long monthly periods become
// lines on a time axis; everything else becomes bars over named categories.
QChart* StatsDocument::makeChart() const {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    // A single series needs no legend, as the report's title already says what it shows.
    chart->legend()->setVisible(chart_.series.size() > 1);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(PrintedPage::font(8));
    if (chart_.months.size() > MostMonthBars) {
        // Each month at its middle, on a scale of months and years.
        auto* time = new QDateTimeAxis;
        time->setFormat(QStringLiteral("MM/yyyy"));
        time->setLabelsFont(PrintedPage::font(8));
        time->setLabelsAngle(-90);
        // A tick at each year's start where the months make whole years.
        const qsizetype years = chart_.months.size() / 12;
        // Ticks are spread evenly from one end of the range to the other, so n years take n + 1 of
        // them: 24 months give 3. Other lengths get one for about every six months, 40 months
        // giving 8, and 13 is the limit.
        time->setTickCount(chart_.months.size() % 12 == 0 && years < 13
                               ? int(years + 1)
                               : int(std::min<qsizetype>(13, chart_.months.size() / 6 + 2)));
        // Ends at the start of the month after the last, so that the last month has its full width
        // and its point lies inside the scale.
        time->setRange(chart_.months.first().startOfDay(),
                       chart_.months.last().addMonths(1).startOfDay());
        chart->addAxis(time, Qt::AlignBottom);
        double highest = 0;
        QList<QLineSeries*> lines;
        for (int s = 0; s < chart_.series.size(); ++s) {
            auto* line = new QLineSeries;
            line->setName(chart_.series[s].name);
            line->setPen(QPen(SeriesColours.value(s % SeriesColours.size()), 2));
            for (int m = 0; m < chart_.months.size(); ++m) {
                const double value = chart_.series[s].values.value(m);
                // Fourteen days after the first is the 15th. The axis measures time in
                // milliseconds since the epoch, so the points have to as well.
                line->append(double(chart_.months[m].addDays(14).startOfDay().toMSecsSinceEpoch()),
                             value);
                highest = std::max(highest, value);
            }
            // The series has to be in the chart before an axis can be attached to it.
            chart->addSeries(line);
            line->attachAxis(time);
            lines << line;
        }
        // The figures' axis waits until the loop has found the highest value over all series,
        // which is why the lines are kept in a list and attached to it afterwards.
        QValueAxis* figures = figuresAxis(highest);
        chart->addAxis(figures, Qt::AlignLeft);
        for (QLineSeries* line : lines) {
            line->attachAxis(figures);
        }
        return chart;
    }
    QAbstractBarSeries* series = nullptr;
    if (chart_.horizontal) {
        series = new QHorizontalBarSeries;
    } else {
        series = new QBarSeries;
    }
    // Horizontal bars are read from the top: the first category goes there.
    QStringList categories = chart_.categories;
    const QList<QColor>& colours = SeriesColours;
    double highest = 0;
    for (int s = 0; s < chart_.series.size(); ++s) {
        auto* set = new QBarSet(chart_.series[s].name);
        // A copy, so that reversing it leaves chart_ as it was for the next call.
        QList<double> values = chart_.series[s].values;
        if (chart_.horizontal) {
            std::reverse(values.begin(), values.end());
        }
        for (double value : values) {
            *set << value;
            highest = std::max(highest, value);
        }
        set->setColor(colours.value(s % colours.size()));
        set->setBorderColor(colours.value(s % colours.size()).darker(130));
        set->setLabelColor(Qt::black);
        series->append(set);
    }
    // Names and values have to be reversed together; with one of them alone, bars would stand
    // beside the wrong names.
    if (chart_.horizontal) {
        std::reverse(categories.begin(), categories.end());
    }
    // The figure beside each bar, where the bars leave it room.
    series->setLabelsVisible(chart_.categories.size() <= 40);
    // Labels beyond the end of the bars rely on the room that figuresAxis() leaves above the
    // highest figure.
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    chart->addSeries(series);

    auto* names = new QBarCategoryAxis;
    // An empty period still gets one category, so that the axis has something to show.
    names->append(categories.isEmpty() ? QStringList{QStringLiteral("(nada no período)")}
                                       : categories);
    QValueAxis* figures = figuresAxis(highest);
    names->setLabelsFont(PrintedPage::font(8));
    // Horizontal bars swap the sides of the two axes: names at the left, figures at the bottom.
    chart->addAxis(names, chart_.horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(figures, chart_.horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(names);
    series->attachAxis(figures);
    // More than twelve names side by side are turned upright so that they do not run into each
    // other.
    if (!chart_.horizontal && categories.size() > 12) {
        names->setLabelsAngle(-90);
    }
    return chart;
}

// Writes a heading row and then the rows of the last table, with CRLF line ends, in UTF-8. For the
// overdue report that is the list of lines; the other reports have a single table, including its
// total row where there is one.
QByteArray StatsDocument::csv() const {
    const Table& table = tables_.last();
    QString text;
    for (const QStringList& row : QList<QStringList>{table.titles} + table.rows) {
        QStringList fields;
        for (const QString& value : row) {
            fields << OverdueReport::csvField(value);
        }
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

// Works in the printer's own pixels, with sizes given in points and converted. Column widths are
// settled first, then the same layout runs twice: once to count the pages, once to draw them with
// "Página 1 de 3" at the foot.
void StatsDocument::print(QPrinter& printer) const {
    QPainter painter(&printer);
    const qreal dpi = printer.resolution();
    // A point is 1/72 inch, so at 1200 dpi 3 points are 50 pixels.
    auto points = [dpi](qreal pt) { return pt * dpi / 72.0; };
    // Starts at (0, 0) because the painter's origin is the corner of the printable area, inside
    // the margins.
    const QRectF page(QPointF(0, 0), printer.pageLayout().paintRectPixels(int(dpi)).size());
    const QFont titleFont = PrintedPage::font(13, true);
    const QFont periodFont = PrintedPage::font(10);
    const QFont headFont = PrintedPage::font(8, true);
    const QFont bodyFont = PrintedPage::font(8);
    const QFont footFont = PrintedPage::font(7);
    const qreal pad = points(2);
    // Measures with the printer's own metrics, and leaves the painter set to the font measured.
    // Code that draws therefore sets its font again just before the text.
    auto metricsOf = [&painter](const QFont& font) {
        painter.setFont(font);
        return QFontMetricsF(painter.fontMetrics());
    };
    constexpr int CellFlags = Qt::AlignTop | Qt::TextWordWrap;

    // Each table's columns: as wide as their text, or, when the table would
    // not fit the page so, shared by how much text each holds, none
    // narrower than its widest word.
    QList<QList<qreal>> widths;
    for (const Table& table : tables_) {
        QList<qreal> least;
        QList<qreal> wanted;
        for (int c = 0; c < table.titles.size(); ++c) {
            qreal word = 0;
            qreal whole = 0;
            // Row -1 stands for the headings, which are measured in their bold font along with the
            // cells.
            for (int r = -1; r < table.rows.size(); ++r) {
                const QString& text = r < 0 ? table.titles[c] : table.rows[r].value(c);
                const QFontMetricsF metrics = metricsOf(r < 0 ? headFont : bodyFont);
                for (const QString& piece : text.split(QLatin1Char(' '))) {
                    word = std::max(word, metrics.horizontalAdvance(piece));
                }
                whole = std::max(whole, metrics.horizontalAdvance(text));
            }
            least << word + 2 * pad + points(1);
            // A column asks for its whole text but for no more than half the page, unless its
            // widest word needs more.
            wanted << std::max(least.last(),
                               std::min(whole + 2 * pad + points(6), page.width() / 2));
        }
        qreal sum = 0;
        for (qreal w : wanted) {
            sum += w;
        }
        if (sum <= page.width()) {
            widths << wanted;
            continue;
        }
        QList<qreal> shares;
        for (int c = 0; c < wanted.size(); ++c) {
            // For a page 600 wide and three columns wanting 300 each, the sum is 900 and each gets
            // 200, or the width of its widest word if that is greater.
            shares << std::max(least[c], wanted[c] * page.width() / sum);
        }
        widths << shares;
    }

    const qreal titleHeight = metricsOf(titleFont).height() + points(2);
    const qreal periodHeight = metricsOf(periodFont).height() + points(6);
    const qreal footHeight = metricsOf(footFont).height() + points(6);
    const qreal top = titleHeight + periodHeight;
    const qreal bottom = page.height() - footHeight;
    // On A4 with margins of 12 mm the printable area is 186 by 273 mm, and the chart is about
    // 114.7 mm high, the smaller of the two limits.
    const qreal chartHeight = std::min(page.height() * 0.42, page.width() * 0.62);
    // The height of the tallest cell once wrapped in its column, and at least one line, even for a
    // row without cells. It is held to the space between title and foot, since a taller row would
    // fit on no page.
    auto heightOf = [&](const QStringList& cells, const QList<qreal>& w, const QFont& font) {
        const QFontMetricsF metrics = metricsOf(font);
        qreal tallest = metrics.height();
        for (int c = 0; c < cells.size(); ++c) {
            const QRectF room(0, 0, w[c] - 2 * pad, page.height());
            tallest = std::max(tallest, metrics.boundingRect(room, CellFlags, cells[c]).height());
        }
        return std::min(tallest + 2 * pad, bottom - top);
    };

    // Laid out once to count the pages, then drawn.
    int pages = 1;
    // Both passes have to move y and turn pages in exactly the same way. Whatever changes either
    // of them belongs outside the tests of drawing, or the page count in the foot no longer
    // matches.
    for (bool drawing : {false, true}) {
        int pageNo = 1;
        auto furniture = [&] {
            if (!drawing) {
                return;
            }
            painter.setPen(Qt::black);
            painter.setFont(titleFont);
            painter.drawText(QRectF(0, 0, page.width(), titleHeight), Qt::AlignLeft | Qt::AlignTop,
                             title());
            painter.setFont(periodFont);
            painter.drawText(QRectF(0, titleHeight, page.width(), periodHeight),
                             Qt::AlignLeft | Qt::AlignTop,
                             QStringLiteral("%1 — %2").arg(library_, periodText()));
            painter.setFont(footFont);
            const QRectF foot(0, bottom + points(3), page.width(), footHeight - points(3));
            painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom,
                             QStringLiteral("%1 — impresso em %2")
                                 .arg(library_, QDate::currentDate().toString(DayFormat)));
            painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom,
                             QStringLiteral("Página %1 de %2").arg(pageNo).arg(pages));
        };
        // The number goes up before the furniture is drawn, so that the foot shows the new page. y
        // is left to the caller, which sets it back to top.
        auto newPage = [&] {
            if (drawing) {
                printer.newPage();
            }
            ++pageNo;
            furniture();
        };
        furniture();
        qreal y = top;
        if (drawing) {
            // The chart laid out at its printed size on a 96 dpi scene, so
            // that its fonts come out at their sizes, then drawn in place.
            const QRectF box(0, y, page.width(), chartHeight);
            const qreal perPoint = 96.0 / 72.0;
            // Pixels to inches to 96 per inch: a box 186 mm wide becomes a scene of about 703
            // units.
            const QSizeF scene(box.width() / dpi * 72.0 * perPoint,
                               box.height() / dpi * 72.0 * perPoint);
            QGraphicsScene canvas;
            QChart* chart = makeChart();
            // The scene takes ownership of the chart and deletes it when canvas goes out of scope.
            canvas.addItem(chart);
            chart->setGeometry(QRectF(QPointF(0, 0), scene));
            // The layout of graphics items is carried out through posted events. No event loop
            // runs here to deliver them, so they are sent now, before the chart is rendered.
            QCoreApplication::sendPostedEvents();
            canvas.setSceneRect(QRectF(QPointF(0, 0), scene));
            canvas.render(&painter, box, QRectF(QPointF(0, 0), scene));
        }
        // Outside the test of drawing, so that the counting pass leaves the chart its space too.
        y += chartHeight + points(8);
        for (int t = 0; t < tables_.size(); ++t) {
            const Table& table = tables_[t];
            const QList<qreal>& w = widths[t];
            const qreal head = heightOf(table.titles, w, headFont);
            auto drawRow = [&](const QStringList& cells, const QFont& font, qreal height,
                               bool shaded) {
                if (!drawing) {
                    return;
                }
                painter.setFont(font);
                painter.setPen(Qt::black);
                qreal left = 0;
                for (int c = 0; c < cells.size(); ++c) {
                    const QRectF cell(left, y, w[c], height);
                    if (shaded) {
                        painter.fillRect(cell, QColor(225, 225, 225));
                    }
                    painter.drawRect(cell);
                    // Headings stay at the left even above figures, which are set to the right.
                    const int align =
                        table.numeric.value(c) && !shaded ? Qt::AlignRight : Qt::AlignLeft;
                    painter.drawText(cell.adjusted(pad, pad, -pad, -pad), CellFlags | align,
                                     cells[c]);
                    left += w[c];
                }
            };
            // The headings and the first row have to fit together, so that headings are not left
            // alone at the foot of a page. A table without rows is measured with one blank line.
            if (y + head + heightOf(table.rows.value(0), w, bodyFont) > bottom) {
                newPage();
                y = top;
            }
            drawRow(table.titles, headFont, head, true);
            y += head;
            for (const QStringList& row : table.rows) {
                const qreal height = heightOf(row, w, bodyFont);
                if (y + height > bottom) {
                    newPage();
                    y = top;
                    // The headings are repeated on each page the table runs on to.
                    drawRow(table.titles, headFont, head, true);
                    y += head;
                }
                drawRow(row, bodyFont, height, false);
                y += height;
            }
            y += points(8);
        }
        const qreal line = metricsOf(bodyFont).height() + points(2);
        if (!summary_.isEmpty()) {
            if (y + line > bottom) {
                newPage();
                y = top;
            }
            if (drawing) {
                painter.setFont(bodyFont);
                painter.drawText(QRectF(0, y, page.width(), line), Qt::AlignLeft | Qt::AlignTop,
                                 summary_);
            }
        }
        // The counting pass leaves its number of pages here for the feet drawn by the second.
        pages = pageNo;
    }
}

// Prints to a ".part" file beside path and renames it at the end, so that a failed print does not
// leave a half-written report under the final name. On failure it answers false and, if reason is
// given, says why there.
bool StatsDocument::writePdf(const QString& path, QString* reason) const {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    printer.setDocName(title());
    // Printed into a file of the owner's only, then moved where it belongs:
    // the overdue report names borrowers.
    const QString partial = path + QStringLiteral(".part");
    // A leftover from an earlier run goes first, so that the file below is created anew.
    QFile::remove(partial);
    QFile placeholder(partial);
    // The permissions are set while the file is still empty, before the report goes into it.
    if (!placeholder.open(QIODevice::WriteOnly) ||
        !placeholder.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (reason) {
            *reason = placeholder.errorString();
        }
        return false;
    }
    // Closed before the printer opens the same name for its own writing.
    placeholder.close();
    printer.setOutputFileName(partial);
    print(printer);
    if (printer.printerState() == QPrinter::Error) {
        if (reason) {
            *reason = QStringLiteral("não foi possível gravar %1").arg(partial);
        }
        QFile::remove(partial);
        return false;
    }
    // QFile::rename() does not replace an existing file, so an earlier report has to be out of the
    // way.
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        if (reason) {
            *reason = QStringLiteral("não foi possível gravar %1").arg(path);
        }
        QFile::remove(partial);
        return false;
    }
    return true;
}

} // namespace folio::client
