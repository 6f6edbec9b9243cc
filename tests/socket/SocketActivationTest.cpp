// The socket server started by socket activation, as its systemd unit starts
// it: systemd-socket-activate listens on the desk's port and, at the first
// connection, runs the real socket server with the listening socket handed
// over (LISTEN_FDS, LISTEN_PID). The program binds no port of its own then.
#include "platform/socket/SocketConnection.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

using folio::test::RemoteDesk;
using folio::test::TestDatabase;

namespace {

QByteArrayList environmentOf(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split('\0') : QByteArrayList();
}

// What an open descriptor of a process is, as the system names it
// ("socket:[1234]", a path).
QString descriptorOf(qint64 pid, const QString& descriptor) {
    const QByteArray link = QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(descriptor).toLocal8Bit();
    char target[256];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    return length > 0 ? QString::fromLocal8Bit(target, length) : QString();
}

QStringList descriptorsOf(qint64 pid) {
    QStringList targets;
    const QStringList entries =
        QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System);
    for (const QString& entry : entries) {
        targets << descriptorOf(pid, entry);
    }
    return targets;
}

TEST(SocketActivationTest, TheServerServesTheSocketItIsHandedAndStartsServersWithoutIt) {
    const QString activate =
        QStandardPaths::findExecutable(QStringLiteral("systemd-socket-activate"));
    ASSERT_FALSE(activate.isEmpty())
        << "systemd-socket-activate is missing (scripts/setup.sh installs systemd)";
    TestDatabase database;
    RemoteDesk desk(database.name());
    desk.registerServer();

    // The launched program gets only the variables named; it gets them all.
    QStringList arguments{QStringLiteral("--listen=127.0.0.1:%1").arg(desk.port())};
    for (const QString& name : desk.environment().keys()) {
        arguments << QStringLiteral("--setenv=%1").arg(name);
    }
    arguments << RemoteDesk::socketServerProgram();
    QProcess activated;
    activated.setProcessEnvironment(desk.environment());
    activated.setProcessChannelMode(QProcess::ForwardedChannels);
    activated.start(activate, arguments);
    ASSERT_TRUE(activated.waitForStarted(10000));

    {
        std::unique_ptr<folio::socket::SocketConnection> connection;
        // The socket listens as soon as systemd-socket-activate does.
        ASSERT_TRUE(folio::test::waitFor([&] {
            connection = desk.connection();
            try {
                connection->open();
                return true;
            } catch (const folio::Error&) {
                return false;
            }
        }));
        EXPECT_EQ(connection->appServer().AS_GetProviderNames().toList().size(), 12);
        EXPECT_EQ(activated.state(), QProcess::Running);

        ASSERT_TRUE(desk.waitForServers(1));
        const qint64 server = desk.serverProcesses().first();
        for (const QByteArray& variable : environmentOf(server)) {
            EXPECT_FALSE(variable.startsWith("LISTEN_"))
                << "ServerFolio was given " << variable.toStdString();
        }
        const QString listening = descriptorOf(activated.processId(), QStringLiteral("3"));
        EXPECT_TRUE(listening.startsWith(QLatin1String("socket:"))) << listening.toStdString();
        EXPECT_FALSE(descriptorsOf(server).contains(listening))
            << "ServerFolio inherited the listening socket";
    }

    activated.terminate();
    EXPECT_TRUE(activated.waitForFinished(10000));
    EXPECT_TRUE(desk.waitForServers(0));
}

} // namespace
