#pragma once

#include "platform/com/Message.h"
#include "platform/provider/AppServer.h"
#include "platform/socket/CallWait.h"
#include "platform/socket/RemoteAppServer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace folio::socket {

// The client's connection to a module through the socket server: TCP to
// Address:Port, where the socket server creates the object named by the
// ProgID ServerName. Opened by the first request and kept open; every
// request blocks the calling thread until its answer is in. One thread at a
// time uses a connection.
//
// While a call waits longer than CallWait::BusyAfterMs, the installed
// CallWait shows that the desk waits. A call made while another call of the
// same connection waits (from inside CallWait::idle) is refused, so the
// connection is never used, nor closed, from inside its own call.
//
// Failures throw folio::Error: when the socket server cannot be reached or
// the link breaks, with the text "Windows socket error: <the system's
// description> (<errno>), on API '<call>'" (when the link of an opened
// connection breaks in a call, a line break and linkLostDuringCallText()
// follow), and the connection is closed, so that the next request opens it
// again; when no answer came within
// CallTimeout seconds, with callTimeoutText(), and the connection is closed
// likewise; when the socket server or the module answers with an error, with
// exactly the error's text, and the connection stays as it was.
class SocketConnection : public provider::AppServerConnection {
public:
    // Port from socketPort(): 211 unless FOLIO_SOCKET_PORT says otherwise;
    // CallTimeout from callTimeout(): 120 unless FOLIO_CALL_TIMEOUT says
    // otherwise.
    SocketConnection();
    ~SocketConnection() override;
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // The ProgID of the application server, sent to the socket server as text.
    QString ServerName;
    // The IPv4 address of the socket server; no host name is looked up.
    QString Address = QStringLiteral("127.0.0.1");
    quint16 Port;
    // Seconds a call waits for its answer (the creation included).
    int CallTimeout;

    // What every connection of the program does while its calls wait; none
    // by default. Not owned; it must outlive the calls.
    static void setCallWait(CallWait* wait);

    // Called at every opening, right after the application server was
    // created and before anything else goes on the link: where the program
    // logs the link in (again, after a lost link). What it throws closes the
    // connection and fails the opening with that error. None by default.
    std::function<void(SocketConnection&)> onOpened;

    void open();
    // Closes the link; the socket server then releases the connection's objects.
    void close();
    bool isOpen() const { return socket_ >= 0; }
    // Whether a call of this connection waits for its answer (or its opening runs).
    bool isCalling() const { return calling_ || opening_; }
    // How many times the connection was opened, so that objects reached
    // through it can tell that theirs went with an earlier opening.
    quint64 openings() const { return openings_; }

    // The application server of ServerName; opens the connection first.
    provider::IAppServer& appServer() override;
    // The object id of the application server while the connection is open.
    quint64 appServerObject() const { return appServerObject_; }

    // Calls on objects of this connection, for connections that reach other
    // objects through it. They need the connection open.
    QList<qint32> idsOfNames(quint64 object, const QStringList& names);
    // args are updated with the by-reference values the answer carries.
    Variant invoke(quint64 object, qint32 dispid, quint32 flags, VariantList& args);
    void release(quint64 object);
    // A member of the application server called by name (flags as invoke's).
    Variant invokeByName(const QString& name, quint32 flags, VariantList args = {});

private:
    class Waiting;

    // Sends a request and waits for its answer; throws on an error answer.
    com::Message call(const com::Message& request);
    void sendAll(const QByteArray& bytes, Waiting& waiting);
    // Reads until the inbox holds size bytes at least.
    void receiveAtLeast(qsizetype size, Waiting& waiting);
    [[noreturn]] void fail(int error, const char* api);

    int socket_ = -1;
    quint64 appServerObject_ = 0;
    quint64 openings_ = 0;
    // The application server of the current opening, or of the last one
    // until the next: a call on it that fails closes the connection from
    // inside the call, and the object must outlive that.
    std::unique_ptr<RemoteAppServer> appServer_;
    QByteArray inbox_;
    bool calling_ = false;
    bool opening_ = false; // the creation and onOpened run
};

// The text of a socket failure: "Windows socket error: %s (%d), on API '%s'".
QString socketErrorText(int error, const char* api);
// The text of a call that had no answer within seconds: the server named as
// not answering, and what that means for a save.
QString callTimeoutText(const QString& address, quint16 port, int seconds);
// What a desk is told after the socket error of a link that broke during a
// call: a save may have been stored, and saving again is safe.
QString linkLostDuringCallText();

} // namespace folio::socket
