#include "server/Settings.h"

#include <QProcessEnvironment>

namespace folio::server {

namespace {

constexpr auto DefaultDatabase = "BIBLIOTECA";
constexpr auto DefaultUser = "sysdba";
constexpr auto DefaultPassword = "quillpond";
constexpr auto DefaultRole = "RoleName";

QString setting(const QProcessEnvironment& environment, const char* name, const char* fallback) {
    QString value = environment.value(QLatin1String(name));
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

} // namespace

db::ConnectionSettings connectionSettings() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    db::ConnectionSettings settings;
    settings.database = setting(environment, "FOLIO_DATABASE", DefaultDatabase);
    settings.userName = setting(environment, "FOLIO_DB_USER", DefaultUser);
    settings.password = setting(environment, "FOLIO_DB_PASSWORD", DefaultPassword);
    settings.roleName = QString::fromLatin1(DefaultRole);
    settings.charSet = QStringLiteral("WIN1252");
    settings.sqlDialect = 3;
    settings.waitOnLocks = true;
    return settings;
}

} // namespace folio::server
