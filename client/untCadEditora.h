#pragma once

#include "client/DeskModules.h"
#include "client/untHeranca.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBText.h"

namespace folio::client {

// Publishers: DMPrincipal's cdsEditora, searched through cdsEditoraPesquisa
// by key or by the beginning of the name.
class TfrmCadEditora : public TfrmHeranca {
    Q_OBJECT
public:
    // The form works on the datasets of modules, which outlive it.
    TfrmCadEditora(const DeskModules& modules, QWidget* owner);

    QLabel* Label1;
    ui::DBText* DBText1;
    QLabel* Label2;
    ui::DBEdit* DBEdit1;

    void FormShow();

private:
    // The data modules it works on.
    TDMPrincipal* const DMPrincipal;
};

// The publisher form while one is open.
extern TfrmCadEditora* frmCadEditora;

} // namespace folio::client
