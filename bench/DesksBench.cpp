// Many desks at once on one Firebird server. A desk repeats rounds of a
// loan save with one line (a copy of its own, not lent before in the phase)
// and a book open (the book form's fetch of a book with its copies), as fast
// as it can; the desks run side by side, each on a thread of this process
// with its own socket connection. The floor is the same statements sent
// straight through fbclient by as many threads, one attachment each, in the
// same run:
//
//   desks32_apart    32 desks, every desk with its own socket server and
//                    ServerFolio (the library whose desks are separate PCs):
//                    the floor's rounds per second over ours, and our p99 of
//                    a loan save and of a book open over the floor's
//   desks32_shared   32 desks on one socket server and one ServerFolio: our
//                    p99 of a book open over the floor's
//   desks128_shared  128 desks on one socket server and one ServerFolio: our
//                    p99 of a loan save and of a book open over the floor's
//   desks64_shared   64 desks on one socket server and one ServerFolio, in a
//                    library whose other borrowers hold 10,000 open lines:
//                    the floor's rounds per second over ours
//   desk1_apart      one desk with its own socket server and ServerFolio, on
//                    a database with forced writes off: the floor's rounds
//                    per second over ours, the fixed cost of our layers
//
// The phases alternate, ours, the floor's, the floor's, ours, four times
// over, each a second and a half long; between phases every loan is returned
// outside the timing so that the next phase lends the same copies again. The
// rounds figure is the median over the eight pairs of neighbouring phases
// (one ours, one the floor's) of the floor's rounds per second over ours: a
// phase that meets a slow disk or a busy machine moves one pair, not the
// figure.

#include "bench/Bench.h"
#include "bench/ModuleCalls.h"
#include "bench/RawFirebird.h"
#include "bench/RawLoan.h"
#include "bench/Rig.h"

#include "platform/db/Connection.h"
#include "platform/socket/SharedConnection.h"
#include "platform/socket/SocketConnection.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"

#include <QMutex>

#include <sys/resource.h>

#include <firebird/Interface.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

using namespace folio;
using namespace folio::bench;

namespace {

// A phase ends after PhaseSeconds, or when a desk has lent all its copies.
constexpr double PhaseSeconds = 1.5;
constexpr int Phases = 16; // half of them ours
constexpr int OpenedBook = 1;
constexpr int OpenedCopies = 20;
constexpr int LentBook = 2;
constexpr int OthersBook = 3;

// The processor time this process has used, user and system, in seconds.
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& time) { return double(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What one desk does in a round.
class Desk {
public:
    virtual ~Desk() = default;
    // A loan of copy to person.
    virtual void save(int copy, int person) = 0;
    virtual void open() = 0;
};

// A desk as ClientFolio is one: a socket connection to ServerFolio's
// registration module, and the loan module reached through it.
class OurDesk : public Desk {
public:
    OurDesk(const Rig& rig, const data::FieldDefs& loanFields)
        : connection_(rig.connection()), loanFields_(loanFields), params_(bookParams(OpenedBook)) {
        loans_.ParentConnection = connection_.get();
        loans_.ChildName = QStringLiteral("RDMEmprestimo");
        loans_.open();
    }
    ~OurDesk() override {
        loans_.close();
        connection_->close();
    }

    void save(int copy, int person) override {
        bench::save(loans_.appServer(), schema::dspEmprestimo,
                    newLoan(loanFields_, copy, 1, person));
    }
    void open() override { openBook(connection_->appServer(), params_); }

private:
    std::unique_ptr<socket::SocketConnection> connection_;
    socket::SharedConnection loans_;
    data::FieldDefs loanFields_;
    Variant params_;
};

// The same statements over an attachment of its own, prepared once.
class FloorDesk : public Desk {
public:
    explicit FloorDesk(const db::ConnectionSettings& settings) : connection_(settings) {
        Firebird::IAttachment* attachment = connection_.attachment();
        book_ = std::make_unique<raw::BookOpen>(attachment);
        // The rules the figure turns on (below): a limit and the block.
        loan_ = std::make_unique<raw::LoanSave>(attachment, raw::LoanSave::Rules{true, true});
    }
    ~FloorDesk() override {
        // The statements go before their attachment.
        book_.reset();
        loan_.reset();
    }

    void save(int copy, int person) override { loan_->save(copy, 1, person); }

    void open() override { book_->open(OpenedBook, OpenedCopies); }

private:
    db::Connection connection_;
    std::unique_ptr<raw::BookOpen> book_;
    std::unique_ptr<raw::LoanSave> loan_;
};

// The latencies and rounds of one side, over all its phases.
struct Side {
    std::vector<double> saves;
    std::vector<double> opens;
    qint64 rounds = 0;
    double seconds = 0;
    double cpuSeconds = 0;          // this process's, the desks' threads: user and system
    std::vector<double> phaseRates; // rounds per second of each phase, in order
    bool capped = false;            // a desk lent all its copies before the phase's time was up

    double roundsPerSecond() const { return seconds > 0 ? double(rounds) / seconds : 0; }
};

// How many desks run, how many copies each may lend in a phase, and how many
// open lines other borrowers hold in the library (lent before the phases and
// never returned).
struct Shape {
    int desks = 32;
    int copiesPerDesk = 1000;
    int otherOpenLines = 0;
};

// Runs every desk on a thread of its own for one phase, adding to side.
void runPhase(const std::vector<std::unique_ptr<Desk>>& desks, int copiesPerDesk, Side& side) {
    std::vector<std::vector<double>> saves(desks.size());
    std::vector<std::vector<double>> opens(desks.size());
    std::vector<char> capped(desks.size(), 0);
    QMutex failureLock;
    QString failure;
    std::atomic<bool> failed{false};
    std::latch ready(qsizetype(desks.size()) + 1);
    Clock::time_point start;
    std::atomic<bool> go{false};

    std::vector<std::thread> threads;
    for (size_t i = 0; i < desks.size(); ++i) {
        threads.emplace_back([&, i] {
            ready.count_down();
            go.wait(false);
            Desk& desk = *desks[i];
            const int firstCopy = int(i) * copiesPerDesk + 1;
            try {
                for (int used = 0; !failed && secondsSince(start) < PhaseSeconds; ++used) {
                    if (used == copiesPerDesk) {
                        capped[i] = 1;
                        break;
                    }
                    const Clock::time_point round = Clock::now();
                    desk.save(firstCopy + used, int(i) + 1);
                    const Clock::time_point saved = Clock::now();
                    desk.open();
                    saves[i].push_back(std::chrono::duration<double>(saved - round).count());
                    opens[i].push_back(secondsSince(saved));
                }
            } catch (const Error& error) {
                QMutexLocker locker(&failureLock);
                failed = true;
                failure = QStringLiteral("desk %1: %2").arg(i + 1).arg(error.message());
            } catch (...) {
                QMutexLocker locker(&failureLock);
                failed = true;
                failure = QStringLiteral("desk %1: an unexpected exception").arg(i + 1);
            }
        });
    }
    ready.arrive_and_wait();
    const double processorBefore = processorSeconds();
    start = Clock::now();
    go = true;
    go.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double seconds = secondsSince(start);
    side.seconds += seconds;
    side.cpuSeconds += processorSeconds() - processorBefore;
    if (failed) {
        throw Error(failure);
    }
    qint64 rounds = 0;
    for (size_t i = 0; i < desks.size(); ++i) {
        side.saves.insert(side.saves.end(), saves[i].begin(), saves[i].end());
        side.opens.insert(side.opens.end(), opens[i].begin(), opens[i].end());
        rounds += qint64(saves[i].size());
        side.capped = side.capped || capped[i];
    }
    side.rounds += rounds;
    side.phaseRates.push_back(seconds > 0 ? double(rounds) / seconds : 0);
}

// Every loan of the desks returned, every copy they lent available again,
// outside the timing; the other borrowers' lines stay open.
void returnEverything(ScratchDatabase& database) {
    database.exec(QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_DEVOLUCAO = CURRENT_DATE WHERE "
                                 "DATA_DEVOLUCAO IS NULL AND IDLIVRO_ITEM IN (SELECT "
                                 "LIVRO_ITEM.IDLIVRO_ITEM FROM LIVRO_ITEM WHERE "
                                 "LIVRO_ITEM.IDLIVRO = %1)")
                      .arg(LentBook));
    database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'D' WHERE STATUS = 'E' AND "
                                 "IDLIVRO = %1")
                      .arg(LentBook));
}

// Lines other borrowers hold open, five each (borrowers after the desks'
// own), of copies of a book of their own; some overdue, some not. Their keys
// come before any a desk draws.
void lendToOthers(ScratchDatabase& database, int desks, int lines) {
    if (lines <= 0) {
        return;
    }
    constexpr int PerBorrower = 5;
    const int borrowers = (lines + PerBorrower - 1) / PerBorrower;
    database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                 "(?, 1, 'MEMORIAL DE AIRES', ?)"),
                  {OthersBook, lines});
    database.exec(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE C INTEGER; BEGIN "
            "WHILE (I <= %1) DO BEGIN "
            "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, TELEFONE) "
            "VALUES (%2 + :I, 'BENTO', 'R', 'B', 'C', 'SP', '1'); "
            "I = I + 1; END "
            "SELECT MAX(IDLIVRO_ITEM) FROM LIVRO_ITEM INTO :C; "
            "I = 1; WHILE (I <= %3) DO BEGIN "
            "INSERT INTO LIVRO_ITEM VALUES (:C + :I, %4, :I, 'E', CURRENT_DATE); "
            "INSERT INTO EMPRESTIMO VALUES (:I, %2 + 1 + MOD(:I, %1), CURRENT_DATE - 30); "
            "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
            "DATA_PREVISTA) VALUES (:I, :I, :C + :I, CURRENT_DATE - 30 + MOD(:I, 60)); "
            "I = I + 1; END END")
            .arg(borrowers)
            .arg(desks)
            .arg(lines)
            .arg(OthersBook));
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO TO %1").arg(lines));
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO_ITEM TO %1").arg(lines));
}

// The two sides of a many-desk figure.
struct Outcome {
    Side ours;
    Side floor;
    int desks = 0;
};

// Fills the database, makes a desk per rig index (desk i on rigs[i % size]),
// and runs the phases.
Outcome runDesks(ScratchDatabase& database, const std::vector<std::unique_ptr<Rig>>& rigs,
                 Shape shape) {
    const int desks = shape.desks;
    const int copies = shape.copiesPerDesk;
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
    // Every desk lends to a borrower of its own: a loan locks its borrower.
    database.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                                 "WHILE (I <= %1) DO BEGIN "
                                 "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                                 "ESTADO, TELEFONE) VALUES (:I, 'ANA', 'R', 'B', 'C', 'SP', '1'); "
                                 "I = I + 1; END END")
                      .arg(desks));
    // The circulation rules on: every loan save reads them, counts its
    // borrower's open copies against a limit (which the few lent between two
    // returns never reach) and looks up the borrower's overdue copies.
    database.exec(
        QStringLiteral("UPDATE PARAMETROS SET BLOQUEAR_ATRASO = 'S', MAX_EXEMPLARES = 999"));
    database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                 "(?, 1, 'DOM CASMURRO', ?)"),
                  {OpenedBook, OpenedCopies});
    database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                 "(?, 1, 'QUINCAS BORBA', ?)"),
                  {LentBook, desks * copies});
    database.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                                 "WHILE (I <= %1) DO BEGIN "
                                 "INSERT INTO LIVRO_ITEM VALUES (:I, %2, :I, 'D', CURRENT_DATE); "
                                 "I = I + 1; END "
                                 "I = 1; WHILE (I <= %3) DO BEGIN "
                                 "INSERT INTO LIVRO_ITEM VALUES (%1 + :I, %4, :I, 'D', "
                                 "CURRENT_DATE); I = I + 1; END END")
                      .arg(desks * copies)
                      .arg(LentBook)
                      .arg(OpenedCopies)
                      .arg(OpenedBook));
    lendToOthers(database, desks, shape.otherOpenLines);

    // The loan module's fields, as the client's first fetch learns them.
    data::FieldDefs loanFields;
    {
        std::unique_ptr<socket::SocketConnection> probe = rigs.front()->connection();
        socket::SharedConnection loans;
        loans.ParentConnection = probe.get();
        loans.ChildName = QStringLiteral("RDMEmprestimo");
        loanFields = fieldsOf(loans.appServer(), schema::dspEmprestimo);
        loans.close();
    }

    std::vector<std::unique_ptr<Desk>> ours;
    std::vector<std::unique_ptr<Desk>> floor;
    for (int i = 0; i < desks; ++i) {
        ours.push_back(std::make_unique<OurDesk>(*rigs[size_t(i) % rigs.size()], loanFields));
        floor.push_back(std::make_unique<FloorDesk>(database.settings()));
    }
    // A warm-up round per desk, one desk after the other: every ServerFolio
    // has started and opened its database, every statement is prepared.
    for (int i = 0; i < desks; ++i) {
        const int copy = i * copies + 1;
        ours[size_t(i)]->save(copy, i + 1);
        ours[size_t(i)]->open();
        floor[size_t(i)]->save(copy + 1, i + 1);
        floor[size_t(i)]->open();
    }
    returnEverything(database);

    // Short phases, in the order ours, the floor's, the floor's, ours, and
    // again: a machine whose load drifts weighs on both sides alike.
    Outcome outcome;
    outcome.desks = desks;
    for (int phase = 0; phase < Phases; ++phase) {
        const bool runOurs = phase % 4 == 0 || phase % 4 == 3;
        runPhase(runOurs ? ours : floor, copies, runOurs ? outcome.ours : outcome.floor);
        returnEverything(database);
    }
    ours.clear();
    floor.clear();
    return outcome;
}

QString ms(double seconds) {
    return formatSeconds(seconds);
}

QString sideText(const Side& side) {
    return QStringLiteral("%1 rounds in %2 s%3")
        .arg(side.rounds)
        .arg(side.seconds, 0, 'f', 1)
        .arg(side.capped ? QStringLiteral(", a desk ran out of copies") : QString());
}

Figure p99Figure(const std::vector<double>& ours, const std::vector<double>& floor,
                 const QString& what, const Outcome& outcome) {
    const double our99 = percentile(ours, 99);
    const double floor99 = percentile(floor, 99);
    Figure figure;
    figure.ratio = floor99 > 0 ? our99 / floor99 : 0;
    figure.detail = QStringLiteral("%1 p99 ours %2, floor %3 (medians %4, %5); ours %6, floor %7; "
                                   "%8 desks")
                        .arg(what, ms(our99), ms(floor99), ms(median(ours)), ms(median(floor)),
                             sideText(outcome.ours), sideText(outcome.floor))
                        .arg(outcome.desks);
    return figure;
}

Figure roundsFigure(const Outcome& outcome) {
    Figure figure;
    const double ours = outcome.ours.roundsPerSecond();
    const double floor = outcome.floor.roundsPerSecond();
    // The k-th phase of ours and the k-th of the floor's are neighbours.
    std::vector<double> pairs;
    const size_t count = std::min(outcome.ours.phaseRates.size(), outcome.floor.phaseRates.size());
    for (size_t k = 0; k < count; ++k) {
        if (outcome.ours.phaseRates[k] > 0) {
            pairs.push_back(outcome.floor.phaseRates[k] / outcome.ours.phaseRates[k]);
        }
    }
    figure.ratio = median(pairs);
    figure.detail =
        QStringLiteral("rounds/s ours %1, floor %2 (the median of %3 pairs of phases; "
                       "the pairs from %4 to %5); ours %6, floor %7; %8 desks")
            .arg(ours, 0, 'f', 1)
            .arg(floor, 0, 'f', 1)
            .arg(pairs.size())
            .arg(pairs.empty() ? 0 : *std::min_element(pairs.begin(), pairs.end()), 0, 'f', 2)
            .arg(pairs.empty() ? 0 : *std::max_element(pairs.begin(), pairs.end()), 0, 'f', 2)
            .arg(sideText(outcome.ours), sideText(outcome.floor))
            .arg(outcome.desks);
    return figure;
}

// The database for ServerFolio processes and this one at once: on the
// Firebird server even when the benchmarks run embedded.
ScratchDatabase& sharedDatabase(ScratchDatabase& scratch, std::unique_ptr<ScratchDatabase>& held) {
    if (scratch.isOnServer()) {
        return scratch;
    }
    held = ScratchDatabase::onServer(QStringLiteral("folio-bench-desks"),
                                     ScratchDatabase::configuredForcedWrites());
    return *held;
}

QString serverNote(const std::unique_ptr<ScratchDatabase>& held) {
    return held ? QStringLiteral("; on a database of the Firebird server at localhost, not the "
                                 "scratch one")
                : QString();
}

QList<Figure> desks32Apart(ScratchDatabase& scratch) {
    std::unique_ptr<ScratchDatabase> held;
    ScratchDatabase& database = sharedDatabase(scratch, held);
    const Shape shape;
    std::vector<std::unique_ptr<Rig>> rigs;
    for (int i = 0; i < shape.desks; ++i) {
        rigs.push_back(std::make_unique<Rig>(database.settings()));
    }
    const Outcome outcome = runDesks(database, rigs, shape);
    QList<Figure> figures{
        roundsFigure(outcome),
        p99Figure(outcome.ours.saves, outcome.floor.saves, QStringLiteral("loan save"), outcome),
        p99Figure(outcome.ours.opens, outcome.floor.opens, QStringLiteral("book open"), outcome)};
    for (Figure& figure : figures) {
        figure.detail += serverNote(held);
    }
    return figures;
}

// What the desks, threads of this process, cost it in our phases: the share
// of one processor that they used. A small share says that desks in
// processes of their own would find the servers no less busy.
QString threadsNote(const Outcome& outcome) {
    const Side& ours = outcome.ours;
    return QStringLiteral("; the desks' threads used %1% of one processor in our phases "
                          "(%2 us a round)")
        .arg(ours.seconds > 0 ? 100 * ours.cpuSeconds / ours.seconds : 0, 0, 'f', 1)
        .arg(ours.rounds > 0 ? 1e6 * ours.cpuSeconds / double(ours.rounds) : 0, 0, 'f', 0);
}

// The rounds and save p99 after the detail of a figure of shared desks.
QString sharedNote(const Outcome& outcome) {
    return QStringLiteral("; rounds/s ours %1, floor %2; loan save p99 ours %3, floor %4")
               .arg(outcome.ours.roundsPerSecond(), 0, 'f', 1)
               .arg(outcome.floor.roundsPerSecond(), 0, 'f', 1)
               .arg(ms(percentile(outcome.ours.saves, 99)),
                    ms(percentile(outcome.floor.saves, 99))) +
           threadsNote(outcome);
}

QList<Figure> desks32Shared(ScratchDatabase& scratch) {
    std::unique_ptr<ScratchDatabase> held;
    ScratchDatabase& database = sharedDatabase(scratch, held);
    std::vector<std::unique_ptr<Rig>> rigs;
    rigs.push_back(std::make_unique<Rig>(database.settings()));
    const Outcome outcome = runDesks(database, rigs, Shape{});
    Figure figure =
        p99Figure(outcome.ours.opens, outcome.floor.opens, QStringLiteral("book open"), outcome);
    figure.detail += sharedNote(outcome) + serverNote(held);
    return {figure};
}

// 128 desks on one socket server and one ServerFolio, each desk a thread of
// this process (a desk spends its round waiting on its socket, so the
// threads add little to what the servers need); a desk lends at most 200
// copies in a phase, which it never reaches.
QList<Figure> desks128Shared(ScratchDatabase& scratch) {
    std::unique_ptr<ScratchDatabase> held;
    ScratchDatabase& database = sharedDatabase(scratch, held);
    std::vector<std::unique_ptr<Rig>> rigs;
    rigs.push_back(std::make_unique<Rig>(database.settings()));
    const Outcome outcome = runDesks(database, rigs, Shape{128, 200});
    QList<Figure> figures{
        p99Figure(outcome.ours.saves, outcome.floor.saves, QStringLiteral("loan save"), outcome),
        p99Figure(outcome.ours.opens, outcome.floor.opens, QStringLiteral("book open"), outcome)};
    for (Figure& figure : figures) {
        figure.detail += threadsNote(outcome) + serverNote(held);
    }
    return figures;
}

// What the book form's own open costs beside the benchmark's: the form asks
// for the provider's parameters (AS_GetParams) before each AS_GetRecords, one
// request more through both hops. Medians over rounds of both, alternated,
// outside the figure.
QString formOpenNote(const Rig& rig) {
    constexpr int Rounds = 200;
    std::unique_ptr<socket::SocketConnection> connection = rig.connection();
    provider::IAppServer& server = connection->appServer();
    const Variant params = bookParams(OpenedBook);
    std::vector<double> withParams;
    std::vector<double> fetchOnly;
    for (int i = 0; i < Rounds; ++i) {
        const Clock::time_point start = Clock::now();
        Variant owner;
        server.AS_GetParams(QString::fromLatin1(schema::dspLivro), owner);
        openBook(server, params);
        withParams.push_back(secondsSince(start));
        const Clock::time_point fetch = Clock::now();
        openBook(server, params);
        fetchOnly.push_back(secondsSince(fetch));
    }
    connection->close();
    return QStringLiteral("the form's open (AS_GetParams, then AS_GetRecords) %1, "
                          "AS_GetRecords alone %2 (medians of %3)")
        .arg(ms(median(withParams)), ms(median(fetchOnly)))
        .arg(Rounds);
}

// One desk with its own socket server and ServerFolio, on a database of the
// Firebird server with forced writes off, where a commit waits for no disk
// and what a round costs in our layers shows: the floor's rounds per second
// over ours.
QList<Figure> desk1Apart(ScratchDatabase&) {
    const std::unique_ptr<ScratchDatabase> database =
        ScratchDatabase::onServer(QStringLiteral("folio-bench-desk1"), false);
    std::vector<std::unique_ptr<Rig>> rigs;
    rigs.push_back(std::make_unique<Rig>(database->settings()));
    const Outcome outcome = runDesks(*database, rigs, Shape{1, 2000});
    Figure figure = roundsFigure(outcome);
    figure.detail += QStringLiteral("; medians: loan save ours %1, floor %2, book open ours %3, "
                                    "floor %4; %5; %6")
                         .arg(ms(median(outcome.ours.saves)), ms(median(outcome.floor.saves)),
                              ms(median(outcome.ours.opens)), ms(median(outcome.floor.opens)),
                              database->engine(), formOpenNote(*rigs.front()));
    return {figure};
}

// 64 desks on one socket server and one ServerFolio in a library whose other
// borrowers hold 10,000 open lines: a save that read the library's open lines
// rather than its borrower's would stop both sides at the same ceiling, so
// the floor runs the loan module's statements as they are. The floor's
// rounds per second over ours.
QList<Figure> desks64Shared(ScratchDatabase& scratch) {
    std::unique_ptr<ScratchDatabase> held;
    ScratchDatabase& database = sharedDatabase(scratch, held);
    std::vector<std::unique_ptr<Rig>> rigs;
    rigs.push_back(std::make_unique<Rig>(database.settings()));
    const Outcome outcome = runDesks(database, rigs, Shape{64, 400, 10000});
    Figure figure = roundsFigure(outcome);
    figure.detail +=
        QStringLiteral("; loan save p99 ours %1, floor %2; 10,000 open lines of "
                       "other borrowers")
            .arg(ms(percentile(outcome.ours.saves, 99)), ms(percentile(outcome.floor.saves, 99))) +
        threadsNote(outcome) + serverNote(held);
    return {figure};
}

[[maybe_unused]] const bool apartRegistered =
    registerFigures("desks32_apart",
                    {Goal{QStringLiteral("desks32_apart_rounds"), 1.25},
                     Goal{QStringLiteral("desks32_apart_save_p99"), 1.5},
                     Goal{QStringLiteral("desks32_apart_open_p99"), 3.0}},
                    &desks32Apart);
[[maybe_unused]] const bool sharedRegistered = registerFigures(
    "desks32_shared", {Goal{QStringLiteral("desks32_shared_open_p99"), 3.0}}, &desks32Shared);
[[maybe_unused]] const bool shared128Registered =
    registerFigures("desks128_shared",
                    {Goal{QStringLiteral("desks128_shared_save_p99"), 1.5},
                     Goal{QStringLiteral("desks128_shared_open_p99"), 1.5}},
                    &desks128Shared);
[[maybe_unused]] const bool shared64Registered = registerFigures(
    "desks64_shared", {Goal{QStringLiteral("desks64_shared_rounds"), 1.05}}, &desks64Shared);
[[maybe_unused]] const bool desk1Registered =
    registerFigures("desk1_apart", {Goal{QStringLiteral("desk1_apart_rounds"), 1.15}}, &desk1Apart);

} // namespace
