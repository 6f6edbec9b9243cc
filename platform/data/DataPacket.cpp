/*
 * Encodes a packet as a CBOR map of field definitions and rows, and reads it back by streaming the
 * rows into a visitor. A row is an array with one item per field, in field order, and the item of
 * a nested field is again an array of rows, so writing and reading recurse along the definitions.
 * decode uses the same path as read, with a visitor that builds a DataPacket. Damaged input
 * throws, possibly after rows were handed over, so a visitor's result counts only once read has
 * returned.
 */
#include "platform/data/DataPacket.h"

#include "platform/data/CborIo.h"

#include "platform/variant/CborWriter.h"
#include <QCborStreamReader>
#include <QStringDecoder>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace folio::data {

namespace {

// The outermost rows have depth 0 and a depth above this is refused, so they can lie nine levels
// deep. It bounds the recursion that input can cause.
constexpr int MaxNesting = 8;

void writeRows(CborWriter& writer, const FieldDefs& fields, const Rows& rows);

// Values are indexed by field, details by the number of nested fields before. With fields Id,
// Items (nested), Name, Loans (nested), Name is values[2] and Loans is details[1]. A missing value
// is written as null and missing details as an empty array, because readRow wants exactly one item
// per field.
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

// Reads one packet's rows into a visitor. size is the packet's length: an
// announced number of records is a hint only, never trusted beyond what the
// bytes left can hold (a record takes a byte at least).
class RowReader {
public:
    RowReader(QCborStreamReader& reader, qsizetype size, PacketVisitor& visitor)
        : reader_(reader), size_(size), visitor_(visitor) {}

    void readRows(const FieldDefs& fields, int depth) {
        if (depth > MaxNesting) {
            cbor::fail(QStringLiteral("records nested too deeply"));
        }
        qsizetype expected = -1;
        // The length must be asked for before the array is entered, while the reader still stands
        // on it. An array that announces 4000000000 records with 20 bytes left gives 20; one of
        // unknown length gives -1. Anything but an array is left for enterArray to refuse.
        if (reader_.isArray() && reader_.isLengthKnown()) {
            const quint64 left = quint64(std::max<qint64>(size_ - reader_.currentOffset(), 0));
            expected = qsizetype(std::min(reader_.length(), left));
        }
        cbor::enterArray(reader_, "records");
        visitor_.beginRows(expected);
        while (cbor::hasNext(reader_)) {
            readRow(fields, depth);
        }
        cbor::leave(reader_, "records");
        visitor_.endRows();
    }

private:
    // The reader has read what it was at without an error and is at one
    // more item of the container it is in.
    bool more() {
        if (reader_.lastError() != QCborError::NoError) {
            cbor::fail(reader_.lastError().toString());
        }
        return reader_.hasNext();
    }

    void readRow(const FieldDefs& fields, int depth) {
        if (!reader_.isArray() || !reader_.enterContainer()) {
            cbor::fail(QStringLiteral("expected an array for a record"));
        }
        // The slots are asked for after this call and once per record, so a visitor that gives
        // them must keep them in place until endRow, also while nested rows are read.
        visitor_.beginRow();
        // Each value is made in its place: a slot of the visitor, which
        // holds Empty, or a value handed over.
        Variant* const inPlace = visitor_.valueSlots();
        auto put = [&](int field, auto&& value) {
            if (inPlace) {
                // Empty holds nothing to destroy: the slot is made anew.
                new (inPlace + field) Variant(std::forward<decltype(value)>(value));
            } else {
                visitor_.value(field, Variant(std::forward<decltype(value)>(value)));
            }
        };
        const qsizetype count = fields.size();
        for (qsizetype i = 0; i < count; ++i) {
            // Two values for three fields stop here, before the missing one is read; four values
            // stop at the check after the loop.
            if (!more()) {
                cbor::fail(QStringLiteral("a record has fewer values than fields"));
            }
            const int field = int(i);
            if (fields[i].isNested()) {
                visitor_.beginNested(field);
                readRows(fields[i].fields, depth + 1);
                visitor_.endNested();
            } else if (reader_.isString()) {
                // readText gives a const reference, so the QString is copied, not moved from, and
                // the remembered text stays for the next row.
                put(field, readText(depth, field));
            } else if (reader_.isUnsignedInteger() &&
                       reader_.toUnsignedInteger() <= quint64(std::numeric_limits<qint32>::max())) {
                // The commonest value (keys, numbers) without the general reader.
                const int number = int(reader_.toUnsignedInteger());
                // Numbers up to 2147483647 take this path and become an int; a larger or negative
                // one, such as 3000000000 or -1, goes to Variant::readCbor.
                reader_.next();
                put(field, number);
            } else {
                put(field, Variant::readCbor(reader_));
            }
        }
        if (more()) {
            cbor::fail(QStringLiteral("a record has more values than fields"));
        }
        if (!reader_.leaveContainer()) {
            cbor::fail(QStringLiteral("malformed a record"));
        }
        visitor_.endRow();
    }

    // A text value, as Variant::readCbor reads it; when it is the same text
    // as the field's value in the row before, that text is shared instead of
    // built again: a column often repeats (a status, the title joined into
    // every copy of a book).
    const QString& readText(int depth, int field) {
        // Texts are remembered by depth and field index. Two nested fields of one record share the
        // entries of their depth, which costs some reuse but mixes nothing up, as the bytes are
        // compared first. The reference returned holds until the next call, which may move the
        // entries.
        if (size_t(depth) >= last_.size()) {
            last_.resize(size_t(depth) + 1);
        }
        std::vector<LastText>& level = last_[size_t(depth)];
        if (size_t(field) >= level.size()) {
            level.resize(size_t(field) + 1);
        }
        LastText& last = level[size_t(field)];

        // No chunk is longer than the bytes left, nor is a whole text: room
        // for the packet's size takes every chunk whole, as the reader needs.
        // Only the pages a text touches are ever used.
        if (!scratch_) {
            scratch_ =
                std::make_unique_for_overwrite<char[]>(size_t(std::max<qsizetype>(size_, 1)));
        }
        qsizetype length = 0;
        for (;;) {
            // Chunks are laid end to end in the buffer, so the text is compared and decoded as a
            // whole.
            const auto read = reader_.readStringChunk(scratch_.get() + length, size_ - length);
            if (read.status == QCborStreamReader::Ok) {
                length += read.data;
            } else if (read.status == QCborStreamReader::EndOfString) {
                break;
            } else {
                cbor::fail(QStringLiteral("malformed text"));
            }
        }
        const std::string_view utf8(scratch_.get(), size_t(length));
        // valid tells a remembered empty text from an entry not yet used. The bytes are stored
        // after the decoder has accepted them, so utf8 and text belong together.
        if (!last.valid || last.utf8 != utf8) {
            last.text = decoder_(QByteArrayView(utf8.data(), length));
            if (decoder_.hasError()) {
                cbor::fail(QStringLiteral("malformed text"));
            }
            last.utf8 = utf8;
            last.valid = true;
        }
        return last.text;
    }

    struct LastText {
        bool valid = false;
        std::string utf8;
        QString text;
    };

    QCborStreamReader& reader_;
    qsizetype size_;
    PacketVisitor& visitor_;
    std::vector<std::vector<LastText>> last_; // per depth, per field
    std::unique_ptr<char[]> scratch_;         // the text being read, room for size_ bytes
    // Stateless, so an incomplete character at the end of one text is an error there and does not
    // carry over into the next.
    QStringDecoder decoder_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

// Builds the rows of a DataPacket.
class RowBuilder : public PacketVisitor {
public:
    explicit RowBuilder(DataPacket& packet) : packet_(packet) {}

    void fields(const FieldDefs& fields) override {
        packet_.fields = fields;
        defs_.assign(1, &packet_.fields);
    }
    void beginRows(qsizetype expected) override {
        // Without an open row these are the packet's own rows; otherwise they go into the details
        // list that beginNested has just added to the open row.
        Rows& rows = rows_.empty() ? packet_.rows : rows_.back()->details.back();
        if (expected > 0) {
            rows.reserve(expected);
        }
        lists_.push_back(&rows);
    }
    void endRows() override { lists_.pop_back(); }
    void beginRow() override {
        Rows& rows = *lists_.back();
        rows.append(Row());
        rows.last().values.reserve(defs_.back()->size());
        // The pointer stays good until endRow: a list grows only in beginRow, and nothing is
        // appended to it while one of its rows is open.
        rows_.push_back(&rows.last());
    }
    // The index can be ignored, since values arrive in field order and beginNested adds one for a
    // nested field.
    void value(int, Variant&& value) override { rows_.back()->values.append(std::move(value)); }
    void beginNested(int fieldIndex) override {
        Row& row = *rows_.back();
        // An empty value holds the nested field's place, so that values[i] belongs to field i; the
        // rows themselves go to details.
        row.values.append(Variant());
        row.details.append(Rows());
        defs_.push_back(&(*defs_.back())[fieldIndex].fields);
    }
    void endNested() override { defs_.pop_back(); }
    void endRow() override { rows_.pop_back(); }

private:
    DataPacket& packet_;
    // Per level being read: its fields, the list its rows go into, the row.
    std::vector<const FieldDefs*> defs_;
    std::vector<Rows*> lists_;
    std::vector<Row*> rows_;
};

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
    // Reached by a value outside the enumeration, such as one cast from a number.
    return QStringLiteral("unknown");
}

bool FieldDef::operator==(const FieldDef& other) const {
    // Names must agree in letter case here, unlike in indexOfField.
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

// Searches one level, not the fields inside nested ones, and returns the first match or -1.
int indexOfField(const FieldDefs& fields, const QString& name) {
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

// Gives the index into Row::details, or -1 when the index is out of range or the field is not
// nested. For Id, Items (nested), Name, Loans (nested), index 3 gives 1 and index 2 gives -1.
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

// The count given to startMap must equal the entries written after it, so a new entry changes
// both. Types go out as the numbers of FieldType, which makes those numbers part of the format.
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
        // Entries may come in any order, and absent ones leave the field's defaults. A missing
        // type would look like the default one, hence this flag.
        bool typed = false;
        cbor::readMap(reader, "a field definition", [&](const QString& key) {
            if (key == QLatin1String("name")) {
                field.name = cbor::readText(reader, "a field name");
            } else if (key == QLatin1String("type")) {
                quint64 type = cbor::readUnsigned(reader, "a field type");
                // The range test relies on FieldType having no gaps from Integer to Nested.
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
                // Just the low eight bits are kept: 0x103 reads as 0x03 and is not refused.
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
                // An unknown key is passed over with its whole value, so a packet may carry
                // entries this reader does not know.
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
    // The definitions go first, since read refuses rows that come before them.
    writer.append(QLatin1String("fields"));
    writeFieldDefs(writer, fields);
    writer.append(QLatin1String("rows"));
    writeRows(writer, fields, rows);
    writer.endMap();
    return bytes;
}

DataPacket DataPacket::decode(const QByteArray& bytes) {
    DataPacket packet;
    RowBuilder builder(packet);
    read(bytes, builder);
    return packet;
}

void DataPacket::read(const QByteArray& bytes, PacketVisitor& visitor) {
    QCborStreamReader reader(bytes);
    FieldDefs fields;
    bool haveFields = false;
    cbor::readMap(reader, "a data packet", [&](const QString& key) {
        if (key == QLatin1String("fields")) {
            fields = readFieldDefs(reader);
            haveFields = true;
            // The visitor gets a reference to a local variable, so it must copy what it needs
            // after read returns, as RowBuilder does.
            visitor.fields(fields);
        } else if (key == QLatin1String("rows")) {
            if (!haveFields) {
                cbor::fail(QStringLiteral("records before their field definitions"));
            }
            RowReader(reader, bytes.size(), visitor).readRows(fields, 0);
        } else {
            cbor::skip(reader);
        }
    });
    // A packet without rows is accepted; one without definitions is not.
    if (!haveFields) {
        cbor::fail(QStringLiteral("a data packet without field definitions"));
    }
    cbor::expectEnd(reader, bytes.size(), "a data packet");
}

} // namespace folio::data
