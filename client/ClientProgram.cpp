#include "client/ClientProgram.h"

namespace folio::client {

ClientProgram::ClientProgram() {
    principal_ = std::make_unique<TDMPrincipal>();
    modules_.principal = principal_.get();
    menu_ = std::make_unique<TfrmMenu>(modules_);
    frmMenu = menu_.get();
    emprestimo_ = std::make_unique<TDMEmprestimo>(*principal_);
    modules_.emprestimo = emprestimo_.get();
}

ClientProgram::~ClientProgram() {
    modules_.emprestimo = nullptr;
    emprestimo_.reset();
    frmMenu = nullptr;
    menu_.reset();
    principal_.reset();
}

} // namespace folio::client
