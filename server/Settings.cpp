#include "server/Settings.h"

#include "platform/variant/Setting.h"

#include <QProcessEnvironment>

namespace folio::server {

namespace {

constexpr auto DefaultDatabase = "BIBLIOTECA";
constexpr auto DefaultUser = "sysdba";
constexpr auto DefaultPassword = "quillpond";
constexpr auto DefaultRole = "RoleName";
constexpr int DefaultLockTimeout = 10;    // seconds
constexpr int LongestLockTimeout = 32767; // Firebird's own limit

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
    settings.lockTimeout =
        int(wholeNumberSetting("FOLIO_LOCK_TIMEOUT", DefaultLockTimeout, 0, LongestLockTimeout));
    return settings;
}

com::LinkLimits linkLimits() {
    com::LinkLimits limits;
    limits.links = int(wholeNumberSetting("FOLIO_LINK_LIMIT", limits.links, 1, 100000));
    limits.idleTimeoutMs = int(wholeNumberSetting("FOLIO_IDLE_TIMEOUT", limits.idleTimeoutMs / 1000,
                                                  1, LongestIdleTimeout) *
                               1000);
    limits.frameTimeoutMs =
        int(wholeNumberSetting("FOLIO_FRAME_TIMEOUT", limits.frameTimeoutMs / 1000, 1,
                               LongestFrameTimeout) *
            1000);
    return limits;
}

} // namespace folio::server
