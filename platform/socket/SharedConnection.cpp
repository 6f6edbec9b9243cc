/*
 * Reaches a child application server through the link of its parent. open fetches the child object
 * and notes the number of the parent's opening; isOpen compares the two, so a child of an earlier
 * opening counts as closed and is fetched anew.
 */
#include "platform/socket/SharedConnection.h"

#include "platform/com/Message.h"
#include "platform/socket/SocketConnection.h"
#include "platform/variant/Error.h"

namespace folio::socket {

SharedConnection::~SharedConnection() {
    try {
        close();
    } catch (const Error&) {
        // The link is gone; so is the child.
    }
}

bool SharedConnection::isOpen() const {
    return child_ && ParentConnection && ParentConnection->isOpen() &&
           ParentConnection->openings() == parentOpening_;
}

void SharedConnection::open() {
    if (isOpen()) {
        return;
    }
    // A child left here belongs to an ended opening, so its object id is no longer valid.
    child_.reset();
    if (!ParentConnection) {
        throw Error(QStringLiteral("The shared connection has no parent connection"));
    }
    ParentConnection->open();
    const quint64 parent = ParentConnection->appServerObject();
    const qint32 dispid = ParentConnection->idsOfNames(parent, {ChildName}).first();
    VariantList none;
    const Variant child = ParentConnection->invoke(parent, dispid, com::DispatchPropertyGet, none);
    if (child.type() != Variant::Type::Object) {
        throw Error(QStringLiteral("The property %1 gave no object").arg(ChildName));
    }
    child_ = std::make_unique<RemoteAppServer>(*ParentConnection, child.toObject().id);
    parentOpening_ = ParentConnection->openings();
}

void SharedConnection::close() {
    if (isOpen()) {
        const quint64 object = child_->object();
        // Dropped before the release, which may throw: the connection is closed either way.
        child_.reset();
        ParentConnection->release(object);
    }
    child_.reset();
}

provider::IAppServer& SharedConnection::appServer() {
    open();
    // The reference ends when the connection closes or fetches a new child.
    return *child_;
}

} // namespace folio::socket
