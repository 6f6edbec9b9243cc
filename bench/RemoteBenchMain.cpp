// folio-remote-bench: the two figures of the socket transport (see
// RemoteBench.h), each on a scratch database of its own on the Firebird
// server of FOLIO_TEST_SERVER (default localhost).
#include "bench/RemoteBench.h"
#include "platform/db/Script.h"
#include "platform/variant/Error.h"
#include "schema/SchemaScript.h"

#include <QApplication>
#include <QDateTime>

#include <cstdio>

namespace {

using folio::bench::RemoteFigure;

// The figure's name, the process id and the clock in milliseconds keep databases of different
// figures and runs apart. With nothing set, roundtrip in process 4711 gets
// localhost:/var/lib/firebird/3.0/data/folio-bench-roundtrip-4711- followed by the milliseconds
// and .fdb.
folio::db::ConnectionSettings scratchSettings(const QString& name) {
    auto env = [](const char* variable, const char* fallback) {
        // A variable that is set but empty counts as unset and gives the fallback.
        const QString value = qEnvironmentVariable(variable);
        return value.isEmpty() ? QString::fromLatin1(fallback) : value;
    };
    folio::db::ConnectionSettings settings;
    settings.database = QStringLiteral("%1:%2/folio-bench-%3-%4-%5.fdb")
                            .arg(env("FOLIO_TEST_SERVER", "localhost"),
                                 env("FOLIO_TEST_DB_DIR", "/var/lib/firebird/3.0/data"), name)
                            .arg(QCoreApplication::applicationPid())
                            .arg(QDateTime::currentMSecsSinceEpoch());
    settings.userName = env("FOLIO_DB_USER", "sysdba");
    settings.password = env("FOLIO_DB_PASSWORD", "quillpond");
    return settings;
}

// A folio::Error from the figure is printed here and goes no further, so the figure after it still
// runs.
void run(const char* name, double goal,
         RemoteFigure (*figure)(const folio::db::ConnectionSettings&)) {
    const folio::db::ConnectionSettings settings = scratchSettings(QString::fromLatin1(name));
    try {
        folio::db::Connection::createDatabase(settings, QStringLiteral("WIN1252"), false);
        {
            // The inner block destroys this connection before the figure starts its own programs
            // on the database.
            folio::db::Connection schema(settings);
            folio::db::runScript(schema, folio::schema::schemaScript());
        }
        const RemoteFigure result = figure(settings);
        std::printf("%s: %.2f (goal <= %.1f)\n    %s\n", name, result.ratio, goal,
                    result.detail.toLocal8Bit().constData());
    } catch (const folio::Error& error) {
        std::printf("%s: failed (goal <= %.1f)\n    %s\n", name, goal,
                    error.message().toLocal8Bit().constData());
    }
    // Reached after success and failure alike. If the database was not even created, connecting
    // fails too, and that second error is dropped because the first one is already printed.
    try {
        folio::db::Connection dropper(settings);
        dropper.dropDatabase();
    } catch (const folio::Error&) {
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    // Qt reads this while QApplication is constructed, so it has to be set before that; a platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Tested before the figures, so that a process started to serve the echo does not begin a
    // benchmark of its own.
    if (arguments.contains(QStringLiteral("-Embedding"))) {
        return folio::bench::runEcho();
    }
    run("book10k_remote", folio::bench::Book10kRemoteGoal, &folio::bench::book10kRemoteFigure);
    run("roundtrip", folio::bench::RoundtripGoal, &folio::bench::roundtripFigure);
    return 0;
}
