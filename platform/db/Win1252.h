#pragma once

#include <QByteArray>
#include <QString>

namespace folio::db {

// Text conversion between the connection's character set, Windows-1252, and
// QString. Decoding never fails (the five bytes that Windows-1252 leaves
// undefined become the C1 control of the same number, as Windows does).
// Encoding refuses a character that has no Windows-1252 form with an
// folio::Error naming it, never writing a silent "?".
QString fromWin1252(const char* bytes, qsizetype length);
inline QString fromWin1252(const QByteArray& bytes) {
    return fromWin1252(bytes.constData(), bytes.size());
}
QByteArray toWin1252(const QString& text);
// The same test without the conversion: whether every character has a form.
bool fitsWin1252(const QString& text);

} // namespace folio::db
