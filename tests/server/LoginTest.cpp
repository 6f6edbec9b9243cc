// The logins of the desks of one ServerFolio: each proves the librarian's
// password with an attachment as them that reads their desk role and goes at
// once, then works on an attachment of ServerFolio's own user with that role;
// the refusals; a role changed meanwhile is read anew by the next login; many
// desks logging in at once each get their own role.
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "server/ControleDeEntrada.h"
#include "server/EntradasAbertas.h"
#include "server/LinkContext.h"
#include "server/untServidor.h"
#include "tests/support/Helpers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <future>
#include <thread>

using namespace folio;
using folio::server::LinkContext;
using folio::test::errorOf;
using folio::test::TestDatabase;
using folio::test::TestUser;

namespace {

// Each test gets a fixture of its own, with its own database and its own list of desks. The tests
// work by logging in through real links and then asking Firebird which attachments exist, so a
// link has to stay alive for as long as its attachment is to be counted.
class LoginTest : public ::testing::Test {
protected:
    // A desk's link of this ServerFolio, with the logins' shared reader.
    std::unique_ptr<LinkContext> link() {
        return std::make_unique<LinkContext>(database.settings());
    }

    // An empty password stands for the user's own, so an empty password itself cannot be tried
    // through here. A refusal leaves as an exception and takes the link with it; the tests of
    // refusals therefore make their own link and call Entrar on it.
    QString entrar(const TestUser& user, const QString& password = QString()) {
        auto desk = link();
        const QString papel =
            desk->servidor().Entrar(user.name(), password.isEmpty() ? user.password() : password);
        // Kept only once Entrar has returned, so desks.back() is the link of the latest login that
        // worked. Dropped here instead, the link would be gone before a test could look at its
        // settings or count its attachment.
        desks.push_back(std::move(desk));
        return papel;
    }

    // The desk role of user (an ADMIN's change in "Usuários"); empty takes it.
    void setRole(const TestUser& user, const QString& role) {
        // The old row goes first, so the same call gives a first role, replaces one or takes it
        // away. The new row names just the user and the role; its other columns, ATIVO among them,
        // fall back to the table's defaults.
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
        // Firebird shows an ordinary user just their own attachments in this table, so the
        // question goes through the test database's connection and not through a desk's. The name
        // is compared as it stands, in the letter case Firebird stores.
        return database
            .scalar(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$USER = ?"),
                    {Variant(user)})
            .toInt64();
    }

    qint64 attachmentsOf(const TestUser& user) { return attachmentsOf(user.name()); }

    // Declared before desks, and so destroyed after them: the links close while the database they
    // are attached to still exists.
    TestDatabase database;
    std::vector<std::unique_ptr<LinkContext>> desks;
};

// The same words answer a wrong password and a name nobody created, so that the refusal does not
// tell which users exist. The %1 takes the name that was tried.
const QString WrongPassword = QStringLiteral(
    "Usuário ou senha inválidos: o banco não reconhece o usuário %1 com essa senha.");

} // namespace

// One login works first and its link stays open in desks; the logins after it must each get the
// role of their own user, or the refusal that fits their own case, and nothing left over from the
// first.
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
    // Disabled after the same name and password were let in above, so the column ATIVO is the one
    // thing that changed and the refusal must come from reading the row again.
    database.exec(QStringLiteral("UPDATE FOLIO_USUARIO SET ATIVO = 'N' WHERE USUARIO = ?"),
                  {Variant(first.name())});
    // Where the password is right (the disabled user, ServerFolio's own, the one without a role)
    // the refusal names the reason. The two cases that fail the password share WrongPassword.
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
        // A new link for each case, so that no refusal can be owed to the one before it. After the
        // refusal the link must be as if nobody had tried: no working attachment open, and its
        // calls still asking for a login.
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

// Checks the two identities of a logged-in link: Firebird sees ServerFolio's user with the
// librarian's role, while the audit trail must still name the librarian. Three publishers are
// stored, one by the desk and two by a second connection, and their audit rows are compared at the
// end.
TEST_F(LoginTest, TheLinkWorksAsServerFolioWithTheLibrariansRoleAndName) {
    TestUser user(database.name(), QStringLiteral("ACERVO"));
    ASSERT_EQ(entrar(user), QStringLiteral("ACERVO"));
    LinkContext& desk = *desks.back();
    EXPECT_EQ(desk.servidor().usuario(), user.name());
    EXPECT_EQ(desk.settings().userName, test::serviceUser().name);
    EXPECT_EQ(desk.settings().roleName, QStringLiteral("ACERVO"));
    // Counted right after Entrar returned, so the attachment that proved the password must already
    // be closed by then, not merely closed later with the link.
    EXPECT_EQ(attachmentsOf(user.name()), 0) << "the librarian's own attachment went at once";
    EXPECT_EQ(attachmentsOf(test::serviceUser().name), 1);
    EXPECT_NE(desk.settings().password, user.password()) << "the link keeps the librarian's";
    // The audit trail names the librarian.
    db::Statement(desk.servidor().sqlConexao,
                  QStringLiteral("INSERT INTO EDITORA (IDEDITORA, EDITORA) VALUES (1, 'X')"))
        .execute({});
    // So does an attachment opened anew with the same settings after it was
    // lost: the context is set on every attach.
    db::Connection again(user.settings());
    // The statement is made anew on each call, so the insert after the loss does not lean on one
    // prepared on the attachment that is gone.
    auto insertPublisher = [&](int key) {
        db::Statement(again,
                      QStringLiteral("INSERT INTO EDITORA (IDEDITORA, EDITORA) VALUES (?, 'X')"))
            .execute({Variant(key)});
    };
    insertPublisher(2);
    // Deleting a row of MON$ATTACHMENTS makes Firebird end that attachment. The desk's own link is
    // attached as the same user, but attachment numbers grow, so MAX picks the one opened last,
    // which is this second connection's, and leaves the desk's alone.
    database.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?"),
                  {database.scalar(QStringLiteral("SELECT MAX(MON$ATTACHMENT_ID) FROM "
                                                  "MON$ATTACHMENTS WHERE MON$USER = ?"),
                                   {Variant(test::serviceUser().name)})});
    // The insert that meets the dead attachment fails and stores nothing, which is why the next
    // line can use key 3 again without a duplicate, and why the audit trail holds three rows and
    // not four.
    EXPECT_FALSE(test::errorOf([&] { insertPublisher(3); }).isEmpty()) << "the link was lost";
    insertPublisher(3);
    // Key 1 comes from the desk, key 2 from the second connection before the cut and key 3 from
    // its reopened attachment. A context set just on the first attach would leave the third row
    // without the librarian's name.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT TRIM(USUARIO), TRIM(PAPEL), CHAVE FROM "
                                           "FOLIO_AUDITORIA WHERE ACAO = 'INCLUSAO' ORDER BY "
                                           "CHAVE")),
              (QList<VariantList>{{user.name(), QStringLiteral("ACERVO"), 1},
                                  {user.name(), QStringLiteral("ACERVO"), 2},
                                  {user.name(), QStringLiteral("ACERVO"), 3}}));
}

TEST_F(LoginTest, ARoleChangedMeanwhileIsReadByTheNextLogin) {
    TestUser user(database.name(), QString());
    setRole(user, QStringLiteral("ADMIN"));
    ASSERT_EQ(entrar(user), QStringLiteral("ADMIN"));
    // The first login's link is still open in desks while the role changes, so a role remembered
    // from it would show up here as ADMIN. After the next login desks.back() is the new link.
    setRole(user, QStringLiteral("ACERVO"));
    EXPECT_EQ(entrar(user), QStringLiteral("ACERVO"));
    EXPECT_EQ(desks.back()->servidor().papel(), QStringLiteral("ACERVO"));
    EXPECT_EQ(desks.back()->settings().roleName, QStringLiteral("ACERVO"));

    // With the row gone the password is still right, so the refusal must be the one about the
    // missing role and not the one about the password.
    setRole(user, QString());
    auto desk = link();
    EXPECT_EQ(errorOf([&] { desk->servidor().Entrar(user.name(), user.password()); }),
              QStringLiteral("O usuário %1 não tem papel no balcão (BALCAO, ACERVO ou ADMIN): "
                             "peça a um administrador.")
                  .arg(user.name()));
}

TEST_F(LoginTest, ServerFolioWithoutItsRoleOrItsPasswordSaysSo) {
    TestUser user(database.name(), QStringLiteral("BALCAO"));
    // The librarian's password and desk role stay in order; what fails is the second step, the
    // working attachment of ServerFolio's user with that role. The refusal therefore names that
    // user and not the librarian.
    database.exec(QStringLiteral("REVOKE BALCAO FROM %1").arg(test::serviceUser().name));
    auto desk = link();
    EXPECT_EQ(errorOf([&] { desk->servidor().Entrar(user.name(), user.password()); }),
              QStringLiteral("O usuário do servidor de aplicação (%1) não tem o papel BALCAO no "
                             "banco: como root, execute folio-create-service-user.")
                  .arg(test::serviceUser().name));
    EXPECT_FALSE(desk->servidor().sqlConexao.isOpen());
    // Granted back so that the next refusal can come from nothing but the wrong password of the
    // service account.
    database.exec(QStringLiteral("GRANT BALCAO TO %1").arg(test::serviceUser().name));

    // The account is handed to this link alone, with the right name and a wrong password; the
    // other links of the test go on with the usual one.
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

// Twelve links log in from twelve threads, even numbers as the BALCAO user and odd ones as the
// ACERVO user, six of each. A role or a name mixed up between simultaneous logins would show in
// the links' papel().
TEST_F(LoginTest, DesksLoggingInAtOnceAllGetTheirRoles) {
    TestUser balcao(database.name(), QStringLiteral("BALCAO"));
    TestUser acervo(database.name(), QStringLiteral("ACERVO"));
    constexpr int Desks = 12;
    std::vector<std::unique_ptr<LinkContext>> links;
    // The links are made before any thread starts, so the vector no longer grows while the threads
    // use it and each thread touches just its own element.
    for (int i = 0; i < Desks; ++i) {
        links.push_back(link());
    }
    // Given its full size at once, so that each thread writes to a slot of its own and no lock is
    // needed.
    std::vector<QString> papeis(Desks);
    std::vector<std::thread> threads;
    for (int i = 0; i < Desks; ++i) {
        threads.emplace_back([&, i] {
            const TestUser& user = i % 2 ? acervo : balcao;
            // The slot is written twice. Entrar's role goes in first, then errorOf's result
            // replaces it: empty when the login worked, the refusal's text when it did not. After
            // the threads end the slots hold errors, and the role is asked of the link itself.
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
    // Counted while links still holds all twelve desks open: one working attachment for each, and
    // none left of those that proved the passwords.
    EXPECT_EQ(attachmentsOf(test::serviceUser().name), Desks);
    EXPECT_EQ(attachmentsOf(balcao.name()) + attachmentsOf(acervo.name()), 0);
}

namespace {

// The code is the character's number in decimal: 0 for a NUL, 9 for a tab.
QString controlRefusal(int code) {
    return QStringLiteral("O nome de usuário tem um caractere de controle (código %1): digite só "
                          "o nome, com letras, números e _.")
        .arg(code);
}

} // namespace

TEST_F(LoginTest, NamesFirebirdWouldMisreadAreRefusedBeforeAnyAttachment) {
    TestUser user(database.name(), QStringLiteral("BALCAO"));
    // A QString carries its length and keeps what follows the NUL; a C string would end there. The
    // name is therefore longer here than what a C interface would read of it.
    const QString nul = user.name() + QChar(0) + QStringLiteral("X");
    struct Case {
        const char* what;
        QString name;
        QString password;
        QString refusal;
    };
    // The limit of 31 holds for characters and for bytes. 32 letters A are one character too many;
    // 16 times U+00C9 is well within the limit as characters, but at two bytes each in UTF-8 takes
    // 32 bytes, one too many.
    const QList<Case> cases = {
        // Cut at the NUL, the name would be the user's own.
        {"a NUL after a user's name", nul, user.password(), controlRefusal(0)},
        {"a NUL after SYSDBA", QStringLiteral("SYSDBA") + QChar(0) + QStringLiteral("X"),
         QStringLiteral("x"), controlRefusal(0)},
        {"a tab", user.name() + QStringLiteral("\tX"), user.password(), controlRefusal(9)},
        {"32 characters", QString(32, QLatin1Char('A')), QStringLiteral("x"),
         QStringLiteral("O nome de usuário tem 32 caracteres; o banco aceita no máximo 31.")},
        {"300 characters", QString(300, QLatin1Char('B')), QStringLiteral("x"),
         QStringLiteral("O nome de usuário tem 300 caracteres; o banco aceita no máximo 31.")},
        {"31 characters of two bytes each", QString(16, QChar(0x00C9)), QStringLiteral("x"),
         QStringLiteral("O nome de usuário tem 16 caracteres, que ocupam 32 bytes; o banco aceita "
                        "no máximo 31 bytes.")},
        {"a password with a NUL, cut short it would be the user's", user.name(),
         user.password() + QChar(0) + QStringLiteral("resto"),
         QStringLiteral("A senha tem um caractere de controle, que o banco não aceita: "
                        "digite-a de novo.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto desk = link();
        EXPECT_EQ(errorOf([&] { desk->servidor().Entrar(c.name, c.password); }), c.refusal);
        EXPECT_FALSE(desk->servidor().sqlConexao.isOpen());
        EXPECT_FALSE(desk->loggedIn());
        EXPECT_EQ(attachmentsOf(user), 0) << "nothing reached Firebird";
    }
    // A name of 31 goes to Firebird, which knows no such user.
    auto desk = link();
    // The limit from its other side: 31 one-byte characters pass the checks of the name and get
    // the ordinary refusal of a wrong password, not the one about length.
    const QString longest(31, QLatin1Char('C'));
    EXPECT_EQ(errorOf([&] { desk->servidor().Entrar(longest, QStringLiteral("x")); }),
              WrongPassword.arg(longest));
}

TEST_F(LoginTest, GuessingOneUsersPasswordHoldsThatUserAndNoOther) {
    TestUser guessed(database.name(), QStringLiteral("BALCAO"));
    TestUser other(database.name(), QStringLiteral("ACERVO"));
    // The times measured in this test are printed and not compared, so a slow machine does not
    // fail it; the checks rest on the refusals.
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(entrar(other), QStringLiteral("ACERVO"));
    const qint64 alone = timer.elapsed();

    // The other user logs in while the guesses go on.
    const int tries = server::ControleDeEntrada::doProcesso().regras().tentativasDoUsuario;
    // Filled by the guessing thread alone and read after the join, so it needs no lock.
    QStringList refusals;
    qint64 meanwhile = -1;
    QString otherRole;
    std::thread guessing([&] {
        // One guess more than the rules allow: the first ones are answered as wrong passwords, and
        // the one after them must meet the hold. Each guess has a new link, so the count has to be
        // kept outside the links, by name.
        for (int i = 0; i <= tries; ++i) {
            auto desk = link();
            refusals.append(
                errorOf([&] { desk->servidor().Entrar(guessed.name(), QStringLiteral("chute")); }));
        }
    });
    {
        auto desk = link();
        QElapsedTimer own;
        own.start();
        otherRole = errorOf([&] { desk->servidor().Entrar(other.name(), other.password()); });
        meanwhile = own.elapsed();
    }
    // No ASSERT may stand between the start of the thread and this join: it would return from the
    // test and destroy a std::thread still joinable, which ends the whole process.
    guessing.join();
    EXPECT_EQ(otherRole, QString()) << "the other user's login was refused";
    std::printf("the other user's login: %lld ms alone, %lld ms while %d guesses went on\n",
                qlonglong(alone), qlonglong(meanwhile), tries + 1);

    ASSERT_EQ(refusals.size(), tries + 1);
    for (int i = 0; i < tries; ++i) {
        EXPECT_EQ(refusals[i], WrongPassword.arg(guessed.name())) << "guess " << i;
    }
    // Stops short of the time of day, which differs from run to run; the texts are compared by
    // their beginning.
    const QString held = QStringLiteral("O usuário %1 está bloqueado por tentativas de entrada "
                                        "com a senha errada: tente de novo às ")
                             .arg(guessed.name());
    EXPECT_TRUE(refusals.last().startsWith(held)) << refusals.last().toStdString();
    EXPECT_TRUE(refusals.last().contains(QStringLiteral("(daqui a 30 segundos)")));
    // Held, even the right password goes nowhere near Firebird.
    auto desk = link();
    EXPECT_TRUE(errorOf([&] {
                    desk->servidor().Entrar(guessed.name(), guessed.password());
                }).startsWith(held));
    EXPECT_EQ(attachmentsOf(guessed), 0);
}

TEST_F(LoginTest, RefusalsOfKnownAndUnknownUsersTakeTheSameLeastTime) {
    TestUser known(database.name(), QStringLiteral("BALCAO"));
    // The clock starts after the link is made, so it covers the login and not the setting up of
    // the link.
    const auto refusalTime = [&](const QString& name) {
        auto desk = link();
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(errorOf([&] { desk->servidor().Entrar(name, QStringLiteral("errada")); }),
                  WrongPassword.arg(name));
        return timer.elapsed();
    };
    const qint64 knownMs = refusalTime(known.name());
    // The longer name must still fit Firebird's 31 bytes: a name refused for its length would not
    // get the WrongPassword text that the lambda expects.
    const qint64 unknownMs = refusalTime(known.name() + QStringLiteral("_X"));
    const qint64 least = server::ControleDeEntrada::doProcesso().regras().piso.count();
    std::printf("a wrong password: %lld ms for a known user, %lld ms for an unknown one "
                "(%.2fx; each at least %lld ms)\n",
                qlonglong(knownMs), qlonglong(unknownMs),
                unknownMs > 0 ? double(knownMs) / double(unknownMs) : 0.0, qlonglong(least));
    EXPECT_GE(knownMs, least);
    EXPECT_GE(unknownMs, least);
}

// Drives the counting of wrong tries directly, without a database or a link, under rules short
// enough to wait out: two tries for a name, five for an account, a first hold of 150 ms.
TEST(ControleDeEntradaTest, HoldsGrowAndEndAndEachNameAndAccountIsHeldApart) {
    server::ControleDeEntrada::Regras regras;
    regras.tentativasDoUsuario = 2;
    regras.tentativasDaConta = 5;
    regras.primeiraEspera = std::chrono::milliseconds(150);
    regras.maiorEspera = std::chrono::milliseconds(400);
    regras.piso = std::chrono::milliseconds(0);
    server::ControleDeEntrada controle(regras);
    // conferir throws while a name or an account is held and returns quietly otherwise; errorOf
    // turns that into a text or an empty string.
    const auto held = [&](const QString& usuario, const QString& conta) {
        return !errorOf([&] { controle.conferir(usuario, conta); }).isEmpty();
    };
    // One wrong try is below the limit of two. The second, typed in capitals, must be added to the
    // first for the hold to begin.
    controle.falhou(QStringLiteral("ana"), QStringLiteral("1001"));
    EXPECT_FALSE(held(QStringLiteral("ANA"), QStringLiteral("1001")));
    controle.falhou(QStringLiteral("ANA"), QStringLiteral("1001"));
    EXPECT_TRUE(held(QStringLiteral("Ana"), QStringLiteral("1002")))
        << "any letter case, any account";
    // Account 1001 has two wrong tries by now, below its own limit of five, so from there another
    // name is still let through.
    EXPECT_FALSE(held(QStringLiteral("BETO"), QStringLiteral("1001"))) << "another name";
    QThread::msleep(200);
    EXPECT_FALSE(held(QStringLiteral("ANA"), QStringLiteral("1001"))) << "the hold ended";
    // The second hold is twice as long.
    controle.falhou(QStringLiteral("ANA"), QStringLiteral("1001"));
    // The second hold lasts 300 ms, still under the 400 of maiorEspera. After a sleep of 200 ms a
    // hold of 150 would be over, and this one must not be. The account stands at four tries, so it
    // is the name that is held.
    controle.falhou(QStringLiteral("ANA"), QStringLiteral("1001"));
    QThread::msleep(200);
    EXPECT_TRUE(held(QStringLiteral("ANA"), QStringLiteral("1001")));
    // A login that works forgets the name's wrong tries.
    controle.entrou(QStringLiteral("ANA"));
    EXPECT_FALSE(held(QStringLiteral("ANA"), QStringLiteral("1001")));

    // An account that tries many names is held, for every name; another is not.
    server::ControleDeEntrada spray(regras);
    // Five names with one wrong try each: none reaches the two that hold a name, but together they
    // reach the five that hold the account.
    for (int i = 0; i < regras.tentativasDaConta; ++i) {
        spray.falhou(QStringLiteral("NOME%1").arg(i), QStringLiteral("1001"));
    }
    // OUTRO has no wrong try of its own, so the refusal can come from the account alone, and its
    // text speaks of the station and not of the user.
    const QString refusal =
        errorOf([&] { spray.conferir(QStringLiteral("OUTRO"), QStringLiteral("1001")); });
    EXPECT_TRUE(refusal.startsWith(QStringLiteral(
        "Esta estação (a conta local 1001) está bloqueada por tentativas de entrada com senhas "
        "erradas: tente de novo às ")))
        << refusal.toStdString();
    EXPECT_FALSE(!errorOf([&] {
                      spray.conferir(QStringLiteral("OUTRO"), QStringLiteral("1002"));
                  }).isEmpty());
}

TEST_F(LoginTest, ThePasswordIsNotKeptAndALostAttachmentIsOpenedAgainAsItWas) {
    TestUser first(database.name(), QStringLiteral("ADMIN"));
    TestUser balcao(database.name(), QStringLiteral("BALCAO"));
    ASSERT_EQ(entrar(first), QStringLiteral("ADMIN"));
    auto desk = link();
    ASSERT_EQ(desk->servidor().Entrar(balcao.name(), balcao.password()), QStringLiteral("BALCAO"));
    // The link holds ServerFolio's password, never the librarian's.
    EXPECT_EQ(desk->settings().userName, test::serviceUser().name);
    EXPECT_NE(desk->settings().password, balcao.password());
    EXPECT_TRUE(desk->loggedIn());
    EXPECT_FALSE(balcao.password().isEmpty()) << "the caller's copy is its own";

    // Ends the desk's attachment from outside, as a lost connection would. The link is asked for
    // its own attachment number, so the ADMIN desk, attached as the same user, is left alone. The
    // inner block lets cursor and statement go before their attachment does.
    const auto cut = [&] {
        Variant attachment;
        {
            db::Statement current(desk->servidor().sqlConexao,
                                  QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
            std::unique_ptr<db::Cursor> cursor = current.open({});
            VariantList row;
            EXPECT_TRUE(cursor->fetch(row));
            attachment = row.value(0);
            cursor->close();
        }
        database.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?"),
                      {attachment});
    };
    // The session variable lives as long as its attachment, so a new attachment knows the name
    // only if it was set again. In SQL a NULL on either side of || makes the result NULL, so a
    // missing name cannot pass for a right answer.
    const QString role = QStringLiteral("SELECT TRIM(CURRENT_ROLE) || ' ' || "
                                        "RDB$GET_CONTEXT('USER_SESSION', 'FOLIO_USUARIO') "
                                        "FROM RDB$DATABASE");
    // The call that meets the lost attachment fails; the next one is served
    // on a new attachment, with the librarian's role and name.
    cut();
    // ExecutarConsulta reports the failure as a null result and does not throw. The link must
    // still count as logged in afterwards, without asking to be closed, or the next call could not
    // reopen the attachment.
    EXPECT_TRUE(desk->servidor().ExecutarConsulta(role).isNull());
    EXPECT_NO_THROW(desk->servidor().exigirEntrada());
    EXPECT_FALSE(desk->closeRequested());
    EXPECT_FALSE(desk->servidor().ExecutarConsulta(role).isNull());
    {
        db::Statement again(desk->servidor().sqlConexao, role);
        std::unique_ptr<db::Cursor> cursor = again.open({});
        VariantList row;
        ASSERT_TRUE(cursor->fetch(row));
        EXPECT_EQ(row.value(0).toString(), QStringLiteral("BALCAO ") + balcao.name());
        cursor->close();
    }

    // A link left without any password to open its attachment with closes
    // once it is lost, so that its desk logs in anew.
    desk->servidor().sqlConexao.forgetPassword();
    // Forgetting the password does not disturb the attachment already open: cut still asks it for
    // its number before ending it. What is lost is the means to open another.
    cut();
    EXPECT_TRUE(desk->servidor().ExecutarConsulta(role).isNull());
    EXPECT_EQ(errorOf([&] { desk->servidor().exigirEntrada(); }),
              QStringLiteral("A ligação com o banco de dados caiu: entre de novo com usuário e "
                             "senha."));
    EXPECT_TRUE(desk->closeRequested());
}

// Three users play it out: one whose login is stopped halfway, one who logs in meanwhile and one
// whose open link is closed meanwhile. A lock held across the read would make the last two wait
// for the first.
TEST_F(LoginTest, ALoginWhoseReadStallsHoldsUpNeitherOtherLoginsNorAClose) {
    TestUser stalled(database.name(), QStringLiteral("BALCAO"));
    TestUser other(database.name(), QStringLiteral("ACERVO"));
    TestUser leaving(database.name(), QStringLiteral("BALCAO"));
    ASSERT_EQ(entrar(leaving), QStringLiteral("BALCAO"));
    // Taken out of desks because the test itself destroys this link, on another thread; the empty
    // pointer left behind is then removed.
    std::unique_ptr<LinkContext> leavingDesk = std::move(desks.back());
    desks.pop_back();

    // One desk's read of who logs in blocks, as a Firebird server that has
    // stopped answering would, until the test lets it go.
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    std::promise<void> reading;
    auto stalledDesk = link();
    // Replaces the reader of this desk alone. It signals that the read has begun, waits, then does
    // the usual proof so the login can end normally. It may run just once: a second set_value on
    // the same promise throws.
    stalledDesk->servidor().entrada().usarLeitor([&](const db::ConnectionSettings& settings) {
        reading.set_value();
        released.wait();
        return server::EntradaDoBalcao::provarNoBanco(settings);
    });
    // launch::async is needed: a deferred task would start at get(), and the wait for reading
    // below would not end.
    auto stalledLogin = std::async(std::launch::async, [&] {
        return errorOf([&] { stalledDesk->servidor().Entrar(stalled.name(), stalled.password()); });
    });
    reading.get_future().wait();

    // Meanwhile another desk logs in, and a logged-in desk's link closes:
    // both at once, neither waits for the stalled read.
    auto meanwhile = std::async(std::launch::async, [&] {
        const QString role = entrar(other);
        // Closes by name across the process and returns how many links it found: one, since this
        // user logged in at a single desk.
        EXPECT_EQ(server::EntradasAbertas::doProcesso().fecharLinksDe(leaving.name()), 1);
        EXPECT_TRUE(leavingDesk->closeRequested());
        leavingDesk.reset();
        return role;
    });
    // A bounded wait, so that a login or a close stuck behind the stalled read fails the test and
    // does not hang it.
    const bool done = meanwhile.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Let go before the ASSERT, whatever the result. A failed ASSERT returns from the test, and
    // the futures of std::async wait in their destructors for their tasks to end; with the read
    // still blocked they would wait forever.
    letGo.set_value();
    ASSERT_TRUE(done) << "the other login or the close waited for the stalled read";
    EXPECT_EQ(meanwhile.get(), QStringLiteral("ACERVO"));
    EXPECT_EQ(attachmentsOf(leaving), 0);

    // Let go, the stalled login goes on as any other.
    EXPECT_EQ(stalledLogin.get(), QString());
    EXPECT_EQ(stalledDesk->servidor().papel(), QStringLiteral("BALCAO"));
    EXPECT_TRUE(stalledDesk->loggedIn());
}
