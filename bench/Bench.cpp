/*
 * Keeps the process-wide list of benchmarks and turns raw timings into the figures the program
 * prints. Both register functions go through add, which refuses a name already in use, and
 * benchmarks() hands out a sorted copy of the list. While a benchmark runs, compare times both
 * sides and reduces the samples with median, and Comparison::figure words the result through
 * formatSeconds.
 */
#include "bench/Bench.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace folio::bench {

namespace {

QList<Benchmark>& registry() {
    // Built on first use: registrations run from static initialisers of
    // other files, in an order nobody chooses.
    static QList<Benchmark> list;
    return list;
}

// Benchmark names and goal names share one set of names. The new ones are compared only with
// earlier registrations, which is what lets registerBenchmark give its single goal the benchmark's
// own name.
void add(Benchmark benchmark) {
    QStringList names{benchmark.name};
    for (const Goal& goal : benchmark.goals) {
        names.append(goal.name);
    }
    for (const Benchmark& existing : registry()) {
        for (const QString& name : names) {
            bool taken = existing.name == name;
            for (const Goal& goal : existing.goals) {
                taken = taken || goal.name == name;
            }
            if (taken) {
                std::fprintf(stderr, "folio-bench: the benchmark %s is registered twice\n",
                             qPrintable(name));
                std::abort();
            }
        }
    }
    registry().append(std::move(benchmark));
}

} // namespace

// Takes the values by copy, so sorting leaves the caller's sample order alone. An even count
// averages the middle two: 1, 2, 3, 4 gives 2.5.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // For p = 99 and 256 values the rank is ceil(253.44) = 254, so index 253. The clamp keeps p =
    // 0 from giving rank 0, which would wrap below the first index.
    const double rank = std::ceil(p / 100 * double(values.size()));
    const size_t index = size_t(std::clamp(rank, 1.0, double(values.size()))) - 1;
    return values[index];
}

bool registerBenchmark(const char* name, double goal, BenchmarkFunction run, Writes writes) {
    const QString key = QString::fromUtf8(name);
    add(Benchmark{key,
                  {Goal{key, goal}},
                  [run](ScratchDatabase& scratch) { return QList<Figure>{run(scratch)}; },
                  writes});
    // The constant result exists so that a static bool can be initialised with the call, which
    // makes it run.
    return true;
}

bool registerFigures(const char* name, const QList<Goal>& goals, FiguresFunction run) {
    add(Benchmark{QString::fromUtf8(name), goals,
                  [run](ScratchDatabase& scratch) { return run(scratch); }, Writes::AsConfigured});
    return true;
}

QList<Benchmark> benchmarks() {
    QList<Benchmark> list = registry();
    std::sort(list.begin(), list.end(),
              [](const Benchmark& a, const Benchmark& b) { return a.name < b.name; });
    return list;
}

Comparison compare(const Rounds& rounds, const std::function<void()>& measured,
                   const std::function<void()>& baseline) {
    using Clock = std::chrono::steady_clock;
    const int repeat = std::max(1, rounds.repeat);
    // Answers the mean seconds of one repetition. The clock is read only around the whole loop, so
    // a larger repeat spreads its cost over more work.
    auto time = [repeat](const std::function<void()>& work) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < repeat; ++i) {
            work();
        }
        return std::chrono::duration<double>(Clock::now() - start).count() / repeat;
    };

    std::vector<double> measuredTimes;
    std::vector<double> baselineTimes;
    std::vector<double> ratios;
    // The defaults give 1 + 11 = 12 passes, of which pass 0 is dropped. At least one sample is
    // counted even if rounds asks for none.
    const int total = std::max(0, rounds.warmups) + std::max(1, rounds.samples);
    for (int sample = 0; sample < total; ++sample) {
        double m = 0;
        double b = 0;
        if (sample % 2 == 0) {
            m = time(measured);
            b = time(baseline);
        } else {
            b = time(baseline);
            m = time(measured);
        }
        if (sample < rounds.warmups) {
            continue;
        }
        measuredTimes.push_back(m);
        baselineTimes.push_back(b);
        // A baseline too short for the clock to register gives 0 here instead of a division by
        // zero.
        ratios.push_back(b > 0 ? m / b : 0);
    }

    Comparison result;
    result.measured = median(measuredTimes);
    result.baseline = median(baselineTimes);
    result.ratio = median(ratios);
    result.samples = int(ratios.size());
    result.unit = rounds.unit;
    return result;
}

QString formatSeconds(double seconds) {
    // The unit is chosen before rounding: 0.0314 gives "31.40 ms", while 0.00099996 still prints
    // as "1000.0 us".
    if (seconds < 1e-3) {
        return QStringLiteral("%1 us").arg(seconds * 1e6, 0, 'f', 1);
    }
    if (seconds < 1) {
        return QStringLiteral("%1 ms").arg(seconds * 1e3, 0, 'f', 2);
    }
    return QStringLiteral("%1 s").arg(seconds, 0, 'f', 2);
}

Figure Comparison::figure(const QString& measuredName, const QString& baselineName) const {
    Figure result;
    result.ratio = ratio;
    // The five strings are filled in one pass, which leaves %6 as the marker for the sample count.
    result.detail =
        QStringLiteral("%1 %2, %3 %4 per %5 (median of %6)")
            .arg(measuredName, formatSeconds(measured), baselineName, formatSeconds(baseline), unit)
            .arg(samples);
    return result;
}

} // namespace folio::bench
