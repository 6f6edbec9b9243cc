/*
 * Turns change logs, and the answers to applying them, into CBOR and back. Encoding walks the
 * structures recursively and writes arrays in which position carries the meaning; decoding walks
 * the same shape with a stream reader. A change log's field definitions have to be read before its
 * changes, since they decide how many values a change holds and which field a nested list belongs
 * to. Input that breaks the rules ends in cbor::fail, and the code after such a call relies on it
 * not returning.
 */
#include "platform/data/Delta.h"

#include "platform/data/CborIo.h"

#include "platform/variant/CborWriter.h"
#include <QCborStreamReader>

#include <limits>

namespace folio::data {

namespace {

// Deepest level readChanges accepts, counting the master changes as level 0: depth 8 is still
// read, depth 9 is refused. This bounds the recursion while decoding; writeChanges does not apply
// it.
constexpr int MaxNesting = 8;

// The list is positional, so Empty values are written too: leaving one out would shift the rest
// onto the wrong fields.
void writeValues(CborWriter& writer, const VariantList& values) {
    writer.startArray(quint64(values.size()));
    for (const Variant& value : values) {
        value.writeCbor(writer);
    }
    writer.endArray();
}

// Takes as many values as the array has. Whether that number fits the fields is left to
// checkChange, which needs the kind of change as well.
VariantList readValues(QCborStreamReader& reader, const char* what) {
    VariantList values;
    cbor::enterArray(reader, what);
    while (cbor::hasNext(reader)) {
        values.append(Variant::readCbor(reader));
    }
    cbor::leave(reader, what);
    return values;
}

// The four items go out in the order readChanges takes them, and an empty list is still written as
// an empty array so that positions do not move. Position in details is all that ties a nested list
// to its nested field.
void writeChanges(CborWriter& writer, const QList<Change>& changes) {
    writer.startArray(quint64(changes.size()));
    for (const Change& change : changes) {
        writer.startArray(4);
        writer.append(quint64(change.kind));
        writeValues(writer, change.oldValues);
        writeValues(writer, change.newValues);
        writer.startArray(quint64(change.details.size()));
        for (const QList<Change>& nested : change.details) {
            writeChanges(writer, nested);
        }
        writer.endArray();
        writer.endArray();
    }
    writer.endArray();
}

// Checks the shape of a change against its fields, so that the provider can
// index the value lists without further tests.
void checkChange(const Change& change, const FieldDefs& fields) {
    // Nested fields count too: they keep a place in the value lists although their changes travel
    // in details. With three fields, an Insert needs 0 old and 3 new values, a Modify 3 and 3, a
    // Delete or Unmodified 3 and 0.
    int count = int(fields.size());
    bool oldOk = change.kind == UpdateKind::Insert ? change.oldValues.isEmpty()
                                                   : change.oldValues.size() == count;
    bool newOk = (change.kind == UpdateKind::Insert || change.kind == UpdateKind::Modify)
                     ? change.newValues.size() == count
                     : change.newValues.isEmpty();
    if (!oldOk || !newOk) {
        cbor::fail(QStringLiteral("a %1 change whose values do not match its fields")
                       .arg(updateKindName(change.kind)));
    }
}

// Reads one level against that level's fields, then calls itself for each nested list with the
// nested field's own definitions, so a detail change is checked against the detail's fields and
// not the master's.
QList<Change> readChanges(QCborStreamReader& reader, const FieldDefs& fields, int depth) {
    if (depth > MaxNesting) {
        cbor::fail(QStringLiteral("changes nested too deeply"));
    }
    int nestedCount = 0;
    for (const FieldDef& field : fields) {
        if (field.isNested()) {
            ++nestedCount;
        }
    }
    QList<Change> changes;
    cbor::enterArray(reader, "changes");
    while (cbor::hasNext(reader)) {
        Change change;
        cbor::enterArray(reader, "a change");
        quint64 kind = cbor::readUnsigned(reader, "a kind of change");
        // Tested before the cast. Comparing with Delete alone is enough because the enumerators
        // run from 0 to 3 without gaps.
        if (kind > quint64(UpdateKind::Delete)) {
            cbor::fail(QStringLiteral("unknown kind of change %1").arg(kind));
        }
        change.kind = UpdateKind(kind);
        change.oldValues = readValues(reader, "old values");
        change.newValues = readValues(reader, "new values");
        cbor::enterArray(reader, "nested changes");
        int slot = 0;
        while (cbor::hasNext(reader)) {
            // Also guards the search below: with slot under nestedCount a matching field exists,
            // so fieldIndex cannot still be -1 when it is used as an index.
            if (slot >= nestedCount) {
                cbor::fail(QStringLiteral("nested changes without a nested field"));
            }
            int fieldIndex = -1;
            // Finds the field behind a slot. The && keeps seen from advancing on ordinary fields.
            // With fields [Integer, Nested, String, Nested] and slot 1, i = 1 raises seen from 0
            // to 1 and i = 3 matches, giving fieldIndex 3.
            for (int i = 0, seen = 0; i < fields.size(); ++i) {
                if (fields[i].isNested() && seen++ == slot) {
                    fieldIndex = i;
                    break;
                }
            }
            change.details.append(readChanges(reader, fields[fieldIndex].fields, depth + 1));
            ++slot;
        }
        cbor::leave(reader, "nested changes");
        cbor::leave(reader, "a change");
        // Runs before the change joins the list, so a change of the wrong shape is never returned
        // to the caller.
        checkChange(change, fields);
        changes.append(change);
    }
    cbor::leave(reader, "changes");
    return changes;
}

void writePath(CborWriter& writer, const RecordPath& path) {
    writer.startArray(quint64(path.size()));
    for (int step : path) {
        // Steps must not be negative: -1 would become a huge unsigned number, which readPath
        // refuses.
        writer.append(quint64(step));
    }
    writer.endArray();
}

RecordPath readPath(QCborStreamReader& reader) {
    RecordPath path;
    cbor::enterArray(reader, "a record path");
    while (cbor::hasNext(reader)) {
        quint64 step = cbor::readUnsigned(reader, "a record path");
        // Tested while still 64 bits wide; once cast to int, a step that is too large could pass
        // for a valid index.
        if (step > quint64(std::numeric_limits<int>::max())) {
            cbor::fail(QStringLiteral("record path out of range"));
        }
        path.append(int(step));
    }
    cbor::leave(reader, "a record path");
    return path;
}

} // namespace

// Comparing details comes back to this operator for the nested changes, so equality covers the
// whole tree, order included.
bool Change::operator==(const Change& other) const {
    return kind == other.kind && oldValues == other.oldValues && newValues == other.newValues &&
           details == other.details;
}

bool Delta::operator==(const Delta& other) const {
    return fields == other.fields && changes == other.changes;
}

QString updateKindName(UpdateKind kind) {
    switch (kind) {
    case UpdateKind::Unmodified:
        return QStringLiteral("unmodified");
    case UpdateKind::Modify:
        return QStringLiteral("modify");
    case UpdateKind::Insert:
        return QStringLiteral("insert");
    case UpdateKind::Delete:
        return QStringLiteral("delete");
    }
    // Reached only for a value that no enumerator names, which a cast can produce.
    return QStringLiteral("unknown");
}

QByteArray Delta::encode() const {
    QByteArray bytes;
    CborWriter writer(&bytes);
    writer.startMap(2);
    // The definitions go first because decode refuses changes that arrive ahead of them.
    writer.append(QLatin1String("fields"));
    writeFieldDefs(writer, fields);
    writer.append(QLatin1String("changes"));
    writeChanges(writer, changes);
    writer.endMap();
    return bytes;
}

Delta Delta::decode(const QByteArray& bytes) {
    QCborStreamReader reader(bytes);
    Delta delta;
    bool haveFields = false;
    // Other keys are skipped. A log without changes decodes as an empty one, but one without field
    // definitions is refused after the map.
    cbor::readMap(reader, "a change log", [&](const QString& key) {
        if (key == QLatin1String("fields")) {
            delta.fields = readFieldDefs(reader);
            haveFields = true;
        } else if (key == QLatin1String("changes")) {
            if (!haveFields) {
                cbor::fail(QStringLiteral("changes before their field definitions"));
            }
            delta.changes = readChanges(reader, delta.fields, 0);
        } else {
            cbor::skip(reader);
        }
    });
    if (!haveFields) {
        cbor::fail(QStringLiteral("a change log without field definitions"));
    }
    cbor::expectEnd(reader, bytes.size(), "a change log");
    return delta;
}

QByteArray ApplyResult::encode() const {
    QByteArray bytes;
    CborWriter writer(&bytes);
    writer.startMap(3);
    writer.append(QLatin1String("errorCount"));
    // Written on its own, not derived from the length of errors. It must not be negative, or
    // decode finds it out of range.
    writer.append(quint64(errorCount));
    writer.append(QLatin1String("errors"));
    writer.startArray(quint64(errors.size()));
    for (const FailedRecord& failed : errors) {
        writer.startArray(3);
        writePath(writer, failed.path);
        writer.append(failed.message);
        writer.append(failed.code);
        writer.endArray();
    }
    writer.endArray();
    writer.append(QLatin1String("applied"));
    writer.startArray(quint64(applied.size()));
    for (const AppliedRecord& record : applied) {
        writer.startArray(2);
        writePath(writer, record.path);
        writer.startArray(quint64(record.values.size()));
        for (const auto& [name, value] : record.values) {
            writer.startArray(2);
            writer.append(name);
            value.writeCbor(writer);
            writer.endArray();
        }
        writer.endArray();
        writer.endArray();
    }
    writer.endArray();
    writer.endMap();
    return bytes;
}

// No key is required and their order is free: whatever is absent keeps its default, 0 or an empty
// list.
ApplyResult ApplyResult::decode(const QByteArray& bytes) {
    QCborStreamReader reader(bytes);
    ApplyResult result;
    cbor::readMap(reader, "an apply result", [&](const QString& key) {
        if (key == QLatin1String("errorCount")) {
            quint64 count = cbor::readUnsigned(reader, "an error count");
            if (count > quint64(std::numeric_limits<int>::max())) {
                cbor::fail(QStringLiteral("error count out of range"));
            }
            result.errorCount = int(count);
        } else if (key == QLatin1String("errors")) {
            cbor::enterArray(reader, "failed records");
            while (cbor::hasNext(reader)) {
                FailedRecord failed;
                cbor::enterArray(reader, "a failed record");
                failed.path = readPath(reader);
                failed.message = cbor::readText(reader, "an error message");
                // Signed, unlike the count and the path steps, so a negative code can be read
                // back.
                failed.code = cbor::readInteger(reader, "an error code");
                cbor::leave(reader, "a failed record");
                result.errors.append(failed);
            }
            cbor::leave(reader, "failed records");
        } else if (key == QLatin1String("applied")) {
            cbor::enterArray(reader, "applied records");
            while (cbor::hasNext(reader)) {
                AppliedRecord record;
                cbor::enterArray(reader, "an applied record");
                record.path = readPath(reader);
                cbor::enterArray(reader, "values set");
                while (cbor::hasNext(reader)) {
                    cbor::enterArray(reader, "a value set");
                    QString name = cbor::readText(reader, "a field name");
                    Variant value = Variant::readCbor(reader);
                    cbor::leave(reader, "a value set");
                    record.values.append({name, value});
                }
                cbor::leave(reader, "values set");
                cbor::leave(reader, "an applied record");
                result.applied.append(record);
            }
            cbor::leave(reader, "applied records");
        } else {
            cbor::skip(reader);
        }
    });
    cbor::expectEnd(reader, bytes.size(), "an apply result");
    return result;
}

} // namespace folio::data
