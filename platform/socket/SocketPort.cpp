/*
 * Takes the port and the call timeout from their settings; the bounds passed to wholeNumberSetting
 * keep each value within the type it is cast to.
 */
#include "platform/socket/SocketPort.h"

#include "platform/variant/Setting.h"

namespace folio::socket {

quint16 socketPort() {
    return quint16(wholeNumberSetting("FOLIO_SOCKET_PORT", DefaultSocketPort, 1, 65535));
}

quint16 socketServerPort() {
    return quint16(wholeNumberSetting("FOLIO_SOCKET_PORT", DefaultSocketPort, 0, 65535));
}

} // namespace folio::socket

namespace folio::socket {

int callTimeout() {
    return int(wholeNumberSetting("FOLIO_CALL_TIMEOUT", DefaultCallTimeout, 1, 24 * 3600));
}

} // namespace folio::socket
