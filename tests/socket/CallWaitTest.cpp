// A desk never freezes without a word: a slow call shows that the desk
// waits, and a call that gets no answer within its time limit fails with a
// message saying so, closing the connection so that the next call opens a
// fresh one. The socket server is a stand-in that answers late or never.
#include "platform/socket/CallWait.h"
#include "platform/socket/SocketConnection.h"
#include "platform/socket/SocketPort.h"
#include "platform/variant/Error.h"
#include "tests/socket/FakeSocketServer.h"
#include "tests/support/Helpers.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace folio;
using folio::com::Message;
using folio::socket::CallWait;
using folio::socket::SocketConnection;
using folio::test::FakeSocketServer;

namespace {

// Creates answer object 1; calls get a result after delayMs, except on the
// connections named silent, where they get none.
FakeSocketServer::Answerer answering(int delayMs, QList<int> silent = {}) {
    // Everything is captured by value, because the answerer is used long after this function has
    // returned.
    return [=](int connection, const Message& request) -> std::optional<FakeSocketServer::Answer> {
        if (request.kind == Message::Kind::Create) {
            return FakeSocketServer::Answer{Message::objectAnswer(1)};
        }
        // The Create request was already answered above, even on a silent connection. Opening
        // therefore succeeds, and it is the method call that stays without an answer.
        if (silent.contains(connection)) {
            return std::nullopt;
        }
        return FakeSocketServer::Answer{
            Message::resultAnswer(Variant(QStringLiteral("dspLivro")), {}), delayMs};
    };
}

std::unique_ptr<SocketConnection> connectionTo(const FakeSocketServer& server, int timeout) {
    auto connection = std::make_unique<SocketConnection>();
    connection->ServerName = QStringLiteral("ServerFolio.RDMPrincipal");
    connection->Port = server.port();
    connection->CallTimeout = timeout;
    return connection;
}

// Counts the calls, so that a test can tell a wait that was shown and ended from one that never
// began.
struct CountingWait : CallWait {
    int begun = 0;
    int idled = 0;
    int ended = 0;
    void begin() override { ++begun; }
    void idle() override { ++idled; }
    void end() override { ++ended; }
};

class InstalledWait {
public:
    // The wait is registered for all connections and held by pointer. Tests declare this object
    // after the wait, so it is destroyed first and the pointer is cleared before the wait goes
    // away.
    explicit InstalledWait(CallWait& wait) { SocketConnection::setCallWait(&wait); }
    ~InstalledWait() { SocketConnection::setCallWait(nullptr); }
};

} // namespace

TEST(CallTimeout, AnUnansweredCallFailsSayingSoAndTheNextCallOpensAFreshConnection) {
    // Only connection 0 is silent. The connection opened after the timeout is number 1 and gets
    // its answer at once, which is what the second half of the test relies on.
    FakeSocketServer server(answering(0, {0}));
    std::unique_ptr<SocketConnection> connection = connectionTo(server, 1);

    QString error;
    int code = 0;
    // Both the text and the code of the error are needed, so it is caught here by hand.
    try {
        connection->appServer().AS_GetProviderNames();
    } catch (const Error& failure) {
        error = failure.message();
        code = int(failure.code());
    }
    EXPECT_EQ(error, socket::callTimeoutText(QStringLiteral("127.0.0.1"), server.port(), 1));
    EXPECT_TRUE(error.contains(QStringLiteral("O servidor não respondeu em 1 segundos")));
    EXPECT_TRUE(error.contains(QStringLiteral("clicar em \"Salvar\" de novo é seguro")));
    EXPECT_EQ(code, ETIMEDOUT);
    EXPECT_FALSE(connection->isOpen()) << "the connection was closed";

    // Nothing reopens the connection explicitly: asking for appServer() again is enough.
    EXPECT_EQ(connection->appServer().AS_GetProviderNames(), Variant(QStringLiteral("dspLivro")));
    EXPECT_EQ(server.connections(), 2) << "the next call opened a connection of its own";
}

TEST(CallTimeout, ASlowAnswerWithinTheLimitIsTakenAndShowsTheDeskWaiting) {
    // 1.2 seconds is long enough for the wait to be shown and well below the limit of 5 seconds.
    FakeSocketServer server(answering(1200));
    std::unique_ptr<SocketConnection> connection = connectionTo(server, 5);
    CountingWait wait;
    InstalledWait installed(wait);

    EXPECT_EQ(connection->appServer().AS_GetProviderNames(), Variant(QStringLiteral("dspLivro")));
    EXPECT_EQ(wait.begun, 1);
    // Only a lower bound is checked, since the number of turns depends on timing; begin and end
    // must each come exactly once.
    EXPECT_GT(wait.idled, 3) << "the desk is given its turn while it waits";
    EXPECT_EQ(wait.ended, 1);
    EXPECT_TRUE(connection->isOpen());
}

TEST(CallTimeout, AQuickAnswerShowsNoWait) {
    FakeSocketServer server(answering(0));
    std::unique_ptr<SocketConnection> connection = connectionTo(server, 5);
    CountingWait wait;
    InstalledWait installed(wait);
    connection->appServer().AS_GetProviderNames();
    // An answer that comes at once must not even start the display, or each ordinary call would
    // make it flicker.
    EXPECT_EQ(wait.begun, 0);
    EXPECT_EQ(wait.ended, 0);
}

TEST(CallTimeout, ACallMadeWhileTheConnectionWaitsIsRefused) {
    // The delay has to be long enough for begin to be called, because the second call is made from
    // there.
    FakeSocketServer server(answering(1000));
    std::unique_ptr<SocketConnection> connection = connectionTo(server, 5);
    struct Reentering : CallWait {
        SocketConnection* connection = nullptr;
        QString refusal;
        void begin() override {
            // This runs inside the outer call, on the same connection. The error is caught here so
            // that it does not unwind through the call that is still waiting.
            refusal = test::errorOf([&] { connection->appServer().AS_GetProviderNames(); });
        }
        void idle() override {}
        void end() override {}
    } wait;
    wait.connection = connection.get();
    InstalledWait installed(wait);
    // The refused call must not disturb the outer one, which still receives its own answer.
    EXPECT_EQ(connection->appServer().AS_GetProviderNames(), Variant(QStringLiteral("dspLivro")));
    EXPECT_EQ(wait.refusal,
              QStringLiteral("A call of this connection is still waiting for its answer"));
}

TEST(CallTimeout, TheSettingIsAPositiveNumberOfSeconds) {
    const QByteArray saved = qgetenv("FOLIO_CALL_TIMEOUT");
    struct Case {
        const char* value;
        int seconds; // 0: refused
    };
    // An empty value gives the default of 120 seconds, and blanks around a number are ignored.
    // Zero, negative, fractional and non-numeric values are refused, and so is 100000 as too
    // large.
    const Case cases[] = {{"", 120}, {"5", 5},   {" 30 ", 30}, {"0", 0},
                          {"-1", 0}, {"abc", 0}, {"1.5", 0},   {"100000", 0}};
    for (const Case& item : cases) {
        qputenv("FOLIO_CALL_TIMEOUT", item.value);
        if (item.seconds > 0) {
            EXPECT_EQ(socket::callTimeout(), item.seconds) << item.value;
        } else {
            EXPECT_THROW(socket::callTimeout(), Error) << item.value;
        }
    }
    // A null array means the variable was unset before, while an empty one means it was set to
    // nothing. Each state is put back as it was, so later tests see the same environment.
    if (saved.isNull()) {
        qunsetenv("FOLIO_CALL_TIMEOUT");
    } else {
        qputenv("FOLIO_CALL_TIMEOUT", saved);
    }
}
