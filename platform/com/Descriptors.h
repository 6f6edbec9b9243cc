#pragma once

namespace folio::com {

// The file descriptors of this process: how many it may open (the soft
// RLIMIT_NOFILE) and how many are open. A server that accepts connections
// asks before each one, so that it refuses a connection rather than run out
// in the middle of one (a thread's event loop, a database attachment or a
// started program would then fail). Safe to call from any thread.
class Descriptors {
public:
    // The soft limit; a very large number when there is none.
    static int limit();
    // The descriptors open now (counted in /proc/self/fd).
    static int open();
    // limit() - open(): how many more may be opened.
    static int room();
};

} // namespace folio::com
