// A save whose answer is lost after the server stored it (the socket server
// or ServerFolio killed before the desk read the answer) is saved again by
// the desk with the same identity: stored once, with the first keys.
#include "platform/clientdataset/ClientDataSet.h"
#include "platform/socket/SocketConnection.h"
#include "tests/socket/AnswerDroppingProxy.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/Helpers.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace folio;
using folio::clientdataset::ClientDataSet;
using folio::test::AnswerDroppingProxy;
using folio::test::errorOf;
using folio::test::RemoteDesk;
using folio::test::TestDatabase;

namespace {

enum class Killed { SocketServer, ServerFolio };

void newPublisher(ClientDataSet& publishers, const QString& name) {
    publishers.append();
    publishers.fieldByName(QStringLiteral("IDEDITORA")).setAsInteger(0);
    publishers.fieldByName(QStringLiteral("EDITORA")).setAsString(name);
    publishers.post();
}

} // namespace

TEST(RepeatedSave, ASaveWhoseAnswerWasLostIsStoredOnceWithItsFirstKey) {
    for (Killed killed : {Killed::SocketServer, Killed::ServerFolio}) {
        const char* what = killed == Killed::SocketServer ? "socket server" : "ServerFolio";
        TestDatabase database;
        RemoteDesk desk{database.name()};
        desk.registerServer();
        desk.startSocketServer();
        AnswerDroppingProxy proxy(desk.port());
        std::unique_ptr<socket::SocketConnection> connection = desk.connection();
        connection->Port = proxy.port();

        ClientDataSet publishers(QStringLiteral("cdsEditora"));
        publishers.setConnection(connection.get());
        publishers.setProviderName(QStringLiteral("dspEditora"));
        publishers.open();
        newPublisher(publishers, QStringLiteral("ÁTICA"));

        // The batch is stored and answered; the answer never reaches the desk.
        ASSERT_TRUE(desk.waitForServers(1));
        const qint64 victim = killed == Killed::SocketServer ? desk.socketServerProcess()
                                                             : desk.serverProcesses().value(0);
        ASSERT_GT(victim, 0) << what;
        proxy.dropNextSave([victim] { ::kill(pid_t(victim), SIGKILL); });
        const QString error = errorOf([&] { publishers.applyUpdates(0); });
        EXPECT_EQ(proxy.dropped(), 1) << what;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Windows socket error: ")))
            << what << ": " << error.toStdString();
        EXPECT_TRUE(error.endsWith(socket::linkLostDuringCallText())) << what;
        EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EDITORA")), Variant(1))
            << what << ": the server had not stored the batch";

        if (killed == Killed::SocketServer) {
            desk.stopSocketServer();
            EXPECT_TRUE(desk.waitForServers(0));
            desk.startSocketServer();
        }
        // "Salvar" again: answered as stored, with the key of the first time.
        EXPECT_EQ(publishers.applyUpdates(0), 0) << what;
        EXPECT_EQ(publishers.changeCount(), 0) << what;
        EXPECT_EQ(database.rows(QStringLiteral("SELECT IDEDITORA, EDITORA FROM EDITORA")),
                  (QList<VariantList>{{1, Variant(QStringLiteral("ÁTICA"))}}))
            << what;
        EXPECT_EQ(publishers.fieldByName(QStringLiteral("IDEDITORA")).asInteger(), 1) << what;

        // A change made after the failure is a batch of its own.
        newPublisher(publishers, QStringLiteral("SARAIVA"));
        EXPECT_EQ(publishers.applyUpdates(0), 0) << what;
        EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EDITORA")), Variant(2))
            << what;
        publishers.close();
        connection.reset();
    }
}
