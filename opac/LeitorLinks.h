#pragma once

#include "platform/variant/Variant.h"

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace folio::opac {

// The web catalogue's links to ServerFolio, through the socket server as a
// desk's: each a connection of its own, logged in (where the server asks)
// as the web's Firebird user, whose role LEITOR_WEB reaches only the loan
// module's dspLeitor. A request takes a free link, waits for one while all
// are busy, and gives it back once answered; a link whose connection broke
// opens again (and logs in again) on its next request.
//
// Thread-safe: the page threads share one pool.
class LeitorLinks {
public:
    struct Settings {
        int links = 8;
        QString usuario;  // empty: no login (the embedded engine's owner)
        QString senha;    // kept for logging in again after a lost link
        quint16 port = 0; // 0: the socket server's own (socketPort())
    };
    explicit LeitorLinks(Settings settings);
    ~LeitorLinks();
    LeitorLinks(const LeitorLinks&) = delete;
    LeitorLinks& operator=(const LeitorLinks&) = delete;

    // dspLeitor's answer to request (schema/ContratoLeitor.h); throws
    // folio::Error with the server's message, or the link's failure.
    Variant pedir(const VariantList& request);

private:
    struct Link;
    Settings settings_;
    std::mutex mutex_;
    std::condition_variable free_;
    std::vector<std::unique_ptr<Link>> links_;
    std::vector<Link*> idle_;
};

} // namespace folio::opac
