// The desk while a call is slow: the busy cursor over it, and its windows
// painted as they need.
#include "client/DeskWait.h"
#include "platform/socket/SocketConnection.h"
#include "tests/socket/FakeSocketServer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace folio;
using folio::com::Message;

namespace {

// Counts the paints made while the wait cursor is the override cursor, so one number shows that
// the cursor was up and that events were still handled.
class PaintWatch : public QWidget {
public:
    int paintsWhileBusy = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::white);
        const QCursor* cursor = QGuiApplication::overrideCursor();
        if (cursor && cursor->shape() == Qt::WaitCursor) {
            ++paintsWhileBusy;
        }
    }
};

} // namespace

TEST(DeskWait, ASlowCallShowsTheBusyCursorAndTheWindowKeepsPainting) {
    test::FakeSocketServer server([](int, const Message& request) {
        if (request.kind == Message::Kind::Create) {
            return std::optional(test::FakeSocketServer::Answer{Message::objectAnswer(1)});
        }
        // Create is answered at once, while the call after it is held for 1500, long enough for
        // the timer set to 900 to fire inside it.
        return std::optional(test::FakeSocketServer::Answer{
            Message::resultAnswer(Variant(QStringLiteral("dspLivro")), {}), 1500});
    });
    socket::SocketConnection connection;
    connection.ServerName = QStringLiteral("ServerFolio.RDMPrincipal");
    connection.Port = server.port();
    connection.CallTimeout = 10;
    client::DeskWait wait;
    // The wait object is set for the class, not for this connection, and it is a local, so it has
    // to be unset before the test ends.
    socket::SocketConnection::setCallWait(&wait);

    PaintWatch window;
    window.resize(200, 100);
    window.show();
    // Half-way through the call the window needs painting.
    QTimer::singleShot(900, &window, [&] { window.update(); });

    // The timer can fire here only if the waiting call lets events through.
    EXPECT_EQ(connection.appServer().AS_GetProviderNames(), Variant(QStringLiteral("dspLivro")));
    socket::SocketConnection::setCallWait(nullptr);
    EXPECT_GT(window.paintsWhileBusy, 0) << "painted under the busy cursor";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is itself again";
}
