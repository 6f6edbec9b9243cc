#pragma once

#include "client/DeskModules.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DataSource.h"

#include <QDialog>
#include <QPushButton>

namespace folio::client {

// "Catálogos": the Z39.50 servers the book form copies records from
// (DMPrincipal's cdsCatalogos), for ADMIN, opened from "Parâmetros". The
// grid is typed into (name, address, port, database, record syntax); the
// navigator adds and removes servers; "Salvar" stores them all at once and
// says why the server refused one, keeping what was typed to be mended.
class TfrmCatalogos : public QDialog {
    Q_OBJECT
public:
    // Works on modules' principal data module, which outlives it.
    TfrmCatalogos(const DeskModules& modules, QWidget* owner);
    ~TfrmCatalogos() override;

    ui::DataSource* dsrCatalogos;
    ui::DBGrid* DBGrid1;
    ui::DBNavigator* DBNavigator1;
    QPushButton* btnSalvar;
    QPushButton* btnSair;

    // Answers whether the servers were stored.
    bool btnSalvarClick();

private:
    TDMPrincipal* const DMPrincipal;
};

} // namespace folio::client
