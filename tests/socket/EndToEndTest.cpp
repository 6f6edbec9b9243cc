// The lending desk over real TCP: the test is the client, the real socket
// server starts the real ServerFolio on demand, and both modules work on a
// real database, through the socket connection and the shared connection.
#include "platform/com/Dispatch.h"
#include "platform/com/Frame.h"
#include "platform/com/Message.h"
#include "platform/com/Registry.h"
#include "platform/socket/RemoteAppServer.h"
#include "platform/socket/SharedConnection.h"
#include "platform/socket/SocketConnection.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/Helpers.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <barrier>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

using namespace folio;
using namespace folio::data;
using folio::socket::RemoteAppServer;
using folio::socket::SharedConnection;
using folio::socket::SocketConnection;
using folio::test::ModuleClient;
using folio::test::RemoteDesk;
using folio::test::TestDatabase;

using folio::test::errorOf;
using folio::test::waitFor;

namespace {

// The first two providers are reached through the registration module, the last two through the
// loan module behind RDMEmprestimo.
const QString Editora = QStringLiteral("dspEditora");
const QString Livro = QStringLiteral("dspLivro");
const QString Emprestimo = QStringLiteral("dspEmprestimo");
const QString EmprestimoPesquisa = QStringLiteral("dspEmprestimoPesquisa");

// Google Test builds a new fixture for each test, so every test has a database and a desk of its
// own and may change rows, registry or settings freely. The socket server is not started here:
// some tests first need settings changed, a server started by hand, or nothing listening at all.
class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Publisher 1, reader 1 and book 1 with copies 1 and 2, both "D", are the rows the tests
        // name by key. Several tests count on these keys and on there being exactly two copies, so
        // a change here reaches them.
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (1, 1, 'DOM CASMURRO', 2)"));
        database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'D', CURRENT_DATE)"));
        database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (2, 1, 2, 'D', CURRENT_DATE)"));
        // With each generator at 100, the first key the server draws is 101. That keeps new rows
        // clear of the fixed ones and lets tests expect 101 outright.
        for (const char* generator : {"GEN_IDEDITORA", "GEN_IDLIVRO", "GEN_IDLIVRO_ITEM",
                                      "GEN_IDEMPRESTIMO", "GEN_IDEMPRESTIMO_ITEM"}) {
            database.exec(QStringLiteral("SET GENERATOR %1 TO 100").arg(QLatin1String(generator)));
        }
        desk.registerServer();
    }

    // The attachments of ServerFolio's links: each link has its own, from
    // its first fetch until its objects are released.
    int linkAttachments() {
        // CURRENT_CONNECTION leaves out the attachment this query runs on, and MON$SYSTEM_FLAG = 0
        // leaves out Firebird's own background attachments. The count covers whatever else is
        // attached, so it is only meaningful while no other client uses the database.
        return database
            .scalar(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS "
                                   "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                   "AND MON$SYSTEM_FLAG = 0"))
            .toInt();
    }

    // A new book with copies copies, as a client sends it: placeholder keys.
    static Delta newBook(const FieldDefs& fields, const QString& title, int copies) {
        // The book and its copies go in one change. The master's IDLIVRO is 0 and every copy
        // repeats that 0, so the server has to put the real key into both. With copies = 3 the
        // delta holds one insert with three nested inserts, whose IDLIVRO_ITEM placeholders 1, 2
        // and 3 keep them apart.
        Change book = test::insertOf(fields, {{QStringLiteral("IDLIVRO"), 0},
                                              {QStringLiteral("IDEDITORA"), 1},
                                              {QStringLiteral("LIVRO"), title},
                                              {QStringLiteral("QUANTIDADE"), copies}});
        const FieldDefs& copyFields = test::nestedFields(fields, QStringLiteral("sqlLivro_Item"));
        for (int i = 1; i <= copies; ++i) {
            // details[0] is the nested set of sqlLivro_Item, and its rows need that set's own
            // field definitions, not those of the book.
            book.details[0].append(test::insertOf(
                copyFields, {{QStringLiteral("IDLIVRO_ITEM"), i},
                             {QStringLiteral("IDLIVRO"), 0},
                             {QStringLiteral("ITEM"), i},
                             {QStringLiteral("STATUS"), QStringLiteral("D")},
                             {QStringLiteral("DATA_ENTRADA"), QDate::currentDate()}}));
        }
        return Delta{fields, {book}};
    }

    // The order of these two matters: desk is built from the database's name, and members are
    // destroyed in reverse, so the desk goes before the database it uses.
    TestDatabase database;
    RemoteDesk desk{database.name()};
};

} // namespace

namespace {

// A raw TCP link to the socket server, for what no well-behaved client sends.
class RawLink {
public:
    // A failed connect does not throw; it only leaves connected() false, and a test that depends
    // on the link has to ask.
    explicit RawLink(quint16 port) {
        handle_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(handle_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // Ten seconds is the longest a read waits. A server that neither answers nor closes then
        // fails the test instead of hanging it.
        timeval timeout{10, 0};
        ::setsockopt(handle_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    // Leaving the scope closes the link, which tests use to play a client that goes away.
    ~RawLink() { ::close(handle_); }
    bool connected() const { return connected_; }
    // Writing to a link the server has closed would raise SIGPIPE and end the whole test program;
    // MSG_NOSIGNAL turns that into an error result. The result is not looked at, so a failed send
    // shows only in what is received afterwards.
    void send(const QByteArray& bytes) {
        ::send(handle_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }
    // Whether the system took all of bytes at once (else it took a part or none).
    bool sendWithoutWaiting(const QByteArray& bytes) {
        // A full buffer gives -1 and a partly filled one a smaller count; both compare unequal to
        // the size and return false. After false the stream may end inside a frame, so nothing
        // more should be sent on this link.
        return ::send(handle_, bytes.constData(), size_t(bytes.size()),
                      MSG_NOSIGNAL | MSG_DONTWAIT) == bytes.size();
    }
    // The next answer, or an empty message when the server closed the link.
    QByteArray receive() {
        com::FrameReader reader;
        QByteArray message;
        char buffer[4096];
        // TCP keeps no message borders, so pieces of up to 4096 bytes are collected until the
        // reader has a whole frame.
        while (!reader.next(message)) {
            const ssize_t got = ::recv(handle_, buffer, sizeof buffer, 0);
            // Zero is an orderly close, -1 an error or the ten seconds running out. Callers cannot
            // tell these apart, since all of them come back as an empty message.
            if (got <= 0) {
                return {};
            }
            reader.append(QByteArray(buffer, qsizetype(got)));
        }
        return message;
    }
    // One request, one answer: the call blocks until the answer is there, so requests made this
    // way never overlap on the link.
    QByteArray ask(const QByteArray& frame) {
        send(frame);
        return receive();
    }
    // Waits, reading nothing, until the server closes or resets the link.
    bool waitUntilClosedByServer(int timeoutMs) {
        // Only POLLRDHUP is asked for, so answers waiting to be read do not end the wait. POLLHUP
        // and POLLERR are reported by poll without being asked for, which is how a reset is
        // noticed. When the time runs out poll returns 0 and the result is false.
        pollfd link{handle_, POLLRDHUP, 0};
        return ::poll(&link, 1, timeoutMs) == 1 &&
               (link.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }
    // True only for an orderly end of the stream. A received byte, a reset or the ten-second
    // timeout gives false, so a test using this also demands that the server sends nothing before
    // it closes. The byte read is consumed.
    bool closedByServer() {
        char byte;
        return ::recv(handle_, &byte, 1, 0) == 0;
    }

private:
    int handle_ = -1;
    bool connected_ = false;
};

} // namespace

// Follows one desk from its first request to a stored loan. The steps build on each other: the
// first fetch starts the server, the saved publisher is then searched for, and the loan saved
// through the second module is what the last search must find.
TEST_F(EndToEndTest, AClientFetchesAndSavesThroughBothModules) {
    desk.startSocketServer();
    // The socket server alone must not bring up ServerFolio; the first request does that.
    EXPECT_TRUE(desk.serverProcesses().isEmpty());
    std::unique_ptr<SocketConnection> connection = desk.connection();
    EXPECT_FALSE(connection->isOpen()) << "opened by the first request";

    // Registration module, through the socket connection.
    ModuleClient principal(connection->appServer());
    EXPECT_TRUE(desk.waitForServers(1)) << "started on demand";
    FieldDefs fields = principal.fetch(Editora).fields;
    // The field definitions come from the fetch just made, so the delta has the shape the provider
    // itself announced. Key 0 is a placeholder.
    ApplyResult saved = principal.apply(
        Editora,
        Delta{fields,
              {test::insertOf(fields, {{QStringLiteral("IDEDITORA"), 0},
                                       {QStringLiteral("EDITORA"), QStringLiteral("ROCCO")}})}});
    ASSERT_EQ(saved.errorCount, 0) << saved.errors.value(0).message.toStdString();
    // The path {0} names the first change of the delta. Its generator stood at 100, so the
    // placeholder 0 comes back as 101.
    EXPECT_EQ(test::valueSet(saved, {0}, QStringLiteral("IDEDITORA")), Variant(101))
        << "the server's key comes back";
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT EDITORA FROM EDITORA WHERE IDEDITORA = 101"))
                  .toString(),
              QStringLiteral("ROCCO"));
    DataPacket book = principal.fetch(Livro, {{QStringLiteral("IDLIVRO"), 1}});
    ASSERT_EQ(book.rows.size(), 1);
    EXPECT_EQ(book.rows[0].details[0].size(), 2) << "the copies travel nested";
    // The request sets the search and the fetch after it runs it, so their order is fixed. Of the
    // two publishers only ROCCO has "RO" in it; GARNIER does not, hence one row.
    principal.request(QStringLiteral("dspEditoraPesquisa"),
                      schema::makeSearchRequest(1, QStringLiteral("RO")));
    EXPECT_EQ(principal.fetch(QStringLiteral("dspEditoraPesquisa")).rows.size(), 1);

    // Loan module, through the shared connection over the same link.
    SharedConnection shared;
    shared.ParentConnection = connection.get();
    shared.ChildName = QStringLiteral("RDMEmprestimo");
    ModuleClient loans(shared.appServer());
    FieldDefs loanFields = loans.fetch(Emprestimo).fields;
    Change loan =
        test::insertOf(loanFields, {{QStringLiteral("IDEMPRESTIMO"), 0},
                                    {QStringLiteral("IDPESSOA"), 1},
                                    {QStringLiteral("DATA_EMPRESTIMO"), QDate::currentDate()}});
    // The line refers to its loan by the same placeholder 0 as the master, and lends copy 2, one
    // of the two set up as "D".
    loan.details[0] = {
        test::insertOf(test::nestedFields(loanFields, QStringLiteral("sqlEmprestimo_Item")),
                       {{QStringLiteral("IDEMPRESTIMO_ITEM"), 1},
                        {QStringLiteral("IDEMPRESTIMO"), 0},
                        {QStringLiteral("IDLIVRO_ITEM"), 2},
                        {QStringLiteral("DATA_PREVISTA"), QDate::currentDate().addDays(7)},
                        {QStringLiteral("DATA_DEVOLUCAO"), Variant::null()}})};
    ApplyResult lent = loans.apply(Emprestimo, Delta{loanFields, {loan}});
    ASSERT_EQ(lent.errorCount, 0) << lent.errors.value(0).message.toStdString();
    // The path {0, 0, 0} reads as first change, first nested set, first line. The line's
    // IDEMPRESTIMO turning from 0 into 101 shows that the master's new key was carried down to it.
    EXPECT_EQ(test::valueSet(lent, {0, 0, 0}, QStringLiteral("IDEMPRESTIMO")), Variant(101));
    // The delta held no change to LIVRO_ITEM, so the status going from "D" to "E" is the server
    // side's work.
    EXPECT_EQ(
        database.scalar(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = 2"))
            .toString(),
        QStringLiteral("E"));

    // The property was read once: the statement a request sets stays for the fetch.
    loans.request(EmprestimoPesquisa, schema::makeSearchRequest(0, QStringLiteral("101")));
    ModuleClient again(shared.appServer());
    EXPECT_EQ(again.fetch(EmprestimoPesquisa).rows.size(), 1);
    // Both modules live in one ServerFolio process; using the loan module must not start a second.
    EXPECT_EQ(desk.serverProcesses().size(), 1);
}

// Reads the property by hand instead of through a SharedConnection, to show that each read makes a
// separate object with its own state and its own lifetime.
TEST_F(EndToEndTest, EveryReadOfRDMEmprestimoGivesALoanModuleOfItsOwn) {
    desk.startSocketServer();
    std::unique_ptr<SocketConnection> connection = desk.connection();
    connection->open();
    const quint64 principal = connection->appServerObject();
    // The dispatch ID is asked for by name, as a late-bound client would, and then pinned to 301,
    // so renumbering the property shows up here.
    const qint32 dispid =
        connection->idsOfNames(principal, {QStringLiteral("RDMEmprestimo")}).first();
    EXPECT_EQ(dispid, 301);
    VariantList none;
    const Variant first = connection->invoke(principal, dispid, com::DispatchPropertyGet, none);
    const Variant second = connection->invoke(principal, dispid, com::DispatchPropertyGet, none);
    ASSERT_EQ(first.type(), Variant::Type::Object);
    ASSERT_EQ(second.type(), Variant::Type::Object);
    EXPECT_NE(first.toObject(), second.toObject());

    // The parameters of a master provider, as the protocol document shows them.
    VariantList args{Variant("dspEmprestimo"), Variant()};
    EXPECT_EQ(connection->invoke(second.toObject().id, 20000004, com::DispatchMethod, args),
              Variant(VariantList{Variant(
                  VariantList{Variant("IDEMPRESTIMO"), Variant(), Variant(1), Variant(1)})}));

    // These wrappers only address an object by its ID over the common connection, so two modules
    // can be driven side by side on one link.
    RemoteAppServer one(*connection, first.toObject().id);
    RemoteAppServer other(*connection, second.toObject().id);
    // Each ModuleClient here lives for one statement. That the next one still finds the search
    // shows it is kept in the server's module and not in the client.
    ModuleClient(one).request(EmprestimoPesquisa,
                              schema::makeSearchRequest(1, QStringLiteral("1")));
    EXPECT_NO_THROW(ModuleClient(one).fetch(EmprestimoPesquisa));
    EXPECT_FALSE(errorOf([&] { ModuleClient(other).fetch(EmprestimoPesquisa); }).isEmpty())
        << "the other module has no search statement yet";

    // The wrapper named one still carries the old ID after this, so the next call through it
    // reaches the server and must be answered with an error.
    connection->release(first.toObject().id);
    EXPECT_FALSE(errorOf([&] { ModuleClient(one).fetch(EmprestimoPesquisa); }).isEmpty())
        << "released";
    EXPECT_TRUE(connection->isOpen()) << "an error answer leaves the connection open";
}

// Three clients arrive at the same moment while no ServerFolio runs, then save books side by side.
// It checks the start on demand, the separation of the modules, and that saves do not mix their
// keys.
TEST_F(EndToEndTest, ClientsArrivingTogetherStartOneServerAndEachHasItsOwnModules) {
    desk.startSocketServer();
    constexpr int Clients = 3;
    constexpr int Books = 8;
    // Used twice by each client: first to ask for the module at the same moment, then to hold the
    // work back until all three have theirs.
    std::barrier start(Clients);
    std::vector<QString> failures(Clients);
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c) {
        clients.emplace_back([&, c] {
            try {
                std::unique_ptr<SocketConnection> connection = desk.connection();
                start.arrive_and_wait();
                ModuleClient client(connection->appServer());
                start.arrive_and_wait();
                // Each module keeps its own search statement while the others set theirs.
                client.request(QStringLiteral("dspLivroPesquisa"),
                               schema::makeSearchRequest(1, QStringLiteral("CLIENTE %1").arg(c)));
                FieldDefs fields = client.fetch(Livro).fields;
                for (int b = 0; b < Books; ++b) {
                    ApplyResult result = client.apply(
                        Livro,
                        newBook(fields, QStringLiteral("CLIENTE %1 LIVRO %2").arg(c).arg(b), 3));
                    if (result.errorCount != 0) {
                        // A refused save becomes an exception, so it ends up in the same place as
                        // a broken call.
                        throw Error(result.errors.value(0).message);
                    }
                }
                // Titles start with the client's own number, so exactly its 8 books should match.
                const int found = int(client.fetch(QStringLiteral("dspLivroPesquisa")).rows.size());
                if (found != Books) {
                    throw Error(
                        QStringLiteral("client %1 found %2 of its books").arg(c).arg(found));
                }
            } catch (const Error& error) {
                // An exception leaving a std::thread would end the program, so its text is kept
                // and checked after the join. Each thread writes only its own element of a vector
                // that is not resized, so no lock is needed.
                failures[c] = error.message();
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    for (int c = 0; c < Clients; ++c) {
        EXPECT_TRUE(failures[c].isEmpty()) << failures[c].toStdString();
    }
    EXPECT_EQ(desk.serverProcesses().size(), 1) << "one start for all who came together";
    // A new book's key reaches its copies only when no other client's call
    // runs between them: calls were served one at a time.
    EXPECT_EQ(database.rows(QStringLiteral(
                  "SELECT L.IDLIVRO FROM LIVRO L LEFT JOIN LIVRO_ITEM I ON I.IDLIVRO = L.IDLIVRO "
                  "WHERE L.IDLIVRO > 1 GROUP BY L.IDLIVRO HAVING COUNT(I.IDLIVRO_ITEM) <> 3")),
              QList<VariantList>());
    // 3 clients with 8 books of 3 copies each make 72. Together with the query above this also
    // rules out a book that is missing altogether.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM WHERE IDLIVRO > 1")),
              Variant(Clients * Books * 3));
}

// Two links share one server started on demand. Closing them one by one shows that the process
// lives exactly as long as some link still holds a module, and that it can be started afresh
// afterwards.
TEST_F(EndToEndTest, AServerStartedOnDemandEndsWithItsLastClient) {
    desk.startSocketServer();
    std::unique_ptr<SocketConnection> first = desk.connection();
    std::unique_ptr<SocketConnection> second = desk.connection();
    // A link gets its attachment with its first fetch, so both links have to fetch before
    // attachments are counted.
    ModuleClient(first->appServer()).fetch(Livro, {{QStringLiteral("IDLIVRO"), 1}});
    SharedConnection shared;
    shared.ParentConnection = second.get();
    shared.ChildName = QStringLiteral("RDMEmprestimo");
    // This puts a second module on the second link. The count below stays at 2 all the same, since
    // attachments go by link and not by module.
    shared.appServer().AS_GetProviderNames();
    ModuleClient(second->appServer()).fetch(Livro, {{QStringLiteral("IDLIVRO"), 1}});
    ASSERT_TRUE(desk.waitForServers(1));
    const qint64 pid = desk.serverProcesses().first();
    // Each link's own: the librarians' own attachments, which proved their
    // passwords, went at once.
    ASSERT_TRUE(waitFor([&] { return linkAttachments() == 2; }));

    first->close();
    // The release happens in another process after close() has returned, so the count is polled
    // for and not read once.
    ASSERT_TRUE(waitFor([&] { return linkAttachments() == 1; }))
        << "the first link's objects are released";
    // Comparing the process ID, not just the number of processes, rules out that the server ended
    // and a new one took its place.
    EXPECT_EQ(desk.serverProcesses(), QList<qint64>{pid})
        << "the second client still holds modules";
    // The shared connection's loan module goes with its parent's link, although shared itself is
    // not closed here.
    second->close();
    EXPECT_TRUE(desk.waitForServers(0)) << "the last module released ends the server";
    EXPECT_EQ(linkAttachments(), 0);

    // The next client starts it again, and the shared connection reopens over the reopened parent.
    EXPECT_EQ(shared.appServer().AS_GetProviderNames(),
              Variant(VariantList{
                  Variant("dspEmprestimo"), Variant("dspEmprestimoPesquisa"),
                  Variant("dspBuscaLivro"), Variant("dspDevolucao"), Variant("dspAtrasos"),
                  Variant("dspPendentes"), Variant("dspEtiquetas"), Variant("dspParametros"),
                  Variant("dspRenovacao"), Variant("dspAuditoria"), Variant("dspReservas"),
                  Variant("dspReservaAcao"), Variant("dspAvisoAcao"), Variant("dspEstatisticas"),
                  Variant("dspEstadoExemplar"), Variant("dspHistorico"), Variant("dspLeitor")}));
    EXPECT_TRUE(desk.waitForServers(1));
}

// The counterpart of the test before: a server someone started by hand serves desks in the same
// way but must not end when the last of them leaves.
TEST_F(EndToEndTest, AServerStartedByHandKeepsRunning) {
    desk.startSocketServer();
    QProcess& byHand = desk.startServerByHand();
    {
        // The inner block ends the connection's life, and with it the link, before the checks that
        // follow.
        std::unique_ptr<SocketConnection> connection = desk.connection();
        ModuleClient client(connection->appServer());
        EXPECT_EQ(client.fetch(Livro, {{QStringLiteral("IDLIVRO"), 1}}).rows.size(), 1);
    }
    // Waiting for the release first gives the next check its meaning: before that, the server
    // would be running in any case because it still held a module.
    ASSERT_TRUE(waitFor([&] { return linkAttachments() == 0; }))
        << "the link's objects are released";
    EXPECT_EQ(byHand.state(), QProcess::Running);
    EXPECT_EQ(desk.serverProcesses(), QList<qint64>{byHand.processId()})
        << "no second server was started";
}

// The failed attempt must leave the connection object usable: the same object connects once the
// socket server is there, with no reset by the caller.
TEST_F(EndToEndTest, NothingListeningGivesTheSocketErrorAndTheNextRequestSucceeds) {
    std::unique_ptr<SocketConnection> connection = desk.connection();
    const QString error = errorOf([&] { connection->appServer(); });
    // The text is spelled out here and then compared with socketErrorText as well, so the wording
    // cannot change in both places unnoticed. The system's own message for ECONNREFUSED is looked
    // up because it depends on the platform and locale.
    EXPECT_EQ(error, QStringLiteral("Windows socket error: %1 (%2), on API 'connect'")
                         .arg(QString::fromLocal8Bit(std::strerror(ECONNREFUSED)))
                         .arg(ECONNREFUSED));
    EXPECT_EQ(error, socket::socketErrorText(ECONNREFUSED, "connect"));
    EXPECT_FALSE(connection->isOpen());

    desk.startSocketServer();
    // The registration module names 12 providers; one added there changes this number, here and in
    // the next test.
    EXPECT_EQ(connection->appServer().AS_GetProviderNames().toList().size(), 12);
    EXPECT_TRUE(connection->isOpen());
}

// A link can die while the client is idle. The first request after that reports the error, and the
// one after it connects again.
TEST_F(EndToEndTest, ALinkThatBreaksIsOpenedAgainByTheNextRequest) {
    desk.startSocketServer();
    std::unique_ptr<SocketConnection> connection = desk.connection();
    // Makes the link and the module, so that there is something to lose when the socket server
    // stops.
    connection->appServer().AS_GetProviderNames();
    desk.stopSocketServer();
    EXPECT_TRUE(desk.waitForServers(0))
        << "its link gone, the server released the module and ended";

    const QString error = errorOf([&] { connection->appServer().AS_GetProviderNames(); });
    // Only the beginning is compared, because which socket call fails, and with which error,
    // depends on when the break is noticed.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Windows socket error: "))) << error.toStdString();
    // The failed request has to leave the connection closed; the next appServer() call opens a new
    // link only because of that.
    EXPECT_FALSE(connection->isOpen());
    desk.startSocketServer();
    EXPECT_EQ(connection->appServer().AS_GetProviderNames().toList().size(), 12);
}

// Talks to the socket server in single messages to pin down the order it demands: create first,
// once per link, then log in, then calls.
TEST_F(EndToEndTest, AConnectionCreatesOneObjectWithItsFirstRequest) {
    desk.startSocketServer();
    RawLink raw(desk.port());
    auto ask = [&](const com::Message& request) {
        return com::Message::decode(raw.ask(com::frameOf(request.encode())));
    };

    // No object exists on this link, so the ID 1 stands for nothing; the request must be refused
    // whatever it names.
    com::Message answer = ask(com::Message::invoke(1, 20000003, com::DispatchMethod, {}));
    EXPECT_EQ(
        answer.text,
        QStringLiteral("This connection holds no object yet; its first request must create one"));
    // A create that fails does not use up the link's one object: the next create on the same link
    // succeeds.
    EXPECT_EQ(ask(com::Message::create(QStringLiteral("ServerFolio.Nada"))).kind,
              com::Message::Kind::Error);
    answer = ask(com::Message::create(QStringLiteral("{A8C0BD99-D424-44CB-B81C-6DBFCFA701D0}")));
    ASSERT_EQ(answer.kind, com::Message::Kind::Object) << "a class ID serves as well";
    const quint64 object = answer.object;
    // Even another class is refused now. A client gets the loan module by reading RDMEmprestimo
    // from the object it already holds.
    answer = ask(com::Message::create(QStringLiteral("ServerFolio.RDMEmprestimo")));
    EXPECT_EQ(answer.text,
              QStringLiteral("This connection holds its object already; it reaches further objects "
                             "through it"));
    // Through a Firebird server the link logs in before anything is served.
    ASSERT_NE(desk.user(), nullptr);
    // The login goes to the object itself, as a call of its member 302 with the desk user's name
    // and password.
    answer =
        ask(com::Message::invoke(object, 302, com::DispatchMethod,
                                 {Variant(desk.user()->name()), Variant(desk.user()->password())}));
    ASSERT_EQ(answer.kind, com::Message::Kind::Result) << answer.text.toStdString();
    // The same call that was refused before the create is now answered with a result.
    EXPECT_EQ(ask(com::Message::invoke(object, 20000003, com::DispatchMethod, {})).kind,
              com::Message::Kind::Result);
}

// A class can be created over a socket only when the registry marks it with "Sockets" = "1". Each
// case must give its own error text, leave the connection closed and start no process.
TEST_F(EndToEndTest, ClassesTheSocketServerMustNotCreateAreRefused) {
    com::Registry registry(desk.registryPath());
    const QString loanClass = QStringLiteral("CLSID\\{7016C1FF-8417-47BB-83DD-5D1DD440A8FB}");
    desk.startSocketServer();
    // prepare changes the registry just before the connection is tried. The cases run in order and
    // their changes add up: the first deletes the value, the second puts it back as "0". A missing
    // value and "0" must give the same refusal.
    struct Case {
        const char* progId;
        std::function<void()> prepare;
        QString error;
    };
    const QList<Case> cases = {
        {"ServerFolio.RDMEmprestimo",
         [&] { registry.deleteValue(loanClass, QStringLiteral("Sockets")); },
         QStringLiteral("The class ServerFolio.RDMEmprestimo is not enabled for socket connections "
                        "(its \"Sockets\" value is not \"1\")")},
        {"ServerFolio.RDMEmprestimo",
         [&] { registry.setValue(loanClass, QStringLiteral("Sockets"), QStringLiteral("0")); },
         QStringLiteral("The class ServerFolio.RDMEmprestimo is not enabled for socket connections "
                        "(its \"Sockets\" value is not \"1\")")},
        {"ServerFolio.Nada", [] {},
         QStringLiteral("Class not registered: no class has the ProgID \"ServerFolio.Nada\"")},
        {"CLSID\\{7016C1FF-8417-47BB-83DD-5D1DD440A8FB}", [] {},
         QStringLiteral("\"CLSID\\{7016C1FF-8417-47BB-83DD-5D1DD440A8FB}\" is not a valid ProgID")},
    };
    for (const Case& c : cases) {
        c.prepare();
        std::unique_ptr<SocketConnection> connection = desk.connection(QLatin1String(c.progId));
        EXPECT_EQ(errorOf([&] { connection->appServer(); }), c.error);
        EXPECT_FALSE(connection->isOpen());
    }
    // The refusal has to come from the registry alone, before ServerFolio is launched.
    EXPECT_TRUE(desk.serverProcesses().isEmpty()) << "nothing was started for them";
    // The class that is marked still works.
    EXPECT_NO_THROW(desk.connection()->appServer());
}

// A client that sends nonsense must lose its own link and nothing else. One well-behaved client is
// set up first and asked again at the end, with the same server process still behind it.
TEST_F(EndToEndTest, BrokenFramesCloseTheirConnectionOnly) {
    desk.startSocketServer();
    std::unique_ptr<SocketConnection> good = desk.connection();
    ModuleClient client(good->appServer());
    // This search is the state to be kept: it is set before the broken links come and fetched
    // after they are gone.
    client.request(QStringLiteral("dspLivroPesquisa"),
                   schema::makeSearchRequest(0, QStringLiteral("1")));

    const QByteArray create =
        com::frameOf(com::Message::create(QStringLiteral("ServerFolio.RDMPrincipal")).encode());
    const QList<QPair<const char*, QByteArray>> broken = {
        {"garbage", QByteArray("this is not a frame at all, just bytes")},
        {"oversized", QByteArray("\x7f\xff\xff\xff", 4) + QByteArray(1000, 'x')},
        {"empty frame", QByteArray(4, '\0')},
        {"no message inside", com::frameOf(QByteArray("\xff\xff\xff"))},
        {"an answer for a request", com::frameOf(com::Message::releasedAnswer().encode())},
    };
    for (const auto& [what, bytes] : broken) {
        // Each case needs a new link, since the one before it has been closed.
        RawLink raw(desk.port());
        ASSERT_TRUE(raw.connected());
        raw.send(bytes);
        EXPECT_TRUE(raw.closedByServer()) << what;
    }
    {
        // Garbage after the object was made goes to the server, which drops that link.
        RawLink raw(desk.port());
        raw.send(create);
        // Waiting for the object makes sure the create is finished, so the garbage that follows
        // meets a link that already has its module.
        ASSERT_EQ(com::Message::decode(raw.receive()).kind, com::Message::Kind::Object);
        raw.send(com::frameOf(QByteArray("\x9f\x01")));
        EXPECT_TRUE(raw.closedByServer()) << "garbage while relaying";
    }
    {
        // A frame cut short and a client that leaves.
        RawLink raw(desk.port());
        // The last three bytes never come, and the end of the block closes the link, so the server
        // is left with a frame it can never complete.
        raw.send(create.left(create.size() - 3));
    }

    // The good connection kept its module, statement and all.
    EXPECT_EQ(client.fetch(QStringLiteral("dspLivroPesquisa")).rows.size(), 1);
    EXPECT_NO_THROW(desk.connection()->appServer());
    // Still one process: neither the garbage nor the dropped links made ServerFolio end and start
    // again.
    EXPECT_EQ(desk.serverProcesses().size(), 1);
}

namespace {

// The fetch of book 1 with every copy, as a raw request.
QByteArray fetchBookFrame(quint64 object) {
    const Params params{{QStringLiteral("IDLIVRO"), FieldType::Integer, ParamType::Input, 1}};
    return com::frameOf(com::Message::invoke(object, provider::IAppServer::DispidGetRecords,
                                             com::DispatchMethod,
                                             {Variant(Livro), Variant(-1), Variant(), Variant(0),
                                              Variant(QString()), packParams(params), Variant()})
                            .encode());
}

} // namespace

// A desk that sends requests but never reads its answers: once its unread
// answers pass the limit, none of its further requests is taken, the others
// are served meanwhile, and the connection is closed when it stays above.
TEST_F(EndToEndTest, ADeskThatLeavesItsAnswersUnreadIsHeldThenClosed) {
    // Each fetch of book 1 answers some 100 KB.
    database.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 3; BEGIN "
                                 "WHILE (I <= 3000) DO BEGIN "
                                 "INSERT INTO LIVRO_ITEM VALUES (:I, 1, :I, 'D', CURRENT_DATE); "
                                 "I = I + 1; END END"));
    // The limit of 65536 bytes is below the size of a single answer of some 100 KB, so very few
    // unread answers are enough to pass it.
    desk.setSetting(QStringLiteral("FOLIO_SOCKET_UNREAD_LIMIT"), QStringLiteral("65536"));
    desk.setSetting(QStringLiteral("FOLIO_SOCKET_UNREAD_TIMEOUT"), QStringLiteral("3"));
    desk.startSocketServer();

    RawLink greedy(desk.port());
    // The create is still answered and read in the normal way, because the requests need the
    // object's ID; the desk stops reading only after this.
    const com::Message created = com::Message::decode(greedy.ask(
        com::frameOf(com::Message::create(QStringLiteral("ServerFolio.RDMPrincipal")).encode())));
    ASSERT_EQ(created.kind, com::Message::Kind::Object);
    const QByteArray request = fetchBookFrame(created.object);
    // Requests until the system's buffers take no more; none is read back.
    int sent = 0;
    // The upper bound keeps the loop from running for ever if the server went on taking requests;
    // normally it ends at the first request the system does not take whole.
    for (; sent < 1000000; ++sent) {
        if (!greedy.sendWithoutWaiting(request)) {
            break;
        }
    }
    // Guards against a loop that ended early, for instance on a broken link, which would leave too
    // little unread to test anything.
    ASSERT_GT(sent, 2000) << "the requests fill the buffers";

    // Another desk is served while that one is held.
    std::unique_ptr<SocketConnection> other = desk.connection();
    // The held desk neither reads nor closes yet, so this fetch succeeds only if the server does
    // not wait for it.
    ModuleClient client(other->appServer());
    EXPECT_EQ(client.fetch(Livro, {{QStringLiteral("IDLIVRO"), 1}}).rows.size(), 1);

    // The held desk is closed once it stayed above the limit for the
    // timeout; what it finds left to read then is a small part of what it
    // asked.
    ASSERT_TRUE(greedy.waitUntilClosedByServer(120000));
    int answers = 0;
    while (!greedy.receive().isEmpty()) {
        ++answers;
    }
    EXPECT_LT(answers, sent / 4) << "of " << sent << " requests";
    EXPECT_NO_THROW(desk.connection()->appServer()) << "the socket server still serves";
}

// The same create request is sent while the object is held and again after its release, and the
// two refusals must differ, because the second tells the client that only a new connection helps.
TEST_F(EndToEndTest, CreateAfterTheApplicationServerWasReleasedSaysSo) {
    // Started by hand, the server outlives its last object, and so does the link.
    desk.startServerByHand();
    desk.startSocketServer();
    RawLink raw(desk.port());
    auto ask = [&](const com::Message& request) {
        return com::Message::decode(raw.ask(com::frameOf(request.encode())));
    };
    const com::Message created =
        ask(com::Message::create(QStringLiteral("ServerFolio.RDMPrincipal")));
    ASSERT_EQ(created.kind, com::Message::Kind::Object);
    // Releasing another object changes nothing of the answer.
    EXPECT_EQ(ask(com::Message::release(created.object + 7)).kind, com::Message::Kind::Error);
    EXPECT_EQ(ask(com::Message::create(QStringLiteral("ServerFolio.RDMPrincipal"))).text,
              QStringLiteral("This connection holds its object already; it reaches further objects "
                             "through it"));
    EXPECT_EQ(ask(com::Message::release(created.object)).kind, com::Message::Kind::Released);
    EXPECT_EQ(ask(com::Message::create(QStringLiteral("ServerFolio.RDMPrincipal"))).text,
              QStringLiteral("This connection released its application server; a new connection "
                             "creates another"));
    // The link itself is still open and answers; only the object behind the ID is gone.
    EXPECT_EQ(ask(com::Message::invoke(created.object, 20000003, com::DispatchMethod, {})).kind,
              com::Message::Kind::Error)
        << "the released object is gone";
    EXPECT_NO_THROW(desk.connection()->appServer()) << "a new connection creates one";
}

// Covers a start on demand that comes too late: the second process finds the classes already
// announced and must leave without disturbing the first.
TEST_F(EndToEndTest, AServerStartedOnDemandWhileAnotherAnnouncesItsClassesEnds) {
    desk.startServerByHand();
    ASSERT_EQ(desk.serverProcesses().size(), 1);
    // -Embedding is the argument COM passes to a server it launches for a client, so this process
    // behaves as one started on demand. The call returns its exit status, so it is over before the
    // count below.
    EXPECT_EQ(desk.runServer(RemoteDesk::serverProgram(), QStringLiteral("-Embedding")), 0)
        << "it ended by itself, with status 0";
    EXPECT_EQ(desk.serverProcesses().size(), 1);
    desk.startSocketServer();
    EXPECT_NO_THROW(desk.connection()->appServer()) << "the first one serves";
}
