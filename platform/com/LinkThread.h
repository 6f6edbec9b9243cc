#pragma once

#include "platform/com/Message.h"

#include <QByteArray>
#include <QObject>
#include <QThread>

namespace folio::com {

class ComServer;

// The thread of one link, where the server serves its links apart
// (ComServer::serveLinksApart): the link's session lives there, every
// object the link creates is made there, and every call of the link runs
// there, one at a time, in the order the link sent them. The link's socket
// stays on the link's own thread, which hands the requests over and writes
// the answers back; so one link's slow call holds up no other link.
//
// Before its first request the thread runs the server's set-up for links
// (ServerFolio gives it a database attachment of its own); what the set-up
// answered is dropped on the same thread after the link's objects are
// released.
class LinkThread : public QObject {
    Q_OBJECT

public:
    explicit LinkThread(ComServer& server, QObject* parent = nullptr);
    // Stops the thread first and waits for it to end.
    ~LinkThread() override;

    // Hands a request over; its answer comes back through answered().
    void post(const Message& request);
    // Has the thread release every object of the link once its call in
    // progress is done, then end; returns at once. No answer follows.
    void stop();

    // The encoded answer to a request, or an error answer when it would not
    // fit in a frame.
    static QByteArray encodedAnswer(const Message& answer);

signals:
    // The encoded answer to the oldest request not yet answered.
    void answered(const QByteArray& answer);
    // The thread ended after stop().
    void ended();

private:
    class Worker;

    QThread thread_;
    Worker* worker_;
    bool stopped_ = false;
};

} // namespace folio::com
