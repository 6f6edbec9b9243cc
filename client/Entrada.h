#pragma once

#include "platform/socket/SocketConnection.h"

#include <QString>

#include <functional>
#include <optional>

namespace folio::client {

// The desk's login, on its socket connection to the registration module
// (SocketConnection::onOpened calls opened at every opening). At the first
// opening it asks the server whether the link must log in (the property
// ExigeEntrada: where ServerFolio reaches the database through a Firebird
// server); where it must, it asks for a user and password (the login box)
// and sends them (the method Entrar) until the server takes them, three
// tries at most. Taken, they are sent again at every later opening (after a
// lost link), from memory only; nothing is written anywhere.
//
// Refused three times, or cancelled, it throws folio::Error and stays
// refused: the desk then ends.
class Entrada {
public:
    struct Dados {
        QString usuario;
        QString senha;
    };
    // Asks for the user and password; erro is the reason the last try was
    // refused (empty the first time). Nothing: the user gave up.
    using Pedir = std::function<std::optional<Dados>(const QString& erro)>;

    static constexpr int Tentativas = 3;

    // The login box of the desk when pedir is not given.
    explicit Entrada(Pedir pedir = {});

    void opened(socket::SocketConnection& connection);

    bool recusada() const { return recusada_; }
    // Whether a login was asked and taken.
    bool entrou() const { return dados_.has_value(); }
    // The role the server gave the login: "ADMIN", "ACERVO", "BALCAO", or
    // empty where no login is asked (everything as before).
    const QString& papel() const { return papel_; }
    // The user logged in; empty while none is.
    QString usuario() const { return dados_ ? dados_->usuario : QString(); }
    // "Trocar usuário": the login is forgotten, and the next opening of the
    // connection asks for one again.
    void sair();

private:
    Pedir pedir_;
    std::optional<Dados> dados_;
    std::optional<bool> exige_;
    QString papel_;
    bool recusada_ = false;
};

} // namespace folio::client
