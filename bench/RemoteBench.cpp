// The socket transport end to end: a client in this process, the real
// socket server and the real ServerFolio started on demand, each run with a
// registry, runtime folder and port of their own.
//
//   roundtrip       a trivial call (AS_GetProviderNames on RDMPrincipal)
//                   against a bare echo through the same two hops: TCP to the
//                   socket server, then a Unix socket to a process that the
//                   socket server started the same way (folio-bench-echo)
//   book10k_remote  fetching a book with its 10,000 copies through dspLivro
//                   against the raw fbclient fetch of the same rows, with the
//                   same statements prepared once, from the same Firebird
//                   server

#include "bench/Bench.h"
#include "bench/BenchEcho.h"
#include "bench/ModuleCalls.h"
#include "bench/RawFirebird.h"
#include "bench/Rig.h"

#include "platform/com/Frame.h"
#include "platform/com/Message.h"
#include "platform/data/DataPacket.h"
#include "platform/provider/AppServer.h"
#include "platform/socket/SocketConnection.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"

#include <firebird/Interface.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace folio;
using namespace folio::bench;
using provider::IAppServer;

namespace {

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
    if (!scratch.isOnServer()) {
        onServer = ScratchDatabase::onServer(QStringLiteral("folio-bench-remote"),
                                             ScratchDatabase::configuredForcedWrites());
        database = onServer.get();
    }
    database->exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
    database->exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                  "VALUES (1, 1, 'DOM CASMURRO', ?)"),
                   {Variant(Copies)});
    database->exec(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
            "WHILE (I <= %1) DO BEGIN "
            "INSERT INTO LIVRO_ITEM VALUES (:I, 1, :I, 'D', DATE '2024-01-01' + MOD(:I, 365)); "
            "I = I + 1; END END")
            .arg(Copies));

    Rig rig(database->settings());
    std::unique_ptr<socket::SocketConnection> connection = rig.connection();
    IAppServer& remote = connection->appServer();
    const Variant params = bookParams(1);
    // The packet must hold the book with every copy; checked once, outside
    // the timing, as the raw side checks only the number of rows.
    if (data::DataPacket::decode(openBook(remote, params)).rows.value(0).details.value(0).size() !=
        Copies) {
        throw Error(QStringLiteral("the book came without its %1 copies").arg(Copies));
    }

    // The raw side: the book's and the copies' statements of dspLivro sent
    // straight through fbclient, over an attachment of this process to the
    // same server.
    raw::BookOpen rawOpen(database->connection().attachment());
    auto raw = [&] { rawOpen.open(1, Copies); };

    Rounds rounds;
    rounds.samples = 31;
    rounds.unit = QStringLiteral("fetch");
    Comparison comparison = compare(
        rounds, [&] { openBook(remote, params); }, raw);
    Figure figure =
        comparison.figure(QStringLiteral("over the socket server"), QStringLiteral("raw fetch"));
    if (onServer) {
        // The line ends with the engine of the scratch database, which this figure left aside.
        figure.detail += QStringLiteral(
            "; on a database of the Firebird server at localhost, not the scratch one");
    }
    return figure;
}
