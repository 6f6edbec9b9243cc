#pragma once

// A PDF read back the way a person would check it, through poppler's tools
// (pdfinfo, pdftotext, pdftoppm): its pages, each page's text, the height of
// its words and where ink lands on a rendered page.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

namespace folio::test {

struct PdfWord {
    QString text;
    QRectF box; // in points
};

class PdfReader {
public:
    explicit PdfReader(QString path) : path_(std::move(path)) {}

    int pageCount() const;
    // The text of page (from 1), in reading order, lines kept.
    QString pageText(int page) const;
    // The words of page with their boxes.
    QList<PdfWord> words(int page) const;
    // The page rendered at dpi.
    QImage render(int page, int dpi) const;

private:
    QString run(const QString& program, const QStringList& arguments) const;

    QString path_;
};

// The smallest rectangle holding every pixel darker than light grey.
QRect inkBounds(const QImage& image);

} // namespace folio::test
