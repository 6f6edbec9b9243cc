#include "server/Settings.h"
#include "server/untServidor.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Without a display (a server machine) the window lives on the offscreen
    // platform and the server serves all the same.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    folio::server::TfrmServidor window(folio::server::connectionSettings());
    window.show();
    return application.exec();
}
