#pragma once

namespace folio::com {

// What a server program keeps for one link: made by the server's set-up for
// links (ComServer::serveLinksApart) on the link's thread before its first
// call, handed to every object the link creates (ClassFactory::Creator), and
// dropped on that thread once the link's objects are released. A program
// derives its own from it. One link's thread uses it, one call at a time.
class LinkState {
public:
    LinkState() = default;
    virtual ~LinkState() = default;
    LinkState(const LinkState&) = delete;
    LinkState& operator=(const LinkState&) = delete;
};

} // namespace folio::com
