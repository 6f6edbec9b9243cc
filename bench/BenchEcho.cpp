// folio-bench-echo: the bare echo at the end of the socket server's second
// hop. It announces the class EchoClassId in FOLIO_RUNTIME_DIR and serves its
// links like a link of ServerFolio is served: frames cut out as they come,
// each answered at once on the main thread. The creation gets object 1;
// every later message goes back as it came. Started on demand, it ends with
// its last link that created an object.

#include "bench/BenchEcho.h"
#include "platform/com/Frame.h"
#include "platform/com/LocalServer.h"
#include "platform/com/Message.h"

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <memory>

using namespace folio;

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The same kind of application object as ServerFolio's.
    QApplication application(argc, argv);
    const QString folder = com::LocalServer::runtimeDirectory();
    const QString path = com::LocalServer::classObjectPath(folder, bench::EchoClassId);
    QDir().mkpath(folder);
    QLocalServer server;
    QLocalServer::removeServer(path);
    if (!server.listen(path)) {
        return 1;
    }
    auto links = std::make_shared<int>(0);
    QObject::connect(&server, &QLocalServer::newConnection, [&server, links] {
        QLocalSocket* socket = server.nextPendingConnection();
        auto reader = std::make_shared<com::FrameReader>();
        auto created = std::make_shared<bool>(false);
        QObject::connect(socket, &QLocalSocket::readyRead, [socket, reader, created, links] {
            reader->append(socket->readAll());
            QByteArray message;
            while (reader->next(message)) {
                if (*created) {
                    socket->write(com::frameOf(message));
                } else {
                    *created = true;
                    ++*links;
                    socket->write(com::frameOf(com::Message::objectAnswer(1).encode()));
                }
            }
            socket->flush();
        });
        QObject::connect(socket, &QLocalSocket::disconnected, [socket, created, links] {
            socket->deleteLater();
            if (*created && --*links == 0) {
                QCoreApplication::quit();
            }
        });
    });
    const int result = QCoreApplication::exec();
    server.close();
    return result;
}
