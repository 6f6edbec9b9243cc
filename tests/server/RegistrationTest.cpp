// ServerFolio's registration switches, run on the real program: every entry
// of both classes after -regserver, none after /UNREGSERVER, and the
// ProgIDs staying while LocalServer32 follows a renamed program file.
#include "platform/com/Registry.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/Printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using folio::com::Registry;
using folio::test::RemoteDesk;

namespace {

// What one class should leave in the registry. The class id keeps its braces because it is used as
// a key name under both CLSID and AppID, and also as a value that is compared.
struct ClassEntries {
    QString classId;
    QString progId;
    QString description;
};

const QList<ClassEntries> Classes = {
    {QStringLiteral("{A8C0BD99-D424-44CB-B81C-6DBFCFA701D0}"),
     QStringLiteral("ServerFolio.RDMPrincipal"), QStringLiteral("RDMPrincipal Object")},
    {QStringLiteral("{7016C1FF-8417-47BB-83DD-5D1DD440A8FB}"),
     QStringLiteral("ServerFolio.RDMEmprestimo"), QStringLiteral("RDMEmprestimo Object")},
};
// Ends in the version, so the checks of the library's values append to it; the check after
// unregistering looks at the key above it, where a leftover version would still show.
const QString LibraryKey = QStringLiteral("TypeLib\\{D9FD1FD9-662D-4D44-B2A1-6929043EC21E}\\1.0");
const QString Category = QStringLiteral("{13E85B3C-9508-11D2-AB63-00C04FA35CFA}");

class RegistrationTest : public ::testing::Test {
protected:
    // Declared before the registry, which takes its path: members are built in this order. The
    // test framework builds a new fixture for each test.
    RemoteDesk desk{QStringLiteral("unused")};
    Registry registry{desk.registryPath()};

    // Checks both classes and the library against the path of the program that was run. A path
    // with a space is expected in quotes, as in "…/Lending Desk/Servidor da Biblioteca", and one
    // without a space as it stands.
    void expectRegistered(const QString& program) {
        const QString localServer = program.contains(QLatin1Char(' '))
                                        ? QLatin1Char('"') + program + QLatin1Char('"')
                                        : program;
        for (const ClassEntries& c : Classes) {
            SCOPED_TRACE(c.progId.toStdString());
            const QString key = QStringLiteral("CLSID\\") + c.classId;
            EXPECT_EQ(registry.value(key), c.description);
            EXPECT_EQ(registry.value(key + QStringLiteral("\\LocalServer32")), localServer);
            EXPECT_EQ(registry.value(key + QStringLiteral("\\ProgID")), c.progId);
            // The ProgID must lead back to the class id, just as the class key led to the ProgID
            // above.
            EXPECT_EQ(registry.value(c.progId), c.description);
            EXPECT_EQ(registry.value(c.progId + QStringLiteral("\\Clsid")), c.classId);
            EXPECT_EQ(registry.value(key + QStringLiteral("\\Version")), QStringLiteral("1.0"));
            EXPECT_EQ(registry.value(key + QStringLiteral("\\TypeLib")),
                      QStringLiteral("{D9FD1FD9-662D-4D44-B2A1-6929043EC21E}"));
            EXPECT_TRUE(
                registry.hasKey(key + QStringLiteral("\\Implemented Categories\\") + Category));
            EXPECT_EQ(registry.value(QStringLiteral("AppID\\") + c.classId), c.description);
            // With a second argument the lookup is for a named value of the key, not its default
            // one.
            EXPECT_EQ(registry.value(key, QStringLiteral("AppID")), c.classId);
            EXPECT_EQ(registry.value(key, QStringLiteral("Sockets")), QStringLiteral("1"));
            EXPECT_EQ(registry.value(key, QStringLiteral("Web")), QStringLiteral("1"));
        }
        EXPECT_EQ(registry.value(LibraryKey), QStringLiteral("ServerFolio Library"));
        // The library's path is compared without quotes, even where LocalServer32 needs them.
        EXPECT_EQ(registry.value(LibraryKey + QStringLiteral("\\0\\win32")), program);
        EXPECT_EQ(registry.value(LibraryKey + QStringLiteral("\\HELPDIR")),
                  QFileInfo(program).absolutePath());
    }
};

} // namespace

TEST_F(RegistrationTest, RegisterWritesEveryEntryAndUnregisterLeavesNone) {
    // An assertion, since the checks below mean nothing if the program failed.
    ASSERT_EQ(desk.runServer(RemoteDesk::serverProgram(), QStringLiteral("-regserver")), 0);
    expectRegistered(RemoteDesk::serverProgram());
    EXPECT_FALSE(QDir(desk.runtimeFolder()).exists()) << "it ends without announcing anything";

    // The other prefix and letter case, so both spellings of the switch are exercised.
    ASSERT_EQ(desk.runServer(RemoteDesk::serverProgram(), QStringLiteral("/UNREGSERVER")), 0);
    for (const ClassEntries& c : Classes) {
        EXPECT_FALSE(registry.hasKey(QStringLiteral("CLSID\\") + c.classId))
            << c.progId.toStdString();
        EXPECT_FALSE(registry.hasKey(c.progId));
        EXPECT_FALSE(registry.hasKey(QStringLiteral("AppID\\") + c.classId));
    }
    EXPECT_FALSE(
        registry.hasKey(QStringLiteral("TypeLib\\{D9FD1FD9-662D-4D44-B2A1-6929043EC21E}")));
    // Nothing is left to remove by now, and the exit code must still be 0.
    EXPECT_EQ(desk.runServer(RemoteDesk::serverProgram(), QStringLiteral("-UnRegServer")), 0)
        << "twice is harmless";
}

TEST_F(RegistrationTest, ARenamedProgramKeepsItsProgIdsAndLocalServerFollowsIt) {
    // Registering the original first gives the second registration entries to overwrite.
    ASSERT_EQ(desk.runServer(RemoteDesk::serverProgram(), QStringLiteral("/RegServer")), 0);
    const QString folder = desk.path(QStringLiteral("Lending Desk"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString renamed = folder + QStringLiteral("/Servidor da Biblioteca");
    // Both the folder and the file name hold spaces, so this is the case that exercises the quoted
    // LocalServer32.
    ASSERT_TRUE(QFile::copy(RemoteDesk::serverProgram(), renamed));
    ASSERT_EQ(desk.runServer(renamed, QStringLiteral("-REGSERVER")), 0);
    expectRegistered(renamed);
    // Counts all class keys, which would catch a second registration that added ids beside the old
    // ones.
    EXPECT_EQ(registry.subKeys(QStringLiteral("CLSID")).size(), 2)
        << "the same two classes, not new ones";
}

TEST_F(RegistrationTest, ADamagedRegistryFailsTheRegistrationAndIsLeftAlone) {
    QFile file(desk.registryPath());
    // Puts text in place of the registry before the program starts; closing the file writes it out
    // for the other process to read.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a registry");
    file.close();
    EXPECT_EQ(desk.runServer(RemoteDesk::serverProgram(), QStringLiteral("-regserver")), 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Byte for byte: a failed registration must not repair, empty or replace the file.
    EXPECT_EQ(file.readAll(), QByteArray("not a registry"));
}
