/*
 * Inspects a PDF by running command line tools on it and parsing what they print or write. Each
 * query starts its own process through run and keeps nothing between calls, so a file that changes
 * on disk is read anew. A failed run shows up as an empty answer instead of an exception: no
 * pages, no text, no words or a null image.
 */
#include "tests/support/PdfReader.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace folio::test {

QString PdfReader::run(const QString& program, const QStringList& arguments) const {
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start, runs longer than 60 seconds or exits with a code other than 0
    // gives an empty string.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PdfReader::pageCount() const {
    // The multiline option lets ^ match at the start of each output line, since the page count is
    // not on the first one.
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"),
                                          QRegularExpression::MultilineOption);
    const auto match = pages.match(run(QStringLiteral("pdfinfo"), {path_}));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString PdfReader::pageText(int page) const {
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                QString::number(page), QStringLiteral("-layout"), path_, QStringLiteral("-")});
}

QList<PdfWord> PdfReader::words(int page) const {
    // Relies on the attribute order that pdftotext writes with -bbox; the four numbers become the
    // corners of the box and the fifth group the text.
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    const QString html =
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
             QString::number(page), QStringLiteral("-bbox"), path_, QStringLiteral("-")});
    QList<PdfWord> found;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        const QPointF topLeft(match.captured(1).toDouble(), match.captured(2).toDouble());
        const QPointF bottomRight(match.captured(3).toDouble(), match.captured(4).toDouble());
        found.append({match.captured(5), QRectF(topLeft, bottomRight)});
    }
    return found;
}

// With -singlefile the tool adds only ".png" to the stem and no page number, so the name is known
// beforehand. The image is loaded before the temporary folder is removed on return.
QImage PdfReader::render(int page, int dpi) const {
    QTemporaryDir folder;
    const QString stem = folder.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
         QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
         QStringLiteral("-singlefile"), path_, stem});
    return QImage(stem + QStringLiteral(".png"));
}

// Grows from a null rectangle, which a page without ink leaves null. Dark pixels at (3, 4) and
// (10, 6) give a left edge of 3, a top of 4, a width of 8 and a height of 3.
QRect inkBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 200) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

} // namespace folio::test
