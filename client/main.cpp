// ClientFolio: the lending desk's client.
#include "client/ClientProgram.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    // Without a display the window could not be shown or closed: say so and
    // end, rather than let the toolkit abort.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "ClientFolio: there is no display to show the desk on "
                             "(neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
        return 1;
    }
    QApplication application(argc, argv);
    folio::client::ClientProgram program;
    program.menu().show();
    return application.exec();
}
