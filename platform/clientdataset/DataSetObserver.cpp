/*
 * Takes a dying observer off its datasets; removeObserver must shrink observed_ or the loop never
 * ends.
 */
#include "platform/clientdataset/DataSetObserver.h"

#include "platform/clientdataset/ClientDataSet.h"

namespace folio::clientdataset {

DataSetObserver::~DataSetObserver() {
    while (!observed_.empty()) {
        observed_.back()->removeObserver(this);
    }
}

} // namespace folio::clientdataset
