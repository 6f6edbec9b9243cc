#pragma once

#include "platform/provider/DataSetProvider.h"

namespace folio::server {

// What a desk is told when its save changes a field that another desk
// changed (or a record another desk deleted) since it was read.
extern const QString RecordChangedElsewhere;

// Makes provider write a modification only while the fields it changes still
// hold the values the desk read: its statements locate the record by the key
// and the old values of those fields ("where changed"), and a statement that
// finds no record fails with RecordChangedElsewhere, which fails the batch.
void compareChangedFields(provider::DataSetProvider& provider);

} // namespace folio::server
