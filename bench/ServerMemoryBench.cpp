// serverfolio_rss: whether ServerFolio grows over a working day. Four desks,
// each on a thread of this process with a socket connection of its own to
// one ServerFolio, repeat what a desk does all day: open a book with its
// copies, search the publishers by a name (a new text each time, that finds
// the publisher saved in the round before), save a new publisher with the
// identity of its batch, and lend a copy of its own through the loan module. The figure is
// ServerFolio's resident memory after 100,000 calls over its resident memory after the first 10,000
// (goal <= 1.05): what it takes to serve a desk is taken by then, and a server that keeps something
// per call shows it here. The detail gives both sizes and the growth per call between them.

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

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace folio;
using namespace folio::bench;

namespace {

constexpr int Desks = 4;
constexpr qint64 FirstCalls = 10000;
constexpr qint64 AllCalls = 100000;
// A book open, a search (request and fetch), a publisher's save, a loan's save.
constexpr int CallsPerRound = 5;
constexpr qint64 RoundsPerDesk = AllCalls / CallsPerRound / Desks;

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

// One desk's round: the calls of a librarian's few minutes.
class Desk {
public:
    explicit Desk(const Rig& rig) : connection_(rig.connection()) {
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
        // from 1000 + d * RoundsPerDesk + 1 up, one a round.
        bench::save(loans_.appServer(), schema::dspEmprestimo,
                    newLoan(loanFields_, int(1000 + desk * RoundsPerDesk + ++lent_), 1));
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
    qint64 lent_ = 0;
};

Figure serverMemory(ScratchDatabase& given) {
    // ServerFolio and this process open the database at once: on the
    // Firebird server even when the benchmarks run embedded.
    std::unique_ptr<ScratchDatabase> held;
    if (!given.isOnServer()) {
        held = ScratchDatabase::onServer(QStringLiteral("folio-bench-memory"), false);
    }
    ScratchDatabase& scratch = held ? *held : given;
    scratch.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
    scratch.exec(QStringLiteral("SET GENERATOR GEN_IDEDITORA TO 1"));
    scratch.exec(QStringLiteral("INSERT INTO LIVRO VALUES (1, 1, 'DOM CASMURRO', 20)"));
    scratch.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                                "WHILE (I <= 20) DO BEGIN "
                                "INSERT INTO LIVRO_ITEM VALUES (:I, 1, :I, 'D', CURRENT_DATE); "
                                "I = I + 1; END END"));
    scratch.exec(QStringLiteral("INSERT INTO PESSOA VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
    scratch.exec(QStringLiteral("INSERT INTO LIVRO VALUES (2, 1, 'QUINCAS BORBA', %1)")
                     .arg(Desks * RoundsPerDesk));
    scratch.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                                "WHILE (I <= %1) DO BEGIN "
                                "INSERT INTO LIVRO_ITEM VALUES (1000 + :I, 2, :I, 'D', "
                                "CURRENT_DATE); I = I + 1; END END")
                     .arg(Desks * RoundsPerDesk));
    Rig rig(scratch.settings());
    std::vector<std::unique_ptr<Desk>> desks;
    for (int i = 0; i < Desks; ++i) {
        desks.push_back(std::make_unique<Desk>(rig));
    }
    const qint64 server = serverOf(rig);

    // The desks stop together at each mark, where the server is measured.
    const qint64 roundsPerDesk[] = {FirstCalls / CallsPerRound / Desks,
                                    (AllCalls - FirstCalls) / CallsPerRound / Desks};
    qint64 resident[2] = {0, 0};
    std::atomic<bool> failed{false};
    QString failure;
    std::mutex failureMutex;
    for (int stage = 0; stage < 2; ++stage) {
        std::vector<std::thread> threads;
        for (int d = 0; d < Desks; ++d) {
            threads.emplace_back([&, d, stage] {
                try {
                    for (qint64 r = 0; r < roundsPerDesk[stage] && !failed; ++r) {
                        desks[d]->round(d, stage * 1000000 + r);
                    }
                } catch (const Error& error) {
                    std::lock_guard lock(failureMutex);
                    failed = true;
                    failure = error.message();
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        if (failed) {
            throw Error(failure);
        }
        resident[stage] = residentBytes(server);
    }
    desks.clear();

    Figure figure;
    figure.ratio = double(resident[1]) / double(resident[0]);
    figure.detail =
        QStringLiteral("ServerFolio %1 MB after %2 calls, %3 MB after %4 "
                       "(%5 bytes per call between them), %6 desks")
            .arg(double(resident[0]) / 1048576.0, 0, 'f', 1)
            .arg(FirstCalls)
            .arg(double(resident[1]) / 1048576.0, 0, 'f', 1)
            .arg(AllCalls)
            .arg(double(resident[1] - resident[0]) / double(AllCalls - FirstCalls), 0, 'f', 1)
            .arg(Desks);
    return figure;
}

[[maybe_unused]] const bool registered =
    registerBenchmark("serverfolio_rss", 1.05, &serverMemory, Writes::Unforced);

} // namespace
