// ServerFolio's database link deleted on the Firebird server while two desks
// work through the socket server: one call fails, the desks go on.
#include "platform/socket/SocketConnection.h"
#include "schema/Contract.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/Helpers.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace folio;
using namespace folio::data;
using folio::test::errorOf;
using folio::test::ModuleClient;
using folio::test::RemoteDesk;
using folio::test::TestDatabase;

namespace {

const QString Editora = QStringLiteral("dspEditora");

// The failure of a save as a desk learns it; empty when it was stored.
QString saveFailure(ModuleClient& desk, const FieldDefs& fields, const QString& name) {
    QString failure;
    QString thrown = errorOf([&] {
        ApplyResult result = desk.apply(
            Editora, Delta{fields,
                           {test::insertOf(fields, {{QStringLiteral("IDEDITORA"), 0},
                                                    {QStringLiteral("EDITORA"), name}})}});
        failure = result.errors.value(0).message;
    });
    return thrown.isEmpty() ? failure : thrown;
}

} // namespace

TEST(LostLinkEndToEnd, ADeletedAttachmentFailsOneCallAndTheDesksGoOn) {
    TestDatabase database;
    RemoteDesk desk{database.name()};
    desk.registerServer();
    desk.startSocketServer();
    std::unique_ptr<socket::SocketConnection> first = desk.connection();
    std::unique_ptr<socket::SocketConnection> second = desk.connection();
    ModuleClient one(first->appServer());
    ModuleClient two(second->appServer());
    const FieldDefs fields = one.fetch(Editora).fields;
    ASSERT_EQ(saveFailure(two, fields, QStringLiteral("ANTES")), QString());

    // ServerFolio's attachments are every one of this scratch database but
    // the inspector's.
    EXPECT_GE(database.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS "
                                           "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                           "AND MON$SYSTEM_FLAG = 0")),
              1);

    EXPECT_NE(saveFailure(one, fields, QStringLiteral("PERDIDA")), QString())
        << "the save that met the lost link was reported as stored";
    EXPECT_EQ(saveFailure(two, fields, QStringLiteral("DEPOIS")), QString())
        << "the other desk is not served";
    EXPECT_EQ(saveFailure(one, fields, QStringLiteral("DE NOVO")), QString());
    EXPECT_EQ(two.fetch(QStringLiteral("dspEditoraPesquisa")).rows.size(), 3);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EDITORA WHERE EDITORA = "
                                             "'PERDIDA'")),
              Variant(qint64(0)));
    EXPECT_EQ(desk.serverProcesses().size(), 1) << "served by the same ServerFolio throughout";
}
