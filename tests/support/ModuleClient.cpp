/*
 * Drives an application server through its interface and turns the raw variants it answers into
 * packets, parameters and apply results. The free functions build the changes that go into a
 * delta: they lay values given by name out in field order, as the packet's field definitions list
 * them. A typical test fetches a packet, builds changes over its fields, applies them and then
 * asks for a value that the server set on a record.
 */
#include "tests/support/ModuleClient.h"

#include "platform/data/Params.h"
#include "platform/variant/Error.h"

namespace folio::test {

using namespace data;

DataPacket ModuleClient::fetch(const QString& provider, const Values& params) {
    Params given;
    for (auto it = params.begin(); it != params.end(); ++it) {
        // Each parameter goes out as an Integer input, whatever its value holds, in the map's key
        // order.
        given.append(Param{it.key(), FieldType::Integer, ParamType::Input, it.value()});
    }
    // Without parameters an Empty variant is sent rather than a packed empty list.
    Variant packed = given.isEmpty() ? Variant() : packParams(given);
    Variant owner;
    int records = 0;
    Variant packet = server_.AS_GetRecords(provider, -1, records, 0, QString(), packed, owner);
    return DataPacket::decode(packet.toBytes());
}

Params ModuleClient::params(const QString& provider) {
    Variant owner;
    return unpackParams(server_.AS_GetParams(provider, owner));
}

void ModuleClient::request(const QString& provider, const Variant& data) {
    server_.AS_DataRequest(provider, data);
}

// The owner data the server hands back is dropped here; callers who need it use the overload
// below.
ApplyResult ModuleClient::apply(const QString& provider, const Delta& delta, int maxErrors) {
    Variant owner;
    return apply(provider, delta, maxErrors, owner);
}

ApplyResult ModuleClient::apply(const QString& provider, const Delta& delta, int maxErrors,
                                Variant& owner) {
    // Starts at a value that is no count, so a server that leaves it unset fails the comparison
    // below.
    int errorCount = -1;
    Variant answer =
        server_.AS_ApplyUpdates(provider, Variant(delta.encode()), maxErrors, errorCount, owner);
    ApplyResult result = ApplyResult::decode(answer.toBytes());
    // The server reports the error count twice, as an out argument and inside the encoded result.
    // A mismatch throws, so tests can rely on either one.
    if (result.errorCount != errorCount) {
        throw Error(QStringLiteral("ErrorCount %1 differs from the result's %2")
                        .arg(errorCount)
                        .arg(result.errorCount));
    }
    return result;
}

namespace {

// Answers one entry per field, in layout order; a nested field gets an Empty placeholder to keep
// the positions aligned. The missing argument stands in for fields that values does not name.
VariantList valuesOf(const FieldDefs& fields, const Values& values, const Variant& missing) {
    VariantList list;
    for (const FieldDef& field : fields) {
        list.append(field.isNested() ? Variant() : values.value(field.name, missing));
    }
    // A misspelt name would otherwise be ignored and leave a test checking nothing, so a name
    // outside the layout throws.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (indexOfField(fields, it.key()) < 0) {
            throw Error(QStringLiteral("no field %1 in the layout").arg(it.key()));
        }
    }
    return list;
}

// One empty list of changes per nested field, in field order; a layout without nested fields gives
// an empty outer list.
QList<QList<Change>> noDetails(const FieldDefs& fields) {
    QList<QList<Change>> details;
    for (const FieldDef& field : fields) {
        if (field.isNested()) {
            details.append(QList<Change>());
        }
    }
    return details;
}

} // namespace

Change insertOf(const FieldDefs& fields, const Values& values) {
    return Change{
        UpdateKind::Insert, {}, valuesOf(fields, values, Variant::null()), noDetails(fields)};
}

// Unnamed fields differ between the two lists: Null among the old values, Empty among the new
// ones. With fields A and B, old {A: 1, B: 2} and changed {B: 3}, the lists are (1, 2) and (Empty,
// 3), so A counts as untouched.
Change modifyOf(const FieldDefs& fields, const Values& old, const Values& changed) {
    return Change{UpdateKind::Modify, valuesOf(fields, old, Variant::null()),
                  valuesOf(fields, changed, Variant()), noDetails(fields)};
}

Change deleteOf(const FieldDefs& fields, const Values& old) {
    return Change{
        UpdateKind::Delete, valuesOf(fields, old, Variant::null()), {}, noDetails(fields)};
}

Change unmodifiedOf(const FieldDefs& fields, const Values& old) {
    return Change{
        UpdateKind::Unmodified, valuesOf(fields, old, Variant::null()), {}, noDetails(fields)};
}

// The reference points into fields, so the caller's definitions must outlive it.
const FieldDefs& nestedFields(const FieldDefs& fields, const QString& name) {
    int index = indexOfField(fields, name);
    if (index < 0 || !fields[index].isNested()) {
        throw Error(QStringLiteral("no nested field %1").arg(name));
    }
    return fields[index].fields;
}

// The first match wins. Empty comes back both when no record has this path and when the record
// lacks the field.
Variant valueSet(const ApplyResult& result, const RecordPath& path, const QString& field) {
    for (const AppliedRecord& record : result.applied) {
        if (record.path == path) {
            for (const auto& [name, value] : record.values) {
                if (name == field) {
                    return value;
                }
            }
        }
    }
    return {};
}

} // namespace folio::test
