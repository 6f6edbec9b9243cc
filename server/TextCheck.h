#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DeltaDataSet.h"

namespace folio::server {

// Refuses, with an Error that names the field, a text that an insert or a
// modification would write when it holds a control character (a tab, a line
// break, anything below a blank, DEL and the C1 controls) or a character
// that Windows-1252, the database's character set, cannot hold. Called by
// the handlers before anything of the record is done, so that no key is
// drawn for a record that cannot be stored. Holds no state.
//
// With source (the provider's dataset, whose declared fields give each
// column's size in characters, one byte each in Windows-1252), a text
// longer than its column is refused too, naming the field and its size: the
// server never cuts what a desk sent.
void refuseUnstorableTexts(provider::DeltaDataSet& delta, const db::SqlDataset* source = nullptr);

// The first character of text that a stored text may not hold, or an empty
// string; a character outside the Basic Multilingual Plane comes whole.
QString firstUnstorableCharacter(const QString& text);

} // namespace folio::server
