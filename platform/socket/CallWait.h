#pragma once

namespace folio::socket {

// What the calling thread does while a call of a socket connection waits
// for its answer, so that a desk never looks frozen: the program installs
// one (SocketConnection::setCallWait). Once a call has waited BusyAfterMs,
// the connection calls begin(), then idle() about every SliceMs until the
// answer is in or the call fails, then end(), however the call ends.
//
// idle() may process the window system's events (repaints), but must not
// let the user start another call or destroy the connection: a connection
// refuses a call made while one of its own is waiting.
class CallWait {
public:
    static constexpr int BusyAfterMs = 500;
    static constexpr int SliceMs = 50;

    virtual ~CallWait() = default;
    virtual void begin() = 0;
    virtual void idle() = 0;
    virtual void end() = 0;
};

} // namespace folio::socket
