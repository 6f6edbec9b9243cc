#pragma once

#include "platform/variant/Variant.h"

#include <QList>
#include <QString>

class QCborStreamReader;

namespace folio::data {

enum class FieldType : quint8 {
    Integer = 1,     // 32-bit signed
    LargeInt = 2,    // 64-bit signed
    String = 3,      // variable length text of at most size characters
    FixedString = 4, // fixed length text, padded with blanks to size
    Date = 5,        // calendar date
    Boolean = 6,
    Nested = 7, // a nested dataset: the rows of a detail, inside each master row
};

QString fieldTypeName(FieldType type);

// Provider flags: how a field takes part in the statements that write a record.
enum ProviderFlag : quint8 {
    pfInUpdate = 0x01, // written by generated inserts and updates
    pfInWhere = 0x02,  // compared in the WHERE of a generated statement
    pfInKey = 0x04,    // locates the record
    pfHidden = 0x08,   // travels but is not shown
};
using ProviderFlags = quint8;

struct FieldDef {
    FieldDef() = default;
    FieldDef(QString name, FieldType type, int size = 0, bool required = false,
             ProviderFlags flags = 0, QString displayFormat = {})
        : name(std::move(name)), type(type), size(size), required(required), flags(flags),
          displayFormat(std::move(displayFormat)) {}

    QString name;
    FieldType type = FieldType::String;
    int size = 0; // characters for text, 0 otherwise
    bool required = false;
    ProviderFlags flags = 0;
    QString displayFormat;
    // For a Nested field: the detail's fields and the link from the master's
    // field masterLink to the detail's field detailLink.
    QList<FieldDef> fields;
    QString masterLink;
    QString detailLink;

    bool isNested() const { return type == FieldType::Nested; }
    bool operator==(const FieldDef& other) const;
};

using FieldDefs = QList<FieldDef>;

// Index of the field named name (case-insensitive, as SQL names are), or -1.
int indexOfField(const FieldDefs& fields, const QString& name);

struct Row;
using Rows = QList<Row>;
class PacketVisitor;

// One record: a value per field; a Nested field's value stays Empty and its
// rows are in details, one entry per nested field in field order.
struct Row {
    VariantList values;
    QList<Rows> details;
    bool operator==(const Row& other) const;
};

// A record set as it travels: the field definitions, then every record with
// its nested rows inside.
//
// CBOR form: map { "fields": [fielddef...], "rows": [row...] }
//   fielddef: map { "name": text, "type": uint, "size": uint, "required": bool,
//                   "flags": uint, "format": text, and for a nested field
//                   "fields": [fielddef...], "link": [master text, detail text] }
//   row:      array with one item per field: the value, or for a nested field
//             an array of the detail's rows
struct DataPacket {
    FieldDefs fields;
    Rows rows;

    // Index among the nested fields (the position in Row::details) of field
    // fieldIndex, or -1 when it is not nested.
    static int detailSlot(const FieldDefs& fields, int fieldIndex);

    QByteArray encode() const;
    static DataPacket decode(const QByteArray& bytes);
    // Reads bytes as decode does, refusing what it refuses, into visitor.
    static void read(const QByteArray& bytes, PacketVisitor& visitor);

    bool operator==(const DataPacket& other) const;
};

// Receives a data packet as it is read (DataPacket::read), for a reader that
// keeps the rows in storage of its own: every value is handed over once, by
// move, and nothing of Row is built. The calls nest as the packet does:
//
//   fields, then per level: beginRows, per row (beginRow, per field value or
//   beginNested ... endNested, endRow), endRows
//
// A visitor may throw to stop the reading; the packet is then refused.
class PacketVisitor {
public:
    virtual ~PacketVisitor() = default;
    // The packet's field definitions, before any row.
    virtual void fields(const FieldDefs& fields) = 0;
    // The rows of a level (the top level, or one nested field of a row);
    // expected is how many the packet announces, -1 when it does not say.
    virtual void beginRows(qsizetype expected) { (void)expected; }
    virtual void endRows() {}
    virtual void beginRow() = 0;
    // Where the values of the row just begun go when they go straight into
    // place: one slot per field of the level, by field index, each holding
    // Empty, which the reader makes the value in without destroying it.
    // nullptr (the default) sends each through value().
    virtual Variant* valueSlots() { return nullptr; }
    // The value of the field at fieldIndex of the level's fields.
    virtual void value(int fieldIndex, Variant&& value) = 0;
    // The nested field at fieldIndex: its rows follow, then endNested.
    virtual void beginNested(int fieldIndex) = 0;
    virtual void endNested() = 0;
    virtual void endRow() {}
};

void writeFieldDefs(CborWriter& writer, const FieldDefs& fields);
FieldDefs readFieldDefs(QCborStreamReader& reader, int depth = 0);

} // namespace folio::data
