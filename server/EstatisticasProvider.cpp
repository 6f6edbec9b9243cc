#include "server/EstatisticasProvider.h"

#include "platform/variant/Error.h"
#include "server/untServidor.h"

namespace folio::server {

namespace {

using schema::StatsReport;

// The first day of the month of a date.
QString monthOf(const QString& date) {
    return QStringLiteral("(%1 - EXTRACT(DAY FROM %1) + 1)").arg(date);
}

// Every month of the period, from the month of :DE to that of :ATE, by its
// first day.
const QString Months = QStringLiteral(
    "MESES (MES) AS (SELECT CAST(:DE AS DATE) - EXTRACT(DAY FROM CAST(:DE AS DATE)) + 1 "
    "FROM RDB$DATABASE UNION ALL SELECT DATEADD(MONTH, 1, MES) FROM MESES "
    "WHERE DATEADD(MONTH, 1, MES) <= CAST(:ATE AS DATE)) ");

// The lines of the loans dated in the period, found through the loans'
// dates. The loans lead: Firebird keeps the order of outer joins, whatever
// its statistics of the indexes say (they are those of the day each index
// was made, and a library's tables grow), so a period never reads every
// line; the lines are then kept by the WHERE.
const QString LinesLent =
    QStringLiteral("FROM EMPRESTIMO LEFT JOIN EMPRESTIMO_ITEM "
                   "ON EMPRESTIMO_ITEM.IDEMPRESTIMO = EMPRESTIMO.IDEMPRESTIMO "
                   "WHERE EMPRESTIMO.DATA_EMPRESTIMO BETWEEN :DE AND :ATE "
                   "AND EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM IS NOT NULL ");

// The same with each line's copy and title; a line whose copy or title is
// gone counts for no title.
const QString TitlesLent =
    QStringLiteral("FROM EMPRESTIMO LEFT JOIN EMPRESTIMO_ITEM "
                   "ON EMPRESTIMO_ITEM.IDEMPRESTIMO = EMPRESTIMO.IDEMPRESTIMO "
                   "LEFT JOIN LIVRO_ITEM ON LIVRO_ITEM.IDLIVRO_ITEM = EMPRESTIMO_ITEM.IDLIVRO_ITEM "
                   "LEFT JOIN LIVRO ON LIVRO.IDLIVRO = LIVRO_ITEM.IDLIVRO "
                   "WHERE EMPRESTIMO.DATA_EMPRESTIMO BETWEEN :DE AND :ATE "
                   "AND LIVRO.IDLIVRO IS NOT NULL ");

// A loan that lent something: one line at least.
QString lentSomething(const QString& loan) {
    return QStringLiteral("EXISTS (SELECT 1 FROM EMPRESTIMO_ITEM WHERE "
                          "EMPRESTIMO_ITEM.IDEMPRESTIMO = %1.IDEMPRESTIMO)")
        .arg(loan);
}

QString loansPerMonth() {
    return QStringLiteral("WITH RECURSIVE ") + Months +
           QStringLiteral("SELECT MES, CAST(SUM(EMPRESTADOS) AS INTEGER) AS EMPRESTADOS, "
                          "CAST(SUM(DEVOLVIDOS) AS INTEGER) AS DEVOLVIDOS FROM ("
                          "SELECT MES, 0 AS EMPRESTADOS, 0 AS DEVOLVIDOS FROM MESES "
                          "UNION ALL SELECT ") +
           monthOf(QStringLiteral("EMPRESTIMO.DATA_EMPRESTIMO")) + QStringLiteral(", 1, 0 ") +
           LinesLent + QStringLiteral("UNION ALL SELECT ") +
           monthOf(QStringLiteral("EMPRESTIMO_ITEM.DATA_DEVOLUCAO")) +
           QStringLiteral(", 0, 1 FROM EMPRESTIMO_ITEM "
                          "WHERE EMPRESTIMO_ITEM.DATA_DEVOLUCAO BETWEEN :DE AND :ATE "
                          // A line closed because the copy was lost is no return.
                          "AND EMPRESTIMO_ITEM.EXTRAVIADO = 'N'"
                          ") PERIODO GROUP BY MES ORDER BY MES");
}

QString mostLentTitles() {
    return QStringLiteral("SELECT FIRST 20 LIVRO.IDLIVRO, LIVRO.LIVRO, "
                          "CAST(COUNT(*) AS INTEGER) AS EMPRESTADOS ") +
           TitlesLent +
           QStringLiteral("GROUP BY LIVRO.IDLIVRO, LIVRO.LIVRO "
                          "ORDER BY 3 DESC, LIVRO.LIVRO, LIVRO.IDLIVRO");
}

QString loansByPublisher() {
    return QStringLiteral("SELECT LIVRO.IDEDITORA, EDITORA.EDITORA, "
                          "CAST(COUNT(*) AS INTEGER) AS EMPRESTADOS, "
                          "CAST(COUNT(DISTINCT LIVRO.IDLIVRO) AS INTEGER) AS TITULOS ") +
           QString(TitlesLent)
               .replace(QStringLiteral("WHERE "),
                        QStringLiteral("LEFT JOIN EDITORA ON EDITORA.IDEDITORA = LIVRO.IDEDITORA "
                                       "WHERE ")) +
           QStringLiteral("GROUP BY LIVRO.IDEDITORA, EDITORA.EDITORA "
                          "ORDER BY 3 DESC, 2, 1");
}

QString readers() {
    // A reader of the period is new when no loan of theirs that lent
    // something is dated before it; the first of their loans in the period
    // says the month.
    return QStringLiteral("WITH RECURSIVE ") + Months +
           QStringLiteral(", NO_PERIODO AS (SELECT EMPRESTIMO.IDPESSOA, ") +
           monthOf(QStringLiteral("EMPRESTIMO.DATA_EMPRESTIMO")) +
           QStringLiteral(" AS MES FROM EMPRESTIMO "
                          "WHERE EMPRESTIMO.DATA_EMPRESTIMO BETWEEN :DE AND :ATE AND ") +
           lentSomething(QStringLiteral("EMPRESTIMO")) +
           QStringLiteral("), NOVOS AS (SELECT NO_PERIODO.IDPESSOA, MIN(NO_PERIODO.MES) AS MES "
                          "FROM NO_PERIODO WHERE NOT EXISTS (SELECT 1 FROM EMPRESTIMO ANTES "
                          "WHERE ANTES.IDPESSOA = NO_PERIODO.IDPESSOA "
                          "AND ANTES.DATA_EMPRESTIMO < :DE AND ") +
           lentSomething(QStringLiteral("ANTES")) +
           QStringLiteral(") GROUP BY NO_PERIODO.IDPESSOA) "
                          "SELECT MES, CAST(SUM(LEITORES) AS INTEGER) AS LEITORES, "
                          "CAST(SUM(NOVOS) AS INTEGER) AS NOVOS FROM ("
                          "SELECT MES, 0 AS LEITORES, 0 AS NOVOS FROM MESES "
                          "UNION ALL SELECT MES, COUNT(DISTINCT IDPESSOA), 0 FROM NO_PERIODO "
                          "GROUP BY MES "
                          "UNION ALL SELECT MES, 0, COUNT(*) FROM NOVOS GROUP BY MES "
                          "UNION ALL SELECT CAST(NULL AS DATE), COUNT(DISTINCT IDPESSOA), 0 "
                          "FROM NO_PERIODO "
                          "UNION ALL SELECT CAST(NULL AS DATE), 0, COUNT(*) FROM NOVOS"
                          ") PERIODO GROUP BY MES ORDER BY MES NULLS LAST");
}

// The lines that were out and overdue at the end of the day :DIA: lent by
// then, not returned by then, expected back before it. They are found by
// their return date (IX_EMPRESTIMO_ITEM_ATRASO), never by the loans' dates,
// which would read every loan before the day.
const QString OverdueOnDay =
    QStringLiteral("FROM EMPRESTIMO_ITEM JOIN EMPRESTIMO "
                   "ON EMPRESTIMO.IDEMPRESTIMO = EMPRESTIMO_ITEM.IDEMPRESTIMO "
                   "WHERE (EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL "
                   "OR EMPRESTIMO_ITEM.DATA_DEVOLUCAO > CAST(:DIA AS DATE)) "
                   "AND EMPRESTIMO_ITEM.DATA_PREVISTA < CAST(:DIA AS DATE) "
                   "AND EMPRESTIMO.DATA_EMPRESTIMO <= CAST(:DIA AS DATE) ");

const QString DaysLate = QStringLiteral(
    "CAST(DATEDIFF(DAY FROM EMPRESTIMO_ITEM.DATA_PREVISTA TO CAST(:DIA AS DATE)) AS INTEGER)");

QString bandOf(const QString& days) {
    return QStringLiteral("CASE WHEN %1 <= 7 THEN 1 WHEN %1 <= 30 THEN 2 "
                          "WHEN %1 <= 90 THEN 3 ELSE 4 END")
        .arg(days);
}

QString overdueByAge() {
    return QStringLiteral("SELECT FAIXA, CAST(SUM(EXEMPLARES) AS INTEGER) AS EXEMPLARES FROM ("
                          "SELECT 1 AS FAIXA, 0 AS EXEMPLARES FROM RDB$DATABASE "
                          "UNION ALL SELECT 2, 0 FROM RDB$DATABASE "
                          "UNION ALL SELECT 3, 0 FROM RDB$DATABASE "
                          "UNION ALL SELECT 4, 0 FROM RDB$DATABASE "
                          "UNION ALL SELECT ") +
           bandOf(DaysLate) + QStringLiteral(", 1 ") + OverdueOnDay +
           QStringLiteral(") ATRASOS GROUP BY FAIXA ORDER BY FAIXA");
}

QString overdueLines() {
    return QStringLiteral("SELECT EMPRESTIMO.IDEMPRESTIMO, PESSOA.PESSOA, PESSOA.TELEFONE, "
                          "LIVRO.LIVRO, EMPRESTIMO_ITEM.IDLIVRO_ITEM, "
                          "EMPRESTIMO.DATA_EMPRESTIMO, EMPRESTIMO_ITEM.DATA_PREVISTA, ") +
           DaysLate + QStringLiteral(" AS DIAS_ATRASO, ") + bandOf(DaysLate) +
           QStringLiteral(" AS FAIXA ") +
           QString(OverdueOnDay)
               .replace(
                   QStringLiteral("WHERE "),
                   QStringLiteral("LEFT JOIN PESSOA ON PESSOA.IDPESSOA = EMPRESTIMO.IDPESSOA "
                                  "LEFT JOIN LIVRO_ITEM "
                                  "ON LIVRO_ITEM.IDLIVRO_ITEM = EMPRESTIMO_ITEM.IDLIVRO_ITEM "
                                  "LEFT JOIN LIVRO ON LIVRO.IDLIVRO = LIVRO_ITEM.IDLIVRO WHERE ")) +
           QStringLiteral("ORDER BY EMPRESTIMO_ITEM.DATA_PREVISTA, PESSOA.PESSOA, "
                          "EMPRESTIMO_ITEM.IDLIVRO_ITEM");
}

QString collection() {
    // D and E are always listed, with 0 when no copy has them; any other
    // status as the copies hold it.
    return QStringLiteral(
        "SELECT ORDEM, ITEM, SITUACAO, CAST(SUM(QUANTIDADE) AS INTEGER) AS QUANTIDADE FROM ("
        "SELECT 1 AS ORDEM, CAST('TITULOS' AS VARCHAR(10)) AS ITEM, "
        "CAST(NULL AS CHAR(1)) AS SITUACAO, COUNT(*) AS QUANTIDADE FROM LIVRO "
        "UNION ALL SELECT 2, 'EXEMPLARES', NULL, COUNT(*) FROM LIVRO_ITEM "
        "UNION ALL SELECT 3, 'ENTRADAS', NULL, COUNT(*) FROM LIVRO_ITEM "
        "WHERE LIVRO_ITEM.DATA_ENTRADA BETWEEN :DE AND :ATE "
        "UNION ALL SELECT 3, 'EXTRAVIOS', NULL, COUNT(*) FROM EMPRESTIMO_ITEM "
        "WHERE EMPRESTIMO_ITEM.DATA_DEVOLUCAO BETWEEN :DE AND :ATE "
        "AND EMPRESTIMO_ITEM.EXTRAVIADO = 'S' "
        "UNION ALL SELECT 4, 'SITUACAO', 'D', 0 FROM RDB$DATABASE "
        "UNION ALL SELECT 4, 'SITUACAO', 'E', 0 FROM RDB$DATABASE "
        "UNION ALL SELECT 4, 'SITUACAO', LIVRO_ITEM.STATUS, COUNT(*) FROM LIVRO_ITEM "
        "GROUP BY LIVRO_ITEM.STATUS"
        ") ACERVO GROUP BY ORDEM, ITEM, SITUACAO ORDER BY ORDEM, SITUACAO, ITEM");
}

} // namespace

QString EstatisticasProvider::statement(StatsReport report, int part) {
    switch (report) {
    case StatsReport::Loans:
        return loansPerMonth();
    case StatsReport::Titles:
        return mostLentTitles();
    case StatsReport::Publishers:
        return loansByPublisher();
    case StatsReport::Readers:
        return readers();
    case StatsReport::Overdue:
        return part == 0 ? overdueByAge() : overdueLines();
    case StatsReport::Collection:
        return collection();
    }
    return collection();
}

QDate EstatisticasProvider::overdueDay(const QDate& last) {
    return std::min(last, QDate::currentDate());
}

EstatisticasProvider::EstatisticasProvider(Servidor& servidor)
    : sqlEstatisticas(&servidor.sqlConexao, QStringLiteral("sqlEstatisticas")),
      dspEstatisticas(QString::fromLatin1(schema::dspEstatisticas), &sqlEstatisticas),
      servidor_(servidor) {
    dspEstatisticas.setOptions(provider::poIncFieldProps);
    dspEstatisticas.setAdmission([this] { admitir(); });
    dspEstatisticas.setOnDataRequest(
        [this](provider::DataSetProvider* sender, const Variant& input) {
            return dspEstatisticasDataRequest(sender, input);
        });
    const QDate today = QDate::currentDate();
    select({StatsReport::Collection, QDate(today.year(), 1, 1), today, 0});
}

void EstatisticasProvider::admitir() const {
    const QString& papel = servidor_.papel();
    if (servidor_.ExigeEntrada() && papel != QLatin1String("ADMIN") &&
        papel != QLatin1String("BALCAO")) {
        throw Error(QStringLiteral("Sem permissão para ver as estatísticas: só os papéis ADMIN e "
                                   "BALCAO têm esse direito."));
    }
}

Variant EstatisticasProvider::dspEstatisticasDataRequest(provider::DataSetProvider*,
                                                         const Variant& Input) {
    select(schema::readStatsRequest(Input));
    return {};
}

void EstatisticasProvider::select(const schema::StatsRequest& request) {
    sqlEstatisticas.setCommandText(statement(request.report, request.part));
    auto day = [this](const QString& name, const QDate& value) {
        data::Param& param = sqlEstatisticas.paramByName(name);
        param.type = data::FieldType::Date;
        param.value = Variant(value);
    };
    if (request.report == StatsReport::Overdue) {
        day(QStringLiteral("DIA"), overdueDay(request.last));
    } else {
        day(QStringLiteral("DE"), request.first);
        day(QStringLiteral("ATE"), request.last);
    }
}

} // namespace folio::server
