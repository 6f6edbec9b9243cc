#pragma once

#include "platform/data/Delta.h"

#include <QList>
#include <QPair>

namespace folio::provider {

class DeltaDataSet;

// One field of the record a DeltaDataSet stands on.
class DeltaField {
public:
    DeltaField(DeltaDataSet& delta, int index) : delta_(delta), index_(index) {}

    const QString& fieldName() const;
    // The current value: for an insert, its value; for a modification, the
    // new value, or Null when the change did not touch the field; for a
    // deletion, the value as fetched.
    Variant value() const;
    // The value as fetched (Null for an insert).
    Variant oldValue() const;
    // The new value: Empty when the change did not touch the field and no
    // handler set one.
    Variant newValue() const;
    void setNewValue(const Variant& value);

private:
    DeltaDataSet& delta_;
    int index_;
};

// The change log positioned on one record, as BeforeUpdateRecord handlers see
// it. Values that a handler sets are kept apart, so that the provider writes
// them and sends them back to the client.
class DeltaDataSet {
public:
    DeltaDataSet(const data::FieldDefs& fields, const data::Change& change);

    data::UpdateKind updateKind() const { return change_.kind; }
    const data::FieldDefs& fields() const { return fields_; }

    // Throws folio::Error naming the field when there is none of that name.
    DeltaField fieldByName(const QString& name);
    int indexOf(const QString& name) const;

    Variant value(int index) const;
    Variant oldValue(int index) const;
    Variant newValue(int index) const;
    void setNewValue(int index, const Variant& value);

    // The values handlers set, by field name, in the order first set.
    QList<QPair<QString, Variant>> valuesSet() const;

private:
    const data::FieldDefs& fields_;
    const data::Change& change_;
    QList<int> setOrder_;
    QList<Variant> set_; // one per field; Empty where no handler set a value
};

} // namespace folio::provider
