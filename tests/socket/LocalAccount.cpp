/*
 * Creates a throwaway system account with useradd, looks up its ids and removes it with userdel
 * when the object is destroyed. The constructor stops at the first obstacle and keeps the reason,
 * so a caller checks validity before using the ids or the command line.
 */
#include "tests/socket/LocalAccount.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace folio::test {

namespace {

// Returns the exit code, or -1 when the program does not start, crashes or runs longer than 30
// seconds. After a failed wait, output is left untouched.
int run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output) {
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

LocalAccount::LocalAccount() {
    if (::geteuid() != 0) {
        whyNot_ = QStringLiteral("only root may make a local account of the test's own");
        return;
    }
    const QString useradd = QStandardPaths::findExecutable(QStringLiteral("useradd"));
    if (useradd.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        whyNot_ = QStringLiteral("useradd or setpriv is missing");
        return;
    }
    // At most 32 characters, unique on the machine.
    name_ = QStringLiteral("folio-t%1-%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::global()->bounded(1000000));
    QString said;
    if (run(useradd,
            {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
             QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), name_},
            &said) != 0) {
        whyNot_ = QStringLiteral("useradd %1 failed: %2").arg(name_, said);
        return;
    }
    // Set before the lookup, so that the destructor removes the account even when its ids cannot
    // be found.
    made_ = true;
    const QByteArray native = name_.toLocal8Bit();
    // The entry lies in storage that later lookups may overwrite, so the ids are copied at once.
    if (const passwd* entry = ::getpwnam(native.constData())) {
        uid_ = entry->pw_uid;
        gid_ = entry->pw_gid;
    } else {
        whyNot_ = QStringLiteral("the account %1 was made but is not found").arg(name_);
    }
}

LocalAccount::~LocalAccount() {
    if (made_) {
        run(QStandardPaths::findExecutable(QStringLiteral("userdel")), {name_});
    }
}

QStringList LocalAccount::commandLine(const QString& program, const QStringList& arguments) const {
    // These are arguments for setpriv, not including its own name. Call only on a valid account:
    // until the lookup succeeds both ids are 0, which is root's.
    return QStringList{QStringLiteral("--reuid=%1").arg(uid_),
                       QStringLiteral("--regid=%1").arg(gid_), QStringLiteral("--clear-groups"),
                       program} +
           arguments;
}

} // namespace folio::test
