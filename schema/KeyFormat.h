#pragma once

#include <QString>

namespace folio::schema {

// How the desk and the server write a record's key for people, a copy's
// included: six digits (000123), more when it is larger, as labels, cards
// and lists show it. The display format of the packets' key fields is the
// same.
inline const QString KeyDisplayFormat = QStringLiteral("000000");

// 123 -> "000123".
inline QString keyText(qint64 key) {
    return QStringLiteral("%1").arg(key, 6, 10, QLatin1Char('0'));
}

} // namespace folio::schema
