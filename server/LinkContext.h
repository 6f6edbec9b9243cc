#pragma once

#include "platform/com/LinkState.h"
#include "platform/db/Connection.h"
#include "platform/provider/BatchLedger.h"

#include <memory>

namespace folio::server {

class Servidor;
struct ContaDeServico;

// What ServerFolio keeps for one desk's link: made by the link's set-up on
// the link's thread (see main.cpp) and handed to every module the link
// creates. It holds the link's database settings and its Servidor (the
// link's own attachment and prepared key draws); what belongs to one batch
// is the batch's (provider::ApplyBatch). One thread, the link's, uses it, one call at a time;
// it goes after the modules that use it.
class LinkContext : public com::LinkState {
public:
    // A Servidor of its own on settings, the link's database settings: who
    // the link's attachment is opened as, and where. The attachment opens on
    // the first call that needs the database. Through a Firebird server the
    // link serves nothing until it has logged in (Servidor::Entrar then opens it as
    // ServerFolio's own user with the librarian's role); the password
    // of settings is never used. conta, where given, is ServerFolio's own
    // user, read once for the process's links; else the first login reads it.
    explicit LinkContext(const db::ConnectionSettings& settings,
                         std::shared_ptr<const ContaDeServico> conta = nullptr);
    // Over a Servidor that outlives it (a test's, or a window's).
    explicit LinkContext(Servidor& servidor);
    ~LinkContext() override;

    // Logged in, or no login asked (the embedded engine).
    bool loggedIn() const override;
    // With the embedded engine, which checks no password, a desk of another
    // local account than ServerFolio's own is refused (and one whose
    // account the socket server could not tell).
    QString refusal() const override;
    void setPeerAccount(std::optional<quint32> account) override;

    // The context of a link, for a module's factory; throws folio::Error
    // when the link has none of ServerFolio's (a call from outside a link).
    static LinkContext& of(com::LinkState* link);

    Servidor& servidor() const { return servidor_; }
    // The link's database settings, as its attachment is (or will be) opened.
    const db::ConnectionSettings& settings() const;

    // The days the identities of the link's saves are kept (the setting
    // FOLIO_LOTE_DIAS, read once at start): its modules' providers use it.
    int ledgerDays = provider::BatchLedger::DefaultDays;

private:
    std::unique_ptr<Servidor> own_;
    Servidor& servidor_;
};

} // namespace folio::server
