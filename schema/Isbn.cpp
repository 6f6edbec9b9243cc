/*
 * Strips blanks and hyphens from a typed ISBN, verifies its check digit and brings both lengths to
 * the 13-digit form. readIsbn tells the lengths apart by size, and each path ends in either digits
 * or an error; blank text leaves both empty, so a caller has to look at error as well as valid().
 * isScannedIsbn puts a stricter test of the shape in front of the same reading.
 */
#include "schema/Isbn.h"

namespace folio::schema {

namespace {

// The check digit of the first twelve digits of an EAN-13: weights 1 and 3
// alternately, the digit that brings the sum to a multiple of 10.
int ean13Check(const QString& digits) {
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        sum += (digits.at(i).unicode() - '0') * (i % 2 == 0 ? 1 : 3);
    }
    // The outer remainder turns 10 into 0: a sum of 133 gives 7, a sum of 130 gives 0.
    return (10 - sum % 10) % 10;
}

// The check character of the first nine digits of an ISBN-10: weights 10
// down to 2, the value that brings the sum to a multiple of 11 (10 is X).
QChar isbn10Check(const QString& digits) {
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        sum += (digits.at(i).unicode() - '0') * (10 - i);
    }
    // For 123456789 the sum is 210, the remainder 1 and the check 10, written as X.
    const int check = (11 - sum % 11) % 11;
    return check == 10 ? QLatin1Char('X') : QChar(QLatin1Char(char('0' + check)));
}

bool allDigits(const QString& text, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i) {
        // isDigit also takes the decimal digits of other scripts; those lie above '9', so the
        // second test leaves 0 to 9 alone.
        if (!text.at(i).isDigit() || text.at(i).unicode() > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

Isbn readIsbn(const QString& typed) {
    Isbn isbn;
    QString text;
    for (QChar c : typed) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('-')) {
            text.append(c == QLatin1Char('x') ? QChar(QLatin1Char('X')) : c);
        }
    }
    if (text.isEmpty()) {
        return isbn;
    }
    const QString shown = typed.trimmed();
    if (text.size() == 10 && allDigits(text, 9) &&
        (text.at(9) == QLatin1Char('X') || allDigits(text.mid(9), 1))) {
        const QChar check = isbn10Check(text);
        if (text.at(9) != check) {
            isbn.error = QStringLiteral("O ISBN \"%1\" não é válido: o dígito verificador do "
                                        "ISBN-10 é %2, não %3")
                             .arg(shown, QString(check), QString(text.at(9)));
            return isbn;
        }
        QString digits = QStringLiteral("978") + text.left(9);
        // The appended 0 only fills the thirteenth place; ean13Check does not read it. 123456789X
        // becomes 978123456789, sum 133, check 7, so 9781234567897.
        digits.append(QLatin1Char(char('0' + ean13Check(digits + QLatin1Char('0')))));
        isbn.digits = digits;
        return isbn;
    }
    if (text.size() == 13 && allDigits(text, 13)) {
        if (!text.startsWith(QLatin1String("978")) && !text.startsWith(QLatin1String("979"))) {
            isbn.error = QStringLiteral("O ISBN \"%1\" não é válido: um ISBN de 13 dígitos "
                                        "começa por 978 ou 979")
                             .arg(shown);
            return isbn;
        }
        const int check = ean13Check(text);
        if (text.at(12).unicode() - '0' != check) {
            isbn.error = QStringLiteral("O ISBN \"%1\" não é válido: o dígito verificador do "
                                        "ISBN-13 é %2, não %3")
                             .arg(shown)
                             .arg(check)
                             .arg(text.at(12));
            return isbn;
        }
        isbn.digits = text;
        return isbn;
    }
    isbn.error = QStringLiteral("O ISBN \"%1\" não é válido: um ISBN tem 10 dígitos (o último "
                                "pode ser X) ou 13, com hífens ou não")
                     .arg(shown);
    return isbn;
}

bool isScannedIsbn(const QString& text) {
    // Without this test readIsbn would let hyphens, blanks and an ISBN-10 through as well.
    if (text.size() != 13 || !allDigits(text, 13)) {
        return false;
    }
    return readIsbn(text).valid();
}

} // namespace folio::schema
