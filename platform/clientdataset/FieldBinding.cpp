/*
 * Works out, for one dataset level, from which packet position each field takes its value. bind
 * walks the dataset's fields in order, calls bindNested for each nested one so that a detail can
 * bind its own level, and fills the definitions and link indexes along the way. A nested level
 * that no detail shows gets identityMap, which keeps the packet's layout. The identity flag
 * survives only if this level and all nested ones line up with the packet position by position.
 */
#include "platform/clientdataset/FieldBinding.h"

namespace folio::clientdataset::detail {

namespace {

// Field types that hold the same kind of value.
int kindOf(data::FieldType type) {
    // The numbers serve only to be compared: Integer and LargeInt may stand for each other, and so
    // may the two text types.
    switch (type) {
    case data::FieldType::Integer:
    case data::FieldType::LargeInt:
        return 1;
    case data::FieldType::String:
    case data::FieldType::FixedString:
        return 2;
    case data::FieldType::Date:
        return 3;
    case data::FieldType::Boolean:
        return 4;
    case data::FieldType::Nested:
        return 5;
    }
    return 0;
}

} // namespace

Error FieldBinding::error(const QString& message) const {
    return Error(owner_.isEmpty() ? message : owner_ + QStringLiteral(": ") + message);
}

LevelMap FieldBinding::identityMap(const data::FieldDefs& defs) {
    LevelMap map;
    map.identity = true;
    int slot = 0;
    for (int i = 0; i < defs.size(); ++i) {
        // For the columns value, nested, value this gives valueFrom 0, -1, 2 and detailFrom 0:
        // valueFrom keeps one entry per field, while detailFrom and nested have one per nested
        // field.
        if (defs[i].isNested()) {
            map.valueFrom.push_back(-1);
            map.detailFrom.push_back(slot++);
            map.nested.push_back(identityMap(defs[i].fields));
        } else {
            map.valueFrom.push_back(i);
        }
    }
    return map;
}

FieldDeclaration FieldBinding::declarationOf(const data::FieldDef& def, const QString& owner) {
    FieldDeclaration declaration;
    // defaultValue is left as initialised, since nothing is taken for it from the packet.
    declaration.name = owner + def.name;
    declaration.fieldName = def.name;
    declaration.type = def.type;
    declaration.size = def.size;
    declaration.required = def.required;
    declaration.displayFormat = def.displayFormat;
    declaration.providerFlags = def.flags;
    return declaration;
}

LevelMap FieldBinding::bind(const std::vector<std::unique_ptr<Field>>& fields,
                            const data::FieldDefs& packet, const BindNested& bindNested) {
    LevelMap map;
    // Equal counts are required because fields A, B against a packet A, B, C match at each
    // position and still leave a column out.
    map.identity = fields.size() == size_t(packet.size());
    // Cleared before anything can throw, so a failed bind never leaves the previous binding in
    // place.
    defs_.clear();
    nestedIndex_.clear();
    linkIndex_.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& field = *fields[i];
        int p = data::indexOfField(packet, field.fieldName());
        if (p < 0) {
            throw error(QStringLiteral("Field '%1' not found").arg(field.fieldName()));
        }
        const data::FieldDef& source = packet[p];
        if (kindOf(source.type) != kindOf(field.dataType())) {
            throw error(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                            .arg(field.fieldName(), data::fieldTypeName(field.dataType()),
                                 data::fieldTypeName(source.type)));
        }
        if (p != int(i)) {
            map.identity = false;
        }
        // Type, size and flags come from the dataset's field, not from the packet, which may
        // declare another size.
        data::FieldDef def(field.fieldName(), field.dataType(), field.size(), field.required(),
                           field.providerFlags(), field.displayFormat());
        if (field.kind() == FieldKind::DataSet) {
            // Slots count nested fields in the dataset's order, detailFrom in the packet's. If the
            // packet has X before Y and the dataset Y before X, slot 0 reads from packet slot 1.
            int slot = int(nestedIndex_.size());
            nestedIndex_.push_back(int(i));
            map.valueFrom.push_back(-1);
            map.detailFrom.push_back(data::DataPacket::detailSlot(packet, p));
            def.masterLink = source.masterLink;
            def.detailLink = source.detailLink;
            if (std::optional<Nested> nested = bindNested(slot, field, source)) {
                map.nested.push_back(std::move(nested->map));
                def.fields = std::move(nested->defs);
            } else {
                map.nested.push_back(identityMap(source.fields));
                def.fields = source.fields;
            }
            // A rearranged detail level means the outer rows cannot be taken over unchanged
            // either.
            if (!map.nested.back().identity) {
                map.identity = false;
            }
        } else {
            map.valueFrom.push_back(p);
        }
        defs_.append(def);
    }
    // The links, once every field of the level is known.
    for (int fieldIndex : nestedIndex_) {
        // The link may name a field that comes after the nested one, and the search in defs_
        // yields the dataset's index, not the packet's.
        const data::FieldDef& nested = defs_[fieldIndex];
        linkIndex_.push_back(
            nested.masterLink.isEmpty() ? -1 : data::indexOfField(defs_, nested.masterLink));
    }
    return map;
}

} // namespace folio::clientdataset::detail
