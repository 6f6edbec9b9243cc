#include "platform/com/Descriptors.h"

#include <dirent.h>
#include <limits>
#include <sys/resource.h>

namespace folio::com {

int Descriptors::limit() {
    rlimit limits{};
    if (getrlimit(RLIMIT_NOFILE, &limits) != 0 || limits.rlim_cur == RLIM_INFINITY ||
        limits.rlim_cur > rlim_t(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return int(limits.rlim_cur);
}

int Descriptors::open() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        // Not even the folder could be opened: no room at all.
        return limit();
    }
    int count = 0;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(folder);
    return count - 1; // the folder's own descriptor
}

int Descriptors::room() {
    return limit() - open();
}

} // namespace folio::com
