/*
 * Writes the overdue list of one day to a PDF, a CSV or both. asked tells whether the arguments
 * want it, parse turns them into a filled command or a problem text, and run logs in, fetches the
 * day's rows and builds one OverdueReport from which both files are written. Command line mistakes
 * are thus found before the server is needed, and whatever run throws inside becomes a message and
 * status 1.
 */
#include "client/OverdueCommand.h"
#include "client/CommandLogin.h"

#include "client/DeskSettings.h"
#include "client/OverdueReport.h"
#include "client/untDMEmprestimo.h"
#include "client/untDMPrincipal.h"
#include "platform/ui/ErrorBox.h"
#include "schema/Contract.h"

#include <cstdio>

namespace folio::client {

namespace {

void complain(const QString& text) {
    std::fprintf(stderr, "ClientFolio: %s\n", text.toLocal8Bit().constData());
}

} // namespace

bool OverdueCommand::asked(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--overdue"));
}

std::optional<OverdueCommand> OverdueCommand::parse(const QStringList& arguments,
                                                    QString* problem) {
    OverdueCommand command;
    // Writes through problem without a test, so the caller must pass a string.
    auto fail = [&](const QString& text) {
        *problem = text;
        return std::nullopt;
    };
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        // Skipped wherever it stands, so the other options may come before or after it.
        if (option == QLatin1String("--overdue")) {
            continue;
        }
        if (option == QLatin1String("--portrait")) {
            command.portrait = true;
            continue;
        }
        const bool takesValue = option == QLatin1String("--day") ||
                                option == QLatin1String("--pdf") ||
                                option == QLatin1String("--csv");
        if (!takesValue) {
            return fail(QStringLiteral("opção desconhecida \"%1\"").arg(option));
        }
        // An empty value is refused here, which lets an empty pdf or csv below mean that the
        // option was not given.
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
            return fail(QStringLiteral("%1 precisa de um valor").arg(option));
        }
        const QString value = arguments[++i];
        if (option == QLatin1String("--day")) {
            command.day = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
            // fromString gives an invalid date for a day that does not exist, so "2023-02-30" is
            // refused as well as a wrong format.
            if (!command.day.isValid()) {
                return fail(
                    QStringLiteral("--day: \"%1\" não é um dia no formato AAAA-MM-DD").arg(value));
            }
        } else if (option == QLatin1String("--pdf")) {
            command.pdf = value;
        } else {
            command.csv = value;
        }
    }
    if (command.pdf.isEmpty() && command.csv.isEmpty()) {
        return fail(QStringLiteral("--overdue precisa de --pdf ARQUIVO ou --csv ARQUIVO"));
    }
    if (!command.day.isValid()) {
        // The day is settled once, so the request and the report's headings agree even if the run
        // passes midnight.
        command.day = QDate::currentDate();
    }
    return command;
}

int OverdueCommand::run() const {
    try {
        // As ClientProgram makes them: the loan module's connection is a
        // child of the registration module's.
        TDMPrincipal principal;
        Entrada entrada(commandLogin());
        logInOnOpen(principal, entrada);
        TDMEmprestimo emprestimo(principal);
        clientdataset::ClientDataSet& atrasos = emprestimo.cdsAtrasos;
        atrasos.close();
        atrasos.dataRequest(schema::makeOverdueRequest(day));
        atrasos.open();
        // The report copies the rows as text, so the dataset can be closed before the files are
        // written.
        const OverdueReport report(atrasos, day, deskSettings::libraryName());
        atrasos.close();
        QString reason;
        // The PDF comes first; if the CSV then fails, the status is 1 but the PDF stays.
        if (!pdf.isEmpty() && !report.writePdf(pdf, portrait, &reason)) {
            complain(QStringLiteral("%1: %2").arg(pdf, reason));
            return 1;
        }
        if (!csv.isEmpty() && !OverdueReport::writePrivateFile(csv, report.csv(), &reason)) {
            complain(QStringLiteral("%1: %2").arg(csv, reason));
            return 1;
        }
        return 0;
    } catch (...) {
        complain(ui::exceptionMessage(std::current_exception()));
        return 1;
    }
}

} // namespace folio::client
