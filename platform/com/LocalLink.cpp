#include "platform/com/LocalLink.h"

#include "platform/com/ComServer.h"
#include "platform/com/LinkThread.h"
#include "platform/variant/Error.h"

#include <QLocalSocket>

namespace folio::com {

LocalLink::LocalLink(ComServer& server, QLocalSocket* socket, QObject* parent)
    : QObject(parent), socket_(socket), session_(server) {
    socket_->setParent(this);
    if (server.servesLinksApart()) {
        thread_ = std::make_unique<LinkThread>(server);
        connect(thread_.get(), &LinkThread::answered, this, &LocalLink::write);
    }
    connect(socket_, &QLocalSocket::readyRead, this, &LocalLink::serve);
    connect(socket_, &QLocalSocket::disconnected, this, &LocalLink::close);
    // Bytes that came with the connection itself.
    if (socket_->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &LocalLink::serve, Qt::QueuedConnection);
    }
}

LocalLink::~LocalLink() {
    thread_.reset();
    session_.releaseAll();
}

void LocalLink::serve() {
    if (closed_) {
        return;
    }
    reader_.append(socket_->readAll());
    // A call that runs an event loop of its own must not start the next
    // message of this link in the middle of it; the loop below takes it.
    if (serving_) {
        return;
    }
    serving_ = true;
    QByteArray bytes;
    while (!closed_ && reader_.next(bytes)) {
        Message request;
        try {
            request = Message::decode(bytes);
            if (!request.isRequest()) {
                throw Error(QStringLiteral("an answer where a request belongs"));
            }
            if (thread_) {
                thread_->post(request);
                continue;
            }
            write(LinkThread::encodedAnswer(session_.answer(request)));
        } catch (const Error&) {
            serving_ = false;
            close();
            return;
        }
    }
    serving_ = false;
    if (reader_.failed()) {
        close();
    }
}

void LocalLink::write(const QByteArray& answer) {
    if (closed_) {
        return;
    }
    socket_->write(frameOf(answer));
    socket_->flush();
}

void LocalLink::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    if (thread_) {
        // A call in progress on the link's thread finishes there without
        // holding up this thread; the link's thread outlives the link, and
        // ends with that call or with the server's withdrawal.
        LinkThread* ending = thread_.release();
        ending->setParent(parent());
        connect(ending, &LinkThread::ended, ending, &QObject::deleteLater);
        ending->stop();
    }
    session_.releaseAll();
    socket_->abort();
    emit closed();
    deleteLater();
}

} // namespace folio::com
