#include "platform/com/LinkThread.h"

#include "platform/com/ComServer.h"
#include "platform/com/Frame.h"
#include "platform/com/ServerSession.h"
#include "platform/variant/Error.h"

#include <memory>

namespace folio::com {

// Lives on the link's thread and owns the session there.
class LinkThread::Worker : public QObject {
    Q_OBJECT

public:
    explicit Worker(ComServer& server) : server_(server), session_(server) {}

    void answer(const Message& request) {
        Message reply;
        try {
            if (!setUp_ && server_.linkSetUp()) {
                setUp_ = server_.linkSetUp()();
            }
            reply = session_.answer(request);
        } catch (const Error& error) {
            reply = Message::errorAnswer(error.message(), error.code());
        } catch (const std::exception& error) {
            reply = Message::errorAnswer(QString::fromLocal8Bit(error.what()));
        }
        emit answered(encodedAnswer(reply));
    }

    void finish() {
        session_.releaseAll();
        setUp_.reset();
        QThread::currentThread()->quit();
    }

signals:
    void answered(const QByteArray& answer);

private:
    ComServer& server_;
    ServerSession session_;
    std::shared_ptr<void> setUp_;
};

LinkThread::LinkThread(ComServer& server, QObject* parent)
    : QObject(parent), worker_(new Worker(server)) {
    worker_->moveToThread(&thread_);
    connect(worker_, &Worker::answered, this, &LinkThread::answered, Qt::QueuedConnection);
    connect(&thread_, &QThread::finished, this, &LinkThread::ended, Qt::QueuedConnection);
    thread_.setObjectName(QStringLiteral("link"));
    thread_.start();
}

LinkThread::~LinkThread() {
    stop();
    thread_.wait();
    delete worker_;
}

void LinkThread::post(const Message& request) {
    if (stopped_) {
        return;
    }
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, request] { worker->answer(request); }, Qt::QueuedConnection);
}

void LinkThread::stop() {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    // Answers still on their way are no longer wanted.
    disconnect(worker_, &Worker::answered, this, &LinkThread::answered);
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->finish(); }, Qt::QueuedConnection);
}

QByteArray LinkThread::encodedAnswer(const Message& answer) {
    QByteArray bytes = answer.encode();
    if (bytes.size() > qsizetype(MaxMessageSize)) {
        bytes = Message::errorAnswer(
                    QStringLiteral("The answer of %1 bytes is larger than a frame may be")
                        .arg(bytes.size()))
                    .encode();
    }
    return bytes;
}

} // namespace folio::com

#include "LinkThread.moc"
