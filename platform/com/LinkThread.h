#pragma once

#include "platform/com/LinkLimits.h"

#include <QObject>
#include <QThread>

#include <memory>

class QLocalSocket;

namespace folio::com {

class ComServer;
class LocalLink;

// One link served on a thread of its own, where the server serves its links
// apart (ComServer::serveLinksApart): the link's socket, its session and
// every object it creates live on that thread, and every call of the link
// runs there, one at a time; so one link's slow call holds up no other link.
// This object stays on the thread that made it (the main thread).
//
// When the link closes by itself (its peer went away) the thread ends once
// the link's objects are released, and this object deletes itself.
class LinkThread : public QObject {
    Q_OBJECT

public:
    // Takes the socket over; it must have no parent.
    LinkThread(ComServer& server, QLocalSocket* socket, QObject* parent = nullptr,
               LinkLimits limits = {}, std::shared_ptr<LinkCounts> counts = nullptr);
    // Closes the link on its thread, after a call in progress, releasing its
    // objects, and waits for the thread to end.
    ~LinkThread() override;

    bool isOpen() const { return open_; }

signals:
    // The link closed by itself and its objects were released.
    void closed();

private slots:
    void linkClosed();

private:
    class Holder;

    QThread thread_;
    Holder* holder_; // lives on thread_
    bool open_ = true;
};

} // namespace folio::com
