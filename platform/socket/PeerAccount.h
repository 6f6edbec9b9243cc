#pragma once

#include <QString>

#include <optional>

namespace folio::socket {

// The local account (uid) that owns the far end of a connection on this
// machine: for a TCP connection over the loopback, the kernel's socket table
// (NETLINK_SOCK_DIAG, inet_diag) gives the owner of the peer's socket; for a
// Unix socket, its credentials (SO_PEERCRED). Empty when it cannot be told
// (the peer is on another machine, or has gone already).
std::optional<quint32> peerAccount(int descriptor);

// The account's name for a message: "ana (uid 1001)", or "uid 1001".
QString accountText(quint32 account);

} // namespace folio::socket
