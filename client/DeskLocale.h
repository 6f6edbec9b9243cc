#pragma once

#include <QLocale>
#include <QString>

#include <memory>
#include <vector>

class QCoreApplication;
class QTranslator;

namespace folio::client {

// The desk's language: Brazilian Portuguese whatever the machine's locale,
// unless FOLIO_LOCALE names another (a locale name such as "pt_BR" or
// "en_US"). Dates show as dd/mm/aaaa and numbers as the locale writes them;
// Qt's own words (the buttons of message boxes, the print and file dialogs,
// the context menus of edit boxes) come from Qt's translations
// (qtbase_<locale>.qm, Debian's qt6-translations-l10n).
//
// Used on the user-interface thread, before the first window is made.
class DeskLocale {
public:
    // Reads FOLIO_LOCALE, sets the default locale and installs Qt's
    // translations into the application. Throws folio::Error when
    // FOLIO_LOCALE names no locale Qt knows.
    explicit DeskLocale(QCoreApplication& application);
    ~DeskLocale();
    DeskLocale(const DeskLocale&) = delete;
    DeskLocale& operator=(const DeskLocale&) = delete;

    const QLocale& locale() const { return locale_; }
    // Whether Qt's translations for the locale were found and installed
    // (none are needed for English).
    bool translated() const { return !translators_.empty(); }

    // The locale FOLIO_LOCALE chooses (pt_BR when it is unset or empty).
    static QLocale chosen();

private:
    QCoreApplication& application_;
    QLocale locale_;
    std::vector<std::unique_ptr<QTranslator>> translators_;
};

} // namespace folio::client
