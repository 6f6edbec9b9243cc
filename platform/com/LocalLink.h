#pragma once

#include "platform/com/Frame.h"
#include "platform/com/ServerSession.h"

#include <QObject>

#include <memory>

class QLocalSocket;

namespace folio::com {

class ComServer;
class LinkThread;

// One link to a server's class objects over a local socket: reads its
// frames, answers each request in turn on this thread (or hands it to the
// link's own thread, where the server serves its links apart) and writes the
// answer back. A frame or message that breaks the protocol closes the link; when
// the link closes, every object it holds is released and the link deletes
// itself.
class LocalLink : public QObject {
    Q_OBJECT

public:
    // Takes the socket over.
    LocalLink(ComServer& server, QLocalSocket* socket, QObject* parent = nullptr);
    ~LocalLink() override;

    // Releases the link's objects and closes it.
    void close();
    bool isOpen() const { return !closed_; }

signals:
    void closed();

private:
    void serve();
    void write(const QByteArray& answer);

    QLocalSocket* socket_;
    ServerSession session_;
    std::unique_ptr<LinkThread> thread_; // where the link is served apart
    FrameReader reader_;
    bool serving_ = false;
    bool closed_ = false;
};

} // namespace folio::com
