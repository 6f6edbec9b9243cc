// The logins of the desks of one ServerFolio: each proves the librarian's
// password with an attachment as them that reads their desk role and goes at
// once, then works on an attachment of ServerFolio's own user with that role;
// the refusals; a role changed meanwhile is read anew by the next login; many
// desks logging in at once each get their own role.
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "server/LinkContext.h"
#include "server/untServidor.h"
#include "tests/support/Helpers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <gtest/gtest.h>

#include <thread>

using namespace folio;
using folio::server::LinkContext;
using folio::test::errorOf;
using folio::test::TestDatabase;
using folio::test::TestUser;

namespace {

class LoginTest : public ::testing::Test {
protected:
    // A desk's link of this ServerFolio, with the logins' shared reader.
    std::unique_ptr<LinkContext> link() {
        return std::make_unique<LinkContext>(database.settings());
    }

    QString entrar(const TestUser& user, const QString& password = QString()) {
        auto desk = link();
        const QString papel =
            desk->servidor().Entrar(user.name(), password.isEmpty() ? user.password() : password);
        desks.push_back(std::move(desk));
        return papel;
    }

    // The desk role of user (an ADMIN's change in "Usuários"); empty takes it.
    void setRole(const TestUser& user, const QString& role) {
        database.exec(QStringLiteral("DELETE FROM FOLIO_USUARIO WHERE USUARIO = ?"),
                      {Variant(user.name())});
        if (!role.isEmpty()) {
            database.exec(
                QStringLiteral("INSERT INTO FOLIO_USUARIO (USUARIO, PAPEL) VALUES (?, ?)"),
                {Variant(user.name()), Variant(role)});
        }
    }

    // The attachments of user to the database, as Firebird counts them.
    qint64 attachmentsOf(const QString& user) {
        return database
            .scalar(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$USER = ?"),
                    {Variant(user)})
            .toInt64();
    }

    TestDatabase database;
    std::vector<std::unique_ptr<LinkContext>> desks;
};

const QString WrongPassword = QStringLiteral(
    "Usuário ou senha inválidos: o banco não reconhece o usuário %1 com essa senha.");

} // namespace

TEST_F(LoginTest, LaterLoginsGetTheirOwnRolesAndTheSameRefusals) {
    TestUser first(database.name(), QStringLiteral("BALCAO"));
    TestUser acervo(database.name(), QStringLiteral("ACERVO"));
    TestUser admin(database.name(), QStringLiteral("ADMIN"));
    TestUser noRole(database.name(), QString());
    ASSERT_EQ(entrar(first), QStringLiteral("BALCAO"));

    EXPECT_EQ(entrar(acervo), QStringLiteral("ACERVO"));
    EXPECT_EQ(entrar(admin), QStringLiteral("ADMIN"));
    struct Case {
        const char* what;
        QString user;
        QString password;
        QString refusal;
    };
    database.exec(QStringLiteral("UPDATE FOLIO_USUARIO SET ATIVO = 'N' WHERE USUARIO = ?"),
                  {Variant(first.name())});
    const QList<Case> cases = {
        {"a user disabled at the desk", first.name(), first.password(),
         QStringLiteral("O usuário %1 está desativado no balcão: peça a um administrador.")
             .arg(first.name())},
        {"ServerFolio's own user", test::serviceUser().name, test::serviceUser().password,
         QStringLiteral("O usuário %1 é o do servidor de aplicação e não entra no balcão: entre "
                        "com o seu próprio usuário.")
             .arg(test::serviceUser().name)},
        {"a wrong password of a user with a role", acervo.name(), QStringLiteral("errada"),
         WrongPassword.arg(acervo.name())},
        {"a user nobody created", QStringLiteral("NINGUEM_AQUI"), QStringLiteral("x"),
         WrongPassword.arg(QStringLiteral("NINGUEM_AQUI"))},
        {"a user without a role", noRole.name(), noRole.password(),
         QStringLiteral("O usuário %1 não tem papel no balcão (BALCAO, ACERVO ou ADMIN): peça "
                        "a um administrador.")
             .arg(noRole.name())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto desk = link();
        EXPECT_EQ(errorOf([&] { desk->servidor().Entrar(c.user, c.password); }), c.refusal);
        EXPECT_FALSE(desk->servidor().sqlConexao.isOpen());
        EXPECT_EQ(errorOf([&] { desk->servidor().exigirEntrada(); }),
                  QStringLiteral("É preciso entrar com usuário e senha antes de usar o balcão."));
    }
    // A name typed in small letters is the same Firebird user.
    auto lower = link();
    EXPECT_EQ(lower->servidor().Entrar(acervo.name().toLower(), acervo.password()),
              QStringLiteral("ACERVO"));
}

TEST_F(LoginTest, TheLinkWorksAsServerFolioWithTheLibrariansRoleAndName) {
    TestUser user(database.name(), QStringLiteral("ACERVO"));
    ASSERT_EQ(entrar(user), QStringLiteral("ACERVO"));
    LinkContext& desk = *desks.back();
    EXPECT_EQ(desk.servidor().usuario(), user.name());
    EXPECT_EQ(desk.settings().userName, test::serviceUser().name);
    EXPECT_EQ(desk.settings().roleName, QStringLiteral("ACERVO"));
    EXPECT_EQ(attachmentsOf(user.name()), 0) << "the librarian's own attachment went at once";
    EXPECT_EQ(attachmentsOf(test::serviceUser().name), 1);
    // The audit trail names the librarian, also on an attachment opened
    // anew after its link was lost.
    auto insertPublisher = [&](int key) {
        db::Statement(desk.servidor().sqlConexao,
                      QStringLiteral("INSERT INTO EDITORA (IDEDITORA, EDITORA) VALUES (?, 'X')"))
            .execute({Variant(key)});
    };
    insertPublisher(1);
    database.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$USER = ?"),
                  {Variant(test::serviceUser().name)});
    EXPECT_FALSE(test::errorOf([&] { insertPublisher(2); }).isEmpty()) << "the link was lost";
    insertPublisher(2);
    EXPECT_EQ(database.rows(QStringLiteral("SELECT TRIM(USUARIO), TRIM(PAPEL), CHAVE FROM "
                                           "FOLIO_AUDITORIA WHERE ACAO = 'INCLUSAO' ORDER BY "
                                           "CHAVE")),
              (QList<VariantList>{{user.name(), QStringLiteral("ACERVO"), 1},
                                  {user.name(), QStringLiteral("ACERVO"), 2}}));
}

TEST_F(LoginTest, ARoleChangedMeanwhileIsReadByTheNextLogin) {
    TestUser user(database.name(), QString());
    setRole(user, QStringLiteral("ADMIN"));
    ASSERT_EQ(entrar(user), QStringLiteral("ADMIN"));
    setRole(user, QStringLiteral("ACERVO"));
    EXPECT_EQ(entrar(user), QStringLiteral("ACERVO"));
    EXPECT_EQ(desks.back()->servidor().papel(), QStringLiteral("ACERVO"));
    EXPECT_EQ(desks.back()->settings().roleName, QStringLiteral("ACERVO"));

    setRole(user, QString());
    auto desk = link();
    EXPECT_EQ(errorOf([&] { desk->servidor().Entrar(user.name(), user.password()); }),
              QStringLiteral("O usuário %1 não tem papel no balcão (BALCAO, ACERVO ou ADMIN): "
                             "peça a um administrador.")
                  .arg(user.name()));
}

TEST_F(LoginTest, ServerFolioWithoutItsRoleOrItsPasswordSaysSo) {
    TestUser user(database.name(), QStringLiteral("BALCAO"));
    database.exec(QStringLiteral("REVOKE BALCAO FROM %1").arg(test::serviceUser().name));
    auto desk = link();
    EXPECT_EQ(errorOf([&] { desk->servidor().Entrar(user.name(), user.password()); }),
              QStringLiteral("O usuário do servidor de aplicação (%1) não tem o papel BALCAO no "
                             "banco: como root, execute folio-create-service-user.")
                  .arg(test::serviceUser().name));
    EXPECT_FALSE(desk->servidor().sqlConexao.isOpen());
    database.exec(QStringLiteral("GRANT BALCAO TO %1").arg(test::serviceUser().name));

    auto wrong = std::make_unique<LinkContext>(
        database.settings(), std::make_shared<const server::ContaDeServico>(server::ContaDeServico{
                                 test::serviceUser().name, QStringLiteral("errada")}));
    EXPECT_EQ(errorOf([&] { wrong->servidor().Entrar(user.name(), user.password()); }),
              QStringLiteral("O servidor de aplicação não entra no banco como %1: a senha de "
                             "FOLIO_SERVICE_PASSWORD_FILE não é a dele (como root, execute "
                             "folio-create-service-user).")
                  .arg(test::serviceUser().name));
    EXPECT_FALSE(wrong->servidor().sqlConexao.isOpen());
}

TEST_F(LoginTest, DesksLoggingInAtOnceAllGetTheirRoles) {
    TestUser balcao(database.name(), QStringLiteral("BALCAO"));
    TestUser acervo(database.name(), QStringLiteral("ACERVO"));
    constexpr int Desks = 12;
    std::vector<std::unique_ptr<LinkContext>> links;
    for (int i = 0; i < Desks; ++i) {
        links.push_back(link());
    }
    std::vector<QString> papeis(Desks);
    std::vector<std::thread> threads;
    for (int i = 0; i < Desks; ++i) {
        threads.emplace_back([&, i] {
            const TestUser& user = i % 2 ? acervo : balcao;
            papeis[size_t(i)] = errorOf([&] {
                papeis[size_t(i)] =
                    links[size_t(i)]->servidor().Entrar(user.name(), user.password());
            });
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < Desks; ++i) {
        EXPECT_EQ(papeis[size_t(i)], QString()) << "desk " << i << " failed";
        EXPECT_EQ(links[size_t(i)]->servidor().papel(),
                  i % 2 ? QStringLiteral("ACERVO") : QStringLiteral("BALCAO"));
    }
    EXPECT_EQ(attachmentsOf(test::serviceUser().name), Desks);
    EXPECT_EQ(attachmentsOf(balcao.name()) + attachmentsOf(acervo.name()), 0);
}
