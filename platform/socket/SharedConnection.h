#pragma once

#include "platform/provider/AppServer.h"
#include "platform/socket/RemoteAppServer.h"

#include <QString>

#include <memory>

namespace folio::socket {

class SocketConnection;

// A child connection over a socket connection: its application server is
// the object that the property ChildName of the parent's application server
// yields. Opening opens the parent when needed, then reads the property once
// by name (its dispatch ID looked up, then the property read) and keeps the
// object until the connection closes or the parent's opening ends. The
// parent must outlive the shared connection.
class SharedConnection : public provider::AppServerConnection {
public:
    SharedConnection() = default;
    ~SharedConnection() override;
    SharedConnection(const SharedConnection&) = delete;
    SharedConnection& operator=(const SharedConnection&) = delete;

    SocketConnection* ParentConnection = nullptr;
    QString ChildName;

    // Throws folio::Error as the parent's calls do, and when the property
    // gives no object; the connection then stays closed.
    void open();
    // Releases the child object when the parent still holds it.
    void close();
    bool isOpen() const;

    provider::IAppServer& appServer() override;

private:
    std::unique_ptr<RemoteAppServer> child_;
    quint64 parentOpening_ = 0;
};

} // namespace folio::socket
