#pragma once

#include <sys/prctl.h>
#include <sys/resource.h>

namespace folio {

// A program that holds passwords (the socket server relays them, ServerFolio
// logs in with them) leaves no core dump, and no other process of its user
// may read its memory (/proc/PID/mem, ptrace): PR_SET_DUMPABLE off, and a
// core size of 0.
inline void forbidCoreDumps() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace folio
