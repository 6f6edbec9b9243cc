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
// tries at most. The password is kept no longer than the login: every later
// opening (after a lost link, or once the desk was locked) asks for it again,
// saying why, and only the user who logged in may go on there (another one
// closes the desk and opens it anew). Nothing is written anywhere.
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
    // refused, or why the desk asks again (NovaEntrada, Bloqueio), or empty
    // the first time. Nothing: the user gave up. The password returned is
    // overwritten once sent (a copy of its own: the caller's stays).
    using Pedir = std::function<std::optional<Dados>(const QString& erro)>;

    static constexpr int Tentativas = 3;
    // Why a later opening asks again.
    static QString NovaEntrada();
    static QString Bloqueio(const QString& usuario);

    // The login box of the desk when pedir is not given.
    explicit Entrada(Pedir pedir = {});

    void opened(socket::SocketConnection& connection);
    // The next opening says that the desk was locked.
    void bloquear() { bloqueada_ = true; }

    bool recusada() const { return recusada_; }
    // Whether a login was asked and taken.
    bool entrou() const { return !usuario_.isEmpty(); }
    // The user who logged in; empty where no login is asked.
    const QString& usuario() const { return usuario_; }
    // The role the server gave the login: "ADMIN", "ACERVO", "BALCAO", or
    // empty where no login is asked (everything as before).
    const QString& papel() const { return papel_; }
    // "Trocar usuário": the login is forgotten, and the next opening of the
    // connection asks for one again, of any user.
    void sair();

private:
    Pedir pedir_;
    std::optional<bool> exige_;
    QString usuario_; // as the server knows it (upper case)
    QString papel_;
    bool bloqueada_ = false;
    bool recusada_ = false;
};

} // namespace folio::client
