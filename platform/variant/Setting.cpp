/*
 * Reads an environment variable as a decimal number and holds it to a range.
 */
#include "platform/variant/Setting.h"

#include "platform/variant/Error.h"

#include <QString>

namespace folio {

qint64 wholeNumberSetting(const char* name, qint64 fallback, qint64 low, qint64 high) {
    const QString text = qEnvironmentVariable(name).trimmed();
    if (text.isEmpty()) {
        return fallback;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // ok is also false when the number does not fit 64 bits, so an overflow is refused like text;
    // low and high themselves pass.
    if (!ok || value < low || value > high) {
        throw Error(QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\"")
                        .arg(QLatin1String(name))
                        .arg(low)
                        .arg(high)
                        .arg(text));
    }
    return value;
}

} // namespace folio
