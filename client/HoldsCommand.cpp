/*
 * Runs the expiry of holds from the command line, without a window. An empty answer means the
 * option was not given; otherwise the number is the exit code: 0 done, 1 failed, 2 wrong
 * arguments. The login is tied to the registration module before the loan module is made and the
 * single Expirar request is sent.
 */
#include "client/HoldsCommand.h"

#include "client/CommandLogin.h"
#include "client/untDMEmprestimo.h"
#include "client/untDMPrincipal.h"
#include "platform/ui/ErrorBox.h"
#include "schema/ContratoReservas.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace folio::client {

const char* const HoldsUsage =
    "       ClientFolio --holds-expire\n"
    "\n"
    "Expires the holds whose copy set aside was not picked up by its day and\n"
    "passes each copy to the next reader in the queue, or back to the shelf;\n"
    "prints what it did, then exits 0, or prints the reason and exits non-zero.\n"
    "It logs in as --overdue does (FOLIO_USER, FOLIO_PASSWORD_FILE).\n";

std::optional<int> runHoldsExpireCommand(int argc, char* argv[]) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        asked = asked || std::strcmp(argv[i], "--holds-expire") == 0;
    }
    if (!asked) {
        return std::nullopt;
    }
    for (int i = 1; i < argc; ++i) {
        // The option may be repeated, but any other argument ends the run before a module is made:
        // "--holds-expire --all" gives 2.
        if (std::strcmp(argv[i], "--holds-expire") != 0) {
            std::fprintf(stderr,
                         "ClientFolio: --holds-expire takes no other option (\"%s\")\n"
                         "Try 'ClientFolio --help' for its usage.\n",
                         argv[i]);
            return 2;
        }
    }
    // No window is shown: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Set before QApplication is made, which reads it to choose its platform; a platform
        // already named in the environment is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    try {
        // As ClientProgram makes them: the loan module's connection is a
        // child of the registration module's.
        TDMPrincipal principal;
        Entrada entrada(commandLogin());
        logInOnOpen(principal, entrada);
        // Declared after principal, so it is destroyed first, while the connection that its own is
        // a child of still exists.
        TDMEmprestimo emprestimo(principal);
        schema::PedidoReserva pedido;
        pedido.acao = schema::AcaoReserva::Expirar;
        const schema::RespostaReserva resposta = schema::readRespostaReserva(
            emprestimo.cdsReservaAcao.dataRequest(schema::makePedidoReserva(pedido)));
        for (const QString& feito : resposta.feitos) {
            std::printf("%s\n", feito.toLocal8Bit().constData());
        }
        if (resposta.feitos.isEmpty()) {
            std::printf("Nenhuma reserva expirou.\n");
        }
        std::fflush(stdout);
        return 0;
    } catch (...) {
        std::fprintf(stderr, "ClientFolio: %s\n",
                     ui::exceptionMessage(std::current_exception()).toLocal8Bit().constData());
        return 1;
    }
}

} // namespace folio::client
