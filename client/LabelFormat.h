#pragma once

#include <QList>
#include <QPageSize>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace folio::client {

// A sheet (or roll) of labels: its page, the label's size and where the
// labels sit on it, in millimetres from the page's top left corner, in rows
// from left to right. Plain values.
struct LabelFormat {
    QString name;    // as the command line and the settings name it: "a4-3x10"
    QString caption; // as the desk shows it
    QSizeF page;     // mm
    QSizeF label;    // mm
    int columns = 1;
    int rows = 1;
    double left = 0;   // the first label's left edge, mm
    double top = 0;    // the first label's top edge, mm
    double pitchX = 0; // from one label's left edge to the next one's, mm
    double pitchY = 0; // from one label's top edge to the next one's, mm

    int perPage() const { return columns * rows; }
    // The box of position (from 1, as the sheet is counted) on its page.
    QRectF box(int position) const;
    QPageSize pageSize() const;

    // A4 3 x 10 (66.7 x 25.4 mm), A4 2 x 7 (99.1 x 38.1 mm) and the roll of
    // 62 x 29 mm (one label a page), in that order.
    static QList<LabelFormat> all();
    static std::optional<LabelFormat> named(const QString& name);
};

} // namespace folio::client
