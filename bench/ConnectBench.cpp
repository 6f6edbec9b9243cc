// Desks connecting at once: 256 desk threads, each with a socket connection
// of its own to one socket server, are let go together and each times its
// connection to its first answer (the creation of ServerFolio.RDMPrincipal:
// the TCP connection, ServerFolio started on demand, the relay's link to it
// and the link's set-up with its database attachment).
//
//   connect256_p99  the p99 of those times in seconds, over three waves of
//                   256 desks, each wave starting ServerFolio afresh (no
//                   floor: the goal is an absolute time)
//
// The detail line adds eight desks arriving together on another rig, and a
// fourth wave of 256, both timed through their whole connection too (the
// loan module created and its first fetch); Firebird's own time for 256
// logins at once, each one SRP attachment as the desks' librarian (no role)
// and a read of it, straight from this program to the database held open
// (what every login costs at the least, ServerFolio or not; with
// FOLIO_BENCH_CONNECT_AT_ONCE=N, at most N of those attachments are being
// opened at any one time, the others waiting their turn within their time);
// and the listen queue overflows
// the system counted during the waves (TcpExt ListenOverflows of
// /proc/net/netstat, the whole machine's): a connection whose handshake
// meets a full queue is retried by the kernel a second later, the step this
// figure watches for.

#include "bench/Bench.h"
#include "bench/ModuleCalls.h"
#include "bench/Rig.h"

#include "platform/db/Statement.h"
#include "platform/socket/SharedConnection.h"
#include "platform/socket/SocketConnection.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"

#include <QFile>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

using namespace folio;
using namespace folio::bench;

namespace {

constexpr int Desks = 256;
constexpr int ColdDesks = 8;
constexpr int Waves = 3;

// The system's count of connections refused by a full listen queue; -1 when
// it cannot be read.
qint64 listenOverflows() {
    QFile file(QStringLiteral("/proc/net/netstat"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> names = lines[i].split(' ');
        const QList<QByteArray> values = lines[i + 1].split(' ');
        if (names.value(0) != "TcpExt:" || values.value(0) != "TcpExt:") {
            continue;
        }
        const qsizetype at = names.indexOf("ListenOverflows");
        return at > 0 && at < values.size() ? values[at].toLongLong() : -1;
    }
    return -1;
}

// The seconds of each desk of a wave: to its first answer, and to the end
// of its whole connection as the desk makes it (the loan module created
// through the first module, and its first fetch).
struct Times {
    std::vector<double> first;
    std::vector<double> whole;

    void add(const Times& other) {
        first.insert(first.end(), other.first.begin(), other.first.end());
        whole.insert(whole.end(), other.whole.begin(), other.whole.end());
    }
};

// Runs body(i) for i = 0 .. count - 1, each on a thread of its own, all let
// go together once every thread is ready, and waits for them all; body
// is given the moment they were let go. The first failure of any is thrown
// after all are through, named as "what N".
template <typename Body> void allAtOnce(int count, const QString& what, Body body) {
    QMutex failureLock;
    QString failure;
    std::latch ready(count + 1);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            ready.count_down();
            go.wait(false);
            try {
                body(i, Clock::now());
            } catch (const Error& error) {
                QMutexLocker locker(&failureLock);
                failure = QStringLiteral("%1 %2: %3").arg(what).arg(i + 1).arg(error.message());
            }
        });
    }
    ready.arrive_and_wait();
    go = true;
    go.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (!failure.isEmpty()) {
        throw Error(failure);
    }
}

// Lets count desks connect at once and answers their times (whole ones
// only when asked: otherwise the desks stop at their first answer); the
// connections are closed after every desk is through.
Times wave(const Rig& rig, int count, bool whole) {
    std::vector<std::unique_ptr<socket::SocketConnection>> connections;
    for (int i = 0; i < count; ++i) {
        connections.push_back(rig.connection());
    }
    Times times;
    times.first.assign(size_t(count), 0);
    times.whole.assign(size_t(count), 0);
    allAtOnce(count, QStringLiteral("desk"), [&](int i, Clock::time_point start) {
        socket::SocketConnection& connection = *connections[size_t(i)];
        connection.appServer();
        times.first[size_t(i)] = secondsSince(start);
        if (!whole) {
            return;
        }
        socket::SharedConnection loans;
        loans.ParentConnection = &connection;
        loans.ChildName = QStringLiteral("RDMEmprestimo");
        fieldsOf(loans.appServer(), schema::dspEmprestimo);
        loans.close();
        times.whole[size_t(i)] = secondsSince(start);
    });
    return times;
}

// How many of Firebird's own logins may be opening their attachments at
// once: FOLIO_BENCH_CONNECT_AT_ONCE, else all of them.
int attachmentsOpeningAtOnce(int count) {
    bool ok = false;
    const int atOnce = qEnvironmentVariableIntValue("FOLIO_BENCH_CONNECT_AT_ONCE", &ok);
    return ok && atOnce > 0 ? std::min(atOnce, count) : count;
}

// Firebird's part of count logins at once: each opens one attachment as the
// librarian (one SRP login) and reads their desk role, while another
// attachment holds the database open; the seconds of each.
std::vector<double> attachmentsAtOnce(const db::ConnectionSettings& administrator,
                                      const DeskUser& user, int count) {
    db::Connection holder(administrator);
    holder.open();
    db::ConnectionSettings settings = administrator;
    settings.userName = user.name();
    settings.password = user.password();
    settings.roleName.clear();
    std::vector<double> seconds(size_t(count), 0);
    std::counting_semaphore<Desks> opening(attachmentsOpeningAtOnce(count));
    allAtOnce(count, QStringLiteral("attachment"), [&](int i, Clock::time_point start) {
        db::Connection connection(settings);
        opening.acquire();
        try {
            connection.open();
        } catch (...) {
            opening.release();
            throw;
        }
        opening.release();
        db::Statement role(connection,
                           QStringLiteral("SELECT PAPEL, ATIVO FROM FOLIO_PAPEL_DE_ENTRADA"));
        role.open({})->close();
        seconds[size_t(i)] = secondsSince(start);
    });
    return seconds;
}

Figure connect256(ScratchDatabase& scratch) {
    std::unique_ptr<ScratchDatabase> held;
    if (!scratch.isOnServer()) {
        held = ScratchDatabase::onServer(QStringLiteral("folio-bench-connect"),
                                         ScratchDatabase::configuredForcedWrites());
    }
    const ScratchDatabase& database = held ? *held : scratch;

    // Eight desks that arrive while ServerFolio is still to be started.
    const Times cold = wave(Rig(database.settings()), ColdDesks, true);

    // Every wave starts ServerFolio on demand afresh: the one of the wave
    // before ends with its last desk, and is waited for (so that no more
    // than 256 links are ever open at once).
    Rig rig(database.settings());
    const qint64 overflowsBefore = listenOverflows();
    Times waves;
    for (int i = 0; i < Waves; ++i) {
        waves.add(wave(rig, Desks, false));
        if (!rig.waitUntilWithdrawn(10000)) {
            throw Error(QStringLiteral("ServerFolio did not end after its last desk"));
        }
    }
    const qint64 overflowsAfter = listenOverflows();
    // The same through the whole connection, apart from the figure: the
    // loan modules and first fetches of the first desks would be timed
    // with the connections of the last.
    const Times whole = wave(rig, Desks, true);
    std::vector<double> firebird;
    if (const DeskUser* user = rig.user()) {
        for (int i = 0; i < Waves; ++i) {
            const std::vector<double> one = attachmentsAtOnce(database.settings(), *user, Desks);
            firebird.insert(firebird.end(), one.begin(), one.end());
        }
    }

    Figure figure;
    figure.ratio = percentile(waves.first, 99);
    figure.detail =
        QStringLiteral(
            "seconds, not a ratio: %1 desks at once, ServerFolio started on demand by "
            "each of %2 waves: p99 %3, median %4, slowest %5; the whole connection "
            "(loan module and first fetch) p99 %6; %7 desks: p99 %8 (whole %9); "
            "Firebird alone, %1 logins at once (one SRP attachment each as the librarian, "
            "its desk role read, the database held open, %12 opening at once), %2 "
            "times: p99 %10; "
            "listen queue overflows in the waves %11 (the machine's)")
            .arg(Desks)
            .arg(Waves)
            .arg(formatSeconds(figure.ratio), formatSeconds(median(waves.first)),
                 formatSeconds(*std::max_element(waves.first.begin(), waves.first.end())),
                 formatSeconds(percentile(whole.whole, 99)))
            .arg(ColdDesks)
            .arg(formatSeconds(percentile(cold.first, 99)),
                 formatSeconds(percentile(cold.whole, 99)),
                 firebird.empty() ? QStringLiteral("not measured (the desks do not log in)")
                                  : formatSeconds(percentile(firebird, 99)))
            .arg(overflowsBefore >= 0 && overflowsAfter >= 0
                     ? QString::number(overflowsAfter - overflowsBefore)
                     : QStringLiteral("unknown"))
            .arg(attachmentsOpeningAtOnce(Desks));
    return figure;
}

[[maybe_unused]] const bool registered =
    registerFigures("connect256", {Goal{QStringLiteral("connect256_p99"), 0.5}},
                    [](ScratchDatabase& scratch) { return QList<Figure>{connect256(scratch)}; });

} // namespace
