/*
 * Encodes integers, simple values, byte strings and text as CBOR; integers and strings go through
 * head, which packs the major type with the value or length.
 */
#include "platform/variant/CborWriter.h"

namespace folio {

// An argument below 24 fits in the first byte; otherwise 24 to 27 there announce 1, 2, 4 or 8
// bytes, highest first. For major 0, 500 is 0x01f4, so size is 2 and the bytes are 0x19 0x01 0xf4.
void CborWriter::head(int major, quint64 argument) {
    const char type = char(major << 5);
    if (argument < 24) {
        bytes_.append(char(type | char(argument)));
        return;
    }
    int size = 8;
    char extra = 27;
    if (argument <= 0xff) {
        size = 1;
        extra = 24;
    } else if (argument <= 0xffff) {
        size = 2;
        extra = 25;
    } else if (argument <= 0xffffffffu) {
        size = 4;
        extra = 26;
    }
    char head[9];
    head[0] = char(type | extra);
    for (int i = 0; i < size; ++i) {
        head[size - i] = char(argument >> (8 * i));
    }
    bytes_.append(head, size + 1);
}

void CborWriter::append(qint64 value) {
    if (value >= 0) {
        head(0, quint64(value));
    } else {
        // -1 - n is written as n.
        head(1, quint64(-1 - value));
    }
}

void CborWriter::append(QCborSimpleType type) {
    const quint8 value = quint8(type);
    // Values below 24 fit in the first byte; the others follow 0xf8 in a byte of their own.
    if (value < 24) {
        bytes_.append(char(0xe0 | value));
    } else {
        bytes_.append(char(0xf8));
        bytes_.append(char(value));
    }
}

void CborWriter::append(const QByteArray& data) {
    head(2, quint64(data.size()));
    bytes_.append(data);
}

void CborWriter::append(QStringView text) {
    // Plain ASCII, the usual case here, goes in as it is.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii) {
        // The length in the head counts UTF-8 bytes, not characters, so the text is converted
        // first: "é" gives a length of 2.
        const QByteArray utf8 = text.toUtf8();
        head(3, quint64(utf8.size()));
        bytes_.append(utf8);
        return;
    }
    head(3, quint64(text.size()));
    const qsizetype at = bytes_.size();
    bytes_.resize(at + text.size());
    char* out = bytes_.data() + at;
    for (QChar c : text) {
        *out++ = char(c.unicode());
    }
}

void CborWriter::append(QLatin1String text) {
    // Latin-1 above 0x7f takes two bytes in UTF-8.
    bool ascii = true;
    for (char c : text) {
        if (quint8(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii) {
        append(QString(text));
        return;
    }
    head(3, quint64(text.size()));
    bytes_.append(text.data(), text.size());
}

} // namespace folio
