#include "platform/com/LinkRefusal.h"

#include "platform/com/LinkLimits.h"
#include "platform/com/Message.h"

#include <QIODevice>
#include <QTimer>

namespace folio::com {

namespace {

// A request that creates an object or calls one with few arguments; a
// refused connection is not given room for more.
constexpr quint32 LongestRefusedRequest = 64 * 1024;

} // namespace

LinkRefusal::LinkRefusal(QIODevice* connection, QString reason, QObject* parent)
    : QObject(parent), connection_(connection), reason_(std::move(reason)),
      reader_(LongestRefusedRequest), timer_(new QTimer(this)) {
    connection_->setParent(this);
    timer_->setSingleShot(true);
    timer_->start(WaitMs);
    connect(timer_, &QTimer::timeout, this, &LinkRefusal::finish);
    connect(connection_, &QIODevice::readyRead, this, &LinkRefusal::read);
    // Both kinds of socket tell when the peer has gone.
    connect(connection_, SIGNAL(disconnected()), this, SLOT(deleteLater()));
    if (connection_->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &LinkRefusal::read, Qt::QueuedConnection);
    }
}

LinkRefusal::~LinkRefusal() = default;

void LinkRefusal::read() {
    if (answered_) {
        connection_->readAll();
        return;
    }
    reader_.append(connection_->readAll());
    QByteArray request;
    if (reader_.next(request)) {
        answered_ = true;
        connection_->write(frameOf(Message::errorAnswer(reason_).encode()));
        // Closing a socket writes what it holds first, then ends the connection.
        connection_->close();
        return;
    }
    if (reader_.failed()) {
        finish();
    }
}

void LinkRefusal::finish() {
    connection_->disconnect(this);
    connection_->close();
    deleteLater();
}

} // namespace folio::com

namespace folio::com {

QString linkLimitRefusal(int count) {
    return QStringLiteral("O servidor de aplicação já atende %1 conexões, o seu limite "
                          "(FOLIO_LINK_LIMIT); tente novamente quando uma estação sair")
        .arg(count);
}

} // namespace folio::com
