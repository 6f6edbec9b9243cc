#include "client/ClientProgram.h"

#include "client/DeskRole.h"

#include "platform/ui/MessageBox.h"

#include "platform/variant/Error.h"
#include <QCoreApplication>

namespace folio::client {

ClientProgram::ClientProgram(Entrada::Pedir pedir) : entrada_(std::move(pedir)) {
    principal_ = std::make_unique<TDMPrincipal>();
    principal_->sckConexaoServer.onOpened = [this](socket::SocketConnection& connection) {
        try {
            entrada_.opened(connection);
        } catch (const Error&) {
            if (entrada_.recusada() && !starting_) {
                // Refused at a later request (the start could not reach
                // the server): the desk ends once the error is shown.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [] { QCoreApplication::exit(1); },
                    Qt::QueuedConnection);
            }
            throw;
        }
        if (menu_) {
            menu_->permitirPapel(entrada_.papel());
            menu_->mostrarUsuario(entrada_.usuario(), entrada_.papel());
        }
    };
    modules_.principal = principal_.get();
    menu_ = std::make_unique<TfrmMenu>(modules_);
    frmMenu = menu_.get();
    menu_->OnTrocarUsuario = [this] { trocarUsuario(); };
    emprestimo_ = std::make_unique<TDMEmprestimo>(*principal_);
    modules_.emprestimo = emprestimo_.get();
}

ClientProgram::~ClientProgram() {
    // The desk's role goes with its login.
    mesa::definirPapel(QString());
    modules_.emprestimo = nullptr;
    emprestimo_.reset();
    frmMenu = nullptr;
    menu_.reset();
    principal_.reset();
}

bool ClientProgram::trocarUsuario() {
    // What the one leaving has not saved is asked about, as on closing.
    if (!menu_->FormCloseQuery()) {
        return true;
    }
    menu_->descartarAlteracoes();
    entrada_.sair();
    principal_->sckConexaoServer.close();
    menu_->mostrarUsuario(QString(), QString());
    if (entrar()) {
        return true;
    }
    // Cancelled or refused: the desk ends, as at its start.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    return false;
}

bool ClientProgram::entrar() {
    starting_ = true;
    try {
        principal_->sckConexaoServer.open();
        starting_ = false;
    } catch (const Error& error) {
        starting_ = false;
        if (entrada_.recusada()) {
            ui::messageBox(error.message(), QStringLiteral("Entrada"), ui::MessageIcon::Error,
                           ui::MessageButtons::Ok);
            return false;
        }
    }
    // Also reached when the open failed without a refusal, which still lets the desk start.
    return !entrada_.recusada();
}

} // namespace folio::client
