#include "platform/db/Win1252.h"

#include "platform/variant/Error.h"

// Written out here rather than taken from Qt. Qt's QStringDecoder and
// QStringEncoder("windows-1252") convert the same way (the tests compare every
// byte and every character with them), but that codec is not one of Qt's own:
// it comes from ICU when Qt is built with it, so a build without ICU would
// lose the database's character set. The encoder also only says that some
// character failed, writing a substitute byte, while a refusal here must name
// the character; and a converter keeps state between calls, so it could be
// neither made per value (a few microseconds each) nor shared by connections
// used on different threads. The table is 32 entries.

namespace folio::db {

namespace {

// Code points of the bytes 0x80 to 0x9F; 0 marks the five undefined bytes.
// Every other byte is the code point of the same number.
constexpr char16_t HighBlock[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, // 98-9F
};

// The byte of one UTF-16 unit, or -1 when it has none.
int byteOf(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        return unit;
    }
    // The five undefined bytes stand for the C1 controls of their number.
    if (unit == 0x81 || unit == 0x8D || unit == 0x8F || unit == 0x90 || unit == 0x9D) {
        return unit;
    }
    for (int i = 0; i < 32; ++i) {
        if (HighBlock[i] != 0 && HighBlock[i] == unit) {
            return 0x80 + i;
        }
    }
    return -1;
}

QString describe(const QString& text, qsizetype at) {
    char32_t code = text.at(at).unicode();
    if (text.at(at).isHighSurrogate() && at + 1 < text.size()) {
        code = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
    }
    QString hex = QString::number(quint32(code), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return QStringLiteral("O caractere \"%1\" (U+%2) não existe no conjunto de caracteres "
                          "WIN1252 do banco de dados")
        .arg(QString::fromUcs4(&code, 1), hex);
}

} // namespace

QString fromWin1252(const char* bytes, qsizetype length) {
    QString text(length, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x80 && byte < 0xA0 && HighBlock[byte - 0x80] != 0) {
            out[i] = HighBlock[byte - 0x80];
        } else {
            out[i] = byte;
        }
    }
    return text;
}

QByteArray toWin1252(const QString& text) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        int byte = byteOf(text.at(i).unicode());
        if (byte < 0) {
            throw Error(describe(text, i));
        }
        bytes[i] = char(byte);
    }
    return bytes;
}

bool fitsWin1252(const QString& text) {
    for (QChar c : text) {
        if (byteOf(c.unicode()) < 0) {
            return false;
        }
    }
    return true;
}

} // namespace folio::db
