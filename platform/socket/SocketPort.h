#pragma once

#include <QtGlobal>

namespace folio::socket {

// The TCP port of the socket server, for the server and its clients: the
// port named by FOLIO_SOCKET_PORT, else 211. Throws folio::Error when
// FOLIO_SOCKET_PORT is set to anything but a port number.
quint16 socketPort();

// The port the socket server listens on: as socketPort(), but 0 is allowed
// too and asks the system for a free port (the server then reports it).
quint16 socketServerPort();

inline constexpr quint16 DefaultSocketPort = 211;

} // namespace folio::socket

namespace folio::socket {

// How long a client's call waits for its answer, in seconds: the number
// FOLIO_CALL_TIMEOUT gives, else 120, long enough for the largest save.
// Throws folio::Error when FOLIO_CALL_TIMEOUT is set to anything but a
// positive whole number.
int callTimeout();

inline constexpr int DefaultCallTimeout = 120;

} // namespace folio::socket
