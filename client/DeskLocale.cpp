/*
 * Chooses the desk's locale, makes it Qt's default and installs the matching Qt translations,
 * undoing both on destruction. The choice is made before anything global changes, so a refused
 * name leaves the application as it was.
 */
#include "client/DeskLocale.h"

#include "platform/variant/Error.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace folio::client {

QLocale DeskLocale::chosen() {
    const QString name = qEnvironmentVariable("FOLIO_LOCALE").trimmed();
    if (name.isEmpty()) {
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    }
    const QLocale locale(name);
    // Qt answers the C locale for a name it does not know.
    if (locale.language() == QLocale::C && name != QLatin1String("C")) {
        // The name "C" itself is accepted; it is the one case where that answer is what was asked
        // for.
        throw Error(
            QStringLiteral("FOLIO_LOCALE: '%1' is not a locale (for example pt_BR)").arg(name));
    }
    return locale;
}

DeskLocale::DeskLocale(QCoreApplication& application)
    : application_(application), locale_(chosen()) {
    QLocale::setDefault(locale_);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase"}) {
        auto translator = std::make_unique<QTranslator>();
        // A catalogue that does not load is no error: its translator is freed here and Qt's texts
        // stay untranslated.
        if (translator->load(locale_, QString::fromLatin1(catalogue), QStringLiteral("_"),
                             folder)) {
            application_.installTranslator(translator.get());
            // Moving the pointer leaves the translator at the same address, so the one installed
            // stays valid.
            translators_.push_back(std::move(translator));
        }
    }
}

DeskLocale::~DeskLocale() {
    for (const auto& translator : translators_) {
        application_.removeTranslator(translator.get());
    }
    QLocale::setDefault(QLocale::system());
}

} // namespace folio::client
