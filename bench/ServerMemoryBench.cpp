// serverfolio_rss: whether ServerFolio grows over a working day. Four desks,
// each on a thread of this process with a socket connection of its own to
// one ServerFolio, repeat what a desk does all day: open a book with its
// copies, search the publishers by a name (a new text each time, that finds
// the publisher saved in the round before), save a new publisher with the
// identity of its batch, and lend a copy of its own through the loan module. The figure is
// ServerFolio's resident memory after 100,000 calls over its resident memory after the first 10,000
// (goal <= 1.05): what it takes to serve a desk is taken by then, and a server that keeps something
// per call shows it here. The detail gives both sizes and the growth per call between them.
//
// A longer day: FOLIO_BENCH_RSS_MINUTES=60 FOLIO_BENCH_RSS_DESKS=32 runs the desks for that many
// minutes instead of a number of calls, prints ServerFolio's resident memory, threads and
// descriptors each minute on standard error, and answers the memory at the end over the memory
// after the first tenth of the time. Each desk has FOLIO_BENCH_RSS_COPIES copies to lend (20,000
// unless said); a desk that has lent them all goes on without its loan.

#include "bench/Bench.h"
#include "bench/ModuleCalls.h"
#include "bench/Rig.h"

#include "platform/data/Delta.h"
#include "platform/data/Params.h"
#include "platform/socket/SharedConnection.h"
#include "platform/socket/SocketConnection.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace folio;
using namespace folio::bench;

namespace {

constexpr int DefaultDesks = 4;
constexpr qint64 FirstCalls = 10000;
constexpr qint64 AllCalls = 100000;
// A book open, a search (request and fetch), a publisher's save, a loan's save.
constexpr int CallsPerRound = 5;

// What the environment asks of the run (see the top of this file).
struct Day {
    int desks = DefaultDesks;
    int minutes = 0; // 0: run by the number of calls
    qint64 copiesPerDesk = AllCalls / CallsPerRound / DefaultDesks;

    static Day fromEnvironment() {
        Day day;
        bool ok = false;
        const int desks = qEnvironmentVariableIntValue("FOLIO_BENCH_RSS_DESKS", &ok);
        if (ok && desks > 0) {
            day.desks = desks;
        }
        const int minutes = qEnvironmentVariableIntValue("FOLIO_BENCH_RSS_MINUTES", &ok);
        if (ok && minutes > 0) {
            day.minutes = minutes;
            const int copies = qEnvironmentVariableIntValue("FOLIO_BENCH_RSS_COPIES", &ok);
            day.copiesPerDesk = ok && copies > 0 ? copies : 20000;
        } else {
            day.copiesPerDesk = AllCalls / CallsPerRound / day.desks;
        }
        return day;
    }
};

// The ServerFolio that serves rig: the one whose environment names its runtime folder.
qint64 serverOf(const Rig& rig) {
    const QString program =
        QFileInfo(Rig::besideThisProgram(QStringLiteral("ServerFolio"))).canonicalFilePath();
    const QByteArray marker = "FOLIO_RUNTIME_DIR=" + rig.runtimeFolder().toLocal8Bit();
    for (const QString& entry :
         QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric ||
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != program) {
            continue;
        }
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker)) {
            return pid;
        }
    }
    throw Error(QStringLiteral("no ServerFolio serves the benchmark's desks"));
}

// Resident memory of a process, in bytes.
qint64 residentBytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("ServerFolio (%1) is gone").arg(pid));
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    throw Error(QStringLiteral("no VmRSS for ServerFolio (%1)").arg(pid));
}

// The number of entries of a folder of /proc (a process's threads or descriptors).
qint64 entriesOf(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot)
        .size();
}

// One desk's round: the calls of a librarian's few minutes.
class Desk {
public:
    Desk(const Rig& rig, qint64 copies) : connection_(rig.connection()), copies_(copies) {
        provider::IAppServer& module = connection_->appServer();
        publisherFields_ = fieldsOf(module, schema::dspEditora);
        loans_.ParentConnection = connection_.get();
        loans_.ChildName = QStringLiteral("RDMEmprestimo");
        loans_.open();
        loanFields_ = fieldsOf(loans_.appServer(), schema::dspEmprestimo);
    }
    ~Desk() { loans_.close(); }

    void round(int desk, qint64 n) {
        provider::IAppServer& module = connection_->appServer();
        openBook(module, bookParams(1));
        // The search finds the publisher this desk saved in its last round,
        // and only that one, so that every round does the same work.
        const QString name = QStringLiteral("EDITORA %1 %2 .").arg(desk).arg(n);
        module.AS_DataRequest(
            QString::fromLatin1(schema::dspEditoraPesquisa),
            Variant(VariantList{1, QStringLiteral("EDITORA %1 %2 .").arg(desk).arg(n - 1)}));
        Variant params;
        Variant owner;
        int records = 0;
        module.AS_GetRecords(QString::fromLatin1(schema::dspEditoraPesquisa), -1, records, 0,
                             QString(), params, owner);
        const data::Delta delta{publisherFields_,
                                {data::Change{data::UpdateKind::Insert, {}, {0, name}, {}}}};
        Variant saveOwner;
        data::setOption(saveOwner, data::BatchOption,
                        QUuid::createUuid().toString(QUuid::WithoutBraces));
        int errors = 0;
        const Variant answer = module.AS_ApplyUpdates(
            QString::fromLatin1(schema::dspEditora), Variant(delta.encode()), 0, errors, saveOwner);
        // The copies of book 2 are the desks' own: desk d lends the ones
        // from 1000 + d * copies + 1 up, one a round.
        if (lent_ < copies_) {
            bench::save(loans_.appServer(), schema::dspEmprestimo,
                        newLoan(loanFields_, int(1000 + desk * copies_ + ++lent_), 1));
        }
        if (errors != 0) {
            throw Error(
                QStringLiteral("a publisher's save was refused: %1")
                    .arg(data::ApplyResult::decode(answer.toBytes()).errors.value(0).message));
        }
    }

private:
    std::unique_ptr<socket::SocketConnection> connection_;
    socket::SharedConnection loans_;
    data::FieldDefs publisherFields_;
    data::FieldDefs loanFields_;
    qint64 copies_;
    qint64 lent_ = 0;
};

// Runs work on a thread per desk and waits for them all; the first failure is thrown.
void onEachDesk(int desks,
                const std::function<void(int desk, const std::atomic<bool>& failed)>& work) {
    std::atomic<bool> failed{false};
    QString failure;
    std::mutex failureMutex;
    std::vector<std::thread> threads;
    for (int d = 0; d < desks; ++d) {
        threads.emplace_back([&, d] {
            try {
                work(d, failed);
            } catch (const Error& error) {
                std::lock_guard lock(failureMutex);
                if (!failed) {
                    failure = error.message();
                }
                failed = true;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (failed) {
        throw Error(failure);
    }
}

QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / 1048576.0, 'f', 1);
}

// The call-count run: the desks stop together at each mark, where the server is measured.
Figure byCalls(const Day& day, std::vector<std::unique_ptr<Desk>>& desks, qint64 server) {
    const qint64 roundsPerDesk[] = {FirstCalls / CallsPerRound / day.desks,
                                    (AllCalls - FirstCalls) / CallsPerRound / day.desks};
    qint64 resident[2] = {0, 0};
    for (int stage = 0; stage < 2; ++stage) {
        onEachDesk(day.desks, [&](int d, const std::atomic<bool>& failed) {
            for (qint64 r = 0; r < roundsPerDesk[stage] && !failed; ++r) {
                desks[d]->round(d, stage * 1000000 + r);
            }
        });
        resident[stage] = residentBytes(server);
    }
    Figure figure;
    figure.ratio = double(resident[1]) / double(resident[0]);
    figure.detail =
        QStringLiteral("ServerFolio %1 MB after %2 calls, %3 MB after %4 "
                       "(%5 bytes per call between them), %6 desks")
            .arg(megabytes(resident[0]))
            .arg(FirstCalls)
            .arg(megabytes(resident[1]))
            .arg(AllCalls)
            .arg(double(resident[1] - resident[0]) / double(AllCalls - FirstCalls), 0, 'f', 1)
            .arg(day.desks);
    return figure;
}

// The timed run: the desks work until the time is up, while this thread
// reads the server each minute.
Figure byTime(const Day& day, std::vector<std::unique_ptr<Desk>>& desks, qint64 server) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::minutes(day.minutes);
    std::atomic<qint64> rounds{0};
    std::atomic<bool> done{false};
    struct Sample {
        double minutes;
        qint64 calls;
        qint64 resident;
    };
    std::vector<Sample> samples;
    std::thread reader([&] {
        Clock::time_point next = start;
        while (!done) {
            const Clock::time_point now = Clock::now();
            if (now >= next) {
                const Sample sample{std::chrono::duration<double>(now - start).count() / 60.0,
                                    rounds * CallsPerRound, residentBytes(server)};
                samples.push_back(sample);
                std::fprintf(
                    stderr,
                    "  %5.1f min  %10lld calls  ServerFolio %s MB, %lld threads, %lld "
                    "descriptors\n",
                    sample.minutes, static_cast<long long>(sample.calls),
                    qPrintable(megabytes(sample.resident)),
                    static_cast<long long>(entriesOf(QStringLiteral("/proc/%1/task").arg(server))),
                    static_cast<long long>(entriesOf(QStringLiteral("/proc/%1/fd").arg(server))));
                next += std::chrono::minutes(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    try {
        onEachDesk(day.desks, [&](int d, const std::atomic<bool>& failed) {
            for (qint64 r = 0; Clock::now() < end && !failed; ++r) {
                desks[d]->round(d, r);
                ++rounds;
            }
        });
    } catch (...) {
        done = true;
        reader.join();
        throw;
    }
    done = true;
    reader.join();
    const Sample last{double(day.minutes), rounds * CallsPerRound, residentBytes(server)};
    samples.push_back(last);
    // The first sample after a tenth of the day is the mark the end is compared with.
    const Sample* mark = &samples.front();
    for (const Sample& sample : samples) {
        if (sample.minutes >= day.minutes / 10.0) {
            mark = &sample;
            break;
        }
    }
    Figure figure;
    figure.ratio = double(last.resident) / double(mark->resident);
    figure.detail =
        QStringLiteral("ServerFolio %1 MB after %2 min (%3 calls), %4 MB after %5 min (%6 calls): "
                       "%7 bytes per call between them, %8 desks")
            .arg(megabytes(mark->resident))
            .arg(mark->minutes, 0, 'f', 1)
            .arg(mark->calls)
            .arg(megabytes(last.resident))
            .arg(day.minutes)
            .arg(last.calls)
            .arg(double(last.resident - mark->resident) /
                     double(std::max<qint64>(1, last.calls - mark->calls)),
                 0, 'f', 2)
            .arg(day.desks);
    return figure;
}

Figure serverMemory(ScratchDatabase& given) {
    const Day day = Day::fromEnvironment();
    // ServerFolio and this process open the database at once: on the
    // Firebird server even when the benchmarks run embedded.
    std::unique_ptr<ScratchDatabase> held;
    if (!given.isOnServer()) {
        held = ScratchDatabase::onServer(QStringLiteral("folio-bench-memory"), false);
    }
    ScratchDatabase& scratch = held ? *held : given;
    const qint64 copies = day.desks * day.copiesPerDesk;
    scratch.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
    scratch.exec(QStringLiteral("SET GENERATOR GEN_IDEDITORA TO 1"));
    scratch.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                "(1, 1, 'DOM CASMURRO', 20)"));
    scratch.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                                "WHILE (I <= 20) DO BEGIN "
                                "INSERT INTO LIVRO_ITEM VALUES (:I, 1, :I, 'D', CURRENT_DATE); "
                                "I = I + 1; END END"));
    scratch.exec(QStringLiteral("INSERT INTO PESSOA VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
    scratch.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                "(2, 1, 'QUINCAS BORBA', %1)")
                     .arg(copies));
    scratch.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                                "WHILE (I <= %1) DO BEGIN "
                                "INSERT INTO LIVRO_ITEM VALUES (1000 + :I, 2, :I, 'D', "
                                "CURRENT_DATE); I = I + 1; END END")
                     .arg(copies));
    Rig rig(scratch.settings());
    std::vector<std::unique_ptr<Desk>> desks;
    for (int i = 0; i < day.desks; ++i) {
        desks.push_back(std::make_unique<Desk>(rig, day.copiesPerDesk));
    }
    const qint64 server = serverOf(rig);
    Figure figure = day.minutes > 0 ? byTime(day, desks, server) : byCalls(day, desks, server);
    desks.clear();
    return figure;
}

[[maybe_unused]] const bool registered =
    registerBenchmark("serverfolio_rss", 1.05, &serverMemory, Writes::Unforced);

} // namespace
