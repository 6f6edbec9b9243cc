#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace folio::com {

// What a server program keeps for one link: made by the server's set-up for
// links (ComServer::serveLinksApart) on the link's thread before its first
// call, handed to every object the link creates (ClassFactory::Creator), and
// dropped on that thread once the link's objects are released. A program
// derives its own from it. One link's thread uses it, one call at a time,
// but for requestClose, which any thread may call while the state lives.
class LinkState {
public:
    LinkState() = default;
    virtual ~LinkState() = default;
    LinkState(const LinkState&) = delete;
    LinkState& operator=(const LinkState&) = delete;

    // Whether the link has logged in, where the program asks for a login:
    // until it has, it counts apart from the links served (LinkLimits) and
    // is closed after the login timeout. A program that asks for none
    // answers true.
    virtual bool loggedIn() const { return true; }
    // Why the link's peer is not served: an error answered to its first
    // request, after which the link is closed; empty when it is served.
    virtual QString refusal() const { return QString(); }

    // The local account (uid) of the desk at the far end of the link, as the
    // socket server found it in the kernel's socket table; empty when it
    // could not be told. Set by the link before its first request is served.
    virtual void setPeerAccount(std::optional<quint32> account) { peerAccount_ = account; }
    const std::optional<quint32>& peerAccount() const { return peerAccount_; }

    // Closes the link as soon as may be: from another thread at once (its
    // call in progress, if any, ends without an answer), from the link's own
    // thread once the answer to the call in progress is written. Safe from
    // any thread while the state lives.
    void requestClose() {
        closeRequested_ = true;
        const std::lock_guard<std::mutex> hold(closerMutex_);
        if (closer_) {
            closer_();
        }
    }
    bool closeRequested() const { return closeRequested_; }
    // For the link: how another thread closes it (empty once it closed).
    void setCloser(std::function<void()> closer) {
        const std::lock_guard<std::mutex> hold(closerMutex_);
        closer_ = std::move(closer);
    }

private:
    std::optional<quint32> peerAccount_;
    std::atomic<bool> closeRequested_{false};
    std::mutex closerMutex_;
    std::function<void()> closer_;
};

} // namespace folio::com
