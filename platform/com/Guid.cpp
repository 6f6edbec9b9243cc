/*
 * Converts GUIDs to and from braced text; parsing insists on 38 characters: 32 digits, 4 hyphens
 * and 2 braces.
 */
#include "platform/com/Guid.h"

namespace folio::com {

QString guidText(const QUuid& guid) {
    return guid.toString(QUuid::WithBraces).toUpper();
}

QUuid parseGuid(const QString& text) {
    if (text.size() != 38 || !text.startsWith(QLatin1Char('{')) ||
        !text.endsWith(QLatin1Char('}'))) {
        return {};
    }
    return QUuid::fromString(text);
}

} // namespace folio::com
