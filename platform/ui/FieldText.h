#pragma once

#include "platform/clientdataset/Field.h"

#include <QChar>
#include <QString>

namespace folio::ui {

// The text of a value of field as controls show it: whole numbers through
// the field's display format, dates in the short date form, Null as nothing.
QString displayText(const clientdataset::Field& field, const Variant& value);
// The text a control edits: the same without the display format.
QString editText(const clientdataset::Field& field, const Variant& value);
// Whether a character typed into a control may go into field: whole-number
// fields take digits and signs only, the others any character.
bool acceptsCharacter(const clientdataset::Field& field, QChar c);

} // namespace folio::ui
