#pragma once

// A PDF the desk wrote, read back with poppler's tools (pdfinfo, pdftoppm)
// and barcodes read back with a real decoder (zbarimg), as a scanner reads
// them off the paper.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace folio::test {

inline QByteArray runTool(const QString& program, const QStringList& arguments,
                          int* exitCode = nullptr) {
    QProcess tool;
    tool.start(program, arguments);
    EXPECT_TRUE(tool.waitForFinished(60000)) << program.toStdString();
    if (exitCode) {
        *exitCode = tool.exitCode();
    }
    return tool.readAllStandardOutput();
}

// pdfinfo's "Pages:" and "Page size:" (in points).
struct PdfInfo {
    int pages = 0;
    QSizeF pagePoints;
};

inline PdfInfo pdfInfo(const QString& pdf) {
    PdfInfo info;
    const QString text = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf}));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Pages:"))) {
            info.pages = line.mid(6).trimmed().toInt();
        } else if (line.startsWith(QLatin1String("Page size:"))) {
            const QStringList words = line.mid(10).simplified().split(QLatin1Char(' '));
            info.pagePoints = QSizeF(words.value(0).toDouble(), words.value(2).toDouble());
        }
    }
    return info;
}

// With FOLIO_SCREENSHOT_DIR set, keeps a copy of the PDF there to look at.
inline void keepPdf(const QString& pdf, const QString& name) {
    const QString folder = qEnvironmentVariable("FOLIO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        const QString kept = QDir(folder).filePath(name + QStringLiteral(".pdf"));
        QFile::remove(kept);
        QFile::copy(pdf, kept);
    }
}

constexpr int RenderDpi = 300;

// Every page, rendered at RenderDpi in grey.
inline QList<QImage> renderPages(const QString& pdf, const QTemporaryDir& scratch) {
    const QString prefix = scratch.filePath(QStringLiteral("page"));
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(RenderDpi), QStringLiteral("-gray"),
             QStringLiteral("-png"), pdf, prefix});
    QList<QImage> pages;
    QStringList names =
        QDir(scratch.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        pages.append(QImage(scratch.filePath(name)));
    }
    return pages;
}

inline QRect pixels(const QRectF& millimetres) {
    const double perMm = RenderDpi / 25.4;
    return QRectF(millimetres.left() * perMm, millimetres.top() * perMm,
                  millimetres.width() * perMm, millimetres.height() * perMm)
        .toAlignedRect();
}

// The barcodes zbarimg reads in the part of image, as "CODE-128:000123".
inline QStringList readBarcodes(const QImage& image, const QTemporaryDir& scratch,
                                const QRect& part = QRect()) {
    const QString file = scratch.filePath(QStringLiteral("part.png"));
    EXPECT_TRUE((part.isNull() ? image : image.copy(part)).save(file));
    int status = 0;
    const QString text = QString::fromUtf8(
        runTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), file}, &status));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The outline of the dark box found around the middle of area: its edges are
// where the first dark pixels are, going out from the middle.
inline QRectF darkBoxMillimetres(const QImage& page, const QRect& area) {
    auto dark = [&](int x, int y) { return page.valid(x, y) && qGray(page.pixel(x, y)) < 128; };
    const int midY = area.center().y();
    const int midX = area.center().x();
    // Along the middle row there are bars: walk from each edge inwards.
    int left = area.left() - 4;
    while (left < midX && !dark(left, area.top() + 3)) {
        ++left;
    }
    int right = area.right() + 4;
    while (right > midX && !dark(right, area.top() + 3)) {
        --right;
    }
    int top = area.top() - 4;
    while (top < midY && !dark(area.left() + 3, top)) {
        ++top;
    }
    int bottom = area.bottom() + 4;
    while (bottom > midY && !dark(area.left() + 3, bottom)) {
        --bottom;
    }
    const double mmPerPixel = 25.4 / RenderDpi;
    return QRectF(left * mmPerPixel, top * mmPerPixel, (right - left + 1) * mmPerPixel,
                  (bottom - top + 1) * mmPerPixel);
}

} // namespace folio::test
