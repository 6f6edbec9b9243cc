#pragma once

#include <QString>

#include <map>
#include <mutex>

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
    // Closes every link logged in as usuario (any letter case); the link
    // that asks, if it is one of them, once its answer is written. Answers
    // how many there were.
    int fecharLinksDe(const QString& usuario);

private:
    std::mutex mutex_;
    std::multimap<QString, com::LinkState*> links_;
};

} // namespace folio::server
