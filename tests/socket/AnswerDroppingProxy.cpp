/*
 * Relays length-prefixed messages between a desk and a server on loopback, and can swallow the
 * answer to one save. The constructor opens the listener and starts a thread that accepts a link,
 * then moves request and answer through it in strict turn. The arming flag and its callback are
 * shared with the caller's thread under a mutex, while the stop flag and the drop counter are
 * atomic. Waits for links or incoming bytes last 20 milliseconds at a time, so the destructor's
 * join does not hang on an idle link.
 */
#include "tests/socket/AnswerDroppingProxy.h"

#include "platform/com/Frame.h"
#include "platform/com/Message.h"
#include "platform/variant/Error.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace folio::test {

namespace {

// isSave compares this with the dispid of an Invoke request; if the two differed, an armed drop
// would never fire.
constexpr qint32 ApplyUpdatesId = 20000000;

// Reads exactly size bytes; false when the link ends or the proxy stops.
bool readExactly(int handle, char* data, qsizetype size, const std::atomic<bool>& stopping) {
    while (size > 0) {
        pollfd ready{handle, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) {
            if (stopping) {
                return false;
            }
            continue;
        }
        // A stream may deliver less than asked for. With 10 bytes wanted and 4 received, the
        // pointer moves on by 4 and the loop asks for the other 6.
        const ssize_t got = ::recv(handle, data, size_t(size), 0);
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= got;
    }
    return true;
}

bool readFrame(int handle, QByteArray& frame, const std::atomic<bool>& stopping) {
    frame.resize(com::FrameHeaderSize);
    if (!readExactly(handle, frame.data(), com::FrameHeaderSize, stopping)) {
        return false;
    }
    const quint32 length = com::frameLength(frame.constData());
    // The length is checked before it sizes the buffer, so a broken header cannot cause a huge
    // allocation.
    if (length == 0 || length > com::MaxMessageSize) {
        return false;
    }
    // Resizing keeps the header, so the frame can be passed on unchanged. It may move the buffer,
    // hence the fresh data() call below.
    frame.resize(com::FrameHeaderSize + qsizetype(length));
    return readExactly(handle, frame.data() + com::FrameHeaderSize, qsizetype(length), stopping);
}

bool writeAll(int handle, const QByteArray& bytes) {
    qsizetype at = 0;
    while (at < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the
        // whole test process.
        const ssize_t sent =
            ::send(handle, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        at += sent;
    }
    return true;
}

int connectTo(quint16 port) {
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        ::close(handle);
        return -1;
    }
    return handle;
}

bool isSave(const QByteArray& frame) {
    try {
        const com::Message request = com::Message::decode(frame.mid(com::FrameHeaderSize));
        return request.kind == com::Message::Kind::Invoke && request.dispid == ApplyUpdatesId;
    } catch (const Error&) {
        // A frame that cannot be decoded counts as no save, and its answer is relayed as usual.
        return false;
    }
}

} // namespace

AnswerDroppingProxy::AnswerDroppingProxy(quint16 target) : target_(target) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // The port stays zero, so the system picks a free one, which getsockname then reads back.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

AnswerDroppingProxy::~AnswerDroppingProxy() {
    // The flag must be set before the join, and the listener closed after it, since the thread
    // still polls it.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

void AnswerDroppingProxy::dropNextSave(std::function<void()> whenHeld) {
    std::lock_guard lock(mutex_);
    armed_ = true;
    whenHeld_ = std::move(whenHeld);
}

void AnswerDroppingProxy::run() {
    while (!stopping_) {
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) {
            continue;
        }
        const int desk = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (desk >= 0) {
            serve(desk);
            ::close(desk);
        }
    }
}

void AnswerDroppingProxy::serve(int desk) {
    const int server = connectTo(target_);
    if (server < 0) {
        return;
    }
    QByteArray request;
    QByteArray answer;
    while (readFrame(desk, request, stopping_) && writeAll(server, request) &&
           readFrame(server, answer, stopping_)) {
        std::function<void()> whenHeld;
        if (isSave(request)) {
            std::lock_guard lock(mutex_);
            if (armed_) {
                armed_ = false;
                // The callback is taken out under the lock but run after it is released, so it may
                // itself arm the next drop without a deadlock.
                whenHeld = std::move(whenHeld_);
            }
        }
        if (whenHeld) {
            // The server stored the batch and answered: the desk never learns it.
            whenHeld();
            // Counted only once the callback has returned.
            ++dropped_;
            break;
        }
        if (!writeAll(desk, answer)) {
            break;
        }
    }
    ::close(server);
}

} // namespace folio::test
