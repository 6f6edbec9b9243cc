#pragma once

#include <QString>

#include <atomic>

namespace folio::com {

// What a server's local links may hold (see LocalServer::setLimits).
struct LinkLimits {
    // Links logged in at once (FOLIO_LINK_LIMIT); a further login is refused
    // with an error answer. Links that have not logged in count apart.
    int links = 256;
    // Links open at once that have not logged in yet (FOLIO_LOGIN_PENDING_LIMIT);
    // a further one is refused. Far more than one local account may hold of
    // the socket server (FOLIO_SOCKET_PEER_LIMIT), so that one account never
    // takes them all.
    int waiting = 160;
    // A link that has not logged in within this long is closed (FOLIO_LOGIN_TIMEOUT).
    int loginTimeoutMs = 30 * 1000;
    // A link that sends no request for this long is closed, its objects
    // released (8 hours: far beyond a pause of a working day).
    int idleTimeoutMs = 8 * 3600 * 1000;
    // A frame whose bytes do not all arrive within this long closes its link.
    int frameTimeoutMs = 30 * 1000;
    // Descriptors kept free: a link is refused while fewer are left, so that
    // the links already served never run out (each needs a few: its socket,
    // its thread's event loop, its database attachment).
    int descriptorReserve = 32;
};

// The links of one server, counted across the links' threads: those logged
// in (against LinkLimits::links) and those that have not yet (against
// LinkLimits::waiting).
struct LinkCounts {
    std::atomic<int> loggedIn{0};
    std::atomic<int> waiting{0};
};

// The refusal of a link beyond the limit of links logged in.
QString linkLimitRefusal(int count);

} // namespace folio::com
