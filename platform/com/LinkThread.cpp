#include "platform/com/LinkThread.h"

#include "platform/com/LocalLink.h"

#include <QLocalSocket>
#include <QPointer>

namespace folio::com {

// Lives on the link's thread and reaches the link there, where it may have
// deleted itself already.
class LinkThread::Holder : public QObject {
    Q_OBJECT

public:
    QPointer<LocalLink> link;

    void closeLink() {
        if (link) {
            link->close();
        }
        QThread::currentThread()->quit();
    }
};

LinkThread::LinkThread(ComServer& server, QLocalSocket* socket, QObject* parent, LinkLimits limits,
                       std::shared_ptr<LinkCounts> counts)
    : QObject(parent), holder_(new Holder) {
    auto* link = new LocalLink(server, socket, nullptr, true, limits, std::move(counts));
    holder_->link = link;
    // By method, not by a functor: a functor's slot object would be shared
    // by the link's thread (which frees it with the link) and this thread
    // (which calls it), ordered only by a count inside Qt.
    connect(link, SIGNAL(closed()), this, SLOT(linkClosed()), Qt::QueuedConnection);
    connect(&thread_, &QThread::finished, this, &QObject::deleteLater, Qt::QueuedConnection);
    link->moveToThread(&thread_);
    holder_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("link"));
    thread_.start();
}

void LinkThread::linkClosed() {
    open_ = false;
    emit closed();
    thread_.quit();
}

LinkThread::~LinkThread() {
    // The link, closed by itself or here, goes with the thread's end.
    QMetaObject::invokeMethod(
        holder_, [holder = holder_] { holder->closeLink(); }, Qt::QueuedConnection);
    thread_.wait();
    delete holder_;
}

} // namespace folio::com

#include "LinkThread.moc"
