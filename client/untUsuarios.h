#pragma once

#include "client/DeskModules.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace folio::client {

// "Usuários": the desk's users, for the role ADMIN (DMPrincipal's
// cdsUsuarios, provider dspUsuarios). The list shows each user with its role
// and whether it may log in; choosing one puts it in the boxes below, where
// the role, "Ativo" and a new password (left blank, the password stays) are
// changed and saved. "Novo" empties the boxes for a new user, who needs a
// name and a password. The server checks every save and refuses what it may
// not do, saying why; the list then shows the users as stored.
class TfrmUsuarios : public QDialog {
    Q_OBJECT
public:
    // Works on modules' principal module, which outlives it.
    TfrmUsuarios(const DeskModules& modules, QWidget* owner);
    ~TfrmUsuarios() override;

    ui::DBGrid* dbUsuarios;
    ui::DataSource* dsrUsuarios;
    QLineEdit* edtUsuario;
    QLineEdit* edtSenha;
    QComboBox* cmbPapel;
    QCheckBox* chkAtivo;
    QPushButton* btnNovo;
    QPushButton* btnSalvar;
    QPushButton* btnSair;

    // The users as stored, into the list; the one named stays chosen.
    void carregar(const QString& escolhido = QString());
    // Empties the boxes for a new user.
    void btnNovoClick();
    // Answers whether the user in the boxes was saved.
    bool btnSalvarClick();

private:
    // The chosen user, into the boxes.
    void mostrar();

    TDMPrincipal* const DMPrincipal;
    bool novo_ = false;
    bool salvando_ = false; // while a save moves the dataset
};

// The users' form while one is open.
extern TfrmUsuarios* frmUsuarios;

} // namespace folio::client
