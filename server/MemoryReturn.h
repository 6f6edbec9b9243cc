#pragma once

class QObject;

namespace folio::server {

// ServerFolio's memory over a day. Each desk's link is served on a thread
// of its own, and the C library gives each such thread an arena of its own
// that keeps, once the call is answered, the memory of the largest answer it
// built (a search whose rows grow with the catalogue, a book of thousands of
// copies): freed, but not handed back to the system, so the process's
// resident size climbs with the catalogue although nothing is kept. Here
// large blocks (an answer's buffer, its rows' list) are always mapped of
// their own and go back to the system when freed, and every TrimSeconds the
// arenas hand back the whole pages they hold free.
inline constexpr int TrimSeconds = 30;
void keepMemoryReturned(QObject* owner);

} // namespace folio::server
