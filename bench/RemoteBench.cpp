#include "bench/RemoteBench.h"

#include "platform/com/ComServer.h"
#include "platform/com/Frame.h"
#include "platform/com/Guid.h"
#include "platform/com/LocalServer.h"
#include "platform/com/Message.h"
#include "platform/com/Registry.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Params.h"
#include "platform/db/Statement.h"
#include "platform/provider/AppServer.h"
#include "platform/socket/SocketConnection.h"
#include "platform/variant/Error.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace folio::bench {

namespace {

using provider::IAppServer;

// The class of the bare echo, registered in the rig's registry only.
const QUuid EchoClass{0x5EC40001, 0x0000, 0x4000, 0x80, 0x00, 0x46, 0x4F, 0x4C, 0x49, 0x4F, 0x00};
const QString EchoProgId = QStringLiteral("Folio.Echo");

QString besideThisProgram(const QString& name) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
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
// there and the socket server running.
class Rig {
public:
    explicit Rig(const db::ConnectionSettings& settings) : port_(freePort()) {
        if (!folder_.isValid()) {
            throw Error(QStringLiteral("no temporary folder"));
        }
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("FOLIO_REGISTRY"), registryPath());
        environment_.insert(QStringLiteral("FOLIO_RUNTIME_DIR"), runtimeFolder());
        environment_.insert(QStringLiteral("FOLIO_SOCKET_PORT"), QString::number(port_));
        environment_.insert(QStringLiteral("FOLIO_DATABASE"), settings.database);
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess registration;
        registration.setProcessEnvironment(environment_);
        registration.start(besideThisProgram(QStringLiteral("ServerFolio")),
                           {QStringLiteral("-regserver")});
        if (!registration.waitForFinished(30000) || registration.exitCode() != 0) {
            throw Error(QStringLiteral("ServerFolio -regserver failed"));
        }
        socketServer_.setProcessEnvironment(environment_);
        socketServer_.setProcessChannelMode(QProcess::ForwardedChannels);
        socketServer_.start(besideThisProgram(QStringLiteral("folio-socket-server")), {});
        const bool listening = waitFor([&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port_);
            return probe.waitForConnected(100);
        });
        if (!listening) {
            throw Error(QStringLiteral("the socket server does not listen"));
        }
    }

    ~Rig() {
        // Its links closing, an on-demand ServerFolio ends by itself and
        // withdraws its classes; the folder goes after that.
        socketServer_.kill();
        socketServer_.waitForFinished(5000);
        waitFor(
            [&] { return QDir(runtimeFolder()).entryList(QDir::System | QDir::Files).isEmpty(); },
            5000);
    }

    QString registryPath() const { return folder_.filePath(QStringLiteral("registry.json")); }
    QString runtimeFolder() const { return folder_.filePath(QStringLiteral("run")); }
    quint16 port() const { return port_; }

    std::unique_ptr<socket::SocketConnection> connection(const QString& progId) const {
        auto connection = std::make_unique<socket::SocketConnection>();
        connection->ServerName = progId;
        connection->Port = port_;
        return connection;
    }

    void registerEcho() const {
        com::Registry registry(registryPath());
        const QString key = QStringLiteral("CLSID\\") + com::guidText(EchoClass);
        registry.setValue(key, QString(), QStringLiteral("Echo"));
        registry.setValue(key, QStringLiteral("Sockets"), QStringLiteral("1"));
        // The socket server starts the echo as it starts ServerFolio: this
        // program, with "-Embedding" (see runEcho).
        registry.setValue(
            key + QStringLiteral("\\LocalServer32"), QString(),
            com::ComServer::localServerValue(QCoreApplication::applicationFilePath()));
        registry.setValue(EchoProgId + QStringLiteral("\\Clsid"), QString(),
                          com::guidText(EchoClass));
    }

private:
    QTemporaryDir folder_;
    quint16 port_;
    QProcessEnvironment environment_;
    QProcess socketServer_;
};

// A client that sends frames as they are and reads frames back: the bare
// side of the round trip, with the socket connection's own blocking I/O.
class RawClient {
public:
    explicit RawClient(quint16 port) {
        handle_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(handle_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw Error(QStringLiteral("cannot reach the socket server"));
        }
        const int one = 1;
        ::setsockopt(handle_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawClient() { ::close(handle_); }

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

// Interleaved samples: each times both sides `repeat` times, the order
// alternating; the figure is the median of the per-sample ratios.
struct Timing {
    double ratio;
    double measured;
    double baseline;
};

Timing compare(int samples, int repeat, const std::function<void()>& measured,
               const std::function<void()>& baseline) {
    auto timeOf = [repeat](const std::function<void()>& work) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < repeat; ++i) {
            work();
        }
        return double(timer.nsecsElapsed()) / 1e9 / repeat;
    };
    measured();
    baseline();
    std::vector<double> ratios, ours, theirs;
    for (int sample = 0; sample < samples; ++sample) {
        double a = 0;
        double b = 0;
        if (sample % 2 == 0) {
            a = timeOf(measured);
            b = timeOf(baseline);
        } else {
            b = timeOf(baseline);
            a = timeOf(measured);
        }
        ratios.push_back(a / b);
        ours.push_back(a);
        theirs.push_back(b);
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {median(ratios), median(ours), median(theirs)};
}

QString microseconds(double seconds) {
    return seconds < 1e-3 ? QStringLiteral("%1 us").arg(seconds * 1e6, 0, 'f', 0)
                          : QStringLiteral("%1 ms").arg(seconds * 1e3, 0, 'f', 1);
}

} // namespace

RemoteFigure roundtripFigure(const db::ConnectionSettings& settings) {
    Rig rig(settings);
    rig.registerEcho();

    std::unique_ptr<socket::SocketConnection> connection =
        rig.connection(QStringLiteral("ServerFolio.RDMPrincipal"));
    IAppServer& server = connection->appServer();
    if (server.AS_GetProviderNames().toList().isEmpty()) {
        throw Error(QStringLiteral("RDMPrincipal has no providers"));
    }

    RawClient bare(rig.port());
    bare.call(com::frameOf(com::Message::create(EchoProgId).encode()));
    // The same request the trivial call sends.
    const QByteArray request =
        com::frameOf(com::Message::invoke(1, IAppServer::DispidGetProviderNames, 1, {}).encode());
    if (bare.call(request) != request.mid(com::FrameHeaderSize)) {
        throw Error(QStringLiteral("the echo answered something else"));
    }

    const Timing timing = compare(
        201, 25, [&] { server.AS_GetProviderNames(); }, [&] { bare.call(request); });
    return {timing.ratio,
            QStringLiteral("AS_GetProviderNames %1, bare echo %2 per round trip (median of 201)")
                .arg(microseconds(timing.measured), microseconds(timing.baseline))};
}

RemoteFigure book10kRemoteFigure(const db::ConnectionSettings& settings) {
    constexpr int Copies = 10000;
    {
        db::Connection filler(settings);
        db::Statement(filler, QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"))
            .execute({});
        db::Statement(
            filler,
            QStringLiteral("INSERT INTO LIVRO VALUES (1, 1, 'DOM CASMURRO', %1)").arg(Copies))
            .execute({});
        db::Statement(
            filler,
            QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                "WHILE (I <= %1) DO BEGIN "
                "INSERT INTO LIVRO_ITEM VALUES (:I, 1, :I, 'D', DATE '2024-01-01' + MOD(:I, 365)); "
                "I = I + 1; END END")
                .arg(Copies))
            .execute({});
        filler.close();
    }

    data::Params key{data::Param{QStringLiteral("IDLIVRO"), data::FieldType::Integer,
                                 data::ParamType::Input, Variant(1)}};
    const Variant params = data::packParams(key);
    auto fetch = [&](IAppServer& module) {
        Variant given = params;
        Variant owner;
        int records = 0;
        const Variant packet = module.AS_GetRecords(QStringLiteral("dspLivro"), -1, records, 0,
                                                    QString(), given, owner);
        if (data::DataPacket::decode(packet.toBytes()).rows.value(0).details.value(0).size() !=
            Copies) {
            throw Error(QStringLiteral("the book came without its %1 copies").arg(Copies));
        }
    };

    server::TfrmServidor window(settings);
    server::TRDMPrincipal local;
    Rig rig(settings);
    std::unique_ptr<socket::SocketConnection> connection =
        rig.connection(QStringLiteral("ServerFolio.RDMPrincipal"));
    IAppServer& remote = connection->appServer();

    const Timing timing = compare(
        9, 2, [&] { fetch(remote); }, [&] { fetch(local); });
    return {timing.ratio,
            QStringLiteral("remote %1, in process %2 per fetch of %3 copies (median of 9)")
                .arg(microseconds(timing.measured), microseconds(timing.baseline))
                .arg(Copies)};
}

int runEcho() {
    const QString path =
        com::LocalServer::classObjectPath(com::LocalServer::runtimeDirectory(), EchoClass);
    QDir().mkpath(com::LocalServer::runtimeDirectory());
    QLocalServer server;
    QLocalServer::removeServer(path);
    if (!server.listen(path)) {
        return 1;
    }
    // Like a link of ServerFolio: frames cut out as they come, each answered
    // at once; the creation gets object 1, every later message goes back as
    // it came. Started on demand, it ends with its last link that created.
    auto links = std::make_shared<int>(0);
    QObject::connect(&server, &QLocalServer::newConnection, [&server, links] {
        QLocalSocket* socket = server.nextPendingConnection();
        auto reader = std::make_shared<com::FrameReader>();
        auto created = std::make_shared<bool>(false);
        QObject::connect(socket, &QLocalSocket::readyRead, [socket, reader, created, links] {
            reader->append(socket->readAll());
            QByteArray message;
            while (reader->next(message)) {
                if (!*created) {
                    *created = true;
                    ++*links;
                    socket->write(com::frameOf(com::Message::objectAnswer(1).encode()));
                } else {
                    socket->write(com::frameOf(message));
                }
            }
            socket->flush();
        });
        QObject::connect(socket, &QLocalSocket::disconnected, [socket, created, links] {
            socket->deleteLater();
            if (*created && --*links == 0) {
                QCoreApplication::quit();
            }
        });
    });
    const int result = QCoreApplication::exec();
    server.close();
    return result;
}

} // namespace folio::bench
