// The socket transport end to end: a client in this process, the real
// socket server and the real ServerFolio started on demand, each run with a
// registry, runtime folder and port of their own.
//
//   roundtrip       a trivial call (AS_GetProviderNames on RDMPrincipal)
//                   against a bare echo through the same two hops: TCP to the
//                   socket server, then a Unix socket to a process that the
//                   socket server started the same way (folio-bench-echo)
//   book10k_remote  fetching a book with its 10,000 copies through dspLivro
//                   against the same fetch from a module in this process

#include "bench/Bench.h"
#include "bench/BenchEcho.h"

#include "platform/com/ComServer.h"
#include "platform/com/Frame.h"
#include "platform/com/Guid.h"
#include "platform/com/Message.h"
#include "platform/com/Registry.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Params.h"
#include "platform/provider/AppServer.h"
#include "platform/socket/SocketConnection.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace folio;
using namespace folio::bench;
using provider::IAppServer;

namespace {

QString besideThisProgram(const QString& name) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

// A registry, runtime folder and port of its own, ServerFolio registered
// there and the socket server running; the programs get the database of
// settings through FOLIO_DATABASE.
class Rig {
public:
    explicit Rig(const db::ConnectionSettings& settings) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port_ = probe.serverPort();
        probe.close();
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("FOLIO_REGISTRY"), registryPath());
        environment_.insert(QStringLiteral("FOLIO_RUNTIME_DIR"), runtimeFolder());
        environment_.insert(QStringLiteral("FOLIO_SOCKET_PORT"), QString::number(port_));
        environment_.insert(QStringLiteral("FOLIO_DATABASE"), settings.database);
        environment_.insert(QStringLiteral("FOLIO_DB_USER"), settings.userName);
        environment_.insert(QStringLiteral("FOLIO_DB_PASSWORD"), settings.password);
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess registration;
        registration.setProcessEnvironment(environment_);
        registration.start(besideThisProgram(QStringLiteral("ServerFolio")),
                           {QStringLiteral("-regserver")});
        if (!registration.waitForFinished(30000) ||
            registration.exitStatus() != QProcess::NormalExit || registration.exitCode() != 0) {
            throw Error(QStringLiteral("ServerFolio -regserver failed"));
        }
        socketServer_.setProcessEnvironment(environment_);
        socketServer_.setProcessChannelMode(QProcess::ForwardedChannels);
        socketServer_.start(besideThisProgram(QStringLiteral("folio-socket-server")), {});
        const bool listening = waitFor([&] {
            QTcpSocket connection;
            connection.connectToHost(QHostAddress::LocalHost, port_);
            return connection.waitForConnected(100) ||
                   socketServer_.state() == QProcess::NotRunning;
        });
        if (!listening || socketServer_.state() == QProcess::NotRunning) {
            throw Error(QStringLiteral("the socket server does not listen"));
        }
    }

    ~Rig() {
        // Their links gone, the programs started on demand end by themselves
        // and withdraw their classes; the folder goes after that.
        socketServer_.kill();
        socketServer_.waitForFinished(5000);
        waitFor(
            [&] { return QDir(runtimeFolder()).entryList(QDir::System | QDir::Files).isEmpty(); },
            5000);
    }

    QString registryPath() const { return folder_.filePath(QStringLiteral("registry.json")); }
    QString runtimeFolder() const { return folder_.filePath(QStringLiteral("run")); }
    quint16 port() const { return port_; }

    std::unique_ptr<socket::SocketConnection> connection() const {
        auto connection = std::make_unique<socket::SocketConnection>();
        connection->ServerName = QStringLiteral("ServerFolio.RDMPrincipal");
        connection->Port = port_;
        return connection;
    }

    // The echo's class, with folio-bench-echo as its local server.
    void registerEcho() const {
        com::Registry registry(registryPath());
        const QString key = QStringLiteral("CLSID\\") + com::guidText(EchoClassId);
        registry.setValue(key, QString(), QStringLiteral("Bare echo"));
        registry.setValue(key, QStringLiteral("Sockets"), QStringLiteral("1"));
        registry.setValue(key + QStringLiteral("\\LocalServer32"), QString(),
                          com::ComServer::localServerValue(
                              besideThisProgram(QStringLiteral("folio-bench-echo"))));
        registry.setValue(EchoProgId + QStringLiteral("\\Clsid"), QString(),
                          com::guidText(EchoClassId));
    }

private:
    QTemporaryDir folder_;
    quint16 port_ = 0;
    QProcessEnvironment environment_;
    QProcess socketServer_;
};

// A client that sends frames as they are and reads frames back, with the
// socket connection's own blocking calls: the bare side of the round trip.
class RawClient {
public:
    explicit RawClient(quint16 port) {
        handle_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(handle_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(handle_);
            throw Error(QStringLiteral("cannot reach the socket server"));
        }
        const int one = 1;
        ::setsockopt(handle_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawClient() { ::close(handle_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    QByteArray call(const QByteArray& frame) {
        for (qsizetype sent = 0; sent < frame.size();) {
            const ssize_t n = ::send(handle_, frame.constData() + sent, size_t(frame.size() - sent),
                                     MSG_NOSIGNAL);
            if (n <= 0) {
                throw Error(QStringLiteral("the echo went away"));
            }
            sent += n;
        }
        char header[com::FrameHeaderSize];
        receive(header, sizeof header);
        QByteArray message(qsizetype(com::frameLength(header)), Qt::Uninitialized);
        receive(message.data(), message.size());
        return message;
    }

private:
    void receive(char* data, qsizetype size) {
        while (size > 0) {
            const ssize_t n = ::recv(handle_, data, size_t(size), 0);
            if (n <= 0) {
                throw Error(QStringLiteral("the echo went away"));
            }
            data += n;
            size -= n;
        }
    }

    int handle_ = -1;
};

} // namespace

FOLIO_BENCHMARK(roundtrip, 1.5) {
    // ServerFolio's database stays closed: the call needs none.
    Rig rig(scratch.settings());
    rig.registerEcho();
    std::unique_ptr<socket::SocketConnection> connection = rig.connection();
    IAppServer& server = connection->appServer();
    if (server.AS_GetProviderNames().toList().isEmpty()) {
        throw Error(QStringLiteral("RDMPrincipal has no providers"));
    }

    RawClient echo(rig.port());
    const com::Message created =
        com::Message::decode(echo.call(com::frameOf(com::Message::create(EchoProgId).encode())));
    if (created.kind != com::Message::Kind::Object) {
        throw Error(QStringLiteral("the echo was not created: %1").arg(created.text));
    }
    // The very request that the trivial call sends.
    const QByteArray request =
        com::frameOf(com::Message::invoke(1, IAppServer::DispidGetProviderNames, 1, {}).encode());
    if (echo.call(request) != request.mid(com::FrameHeaderSize)) {
        throw Error(QStringLiteral("the echo answered something else"));
    }

    Rounds rounds;
    // Short samples, many of them: a round trip depends on where the
    // scheduler puts four processes, and neighbouring samples share that.
    rounds.samples = 201;
    rounds.repeat = 25;
    rounds.unit = QStringLiteral("round trip");
    Comparison comparison = compare(
        rounds, [&] { server.AS_GetProviderNames(); }, [&] { echo.call(request); });
    return comparison.figure(QStringLiteral("AS_GetProviderNames"), QStringLiteral("bare echo"));
}

FOLIO_BENCHMARK(book10k_remote, 1.3) {
    constexpr int Copies = 10000;
    // Two processes open the database, ServerFolio and this one: the
    // embedded engine lets one process at a time hold a file, so an embedded
    // scratch database gives way to one on the Firebird server.
    std::unique_ptr<ScratchDatabase> onServer;
    ScratchDatabase* database = &scratch;
    if (!scratch.onServer()) {
        const QByteArray host = qgetenv("FOLIO_BENCH_SERVER");
        qputenv("FOLIO_BENCH_SERVER", "localhost");
        try {
            onServer = std::make_unique<ScratchDatabase>(QStringLiteral("folio-bench-remote"));
        } catch (const Error&) {
            qputenv("FOLIO_BENCH_SERVER", host);
            throw;
        }
        qputenv("FOLIO_BENCH_SERVER", host);
        database = onServer.get();
    }
    database->exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
    database->exec(QStringLiteral("INSERT INTO LIVRO VALUES (1, 1, 'DOM CASMURRO', ?)"),
                   {Variant(Copies)});
    database->exec(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
            "WHILE (I <= %1) DO BEGIN "
            "INSERT INTO LIVRO_ITEM VALUES (:I, 1, :I, 'D', DATE '2024-01-01' + MOD(:I, 365)); "
            "I = I + 1; END END")
            .arg(Copies));
    database->connection().close();

    const Variant params = data::packParams({data::Param{
        QStringLiteral("IDLIVRO"), data::FieldType::Integer, data::ParamType::Input, Variant(1)}});
    // Both sides must deliver the book with every copy.
    auto fetch = [&](IAppServer& module) {
        Variant given = params;
        Variant owner;
        int records = 0;
        const Variant packet = module.AS_GetRecords(QString::fromLatin1(schema::dspLivro), -1,
                                                    records, 0, QString(), given, owner);
        if (data::DataPacket::decode(packet.toBytes()).rows.value(0).details.value(0).size() !=
            Copies) {
            throw Error(QStringLiteral("the book came without its %1 copies").arg(Copies));
        }
    };

    server::TfrmServidor window(database->settings());
    server::TRDMPrincipal local;
    Rig rig(database->settings());
    std::unique_ptr<socket::SocketConnection> connection = rig.connection();
    IAppServer& remote = connection->appServer();

    Rounds rounds;
    rounds.samples = 11;
    rounds.unit = QStringLiteral("fetch");
    Comparison comparison = compare(
        rounds, [&] { fetch(remote); }, [&] { fetch(local); });
    Figure figure =
        comparison.figure(QStringLiteral("over the socket server"), QStringLiteral("in process"));
    if (onServer) {
        // The line ends with the engine of the scratch database, which this figure left aside.
        figure.detail += QStringLiteral(
            "; on a database of the Firebird server at localhost, not the scratch one");
    }
    return figure;
}
