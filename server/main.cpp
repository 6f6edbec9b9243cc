#include "platform/com/ComServer.h"
#include "platform/com/LocalServer.h"
#include "platform/com/TypeLibrary.h"
#include "platform/variant/Error.h"
#include "platform/variant/NoCoreDumps.h"
#include "platform/variant/ProgramOptions.h"
#include "server/CloseGuard.h"
#include "server/LinkContext.h"
#include "server/MemoryReturn.h"
#include "server/ServerFolio_TLB.h"
#include "server/Settings.h"
#include "server/untRDMEmprestimo.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

using folio::com::ComServer;
using folio::com::StartMode;

// The platform's error box; without a display nobody could close it, so the
// message goes to the standard error output instead.
void showError(const QString& message) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "ServerFolio: %s\n", message.toLocal8Bit().constData());
    } else {
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
    }
}

constexpr const char* Usage =
    "Usage: ServerFolio [-regserver | -unregserver | -embedding | -automation] [--help]\n"
    "\n"
    "The application server of the lending desk: its window shows that it runs,\n"
    "and it serves the desks' modules. Started by hand it runs until its window\n"
    "is closed.\n"
    "\n"
    "Switches (any letter case, after - or /):\n"
    "  -regserver     write the registry entries of its classes and end\n"
    "  -unregserver   remove them and end\n"
    "  -embedding     started on demand by the socket server: ends when its last\n"
    "  -automation    module is released, or at once when another ServerFolio\n"
    "                 already announces its classes\n"
    "\n"
    "Settings (environment):\n"
    "  FOLIO_DATABASE     the database (default BIBLIOTECA; localhost:BIBLIOTECA\n"
    "                     for a Firebird server)\n"
    "  FOLIO_DB_USER      the embedded engine's user (default sysdba); through a\n"
    "                     Firebird server each desk logs in as its librarian\n"
    "  FOLIO_SERVICE_USER ServerFolio's own Firebird user, which holds the desk's\n"
    "                     roles (default FOLIO_SERVIDOR)\n"
    "  FOLIO_SERVICE_PASSWORD_FILE  the file of its password, root's, mode 0600\n"
    "                     (default: the service's credential, else\n"
    "                     /etc/folio/service.password)\n"
    "  FOLIO_LOCK_TIMEOUT seconds a save waits for a record another desk holds\n"
    "                     (default 10; 0 waits without end)\n"
    "  FOLIO_LINK_LIMIT   desks' links logged in at once; a further one is refused\n"
    "                     (default 256)\n"
    "  FOLIO_LOGIN_TIMEOUT seconds a link may take to log in before it is closed\n"
    "                     (default 30)\n"
    "  FOLIO_LOGIN_PENDING_LIMIT links that have not logged in yet, at once\n"
    "                     (default 160)\n"
    "  FOLIO_IDLE_TIMEOUT seconds a link may send no request before it is closed\n"
    "                     (default 28800: 8 hours)\n"
    "  FOLIO_FRAME_TIMEOUT seconds a request may take to arrive whole before its\n"
    "                     link is closed (default 30)\n"
    "  FOLIO_LOTE_DIAS    days a stored save's identity is kept, so that it is\n"
    "                     never stored twice (default 7)\n"
    "  FOLIO_REGISTRY     the registry file of the object model\n"
    "                     (default ~/.config/folio/registry.json)\n"
    "  FOLIO_RUNTIME_DIR  where it announces its classes\n"
    "                     (default folio in the user's runtime folder)\n";

// The exit status when the command line says the program ends at once
// (--help, or an argument that is no switch), nothing when it starts.
std::optional<int> parseOptions(int argc, char* argv[]) {
    return folio::optionsEndTheProgram(argc, argv, "ServerFolio", Usage, &ComServer::isSwitch);
}

} // namespace

int main(int argc, char* argv[]) {
    if (const std::optional<int> status = parseOptions(argc, argv)) {
        return *status;
    }
    // The librarians' passwords pass through: no core dump holds them, no
    // other process reads them, and what it writes is its user's alone.
    folio::forbidCoreDumps();
    ::umask(077);
    // Without a display (a server machine) the window lives on the offscreen
    // platform and the server serves all the same.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    folio::server::keepMemoryReturned(&application);
    QTranslator toolkit; // the toolkit's own words (Yes, No) in the machine's language
    if (toolkit.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        application.installTranslator(&toolkit);
    }

    // The object model's start-up: the factories exist before the window; a
    // registration switch updates the registry and ends here.
    const QString program = QCoreApplication::applicationFilePath();
    const StartMode mode = ComServer::startModeOf(QCoreApplication::arguments().mid(1));
    std::unique_ptr<ComServer> comServer;
    try {
        comServer = std::make_unique<ComServer>(std::make_shared<const folio::com::TypeLibrary>(
                                                    folio::com::TypeLibrary::fromProgram(program)),
                                                program);
        comServer->setStartMode(mode);
        folio::server::registerServerFolioInterfaces(*comServer);
        const folio::com::ClassFactory& loans =
            folio::server::createRDMEmprestimoFactory(*comServer);
        folio::server::createRDMPrincipalFactory(*comServer, loans);
        if (mode == StartMode::RegServer) {
            comServer->registerServer();
            return 0;
        }
        if (mode == StartMode::UnregServer) {
            comServer->unregisterServer();
            return 0;
        }
    } catch (const folio::Error& error) {
        showError(error.message());
        return 1;
    }

    folio::db::ConnectionSettings databaseSettings;
    folio::com::LinkLimits linkLimits;
    int ledgerDays = 0;
    try {
        databaseSettings = folio::server::connectionSettings();
        linkLimits = folio::server::linkLimits();
        ledgerDays = folio::server::batchLedgerDays();
    } catch (const folio::Error& error) {
        showError(error.message());
        return 1;
    }

    // Calls that arrive before the window exists wait for the message loop.
    folio::com::LocalServer classObjects(*comServer);
    classObjects.setLimits(linkLimits);
    try {
        classObjects.announce();
    } catch (const folio::Error& error) {
        showError(error.message());
        return 1;
    }
    if (mode == StartMode::Automation && classObjects.announced().isEmpty()) {
        // Started on demand while another ServerFolio announces every class:
        // that one serves the desks, and nobody would ever release this one.
        return 0;
    }

    folio::server::TfrmServidor window(databaseSettings);
    new folio::server::CloseGuard(*comServer, &window);
    // Each desk's link on a thread of its own, with a context of its own
    // made there (its database attachment, its prepared key draws): a book
    // open of one desk does not wait behind another desk's commit. The window
    // stays on the main thread.
    // Through a Firebird server the links open their attachments as
    // ServerFolio's own user, read here once (where it cannot be read, each
    // login tells its desk why).
    std::shared_ptr<const folio::server::ContaDeServico> conta;
    if (folio::server::throughServer(databaseSettings.database)) {
        try {
            conta = std::make_shared<const folio::server::ContaDeServico>(
                folio::server::contaDeServico());
        } catch (const folio::Error&) {
        }
    }
    comServer->serveLinksApart([settings = databaseSettings, conta, ledgerDays] {
        auto context = std::make_shared<folio::server::LinkContext>(settings, conta);
        context->ledgerDays = ledgerDays;
        return context;
    });
    // Whether a module of this process was released: only from then on does
    // an on-demand ServerFolio with no module and no link end.
    bool served = false;
    if (mode == StartMode::Automation) {
        // Started on demand by a desk's first request: shown, but without
        // taking the keyboard from the desk the user is typing into.
        window.setAttribute(Qt::WA_ShowWithoutActivating);
        // Started on demand: the last released module ends the process. A
        // client that came in meanwhile keeps it running, also one whose link
        // is open but has not yet created its module on its own thread. Links
        // that close before any module was released (the socket server's
        // probes while it waits for the announcement) end nothing: the desk
        // that started the process has yet to create its module.
        const auto endIfIdle = [&comServer, &classObjects, &served] {
            if (served && comServer->objectCount() == 0 && classObjects.linkCount() == 0) {
                classObjects.withdraw();
                QCoreApplication::quit();
            }
        };
        QObject::connect(
            comServer.get(), &ComServer::lastReleased, &application,
            [&served, endIfIdle] {
                served = true;
                endIfIdle();
            },
            Qt::QueuedConnection);
        QObject::connect(&classObjects, &folio::com::LocalServer::linkClosed, &application,
                         endIfIdle, Qt::QueuedConnection);
    }
    window.show();
    const int result = application.exec();
    // The links, with their modules and their own connections, end before
    // the window and the object model they were served through.
    classObjects.withdraw();
    return result;
}
