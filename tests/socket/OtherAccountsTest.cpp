// Connections of another local account than the desk's: one that holds a
// thousand idle connections and hundreds of creations without a login
// shuts no desk out, and with the embedded engine (which checks no
// password) another account is not served at all. The other account is one
// of the test's own, which only root may make; elsewhere the tests say so
// and skip.
#include "platform/com/Frame.h"
#include "platform/com/Message.h"
#include "platform/socket/SocketConnection.h"
#include "tests/socket/LocalAccount.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/Helpers.h"
#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace folio;
using folio::socket::SocketConnection;
using folio::test::LocalAccount;
using folio::test::RemoteDesk;
using folio::test::TestDatabase;

namespace {

// What the other account runs: "load PORT IDLE CREATES" opens IDLE
// connections that send nothing and CREATES that send a creation and
// nothing more, says "ready N" with the connections it holds, and holds
// them until its input closes; "ask PORT" sends one creation and prints the
// answer's message in hex.
const char* const Script = R"(
import resource, socket, sys
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8192), hard))
name = b'ServerFolio.RDMPrincipal'
message = bytes([0x82, 0x66]) + b'create' + bytes([0x78, len(name)]) + name
frame = len(message).to_bytes(4, 'big') + message
mode, port = sys.argv[1], int(sys.argv[2])
if mode == 'ask':
    s = socket.create_connection(('127.0.0.1', port), timeout=20)
    s.sendall(frame)
    data = b''
    while len(data) < 4 or len(data) < 4 + int.from_bytes(data[:4], 'big'):
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    print(data[4:].hex(), flush=True)
    sys.exit(0)
idle, creates = int(sys.argv[3]), int(sys.argv[4])
held = []
for i in range(idle + creates):
    s = socket.socket()
    try:
        s.connect(('127.0.0.1', port))
        if i >= idle:
            s.sendall(frame)
    except OSError:
        s.close()
        continue
    held.append(s)
print('ready', len(held), flush=True)
sys.stdin.read()
)";

// The script running as account; started, not yet done.
std::unique_ptr<QProcess> runAs(const LocalAccount& account, const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("setpriv"),
                   account.commandLine(
                       QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral("-c"), QString::fromLatin1(Script)} + arguments));
    return process;
}

// The p99 of times, in milliseconds.
double p99(std::vector<qint64> times) {
    std::sort(times.begin(), times.end());
    return times.empty() ? 0
                         : double(times[std::min(times.size() - 1, times.size() * 99 / 100)]) / 1e6;
}

// What desks took, in nanoseconds: their logins (the connection, the
// creation and Entrar) and their calls.
struct Times {
    std::vector<qint64> logins;
    std::vector<qint64> calls;
};

// A desk's login and count calls, each timed; false when one failed.
bool deskWorks(const RemoteDesk& desk, int count, Times& times) {
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<SocketConnection> connection = desk.connection();
    if (!test::errorOf([&] { connection->appServer(); }).isEmpty()) {
        return false;
    }
    times.logins.push_back(timer.nsecsElapsed());
    for (int i = 0; i < count; ++i) {
        timer.restart();
        if (connection->appServer().AS_GetProviderNames().toList().size() != 12) {
            return false;
        }
        times.calls.push_back(timer.nsecsElapsed());
    }
    return true;
}

} // namespace

TEST(OtherAccounts, OneAccountsIdleConnectionsAndCreationsShutNoDeskOut) {
    LocalAccount other;
    if (!other.valid()) {
        GTEST_SKIP() << "another local account is needed: " << other.whyNot().toStdString();
    }
    TestDatabase database;
    RemoteDesk desk(database.name(), QStringLiteral("BALCAO"));
    desk.registerServer();
    desk.startSocketServer();
    Times before;
    for (int desks = 0; desks < 5; ++desks) {
        ASSERT_TRUE(deskWorks(desk, 20, before)) << "desk " << desks << " before the load";
    }

    std::unique_ptr<QProcess> load =
        runAs(other, {QStringLiteral("load"), QString::number(desk.port()), QStringLiteral("1000"),
                      QStringLiteral("300")});
    ASSERT_TRUE(load->waitForReadyRead(120000)) << load->readAllStandardError().toStdString();
    const QByteArray ready = load->readLine().trimmed();
    ASSERT_TRUE(ready.startsWith("ready")) << ready.toStdString();

    // While the other account holds what it could, desks of this one log in
    // and are served, one after another.
    Times during;
    for (int desks = 0; desks < 5; ++desks) {
        ASSERT_TRUE(deskWorks(desk, 20, during)) << "desk " << desks << " under the load";
    }
    const auto ratio = [](double now, double then) { return then > 0 ? now / then : 0.0; };
    std::printf("another account's 1,000 idle connections and 300 creations (%s connected): "
                "the desks' logins p99 %.1f ms (before %.1f ms, %.2fx), their calls p99 "
                "%.2f ms (before %.2f ms, %.2fx)\n",
                ready.mid(6).constData(), p99(during.logins), p99(before.logins),
                ratio(p99(during.logins), p99(before.logins)), p99(during.calls), p99(before.calls),
                ratio(p99(during.calls), p99(before.calls)));
    load->closeWriteChannel();
    EXPECT_TRUE(load->waitForFinished(30000));
}

TEST(OtherAccounts, TheEmbeddedEngineServesOnlyTheAccountThatRunsIt) {
    LocalAccount other;
    if (!other.valid()) {
        GTEST_SKIP() << "another local account is needed: " << other.whyNot().toStdString();
    }
    // No database is opened: the refusal comes with the creation.
    QTemporaryDir folder;
    RemoteDesk desk(folder.filePath(QStringLiteral("biblioteca.fdb")));
    desk.registerServer();
    desk.startSocketServer();
    std::unique_ptr<SocketConnection> own = desk.connection();
    ASSERT_EQ(test::errorOf([&] { own->appServer(); }), QString());
    EXPECT_EQ(own->appServer().AS_GetProviderNames().toList().size(), 12);

    std::unique_ptr<QProcess> ask =
        runAs(other, {QStringLiteral("ask"), QString::number(desk.port())});
    ASSERT_TRUE(ask->waitForFinished(60000));
    const QByteArray answer = QByteArray::fromHex(ask->readAllStandardOutput().trimmed());
    ASSERT_FALSE(answer.isEmpty()) << ask->readAllStandardError().toStdString();
    const com::Message refusal = com::Message::decode(answer);
    EXPECT_EQ(refusal.kind, com::Message::Kind::Error);
    EXPECT_EQ(refusal.text,
              QStringLiteral("Com o banco embutido, o servidor de aplicação atende só a conta "
                             "local que o iniciou (uid %1); esta conexão vem de outra (uid %2).")
                  .arg(::geteuid())
                  .arg(other.uid()));
    EXPECT_EQ(own->appServer().AS_GetProviderNames().toList().size(), 12)
        << "the own account's desk goes on";
}

namespace {

// How many times needle lies in the readable memory of process pid (its
// mappings of at most 256 MiB each: the sanitizers' shadow is left out).
int occurrences(qint64 pid, const QByteArray& needle) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QFile memory(QStringLiteral("/proc/%1/mem").arg(pid));
    if (!maps.open(QIODevice::ReadOnly) || !memory.open(QIODevice::ReadOnly)) {
        return -1;
    }
    int found = 0;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || !fields[1].startsWith('r') || line.contains("[vvar]") ||
            line.contains("[vsyscall]")) {
            continue;
        }
        const QList<QByteArray> range = fields[0].split('-');
        const quint64 from = range.value(0).toULongLong(nullptr, 16);
        const quint64 to = range.value(1).toULongLong(nullptr, 16);
        if (to <= from || to - from > 256ULL * 1024 * 1024 || !memory.seek(qint64(from))) {
            continue;
        }
        const QByteArray bytes = memory.read(qint64(to - from));
        for (qsizetype at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + 1)) {
            ++found;
        }
    }
    return found;
}

} // namespace

TEST(OtherAccounts, ServerFolioKeepsNoPasswordOfALinkThatEnded) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "reading another process's memory needs root";
    }
    TestDatabase database;
    RemoteDesk desk(database.name(), QStringLiteral("BALCAO"));
    desk.registerServer();
    desk.startSocketServer();
    // The desk keeps ServerFolio running; another librarian logs in and out.
    std::unique_ptr<SocketConnection> keeper = desk.connection();
    ASSERT_EQ(test::errorOf([&] { keeper->appServer(); }), QString());
    test::TestUser other(database.name(), QStringLiteral("ACERVO"));
    {
        std::unique_ptr<SocketConnection> link = desk.connection();
        link->onOpened = [&other](SocketConnection& opened) { RemoteDesk::logIn(opened, other); };
        ASSERT_EQ(test::errorOf([&] { link->appServer().AS_GetProviderNames(); }), QString());
    }
    ASSERT_EQ(desk.serverProcesses().size(), 1);
    const qint64 server = desk.serverProcesses().first();
    // Once the link is gone, not one copy of the password is left as text
    // (UTF-16: every copy ServerFolio's own code made). The bytes it came
    // in (UTF-8) are overwritten where ServerFolio holds them; the Firebird
    // client's own copies (its login's) are let go unwiped: only counted.
    const QString password = other.password();
    const QByteArray utf16(reinterpret_cast<const char*>(password.utf16()),
                           password.size() * qsizetype(sizeof(char16_t)));
    EXPECT_TRUE(test::waitFor([&] { return occurrences(server, utf16) == 0; }, 5000))
        << occurrences(server, utf16) << " copies as text";
    std::printf("ServerFolio after the link ended: %d copies of the password as text, %d as "
                "UTF-8 bytes (the Firebird client's)\n",
                occurrences(server, utf16), occurrences(server, password.toUtf8()));
    EXPECT_EQ(keeper->appServer().AS_GetProviderNames().toList().size(), 12);
}
