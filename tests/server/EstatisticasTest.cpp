// The library's figures as dspEstatisticas counts them, on a small library
// whose every figure is known: each report over an empty period, one day, a
// year, a month with no loans and a period across two years; the roles it
// serves and refuses; its refusal of saves and of periods that are none; and
// the statements reaching the loans through the indexes of their dates.
#include "schema/Estatisticas.h"
#include "platform/db/Statement.h"
#include "server/EstatisticasProvider.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untServidor.h"
#include "tests/support/Helpers.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <firebird/Interface.h>

#include <gtest/gtest.h>

using namespace folio;
using namespace folio::data;
using folio::schema::StatsReport;
using folio::test::errorOf;
using folio::test::ModuleClient;
using folio::test::TestDatabase;
using folio::test::TestUser;

namespace {

const QString Estatisticas = QString::fromLatin1(schema::dspEstatisticas);

// The loan module of a desk in this process, on settings.
struct Desk {
    explicit Desk(const db::ConnectionSettings& settings) : servidor(settings) {}
    server::Servidor servidor;
    server::LinkContext link{servidor};
    server::TRDMEmprestimo module{link};
    ModuleClient client{module};

    DataPacket report(StatsReport report, const QDate& first, const QDate& last, int part = 0) {
        client.request(Estatisticas, schema::makeStatsRequest({report, first, last, part}));
        return client.fetch(Estatisticas);
    }
};

// Every row of a packet, its values joined by "|": dates as yyyy-MM-dd,
// Null as "-".
QStringList shown(const DataPacket& packet) {
    QStringList rows;
    for (const Row& row : packet.rows) {
        QStringList values;
        for (const Variant& value : row.values) {
            if (value.isBlank()) {
                values << QStringLiteral("-");
            } else if (value.type() == Variant::Type::Date) {
                values << value.toDate().toString(Qt::ISODate);
            } else {
                values << value.toString().trimmed();
            }
        }
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// Ana borrowed first in November 2023; Beto in January 2024, Caio in March
// 2024; Dora's loan of March lent nothing. February 2024 has a return and
// no loan, April 2024 nothing at all. Copy 6 is set aside for a hold ('R').
class EstatisticasTest : public ::testing::Test {
protected:
    TestDatabase database;

    void SetUp() override {
        // Copy 6 is set aside for a hold: where the database's checks still
        // know only "D" and "E", they are let go as the holds allow 'R'.
        for (const VariantList& check : database.rows(QStringLiteral(
                 "SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS WHERE "
                 "RDB$RELATION_NAME = 'LIVRO_ITEM' AND RDB$CONSTRAINT_TYPE = 'CHECK'"))) {
            database.exec(QStringLiteral("ALTER TABLE LIVRO_ITEM DROP CONSTRAINT %1")
                              .arg(check.value(0).toString()));
        }
        for (const char* sql : {
                 "INSERT INTO EDITORA VALUES (1, 'GARNIER')",
                 "INSERT INTO EDITORA VALUES (2, 'ATICA')",
                 "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                 "TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')",
                 "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                 "TELEFONE) VALUES (2, 'BETO', 'R', 'B', 'C', 'SP', '2')",
                 "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                 "TELEFONE) VALUES (3, 'CAIO', 'R', 'B', 'C', 'SP', '3')",
                 "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                 "TELEFONE) VALUES (4, 'DORA', 'R', 'B', 'C', 'SP', '4')",
                 "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (1, 1, 'DOM "
                 "CASMURRO', 2)",
                 "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (2, 2, "
                 "'IRACEMA', 1)",
                 "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (3, 2, 'O "
                 "GUARANI', 2)",
                 // Its publisher is gone.
                 "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (4, 9, 'A "
                 "MORENINHA', 1)",
                 "INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'E', '2023-06-01')",
                 "INSERT INTO LIVRO_ITEM VALUES (2, 1, 2, 'D', '2023-06-01')",
                 "INSERT INTO LIVRO_ITEM VALUES (3, 2, 1, 'E', '2023-06-01')",
                 "INSERT INTO LIVRO_ITEM VALUES (4, 3, 1, 'D', NULL)",
                 "INSERT INTO LIVRO_ITEM VALUES (5, 4, 1, 'E', '2024-02-10')",
                 "INSERT INTO LIVRO_ITEM VALUES (6, 3, 2, 'R', '2024-03-05')",
                 "INSERT INTO EMPRESTIMO VALUES (1, 1, '2023-11-20')",
                 "INSERT INTO EMPRESTIMO VALUES (2, 1, '2024-01-10')",
                 "INSERT INTO EMPRESTIMO VALUES (3, 2, '2024-01-31')",
                 "INSERT INTO EMPRESTIMO VALUES (4, 3, '2024-03-05')",
                 "INSERT INTO EMPRESTIMO VALUES (5, 2, '2024-03-20')",
                 "INSERT INTO EMPRESTIMO VALUES (6, 1, '2024-05-02')",
                 "INSERT INTO EMPRESTIMO VALUES (7, 4, '2024-03-15')",
             }) {
            database.exec(QString::fromLatin1(sql));
        }
        struct Line {
            int key, loan, copy;
            const char* expected;
            const char* returned;
        };
        const QList<Line> lines = {
            {1, 1, 1, "2023-11-27", "2023-11-25"}, {2, 2, 1, "2024-01-17", "2024-01-15"},
            {3, 2, 3, "2024-01-17", "2024-02-02"}, {4, 3, 2, "2024-02-07", "2024-03-01"},
            {5, 4, 1, "2024-03-12", nullptr},      {6, 4, 4, "2024-03-12", "2024-03-10"},
            {7, 5, 3, "2024-03-27", nullptr},      {8, 6, 5, "2024-05-09", nullptr},
        };
        for (const Line& line : lines) {
            database.exec(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, "
                                         "IDEMPRESTIMO, IDLIVRO_ITEM, DATA_PREVISTA, "
                                         "DATA_DEVOLUCAO) VALUES (?, ?, ?, ?, ?)"),
                          {line.key, line.loan, line.copy,
                           QDate::fromString(QLatin1String(line.expected), Qt::ISODate),
                           line.returned ? Variant(QDate::fromString(QLatin1String(line.returned),
                                                                     Qt::ISODate))
                                         : Variant::null()});
        }
    }
};

struct Case {
    const char* period;
    QDate first;
    QDate last;
    StatsReport report;
    int part;
    QStringList rows;
};

TEST_F(EstatisticasTest, EachReportCountsItsPeriod) {
    const QDate year(2024, 1, 1);
    const QDate yearEnd(2024, 12, 31);
    const QDate march5(2024, 3, 5);
    const QDate feb(2024, 2, 1);
    const QDate febEnd(2024, 2, 29);
    const QDate june(2025, 6, 1);
    const QDate juneEnd(2025, 6, 30);
    const QDate nov(2023, 11, 1);
    const QDate janEnd(2024, 1, 31);
    QStringList wholeYear;
    const QStringList lent = {"2024-01-01|3|1", "2024-02-01|0|1", "2024-03-01|3|2",
                              "2024-04-01|0|0", "2024-05-01|1|0"};
    wholeYear << lent;
    for (int month = 6; month <= 12; ++month) {
        wholeYear << QDate(2024, month, 1).toString(Qt::ISODate) + QStringLiteral("|0|0");
    }
    QStringList readersOfYear = {"2024-01-01|2|1", "2024-02-01|0|0", "2024-03-01|2|1",
                                 "2024-04-01|0|0", "2024-05-01|1|0"};
    for (int month = 6; month <= 12; ++month) {
        readersOfYear << QDate(2024, month, 1).toString(Qt::ISODate) + QStringLiteral("|0|0");
    }
    readersOfYear << QStringLiteral("-|3|2");

    const QList<Case> cases = {
        // Loans and returns per month, every month of the period listed.
        {"a year", year, yearEnd, StatsReport::Loans, 0, wholeYear},
        {"one day", march5, march5, StatsReport::Loans, 0, {"2024-03-01|2|0"}},
        {"a month with a return and no loan",
         feb,
         febEnd,
         StatsReport::Loans,
         0,
         {"2024-02-01|0|1"}},
        {"nothing in it", june, juneEnd, StatsReport::Loans, 0, {"2025-06-01|0|0"}},
        {"across two years",
         nov,
         janEnd,
         StatsReport::Loans,
         0,
         {"2023-11-01|1|1", "2023-12-01|0|0", "2024-01-01|3|1"}},

        // The most lent titles: the most first, then by title.
        {"a year",
         year,
         yearEnd,
         StatsReport::Titles,
         0,
         {"1|DOM CASMURRO|3", "2|IRACEMA|2", "4|A MORENINHA|1", "3|O GUARANI|1"}},
        {"one day", march5, march5, StatsReport::Titles, 0, {"1|DOM CASMURRO|1", "3|O GUARANI|1"}},
        {"a month with no loan", feb, febEnd, StatsReport::Titles, 0, {}},
        {"nothing in it", june, juneEnd, StatsReport::Titles, 0, {}},

        // Loans by publisher, with the titles lent; a publisher gone is Null.
        {"a year",
         year,
         yearEnd,
         StatsReport::Publishers,
         0,
         {"2|ATICA|3|2", "1|GARNIER|3|1", "9|-|1|1"}},
        {"one day", march5, march5, StatsReport::Publishers, 0, {"2|ATICA|1|1", "1|GARNIER|1|1"}},
        {"a month with no loan", feb, febEnd, StatsReport::Publishers, 0, {}},

        // Readers and new readers per month, then the whole period: Ana is
        // new only where her loan of 2023 falls in; Dora lent nothing.
        {"a year", year, yearEnd, StatsReport::Readers, 0, readersOfYear},
        {"one day", march5, march5, StatsReport::Readers, 0, {"2024-03-01|1|1", "-|1|1"}},
        {"a month with no loan", feb, febEnd, StatsReport::Readers, 0, {"2024-02-01|0|0", "-|0|0"}},
        {"across two years",
         nov,
         janEnd,
         StatsReport::Readers,
         0,
         {"2023-11-01|1|1", "2023-12-01|0|0", "2024-01-01|2|1", "-|2|2"}},

        // The overdue lines on the period's last day, by how late they
        // were: 1-7, 8-30, 31-90, more than 90 days. On 29 February Beto's
        // copy, returned on 1 March, was 22 days late.
        {"a year", year, yearEnd, StatsReport::Overdue, 0, {"1|0", "2|0", "3|0", "4|3"}},
        {"one day", march5, march5, StatsReport::Overdue, 0, {"1|0", "2|0", "3|0", "4|0"}},
        {"a month with no loan",
         feb,
         febEnd,
         StatsReport::Overdue,
         0,
         {"1|0", "2|1", "3|0", "4|0"}},
        {"the end of March",
         QDate(2024, 3, 1),
         QDate(2024, 3, 31),
         StatsReport::Overdue,
         0,
         {"1|1", "2|1", "3|0", "4|0"}},
        {"the end of May",
         QDate(2024, 5, 1),
         QDate(2024, 5, 31),
         StatsReport::Overdue,
         0,
         {"1|0", "2|1", "3|2", "4|0"}},
        {"a month with no loan",
         feb,
         febEnd,
         StatsReport::Overdue,
         1,
         {"3|BETO|2|DOM CASMURRO|2|2024-01-31|2024-02-07|22|2"}},
        {"the end of May",
         QDate(2024, 5, 1),
         QDate(2024, 5, 31),
         StatsReport::Overdue,
         1,
         {"4|CAIO|3|DOM CASMURRO|1|2024-03-05|2024-03-12|80|3",
          "5|BETO|2|IRACEMA|3|2024-03-20|2024-03-27|65|3",
          "6|ANA|1|A MORENINHA|5|2024-05-02|2024-05-09|22|2"}},
        {"one day", march5, march5, StatsReport::Overdue, 1, {}},

        // The collection as it stands, the copies that came in during the
        // period, and every status the copies hold.
        {"a year",
         year,
         yearEnd,
         StatsReport::Collection,
         0,
         {"1|TITULOS|-|4", "2|EXEMPLARES|-|6", "3|ENTRADAS|-|2", "4|SITUACAO|D|2", "4|SITUACAO|E|3",
          "4|SITUACAO|R|1"}},
        {"one day",
         march5,
         march5,
         StatsReport::Collection,
         0,
         {"1|TITULOS|-|4", "2|EXEMPLARES|-|6", "3|ENTRADAS|-|1", "4|SITUACAO|D|2", "4|SITUACAO|E|3",
          "4|SITUACAO|R|1"}},
        {"nothing in it",
         june,
         juneEnd,
         StatsReport::Collection,
         0,
         {"1|TITULOS|-|4", "2|EXEMPLARES|-|6", "3|ENTRADAS|-|0", "4|SITUACAO|D|2", "4|SITUACAO|E|3",
          "4|SITUACAO|R|1"}},
    };
    Desk desk(database.settings());
    for (const Case& c : cases) {
        SCOPED_TRACE(schema::statsReportInfo(c.report).name + std::string(" over ") + c.period +
                     " part " + std::to_string(c.part));
        EXPECT_EQ(shown(desk.report(c.report, c.first, c.last, c.part)), c.rows);
    }
}

TEST_F(EstatisticasTest, AnEmptyLibraryCountsNothing) {
    TestDatabase empty;
    Desk desk(empty.settings());
    const QDate first(2024, 1, 1);
    const QDate last(2024, 2, 15);
    EXPECT_EQ(shown(desk.report(StatsReport::Loans, first, last)),
              QStringList({"2024-01-01|0|0", "2024-02-01|0|0"}));
    EXPECT_EQ(shown(desk.report(StatsReport::Readers, first, last)),
              QStringList({"2024-01-01|0|0", "2024-02-01|0|0", "-|0|0"}));
    EXPECT_EQ(shown(desk.report(StatsReport::Overdue, first, last)),
              QStringList({"1|0", "2|0", "3|0", "4|0"}));
    EXPECT_EQ(shown(desk.report(StatsReport::Collection, first, last)),
              QStringList({"1|TITULOS|-|0", "2|EXEMPLARES|-|0", "3|ENTRADAS|-|0", "4|SITUACAO|D|0",
                           "4|SITUACAO|E|0"}));
}

TEST_F(EstatisticasTest, OverdueOfAPeriodStillRunningCountsToday) {
    // The period ends in a year from now: the lines count as late as they
    // are today, not as they would be then.
    const QDate today = QDate::currentDate();
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (8, 2, ?)"), {today.addDays(-10)});
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, "
                                 "IDLIVRO_ITEM, DATA_PREVISTA) VALUES (9, 8, 2, ?)"),
                  {today.addDays(-3)});
    Desk desk(database.settings());
    const QStringList lines =
        shown(desk.report(StatsReport::Overdue, today.addDays(-30), today.addYears(1), 1));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("8|BETO|2|DOM CASMURRO|2|%1|%2|3|1")
                                .arg(today.addDays(-10).toString(Qt::ISODate),
                                     today.addDays(-3).toString(Qt::ISODate)));
}

TEST_F(EstatisticasTest, ServesTheCounterAndAdminRefusesTheCollectionsRole) {
    struct RoleCase {
        const char* role;
        QString refusal;
    };
    const QString refused = QStringLiteral("Sem permissão para ver as estatísticas: só os papéis "
                                           "ADMIN e BALCAO têm esse direito.");
    for (const RoleCase& c : QList<RoleCase>{{"ADMIN", {}}, {"BALCAO", {}}, {"ACERVO", refused}}) {
        SCOPED_TRACE(c.role);
        TestUser user(database.name(), QLatin1String(c.role));
        // Logged in as a desk logs in through a Firebird server.
        Desk desk(database.settings());
        desk.servidor.marcarExigeEntrada(true);
        ASSERT_EQ(desk.servidor.Entrar(user.name(), user.password()), QLatin1String(c.role));
        QStringList rows;
        const QString error = errorOf([&] {
            rows = shown(desk.report(StatsReport::Titles, QDate(2024, 3, 5), QDate(2024, 3, 5)));
        });
        EXPECT_EQ(error, c.refusal);
        EXPECT_EQ(rows, c.refusal.isEmpty() ? QStringList({"1|DOM CASMURRO|1", "3|O GUARANI|1"})
                                            : QStringList());
        // Neither is a fetch before any request served.
        EXPECT_EQ(errorOf([&] { desk.client.fetch(Estatisticas); }), c.refusal);
    }
}

TEST_F(EstatisticasTest, RefusesSavesAndPeriodsThatAreNone) {
    Desk desk(database.settings());
    const DataPacket collection = desk.client.fetch(Estatisticas);
    ASSERT_FALSE(collection.rows.isEmpty()) << "the collection of this year, before any request";
    const Change change = test::modifyOf(collection.fields, {{QStringLiteral("ORDEM"), 1}},
                                         {{QStringLiteral("QUANTIDADE"), 99}});
    EXPECT_FALSE(errorOf([&] {
                     desk.client.apply(Estatisticas, Delta{collection.fields, {change}});
                 }).isEmpty());

    struct Refusal {
        Variant request;
        const char* says;
    };
    const QDate day(2024, 3, 5);
    const QList<Refusal> refusals = {
        {schema::makeStatsRequest({StatsReport::Loans, day, day.addDays(-1), 0}),
         "O período termina (04/03/2024) antes de começar (05/03/2024)"},
        {schema::makeStatsRequest({StatsReport::Loans, day, day.addYears(50), 0}),
         "O período de 05/03/2024 a 05/03/2074 passa de 50 anos"},
        {schema::makeStatsRequest({StatsReport::Loans, day, day, 1}),
         "O relatório \"Empréstimos e devoluções por mês\" não tem a parte 1"},
        {Variant(VariantList{Variant(QStringLiteral("'; DROP TABLE LIVRO")), Variant(day),
                             Variant(day), Variant(0)}),
         "Não há relatório \"'; DROP TABLE LIVRO\""},
        {Variant(VariantList{Variant(QStringLiteral("emprestimos")), Variant(day)}),
         "Um pedido de estatística traz o relatório, a data inicial, a data final e a parte"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.says);
        EXPECT_EQ(errorOf([&] { desk.client.request(Estatisticas, r.request); }),
                  QString::fromUtf8(r.says));
    }
    // The longest period still counts: fifty years less a day.
    EXPECT_EQ(shown(desk.report(StatsReport::Loans, day, day.addYears(50).addDays(-1))).size(),
              601);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO")).toInt(), 4);
}

// The plan Firebird chooses for sql, its named parameters made markers.
QString planOf(db::Connection& connection, const QString& sql) {
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::IStatus* status = master->getStatus();
    Firebird::ThrowStatusWrapper wrapper(status);
    QString plan;
    Firebird::ITransaction* transaction = nullptr;
    try {
        transaction = connection.attachment()->startTransaction(&wrapper, 0, nullptr);
        const QByteArray text = db::convertNamedParameters(sql, nullptr).toUtf8();
        Firebird::IStatement* statement =
            connection.attachment()->prepare(&wrapper, transaction, 0, text.constData(), 3,
                                             Firebird::IStatement::PREPARE_PREFETCH_DETAILED_PLAN);
        plan = QString::fromUtf8(statement->getPlan(&wrapper, true));
        statement->free(&wrapper);
        transaction->rollback(&wrapper);
    } catch (const Firebird::FbException& error) {
        char message[512];
        master->getUtilInterface()->formatStatus(message, sizeof message, error.getStatus());
        ADD_FAILURE() << message;
        if (transaction) {
            transaction->release();
        }
    }
    status->dispose();
    return plan;
}

TEST_F(EstatisticasTest, ReachesTheLoansThroughTheIndexesOfTheirDates) {
    struct PlanCase {
        StatsReport report;
        int part;
        QStringList indexes;
    };
    const QList<PlanCase> cases = {
        {StatsReport::Loans, 0, {"IX_EMPRESTIMO_DATA", "IX_EMPRESTIMO_ITEM_ATRASO"}},
        {StatsReport::Titles, 0, {"IX_EMPRESTIMO_DATA"}},
        {StatsReport::Publishers, 0, {"IX_EMPRESTIMO_DATA"}},
        {StatsReport::Readers, 0, {"IX_EMPRESTIMO_DATA", "IX_EMPRESTIMO_PESSOA_DATA"}},
        {StatsReport::Overdue, 0, {"IX_EMPRESTIMO_ITEM_ATRASO"}},
        {StatsReport::Overdue, 1, {"IX_EMPRESTIMO_ITEM_ATRASO"}},
        {StatsReport::Collection, 0, {"IX_LIVRO_ITEM_DATA_ENTRADA"}},
    };
    // A library that grew after its indexes were made: their statistics are
    // those of the empty tables, as on a desk's database, and Firebird would
    // rather read every line than trust them.
    for (const VariantList& trigger : database.rows(QStringLiteral(
             "SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME IN "
             "('EMPRESTIMO', 'EMPRESTIMO_ITEM') AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0"))) {
        database.exec(QStringLiteral("ALTER TRIGGER %1 INACTIVE").arg(trigger.value(0).toString()));
    }
    database.exec(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 100; BEGIN WHILE (I < 30000) DO BEGIN "
        "INSERT INTO EMPRESTIMO VALUES (:I, MOD(:I, 4) + 1, DATE '2014-01-01' + :I / 10); "
        "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
        "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (:I * 4, :I, MOD(:I, 6) + 1, "
        "DATE '2014-01-01' + :I / 10 + 7, DATE '2014-01-01' + :I / 10 + 5); "
        "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
        "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (:I * 4 + 1, :I, MOD(:I + 1, 6) + 1, "
        "DATE '2014-01-01' + :I / 10 + 7, DATE '2014-01-01' + :I / 10 + 5); "
        "I = I + 1; END END"));
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(std::string(schema::statsReportInfo(c.report).name) + " part " +
                     std::to_string(c.part));
        const QString plan =
            planOf(database.inspector(), server::EstatisticasProvider::statement(c.report, c.part));
        for (const QString& index : c.indexes) {
            EXPECT_TRUE(plan.contains(index)) << index.toStdString() << "\n" << plan.toStdString();
        }
        // No loan and no loan line is read in full.
        for (const char* table :
             {"EMPRESTIMO\" Full Scan", "EMPRESTIMO_ITEM\" Full Scan", "\"ANTES\" Full Scan"}) {
            EXPECT_FALSE(plan.contains(QLatin1String(table))) << table << "\n"
                                                              << plan.toStdString();
        }
    }
}

} // namespace
