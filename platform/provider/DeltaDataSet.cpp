/*
 * Presents one change record to handlers as fields with old, new and current values, and keeps the
 * values they set beside the record, which stays as it came. A DeltaField holds only a reference
 * and an index and passes its calls back here, so a value set through one is seen through the next
 * made for that field. The field definitions and the change are held by reference and must outlive
 * this object.
 */
#include "platform/provider/DeltaDataSet.h"

#include "platform/variant/Error.h"

namespace folio::provider {

using data::UpdateKind;

const QString& DeltaField::fieldName() const {
    return delta_.fields()[index_].name;
}

Variant DeltaField::value() const {
    return delta_.value(index_);
}

Variant DeltaField::oldValue() const {
    return delta_.oldValue(index_);
}

Variant DeltaField::newValue() const {
    return delta_.newValue(index_);
}

void DeltaField::setNewValue(const Variant& value) {
    delta_.setNewValue(index_, value);
}

DeltaDataSet::DeltaDataSet(const data::FieldDefs& fields, const data::Change& change)
    : fields_(fields), change_(change), set_(fields.size()) {}

int DeltaDataSet::indexOf(const QString& name) const {
    return data::indexOfField(fields_, name);
}

DeltaField DeltaDataSet::fieldByName(const QString& name) {
    int index = indexOf(name);
    if (index < 0) {
        throw Error(QStringLiteral("O lote não traz o campo '%1'").arg(name));
    }
    return DeltaField(*this, index);
}

Variant DeltaDataSet::value(int index) const {
    switch (change_.kind) {
    case UpdateKind::Insert:
    case UpdateKind::Modify: {
        // An untouched field turns from Empty into Null here; a caller that must tell it from a
        // cleared field has to ask newValue().
        Variant current = newValue(index);
        return current.isEmpty() ? Variant::null() : current;
    }
    default:
        return oldValue(index);
    }
}

Variant DeltaDataSet::oldValue(int index) const {
    if (change_.kind == UpdateKind::Insert || index >= change_.oldValues.size()) {
        return Variant::null();
    }
    return change_.oldValues[index];
}

Variant DeltaDataSet::newValue(int index) const {
    // A handler's value wins over the client's, even when it is Null, since Null is not Empty.
    if (!set_[index].isEmpty()) {
        return set_[index];
    }
    if (index < change_.newValues.size()) {
        return change_.newValues[index];
    }
    return {};
}

void DeltaDataSet::setNewValue(int index, const Variant& value) {
    if (change_.kind == UpdateKind::Delete || change_.kind == UpdateKind::Unmodified) {
        throw Error(QStringLiteral("Campo '%1': só uma inclusão ou uma alteração recebe um "
                                   "valor novo")
                        .arg(fields_[index].name));
    }
    // Setting fields 3, 1 and 3 again keeps the order 3, 1, with the second value for 3.
    if (!setOrder_.contains(index)) {
        setOrder_.append(index);
    }
    // Setting Empty would read as "not set"; a cleared value is Null.
    set_[index] = value.isEmpty() ? Variant::null() : value;
}

QList<QPair<QString, Variant>> DeltaDataSet::valuesSet() const {
    QList<QPair<QString, Variant>> values;
    for (int index : setOrder_) {
        values.append({fields_[index].name, set_[index]});
    }
    return values;
}

} // namespace folio::provider
