#pragma once

#include <QDate>
#include <QString>

namespace folio::clientdataset {

// Formats a whole number by a display format: each '0' is a digit always
// shown (leading zeros fill them), each '#' a digit shown when there is one;
// any other character is shown as it stands. "000000" shows 42 as "000042".
// An empty format shows the number in plain decimal.
QString formatNumber(qint64 value, const QString& format);

// A date in the short date form of the workstation (the default QLocale).
QString formatDate(QDate date);
// Reads a date typed in the short date form, or as yyyy-MM-dd; invalid when
// it is neither.
QDate parseDate(const QString& text);

} // namespace folio::clientdataset
