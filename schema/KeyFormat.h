#pragma once

#include <QString>

namespace folio::schema {

// How the desk and the server write a record's key for people: six digits
// (000123) for every register's key, three (007, more when it is larger) for
// a copy's key where it stands beside its title, as on a loan line. The
// display formats of the packets' key fields are the same two.
inline const QString KeyDisplayFormat = QStringLiteral("000000");
inline const QString CopyKeyDisplayFormat = QStringLiteral("000");

// 123 -> "000123".
inline QString keyText(qint64 key) {
    return QStringLiteral("%1").arg(key, 6, 10, QLatin1Char('0'));
}
// 7 -> "007".
inline QString copyKeyText(qint64 copy) {
    return QStringLiteral("%1").arg(copy, 3, 10, QLatin1Char('0'));
}

} // namespace folio::schema
