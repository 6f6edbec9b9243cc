#pragma once

#include <QFont>
#include <QPageSize>
#include <QRectF>
#include <QString>

class QPainter;
class QPagedPaintDevice;

namespace folio::client {

// Drawing the desk's printed pieces (labels, cards, receipts) in
// millimetres on a printer or PDF writer, at the device's resolution.
// Used on the user-interface thread, one painter at a time.
class PrintedPage {
public:
    // Sets the device's page to size, without margins, so that millimetre
    // (0, 0) is the paper's top left corner.
    static void prepare(QPagedPaintDevice& device, const QPageSize& size);

    PrintedPage(QPainter& painter, QPagedPaintDevice& device);

    QPainter& painter() const { return painter_; }
    // A rectangle in millimetres, in the device's units.
    QRectF device(const QRectF& millimetres) const;
    // The desk's printed font (DejaVu Sans, or a sans serif of its size).
    static QFont font(double points, bool bold = false);

    // Text in box, aligned by flags, in font; cut with "…" when it does not
    // fit the box's width (a single line). Answers the text drawn.
    QString text(const QRectF& box, int flags, const QString& text, const QFont& font) const;
    // A hairline around box: the outline of a label or card.
    void outline(const QRectF& box) const;

private:
    QPainter& painter_;
    QPagedPaintDevice& device_;
    double perMillimetre_;
};

} // namespace folio::client
