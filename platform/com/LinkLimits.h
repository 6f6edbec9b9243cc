#pragma once

namespace folio::com {

// What a server's local links may hold (see LocalServer::setLimits).
struct LinkLimits {
    // Links open at once; a further one is refused with an error answer.
    int links = 256;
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

} // namespace folio::com
