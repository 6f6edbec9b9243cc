// Copy labels to PDF: 1,000 labels on A4 3 x 10 sheets (34 pages, each
// label with its name, title, key and Code 128 barcode) against the same
// number of pages of plain text (the same words, in lines, no barcode),
// both written by Qt's PDF writer into memory.
#include "bench/Bench.h"
#include "client/CopyLabels.h"
#include "client/PrintedPage.h"

#include <QBuffer>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace folio::bench {

namespace {

using client::CopyLabel;
using client::CopyLabels;
using client::LabelFormat;

constexpr int Labels = 1000;

QList<CopyLabel> copies() {
    QList<CopyLabel> labels;
    for (int key = 1; key <= Labels; ++key) {
        labels.append({key, QStringLiteral("MEMÓRIAS PÓSTUMAS DE BRÁS CUBAS %1").arg(key)});
    }
    return labels;
}

// The labels' words as plain lines, page after page.
void plainText(QPagedPaintDevice& device, const LabelFormat& format, int pages) {
    QPainter painter(&device);
    painter.setFont(client::PrintedPage::font(8));
    const double lineHeight = device.height() / double(format.perPage() * 3 + 2);
    int key = 1;
    for (int page = 0; page < pages; ++page) {
        if (page > 0) {
            device.newPage();
        }
        for (int line = 0; line < format.perPage() && key <= Labels; ++line, ++key) {
            const double top = (line * 3 + 1) * lineHeight;
            painter.drawText(QPointF(100, top), QStringLiteral("Biblioteca Municipal"));
            painter.drawText(QPointF(100, top + lineHeight),
                             QStringLiteral("MEMÓRIAS PÓSTUMAS DE BRÁS CUBAS %1").arg(key));
            painter.drawText(QPointF(100, top + 2 * lineHeight),
                             QStringLiteral("%1").arg(key, 6, 10, QLatin1Char('0')));
        }
    }
}

} // namespace

FOLIO_BENCHMARK(labels1000_pdf, 3.0) {
    (void)scratch;
    const LabelFormat format = *LabelFormat::named(QStringLiteral("a4-3x10"));
    const CopyLabels labels(format, 1, copies(), QStringLiteral("Biblioteca Municipal"));
    qint64 labelBytes = 0;
    Rounds rounds;
    rounds.samples = 7;
    rounds.unit = QStringLiteral("1,000 labels");
    Comparison c = compare(
        rounds,
        [&] {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            {
                QPdfWriter writer(&out);
                labels.prepare(writer);
                labels.paint(writer);
            }
            labelBytes = out.size();
        },
        [&] {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            QPdfWriter writer(&out);
            labels.prepare(writer);
            plainText(writer, format, labels.pages());
        });
    Figure figure = c.figure(QStringLiteral("labels"), QStringLiteral("plain text"));
    figure.detail +=
        QStringLiteral("; %1 pages, %2 KiB").arg(labels.pages()).arg(labelBytes / 1024);
    return figure;
}

} // namespace folio::bench
