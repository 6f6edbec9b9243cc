/*
 * Edits the list of catalogue servers in a grid and stores the changes together. The constructor
 * opens cdsCatalogos afresh and the destructor closes it, so the dataset's rows serve this dialog
 * alone while it lives. What is typed, added or removed waits in the dataset until btnSalvarClick
 * applies it; "Sair" leaves without applying anything.
 */
#include "client/untCatalogos.h"

#include "client/FormLayout.h"
#include "client/untDMPrincipal.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"

namespace folio::client {

using clientdataset::ClientDataSet;
using clientdataset::DataSetState;
using ui::MessageButtons;
using ui::MessageIcon;
using ui::NavigatorButton;

TfrmCatalogos::TfrmCatalogos(const DeskModules& modules, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      DMPrincipal(modules.principal) {
    setWindowTitle(QStringLiteral("Catálogos"));
    setFont(layout::deskFont());
    setFixedSize(626, 280);
    dsrCatalogos = new ui::DataSource(this);
    DBGrid1 = new ui::DBGrid(this);
    DBGrid1->setGeometry(12, 12, 602, 190);
    DBGrid1->setColumns({{QStringLiteral("NOME"), QStringLiteral("Nome"), 140},
                         {QStringLiteral("HOST"), QStringLiteral("Endereço"), 150},
                         {QStringLiteral("PORTA"), QStringLiteral("Porta"), 50},
                         {QStringLiteral("BASE"), QStringLiteral("Base"), 100},
                         {QStringLiteral("SINTAXE"), QStringLiteral("Sintaxe"), 70},
                         {QStringLiteral("PROTOCOLO"), QStringLiteral("Protocolo"), 66}});
    DBGrid1->setDataSource(dsrCatalogos);
    DBNavigator1 = new ui::DBNavigator(this);
    DBNavigator1->setGeometry(12, 208, 250, 25);
    DBNavigator1->setVisibleButtons({NavigatorButton::Insert, NavigatorButton::Delete,
                                     NavigatorButton::Post, NavigatorButton::Cancel});
    DBNavigator1->setDataSource(dsrCatalogos);
    btnSalvar = layout::button(this, QStringLiteral("Salvar"));
    btnSalvar->setGeometry(426, 244, 90, 25);
    btnSair = layout::button(this, QStringLiteral("Sair"));
    btnSair->setGeometry(524, 244, 90, 25);
    ui::onClick(btnSalvar, [this] { btnSalvarClick(); });
    ui::onClick(btnSair, [this] { reject(); });

    ClientDataSet& catalogos = DMPrincipal->cdsCatalogos;
    // Closed first so that open reads the rows again even if the dataset was already open.
    catalogos.close();
    catalogos.open();
    dsrCatalogos->setDataSet(&catalogos);
}

TfrmCatalogos::~TfrmCatalogos() {
    DMPrincipal->cdsCatalogos.close();
}

bool TfrmCatalogos::btnSalvarClick() {
    ClientDataSet& catalogos = DMPrincipal->cdsCatalogos;
    // A row still being typed does not count as a change until it is posted; without this,
    // changeCount could be 0 and the method would answer true with that row unsaved.
    if (catalogos.state() == DataSetState::Edit || catalogos.state() == DataSetState::Insert) {
        catalogos.post();
    }
    if (catalogos.changeCount() == 0) {
        return true;
    }
    // The argument 0 tolerates no errors, and a result of 0 means that none occurred.
    if (catalogos.applyUpdates(0) == 0) {
        ui::messageBox(QStringLiteral("Dados salvos com êxito !"), QStringLiteral("Confirmação !"),
                       MessageIcon::Information, MessageButtons::Ok);
        // Reading again replaces the typed rows with those the server now holds.
        catalogos.close();
        catalogos.open();
        return true;
    }
    // After a refusal the dataset is not reopened, so the changes stay in the grid to be corrected
    // and saved again.
    QStringList reasons = catalogos.applyErrors();
    reasons.prepend(QStringLiteral("Problemas ao salvar ! "));
    ui::messageBox(reasons.join(QLatin1Char('\r')), QStringLiteral("Erro !"), MessageIcon::Error,
                   MessageButtons::Ok);
    return false;
}

} // namespace folio::client
