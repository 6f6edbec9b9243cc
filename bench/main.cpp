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

// Writes with fputs, so a percent sign in the text is never taken as a format. The flush after
// each line shows a figure as soon as it is measured, even through a pipe, and keeps stdout and
// stderr lines in order.
void printLine(const QString& text, FILE* to = stdout) {
    std::fputs(qPrintable(text), to);
    std::fputc('\n', to);
    std::fflush(to);
}

// Up to six significant digits without trailing zeros, so a goal of 1.2 shows as "1.2" and one of
// 2.0 as "2".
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

// Takes the arguments in order before measuring anything: --help, --list, an unknown option or an
// unknown name returns at once, so a mistyped name costs no benchmark time.
int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed and would
    // abort on a machine without a display. A value the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);

    // The search below points into this list, so it must stay unchanged while the arguments are
    // read; chosen takes copies.
    const QList<Benchmark> all = benchmarks();
    QList<Benchmark> chosen;
    // Read from the application rather than argv, after QApplication has taken out the options Qt
    // handles itself; mid(1) drops the program's name.
    for (const QString& argument : application.arguments().mid(1)) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            usage(stdout);
            return 0;
        }
        if (argument == QLatin1String("--list")) {
            for (const Benchmark& benchmark : all) {
                for (const Goal& goal : benchmark.goals) {
                    printLine(
                        QStringLiteral("%1 (goal <= %2)").arg(goal.name, goalText(goal.goal)));
                }
            }
            return 0;
        }
        if (argument.startsWith(QLatin1Char('-'))) {
            printLine(QStringLiteral("folio-bench: unknown option \"%1\"").arg(argument), stderr);
            usage(stderr);
            return 2;
        }
        // A benchmark of several figures runs when any of its figures is named.
        auto found = std::find_if(all.begin(), all.end(), [&](const Benchmark& b) {
            return b.name == argument ||
                   std::any_of(b.goals.begin(), b.goals.end(),
                               [&](const Goal& g) { return g.name == argument; });
        });
        if (found == all.end()) {
            // The names offered are those of the figures, as in --list, and not the benchmarks'
            // own names, though either is accepted.
            QStringList names;
            for (const Benchmark& benchmark : all) {
                for (const Goal& goal : benchmark.goals) {
                    names.append(goal.name);
                }
            }
            printLine(QStringLiteral("folio-bench: unknown benchmark \"%1\" (known: %2)")
                          .arg(argument, names.join(QStringLiteral(", "))),
                      stderr);
            return 2;
        }
        // A benchmark runs once however often it is named, by itself or through several of its
        // figures. The order is that of first mention: "b a b" runs b, then a.
        if (!std::any_of(chosen.begin(), chosen.end(),
                         [&](const Benchmark& b) { return b.name == found->name; })) {
            chosen.append(*found);
        }
    }
    // An unknown name has already returned 2, so an empty list can only mean that none was given.
    if (chosen.isEmpty()) {
        chosen = all;
    }

    // Goes to stderr, which leaves stdout with nothing but results.
    warnAboutBuild();
    bool failed = false;
    try {
        // Outlives every scratch database made in the loop. It stands outside the inner try, so an
        // Error while setting it up ends the run instead of counting as one benchmark's failure.
        ScratchDatabase::Environment environment;
        for (const Benchmark& benchmark : chosen) {
            // Filled by whichever handler below catches, so that the three kinds of exception
            // share one report after the try.
            QString failure;
            try {
                // Made anew in each pass and destroyed with the try block, also when the benchmark
                // throws, so no rows carry over to the next one. Only AsConfigured asks for the
                // configured forced writes; otherwise they are off.
                ScratchDatabase scratch(QStringLiteral("folio-bench"),
                                        benchmark.writes == Writes::AsConfigured
                                            ? ScratchDatabase::configuredForcedWrites()
                                            : false);
                const QList<Figure> figures = benchmark.run(scratch);
                // Figures and goals are matched by index alone. A different count would set a
                // ratio against the wrong goal or read past the end, so it is turned into a
                // failure before any figure is printed.
                if (figures.size() != benchmark.goals.size()) {
                    throw Error(QStringLiteral("the benchmark answered %1 figures for %2 goals")
                                    .arg(figures.size())
                                    .arg(benchmark.goals.size()));
                }
                for (qsizetype i = 0; i < figures.size(); ++i) {
                    const Goal& goal = benchmark.goals[i];
                    printLine(QStringLiteral("%1: %2 (goal <= %3)")
                                  .arg(goal.name, QString::number(figures[i].ratio, 'f', 2),
                                       goalText(goal.goal)));
                    // The engine's text closes each detail line: "x" and engine "y" give "x; y",
                    // while an empty detail gives just "y".
                    QString detail = figures[i].detail;
                    detail +=
                        (detail.isEmpty() ? QString() : QStringLiteral("; ")) + scratch.engine();
                    printLine(QStringLiteral("  ") + detail);
                }
                // Success leaves here; what follows the handlers is the failure report.
                continue;
            } catch (const Error& error) {
                failure = error.message();
            } catch (const std::exception& error) {
                failure = QString::fromLocal8Bit(error.what());
            } catch (...) {
                // Firebird's own exception type is not a std::exception.
                failure = QStringLiteral("an unexpected exception");
            }
            // Each goal gets its own failed line, so a benchmark with two goals prints two of them
            // and then the reason once.
            for (const Goal& goal : benchmark.goals) {
                printLine(
                    QStringLiteral("%1: failed (goal <= %2)").arg(goal.name, goalText(goal.goal)));
            }
            // Indents the later lines of a reason as well: "a\nb" comes out as "  a" and "  b".
            printLine(QStringLiteral("  ") +
                      failure.replace(QLatin1Char('\n'), QStringLiteral("\n  ")));
            // The loop goes on with the next benchmark; the failure is remembered for the exit
            // status.
            failed = true;
        }
    } catch (const Error& error) {
        printLine(QStringLiteral("folio-bench: ") + error.message(), stderr);
        return 1;
    }
    return failed ? 1 : 0;
}
