/*
 * Fills the inherited search-and-edit form with a displayed key and one name box, and binds its
 * two data sources to the publisher datasets; the search choices wait until the form is shown.
 */
#include "client/untCadEditora.h"

#include "client/FormLayout.h"
#include "client/untDMPrincipal.h"

namespace folio::client {

TfrmCadEditora* frmCadEditora = nullptr;

TfrmCadEditora::TfrmCadEditora(const DeskModules& modules, QWidget* owner)
    : TfrmHeranca(owner), DMPrincipal(modules.principal) {
    setWindowTitle(QStringLiteral("Cadastro de Editoras"));
    DBGrid1->setColumns({{QStringLiteral("IDEDITORA"), QStringLiteral("Código"), -1},
                         {QStringLiteral("EDITORA"), QStringLiteral("Editora"), 300}});

    Label1 = layout::label(tbsCadastro, QStringLiteral("Código : "), 20, 16);
    DBText1 = layout::dbText(tbsCadastro, dsrCadastro, QStringLiteral("IDEDITORA"), 69, 16, 65);
    Label2 = layout::label(tbsCadastro, QStringLiteral("Editora : "), 19, 47);
    DBEdit1 = layout::dbEdit(tbsCadastro, dsrCadastro, QStringLiteral("EDITORA"), 69, 39, 356);

    dsrCadastro->setDataSet(&DMPrincipal->cdsEditora);
    dsrPesquisa->setDataSet(&DMPrincipal->cdsEditoraPesquisa);
    OnShow = [this] { FormShow(); };
}

// Runs through OnShow. A second call on the same form would append both entries again, so it has
// to run once per form; index 0 makes the key the starting choice.
void TfrmCadEditora::FormShow() {
    cmbParametros->addItem(QStringLiteral("1 - Código"));
    cmbParametros->addItem(QStringLiteral("2 - Editora"));
    cmbParametros->setCurrentIndex(0);
}

} // namespace folio::client
