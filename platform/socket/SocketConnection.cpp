#include "platform/socket/SocketConnection.h"

#include "platform/com/Frame.h"
#include "platform/socket/SocketPort.h"
#include "platform/variant/Error.h"
#include "platform/variant/Wipe.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The link is a plain POSIX socket rather than a QTcpSocket. Every call is
// synchronous on the desk's thread, and the wait is ours to shape: poll in
// slices, the CallWait between them, a deadline. A QTcpSocket would either
// block in its waitFor functions with nothing painted meanwhile, or need an
// event loop, which would also deliver the user's input in the middle of a
// call. The socket needs no Qt Network either, and looks up no host name.

namespace folio::socket {

using com::Message;

namespace {

CallWait* installedWait = nullptr;

} // namespace

void SocketConnection::setCallWait(CallWait* wait) {
    installedWait = wait;
}

// The time of one call: its deadline, and the CallWait it shows once it has
// waited long enough.
class SocketConnection::Waiting {
public:
    explicit Waiting(SocketConnection& connection) : connection_(connection), wait_(installedWait) {
        elapsed_.start();
    }
    ~Waiting() {
        if (begun_) {
            wait_->end();
        }
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

    // Waits until the socket is ready for events (or has failed, which the
    // next send or receive reports); closes the connection and throws when
    // the call's time is up.
    void until(short events) {
        const qint64 limit = qint64(connection_.CallTimeout) * 1000;
        for (;;) {
            if (!connection_.isOpen()) {
                throw Error(socketErrorText(ENOTCONN, "recv"), ENOTCONN);
            }
            const qint64 waited = elapsed_.elapsed();
            if (waited >= limit) {
                connection_.close();
                throw Error(
                    callTimeoutText(connection_.Address, connection_.Port, connection_.CallTimeout),
                    ETIMEDOUT);
            }
            qint64 slice = limit - waited;
            if (wait_) {
                if (!begun_ && waited >= CallWait::BusyAfterMs) {
                    begun_ = true;
                    wait_->begin();
                }
                if (begun_) {
                    wait_->idle();
                    slice = qMin<qint64>(slice, CallWait::SliceMs);
                } else {
                    slice = qMin<qint64>(slice, CallWait::BusyAfterMs - waited);
                }
            }
            pollfd ready{connection_.socket_, events, 0};
            const int result = ::poll(&ready, 1, int(qMax<qint64>(slice, 1)));
            if (result > 0) {
                return;
            }
            if (result < 0 && errno != EINTR) {
                connection_.fail(errno, "poll");
            }
        }
    }

private:
    SocketConnection& connection_;
    CallWait* wait_;
    QElapsedTimer elapsed_;
    bool begun_ = false;
};

QString socketErrorText(int error, const char* api) {
    return QStringLiteral("Windows socket error: %1 (%2), on API '%3'")
        .arg(QString::fromLocal8Bit(std::strerror(error)))
        .arg(error)
        .arg(QLatin1String(api));
}

QString callTimeoutText(const QString& address, quint16 port, int seconds) {
    return QStringLiteral("O servidor não respondeu em %1 segundos (servidor de soquete em %2, "
                          "porta %3) e a conexão foi fechada; a próxima operação abre uma nova. "
                          "Se você estava salvando, o servidor pode ter gravado os dados mesmo "
                          "assim: clicar em \"Salvar\" de novo é seguro, o que já foi gravado "
                          "não é gravado duas vezes !")
        .arg(seconds)
        .arg(address)
        .arg(port);
}

QString linkLostDuringCallText() {
    return QStringLiteral("A conexão com o servidor caiu durante a operação; a próxima operação "
                          "abre uma nova. Se você estava salvando, os dados podem ter sido "
                          "gravados: clicar em \"Salvar\" de novo é seguro, o que já foi gravado "
                          "não é gravado duas vezes !");
}

SocketConnection::SocketConnection() : Port(socketPort()), CallTimeout(callTimeout()) {}

SocketConnection::~SocketConnection() {
    Q_ASSERT(!calling_);
    close();
}

void SocketConnection::fail(int error, const char* api) {
    // A link that breaks in a call of an open connection may have taken the
    // request with it, or only its answer; the opening's own failures are
    // told as the socket error alone.
    const bool opened = appServerObject_ != 0;
    close();
    QString message = socketErrorText(error, api);
    if (opened) {
        message += QLatin1Char('\n') + linkLostDuringCallText();
    }
    throw Error(message, error);
}

void SocketConnection::open() {
    if (isOpen()) {
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Port);
    if (inet_pton(AF_INET, Address.toLatin1().constData(), &address.sin_addr) != 1) {
        throw Error(socketErrorText(EINVAL, "connect"), EINVAL);
    }
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        const int error = errno;
        throw Error(socketErrorText(error, "socket"), error);
    }
    int result;
    do {
        result = ::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        const int error = errno;
        ::close(handle);
        throw Error(socketErrorText(error, "connect"), error);
    }
    // Requests and answers are small and alternate: send each at once.
    const int one = 1;
    ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    socket_ = handle;

    // An error answer to the creation leaves the connection closed as well.
    opening_ = true;
    struct Opened {
        bool& opening;
        ~Opened() { opening = false; }
    } opened{opening_};
    try {
        const Message answer = call(Message::create(ServerName));
        if (answer.kind != Message::Kind::Object) {
            throw Error(
                QStringLiteral("The socket server answered the creation of %1 with no object")
                    .arg(ServerName));
        }
        appServerObject_ = answer.object;
        if (onOpened) {
            onOpened(*this);
        }
    } catch (...) {
        close();
        throw;
    }
    appServer_ = std::make_unique<RemoteAppServer>(*this, appServerObject_);
    ++openings_;
}

void SocketConnection::close() {
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    appServerObject_ = 0;
}

provider::IAppServer& SocketConnection::appServer() {
    open();
    return *appServer_;
}

QList<qint32> SocketConnection::idsOfNames(quint64 object, const QStringList& names) {
    const Message answer = call(Message::getIds(object, names));
    if (answer.kind != Message::Kind::Ids || answer.dispids.size() != names.size()) {
        throw Error(QStringLiteral("The server answered a name lookup with something else"));
    }
    return answer.dispids;
}

Variant SocketConnection::invoke(quint64 object, qint32 dispid, quint32 flags, VariantList& args) {
    const Message answer = call(Message::invoke(object, dispid, flags, args));
    if (answer.kind != Message::Kind::Result) {
        throw Error(QStringLiteral("The server answered a call with something else"));
    }
    for (const auto& ref : answer.refs) {
        if (ref.first >= 0 && ref.first < args.size()) {
            args[ref.first] = ref.second;
        }
    }
    return answer.value;
}

Variant SocketConnection::invokeByName(const QString& name, quint32 flags, VariantList args) {
    const QList<qint32> ids = idsOfNames(appServerObject_, {name});
    return invoke(appServerObject_, ids.first(), flags, args);
}

void SocketConnection::release(quint64 object) {
    call(Message::release(object));
}

Message SocketConnection::call(const Message& request) {
    if (!isOpen()) {
        throw Error(socketErrorText(ENOTCONN, "send"), ENOTCONN);
    }
    if (calling_) {
        throw Error(QStringLiteral("A call of this connection is still waiting for its answer"));
    }
    calling_ = true;
    struct Done {
        bool& calling;
        ~Done() { calling = false; }
    } done{calling_};
    Waiting waiting(*this);
    {
        // A request may carry a password (a login): its bytes are
        // overwritten once sent.
        QByteArray encoded = request.encode();
        QByteArray frame = com::frameOf(encoded);
        wipe(encoded);
        sendAll(frame, waiting);
        wipe(frame);
    }
    // The answer's header and as much of it as has come, in one read; the
    // rest of a long answer follows.
    inbox_.clear();
    // The answer cannot be there yet: wait for it first, rather than try a
    // read that fails and then wait.
    waiting.until(POLLIN);
    receiveAtLeast(com::FrameHeaderSize, waiting);
    const quint32 length = com::frameLength(inbox_.constData());
    if (length == 0 || length > com::MaxMessageSize) {
        close();
        throw Error(
            QStringLiteral("The socket server sent a frame of %1 bytes, which is not allowed")
                .arg(length));
    }
    receiveAtLeast(com::FrameHeaderSize + qsizetype(length), waiting);
    if (inbox_.size() != com::FrameHeaderSize + qsizetype(length)) {
        close();
        throw Error(QStringLiteral("The socket server sent more than its answer"));
    }
    Message answer;
    try {
        answer = Message::decode(inbox_.mid(com::FrameHeaderSize));
    } catch (const Error&) {
        close();
        throw;
    }
    if (answer.kind == Message::Kind::Error) {
        throw Error(answer.text, answer.code);
    }
    return answer;
}

void SocketConnection::sendAll(const QByteArray& bytes, Waiting& waiting) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t sent = ::send(socket_, data, size_t(left), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The server takes no more for now.
                waiting.until(POLLOUT);
                continue;
            }
            fail(errno, "send");
        }
        data += sent;
        left -= sent;
    }
}

void SocketConnection::receiveAtLeast(qsizetype size, Waiting& waiting) {
    constexpr qsizetype Chunk = 64 * 1024;
    while (inbox_.size() < size) {
        const qsizetype had = inbox_.size();
        const qsizetype room = qMax(size - had, Chunk);
        inbox_.resize(had + room);
        const ssize_t received = ::recv(socket_, inbox_.data() + had, size_t(room), MSG_DONTWAIT);
        if (received < 0) {
            const int error = errno;
            inbox_.resize(had);
            if (error == EINTR) {
                continue;
            }
            if (error == EAGAIN || error == EWOULDBLOCK) {
                waiting.until(POLLIN);
                continue;
            }
            fail(error, "recv");
        }
        inbox_.resize(had + received);
        if (received == 0) {
            // The socket server closed the link.
            fail(ECONNRESET, "recv");
        }
    }
}

} // namespace folio::socket
