#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace folio::client {

// A Code 128 barcode of a short text (a copy or person key), encoded by
// Zint (libzint): its bars in modules, drawn to any size. Immutable once
// made; may be used from any thread.
class Code128 {
public:
    // Throws folio::Error with Zint's reason when the text cannot be encoded.
    explicit Code128(const QString& text);

    const QString& text() const { return text_; }
    // The symbol's width in modules, without its quiet zones.
    int modules() const { return modules_; }
    // Modules of light space before and after the bars that a scanner needs.
    static constexpr int QuietZone = 10;

    // Draws the bars in black to fill box, quiet zones included (the bars
    // take box's width less 2 * QuietZone modules, centred).
    void paint(QPainter& painter, const QRectF& box) const;

private:
    struct Bar {
        double left;  // in modules from the first bar
        double width; // in modules
    };
    QString text_;
    int modules_ = 0;
    QList<Bar> bars_;
};

} // namespace folio::client
