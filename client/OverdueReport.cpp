/*
 * Takes a snapshot of the overdue rows as cell texts when the report is constructed, and works
 * from that table alone afterwards, so the dataset is no longer needed once the constructor
 * returns. Row 0 holds the titles and the data start at row 1, an offset that the counting, the
 * page breaks and the row heights all rely on. csv() joins the table into bytes, print() measures
 * and paints it, and writePdf() runs print() into a temporary file that it renames at the end.
 */
#include "client/OverdueReport.h"

#include "client/PrintedPage.h"

#include "platform/clientdataset/DisplayFormat.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>

namespace folio::client {

using clientdataset::Field;

namespace {

const QString DayFormat = QStringLiteral("dd/MM/yyyy");

// Lines break between words; inside a word only when a column is narrower
// than its widest word.
constexpr int CellFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

// The order here is the order of the cells in each table row, and print() uses one index for both,
// so a column is added or moved here alone. The widths sum to 870 and serve print() as
// proportions: Pessoa takes 170/870 of whatever is shared out.
const QList<ui::GridColumn>& OverdueReport::columns() {
    static const QList<ui::GridColumn> shown = {
        {QStringLiteral("IDEMPRESTIMO"), QStringLiteral("Empréstimo"), 70},
        {QStringLiteral("PESSOA"), QStringLiteral("Pessoa"), 170},
        {QStringLiteral("TELEFONE"), QStringLiteral("Telefone"), 90},
        {QStringLiteral("LIVRO"), QStringLiteral("Livro"), 190},
        {QStringLiteral("IDLIVRO_ITEM"), QStringLiteral("Exemplar"), 60},
        {QStringLiteral("DATA_EMPRESTIMO"), QStringLiteral("Data do Empréstimo"), 110},
        {QStringLiteral("DATA_PREVISTA"), QStringLiteral("Data Prevista"), 90},
        {QStringLiteral("DIAS_ATRASO"), QStringLiteral("Dias de Atraso"), 90},
    };
    return shown;
}

QString OverdueReport::countText(int count) {
    if (count == 0) {
        return QStringLiteral("Nenhum exemplar em atraso");
    }
    return count == 1 ? QStringLiteral("1 exemplar em atraso")
                      : QStringLiteral("%1 exemplares em atraso").arg(count);
}

// The fields are looked up once, in column order, and the rows are then read by number. Every row
// gets one cell per column, blank or not, because print() indexes the cells by column without
// checking.
OverdueReport::OverdueReport(const clientdataset::ClientDataSet& atrasos, const QDate& day,
                             const QString& library)
    : day_(day), library_(library) {
    QStringList titles;
    for (const ui::GridColumn& column : columns()) {
        titles << column.title;
    }
    table_ << titles;
    // The titles are already in, so a closed dataset gives a valid report of no lines: rowCount()
    // is 1 - 1 = 0 and the count reads "Nenhum exemplar em atraso".
    if (!atrasos.active()) {
        return;
    }
    QList<const Field*> fields;
    for (const ui::GridColumn& column : columns()) {
        fields << &atrasos.fieldByName(column.fieldName);
    }
    for (int row = 0; row < atrasos.recordCount(); ++row) {
        QStringList values;
        for (const Field* field : fields) {
            const Variant value = atrasos.valueInRow(row, *field);
            // Dates are told by the field's type, so that a blank one still comes here and becomes
            // an empty cell. Integers go through the field's own display format, and the rest is
            // taken as text.
            if (field->dataType() == data::FieldType::Date) {
                values << (value.isBlank() ? QString() : value.toDate().toString(DayFormat));
            } else if (value.isInteger()) {
                values << clientdataset::formatNumber(value.toInt64(), field->displayFormat());
            } else {
                values << value.toString();
            }
        }
        table_ << values;
    }
}

// The guard against formulas comes first and the CSV quoting second, so the added quote ends up
// inside the cell: =1;2 becomes '=1;2 and then "'=1;2".
QString OverdueReport::csvField(const QString& text) {
    // "+" then digits, blanks, parentheses, dots and hyphens: at worst a
    // spreadsheet computes it, but no function, reference or link fits in it.
    static const QRegularExpression telephone(QStringLiteral("^\\+[0-9][0-9 ()./-]*$"));
    QString cell = text;
    if (!cell.isEmpty()) {
        const QChar first = cell.at(0);
        const bool formula = first == QLatin1Char('=') || first == QLatin1Char('+') ||
                             first == QLatin1Char('-') || first == QLatin1Char('@') ||
                             first == QLatin1Char('\t') || first == QLatin1Char('\r');
        // Only a whole cell of telephone characters escapes the guard: "+55 13 99999-0000" stays
        // as it is, while "+A1" becomes "'+A1". A cell that begins with "-" gets the quote even
        // when it is a plain number.
        if (formula && !telephone.match(cell).hasMatch()) {
            cell.prepend(QLatin1Char('\''));
        }
    }
    if (!cell.contains(QLatin1Char(';')) && !cell.contains(QLatin1Char(',')) &&
        !cell.contains(QLatin1Char('"')) && !cell.contains(QLatin1Char('\n')) &&
        !cell.contains(QLatin1Char('\r'))) {
        return cell;
    }
    // Inner quotes are doubled before the outer pair is added, or the outer ones would be doubled
    // too: a"b becomes "a""b".
    cell.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

QByteArray OverdueReport::csv() const {
    QString text;
    for (const QStringList& row : table_) {
        QStringList fields;
        for (const QString& value : row) {
            fields << csvField(value);
        }
        text += fields.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    // A Brazilian spreadsheet splits on ";" (its decimal mark is the comma)
    // and reads UTF-8 at once when the file starts with the byte order mark.
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

// Works in two passes, measuring everything before painting anything, because each foot shows the
// total number of pages. Lengths are in the printer's pixels: at 1200 dpi, points(2) is 2 * 1200 /
// 72, about 33.
void OverdueReport::print(QPrinter& printer) const {
    QPainter painter(&printer);
    const qreal dpi = printer.resolution();
    auto points = [dpi](qreal pt) { return pt * dpi / 72.0; };
    // The origin is the corner of the printable area, not of the sheet, so the margins are already
    // left out of every position below.
    const QRectF page(QPointF(0, 0), printer.pageLayout().paintRectPixels(int(dpi)).size());
    const QFont titleFont = PrintedPage::font(12, true);
    const QFont headFont = PrintedPage::font(8, true);
    const QFont bodyFont = PrintedPage::font(8);
    const QFont footFont = PrintedPage::font(7);
    const qreal pad = points(2);
    // Measured as the painter draws.
    auto metricsOf = [&painter](const QFont& font) {
        // This leaves the font set on the painter, so each drawing step below has to set its own
        // font again before it writes.
        painter.setFont(font);
        return QFontMetricsF(painter.fontMetrics());
    };

    // Each column is as wide as its widest word, so that no word is broken;
    // what the page has left is shared as the grid shares its width.
    QList<qreal> widths;
    int designed = 0;
    qreal needed = 0;
    for (int c = 0; c < columns().size(); ++c) {
        designed += columns()[c].width;
        qreal widest = 0;
        for (int row = 0; row < table_.size(); ++row) {
            const QFontMetricsF metrics = metricsOf(row == 0 ? headFont : bodyFont);
            for (const QString& word : table_[row][c].split(QLatin1Char(' '))) {
                widest = std::max(widest, metrics.horizontalAdvance(word));
            }
        }
        // Room for the widest word, the padding on both sides and one point to spare, so that
        // rounding does not push a word past its column.
        widths << widest + 2 * pad + points(1);
        needed += widths.last();
    }
    // When the words do not fit side by side, breaking inside a word is allowed. The same flags
    // must serve heightOf and drawRow, or the text drawn would not match the height reserved for
    // it.
    const int cellFlags = needed <= page.width() ? CellFlags : CellFlags | Qt::TextWrapAnywhere;
    for (int c = 0; c < columns().size(); ++c) {
        const qreal share = page.width() * columns()[c].width / designed;
        // Either way the columns fill the page exactly. With a page of 1000 and 800 needed, Pessoa
        // gets its own minimum plus 200 * 170 / 870, about 39; when the need exceeds the page, the
        // minimums are dropped and it gets 1000 * 170 / 870, about 195.
        widths[c] = needed <= page.width()
                        ? widths[c] + (page.width() - needed) * columns()[c].width / designed
                        : share;
    }
    // Reads the final widths, so it can only be called after the loop above. It starts from the
    // height of one line, which keeps a row of empty cells visible.
    auto heightOf = [&](const QStringList& cells, const QFont& font) {
        const QFontMetricsF metrics = metricsOf(font);
        qreal tallest = metrics.height();
        for (int c = 0; c < cells.size(); ++c) {
            const QRectF room(0, 0, widths[c] - 2 * pad, page.height());
            tallest = std::max(tallest, metrics.boundingRect(room, cellFlags, cells[c]).height());
        }
        return tallest + 2 * pad;
    };
    auto drawRow = [&](const QStringList& cells, const QFont& font, qreal top, qreal height,
                       bool shaded) {
        painter.setFont(font);
        qreal left = 0;
        for (int c = 0; c < cells.size(); ++c) {
            const QRectF box(left, top, widths[c], height);
            if (shaded) {
                painter.fillRect(box, QColor(225, 225, 225));
            }
            painter.drawRect(box);
            painter.drawText(box.adjusted(pad, pad, -pad, -pad), cellFlags, cells[c]);
            left += widths[c];
        }
    };

    const qreal titleHeight = metricsOf(titleFont).height() + points(6);
    const qreal footHeight = metricsOf(footFont).height() + points(6);
    const qreal headHeight = heightOf(table_[0], headFont);
    const qreal countHeight = metricsOf(bodyFont).height() + points(6);
    const qreal rowsTop = titleHeight + headHeight;
    const qreal rowsBottom = page.height() - footHeight;

    // The pages: the first row of each, the count after the last one.
    QList<qreal> heights;
    // Page one starts at row 1 even when there are no rows, so an empty report still prints one
    // page with its titles and the count.
    QList<int> firsts{1};
    qreal y = rowsTop;
    for (int row = 1; row < table_.size(); ++row) {
        const qreal height = std::min(heightOf(table_[row], bodyFont), rowsBottom - rowsTop);
        heights << height;
        // With room for 500 and rows of 200, rows 1 and 2 fit and row 3 would end at 600, so
        // firsts becomes {1, 3}. The second test matters for row 1, which already opens page one
        // and must not open another.
        if (y + height > rowsBottom && row != firsts.last()) {
            firsts << row;
            y = rowsTop;
        }
        y += height;
    }
    if (y + countHeight > rowsBottom) {
        // The entry is one past the last row, so the painting loop finds no rows for that page:
        // with four rows firsts is {1, 5}, and page two goes from 5 up to 5.
        firsts << int(table_.size()); // the count on a page of its own
    }
    const int pages = int(firsts.size());
    const QString heading =
        QStringLiteral("%1 — Empréstimos em atraso em %2").arg(library_, day_.toString(DayFormat));

    for (int p = 0; p < pages; ++p) {
        // The painter opened the first page when it was created, so only the later ones are asked
        // for.
        if (p > 0) {
            printer.newPage();
        }
        painter.setPen(Qt::black);
        painter.setFont(titleFont);
        painter.drawText(QRectF(0, 0, page.width(), titleHeight), Qt::AlignLeft | Qt::AlignTop,
                         heading);
        drawRow(table_[0], headFont, titleHeight, headHeight, true);
        const int last = p + 1 < pages ? firsts[p + 1] : int(table_.size());
        qreal top = rowsTop;
        for (int row = firsts[p]; row < last; ++row) {
            // heights has no entry for the titles, hence row - 1.
            drawRow(table_[row], bodyFont, top, heights[row - 1], false);
            top += heights[row - 1];
        }
        if (p + 1 == pages) {
            painter.setFont(bodyFont);
            painter.drawText(QRectF(0, top + points(3), page.width(), countHeight),
                             Qt::AlignLeft | Qt::AlignTop, countText(rowCount()));
        }
        painter.setFont(footFont);
        painter.drawText(
            QRectF(0, page.height() - footHeight + points(3), page.width(), footHeight - points(3)),
            Qt::AlignLeft | Qt::AlignBottom,
            QStringLiteral("%1 — %2").arg(library_, day_.toString(DayFormat)));
        painter.drawText(
            QRectF(0, page.height() - footHeight + points(3), page.width(), footHeight - points(3)),
            Qt::AlignRight | Qt::AlignBottom,
            QStringLiteral("Página %1 de %2").arg(p + 1).arg(pages));
    }
}

bool OverdueReport::writePrivateFile(const QString& path, const QByteArray& bytes,
                                     QString* reason) {
    // The steps stop at the first that fails, and a short write counts as a failure. The bytes go
    // to a temporary file that commit() renames to path; without the commit it is discarded and a
    // file already at path keeps its content.
    QSaveFile file(path);
    // The mode is set on the file being written, before anything is in it.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0 &&
                         file.write(bytes) == bytes.size() && file.commit();
    if (!written && reason) {
        *reason = file.errorString();
    }
    return written;
}

bool OverdueReport::writePdf(const QString& path, bool portrait, QString* reason) const {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    printer.setDocName(QStringLiteral("Empréstimos em atraso"));
    // Printed into a file of the owner's only, then moved where it belongs.
    const QString partial = path + QStringLiteral(".part");
    // A leftover of an interrupted run is removed first, so that the placeholder is created anew.
    QFile::remove(partial);
    QFile placeholder(partial);
    if (!placeholder.open(QIODevice::WriteOnly) ||
        !placeholder.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (reason) {
            *reason = placeholder.errorString();
        }
        return false;
    }
    // The printer opens the file again by its name, so the placeholder only has to exist with the
    // right mode, which it keeps when it is overwritten.
    placeholder.close();
    printer.setOutputFileName(partial);
    print(printer);
    // Asked only after print() has returned, when its painter is gone and the document has been
    // finished.
    if (printer.printerState() == QPrinter::Error) {
        if (reason) {
            *reason = QStringLiteral("não foi possível gravar %1").arg(partial);
        }
        QFile::remove(partial);
        return false;
    }
    // QFile::rename refuses a target that exists, so the old PDF has to go first. It goes only
    // once the new one is complete: a failed print leaves it in place.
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
