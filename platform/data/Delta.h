#pragma once

#include "platform/data/DataPacket.h"

namespace folio::data {

enum class UpdateKind : quint8 {
    Unmodified = 0, // a master that is unchanged but carries nested changes
    Modify = 1,
    Insert = 2,
    Delete = 3,
};

QString updateKindName(UpdateKind kind);

// One entry of a change log.
//  - Insert: newValues holds every value of the new record; oldValues is empty.
//  - Modify: oldValues holds the record as fetched; newValues holds, per
//    field, the new value, or Empty for a field that the change did not touch
//    (Null is a new value: the field was cleared).
//  - Delete and Unmodified: oldValues holds the record as fetched; newValues
//    is empty.
// details holds the nested changes, one list per nested field in field
// order, each in log order.
struct Change {
    UpdateKind kind = UpdateKind::Unmodified;
    VariantList oldValues;
    VariantList newValues;
    QList<QList<Change>> details;
    bool operator==(const Change& other) const;
};

// A change log as it travels: the field definitions of its level (nested ones
// included) and the master changes in log order.
//
// CBOR form: map { "fields": [fielddef...], "changes": [change...] }
//   change: array [kind uint, [old value...], [new value...],
//                  [[nested change...] per nested field]]
struct Delta {
    FieldDefs fields;
    QList<Change> changes;

    bool isEmpty() const { return changes.isEmpty(); }

    QByteArray encode() const;
    static Delta decode(const QByteArray& bytes);

    bool operator==(const Delta& other) const;
};

// Where a record stands in a change log: the index of its master change,
// then, for each nested level, the nested field's slot and the index within
// it. {3} is the fourth master change; {3, 0, 1} is the second nested change
// of its first nested field.
using RecordPath = QList<int>;

struct FailedRecord {
    RecordPath path;
    QString message;
    qint64 code = 0;
    bool operator==(const FailedRecord&) const = default;
};

// The values that the server set on one applied record, by field name.
struct AppliedRecord {
    RecordPath path;
    QList<QPair<QString, Variant>> values;
    bool operator==(const AppliedRecord&) const = default;
};

// The answer to applying a change log.
//
// CBOR form: map { "errorCount": uint,
//                  "errors": [[path, message text, code int]...],
//                  "applied": [[path, [[field name, value]...]]...] }
//   path: array of uint
struct ApplyResult {
    int errorCount = 0;
    QList<FailedRecord> errors;
    QList<AppliedRecord> applied;

    QByteArray encode() const;
    static ApplyResult decode(const QByteArray& bytes);

    bool operator==(const ApplyResult&) const = default;
};

} // namespace folio::data
