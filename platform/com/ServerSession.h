#pragma once

#include "platform/com/LinkState.h"
#include "platform/com/Message.h"
#include "platform/com/ObjectTable.h"

namespace folio::com {

class ComServer;

// The server's side of one link: answers its requests with the server's
// factories and holds the objects the link was given. A failing call is
// answered with an error carrying its message; the link stays usable. One
// thread (the link's) uses it.
class ServerSession {
public:
    explicit ServerSession(ComServer& server);
    ~ServerSession();
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    // The answer to request. Throws folio::Error when the message is not a
    // request, a breach of the protocol after which the link is closed.
    Message answer(const Message& request);
    // Releases every object of the link, the newest first.
    void releaseAll();
    // The link's state, handed to every object created from now on; the
    // link keeps it alive while it holds objects.
    void setLinkState(LinkState* link) { link_ = link; }
    const ObjectTable& objects() const { return objects_; }

private:
    Message create(const Message& request);
    Message invoke(const Message& request);

    ComServer& server_;
    LinkState* link_ = nullptr;
    ObjectTable objects_;
};

} // namespace folio::com
