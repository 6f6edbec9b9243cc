/*
 * Reads and writes the desk's remembered choices, opening the store afresh for each call and
 * keeping no copy in memory. Readers put a usable default in place of some unusable values, while
 * writers store what they are given unchecked.
 */
#include "client/DeskSettings.h"

#include <QSettings>

namespace folio::client::deskSettings {

namespace {

QSettings desk() {
    return QSettings(QStringLiteral("Folio"), QStringLiteral("ClientFolio"));
}

} // namespace

QString libraryName() {
    const QString name = desk().value(QStringLiteral("biblioteca/nome")).toString().trimmed();
    // A name of spaces alone counts as unset, since it was trimmed first.
    return name.isEmpty() ? QStringLiteral("Biblioteca") : name;
}

void setLibraryName(const QString& name) {
    desk().setValue(QStringLiteral("biblioteca/nome"), name);
}

QString labelFormat() {
    return desk().value(QStringLiteral("etiquetas/formato"), QStringLiteral("a4-3x10")).toString();
}

int labelPosition() {
    bool number = false;
    const int position = desk().value(QStringLiteral("etiquetas/posicao"), 1).toInt(&number);
    // A stored "abc", "0" or "-2" gives 1. There is no upper limit here, because the sheet's size
    // is not known at this point.
    return number && position > 0 ? position : 1;
}

void rememberLabels(const QString& format, int position) {
    QSettings settings = desk();
    settings.setValue(QStringLiteral("etiquetas/formato"), format);
    settings.setValue(QStringLiteral("etiquetas/posicao"), position);
}

QString receiptPaper() {
    const QString paper = desk().value(QStringLiteral("comprovante/papel")).toString();
    // Any value but exactly "a4", including a missing one, means the roll.
    return paper == QLatin1String("a4") ? paper : QStringLiteral("80mm");
}

void setReceiptPaper(const QString& paper) {
    desk().setValue(QStringLiteral("comprovante/papel"), paper);
}

} // namespace folio::client::deskSettings
