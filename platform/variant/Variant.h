#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <variant>

class QCborStreamReader;

namespace folio {

class CborWriter;
class Variant;
using VariantList = QList<Variant>;

// A reference to an object that lives in another process (a module instance
// handed out by a call). Only its id travels; the link that carries the id
// knows what it stands for.
struct ObjectRef {
    quint64 id = 0;
    bool operator==(const ObjectRef&) const = default;
};

// The value type of every call and every record: Empty (no value at all, "no
// new value" in a change log) and Null (a value that is null) are different
// things. Integers keep their width: Int is 32-bit, Int64 is 64-bit.
//
// CBOR form (one data item):
//   Empty   -> undefined          Null  -> null
//   Int     -> integer            Int64 -> integer (read back as Int when it fits)
//   String  -> text string        Bytes -> byte string
//   Bool    -> true / false       Array -> array of variants
//   Date    -> tag 100 (RFC 8943: days since 1970-01-01) + integer
//   Object  -> tag 1179602001 + unsigned integer (the object id)
class Variant {
public:
    enum class Type : quint8 { Empty, Null, Int, Int64, String, Date, Bool, Array, Bytes, Object };

    Variant() = default;
    Variant(int value) : data_(qint32(value)) {}
    Variant(qint64 value) : data_(value) {}
    Variant(const QString& value) : data_(value) {}
    Variant(const char* value) : data_(QString::fromUtf8(value)) {}
    Variant(QDate value);
    Variant(bool value) : data_(value) {}
    Variant(const VariantList& items);
    Variant(const QByteArray& bytes) : data_(bytes) {}
    Variant(ObjectRef ref) : data_(ref) {}

    static Variant null();

    Type type() const { return Type(data_.index()); }
    bool isEmpty() const { return type() == Type::Empty; }
    bool isNull() const { return type() == Type::Null; }
    // Empty or Null: the value a field holds when nothing is in it.
    bool isBlank() const { return isEmpty() || isNull(); }
    bool isInteger() const { return type() == Type::Int || type() == Type::Int64; }

    // Conversions. Numbers convert from integers and from text (surrounding
    // blanks allowed); a value that does not convert, or does not fit, sets
    // *ok to false and answers 0. Without ok, such a value throws folio::Error.
    qint32 toInt(bool* ok = nullptr) const;
    qint64 toInt64(bool* ok = nullptr) const;
    // Text of the value: strings as they are, numbers in decimal, dates as
    // ISO dates, Null and Empty as an empty string.
    QString toString() const;
    QDate toDate() const;
    bool toBool() const;
    const VariantList& toList() const;
    QByteArray toBytes() const;
    ObjectRef toObject() const;

    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

    // Short readable form for messages and test output.
    QString debugString() const;

    void writeCbor(CborWriter& writer) const;
    // Reads one data item; throws folio::Error on malformed or unsupported input.
    static Variant readCbor(QCborStreamReader& reader);

    QByteArray toCbor() const;
    // The whole of bytes must be one data item.
    static Variant fromCbor(const QByteArray& bytes);

    static constexpr quint64 DateTag = 100;
    static constexpr quint64 ObjectTag = 1179602001;
    static constexpr int MaxDepth = 64;

private:
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };
    using ListPtr = std::shared_ptr<const VariantList>;
    // Dates are kept as Julian day numbers so the variant stays small.
    struct DateValue {
        qint64 julianDay;
        bool operator==(const DateValue&) const = default;
    };

    static Variant readCbor(QCborStreamReader& reader, int depth);

    // Alternatives in the order of Type.
    std::variant<std::monostate, NullTag, qint32, qint64, QString, DateValue, bool, ListPtr,
                 QByteArray, ObjectRef>
        data_;
};

} // namespace folio
