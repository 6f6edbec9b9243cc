/*
 * Has Zint encode the text once, in the constructor, and keeps only the bars, measured in modules.
 * paint() then scales them to the box it is given, so one symbol can be drawn at several sizes.
 */
#include "client/Code128.h"

#include "platform/variant/Error.h"

#include <QPainter>

#include <memory>
#include <zint.h>

namespace folio::client {

namespace {

// Frees the symbol through Zint's own call, also when the constructor throws.
struct SymbolDelete {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

Code128::Code128(const QString& text) : text_(text) {
    const std::unique_ptr<zint_symbol, SymbolDelete> symbol(ZBarcode_Create());
    if (!symbol) {
        throw Error(QStringLiteral("Não há memória para o código de barras de %1").arg(text));
    }
    symbol->symbology = BARCODE_CODE128;
    // No readable text from Zint; the callers print the key themselves.
    symbol->show_hrt = 0;
    const QByteArray data = text.toUtf8();
    const int status = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()),
        0);
    // Statuses below ZINT_ERROR are warnings, and the symbol is kept. The width is checked because
    // it is a divisor below.
    if (status >= ZINT_ERROR || !symbol->vector || symbol->width <= 0) {
        throw Error(QStringLiteral("O código de barras de \"%1\" não pôde ser feito: %2")
                        .arg(text, QString::fromUtf8(symbol->errtxt)));
    }
    modules_ = symbol->width;
    // The vector is in its own units; the bars are kept in modules.
    const double unit = double(symbol->vector->width) / modules_;
    // With a vector 136 wide for 68 modules the unit is 2, so a rectangle at x 4, 6 wide, becomes
    // a bar at 2, 3 wide.
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect; rect = rect->next) {
        bars_.append(Bar{rect->x / unit, rect->width / unit});
    }
}

void Code128::paint(QPainter& painter, const QRectF& box) const {
    // For 68 modules in a box 176 wide, a module is 176 / 88 = 2 and the first bar starts 20 from
    // the left edge.
    const double module = box.width() / (modules_ + 2 * QuietZone);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const Bar& bar : bars_) {
        painter.drawRect(QRectF(box.left() + (QuietZone + bar.left) * module, box.top(),
                                bar.width * module, box.height()));
    }
    painter.restore();
}

} // namespace folio::client
