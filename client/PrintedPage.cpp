/*
 * Draws text and outlines given in millimetres, scaling each box by one factor taken from the
 * device's resolution. The page has to be prepared without margins first, because the drawing
 * methods add no offset of their own.
 */
#include "client/PrintedPage.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

namespace folio::client {

void PrintedPage::prepare(QPagedPaintDevice& device, const QPageSize& size) {
    device.setPageLayout(
        QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

// There are 25.4 mm to an inch, so at 254 dpi a millimetre is 10 device units. The horizontal
// resolution serves both axes.
PrintedPage::PrintedPage(QPainter& painter, QPagedPaintDevice& device)
    : painter_(painter), device_(device), perMillimetre_(device.logicalDpiX() / 25.4) {}

QRectF PrintedPage::device(const QRectF& millimetres) const {
    return QRectF(millimetres.left() * perMillimetre_, millimetres.top() * perMillimetre_,
                  millimetres.width() * perMillimetre_, millimetres.height() * perMillimetre_);
}

QFont PrintedPage::font(double points, bool bold) {
    QFont shown;
    shown.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                       QStringLiteral("Arial")});
    shown.setPointSizeF(points);
    shown.setBold(bold);
    return shown;
}

QString PrintedPage::text(const QRectF& box, int flags, const QString& text,
                          const QFont& font) const {
    const QRectF area = device(box);
    // Measured against the print device, not the screen, so that the cut made by elidedText agrees
    // with the width drawText will use there.
    const QFontMetricsF metrics(font, &device_);
    const QString fitted = metrics.elidedText(text, Qt::ElideRight, area.width());
    painter_.save();
    painter_.setFont(font);
    painter_.setPen(Qt::black);
    painter_.drawText(area, flags | Qt::TextSingleLine, fitted);
    painter_.restore();
    return fitted;
}

void PrintedPage::outline(const QRectF& box) const {
    // A tenth of a millimetre, in device units, so the line is equally thick at each resolution.
    const double pen = 0.1 * perMillimetre_;
    painter_.save();
    painter_.setPen(QPen(Qt::black, pen));
    painter_.setBrush(Qt::NoBrush);
    // The line's middle half a pen inside the box: it ends on the box's edges.
    painter_.drawRect(device(box).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2));
    painter_.restore();
}

} // namespace folio::client
