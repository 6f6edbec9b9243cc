/*
 * Writes the text of the desk's barcodes and reads it back, from a scanner or typed by hand,
 * telling copies from cards by the leading letter.
 */
#include "client/ScanCode.h"
#include "schema/KeyFormat.h"

namespace folio::client {

namespace {

QString sixDigits(qint32 key) {
    return schema::keyText(key);
}

} // namespace

QString copyBarcode(qint32 copy) {
    return CopyCodeLetter + sixDigits(copy);
}

QString cardBarcode(qint32 person) {
    return CardCodeLetter + sixDigits(person);
}

// "E000123" and "e000123" give copy 123, "L000123" gives card 123, and "000123" gives copy 123
// with bare set. A refused text keeps key 0.
ScanRead readScan(const QString& typed) {
    ScanRead read;
    read.text = typed.trimmed();
    if (read.text.isEmpty()) {
        return read;
    }
    QString digits = read.text;
    read.kind = ScanRead::Kind::Copy;
    read.bare = true;
    const QChar first = digits.front().toUpper();
    if (first == CopyCodeLetter || first == CardCodeLetter) {
        read.kind = first == CardCodeLetter ? ScanRead::Kind::Card : ScanRead::Kind::Copy;
        read.bare = false;
        digits.remove(0, 1);
    }
    bool number = !digits.isEmpty();
    // Tested by hand because toInt() would also take a sign, as in "+5".
    for (QChar c : digits) {
        number = number && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
    // toInt() clears number on overflow, so 2147483648 is refused, as are 0 and a letter alone.
    const qint32 key = number ? digits.toInt(&number) : 0;
    if (!number || key <= 0) {
        read.kind = ScanRead::Kind::Bad;
        return read;
    }
    read.key = key;
    return read;
}

QString cardInCopyBox() {
    return QStringLiteral("Este é o cartão de um leitor, não um exemplar !");
}

QString copyInCardBox() {
    return QStringLiteral("Esta é a etiqueta de um exemplar, não o cartão de um leitor !");
}

} // namespace folio::client
