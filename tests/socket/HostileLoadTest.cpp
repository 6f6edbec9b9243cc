// The socket server and ServerFolio under connections that do not behave:
// too many of them, too few descriptors, requests sent slowly, held open or
// announced large. Each probe is bounded in count and time and talks only to
// this test's own desk on 127.0.0.1 (the probes from the loopback address
// 127.0.0.2, a peer of their own); a normal desk on another connection is
// served throughout, and everything works again after.
#include "platform/com/Frame.h"
#include "platform/com/Guid.h"
#include "platform/com/LocalServer.h"
#include "platform/com/Message.h"
#include "platform/socket/PeerAccount.h"
#include "platform/socket/SocketConnection.h"
#include "server/ServerFolio_TLB.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/Helpers.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace folio;
using folio::socket::SocketConnection;
using folio::test::errorOf;
using folio::test::RemoteDesk;
using folio::test::TestDatabase;
using folio::test::waitFor;

namespace {

// One raw connection that the test drives byte by byte, never blocking for
// longer than it is told.
class Probe {
public:
    // A TCP connection to 127.0.0.1:port from the address source, begun
    // without waiting (connected() waits for it).
    static std::unique_ptr<Probe> tcp(quint16 port, const char* source = "127.0.0.2") {
        auto probe = std::make_unique<Probe>();
        probe->handle_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        ::bind(probe->handle_, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(probe->handle_, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return probe;
    }
    // A connection to a server's class objects on their local socket.
    static std::unique_ptr<Probe> local(const QString& path) {
        auto probe = std::make_unique<Probe>();
        probe->handle_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un to{};
        to.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::copy(name.cbegin(), name.cend(), to.sun_path);
        ::connect(probe->handle_, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return probe;
    }

    ~Probe() { ::close(handle_); }

    bool connected(int timeoutMs = 2000) {
        pollfd link{handle_, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        return ::poll(&link, 1, timeoutMs) == 1 &&
               ::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    // Sends all of bytes unless the peer closes or timeoutMs passes; false then.
    bool send(const QByteArray& bytes, int timeoutMs = 10000) {
        QElapsedTimer timer;
        timer.start();
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t now = ::send(handle_, bytes.constData() + sent,
                                       size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (now > 0) {
                sent += now;
                continue;
            }
            if (now < 0 && errno != EAGAIN) {
                return false;
            }
            const int left = timeoutMs - int(timer.elapsed());
            pollfd link{handle_, POLLOUT, 0};
            if (left <= 0 || ::poll(&link, 1, left) != 1 || (link.revents & POLLOUT) == 0) {
                return false;
            }
        }
        return true;
    }
    // The next message, or an empty one when the peer closed first or
    // timeoutMs passed.
    QByteArray receive(int timeoutMs = 10000) {
        QElapsedTimer timer;
        timer.start();
        QByteArray message;
        while (!reader_.next(message)) {
            const int left = timeoutMs - int(timer.elapsed());
            pollfd link{handle_, POLLIN, 0};
            if (left <= 0 || ::poll(&link, 1, left) != 1) {
                return {};
            }
            char buffer[4096];
            const ssize_t got = ::recv(handle_, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return {};
            }
            reader_.append(QByteArray(buffer, qsizetype(got)));
        }
        return message;
    }
    com::Message ask(const com::Message& request) {
        if (!send(com::frameOf(request.encode()))) {
            return {};
        }
        const QByteArray answer = receive();
        return answer.isEmpty() ? com::Message() : com::Message::decode(answer);
    }
    // Waits, reading nothing, until the peer closes or resets the connection.
    bool closedByPeer(int timeoutMs = 10000) {
        pollfd link{handle_, POLLRDHUP, 0};
        return ::poll(&link, 1, timeoutMs) == 1 &&
               (link.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

private:
    int handle_ = -1;
    com::FrameReader reader_;
};

using Probes = std::vector<std::unique_ptr<Probe>>;

com::Message createPrincipal() {
    return com::Message::create(QStringLiteral("ServerFolio.RDMPrincipal"));
}

// A header announcing length bytes.
QByteArray headerOf(quint32 length) {
    QByteArray header(com::FrameHeaderSize, Qt::Uninitialized);
    qToBigEndian(length, header.data());
    return header;
}

// A field of /proc/PID/status, in kB (VmRSS) or as a count.
qint64 statusOf(qint64 pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// The descriptors a process has open.
qsizetype openDescriptors(qint64 pid) {
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid))
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
        .size();
}

// The processor time a process has used, in clock ticks.
qint64 processorTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    // After the command's name in parentheses: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// A desk that keeps working: a trivial call, timed, as often as asked.
class Desk {
public:
    // Its first call, which may start ServerFolio, is not timed.
    explicit Desk(const RemoteDesk& desk) : connection_(desk.connection()) {
        work(1);
        times_.clear();
    }

    // Makes count calls; false when one failed.
    bool work(int count = 5) {
        for (int i = 0; i < count; ++i) {
            QElapsedTimer timer;
            timer.start();
            if (connection_->appServer().AS_GetProviderNames().toList().size() != 12) {
                return false;
            }
            times_.push_back(timer.nsecsElapsed() / 1000);
        }
        return true;
    }
    // Works while the condition does not hold, at most timeoutMs; whether it came.
    bool workUntil(const std::function<bool()>& condition, int timeoutMs = 15000) {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > timeoutMs || !work(1)) {
                return false;
            }
        }
        return true;
    }
    // The 99th percentile of its calls, in microseconds.
    qint64 p99() const {
        std::vector<qint64> sorted = times_;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    }
    void report(const char* probe) const {
        std::printf("%s: the desk's %zu calls, p99 %.1f ms\n", probe, times_.size(),
                    double(p99()) / 1000.0);
    }

private:
    std::unique_ptr<SocketConnection> connection_;
    std::vector<qint64> times_;
};

class HostileLoadTest : public ::testing::Test {
protected:
    void SetUp() override { desk.registerServer(); }

    TestDatabase database;
    RemoteDesk desk{database.name()};
};

} // namespace

TEST_F(HostileLoadTest, TheSocketServerHoldsBackAtItsDescriptorLimitWithoutSpinning) {
    desk.setDescriptorLimit(96);
    desk.setSetting(QStringLiteral("FOLIO_SOCKET_PEER_LIMIT"), QStringLiteral("1000"));
    desk.startSocketServer();
    Desk working(desk);
    ASSERT_TRUE(working.work());
    const qint64 server = desk.socketServerProcess();

    Probes probes;
    for (int i = 0; i < 300; ++i) {
        probes.push_back(Probe::tcp(desk.port()));
    }
    // Far more than its descriptors allow: it takes what it can (until 32
    // are left) and holds back.
    ASSERT_TRUE(working.workUntil([&] { return openDescriptors(server) >= 96 - 32; }));
    const qint64 before = processorTicks(server);
    QElapsedTimer window;
    window.start();
    for (int call = 0; call < 20; ++call) {
        ASSERT_TRUE(working.work(1));
        QThread::msleep(100); // the desk's pace: a call every tenth of a second
    }
    const double seconds = double(window.elapsed()) / 1000.0;
    const double used = double(processorTicks(server) - before) / double(sysconf(_SC_CLK_TCK));
    std::printf("the socket server held back: %.2f s of processor in %.2f s\n", used, seconds);
    EXPECT_LT(used, seconds / 4) << "a busy loop takes all of it";
    EXPECT_LE(openDescriptors(server), 96 - 32 + 2);

    probes.clear();
    Desk next(desk);
    EXPECT_TRUE(next.work()) << "a new desk is served once descriptors are free";
    EXPECT_TRUE(working.work());
    working.report("300 idle connects, 96 descriptors");
}

TEST_F(HostileLoadTest, ALocalAccountAtItsLimitOfConnectionsIsRefusedWithTheReason) {
    desk.setSetting(QStringLiteral("FOLIO_SOCKET_PEER_LIMIT"), QStringLiteral("4"));
    desk.startSocketServer();
    Desk working(desk);
    ASSERT_TRUE(working.work());

    // The desk's and three more of the same account, each from a loopback
    // address of its own: the account is the peer, whatever it binds.
    Probes held;
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        held.push_back(Probe::tcp(desk.port(), source));
        ASSERT_TRUE(held.back()->connected());
    }
    // The socket server has taken them once a fifth is refused; the
    // refusals come in answer to the first request.
    std::unique_ptr<Probe> fifth;
    com::Message refusal;
    ASSERT_TRUE(working.workUntil([&] {
        fifth = Probe::tcp(desk.port(), "127.0.0.5");
        refusal = fifth->ask(createPrincipal());
        return refusal.kind == com::Message::Kind::Error;
    }));
    EXPECT_EQ(refusal.text,
              QStringLiteral("O servidor de sockets já atende 4 conexões da conta local %1, o "
                             "seu limite (FOLIO_SOCKET_PEER_LIMIT); feche uma estação ou tente "
                             "novamente mais tarde")
                  .arg(socket::accountText(quint32(::geteuid()))));
    EXPECT_TRUE(fifth->closedByPeer());
    EXPECT_TRUE(working.work()) << "the connections taken are served";

    held.pop_back();
    std::unique_ptr<Probe> again;
    ASSERT_TRUE(working.workUntil([&] {
        again = Probe::tcp(desk.port());
        return again->ask(createPrincipal()).kind == com::Message::Kind::Object;
    })) << "a connection closed makes room for another";
    working.report("an account's fifth connection");
}

TEST_F(HostileLoadTest, UnfinishedFramesAndIdleConnectionsAreClosed) {
    desk.setSetting(QStringLiteral("FOLIO_FRAME_TIMEOUT"), QStringLiteral("1"));
    desk.setSetting(QStringLiteral("FOLIO_IDLE_TIMEOUT"), QStringLiteral("2"));
    desk.startSocketServer();
    Desk working(desk);
    ASSERT_TRUE(working.work());

    const QByteArray create = com::frameOf(createPrincipal().encode());
    std::unique_ptr<Probe> slow = Probe::tcp(desk.port());
    ASSERT_TRUE(slow->send(create.left(create.size() - 1)));
    std::unique_ptr<Probe> silent = Probe::tcp(desk.port());
    ASSERT_TRUE(silent->connected());
    std::unique_ptr<Probe> idleDesk = Probe::tcp(desk.port());
    ASSERT_EQ(idleDesk->ask(createPrincipal()).kind, com::Message::Kind::Object);
    // Direct links to ServerFolio: one begins a request and never ends it,
    // one makes a module and leaves it.
    const QString classObjects =
        com::LocalServer::classObjectPath(desk.runtimeFolder(), server::CLASS_RDMPrincipal);
    std::unique_ptr<Probe> slowLink = Probe::local(classObjects);
    ASSERT_TRUE(slowLink->send(create.left(3)));
    std::unique_ptr<Probe> idleLink = Probe::local(classObjects);
    ASSERT_EQ(idleLink->ask(com::Message::create(com::guidText(server::CLASS_RDMPrincipal))).kind,
              com::Message::Kind::Object);

    for (const auto& [what, probe] : {std::pair{"a request cut short", slow.get()},
                                      std::pair{"a connection that sends nothing", silent.get()},
                                      std::pair{"a module left idle", idleDesk.get()},
                                      std::pair{"a link's request cut short", slowLink.get()},
                                      std::pair{"a link's module left idle", idleLink.get()}}) {
        EXPECT_TRUE(working.workUntil([probe = probe] { return probe->closedByPeer(0); })) << what;
    }
    EXPECT_TRUE(working.work()) << "the desk that works is never idle";
    Desk next(desk);
    EXPECT_TRUE(next.work());
    working.report("unfinished frames and idle connections");
}

TEST_F(HostileLoadTest, OneBudgetHoldsTheUnfinishedRequestsOfAllConnections) {
    constexpr qint64 Budget = 4 * 1024 * 1024;
    desk.setSetting(QStringLiteral("FOLIO_SOCKET_INPUT_BUDGET"), QString::number(Budget));
    desk.startSocketServer();
    Desk working(desk);
    ASSERT_TRUE(working.work());
    const qint64 server = desk.socketServerProcess();
    const qint64 residentBefore = statusOf(server, "VmRSS");

    // Eight connections each announce a frame of the largest size and send
    // 3 MiB of it: the budget holds one.
    const QByteArray part = headerOf(com::MaxMessageSize) + QByteArray(3 * 1024 * 1024, 'x');
    Probes large;
    int closed = 0;
    for (int i = 0; i < 8; ++i) {
        large.push_back(Probe::tcp(desk.port()));
        ASSERT_TRUE(large.back()->connected());
        if (!large.back()->send(part, 3000)) {
            ++closed;
        }
        ASSERT_TRUE(working.work(2));
    }
    ASSERT_TRUE(working.workUntil([&] {
        return std::count_if(large.begin(), large.end(),
                             [](const auto& probe) { return probe->closedByPeer(0); }) >= 7;
    })) << "closed while sending: "
        << closed;
    const qint64 grown = statusOf(server, "VmRSS") - residentBefore;
    std::printf("the socket server grew by %lld kB for eight 8 MiB frames\n", qlonglong(grown));
#if !defined(__SANITIZE_ADDRESS__)
    // (The address sanitizer keeps freed memory aside: no measure there.)
    EXPECT_LT(grown, 3 * Budget / 1024) << "kB";
#endif

    // A frame above the cap closes its connection at once.
    std::unique_ptr<Probe> oversized = Probe::tcp(desk.port());
    ASSERT_TRUE(oversized->send(headerOf(com::MaxMessageSize + 1)));
    EXPECT_TRUE(oversized->closedByPeer());

    large.clear();
    std::unique_ptr<Probe> after = Probe::tcp(desk.port());
    EXPECT_TRUE(working.workUntil([&] { return after->send(part, 3000); }))
        << "the budget is back once they are gone";
    EXPECT_TRUE(working.work());
    working.report("eight large frames");
}

TEST_F(HostileLoadTest, ServerFolioRefusesLinksBeyondItsLimitAndServesTheOthers) {
    desk.setSetting(QStringLiteral("FOLIO_LINK_LIMIT"), QStringLiteral("3"));
    desk.startSocketServer();
    Desk working(desk);
    ASSERT_TRUE(working.work());
    std::vector<std::unique_ptr<SocketConnection>> others;
    for (int i = 0; i < 2; ++i) {
        others.push_back(desk.connection());
        ASSERT_NO_THROW(others.back()->appServer());
    }
    std::unique_ptr<SocketConnection> fourth = desk.connection();
    EXPECT_EQ(errorOf([&] { fourth->appServer(); }),
              QStringLiteral("O servidor de aplicação já atende 3 conexões, o seu limite "
                             "(FOLIO_LINK_LIMIT); tente novamente quando uma estação sair"));
    EXPECT_TRUE(working.work());
    for (const auto& other : others) {
        EXPECT_EQ(other->appServer().AS_GetProviderNames().toList().size(), 12);
    }

    others.pop_back();
    EXPECT_TRUE(working.workUntil([&] {
        std::unique_ptr<SocketConnection> again = desk.connection();
        return errorOf([&] { again->appServer(); }).isEmpty();
    })) << "a link closed makes room for another";
    EXPECT_EQ(desk.serverProcesses().size(), 1);
    working.report("a fourth link of three");
}

TEST_F(HostileLoadTest, LinksNotLoggedInCountApartAndAreClosedAfterTheLoginTimeout) {
    desk.setSetting(QStringLiteral("FOLIO_LINK_LIMIT"), QStringLiteral("2"));
    desk.setSetting(QStringLiteral("FOLIO_LOGIN_PENDING_LIMIT"), QStringLiteral("4"));
    desk.setSetting(QStringLiteral("FOLIO_LOGIN_TIMEOUT"), QStringLiteral("2"));
    desk.startSocketServer();
    Desk working(desk);
    ASSERT_TRUE(working.work());

    // Three connections create the module and never log in.
    Probes waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(Probe::tcp(desk.port()));
        const com::Message answer = waiting.back()->ask(createPrincipal());
        ASSERT_EQ(answer.kind, com::Message::Kind::Object) << answer.text.toStdString();
    }
    // They hold no place of a desk that logs in: the second desk is served,
    // a third is beyond the limit of two.
    std::unique_ptr<SocketConnection> second = desk.connection();
    EXPECT_EQ(errorOf([&] { second->appServer(); }), QString());
    std::unique_ptr<SocketConnection> third = desk.connection();
    EXPECT_EQ(errorOf([&] { third->appServer(); }),
              QStringLiteral("O servidor de aplicação já atende 2 conexões, o seu limite "
                             "(FOLIO_LINK_LIMIT); tente novamente quando uma estação sair"));
    // Those not logged in have a limit of their own (once a desk has left:
    // at the limit of desks no further link is taken at all).
    second.reset();
    ASSERT_TRUE(working.workUntil([&] {
        std::unique_ptr<Probe> fourth = Probe::tcp(desk.port());
        const bool taken = fourth->ask(createPrincipal()).kind == com::Message::Kind::Object;
        if (taken) {
            waiting.push_back(std::move(fourth));
        }
        return taken;
    }));
    std::unique_ptr<Probe> beyond = Probe::tcp(desk.port());
    EXPECT_EQ(beyond->ask(createPrincipal()).text,
              QStringLiteral("O servidor de aplicação já tem 4 conexões que ainda não entraram "
                             "com usuário e senha, o seu limite (FOLIO_LOGIN_PENDING_LIMIT); "
                             "tente novamente em instantes"));

    // None logs in within the timeout: each is closed, and so is one that
    // never asked for its module; the desks logged in stay.
    std::unique_ptr<Probe> silent = Probe::tcp(desk.port());
    ASSERT_TRUE(silent->connected());
    waiting.push_back(std::move(silent));
    for (size_t i = 0; i < waiting.size(); ++i) {
        Probe* probe = waiting[i].get();
        EXPECT_TRUE(working.workUntil([probe] { return probe->closedByPeer(0); })) << "probe " << i;
    }
    QThread::msleep(500);
    EXPECT_TRUE(working.work()) << "a desk logged in is not closed";
    std::unique_ptr<SocketConnection> next = desk.connection();
    EXPECT_EQ(errorOf([&] { next->appServer(); }), QString());
    working.report("links that never log in");
}

TEST_F(HostileLoadTest, NeitherTheSocketServerNorServerFolioLeavesACoreDump) {
    desk.startSocketServer();
    Desk working(desk);
    ASSERT_TRUE(working.work());
    ASSERT_EQ(desk.serverProcesses().size(), 1);
    for (const qint64 pid : {desk.socketServerProcess(), desk.serverProcesses().first()}) {
        QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
        ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
        QByteArray core;
        for (const QByteArray& line : limits.readAll().split('\n')) {
            if (line.startsWith("Max core file size")) {
                core = line.simplified();
            }
        }
        EXPECT_EQ(core, QByteArray("Max core file size 0 0 bytes")) << "process " << pid;
    }
}

TEST_F(HostileLoadTest, ServerFolioKeepsDescriptorsInReserveForTheLinksItServes) {
    desk.setDescriptorLimit(160);
    desk.startServerByHand();
    desk.setDescriptorLimit(0);
    desk.startSocketServer();
    Desk working(desk);
    ASSERT_TRUE(working.work());

    const QString path =
        com::LocalServer::classObjectPath(desk.runtimeFolder(), server::CLASS_RDMPrincipal);
    const com::Message create = com::Message::create(com::guidText(server::CLASS_RDMPrincipal));
    Probes links;
    int served = 0;
    QStringList refusals;
    for (int i = 0; i < 150; ++i) {
        links.push_back(Probe::local(path));
        const com::Message answer = links.back()->ask(create);
        if (answer.kind == com::Message::Kind::Object) {
            ++served;
        } else {
            refusals.append(answer.text);
        }
        ASSERT_TRUE(working.work(1)) << "after " << i << " links";
    }
    std::printf("ServerFolio with 160 descriptors: %d links served, %lld refused\n", served,
                qlonglong(refusals.size()));
    ASSERT_FALSE(refusals.isEmpty());
    EXPECT_GT(served, 20);
    refusals.removeDuplicates();
    EXPECT_EQ(refusals,
              QStringList{QStringLiteral(
                  "O servidor de aplicação não tem descritores de arquivo livres para mais uma "
                  "conexão (limite de 160); tente novamente quando uma estação sair")});

    links.clear();
    Desk next(desk);
    EXPECT_TRUE(working.workUntil([&] { return next.work(1); })) << "links are served again";
    EXPECT_EQ(desk.serverProcesses().size(), 1) << "no second ServerFolio, none ended";
    working.report("150 links, 160 descriptors");
}
