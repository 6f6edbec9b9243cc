#include "platform/data/DataPacket.h"

#include "platform/data/CborIo.h"

#include "platform/variant/CborWriter.h"
#include <QCborStreamReader>

namespace folio::data {

namespace {

constexpr int MaxNesting = 8;

void writeRows(CborWriter& writer, const FieldDefs& fields, const Rows& rows);

void writeRow(CborWriter& writer, const FieldDefs& fields, const Row& row) {
    writer.startArray(quint64(fields.size()));
    int slot = 0;
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].isNested()) {
            const Rows& nested = slot < row.details.size() ? row.details[slot] : Rows();
            writeRows(writer, fields[i].fields, nested);
            ++slot;
        } else if (i < row.values.size()) {
            row.values[i].writeCbor(writer);
        } else {
            writer.append(nullptr);
        }
    }
    writer.endArray();
}

void writeRows(CborWriter& writer, const FieldDefs& fields, const Rows& rows) {
    writer.startArray(quint64(rows.size()));
    for (const Row& row : rows) {
        writeRow(writer, fields, row);
    }
    writer.endArray();
}

Rows readRows(QCborStreamReader& reader, const FieldDefs& fields, int depth);

Row readRow(QCborStreamReader& reader, const FieldDefs& fields, int depth) {
    Row row;
    cbor::enterArray(reader, "a record");
    row.values.reserve(fields.size());
    for (const FieldDef& field : fields) {
        if (!cbor::hasNext(reader)) {
            cbor::fail(QStringLiteral("a record has fewer values than fields"));
        }
        if (field.isNested()) {
            row.values.append(Variant());
            row.details.append(readRows(reader, field.fields, depth + 1));
        } else {
            row.values.append(Variant::readCbor(reader));
        }
    }
    if (cbor::hasNext(reader)) {
        cbor::fail(QStringLiteral("a record has more values than fields"));
    }
    cbor::leave(reader, "a record");
    return row;
}

Rows readRows(QCborStreamReader& reader, const FieldDefs& fields, int depth) {
    if (depth > MaxNesting) {
        cbor::fail(QStringLiteral("records nested too deeply"));
    }
    Rows rows;
    cbor::enterArray(reader, "records");
    while (cbor::hasNext(reader)) {
        rows.append(readRow(reader, fields, depth));
    }
    cbor::leave(reader, "records");
    return rows;
}

} // namespace

QString fieldTypeName(FieldType type) {
    switch (type) {
    case FieldType::Integer:
        return QStringLiteral("integer");
    case FieldType::LargeInt:
        return QStringLiteral("large integer");
    case FieldType::String:
        return QStringLiteral("string");
    case FieldType::FixedString:
        return QStringLiteral("fixed string");
    case FieldType::Date:
        return QStringLiteral("date");
    case FieldType::Boolean:
        return QStringLiteral("boolean");
    case FieldType::Nested:
        return QStringLiteral("nested dataset");
    }
    return QStringLiteral("unknown");
}

bool FieldDef::operator==(const FieldDef& other) const {
    return name == other.name && type == other.type && size == other.size &&
           required == other.required && flags == other.flags &&
           displayFormat == other.displayFormat && fields == other.fields &&
           masterLink == other.masterLink && detailLink == other.detailLink;
}

bool Row::operator==(const Row& other) const {
    return values == other.values && details == other.details;
}

bool DataPacket::operator==(const DataPacket& other) const {
    return fields == other.fields && rows == other.rows;
}

int indexOfField(const FieldDefs& fields, const QString& name) {
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

int DataPacket::detailSlot(const FieldDefs& fields, int fieldIndex) {
    if (fieldIndex < 0 || fieldIndex >= fields.size() || !fields[fieldIndex].isNested()) {
        return -1;
    }
    int slot = 0;
    for (int i = 0; i < fieldIndex; ++i) {
        if (fields[i].isNested()) {
            ++slot;
        }
    }
    return slot;
}

void writeFieldDefs(CborWriter& writer, const FieldDefs& fields) {
    writer.startArray(quint64(fields.size()));
    for (const FieldDef& field : fields) {
        // name, type, size, required, flags, format, and for a nested field
        // fields and link.
        writer.startMap(field.isNested() ? 8 : 6);
        writer.append(QLatin1String("name"));
        writer.append(field.name);
        writer.append(QLatin1String("type"));
        writer.append(quint64(field.type));
        writer.append(QLatin1String("size"));
        writer.append(quint64(field.size));
        writer.append(QLatin1String("required"));
        writer.append(field.required);
        writer.append(QLatin1String("flags"));
        writer.append(quint64(field.flags));
        writer.append(QLatin1String("format"));
        writer.append(field.displayFormat);
        if (field.isNested()) {
            writer.append(QLatin1String("fields"));
            writeFieldDefs(writer, field.fields);
            writer.append(QLatin1String("link"));
            writer.startArray(2);
            writer.append(field.masterLink);
            writer.append(field.detailLink);
            writer.endArray();
        }
        writer.endMap();
    }
    writer.endArray();
}

FieldDefs readFieldDefs(QCborStreamReader& reader, int depth) {
    if (depth > MaxNesting) {
        cbor::fail(QStringLiteral("field definitions nested too deeply"));
    }
    FieldDefs fields;
    cbor::enterArray(reader, "field definitions");
    while (cbor::hasNext(reader)) {
        FieldDef field;
        bool typed = false;
        cbor::readMap(reader, "a field definition", [&](const QString& key) {
            if (key == QLatin1String("name")) {
                field.name = cbor::readText(reader, "a field name");
            } else if (key == QLatin1String("type")) {
                quint64 type = cbor::readUnsigned(reader, "a field type");
                if (type < quint64(FieldType::Integer) || type > quint64(FieldType::Nested)) {
                    cbor::fail(QStringLiteral("unknown field type %1").arg(type));
                }
                field.type = FieldType(type);
                typed = true;
            } else if (key == QLatin1String("size")) {
                quint64 size = cbor::readUnsigned(reader, "a field size");
                if (size > 32767) {
                    cbor::fail(QStringLiteral("field size %1 out of range").arg(size));
                }
                field.size = int(size);
            } else if (key == QLatin1String("required")) {
                field.required = cbor::readBool(reader, "a required flag");
            } else if (key == QLatin1String("flags")) {
                field.flags = ProviderFlags(cbor::readUnsigned(reader, "provider flags") & 0xff);
            } else if (key == QLatin1String("format")) {
                field.displayFormat = cbor::readText(reader, "a display format");
            } else if (key == QLatin1String("fields")) {
                field.fields = readFieldDefs(reader, depth + 1);
            } else if (key == QLatin1String("link")) {
                cbor::enterArray(reader, "a link");
                field.masterLink = cbor::readText(reader, "a link");
                field.detailLink = cbor::readText(reader, "a link");
                cbor::leave(reader, "a link");
            } else {
                cbor::skip(reader);
            }
        });
        if (field.name.isEmpty() || !typed) {
            cbor::fail(QStringLiteral("a field definition without name or type"));
        }
        fields.append(field);
    }
    cbor::leave(reader, "field definitions");
    return fields;
}

QByteArray DataPacket::encode() const {
    QByteArray bytes;
    CborWriter writer(&bytes);
    writer.startMap(2);
    writer.append(QLatin1String("fields"));
    writeFieldDefs(writer, fields);
    writer.append(QLatin1String("rows"));
    writeRows(writer, fields, rows);
    writer.endMap();
    return bytes;
}

DataPacket DataPacket::decode(const QByteArray& bytes) {
    QCborStreamReader reader(bytes);
    DataPacket packet;
    bool haveFields = false;
    cbor::readMap(reader, "a data packet", [&](const QString& key) {
        if (key == QLatin1String("fields")) {
            packet.fields = readFieldDefs(reader);
            haveFields = true;
        } else if (key == QLatin1String("rows")) {
            if (!haveFields) {
                cbor::fail(QStringLiteral("records before their field definitions"));
            }
            packet.rows = readRows(reader, packet.fields, 0);
        } else {
            cbor::skip(reader);
        }
    });
    if (!haveFields) {
        cbor::fail(QStringLiteral("a data packet without field definitions"));
    }
    cbor::expectEnd(reader, bytes.size(), "a data packet");
    return packet;
}

} // namespace folio::data
