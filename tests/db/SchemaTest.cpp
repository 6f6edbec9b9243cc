// The BIBLIOTECA schema: keys, the two cascading detail references, padding of
// fixed text, and the generators' first values.
#include "platform/db/Script.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "schema/SchemaScript.h"
#include "schema/Upgrade.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace folio;
using folio::test::TestDatabase;

namespace {

// Drives the schema with plain SQL and reads back what Firebird stored or refused. The tests on
// this fixture work on a TestDatabase, which already has its migrations recorded. MigrationTest
// creates a database by hand from the schema script alone, puts rows in it and then calls
// upgradeDatabase, so that the migrations meet existing data. Both fixtures are built anew for
// each test, which is why the tests can use key 1 again and again.
class SchemaTest : public ::testing::Test {
protected:
    TestDatabase database;

    // Inserts the publisher, then the book, then its copies, because a copy of an unknown book is
    // refused. Other tests count on the result: book 1 has exactly two copies, copy 1 in state 'D'
    // and copy 2 in state 'E'.
    void addBookWithCopies() {
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ÁTICA')"));
        // The columns are named because the migrated LIVRO has more than these four, AUTOR and
        // ISBN among them, and an INSERT without a column list must give a value for each column.
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (1, 1, 'DOM CASMURRO', 2)"));
        database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'D', CURRENT_DATE)"));
        database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (2, 1, 2, 'E', NULL)"));
    }
};

} // namespace

TEST_F(SchemaTest, DeletingABookRemovesItsCopies) {
    addBookWithCopies();
    // Only the book is deleted here. The count can fall from 2 to 0 only through the reference's
    // cascade.
    database.exec(QStringLiteral("DELETE FROM LIVRO WHERE IDLIVRO = 1"));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM")), Variant(0));
}

TEST_F(SchemaTest, DeletingALoanRemovesItsLinesAndLeavesTheCopies) {
    addBookWithCopies();
    database.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                                 "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (1, 1, CURRENT_DATE)"));
    database.exec(QStringLiteral(
        "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
        "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (1, 1, 2, CURRENT_DATE, NULL)"));
    // The cascade must run down to the loan's line and no further. Copy 2 was lent by that line,
    // yet its row stays and its state is still 'E', so deleting a loan does not put the copy back
    // to 'D'.
    database.exec(QStringLiteral("DELETE FROM EMPRESTIMO WHERE IDEMPRESTIMO = 1"));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM")), Variant(0));
    EXPECT_EQ(
        database.scalar(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = 2")),
        Variant(QStringLiteral("E")));
}

TEST_F(SchemaTest, ABookKeyChangeFollowsIntoItsCopies) {
    addBookWithCopies();
    // The reference cascades on update as well: both copies move from book 1 to book 9 without a
    // statement of their own.
    database.exec(QStringLiteral("UPDATE LIVRO SET IDLIVRO = 9 WHERE IDLIVRO = 1"));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM WHERE IDLIVRO = 9")),
              Variant(2));
}

TEST_F(SchemaTest, OneCharacterStateIsPaddedWithABlank) {
    // The state is bound as a parameter, so the one-character value also passes through the
    // statement layer. It comes back as two characters, 'S' and a blank, which shows that reading
    // does not trim fixed text.
    database.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                                 "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', ?, '1')"),
                  {QStringLiteral("S")});
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT ESTADO FROM PESSOA")),
              Variant(QStringLiteral("S ")));
}

TEST_F(SchemaTest, RulesRefuseBadRows) {
    addBookWithCopies();
    // Each statement breaks one rule: a key already taken, a publisher without a name, a copy of
    // book 99, a state 'X', and a line of loan 42. The other values are valid, with key 3 and item
    // 3 still free, so that no second rule can cause the refusal.
    const QStringList refused = {
        QStringLiteral("INSERT INTO EDITORA VALUES (1, 'DUPLICADA')"),
        QStringLiteral("INSERT INTO EDITORA (IDEDITORA) VALUES (2)"),
        QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (3, 99, 1, 'D', NULL)"),
        QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (3, 1, 3, 'X', NULL)"),
        QStringLiteral(
            "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
            "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (1, 42, 1, CURRENT_DATE, NULL)"),
    };
    for (const QString& sql : refused) {
        EXPECT_THROW(database.exec(sql), Error) << sql.toStdString();
    }
}

TEST_F(SchemaTest, EveryGeneratorGivesOneFirst) {
    for (const char* column : {"IDEDITORA", "IDPESSOA", "IDLIVRO", "IDLIVRO_ITEM", "IDEMPRESTIMO",
                               "IDEMPRESTIMO_ITEM"}) {
        // GEN_ID adds the step and returns the new value, so a generator still at 0 gives 1. The
        // name is put in with arg because an identifier cannot be a bound parameter; RDB$DATABASE
        // serves as a table of one row.
        EXPECT_EQ(database.scalar(QStringLiteral("SELECT GEN_ID(GEN_%1, 1) FROM RDB$DATABASE")
                                      .arg(QLatin1String(column))),
                  Variant(1))
            << column;
    }
}

// Migrations: a new database has every one recorded; an existing database of
// the first schema, holding data, gets each once and keeps its rows; a failed
// migration stops the run with Firebird's reason and the next run goes on
// from it.
class MigrationTest : public ::testing::Test {
protected:
    // Declared before connection, whose initializer reads it; members are initialized in the order
    // of their declaration.
    db::ConnectionSettings settings =
        TestDatabase::serverSettings(TestDatabase::scratchPath(QStringLiteral("folio-migration")));
    // This object exists before its database does, so nothing may be run through it until SetUp
    // has created the database.
    db::Connection connection{settings};

    void SetUp() override {
        db::Connection::createDatabase(settings, QStringLiteral("WIN1252"), false);
        // Only the schema script is run, without upgradeDatabase, so the database stands at the
        // first schema with no migration recorded.
        db::runScript(connection, schema::schemaScript());
        // The row that the upgrade must keep. Its accented letter also shows whether text
        // survives, and the later tests hang their books on this publisher.
        db::Statement(connection, QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ÁTICA')"))
            .execute({});
    }
    // Runs after a failed assertion too, so the scratch database does not stay behind. The
    // statements and cursors are locals of the test bodies and are gone by then.
    void TearDown() override { connection.dropDatabase(); }

    // Keeps the order of the list; comparing the result with appliedVersions therefore checks the
    // order of the versions as well as their presence.
    static QList<int> versionsOf(const QList<schema::Migration>& list) {
        QList<int> versions;
        for (const schema::Migration& migration : list) {
            versions.append(migration.version);
        }
        return versions;
    }
};

TEST(NewDatabaseMigrations, ANewDatabaseRecordsEveryMigration) {
    TestDatabase database;
    QList<int> versions;
    for (const schema::Migration& migration : schema::migrations()) {
        versions.append(migration.version);
    }
    EXPECT_EQ(schema::appliedVersions(database.inspector()), versions);
    // upgradeDatabase returns how many migrations it applied, so 0 means that it found nothing
    // left to do.
    EXPECT_EQ(schema::upgradeDatabase(database.inspector()), 0);
}

TEST_F(MigrationTest, AnExistingDatabaseIsUpgradedOnceAndKeepsItsData) {
    // A database that was never upgraded gives an empty list, not an error.
    EXPECT_TRUE(schema::appliedVersions(connection).isEmpty());
    EXPECT_EQ(schema::upgradeDatabase(connection), schema::migrations().size());
    EXPECT_EQ(schema::appliedVersions(connection), versionsOf(schema::migrations()));
    EXPECT_EQ(schema::upgradeDatabase(connection), 0);
    db::Statement name(connection, QStringLiteral("SELECT EDITORA FROM EDITORA"));
    auto cursor = name.open({});
    VariantList row;
    // Fatal, because without a fetched row the comparison below would say nothing about the
    // publisher.
    ASSERT_TRUE(cursor->fetch(row));
    EXPECT_EQ(row.value(0), Variant(QStringLiteral("ÁTICA")));
}

TEST_F(MigrationTest, AFailedMigrationStopsTheRunAndTheNextRunGoesOnFromIt) {
    QList<schema::Migration> list = schema::migrations();
    // Takes the last entry to have the highest version. If that is n, the broken migration is n +
    // 1 and the one after it n + 2.
    const int next = list.last().version + 1;
    list.append(
        {next, QStringLiteral("broken"), QStringLiteral("ALTER TABLE NADA ADD X INTEGER;")});
    // Valid by itself, so it is missing after the first run only because the run stopped before
    // it.
    list.append({next + 1, QStringLiteral("after"),
                 QStringLiteral("ALTER TABLE EDITORA ADD SITE VARCHAR(20);")});
    try {
        schema::upgradeDatabase(connection, list);
        // Reached only when the call above did not throw.
        ADD_FAILURE() << "the broken migration was taken";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("NADA")))
            << error.message().toStdString();
    }
    // The migrations before the broken one stay applied and recorded, while neither the broken one
    // nor the one after it is.
    EXPECT_EQ(schema::appliedVersions(connection), versionsOf(schema::migrations()));

    // The second entry from the end is the broken one. It keeps its version and gets a script that
    // can run.
    list[list.size() - 2].script = QStringLiteral("ALTER TABLE EDITORA ADD CIDADE VARCHAR(20);");
    // Two are applied, the mended one and the one after it; the earlier ones are not run again.
    EXPECT_EQ(schema::upgradeDatabase(connection, list), 2);
    EXPECT_EQ(schema::appliedVersions(connection), versionsOf(list));
}

// The circulation rules' migration on a database of the first schema that
// holds a loan: the loan and its line are kept, the line counts no renewal,
// the rules stand at their defaults (those of the desk before the rules),
// and running the upgrade again changes nothing.
TEST_F(MigrationTest, TheRulesMigrationKeepsTheLoansAndSetsTheDefaults) {
    auto exec = [this](const QString& sql) { db::Statement(connection, sql).execute({}); };
    // Collects the whole result in the cursor's order, so that it can be compared with a list in
    // one expectation.
    auto rows = [this](const QString& sql) {
        QList<VariantList> all;
        db::Statement statement(connection, sql);
        auto cursor = statement.open({});
        VariantList row;
        while (cursor->fetch(row)) {
            all.append(row);
        }
        cursor->close();
        return all;
    };
    // Four values without column names fit only the first schema, so this must come before the
    // upgrade.
    exec(QStringLiteral("INSERT INTO LIVRO VALUES (1, 1, 'DOM CASMURRO', 1)"));
    exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'E', CURRENT_DATE)"));
    exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                        "TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
    exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (1, 1, DATE '2026-12-01')"));
    exec(QStringLiteral(
        "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
        "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (1, 1, 1, DATE '2026-12-08', NULL)"));

    // Reads only columns that exist before the migration, so the same query can run on both sides
    // of it. RENOVACOES is checked apart.
    const QString line = QStringLiteral(
        "SELECT IDEMPRESTIMO, IDLIVRO_ITEM, DATA_PREVISTA, DATA_DEVOLUCAO FROM EMPRESTIMO_ITEM");
    const QList<VariantList> before = rows(line);
    // Run 0 applies the migrations and run 1 finds them recorded; the same expectations after both
    // show that the second changes nothing.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        schema::upgradeDatabase(connection);
        EXPECT_EQ(rows(line), before);
        EXPECT_EQ(rows(QStringLiteral("SELECT RENOVACOES FROM EMPRESTIMO_ITEM")),
                  QList<VariantList>{{Variant(0)}});
        // One row is expected, with key 1. The outer parentheses around the expected list keep its
        // commas from splitting the macro's arguments.
        EXPECT_EQ(rows(QStringLiteral("SELECT IDPARAMETROS, DIAS_EMPRESTIMO, DIAS_RENOVACAO, "
                                      "MAX_RENOVACOES, MAX_EXEMPLARES, BLOQUEAR_ATRASO "
                                      "FROM PARAMETROS")),
                  (QList<VariantList>{{Variant(1), Variant(0), Variant(7), Variant(2), Variant(0),
                                       Variant(QStringLiteral("N"))}}));
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LIBERACAO")),
                  QList<VariantList>{{Variant(0)}});
        EXPECT_EQ(rows(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM")),
                  QList<VariantList>{{Variant(QStringLiteral("E"))}});
    }
    // A line added afterwards counts no renewal either; the rules stay one
    // row and refuse what no library means.
    exec(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, "
                        "IDLIVRO_ITEM, DATA_PREVISTA) VALUES (2, 1, 1, CURRENT_DATE)"));
    EXPECT_EQ(rows(QStringLiteral("SELECT RENOVACOES FROM EMPRESTIMO_ITEM WHERE "
                                  "IDEMPRESTIMO_ITEM = 2")),
              QList<VariantList>{{Variant(0)}});
    // A second row of rules, a negative limit, a loan period of 4000 days and a flag 'X' must each
    // be refused by the database itself.
    for (const char* refused : {"INSERT INTO PARAMETROS (IDPARAMETROS) VALUES (2)",
                                "UPDATE PARAMETROS SET MAX_EXEMPLARES = -1",
                                "UPDATE PARAMETROS SET DIAS_EMPRESTIMO = 4000",
                                "UPDATE PARAMETROS SET BLOQUEAR_ATRASO = 'X'"}) {
        EXPECT_THROW(exec(QString::fromLatin1(refused)), Error) << refused;
    }
}

// The catalogue's migration on a database of the first schema that holds a
// book: the book is kept with an empty catalogue, and its title's words are
// in the index of words, found whatever the case and accents.
TEST_F(MigrationTest, TheCatalogueMigrationKeepsTheBooksAndIndexesTheirWords) {
    auto exec = [this](const QString& sql) { db::Statement(connection, sql).execute({}); };
    auto rows = [this](const QString& sql) {
        QList<VariantList> all;
        db::Statement statement(connection, sql);
        auto cursor = statement.open({});
        VariantList row;
        while (cursor->fetch(row)) {
            all.append(row);
        }
        cursor->close();
        return all;
    };
    // Inserted before the upgrade, so the index's words for this title must come from the
    // migration.
    exec(QStringLiteral("INSERT INTO LIVRO VALUES (1, 1, 'MEMÓRIAS PÓSTUMAS DE BRÁS CUBAS', 1)"));
    exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'D', CURRENT_DATE)"));
    schema::upgradeDatabase(connection);
    EXPECT_EQ(rows(QStringLiteral("SELECT IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE, AUTOR, ISBN, ANO, "
                                  "EDICAO, ASSUNTO, CLASSIFICACAO FROM LIVRO")),
              (QList<VariantList>{{Variant(1), Variant(1),
                                   Variant(QStringLiteral("MEMÓRIAS PÓSTUMAS DE BRÁS CUBAS")),
                                   Variant(1), Variant::null(), Variant::null(), Variant::null(),
                                   Variant::null(), Variant::null(), Variant::null()}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM")),
              QList<VariantList>{{Variant(1)}});
    // The title has five words, and the count of 5 shows that the short DE is indexed too.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LIVRO_PALAVRA WHERE IDLIVRO = 1")),
              QList<VariantList>{{Variant(5)}});
    // PÓSTUMAS is found as 'postumas', so the words are stored in lower case and without accents.
    EXPECT_EQ(rows(QStringLiteral("SELECT IDLIVRO FROM LIVRO_PALAVRA WHERE PALAVRA = 'postumas'")),
              QList<VariantList>{{Variant(1)}});
}
