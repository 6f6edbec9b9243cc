#pragma once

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
class ClientProgram {
public:
    ClientProgram();
    ~ClientProgram();
    ClientProgram(const ClientProgram&) = delete;
    ClientProgram& operator=(const ClientProgram&) = delete;

    TfrmMenu& menu() const { return *menu_; }
    const DeskModules& modules() const { return modules_; }

private:
    DeskModules modules_; // what the main window's forms work on
    std::unique_ptr<TDMPrincipal> principal_;
    std::unique_ptr<TfrmMenu> menu_;
    std::unique_ptr<TDMEmprestimo> emprestimo_;
};

} // namespace folio::client
