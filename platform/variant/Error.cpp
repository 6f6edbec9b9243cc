/*
 * Stores the message twice: as UTF-8 for what() and as a QString.
 */
#include "platform/variant/Error.h"

namespace folio {

Error::Error(const QString& message, qint64 code)
    : std::runtime_error(message.toStdString()), message_(message), code_(code) {}

} // namespace folio
