/*
 * Wraps QCborStreamReader so that a wrong type, a broken stream or a number out of range throws,
 * where the Qt reader would return false or keep the error aside. The read functions check the
 * type of the current item, take its value and move to the next item, so calls must follow the
 * order of the data. Containers are entered, read with hasNext as the loop condition and then
 * left.
 */
#include "platform/data/CborIo.h"

#include <limits>

namespace folio::data::cbor {

void fail(const QString& what) {
    throw Error(QStringLiteral("damaged data: %1").arg(what));
}

void enterArray(QCborStreamReader& reader, const char* what) {
    if (!reader.isArray() || !reader.enterContainer()) {
        fail(QStringLiteral("expected an array for %1").arg(QLatin1String(what)));
    }
}

void enterMap(QCborStreamReader& reader, const char* what) {
    if (!reader.isMap() || !reader.enterContainer()) {
        fail(QStringLiteral("expected a map for %1").arg(QLatin1String(what)));
    }
}

void leave(QCborStreamReader& reader, const char* what) {
    if (reader.lastError() != QCborError::NoError || !reader.leaveContainer()) {
        fail(QStringLiteral("malformed %1").arg(QLatin1String(what)));
    }
}

bool hasNext(QCborStreamReader& reader) {
    // The reader's own hasNext is false after an error too; without this check a cut-off array
    // would pass for a short one.
    if (reader.lastError() != QCborError::NoError) {
        fail(reader.lastError().toString());
    }
    return reader.hasNext();
}

QString readText(QCborStreamReader& reader, const char* what) {
    if (!reader.isString()) {
        fail(QStringLiteral("expected text for %1").arg(QLatin1String(what)));
    }
    QString text;
    auto chunk = reader.readString();
    // A text may come in several chunks, which are joined here. The call that reports EndOfString
    // also moves the reader to the next item.
    while (chunk.status == QCborStreamReader::Ok) {
        text += chunk.data;
        chunk = reader.readString();
    }
    if (chunk.status == QCborStreamReader::Error) {
        fail(QStringLiteral("malformed text for %1").arg(QLatin1String(what)));
    }
    return text;
}

quint64 readUnsigned(QCborStreamReader& reader, const char* what) {
    if (!reader.isUnsignedInteger()) {
        fail(QStringLiteral("expected an unsigned integer for %1").arg(QLatin1String(what)));
    }
    quint64 value = reader.toUnsignedInteger();
    // An error of next() stays in lastError(), where a later hasNext, leave or expectEnd finds it.
    reader.next();
    return value;
}

qint64 readInteger(QCborStreamReader& reader, const char* what) {
    if (reader.isUnsignedInteger()) {
        quint64 value = reader.toUnsignedInteger();
        reader.next();
        if (value > quint64(std::numeric_limits<qint64>::max())) {
            fail(QStringLiteral("integer out of range for %1").arg(QLatin1String(what)));
        }
        return qint64(value);
    }
    if (reader.isNegativeInteger()) {
        // The absolute value, where 0 stands for -2^64, which it cannot hold.
        quint64 magnitude = quint64(reader.toNegativeInteger());
        reader.next();
        if (magnitude == 0 || magnitude > quint64(std::numeric_limits<qint64>::max()) + 1) {
            fail(QStringLiteral("integer out of range for %1").arg(QLatin1String(what)));
        }
        // The subtraction wraps in 64 unsigned bits: a magnitude of 5 becomes 2^64 - 5, which as
        // qint64 is -5, and 2^63 becomes the lowest qint64, a value that negating a qint64 could
        // not reach without overflow.
        return qint64(0 - magnitude);
    }
    fail(QStringLiteral("expected an integer for %1").arg(QLatin1String(what)));
}

bool readBool(QCborStreamReader& reader, const char* what) {
    if (!reader.isBool()) {
        fail(QStringLiteral("expected true or false for %1").arg(QLatin1String(what)));
    }
    bool value = reader.toBool();
    reader.next();
    return value;
}

void skip(QCborStreamReader& reader) {
    if (!reader.next()) {
        fail(QStringLiteral("malformed item"));
    }
}

void readMap(QCborStreamReader& reader, const char* what,
             const std::function<void(const QString& key)>& onKey) {
    enterMap(reader, what);
    while (hasNext(reader)) {
        QString key = readText(reader, what);
        // onKey must consume exactly one value; if it read none, the value would be taken for the
        // next key. A repeated key calls it again.
        onKey(key);
    }
    leave(reader, what);
}

void expectEnd(QCborStreamReader& reader, qsizetype size, const char* what) {
    if (reader.lastError() != QCborError::NoError) {
        fail(QStringLiteral("%1: %2").arg(QLatin1String(what), reader.lastError().toString()));
    }
    if (reader.currentOffset() != size) {
        fail(QStringLiteral("trailing bytes after %1").arg(QLatin1String(what)));
    }
}

} // namespace folio::data::cbor
