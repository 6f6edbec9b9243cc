#pragma once

// ClientFolio's command-line modes run as a nightly job or a site's move runs
// them: a process of its own with the desk's settings, no display, logged in
// as the desk's librarian. For test programs that define FOLIO_CLIENT_PROGRAM.
#include "tests/socket/RemoteDesk.h"
#include "tests/support/TestUser.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace folio::test {

struct ClientOutcome {
    // The exit code; -1 when the program crashed or did not end in two minutes.
    int status = -1;
    QString out;
    QString err;
};

inline ClientOutcome runClientCommand(const RemoteDesk& desk, const QStringList& arguments) {
    QProcessEnvironment environment = desk.environment();
    QTemporaryDir folder;
    if (const TestUser* user = desk.user()) {
        user->logInThrough(environment, folder.path());
    }
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QLatin1String(name));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(FOLIO_CLIENT_PROGRAM), arguments);
    ClientOutcome outcome;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

} // namespace folio::test
