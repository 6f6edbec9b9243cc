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
// serverfolio_rss_day: a whole day of a busy library. 32 desks (FOLIO_BENCH_RSS_DESKS) work for
// 60 minutes (FOLIO_BENCH_RSS_MINUTES) on a database that grows as they work: each round opens a
// book, searches the books by the name saved in the round before (every 50 rounds by the first
// words only, finding every book the desk saved so far), saves a new book with three
// copies, lends a copy, renews that loan and returns the copy, every save with the identity of
// its batch as a desk sends it; every 500 rounds a desk closes its connection and logs in anew.
// ServerFolio's resident memory, threads and descriptors are printed
// each minute on standard error; the figure is its memory at the end over its memory after the
// first sixth of the time (10 of 60 minutes), each the median of three samples, goal <= 1.1.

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
Figure byCalls(std::vector<std::unique_ptr<Desk>>& desks, qint64 server) {
    const int count = int(desks.size());
    const qint64 roundsPerDesk[] = {FirstCalls / CallsPerRound / count,
                                    (AllCalls - FirstCalls) / CallsPerRound / count};
    qint64 resident[2] = {0, 0};
    for (int stage = 0; stage < 2; ++stage) {
        onEachDesk(count, [&](int d, const std::atomic<bool>& failed) {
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
            .arg(count);
    return figure;
}

// A fresh scratch database that ServerFolio and this process open at once: on
// the Firebird server even when the benchmarks run embedded.
ScratchDatabase& sharedScratch(ScratchDatabase& given, std::unique_ptr<ScratchDatabase>& held,
                               const char* stem) {
    if (!given.isOnServer()) {
        held = ScratchDatabase::onServer(QString::fromLatin1(stem), false);
    }
    return held ? *held : given;
}

Figure serverMemory(ScratchDatabase& given) {
    std::unique_ptr<ScratchDatabase> held;
    ScratchDatabase& scratch = sharedScratch(given, held, "folio-bench-memory");
    const qint64 copiesPerDesk = AllCalls / CallsPerRound / DefaultDesks;
    const qint64 copies = DefaultDesks * copiesPerDesk;
    scratch.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
    scratch.exec(QStringLiteral("SET GENERATOR GEN_IDEDITORA TO 1"));
    scratch.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                "(1, 1, 'DOM CASMURRO', 20)"));
    scratch.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                                "WHILE (I <= 20) DO BEGIN "
                                "INSERT INTO LIVRO_ITEM VALUES (:I, 1, :I, 'D', CURRENT_DATE); "
                                "I = I + 1; END END"));
    scratch.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                                "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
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
    for (int i = 0; i < DefaultDesks; ++i) {
        desks.push_back(std::make_unique<Desk>(rig, copiesPerDesk));
    }
    const qint64 server = serverOf(rig);
    Figure figure = byCalls(desks, server);
    desks.clear();
    return figure;
}

[[maybe_unused]] const bool registered =
    registerBenchmark("serverfolio_rss", 1.05, &serverMemory, Writes::Unforced);

// ---- A day of a busy library -------------------------------------------------------------

// A book open, a search (request and fetch), a book's save, a loan's save, the open lines'
// fetch and their renewal, the loan's fetch and the return.
constexpr int CallsPerDayRound = 9;

// The values of a new record of fields, by name; the others are Null.
VariantList valuesOf(const data::FieldDefs& fields, const QList<QPair<QString, Variant>>& given) {
    VariantList values;
    for (const data::FieldDef& field : fields) {
        values.append(field.isNested() ? Variant() : Variant::null());
    }
    for (const auto& [name, value] : given) {
        const int at = data::indexOfField(fields, name);
        if (at < 0) {
            throw Error(QStringLiteral("the packet has no field %1").arg(name));
        }
        values[at] = value;
    }
    return values;
}

int nestedSlot(const data::FieldDefs& fields) {
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].isNested()) {
            return i;
        }
    }
    throw Error(QStringLiteral("the packet has no nested field"));
}

Variant intParams(const char* name, int value) {
    return data::packParams({data::Param{QString::fromLatin1(name), data::FieldType::Integer,
                                         data::ParamType::Input, Variant(value)}});
}

data::DataPacket fetch(provider::IAppServer& module, const char* provider, const Variant& given) {
    Variant params = given;
    Variant owner;
    int records = 0;
    const Variant packet = module.AS_GetRecords(QString::fromLatin1(provider), -1, records, 0,
                                                QString(), params, owner);
    return data::DataPacket::decode(packet.toBytes());
}

// Saves delta with a batch identity of its own, as a desk's dataset does.
void saveBatch(provider::IAppServer& module, const char* provider, const data::Delta& delta) {
    Variant owner;
    data::setOption(owner, data::BatchOption, QUuid::createUuid().toString(QUuid::WithoutBraces));
    int errors = 0;
    const Variant answer = module.AS_ApplyUpdates(QString::fromLatin1(provider),
                                                  Variant(delta.encode()), 0, errors, owner);
    if (errors != 0) {
        throw Error(QStringLiteral("a save of %1 was refused: %2")
                        .arg(QString::fromLatin1(provider),
                             data::ApplyResult::decode(answer.toBytes()).errors.value(0).message));
    }
}

// One librarian's day: desk d lends copy 1001 + d to person 2 + d, renews it and takes it back,
// so the copy is there for the next round, while the loans, their lines and the books pile up.
class BusyDesk {
public:
    BusyDesk(const Rig& rig, int desk)
        : rig_(rig), desk_(desk), copy_(1001 + desk), person_(2 + desk) {
        connect();
    }
    ~BusyDesk() { loans_.close(); }

    // Every ReconnectEvery rounds the desk closes its connection and opens a
    // new one, logging in again, as a desk whose program is closed and
    // opened again does: what a link leaves behind when it ends shows too.
    static constexpr qint64 ReconnectEvery = 500;
    static constexpr qint64 BroadSearchEvery = 50;

    void round(qint64 n) {
        provider::IAppServer& module = connection_->appServer();
        openBook(module, bookParams(1));
        module.AS_DataRequest(
            QString::fromLatin1(schema::dspLivroPesquisa),
            Variant(VariantList{1, QStringLiteral("DIARIO %1 %2 .").arg(desk_).arg(n - 1)}));
        fetch(module, schema::dspLivroPesquisa, Variant());
        // Now and then a search by the first letters only, which finds more
        // books the more the catalogue holds: every book this desk saved.
        if (n % BroadSearchEvery == BroadSearchEvery - 1) {
            module.AS_DataRequest(QString::fromLatin1(schema::dspLivroPesquisa),
                                  Variant(VariantList{1, QStringLiteral("DIARIO %1 ").arg(desk_)}));
            fetch(module, schema::dspLivroPesquisa, Variant());
        }
        saveBook(module, n);

        provider::IAppServer& loans = loans_.appServer();
        bench::save(loans, schema::dspEmprestimo, newLoan(loanFields_, copy_, 1, person_));
        const int loan = renew(loans);
        giveBack(loans, loan);
        if (n % ReconnectEvery == ReconnectEvery - 1) {
            loans_.close();
            connection_.reset();
            connect();
        }
    }

private:
    // A new connection and login; one the database server refuses under the
    // machine's load is tried again a few times, as a librarian would.
    void connect() {
        for (int attempt = 1;; ++attempt) {
            try {
                open();
                return;
            } catch (const Error&) {
                try {
                    loans_.close();
                } catch (const Error&) {
                    // The connection that held it is gone with it.
                }
                connection_.reset();
                if (attempt == 5) {
                    throw;
                }
                std::this_thread::sleep_for(std::chrono::seconds(attempt));
            }
        }
    }

    void open() {
        connection_ = rig_.connection();
        bookFields_ = fieldsOf(connection_->appServer(), schema::dspLivro);
        loans_.ParentConnection = connection_.get();
        loans_.ChildName = QStringLiteral("RDMEmprestimo");
        loans_.open();
        loanFields_ = fieldsOf(loans_.appServer(), schema::dspEmprestimo);
    }

    void saveBook(provider::IAppServer& module, qint64 n) {
        const int slot = nestedSlot(bookFields_);
        const data::FieldDefs& copyFields = bookFields_[slot].fields;
        data::Change book{
            data::UpdateKind::Insert,
            {},
            valuesOf(bookFields_,
                     {{QStringLiteral("IDLIVRO"), 0},
                      {QStringLiteral("IDEDITORA"), 1},
                      {QStringLiteral("LIVRO"), QStringLiteral("DIARIO %1 %2 .").arg(desk_).arg(n)},
                      {QStringLiteral("QUANTIDADE"), 3}}),
            {}};
        for (int i = 0; i < bookFields_.size(); ++i) {
            if (bookFields_[i].isNested()) {
                book.details.append(QList<data::Change>());
            }
        }
        for (int item = 1; item <= 3; ++item) {
            book.details[0].append(data::Change{
                data::UpdateKind::Insert,
                {},
                valuesOf(copyFields, {{QStringLiteral("IDLIVRO_ITEM"), item},
                                      {QStringLiteral("IDLIVRO"), 0},
                                      {QStringLiteral("ITEM"), item},
                                      {QStringLiteral("STATUS"), QStringLiteral("D")},
                                      {QStringLiteral("DATA_ENTRADA"), QDate::currentDate()}}),
                {}});
        }
        saveBatch(module, schema::dspLivro, data::Delta{bookFields_, {book}});
    }

    // Renews the person's open line of the desk's copy; answers its loan.
    int renew(provider::IAppServer& loans) {
        const data::DataPacket open =
            fetch(loans, schema::dspRenovacao, intParams("IDPESSOA", person_));
        const int copyAt = data::indexOfField(open.fields, QStringLiteral("IDLIVRO_ITEM"));
        const int countAt = data::indexOfField(open.fields, QStringLiteral("RENOVACOES"));
        const int loanAt = data::indexOfField(open.fields, QStringLiteral("IDEMPRESTIMO"));
        for (const data::Row& row : open.rows) {
            if (row.values.value(copyAt).toInt() != copy_) {
                continue;
            }
            VariantList changed(open.fields.size());
            changed[countAt] = Variant(row.values.value(countAt).toInt() + 1);
            saveBatch(
                loans, schema::dspRenovacao,
                data::Delta{open.fields,
                            {data::Change{data::UpdateKind::Modify, row.values, changed, {}}}});
            return row.values.value(loanAt).toInt();
        }
        throw Error(QStringLiteral("the copy %1 lent just now is not open for renewal").arg(copy_));
    }

    // Returns the loan's line of the desk's copy, as the desk's return does.
    void giveBack(provider::IAppServer& loans, int loan) {
        const data::DataPacket packet =
            fetch(loans, schema::dspEmprestimo, intParams("IDEMPRESTIMO", loan));
        if (packet.rows.size() != 1) {
            throw Error(QStringLiteral("the loan %1 was not fetched").arg(loan));
        }
        const int slot = nestedSlot(packet.fields);
        const data::FieldDefs& lineFields = packet.fields[slot].fields;
        const int copyAt = data::indexOfField(lineFields, QStringLiteral("IDLIVRO_ITEM"));
        const int returnedAt = data::indexOfField(lineFields, QStringLiteral("DATA_DEVOLUCAO"));
        const data::Row& master = packet.rows[0];
        for (const data::Row& line : master.details.value(0)) {
            if (line.values.value(copyAt).toInt() != copy_) {
                continue;
            }
            VariantList changed(lineFields.size());
            changed[returnedAt] = Variant(QDate::currentDate());
            data::Change change{data::UpdateKind::Unmodified, master.values, {}, {}};
            for (int i = 0; i < packet.fields.size(); ++i) {
                if (packet.fields[i].isNested()) {
                    change.details.append(QList<data::Change>());
                }
            }
            change.details[0].append(
                data::Change{data::UpdateKind::Modify, line.values, changed, {}});
            saveBatch(loans, schema::dspEmprestimo, data::Delta{packet.fields, {change}});
            return;
        }
        throw Error(QStringLiteral("the loan %1 has no line of the copy %2").arg(loan).arg(copy_));
    }

    const Rig& rig_;
    std::unique_ptr<socket::SocketConnection> connection_;
    socket::SharedConnection loans_;
    data::FieldDefs bookFields_;
    data::FieldDefs loanFields_;
    int desk_;
    int copy_;
    int person_;
};

Figure serverDay(ScratchDatabase& given) {
    bool ok = false;
    int desks = qEnvironmentVariableIntValue("FOLIO_BENCH_RSS_DESKS", &ok);
    if (!ok || desks <= 0 || desks > Rig::MaxDesks) {
        desks = 32;
    }
    double minutes = QString::fromLocal8Bit(qgetenv("FOLIO_BENCH_RSS_MINUTES")).toDouble(&ok);
    if (!ok || minutes <= 0) {
        minutes = 60;
    }
    std::unique_ptr<ScratchDatabase> held;
    ScratchDatabase& scratch = sharedScratch(given, held, "folio-bench-day");
    scratch.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
    scratch.exec(QStringLiteral("SET GENERATOR GEN_IDEDITORA TO 1"));
    scratch.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                "(1, 1, 'DOM CASMURRO', 20)"));
    scratch.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                "(2, 1, 'QUINCAS BORBA', %1)")
                     .arg(desks));
    scratch.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                                "WHILE (I <= 20) DO BEGIN "
                                "INSERT INTO LIVRO_ITEM VALUES (:I, 1, :I, 'D', CURRENT_DATE); "
                                "I = I + 1; END END"));
    scratch.exec(
        QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                       "WHILE (I <= %1) DO BEGIN "
                       "INSERT INTO LIVRO_ITEM VALUES (1000 + :I, 2, :I, 'D', CURRENT_DATE); "
                       "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                       "TELEFONE) VALUES (1 + :I, 'LEITOR ' || :I, 'R', 'B', 'C', "
                       "'SP', '1'); I = I + 1; END END")
            .arg(desks));
    scratch.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO TO 2"));
    scratch.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO_ITEM TO %1").arg(1000 + desks));
    scratch.exec(QStringLiteral("SET GENERATOR GEN_IDPESSOA TO %1").arg(1 + desks));

    Rig rig(scratch.settings());
    std::vector<std::unique_ptr<BusyDesk>> busy;
    for (int d = 0; d < desks; ++d) {
        busy.push_back(std::make_unique<BusyDesk>(rig, d));
    }
    const qint64 server = serverOf(rig);

    const Clock::time_point start = Clock::now();
    const auto length = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::ratio<60>>(minutes));
    const Clock::time_point end = start + length;
    std::atomic<qint64> rounds{0};
    std::atomic<bool> done{false};
    struct Sample {
        double minutes;
        qint64 calls;
        qint64 resident;
    };
    std::vector<Sample> samples;
    std::mutex samplesMutex;
    // A sample each minute, or each tenth of a shorter run.
    const auto every = std::min<Clock::duration>(std::chrono::minutes(1), length / 10);
    std::thread reader([&] {
        Clock::time_point next = start;
        while (!done) {
            const Clock::time_point now = Clock::now();
            if (now >= next) {
                const Sample sample{secondsSince(start) / 60.0, rounds * CallsPerDayRound,
                                    residentBytes(server)};
                {
                    std::lock_guard lock(samplesMutex);
                    samples.push_back(sample);
                }
                std::fprintf(
                    stderr,
                    "  %5.1f min  %10lld calls  ServerFolio %s MB, %lld threads, %lld "
                    "descriptors\n",
                    sample.minutes, static_cast<long long>(sample.calls),
                    qPrintable(megabytes(sample.resident)),
                    static_cast<long long>(entriesOf(QStringLiteral("/proc/%1/task").arg(server))),
                    static_cast<long long>(entriesOf(QStringLiteral("/proc/%1/fd").arg(server))));
                next += every;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    try {
        onEachDesk(desks, [&](int d, const std::atomic<bool>& failed) {
            for (qint64 r = 0; Clock::now() < end && !failed; ++r) {
                busy[d]->round(r);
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
    const Sample last{secondsSince(start) / 60.0, rounds * CallsPerDayRound, residentBytes(server)};
    if (samples.empty()) {
        throw Error(QStringLiteral("ServerFolio was never measured"));
    }
    // The resident memory swings by a few megabytes between the arenas'
    // returns: each end of the comparison is the median of three samples,
    // those around the first one after a sixth of the day, and the last three.
    samples.push_back(last);
    std::size_t at = 0;
    while (at + 1 < samples.size() && samples[at].minutes < minutes / 6.0 - 1e-6) {
        ++at;
    }
    auto medianOf = [&](std::size_t first, std::size_t count) {
        std::vector<qint64> values;
        for (std::size_t i = first; i < first + count && i < samples.size(); ++i) {
            values.push_back(samples[i].resident);
        }
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const std::size_t around = at == 0 ? 0 : at - 1;
    Sample mark = samples[at];
    mark.resident = medianOf(around, std::min<std::size_t>(3, samples.size() - 1 - around));
    Sample closing = last;
    closing.resident = medianOf(samples.size() - std::min<std::size_t>(3, samples.size()), 3);
    const qint64 books = scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO")).toInt64();
    const qint64 lines =
        scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM")).toInt64();
    busy.clear();
    Figure figure;
    figure.ratio = double(closing.resident) / double(mark.resident);
    figure.detail =
        QStringLiteral(
            "ServerFolio %1 MB after %2 min (%3 calls), %4 MB after %5 min (%6 calls), each the "
            "median of three samples: "
            "%7 bytes per call between them; %8 desks, the database grew to %9 books "
            "and %10 loan lines")
            .arg(megabytes(mark.resident))
            .arg(mark.minutes, 0, 'f', 1)
            .arg(mark.calls)
            .arg(megabytes(closing.resident))
            .arg(closing.minutes, 0, 'f', 1)
            .arg(closing.calls)
            .arg(double(closing.resident - mark.resident) /
                     double(std::max<qint64>(1, closing.calls - mark.calls)),
                 0, 'f', 2)
            .arg(desks)
            .arg(books)
            .arg(lines);
    return figure;
}

[[maybe_unused]] const bool registeredDay =
    registerBenchmark("serverfolio_rss_day", 1.1, &serverDay, Writes::Unforced);

} // namespace
