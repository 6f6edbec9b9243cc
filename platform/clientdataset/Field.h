#pragma once

#include "platform/data/DataPacket.h"
#include "platform/variant/Variant.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace folio::clientdataset {

class ClientDataSet;

enum class FieldKind : quint8 {
    Data,      // a column of the record
    DataSet,   // a nested dataset: the detail rows of the record
    Aggregate, // a value kept over the posted rows of the current level
};

// What a dataset declares of one of its fields before it is opened.
struct FieldDeclaration {
    QString name;      // the component's name, e.g. "cdsLivroIDLIVRO"
    QString fieldName; // the column, e.g. "IDLIVRO"
    data::FieldType type = data::FieldType::String;
    int size = 0; // characters of a text field
    bool required = false;
    Variant defaultValue; // Empty: none; applied when a row is inserted
    QString displayFormat;
    data::ProviderFlags providerFlags = data::pfInUpdate | data::pfInWhere;
};

// One field of a client dataset: its declaration and the value it has in the
// dataset's current record (the pending values while the dataset is in edit
// or insert). Fields belong to their dataset; the fields a dataset takes from
// a packet live while it is open, declared ones as long as the dataset.
//
// Reading a field of a dataset without a current record answers Null.
// Setting one needs the dataset in edit or insert; the value is converted to
// the field's type: text longer than a text field's size is cut to it, a
// fixed-length text is padded with blanks, empty text stores Null, and a
// value that does not convert throws folio::Error.
class Field {
public:
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    ClientDataSet& dataSet() const { return dataSet_; }
    FieldKind kind() const { return kind_; }
    const QString& name() const { return decl_.name; }
    const QString& fieldName() const { return decl_.fieldName; }
    data::FieldType dataType() const { return decl_.type; }
    int size() const { return decl_.size; }
    bool isFixedLength() const { return decl_.type == data::FieldType::FixedString; }
    bool required() const { return decl_.required; }
    void setRequired(bool required) { decl_.required = required; }
    const Variant& defaultValue() const { return decl_.defaultValue; }
    const QString& displayFormat() const { return decl_.displayFormat; }
    void setDisplayFormat(const QString& format) { decl_.displayFormat = format; }
    data::ProviderFlags providerFlags() const { return decl_.providerFlags; }
    // The expression of an aggregate field ("MAX(ITEM)"), empty otherwise.
    const QString& expression() const { return expression_; }
    // Position among the dataset's fields; for an aggregate, among its aggregates.
    int index() const { return index_; }

    Variant value() const;
    bool isNull() const { return value().isBlank(); }
    // Null reads as 0; text that is no whole number throws folio::Error.
    qint32 asInteger() const;
    // Text of the value: numbers in decimal, dates in the short date form
    // of the workstation, Null as an empty string.
    QString asString() const;
    QDate asDate() const;
    // The value as the user sees it: asString with the display format applied.
    QString displayText() const;
    // The value the current record had when it was fetched (or last applied);
    // Null for a record inserted on this client.
    Variant oldValue() const;

    void setValue(const Variant& value);
    void setAsInteger(qint32 value) { setValue(Variant(value)); }
    // For a date field, text in the short date form (or yyyy-MM-dd).
    void setAsString(const QString& text) { setValue(Variant(text)); }
    void setAsDate(QDate date) { setValue(Variant(date)); }
    // Keeps the date of a date-and-time.
    void setAsDateTime(const QDateTime& moment) { setValue(Variant(moment.date())); }
    void clear() { setValue(Variant::null()); }

    // Asks the controls that show this field to take the focus.
    void focusControl();

    // The value converted to this field's type, as it would be stored.
    Variant converted(const Variant& value) const;

private:
    friend class ClientDataSet;
    Field(ClientDataSet& dataSet, FieldKind kind, FieldDeclaration decl, int index,
          QString expression = {});

    ClientDataSet& dataSet_;
    FieldKind kind_;
    FieldDeclaration decl_;
    int index_;
    QString expression_;
};

} // namespace folio::clientdataset
