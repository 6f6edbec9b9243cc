// The BIBLIOTECA schema: keys, the two cascading detail references, padding of
// fixed text, and the generators' first values.
#include "platform/variant/Error.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace folio;
using folio::test::TestDatabase;

namespace {

class SchemaTest : public ::testing::Test {
protected:
    TestDatabase database;

    void addBookWithCopies() {
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ÁTICA')"));
        database.exec(QStringLiteral("INSERT INTO LIVRO VALUES (1, 1, 'DOM CASMURRO', 2)"));
        database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'D', CURRENT_DATE)"));
        database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (2, 1, 2, 'E', NULL)"));
    }
};

} // namespace

TEST_F(SchemaTest, DeletingABookRemovesItsCopies) {
    addBookWithCopies();
    database.exec(QStringLiteral("DELETE FROM LIVRO WHERE IDLIVRO = 1"));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM")), Variant(0));
}

TEST_F(SchemaTest, DeletingALoanRemovesItsLinesAndLeavesTheCopies) {
    addBookWithCopies();
    database.exec(QStringLiteral("INSERT INTO PESSOA VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (1, 1, CURRENT_DATE)"));
    database.exec(
        QStringLiteral("INSERT INTO EMPRESTIMO_ITEM VALUES (1, 1, 2, CURRENT_DATE, NULL)"));
    database.exec(QStringLiteral("DELETE FROM EMPRESTIMO WHERE IDEMPRESTIMO = 1"));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM")), Variant(0));
    EXPECT_EQ(
        database.scalar(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = 2")),
        Variant(QStringLiteral("E")));
}

TEST_F(SchemaTest, ABookKeyChangeFollowsIntoItsCopies) {
    addBookWithCopies();
    database.exec(QStringLiteral("UPDATE LIVRO SET IDLIVRO = 9 WHERE IDLIVRO = 1"));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM WHERE IDLIVRO = 9")),
              Variant(2));
}

TEST_F(SchemaTest, OneCharacterStateIsPaddedWithABlank) {
    database.exec(QStringLiteral("INSERT INTO PESSOA VALUES (1, 'ANA', 'R', 'B', 'C', ?, '1')"),
                  {QStringLiteral("S")});
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT ESTADO FROM PESSOA")),
              Variant(QStringLiteral("S ")));
}

TEST_F(SchemaTest, RulesRefuseBadRows) {
    addBookWithCopies();
    const QStringList refused = {
        QStringLiteral("INSERT INTO EDITORA VALUES (1, 'DUPLICADA')"),
        QStringLiteral("INSERT INTO EDITORA (IDEDITORA) VALUES (2)"),
        QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (3, 99, 1, 'D', NULL)"),
        QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (3, 1, 3, 'X', NULL)"),
        QStringLiteral("INSERT INTO EMPRESTIMO_ITEM VALUES (1, 42, 1, CURRENT_DATE, NULL)"),
    };
    for (const QString& sql : refused) {
        EXPECT_THROW(database.exec(sql), Error) << sql.toStdString();
    }
}

TEST_F(SchemaTest, EveryGeneratorGivesOneFirst) {
    for (const char* column : {"IDEDITORA", "IDPESSOA", "IDLIVRO", "IDLIVRO_ITEM", "IDEMPRESTIMO",
                               "IDEMPRESTIMO_ITEM"}) {
        EXPECT_EQ(database.scalar(QStringLiteral("SELECT GEN_ID(GEN_%1, 1) FROM RDB$DATABASE")
                                      .arg(QLatin1String(column))),
                  Variant(1))
            << column;
    }
}
