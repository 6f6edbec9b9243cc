#pragma once

#include <QtGlobal>

namespace folio::socket {

// The TCP port of the socket server, for the server and its clients: the
// port named by FOLIO_SOCKET_PORT, else 211. Throws folio::Error when
// FOLIO_SOCKET_PORT is set to anything but a port number.
quint16 socketPort();

inline constexpr quint16 DefaultSocketPort = 211;

} // namespace folio::socket
