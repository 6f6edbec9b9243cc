// Every program answers --help with its usage and settings and refuses an
// option it does not know, without starting; ServerFolio's registration
// switches keep working in any letter case, after "-" or "/".
#include "tests/socket/RemoteDesk.h"
#include "tests/support/Printers.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using folio::test::RemoteDesk;

namespace {

// Both streams are kept apart, because the usage is expected on the standard output and a refusal
// on the error output alone.
struct Outcome {
    int status = -1; // -1: it did not end by itself
    QString out;
    QString err;
};

// Runs program with arguments and no display at all.
Outcome run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment()) {
    // A copy of base, so that removing the display variables touches neither the caller's
    // environment nor that of the test process.
    QProcessEnvironment environment = base;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QLatin1String(name));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Outcome result;
    // A program that starts serving instead of answering would not end by itself. After 20 seconds
    // it is killed and waited for, and status -1 makes the test fail.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash also gives -1, as exitCode is meaningful only after a normal exit.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// A program under test. The settings are the texts its usage must mention: environment variables
// and, for ServerFolio, its switches as well.
struct Program {
    const char* name;
    QString path;
    QStringList settings; // named in its usage
};

// Both the help test and the unknown option test walk this list, so a program added here is
// covered by both, and a setting added to a row must appear in that program's usage.
QList<Program> programs() {
    return {
        {"folio-socket-server",
         RemoteDesk::socketServerProgram(),
         {"FOLIO_SOCKET_PORT", "FOLIO_REGISTRY", "FOLIO_RUNTIME_DIR", "FOLIO_SOCKET_UNREAD_LIMIT",
          "FOLIO_SOCKET_UNREAD_TIMEOUT", "FOLIO_SOCKET_PEER_LIMIT", "FOLIO_SOCKET_INPUT_BUDGET",
          "FOLIO_IDLE_TIMEOUT", "FOLIO_FRAME_TIMEOUT", "FOLIO_LOGIN_TIMEOUT"}},
        {"ServerFolio",
         RemoteDesk::serverProgram(),
         {"-regserver", "-unregserver", "-embedding", "FOLIO_DATABASE", "FOLIO_DB_USER",
          "FOLIO_LOCK_TIMEOUT", "FOLIO_LOTE_DIAS", "FOLIO_LINK_LIMIT", "FOLIO_IDLE_TIMEOUT",
          "FOLIO_FRAME_TIMEOUT", "FOLIO_LOGIN_TIMEOUT", "FOLIO_LOGIN_PENDING_LIMIT",
          "FOLIO_REGISTRY", "FOLIO_RUNTIME_DIR"}},
        {"ClientFolio",
         QStringLiteral(FOLIO_CLIENT_PROGRAM),
         {"FOLIO_SOCKET_PORT", "FOLIO_CALL_TIMEOUT", "FOLIO_LOAN_DAYS", "FOLIO_DESK_LOCK"}},
    };
}

} // namespace

TEST(ProgramOptions, HelpShowsTheUsageAndTheSettings) {
    for (const Program& program : programs()) {
        for (const char* help : {"--help", "-h"}) {
            const Outcome result = run(program.path, {QLatin1String(help)});
            EXPECT_EQ(result.status, 0) << program.name << " " << help;
            // The usage must be the very first output, under the program's own name; a log line
            // printed before it would fail this.
            EXPECT_TRUE(
                result.out.startsWith(QStringLiteral("Usage: ") + QLatin1String(program.name)))
                << program.name << ": " << result.out.toStdString();
            for (const QString& setting : program.settings) {
                EXPECT_TRUE(result.out.contains(setting))
                    << program.name << " " << setting.toStdString();
            }
        }
    }
}

// A refusal has three signs, checked together: status 2, a message on the error output that names
// the argument, and nothing on the standard output.
TEST(ProgramOptions, AnUnknownOptionIsRefusedWithoutStarting) {
    for (const Program& program : programs()) {
        // A long option, a short one, a bare word and an option with a value. The message must
        // repeat the argument whole, so for the last one it quotes "--port=212" and not just
        // "--port".
        for (const char* option : {"--bogus", "-x", "extra", "--port=212"}) {
            const Outcome result = run(program.path, {QLatin1String(option)});
            EXPECT_EQ(result.status, 2) << program.name << " " << option;
            EXPECT_TRUE(result.err.contains(
                QStringLiteral("unknown option \"%1\"").arg(QLatin1String(option))))
                << program.name << ": " << result.err.toStdString();
            EXPECT_TRUE(result.out.isEmpty()) << program.name;
        }
    }
}

// The four runs share one registry file and build on each other: each removal follows a
// registration, so there is an entry for it to take out. Reordering the cases would weaken that
// check.
TEST(ProgramOptions, TheRegistrationSwitchesWorkInAnyCaseAfterDashOrSlash) {
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString registry = folder.filePath(QStringLiteral("registry.json"));
    // Points the server at a registry in the temporary folder, so the test does not change the one
    // used by the account that runs it.
    environment.insert(QStringLiteral("FOLIO_REGISTRY"), registry);
    const QString server = RemoteDesk::serverProgram();
    struct Case {
        const char* argument;
        bool registered;
    };
    const Case cases[] = {{"-regserver", true},
                          {"/UNREGSERVER", false},
                          {"/RegServer", true},
                          {"-UnRegServer", false}};
    // The file is opened afresh after each run to see what that run left. It must exist even after
    // a removal, when just the class name has to be gone from it.
    for (const Case& item : cases) {
        EXPECT_EQ(run(server, {QLatin1String(item.argument)}, environment).status, 0)
            << item.argument;
        QFile file(registry);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << item.argument;
        EXPECT_EQ(file.readAll().contains("ServerFolio.RDMPrincipal"), item.registered)
            << item.argument;
    }
}
