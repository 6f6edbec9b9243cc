// ClientFolio: the lending desk's client.
#include "client/ClientProgram.h"
#include "client/DeskLocale.h"
#include "client/DeskWait.h"
#include "client/HoldsCommand.h"
#include "client/ImportCommand.h"
#include "client/LabelsCommand.h"
#include "client/NoticesCommand.h"
#include "client/OverdueCommand.h"
#include "client/ReportCommand.h"
#include "platform/socket/SocketConnection.h"
#include "platform/variant/Error.h"
#include "platform/variant/ProgramOptions.h"

#include <QApplication>

#include <cstdio>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

constexpr const char* Usage =
    "Usage: ClientFolio [--help]\n"
    "\n"
    "The lending desk: the main window \"Sistema de Bibliotecas\" opens the forms of\n"
    "publishers, books, persons and loans. Its first request connects to the\n"
    "socket server at 127.0.0.1, which starts ServerFolio when needed. Where\n"
    "ServerFolio reaches the database through a Firebird server, it asks first\n"
    "for the librarian's user and password (three tries).\n"
    "\n"
    "       ClientFolio --overdue [--day AAAA-MM-DD] [--portrait] --pdf FILE\n"
    "       ClientFolio --overdue [--day AAAA-MM-DD] --csv FILE\n"
    "\n"
    "Writes the list of loans overdue on the day (default today) as a PDF (A4,\n"
    "landscape unless --portrait) or as CSV, or both, without opening a window,\n"
    "then exits 0; or prints the reason and exits non-zero.\n"
    "\n"
    "Settings (environment):\n"
    "  FOLIO_SOCKET_PORT   the socket server's port (default 211)\n"
    "  FOLIO_CALL_TIMEOUT  seconds a request waits for its answer before it fails\n"
    "                      and the connection is opened anew (default 120)\n"
    "  FOLIO_LOAN_DAYS     no longer read: the loan period is the library's rule\n"
    "                      \"Dias de empréstimo\" in \"Parâmetros\", the same at every desk\n"
    "  FOLIO_LOCALE        the desk's language, dates and numbers, and those of\n"
    "                      Qt's own buttons and dialogs (default pt_BR)\n"
    "  FOLIO_DESK_LOCK     seconds without a key or a click before a desk that\n"
    "                      logged in locks and asks the password again (default\n"
    "                      900: 15 minutes; 0 never)\n"
    "  FOLIO_USER          --overdue, --labels and --report: the librarian they\n"
    "                      log in as, where the server asks for a login (else\n"
    "                      asked on a terminal)\n"
    "  FOLIO_PASSWORD_FILE that librarian's password: the first line of a file\n"
    "                      only its owner may read (mode 0600 or 0400)\n";

// The exit status when the command line says the program ends at once
// (--help, or an option it does not know), nothing when it starts.
std::optional<int> parseOptions(int argc, char* argv[]) {
    const std::string usage =
        std::string(Usage) + "\nCopy labels:\n" + folio::client::LabelsUsage + "\nHolds:\n" +
        folio::client::HoldsUsage + "\nNotices:\n" + folio::client::NoticesUsage + "\nImport:\n" +
        folio::client::ImportUsage + "\nThe library's figures:\n" + folio::client::ReportUsage;
    return folio::optionsEndTheProgram(argc, argv, "ClientFolio", usage.c_str());
}

QStringList argumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

// The overdue list for a nightly job, without a window (see OverdueCommand).
int overdue(int argc, char* argv[]) {
    const QStringList arguments = argumentsOf(argc, argv);
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        return parseOptions(argc, argv).value_or(0);
    }
    QString problem;
    const std::optional<folio::client::OverdueCommand> command =
        folio::client::OverdueCommand::parse(arguments, &problem);
    if (!command) {
        std::fprintf(stderr, "ClientFolio: %s\nTry 'ClientFolio --help' for its usage.\n",
                     problem.toLocal8Bit().constData());
        return 2;
    }
    // No window is shown: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    return command->run();
}

} // namespace

int main(int argc, char* argv[]) {
    // Every file the desk writes (the lists, the labels, a print to a file)
    // is its user's alone, whatever the umask it was started with.
    ::umask(077);
    if (folio::client::OverdueCommand::asked(argumentsOf(argc, argv))) {
        return overdue(argc, argv);
    }
    if (const std::optional<int> status = folio::client::runHoldsExpireCommand(argc, argv)) {
        return *status;
    }
    if (const std::optional<int> status = folio::client::runNoticesCommand(argc, argv)) {
        return *status;
    }
    if (const std::optional<int> status = folio::client::runLabelsCommand(argc, argv)) {
        return *status;
    }
    if (const std::optional<int> status = folio::client::runImportCommand(argc, argv)) {
        return *status;
    }
    if (const std::optional<int> status = folio::client::runExportCommand(argc, argv)) {
        return *status;
    }
    if (const std::optional<int> status = folio::client::runReportCommand(argc, argv)) {
        return *status;
    }
    if (const std::optional<int> status = parseOptions(argc, argv)) {
        return *status;
    }
    // Without a display the window could not be shown or closed: say so and
    // end, rather than let the toolkit abort.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "ClientFolio: there is no display to show the desk on "
                             "(neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
        return 1;
    }
    QApplication application(argc, argv);
    // A slow answer shows the busy cursor and the windows keep painting.
    folio::client::DeskWait deskWait;
    folio::socket::SocketConnection::setCallWait(&deskWait);
    try {
        // Dates as dd/mm/aaaa and Qt's own words in Portuguese, whatever the
        // machine's locale.
        const folio::client::DeskLocale language(application);
        folio::client::ClientProgram program;
        // Where the server asks for a login, the desk starts with it.
        if (!program.entrar()) {
            folio::socket::SocketConnection::setCallWait(nullptr);
            return 1;
        }
        program.menu().show();
        const int status = application.exec();
        folio::socket::SocketConnection::setCallWait(nullptr);
        return status;
    } catch (const folio::Error& error) {
        // A setting that cannot be read (FOLIO_SOCKET_PORT, FOLIO_CALL_TIMEOUT,
        // FOLIO_LOCALE, FOLIO_DESK_LOCK).
        std::fprintf(stderr, "ClientFolio: %s\n", error.message().toLocal8Bit().constData());
        folio::socket::SocketConnection::setCallWait(nullptr);
        return 1;
    }
}
