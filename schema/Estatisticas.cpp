/*
 * Names the statistics reports and turns a request for one table of a report into a Variant array
 * and back. makeStatsRequest writes the report's name rather than its enum value; readStatsRequest
 * looks that name up in the same list, then checks the part and the period before it lets the
 * request through.
 */
#include "schema/Estatisticas.h"

#include "platform/variant/Error.h"

namespace folio::schema {

// Built once, on the first call, and constant after that, so the references and pointers the two
// look-ups below hand out stay good while the program runs.
const QList<StatsReportInfo>& statsReports() {
    static const QList<StatsReportInfo> all = {
        {StatsReport::Loans, "emprestimos", QStringLiteral("Empréstimos e devoluções por mês"), 1},
        {StatsReport::Titles, "titulos", QStringLiteral("Os 20 títulos mais emprestados"), 1},
        {StatsReport::Publishers, "editoras", QStringLiteral("Empréstimos por editora"), 1},
        {StatsReport::Readers, "leitores", QStringLiteral("Leitores e novos leitores"), 1},
        {StatsReport::Overdue, "atrasos", QStringLiteral("Atrasos por tempo de atraso"), 2},
        {StatsReport::Collection, "acervo", QStringLiteral("Acervo: títulos e exemplares"), 1},
    };
    return all;
}

const StatsReportInfo& statsReportInfo(StatsReport report) {
    for (const StatsReportInfo& info : statsReports()) {
        if (info.report == report) {
            return info;
        }
    }
    // A report without a row in the list is answered with the first row, so the caller gets a
    // valid reference either way.
    return statsReports().first();
}

const StatsReportInfo* statsReportNamed(const QString& name) {
    for (const StatsReportInfo& info : statsReports()) {
        if (name == QLatin1String(info.name)) {
            return &info;
        }
    }
    return nullptr;
}

QString statsPeriodProblem(const QDate& first, const QDate& last) {
    const QString shown = QStringLiteral("dd/MM/yyyy");
    if (!first.isValid() || !last.isValid()) {
        return QStringLiteral("O período precisa de uma data inicial e de uma data final");
    }
    // Equal days pass: they make a period of a single day.
    if (last < first) {
        return QStringLiteral("O período termina (%1) antes de começar (%2)")
            .arg(last.toString(shown), first.toString(shown));
    }
    // The last day belongs to the period, hence <=: from 01/01/2001, the last day 31/12/2050
    // passes and 01/01/2051 is refused.
    if (first.addYears(StatsMostYears) <= last) {
        return QStringLiteral("O período de %1 a %2 passa de %3 anos")
            .arg(first.toString(shown), last.toString(shown))
            .arg(StatsMostYears);
    }
    return {};
}

Variant makeStatsRequest(const StatsRequest& request) {
    return Variant(VariantList{Variant(QString::fromLatin1(statsReportInfo(request.report).name)),
                               Variant(request.first), Variant(request.last),
                               Variant(request.part)});
}

StatsRequest readStatsRequest(const Variant& data) {
    const VariantList& items = data.toList();
    if (data.type() != Variant::Type::Array || items.size() != 4 ||
        items[0].type() != Variant::Type::String || items[1].type() != Variant::Type::Date ||
        items[2].type() != Variant::Type::Date || !items[3].isInteger()) {
        throw Error(QStringLiteral("Um pedido de estatística traz o relatório, a data inicial, a "
                                   "data final e a parte"));
    }
    const StatsReportInfo* info = statsReportNamed(items[0].toString());
    if (!info) {
        throw Error(QStringLiteral("Não há relatório \"%1\"").arg(items[0].toString().left(40)));
    }
    StatsRequest request;
    request.report = info->report;
    request.first = items[1].toDate();
    request.last = items[2].toDate();
    bool fits = false;
    // fits catches a number too large for an int. parts is a count, so a report with 2 parts takes
    // 0 and 1.
    request.part = items[3].toInt(&fits);
    if (!fits || request.part < 0 || request.part >= info->parts) {
        throw Error(QStringLiteral("O relatório \"%1\" não tem a parte %2")
                        .arg(info->title, items[3].toString()));
    }
    const QString problem = statsPeriodProblem(request.first, request.last);
    if (!problem.isEmpty()) {
        throw Error(problem);
    }
    return request;
}

} // namespace folio::schema
