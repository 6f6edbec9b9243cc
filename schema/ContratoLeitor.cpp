/*
 * Checks a reader's PIN and returns the first reason it fails.
 */
#include "schema/ContratoLeitor.h"

namespace folio::schema {

QString pinRecusado(const QString& pin) {
    if (pin.size() < MinPin || pin.size() > MaxPin) {
        return QStringLiteral("O PIN tem de %1 a %2 algarismos").arg(MinPin).arg(MaxPin);
    }
    for (QChar c : pin) {
        // Compared with '0' and '9' because QChar::isDigit also accepts other scripts' digits.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return QStringLiteral("O PIN tem só algarismos (de 0 a 9)");
        }
    }
    return {};
}

} // namespace folio::schema
