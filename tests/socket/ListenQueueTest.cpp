// Desks that connect together are all held in the socket server's listen
// queue until it takes them. A queue that is too short drops the handshakes
// beyond it, and the kernel tries each dropped one again only a second
// later: the step that desks arriving together saw at connect.
#include "platform/socket/SocketServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Desks = 256;

// The system's cap on any listen queue.
int systemQueueCap() {
    QFile file(QStringLiteral("/proc/sys/net/core/somaxconn"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

TEST(ListenQueueTest, DesksConnectingTogetherAllCompleteTheirHandshakeBeforeBeingTaken) {
    if (systemQueueCap() < Desks) {
        GTEST_SKIP() << "net.core.somaxconn is below " << Desks;
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    folio::socket::SocketServer server(folder.path(), {});
    server.listen(0);

    // No event loop runs, so the server takes none of them: every handshake
    // must be completed by the queue alone.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<pollfd> desks;
    for (int i = 0; i < Desks; ++i) {
        const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(handle, 0) << std::strerror(errno);
        const int result =
            ::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ASSERT_TRUE(result == 0 || errno == EINPROGRESS) << std::strerror(errno);
        desks.push_back(pollfd{handle, POLLOUT, 0});
    }

    // Each handshake completes at once, or (dropped) after a retry a second
    // later at the earliest; the wait ends when all are through, or after
    // 900 ms, before any retry.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
    int connected = 0;
    std::vector<pollfd> waiting = desks;
    while (!waiting.empty() && std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        ASSERT_GE(::poll(waiting.data(), nfds_t(waiting.size()), int(left.count()) + 1), 0);
        std::vector<pollfd> still;
        for (const pollfd& desk : waiting) {
            if (desk.revents == 0) {
                still.push_back(pollfd{desk.fd, POLLOUT, 0});
                continue;
            }
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(desk.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            EXPECT_EQ(error, 0) << std::strerror(error);
            ++connected;
        }
        waiting = still;
    }
    for (const pollfd& desk : desks) {
        ::close(desk.fd);
    }
    EXPECT_EQ(connected, Desks);
}

} // namespace
