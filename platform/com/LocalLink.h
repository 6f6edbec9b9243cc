#pragma once

#include "platform/com/Frame.h"
#include "platform/com/LinkLimits.h"
#include "platform/com/ServerSession.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>

class QLocalSocket;
class QTimer;

namespace folio::com {

class ComServer;

// One link to a server's class objects over a local socket: reads its
// frames, answers each request in turn on this object's thread and writes
// the answer back. Where the server serves its links apart, the link lives
// on a thread of its own (LinkThread), which runs the server's set-up for
// links before the first request. A frame or message that breaks the
// protocol closes the link, and so does a link that sends no request within
// the idle timeout or leaves a frame unfinished for the frame timeout (its
// limits); when the link closes, every object it holds is released and the
// link deletes itself.
class LocalLink : public QObject {
    Q_OBJECT

public:
    // Takes the socket over.
    // servedApart: the link lives on a thread of its own (LinkThread) and
    // runs the server's set-up for links there.
    LocalLink(ComServer& server, QLocalSocket* socket, QObject* parent = nullptr,
              bool servedApart = false, LinkLimits limits = {});
    ~LocalLink() override;

    // Releases the link's objects and closes it.
    void close();
    bool isOpen() const { return !closed_; }

signals:
    void closed();

private:
    void serve();
    // Writes one frame, in one system call where the socket takes it whole.
    void send(const QByteArray& frame);
    // Starts the idle watch, on the link's own thread.
    void watch();
    void idleTimedOut();
    // Runs the server's set-up for links once, where links are served apart;
    // false when it failed (setUpFailure_ is then the answer).
    bool setUp();

    ComServer& server_;
    QLocalSocket* socket_;
    ServerSession session_;
    std::shared_ptr<LinkState> setUp_; // what the set-up for links answered
    bool servedApart_;
    bool setUpDone_ = false;
    Message setUpFailure_;
    FrameReader reader_;
    LinkLimits limits_;
    QTimer* idle_;
    QElapsedTimer lastRequest_; // or the end of the last answer
    QTimer* unfinishedFrame_;
    bool serving_ = false;
    bool closed_ = false;
};

} // namespace folio::com
