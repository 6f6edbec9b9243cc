/*
 * Runs one thread that polls a loopback listener together with the connections it has accepted,
 * cuts the incoming bytes into requests and hands each to the callback given at construction.
 * Replies are sent from that same thread, so a delayed answer holds back every connection, not
 * just the one that asked. The port is known before the constructor returns, and the destructor
 * raises the stop flag and joins the thread before it closes the listener.
 */
#include "tests/socket/FakeSocketServer.h"

#include "platform/com/Frame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace folio::test {

FakeSocketServer::FakeSocketServer(Answerer answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port stays 0, so bind picks a free port and getsockname writes the chosen one back into
    // address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

FakeSocketServer::~FakeSocketServer() {
    // run() sees the flag after at most one 20 ms poll, or later when it is sleeping out an
    // answer's delay.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

void FakeSocketServer::run() {
    struct Link {
        int handle;
        int number;
        com::FrameReader reader;
    };
    QList<Link> links;
    while (!stopping_) {
        // Rebuilt each round with the listener at index 0, so ready[i] belongs to links[i - 1]. A
        // link accepted in this round has no entry yet and is read from the next one.
        QList<pollfd> ready{{listener_, POLLIN, 0}};
        for (const Link& link : links) {
            ready.append({link.handle, POLLIN, 0});
        }
        if (::poll(ready.data(), nfds_t(ready.size()), 20) <= 0) {
            continue;
        }
        if (ready[0].revents & POLLIN) {
            const int handle = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (handle >= 0) {
                links.append({handle, connections_++, com::FrameReader()});
            }
        }
        for (qsizetype i = 1; i < ready.size(); ++i) {
            if (!(ready[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            Link& link = links[i - 1];
            char buffer[4096];
            const ssize_t got = ::recv(link.handle, buffer, sizeof buffer, 0);
            if (got <= 0) {
                continue; // the client left: the link stays until the end
            }
            link.reader.append(QByteArray(buffer, qsizetype(got)));
            QByteArray bytes;
            // One recv may bring several requests or only part of one; the reader keeps the rest
            // for the next round.
            while (link.reader.next(bytes)) {
                const std::optional<Answer> answer =
                    answer_(link.number, com::Message::decode(bytes));
                if (!answer) {
                    continue;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(answer->delayMs));
                const QByteArray frame = com::frameOf(answer->message.encode());
                ::send(link.handle, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
            }
        }
    }
    for (const Link& link : links) {
        ::close(link.handle);
    }
}

} // namespace folio::test
