#pragma once

#include "platform/clientdataset/ClientDataSet.h"
#include "platform/ui/DataSetModel.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class QPrinter;

namespace folio::client {

// The overdue list of one day as a document: its rows as the grid of
// "Empréstimos em atraso" shows them, printed in pages or written as CSV.
// Used by the form and by the command line; a plain value, used on the
// thread that made it.
class OverdueReport {
public:
    // The grid's columns: field, title, width in the desk's pixels.
    static const QList<ui::GridColumn>& columns();
    // "2 exemplares em atraso", "Nenhum exemplar em atraso".
    static QString countText(int count);

    // Every row of atrasos (open, with the grid's fields), the lines overdue
    // on day, for the library named.
    OverdueReport(const clientdataset::ClientDataSet& atrasos, const QDate& day,
                  const QString& library);

    // The titles first, then one list of cell texts per line.
    const QList<QStringList>& table() const { return table_; }
    int rowCount() const { return int(table_.size()) - 1; }

    // UTF-8 after a byte order mark, cells split by ";", a header row, lines
    // ended by CR LF, dates as dd/mm/yyyy; each cell through csvField.
    QByteArray csv() const;
    // A CSV cell that a spreadsheet reads as text: a cell that begins with
    // "=", "+", "-", "@", a tab or a carriage return gets a quote (') in
    // front, so it is never taken for a formula, except a telephone number
    // ("+" then digits, blanks, parentheses, dots and hyphens, as "+55 13
    // 99999-0000": nothing in it can name a function, a cell or a link, and
    // it stays as the librarian typed it); then quoted when it holds a
    // semicolon, a comma, a quote or a line break.
    static QString csvField(const QString& text);

    // Paints the report on printer, in its page size and orientation: fonts
    // in points, the columns spread over the page's width and every cell's
    // text wrapped inside its column (nothing cut), the title and the column
    // titles on every page, each page numbered ("Página 1 de 4") with the
    // day and the library's name, the count after the last row.
    void print(QPrinter& printer) const;

    // Writes bytes to path whole or not at all, readable and writable by its
    // owner only (0600) whatever the umask: the list names borrowers and
    // their telephones. False with the reason when it cannot.
    static bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* reason);
    // Prints to a PDF at path (A4, landscape unless portrait), readable by
    // its owner only. False with the reason when it cannot.
    bool writePdf(const QString& path, bool portrait, QString* reason) const;

private:
    QList<QStringList> table_;
    QDate day_;
    QString library_;
};

} // namespace folio::client
