/*
 * Reads and writes one column of the current record in typed form. A field holds no value: each
 * read asks the dataset by index_, so the same object answers for whichever row is current. A
 * write goes from setValue to the dataset's setValueAt, which calls back converted and puts the
 * result into its edit buffer. Messages about unusable values are in Portuguese, those about
 * unmodifiable fields in English.
 */
#include "platform/clientdataset/Field.h"

#include "platform/clientdataset/ClientDataSet.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "platform/variant/Error.h"

#include <limits>

namespace folio::clientdataset {

Field::Field(ClientDataSet& dataSet, FieldKind kind, FieldDeclaration decl, int index,
             QString expression)
    : dataSet_(dataSet), kind_(kind), decl_(std::move(decl)), index_(index),
      expression_(std::move(expression)) {}

Variant Field::value() const {
    // The two calls index different lists, so an aggregate's index_ must not reach valueAt.
    if (kind_ == FieldKind::Aggregate) {
        return dataSet_.aggregateValue(index_);
    }
    return dataSet_.valueAt(index_);
}

qint32 Field::asInteger() const {
    Variant current = value();
    if (current.isBlank()) {
        return 0;
    }
    return current.toInt();
}

QString Field::asString() const {
    Variant current = value();
    if (current.isBlank()) {
        return {};
    }
    // Uses the form parseDate reads, so the text can be set back into a date field.
    if (current.type() == Variant::Type::Date) {
        return formatDate(current.toDate());
    }
    return current.toString();
}

QDate Field::asDate() const {
    Variant current = value();
    if (current.isBlank()) {
        return {};
    }
    // A text column can be read as a date too. Blank gives an invalid QDate, but text that is no
    // date throws.
    if (current.type() == Variant::Type::String) {
        QDate date = parseDate(current.toString());
        if (!date.isValid()) {
            throw Error(QStringLiteral("\"%1\" não é uma data válida para o campo %2 (dd/mm/aaaa)")
                            .arg(current.toString(), decl_.fieldName));
        }
        return date;
    }
    return current.toDate();
}

QString Field::displayText() const {
    Variant current = value();
    // The format applies to whole numbers alone; other values are shown as asString gives them.
    if (current.isInteger() && !decl_.displayFormat.isEmpty()) {
        return formatNumber(current.toInt64(), decl_.displayFormat);
    }
    return asString();
}

Variant Field::oldValue() const {
    if (kind_ != FieldKind::Data || !dataSet_.active()) {
        return Variant::null();
    }
    const detail::RowData* row = dataSet_.currentRow();
    if (!row || row->status == detail::RowStatus::Inserted) {
        return Variant::null();
    }
    // An empty original means no earlier values were set aside, so the row's own are still the old
    // ones. Pending edits sit in the dataset's buffer and do not show here.
    return row->original.isEmpty() ? row->values.at(index_) : row->original.at(index_);
}

void Field::setValue(const Variant& value) {
    // Only the kind is checked here; setValueAt checks that the dataset is active and in edit or
    // insert.
    if (kind_ != FieldKind::Data) {
        throw Error(QStringLiteral("Field '%1' cannot be modified").arg(decl_.fieldName));
    }
    dataSet_.setValueAt(*this, value);
}

void Field::focusControl() {
    dataSet_.notifyFocus(*this);
}

// Changes nothing in the field or dataset, so it can also serve to test a value. Blank becomes
// Null for every type, before the type is looked at.
Variant Field::converted(const Variant& value) const {
    if (value.isBlank()) {
        return Variant::null();
    }
    const bool text = value.type() == Variant::Type::String;
    switch (decl_.type) {
    case data::FieldType::Integer:
    case data::FieldType::LargeInt: {
        if (text && value.toString().trimmed().isEmpty()) {
            return Variant::null();
        }
        bool ok = false;
        qint64 number = value.toInt64(&ok);
        // 3000000000 fits a LargeInt but exceeds the Integer limit of 2147483647, so it is refused
        // instead of wrapping.
        if (ok && decl_.type == data::FieldType::Integer &&
            (number < std::numeric_limits<qint32>::min() ||
             number > std::numeric_limits<qint32>::max())) {
            ok = false;
        }
        // A date is refused even if it would convert to a number.
        if (!ok || value.type() == Variant::Type::Date) {
            throw Error(QStringLiteral("\"%1\" não é um número inteiro válido para o campo %2")
                            .arg(value.toString(), decl_.fieldName));
        }
        return decl_.type == data::FieldType::Integer ? Variant(qint32(number)) : Variant(number);
    }
    case data::FieldType::String:
    case data::FieldType::FixedString: {
        QString string =
            value.type() == Variant::Type::Date ? formatDate(value.toDate()) : value.toString();
        // Only truly empty text becomes Null here; a text of blanks is kept, unlike in the number
        // and date cases.
        if (string.isEmpty()) {
            return Variant::null();
        }
        // With size 4, "ABCDEF" is stored as "ABCD", and a FixedString "AB" gets two blanks. Size
        // 0 sets no limit and pads nothing.
        if (decl_.size > 0) {
            if (string.size() > decl_.size) {
                string.truncate(decl_.size);
            } else if (decl_.type == data::FieldType::FixedString && string.size() < decl_.size) {
                string = string.leftJustified(decl_.size, QLatin1Char(' '));
            }
        }
        return Variant(string);
    }
    case data::FieldType::Date: {
        if (value.type() == Variant::Type::Date) {
            return value;
        }
        // Text that does not parse, and values neither date nor text, fall through to the error
        // below.
        if (text) {
            if (value.toString().trimmed().isEmpty()) {
                return Variant::null();
            }
            QDate date = parseDate(value.toString());
            if (date.isValid()) {
                return Variant(date);
            }
        }
        throw Error(QStringLiteral("\"%1\" não é uma data válida para o campo %2 (dd/mm/aaaa)")
                        .arg(value.toString(), decl_.fieldName));
    }
    case data::FieldType::Boolean:
        if (value.type() == Variant::Type::Bool) {
            return value;
        }
        if (text) {
            QString word = value.toString().trimmed();
            if (word.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                return Variant(true);
            }
            if (word.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                return Variant(false);
            }
        }
        // 0 is false and any other whole number, -1 included, is true.
        if (value.isInteger()) {
            return Variant(value.toInt64() != 0);
        }
        throw Error(QStringLiteral("\"%1\" não é um valor lógico válido para o campo %2")
                        .arg(value.toString(), decl_.fieldName));
    // Leads to the throw after the switch, as a nested field holds rows and has no single value to
    // convert.
    case data::FieldType::Nested:
        break;
    }
    throw Error(QStringLiteral("Field '%1' cannot be modified").arg(decl_.fieldName));
}

} // namespace folio::clientdataset
