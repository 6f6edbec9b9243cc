// The library's figures over a library of a million loan lines: each report
// asked of dspEstatisticas as the form "Estatísticas" asks it (a data
// request, then the fetch of its packet, on ServerFolio's own attachment)
// against its statement run raw on the same attachment.

#include "bench/Bench.h"
#include "bench/ModuleCalls.h"
#include "bench/RawFirebird.h"

#include "platform/data/DataPacket.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "schema/Estatisticas.h"
#include "server/EstatisticasProvider.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untServidor.h"

#include <memory>
#include <vector>

using namespace folio;
using namespace folio::bench;
using schema::StatsReport;

namespace {

// The library the figures are counted over: ten years of loans of four
// copies each, a million lines in all.
constexpr int LoanLines = 1'000'000;
constexpr int LinesPerLoan = 4;
// The division must leave no remainder: fill stores Loans * LinesPerLoan lines, and statsFigures
// throws unless the count equals LoanLines. Here 250,000 loans of 4 lines give exactly 1,000,000.
constexpr int Loans = LoanLines / LinesPerLoan;
constexpr int Years = 10;
constexpr int Publishers = 50;
constexpr int Books = 5'000;
constexpr int CopiesPerBook = 4;
constexpr int Persons = 20'000;

// Fills the scratch database in its own engine, a block of statements per
// table, without the desk's audit trail: a million rows of the trail are not
// what is timed here.
void fill(ScratchDatabase& scratch, const QDate& first) {
    // The names are trimmed because the system table pads them with blanks, and ALTER TRIGGER goes
    // through EXECUTE STATEMENT because a block cannot hold DDL directly. With the triggers off,
    // the inserts below supply each key themselves.
    scratch.exec(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE N VARCHAR(63); BEGIN "
        "FOR SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME IN "
        "('EMPRESTIMO', 'EMPRESTIMO_ITEM', 'LIVRO_ITEM', 'LIVRO', 'PESSOA', 'EDITORA') "
        "AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$TRIGGER_INACTIVE = 0 INTO :N DO "
        "EXECUTE STATEMENT 'ALTER TRIGGER ' || N || ' INACTIVE'; END"));
    // Publishers go in before the books that refer to them. MOD deals the books round the
    // publishers, 100 to each: book 1 goes to publisher 2, book 49 to publisher 50 and book 50 to
    // publisher 1.
    scratch.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                                "WHILE (I <= %1) DO BEGIN "
                                "INSERT INTO EDITORA VALUES (:I, 'EDITORA ' || :I); I = I + 1; "
                                "END I = 1; WHILE (I <= %2) DO BEGIN "
                                "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                "(:I, MOD(:I, %1) + 1, 'LIVRO ' || :I, "
                                "%3); I = I + 1; END END")
                     .arg(Publishers)
                     .arg(Books)
                     .arg(CopiesPerBook));
    // Copies are dealt over the books in rounds of 5,000, and the integer division numbers the
    // round. Copy 1 is item 1 of book 2, copy 5,000 is item 1 of book 1, and copy 5,001 is item 2
    // of book 2. LIVRO_ITEM is filled by column position, so the values must follow the table's
    // column order.
    scratch.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                                "WHILE (I <= %1) DO BEGIN "
                                "INSERT INTO LIVRO_ITEM VALUES (:I, MOD(:I, %2) + 1, "
                                "(:I - 1) / %2 + 1, IIF(MOD(:I, 50) = 0, 'E', 'D'), "
                                "DATE '%3' + MOD(:I, 3650)); I = I + 1; END "
                                "I = 1; WHILE (I <= %4) DO BEGIN INSERT INTO PESSOA (IDPESSOA, "
                                "PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, TELEFONE) VALUES "
                                "(:I, 'PESSOA ' || :I, 'R', 'B', 'C', 'SP', '1'); I = I + 1; "
                                "END END")
                     .arg(Books * CopiesPerBook)
                     .arg(Books)
                     .arg(first.toString(Qt::ISODate))
                     .arg(Persons));
    // A loan every so often over the years, to a person of a crowd that
    // grows; its lines come back within a fortnight, but those of the last
    // weeks and one in fifty, which stay out.
    const int days = int(first.daysTo(QDate::currentDate()));
    // Multiplying before dividing spreads the dates: loan 125,000 falls halfway through the days,
    // loan 250,000 on the last. The crowd's product reaches 4,999,750,000, hence BIGINT, and its
    // leading 1 keeps the modulus above zero: loan 12 can only go to person 1, the last loan to
    // any of 20,000. Line keys run on without gaps, loan 1 taking 1 to 4 and loan 2 taking 5 to 8.
    // Returns come 0 to 19 days after the loan, so leaving out loans younger than 20 days keeps
    // every return date before today.
    scratch.exec(QStringLiteral(
                     "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE L INTEGER; DECLARE D DATE; "
                     "BEGIN WHILE (I <= %1) DO BEGIN "
                     "D = DATE '%2' + CAST(CAST(I AS BIGINT) * %3 / %1 AS INTEGER); "
                     "INSERT INTO EMPRESTIMO VALUES (:I, MOD(CAST(:I AS BIGINT) * 7919, "
                     "1 + CAST(CAST(:I AS BIGINT) * %4 / %1 AS INTEGER)) + 1, :D); L = 0; "
                     "WHILE (L < %5) DO BEGIN "
                     "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
                     "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES ((:I - 1) * %5 + :L + 1, :I, "
                     "MOD(CAST(:I AS BIGINT) * 31 + :L * 997, %6) + 1, :D + 14, "
                     "IIF(MOD(:I + :L, 50) = 0 OR :D > CURRENT_DATE - 20, NULL, "
                     "DATEADD(DAY, MOD(:I + :L, 20), :D))); L = L + 1; END "
                     "I = I + 1; END END")
                     .arg(Loans)
                     .arg(first.toString(Qt::ISODate))
                     .arg(days)
                     .arg(Persons - 1)
                     .arg(LinesPerLoan)
                     .arg(Books * CopiesPerBook));
}

// Fills the library once, then times each report on it in turn, so the figures share the same rows
// and the same filling time.
QList<bench::Figure> statsFigures(ScratchDatabase& scratch) {
    const QDate today = QDate::currentDate();
    const QDate first = today.addYears(-Years);
    const bench::Clock::time_point filling = bench::Clock::now();
    fill(scratch, first);
    const double filled = bench::secondsSince(filling);
    // Counts what the engine really stored, outside the filling time, so that a short fill stops
    // the run instead of flattering the figures.
    const qint64 lines =
        scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM")).toInt64();
    if (lines != LoanLines) {
        throw Error(QStringLiteral("%1 loan lines were stored, not %2").arg(lines).arg(LoanLines));
    }
    scratch.connection().close();

    // A year to this day, as the desk's librarian asks for it.
    const QDate from = today.addYears(-1).addDays(1);
    // Each object is built on the one before it, so the order of declaration matters: destruction
    // runs backwards and the window, whose attachment the raw side borrows, goes last.
    server::TfrmServidor window(scratch.settings());
    server::LinkContext link(window);
    server::TRDMEmprestimo module(link);
    Firebird::IAttachment* attachment = window.sqlConexao.attachment();
    const QString provider = QString::fromLatin1(schema::dspEstatisticas);

    QList<bench::Figure> figures;
    for (const schema::StatsReportInfo& info : schema::statsReports()) {
        // Prepared here, outside the timed calls, and released at the end of each report's turn,
        // while the window still stands.
        std::vector<std::unique_ptr<raw::Prepared>> statements;
        QList<QList<int>> dates; // per part: which markers take which day
        for (int part = 0; part < info.parts; ++part) {
            QStringList names;
            // The text comes from the provider itself, so both sides run the same SQL. The names
            // come back in marker order, and days below keeps one date for each of them.
            const QByteArray sql =
                db::convertNamedParameters(
                    server::EstatisticasProvider::statement(info.report, part), &names)
                    .toUtf8();
            statements.push_back(raw::prepareOnce(attachment, sql.constData()));
            QList<int> days;
            for (const QString& name : names) {
                // Any name but DE and ATE takes the overdue day, so a new kind of parameter needs
                // a branch of its own here.
                days << (name == QLatin1String("DE") ? firebirdDate(from)
                         : name == QLatin1String("ATE")
                             ? firebirdDate(today)
                             : firebirdDate(server::EstatisticasProvider::overdueDay(today)));
            }
            dates << days;
        }
        int ourRows = 0;
        // The row count is captured by reference and reset on each run, so it holds one run's
        // total over the parts, not the sum of all samples.
        auto ours = [&] {
            ourRows = 0;
            for (int part = 0; part < info.parts; ++part) {
                // The request has to come first: it tells the provider which report, period and
                // part the next fetch is to deliver.
                module.AS_DataRequest(provider,
                                      schema::makeStatsRequest({info.report, from, today, part}));
                Variant params;
                Variant owner;
                int records = 0;
                // A count of -1 asks for all rows in one packet, and records receives how many it
                // holds.
                const Variant packet =
                    module.AS_GetRecords(provider, -1, records, 0, QString(), params, owner);
                ourRows += records;
                if (packet.toBytes().isEmpty()) {
                    throw Error(QStringLiteral("no packet"));
                }
            }
        };
        int rawRows = 0;
        auto rawSide = [&] {
            rawRows = 0;
            // One transaction spans all parts of the report, and its start and commit are timed
            // along with the fetches.
            raw::Transaction read(attachment);
            for (int part = 0; part < info.parts; ++part) {
                for (int marker = 0; marker < dates[part].size(); ++marker) {
                    statements[size_t(part)]->setDate(unsigned(marker), dates[part][marker]);
                }
                rawRows += statements[size_t(part)]->fetchAll(read.get());
            }
            read.commit();
        };
        // An untimed run of each side proves that they deliver the same number of rows. Zero is
        // refused too, since two empty results would agree while measuring nothing.
        ours();
        rawSide();
        if (ourRows != rawRows || ourRows == 0) {
            throw Error(QStringLiteral("%1: the provider delivered %2 rows, the raw statement %3")
                            .arg(QLatin1String(info.name))
                            .arg(ourRows)
                            .arg(rawRows));
        }
        bench::Rounds rounds;
        rounds.samples = 7;
        rounds.unit = QStringLiteral("report");
        const bench::Comparison c = bench::compare(rounds, ours, rawSide);
        bench::Figure figure =
            c.figure(QStringLiteral("dspEstatisticas"), QStringLiteral("raw statement"));
        figure.detail += QStringLiteral("; %1 rows, the year to today over %2 loan lines "
                                        "(filled in %3)")
                             .arg(ourRows)
                             .arg(LoanLines)
                             .arg(bench::formatSeconds(filled));
        figures << figure;
    }
    return figures;
}

// The initializer does the registering as the program starts, and nothing reads the constant
// afterwards, hence maybe_unused. One function serves the whole group, which spares a fill per
// report.
[[maybe_unused]] const bool registered =
    registerFigures("stats1m",
                    {{QStringLiteral("stats1m_emprestimos"), 1.3},
                     {QStringLiteral("stats1m_titulos"), 1.3},
                     {QStringLiteral("stats1m_editoras"), 1.3},
                     {QStringLiteral("stats1m_leitores"), 1.3},
                     {QStringLiteral("stats1m_atrasos"), 1.3},
                     {QStringLiteral("stats1m_acervo"), 1.3}},
                    &statsFigures);

} // namespace
