#pragma once

// The library's figures (the form "Estatísticas" and "ClientFolio --report"):
// what the desk asks RDMEmprestimo's dspEstatisticas for, shared by both
// programs. Every figure is counted by the server; a packet holds the rows
// of one table of one report, never the loans it was counted from.

#include "platform/variant/Variant.h"

#include <QDate>
#include <QList>
#include <QString>

namespace folio::schema {

inline constexpr const char* dspEstatisticas = "dspEstatisticas";

// The reports. A period runs from a first to a last day, both included.
enum class StatsReport {
    // Per month of the period (every month, also one with nothing): MES
    // (its first day), EMPRESTADOS (copies lent: loan lines of loans dated
    // in that month) and DEVOLVIDOS (lines returned in that month; a line
    // closed because its copy was lost is no return).
    Loans,
    // The 20 titles lent most in the period: IDLIVRO, LIVRO, EMPRESTADOS;
    // the most lent first, then by title.
    Titles,
    // Every publisher whose books were lent in the period: IDEDITORA,
    // EDITORA (Null when the publisher is gone), EMPRESTADOS, TITULOS (how
    // many of its titles); the most lent first.
    Publishers,
    // Per month, then a last row for the whole period (MES Null): LEITORES,
    // the persons who borrowed (a loan with a line dated in it), each
    // counted once, and NOVOS, those among them whose first loan ever falls
    // in it. A person's register holds no date of its own, so "new" is told
    // by the loans: a reader is new in the month of their first loan.
    Readers,
    // The lines overdue on the last day of the period, or today when the
    // period ends later: part 0 counts them by how late they are (FAIXA 1:
    // 1 to 7 days, 2: 8 to 30, 3: 31 to 90, 4: more than 90; EXEMPLARES);
    // part 1 lists them, most overdue first (IDEMPRESTIMO, PESSOA, TELEFONE,
    // LIVRO, IDLIVRO_ITEM, DATA_EMPRESTIMO, DATA_PREVISTA, DIAS_ATRASO,
    // FAIXA). The only report that names borrowers, as the overdue list
    // does.
    Overdue,
    // The collection as it stands, and what came in during the period:
    // ITEM 'TITULOS', 'EXEMPLARES', 'ENTRADAS' (copies whose entry date is in
    // the period), 'EXTRAVIOS' (lines closed in the period because the reader
    // lost the copy) and 'SITUACAO' once per copy status found (SITUACAO the
    // status: 'D' on the shelf and 'E' out always, any other status the
    // copies hold: 'R' set aside for a hold, 'P' lost, 'B' withdrawn, 'C' in
    // repair), with QUANTIDADE.
    Collection,
};

struct StatsReportInfo {
    StatsReport report;
    const char* name; // as the command line names it
    QString title;    // as the desk shows and prints it
    int parts;        // tables the server delivers for it
};

// Every report, in the order the desk lists them.
const QList<StatsReportInfo>& statsReports();
const StatsReportInfo& statsReportInfo(StatsReport report);
// The report named (as the command line names it); nullptr for none.
const StatsReportInfo* statsReportNamed(const QString& name);

// The longest period a report covers, in years.
inline constexpr int StatsMostYears = 50;
// Why first to last is no period a report covers, in Portuguese; empty when
// it is one.
QString statsPeriodProblem(const QDate& first, const QDate& last);

// A request for one table of a report: [name, first day, last day, part].
struct StatsRequest {
    StatsReport report = StatsReport::Loans;
    QDate first;
    QDate last;
    int part = 0;
};
Variant makeStatsRequest(const StatsRequest& request);
// Throws folio::Error, in Portuguese, when the data is no such request, names
// no report or no part of it, or its period is none (statsPeriodProblem).
StatsRequest readStatsRequest(const Variant& data);

} // namespace folio::schema
