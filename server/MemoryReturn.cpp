#include "server/MemoryReturn.h"

#include <QObject>
#include <QTimer>

#include <malloc.h>

namespace folio::server {

void keepMemoryReturned(QObject* owner) {
    // A fixed threshold: the library no longer raises it after a large
    // block is freed, which would put the next large blocks in the arenas.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    auto* timer = new QTimer(owner);
    timer->setInterval(TrimSeconds * 1000);
    QObject::connect(timer, &QTimer::timeout, [] { malloc_trim(0); });
    timer->start();
}

} // namespace folio::server
