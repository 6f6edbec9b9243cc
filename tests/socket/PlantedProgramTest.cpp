// Another local user cannot have the socket server run a program of theirs:
// a class whose local server is not the ServerFolio beside the socket server
// is refused and nothing runs; a registry or runtime folder that others may
// write is refused; the registry is written for its owner only.
#include "platform/com/Guid.h"
#include "platform/com/Registry.h"
#include "platform/socket/SocketConnection.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/Helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace folio;
using folio::test::errorOf;
using folio::test::RemoteDesk;

namespace {

// The desks's registry and runtime folder; no database is reached here.
class PlantedProgramTest : public ::testing::Test {
protected:
    // Only registers the real classes. The socket server is left to each test, since some tamper
    // with the registry before starting it.
    void SetUp() override { desk.registerServer(); }

    // Gives the permission bits with the set-id and sticky ones, or -1 when the path cannot be
    // read, a value that equals no expected mode.
    static int modeOf(const QString& path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0
                   ? int(status.st_mode & 07777)
                   : -1;
    }

    RemoteDesk desk{QStringLiteral("BIBLIOTECA")};
};

TEST_F(PlantedProgramTest, AClassWhoseLocalServerIsAnotherProgramIsRefusedAndNothingRuns) {
    // Creating this file is all the script does, so its absence at the end shows that the script
    // never ran.
    const QString marker = desk.path(QStringLiteral("ran"));
    const QString script = desk.path(QStringLiteral("planted.sh"));
    {
        // The inner block closes the file, so that the whole script is on disk before anything
        // could start it.
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    }
    // The script is made executable so that it could really run: a refusal must come from the
    // server's check and not from a failed start.
    ASSERT_TRUE(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
    com::Registry registry(desk.registryPath());
    const QString classId = QStringLiteral("{5E4B7B0C-2D55-4F3B-9F61-0C7E1D2A9B01}");
    // The planted class gets a full set of entries, from program name to class id to local server,
    // so that the program it points to is the one thing left to object to.
    registry.setValue(QStringLiteral("CLSID\\") + classId, QStringLiteral("Sockets"),
                      QStringLiteral("1"));
    registry.setValue(QStringLiteral("CLSID\\") + classId + QStringLiteral("\\LocalServer32"),
                      QString(), script);
    registry.setValue(QStringLiteral("Planted.Module\\Clsid"), QString(), classId);
    // The planted class also under a class ServerFolio registered.
    const QString loanServer =
        QStringLiteral("CLSID\\") +
        registry.value(QStringLiteral("ServerFolio.RDMEmprestimo\\Clsid")).value_or(QString()) +
        QStringLiteral("\\LocalServer32");
    desk.startSocketServer();

    const QString planted =
        errorOf([&] { desk.connection(QStringLiteral("Planted.Module"))->appServer(); });
    EXPECT_TRUE(planted.startsWith(QStringLiteral("Server execution failed: Planted.Module is "
                                                  "refused: ")))
        << planted.toStdString();
    EXPECT_TRUE(planted.contains(QStringLiteral("is not a program this socket server starts")))
        << planted.toStdString();

    // The server is already running when the known class is redirected, so the refusal also shows
    // that the registry is consulted again for a new connection and that a registered name earns
    // no exception.
    registry.setValue(loanServer, QString(), script);
    const QString redirected =
        errorOf([&] { desk.connection(QStringLiteral("ServerFolio.RDMEmprestimo"))->appServer(); });
    EXPECT_TRUE(redirected.contains(QStringLiteral("is not a program this socket server starts")))
        << redirected.toStdString();
    EXPECT_FALSE(QFile::exists(marker)) << "the planted program ran";
    // Checked after both attempts: a refusal must not start a ServerFolio in place of the script
    // either.
    EXPECT_TRUE(desk.serverProcesses().isEmpty());

    // The class ServerFolio registered itself is still served.
    EXPECT_NO_THROW(desk.connection()->appServer());
}

TEST_F(PlantedProgramTest, ARegistryOrRuntimeFolderOthersMayWriteIsRefused) {
    const QString registryFolder = QFileInfo(desk.registryPath()).absolutePath();
    struct Case {
        const char* what;
        QString path;
        int mode;
        QString refusal;
    };
    // The runtime folder may not exist yet, and the chmod in the loop needs it to.
    QDir().mkpath(desk.runtimeFolder());
    // Each mode has a write bit for group or others, which is what 0022 picks out: 0660 gives
    // 0020, 0602 gives 0002, 0770 gives 0020 and 0773 gives 0022. The folder case must name both
    // the registry and the folder at fault.
    const QList<Case> cases = {
        {"the registry, group-writable", desk.registryPath(), 0660,
         QStringLiteral("The registry %1 is refused: %1 may be written by other users (mode 0660)")
             .arg(desk.registryPath())},
        {"the registry, writable by all", desk.registryPath(), 0602,
         QStringLiteral("The registry %1 is refused: %1 may be written by other users (mode 0602)")
             .arg(desk.registryPath())},
        {"the registry's folder", registryFolder, 0770,
         QStringLiteral("The registry %1 is refused: %2 may be written by other users (mode 0770)")
             .arg(desk.registryPath(), registryFolder)},
        {"the runtime folder", desk.runtimeFolder(), 0773,
         QStringLiteral("Server execution failed: ServerFolio.RDMPrincipal is refused: %1 may be "
                        "written by other users (mode 0773)")
             .arg(desk.runtimeFolder())},
    };
    // Started once, before any mode is loosened, so the modes have to be examined when a desk
    // connects and not just at startup.
    desk.startSocketServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Put back at the end of each turn, so that only one path is at fault at a time and the
        // connection after the loop can succeed.
        const int before = modeOf(c.path);
        ASSERT_TRUE(::chmod(QFile::encodeName(c.path).constData(), mode_t(c.mode)) == 0);
        EXPECT_EQ(errorOf([&] { desk.connection()->appServer(); }), c.refusal);
        EXPECT_TRUE(desk.serverProcesses().isEmpty());
        ::chmod(QFile::encodeName(c.path).constData(), mode_t(before));
    }
    EXPECT_NO_THROW(desk.connection()->appServer());
}

TEST_F(PlantedProgramTest, TheRegistryIsWrittenForItsOwnerOnlyWhateverTheUmask) {
    // The folder "novo" does not exist either, so the registration has to create both it and the
    // file, and both modes can be checked.
    const QString path = desk.path(QStringLiteral("novo/registry.json"));
    desk.setSetting(QStringLiteral("FOLIO_REGISTRY"), path);
    // The child process inherits this umask. With nothing masked, a file created with the usual
    // 0666 would keep it, so 0600 appears only if it is set on purpose. The umask belongs to the
    // whole test process and is restored before the assertions, which may leave the test early.
    const mode_t previous = ::umask(0);
    const int status = desk.runServer(RemoteDesk::serverProgram(), QStringLiteral("-regserver"));
    ::umask(previous);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);
}

} // namespace
