#pragma once

#include "schema/Estatisticas.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QChart;
class QPrinter;

namespace folio::client {

class TDMEmprestimo;

// One report of the library's figures over a period, as the form
// "Estatísticas" shows it, "Imprimir" prints it and "Exportar" and
// "ClientFolio --report" write it: its tables, as the server counted them,
// and the chart of its first table. A plain value, used on the thread that
// made it (the user-interface thread: its chart is a Qt Charts widget).
class StatsDocument {
public:
    struct Table {
        QStringList titles;
        QList<QStringList> rows;
        QList<bool> numeric; // per column: figures, aligned to the right
    };
    struct Series {
        QString name;
        QList<double> values; // one per category
    };
    // Bars, one group per category; horizontal for long names (titles,
    // publishers), read from the top. A report by month over more than
    // MostMonthBars months is drawn as lines over a time axis instead,
    // where bars would leave no room for their names.
    struct Chart {
        QStringList categories;
        QList<Series> series;
        bool horizontal = false;
        QList<QDate> months; // the categories' months, for a report by month
    };
    static constexpr int MostMonthBars = 24;

    // Asks the server for every table of report over first to last (both
    // included) through DMEmprestimo's cdsEstatisticas, for the library
    // named. Throws the server's refusal (a role that may not see the
    // figures, a period that is none) as folio::Error.
    static StatsDocument fetch(TDMEmprestimo& modules, schema::StatsReport report,
                               const QDate& first, const QDate& last, const QString& library);

    // The rows of each table as the server delivers them, by column name:
    // what fetch builds the document from.
    using Rows = QList<QMap<QString, Variant>>;
    StatsDocument(schema::StatsReport report, const QDate& first, const QDate& last,
                  const QString& library, const QList<Rows>& parts);

    schema::StatsReport report() const { return report_; }
    QString title() const;
    // "de 01/01/2024 a 31/12/2024"; for the overdue report, the day counted
    // on: "em 31/12/2024"; for the collection, which stands as it is today,
    // today and the period of its entries.
    QString periodText() const;
    const QList<Table>& tables() const { return tables_; }
    const Chart& chart() const { return chart_; }
    // The line under the tables: the figure that sums the report up.
    const QString& summary() const { return summary_; }

    // A new chart of the first table, the caller's to own.
    QChart* makeChart() const;

    // The last table (for the overdue report, its lines, each with its band
    // of lateness), as the overdue list writes its CSV: UTF-8, a header row,
    // CR LF, dates as dd/mm/yyyy, every cell kept from being read as a
    // formula.
    QByteArray csv() const;
    // Paints the report on printer, A4 in its orientation: the title, the
    // period and the library on every page, the chart on the first, then
    // every table, its rows over as many pages as they need with the column
    // titles again on each, every page numbered ("Página 1 de 2").
    void print(QPrinter& printer) const;
    // Prints to a PDF at path (A4, portrait), readable by its owner only.
    // False with the reason when it cannot.
    bool writePdf(const QString& path, QString* reason) const;

private:
    void build(const QList<Rows>& parts);

    schema::StatsReport report_;
    QDate first_;
    QDate last_;
    QString library_;
    QList<Table> tables_;
    Chart chart_;
    QString summary_;
};

} // namespace folio::client
