/*
 * Describes label sheets and works out where each label lies. Positions run along a row before
 * going down, and all measures are millimetres. The formats are built anew at each call, so
 * callers get copies of their own.
 */
#include "client/LabelFormat.h"

namespace folio::client {

QRectF LabelFormat::box(int position) const {
    // From 1 to perPage(). On "a4-3x10", position 5 gives index 4, so column 1 and row 1: left
    // 4.95 + 66.7 = 71.65, top 21.5 + 25.4 = 46.9.
    const int index = position - 1;
    return QRectF(left + (index % columns) * pitchX, top + (index / columns) * pitchY,
                  label.width(), label.height());
}

QPageSize LabelFormat::pageSize() const {
    if (page == QSizeF(210, 297)) {
        return QPageSize(QPageSize::A4);
    }
    // ExactMatch keeps Qt from replacing the size with a standard one close to it.
    return QPageSize(page, QPageSize::Millimeter, caption, QPageSize::ExactMatch);
}

QList<LabelFormat> LabelFormat::all() {
    // The values follow the order of the struct's members. Where a pitch exceeds the label's size
    // the rest is a gap: 101.6 - 99.1 leaves 2.5 mm between the columns of "a4-2x7".
    return {
        // The common Brazilian sheet: three columns of ten, side by side.
        {QStringLiteral("a4-3x10"),
         QStringLiteral("A4 3 × 10 (66,7 × 25,4 mm)"),
         {210, 297},
         {66.7, 25.4},
         3,
         10,
         4.95,
         21.5,
         66.7,
         25.4},
        {QStringLiteral("a4-2x7"),
         QStringLiteral("A4 2 × 7 (99,1 × 38,1 mm)"),
         {210, 297},
         {99.1, 38.1},
         2,
         7,
         4.65,
         15.15,
         101.6,
         38.1},
        {QStringLiteral("roll-62x29"),
         QStringLiteral("Rolo 62 × 29 mm (impressora de etiquetas)"),
         {62, 29},
         {62, 29},
         1,
         1,
         0,
         0,
         62,
         29},
    };
}

std::optional<LabelFormat> LabelFormat::named(const QString& name) {
    for (const LabelFormat& format : all()) {
        // The match is exact, capitals included; an unknown name gives no format, not a default
        // one.
        if (format.name == name) {
            return format;
        }
    }
    return std::nullopt;
}

} // namespace folio::client
