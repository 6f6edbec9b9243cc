// What a librarian's own password opens outside the desk: straight to the
// Firebird server, with no role, with each desk role and with RDB$ADMIN,
// every read and write of every table is refused and the registers stay as
// they were; the one thing it may run is the read of its own desk role. And
// how a database of the earlier grants moves: each user's desk role into
// FOLIO_USUARIO, the grants to the users revoked.
#include "platform/db/Script.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "schema/Migrations.h"
#include "schema/SchemaScript.h"
#include "schema/Upgrade.h"
#include "tests/support/Helpers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

using namespace folio;
using folio::test::errorOf;
using folio::test::TestDatabase;
using folio::test::TestUser;

namespace {

// The first test builds a SELECT COUNT(*) and a DELETE for each name here, and snapshot() reads
// the same names in the same order. A table left out is therefore neither tried with a librarian's
// password nor compared afterwards.
const QStringList Tables = {QStringLiteral("EDITORA"),
                            QStringLiteral("LIVRO"),
                            QStringLiteral("LIVRO_ITEM"),
                            QStringLiteral("PESSOA"),
                            QStringLiteral("EMPRESTIMO"),
                            QStringLiteral("EMPRESTIMO_ITEM"),
                            QStringLiteral("PARAMETROS"),
                            QStringLiteral("LIBERACAO"),
                            QStringLiteral("FOLIO_AUDITORIA"),
                            QStringLiteral("FOLIO_LOTE"),
                            QStringLiteral("FOLIO_LOTE_RESPOSTA"),
                            QStringLiteral("FOLIO_USUARIO"),
                            QStringLiteral("FOLIO_VERSAO"),
                            QStringLiteral("RESERVA"),
                            QStringLiteral("LIBERACAO_RESERVA"),
                            QStringLiteral("LIVRO_PALAVRA"),
                            QStringLiteral("CATALOGO_REMOTO"),
                            QStringLiteral("FOLIO_MODELO_AVISO"),
                            QStringLiteral("FOLIO_AVISO"),
                            QStringLiteral("FOLIO_AVISO_LINHA")};

// GoogleTest builds a new fixture for each test, so each one starts from a TestDatabase of its own
// holding only the rows of SetUp, and what one test stores cannot reach the next.
class DirectAccessTest : public ::testing::Test {
protected:
    // Rows go in parents first: publisher, book, copy, reader, loan, loan line, and then the rows
    // that refer to them. They give the deletions and updates something to hit, so a statement
    // that got through would show as a difference between two snapshots. Copy 1 is stored as 'E'
    // because the open line of loan 1 holds it.
    void SetUp() override {
        for (const char* sql : {
                 "INSERT INTO EDITORA VALUES (1, 'ROCCO')",
                 "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (1, 1, 'DOM "
                 "CASMURRO', 1)",
                 "INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'E', CURRENT_DATE)",
                 "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                 "TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')",
                 "INSERT INTO EMPRESTIMO VALUES (1, 1, DATE '2026-12-01')",
                 "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
                 "DATA_PREVISTA) VALUES (1, 1, 1, DATE '2026-12-08')",
                 "INSERT INTO LIBERACAO (IDLIBERACAO, IDEMPRESTIMO, IDPESSOA, ESTACAO, ATRASOS) "
                 "VALUES (1, 1, 1, 'PC', '001')",
                 "INSERT INTO FOLIO_LOTE (LOTE) VALUES ('L1')",
                 "INSERT INTO FOLIO_LOTE_RESPOSTA (LOTE, PARTE, DADOS) VALUES ('L1', 0, 'AA')",
                 "INSERT INTO FOLIO_AVISO (IDAVISO, DIA, IDPESSOA, TIPO, NUMERO, MEIO, "
                 "RESULTADO) VALUES (1, DATE '2026-12-09', 1, 'A', 1, 'C', 'C')",
                 "INSERT INTO FOLIO_AVISO_LINHA (IDAVISO, TIPO, IDEMPRESTIMO_ITEM, DATA_REF, "
                 "NUMERO) VALUES (1, 'A', 1, DATE '2026-12-08', 1)",
             }) {
            database.exec(QString::fromLatin1(sql));
        }
    }

    // Every row of every table, and the generators.
    QList<QList<VariantList>> snapshot() {
        // The result has one entry for each name in Tables, in that order, and a last one for the
        // generators. Callers compare two results with ==, so a changed value, a row more or a row
        // less makes them differ.
        QList<QList<VariantList>> all;
        // Timestamps as text: the desk's layer reads none.
        const QMap<QString, QString> timestamped = {
            {QStringLiteral("LIBERACAO"), QStringLiteral("IDLIBERACAO, ESTACAO, ATRASOS, "
                                                         "CAST(DATA_HORA AS VARCHAR(30))")},
            {QStringLiteral("FOLIO_AUDITORIA"),
             QStringLiteral("CAST(MOMENTO AS VARCHAR(30)), USUARIO, ACAO, CHAVE, DETALHE")},
            {QStringLiteral("FOLIO_LOTE"),
             QStringLiteral("LOTE, CAST(GRAVADO AS VARCHAR(30)), PROVEDOR, DONO, RESUMO")},
            {QStringLiteral("FOLIO_VERSAO"),
             QStringLiteral("VERSAO, NOME, CAST(APLICADA AS VARCHAR(30))")},
            {QStringLiteral("RESERVA"),
             QStringLiteral("IDRESERVA, IDLIVRO, IDPESSOA, SITUACAO, IDLIVRO_ITEM")},
            {QStringLiteral("LIBERACAO_RESERVA"),
             QStringLiteral("IDLIBERACAO_RESERVA, IDLIVRO, IDPESSOA, MOTIVO")},
            {QStringLiteral("FOLIO_AVISO"),
             QStringLiteral("IDAVISO, IDPESSOA, TIPO, NUMERO, RESULTADO, TRIM(USUARIO)")}};
        // A table without an entry in the map is read with an asterisk, so all its columns count;
        // for the others only the columns listed are compared. ORDER BY 1 sorts on the first
        // column selected, because Firebird promises no row order without it and equal tables
        // could otherwise look different.
        for (const QString& table : Tables) {
            all.append(
                database.rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY 1")
                                  .arg(timestamped.value(table, QStringLiteral("*")), table)));
        }
        // A step of 0 makes GEN_ID return the current value without moving the generator.
        // Generators live outside transactions in Firebird, so an advance by a librarian's
        // attachment would still be seen here even after a rollback. The system flag leaves out
        // Firebird's own generators.
        all.append(database.rows(QStringLiteral(
            "SELECT TRIM(RDB$GENERATOR_NAME), GEN_ID(GEN_IDLIVRO, 0) FROM RDB$GENERATORS "
            "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1")));
        return all;
    }

    TestDatabase database;
};

} // namespace

// The statements are collected once and then run under each of five requested roles. Two checks
// work together: each statement must raise an error, and the snapshots before and after must be
// equal, which would catch a statement that failed only after storing something.
TEST_F(DirectAccessTest, ALibrariansPasswordOpensNoTableWhateverRoleItAsksFor) {
    // An ADMIN of the desk: the widest there is.
    TestUser user(database.name(), QStringLiteral("ADMIN"));
    QStringList statements;
    // Twenty tables give forty statements here. The hand-written ones below add inserts, updates,
    // generator steps and changes to the schema.
    for (const QString& table : Tables) {
        statements << QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)
                   << QStringLiteral("DELETE FROM %1").arg(table);
    }
    // Inserts with a numeric key use 9, which no row of SetUp has, so a duplicate key is not what
    // refuses them. The check further down asks only for some error, not for a particular one,
    // which makes the choice of harmless values matter.
    statements
        << QStringLiteral("INSERT INTO EDITORA VALUES (9, 'FORJADA')")
        << QStringLiteral("UPDATE EDITORA SET EDITORA = 'X'")
        << QStringLiteral(
               "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (9, 1, 'X', 1)")
        << QStringLiteral("UPDATE LIVRO SET QUANTIDADE = 0")
        << QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'D'")
        << QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (9, 1, 2, 'D', NULL)")
        << QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                          "TELEFONE) VALUES (9, 'X', 'R', 'B', 'C', 'SP', '1')")
        << QStringLiteral("UPDATE PESSOA SET PESSOA = 'X'")
        << QStringLiteral("INSERT INTO EMPRESTIMO VALUES (9, 1, CURRENT_DATE)")
        << QStringLiteral("UPDATE EMPRESTIMO SET IDPESSOA = 9")
        << QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, "
                          "IDLIVRO_ITEM, DATA_PREVISTA) VALUES (9, 1, 1, CURRENT_DATE)")
        << QStringLiteral("UPDATE EMPRESTIMO_ITEM SET RENOVACOES = 0, DATA_PREVISTA = "
                          "DATE '2030-01-01'")
        << QStringLiteral("UPDATE PARAMETROS SET MAX_EXEMPLARES = 0")
        << QStringLiteral("INSERT INTO LIBERACAO (IDLIBERACAO, IDEMPRESTIMO, IDPESSOA, "
                          "ESTACAO, ATRASOS) VALUES (9, 1, 1, 'X', 'X')")
        << QStringLiteral("INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA) VALUES ('X', 'X')")
        << QStringLiteral("UPDATE FOLIO_AUDITORIA SET USUARIO = 'X'")
        << QStringLiteral("INSERT INTO FOLIO_LOTE (LOTE) VALUES ('X')")
        << QStringLiteral("INSERT INTO FOLIO_USUARIO (USUARIO, PAPEL) VALUES ('X', 'ADMIN')")
        << QStringLiteral("UPDATE FOLIO_USUARIO SET PAPEL = 'ADMIN'")
        << QStringLiteral("SELECT GEN_ID(GEN_IDLIVRO, 1) FROM RDB$DATABASE")
        << QStringLiteral("SELECT GEN_ID(GEN_IDLIBERACAO, 1) FROM RDB$DATABASE")
        // A line marked as told is never told again: forging one silences a
        // reminder.
        << QStringLiteral("INSERT INTO FOLIO_AVISO_LINHA (IDAVISO, TIPO, IDEMPRESTIMO_ITEM, "
                          "DATA_REF, NUMERO) VALUES (9, 'A', 1, DATE '2026-12-08', 1)")
        << QStringLiteral("INSERT INTO FOLIO_MODELO_AVISO (TIPO, ASSUNTO, TEXTO, LINHA) VALUES "
                          "('A', 'X', 'X', 'X')")
        // Nor may it change what guards the registers.
        << QStringLiteral("DROP TRIGGER EDITORA_AUDITA_INC")
        << QStringLiteral("ALTER TABLE PESSOA ADD FORJADA INTEGER")
        << QStringLiteral("CREATE TABLE FORJADA (A INTEGER)")
        << QStringLiteral("GRANT BALCAO TO PUBLIC")
        << QStringLiteral("REVOKE EXECUTE ON PROCEDURE FOLIO_PAPEL_DE_ENTRADA FROM PUBLIC");
    // Taken after the TestUser exists, so whatever creating that user stored already belongs to
    // the state compared at the end.
    const QList<QList<VariantList>> before = snapshot();
    // The empty string asks for no role at all. The other four are names the attachment asks for
    // without holding them, and the outcome must be the same for all five.
    for (const QString& role : {QString(), QStringLiteral("BALCAO"), QStringLiteral("ACERVO"),
                                QStringLiteral("ADMIN"), QStringLiteral("RDB$ADMIN")}) {
        SCOPED_TRACE(role.toStdString());
        // This attachment logs in as the librarian, unlike database, which the test uses to look
        // at the result. Asking for a role that was not granted does not make the login fail:
        // Firebird attaches the user anyway, which is why the role in force is checked next.
        db::Connection own(user.ownSettings(role));
        // Firebird gives the attachment no role the user was not granted.
        EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES "
                                                 "WHERE RDB$USER = ? AND RDB$PRIVILEGE = 'M'"),
                                  {Variant(user.name())}),
                  Variant(0));
        {
            // NONE is what Firebird reports when no role is in force. If a requested role did take
            // effect, the refusals below would be testing something else, so the ASSERT stops the
            // test when no row comes back. The block also ends this statement before the refused
            // ones begin.
            db::Statement current(own, QStringLiteral("SELECT TRIM(CURRENT_ROLE) FROM "
                                                      "RDB$DATABASE"));
            auto cursor = current.open({});
            VariantList row;
            ASSERT_TRUE(cursor->fetch(row));
            EXPECT_EQ(row.value(0).toString(), QStringLiteral("NONE"));
            cursor->close();
        }
        for (const QString& sql : statements) {
            SCOPED_TRACE(sql.toStdString());
            // The whole life of the statement is inside the lambda, from preparing it to the
            // commit, because Firebird may report a missing right at any of these steps. An empty
            // text from errorOf would mean the statement went through.
            EXPECT_FALSE(errorOf([&] {
                             // Each statement has its own transaction, so the failure of one
                             // leaves nothing pending for the next. The commit is reached only
                             // when nothing was thrown; a change that was let through would thus
                             // be stored and show in the final snapshot too.
                             db::TransactionGuard transaction(own, db::TransactionDesc{1});
                             db::Statement statement(own, sql);
                             // A query is opened and fetched because its expressions are evaluated
                             // as rows are produced: GEN_ID with a step of 1 would move the
                             // generator only then.
                             if (sql.startsWith(QLatin1String("SELECT"))) {
                                 auto cursor = statement.open({});
                                 VariantList row;
                                 cursor->fetch(row);
                                 cursor->close();
                             } else {
                                 statement.execute({});
                             }
                             // Firebird leaves part of the work of a schema change to the commit,
                             // so DROP, ALTER and CREATE are not settled before this call.
                             transaction.commit();
                         }).isEmpty());
        }
        // What it may run: the read of its own desk role.
        db::Statement papel(own, QStringLiteral("SELECT PAPEL, ATIVO FROM FOLIO_PAPEL_DE_ENTRADA"));
        auto cursor = papel.open({});
        VariantList row;
        // The read comes after the refused statements, the last of which tried to revoke this very
        // procedure from PUBLIC. An answer here shows both that the attachment still works and
        // that the revocation had no effect.
        ASSERT_TRUE(cursor->fetch(row));
        EXPECT_EQ(row, (VariantList{QStringLiteral("ADMIN"), QStringLiteral("S")}));
        cursor->close();
    }
    // One comparison covers the five roles, so a difference does not tell which role caused it;
    // the traces around the statements above do that for a missing refusal.
    EXPECT_EQ(snapshot(), before);
}

// Three librarians each run the script three times, with no role, with their own desk role and
// with RDB$ADMIN, which makes nine runs of isql. Each run is judged by its error output and by a
// new snapshot.
TEST_F(DirectAccessTest, IsqlWithALibrariansPasswordChangesNothingWhateverTheRole) {
    // SetUp stores no hold, so one is added here to give the script's UPDATE of RESERVA a row to
    // change. It must go in before the snapshot is taken.
    database.exec(QStringLiteral("INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM) "
                                 "VALUES (1, 1, 1, 1)"));
    // What a librarian would try with the server's own tool: break the rules
    // of the counter, hide a deletion, forge the trail and the overrides.
    const QString script = QStringLiteral(
        "UPDATE EMPRESTIMO_ITEM SET RENOVACOES = 0, DATA_PREVISTA = DATE '2030-01-01';\n"
        "UPDATE LIVRO_ITEM SET STATUS = 'D';\n"
        "DELETE FROM LIVRO_ITEM;\n"
        "DELETE FROM LIVRO;\n"
        "UPDATE PARAMETROS SET MAX_EXEMPLARES = 99, BLOQUEAR_ATRASO = 'N';\n"
        "INSERT INTO LIBERACAO (IDLIBERACAO, IDEMPRESTIMO, IDPESSOA, ESTACAO, ATRASOS) "
        "VALUES (9, 1, 1, 'X', 'X');\n"
        "DELETE FROM FOLIO_AUDITORIA;\n"
        "INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA) VALUES ('X', 'X');\n"
        "DELETE FROM FOLIO_LOTE;\n"
        "UPDATE RESERVA SET SITUACAO = 'C';\n"
        "UPDATE FOLIO_USUARIO SET PAPEL = 'ADMIN';\n"
        "COMMIT;\n");
    // All three users are created before the snapshot and live to the end of the test, so neither
    // their creation nor their removal falls between two snapshots.
    std::vector<std::unique_ptr<TestUser>> users;
    for (const char* desk : {"BALCAO", "ACERVO", "ADMIN"}) {
        users.push_back(std::make_unique<TestUser>(database.name(), QString::fromLatin1(desk)));
    }
    const QList<QList<VariantList>> before = snapshot();
    for (const std::unique_ptr<TestUser>& librarian : users) {
        const TestUser& user = *librarian;
        for (const QString& role : {QString(), user.role(), QStringLiteral("RDB$ADMIN")}) {
            SCOPED_TRACE((user.name() + QLatin1Char(' ') + role).toStdString());
            QProcess isql;
            // The password through isql's environment, not its command line.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // isql takes the user and the password from these two variables when its arguments
            // give neither, so a missing one would make the login fail rather than the statements.
            environment.insert(QStringLiteral("ISC_USER"), user.name());
            environment.insert(QStringLiteral("ISC_PASSWORD"), user.password());
            isql.setProcessEnvironment(environment);
            QStringList arguments{QStringLiteral("-q")};
            // No role is asked for by leaving the option out, since an empty argument after -role
            // would still be an argument.
            if (!role.isEmpty()) {
                arguments << QStringLiteral("-role") << role;
            }
            arguments << database.name();
            isql.start(QStringLiteral("isql-fb"), arguments);
            ASSERT_TRUE(isql.waitForStarted(10000)) << "isql-fb (firebird3.0-utils) is needed";
            isql.write(script.toUtf8());
            // Closing the input is what lets isql reach the end of the script and exit. With the
            // channel open it would wait for more lines and waitForFinished would run into its
            // limit of 60 seconds.
            isql.closeWriteChannel();
            ASSERT_TRUE(isql.waitForFinished(60000));
            const QString errors = QString::fromUtf8(isql.readAllStandardError());
            // It logged in (its password is good) and every change was refused.
            EXPECT_FALSE(errors.contains(QLatin1String("Your user name and password")))
                << errors.toStdString();
            // The script has eleven changes before its COMMIT, and isql goes on after an error
            // when its input is not told to bail, so each change must add one refusal. Adding or
            // removing a statement in the script means changing this number.
            EXPECT_EQ(errors.count(QLatin1String("no permission")), 11) << errors.toStdString();
            // Compared as a bool, so a failure prints the short message instead of the full
            // contents of both snapshots.
            EXPECT_TRUE(snapshot() == before) << "a table changed";
        }
    }
}

// This test does without the fixture because it needs a database stopped halfway: migrations below
// 50 first, then grants as a site had them, then the rest. It creates the database itself and so
// has to drop it itself.
TEST(DeskRolesMigration, EachUsersRoleMovesToTheDeskAndFirebirdGrantsThemNothing) {
    db::ConnectionSettings settings =
        TestDatabase::serverSettings(TestDatabase::scratchPath(QStringLiteral("folio-roles")));
    db::Connection::createDatabase(settings, QStringLiteral("WIN1252"), false);
    db::Connection connection(settings);
    auto exec = [&](const QString& sql) { db::Statement(connection, sql).execute({}); };
    auto scalar = [&](const QString& sql) {
        db::Statement statement(connection, sql);
        auto cursor = statement.open({});
        VariantList row;
        cursor->fetch(row);
        cursor->close();
        // With no row fetched the list stays empty and value(0) gives a default Variant instead of
        // failing. The check of the user without a desk row relies on this.
        return row.value(0);
    };
    db::runScript(connection, schema::schemaScript());
    QList<schema::Migration> earlier;
    // Everything below version 50 is applied now, so a migration numbered 49 runs here while 50
    // and later wait for the second upgrade, after the grants are in place.
    for (const schema::Migration& migration : schema::migrations()) {
        if (migration.version < 50) {
            earlier.append(migration);
        }
    }
    schema::upgradeDatabase(connection, earlier);
    // A site of the earlier grants: an ADMIN as the form "Usuários" made one,
    // a user with two roles, a disabled one, and a user with none.
    TestUser admin(settings.database, QString());
    // Each of these users is created with an empty desk role, so the only roles they hold are the
    // ones granted by the statements below.
    TestUser both(settings.database, QString());
    TestUser disabled(settings.database, QString());
    TestUser none(settings.database, QString());
    // The name is quoted because ADMIN is a reserved word in Firebird. The two statements after it
    // give different powers: RDB$ADMIN rules this database, while GRANT ADMIN ROLE makes the user
    // an administrator of the security database.
    exec(QStringLiteral("GRANT \"ADMIN\" TO %1").arg(admin.name()));
    exec(QStringLiteral("GRANT RDB$ADMIN TO %1").arg(admin.name()));
    exec(QStringLiteral("ALTER USER %1 GRANT ADMIN ROLE").arg(admin.name()));
    exec(QStringLiteral("GRANT BALCAO TO %1").arg(both.name()));
    exec(QStringLiteral("GRANT ACERVO TO %1").arg(both.name()));
    exec(QStringLiteral("GRANT BALCAO TO %1").arg(disabled.name()));
    exec(QStringLiteral("ALTER USER %1 INACTIVE").arg(disabled.name()));
    connection.close();

    // Called without the shortened list, so the migrations from version 50 on get their turn and
    // find the grants made above.
    schema::upgradeDatabase(connection);
    auto deskRow = [&](const TestUser& user) {
        return scalar(QStringLiteral("SELECT PAPEL || ' ' || ATIVO FROM FOLIO_USUARIO WHERE "
                                     "USUARIO = '%1'")
                          .arg(user.name()))
            .toString();
    };
    EXPECT_EQ(deskRow(admin), QStringLiteral("ADMIN S"));
    // Two grants become a single desk role: BALCAO together with ACERVO ends as ACERVO.
    EXPECT_EQ(deskRow(both), QStringLiteral("ACERVO S"));
    // A login that Firebird held as INACTIVE keeps its role but moves with ATIVO set to N, so the
    // refusal passes from the server to the desk.
    EXPECT_EQ(deskRow(disabled), QStringLiteral("BALCAO N"));
    // No grant means no row in FOLIO_USUARIO: the query finds nothing and scalar's default value
    // turns into an empty text.
    EXPECT_EQ(deskRow(none), QString());
    for (const TestUser* user : {&admin, &both, &disabled}) {
        SCOPED_TRACE(user->name().toStdString());
        // Privilege 'M' in RDB$USER_PRIVILEGES is membership of a role, so zero rows means that
        // the desk roles and RDB$ADMIN are both gone from the user.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER "
                                        "= '%1' AND RDB$PRIVILEGE = 'M'")
                             .arg(user->name())),
                  Variant(0));
        // Firebird lets each log in (the desk's ATIVO decides) and none is
        // an admin of its security database any more.
        EXPECT_EQ(scalar(QStringLiteral("SELECT IIF(SEC$ACTIVE AND NOT SEC$ADMIN, 1, 0) FROM "
                                        "SEC$USERS WHERE SEC$USER_NAME = '%1'")
                             .arg(user->name())),
                  Variant(1));
    }
    // Nothing else removes this scratch database, as it does not belong to a TestDatabase.
    connection.dropDatabase();
}

// Should a site still grant a desk role to a librarian by hand, their own
// attachment is recorded as themselves, whatever name it puts in its
// context: only ServerFolio's user speaks for a librarian.
TEST_F(DirectAccessTest, ALibrarianGrantedARoleByHandCannotWriteAsSomeoneElse) {
    TestUser user(database.name(), QStringLiteral("BALCAO"));
    // Unlike in the tests above, the role is really granted in Firebird, so the attachment gets
    // BALCAO and its insertion below is accepted.
    database.exec(QStringLiteral("GRANT BALCAO TO %1").arg(user.name()));
    db::ConnectionSettings settings = user.ownSettings(QStringLiteral("BALCAO"));
    // The session claims to be OUTRA. The trail must ignore that, because this attachment logs in
    // as the librarian.
    settings.userSession = {{QStringLiteral("FOLIO_USUARIO"), QStringLiteral("OUTRA")}};
    db::Connection own(settings);
    db::Statement(own,
                  QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                                 "ESTADO, TELEFONE) VALUES (2, 'BIA', 'R', 'B', 'C', 'SP', "
                                 "'2')"))
        .execute({});
    // Comparing the whole list also proves that the insertion left exactly one row in the trail,
    // under the login's own name.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT TRIM(USUARIO) FROM FOLIO_AUDITORIA WHERE "
                                           "TABELA = 'PESSOA' AND CHAVE = 2")),
              QList<VariantList>{{user.name()}});
    // ServerFolio's attachment, working for the same librarian, names them.
    db::Connection desk(user.settings());
    // The deletion goes through the attachment that works for the librarian, and the trail then
    // names the person and the desk role, not the account that is attached.
    db::Statement(desk, QStringLiteral("DELETE FROM PESSOA WHERE IDPESSOA = 2")).execute({});
    EXPECT_EQ(database.rows(QStringLiteral("SELECT TRIM(USUARIO), TRIM(PAPEL) FROM FOLIO_AUDITORIA "
                                           "WHERE ACAO = 'EXCLUSAO' AND CHAVE = 2")),
              (QList<VariantList>{{user.name(), QStringLiteral("BALCAO")}}));
}
