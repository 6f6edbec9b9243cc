// ClientFolio: the lending desk's client.
#include "client/ClientProgram.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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
    // The toolkit's own words (Yes, No, OK on the boxes) in the workstation's
    // language where Qt has them.
    QTranslator toolkit;
    if (toolkit.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        application.installTranslator(&toolkit);
    }
    folio::client::ClientProgram program;
    program.menu().show();
    return application.exec();
}
