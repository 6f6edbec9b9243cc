/*
 * Converts, compares and serialises the tagged value that calls and records are made of. The
 * conversions switch on type(), the index of the alternative held in data_, so std::get is reached
 * only for the alternative present. toCbor runs writeCbor over a CborWriter and fromCbor runs
 * readCbor over a stream reader; both recurse through arrays, and reading also counts the depth.
 * Each successful branch of readCbor leaves the reader just past the item it took, which the array
 * loop and the end check of fromCbor rely on.
 */
#include "platform/variant/Variant.h"

#include "platform/variant/Error.h"

#include "platform/variant/CborWriter.h"
#include <QCborStreamReader>

#include <limits>

namespace folio {

namespace {

// The Julian day of day 0 on the wire: it is subtracted when a date is written and added back when
// one is read.
const qint64 UnixEpochJulianDay = QDate(1970, 1, 1).toJulianDay();

// toList answers a reference, so the empty answer has to outlive the call; one shared static list
// serves every value that is not an array.
const VariantList& emptyList() {
    static const VariantList list;
    return list;
}

// A CBOR string may come in several chunks. Reading goes on until the status is no longer Ok,
// because the reader moves to the next item only once the end of the string has been reported.
QString readWholeString(QCborStreamReader& reader) {
    QString text;
    auto chunk = reader.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        // The first chunk is taken as it is, not copied.
        if (text.isNull()) {
            text = std::move(chunk.data);
        } else {
            text += chunk.data;
        }
        chunk = reader.readString();
    }
    if (chunk.status == QCborStreamReader::Error) {
        throw Error(QStringLiteral("malformed text in CBOR data"));
    }
    return text;
}

// Works like readWholeString, chunk by chunk, for byte strings.
QByteArray readWholeBytes(QCborStreamReader& reader) {
    QByteArray bytes;
    auto chunk = reader.readByteArray();
    while (chunk.status == QCborStreamReader::Ok) {
        if (bytes.isNull()) {
            bytes = std::move(chunk.data);
        } else {
            bytes += chunk.data;
        }
        chunk = reader.readByteArray();
    }
    if (chunk.status == QCborStreamReader::Error) {
        throw Error(QStringLiteral("malformed byte string in CBOR data"));
    }
    return bytes;
}

} // namespace

// An invalid date becomes Null, not Empty, so a value of type Date holds a valid day.
Variant::Variant(QDate value) {
    if (value.isValid()) {
        data_ = DateValue{value.toJulianDay()};
    } else {
        data_ = NullTag{};
    }
}

Variant::Variant(const VariantList& items) : data_(std::make_shared<const VariantList>(items)) {}

Variant Variant::null() {
    Variant v;
    v.data_ = NullTag{};
    return v;
}

// good starts true and only the text branch or the default clears it. Text is trimmed first, so "
// 42 " gives 42, while "4x" or a number beyond 64 bits fails.
qint64 Variant::toInt64(bool* ok) const {
    bool good = true;
    qint64 result = 0;
    switch (type()) {
    case Type::Int:
        result = std::get<qint32>(data_);
        break;
    case Type::Int64:
        result = std::get<qint64>(data_);
        break;
    case Type::Bool:
        result = std::get<bool>(data_) ? 1 : 0;
        break;
    case Type::String:
        result = std::get<QString>(data_).trimmed().toLongLong(&good);
        break;
    default:
        good = false;
    }
    if (ok) {
        *ok = good;
    } else if (!good) {
        throw Error(QStringLiteral("\"%1\" não é um número inteiro válido").arg(toString()));
    }
    return good ? result : 0;
}

// Converts through 64 bits and then checks the range: 3000000000 passes toInt64 but exceeds
// 2147483647, so it fails here. Passing &good keeps toInt64 from throwing, which leaves the choice
// between ok and an Error to this method.
qint32 Variant::toInt(bool* ok) const {
    bool good = false;
    qint64 wide = toInt64(&good);
    if (good &&
        (wide < std::numeric_limits<qint32>::min() || wide > std::numeric_limits<qint32>::max())) {
        good = false;
    }
    if (ok) {
        *ok = good;
    } else if (!good) {
        throw Error(QStringLiteral("\"%1\" não é um número inteiro válido").arg(toString()));
    }
    return good ? qint32(wide) : 0;
}

QString Variant::toString() const {
    switch (type()) {
    case Type::Int:
        return QString::number(std::get<qint32>(data_));
    case Type::Int64:
        return QString::number(std::get<qint64>(data_));
    case Type::String:
        return std::get<QString>(data_);
    case Type::Date:
        return toDate().toString(Qt::ISODate);
    case Type::Bool:
        return std::get<bool>(data_) ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Bytes:
        return QString::fromLatin1(std::get<QByteArray>(data_).toHex());
    case Type::Object:
        return QStringLiteral("object %1").arg(std::get<ObjectRef>(data_).id);
    default:
        return {};
    }
}

QDate Variant::toDate() const {
    if (type() == Type::Date) {
        return QDate::fromJulianDay(std::get<DateValue>(data_).julianDay);
    }
    if (type() == Type::String) {
        QDate date = QDate::fromString(std::get<QString>(data_).trimmed(), Qt::ISODate);
        if (date.isValid()) {
            return date;
        }
    }
    // Only Empty and Null give an invalid date without an error. An empty string is neither, so it
    // goes on to the throw below.
    if (isBlank()) {
        return {};
    }
    throw Error(QStringLiteral("\"%1\" não é uma data válida").arg(toString()));
}

// Integers are true when not zero. Everything else that is not a Bool answers false without an
// error, text such as "True" included.
bool Variant::toBool() const {
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(data_);
    case Type::Int:
    case Type::Int64:
        return toInt64() != 0;
    default:
        return false;
    }
}

const VariantList& Variant::toList() const {
    if (type() == Type::Array) {
        return *std::get<ListPtr>(data_);
    }
    return emptyList();
}

QByteArray Variant::toBytes() const {
    if (type() == Type::Bytes) {
        return std::get<QByteArray>(data_);
    }
    return {};
}

ObjectRef Variant::toObject() const {
    if (type() == Type::Object) {
        return std::get<ObjectRef>(data_);
    }
    throw Error(QStringLiteral("the value is not an object reference"));
}

bool Variant::operator==(const Variant& other) const {
    // Width does not count between integers: an Int64 of 5 comes back from CBOR as an Int of 5,
    // and the two must still be equal.
    if (isInteger() && other.isInteger()) {
        return toInt64() == other.toInt64();
    }
    if (type() != other.type()) {
        return false;
    }
    // data_ holds arrays through shared pointers, whose own comparison looks at the address.
    // Comparing the lists makes two separately built arrays with equal items equal.
    if (type() == Type::Array) {
        return toList() == other.toList();
    }
    return data_ == other.data_;
}

QString Variant::debugString() const {
    switch (type()) {
    case Type::Empty:
        return QStringLiteral("<empty>");
    case Type::Null:
        return QStringLiteral("<null>");
    case Type::String:
        return QLatin1Char('"') + toString() + QLatin1Char('"');
    case Type::Array: {
        QStringList parts;
        for (const Variant& item : toList()) {
            parts << item.debugString();
        }
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    default:
        return toString();
    }
}

void Variant::writeCbor(CborWriter& writer) const {
    switch (type()) {
    case Type::Empty:
        writer.append(QCborSimpleType::Undefined);
        break;
    case Type::Null:
        writer.append(nullptr);
        break;
    case Type::Int:
        writer.append(qint64(std::get<qint32>(data_)));
        break;
    case Type::Int64:
        writer.append(std::get<qint64>(data_));
        break;
    case Type::String:
        writer.append(std::get<QString>(data_));
        break;
    case Type::Date:
        writer.append(QCborTag(DateTag));
        // Written as days from 1970-01-01: 1970-01-02 gives 1 and 1969-12-31 gives -1. The tag has
        // to come directly before this integer.
        writer.append(std::get<DateValue>(data_).julianDay - UnixEpochJulianDay);
        break;
    case Type::Bool:
        writer.append(std::get<bool>(data_));
        break;
    case Type::Array: {
        const VariantList& items = toList();
        writer.startArray(quint64(items.size()));
        for (const Variant& item : items) {
            item.writeCbor(writer);
        }
        writer.endArray();
        break;
    }
    case Type::Bytes:
        writer.append(std::get<QByteArray>(data_));
        break;
    case Type::Object:
        writer.append(QCborTag(ObjectTag));
        writer.append(std::get<ObjectRef>(data_).id);
        break;
    }
}

Variant Variant::readCbor(QCborStreamReader& reader) {
    return readCbor(reader, 0);
}

Variant Variant::readCbor(QCborStreamReader& reader, int depth) {
    // The outermost item has depth 0, so an item inside 64 arrays is still read and one inside 65
    // is refused. The limit keeps hostile or damaged nesting from exhausting the stack.
    if (depth > MaxDepth) {
        throw Error(QStringLiteral("CBOR data nested too deeply"));
    }
    switch (reader.type()) {
    case QCborStreamReader::UnsignedInteger: {
        quint64 value = reader.toUnsignedInteger();
        reader.next();
        if (value > quint64(std::numeric_limits<qint64>::max())) {
            throw Error(QStringLiteral("integer out of range in CBOR data"));
        }
        // The wire does not tell Int from Int64, so the value decides: up to 2147483647 it becomes
        // an Int, from 2147483648 on an Int64.
        if (value <= quint64(std::numeric_limits<qint32>::max())) {
            return Variant(int(value));
        }
        return Variant(qint64(value));
    }
    case QCborStreamReader::NegativeInteger: {
        // The stream gives the absolute value, where 0 stands for -2^64,
        // which it cannot hold.
        quint64 magnitude = quint64(reader.toNegativeInteger());
        reader.next();
        // The largest magnitude allowed is 2^63, one more than the positive limit, because the
        // lowest qint64 is -2^63.
        if (magnitude == 0 || magnitude > quint64(std::numeric_limits<qint64>::max()) + 1) {
            throw Error(QStringLiteral("integer out of range in CBOR data"));
        }
        // Negating in unsigned arithmetic avoids a signed overflow at 2^63: a magnitude of 5
        // becomes 2^64 - 5, which as a qint64 is -5.
        qint64 value = qint64(0 - magnitude);
        if (value >= std::numeric_limits<qint32>::min()) {
            return Variant(int(value));
        }
        return Variant(value);
    }
    case QCborStreamReader::String:
        return Variant(readWholeString(reader));
    case QCborStreamReader::ByteArray:
        return Variant(readWholeBytes(reader));
    case QCborStreamReader::Array: {
        VariantList items;
        if (reader.isLengthKnown()) {
            quint64 length = reader.length();
            // Never trust a length for an allocation: each item needs a byte at least.
            if (length > quint64(std::numeric_limits<int>::max())) {
                throw Error(QStringLiteral("array too long in CBOR data"));
            }
            // At most 4096 places are reserved up front, whatever length the data claims; a longer
            // array grows as its items are really read.
            items.reserve(qsizetype(std::min<quint64>(length, 4096)));
        }
        if (!reader.enterContainer()) {
            throw Error(QStringLiteral("malformed array in CBOR data"));
        }
        // The error is tested along with hasNext so that damaged data ends the loop; the check
        // after it then tells a broken array from one that came to its end.
        while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
            items.append(readCbor(reader, depth + 1));
        }
        if (reader.lastError() != QCborError::NoError || !reader.leaveContainer()) {
            throw Error(QStringLiteral("malformed array in CBOR data"));
        }
        return Variant(items);
    }
    case QCborStreamReader::Tag: {
        quint64 tag = quint64(reader.toTag());
        // Steps from the tag to the item it marks; the type checks below look at that item.
        reader.next();
        if (tag == DateTag && reader.isInteger()) {
            // Read as a magnitude first, so that no count of days wraps.
            const bool negative = reader.isNegativeInteger();
            const quint64 magnitude = negative ? quint64(reader.toNegativeInteger())
                                               : quint64(reader.toUnsignedInteger());
            // Magnitude 0 of a negative stands for -2^64. The limit of 100000000 days either way
            // leaves ample room for the epoch to be added in 64 bits.
            if ((negative && magnitude == 0) || magnitude > 100000000) {
                throw Error(QStringLiteral("date out of range in CBOR data"));
            }
            const qint64 days = negative ? -qint64(magnitude) : qint64(magnitude);
            reader.next();
            return Variant(QDate::fromJulianDay(days + UnixEpochJulianDay));
        }
        if (tag == ObjectTag && reader.isUnsignedInteger()) {
            ObjectRef ref{reader.toUnsignedInteger()};
            reader.next();
            return Variant(ref);
        }
        // Also reached when a known tag marks an item of the wrong type, such as the date tag
        // before a text.
        throw Error(QStringLiteral("unsupported tag %1 in CBOR data").arg(tag));
    }
    case QCborStreamReader::SimpleType:
        if (reader.isUndefined()) {
            reader.next();
            return Variant();
        }
        if (reader.isNull()) {
            reader.next();
            return Variant::null();
        }
        if (reader.isBool()) {
            bool value = reader.toBool();
            reader.next();
            return Variant(value);
        }
        break;
    default:
        break;
    }
    // Arrives here for item types without a branch, such as floating-point numbers, and for data
    // the reader could not parse. The reader's own error is preferred, as it says what is wrong.
    if (reader.lastError() != QCborError::NoError) {
        throw Error(QStringLiteral("malformed CBOR data: %1").arg(reader.lastError().toString()));
    }
    throw Error(QStringLiteral("unsupported item in CBOR data"));
}

QByteArray Variant::toCbor() const {
    QByteArray bytes;
    CborWriter writer(&bytes);
    writeCbor(writer);
    return bytes;
}

Variant Variant::fromCbor(const QByteArray& bytes) {
    QCborStreamReader reader(bytes);
    Variant value = readCbor(reader);
    if (reader.lastError() != QCborError::NoError) {
        throw Error(QStringLiteral("malformed CBOR data: %1").arg(reader.lastError().toString()));
    }
    // readCbor stops after one item, so bytes left over show only in the offset. Two integers in a
    // row, for example, are refused here.
    if (reader.currentOffset() != bytes.size()) {
        throw Error(QStringLiteral("trailing bytes after CBOR data"));
    }
    return value;
}

} // namespace folio
