#include "client/ClientProgram.h"

namespace folio::client {

ClientProgram::ClientProgram() {
    principal_ = std::make_unique<TDMPrincipal>();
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

} // namespace folio::client
