/*
 * Converts field values to text for showing and for editing, and filters typed characters.
 * displayText applies the field's format to integers and otherwise falls back on editText, so the
 * two differ only for formatted numbers.
 */
#include "platform/ui/FieldText.h"

#include "platform/clientdataset/DisplayFormat.h"

namespace folio::ui {

using data::FieldType;

QString displayText(const clientdataset::Field& field, const Variant& value) {
    if (value.isInteger() && !field.displayFormat().isEmpty()) {
        return clientdataset::formatNumber(value.toInt64(), field.displayFormat());
    }
    return editText(field, value);
}

QString editText(const clientdataset::Field&, const Variant& value) {
    if (value.isBlank()) {
        return {};
    }
    if (value.type() == Variant::Type::Date) {
        return clientdataset::formatDate(value.toDate());
    }
    return value.toString();
}

bool acceptsCharacter(const clientdataset::Field& field, QChar c) {
    // Judges one character without its position, so "1-2" passes key by key.
    switch (field.dataType()) {
    case FieldType::Integer:
    case FieldType::LargeInt:
        return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-');
    default:
        return true;
    }
}

} // namespace folio::ui
