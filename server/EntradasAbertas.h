#pragma once

#include <QString>

#include <map>
#include <mutex>
#include <thread>

namespace folio::com {
class LinkState;
}

namespace folio::server {

// The links of the process logged in, by their librarian's user: where an
// ADMIN changes a user (a new password, another role, no longer active),
// every link of that user is closed at once, and their desks must log in
// again. Shared by the links' threads.
class EntradasAbertas {
public:
    static EntradasAbertas& doProcesso();

    // link logged in as usuario; until retirar, it must live.
    void registrar(const QString& usuario, com::LinkState* link);
    void retirar(com::LinkState* link);
    // Closes every link logged in as usuario (any letter case) but the one
    // that asks (an ADMIN's new password of their own: that link goes on
    // with what it proved). Answers how many it closed.
    int fecharLinksDe(const QString& usuario);

private:
    struct Entrada {
        com::LinkState* link;
        std::thread::id thread; // the link's: each link is served on its own
    };
    std::mutex mutex_;
    std::multimap<QString, Entrada> links_;
};

} // namespace folio::server
