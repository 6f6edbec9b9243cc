/*
 * Checks and sets ownership and permission bits through POSIX stat and chmod, judging by the
 * effective user. privateFolder throws on failure, while writableByOthers returns a reason as
 * text.
 */
#include "platform/com/PrivateFile.h"

#include "platform/variant/Error.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace folio::com {

void privateFolder(const QString& path) {
    if (!QDir().mkpath(path)) {
        throw Error(QStringLiteral("Cannot create the folder %1").arg(path));
    }
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || status.st_uid != ::geteuid()) {
        throw Error(QStringLiteral("The folder %1 does not belong to this user").arg(path));
    }
    // Ownership is settled before the mode is touched. Mode 0755 has bits 055 outside the owner's
    // and becomes 0700; 0700 needs no chmod.
    if ((status.st_mode & 077) != 0 && ::chmod(QFile::encodeName(path).constData(), 0700) != 0) {
        throw Error(QStringLiteral("Cannot make the folder %1 private to this user").arg(path));
    }
}

QString writableByOthers(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return QString();
    }
    if (status.st_uid != ::geteuid()) {
        return QStringLiteral("%1 belongs to another user").arg(path);
    }
    // Reading by others is accepted: 0644 passes, while 0664 is reported as "mode 0664".
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return QStringLiteral("%1 may be written by other users (mode %2)")
            .arg(path)
            .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
    }
    return QString();
}

} // namespace folio::com
