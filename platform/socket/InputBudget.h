#pragma once

#include <QtGlobal>

namespace folio::socket {

// The bytes that all connections of the socket server may hold of requests
// not yet whole, together: one budget, so that many connections each
// sending a large frame slowly cannot take the memory of the machine. Each
// connection takes what its unfinished frame holds beyond what every
// connection may hold anyway, and gives it back as the frame is taken or
// the connection ends. Used on the socket server's thread only.
class InputBudget {
public:
    explicit InputBudget(qint64 total) : total_(total) {}

    // Changes what one holder takes from `from` to `to` bytes. False, and
    // nothing changed, when that would pass the total.
    bool retake(qint64 from, qint64 to);
    qint64 taken() const { return taken_; }
    qint64 total() const { return total_; }

private:
    qint64 total_;
    qint64 taken_ = 0;
};

} // namespace folio::socket
