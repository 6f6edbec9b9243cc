#pragma once

#include "platform/com/Frame.h"
#include "platform/com/LinkLimits.h"
#include "platform/com/ServerSession.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>
#include <optional>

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
//
// Where the server asks for a login (its LinkState says whether the link
// has logged in), a link counts among those waiting until it has, and is
// closed when it has not within the login timeout; the login that would
// pass the limit of links logged in is answered with the refusal, and the
// link closed. A link whose peer its LinkState refuses (another local
// account where only one is served) gets the refusal to its first request
// and is closed.
class LocalLink : public QObject {
    Q_OBJECT

public:
    // Takes the socket over.
    // servedApart: the link lives on a thread of its own (LinkThread) and
    // runs the server's set-up for links there.
    // counts: the server's count of its links, which this link joins as
    // waiting (the server counted it in already) and leaves when it closes.
    LocalLink(ComServer& server, QLocalSocket* socket, QObject* parent = nullptr,
              bool servedApart = false, LinkLimits limits = {},
              std::shared_ptr<LinkCounts> counts = nullptr);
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
    void loginTimedOut();
    // After an answer: counts the link as logged in once it has, and
    // answers the refusal instead when the links logged in are at the limit.
    void noteLogin(QByteArray& answer);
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
    QTimer* login_;
    std::shared_ptr<LinkCounts> counts_;
    bool loggedIn_ = false;
    bool closeAfterAnswer_ = false;
    std::optional<quint32> peerAccount_; // the local socket's own, until the creation tells

    bool serving_ = false;
    bool closed_ = false;
};

} // namespace folio::com
