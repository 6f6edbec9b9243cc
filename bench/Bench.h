#pragma once

// The benchmark program's registry and its timing tool.
//
// A benchmark measures one figure: the time of our own work divided by the
// time of the plain work that does the same thing without our layers (raw
// Firebird calls, a bare socket, ...), both measured in the same run,
// interleaved, on a scratch database of the benchmark's own. The figure's
// goal is the ratio it must not exceed.
//
// Adding a benchmark: put it in a .cpp of bench/ (listed in
// bench/CMakeLists.txt) and register it with its name and goal:
//
//     FOLIO_BENCHMARK(book10k_fetch, 1.5) {
//         ... fill the tables through scratch.exec(...) ...
//         bench::Rounds rounds;
//         rounds.repeat = 10;
//         bench::Comparison c = bench::compare(
//             rounds, [&] { ... our work ... }, [&] { ... the raw work ... });
//         return c.figure(QStringLiteral("our fetch"), QStringLiteral("raw fetch"));
//     }
//
// The body sees `folio::bench::ScratchDatabase& scratch`, a fresh BIBLIOTECA
// created for this benchmark alone and dropped after it. It reports a failure
// by throwing folio::Error (the program then prints the figure as failed).
//
// FOLIO_BENCHMARK_UNFORCED(name_nofw, goal, name) measures the body of name
// a second time on a scratch database with forced writes off, where a commit
// no longer waits for the disk and our own layers show.
//
// A benchmark that measures several figures in one run (the desks running
// side by side, say) registers with registerFigures: its function answers
// one figure per goal, in the order of the goals.
//
// A benchmark runs on the main thread, with a QApplication on the offscreen
// platform, so the real windows can be created; the many-desk figures start
// a thread per desk, each with its own connection.

#include "bench/ScratchDatabase.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace folio::bench {

// What a benchmark answers: the ratio, and one short line of detail shown
// indented under it (the absolute times, the number of samples ...).
struct Figure {
    double ratio = 0;
    QString detail;
};

// The name and goal of one figure of a benchmark.
struct Goal {
    QString name;
    double goal = 0;
};

// How a comparison repeats its work. Each sample times the measured work and
// the baseline, `repeat` times each, one after the other (the order alternates
// from sample to sample, so that neither side always runs on a warm cache);
// the first `warmups` samples are not counted.
struct Rounds {
    int samples = 11;
    int repeat = 1;
    int warmups = 1;
    QString unit = QStringLiteral("op"); // what one repetition is, for the detail line
};

// Medians of a comparison, in seconds per repetition. The ratio is the median
// of the per-sample ratios, which holds up better on a noisy machine than the
// ratio of the two medians.
struct Comparison {
    double measured = 0;
    double baseline = 0;
    double ratio = 0;
    int samples = 0;
    QString unit;

    // The figure with a detail line such as
    // "GerarCodigo 612 us, raw draw 570 us per draw (median of 11)".
    Figure figure(const QString& measuredName, const QString& baselineName) const;
};

Comparison compare(const Rounds& rounds, const std::function<void()>& measured,
                   const std::function<void()>& baseline);

using Clock = std::chrono::steady_clock;

// The seconds from start until now.
inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// "612 us", "31.4 ms", "1.25 s".
QString formatSeconds(double seconds);

// The p-th percentile (0 to 100) of values, by the nearest rank; 0 when
// there are none.
double percentile(std::vector<double> values, double p);
double median(std::vector<double> values);

using BenchmarkFunction = Figure (*)(ScratchDatabase& scratch);
using FiguresFunction = QList<Figure> (*)(ScratchDatabase& scratch);

// How the benchmark's scratch database commits.
enum class Writes {
    AsConfigured, // forced writes on, unless FOLIO_BENCH_FORCED_WRITES=0
    Unforced,     // forced writes off
};

struct Benchmark {
    QString name;      // what the command line names
    QList<Goal> goals; // the figures it prints, in order
    std::function<QList<Figure>(ScratchDatabase&)> run;
    Writes writes = Writes::AsConfigured;
};

// Adds a benchmark to the program (done by FOLIO_BENCHMARK before main runs).
// A name registered twice stops the program: it is a programming error.
bool registerBenchmark(const char* name, double goal, BenchmarkFunction run,
                       Writes writes = Writes::AsConfigured);
// A benchmark of several figures, named name, each figure by its goal's name.
bool registerFigures(const char* name, const QList<Goal>& goals, FiguresFunction run);
// Every registered benchmark, sorted by name.
QList<Benchmark> benchmarks();

} // namespace folio::bench

#define FOLIO_BENCHMARK(name, goal)                                                                \
    static ::folio::bench::Figure folioBenchmark_##name(::folio::bench::ScratchDatabase& scratch); \
    [[maybe_unused]] static const bool folioBenchmarkRegistered_##name =                           \
        ::folio::bench::registerBenchmark(#name, goal, &folioBenchmark_##name);                    \
    static ::folio::bench::Figure folioBenchmark_##name(                                           \
        [[maybe_unused]] ::folio::bench::ScratchDatabase& scratch)

#define FOLIO_BENCHMARK_UNFORCED(name, goal, of)                                                   \
    [[maybe_unused]] static const bool folioBenchmarkRegistered_##name =                           \
        ::folio::bench::registerBenchmark(#name, goal, &folioBenchmark_##of,                       \
                                          ::folio::bench::Writes::Unforced)
