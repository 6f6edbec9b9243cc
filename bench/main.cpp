// folio-bench [--list] [name...]: runs every benchmark, or those named, each
// on a scratch database of its own, and prints one line per figure:
//
//     name: ratio (goal <= X)
//       short detail
//
// Exit status: 0 when every benchmark ran (whether or not it met its goal),
// 1 when one failed to run, 2 for an unknown name or option.

#include "bench/Bench.h"

#include "platform/variant/Error.h"

#include <QApplication>
#include <QStringList>

#include <algorithm>

#include <cstdio>

using namespace folio;
using namespace folio::bench;

namespace {

void printLine(const QString& text, FILE* to = stdout) {
    std::fputs(qPrintable(text), to);
    std::fputc('\n', to);
    std::fflush(to);
}

QString goalText(double goal) {
    return QString::number(goal, 'g', 6);
}

void usage(FILE* to) {
    printLine(QStringLiteral("usage: folio-bench [--list] [name...]"), to);
    printLine(QStringLiteral("Runs every benchmark, or those named; prints "
                             "\"name: ratio (goal <= X)\" per figure."),
              to);
}

// The figures of a build that is not optimised, or that carries the
// sanitizers, say little about the code as it ships.
void warnAboutBuild() {
#if !defined(FOLIO_BENCH_OPTIMISED) || !FOLIO_BENCH_OPTIMISED
    printLine(QStringLiteral("folio-bench: warning: the libraries measured are built without "
                             "optimisation; configure with -DCMAKE_BUILD_TYPE=Release"),
              stderr);
#endif
#if defined(FOLIO_BENCH_SANITIZED) && FOLIO_BENCH_SANITIZED
    printLine(QStringLiteral("folio-bench: warning: built with the sanitizers; the figures are "
                             "not those of the shipped code"),
              stderr);
#endif
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);

    const QList<Benchmark> all = benchmarks();
    QList<Benchmark> chosen;
    for (const QString& argument : application.arguments().mid(1)) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            usage(stdout);
            return 0;
        }
        if (argument == QLatin1String("--list")) {
            for (const Benchmark& benchmark : all) {
                printLine(QStringLiteral("%1 (goal <= %2)")
                              .arg(benchmark.name, goalText(benchmark.goal)));
            }
            return 0;
        }
        if (argument.startsWith(QLatin1Char('-'))) {
            printLine(QStringLiteral("folio-bench: unknown option \"%1\"").arg(argument), stderr);
            usage(stderr);
            return 2;
        }
        auto found = std::find_if(all.begin(), all.end(),
                                  [&](const Benchmark& b) { return b.name == argument; });
        if (found == all.end()) {
            QStringList names;
            for (const Benchmark& benchmark : all) {
                names.append(benchmark.name);
            }
            printLine(QStringLiteral("folio-bench: unknown benchmark \"%1\" (known: %2)")
                          .arg(argument, names.join(QStringLiteral(", "))),
                      stderr);
            return 2;
        }
        chosen.append(*found);
    }
    if (chosen.isEmpty()) {
        chosen = all;
    }

    warnAboutBuild();
    bool failed = false;
    try {
        ScratchDatabase::Environment environment;
        for (const Benchmark& benchmark : chosen) {
            const QString goal = goalText(benchmark.goal);
            QString failure;
            try {
                ScratchDatabase scratch;
                const Figure figure = benchmark.run(scratch);
                printLine(QStringLiteral("%1: %2 (goal <= %3)")
                              .arg(benchmark.name, QString::number(figure.ratio, 'f', 2), goal));
                QString detail = figure.detail;
                detail += (detail.isEmpty() ? QString() : QStringLiteral("; ")) + scratch.engine();
                printLine(QStringLiteral("  ") + detail);
                continue;
            } catch (const Error& error) {
                failure = error.message();
            } catch (const std::exception& error) {
                failure = QString::fromLocal8Bit(error.what());
            } catch (...) {
                // Firebird's own exception type is not a std::exception.
                failure = QStringLiteral("an unexpected exception");
            }
            printLine(QStringLiteral("%1: failed (goal <= %2)").arg(benchmark.name, goal));
            printLine(QStringLiteral("  ") +
                      failure.replace(QLatin1Char('\n'), QStringLiteral("\n  ")));
            failed = true;
        }
    } catch (const Error& error) {
        printLine(QStringLiteral("folio-bench: ") + error.message(), stderr);
        return 1;
    }
    return failed ? 1 : 0;
}
