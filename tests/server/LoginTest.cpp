// The logins of the desks of one ServerFolio: once a desk has logged in,
// the others take the role read for them, and get the same roles and the
// same refusals as the first; a role that Firebird no longer grants is read
// again; and the attachment kept for reading goes with the last login.
#include "platform/variant/Error.h"
#include "server/LeitorDePapeis.h"
#include "server/LinkContext.h"
#include "server/untServidor.h"
#include "tests/support/Helpers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <gtest/gtest.h>

#include <thread>

using namespace folio;
using folio::server::LeitorDePapeis;
using folio::server::LinkContext;
using folio::test::errorOf;
using folio::test::TestDatabase;
using folio::test::TestUser;

namespace {

class LoginTest : public ::testing::Test {
protected:
    // A desk's link of this ServerFolio, with the logins' shared reader.
    std::unique_ptr<LinkContext> link() {
        return std::make_unique<LinkContext>(database.settings(), leitor);
    }

    QString entrar(const TestUser& user, const QString& password = QString()) {
        auto desk = link();
        const QString papel =
            desk->servidor().Entrar(user.name(), password.isEmpty() ? user.password() : password);
        desks.push_back(std::move(desk));
        return papel;
    }

    void grant(const TestUser& user, const QString& role) {
        database.exec(QStringLiteral("GRANT \"%1\" TO %2").arg(role, user.name()));
    }
    void revoke(const TestUser& user, const QString& role) {
        database.exec(QStringLiteral("REVOKE \"%1\" FROM %2").arg(role, user.name()));
    }

    // The attachments of user to the database, as Firebird counts them.
    qint64 attachmentsOf(const TestUser& user) {
        return database
            .scalar(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$USER = ?"),
                    {Variant(user.name())})
            .toInt64();
    }

    // The roles are good for an hour: a change of a grant is not read again
    // unless a login finds its attachment without the role it guessed.
    TestDatabase database;
    std::shared_ptr<LeitorDePapeis> leitor =
        std::make_shared<LeitorDePapeis>(std::chrono::hours(1));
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
    const QList<Case> cases = {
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

TEST_F(LoginTest, ARoleFirebirdNoLongerGrantsIsReadAgain) {
    TestUser first(database.name(), QStringLiteral("BALCAO"));
    TestUser user(database.name(), QString());
    grant(user, QStringLiteral("ADMIN"));
    ASSERT_EQ(entrar(first), QStringLiteral("BALCAO"));
    ASSERT_EQ(entrar(user), QStringLiteral("ADMIN")); // the roles are read now

    // The roles read still say ADMIN; Firebird gives the attachment none.
    revoke(user, QStringLiteral("ADMIN"));
    grant(user, QStringLiteral("ACERVO"));
    EXPECT_EQ(entrar(user), QStringLiteral("ACERVO"));
    EXPECT_EQ(desks.back()->servidor().papel(), QStringLiteral("ACERVO"));
    EXPECT_EQ(desks.back()->settings().roleName, QStringLiteral("ACERVO"));

    revoke(user, QStringLiteral("ACERVO"));
    auto desk = link();
    EXPECT_EQ(errorOf([&] { desk->servidor().Entrar(user.name(), user.password()); }),
              QStringLiteral("O usuário %1 não tem papel no balcão (BALCAO, ACERVO ou ADMIN): "
                             "peça a um administrador.")
                  .arg(user.name()));
}

TEST_F(LoginTest, AFailedFirstLoginLetsTheNextOneReadItsOwnRole) {
    TestUser user(database.name(), QStringLiteral("BALCAO"));
    auto desk = link();
    EXPECT_EQ(errorOf([&] { desk->servidor().Entrar(user.name(), QStringLiteral("errada")); }),
              WrongPassword.arg(user.name()));
    bool fornece = false;
    EXPECT_EQ(leitor->papelDe(user.name(), fornece, 0), std::nullopt);
    EXPECT_TRUE(fornece) << "no login is left that the others would wait for";
    leitor->desistiu();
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
}

TEST_F(LoginTest, TheAttachmentKeptForReadingGoesWithTheLastLogin) {
    TestUser first(database.name(), QStringLiteral("BALCAO"));
    TestUser second(database.name(), QStringLiteral("ACERVO"));
    ASSERT_EQ(entrar(first), QStringLiteral("BALCAO"));
    ASSERT_EQ(entrar(second), QStringLiteral("ACERVO"));
    EXPECT_EQ(attachmentsOf(first), 2) << "the desk's own and the one kept for reading";
    desks.erase(desks.begin());
    EXPECT_EQ(attachmentsOf(first), 1) << "kept while a desk is logged in";
    desks.clear();
    EXPECT_EQ(attachmentsOf(first), 0);
    EXPECT_EQ(attachmentsOf(second), 0);
}

TEST_F(LoginTest, ALoginAfterTheKeptAttachmentWasLostReadsItsOwnRole) {
    // The roles are read again for every login.
    leitor = std::make_shared<LeitorDePapeis>(std::chrono::milliseconds(0));
    TestUser first(database.name(), QStringLiteral("BALCAO"));
    TestUser second(database.name(), QStringLiteral("ACERVO"));
    ASSERT_EQ(entrar(first), QStringLiteral("BALCAO"));
    ASSERT_EQ(entrar(second), QStringLiteral("ACERVO"));
    // Every attachment of the first user is cut, the one kept for reading
    // among them, as when the Firebird server restarts.
    database.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$USER = ?"),
                  {Variant(first.name())});
    ASSERT_EQ(attachmentsOf(first), 0);

    EXPECT_EQ(entrar(second), QStringLiteral("ACERVO"));
    EXPECT_EQ(entrar(first), QStringLiteral("BALCAO"));
    EXPECT_EQ(attachmentsOf(second), 3) << "two desks, and the one kept anew for reading";
}
