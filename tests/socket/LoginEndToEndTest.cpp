// Who may use the desk, over real TCP: a link that has not logged in gets
// nothing; a wrong password, SYSDBA and a user without a role are refused
// in Portuguese; a BALCAO user lends but cannot delete a book; every loan,
// return and deletion leaves an audit row with the user, which no role may
// change or delete.
#include "platform/db/Statement.h"
#include "platform/socket/SharedConnection.h"
#include "platform/socket/SocketConnection.h"
#include "platform/variant/Error.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/Helpers.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <gtest/gtest.h>

using namespace folio;
using namespace folio::data;
using folio::socket::SharedConnection;
using folio::socket::SocketConnection;
using folio::test::errorOf;
using folio::test::ModuleClient;
using folio::test::RemoteDesk;
using folio::test::TestDatabase;
using folio::test::TestUser;

namespace {

// Compared with the server's refusal word for word, so a change of the server's text has to be
// made here too.
const QString MustLogIn =
    QStringLiteral("É preciso entrar com usuário e senha antes de usar o balcão.");

// Gives each test a new database with one book, one copy and one borrower, and a desk of its own
// whose user has the BALCAO role. Tests look at the effects through database, not through the
// desk's user, whose rights are what is being tested.
class LoginEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (1, 1, 'DOM CASMURRO', 1)"));
        database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'D', CURRENT_DATE)"));
        // With both generators at 100, the first loan and its first line are stored under key 101,
        // which lets the tests name them in plain SQL.
        for (const char* generator : {"GEN_IDEMPRESTIMO", "GEN_IDEMPRESTIMO_ITEM"}) {
            database.exec(QStringLiteral("SET GENERATOR %1 TO 100").arg(QLatin1String(generator)));
        }
        desk.registerServer();
        desk.startSocketServer();
    }

    // A connection that does not log in by itself.
    std::unique_ptr<SocketConnection> bare() const {
        auto connection = desk.connection();
        // Cleared while the link is still closed; once it has opened, the hook would already have
        // run.
        connection->onOpened = nullptr;
        return connection;
    }

    // Returns the role that the server answers with. A refusal arrives as a thrown Error, which
    // callers catch with errorOf.
    static QString entrar(SocketConnection& connection, const QString& user,
                          const QString& password) {
        return connection
            .invokeByName(QStringLiteral("Entrar"), 1, {Variant(user), Variant(password)})
            .toString();
    }

    qint64 count(const QString& sql) { return database.scalar(sql).toInt64(); }

    // Must stay above desk: members are built in this order, and desk takes its name from here. It
    // also outlives the desk, which is destroyed first.
    TestDatabase database;
    RemoteDesk desk{database.name(), QStringLiteral("BALCAO")};
};

TEST_F(LoginEndToEndTest, ALinkThatHasNotLoggedInIsServedNothing) {
    std::unique_ptr<SocketConnection> connection = bare();
    connection->open();
    // This question has to be answered before the login, unlike the calls below; true tells the
    // client that it must log in.
    EXPECT_EQ(connection->invokeByName(QStringLiteral("ExigeEntrada"), 2), Variant(true));
    provider::IAppServer& server = connection->appServer();
    int recsOut = 0;
    int errorCount = 0;
    Variant params;
    Variant ownerData;
    // Each call is wrapped so that the loop can run it under errorOf. They share one open link, so
    // a refusal must also leave the link usable for the next call.
    const QList<std::function<void()>> calls = {
        [&] { server.AS_GetProviderNames(); },
        [&] {
            server.AS_GetRecords(QStringLiteral("dspPessoa"), -1, recsOut, 0, {}, params,
                                 ownerData);
        },
        [&] { server.AS_GetParams(QStringLiteral("dspLivro"), ownerData); },
        [&] { server.AS_DataRequest(QStringLiteral("dspPessoaPesquisa"), Variant()); },
        [&] {
            // The payload is a single arbitrary byte. Expecting the login message here means that
            // the refusal comes before the contents matter.
            server.AS_ApplyUpdates(QStringLiteral("dspLivro"), Variant(QByteArray("x")), 0,
                                   errorCount, ownerData);
        },
        [&] { server.AS_RowRequest(QStringLiteral("dspLivro"), Variant(), 0, ownerData); },
        [&] {
            // Asking the parent for the child module is itself refused, before any method of that
            // module is called.
            SharedConnection shared;
            shared.ParentConnection = connection.get();
            shared.ChildName = QStringLiteral("RDMEmprestimo");
            shared.appServer();
        },
    };
    for (qsizetype i = 0; i < calls.size(); ++i) {
        // Names the failing call by its position in the list, 0 for the provider names up to 6 for
        // the child module.
        SCOPED_TRACE(i);
        EXPECT_EQ(errorOf(calls[i]), MustLogIn);
    }
    // The loan module created on a link of its own is refused the same way.
    auto loans = desk.connection(QStringLiteral("ServerFolio.RDMEmprestimo"));
    EXPECT_EQ(errorOf([&] { loans->appServer().AS_GetProviderNames(); }), MustLogIn);
}

TEST_F(LoginEndToEndTest, WrongLoginsAreRefusedInPortugueseAndTheRightOneGivesTheRole) {
    // A database user whose password is right but who has no desk role, so that the refusal can
    // only be about the role.
    TestUser noRole(database.name(), QString());
    std::unique_ptr<SocketConnection> connection = bare();
    connection->open();
    struct Case {
        QString user;
        QString password;
        QString refusal;
    };
    // The user name sysdba is sent in lower case while the expected text has it in capitals, so
    // the refusal must not depend on how the name is typed.
    const QList<Case> cases = {
        {desk.user()->name(), QStringLiteral("errada"),
         QStringLiteral("Usuário ou senha inválidos: o banco não reconhece o usuário %1 com essa "
                        "senha.")
             .arg(desk.user()->name())},
        {QStringLiteral("NINGUEM_AQUI"), QStringLiteral("x"),
         QStringLiteral("Usuário ou senha inválidos: o banco não reconhece o usuário NINGUEM_AQUI "
                        "com essa senha.")},
        {QStringLiteral("sysdba"), TestDatabase::serverSettings(QString()).password,
         QStringLiteral("O usuário SYSDBA não entra no balcão: entre com o seu próprio usuário.")},
        {noRole.name(), noRole.password(),
         QStringLiteral("O usuário %1 não tem papel no balcão (BALCAO, ACERVO ou ADMIN): peça a "
                        "um administrador.")
             .arg(noRole.name())},
        {QString(), QStringLiteral("x"), QStringLiteral("Informe o usuário e a senha.")},
    };
    // Every case goes over the same link, so an earlier refusal must neither close it nor change
    // how the next one is answered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        EXPECT_EQ(errorOf([&] { entrar(*connection, c.user, c.password); }), c.refusal);
        // Repeated after each refusal to show that a failed attempt does not leave the link half
        // logged in.
        EXPECT_EQ(errorOf([&] { connection->appServer().AS_GetProviderNames(); }), MustLogIn);
    }
    // The right login comes last, on the link that has just been refused five times, and has to
    // work there.
    EXPECT_EQ(entrar(*connection, desk.user()->name(), desk.user()->password()),
              QStringLiteral("BALCAO"));
    // Shows that the link is served now. The number has to follow when a provider is added to or
    // removed from the main module.
    EXPECT_EQ(connection->appServer().AS_GetProviderNames().toList().size(), 12);
    // A link keeps its first user: even the same user with the right password is refused a second
    // time.
    EXPECT_EQ(errorOf([&] { entrar(*connection, desk.user()->name(), desk.user()->password()); }),
              QStringLiteral("Esta estação já entrou como %1.").arg(desk.user()->name()));
}

// Follows one loan from lending through return to deletion and checks the audit rows after each
// stage. The steps build on each other, so their order matters.
TEST_F(LoginEndToEndTest, ABalcaoUserLendsButCannotDeleteABookAndEveryChangeIsAudited) {
    // Taken straight from the desk, with its opening hook left in place, so this link logs in as
    // the desk's user by itself.
    std::unique_ptr<SocketConnection> connection = desk.connection();
    ModuleClient principal(connection->appServer());

    DataPacket book = principal.fetch(QStringLiteral("dspLivro"), {{QStringLiteral("IDLIVRO"), 1}});
    ASSERT_EQ(book.rows.size(), 1);
    // A refusal may come as a thrown Error or as an entry in the result; the second is thrown
    // again here, so errorOf sees both alike.
    const QString refusal = errorOf([&] {
        ApplyResult result = principal.apply(
            QStringLiteral("dspLivro"),
            Delta{book.fields,
                  {test::deleteOf(book.fields,
                                  {{QStringLiteral("IDLIVRO"), 1},
                                   {QStringLiteral("IDEDITORA"), 1},
                                   {QStringLiteral("LIVRO"), QStringLiteral("DOM CASMURRO")},
                                   {QStringLiteral("QUANTIDADE"), 1}})}});
        if (result.errorCount > 0) {
            throw Error(result.errors.value(0).message);
        }
    });
    EXPECT_EQ(refusal, QStringLiteral("Sem permissão para excluir (DELETE) a tabela LIVRO: o papel "
                                      "deste usuário não tem esse direito."));
    // Read through the test's own database, to show that the row is really still there and not
    // merely reported as refused.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LIVRO WHERE IDLIVRO = 1")), 1);

    // A loan through the shared connection of the same link.
    SharedConnection shared;
    // No second login is made: the child module is reached over the parent's link and works under
    // its user.
    shared.ParentConnection = connection.get();
    shared.ChildName = QStringLiteral("RDMEmprestimo");
    ModuleClient loans(shared.appServer());
    FieldDefs loanFields = loans.fetch(QStringLiteral("dspEmprestimo")).fields;
    Change loan =
        test::insertOf(loanFields, {{QStringLiteral("IDEMPRESTIMO"), 0},
                                    {QStringLiteral("IDPESSOA"), 1},
                                    {QStringLiteral("DATA_EMPRESTIMO"), QDate::currentDate()}});
    // The item key 1 is only provisional, like the loan's 0: the line is addressed as 101 further
    // down.
    loan.details[0] = {
        test::insertOf(test::nestedFields(loanFields, QStringLiteral("sqlEmprestimo_Item")),
                       {{QStringLiteral("IDEMPRESTIMO_ITEM"), 1},
                        {QStringLiteral("IDEMPRESTIMO"), 0},
                        {QStringLiteral("IDLIVRO_ITEM"), 1},
                        {QStringLiteral("DATA_PREVISTA"), QDate::currentDate().addDays(7)},
                        {QStringLiteral("DATA_DEVOLUCAO"), Variant::null()}})};
    ApplyResult lent = loans.apply(QStringLiteral("dspEmprestimo"), Delta{loanFields, {loan}});
    // An assertion, not an expectation, because everything below needs the stored loan 101.
    ASSERT_EQ(lent.errorCount, 0) << lent.errors.value(0).message.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM WHERE STATUS = 'E'")), 1);
    const QString user = desk.user()->name();
    // The row must name the desk's own user and role, although it is ServerFolio that talks to the
    // database.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA WHERE ACAO = "
                                   "'EMPRESTIMO' AND TABELA = 'EMPRESTIMO_ITEM' AND USUARIO = '%1' "
                                   "AND PAPEL = 'BALCAO'")
                        .arg(user)),
              1);

    // The return and the deletion of a loan, as the database sees them on an
    // attachment as the desk's link opens it for that user (ServerFolio's own
    // with the user's role and name), each leave their row naming the user.
    db::Connection asDesk(desk.user()->settings());
    // The return has to come before the deletion, which takes the line away. Key 101 is the first
    // value after the generators' 100.
    db::Statement(asDesk, QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_DEVOLUCAO = CURRENT_DATE "
                                         "WHERE IDEMPRESTIMO_ITEM = 101"))
        .execute({});
    db::Statement(asDesk, QStringLiteral("DELETE FROM EMPRESTIMO WHERE IDEMPRESTIMO = 101"))
        .execute({});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA WHERE USUARIO = '%1' AND "
                                   "ACAO = 'DEVOLUCAO' AND CHAVE = 101")
                        .arg(user)),
              1);
    // Two rows for one DELETE: one for the loan and one for its line, which goes with it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA WHERE USUARIO = '%1' AND "
                                   "ACAO = 'EXCLUSAO' AND TABELA IN ('EMPRESTIMO', "
                                   "'EMPRESTIMO_ITEM')")
                        .arg(user)),
              2);

    // Who and when are the attachment's own; the trail is never changed or
    // deleted by a desk's role.
    db::Statement(asDesk, QStringLiteral("INSERT INTO FOLIO_AUDITORIA (USUARIO, ACAO, TABELA) "
                                         "VALUES ('OUTRO', 'EXCLUSAO', 'LIVRO')"))
        .execute({});
    // The insert itself is accepted, but the name it gives must not be kept: the row is stored
    // without 'OUTRO' as its user.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA WHERE USUARIO = 'OUTRO'")),
              0);
    // Counted after the insert above, so that the number covers its row and any later difference
    // comes from the statements below.
    const qint64 rows = count(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA"));
    // Reading is refused to the role as well, which is why the counts in this test go through
    // database and not asDesk.
    for (const char* sql :
         {"UPDATE FOLIO_AUDITORIA SET USUARIO = 'OUTRO'", "DELETE FROM FOLIO_AUDITORIA",
          "SELECT COUNT(*) FROM FOLIO_AUDITORIA"}) {
        SCOPED_TRACE(sql);
        // Only the common start of the message is compared, since the right and the verb differ
        // from statement to statement.
        EXPECT_TRUE(errorOf([&] {
                        db::Statement(asDesk, QString::fromLatin1(sql)).execute({});
                    }).contains(QStringLiteral("Sem permissão para")));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA")), rows);
    // The row count alone would not notice an UPDATE that went through; a user changed to 'OUTRO'
    // would show here.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA WHERE USUARIO = 'OUTRO'")),
              0);
}

} // namespace
