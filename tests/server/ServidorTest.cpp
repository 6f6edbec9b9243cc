// ServerFolio's main window: its two query operations and how it looks.
#include "platform/data/DataPacket.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "server/LinkContext.h"
#include "server/untServidor.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace folio;
using folio::server::TfrmServidor;
using folio::test::TestDatabase;

namespace {

class ServidorTest : public ::testing::Test {
protected:
    // The members are built in this order and destroyed in reverse, so the window gets the
    // settings of a database that already exists and is gone before that database is. Swapping
    // them would break both ends.
    TestDatabase database;
    TfrmServidor window{database.settings()};
};

} // namespace

TEST_F(ServidorTest, LooksAsDesigned) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Servidor de Aplicação Folio"));
    EXPECT_EQ(window.size(), QSize(413, 200));
    EXPECT_EQ(window.pos(), QPoint(0, 0));
    EXPECT_EQ(window.Label1->text(), QStringLiteral("Servidor de Aplicação Folio"));
    EXPECT_EQ(window.Label1->geometry(), QRect(56, 80, 306, 25));
    EXPECT_TRUE(window.Label1->font().bold());
    // The size may lie between 17 and 21 pixels, since fonts differ between machines. What must
    // hold is the measured width below: the text has to fit the label's 306 pixels.
    EXPECT_LE(window.Label1->font().pixelSize(), 21);
    EXPECT_GE(window.Label1->font().pixelSize(), 17);
    EXPECT_LE(QFontMetrics(window.Label1->font()).horizontalAdvance(window.Label1->text()), 306)
        << "the caption is never cut";
    // The global pointer must lead to the window the fixture built.
    EXPECT_EQ(server::frmServidor, &window);
    EXPECT_FALSE(window.sqlConexao.isOpen()) << "closed when the window is created";
}

// Each test gets a fixture of its own, so the generators start untouched. The third draw gives 1
// again because every key name has its own counter.
TEST_F(ServidorTest, FirstKeyIsOneAndKeysAscend) {
    EXPECT_EQ(window.GerarCodigo(QStringLiteral("IDLIVRO")), 1);
    EXPECT_EQ(window.GerarCodigo(QStringLiteral("IDLIVRO")), 2);
    EXPECT_EQ(window.GerarCodigo(QStringLiteral("IDEDITORA")), 1);
}

TEST_F(ServidorTest, AGeneratorAt41Answers42AndStandsThere) {
    database.exec(QStringLiteral("SET GENERATOR GEN_IDPESSOA TO 41"));
    EXPECT_EQ(window.GerarCodigo(QStringLiteral("IDPESSOA")), 42);
    // GEN_ID with a step of 0 reads a generator without moving it. Reading 42 here shows that the
    // draw moved it from 41 by exactly one and stored the result.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT GEN_ID(GEN_IDPESSOA, 0) FROM RDB$DATABASE")),
              Variant(qint64(42)));
}

TEST_F(ServidorTest, FailedDrawsAnswerMinusOne) {
    // 2147483647 is the largest signed 32-bit value, so the next draw yields 2147483648, which the
    // int answer cannot hold. The method has to report -1 instead of a wrapped number.
    database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO_ITEM TO 2147483647"));
    EXPECT_EQ(window.GerarCodigo(QStringLiteral("IDLIVRO_ITEM")), -1) << "beyond 32 bits";
    EXPECT_EQ(window.GerarCodigo(QStringLiteral("NAOEXISTE")), -1) << "no such generator";
    // This name carries SQL text of its own. It must fail like an unknown name and not draw a key
    // from GEN_IDLIVRO.
    EXPECT_EQ(window.GerarCodigo(QStringLiteral("IDLIVRO,1) FROM RDB$DATABASE --")), -1);
    EXPECT_FALSE(window.sqlConexao.inTransaction()) << "no transaction left behind";
}

TEST_F(ServidorTest, AFailedDrawInsideABatchLeavesTheBatchActive) {
    const db::TransactionDesc batch{0};
    window.sqlConexao.startTransaction(batch);
    EXPECT_EQ(window.GerarCodigo(QStringLiteral("NAOEXISTE")), -1);
    // A count of 1 together with the batch's own id being active shows that the failed draw ended
    // its own transaction and left the caller's alone.
    EXPECT_EQ(window.sqlConexao.activeTransactionCount(), 1);
    EXPECT_TRUE(window.sqlConexao.isActive(batch.id));
    window.sqlConexao.rollback(batch);
}

TEST_F(ServidorTest, AQueryCommitsItsOwnTransactionApartFromAnActiveOne) {
    const db::TransactionDesc batch{0};
    window.sqlConexao.startTransaction(batch);
    // This row is left uncommitted on purpose. If the draw below committed the batch along with
    // its own transaction, the row would survive the rollback and the count further down would be
    // 1 instead of 0.
    db::Statement(window.sqlConexao, QStringLiteral("INSERT INTO EDITORA VALUES (1, 'PENDENTE')"))
        .execute({});

    EXPECT_EQ(window.GerarCodigo(QStringLiteral("IDEDITORA")), 1);
    EXPECT_TRUE(window.sqlConexao.isActive(batch.id)) << "the batch stays active";
    window.sqlConexao.rollback(batch);

    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EDITORA")), Variant(0));
    // Firebird generators stand outside transaction control, so the rollback does not give the key
    // back. A key once drawn is never handed out again by a later draw.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT GEN_ID(GEN_IDEDITORA, 0) FROM RDB$DATABASE")),
              Variant(qint64(1)))
        << "the key stays taken";
}

TEST_F(ServidorTest, AQueryWithoutRowsGivesAPacketWithItsColumns) {
    Variant answer =
        window.ExecutarConsulta(QStringLiteral("SELECT IDEDITORA, EDITORA FROM EDITORA"));
    // The checks that stop the test come first: decoding needs bytes, and indexing the fields
    // needs both of them to be there.
    ASSERT_EQ(answer.type(), Variant::Type::Bytes);
    data::DataPacket packet = data::DataPacket::decode(answer.toBytes());
    ASSERT_EQ(packet.fields.size(), 2);
    EXPECT_EQ(packet.fields[0].name, QStringLiteral("IDEDITORA"));
    EXPECT_EQ(packet.fields[1].name, QStringLiteral("EDITORA"));
    EXPECT_TRUE(packet.rows.isEmpty());
}

TEST_F(ServidorTest, ABadStatementAnswersNull) {
    // Null marks a failure, which keeps it distinct from the packet without rows that a valid
    // query gives.
    EXPECT_TRUE(window.ExecutarConsulta(QStringLiteral("SELECT NADA FROM LUGAR_NENHUM")).isNull());
    EXPECT_FALSE(window.sqlConexao.inTransaction());
}

TEST(ServidorUnreachable, TheFirstCallFailsAndTheNextSucceedsOnceTheDatabaseIsThere) {
    // The path names a database that does not exist yet. Building the window must still work,
    // because the connection is opened by the first call and not by the constructor.
    db::ConnectionSettings settings =
        TestDatabase::serverSettings(TestDatabase::scratchPath(QStringLiteral("folio-absent")));
    TfrmServidor window(settings);
    EXPECT_EQ(window.GerarCodigo(QStringLiteral("IDLIVRO")), -1);
    EXPECT_TRUE(window.ExecutarConsulta(QStringLiteral("SELECT 1 FROM RDB$DATABASE")).isNull());
    EXPECT_FALSE(window.sqlConexao.isOpen());

    // The database is created from the same settings the window holds, with just the one generator
    // that the last draw needs.
    db::Connection::createDatabase(settings, QStringLiteral("WIN1252"), false);
    db::Connection creator(settings);
    db::Statement(creator, QStringLiteral("CREATE GENERATOR GEN_IDLIVRO")).execute({});
    creator.close();

    // The same window is used again, so an earlier failure must not be remembered: the call has to
    // try the connection afresh.
    EXPECT_EQ(window.GerarCodigo(QStringLiteral("IDLIVRO")), 1);
    window.sqlConexao.dropDatabase();
}

TEST(ServidorLogin, OnlyALinkThroughAFirebirdServerAsksForALoginAndKeepsNoPasswordOfItsOwn) {
    struct Case {
        const char* database;
        bool asks;
    };
    // A host before the colon, with or without a port, means a server is in between. A bare alias
    // or an absolute path goes to the embedded engine, which asks for no login.
    for (const Case& c :
         {Case{"BIBLIOTECA", false}, Case{"/var/lib/firebird/x.fdb", false},
          Case{"localhost:BIBLIOTECA", true}, Case{"dbhost/3051:BIBLIOTECA", true}}) {
        SCOPED_TRACE(c.database);
        db::ConnectionSettings settings;
        settings.database = QString::fromLatin1(c.database);
        // Every case starts with a password, so finding it empty in the server cases proves that
        // the link dropped it.
        settings.password = QStringLiteral("do-ambiente");
        server::LinkContext link(settings);
        server::Servidor& servidor = link.servidor();
        EXPECT_EQ(servidor.ExigeEntrada(), c.asks);
        if (c.asks) {
            EXPECT_TRUE(servidor.sqlConexao.settings().password.isEmpty());
            EXPECT_THROW(servidor.exigirEntrada(), Error);
        } else {
            EXPECT_NO_THROW(servidor.exigirEntrada());
            EXPECT_EQ(servidor.Entrar(QStringLiteral("ANA"), QStringLiteral("x")), QString())
                << "the embedded engine starts as before";
        }
    }
}
