// The desk's users, over real TCP: an ADMIN creates a user, resets its
// password, changes its role and disables it through dspUsuarios, each step
// checked by logging in as that user and by the audit trail; bad requests and
// callers who may not manage users are refused in Portuguese with nothing
// stored.
#include "platform/db/Statement.h"
#include "platform/socket/SocketConnection.h"
#include "platform/variant/Error.h"
#include "server/ChangedFields.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/Helpers.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace folio;
using namespace folio::data;
using folio::socket::SocketConnection;
using folio::test::errorOf;
using folio::test::ModuleClient;
using folio::test::RemoteDesk;
using folio::test::TestDatabase;
using folio::test::TestUser;
using folio::test::Values;

namespace {

const QString Usuarios = QStringLiteral("dspUsuarios");

// Gives each test a database, a desk with an ADMIN and a logged-in link whose principal module
// serves dspUsuarios. Saves go through that link, while checks go round it: by new logins, by
// fetching the list again and by SQL on the database. The order of the members matters: desk takes
// the name of database, and principal uses the server object of connection, so each is declared
// after what it needs and destroyed before it.
class UsersEndToEndTest : public ::testing::Test {
protected:
    // desk.user() is null on the embedded engine, so these tests need a database of the Firebird
    // server. The right to manage users is granted before the first link logs in, and ServerFolio
    // is registered before the socket server that starts it on demand.
    void SetUp() override {
        desk.user()->grantUserManagement();
        desk.registerServer();
        desk.startSocketServer();
        connection = desk.connection();
        principal = std::make_unique<ModuleClient>(connection->appServer());
        // The field definitions are kept for the whole test: the deltas built later need them,
        // even those sent by users who may not fetch the list themselves.
        fields = principal->fetch(Usuarios).fields;
    }

    // Firebird keeps its users in the server's security database, so they would outlive the test
    // database. They are dropped here, while that database still exists to connect to; the members
    // are destroyed after TearDown. The local connection is SYSDBA's and hides the desk's link of
    // the same name.
    void TearDown() override {
        db::ConnectionSettings sysdba = TestDatabase::serverSettings(QString());
        sysdba.database = database.name();
        db::Connection connection(sysdba);
        // The try stands inside the loop, so a name that was never created does not keep the names
        // after it from being dropped.
        for (const QString& name : made) {
            try {
                db::Statement(connection,
                              QStringLiteral("DROP USER \"%1\" USING PLUGIN Srp").arg(name))
                    .execute({});
            } catch (const Error&) {
                // Never created: the test refused it.
            }
        }
    }

    // A name of the test's own for a user it makes (dropped at the end).
    QString newName() {
        // Process id, position in the list and a random number keep apart tests that run at the
        // same time on one server. Process 4242 could get FOLIO_U4242_0_73111: capitals, digits
        // and underscores, well within the 31 characters a user name may have here.
        const QString name = QStringLiteral("FOLIO_U%1_%2_%3")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(made.size())
                                 .arg(QRandomGenerator::global()->bounded(100000));
        // Noted before any save uses it, so the user is dropped even when the test stops halfway.
        made.append(name);
        return name;
    }

    // The first error of a one-record save, empty when it was stored.
    QString save(const Change& change) {
        // A refusal is expected in the result, not as an exception; a lost link would still throw
        // out of here and fail the test.
        ApplyResult result = principal->apply(Usuarios, Delta{fields, {change}});
        return result.errorCount == 0 ? QString() : result.errors.value(0).message;
    }

    // Logs a new link in; answers the role, or the refusal.
    QString logIn(const QString& user, const QString& password) {
        std::unique_ptr<SocketConnection> link = desk.connection();
        // A desk's connection logs in as the desk's own user at every opening. The handler is
        // taken off so that the call of Entrar below is the one login on this link.
        link->onOpened = nullptr;
        link->open();
        QString answer;
        // The opening stays outside errorOf: a link that cannot be opened at all fails the test
        // instead of passing for a refused login.
        const QString refusal = errorOf([&] {
            answer =
                link->invokeByName(QStringLiteral("Entrar"), 1, {Variant(user), Variant(password)})
                    .toString();
        });
        return refusal.isEmpty() ? answer : refusal;
    }

    // The user's row as dspUsuarios delivers it, empty when it lists none.
    Values rowOf(const QString& name) {
        // The list is fetched anew at each call, so a row shows what is stored now and not what
        // SetUp saw.
        const DataPacket users = principal->fetch(Usuarios);
        for (const Row& row : users.rows) {
            // The name is the first field of the provider, and the values of a row stand in the
            // order of the field definitions; the loop below pairs the two by position.
            if (row.values.value(0).toString() == name) {
                Values values;
                for (int i = 0; i < users.fields.size(); ++i) {
                    values.insert(users.fields[i].name, row.values.value(i));
                }
                return values;
            }
        }
        return {};
    }

    // Answers the audit lines about users as "detail / who did it". As scalar() gives one value
    // per query, the lines are read one at a time by their place in a fixed order: DETALHE settles
    // the order of lines written at the same moment, without which one could be read twice and
    // another missed.
    QStringList auditedChanges() {
        QStringList details;
        for (int i = 0, n = int(count(QStringLiteral(
                            "SELECT COUNT(*) FROM FOLIO_AUDITORIA WHERE ACAO = 'USUARIO'")));
             i < n; ++i) {
            // ROWS counts from 1, hence i + 1; arg() fills both places of %1, so i = 0 asks for
            // ROWS 1 TO 1.
            details.append(
                database
                    .scalar(QStringLiteral("SELECT DETALHE || ' / ' || TRIM(USUARIO) FROM "
                                           "FOLIO_AUDITORIA WHERE ACAO = 'USUARIO' ORDER BY "
                                           "MOMENTO, DETALHE ROWS %1 TO %1")
                                .arg(i + 1))
                    .toString());
        }
        // Sorted by text, the result no longer depends on the moments, and a test can list what it
        // expects alphabetically.
        details.sort();
        return details;
    }

    qint64 count(const QString& sql) { return database.scalar(sql).toInt64(); }
    // How many of the users this test named exist (other tests make users of their own meanwhile).
    qint64 usersMade() {
        // Asks the server's list of users and not the desk's table, so a user left in Firebird
        // without a desk row is counted too.
        qint64 found = 0;
        for (const QString& name : made) {
            found +=
                count(QStringLiteral("SELECT COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME = '%1'")
                          .arg(name));
        }
        return found;
    }

    TestDatabase database;
    RemoteDesk desk{database.name(), QStringLiteral("ADMIN")};
    std::unique_ptr<SocketConnection> connection;
    std::unique_ptr<ModuleClient> principal;
    FieldDefs fields;
    QStringList made;
};

// The steps form one chain on one user: created as BALCAO, given a new password and ADMIN, moved
// to ACERVO, then disabled. Each save sends the values the step before it left as the old ones,
// because a change whose old values no longer match is refused.
TEST_F(UsersEndToEndTest, AnAdminCreatesResetsPromotesAndDisablesAUserAndEachStepIsAudited) {
    const QString admin = desk.user()->name();
    // The list holds the desk's ADMIN but not SYSDBA, although both are users of the same server.
    EXPECT_EQ(rowOf(admin).value(QStringLiteral("PAPEL")), Variant(QStringLiteral("ADMIN")));
    EXPECT_TRUE(rowOf(QStringLiteral("SYSDBA")).isEmpty());

    // Typed in small letters: Firebird keeps and logs in the name in capitals.
    const QString name = newName();
    // ASSERT, because without this user the later steps would all fail for a reason of no
    // interest.
    ASSERT_EQ(save(test::insertOf(fields, {{QStringLiteral("USUARIO"), name.toLower()},
                                           {QStringLiteral("SENHA"), QStringLiteral("primeira1")},
                                           {QStringLiteral("PAPEL"), QStringLiteral("BALCAO")},
                                           {QStringLiteral("ATIVO"), QStringLiteral("S")}})),
              QString());
    EXPECT_EQ(logIn(name, QStringLiteral("primeira1")), QStringLiteral("BALCAO"));
    // This made is the user's row and hides the fixture's list of names. The password comes back
    // null: the provider takes one but does not show it.
    const Values made = rowOf(name);
    EXPECT_EQ(made.value(QStringLiteral("ATIVO")), Variant(QStringLiteral("S")));
    EXPECT_TRUE(made.value(QStringLiteral("SENHA")).isNull());

    // A new password (with a quote, which is no end of the literal) and a new role at once.
    const Values old = {{QStringLiteral("USUARIO"), name},
                        {QStringLiteral("ATIVO"), QStringLiteral("S")},
                        {QStringLiteral("PAPEL"), QStringLiteral("BALCAO")}};
    // One save changes two things, and the audit below has a line for each of them.
    ASSERT_EQ(save(test::modifyOf(fields, old,
                                  {{QStringLiteral("SENHA"), QStringLiteral("it's 2nd")},
                                   {QStringLiteral("PAPEL"), QStringLiteral("ADMIN")}})),
              QString());
    // The old password has to stop working as well; the new one opening the link would not prove
    // that. The start of the text is compared, so the refusal may go on after it.
    EXPECT_TRUE(logIn(name, QStringLiteral("primeira1"))
                    .startsWith(QStringLiteral("Usuário ou senha inválidos")));
    EXPECT_EQ(logIn(name, QStringLiteral("it's 2nd")), QStringLiteral("ADMIN"));

    // Back to ACERVO: the desk's row says so; Firebird grants the user
    // nothing, neither a role nor the admin role of its security database.
    Values promoted = old;
    // The copy of old is brought up to the role just stored. Sending old itself would be refused
    // as changed elsewhere, as the last save of this test shows.
    promoted[QStringLiteral("PAPEL")] = QStringLiteral("ADMIN");
    ASSERT_EQ(save(test::modifyOf(fields, promoted,
                                  {{QStringLiteral("PAPEL"), QStringLiteral("ACERVO")}})),
              QString());
    EXPECT_EQ(logIn(name, QStringLiteral("it's 2nd")), QStringLiteral("ACERVO"));
    // Privilege M is the membership in a role, so no row may be left from the user's time as
    // BALCAO or ADMIN. The next query looks at the admin flag in the security database, which is
    // kept apart from the roles.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = "
                                   "'%1' AND RDB$PRIVILEGE = 'M'")
                        .arg(name)),
              0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME = '%1' "
                                   "AND SEC$ADMIN")
                        .arg(name)),
              0);

    Values acervo = old;
    acervo[QStringLiteral("PAPEL")] = QStringLiteral("ACERVO");
    ASSERT_EQ(
        save(test::modifyOf(fields, acervo, {{QStringLiteral("ATIVO"), QStringLiteral("N")}})),
        QString());
    // The password is still the right one, so the refusal comes from the disabled row and tells
    // the user whom to ask.
    EXPECT_EQ(logIn(name, QStringLiteral("it's 2nd")),
              QStringLiteral("O usuário %1 está desativado no balcão: peça a um administrador.")
                  .arg(name));
    // A disabled user stays in the list, where an ADMIN can still see them.
    EXPECT_EQ(rowOf(name).value(QStringLiteral("ATIVO")), Variant(QStringLiteral("N")));

    // A desk that was shown the user before the change cannot undo it unseen.
    EXPECT_EQ(
        save(test::modifyOf(fields, old, {{QStringLiteral("PAPEL"), QStringLiteral("ADMIN")}})),
        server::RecordChangedElsewhere);

    const QString by = QStringLiteral(" / ") + admin;
    // Four stored saves leave five lines, since the second changed role and password. The stale
    // save that was refused adds none. The list is in the order of auditedChanges(): the user's
    // name begins with a capital F and so sorts before "papel" and "senha".
    EXPECT_EQ(auditedChanges(),
              (QStringList{QStringLiteral("%1 criado, papel BALCAO").arg(name) + by,
                           QStringLiteral("%1 desativado").arg(name) + by,
                           QStringLiteral("papel de %1: ADMIN para ACERVO").arg(name) + by,
                           QStringLiteral("papel de %1: BALCAO para ADMIN").arg(name) + by,
                           QStringLiteral("senha de %1 redefinida").arg(name) + by}));
}

// Sends one bad request after another through the ADMIN's link and compares the whole refusal
// text, then makes sure that no user, no audit line and no change to the ADMIN came of them.
TEST_F(UsersEndToEndTest, ABadRequestIsRefusedNamingTheUserAndNothingIsStored) {
    const QString admin = desk.user()->name();
    const QString name = newName();
    // These are the ADMIN's true stored values, so the requests built on them are refused for what
    // they ask and not as changed elsewhere.
    const Values adminRow = {{QStringLiteral("USUARIO"), admin},
                             {QStringLiteral("ATIVO"), QStringLiteral("S")},
                             {QStringLiteral("PAPEL"), QStringLiteral("ADMIN")}};
    auto creating = [&](const QString& user, const QString& password, const QString& role) {
        return test::insertOf(fields, {{QStringLiteral("USUARIO"), user},
                                       {QStringLiteral("SENHA"), password},
                                       {QStringLiteral("PAPEL"), role},
                                       {QStringLiteral("ATIVO"), QStringLiteral("S")}});
    };
    struct Case {
        Change change;
        QString refusal;
    };
    // Each request breaks one rule and is otherwise in order, so the text shows which check
    // refused it. "curta" has five characters where six are the least; "coração1" has eight, a
    // good length, and fails on its accents; "sysdba" is recognised in small letters; RDB$ADMIN is
    // a role of Firebird, but none of the desk's three.
    const QList<Case> cases = {
        {creating(QStringLiteral("ana\"; DROP"), QStringLiteral("segredo1"),
                  QStringLiteral("BALCAO")),
         QStringLiteral("O nome de usuário \"ana\"; DROP\" não serve: use até 31 letras sem "
                        "acento, números e '_', começando por uma letra.")},
        {creating(QStringLiteral("JOÃO"), QStringLiteral("segredo1"), QStringLiteral("BALCAO")),
         QStringLiteral("O nome de usuário \"JOÃO\" não serve: use até 31 letras sem acento, "
                        "números e '_', começando por uma letra.")},
        {creating(QStringLiteral("sysdba"), QStringLiteral("segredo1"), QStringLiteral("ADMIN")),
         QStringLiteral("O usuário SYSDBA não é um usuário do balcão.")},
        {creating(name, QStringLiteral("curta"), QStringLiteral("BALCAO")),
         QStringLiteral("A senha de %1 deve ter de 6 a 64 caracteres.").arg(name)},
        {creating(name, QStringLiteral("coração1"), QStringLiteral("BALCAO")),
         QStringLiteral("A senha de %1 só pode ter letras sem acento, números e os sinais do "
                        "teclado.")
             .arg(name)},
        {creating(name, QStringLiteral("segredo1"), QStringLiteral("RDB$ADMIN")),
         QStringLiteral("Escolha o papel de %1: BALCAO, ACERVO ou ADMIN.").arg(name)},
        {creating(admin, QStringLiteral("segredo1"), QStringLiteral("BALCAO")),
         QStringLiteral("O usuário %1 já existe: escolha-o na lista para mudar a senha, o papel "
                        "ou se está ativo.")
             .arg(admin)},
        {test::deleteOf(fields, adminRow),
         QStringLiteral("O usuário %1 não é excluído: desative-o. A auditoria guarda o nome de "
                        "quem fez cada operação.")
             .arg(admin)},
        {test::modifyOf(fields, adminRow, {{QStringLiteral("ATIVO"), QStringLiteral("N")}}),
         QStringLiteral("Você não pode desativar o seu próprio usuário (%1).").arg(admin)},
        {test::modifyOf(fields, adminRow, {{QStringLiteral("PAPEL"), QStringLiteral("BALCAO")}}),
         QStringLiteral("Você não pode tirar o papel ADMIN do seu próprio usuário (%1).")
             .arg(admin)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        // EXPECT lets the remaining cases run after a failure; the trace above names the one that
        // failed by its expected text.
        EXPECT_EQ(save(c.change), c.refusal);
    }
    EXPECT_EQ(usersMade(), 0);
    // usersMade() knows just the names from newName(), so the name with the quote is looked for
    // here, in the capitals it would have been stored in.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME "
                                   "STARTING WITH 'ANA\"'")),
              0);
    // The count has no filter on ACAO: a line of any kind would fail the test.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA")), 0);
    // Creating, deleting, disabling and demoting were all tried on the ADMIN; the old password and
    // the old role must still hold.
    EXPECT_EQ(logIn(admin, desk.user()->password()), QStringLiteral("ADMIN"));
}

// The Firebird user is made outside the save's transaction: a save that
// then fails (here its next record) drops it again, so no user is left that
// the desk does not know.
TEST_F(UsersEndToEndTest, ASaveThatFailsAfterMakingAUserLeavesNoUserBehind) {
    // The good record goes first, so its Firebird user may already exist when the second one is
    // refused; the other way round there would be nothing to undo.
    const QString first = newName();
    const QString second = newName();
    auto creating = [&](const QString& user, const QString& password) {
        return test::insertOf(fields, {{QStringLiteral("USUARIO"), user},
                                       {QStringLiteral("SENHA"), password},
                                       {QStringLiteral("PAPEL"), QStringLiteral("BALCAO")},
                                       {QStringLiteral("ATIVO"), QStringLiteral("S")}});
    };
    // Both records travel in one delta and thus in one save. The second password has five
    // characters, one too few.
    const ApplyResult result =
        principal->apply(Usuarios, Delta{fields,
                                         {creating(first, QStringLiteral("segredo1")),
                                          creating(second, QStringLiteral("curta"))}});
    ASSERT_EQ(result.errorCount, 1);
    EXPECT_EQ(result.errors.value(0).message,
              QStringLiteral("A senha de %1 deve ter de 6 a 64 caracteres.").arg(second));
    // Three places are checked, because the user, the desk's row and the audit line are kept
    // separately: the server's users, the list of the provider and the audit table.
    EXPECT_EQ(usersMade(), 0);
    EXPECT_TRUE(rowOf(first).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA")), 0);
    // The name is free: the same user is made by the next save.
    EXPECT_EQ(save(creating(first, QStringLiteral("segredo1"))), QString());
    // The login shows that the second attempt made a complete user, with password and role, and
    // did not stumble over remains of the first.
    EXPECT_EQ(logIn(first, QStringLiteral("segredo1")), QStringLiteral("BALCAO"));
}

// Both other desk roles try to read the list and then to create an ADMIN. Each attempt must end in
// the same refusal, so a desk that skips the read gains nothing.
TEST_F(UsersEndToEndTest, WhoMayNotManageUsersIsRefusedBeforeAnythingIsRead) {
    TestUser balcao(database.name(), QStringLiteral("BALCAO"));
    TestUser acervo(database.name(), QStringLiteral("ACERVO"));
    struct Case {
        // Points at the users above, which are declared before the list and outlive it.
        const TestUser* user;
        QString refusal;
    };
    const QString refusal = QStringLiteral(
        "Sem permissão para administrar os usuários: só o papel ADMIN tem esse direito.");
    const QList<Case> cases = {{&balcao, refusal}, {&acervo, refusal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user->name().toStdString());
        std::unique_ptr<SocketConnection> link = desk.connection();
        // Replaces the login as the desk's ADMIN by one as the user of this case. It is set before
        // appServer() is asked for, or the module would be used with the ADMIN's rights. The
        // handler refers to c, which lasts as long as the link does.
        link->onOpened = [&c](SocketConnection& opened) { RemoteDesk::logIn(opened, *c.user); };
        ModuleClient module(link->appServer());
        EXPECT_EQ(errorOf([&] { module.fetch(Usuarios); }), c.refusal);
        const QString refused = errorOf([&] {
            // The field definitions come from the ADMIN's fetch in SetUp, since this user was just
            // refused its own.
            ApplyResult result = module.apply(
                Usuarios, Delta{fields,
                                {test::insertOf(
                                    fields, {{QStringLiteral("USUARIO"), newName()},
                                             {QStringLiteral("SENHA"), QStringLiteral("segredo1")},
                                             {QStringLiteral("PAPEL"), QStringLiteral("ADMIN")},
                                             {QStringLiteral("ATIVO"), QStringLiteral("S")}})}});
            // A refusal may arrive as an exception or as an error in the result. Throwing the
            // second kind makes errorOf see both, and a save that went through leaves the text
            // empty and fails the comparison.
            if (result.errorCount > 0) {
                throw Error(result.errors.value(0).message);
            }
        });
        EXPECT_EQ(refused, c.refusal);
    }
    // Each case took a new name, so this covers both attempts.
    EXPECT_EQ(usersMade(), 0);
}

// SYSDBA, ServerFolio's own user and a Firebird user of the server that is
// none of the desk's: never listed, and every save that names one, as a new
// user or as the old name of a change, is refused with nothing changed (their
// passwords still open what they opened, nothing is written).
TEST_F(UsersEndToEndTest, UsersOutsideTheDeskAreNeitherListedNorChanged) {
    // An empty role leaves this user with a Firebird login and no place in the desk's list, as the
    // comparison of names below shows.
    TestUser foreign(database.name(), QString());
    // The web catalogue's user: a row of FOLIO_USUARIO with a role no desk has.
    TestUser web(database.name(), QString());
    database.exec(QStringLiteral("INSERT INTO FOLIO_USUARIO (USUARIO, PAPEL, ATIVO) "
                                 "VALUES (?, 'LEITOR_WEB', 'S')"),
                  {web.name()});
    const QString service = test::serviceUser().name;
    const DataPacket listed = principal->fetch(Usuarios);
    QStringList names;
    for (const Row& row : listed.rows) {
        names << row.values.value(0).toString();
    }
    // The whole list is compared: one name too many fails as surely as the ADMIN missing.
    EXPECT_EQ(names, QStringList{desk.user()->name()});

    // The old values are the same for every user and need not be true: the web's user has another
    // role in its row, and is still refused as no user of the desk rather than as changed
    // elsewhere. Who is named is therefore judged before the old values are.
    auto changing = [&](const QString& user, const Values& changed) {
        return test::modifyOf(fields,
                              {{QStringLiteral("USUARIO"), user},
                               {QStringLiteral("ATIVO"), QStringLiteral("S")},
                               {QStringLiteral("PAPEL"), QStringLiteral("BALCAO")}},
                              changed);
    };
    auto creating = [&](const QString& user) {
        return test::insertOf(fields, {{QStringLiteral("USUARIO"), user},
                                       {QStringLiteral("SENHA"), QStringLiteral("tomada123")},
                                       {QStringLiteral("PAPEL"), QStringLiteral("ADMIN")},
                                       {QStringLiteral("ATIVO"), QStringLiteral("S")}});
    };
    const Values newPassword = {{QStringLiteral("SENHA"), QStringLiteral("tomada123")}};
    const Values disabled = {{QStringLiteral("ATIVO"), QStringLiteral("N")}};
    const Values admin = {{QStringLiteral("PAPEL"), QStringLiteral("ADMIN")}};
    const QString sysdbaRefusal = QStringLiteral("O usuário SYSDBA não é um usuário do balcão.");
    const QString serviceRefusal =
        QStringLiteral("O usuário %1 é o do servidor de aplicação, não um usuário do balcão.")
            .arg(service);
    const QString foreignRefusal = QStringLiteral("O usuário %1 não é um usuário do balcão: o "
                                                  "formulário \"Usuários\" não o muda.")
                                       .arg(foreign.name());
    struct Case {
        const char* what;
        Change change;
        QString refusal;
    };
    // Three kinds of outsiders meet a new password, a new role, disabling or creation. SYSDBA and
    // the service user have refusals of their own, also in small letters. The foreign user and the
    // web's share one for changes, whether or not they have a row in FOLIO_USUARIO; creating the
    // foreign user gets another text, because the name is taken on the server.
    const QList<Case> cases = {
        {"SYSDBA's password", changing(QStringLiteral("SYSDBA"), newPassword), sysdbaRefusal},
        {"SYSDBA in small letters", changing(QStringLiteral("sysdba"), disabled), sysdbaRefusal},
        {"SYSDBA given a role", changing(QStringLiteral("SYSDBA"), admin), sysdbaRefusal},
        {"ServerFolio's password", changing(service, newPassword), serviceRefusal},
        {"ServerFolio disabled", changing(service.toLower(), disabled), serviceRefusal},
        {"ServerFolio made anew", creating(service), serviceRefusal},
        {"a foreign user's password", changing(foreign.name(), newPassword), foreignRefusal},
        {"a foreign user given a role", changing(foreign.name(), admin), foreignRefusal},
        {"a foreign user disabled", changing(foreign.name(), disabled), foreignRefusal},
        {"the web's user given a desk role", changing(web.name(), admin),
         QStringLiteral("O usuário %1 não é um usuário do balcão: o formulário \"Usuários\" "
                        "não o muda.")
             .arg(web.name())},
        {"the web's user's password", changing(web.name(), newPassword),
         QStringLiteral("O usuário %1 não é um usuário do balcão: o formulário \"Usuários\" "
                        "não o muda.")
             .arg(web.name())},
        {"a foreign user made a desk user", creating(foreign.name()),
         QStringLiteral("O usuário %1 já existe no servidor Firebird, fora do balcão: escolha "
                        "outro nome.")
             .arg(foreign.name())},
        {"an old name that is no name", changing(QStringLiteral("ANA\"; --"), newPassword),
         QStringLiteral("O nome de usuário \"ANA\"; --\" não serve: use até 31 letras sem "
                        "acento, números e '_', começando por uma letra.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(save(c.change), c.refusal);
    }
    // The two rows are the desk's ADMIN and the web's user inserted above. A third would mean that
    // a refused save had taken an outsider into the desk.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FOLIO_USUARIO")), 2);
    // The web's user was offered the role ADMIN and a new password; its row must have kept role
    // and state.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FOLIO_USUARIO WHERE PAPEL = 'LEITOR_WEB' "
                                   "AND ATIVO = 'S'")),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA")), 0);
    // Every password opens what it opened, and nobody was disabled.
    for (const db::ConnectionSettings& login : {TestDatabase::serverSettings(QString()),
                                                foreign.ownSettings(), desk.user()->settings()}) {
        // The settings are copied because the loop variable is const, and pointed at the test
        // database so that all three logins open the same one.
        db::ConnectionSettings settings = login;
        settings.database = database.name();
        db::Connection connection(settings);
        EXPECT_EQ(errorOf([&] { connection.open(); }), QString())
            << settings.userName.toStdString();
    }
    // Counts SYSDBA, the service user and the foreign one as active, three in all. arg() with two
    // values fills %1 and %2 in a single pass.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME IN "
                                   "('SYSDBA', '%1', '%2') AND SEC$ACTIVE")
                        .arg(service, foreign.name())),
              3);
}

} // namespace

// Each round opens a link as the user, proves that it works, changes the user through the ADMIN's
// link and expects the first link to be dead while the ADMIN's goes on. Then an ADMIN changes
// their own password, where the link that saved must survive and another of the same user must
// not.
TEST_F(UsersEndToEndTest, AUserChangedOrDisabledLosesTheLinksOpenAtOnce) {
    const QString name = newName();
    ASSERT_EQ(save(test::insertOf(fields, {{QStringLiteral("USUARIO"), name},
                                           {QStringLiteral("SENHA"), QStringLiteral("primeira1")},
                                           {QStringLiteral("PAPEL"), QStringLiteral("BALCAO")},
                                           {QStringLiteral("ATIVO"), QStringLiteral("S")}})),
              QString());
    // A desk of the user, logged in and working.
    const auto openDesk = [&](const QString& password) {
        std::unique_ptr<SocketConnection> link = desk.connection();
        // Name and password are captured by value: the handler belongs to the link and may run
        // after openDesk has returned, when its parameter is gone.
        link->onOpened = [name, password](SocketConnection& opened) {
            opened.invokeByName(QStringLiteral("Entrar"), 1, {Variant(name), Variant(password)});
        };
        link->open();
        return link;
    };
    // Makes a small call and answers its error, so an empty text means that the link is still
    // served.
    const auto works = [](SocketConnection& link) {
        return errorOf([&] { link.appServer().AS_GetProviderNames(); });
    };
    // Follows what is stored for the user from round to round, as the old values of the next save.
    Values row = {{QStringLiteral("USUARIO"), name},
                  {QStringLiteral("ATIVO"), QStringLiteral("S")},
                  {QStringLiteral("PAPEL"), QStringLiteral("BALCAO")}};
    struct Case {
        const char* what;
        Values change;
        QString passwordAfter;
        QString loginAfter; // the role a new link gets, or the start of the refusal
    };
    // The cases build on one another and cannot change places: the role ACERVO from the first is
    // still expected in the second, and the password set in the second is the one tried in the
    // third, so that only the disabling can refuse it.
    const QList<Case> cases = {
        {"another role",
         {{QStringLiteral("PAPEL"), QStringLiteral("ACERVO")}},
         QStringLiteral("primeira1"),
         QStringLiteral("ACERVO")},
        {"a new password",
         {{QStringLiteral("SENHA"), QStringLiteral("segunda2")}},
         QStringLiteral("segunda2"),
         QStringLiteral("ACERVO")},
        {"disabled",
         {{QStringLiteral("ATIVO"), QStringLiteral("N")}},
         QStringLiteral("segunda2"),
         QStringLiteral("O usuário %1 está desativado no balcão").arg(name)},
    };
    QString password = QStringLiteral("primeira1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SocketConnection> open = openDesk(password);
        // Without this call a link that never worked would pass for one closed by the change.
        ASSERT_EQ(works(*open), QString());
        ASSERT_EQ(save(test::modifyOf(fields, row, c.change)), QString());
        for (auto it = c.change.cbegin(); it != c.change.cend(); ++it) {
            // The password is left out of the old values, as the provider delivers it as null; the
            // variable password carries it on to the next round.
            if (it.key() != QLatin1String("SENHA")) {
                row[it.key()] = it.value();
            }
        }
        password = c.passwordAfter;
        // The link of the user was closed by the change: its next call fails.
        EXPECT_TRUE(works(*open).startsWith(QStringLiteral("Windows socket error")))
            << works(*open).toStdString();
        // A role matches in full, while the refusal of a disabled user is matched up to "balcão"
        // and goes on after it.
        EXPECT_TRUE(logIn(name, password).startsWith(c.loginAfter));
        EXPECT_EQ(works(*connection), QString()) << "the ADMIN's own link stays";
    }

    // An ADMIN's new password of their own: their other desks log in anew,
    // the desk that made the change goes on.
    std::unique_ptr<SocketConnection> otherDesk = desk.connection();
    // This link logs in as the same ADMIN as the fixture's. The call makes sure it is open and
    // logged in before the password changes.
    ASSERT_EQ(works(*otherDesk), QString());
    const QString admin = desk.user()->name();
    ASSERT_EQ(save(test::modifyOf(fields,
                                  {{QStringLiteral("USUARIO"), admin},
                                   {QStringLiteral("ATIVO"), QStringLiteral("S")},
                                   {QStringLiteral("PAPEL"), QStringLiteral("ADMIN")}},
                                  {{QStringLiteral("SENHA"), QStringLiteral("nova-do-admin1")}})),
              QString());
    // Both links belong to the user whose password changed; what tells them apart is which of them
    // sent the save.
    EXPECT_EQ(works(*connection), QString());
    EXPECT_TRUE(works(*otherDesk).startsWith(QStringLiteral("Windows socket error")));
}
