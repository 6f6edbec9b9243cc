#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace folio::server {

// The roles granted to the desk's users, read for the logins of one
// ServerFolio process. A login needs the role before its attachment opens
// (Firebird takes the role only when it attaches), so without this a login
// opens two attachments: one to read the role, one with it. Once a desk has
// logged in, its attachment without a role is kept here and reads the roles
// of all users, at most every two seconds (validade), for every later login, which
// then attaches once. Whatever it answers is only a guess of the role: the
// login checks that its attachment got it.
//
// While none is kept, the first login that asks reads its own role and
// gives its attachment; the logins that come meanwhile (many desks arriving
// at once) wait for it rather than each open two attachments.
//
// Every desk's link thread uses it; its calls take turns. It lets the
// attachment go when no desk is logged in any more.
class LeitorDePapeis {
public:
    // validade: how long the roles read stay good for the guesses.
    explicit LeitorDePapeis(std::chrono::milliseconds validade = std::chrono::seconds(2))
        : validade_(validade) {}
    LeitorDePapeis(const LeitorDePapeis&) = delete;
    LeitorDePapeis& operator=(const LeitorDePapeis&) = delete;

    // The desk role granted to usuario ("ADMIN", "ACERVO" or "BALCAO", or
    // empty for none), or nothing where the login must read it itself. Then
    // fornece tells whether this login is the one the others wait for: it
    // must end with entrou(its attachment) or desistiu(). Waits for such a
    // login of another link for up to esperaMs.
    std::optional<QString> papelDe(const QString& usuario, bool& fornece, int esperaMs = 3000);

    // A login that has its role: keeps semPapel, its attachment without a
    // role, for reading when none is kept (else it is closed; it may be
    // null). The login counts until saiu(), also one whose own attachment
    // then fails.
    void entrou(std::unique_ptr<db::Connection> semPapel);
    // The login that was to give its attachment failed: the next one that
    // asks gives one.
    void desistiu();
    // A logged-in link has ended; the last one lets the attachment go.
    void saiu();

private:
    void largar(); // with mutex_ held

    const std::chrono::milliseconds validade_;
    std::mutex mutex_;
    std::condition_variable mudou_;
    bool fornecendo_ = false;
    int logados_ = 0;
    std::unique_ptr<db::Connection> conexao_;
    std::unique_ptr<db::Statement> leitura_;
    std::map<QString, QString> papeis_; // by user, as the last read found them
    std::chrono::steady_clock::time_point lidosEm_;
};

} // namespace folio::server
