#pragma once

#include "client/untHeranca.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBText.h"

namespace folio::client {

// Publishers: DMPrincipal's cdsEditora, searched through cdsEditoraPesquisa
// by key or by the beginning of the name.
class TfrmCadEditora : public TfrmHeranca {
    Q_OBJECT
public:
    explicit TfrmCadEditora(QWidget* owner);

    QLabel* Label1;
    ui::DBText* DBText1;
    QLabel* Label2;
    ui::DBEdit* DBEdit1;

    void FormShow();
};

// The publisher form while one is open.
extern TfrmCadEditora* frmCadEditora;

} // namespace folio::client
