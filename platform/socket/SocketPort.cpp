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
