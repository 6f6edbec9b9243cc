#include "platform/socket/SocketPort.h"

#include "platform/variant/Error.h"

#include <QString>

namespace folio::socket {

quint16 socketPort() {
    const QString text = qEnvironmentVariable("FOLIO_SOCKET_PORT").trimmed();
    if (text.isEmpty()) {
        return DefaultSocketPort;
    }
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        throw Error(
            QStringLiteral("FOLIO_SOCKET_PORT must be a port number from 1 to 65535, not \"%1\"")
                .arg(text));
    }
    return quint16(port);
}

} // namespace folio::socket

namespace folio::socket {

int callTimeout() {
    const QString text = qEnvironmentVariable("FOLIO_CALL_TIMEOUT").trimmed();
    if (text.isEmpty()) {
        return DefaultCallTimeout;
    }
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok || seconds <= 0 || seconds > 24 * 3600) {
        throw Error(QStringLiteral("FOLIO_CALL_TIMEOUT must be a number of seconds from 1 to "
                                   "86400, not \"%1\"")
                        .arg(text));
    }
    return seconds;
}

} // namespace folio::socket
