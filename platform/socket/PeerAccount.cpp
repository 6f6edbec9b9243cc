/*
 * Finds the uid of the local account at the other end of a connected socket, and words an account
 * for people to read. A Unix socket is asked for its peer's credentials directly; for TCP, the
 * kernel's socket table is queried over netlink for the peer's own socket. A step that fails
 * yields nullopt, which means "unknown" and must not be taken for uid 0, the superuser. The TCP
 * query blocks the calling thread, waiting up to a second for the answer.
 */
#include "platform/socket/PeerAccount.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace folio::socket {

namespace {

// Fills the address and port of an inet_diag socket id from addr.
void fill(const sockaddr_storage& addr, __be32* address, __be16* port) {
    if (addr.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
        // An IPv4 address takes the first of the four 32-bit words; the rest keep the zeros of the
        // caller's initialized request. Address and port are copied as they are, already in
        // network byte order.
        std::memcpy(address, &in.sin_addr, sizeof in.sin_addr);
        *port = in.sin_port;
    } else {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
        std::memcpy(address, &in6.sin6_addr, sizeof in6.sin6_addr);
        *port = in6.sin6_port;
    }
}

std::optional<quint32> tcpPeerAccount(int descriptor) {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t size = sizeof local;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        return std::nullopt;
    }
    // getsockname() has overwritten size with the length of the local address, 16 for IPv4, so the
    // full room must be stated again.
    size = sizeof peer;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
        peer.ss_family != local.ss_family) {
        return std::nullopt;
    }
    const int table = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (table < 0) {
        return std::nullopt;
    }
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    // The length counts the header as well: 16 + 56 = 72 bytes.
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without NLM_F_DUMP the kernel looks up the one socket described instead of listing the
    // table.
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.request.sdiag_family = quint8(local.ss_family);
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = ~0U;
    // The peer's socket: its own end is our peer, its far end is us.
    fill(peer, ask.request.id.idiag_src, &ask.request.id.idiag_sport);
    // With a client on port 40000 connected to our port 8080, the source is 40000 and the
    // destination 8080. Swapped, the query would find our own socket and report this process's
    // account.
    fill(local, ask.request.id.idiag_dst, &ask.request.id.idiag_dport);
    // No cookie is known for the peer's socket, so addresses and ports alone must identify it.
    ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<quint32> account;
    if (::sendto(table, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        ssize_t(sizeof ask)) {
        // The kernel answers at once; a short wait bounds a table that does not.
        pollfd answer{table, POLLIN, 0};
        std::vector<char> buffer(8192);
        if (::poll(&answer, 1, 1000) == 1) {
            const ssize_t got = ::recv(table, buffer.data(), buffer.size(), 0);
            const auto* reply = reinterpret_cast<const nlmsghdr*>(buffer.data());
            // The size received is tested before any header field is read, and the message length
            // before the body is. A kernel error reply has another type and leaves account unset.
            if (got >= ssize_t(sizeof(nlmsghdr)) && NLMSG_OK(reply, size_t(got)) &&
                reply->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
                reply->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply));
                account = found->idiag_uid;
            }
        }
    }
    ::close(table);
    return account;
}

} // namespace

std::optional<quint32> peerAccount(int descriptor) {
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        return std::nullopt;
    }
    if (local.ss_family == AF_UNIX) {
        ucred peer{};
        socklen_t length = sizeof peer;
        // The kernel recorded these credentials when the connection was made; a later change of
        // uid in the peer does not show.
        if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
            return std::nullopt;
        }
        return quint32(peer.uid);
    }
    if (local.ss_family != AF_INET && local.ss_family != AF_INET6) {
        return std::nullopt;
    }
    return tcpPeerAccount(descriptor);
}

QString accountText(quint32 account) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(4096);
    // A uid without an entry also returns 0, but with found null, hence both tests. The name lies
    // in buffer and is copied before that goes. Uid 33 gives "www-data (uid 33)" where that name
    // exists, otherwise "uid 33".
    if (::getpwuid_r(uid_t(account), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        return QStringLiteral("%1 (uid %2)")
            .arg(QString::fromLocal8Bit(found->pw_name))
            .arg(account);
    }
    return QStringLiteral("uid %1").arg(account);
}

} // namespace folio::socket
