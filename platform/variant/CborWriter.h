#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <QtCore/qcborcommon.h>

#include <cstddef>

namespace folio {

// Writes CBOR (RFC 8949) straight into a QByteArray, appending to what it
// holds: every head in its shortest form, arrays and maps of definite
// length, text as UTF-8. The calls are those of QCborStreamWriter, whose
// bytes it writes exactly, without the QBuffer that the Qt writer puts
// between each item and the byte array.
class CborWriter {
public:
    explicit CborWriter(QByteArray* bytes) : bytes_(*bytes) {}

    void append(quint64 value) { head(0, value); }
    void append(qint64 value);
    void append(int value) { append(qint64(value)); }
    void append(uint value) { append(quint64(value)); }
    void append(bool value) { bytes_.append(char(value ? 0xf5 : 0xf4)); }
    void append(std::nullptr_t) { bytes_.append(char(0xf6)); }
    void append(QCborSimpleType type);
    void append(QCborTag tag) { head(6, quint64(tag)); }
    void append(const QByteArray& data);
    void append(QStringView text);
    void append(const QString& text) { append(QStringView(text)); }
    void append(QLatin1String text);

    void startArray(quint64 count) { head(4, count); }
    void endArray() {}
    void startMap(quint64 count) { head(5, count); }
    void endMap() {}

private:
    // The head of an item: its major type and its argument.
    void head(int major, quint64 argument);

    QByteArray& bytes_;
};

} // namespace folio
