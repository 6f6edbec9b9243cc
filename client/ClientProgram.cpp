#include "client/ClientProgram.h"

#include "platform/ui/MessageBox.h"
#include "platform/variant/Error.h"

namespace folio::client {

ClientProgram::ClientProgram(Entrada::Pedir pedir) : entrada_(std::move(pedir)) {
    principal_ = std::make_unique<TDMPrincipal>();
    principal_->sckConexaoServer.onOpened = [this](socket::SocketConnection& connection) {
        entrada_.opened(connection);
    };
    menu_ = std::make_unique<TfrmMenu>();
    frmMenu = menu_.get();
    emprestimo_ = std::make_unique<TDMEmprestimo>();
}

ClientProgram::~ClientProgram() {
    emprestimo_.reset();
    frmMenu = nullptr;
    menu_.reset();
    principal_.reset();
}

bool ClientProgram::entrar() {
    try {
        principal_->sckConexaoServer.open();
    } catch (const Error& error) {
        if (entrada_.recusada()) {
            ui::messageBox(error.message(), QStringLiteral("Entrada"), ui::MessageIcon::Error,
                           ui::MessageButtons::Ok);
            return false;
        }
    }
    return !entrada_.recusada();
}

} // namespace folio::client
