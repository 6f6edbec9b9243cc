#pragma once

namespace folio::client {

class TDMPrincipal;
class TDMEmprestimo;

// The client's two data modules, as the forms reach them: ClientProgram
// owns them and hands them to the main window, which hands them to each form
// it opens; a test hands its own. A form keeps the pointers; the modules
// outlive every form.
struct DeskModules {
    TDMPrincipal* principal = nullptr;
    TDMEmprestimo* emprestimo = nullptr;
};

} // namespace folio::client
