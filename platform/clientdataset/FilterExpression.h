#pragma once

#include "platform/data/DataPacket.h"
#include "platform/variant/Variant.h"

#include <QString>

#include <span>

namespace folio::clientdataset {

// A filter of the form "FIELD = value": the rows whose FIELD equals value.
// The value is a whole number or a text in single quotes (a quote inside it
// doubled). Null never equals anything; fixed-length text is compared
// without its padding.
class FilterExpression {
public:
    // Throws folio::Error naming what is wrong with text.
    static FilterExpression parse(const QString& text);

    const QString& fieldName() const { return fieldName_; }
    const Variant& literal() const { return literal_; }

    // Ties the filter to the field at fieldIndex of the given type; throws
    // folio::Error when the value does not fit the field.
    void bind(int fieldIndex, data::FieldType type);
    bool matches(std::span<const Variant> values) const;

private:
    QString text_;
    QString fieldName_;
    Variant literal_;
    int fieldIndex_ = -1;
    data::FieldType type_ = data::FieldType::String;
};

} // namespace folio::clientdataset
