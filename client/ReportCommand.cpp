/*
 * Runs a report from the command line and turns its outcome into an exit status.
 * runReportCommand() looks through the raw arguments first, and creates the application object
 * only when a report is asked for and help is not. readOptions() then either fills a ReportOptions
 * or gives the reason for refusing. writeReport() logs in, fetches the figures once and writes the
 * files asked for from that single document, so a PDF and a CSV of one run agree.
 */
#include "client/ReportCommand.h"

#include "client/CommandLogin.h"
#include "client/DeskLocale.h"
#include "client/DeskSettings.h"
#include "client/OverdueReport.h"
#include "client/StatsDocument.h"
#include "client/untDMEmprestimo.h"
#include "client/untDMPrincipal.h"
#include "platform/ui/ErrorBox.h"
#include "schema/Estatisticas.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

namespace folio::client {

const char* const ReportUsage =
    "       ClientFolio --report NAME [--from AAAA-MM-DD] [--to AAAA-MM-DD]\n"
    "                   [--pdf FILE] [--csv FILE]\n"
    "  writes the library's figures NAME over the period (default: from the first\n"
    "  of January to today) as a PDF (the chart and its tables, A4) or as CSV, or\n"
    "  both, without a window. NAME is one of: emprestimos (loans and returns per\n"
    "  month), titulos (the 20 most lent titles), editoras (loans by publisher),\n"
    "  leitores (readers and new readers per month), atrasos (the overdue lines by\n"
    "  how late they are, on the period's last day), acervo (titles and copies).\n"
    "  It logs in as --overdue does.\n";

namespace {

// Messages go to the standard error in the system's 8-bit encoding, behind the program's name.
void say(const QString& text) {
    std::fprintf(stderr, "ClientFolio: %s\n", text.toLocal8Bit().constData());
}

struct ReportOptions {
    // Points at the schema's own entry for the report; it is not null once readOptions() has
    // succeeded.
    const schema::StatsReportInfo* report = nullptr;
    QDate first;
    QDate last;
    QString pdf;
    QString csv;
};

// The options, or the reason the command line is refused.
std::optional<ReportOptions> readOptions(const QStringList& arguments, QString& refused) {
    ReportOptions options;
    const QDate today = QDate::currentDate();
    // The defaults are set before the arguments are read, so --from and --to each replace one end
    // and leave the other. An option given twice keeps its last value.
    options.first = QDate(today.year(), 1, 1);
    options.last = today;
    // Sets the reason and yields the empty optional in one step, so that each refusal below is a
    // single return.
    auto fail = [&](const QString& text) {
        refused = text;
        return std::nullopt;
    };
    QString name;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        const bool known = option == QLatin1String("--report") ||
                           option == QLatin1String("--from") || option == QLatin1String("--to") ||
                           option == QLatin1String("--pdf") || option == QLatin1String("--csv");
        if (!known) {
            return fail(QStringLiteral("opção desconhecida \"%1\" com --report").arg(option));
        }
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
            return fail(QStringLiteral("%1 precisa de um valor").arg(option));
        }
        // Moves i onto the value, so that the loop's own increment goes on to the next option.
        const QString value = arguments[++i];
        if (option == QLatin1String("--report")) {
            name = value;
        } else if (option == QLatin1String("--from") || option == QLatin1String("--to")) {
            // A day that is not in the calendar, such as 2024-02-30, is refused here as well as a
            // wrong format.
            const QDate day = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
            if (!day.isValid()) {
                return fail(QStringLiteral("%1: \"%2\" não é um dia no formato AAAA-MM-DD")
                                .arg(option, value));
            }
            (option == QLatin1String("--from") ? options.first : options.last) = day;
        } else {
            (option == QLatin1String("--pdf") ? options.pdf : options.csv) = value;
        }
    }
    options.report = schema::statsReportNamed(name);
    if (!options.report) {
        QStringList names;
        for (const schema::StatsReportInfo& info : schema::statsReports()) {
            names << QLatin1String(info.name);
        }
        return fail(QStringLiteral("não há relatório \"%1\" (os relatórios: %2)")
                        .arg(name, names.join(QStringLiteral(", "))));
    }
    if (options.pdf.isEmpty() && options.csv.isEmpty()) {
        return fail(QStringLiteral("--report precisa de --pdf ARQUIVO ou --csv ARQUIVO"));
    }
    // Checked after the loop, on the final pair: --to alone is still paired with 1 January of the
    // current year.
    const QString period = schema::statsPeriodProblem(options.first, options.last);
    if (!period.isEmpty()) {
        return fail(QStringLiteral("--from e --to: %1").arg(period));
    }
    return options;
}

int writeReport(const ReportOptions& options) {
    // As ClientProgram makes them: the loan module's connection is a child
    // of the registration module's.
    TDMPrincipal principal;
    // The login is attached to principal before the fetch below opens anything, and entrada is
    // declared here so that it lasts until the function ends.
    Entrada entrada(commandLogin());
    logInOnOpen(principal, entrada);
    TDMEmprestimo emprestimo(principal);
    const StatsDocument document =
        StatsDocument::fetch(emprestimo, options.report->report, options.first, options.last,
                             deskSettings::libraryName());
    QString reason;
    // The PDF goes first. If it fails, the CSV is not tried; if the CSV fails, a PDF already
    // written stays.
    if (!options.pdf.isEmpty() && !document.writePdf(options.pdf, &reason)) {
        say(QStringLiteral("%1: %2").arg(options.pdf, reason));
        return 1;
    }
    if (!options.csv.isEmpty() &&
        !OverdueReport::writePrivateFile(options.csv, document.csv(), &reason)) {
        say(QStringLiteral("%1: %2").arg(options.csv, reason));
        return 1;
    }
    return 0;
}

} // namespace

std::optional<int> runReportCommand(int argc, char* argv[]) {
    bool asked = false;
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        help = help || qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0;
        asked = asked || qstrcmp(argv[i], "--report") == 0;
    }
    // Without --report nothing has been touched yet, so the caller can go on to start the program
    // in another way.
    if (!asked) {
        return std::nullopt;
    }
    if (help) {
        std::fprintf(stdout, "Usage:\n%s", ReportUsage);
        return 0;
    }
    // No window: the chart is drawn off screen, with or without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Qt reads this variable while the application object is constructed, so it has to be set
        // before that. A value already in the environment is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QString refused;
    // Taken from the application rather than from argv, because Qt removes the options it handles
    // itself.
    const std::optional<ReportOptions> options = readOptions(application.arguments(), refused);
    if (!options) {
        say(refused);
        std::fprintf(stderr, "Try 'ClientFolio --help' for its usage.\n");
        return 2;
    }
    try {
        // Inside the try, so that a failure here also ends as a message and status 1.
        const DeskLocale language(application);
        return writeReport(*options);
    } catch (...) {
        say(ui::exceptionMessage(std::current_exception()));
        return 1;
    }
}

} // namespace folio::client
