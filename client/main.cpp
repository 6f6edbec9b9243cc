// ClientFolio: the lending desk's client.
#include "client/ClientProgram.h"
#include "client/DeskLocale.h"
#include "client/DeskWait.h"
#include "client/LabelsCommand.h"
#include "platform/socket/SocketConnection.h"
#include "platform/variant/Error.h"
#include "platform/variant/ProgramOptions.h"

#include <QApplication>

#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr const char* Usage =
    "Usage: ClientFolio [--help]\n"
    "\n"
    "The lending desk: the main window \"Sistema de Bibliotecas\" opens the forms of\n"
    "publishers, books, persons and loans. Its first request connects to the\n"
    "socket server at 127.0.0.1, which starts ServerFolio when needed.\n"
    "\n"
    "Settings (environment):\n"
    "  FOLIO_SOCKET_PORT   the socket server's port (default 211)\n"
    "  FOLIO_CALL_TIMEOUT  seconds a request waits for its answer before it fails\n"
    "                      and the connection is opened anew (default 120)\n"
    "  FOLIO_LOAN_DAYS     days after the loan date a new loan line is expected\n"
    "                      back (default 0: the same day)\n"
    "  FOLIO_LOCALE        the desk's language, dates and numbers, and those of\n"
    "                      Qt's own buttons and dialogs (default pt_BR)\n";

// The exit status when the command line says the program ends at once
// (--help, or an option it does not know), nothing when it starts.
std::optional<int> parseOptions(int argc, char* argv[]) {
    const std::string usage = std::string(Usage) + "\nCopy labels:\n" + folio::client::LabelsUsage;
    return folio::optionsEndTheProgram(argc, argv, "ClientFolio", usage.c_str());
}

} // namespace

int main(int argc, char* argv[]) {
    if (const std::optional<int> status = folio::client::runLabelsCommand(argc, argv)) {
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
        program.menu().show();
        const int status = application.exec();
        folio::socket::SocketConnection::setCallWait(nullptr);
        return status;
    } catch (const folio::Error& error) {
        // A setting that cannot be read (FOLIO_SOCKET_PORT, FOLIO_CALL_TIMEOUT,
        // FOLIO_LOCALE).
        std::fprintf(stderr, "ClientFolio: %s\n", error.message().toLocal8Bit().constData());
        folio::socket::SocketConnection::setCallWait(nullptr);
        return 1;
    }
}
