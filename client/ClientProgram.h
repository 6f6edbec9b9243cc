#pragma once

#include "client/Entrada.h"
#include "client/untDMEmprestimo.h"
#include "client/untDMPrincipal.h"
#include "client/untMenu.h"

#include <memory>

namespace folio::client {

// ClientFolio's program-wide objects, created in this order: DMPrincipal
// (its socket connection closed), frmMenu (the first window, so the main
// one) and DMEmprestimo, whose shared connection names DMPrincipal's socket
// connection as its parent. Nothing reaches the server until a form makes
// its first request. Released in the reverse order. The program owns the
// two data modules and hands them to the main window, which hands them to
// each form it opens.
//
// Every opening of DMPrincipal's connection goes through the desk's login
// (Entrada): where the server asks for one, the login box shows before
// anything is served.
class ClientProgram {
public:
    // pedir: how the login asks for a user and password (default: the box).
    explicit ClientProgram(Entrada::Pedir pedir = {});
    ~ClientProgram();
    ClientProgram(const ClientProgram&) = delete;
    ClientProgram& operator=(const ClientProgram&) = delete;

    TfrmMenu& menu() const { return *menu_; }
    const Entrada& entrada() const { return entrada_; }

    // Connects now, so that the login box shows at the desk's start where
    // the server asks for a login. False when the login was refused or
    // cancelled (the desk ends); true otherwise, also when the socket server
    // cannot be reached yet (the first request then connects, and asks).
    bool entrar();
    // "Trocar usuário": after asking about changes not saved (as closing
    // does; No keeps everything as it is), the login is forgotten, the
    // connection closed and the login box shown again. False when that
    // login was refused or cancelled: the desk then ends.
    bool trocarUsuario();
    const DeskModules& modules() const { return modules_; }

private:
    DeskModules modules_; // what the main window's forms work on
    Entrada entrada_;
    bool starting_ = false; // entrar() runs: a refusal ends the desk there
    std::unique_ptr<TDMPrincipal> principal_;
    std::unique_ptr<TfrmMenu> menu_;
    std::unique_ptr<TDMEmprestimo> emprestimo_;
};

} // namespace folio::client
